// A game folder with a "units" folder, and the managers that read unit
// types from it: files, sounds (without a device) and unit types.
#pragma once

#include <memory>
#include <string>

#include "Root/FileManager.h"
#include "Source/Root/FileManagerFixture.h"
#include "Sound/SoundConVars.h"
#include "Sound/SoundManager.h"
#include "Unit/Unit.h"
#include "Unit/UnitType.h"

namespace UnitTypeTest
{

namespace fs = std::filesystem;

class ASVTypeTestUnit : public ASVUnit
{
    GIMBREL_CLASS(ASVTypeTestUnit)
};
class ACLTypeTestUnit : public ACLUnit
{
    GIMBREL_CLASS(ACLTypeTestUnit)
};
GIMBREL_REGISTER_CREATABLE(ASVTypeTestUnit, ASVUnit)
GIMBREL_REGISTER_CREATABLE(ACLTypeTestUnit, ACLUnit)

// Lines logged since the fixture started that contain the text.
inline int CountLogged(const std::string& text)
{
    int count = 0;
    for (const fixture::LogLine& line : fixture::g_Lines)
        count += line.text.find(text) != std::string::npos ? 1 : 0;
    return count;
}

class UnitTypeFolder : public fixture::GameFolder
{
protected:
    void SetUp() override
    {
        fixture::GameFolder::SetUp();
        fs::create_directories("units");
        g_SoundEnabled.SetBool(false);
    }
    void TearDown() override
    {
        m_pTypes.reset();
        m_pSounds.reset();
        m_pFiles.reset();
        g_SoundEnabled.SetBool(true);
        fixture::GameFolder::TearDown();
    }

    static void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(fs::path("units") / name, std::ios::binary) << text;
    }
    // A type file of the test classes with the given attributes and body.
    static void WriteType(const std::string& name, const std::string& attributes, const std::string& body)
    {
        Write(name + ".xml", "<Unit Name=\"" + name + "\" Class=\"ASVTypeTestUnit\" " + attributes + ">\n" +
                                 body + "</Unit>\n");
    }
    // Starts the managers afresh, so that the folder is read again.
    void Start()
    {
        m_pTypes.reset();
        m_pSounds.reset();
        m_pFiles.reset();
        m_pFiles = std::make_unique<AFileManager>();
        m_pSounds = std::make_unique<ASoundManager>();
        m_pTypes = std::make_unique<AUnitTypeManager>();
    }

    std::unique_ptr<AFileManager> m_pFiles;
    std::unique_ptr<ASoundManager> m_pSounds;
    std::unique_ptr<AUnitTypeManager> m_pTypes;
};

} // namespace UnitTypeTest
