#include "Root/FramePacer.h"

namespace
{
constexpr int kFallbackRefreshRate = 60;
} // namespace

void AFramePacer::SetPeriod(int64_t counts)
{
    if (counts == m_Period)
        return;
    m_Period = counts > 0 ? counts : 0;
    m_bStarted = false;
}

int64_t AFramePacer::FrameEnded(int64_t now)
{
    if (m_Period <= 0)
        return 0;
    if (!m_bStarted)
    {
        // The first frame counts as having started a period ago.
        m_bStarted = true;
        m_LastStart = now;
        return 0;
    }
    const int64_t target = m_LastStart + m_Period;
    if (now >= target)
    {
        m_LastStart = now;
        return 0;
    }
    // The next start is the target itself, not the wake-up: a sleep that
    // overshoots shortens the next wait instead of slowing the rate.
    m_LastStart = target;
    return target - now;
}

int64_t FramePeriodCounts(int refreshRate, int64_t frequency)
{
    if (frequency <= 0)
        return 0;
    const int rate = refreshRate > 0 ? refreshRate : kFallbackRefreshRate;
    return frequency / rate;
}
