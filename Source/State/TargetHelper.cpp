/*
 * Turns the cursor position into a ray, casts it against the units of a map section and remembers
 * the unit hit by its id. Update builds the ray and UpdateWithRay does the picking, so a caller
 * with its own ray can skip the cursor. The ray and hit distance of the last pick are kept for
 * GetHitPoint.
 */
#include "State/TargetHelper.h"

#include <cmath>

#include "Input/InputManager.h"
#include "Render/RenderDimensions.h"
#include "Unit/Unit.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CLASS(ATargetHelper, Gimbrel::TObject)

bool IsNearRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& point)
{
    const D3DXVECTOR3 to = point - origin;
    const float length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    // A point at the origin has no direction; it counts as near, which also avoids a division by
    // zero.
    if (!(length > 0.0f))
        return true;
    const float cosine = (to.x * direction.x + to.y * direction.y + to.z * direction.z) / length;
    // The limit is cos 20 degrees, about 0.940. Along (0, 0, 1), the offset (1, 0, 3) gives 0.949
    // and is near, while (1, 0, 2) gives 0.894 and is not. The direction must have unit length.
    return cosine >= std::cos(ATargetHelper::kStickyAngle * 3.14159265358979f / 180.0f);
}

ATargetHelper::ATargetHelper() = default;

ATargetHelper::~ATargetHelper() = default;

void ATargetHelper::Update(float, bool sticky, AMapAreaSection* root)
{
    m_bSticky = sticky;
    if (!root && g_pServerWorldMapManager && g_pServerWorldMapManager->GetMapArea())
        root = g_pServerWorldMapManager->GetMapArea()->GetRootSection();
    // The last target and ray stay as they were.
    if (!root || !g_pRenderDimensions)
        return;
    float cursor[2] = {0.0f, 0.0f};
    if (g_pInputManager)
        g_pInputManager->GetCursorClientPosition(cursor);
    D3DXVECTOR4 origin;
    D3DXVECTOR3 direction;
    g_pRenderDimensions->ClientPointToRay(D3DXVECTOR2(cursor[0], cursor[1]), &origin, &direction);
    UpdateWithRay(D3DXVECTOR3(origin.x, origin.y, origin.z), direction, sticky, root);
}

void ATargetHelper::UpdateWithRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, bool sticky,
                                  AMapAreaSection* root)
{
    m_bSticky = sticky;
    if (!root)
        return;
    m_Origin = origin;
    m_Direction = direction;
    m_HitDistance = kRayLength;
    AUnit* hit = RayCastUnits(root, origin, direction, kRayLength, &m_HitDistance, nullptr);
    AUnit* current = sticky ? GetTargetUnit() : nullptr;
    // Stickiness matters only when the ray hits nothing: a hit on another unit replaces the target
    // at once.
    if (current && !hit)
    {
        const ABoundingSphere* position = current->GetPosition();
        if (!position || !IsNearRay(origin, direction, position->Centre))
            m_Target = AUnitId();
        return;
    }
    m_Target = hit ? hit->GetId() : AUnitId();
}

AUnit* ATargetHelper::GetTargetUnit() const
{
    // An id of zero means no target. The unit is looked up on each call, so no pointer is held
    // between updates.
    return m_Target.m_Value ? FindUnit(m_Target) : nullptr;
}

void ATargetHelper::GetHitPoint(D3DXVECTOR3* out) const
{
    *out = m_Origin + m_Direction * m_HitDistance;
}
