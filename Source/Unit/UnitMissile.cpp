/*
 * Flies a missile on the server and shows it on the client. The server unit picks its target and
 * launch velocity in Create; Update then steers a seeker, tests whether the flight has ended and,
 * if so, removes the missile and pushes the units around it. Searching and pushing walk the map
 * sections with a callback and a context struct on the caller's stack. The client unit adds a
 * smoke trail in its first Update and draws the explosion when it is removed.
 */
#include "Unit/UnitMissile.h"

#include <cfloat>
#include <cmath>

#include "Gimbrel/Log.h"
#include "Gimbrel/OrientedBox.h"
#include "Gimbrel/Random.h"
#include "Particle/ParticleSmokeTrail.h"
#include "Particle/ParticleSystemManager.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/SystemManager.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitController.h"
#include "Unit/UnitTrigger.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"

GIMBREL_REGISTER_CREATABLE(ASVUnitMissile, ASVUnitActive)
GIMBREL_REGISTER_CREATABLE(ACLUnitMissile, ACLUnitActive)

namespace
{

// The nose points along local -y and the pitch axis along local -x, so a positive elevation angle
// lifts the nose from -y towards +z.
const D3DXVECTOR3 kForward(0.0f, -1.0f, 0.0f);
const D3DXVECTOR3 kSide(-1.0f, 0.0f, 0.0f);

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return D3DXVec3Dot(&a, &b);
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

// The player of a unit that holds the superstrength power-up.
bool HoldsSuperStrength(AUnit* unit)
{
    const int index = unit->GetPlayerIndex();
    APlayerInfo* player = index >= 0 && g_pServerPlayerManager ? g_pServerPlayerManager->GetPlayer(index, 0) : nullptr;
    APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
    return race && race->GetPowerUpKind() == POWERUP_SUPERSTRENGTH;
}

struct ATargetSearch
{
    AUnit* m_pShooter;
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Forward;
    AUnit* m_pBestPlayer = nullptr;
    AUnit* m_pBestOther = nullptr;
    float m_PlayerDistance = FLT_MAX;
    float m_OtherDistance = FLT_MAX;
};

bool VisitTarget(AUnit* unit, void* context)
{
    ATargetSearch& search = *static_cast<ATargetSearch*>(context);
    if (!unit->IsActive() || unit == search.m_pShooter)
        return true;
    const ABoundingSphere* sphere = unit->GetPosition();
    if (!sphere)
        return true;
    const D3DXVECTOR3 d = sphere->Centre - search.m_Position;
    const float length = D3DXVec3Length(&d);
    // The quotient is the cosine of the angle off the nose, so smaller values lie outside the
    // cone. A unit exactly at the search position has no direction and is passed over.
    if (!(length > 0.0f) || Dot(d, search.m_Forward) / length < kMissileSeekCone)
        return true;
    const bool player = unit->GetPlayerIndex() >= 0;
    float& best = player ? search.m_PlayerDistance : search.m_OtherDistance;
    if (length < best)
    {
        (player ? search.m_pBestPlayer : search.m_pBestOther) = unit;
        // The bar for later units is a random share of this distance, so the pick need not be the
        // nearest. If the first unit is 100 away and the draw is 0.5, one at 70 is passed over and
        // one at 40 is taken.
        best = length * g_Random.GetFloat();
    }
    return true;
}

struct AExplosion
{
    D3DXVECTOR3 m_Point;
    const AUnitExplosionParams* m_pParams;
    float m_StepRate;
};

bool PushUnit(AUnit* unit, void* context)
{
    const AExplosion& explosion = *static_cast<const AExplosion*>(context);
    const ABoundingSphere* sphere = unit->GetPosition();
    if (!sphere || HoldsSuperStrength(unit))
        return true;
    const D3DXVECTOR3 d = sphere->Centre - explosion.m_Point;
    float falloff = 0.0f;
    if (!ExplosionFalloff(*explosion.m_pParams, Dot(d, d), &falloff))
        return true;
    D3DXVECTOR3 direction = d + D3DXVECTOR3(0.0f, 0.0f, kExplosionLift);
    D3DXVec3Normalize(&direction, &direction);
    const float strength = falloff * explosion.m_pParams->m_Force;
    const D3DXVECTOR3 force = direction * (strength * explosion.m_StepRate);
    // The record points at this function's force and the caller's point, so those pointers are
    // good only during the ApplyForce call.
    AHitRecord hit;
    hit.m_pPoint = &explosion.m_Point;
    hit.m_pForce = &force;
    hit.m_Strength = strength;
    hit.m_Kind = kExplosionHitKind;
    unit->ApplyForce(hit);
    return true;
}

} // namespace

