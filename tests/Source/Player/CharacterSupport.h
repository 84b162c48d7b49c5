// Character and campaign tests: a folder of their own as the working folder
// with the file, console, item, campaign and character managers, the golden
// campaigns loaded, and helpers for bytes and files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Xml.h"
#include "Player/CampaignManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Player/PlayerConVars.h"
#include "Root/ConsoleManager.h"
#include "Root/FileManager.h"
#include "Source/Inventory/InventoryTestSupport.h"

namespace CharacterTest
{

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Folder::SetUp has already moved the working folder when it reads campaigns.xml from here, so the
// path starts at QUILL_SOURCE_DIR, which has to be absolute.
inline fs::path GoldenFolder()
{
    return fs::path(QUILL_SOURCE_DIR) / "tests" / "Source" / "Player" / "golden";
}

// A file that cannot be opened gives an empty vector, the same as an empty file. Golden turns that
// into a test failure; other callers have to check for themselves.
inline Bytes ReadBytesOf(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteBytesTo(const fs::path& path, const Bytes& bytes)
{
    // Lets a test write into a subfolder such as "characters" before anything else has made it.
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes Golden(const char* name)
{
    const Bytes bytes = ReadBytesOf(GoldenFolder() / name);
    // This failure does not stop the test, so the caller goes on with empty bytes.
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// The file form of the character.
inline Bytes FileBytes(const ACharacterInfo& character)
{
    Bytes bytes;
    EXPECT_TRUE(ACharacterManager::WriteCharacterFile(character, bytes));
    return bytes;
}

// The bytes are taken by value because the stream is given a writable pointer. The copy lives
// until the function returns, so the buffer outlasts the local stream.
inline bool ReadCharacter(ACharacterInfo& character, Bytes bytes)
{
    Gimbrel::TBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    return character.Read(stream);
}

inline void ReadCampaignText(const std::string& text)
{
    Gimbrel::TXmlReader reader;
    // The length counts the closing zero of c_str(), hence the + 1. A failed ASSERT leaves only
    // this function; the calling test runs on without the campaign.
    ASSERT_TRUE(reader.Parse(text.c_str(), std::int32_t(text.size()) + 1)) << text;
    g_pCampaignManager->ReadCampaignFile(reader);
}

// A campaign of one stage with levels "<prefix>0" to "<prefix><count - 1>".
inline std::string ManyLevels(const std::string& name, int count, const std::string& prefix = "l")
{
    // ManyLevels("c", 2) gives one stage with levels l0 and l1, and a count of 0 gives an empty
    // stage. Name and prefix go in unescaped, so they must not hold XML special characters.
    std::string text = "<Campaign Name=\"" + name + "\" DefaultGameRules=\"race_lap1\"><Stage>";
    for (int i = 0; i < count; ++i)
        text += "<Level LevelName=\"" + prefix + std::to_string(i) + "\"/>";
    return text + "</Stage></Campaign>";
}

class Folder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name together give each test its own folder. It is emptied first, so
        // files of an earlier run cannot change the result.
        m_Folder = fs::path(QUILL_TEST_TMP) / info->test_suite_name() / info->name();
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder);
        m_Previous = fs::current_path();
        fs::current_path(m_Folder);
        // The managers are made after the change of working folder, and the campaign manager
        // before ReadCampaignText, which goes through g_pCampaignManager. TearDown deletes them in
        // reverse order.
        m_pFiles = new AFileManager;
        m_pConsole = new AConsoleManager;
        m_pCampaigns = new ACampaignManager;
        m_pCharacters = new ACharacterManager;
        const Bytes campaigns = ReadBytesOf(GoldenFolder() / "campaigns.xml");
        ReadCampaignText(std::string(campaigns.begin(), campaigns.end()));
    }
    void TearDown() override
    {
        // The variable is global and outlives the fixture; left set, it would carry this test's
        // character into the next one.
        g_ActiveCharacter.SetFromString("");
        delete m_pCharacters;
        delete m_pCampaigns;
        delete m_pConsole;
        delete m_pFiles;
        fs::current_path(m_Previous);
    }

    fs::path CharacterFile(const std::string& name) const { return m_Folder / "characters" / (name + ".chr"); }

    // As a member it is made before SetUp and destroyed after TearDown, so the item managers
    // outlast the character and campaign managers.
    InventoryTest::ItemManagers m_Items;
    fs::path m_Folder;
    fs::path m_Previous;
    AFileManager* m_pFiles = nullptr;
    AConsoleManager* m_pConsole = nullptr;
    ACampaignManager* m_pCampaigns = nullptr;
    ACharacterManager* m_pCharacters = nullptr;
};

} // namespace CharacterTest
