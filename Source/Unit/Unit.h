// The unit base: every object of the simulated world is a unit. Server units
// (ASVUnit) are the authoritative simulation, client units (ACLUnit) their
// ghosts or client-side effects. One set of virtual operations serves both
// sides; each unit kind overrides what it needs.
#pragma once

#include <cstdint>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/List.h"
#include "Gimbrel/Object.h"
#include "Physics/PhysicsOwner.h"
#include "Platform/Math/D3DXMath.h"
#include "Unit/UnitId.h"

namespace Gimbrel
{
class TBitStream;
}

class AMapArea;
class AMapAreaSection;
class AModelTextureEffect;
class ANetworkBitStream;
class APhysicsObject;
class ARenderSceneEvent;
class AUnit;
class AUnitCreateData;
class AUnitType;
struct ARayTestSurface;

// The unit manager's list of every unit of a side, and a section's list.
using AUnitList = Gimbrel::TDList<AUnit, 0>;
using ASectionUnitList = Gimbrel::TDList<AUnit, 1>;

// The argument of AUnit::ApplyForce: what hit the unit and how hard. The
// pointers may be null.
struct AHitRecord
{
    AUnit* m_pSource = nullptr;
    const D3DXVECTOR3* m_pPoint = nullptr;
    const D3DXVECTOR3* m_pForce = nullptr;
    float m_Strength = 0.0f;
    int m_Kind = 0;
};

enum : std::uint32_t
{
    UNIT_FLAG_QUERYABLE = 0x1,      // found by box and ray queries
    UNIT_FLAG_ACTIVE = 0x2,
    UNIT_FLAG_STATIONARY = 0x4,     // from the type
    UNIT_FLAG_DISPOSAL_OBJECT = 0x8, // from the type
    UNIT_FLAG_PLAYER_OWNED = 0x10,  // the create data named a player index
};

class AUnit : public Gimbrel::TObject,
              public AUnitList::Node,
              public ASectionUnitList::Node,
              public APhysicsOwner
{
    GIMBREL_CLASS(AUnit)
public:
    AUnit();
    // Takes the unit out of its section and of its manager's list.
    ~AUnit() override;

    virtual bool Create(AUnitCreateData* data);
    virtual void Update(float dt);
    virtual void Render(ARenderSceneEvent* event);
    virtual void RenderSecondary(ARenderSceneEvent* event);
    virtual void OnRemoved();
    // Base: exactly "die" removes the unit and returns true; anything else
    // returns false.
    virtual bool HandleCommand(const char* command, const char* argument);
    virtual int GetPlayerIndex();
    virtual void SetPlayerIndex(int index);
    virtual float GetRamDamageScale(AUnit* other);
    virtual AUnitId GetGhostId(int player);
    virtual D3DXVECTOR3 GetVelocity();
    // The position sphere (centre, radius); null for a unit without one.
    virtual const ABoundingSphere* GetPosition();
    virtual const AOrientedBox* GetOrientedBox();
    virtual int GetPhysicsObjectCount();
    virtual APhysicsObject* GetPhysicsObject(int index);
    // The physics calls these for the unit's objects (through FindUnit of
    // the object's owner id) while it steps.
    void OnPhysicsMoved(APhysicsObject* object) override;
    void OnPhysicsStepped(APhysicsObject* object) override;
    // False drops the contact.
    bool OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* contact) override;
    void OnContact(APhysicsObject* own, APhysicsObject* other, dxJoint* contactJoint) override;
    bool IsMarkedForRemoval() const override { return IsMarkedRemoved(); }
    virtual bool RayTest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length,
                         float* distance, ARayTestSurface* surface);
    virtual float GetDamageFactor(const D3DXVECTOR3& position, const D3DXVECTOR3& direction);
    virtual bool AddTextureEffect(AModelTextureEffect* effect);
    virtual bool AddTextureEffectInBox(AModelTextureEffect* effect, const ABoundingBox& box);
    virtual void Translate(const D3DXVECTOR3& offset);
    virtual void SetSectionActive(bool active);
    virtual void SetPlayerScope(int player, bool inScope);
    virtual void ApplyForce(const AHitRecord& hit);
    virtual void WriteGhost(ANetworkBitStream& stream, int player, bool full);
    // True when WriteGhost, full or not, writes the same bytes for every
    // player under one vector encoding; an override of WriteGhost that reads
    // the player answers false for the states in which it does.
    virtual bool IsGhostStateShared(bool /*full*/) const { return false; }
    virtual void ReadGhost(ANetworkBitStream& stream, bool full, int extra);
    virtual void SwapPlayers(int a, int b);

    // Marks the unit for removal in the unit manager of its side; the
    // manager's next sweep deletes it.
    void Remove();
    // Sets the removal flag without the manager.
    void MarkRemoved() { m_Id.SetRemovalFlag(true); }
    bool IsMarkedRemoved() const { return m_Id.HasRemovalFlag(); }

    AUnitId GetId() const { return m_Id; }
    void SetId(AUnitId id) { m_Id = id; }
    AUnitType* GetType() const { return m_pType; }
    void SetType(AUnitType* type) { m_pType = type; }
    AMapAreaSection* GetSection() const { return m_pSection; }
    AMapArea* GetMapArea() const;
    // The id's side is the playback side.
    bool IsPlaybackGhost() const { return m_Id.GetSide() == UNIT_SIDE_PLAYBACK; }

    std::uint32_t GetFlags() const { return m_Flags; }
    bool IsQueryable() const { return (m_Flags & UNIT_FLAG_QUERYABLE) != 0; }
    bool IsActive() const { return (m_Flags & UNIT_FLAG_ACTIVE) != 0; }
    bool IsStationary() const { return (m_Flags & UNIT_FLAG_STATIONARY) != 0; }
    bool IsDisposalObject() const { return (m_Flags & UNIT_FLAG_DISPOSAL_OBJECT) != 0; }
    bool IsPlayerOwned() const { return (m_Flags & UNIT_FLAG_PLAYER_OWNED) != 0; }
    void SetQueryable(bool on) { SetFlag(UNIT_FLAG_QUERYABLE, on); }
    void SetActive(bool on) { SetFlag(UNIT_FLAG_ACTIVE, on); }
    void SetStationary(bool on) { SetFlag(UNIT_FLAG_STATIONARY, on); }
    void SetDisposalObject(bool on) { SetFlag(UNIT_FLAG_DISPOSAL_OBJECT, on); }
    void SetPlayerOwned(bool on) { SetFlag(UNIT_FLAG_PLAYER_OWNED, on); }

