/*
 * Plays out simulated device loss with one counter, m_lostAnswers: negative is not lost, positive
 * is still lost, zero is ready for a reset.
 */
#include "Platform/Graphics/DeviceFaults.h"

#include <algorithm>

#include "Gimbrel/Log.h"

namespace Gfx
{

void DeviceFaults::StartLoss(int lostAnswers)
{
    // Clamped because a negative count would mean not lost; 0 goes straight to ErrDeviceNotReset.
    m_lostAnswers = std::max(lostAnswers, 0);
}

Result DeviceFaults::TestCooperativeLevel()
{
    if (m_lostAnswers < 0)
        return Ok;
    // After StartLoss(2) the answers are lost, lost, then not reset until EndLoss.
    if (m_lostAnswers > 0)
    {
        --m_lostAnswers;
        return ErrDeviceLost;
    }
    return ErrDeviceNotReset;
}

Result DeviceFaults::Take(Result& slot)
{
    Result r = slot;
    slot = Ok;
    return r;
}

Result DeviceFaults::ResetAnswer(const PresentParameters* params, int defaultPoolCount)
{
    // Taken first, so the injected code is used up even when a later check would refuse.
    Result failure = Take(failReset);
    if (failure != Ok)
        return failure;
    if (!params)
        return ErrInvalidCall;
    if (IsStillLost())
        return ErrDeviceLost;
    if (defaultPoolCount > 0)
    {
        LogWarning("Graphics: Reset refused, %i default-pool resources are alive\n", defaultPoolCount);
        return ErrInvalidCall;
    }
    return Ok;
}

Result DeviceFaults::Answer(Result& slot)
{
    Result r = slot;
    slot = Ok;
    if (r == ErrDeviceLost)
        StartLoss(1);
    // Only an Ok is replaced; another injected code wins over the loss.
    if (r == Ok && IsLost())
        r = ErrDeviceLost;
    return r;
}

} // namespace Gfx
