/*
 * Checks the timer's conversion of counter values to seconds and the way sampling moves the
 * current value into the previous one.
 */
#include "Gimbrel/Timer.h"

#include <gtest/gtest.h>

using Gimbrel::TTimer;

TEST(Timer, ElapsedSeconds)
{
    TTimer timer(true);
    // One second is f counts, so the expected values hold on any machine.
    const int64_t f = timer.GetFrequency();
    ASSERT_GT(f, 0);
    EXPECT_EQ(timer.GetElapsedSeconds(1000, 1000), 0.0f);
    // An end before the start gives zero, not a negative time.
    EXPECT_EQ(timer.GetElapsedSeconds(1000, 999), 0.0f);
    EXPECT_EQ(timer.GetElapsedSeconds(-5, -5 + f), 1.0f);
    EXPECT_EQ(timer.GetElapsedSeconds(0, f / 4), 0.25f);
    EXPECT_EQ(timer.GetElapsedSeconds(7, 7 + 3 * f), 3.0f);
}

TEST(Timer, SamplesNeverGoBack)
{
    TTimer timer(true);
    EXPECT_NE(timer.GetCurrent(), 0);
    EXPECT_LE(timer.GetPrevious(), timer.GetCurrent());
    for (int i = 0; i < 100; ++i)
    {
        const int64_t before = timer.GetCurrent();
        timer.Sample();
        EXPECT_EQ(timer.GetPrevious(), before);
        EXPECT_LE(timer.GetPrevious(), timer.GetCurrent());
        EXPECT_GE(timer.GetElapsedSeconds(), 0.0f);
    }
    const int64_t current = timer.GetCurrent();
    const int64_t sampled = timer.SampleCounter();
    EXPECT_EQ(sampled, timer.GetCurrent());
    EXPECT_EQ(timer.GetPrevious(), current);
}

TEST(Timer, NotStartedHasNoFrequency)
{
    TTimer timer(false);
    EXPECT_EQ(timer.GetFrequency(), 0);
    // Without a frequency the result is zero, so there is no division by it.
    EXPECT_EQ(timer.GetElapsedSeconds(0, 100), 0.0f);
}