bool ExplosionFalloff(const AUnitExplosionParams& params, float distanceSq, float* falloff)
{
    // The falloff is linear in the squared distance, not in the distance. With radii 2 and 4 a
    // unit 3 away gets 1 - (9 - 4) / (16 - 4), about 0.58. Beyond the outer radius the output is
    // left untouched.
    const float c2 = params.m_CentreDist * params.m_CentreDist;
    const float o2 = params.m_OuterDist * params.m_OuterDist;
    if (distanceSq > o2)
        return false;
    if (distanceSq < c2)
        *falloff = 1.0f;
    else if (o2 > c2)
        *falloff = 1.0f - (distanceSq - c2) / (o2 - c2);
    else
        *falloff = 0.0f;
    return true;
}

bool ASVUnitMissile::Create(AUnitCreateData* data)
{
    AUnitType* type = GetType();
    m_pData = type ? type->GetTypeData<AUnitMissileTypeData>() : nullptr;
    if (!m_pData || !data || !data->IsKindOf<AUnitCreateData_Target>())
    {
        LogWarning("Missile '%s' needs missile type data and target create data\n", type ? type->GetName() : "");
        return false;
    }
    const bool result = ASVUnitActive::Create(data);
    const AUnitCreateData_Target& target = *static_cast<AUnitCreateData_Target*>(data);
    m_bSeeker = m_pData->m_bSeeker;
    m_Target = AUnitId();
    // A target named in the create data wins over the search; only a seeker without one looks for
    // its own.
    if (FindUnit(target.m_Target))
        m_Target = target.m_Target;
    else if (m_bSeeker)
    {
        if (AUnit* shooter = FindUnit(target.m_Shooter))
            m_Target = FindTarget(shooter, data->m_Position, RotatedBy(data->m_Rotation, kForward));
    }

    D3DXQUATERNION turn;
    const D3DXVECTOR3 side = RotatedBy(data->m_Rotation, kSide);
    // The tilt is about the side axis already turned by the launch rotation, and as the right-hand
    // factor below it applies after that rotation.
    D3DXQuaternionRotationAxis(&turn, &side, m_pData->m_InitialElevationAngle * kMissileDegreesToRadians);
    D3DXQUATERNION rotation;
    D3DXQuaternionMultiply(&rotation, &data->m_Rotation, &turn);
    // Starts at the launch point so that the first path test covers the way from there.
    m_LastPosition = data->m_Position;
    if (m_ObjectCount > 0 && g_pPhysicsManager)
    {
        g_pPhysicsManager->SetOrientation(&m_pObjects[0], rotation);
        g_pPhysicsManager->SetLinearVelocity(&m_pObjects[0],
                                             RotatedBy(rotation, kForward) * m_pData->m_InitialSpeed);
        m_Rotation = m_PreviousRotation = m_pObjects[0].GetOrientation();
    }
    return result;
}

