// A child program: a line to its input comes back on its output, its error
// output lands in the file, its exit code is kept, and one still running
// when the owner ends is killed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "Platform/System/ChildProcess.h"

namespace
{

bool WaitUntil(Platform::ChildProcess& child, std::string& output, const std::string& wanted)
{
    for (int i = 0; i < 500; ++i)
    {
        child.ReadAvailable(output);
        if (output.find(wanted) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ChildProcess, EchoesALineWritesItsErrorsAndKeepsItsExitCode)
{
    const std::string errors = testing::TempDir() + "child_errors.txt";
    Platform::ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "read line; echo \"got $line\"; echo oops >&2; exit 3"}, errors));
    EXPECT_FALSE(child.Poll());
    ASSERT_TRUE(child.Write("hello\n"));
    std::string output;
    EXPECT_TRUE(WaitUntil(child, output, "got hello\n")) << output;
    for (int i = 0; i < 500 && !child.Poll(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.ExitCode(), 3);
    std::ifstream in(errors);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "oops\n");
    EXPECT_FALSE(child.Write("again\n")) << "its input is gone";
}

TEST(ChildProcess, AMissingProgramDoesNotStartAndOneLeftRunningIsKilled)
{
    const std::string errors = testing::TempDir() + "child_errors2.txt";
    Platform::ChildProcess missing;
    const bool started = missing.Start({"/nonexistent/program"}, errors);
    // posix_spawn may report the missing program only as exit code 127.
    if (started)
    {
        for (int i = 0; i < 500 && !missing.Poll(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(missing.ExitCode(), 127);
    }
    Platform::ChildProcess sleeper;
    ASSERT_TRUE(sleeper.Start({"/bin/sleep", "60"}, errors));
    sleeper.Kill();
    EXPECT_FALSE(sleeper.Running());
    EXPECT_EQ(sleeper.ExitCode(), -1);
    EXPECT_TRUE(sleeper.Poll());
}

} // namespace
