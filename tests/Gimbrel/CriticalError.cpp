/*
 * Runs each fatal error path in a child process and checks its exit code, its error output and the
 * complete log it leaves behind. The parent clears the old log, the child repeats the set-up,
 * installs a handler if needed and fails, and the parent then compares the file. The handlers
 * differ in how they leave: by returning, by ending the process or by failing again. Together the
 * expected logs fix the order of the messages and how deep errors may nest.
 */
#include "Gimbrel/Log.h"

#include "LogFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;
using LogFiles::ReadFile;

namespace
{

// The dying process logs into its own folder; the test reads the file after.
// Death tests re-run the executable, so every child starts with fresh state.
class CriticalErrorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Log = LogFiles::TestPath("Gimbrel_CriticalError").concat(".log");
        fs::create_directories(m_Log.parent_path());
        // The child runs this set-up too. Clearing is left to the parent, which does it before the
        // child starts.
        if (!testing::internal::InDeathTestChild())
            fs::remove(m_Log);
        SetLogFileName(m_Log.c_str());
    }
    void TearDown() override { SetLogFileName(""); }
    std::string Log() const { return ReadFile(m_Log); }

    fs::path m_Log;
};

// Longer than the 99 characters that survive, so each use also shows where the text is cut.
const std::string kLongText = [] {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "0123456789";
    return text; // 300 characters
}();

// Returning gives control back to the error routine, which then logs the end of the handler and
// exits with code 1. The logged length shows that the text was already cut on arrival.
void HandlerThatReturns(const char* text)
{
    LogError("Handler got %zu: %s", std::strlen(text), text);
}

void HandlerThatEnds(const char* text)
{
    LogError("Handler ends: %s", text);
    // _Exit skips the normal shutdown and flushes no stream buffers, so the log has to be flushed
    // by hand first.
    FlushLogFile();
    std::_Exit(3);
}

void HandlerThatFailsAgain(const char* text)
{
    LogError("Handler fails: %s", text);
    // The location is set anew, since the second report must show this place and not that of the
    // first failure.
    SetCriticalErrorLocation("again.cpp", 2);
    CriticalError("second failure");
}

// Like the program's handler: a failure while it runs is told apart.
bool s_bInHandler = false;
void HandlerThatSeesTheSecondFailure(const char* text)
{
    if (s_bInHandler)
    {
        LogError("Handler: recursive abort (%s)", text);
        FlushLogFile();
        std::_Exit(4);
    }
    // Must be set before the next call, which does not come back. The second pass then ends with
    // code 4 instead of failing a third time.
    s_bInHandler = true;
    HandlerThatFailsAgain(text);
}

} // namespace

TEST_F(CriticalErrorTest, WithoutHandlerExitsWithCodeOne)
{
    // The pattern is matched against the error output of the child, so the location line has to
    // appear there as well as in the file.
    EXPECT_EXIT(
        {
            SetCriticalErrorLocation("Source/Root/Thing.cpp", 321);
            CriticalError("%s", kLongText.c_str());
        },
        testing::ExitedWithCode(1), "Critical error occurred at Source/Root/Thing.cpp, 321");
    EXPECT_EQ(Log(), "Critical error occurred at Source/Root/Thing.cpp, 321\n" +
                         kLongText.substr(0, 99) + "\nReady to quit\nExiting\n");
}

TEST_F(CriticalErrorTest, HandlerGetsTheFirst99Characters)
{
    EXPECT_EXIT(
        {
            SetCriticalErrorHandler(HandlerThatReturns);
            SetCriticalErrorLocation("a.cpp", 7);
            CriticalError("%s", kLongText.c_str());
        },
        testing::ExitedWithCode(1), "Passing to handler");
    EXPECT_EQ(Log(), "Critical error occurred at a.cpp, 7\n" + kLongText.substr(0, 99) +
                         "\nReady to quit\nPassing to handler\nHandler got 99: " +
                         kLongText.substr(0, 99) + "\nFinished Passing to handler\nExiting\n");
}

TEST_F(CriticalErrorTest, HandlerMayEndTheProcessItself)
{
    EXPECT_EXIT(
        {
            SetCriticalErrorHandler(HandlerThatEnds);
            FatalExit("Failed to initialise renderer");
        },
        testing::ExitedWithCode(3), "Handler ends");
    // No location line, as FatalExit reports just its text, and no closing lines, as the handler
    // does not return.
    EXPECT_EQ(Log(), "Failed to initialise renderer\nReady to quit\nPassing to handler\n"
                     "Handler ends: Failed to initialise renderer\n");
}

TEST_F(CriticalErrorTest, MissingLocationReportsLineMinusOneAndNullFileAsEmpty)
{
    EXPECT_EXIT(CriticalError("no place"), testing::ExitedWithCode(1),
                "Critical error occurred at , -1");
    EXPECT_EQ(Log(), "Critical error occurred at , -1\nno place\nReady to quit\nExiting\n");
}

TEST_F(CriticalErrorTest, MacroGivesFileAndLine)
{
    // The macro has to stay on the very next line for this number to match.
    const int line = __LINE__ + 1;
    EXPECT_EXIT(GIMBREL_CRITICAL_ERROR("Missing '%s'", "100%d.xml"), testing::ExitedWithCode(1), "");
    // The argument contains %d and must appear unchanged, so the finished text may not be used as
    // a format again.
    EXPECT_EQ(Log(), std::string("Critical error occurred at ") + __FILE__ + ", " + std::to_string(line) +
                         "\nMissing '100%d.xml'\nReady to quit\nExiting\n");
}

TEST_F(CriticalErrorTest, SecondErrorInsideTheHandlerReachesTheHandler)
{
    EXPECT_EXIT(
        {
            SetCriticalErrorHandler(HandlerThatSeesTheSecondFailure);
            SetCriticalErrorLocation("first.cpp", 1);
            CriticalError("first failure");
        },
        testing::ExitedWithCode(4), "recursive abort");
    // The log has no line about a finished handler between the two reports, because the second
    // starts while the first is still running.
    const std::string firstPass = "Critical error occurred at first.cpp, 1\nfirst failure\nReady to quit\n"
                                  "Passing to handler\nHandler fails: first failure\n";
    EXPECT_EQ(Log(), firstPass + "Critical error occurred at again.cpp, 2\nsecond failure\n"
                                 "Ready to quit\nPassing to handler\n"
                                 "Handler: recursive abort (second failure)\n");
}

TEST_F(CriticalErrorTest, ThirdErrorInsideTheHandlerEndsAtOnce)
{
    EXPECT_EXIT(
        {
            SetCriticalErrorHandler(HandlerThatFailsAgain);
            SetCriticalErrorLocation("first.cpp", 1);
            CriticalError("first failure");
        },
        testing::ExitedWithCode(1), "Handler fails");
    // The handler runs twice. The error it raises on the second run adds no line and ends with
    // code 1, which stops an endless recursion.
    EXPECT_EQ(Log(), "Critical error occurred at first.cpp, 1\nfirst failure\nReady to quit\n"
                     "Passing to handler\nHandler fails: first failure\n"
                     "Critical error occurred at again.cpp, 2\nsecond failure\nReady to quit\n"
                     "Passing to handler\nHandler fails: second failure\n");
}
