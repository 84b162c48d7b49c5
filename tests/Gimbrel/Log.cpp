/*
 * Runs the log functions against real files in a folder per test and compares what is on disk with
 * the expected text. The file name, the auto flush switch, the two hooks and the working directory
 * are shared by the whole process, so the fixture sets them up before each test and puts them back
 * afterwards. One test replaces the hooks to see levels and flush calls directly. The others go
 * through the default writer and cover line endings, cutting, buffering, renaming, files that
 * cannot be opened or written, logs held by others, and threads.
 */
#include "Gimbrel/Log.h"

#include "LogFiles.h"
#include "Platform/System/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using LogFiles::ReadFile;

namespace
{

// Each test runs in its own empty folder with the default hooks.
class LogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = LogFiles::TestPath("Gimbrel_Log");
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder);
        // The old working directory is kept before the change, so that TearDown can return to it.
        // After the change, relative names such as "test.log" fall inside m_Folder.
        m_Previous = fs::current_path();
        fs::current_path(m_Folder);
        SetLogFileName("test.log");
    }
    void TearDown() override
    {
        // A new name closes the open log, so no file in this folder is still held when the test
        // ends.
        SetLogFileName("");
        SetLogAutoFlush(false);
        g_pLogWriter = WriteLogMessage;
        g_pLogFlush = FlushLogFile;
        fs::current_path(m_Previous);
    }
    // Flushes first, because info and warning lines may still sit in the file buffer and a
    // separate read would miss them.
    std::string Log()
    {
        FlushLogFile();
        return ReadFile("test.log");
    }

    fs::path m_Folder;
    fs::path m_Previous;
};

struct TRecorded
{
    int level;
    std::string text;
};
// The replacement hooks are free functions with no user pointer, so what they see goes into
// globals. A test clears these before it counts.
std::vector<TRecorded> g_Recorded;
int g_iFlushes = 0;

void RecordingWriter(int level, const char* format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    g_Recorded.push_back({level, text});
}
void CountingFlush()
{
    ++g_iFlushes;
}

} // namespace

TEST_F(LogTest, EveryMessageEndsInExactlyOneNewline)
{
    // A newline is added only if the formatted text does not end in one. Empty text thus becomes a
    // lone newline, and text that ends in two keeps both.
    const struct
    {
        const char* format;
        const char* argument;
        const char* expected;
    } cases[] = {
        {"Missing field '%s'\n", "Name", "Missing field 'Name'\n"},
        {"Missing field '%s'", "Name", "Missing field 'Name'\n"},
        {"%s", "", "\n"},
        {"two\nlines%s", "", "two\nlines\n"},
        {"blank line after%s\n\n", "", "blank line after\n\n"},
    };
    std::string expected;
    for (const auto& c : cases)
    {
        LogWarning(c.format, c.argument);
        // The messages all go to one file, so the expected text grows with each case.
        expected += c.expected;
        EXPECT_EQ(Log(), expected) << c.format;
    }
}

TEST_F(LogTest, FormattedTextIsWrittenVerbatim)
{
    // The arguments hold conversions of their own. If the finished text were used as a format
    // again, "%s" and "%n" would fetch arguments that were not passed.
    LogInfo("Loading '%s'\n", "levels/map_%s%d%n.rlvl");
    LogError("%s", "100% sure %x");
    EXPECT_EQ(Log(), "Loading 'levels/map_%s%d%n.rlvl'\n100% sure %x\n");
}

TEST_F(LogTest, LongMessagesAreCutTo511Characters)
{
    const std::string text(700, 'x');
    // The cut drops the newline at the end of the format along with 189 of the x's; the line still
    // ends properly because the newline is added after the cut.
    LogInfo("%s\n", text.c_str());
    EXPECT_EQ(Log(), std::string(511, 'x') + "\n");
}

