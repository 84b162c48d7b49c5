// Controllers: the part of a controllable unit that turns input into motion
// (server) or shows the state that motion leaves (client). A unit owns up
// to four, one per control block of its type.
#pragma once

#include "Gimbrel/Object.h"
#include "Platform/Math/D3DXMath.h"

class ACLUnitControllable;
class ANetworkBitStream;
class APhysicsObject;
class ASVUnitControllable;
class AUnit;
struct AContactInfo;

// v turned by q.
D3DXVECTOR3 RotatedBy(const D3DXQUATERNION& q, const D3DXVECTOR3& v);

class ABaseUnitController : public Gimbrel::TObject
{
    GIMBREL_CLASS(ABaseUnitController)
public:
    ABaseUnitController() = default;
    ~ABaseUnitController() override = default;

    virtual void Init() {}
    virtual void Update(float) {}
    virtual bool IsOverturned() { return false; }
    virtual bool IsTouchingGround() { return false; }
    virtual bool IsSettledOnGround() { return false; }

    // Set by the unit that adds the controller; not owned.
    void SetOwnerUnit(AUnit* owner) { m_pOwner = owner; }
    AUnit* GetOwnerUnit() const { return m_pOwner; }

protected:
    AUnit* m_pOwner = nullptr;
};

class ACLUnitController : public ABaseUnitController
{
    GIMBREL_CLASS(ACLUnitController)
public:
    virtual void ReadGhost(ANetworkBitStream&, bool, int) {}
    // May change the offset and rotation of model instance i; true when it
    // did.
    virtual bool AdjustModelRotation(int, D3DXVECTOR3*, D3DXQUATERNION*) { return false; }
    virtual bool IsVehicle() { return true; }
    virtual bool IsOnFoot() { return false; }
    virtual AUnit* GetMountedUnit() { return nullptr; }
    virtual bool HasFreeSeat() { return false; }
    virtual bool HasPassenger(AUnit*) { return false; }

    ACLUnitControllable* GetOwner() const;
};

class ASVUnitController : public ABaseUnitController
{
    GIMBREL_CLASS(ASVUnitController)
public:
    // True takes the contact; keep false then drops it.
    virtual bool OnContact(APhysicsObject*, APhysicsObject*, AContactInfo*, bool*) { return false; }
    virtual bool IsGhostDirty() { return false; }
    // What reads the player (unit references as that player knows them)
    // is written in full states only: the unit shares its other states.
    virtual void WriteGhost(ANetworkBitStream&, int, bool) {}
    virtual void OnInventoryChanged(void*) {}
    virtual bool IsOnFoot() { return false; }
    virtual AUnit* GetMountedUnit() { return nullptr; }
    virtual void Mount(AUnit*) {}
    virtual void Dismount(AUnit*) {}
    virtual bool HasFreeSeat() { return false; }
    virtual bool HasPassenger(AUnit*) { return false; }
    virtual int AddPassenger(AUnit*) { return 0; }
    virtual int RemovePassenger(AUnit*) { return 0; }
    virtual void OnSpecialMaterial(int) {}

    ASVUnitControllable* GetOwner() const;
};
