// A timer over the monotonic high-resolution counter.
#pragma once

#include <cstdint>

namespace Gimbrel
{

class TTimer
{
public:
    // With start true, previous and current both hold the time of
    // construction. With start false the timer is not to be used.
    explicit TTimer(bool start = true);

    // previous := current; current := the counter now.
    void Sample();
    // As Sample; returns the new counter value.
    int64_t SampleCounter();

    // (stop - start) in seconds; 0 when stop is not later than start.
    float GetElapsedSeconds(int64_t startCounter, int64_t stopCounter) const;
    // Seconds between the previous and the current sample.
    float GetElapsedSeconds() const { return GetElapsedSeconds(m_iPrevious, m_iCurrent); }

    int64_t GetFrequency() const { return m_iFrequency; }
    int64_t GetPrevious() const { return m_iPrevious; }
    int64_t GetCurrent() const { return m_iCurrent; }

    // The counter now, and its counts per second.
    static int64_t ReadCounter();
    static int64_t ReadFrequency();

private:
    int64_t m_iFrequency = 0;
    int64_t m_iPrevious = 0;
    int64_t m_iCurrent = 0;
};

} // namespace Gimbrel
