#include "Platform/Graphics/DeviceFaults.h"

#include <algorithm>

namespace Gfx
{

void DeviceFaults::StartLoss(int lostAnswers)
{
    m_lostAnswers = std::max(lostAnswers, 0);
}

Result DeviceFaults::TestCooperativeLevel()
{
    if (m_lostAnswers < 0)
        return Ok;
    if (m_lostAnswers > 0)
    {
        --m_lostAnswers;
        return ErrDeviceLost;
    }
    return ErrDeviceNotReset;
}

Result DeviceFaults::TakeResetFailure()
{
    Result r = failReset;
    failReset = Ok;
    return r;
}

Result DeviceFaults::Answer(Result& slot)
{
    Result r = slot;
    slot = Ok;
    if (r == ErrDeviceLost)
        StartLoss(1);
    if (r == Ok && IsLost())
        r = ErrDeviceLost;
    return r;
}

} // namespace Gfx
