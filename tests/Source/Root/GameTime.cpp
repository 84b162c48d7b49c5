#include <gtest/gtest.h>

#include "Root/GameTime.h"

TEST(GameTime, LongStepClampsButTheTotalGainsAll)
{
    AGameTime time;
    EXPECT_EQ(g_pGameTime, &time);
    EXPECT_EQ(time.Update(2.5f), 1.0f);
    EXPECT_EQ(time.GetTotalTime(), 2.5f);
    EXPECT_EQ(time.GetStep(), 1.0f);
    EXPECT_EQ(time.GetStepCount(), 1);
    EXPECT_EQ(time.Update(0.25f), 0.25f);
    EXPECT_EQ(time.GetTotalTime(), 2.75f);
    EXPECT_EQ(time.GetStepCount(), 2);
}

TEST(GameTime, StatisticsRestartAfterOneSecondThenEveryFive)
{
    AGameTime time;
    // Steps of 0.5 s: the countdown reaches 0 after 1 s, drops below 0 with
    // the third step; then 5 s later (ten steps) it reaches 0 again.
    time.Update(0.5f);
    time.Update(0.5f);
    EXPECT_EQ(time.GetStatisticsCountdown(), 0.0f);
    time.Update(0.5f);
    EXPECT_EQ(time.GetStatisticsCountdown(), 5.0f);
    EXPECT_EQ(time.GetSmoothedStep(), 0.5f);
    EXPECT_EQ(time.GetLargestStep(), 0.5f);

    time.Update(2.0f); // a large step raises the maximum until the reset
    EXPECT_EQ(time.GetLargestStep(), 2.0f);
    EXPECT_EQ(time.GetStatisticsCountdown(), 3.0f);
    for (int i = 0; i < 6; ++i)
        time.Update(0.5f);
    EXPECT_EQ(time.GetStatisticsCountdown(), 0.0f);
    EXPECT_EQ(time.GetLargestStep(), 2.0f);
    time.Update(0.25f);
    EXPECT_EQ(time.GetStatisticsCountdown(), 5.0f);
    EXPECT_EQ(time.GetLargestStep(), 0.25f);
    EXPECT_EQ(time.GetSmoothedStep(), 0.25f);
}

TEST(GameTime, SmoothedStepIsAnExponentialAverage)
{
    AGameTime time;
    time.Update(0.1f);
    const float first = 0.1f * (1.0f - 0.9f);
    EXPECT_EQ(time.GetSmoothedStep(), first);
    time.Update(0.2f);
    EXPECT_EQ(time.GetSmoothedStep(), 0.2f * (1.0f - 0.9f) + 0.9f * first);
}
