/*
 * Runs a walking unit on the server and mirrors the id of its ridden vehicle to the client. Init
 * creates an angular motor on the unit's first physics object, and each Update first handles a
 * request to enter a vehicle, then drives that body with a horizontal force and the motor.
 * UpdateMovement leaves an upright flag behind, from which OnContact picks the friction. Mount and
 * Dismount change the stored id and mark the ghost dirty; WriteGhost sends the id in full packets
 * only, and the client half reads it under the same condition.
 */
#include "Unit/UnitHuman.h"

#include <cmath>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Geometry.h"
#include "Network/NetworkBitStream.h"
#include "Physics/PhysicsContact.h"
#include "Physics/PhysicsManager.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitHealth.h"
#include "Unit/UnitType.h"
#include "Unit/UnitTypeData.h"

GIMBREL_REGISTER_CREATABLE(ASVUnitHumanController, ASVUnitController)
GIMBREL_REGISTER_CREATABLE(ACLUnitHumanController, ACLUnitController)

ASVUnitController* AUnitHumanControlTypeData::CreateServerController() const
{
    return new ASVUnitHumanController;
}

ACLUnitController* AUnitHumanControlTypeData::CreateClientController() const
{
    return new ACLUnitHumanController;
}

float HumanTiltFactor(float upZ)
{
    // The clamp keeps acos defined when rounding pushes upZ slightly past 1. For upZ = 0.9 the
    // angle is 0.451 rad, t is 1 - 0.638 = 0.362 and the result 0.131, so walking fades quickly
    // with lean.
    const float t = 1.0f - std::acos(std::min(1.0f, std::max(-1.0f, upZ))) / kHumanUprightLimit;
    return t * t;
}

const AUnitHumanControlTypeData* ASVUnitHumanController::GetData() const
{
    AUnitType* type = m_pOwner ? m_pOwner->GetType() : nullptr;
    return type ? type->GetTypeData<AUnitHumanControlTypeData>() : nullptr;
}

float ASVUnitHumanController::Param(int index) const
{
    // Without type data each parameter reads 0, which leaves the movement force and the motor
    // without strength. The index is not checked here.
    const AUnitHumanControlTypeData* data = GetData();
    return data ? data->m_Floats[index] : 0.0f;
}

void ASVUnitHumanController::Init()
{
    m_pBody = m_pOwner && m_pOwner->GetPhysicsObjectCount() > 0 ? m_pOwner->GetPhysicsObject(0) : nullptr;
    if (!m_pBody || !g_pPhysicsManager)
        return;
    // AMotor axes are given in world coordinates: the body's own axes.
    const D3DXQUATERNION q = m_pBody->GetOrientation();
    APhysicsJointData data;
    data.m_Axis1 = RotatedBy(q, g_UnitX);
    data.m_Axis2 = RotatedBy(q, g_UnitY);
    data.m_Axis3 = RotatedBy(q, g_UnitZ);
    // With no maximum force the motor is limp until UpdateMovement first sets its parameters.
    for (auto& axis : data.m_Params)
        axis[PHYSICS_PARAM_FMAX] = 0.0f;
    m_Motor = g_pPhysicsManager->CreateJoint(PHYSICS_JOINT_AMOTOR, m_pBody, nullptr, data);
}

void ASVUnitHumanController::Update(float)
{
    // Comes first so that a vehicle entered during this call already stops UpdateMovement from
    // pushing the body.
    UpdateTargetActions();
    UpdateMovement();
}

bool ASVUnitHumanController::OnContact(APhysicsObject*, APhysicsObject*, AContactInfo* contact, bool* keep)
{
    // An upright body slides without friction, so its speed is governed by the force from
    // UpdateMovement; a fallen or downed one grips the ground. The flag is the one left by the
    // last UpdateMovement.
    if (contact && contact->m_pContact)
        contact->m_pContact->surface.mu = m_bUpright ? 0.0 : dReal(kFallenMu);
    if (keep)
        *keep = true;
    return true;
}

void ASVUnitHumanController::WriteGhost(ANetworkBitStream& stream, int player, bool full)
{
    if (!full)
        return;
    WriteUnitRefById(stream, player, m_MountedUnit);
    m_bGhostDirty = false;
}

AUnit* ASVUnitHumanController::GetMountedUnit()
{
    return FindUnit(m_MountedUnit);
}

void ASVUnitHumanController::Mount(AUnit* vehicle)
{
    m_MountedUnit = vehicle ? vehicle->GetId() : AUnitId();
    m_bGhostDirty = true;
}

void ASVUnitHumanController::Dismount(AUnit*)
{
    m_MountedUnit = AUnitId();
    m_bGhostDirty = true;
}

void ASVUnitHumanController::UpdateTargetActions()
{
    ASVUnitControllable* owner = GetOwner();
    if (!owner)
        return;
    const APlayerControl& control = owner->GetControl();
    if (!control.HasFlag(PLAYER_CONTROL_TARGET_UNIT))
        return;
    AUnit* target = FindUnit(control.m_TargetUnit);
    if (!target || !control.HasFlag(PLAYER_CONTROL_ENTER_VEHICLE))
        return;
    // The class test must precede the cast below. A unit cannot enter itself or a vehicle of
    // another player.
    if (target == owner || !target->GetClassInfo()->IsKindOf(ASVUnitControllable::StaticClassInfo()) ||
        target->GetPlayerIndex() != owner->GetPlayerIndex())
        return;
    static_cast<ASVUnitControllable*>(target)->Mount(owner);
}

