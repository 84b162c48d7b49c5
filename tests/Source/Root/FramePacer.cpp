#include <gtest/gtest.h>

#include "Root/FramePacer.h"

TEST(FramePacer, CheapFramesWaitOutTheirPeriod)
{
    AFramePacer pacer;
    pacer.SetPeriod(100);
    EXPECT_EQ(pacer.FrameEnded(1000), 0); // the first frame sets the rhythm
    EXPECT_EQ(pacer.FrameEnded(1010), 90);
    // The sleep overshot by 5: the next wait is that much shorter.
    EXPECT_EQ(pacer.FrameEnded(1105), 95);
    // Two frames a period at most, however cheap: starts stay 100 apart.
    EXPECT_EQ(pacer.FrameEnded(1200), 100);
}

TEST(FramePacer, LateFramesAreNotMadeUp)
{
    AFramePacer pacer;
    pacer.SetPeriod(100);
    pacer.FrameEnded(0);
    EXPECT_EQ(pacer.FrameEnded(350), 0);  // a slow frame
    EXPECT_EQ(pacer.FrameEnded(360), 90); // spaced from the late one, no burst
    // Swaps that wait for the refresh: frames end a period apart, nothing slept.
    EXPECT_EQ(pacer.FrameEnded(550), 0);
    EXPECT_EQ(pacer.FrameEnded(650), 0);
}

TEST(FramePacer, NoPeriodPacesNothing)
{
    AFramePacer pacer;
    EXPECT_EQ(pacer.FrameEnded(0), 0);
    EXPECT_EQ(pacer.FrameEnded(1), 0);
    pacer.SetPeriod(100);
    pacer.FrameEnded(10);
    pacer.SetPeriod(0);
    EXPECT_EQ(pacer.FrameEnded(20), 0);
}

TEST(FramePacer, PeriodOfTheRefreshRate)
{
    EXPECT_EQ(FramePeriodCounts(60, 6000), 100);
    EXPECT_EQ(FramePeriodCounts(75, 7500), 100);
    EXPECT_EQ(FramePeriodCounts(0, 6000), 100); // no rate reported: 60 Hz
    EXPECT_EQ(FramePeriodCounts(-5, 6000), 100);
    EXPECT_EQ(FramePeriodCounts(60, 0), 0);
}
