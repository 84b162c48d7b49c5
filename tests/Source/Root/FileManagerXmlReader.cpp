/*
 * Opens XML files through a live file manager and checks what a reader finds: loose files,
 * packaged ones and entries of a listing. The tests pass no manager to a reader, yet its buffers
 * come from the pool of m_Manager, so that object has to exist before a reader opens and stay
 * until it is gone. Log lines gathered in g_Lines show whether a failed open was reported.
 */
#include "FileManagerFixture.h"

#include <memory>

#include "Root/FileManager.h"
#include "Root/XmlFileReader.h"

using namespace fixture;

namespace
{

class XmlFileReader : public GameFolder
{
protected:
    void SetUp() override
    {
        GameFolder::SetUp();
        WritePackage("data.pak", {{"units/jeep.xml", "<Unit Name='packaged'/>"},
                                  {"units/tank.xml", "<Unit Name='tank'/>"}});
        WriteLoose("units/Jeep.xml", "<Unit Name='loose'/>");
        WriteLoose("units/bad%s%d.xml", "<Unit>");
        WriteLoose("units/empty.xml", "");
        // The package is on disk before the manager is made. Loose files may come later, as the
        // test of the cut file shows.
        m_Manager = std::make_unique<AFileManager>();
        g_Lines.clear();
    }
    void TearDown() override
    {
        // The manager goes first, while its folder is still current and the log is still captured.
        m_Manager.reset();
        GameFolder::TearDown();
    }

    std::string UnitName(AXmlFileReader& reader)
    {
        std::string name;
        EXPECT_TRUE(reader.NextNode());
        EXPECT_TRUE(reader.IsElementNamed("Unit"));
        EXPECT_TRUE(reader.ReadText(name, "Name", true));
        return name;
    }

    std::unique_ptr<AFileManager> m_Manager;
};

} // namespace

TEST_F(XmlFileReader, OpensLooseAndPackagedFiles)
{
    {
        AXmlFileReader reader;
        // The file on disk is Jeep.xml, so case is ignored, and the loose file wins over the
        // packaged one.
        ASSERT_TRUE(reader.Open("units", "jeep", "xml"));
        EXPECT_EQ(UnitName(reader), "loose");
        AXmlFileReader packaged;
        ASSERT_TRUE(packaged.Open("units", "tank.xml", ""));
        EXPECT_EQ(UnitName(packaged), "tank");
        EXPECT_STREQ(packaged.GetFileName(), "units/tank.xml");
    }
    AXmlFileReader missing;
    EXPECT_FALSE(missing.Open("units", "buggy", "xml"));
    AXmlFileReader empty;
    EXPECT_FALSE(empty.Open("units", "empty", "xml"));
    EXPECT_TRUE(g_Lines.empty());
}

TEST_F(XmlFileReader, BytesAfterTheFileNeverReachTheParser)
{
    // A text ending in the lead byte of a two-byte sequence: the parser
    // steps over the byte after it. A pooled buffer that held a longer file
    // must not give the rest of that file to it.
    WriteLoose("units/long.xml", std::string("<?xml><T>\xde") + "xx</T>" + std::string(40, ' '));
    // After its ten bytes the long file had xx</T>. A parser that stepped over one byte into those
    // leftovers would find the closing tag and accept the cut file.
    WriteLoose("units/cut.xml", "<?xml><T>\xde");
    {
        AXmlFileReader first;
        ASSERT_TRUE(first.Open("units", "long", "xml"));
    }
    AXmlFileReader reader;
    EXPECT_FALSE(reader.Open("units", "cut", "xml"));
}

TEST_F(XmlFileReader, HandsItsBufferBack)
{
    // Leaves one free block in the pool, so the reader has to take it.
    char* block = m_Manager->GetBuffer(100, true);
    m_Manager->ReleaseBuffer(block);
    char* other = nullptr;
    {
        AXmlFileReader reader;
        ASSERT_TRUE(reader.Open("units", "tank", "xml")); // takes the one free block
        other = m_Manager->GetBuffer(100, true);
        EXPECT_NE(other, block);
        m_Manager->ReleaseBuffer(other);
    }
    // Both blocks are free again, the reader's handed back last.
    EXPECT_EQ(m_Manager->GetBuffer(100, true), other);
    EXPECT_EQ(m_Manager->GetBuffer(100, true), block);
}

TEST_F(XmlFileReader, OpensListedFiles)
{
    const std::vector<AFileListEntry> files = m_Manager->ListFiles("units", "t*.xml", true);
    std::vector<std::string> names;
    for (const AFileListEntry& file : files)
    {
        AXmlFileReader reader;
        ASSERT_TRUE(reader.OpenListed("units", file)) << file.m_Name;
        names.push_back(UnitName(reader));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"tank"}));
}

TEST_F(XmlFileReader, PercentInFileNameIsLoggedUnchanged)
{
    AXmlFileReader reader;
    EXPECT_FALSE(reader.Open("units", "bad%s%d", "xml"));
    ASSERT_FALSE(g_Lines.empty());
    EXPECT_EQ(g_Lines[0].level, LOG_LEVEL_ERROR);
    // Searching backwards from position 0 makes this a test of how the text starts.
    EXPECT_EQ(g_Lines[0].text.rfind("Xml file 'units/bad%s%d.xml' (Line ", 0), 0u) << g_Lines[0].text;
    EXPECT_NE(g_Lines[0].text.find("Failed to parse file"), std::string::npos);
}