float ASVUnitHumanController::GetTurnRate()
{
    ASVUnitControllable* owner = GetOwner();
    D3DXVECTOR3 target;
    if (!owner || !m_pBody || !owner->GetControl().GetTargetPosition(owner, &target))
        return 0.0f;
    const D3DXQUATERNION q = m_pBody->GetOrientation();
    const D3DXVECTOR3 f = RotatedBy(q, D3DXVECTOR3(0.0f, -1.0f, 0.0f));
    const D3DXVECTOR3 u = RotatedBy(q, g_UnitZ);
    const D3DXVECTOR3 body = m_pBody->GetPosition();
    const D3DXVECTOR3 d(target.x - body.x, target.y - body.y, 0.0f);
    // Within about 0.32 units horizontally (the root of 0.1) the direction to the target is too
    // unsteady to turn by.
    if (d.x * d.x + d.y * d.y <= 0.1f)
        return 0.0f;
    D3DXVECTOR3 p;
    Vec3TripleCross(&p, d, u);
    D3DXVec3Normalize(&p, &p);
    D3DXVECTOR3 fp;
    D3DXVec3Cross(&fp, &f, &p);
    // For unit vectors at right angles to u, s is the sine of the signed angle from f to p and c
    // its cosine. A target 30 degrees off gives half the rate, one 90 degrees off the full rate.
    const float s = D3DXVec3Dot(&fp, &u);
    const float c = D3DXVec3Dot(&p, &f);
    const float rate = Param(AUnitHumanControlTypeData::TURN_RATE);
    // Nearly straight behind, the sine is close to 0 and may flip its sign from step to step, so
    // one fixed direction is used.
    if (c < -0.99f)
        return rate;
    // Behind the body the sine shrinks again although the angle grows; its sign alone keeps the
    // turn at full rate.
    if (c < 0.0f)
        return (s > 0.0f ? 1.0f : (s < 0.0f ? -1.0f : 0.0f)) * rate;
    return s * rate;
}

void ASVUnitHumanController::UpdateMovement()
{
    ASVUnitControllable* owner = GetOwner();
    // A rider's body is placed by its vehicle and stays disabled: a force
    // would wake it into the vehicle's way.
    if (!owner || !m_pBody || !g_pPhysicsManager || FindUnit(m_MountedUnit))
        return;
    const bool down = owner->GetHealth().IsDown();
    const D3DXVECTOR3 u = RotatedBy(m_pBody->GetOrientation(), g_UnitZ);
    m_bUpright = false;
    D3DXVECTOR3 desired(0.0f, 0.0f, 0.0f);
    if (u.z > kHumanUprightLimit && !down)
    {
        m_bUpright = true;
        const APlayerControl& control = owner->GetControl();
        desired = D3DXVECTOR3(control.m_AxisX, control.m_AxisY, 0.0f) *
                  (Param(AUnitHumanControlTypeData::MOVE_SPEED) * HumanTiltFactor(u.z));
    }
    const D3DXVECTOR3 v = g_pPhysicsManager->GetLinearVelocity(m_pBody);
    // The force grows with the gap between wanted and present velocity, so a zero wish brakes the
    // body, also when it is fallen or down. The vertical part stays 0 and leaves falling to
    // gravity.
    g_pPhysicsManager->AddForce(m_pBody, D3DXVECTOR3(desired.x - v.x, desired.y - v.y, 0.0f) *
                                             Param(AUnitHumanControlTypeData::MOVE_FORCE));

    // This is u x (0, 0, 1), the axis that turns u toward vertical, with the sine of the tilt as
    // its length: u = (0.6, 0, 0.8) gives (0, -0.6, 0). Upside down it vanishes, hence the fixed
    // axis; below horizontal it is normalised to keep the full rate.
    D3DXVECTOR3 c(u.y, -u.x, 0.0f);
    if (u.z < -0.99f)
        c = g_UnitX;
    else if (u.z < 0.0f)
        D3DXVec3Normalize(&c, &c);
    c *= Param(AUnitHumanControlTypeData::UPRIGHT_RATE);
    const float upright = down ? 0.0f : Param(AUnitHumanControlTypeData::UPRIGHT_FORCE);
    g_pPhysicsManager->SetJointParam(m_Motor, 0, PHYSICS_PARAM_FMAX, upright);
    g_pPhysicsManager->SetJointParam(m_Motor, 0, PHYSICS_PARAM_VEL, c.x);
    g_pPhysicsManager->SetJointParam(m_Motor, 1, PHYSICS_PARAM_FMAX, upright);
    g_pPhysicsManager->SetJointParam(m_Motor, 1, PHYSICS_PARAM_VEL, c.y);

    // A rate of 0 still leaves the motor its force, so a tilted body that is not down is held
    // against spinning.
    float w = 0.0f;
    if (u.z > kHumanUprightLimit)
        w = GetTurnRate() * HumanTiltFactor(u.z);
    g_pPhysicsManager->SetJointParam(m_Motor, 2, PHYSICS_PARAM_FMAX,
                                     down ? 0.0f : Param(AUnitHumanControlTypeData::TURN_FORCE));
    g_pPhysicsManager->SetJointParam(m_Motor, 2, PHYSICS_PARAM_VEL, w);
}

void ACLUnitHumanController::ReadGhost(ANetworkBitStream& stream, bool full, int)
{
    ReadGhostChecked(stream, full);
}

bool ACLUnitHumanController::ReadGhostChecked(ANetworkBitStream& stream, bool full)
{
    if (!full)
        return true;
    // Packets that are not full carry no id, and the last one read stays in force.
    return ReadUnitRefId(stream, &m_MountedUnit);
}

AUnit* ACLUnitHumanController::GetMountedUnit()
{
    return FindUnit(m_MountedUnit);
}
