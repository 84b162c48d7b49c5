/*
 * Computes the velocity a contact's normal row aims at: a capped push out of penetration, raised
 * to the rebound velocity when the approach is fast enough.
 */
#include "Physics/PhysicsContact.h"

#include <algorithm>

dReal ComputeContactRowTarget(const APhysicsRowTargetInput& input)
{
    const dReal k = input.m_Fps * input.m_Erp;
    const dReal depth = std::max<dReal>(0, input.m_Depth - input.m_SurfaceLayer);
    dReal target = input.m_MotionN + std::min(input.m_MaxCorrectingVel, k * depth);
    if (input.m_bBounce && input.m_BounceVel >= 0 && -input.m_Velocity > input.m_BounceVel)
        target = std::max(target, input.m_MotionN - input.m_Bounce * input.m_Velocity);
    return target;
}
