// Picks the unit under the mouse cursor with a ray through the camera; a
// sticky pick keeps its unit while the ray stays near it.
#pragma once

#include "Gimbrel/Object.h"
#include "Platform/Math/D3DXMath.h"
#include "Unit/UnitId.h"

class AMapAreaSection;
class AUnit;

class ATargetHelper : public Gimbrel::TObject
{
    GIMBREL_CLASS(ATargetHelper)
public:
    static constexpr float kRayLength = 1000.0f;
    // A sticky target stays within this angle of the ray (degrees).
    static constexpr float kStickyAngle = 20.0f;

    ATargetHelper();
    ~ATargetHelper() override;

    // The ray from the cursor; the sections searched are root's, else the
    // server world map's.
    void Update(float dt, bool sticky, AMapAreaSection* root = nullptr);
    // The same with a given ray (direction of unit length).
    void UpdateWithRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, bool sticky,
                       AMapAreaSection* root);

    AUnit* GetTargetUnit() const;
    AUnitId GetTargetId() const { return m_Target; }
    void GetHitPoint(D3DXVECTOR3* out) const;
    float GetHitDistance() const { return m_HitDistance; }
    bool IsSticky() const { return m_bSticky; }

private:
    D3DXVECTOR3 m_Origin{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_Direction{0.0f, 0.0f, 1.0f};
    float m_HitDistance = kRayLength;
    AUnitId m_Target;
    bool m_bSticky = false;
};

// The point lies within the sticky angle of the ray.
bool IsNearRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& point);
