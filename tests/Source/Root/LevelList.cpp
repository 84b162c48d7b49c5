// The level list: headers parsed by the background thread while the main
// thread reads, refreshes that keep only unchanged files' headers, lookups
// and level-name checks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileManagerFixture.h"
#include "Layout/RMLevelFile.h"
#include "Root/FileManager.h"
#include "Root/LevelList.h"
#include "Root/LevelName.h"

namespace
{

namespace fs = std::filesystem;

// Log lines from either thread.
std::mutex g_LogMutex;
// CaptureLog, CountLogged and SetUp touch the lines with g_LogMutex held, since the parsing thread
// may log while a test counts. SetUp empties them, so a count in a fixture test covers that test
// alone.
std::vector<std::string> g_LogLines;

// Stands in for g_pLogWriter during a test. The text is formatted into a local buffer before the
// lock is taken, so the lock covers just the push. Lines over 511 characters are cut, so a
// searched part must come before that.
void CaptureLog(int, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> lock(g_LogMutex);
    g_LogLines.push_back(text);
}

int CountLogged(const std::string& part)
{
    std::lock_guard<std::mutex> lock(g_LogMutex);
    int count = 0;
    for (const std::string& line : g_LogLines)
        if (line.find(part) != std::string::npos)
            ++count;
    return count;
}

std::string LevelText(const char* gameTypes, const std::string& padding = "")
{
    return std::string("<?xml version=\"1.0\" ?>\n<Root><Level GameTypes=\"") + gameTypes +
           "\" DefaultGameType=\"x\" NextSpaceId=\"2\"><Space Class=\"RMSpace\" Parent=\"0\" SpaceId=\"1\"/>" +
           padding + "</Level></Root>\n";
}

class LevelListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Folder = fs::path(QUILL_TEST_TMP) / "Root_LevelList" / info->name();
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "levels");
        m_Previous = fs::current_path();
        fs::current_path(m_Folder);
        m_PreviousWriter = g_pLogWriter;
        g_pLogWriter = CaptureLog;
        std::lock_guard<std::mutex> lock(g_LogMutex);
        g_LogLines.clear();
    }
    void TearDown() override
    {
        // The order matters: the list goes first, as its thread may still read through the file
        // manager and write to the log. The file manager, the old log writer and the old folder
        // can follow.
        m_List.reset();
        m_Files.reset();
        g_pLogWriter = m_PreviousWriter;
        fs::current_path(m_Previous);
    }

    void WriteLevel(const std::string& name, const char* gameTypes, const std::string& padding = "")
    {
        fixture::WriteLoose(fs::path("levels") / name, LevelText(gameTypes, padding));
    }

    // Levels and packages are written before this call: the list reads the directory as it is
    // constructed, and later changes need a Refresh. The file manager comes first because the list
    // works through it.
    void Start()
    {
        m_Files = std::make_unique<AFileManager>();
        m_List = std::make_unique<ALevelListManager>();
        EXPECT_EQ(g_pLevelListManager, m_List.get());
    }

    // Runs the task until nothing is pending (the thread parses), at most
    // ten seconds; the main thread only asks, it never parses.
    bool WaitForThread()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            // Run is called on every turn because it is what wakes the thread; without it a fresh
            // list would stay pending until the ten seconds are over.
            m_List->Run(1.0f / 30.0f);
            if (!m_List->HasPendingParses())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    const RMLevelHeader* Find(const char* name) { return m_List->FindLevelInfo(name); }

    fs::path m_Folder;
    fs::path m_Previous;
    TLogWriter m_PreviousWriter = nullptr;
    std::unique_ptr<AFileManager> m_Files;
    std::unique_ptr<ALevelListManager> m_List;
};

TEST_F(LevelListTest, ThreadParsesHeadersWhileTheMainThreadReads)
{
    for (int i = 0; i < 12; ++i)
        WriteLevel("map_level" + std::to_string(i) + ".rlvl", i % 2 ? "race*" : "arena*");
    Start();
    EXPECT_EQ(CountLogged("Refreshing level directory"), 1);

    // Until the first task run the thread only sleeps.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(m_List->GetParseCount(), 0);
    EXPECT_TRUE(m_List->HasPendingParses());

    m_List->Run(1.0f / 30.0f);
    // Wait for a header or two from the thread, then read everything at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_List->GetParseCount() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(m_List->GetParseCount(), 2);
    // GetLevelCount finishes what is still pending, so nothing is left afterwards. The total is
    // exactly 12, however the work fell between the threads: no file is parsed twice.
    EXPECT_EQ(m_List->GetLevelCount(), 12);
    EXPECT_FALSE(m_List->HasPendingParses());
    EXPECT_EQ(m_List->GetParseCount(), 12);
    for (int i = 0; i < 12; ++i)
    {
        const RMLevelHeader* header = m_List->GetLevelInfo(i);
        ASSERT_NE(header, nullptr);
        // The parity of a digit's character code is that of the digit: '7' is 55, so level7 must
        // support race1 through race*, while level10 ends in '0', 48, and must not.
        EXPECT_EQ(header->SupportsGameType("race1"), header->Name.back() % 2 == 1) << header->Name;
    }

    // Nothing pending: the next task run suspends the thread; a refresh and
    // a run wake it and it parses the new file.
    m_List->Run(1.0f / 30.0f);
    EXPECT_TRUE(m_List->IsThreadSuspended());
    WriteLevel("map_extra.rlvl", "puzzle*");
    m_List->Refresh();
    ASSERT_TRUE(WaitForThread());
    EXPECT_EQ(m_List->GetParseCount(), 13);
    ASSERT_NE(Find("extra"), nullptr);
    EXPECT_TRUE(Find("extra")->SupportsGameType("puzzle"));
    m_List->Run(1.0f / 30.0f);
    EXPECT_TRUE(m_List->IsThreadSuspended());
    // Shutting down with the thread suspended ends it (TearDown).
}

