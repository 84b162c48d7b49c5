// Spaces the main loop's frames to one per display refresh: after each
// frame it tells how long to sleep before the next may begin. Where the
// swap itself waits for the refresh, the frames come no faster than the
// period and nothing is slept.
#pragma once

#include <cstdint>

class AFramePacer
{
public:
    // Counter counts between frame starts; 0 or less paces nothing.
    void SetPeriod(int64_t counts);
    int64_t GetPeriod() const { return m_Period; }

    // A frame ended at counter value now: the counts to sleep before the
    // next one begins. A frame that ran late starts the spacing anew, so
    // late frames are never made up by a burst.
    int64_t FrameEnded(int64_t now);

private:
    int64_t m_Period = 0;
    int64_t m_LastStart = 0;
    bool m_bStarted = false;
};

// The period of a refresh rate in counter counts (60 Hz when the rate is
// not above 0).
int64_t FramePeriodCounts(int refreshRate, int64_t frequency);