AUnitId ASVUnitMissile::FindTarget(AUnit* shooter, const D3DXVECTOR3& position, const D3DXVECTOR3& forward)
{
    // Half the search distance serves as both offset and half extent: with 200 the cube is centred
    // 100 ahead and reaches from the missile to 200 in front, 100 to either side.
    const float h = m_pData ? m_pData->m_SeekSearchDistance * 0.5f : 0.0f;
    AMapArea* area = GetMapArea();
    AMapAreaSection* start = m_pSection ? m_pSection : (area ? area->GetRootSection() : nullptr);
    if (!start || !(h > 0.0f))
        return AUnitId();
    D3DXVECTOR3 side = Cross(g_UnitZ, forward);
    // For a nose straight up or down the cross product vanishes, so the x axis stands in to keep
    // the box axes usable.
    if (Dot(side, side) < 1e-6f)
        side = g_UnitX;
    D3DXVec3Normalize(&side, &side);
    D3DXVECTOR3 up = Cross(forward, side);
    D3DXVec3Normalize(&up, &up);
    AOrientedBox box;
    box.Centre = position + forward * h;
    box.CentreW = 0.0f;
    box.Axes[0] = {forward, h};
    box.Axes[1] = {side, h};
    box.Axes[2] = {up, h};
    ABoundingBox bounds;
    box.ExtendBounds(&bounds.Min, &bounds.Max);
    ATargetSearch search{shooter, position, forward};
    start->FindEnclosing(bounds)->ForEachUnitInOrientedBox(&VisitTarget, &search, box, true, true);
    AUnit* best = search.m_pBestPlayer ? search.m_pBestPlayer : search.m_pBestOther;
    return best ? best->GetId() : AUnitId();
}

void ASVUnitMissile::Update(float dt)
{
    ASVUnitActive::Update(dt);
    // A missile already marked removed must not steer or go off a second time.
    if (IsMarkedRemoved() || !IsBody0Valid() || !m_pData)
        return;
    const D3DXVECTOR3 position = m_pObjects[0].GetPosition();
    if (m_bSeeker)
    {
        AUnit* target = FindUnit(m_Target);
        const ABoundingSphere* sphere = target ? target->GetPosition() : nullptr;
        // Without a target the seeker aims straight below itself and dives.
        D3DXVECTOR3 aim = position - D3DXVECTOR3(0.0f, 0.0f, kMissileDiveDepth);
        // Leads a moving target: at velocity 20 with a lead time of 0.5 the aim lies 10 ahead of
        // it.
        if (sphere)
            aim = sphere->Centre + target->GetVelocity() * m_pData->m_SeekTargetLeadTime +
                  D3DXVECTOR3(0.0f, 0.0f, m_pData->m_SeekTargetZOffset);
        Steer(dt, aim);
    }
    m_TimeAlive += dt;
    // The ray from the last position finds units that the missile passed through between two steps
    // without a contact.
    if (m_TimeAlive > m_pData->m_DieTime || m_pObjects[0].HasFlag(PHYSICS_TOUCHED_LAST_STEP) ||
        PathBlocked(m_LastPosition, position))
    {
        Remove();
        // The blast sits at the previous position, since the present one may lie inside or behind
        // what was hit.
        Explode(m_LastPosition);
    }
    else
        m_LastPosition = position;
}

bool ASVUnitMissile::PathBlocked(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    D3DXVECTOR3 direction = to - from;
    const float length = D3DXVec3Length(&direction);
    if (!(length > 0.0f) || !m_pSection)
        return false;
    direction /= length;
    return RayCastUnits(m_pSection, from, direction, length, nullptr, this) != nullptr;
}

void ASVUnitMissile::Steer(float, const D3DXVECTOR3& aim)
{
    if (!IsBody0Valid() || !g_pPhysicsManager || !m_pData)
        return;
    APhysicsObject* body = &m_pObjects[0];
    const D3DXVECTOR3 f = RotatedBy(body->GetOrientation(), kForward);
    const D3DXVECTOR3 v = g_pPhysicsManager->GetLinearVelocity(body);
    const D3DXVECTOR3 w = g_pPhysicsManager->GetAngularVelocity(body);
    // Drives the velocity towards full speed along the nose, which also brakes sideways drift.
    // With a maximum of 100, a speed of 60 along the nose and a thrust of 2 the force is 80, and
    // it falls to zero at full speed.
    g_pPhysicsManager->AddForce(body, (f * m_pData->m_MaxSpeed - v) * m_pData->m_SeekThrust);

    D3DXVECTOR3 desired = f;
    const D3DXVECTOR3 toAim = aim - body->GetPosition();
    // An aim point on the body leaves the nose where it is.
    if (m_TimeAlive > m_pData->m_SeekActivateTime && Dot(toAim, toAim) > 1e-12f)
        D3DXVec3Normalize(&desired, &toAim);
    // The axis of the shortest turn towards the aim; its length is the sine of the angle, so it
    // vanishes for an aim straight behind too.
    D3DXVECTOR3 a = Cross(f, desired);
    if (Dot(f, desired) < 0.0f && f.z <= 0.5f)
    {
        // Behind and not climbing steeply: add the turn about the level side
        // axis, so that a turn half way round never vanishes.
        const D3DXVECTOR3 g = Cross(g_UnitZ, f);
        // The sign makes both parts add up rather than cancel. For a nose along -y and an aim
        // along +y, a is zero and g is (1, 0, 0), so the turn goes about x.
        a += g * (Dot(a, g) < 0.0f ? -1.0f : 1.0f);
    }
    if (D3DXVec3Length(&a) > 0.01f)
        D3DXVec3Normalize(&a, &a);
    else
        a = g_UnitX;
    g_pPhysicsManager->AddTorque(body, (a * m_pData->m_SeekAngularSpeed - w) * m_pData->m_SeekAngularAcc);
}