TEST_F(LevelListTest, MainThreadReadersRaceTheThread)
{
    for (int i = 0; i < 30; ++i)
        WriteLevel("map_r" + std::to_string(i) + ".rlvl", "race*", std::string(size_t(i) * 40, ' '));
    Start();
    m_List->Run(1.0f / 30.0f);
    // Each round gives the thread 20 ms, then reads from the main thread and at once refreshes and
    // wakes the thread again, so that reads and refreshes can meet it at different points of its
    // work.
    for (int round = 0; round < 5; ++round)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(m_List->GetLevelCount(), 30);
        EXPECT_NE(Find("r7"), nullptr);
        m_List->Refresh();
        m_List->Run(1.0f / 30.0f);
    }
    // Every refresh kept the unchanged files' headers.
    EXPECT_EQ(m_List->GetParseCount(), 30);
}

TEST_F(LevelListTest, RefreshKeepsOnlyUnchangedHeaders)
{
    WriteLevel("map_same.rlvl", "race*");
    WriteLevel("map_saved.rlvl", "race*");
    WriteLevel("map_touched.rlvl", "race*");
    WriteLevel("map_gone.rlvl", "race*");
    Start();
    // Asking for the count parses the four files here, since no Run has woken the thread. That
    // fixes the base for the later 4 + 3.
    ASSERT_EQ(m_List->GetLevelCount(), 4);
    EXPECT_EQ(m_List->GetParseCount(), 4);
    // The address is kept, to show below that the refresh keeps the header object itself and does
    // not build an equal one.
    const RMLevelHeader* same = Find("same");

    // Saved again under the same name with other game types and size; the
    // same size but a new modification time; one removed; one added.
    WriteLevel("map_saved.rlvl", "puzzle*;arena*");
    const fs::path touched = fs::path("levels") / "map_touched.rlvl";
    WriteLevel("map_touched.rlvl", "arena*");
    // arena* is one character longer than race*, so this cuts one byte, the newline after the
    // closing Root tag. The XML stays whole and the size equals that of map_same, which leaves the
    // modification time to tell the change.
    fs::resize_file(touched, fs::file_size(fs::path("levels") / "map_same.rlvl"));
    // Moved by hand, because a rewrite soon after the first can get the same time on a file system
    // with coarse stamps.
    fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(5));
    fs::remove(fs::path("levels") / "map_gone.rlvl");
    WriteLevel("map_new.rlvl", "arena*");
    m_List->Refresh();

    EXPECT_TRUE(m_List->HasPendingParses());
    ASSERT_EQ(m_List->GetLevelCount(), 4);
    // Three parses are added: saved by its size, touched by its time and new as an unseen file.
    // same keeps its header and gone drops out.
    EXPECT_EQ(m_List->GetParseCount(), 4 + 3);
    EXPECT_EQ(Find("same"), same);
    ASSERT_NE(Find("saved"), nullptr);
    EXPECT_TRUE(Find("saved")->SupportsGameType("puzzle"));
    EXPECT_FALSE(Find("saved")->SupportsGameType("race"));
    EXPECT_EQ(Find("gone"), nullptr);
    ASSERT_NE(Find("new"), nullptr);
}

TEST_F(LevelListTest, LookupsPackagesAndUnreadableFiles)
{
    WriteLevel("map_Mixed.rlvl", "race*");
    // One file breaks off inside a tag, the other is well formed but has no Level. Both are
    // counted as levels and have no header.
    fixture::WriteLoose(fs::path("levels") / "map_broken.rlvl", "<Root><Level");
    fixture::WriteLoose(fs::path("levels") / "map_nolevel.rlvl", "<Root/>");
    fixture::WritePackage("extra.pak", {{"levels/map_packed.rlvl", LevelText("arena*")}});
    Start();

    EXPECT_EQ(m_List->GetLevelCount(), 4);
    EXPECT_NE(Find("Mixed"), nullptr);
    EXPECT_EQ(Find("mixed"), nullptr);
    EXPECT_EQ(Find("map_Mixed"), nullptr);
    EXPECT_EQ(Find("broken"), nullptr);
    EXPECT_EQ(Find("nolevel"), nullptr);
    ASSERT_NE(Find("packed"), nullptr);
    EXPECT_TRUE(Find("packed")->SupportsGameType("arena"));
    int withHeader = 0;
    for (int i = 0; i < m_List->GetLevelCount(); ++i)
        withHeader += m_List->GetLevelInfo(i) != nullptr;
    EXPECT_EQ(withHeader, 2);
    // Every error names its file.
    EXPECT_GE(CountLogged("Xml file 'map_broken.rlvl'"), 1);
    EXPECT_EQ(CountLogged("Xml file ''"), 0);

    // A refresh keeps every header, also the packaged one and the missing
    // ones of unchanged unreadable files.
    const int parses = m_List->GetParseCount();
    m_List->Refresh();
    m_List->FinishPendingParses();
    EXPECT_EQ(m_List->GetParseCount(), parses);
}

