// Humans: one body that walks where the stick points, keeps itself upright
// through an angular motor, turns toward its target and climbs into a
// vehicle of its own player. The client half only knows the ridden unit.
#pragma once

#include <ode/ode.h>

#include "Unit/UnitController.h"
#include "Unit/UnitId.h"

class AUnitHumanControlTypeData;

// Below this u.z the body counts as fallen (cos 45 degrees); it is also the
// divisor of the tilt factor.
constexpr float kHumanUprightLimit = 0.70710677f;

// (1 - acos(up z) / 0.70710677)^2: 1 upright, 0 at a tilt of 0.70710677 rad.
float HumanTiltFactor(float upZ);

class ASVUnitHumanController : public ASVUnitController
{
    GIMBREL_CLASS(ASVUnitHumanController)
public:
    static constexpr float kFallenMu = 2.0f;

    void Init() override;
    void Update(float dt) override;
    bool OnContact(APhysicsObject* own, APhysicsObject* other, AContactInfo* contact, bool* keep) override;
    bool IsGhostDirty() override { return m_bGhostDirty; }
    void WriteGhost(ANetworkBitStream& stream, int player, bool full) override;
    bool IsOnFoot() override { return GetMountedUnit() == nullptr; }
    AUnit* GetMountedUnit() override;
    void Mount(AUnit* vehicle) override;
    void Dismount(AUnit* unit) override;

    void UpdateTargetActions();
    void UpdateMovement();
    // The turn motor's target rate toward the control record's target.
    float GetTurnRate();

    APhysicsObject* GetBody() const { return m_pBody; }
    dJointID GetMotor() const { return m_Motor; }
    AUnitId GetMountedId() const { return m_MountedUnit; }
    bool IsUpright() const { return m_bUpright; }

private:
    const AUnitHumanControlTypeData* GetData() const;
    float Param(int index) const;

    APhysicsObject* m_pBody = nullptr;
    dJointID m_Motor = nullptr;
    AUnitId m_MountedUnit;
    bool m_bGhostDirty = false;
    bool m_bUpright = true;
};

class ACLUnitHumanController : public ACLUnitController
{
    GIMBREL_CLASS(ACLUnitHumanController)
public:
    void ReadGhost(ANetworkBitStream& stream, bool full, int extra) override;
    bool IsVehicle() override { return false; }
    bool IsOnFoot() override { return GetMountedUnit() == nullptr; }
    AUnit* GetMountedUnit() override;

    AUnitId GetMountedId() const { return m_MountedUnit; }
    // False when the stream failed.
    bool ReadGhostChecked(ANetworkBitStream& stream, bool full);

private:
    AUnitId m_MountedUnit;
};
