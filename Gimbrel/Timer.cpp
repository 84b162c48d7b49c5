/*
 * Measures time as the difference between two raw readings of the steady clock, divided by its
 * counts per second; each sample shifts the current reading into the previous one.
 */
#include "Gimbrel/Timer.h"

#include <chrono>

namespace Gimbrel
{

int64_t TTimer::ReadCounter()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

int64_t TTimer::ReadFrequency()
{
    using Period = std::chrono::steady_clock::period;
    return int64_t(Period::den / Period::num);
}

TTimer::TTimer(bool start)
{
    if (!start)
        return;
    m_iFrequency = ReadFrequency();
    // After one sample previous would still be 0; the second fills it.
    Sample();
    Sample();
}

void TTimer::Sample()
{
    m_iPrevious = m_iCurrent;
    m_iCurrent = ReadCounter();
}

int64_t TTimer::SampleCounter()
{
    Sample();
    return m_iCurrent;
}

float TTimer::GetElapsedSeconds(int64_t startCounter, int64_t stopCounter) const
{
    if (stopCounter <= startCounter || m_iFrequency <= 0)
        return 0.0f;
    return float(double(stopCounter - startCounter) / double(m_iFrequency));
}

} // namespace Gimbrel
