/*
 * Exercises file searching, whole-file copying, atomic saving and numbered copies against real
 * files on disk. The fixture gives each of its tests a fresh folder tree and makes it the current
 * folder, so the calls under test take short relative paths while the helpers check the same files
 * through absolute ones. Copy and save tests check two things: what the destination holds, and
 * that no temporary file stays behind. The clock test at the end needs no folder and stands
 * outside the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "DiskFaults.h"
#include "Gimbrel/FileUtil.h"
#include "Platform/System/System.h"

namespace fs = std::filesystem;
using namespace Gimbrel;

namespace
{

// An output stream does not create folders, so the parents are made first. The unnamed stream is
// destroyed at the end of its statement, which closes the file before a test goes on to use it.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, just as an empty file does, so comparing
// with "" does not show that the file exists.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A game folder with a levels folder, made the current folder.
class FileUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's own name is part of the path, so tests of this fixture do not share files.
        m_Root = fs::path(QUILL_TEST_TMP) / "Gimbrel_FileUtil" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_Root);
        fs::create_directories(m_Root / "levels" / "backup");
        fs::create_directories(m_Root / "demos");
        // The old folder has to be read before the change, because TearDown goes back to it.
        ASSERT_TRUE(Platform::GetCurrentFolder(m_Previous, sizeof(m_Previous)));
        ASSERT_TRUE(ChangeFolder(m_Root.c_str()));
    }

    void TearDown() override { ChangeFolder(m_Previous); }

    // Runs one finder until Next returns false, then expects it to have closed itself. Folders get
    // a trailing "/" to tell them from files, and the set makes the order of the search
    // irrelevant.
    std::set<std::string> Names(const char* pattern)
    {
        std::set<std::string> names;
        FileFinder finder;
        while (finder.Next(pattern))
            names.insert(std::string(finder.GetName()) + (finder.IsFolder() ? "/" : ""));
        EXPECT_FALSE(finder.IsOpen());
        return names;
    }

    fs::path m_Root;
    char m_Previous[1024];
};

} // namespace

TEST_F(FileUtilTest, FinderListsMatchesAndClosesAtTheEnd)
{
    WriteText(m_Root / "levels" / "map_a.rlvl", "a");
    WriteText(m_Root / "levels" / "Map_B.RLVL", "bb");
    WriteText(m_Root / "levels" / "notes.txt", "n");
    EXPECT_EQ(Names("levels/*.rlvl"), (std::set<std::string>{"map_a.rlvl", "Map_B.RLVL"}));
    // The sets are compared whole, so this also shows that "." and ".." are not reported. Case is
    // ignored in the folder name too, and a backslash separates folders.
    EXPECT_EQ(Names("Levels\\*"), (std::set<std::string>{"backup/", "map_a.rlvl", "Map_B.RLVL", "notes.txt"}));

    // One finder is used for all the searches below: a search that fails, through no match or a
    // missing folder, must leave it ready for another pattern.
    FileFinder finder;
    EXPECT_FALSE(finder.Next("levels/*.dmo"));
    EXPECT_FALSE(finder.IsOpen());
    EXPECT_FALSE(finder.Next("nowhere/*.dmo"));
    EXPECT_FALSE(finder.IsOpen());

    ASSERT_TRUE(finder.Next("levels/map_b.*"));
    EXPECT_TRUE(finder.IsOpen());
    EXPECT_STREQ(finder.GetName(), "Map_B.RLVL");
    EXPECT_FALSE(finder.IsFolder());
    EXPECT_EQ(finder.GetSize(), 2);
    EXPECT_GT(finder.GetWriteTime(), 0);
    finder.Close(); // given up early
    EXPECT_FALSE(finder.IsOpen());

    EXPECT_TRUE(FileExists("levels/MAP_A.rlvl"));
    EXPECT_TRUE(FileExists("levels\\backup")); // a folder matches too
    EXPECT_TRUE(FileExists("levels/*.txt"));
    EXPECT_FALSE(FileExists("levels/map_c.rlvl"));
    EXPECT_FALSE(ChangeFolder("no such folder"));
}

TEST_F(FileUtilTest, CopyReplacesTheDestination)
{
    // The bytes run through all 256 values, zero included, so a copy that stopped at a zero byte
    // or translated line ends would differ.
    std::string big(300000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    WriteText(m_Root / "demos" / "last.dmo", big);
    WriteText(m_Root / "demos" / "saved.dmo", "older and longer contents");
    EXPECT_TRUE(CopyFileContents("demos/last.dmo", "demos\\saved.dmo"));
    EXPECT_EQ(ReadText(m_Root / "demos" / "saved.dmo"), big);

    // The target now holds 300000 bytes. Copying an empty file must succeed and leave none of
    // them.
    WriteText(m_Root / "demos" / "empty.dmo", "");
    EXPECT_TRUE(CopyFileContents("demos/empty.dmo", "demos/saved.dmo"));
    EXPECT_EQ(ReadText(m_Root / "demos" / "saved.dmo"), "");
    EXPECT_EQ(Temporaries(m_Root / "demos"), 0);
}

TEST_F(FileUtilTest, FailedCopyLeavesTheTargetUntouched)
{
    WriteText(m_Root / "demos" / "target.dmo", "keep me");
    WriteText(m_Root / "demos" / "source.dmo", "new data");

    // Missing source, a folder as source, a destination folder that does not
    // exist, and a temporary file that cannot be written (the disk is full).
    EXPECT_FALSE(CopyFileContents("demos/missing.dmo", "demos/target.dmo"));
    EXPECT_FALSE(CopyFileContents("demos", "demos/target.dmo"));
    EXPECT_FALSE(CopyFileContents("demos/source.dmo", "nowhere/target.dmo"));
    {
        // The inner block destroys this object right after the one copy it is meant for.
        FileSizeLimit full;
        EXPECT_FALSE(CopyFileContents("demos/source.dmo", "demos/target.dmo"));
    }
    EXPECT_EQ(ReadText(m_Root / "demos" / "target.dmo"), "keep me");
    EXPECT_EQ(Temporaries(m_Root / "demos"), 0);

    // A destination that is a folder is not replaced, and no temporary is left.
    fs::create_directories(m_Root / "demos" / "folder.dmo");
    EXPECT_FALSE(CopyFileContents("demos/source.dmo", "demos/folder.dmo"));
    EXPECT_TRUE(fs::is_directory(m_Root / "demos" / "folder.dmo"));
    EXPECT_EQ(Temporaries(m_Root / "demos"), 0);
}

TEST_F(FileUtilTest, SaversAtTheSameTimeEachUseTheirOwnTemporary)
{
    // The mask belongs to the whole process, so it is set before the threads start and restored
    // after they are joined. With 022, a file created as 0666 ends up as 0644.
    const mode_t oldMask = umask(022);
    std::vector<std::string> texts;
    // Texts differ in letter and in length, from 20000 to 20007 bytes, so a mixture of two saves
    // equals none of them.
    for (int i = 0; i < 8; ++i)
        texts.push_back(std::string(20000 + i, char('a' + i)));
    std::vector<std::thread> savers;
    std::vector<int> results(texts.size(), 0);
    // Each thread adds only to its own slot of results, so no lock is needed. Every successful
    // save adds 1, giving 20 after 20 rounds. The index is captured by value because the loop
    // changes it.
    for (std::size_t i = 0; i < texts.size(); ++i)
        savers.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
                results[i] += WriteFileAtomically("demos/shared.dmo", texts[i].data(), texts[i].size());
        });
    for (std::thread& saver : savers)
        saver.join();
    umask(oldMask);
    for (int result : results)
        EXPECT_EQ(result, 20);
    const std::string saved = ReadText(m_Root / "demos" / "shared.dmo");
    // Which saver finishes last is not fixed; the file only has to hold one complete text.
    EXPECT_NE(std::find(texts.begin(), texts.end(), saved), texts.end());
    EXPECT_EQ(Temporaries(m_Root / "demos"), 0);
    // Readable by every user, like any new file.
    EXPECT_EQ(fs::status(m_Root / "demos" / "shared.dmo").permissions() & fs::perms::all,
              fs::perms(0644));
}

TEST_F(FileUtilTest, NumberedCopies)
{
    WriteText(m_Root / "levels" / "map_a.rlvl", "level a");
    WriteText(m_Root / "levels" / "backup" / "map_a_000.rlvl", "old backup");

    // Number 000 is taken, so the copy gets 001. The folder "backup" is looked up beside the
    // source file, not in the current folder.
    EXPECT_TRUE(CopyToNumberedFile("levels/map_a.rlvl", "backup"));
    EXPECT_EQ(ReadText(m_Root / "levels" / "backup" / "map_a_001.rlvl"), "level a");
    EXPECT_EQ(ReadText(m_Root / "levels" / "backup" / "map_a_000.rlvl"), "old backup");
    EXPECT_TRUE(CopyToNumberedFile("levels\\map_a.rlvl", "backup"));
    EXPECT_TRUE(fs::exists(m_Root / "levels" / "backup" / "map_a_002.rlvl"));

    // No folder: beside the file; no directory: inside the folder.
    EXPECT_TRUE(CopyToNumberedFile("levels/map_a.rlvl", ""));
    EXPECT_EQ(ReadText(m_Root / "levels" / "map_a_000.rlvl"), "level a");
    WriteText(m_Root / "top.txt", "top");
    fs::create_directories(m_Root / "keep");
    EXPECT_TRUE(CopyToNumberedFile("top.txt", "keep"));
    EXPECT_EQ(ReadText(m_Root / "keep" / "top_000.txt"), "top");

    // Without a '.' the names end in a bare '.'; a '.' in a folder is no extension.
    WriteText(m_Root / "plain", "p");
    EXPECT_TRUE(CopyToNumberedFile("plain", ""));
    EXPECT_TRUE(fs::exists(m_Root / "plain_000."));
    WriteText(m_Root / "v1.0" / "data", "d");
    EXPECT_TRUE(CopyToNumberedFile("v1.0/data", ""));
    EXPECT_TRUE(fs::exists(m_Root / "v1.0" / "data_000."));

    EXPECT_FALSE(CopyToNumberedFile("levels/map_z.rlvl", "backup"));
    EXPECT_FALSE(fs::exists(m_Root / "levels" / "backup" / "map_z_000.rlvl"));
    // The source exists, so the refusal does not come from a missing file but from a name of 120
    // characters.
    const std::string longName(120, 'x');
    WriteText(m_Root / longName, "long");
    EXPECT_FALSE(CopyToNumberedFile(longName.c_str(), ""));
}

TEST_F(FileUtilTest, LastNumberIsOverwrittenWhenAllAreTaken)
{
    WriteText(m_Root / "levels" / "map_f.rlvl", "newest");
    char name[64];
    // Takes all 999 numbers from 000 to 998, leaving no free one. The copy must then reuse 998 and
    // not go on to 999.
    for (int i = 0; i <= 998; ++i)
    {
        std::snprintf(name, sizeof(name), "map_f_%03i.rlvl", i);
        WriteText(m_Root / "levels" / "backup" / name, "old");
    }
    EXPECT_TRUE(CopyToNumberedFile("levels/map_f.rlvl", "backup"));
    EXPECT_EQ(ReadText(m_Root / "levels" / "backup" / "map_f_998.rlvl"), "newest");
    EXPECT_EQ(ReadText(m_Root / "levels" / "backup" / "map_f_997.rlvl"), "old");
    EXPECT_FALSE(fs::exists(m_Root / "levels" / "backup" / "map_f_999.rlvl"));
}

TEST(FileUtil, TimeSecondsIsTheCalendarTime)
{
    // Two clock readings enclose the call, so the test still holds when the second changes in
    // between.
    const std::time_t before = std::time(nullptr);
    const std::time_t now = GetTimeSeconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, std::time(nullptr));
}
