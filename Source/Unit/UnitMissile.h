// Missiles: a server active unit that leaves its shooter with an elevation
// and a speed, flies straight with its nose along its motion or, as a
// seeker, steers toward where its target will be, and explodes when its
// time runs out, when it touches something or when its path is blocked.
// The ghost trails smoke and bursts into explosion particles on removal.
#pragma once

#include "Gimbrel/Helpers.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitActiveGhost.h"

class AUnitMissileTypeData;
struct AUnitExplosionParams;

constexpr float kMissileDegreesToRadians = 0.017453292f;
// cos 45 degrees: the seeker's search cone.
constexpr float kMissileSeekCone = 0.70710677f;
// A seeker without a target aims this far below itself.
constexpr float kMissileDiveDepth = 10.0f;
// The fixed lift added to the direction of an explosion's push.
constexpr float kExplosionLift = 5.0f;
constexpr int kExplosionHitKind = 100;

// The share of an explosion's force at a squared distance from its point:
// 1 inside the centre distance, falling to 0 at the outer distance; false
// beyond the outer distance. With equal distances a unit exactly there
// gets 0.
bool ExplosionFalloff(const AUnitExplosionParams& params, float distanceSq, float* falloff);

class ASVUnitMissile : public ASVUnitActive
{
    GIMBREL_CLASS(ASVUnitMissile)
public:
    // Fails without missile type data or without target create data.
    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    void OnPhysicsMoved(APhysicsObject* object) override;
    // Hits do not push a missile.
    void ApplyForce(const AHitRecord&) override {}

    // The auto-target ahead of the position: the best player unit in the
    // cone, else the best other unit, else the empty id. Each win shrinks
    // the distance to beat by a random factor, so the nearest usually wins.
    AUnitId FindTarget(AUnit* shooter, const D3DXVECTOR3& position, const D3DXVECTOR3& forward);
    // Pushes every unit in range, except those of superstrength holders.
    void Explode(const D3DXVECTOR3& point);
    // A unit other than the missile lies on the segment.
    bool PathBlocked(const D3DXVECTOR3& from, const D3DXVECTOR3& to);
    // Thrust along the nose and a turn toward the aim point.
    void Steer(float dt, const D3DXVECTOR3& aim);

    const AUnitMissileTypeData* GetMissileData() const { return m_pData; }
    const D3DXVECTOR3& GetLastPosition() const { return m_LastPosition; }
    AUnitId GetTarget() const { return m_Target; }
    void SetTarget(AUnitId target) { m_Target = target; }
    float GetTimeAlive() const { return m_TimeAlive; }
    void SetTimeAlive(float time) { m_TimeAlive = time; }
    bool IsSeeker() const { return m_bSeeker; }

private:
    D3DXVECTOR3 m_LastPosition{0.0f, 0.0f, 0.0f};
    AUnitId m_Target;
    float m_TimeAlive = 0.0f;
    bool m_bSeeker = false;
    const AUnitMissileTypeData* m_pData = nullptr;
};

class ACLUnitMissile : public ACLUnitActive
{
    GIMBREL_CLASS(ACLUnitMissile)
public:
    // Packed colour of the missile's smoke.
    static constexpr std::uint32_t kSmokeColour = PackColourBytes(180, 128, 128, 128);

    void Update(float dt) override;
    void OnRemoved() override;

    // Joins the shared smoke trail; false when there is none or it is full.
    bool StartSmokeTrail();
    bool HasStartedTrail() const { return m_bTrailStarted; }

private:
    bool m_bTrailStarted = false;
};
