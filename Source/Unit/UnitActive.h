// Server active units: units that move under physics. An active unit owns
// one physics object per physics block of its type, follows body 0, keeps
// the strongest contact of each step, removes itself when it leaves the
// playable space and sends its state to every player that sees its section.
#pragma once

#include <cstdint>

#include "Gimbrel/Geometry.h"
#include "Unit/PlayerControl.h"
#include "Unit/Unit.h"
#include "Unit/UnitGhostHelper.h"

class AUnitPhysicsTypeData;

enum : std::uint32_t
{
    UNIT_REPLICATE_POSITION = 0x1, // send updates while the unit moves
    UNIT_REPLICATE_VELOCITY = 0x2,
    UNIT_REPLICATE_ROTATION = 0x4,
};

// The position limits of a server unit; beyond them it is removed.
constexpr float kUnitLimitXY = 10000.0f;
constexpr float kUnitLimitZ = 2000.0f;
// A unit this far below the lowest room of the level has left the world
// (a fall off an open end or over a wall): it is removed, so that its player
// gets the rules' respawn or loss in a few seconds, not after a fall to the
// area's floor 2000 below.
constexpr float kUnitFallDepth = 40.0f;
// x^2 + y^2 + z^2 + radius beyond this after a physics move: removed.
constexpr float kUnitInvalidPositionLimit = 1e10f;
// The hit value of the ghost state travels over this range.
constexpr float kGhostHitValueMin = 1.0f;
constexpr float kGhostHitValueMax = 100.0f;
// |v|^2 above this: the velocity travels.
constexpr float kGhostVelocityThreshold = 0.001f;

// The state byte of an active ghost state.
enum : std::uint8_t
{
    GHOST_STATE_MATERIAL_MASK = 0x1f,
    GHOST_STATE_HIT_SHIFT = 5,
    GHOST_STATE_HIT_MASK = 0x60,
    GHOST_STATE_VELOCITY = 0x80,
};

// Hit states of the strongest contact of a step.
enum : int
{
    UNIT_HIT_NONE = 0,
    UNIT_HIT_IMPACT = 1,
    UNIT_HIT_SCRAPE = 2,
    UNIT_HIT_OTHER_BODY = 3,
};

// The strongest contact of a step.
struct AUnitHit
{
    float m_Value = 1.0f;
    int m_State = UNIT_HIT_NONE;
    int m_Material = 0;

    void Reset() { *this = AUnitHit(); }
    // One contact: relative velocity dv = own - other, normal n, extra
    // normal velocity m of the surface (0 for none), surface material of
    // the other object; primary is body 0.
    void Record(bool primary, const D3DXVECTOR3& dv, const D3DXVECTOR3& n, float m, int material);
};

class ASVUnitActive : public ASVUnit
{
    GIMBREL_CLASS(ASVUnitActive)
public:
    ASVUnitActive();
    // Releases the physics objects, then the ghosts.
    ~ASVUnitActive() override;

    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    AUnitId GetGhostId(int player) override { return m_Ghosts.GetGhostId(player); }
    D3DXVECTOR3 GetVelocity() override;
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }
    int GetPhysicsObjectCount() override { return m_ObjectCount; }
    APhysicsObject* GetPhysicsObject(int index) override;
    void OnPhysicsMoved(APhysicsObject* object) override;
    bool OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* contact) override;
    void Translate(const D3DXVECTOR3& offset) override;
    void SetSectionActive(bool active) override;
    void SetPlayerScope(int player, bool inScope) override;
    void ApplyForce(const AHitRecord& hit) override;
    void WriteGhost(ANetworkBitStream& stream, int player, bool full) override;
    bool IsGhostStateShared(bool) const override { return true; }
    void SwapPlayers(int a, int b) override { m_Ghosts.SwapPlayers(a, b); }
    // True marks the next ghost update as full.
    virtual bool IsGhostDirty() { return false; }

    void SetRotation(const D3DXQUATERNION& rotation) { m_Rotation = rotation; }
    // Also moves the unit to the section that holds the sphere.
    void SetPositionSphere(const ABoundingSphere& sphere);
    // Every object placed by its block at the position and rotation, at
    // rest; the unit goes to the area's section that holds it.
    void Teleport(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation, AMapArea* area);
    // No unit below the probe box ahead of the horizontal motion.
    bool HasNoGroundAhead();
    void ReleasePhysicsObjects();

    const D3DXQUATERNION& GetRotation() const { return m_Rotation; }
    const D3DXQUATERNION& GetPreviousRotation() const { return m_PreviousRotation; }
    std::uint32_t GetReplicationFlags() const { return m_ReplicationFlags; }
    const AUnitHit& GetHit() const { return m_Hit; }
    AUnitHit& GetHit() { return m_Hit; }
    bool HasMoved() const { return m_bHasMoved; }
    bool WasAwakeLastStep() const { return m_bAwakeLastStep; }
    float GetDeepTimer() const { return m_DeepTimer; }
    float GetAirborneTime() const { return m_AirborneTime; }
    AUnitGhostHelper& GetGhosts() { return m_Ghosts; }

protected:
    // One object per physics block: every object first, then the joints.
    void CreatePhysicsObjects(const AUnitCreateData& data);
    // Rotation and centre from body 0, the sphere grown over every object,
    // then Resection.
    bool FollowBody0();
    // Removes the unit (false) for an absurd position, else moves it to the
    // section that holds its sphere.
    bool Resection();
    void GrowSphere(const APhysicsObject& object);
    bool AnyObjectFlag(std::uint32_t flag) const;
    bool IsBody0Valid() const;
    float GetAreaFloor() const;
    // The level's lowest point less the fall depth; -inf without a room
    // graph or its bounds.
    float GetLevelFloor() const;

    ABoundingSphere m_Sphere;
    D3DXQUATERNION m_Rotation;
    D3DXQUATERNION m_PreviousRotation;
    APhysicsObject* m_pObjects = nullptr;
    std::uint32_t m_ReplicationFlags = 0;
    int m_ObjectCount = 0;
    bool m_bAwakeLastStep = true;
    bool m_bHasMoved = false;
    AUnitGhostHelper m_Ghosts;
    float m_DeepTimer = 0.0f;
    float m_AirborneTime = 0.0f;
    AUnitHit m_Hit;
};