TEST_F(LevelListTest, LongLevelNamesAreListedWhole)
{
    // Names of 34, 35 and 38 characters with the extension, and the longest
    // level name, loose and packaged.
    const std::vector<std::string> loose = {std::string(25, 'a'), std::string(26, 'b'), std::string(29, 'c'),
                                            std::string(kMaxLevelNameLength, 'd')};
    // The file name adds 4 characters for map_ and 5 for .rlvl: 25 + 9 = 34, 26 + 9 = 35, 29 + 9 =
    // 38. Each name has its own letter, so the loose and the packaged ones cannot hide each other.
    const std::vector<std::string> packed = {std::string(25, 'e'), std::string(26, 'f'), std::string(29, 'g'),
                                             std::string(kMaxLevelNameLength, 'h')};
    for (const std::string& name : loose)
        WriteLevel("map_" + name + ".rlvl", "race*");
    fixture::Files files;
    for (const std::string& name : packed)
        files.push_back({"levels/map_" + name + ".rlvl", LevelText("arena*")});
    fixture::WritePackage("long.pak", files);
    Start();
    EXPECT_EQ(m_List->GetLevelCount(), 8);
    for (const std::string& name : loose)
    {
        ASSERT_NE(Find(name.c_str()), nullptr) << name;
        EXPECT_TRUE(Find(name.c_str())->SupportsGameType("race"));
    }
    for (const std::string& name : packed)
    {
        ASSERT_NE(Find(name.c_str()), nullptr) << name;
        EXPECT_TRUE(Find(name.c_str())->SupportsGameType("arena"));
    }
}

TEST(LevelListNames, BaseLevels)
{
    EXPECT_TRUE(IsBaseLevel("map_baserace01"));
    EXPECT_TRUE(IsBaseLevel("map_basepuzm06"));
    EXPECT_FALSE(IsBaseLevel("map_BaseRace01"));
    EXPECT_FALSE(IsBaseLevel("baserace01"));
    EXPECT_FALSE(IsBaseLevel(nullptr));
    EXPECT_FALSE(IsBaseLevelHeader(nullptr));
}

TEST(LevelListNames, OnlySafeNamesBecomePaths)
{
    // The accepted rows use letters, digits, underscore and hyphen. The rest hold path separators,
    // dots, a space, bytes outside ASCII, printf marks, a colon or a wildcard, and the empty name
    // is refused too.
    const struct
    {
        const char* name;
        bool accepted;
    } cases[] = {
        {"race01", true},  {"My_Level-2", true}, {"", false},         {"../settings", false}, {"a/b", false},
        {"a\\b", false},   {"a.b", false},       {"a b", false},      {"caf\xc3\xa9", false},  {"%s%n", false},
        {"x:y", false},    {"*", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidLevelName(c.name), c.accepted) << c.name;
    EXPECT_FALSE(IsValidLevelName(nullptr));
    EXPECT_TRUE(IsValidLevelName(std::string(kMaxLevelNameLength, 'a').c_str()));
    EXPECT_FALSE(IsValidLevelName(std::string(kMaxLevelNameLength + 1, 'a').c_str()));

    char buffer[64];
    EXPECT_TRUE(FormatLevelFileName(buffer, sizeof buffer, "race01"));
    EXPECT_STREQ(buffer, "map_race01.rlvl");
    EXPECT_TRUE(FormatLevelFilePath(buffer, sizeof buffer, "levels", "race01"));
    EXPECT_STREQ(buffer, "levels/map_race01.rlvl");

    TLogWriter previous = g_pLogWriter;
    g_pLogWriter = CaptureLog;
    EXPECT_FALSE(FormatLevelFilePath(buffer, sizeof buffer, "levels", "../../etc/passwd"));
    // map_race01.rlvl has 15 characters and needs 16 bytes with its terminator, so a buffer of 8
    // makes the call return false and log that the name is too long.
    EXPECT_FALSE(FormatLevelFileName(buffer, 8, "race01"));
    g_pLogWriter = previous;
    EXPECT_EQ(CountLogged("Refused level name '../../etc/passwd'"), 1);
    EXPECT_EQ(CountLogged("is too long"), 1);
}

} // namespace