TEST_F(LogTest, OnlyErrorsFlushWithoutAutoFlush)
{
    LogInfo("info\n");
    LogWarning("warning\n");
    LogInfoIf(true, "info if\n");
    LogWarningIf(true, "warning if\n");
    EXPECT_TRUE(fs::exists("test.log")); // created by the first message
    EXPECT_EQ(ReadFile("test.log"), ""); // still in the file buffer
    // One error writes out the four waiting lines too, in the order they were logged.
    LogError("error\n");
    EXPECT_EQ(ReadFile("test.log"), "info\nwarning\ninfo if\nwarning if\nerror\n");

    SetLogAutoFlush(true);
    LogInfo("flushed\n");
    EXPECT_EQ(ReadFile("test.log"), "info\nwarning\ninfo if\nwarning if\nerror\nflushed\n");
}

TEST_F(LogTest, LevelsAndFlushRuleThroughTheHooks)
{
    g_Recorded.clear();
    g_iFlushes = 0;
    g_pLogWriter = RecordingWriter;
    g_pLogFlush = CountingFlush;

    const struct
    {
        // The number printed by each call equals its level, so the recorded text can be checked
        // against the same field.
        void (*log)();
        int level;
        int flushes;
        int autoFlushes;
    } cases[] = {
        {[] { LogInfo("%d", 1); }, 1, 0, 1},
        {[] { LogWarning("%d", 2); }, 2, 0, 1},
        {[] { LogError("%d", 3); }, 3, 1, 1},
        {[] { LogInfoIf(true, "%d", 1); }, 1, 0, 1},
        {[] { LogWarningIf(true, "%d", 2); }, 2, 0, 1},
    };
    // With auto flush on, an error still flushes once and not twice.
    for (bool autoFlush : {false, true})
    {
        SetLogAutoFlush(autoFlush);
        for (const auto& c : cases)
        {
            g_Recorded.clear();
            g_iFlushes = 0;
            c.log();
            ASSERT_EQ(g_Recorded.size(), 1u);
            EXPECT_EQ(g_Recorded[0].level, c.level);
            EXPECT_EQ(g_Recorded[0].text, std::to_string(c.level));
            EXPECT_EQ(g_iFlushes, autoFlush ? c.autoFlushes : c.flushes);
        }
    }

    g_Recorded.clear();
    g_iFlushes = 0;
    // Auto flush is still on from the loop, so this also shows that a false condition skips the
    // flush as well as the message.
    LogInfoIf(false, "no");
    LogWarningIf(false, "no");
    EXPECT_TRUE(g_Recorded.empty());
    EXPECT_EQ(g_iFlushes, 0);
}

TEST_F(LogTest, NewNameClosesTheFileAndTheNextMessageCreatesTheNewOne)
{
    LogInfo("first\n");
    SetLogFileName("second.log");
    EXPECT_EQ(ReadFile("test.log"), "first\n"); // closed, so written out
    EXPECT_FALSE(fs::exists("second.log"));
    LogInfo("second\n");
    EXPECT_TRUE(fs::exists("second.log"));

    SetLogFileName("test.log"); // the same name again truncates
    EXPECT_EQ(ReadFile("second.log"), "second\n");
    // Setting the name does not touch the old file yet; it is truncated when the next message
    // opens it.
    EXPECT_EQ(ReadFile("test.log"), "first\n");
    LogInfo("third\n");
    EXPECT_EQ(Log(), "third\n");
}

TEST_F(LogTest, EmptyNameWritesNoFile)
{
    SetLogFileName("");
    LogError("only on the debugger output\n");
    SetLogFileName(nullptr);
    LogError("nor here\n");
    EXPECT_TRUE(fs::is_empty("."));
}

// A game or test folder deep in the tree: the lines reach the file named,
// never a file at a cut name.
TEST_F(LogTest, LongNameIsKeptWhole)
{
    // The name has 100 + 1 + 100 + 9 = 210 characters. Cut to 127 it would end among the g's,
    // which is the path tested last.
    const std::string folder = std::string(100, 'f') + "/" + std::string(100, 'g');
    fs::create_directories(folder);
    const std::string name = folder + "/game.log";
    SetLogFileName(name.c_str());
    LogError("x");
    EXPECT_EQ(ReadFile(name), "x\n");
    EXPECT_FALSE(fs::exists(name.substr(0, 127)));
}

