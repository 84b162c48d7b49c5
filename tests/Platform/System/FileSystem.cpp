/*
 * Exercises the file functions against a small mixed-case tree that is rebuilt on disk for each
 * test and made the current folder. Paths go in with other case, backslashes or doubled
 * separators, and the results are checked through the same functions or through std::filesystem,
 * which takes names as spelled. The two views together show which name really exists on disk. The
 * current folder and the game folder are shared by the whole process, so the fixture sets both
 * before a test and puts them back afterwards. The exact-name checks need a file system that tells
 * upper from lower case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/System/FileSystem.h"
#include "Platform/System/System.h"

namespace fs = std::filesystem;

namespace
{

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so it is flushed and closed by the end of its statement and the bytes can be read
// back at once.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Reads from the current position until ReadFile gives 0, adding each block by its count, so text
// longer than the 256-byte buffer is joined and no terminator is needed. The file stays open and
// the caller closes it.
std::string ReadText(std::FILE* file)
{
    std::string text;
    char buffer[256];
    std::size_t count;
    while ((count = Platform::ReadFile(file, buffer, sizeof(buffer))) > 0)
        text.append(buffer, count);
    return text;
}

// A game folder of mixed-case names, made the current folder.
class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The running test's name is part of the path, so tests do not meet each other's files;
        // what an earlier run left there is removed before the tree is built.
        m_Root = fs::path(QUILL_TEST_TMP) / "PlatformSystem_FileSystem" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_Root);
        WriteText(m_Root / "Data" / "Levels" / "Map_A.rlvl", "level a");
        WriteText(m_Root / "Data" / "Levels" / "map_b.RLVL", "level b");
        WriteText(m_Root / "Data" / "Levels" / "notes.txt", "notes");
        WriteText(m_Root / "Data" / "Levels" / "[x].txt", "bracket");
        WriteText(m_Root / "Data" / "Levels" / "plain", "no extension");
        // A folder with a file's extension: searches must list it beside the files, while opening
        // it as a file must fail.
        fs::create_directories(m_Root / "Data" / "Levels" / "Backup.rlvl");
        // The old folder is saved before the change, since TearDown has no other record of where
        // to return.
        ASSERT_TRUE(Platform::GetCurrentFolder(m_Previous, sizeof(m_Previous)));
        ASSERT_TRUE(Platform::SetCurrentFolder(m_Root.c_str()));
        Platform::SetGameFolder("");
    }

    void TearDown() override
    {
        Platform::SetGameFolder("");
        Platform::SetCurrentFolder(m_Previous);
    }

    // Gives the matching names in byte order, because a folder's own order is not fixed. In that
    // order capitals come before "[" and "[" before small letters, which is how the expected lists
    // must be written. A search that cannot open gives a marker name, so it differs from one that
    // opens and finds nothing.
    std::vector<std::string> Search(const char* pattern)
    {
        std::vector<std::string> names;
        Platform::FolderSearch search;
        if (!search.Open(pattern))
            return {"<not opened>"};
        Platform::FolderEntry entry;
        while (search.Next(entry))
            names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_Root;
    char m_Previous[1024];
};

} // namespace

TEST_F(FileSystemTest, LooseFilesAreFoundWithoutRegardToCase)
{
    struct Case
    {
        const char* path;
        const char* text; // null: must not open
    };
    const Case cases[] = {
        {"Data/Levels/Map_A.rlvl", "level a"},
        {"data/levels/map_a.rlvl", "level a"},
        {"DATA\\LEVELS\\MAP_A.RLVL", "level a"},
        {"data\\Levels/map_B.rlvl", "level b"},
        {"./data/levels/notes.TXT", "notes"},
        {"data//levels/notes.txt", "notes"},
        {"data/levels/missing.txt", nullptr},
        {"data/nowhere/map_a.rlvl", nullptr},
        {"data/levels/../levels/map_a.rlvl", nullptr}, // ".." is used only as spelled
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::FILE* file = Platform::OpenFile(c.path, "rb");
        if (!c.text)
        {
            EXPECT_EQ(file, nullptr);
            continue;
        }
        // A null file would be read in the next step, so the test stops here instead of going on
        // to the next case.
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadText(file), c.text);
        EXPECT_TRUE(Platform::CloseFile(file));
    }
}

TEST_F(FileSystemTest, AbsolutePathsAreMatchedOnlyInsideTheGameFolder)
{
    // Right up to the root and in the wrong case below it: "data/levels/map_a.rlvl" stands for
    // "Data/Levels/Map_A.rlvl". With no game folder around it, such an absolute path is taken as
    // spelled and fails.
    const std::string spelledLower = (m_Root / "data" / "levels" / "map_a.rlvl").string();
    EXPECT_EQ(Platform::OpenFile(spelledLower.c_str(), "rb"), nullptr);

    // The trailing separator is dropped and the stored folder has none, whichever slash was given.
    Platform::SetGameFolder((m_Root.string() + "\\").c_str());
    EXPECT_EQ(Platform::GetGameFolder(), m_Root.string());
    std::FILE* file = Platform::OpenFile(spelledLower.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadText(file), "level a");
    Platform::CloseFile(file);

    // Only what lies below the game folder is matched; its own spelling is not.
    Platform::SetGameFolder((m_Root / "Data").c_str());
    // The game folder now ends in "Data" and the path says "data", so the path does not count as
    // lying inside it and is not matched.
    EXPECT_EQ(Platform::OpenFile(spelledLower.c_str(), "rb"), nullptr);
    const std::string below = (m_Root / "Data" / "LEVELS" / "MAP_A.rlvl").string();
    file = Platform::OpenFile(below.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    Platform::CloseFile(file);
}

TEST_F(FileSystemTest, WritesGoIntoTheExistingFolderAndFile)
{
    // The folders resolve to the existing "Data/Levels", while the new file keeps the spelling it
    // was given, "New.txt".
    std::FILE* file = Platform::OpenFile("data\\levels\\New.txt", "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(Platform::WriteFile(file, "fresh", 5));
    ASSERT_TRUE(Platform::SyncFile(file));
    ASSERT_TRUE(Platform::CloseFile(file));
    EXPECT_TRUE(fs::exists(m_Root / "Data" / "Levels" / "New.txt"));

    // An existing file of another case is the one replaced.
    file = Platform::OpenFile("data/levels/NOTES.txt", "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(Platform::WriteFile(file, "changed", 7));
    ASSERT_TRUE(Platform::CloseFile(file));
    // Checked through std::filesystem, because Platform::PathExists would find "notes.txt" under
    // this spelling too.
    EXPECT_FALSE(fs::exists(m_Root / "Data" / "Levels" / "NOTES.txt"));
    // The 7 bytes of "changed" replace the 5 of "notes"; appending would have given 12.
    EXPECT_EQ(fs::file_size(m_Root / "Data" / "Levels" / "notes.txt"), 7u);
}

TEST_F(FileSystemTest, FolderIsRefusedAsAFile)
{
    for (const char* path : {"Data/Levels", "data/levels/", "data\\levels\\backup.rlvl"})
    {
        SCOPED_TRACE(path);
        // Cleared on each round so that an EISDIR left by the round before cannot pass for a new
        // one.
        errno = 0;
        EXPECT_EQ(Platform::OpenFile(path, "rb"), nullptr);
        EXPECT_EQ(errno, EISDIR);
    }
    EXPECT_EQ(Platform::OpenFile("data/levels", "wb"), nullptr);
    EXPECT_TRUE(Platform::IsFolder("data/levels"));
    EXPECT_FALSE(Platform::IsFolder("data/levels/notes.txt"));
}

TEST_F(FileSystemTest, LengthAndInformation)
{
    std::FILE* file = Platform::OpenFile("data/levels/map_a.rlvl", "rb");
    ASSERT_NE(file, nullptr);
    char first[3];
    ASSERT_EQ(Platform::ReadFile(file, first, 3), 3u);
    // Three bytes of "level a" have been read. The length must still be the full 7, and the next
    // byte must be the fourth, "e"; a length taken by seeking to the end without returning would
    // make that read give 0.
    EXPECT_EQ(Platform::GetFileLength(file), 7);
    EXPECT_EQ(Platform::ReadFile(file, first, 1), 1u); // position kept
    EXPECT_EQ(first[0], 'e');
    Platform::CloseFile(file);

    const fs::path target = m_Root / "Data" / "Levels" / "Map_A.rlvl";
    // Two days back, so the time cannot be mistaken for that of the file's creation a moment ago.
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(target, stamp);
    Platform::FileInfo info;
    ASSERT_TRUE(Platform::GetFileInfo("DATA/levels/map_a.rlvl", info));
    EXPECT_FALSE(info.isFolder);
    EXPECT_EQ(info.size, 7);
    // The file clock may count from another epoch than the system clock, so the stamp is converted
    // before it is cut to whole seconds, the unit of modifiedTime.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(stamp).time_since_epoch()).count();
    EXPECT_EQ(info.modifiedTime, seconds);

    // The same info still holds the file's values, so isFolder has to be written anew.
    ASSERT_TRUE(Platform::GetFileInfo("data/levels", info));
    EXPECT_TRUE(info.isFolder);
    EXPECT_FALSE(Platform::GetFileInfo("data/levels/none", info));
    EXPECT_FALSE(Platform::PathExists("data/levels/none"));
}

TEST_F(FileSystemTest, FolderSearchPatterns)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        const char* pattern;
        Names names;
    };
    // "*.*" also takes "plain", which has no dot, and square brackets are ordinary characters:
    // "[x].txt" finds that one name and "x.txt" none. A path ending in a separator opens but lists
    // nothing, a bare "data" finds the folder itself, and a missing folder fails to open. Names
    // come back as they are on disk, not as the pattern spells them.
    const Case cases[] = {
        {"data/levels/*.rlvl", {"Backup.rlvl", "Map_A.rlvl", "map_b.RLVL"}},
        {"DATA\\LEVELS\\*.RLVL", {"Backup.rlvl", "Map_A.rlvl", "map_b.RLVL"}},
        {"data/levels/map_?.rlvl", {"Map_A.rlvl", "map_b.RLVL"}},
        {"data/levels/MAP_A.RLVL", {"Map_A.rlvl"}},
        {"data/levels/*.*", {"Backup.rlvl", "Map_A.rlvl", "[x].txt", "map_b.RLVL", "notes.txt", "plain"}},
        {"data/levels/[x].txt", {"[x].txt"}},
        {"data/levels/x.txt", {}},
        {"data/levels/*.dmo", {}},
        {"data/levels/", {}},
        {"data", {"Data"}},
        {"*", {"Data"}},
        {"data/none/*.rlvl", {"<not opened>"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Search(c.pattern), c.names);
    }

    Platform::FolderSearch search;
    // Running out of entries does not close the search: Next gives false and IsOpen stays true
    // until Close.
    ASSERT_TRUE(search.Open("data/levels/backup.*"));
    Platform::FolderEntry entry;
    ASSERT_TRUE(search.Next(entry));
    EXPECT_TRUE(entry.info.isFolder);
    EXPECT_FALSE(search.Next(entry));
    EXPECT_TRUE(search.IsOpen());
    search.Close();
    EXPECT_FALSE(search.IsOpen());

    // Case is ignored, but the pattern must cover the whole name, so the extra "2" makes the
    // second one fail.
    EXPECT_TRUE(Platform::MatchNamePattern("*.PAK", "data.pak"));
    EXPECT_FALSE(Platform::MatchNamePattern("*.pak", "data.pak2"));
}

TEST_F(FileSystemTest, RenameRemoveAndFolders)
{
    WriteText(m_Root / "Data" / "a.tmp", "new");
    // The target exists as "notes.txt", so the rename has to replace that file; a second file
    // beside it would leave the old text "notes" to be found.
    ASSERT_TRUE(Platform::RenameFile("data/a.tmp", "data\\levels\\NOTES.TXT"));
    std::FILE* file = Platform::OpenFile("data/levels/notes.txt", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadText(file), "new");
    Platform::CloseFile(file);
    EXPECT_FALSE(Platform::RenameFile("data/missing", "data/other"));

    EXPECT_TRUE(Platform::RemoveFile("DATA/LEVELS/notes.txt"));
    EXPECT_FALSE(Platform::PathExists("data/levels/notes.txt"));
    EXPECT_FALSE(Platform::RemoveFile("data/levels")); // not a file

    EXPECT_TRUE(Platform::MakeFolder("data/levels/backup2"));
    EXPECT_TRUE(Platform::MakeFolder("DATA/levels/BACKUP2")); // exists already
    EXPECT_TRUE(fs::is_directory(m_Root / "Data" / "Levels" / "backup2"));
    EXPECT_FALSE(Platform::MakeFolder("data/levels/map_a.rlvl")); // a file is in the way
    // All three missing levels are made in one call, below the existing "Data" and not in a new
    // "data".
    EXPECT_TRUE(Platform::MakeFolders("data\\deep\\er\\still"));
    EXPECT_TRUE(fs::is_directory(m_Root / "Data" / "deep" / "er" / "still"));
    // Works because "still" is empty; its parents "deep" and "er" are not named and not checked.
    EXPECT_TRUE(Platform::RemoveFolder("data/deep/er/still"));
    EXPECT_FALSE(Platform::RemoveFolder("data/levels")); // not empty
}