void ASVUnitMissile::OnPhysicsMoved(APhysicsObject* object)
{
    // A seeker is turned by torque in Steer; only the unguided missile gets its nose laid along
    // its path.
    if (!m_bSeeker && m_ObjectCount > 0 && object == &m_pObjects[0] && g_pPhysicsManager)
    {
        D3DXVECTOR3 motion = object->GetPosition() - m_LastPosition;
        if (Dot(motion, motion) > 0.01f)
        {
            D3DXVec3Normalize(&motion, &motion);
            if (std::fabs(motion.z) < 0.99f)
            {
                D3DXQUATERNION nose;
                FacingRotationFromDirection(motion, &nose);
                g_pPhysicsManager->SetOrientation(object, nose);
            }
        }
    }
    ASVUnitActive::OnPhysicsMoved(object);
}

void ASVUnitMissile::Explode(const D3DXVECTOR3& point)
{
    AMapArea* area = GetMapArea();
    AMapAreaSection* start = m_pSection ? m_pSection : (area ? area->GetRootSection() : nullptr);
    if (!start || !m_pData)
        return;
    const float o = m_pData->m_Explosion.m_OuterDist;
    const D3DXVECTOR3 reach(o, o, o);
    // The corners of this box lie beyond the outer radius; ExplosionFalloff sorts out the units
    // there by the distance of their centres.
    const ABoundingBox box(point - reach, point + reach);
    AExplosion explosion{point, &m_pData->m_Explosion, g_pPhysicsManager ? g_pPhysicsManager->GetStepRate() : 0.0f};
    start->FindEnclosing(box)->ForEachUnitInBox(&PushUnit, &explosion, box, true, true);
}

void ACLUnitMissile::Update(float dt)
{
    ACLUnitActive::Update(dt);
    if (!m_bTrailStarted)
    {
        // Set before the call, so there is a single attempt even when no trail system exists.
        m_bTrailStarted = true;
        StartSmokeTrail();
    }
}

bool ACLUnitMissile::StartSmokeTrail()
{
    AParticleSystemSmokeTrail* trail = AParticleSystemSmokeTrail::Find();
    return trail && trail->AddUnit(this, kSmokeColour);
}

void ACLUnitMissile::OnRemoved()
{
    D3DXVECTOR3 direction = -GetVelocity();
    if (D3DXVec3Length(&direction) > 0.01f)
        D3DXVec3Normalize(&direction, &direction);
    else
        direction = g_UnitZ;
    const AUnitMissileTypeData* missile = GetType() ? GetType()->GetTypeData<AUnitMissileTypeData>() : nullptr;
    if (missile && g_pParticleSystemManager)
    {
        AParticleSystemCreateData data;
        data.SetPosition(Shown().m_Position);
        data.SetDirection(direction);
        data.SetScale(missile->m_Explosion.m_AestheticStrength);
        for (const char* name : {"explosion_burst", "explosion_cloud"})
        {
            const std::uint16_t type = g_pParticleSystemManager->FindType(name);
            if (type != AParticleSystemManager::NO_TYPE)
                g_pParticleSystemManager->CreateSystem(type, &data);
        }
    }
    ACLUnitActive::OnRemoved();
}
