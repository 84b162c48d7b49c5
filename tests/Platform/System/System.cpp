/*
 * Checks the program path, the current folder, the tick counter and the separator conversion on
 * the running process itself. The functions that fill a caller's buffer return false when it is
 * too small, and the tests also look at what they leave in it. The current folder belongs to the
 * whole process, so the test that changes it saves it first and restores it last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Platform/System/System.h"

namespace fs = std::filesystem;

TEST(System, ExecutablePathNamesThisProgram)
{
    char path[1024];
    ASSERT_TRUE(Platform::GetExecutablePath(path, sizeof(path)));
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(fs::path(path).filename().string(), "PlatformSystem_System");

    // Too small for the path: the buffer ends up as an empty string, not a cut path that could
    // name something else.
    char tiny[4];
    EXPECT_FALSE(Platform::GetExecutablePath(tiny, sizeof(tiny)));
    EXPECT_STREQ(tiny, "");
}

TEST(System, CurrentFolderTakesBackslashes)
{
    const fs::path root = fs::path(QUILL_TEST_TMP) / "PlatformSystem_System";
    fs::remove_all(root);
    fs::create_directories(root / "a" / "b");

    char before[1024];
    ASSERT_TRUE(Platform::GetCurrentFolder(before, sizeof(before)));

    const std::string windowsStyle = (root.string() + "\\a\\b");
    ASSERT_TRUE(Platform::SetCurrentFolder(windowsStyle.c_str()));
    char now[1024];
    ASSERT_TRUE(Platform::GetCurrentFolder(now, sizeof(now)));
    // The root may be reached through a symbolic link, while the system reports the resolved
    // folder, so the expected path is resolved too.
    EXPECT_EQ(fs::path(now), fs::canonical(root / "a" / "b"));

    EXPECT_FALSE(Platform::SetCurrentFolder("no such folder"));
    EXPECT_FALSE(Platform::SetCurrentFolder(nullptr));
    char tiny[2];
    EXPECT_FALSE(Platform::GetCurrentFolder(tiny, sizeof(tiny)));
    EXPECT_STREQ(tiny, "");

    ASSERT_TRUE(Platform::SetCurrentFolder(before));
}

TEST(System, CounterIsMonotonicAndSleepWaits)
{
    // Ticks per second. 20 ms is a fiftieth of a second, so at 1,000,000 ticks per second the
    // difference must be at least 20,000.
    const std::int64_t frequency = Platform::GetCounterFrequency();
    ASSERT_GT(frequency, 0);
    const std::int64_t start = Platform::GetCounter();
    Platform::SleepMilliseconds(20);
    const std::int64_t stop = Platform::GetCounter();
    // At least the time asked for has passed.
    EXPECT_GE(stop - start, frequency / 50);
}

TEST(System, NormalizeSeparators)
{
    char buffer[8];
    EXPECT_TRUE(Platform::NormalizeSeparators(buffer, sizeof(buffer), "a\\b/c"));
    EXPECT_STREQ(buffer, "a/b/c");
    // Eight characters and the terminator need 9 bytes. Unlike the folder functions, this one
    // keeps what fits: 7 converted characters and the terminator.
    EXPECT_FALSE(Platform::NormalizeSeparators(buffer, sizeof(buffer), "levels\\x"));
    EXPECT_STREQ(buffer, "levels/");
}