TEST_F(LogTest, UnopenableFileCostsOnlyTheFileOutput)
{
    SetLogFileName("missing-folder/test.log");
    LogError("lost\n");
    fs::create_directory("missing-folder");
    LogError("kept\n"); // the next message tries again
    EXPECT_EQ(ReadFile("missing-folder/test.log"), "kept\n");
}

TEST_F(LogTest, LogHeldByARunningGameIsNotCut)
{
    // Another game holds "test.log" and "test_001.log".
    {
        // The unnamed stream is destroyed at the end of the statement, so the text is on disk
        // before the file is opened again.
        std::ofstream("test.log") << "first game\n";
        std::ofstream("test_001.log") << "second game\n";
    }
    // Opened for appending, so the text stays. The locks belong to this same process, so the test
    // relies on a second open of the file being refused the lock.
    std::FILE* first = Platform::OpenFile("test.log", "a");
    std::FILE* second = Platform::OpenFile("test_001.log", "a");
    ASSERT_TRUE(Platform::TryLockFile(first));
    ASSERT_TRUE(Platform::TryLockFile(second));
    testing::internal::CaptureStderr();
    // Both "test.log" and "test_001.log" are locked, so the message lands under the next number,
    // and standard error names the file used.
    LogInfo("third game\n");
    FlushLogFile();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile("test.log"), "first game\n");
    EXPECT_EQ(ReadFile("test_001.log"), "second game\n");
    EXPECT_EQ(ReadFile("test_002.log"), "third game\n");
    EXPECT_NE(told.find("'test_002.log'"), std::string::npos) << told;

    // Once the first game has ended its log is used (and cut) again.
    Platform::CloseFile(first);
    // Setting the name again makes the next message start from "test.log" instead of staying with
    // "test_002.log".
    SetLogFileName("test.log");
    LogInfo("fourth game\n");
    EXPECT_EQ(Log(), "fourth game\n");
    Platform::CloseFile(second);
}

TEST_F(LogTest, LogThatCannotBeWrittenIsToldOnceOnStandardError)
{
    const struct
    {
        // The two names fail at different points: "/dev/full" can be opened but refuses the data
        // when it is written out, while the missing folder already fails the open.
        const char* name;
        const char* reason;
    } cases[] = {
        {"/dev/full", "No space left on device"},
        {"missing-folder/test.log", "No such file or directory"},
    };
    for (const auto& c : cases)
    {
        SetLogFileName(c.name);
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; ++i)
        {
            LogError("message %i\n", i);
            FlushLogFile();
        }
        const std::string told = testing::internal::GetCapturedStderr();
        const std::string line = std::string("Log file '") + c.name + "' cannot be written: " + c.reason;
        const std::size_t at = told.find(line);
        EXPECT_NE(at, std::string::npos) << told;
        // The search goes on just behind the first hit, so a second report among the three
        // messages would be found.
        EXPECT_EQ(told.find(line, at + 1), std::string::npos) << told;
        // The messages themselves still reach standard error when the file is lost.
        EXPECT_NE(told.find("message 2\n"), std::string::npos);
    }
}

TEST_F(LogTest, TwoThreadsWriteWholeLines)
{
    // Eight equal letters start each line, so text from the other thread mixed into them would
    // break the prefix.
    auto writer = [](char tag) {
        for (int i = 0; i < 300; ++i)
            LogInfo("%c%c%c%c%c%c%c%c %d", tag, tag, tag, tag, tag, tag, tag, tag, i);
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();

    std::istringstream lines(Log());
    std::string line;
    int count[2] = {0, 0};
    while (std::getline(lines, line))
    {
        // This must hold before the count below: it ensures that the line starts with 'a' or 'b',
        // which keeps the index at 0 or 1.
        ASSERT_TRUE(line.rfind("aaaaaaaa ", 0) == 0 || line.rfind("bbbbbbbb ", 0) == 0) << line;
        ++count[line[0] - 'a'];
    }
    EXPECT_EQ(count[0], 300);
    EXPECT_EQ(count[1], 300);
}