protected:
    // Sections keep m_pSection in step with their unit lists.
    friend class AMapAreaSection;

    void SetFlag(std::uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }

    AUnitId m_Id;
    AMapAreaSection* m_pSection = nullptr;
    AUnitType* m_pType = nullptr;
    std::uint32_t m_Flags = 0;
};

// Root of the server unit classes.
class ASVUnit : public AUnit
{
    GIMBREL_CLASS(ASVUnit)
};

// Root of the client unit classes.
class ACLUnit : public AUnit
{
    GIMBREL_CLASS(ACLUnit)
};

// What a unit is made from. Unit kinds derive their own create data.
class AUnitCreateData : public Gimbrel::TObject
{
    GIMBREL_CLASS(AUnitCreateData)
public:
    static constexpr int kNameSize = 20;

    AUnitCreateData();
    ~AUnitCreateData() override;

    // The unit name to register (cut to fit).
    void SetName(const char* name);

    D3DXVECTOR3 m_Position;
    D3DXQUATERNION m_Rotation;
    char m_Name[kNameSize];
    // 0: the unit manager allocates an id; a ghost's create data carries the
    // id from the server.
    AUnitId m_UnitId;
    AMapAreaSection* m_pStartSection;
    int m_PlayerIndex;
};

// The unit of an id: side 1 asks the server unit manager, every other side
// the client one. Null for serial 0, an empty slot or a stale id; the
// removal flag is ignored.
AUnit* FindUnit(AUnitId id);

// True while a demo is played back with its map packets skipped.
bool IsDemoPlayback();

// Unit references in streams: the unit's ghost id for the player as int32,
// 0 for no unit. The readers resolve what they read (as a client id) with
// FindUnit, giving null or the empty id when no unit has it. Each returns
// whether the stream is sound.
bool WriteUnitRef(Gimbrel::TBitStream& stream, int player, AUnit* unit);
bool WriteUnitRefById(Gimbrel::TBitStream& stream, int player, AUnitId id);
bool ReadUnitRef(Gimbrel::TBitStream& stream, AUnit** unit);
bool ReadUnitRefId(Gimbrel::TBitStream& stream, AUnitId* id);

// The unit's position sphere as seen from the other unit's map area (the
// world holds one area, so the sphere itself); false when it has none.
bool GetUnitPositionRelative(AUnit* unit, AUnit* other, ABoundingSphere* sphere);

// The rotation that turns a model facing local -y toward the direction (a
// unit vector, not vertical), its local z kept in the vertical plane.
void FacingRotationFromDirection(const D3DXVECTOR3& direction, D3DXQUATERNION* rotation);

// Special-material kinds by name (exact comparison); SPECIAL_MATERIAL_COUNT
// for any other text.
enum ESpecialMaterial : int
{
    SPECIAL_MATERIAL_NONE,
    SPECIAL_MATERIAL_BOUNCE,
    SPECIAL_MATERIAL_THRUST_N,
    SPECIAL_MATERIAL_THRUST_E,
    SPECIAL_MATERIAL_THRUST_S,
    SPECIAL_MATERIAL_THRUST_W,
    SPECIAL_MATERIAL_VTHRUST_N,
    SPECIAL_MATERIAL_VTHRUST_E,
    SPECIAL_MATERIAL_VTHRUST_S,
    SPECIAL_MATERIAL_VTHRUST_W,
    SPECIAL_MATERIAL_STICKY,
    SPECIAL_MATERIAL_ICE,
    SPECIAL_MATERIAL_RUBBER,
    SPECIAL_MATERIAL_COUNT,
};
int SpecialMaterialFromName(const char* name);
const char* GetSpecialMaterialName(int kind);
