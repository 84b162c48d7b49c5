/*
 * Turns a player's controls into forces, joint settings and contact changes for a jeep on the
 * server. The controller's Init collects the physics objects into the drive; each Update then
 * smooths the controls, ticks power-ups, refreshes the ground flags and fires missiles before
 * ApplyForces handles jumping, righting and the engines. Contact callbacks record wheel normals,
 * materials and touch flags, which the next Update reads, so contacts and forces share state
 * across steps. Control bits that were acted on are masked until a fresh control record arrives.
 * WriteGhost sends the resulting state to clients.
 */
#include <algorithm>
#include <cmath>
#include <iterator>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Network/NetworkBitStream.h"
#include "Physics/PhysicsContact.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsNames.h"
#include "Physics/Slider2.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitController.h"
#include "Unit/Unit.h"
#include "Unit/UnitJeep.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitTrigger.h"
#include "Unit/UnitPhysicsTypeData.h"
#include "Unit/UnitType.h"

bool g_CheatAirControl = false;
bool g_CheatMegaJump = false;
bool g_CheatHomingMissiles = false;
bool g_CheatDumbMissiles = false;

namespace
{

// Throttle smaller than this counts as released in ApplyDrive.
constexpr float kIdleThrottle = 0.1f;
// Added to the mean wheel friction before it is capped at 1, so the drive keeps a quarter of its
// force even where the wheels have no friction.
constexpr float kGripBonus = 0.25f;
constexpr float kSteerHoldThreshold = 0.1f;
constexpr float kSteerThreshold = 0.01f;
// Weighted steering hold time, in seconds, over which the extra turn fades in.
constexpr float kExtraTurnStart = 1.0f;
constexpr float kExtraTurnFull = 2.0f;
constexpr float kComputerSteerFactor = 0.3f;
constexpr float kTurnOverRampStart = 0.5f;
constexpr float kTurnOverRampEnd = 3.0f;
constexpr float kWheelBase = 2.5f;
constexpr float kTrack = 1.7f;
constexpr float kSteerErrorBound = 0.1f;
constexpr float kSteerErrorGain = 10.0f;
constexpr float kCheatAirFactor = 1.5f;
constexpr float kJeepMinAdjustLength = 0.001f;
constexpr float kJeepCos30 = 0.8660254f;
constexpr float kJeepCos10 = 0.98480775f;
constexpr float kPi = 3.14159265358979f;

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return D3DXVec3Dot(&a, &b);
}

float Length(const D3DXVECTOR3& v)
{
    return D3DXVec3Length(&v);
}

} // namespace

// 1 up to a, 0 from b on and linear between: a = 20, b = 30, x = 25 gives 0.5. With a == b one of
// the two tests catches x first, so the division never sees 0.
float JeepRampDown(float a, float b, float x)
{
    if (x <= a)
        return 1.0f;
    if (x >= b)
        return 0.0f;
    return 1.0f - (x - a) / (b - a);
}

// A divisor of 0 means the limit is already reached: a positive numerator gives 1, anything else
// 0. This lets type data set a speed or period to 0.
float JeepSafeRatio(float num, float den)
{
    if (den == 0.0f)
        return num > 0.0f ? 1.0f : 0.0f;
    return num / den;
}

AJeepDrive::AJeepDrive()
{
    // One past the last material index stands for "no ground under this wheel"; GetWheelFriction
    // turns it into 0.
    for (int& material : m_WheelMaterials)
        material = GetSurfaceMaterialCount();
    for (D3DXVECTOR3& normal : m_WheelNormals)
        normal = D3DXVECTOR3(0, 0, 1);
}

D3DXVECTOR3 AJeepDrive::GetForward() const
{
    // The chassis model faces local -Y, and GetSide returns local -X, which is forward x up.
    // Positive steering pushes toward that side.
    return RotatedBy(m_pChassis->GetOrientation(), D3DXVECTOR3(0, -1, 0));
}

D3DXVECTOR3 AJeepDrive::GetSide() const
{
    return RotatedBy(m_pChassis->GetOrientation(), D3DXVECTOR3(-1, 0, 0));
}

D3DXVECTOR3 AJeepDrive::GetUp() const
{
    return RotatedBy(m_pChassis->GetOrientation(), D3DXVECTOR3(0, 0, 1));
}

float AJeepDrive::GetWheelFriction(int k) const
{
    const int material = m_WheelMaterials[k];
    if (material == GetSurfaceMaterialCount())
        return 0.0f;
    return GetSurfaceFriction(material, kJeepGenericMaterial);
}

float AJeepDrive::GetMeanWheelFriction() const
{
    // Wheels in the air add 0 but still count in the divisor: half the wheels on friction 1 and
    // half off the ground give 0.5.
    float sum = 0.0f;
    for (int k = 0; k < kJeepWheelCount; ++k)
        sum += GetWheelFriction(k);
    return sum / kJeepWheelCount;
}

void AJeepDrive::UpdateGroundFlags()
{
    // Restarts the running mean that ShapeContact builds for each wheel. The old normals stay, but
    // GetGroundNormal skips them while their count is 0.
    for (int& count : m_WheelNormalCounts)
        count = 0;
    // Read before the mask below clears it, so that the contact state of the finished step
    // survives as the LAST flag.
    const bool chassisNow = HasFlag(JEEP_CHASSIS_GROUND_NOW);
    m_Flags &= ~(JEEP_CHASSIS_GROUND_NOW | JEEP_CHASSIS_GROUND_LAST | JEEP_TOUCHING_GROUND | JEEP_ON_WHEELS);
    if (chassisNow)
        m_Flags |= JEEP_CHASSIS_GROUND_LAST;
    auto touched = [](const APhysicsObject* o) { return o && o->HasFlag(PHYSICS_TOUCHED_LAST_STEP); };
    // A jeep made of a single object has no wheels to ask, so its chassis contact counts as
    // standing on wheels.
    if (m_ObjectCount == 1)
    {
        if (touched(m_pChassis))
            m_Flags |= JEEP_TOUCHING_GROUND | JEEP_ON_WHEELS;
    }
    else
    {
        if (touched(m_pChassis))
            m_Flags |= JEEP_TOUCHING_GROUND;
        int count = 0;
        for (int i = 1; i < m_ObjectCount; ++i)
            count += touched(m_pObjects[i]) ? 1 : 0;
        // A wheel that did not touch, or does not exist, loses its ground material and with it its
        // friction.
        for (int k = 0; k < kJeepWheelCount; ++k)
            if (!touched(m_pWheels[k]))
                m_WheelMaterials[k] = GetSurfaceMaterialCount();
        if (count >= 1)
            m_Flags |= JEEP_TOUCHING_GROUND;
        // One touching object besides the chassis only means ground contact; driving, steering and
        // jumping need two.
        if (count >= 2)
            m_Flags |= JEEP_ON_WHEELS;
    }
    // Applied last, because wheels touching something while the jeep is on its side or roof must
    // not count as driving contact.
    if (GetUp().z <= 0.0f)
        m_Flags &= ~JEEP_ON_WHEELS;
}

void AJeepDrive::ShapeContact(int own, const APhysicsObject* other, AContactInfo* info)
{
    dSurfaceParameters& surface = info->m_pContact->surface;
    // Only partners without a body count, and only if the surface is less than 45 degrees from
    // level. This is set for contacts of the wheels as well as of the chassis.
    if (!other->HasBody() && info->m_Normal.z > kJeepCos45)
        m_Flags |= JEEP_CHASSIS_GROUND_NOW;
    if (own == 0)
    {
        const D3DXVECTOR3 up = GetUp();
        const float d = Dot(up, info->m_Normal);
        float mu = 0.0f;
        // Contacts within 45 degrees of the jeep's own up direction hit its underside and slide
        // freely. Beyond that the weight w rises from 0 to 1. Lying on its side on level ground,
        // up.z and d are 0, so w is 0.5 and half the roof friction applies; flat on its roof it is
        // all of it.
        if (d < kJeepCos45)
        {
            const float w = d > -kJeepCos45 ? (kJeepCos45 - d) / 1.4142135f : 1.0f;
            mu = (1.0f - std::max(0.0f, up.z)) * w * Param(JEEP_MAIN_BODY_ROOF_FRICTION);
        }
        surface.mu = mu * GetSurfaceFriction(info->m_iOwnMaterial, info->m_iPartnerMaterial);
    }
    else
    {
        // Wheels get no friction from the contact itself: grip comes from ApplyTyreFriction and
        // ApplyDrive, which look up the material recorded below. Adding friction here would brake
        // the jeep a second time.
        surface.mu = 0;
        const int k = own - 1;
        if (k < kJeepWheelCount)
        {
            const int n = m_WheelNormalCounts[k];
            // Incremental mean: the second contact moves the stored normal half of the way to the
            // new one, the third a third of the way. The result is not unit length;
            // GetGroundNormal normalises the sum.
            m_WheelNormals[k] = n == 0 ? info->m_Normal
                                       : m_WheelNormals[k] + (info->m_Normal - m_WheelNormals[k]) / float(n + 1);
            m_WheelNormalCounts[k] = n + 1;
            m_WheelMaterials[k] = info->m_iPartnerMaterial;
        }
    }
    if (other->HasBody())
    {
        // ODE reads soft_erp and soft_cfm only when these mode bits are set. Friction against
        // moving bodies is capped with min, so it can be lowered here but not raised.
        surface.mode |= dContactSoftERP | dContactSoftCFM;
        surface.soft_erp = Param(JEEP_DYNAMIC_COLLISION_SOFT_ERP);
        surface.soft_cfm = Param(JEEP_DYNAMIC_COLLISION_SOFT_CFM);
        surface.mu = std::min<dReal>(surface.mu, Param(JEEP_DYNAMIC_COLLISION_MAX_MU));
        surface.mu2 = std::min<dReal>(surface.mu2, Param(JEEP_DYNAMIC_COLLISION_MAX_MU));
    }
}

void AJeepDrive::AdjustSphereContact(const D3DXVECTOR3& centre, const AJeepSphereAdjust& adjust, AContactInfo* info)
{
    const bool lowered = adjust.m_Mode == 2 || adjust.m_Mode == 3;
    const D3DXVECTOR3 toChassis = m_pChassis->GetPosition() - info->m_Position;
    // Modes 2 and 3 measure from a point below the sphere's centre, which makes the direction from
    // that point to the contact steeper.
    const D3DXVECTOR3 toCentre = centre - D3DXVECTOR3(0, 0, lowered ? adjust.m_Lower : 0.0f) - info->m_Position;
    const float aLength = Length(toChassis);
    const float bLength = Length(toCentre);
    // Neither vector could be normalised reliably, so the contact stays as it is.
    if (aLength < kJeepMinAdjustLength || bLength < kJeepMinAdjustLength)
        return;
    const D3DXVECTOR3 b = toCentre / bLength;
    if (adjust.m_Mode == 1 || adjust.m_Mode == 2)
    {
        // Modes 1 and 2 turn the horizontal part of the normal toward the chassis but keep its
        // length, so the normal stays unit. With the chassis straight along y, (0.6, 0, 0.8)
        // becomes (0, 0.6, 0.8).
        const float across = std::sqrt(toChassis.x * toChassis.x + toChassis.y * toChassis.y);
        if (across >= kJeepMinAdjustLength)
        {
            const D3DXVECTOR3& n = info->m_Normal;
            const float horizontal = std::sqrt(n.x * n.x + n.y * n.y);
            info->m_Normal.x = toChassis.x / across * horizontal;
            info->m_Normal.y = toChassis.y / across * horizontal;
        }
    }
    const bool second = adjust.m_Mode >= 1 && adjust.m_Mode <= 3;
    if (second)
    {
        info->m_SecondNormal = b;
        if (info->m_pExtension)
            info->m_pExtension->m_uMode |= PHYSICS_CONTACT_NORMAL2;
    }
    // With the contact right above or below the centre there is no horizontal way out, and the
    // push is skipped.
    const float awayLength = std::sqrt(b.x * b.x + b.y * b.y);
    if (awayLength >= kJeepMinAdjustLength)
    {
        const D3DXVECTOR3 away(-b.x / awayLength, -b.y / awayLength, 0.0f);
        const float speed = Length(m_pPhysics->GetLinearVelocity(m_pChassis));
        // Strongest when the jeep faces straight toward or away from the sphere and 0 when it is
        // side-on. Speed moves the strength from m_PushMin at rest to m_PushMax at m_PushSpeed.
        const float push = std::fabs(Dot(GetForward(), away)) *
                           MapRangeClamped(0.0f, adjust.m_PushSpeed, speed, adjust.m_PushMin, adjust.m_PushMax);
        m_pPhysics->AddForce(m_pChassis, away * push);
    }
    if (adjust.m_Mode == 3)
        info->m_Normal = -b;
}

void AJeepDrive::AdjustBoxContact(AContactInfo* info)
{
    const D3DXVECTOR3 toChassis = m_pChassis->GetPosition() - info->m_Position;
    const float length = Length(toChassis);
    if (length < kJeepMinAdjustLength)
        return;
    const D3DXVECTOR3 c = toChassis / length;
    const float d = Dot(c, info->m_Normal);
    if (d <= kJeepCos30)
        return;
    // The normal is left alone when 30 degrees or more from the direction to the chassis centre,
    // and turned fully onto it within 10. A cosine of 0.9254 lies halfway and gives g = 0.5, so
    // there is no jump at either end.
    const float g = d >= kJeepCos10 ? 1.0f : (d - kJeepCos30) / (kJeepCos10 - kJeepCos30);
    const D3DXVECTOR3 turned = info->m_Normal + (c - info->m_Normal) * g;
    // A mix of two unit vectors is shorter than 1, so it has to be normalised again.
    const float turnedLength = Length(turned);
    if (turnedLength < kJeepMinAdjustLength)
        return;
    info->m_Normal = turned / turnedLength;
    if (info->m_pExtension)
        info->m_pExtension->m_uMode |= PHYSICS_CONTACT_NORMAL2;
}

D3DXVECTOR3 AJeepDrive::GetGroundNormal() const
{
    D3DXVECTOR3 sum(0, 0, 0);
    for (int k = 0; k < kJeepWheelCount; ++k)
        if (m_WheelNormalCounts[k] != 0)
            sum += m_WheelNormals[k];
    const float length = Length(sum);
    // Without wheel contacts, or when their normals cancel out, the jeep's own up direction stands
    // in.
    return length > 0.01f ? sum / length : GetUp();
}

void AJeepDrive::ApplyEngines(float dt)
{
    for (int i = 0; i < m_pType->m_EngineCount; ++i)
    {
        // The type data decides how each engine works: through a hinge joint, by forces relative
        // to the chassis, or by a plain push along world axes. An index outside the jeep's objects
        // is skipped.
        const AUnitJeepControlTypeData::AEngine& engine = m_pType->m_Engines[i];
        if (engine.m_Object < 0 || engine.m_Object >= m_ObjectCount)
            continue;
        APhysicsObject* o = m_pObjects[engine.m_Object];
        if (engine.m_Joint >= 0)
            DriveEngineJoint(o, engine.m_Object, engine.m_Joint, dt);
        else if (m_pType->m_bMoveForceRelative)
        {
            // Resistance and tyre friction act in all states. Drive needs the wheels down and air
            // control needs no contact at all, so a jeep touching with a single wheel gets
            // neither.
            ApplyResistance(o);
            ApplyTyreFriction(o);
            if (HasFlag(JEEP_ON_WHEELS))
                ApplyDrive(o);
            else if (!HasFlag(JEEP_TOUCHING_GROUND))
                ApplyAirControl(o);
            // Also off its wheels, where it sets the motor's force to 0.
            ApplySteering(o, dt);
        }
        else
            ApplyDirectMove(o);
    }
}

void AJeepDrive::ApplyResistance(APhysicsObject* o)
{
    using R = AUnitJeepControlTypeData;
    // Each linear entry is followed by its angular one, which linear + 1 picks. The frozen set
    // applies only on wheels; in the air the air values stay in use.
    int linear = R::LINEAR_AIR;
    if (HasFlag(JEEP_ON_WHEELS))
        linear = HasFlag(JEEP_FROZEN) ? R::LINEAR_LOCK_MOVE : R::LINEAR_GROUND;
    const D3DXVECTOR3& k = m_pType->m_Resistance[linear];
    const D3DXVECTOR3& ka = m_pType->m_Resistance[linear + 1];
    const D3DXQUATERNION q = o->GetOrientation();
    const D3DXVECTOR3 axes[3] = {RotatedBy(q, D3DXVECTOR3(1, 0, 0)), RotatedBy(q, D3DXVECTOR3(0, 1, 0)),
                                 RotatedBy(q, D3DXVECTOR3(0, 0, 1))};
    const float kl[3] = {k.x, k.y, k.z};
    const float kw[3] = {ka.x, ka.y, ka.z};
    const D3DXVECTOR3 v = m_pPhysics->GetLinearVelocity(o);
    const D3DXVECTOR3 w = m_pPhysics->GetAngularVelocity(o);
    D3DXVECTOR3 force(0, 0, 0);
    D3DXVECTOR3 torque(0, 0, 0);
    // Damps each body axis by its own factor. With factors 4 and 1 for x and y, local speeds of 2
    // and 10 give forces of -8 and -10, so sideways motion can be held harder than rolling.
    for (int i = 0; i < 3; ++i)
    {
        force -= axes[i] * (kl[i] * Dot(v, axes[i]));
        torque -= axes[i] * (kw[i] * Dot(w, axes[i]));
    }
    m_pPhysics->AddForce(o, force);
    m_pPhysics->AddTorque(o, torque);
}

void AJeepDrive::ApplyTyreFriction(APhysicsObject* o)
{
    const D3DXVECTOR3 v = m_pPhysics->GetLinearVelocity(o);
    const D3DXVECTOR3 side = GetSide();
    const float vS = Dot(v, side);
    // Fast rolling hides some of the sideways speed: 3 sideways, 20 forward and a factor of 0.1
    // leave a slip of 1. A negative slip is clamped to 0 below, so the friction never pushes the
    // jeep further sideways.
    const float slip = std::fabs(vS) - std::fabs(Dot(v, GetForward())) * Param(JEEP_TYRE_FRICTION_SLIP_FACTOR);
    for (int k = 0; k < kJeepWheelCount; ++k)
    {
        if (!m_pWheels[k])
            continue;
        const float f = GetWheelFriction(k);
        const float size = Clamp(f * Param(JEEP_TYRE_FRICTION_FORCE_RATE) * slip, 0.0f,
                                 f * Param(JEEP_TYRE_FRICTION_MAX_FORCE));
        m_pPhysics->AddForce(o, side * (-size * Sign(vS)));
    }
}

void AJeepDrive::ApplyDrive(APhysicsObject* o)
{
    const D3DXVECTOR3 forward = GetForward();
    const float vF = Dot(m_pPhysics->GetLinearVelocity(o), forward);
    // Holding the turn-over control releases the throttle, so the engine does not work against the
    // righting torque.
    float t = m_bTurnOverHeld ? 0.0f : m_Throttle;
    float size;
    if (std::fabs(t) < kIdleThrottle)
    {
        // Coasting: t becomes the opposite of the forward speed, so the idle force brakes. Under a
        // speed of 1 it shrinks with the speed and settles instead of swinging back and forth.
        // Super speed coasts without this brake.
        size = m_bSuperSpeed ? 0.0f : Param(JEEP_IDLE_MOVE_FORCE);
        t = Clamp(-vF, -1.0f, 1.0f);
    }
    else if (Sign(t) == Sign(vF))
    {
        if (t > 0.0f)
        {
            // The force moves from its initial to its final value with speed: 100 and 40 with a
            // final speed of 20 give 70 at speed 10.
            const float e = Clamp(JeepSafeRatio(vF, Param(JEEP_FORWARD_FINAL_MOVE_FORCE_SPEED)), 0.0f, 1.0f);
            const float g = Param(JEEP_FORWARD_INITIAL_MOVE_FORCE) +
                            (Param(JEEP_FORWARD_FINAL_MOVE_FORCE) - Param(JEEP_FORWARD_INITIAL_MOVE_FORCE)) * e;
            // Super speed swaps the fade toward the speed cap for a boost, so the cap does not
            // limit it.
            size = m_bSuperSpeed ? g * Param(JEEP_SUPER_SPEED_BOOST)
                                 : g * JeepRampDown(Param(JEEP_FORWARD_MIN_SPEED_CAP),
                                                    Param(JEEP_FORWARD_MAX_SPEED_CAP), vF);
        }
        else
        {
            const float x = Clamp(JeepSafeRatio(-vF, Param(JEEP_BACKWARD_FINAL_MOVE_FORCE_SPEED)), 0.0f, 1.0f);
            const float g = Param(JEEP_BACKWARD_INITIAL_MOVE_FORCE) +
                            (Param(JEEP_BACKWARD_FINAL_MOVE_FORCE) - Param(JEEP_BACKWARD_INITIAL_MOVE_FORCE)) * x;
            size = g * JeepRampDown(Param(JEEP_BACKWARD_MIN_SPEED_CAP), Param(JEEP_BACKWARD_MAX_SPEED_CAP), -vF);
        }
    }
    else
    {
        // Throttle against the motion brakes. The fourth power drops quickly with steering: at
        // half steer it is 0.0625, already close to the pure turn brake force.
        const float g = 1.0f - std::fabs(m_Steer);
        size = Param(JEEP_TURN_BRAKE_MOVE_FORCE) +
               (Param(JEEP_STOP_BRAKE_MOVE_FORCE) - Param(JEEP_TURN_BRAKE_MOVE_FORCE)) * (g * g * g * g);
    }
    const float grip = std::min(1.0f, GetMeanWheelFriction() + kGripBonus);
    // Only the horizontal part of forward is used, without normalising it, so the drive weakens on
    // slopes: a nose 60 degrees up leaves half the force.
    m_pPhysics->AddForce(o, D3DXVECTOR3(forward.x, forward.y, 0.0f) * (grip * size * t));
}

void AJeepDrive::ApplySteering(APhysicsObject* o, float dt)
{
    const float s = m_Steer;
    const float vF = Dot(m_pPhysics->GetLinearVelocity(o), GetForward());
    // Collects how long one direction is held; a change of side or a released stick starts over.
    // Time counts in full at full throttle and at 0.3 without, so the full extra turn takes 2
    // seconds or about 6.7.
    if (std::fabs(s) > kSteerHoldThreshold)
    {
        if (Sign(s) == m_SteerSign)
            m_SteerHoldTime += dt * (0.3f + 0.7f * std::fabs(m_Throttle));
        else
        {
            m_SteerSign = Sign(s);
            m_SteerHoldTime = 0.0f;
        }
    }
    else
    {
        m_SteerSign = 0.0f;
        m_SteerHoldTime = 0.0f;
    }
    // Off the wheels the motor has no force, which leaves the jeep free to spin in the air.
    float fmax = HasFlag(JEEP_ON_WHEELS)
                     ? Param(JEEP_IDLE_TURN_FORCE) + std::fabs(s) * (Param(JEEP_TURN_FORCE) - Param(JEEP_IDLE_TURN_FORCE))
                     : 0.0f;
    float vel;
    if (std::fabs(s) > kSteerThreshold)
    {
        const float e = Clamp((m_SteerHoldTime - kExtraTurnStart) / (kExtraTurnFull - kExtraTurnStart), 0.0f, 1.0f);
        float spd = vF;
        const float rateMax = Param(JEEP_TURN_RATE_MAX_SPEED);
        // Speed above the limit counts only in part: a limit of 20 and a scale of 0.5 turn 30 into
        // 25, which tames steering at high speed.
        if (spd >= rateMax)
            spd = rateMax + (spd - rateMax) * Param(JEEP_TURN_RATE_HIGH_SPEED_SCALEDOWN);
        // Only standing or moving forward: the added speed lets a long held turn go on even when
        // the jeep is slow.
        if (spd >= -0.01f)
            spd += e * Param(JEEP_EXTRA_TURN_ADD);
        const float multMax = Param(JEEP_EXTRA_TURN_MULT_MAX_SPEED);
        const float c = Clamp(spd, -multMax, multMax);
        const float rate =
            Param(JEEP_NORMAL_TURN_RATE) + (Param(JEEP_EXTRA_TURN_RATE) - Param(JEEP_NORMAL_TURN_RATE)) * e;
        // The rate follows the signed speed, so the same steering turns the other way in reverse.
        // When not steering, the motor speed instead follows the angle between smoothed and
        // present heading, and dies out as Update lets the smoothed one catch up.
        vel = (spd + Param(JEEP_EXTRA_TURN_MULT) * c) * rate * -s;
    }
    else
        vel = Clamp(Dot(GetUp(), Cross(m_SmoothedForward, GetForward())), -1.0f, 1.0f);
    // Turning depends on grip: with all wheels on a material of friction 0 the motor has no force.
    fmax *= GetMeanWheelFriction();
    if (m_bComputerDriver)
        fmax *= kComputerSteerFactor;
    m_pPhysics->SetJointParam(m_SteeringMotor, 2, PHYSICS_PARAM_FMAX, fmax);
    m_pPhysics->SetJointParam(m_SteeringMotor, 2, PHYSICS_PARAM_VEL, vel);
}

void AJeepDrive::ApplyAirControl(APhysicsObject* o)
{
    float lo = Param(JEEP_AIR_CONTROL_MIN_SPEED);
    float hi = Param(JEEP_AIR_CONTROL_MAX_SPEED);
    bool power = HasFlag(JEEP_SUPER_FLIGHT);
    if (g_CheatAirControl)
    {
        // A lower bound under 0 lets a motionless jeep pass the speed test.
        lo = -0.1f;
        hi = 0.0f;
        power = true;
    }
    const D3DXVECTOR3 v = m_pPhysics->GetLinearVelocity(o);
    const float speed = Length(v);
    if (speed < lo)
        return;
    const float r = power ? Param(JEEP_AIR_CONTROL_SUPER_JUMP_POWER) : 1.0f;
    const float f = std::min(1.0f, JeepSafeRatio(speed - lo, hi - lo));
    const D3DXVECTOR3 forward = GetForward();
    const D3DXVECTOR3 side = GetSide();
    const D3DXVECTOR3 up = GetUp();
    const float along = speed > 0.0f ? std::fabs(Dot(forward, v) / speed) : 0.0f;
    // Control needs flight along the jeep's own axis with its top up: flying sideways or upside
    // down gives 0. The cheat uses a fixed factor instead.
    const float u = g_CheatAirControl ? kCheatAirFactor : f * along * std::max(0.0f, up.z);
    if (u <= 0.0f)
        return;
    const float s = m_Steer;
    const float t = m_Throttle;
    const float l = t > 0.0f ? Param(JEEP_AIR_CONTROL_FORWARD_SPEED) : Param(JEEP_AIR_CONTROL_BACKWARD_SPEED);
    const float m = std::fabs(s) * std::fabs(t);
    // m is 1 only with both sticks at full, and n then reaches the strafe amount; with either
    // stick released n stays 1.
    const float n = 1.0f + (Param(JEEP_AIR_CONTROL_STRAFE_SLIDE_AMOUNT) - 1.0f) * m;
    const float slide = r * Param(JEEP_AIR_CONTROL_SLIDE_SPEED) * n * s;
    const float thrust = l * r * n * t;
    const D3DXVECTOR3 push = (side * slide + forward * thrust) * u;
    // The same velocity change goes to each object, so chassis and wheels move together and their
    // joints are not pulled apart.
    for (int i = 0; i < m_ObjectCount; ++i)
        if (m_pObjects[i])
            m_pPhysics->SetLinearVelocity(m_pObjects[i], m_pPhysics->GetLinearVelocity(m_pObjects[i]) + push);
    m_pPhysics->AddTorque(o, up * -(Sign(s) * r * Param(JEEP_AIR_CONTROL_TURN_FORCE) * m * u));
}

void AJeepDrive::ApplyAirstreamTurn()
{
    const float speed = Length(m_Velocity);
    if (speed < 0.01f)
        return;
    const D3DXVECTOR3 d = m_Velocity / speed;
    const D3DXVECTOR3 side = GetSide();
    const D3DXVECTOR3 forward = GetForward();
    // side x (d x side) is the flight direction without its sideways part, so only pitch is
    // corrected.
    const D3DXVECTOR3 p = Cross(side, Cross(d, side));
    const float pl = Length(p);
    if (pl <= 0.01f)
        return;
    // Acts only on a nose that points lower than the flight path, where the torque about the side
    // axis raises it. A higher nose is left alone.
    if (!(forward.z < p.z / pl))
        return;
    float m = Dot(forward, p);
    // Without sideways drift pl is 1 and the left side is the cosine of the angle between nose and
    // flight path, so the torque is scaled within the angle limit.
    if (m * pl >= std::cos(Param(JEEP_AIRSTREAM_TURN_ANGLE_LIMIT) * kPi / 180.0f))
        m *= Param(JEEP_AIRSTREAM_TURN_ANGLE_SCALEDOWN);
    m_pPhysics->AddTorque(m_pChassis, side * (m * Param(JEEP_AIRSTREAM_TURN_FORCE)));
}

void AJeepDrive::ApplyStability()
{
    // In the air the levelling falls from full to a quarter during the first second after a jump,
    // then stays there, leaving room for tumbling.
    const float a = HasFlag(JEEP_ON_WHEELS) ? 1.0f : JeepRampDown(0.0f, 1.0f, m_TimeSinceJump);
    const float k = 0.25f + 0.75f * a;
    const D3DXVECTOR3 up = GetUp();
    if (up.z <= 0.0f)
        return;
    const D3DXVECTOR3 forward = GetForward();
    const D3DXVECTOR3 side = GetSide();
    const float torque = Param(JEEP_STABILITY_TORQUE) * k;
    // Rolls the higher side down and pitches a raised nose down. Both parts vanish when the jeep
    // is level.
    m_pPhysics->AddTorque(m_pChassis, forward * (side.z * torque) + side * (-forward.z * torque));
    // Presses the jeep down along its own up axis with the square of its speed, which keeps it on
    // the track when fast. The up.z factor weakens this as it leans.
    m_pPhysics->AddForce(m_pChassis, up * (-up.z * Param(JEEP_AIR_SUCK_FORCE) * Dot(m_Velocity, m_Velocity)));
}

void AJeepDrive::ApplyTurnOver()
{
    const float h = Dot(m_Velocity, m_Velocity);
    const float maxSq = Param(JEEP_TURN_OVER_MAX_SPEED_SQ);
    const float reduction = Param(JEEP_TURN_OVER_HIGH_SPEED_REDUCTION);
    // Fast jeeps right themselves more weakly, down to the reduction factor at the speed limit.
    // Holding the control from 0.5 to 3 seconds removes that penalty: w = 0.4 held for 1.75
    // seconds gives 0.4 + 0.6 * 0.5 = 0.7.
    const float w = h >= maxSq ? reduction : 1.0f + (reduction - 1.0f) * JeepSafeRatio(h, maxSq);
    const float ramp = Clamp((m_TurnOverHoldTime - kTurnOverRampStart) / (kTurnOverRampEnd - kTurnOverRampStart),
                             0.0f, 1.0f);
    const float scale = w + (1.0f - w) * ramp;
    const D3DXVECTOR3 up = GetUp();
    // 0 when upright and 1 from lying on its side onward. Squared, a lean with up.z = 0.5 gets a
    // quarter of the torque, so the jeep does not overshoot when nearly upright.
    const float lift = 1.0f - std::max(0.0f, up.z);
    const float tilt = lift * lift;
    const D3DXVECTOR3 forward = GetForward();
    const D3DXVECTOR3 side = GetSide();
    D3DXVECTOR3 axis = forward;
    // With the nose pointing steeply up or down a roll about the forward axis cannot right the
    // jeep, so the axis shifts toward the side axis and the torque pitches it instead.
    if (std::fabs(forward.z) > kJeepCos45)
        axis = forward + (side - forward) * ((std::fabs(forward.z) - kJeepCos45) / (1.0f - kJeepCos45));
    // Picks the roll that lowers the higher side. Lying exactly on its roof neither side is
    // higher, and 1 chooses one so the torque is not lost.
    const float q = side.z == 0.0f ? 1.0f : Sign(side.z);
    m_pPhysics->AddTorque(m_pChassis, axis * (q * Param(JEEP_TURN_OVER_TORQUE) * tilt * scale));
    m_pPhysics->AddForce(m_pChassis, D3DXVECTOR3(0, 0, Param(JEEP_TURN_OVER_UP_FORCE) * tilt * scale));
}

void AJeepDrive::DriveEngineJoint(APhysicsObject* o, int objectIndex, int jointIndex, float dt)
{
    dJointID joint = m_pPhysics->GetBodyJoint(o, jointIndex);
    if (!joint || dJointIsSlider2(joint) || dJointGetType(joint) != dJointTypeHinge2)
        return;
    const float t = m_Throttle;
    const float target = t * (t < 0.0f ? Param(JEEP_MAX_REVERSE_SPEED) : Param(JEEP_MAX_SPEED));
    m_pPhysics->SetJointParam(joint, 1, PHYSICS_PARAM_VEL,
                              -Clamp(target, -Param(JEEP_SPEED_DEC) * dt, Param(JEEP_SPEED_ACC) * dt));
    const float s = m_Steer;
    // Objects from index 3 on steer opposite to those before them.
    float a = objectIndex >= 3 ? -s : s;
    const bool rightSide = objectIndex == 2 || objectIndex == 4;
    // On one side, chosen by the steering sign, the angle shrinks to that of a circle wider by
    // kTrack, so both wheels turn about a common centre. For 0.5 rad: 2.5 / tan = 4.58, plus 1.7
    // is 6.28, and the angle becomes 0.379. The epsilon keeps tan(0) out of the divisor.
    if (((s >= 0.0f && rightSide) || (s < 0.0f && !rightSide)) && std::fabs(a) > 1.1920929e-7f)
        a = Sign(a) * std::atan(kWheelBase / (kWheelBase / std::tan(std::fabs(a)) + kTrack));
    // Steers by speed in proportion to the angle error: 0.05 rad off gives half of the turn
    // parameter, 0.1 or more all of it.
    const float error = Clamp(a - m_pPhysics->GetJointAngle(joint, 0), -kSteerErrorBound, kSteerErrorBound);
    m_pPhysics->SetJointParam(joint, 0, PHYSICS_PARAM_VEL, error * kSteerErrorGain * Param(JEEP_TURN_ACC));
}

void AJeepDrive::ApplyDirectMove(APhysicsObject* o)
{
    m_pPhysics->AddForce(o, D3DXVECTOR3(m_Steer, m_Throttle, 0.0f) * Param(JEEP_FORWARD_INITIAL_MOVE_FORCE));
}

GIMBREL_REGISTER_CREATABLE(ASVUnitJeepController, ASVUnitController)

ASVUnitController* AUnitJeepControlTypeData::CreateServerController() const
{
    return new ASVUnitJeepController;
}

void ASVUnitJeepController::Init()
{
    ASVUnitControllable* owner = GetOwner();
    if (!owner || !g_pPhysicsManager)
        return;
    AUnitType* type = owner->GetType();
    m_Drive.m_pType = type ? type->GetTypeData<AUnitJeepControlTypeData>() : nullptr;
    m_Drive.m_pPhysics = g_pPhysicsManager;
    // The drive points into this fixed array, so further objects of the unit are ignored.
    const int count = std::min(owner->GetPhysicsObjectCount(), int(std::size(m_pObjectStore)));
    for (int i = 0; i < count; ++i)
        m_pObjectStore[i] = owner->GetPhysicsObject(i);
    m_Drive.m_pObjects = m_pObjectStore;
    m_Drive.m_ObjectCount = count;
    m_Drive.m_pChassis = count > 0 ? m_pObjectStore[0] : nullptr;
    for (int k = 0; k < kJeepWheelCount; ++k)
        m_Drive.m_pWheels[k] = k + 1 < count ? m_pObjectStore[k + 1] : nullptr;
    // A null m_pType marks the drive as unusable: Update and OnContact test it before touching the
    // chassis.
    if (!m_Drive.m_pType || !m_Drive.m_pChassis || !m_Drive.m_pChassis->HasBody())
    {
        m_Drive.m_pType = nullptr;
        return;
    }
    const D3DXVECTOR3 up = m_Drive.GetUp();
    for (int k = 0; k < kJeepWheelCount; ++k)
    {
        m_Drive.m_WheelNormals[k] = up;
        m_Drive.m_WheelNormalCounts[k] = 0;
    }
    // Starting from the present heading keeps the averaged one from swinging in from elsewhere
    // during the first steps.
    m_Drive.m_SmoothedForward = m_Drive.GetForward();
    // AMotor axes are given in world coordinates: the chassis' own axes.
    const D3DXQUATERNION q = m_Drive.m_pChassis->GetOrientation();
    APhysicsJointData data;
    data.m_Axis1 = RotatedBy(q, D3DXVECTOR3(1, 0, 0));
    data.m_Axis2 = RotatedBy(q, D3DXVECTOR3(0, 1, 0));
    data.m_Axis3 = RotatedBy(q, D3DXVECTOR3(0, 0, 1));
    // The motor stays limp until ApplySteering gives it a force.
    for (auto& axis : data.m_Params)
        axis[PHYSICS_PARAM_FMAX] = 0.0f;
    m_Drive.m_SteeringMotor = g_pPhysicsManager->CreateJoint(PHYSICS_JOINT_AMOTOR, m_Drive.m_pChassis, nullptr, data);
}

uint32_t ASVUnitJeepController::ControlBits() const
{
    const ASVUnitControllable* owner = GetOwner();
    // Leaves out bits already acted on, so one control record triggers a jump or shot once even if
    // it stays in force for many steps.
    return owner ? owner->GetControl().m_Flags & ~m_ConsumedBits : 0;
}

bool ASVUnitJeepController::IsOverturned()
{
    return m_Drive.m_pChassis && m_Drive.GetUp().z < kJeepCos45;
}

void ASVUnitJeepController::Update(float dt)
{
    ASVUnitControllable* owner = GetOwner();
    if (!owner || !m_Drive.m_pType)
        return;
    // A fresh record brings its bits back.
    const float sinceControl = owner->GetTimeSinceControl();
    // The time since the last record grows until a new one arrives, so a smaller value, or 0,
    // means a fresh one.
    if (sinceControl < m_LastControlTime || sinceControl == 0.0f)
        m_ConsumedBits = 0;
    m_LastControlTime = sinceControl;

    // The jump flag lasts from one Update to the next, which is the span in which WriteGhost can
    // report it.
    m_Drive.m_Flags &= ~JEEP_JUMPED;
    m_JumpCooldown = std::max(0.0f, m_JumpCooldown - dt);

    APlayerInfo* player = owner->GetPlayerInfo();
    APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
    bool powerFlight = false;
    bool strong = false;
    m_Drive.m_bSuperSpeed = false;
    if (race)
    {
        const int kind = race->GetPowerUpKind();
        // Read before the tick below, so the step in which the time runs out still has the effect.
        const bool running = race->GetPowerUpTime() > 0.0f;
        if (kind == POWERUP_SUPERSPEED && running)
        {
            race->TickPowerUp(dt);
            m_Drive.m_bSuperSpeed = true;
        }
        else if (kind == POWERUP_SUPERJUMP || kind == POWERUP_FREEZECLOCK)
        {
            race->TickPowerUp(dt);
            powerFlight = running;
        }
        else if (kind == POWERUP_SUPERSTRENGTH && running)
        {
            race->TickPowerUp(dt);
            strong = true;
        }
    }

    const APlayerControl& control = owner->GetControl();
    // Steering and throttle need kSteerTime from 0 to full and twice that from one end to the
    // other. Held controls skip this and drop to 0 at once.
    const float step = dt / kSteerTime;
    auto toward = [step](float value, float target) {
        return value < target ? std::min(target, value + step) : std::max(target, value - step);
    };
    m_Drive.m_Steer = toward(m_Drive.m_Steer, std::clamp(control.m_AxisX, -1.0f, 1.0f));
    m_Drive.m_Throttle = toward(m_Drive.m_Throttle, std::clamp(control.m_AxisY, -1.0f, 1.0f));
    if (ASVUnitControllable::AreControlsHeld())
    {
        m_Drive.m_Flags |= JEEP_FROZEN;
        m_Drive.m_Steer = 0.0f;
        m_Drive.m_Throttle = 0.0f;
    }
    else
        m_Drive.m_Flags &= ~JEEP_FROZEN;

    for (int i = 0; i < m_Drive.m_ObjectCount; ++i)
        if (m_pObjectStore[i])
            m_pObjectStore[i]->SetStrengthClass(strong ? 2 : 0);

    // A period of 0 gives a blend of 1, so the averaged heading then follows the real one
    // directly.
    const float period = m_Drive.Param(JEEP_AVERAGE_FORWARD_PERIOD);
    const float blend = std::min(1.0f, JeepSafeRatio(dt, period));
    m_Drive.m_SmoothedForward += (m_Drive.GetForward() - m_Drive.m_SmoothedForward) * blend;

    // Must run before the jump test and the forces, which all depend on these flags.
    m_Drive.UpdateGroundFlags();

    m_MissileCooldown -= dt;
    if (m_MissileCooldown <= 0.0f)
    {
        m_MissileCooldown = 0.0f;
        if (ControlBits() & PLAYER_CONTROL_FIRE)
        {
            // Used up even when nothing fires; without a player nothing does.
            Consume(PLAYER_CONTROL_FIRE);
            // -1 stands for no race info. A power-up matching the missile kind, or a cheat, is
            // needed to fire.
            const int kind = race ? race->GetPowerUpKind() : -1;
            if (race && (kind == POWERUP_HOMINGMISSILE || g_CheatHomingMissiles))
            {
                m_MissileCooldown = kHomingMissileCooldown;
                FireMissile(true);
            }
            else if (race && (kind == POWERUP_DUMBMISSILE || g_CheatDumbMissiles))
            {
                m_MissileCooldown = kDumbMissileCooldown;
                FireMissile(false);
            }
        }
    }

    m_TimeOnWheels = m_Drive.HasFlag(JEEP_ON_WHEELS) ? m_TimeOnWheels + dt : 0.0f;
    m_Drive.m_TimeSinceJump += dt;
    // Landing ends super flight, except while the power-up's time is still running.
    if (!powerFlight && m_Drive.HasFlag(JEEP_TOUCHING_GROUND))
        m_Drive.m_Flags &= ~JEEP_SUPER_FLIGHT;
    m_Drive.m_Velocity = owner->GetVelocity();
    m_Drive.m_bTurnOverHeld = (ControlBits() & PLAYER_CONTROL_TURN_OVER) != 0;
    m_Drive.m_bComputerDriver = owner->GetAI() != nullptr;
    ApplyForces(dt);
}

void ASVUnitJeepController::ApplyForces(float dt)
{
    m_Drive.ApplyAirstreamTurn();
    m_Drive.ApplyStability();
    // A jump needs the wheels down for longer than kJumpWheelTime, so a brief touch after landing
    // is not enough.
    if (m_Drive.HasFlag(JEEP_ON_WHEELS) && m_TimeOnWheels > kJumpWheelTime && (ControlBits() & PLAYER_CONTROL_JUMP) &&
        m_JumpCooldown == 0.0f)
    {
        m_JumpCooldown = kJumpCooldown;
        APlayerInfo* player = GetOwner()->GetPlayerInfo();
        APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
        const int kind = race ? race->GetPowerUpKind() : -1;
        if (kind == POWERUP_SUPERJUMP)
        {
            // A super jump starts only when none is running; until then the request stays
            // unconsumed. UsePowerUp receives the time that keeps Update's flight state alive.
            if (race->GetPowerUpTime() == 0.0f)
            {
                race->UsePowerUp(1, kSuperJumpTime);
                Jump(true);
            }
        }
        else if (!((kind == POWERUP_HOMINGMISSILE || kind == POWERUP_DUMBMISSILE) && race->GetPowerUpTime() != 0.0f))
            Jump(false);
    }
    // Letting go or losing contact resets the hold time, and the next attempt begins with the high
    // speed penalty again.
    if (m_Drive.HasFlag(JEEP_TOUCHING_GROUND) && (ControlBits() & PLAYER_CONTROL_TURN_OVER))
    {
        m_Drive.m_TurnOverHoldTime += dt;
        m_Drive.ApplyTurnOver();
    }
    else
        m_Drive.m_TurnOverHoldTime = 0.0f;
    m_Drive.ApplyEngines(dt);
}

void ASVUnitJeepController::Jump(bool super)
{
    float impulse = m_Drive.Param(super ? JEEP_POWER_UP_SUPER_JUMP_IMPULSE : JEEP_JUMP_IMPULSE);
    if (g_CheatMegaJump)
        impulse = 4.0f * m_Drive.Param(JEEP_POWER_UP_SUPER_JUMP_IMPULSE);
    // A force acts for one step, so multiplying by the step rate delivers the whole impulse: 500
    // at 100 steps per second is a force of 50000 for 0.01 seconds.
    m_Drive.m_pPhysics->AddForce(m_Drive.m_pChassis, m_Drive.GetUp() * (impulse * m_Drive.m_pPhysics->GetStepRate()));
    Consume(PLAYER_CONTROL_JUMP);
    if (super)
        m_Drive.m_Flags |= JEEP_SUPER_FLIGHT;
    else
        m_Drive.m_Flags &= ~JEEP_SUPER_FLIGHT;
    // Restarts the fade of the levelling torque in ApplyStability.
    m_Drive.m_TimeSinceJump = 0.0f;
    m_Drive.m_Flags |= JEEP_JUMPED;
}

AUnit* ASVUnitJeepController::FireMissile(bool homing)
{
    ASVUnitControllable* owner = GetOwner();
    APlayerInfo* player = owner ? owner->GetPlayerInfo() : nullptr;
    APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
    const ABoundingSphere* sphere = owner ? owner->GetPosition() : nullptr;
    if (!race || !sphere || !m_Drive.m_pChassis)
        return nullptr;
    race->UsePowerUp(1, 0.0f);
    AUnitCreateData_Target data;
    // Two radii above the centre puts the missile's starting point outside the jeep's own bounding
    // sphere.
    data.m_Position = sphere->Centre + m_Drive.GetUp() * (2.0f * sphere->Radius);
    data.m_Rotation = m_Drive.m_pChassis->GetOrientation();
    data.m_pStartSection = owner->GetSection();
    data.m_Shooter = owner->GetId();
    const char* name = homing ? "hmissile" : "dmissile";
    AUnitType* type = g_pUnitTypeManager ? g_pUnitTypeManager->FindType(name) : nullptr;
    if (!type || !g_pServerUnitManager)
    {
        LogWarning("No missile type '%s' to fire\n", name);
        return nullptr;
    }
    return g_pServerUnitManager->CreateUnit(type, &data);
}

bool ASVUnitJeepController::OnContact(APhysicsObject* own, APhysicsObject* other, AContactInfo* info, bool* accept)
{
    if (accept)
        *accept = true;
    if (!m_Drive.m_pType || !own || !other || !info || !info->m_pContact)
        return true;
    for (int i = 0; i < m_Drive.m_ObjectCount; ++i)
        if (m_pObjectStore[i] == own)
        {
            // Goes first because it judges friction by the original normal, which
            // AdjustChassisContact may turn. The index tells it chassis (0) from wheels (1 and
            // up).
            m_Drive.ShapeContact(i, other, info);
            if (i == 0)
                AdjustChassisContact(other, info);
            break;
        }
    return true;
}

void ASVUnitJeepController::AdjustChassisContact(const APhysicsObject* other, AContactInfo* info)
{
    APhysicsManager* physics = m_Drive.m_pPhysics;
    if (!physics || !physics->IsBox(m_Drive.m_pChassis))
        return;
    // Contacts with units of players keep their normal; the static world and other units go on to
    // be adjusted.
    AUnit* unit = FindUnit(other->GetOwner());
    if (unit && unit->IsPlayerOwned())
        return;
    if (physics->IsBox(other))
    {
        m_Drive.AdjustBoxContact(info);
        return;
    }
    if (!physics->IsSphere(other))
        return;
    AJeepSphereAdjust adjust;
    AUnitType* type = unit ? unit->GetType() : nullptr;
    const int count = unit ? unit->GetPhysicsObjectCount() : 0;
    // The physics type data is stored in the order of the unit's objects, so the index of the
    // touched object selects its settings. Without a match the defaults of AJeepSphereAdjust
    // apply.
    for (int i = 0; type && i < count; ++i)
        if (unit->GetPhysicsObject(i) == other)
        {
            if (const AUnitPhysicsTypeData* data = i < type->CountTypeData<AUnitPhysicsTypeData>()
                                                       ? type->GetTypeData<AUnitPhysicsTypeData>(i)
                                                       : nullptr)
            {
                adjust.m_Mode = data->m_CollisionAdjust;
                adjust.m_Lower = data->m_CollisionAdjustData;
                adjust.m_PushMin = data->m_CollisionAdjustPushMin;
                adjust.m_PushMax = data->m_CollisionAdjustPushMax;
                adjust.m_PushSpeed = data->m_CollisionAdjustPushSpeed;
            }
            break;
        }
    m_Drive.AdjustSphereContact(other->GetPosition(), adjust, info);
}

float ASVUnitJeepController::GetWheelCompression(int k) const
{
    const APhysicsObject* wheel = m_Drive.m_pWheels[k];
    ASVUnitControllable* owner = GetOwner();
    AUnitType* type = owner ? owner->GetType() : nullptr;
    const AUnitModelTypeData* model = type ? type->GetTypeData<AUnitModelTypeData>() : nullptr;
    if (!wheel || !m_Drive.m_pChassis || !model || k + 1 >= model->m_ModelCount)
        return 0.0f;
    const D3DXQUATERNION q = m_Drive.m_pChassis->GetOrientation();
    const D3DXVECTOR3 anchor = m_Drive.m_pChassis->GetPosition() + RotatedBy(q, model->m_Models[k + 1].m_Offset);
    const D3DXVECTOR3 offset = wheel->GetPosition() - anchor;
    // Measured along the jeep's up axis from the wheel's rest position: a wheel hanging 0.2 below
    // it gives 0.2, one pushed 0.1 above it gives -0.1.
    return -Dot(offset, m_Drive.GetUp());
}

void ASVUnitJeepController::WriteGhost(ANetworkBitStream& stream, int player, bool full)
{
    // The order of the writes is the packet's layout, so a change here needs the same change in
    // the reader. Seats go out only in full packets.
    if (full)
    {
        for (const AUnitId& seat : m_Seats)
            WriteUnitRefById(stream, player, seat);
        m_bGhostDirty = false;
    }
    const uint32_t f = m_Drive.m_Flags;
    stream.WriteUInt8((f & JEEP_ON_WHEELS ? 1u : 0u) | (f & JEEP_TOUCHING_GROUND ? 2u : 0u) |
                      (f & JEEP_JUMPED ? 4u : 0u));
    for (int k = 0; k < kJeepWheelCount; ++k)
    {
        // A missing wheel still writes its fields, with compression 0, no touch and the "no
        // ground" material, so the packet keeps its shape.
        const APhysicsObject* wheel = m_Drive.m_pWheels[k];
        stream.WriteFloat7WithFlag(GetWheelCompression(k), -kCompressionRange, kCompressionRange,
                                   wheel && wheel->HasFlag(PHYSICS_TOUCHED_LAST_STEP));
        stream.WriteUInt8(uint32_t(wheel ? m_Drive.m_WheelMaterials[k] : GetSurfaceMaterialCount()));
    }
    stream.WriteFloat8(m_Drive.m_Throttle, -1.0f, 1.0f);
    stream.WriteFloat8(m_Drive.m_Steer, -1.0f, 1.0f);
}

bool ASVUnitJeepController::HasFreeSeat()
{
    // Seats hold ids, and one that no longer resolves to a unit counts as free.
    return !FindUnit(m_Seats[0]) || !FindUnit(m_Seats[1]);
}

bool ASVUnitJeepController::HasPassenger(AUnit* unit)
{
    return unit && (FindUnit(m_Seats[0]) == unit || FindUnit(m_Seats[1]) == unit);
}

int ASVUnitJeepController::AddPassenger(AUnit* unit)
{
    for (int i = 0; i < 2; ++i)
        if (!FindUnit(m_Seats[i]))
        {
            m_Seats[i] = unit ? unit->GetId() : AUnitId();
            return i;
        }
    // 0 is also the index of the first seat, so the result alone does not show that both were
    // taken; HasFreeSeat tells that beforehand.
    return 0;
}

int ASVUnitJeepController::RemovePassenger(AUnit* unit)
{
    for (int i = 0; i < 2; ++i)
        if (unit && FindUnit(m_Seats[i]) == unit)
        {
            m_Seats[i] = AUnitId();
            return i;
        }
    return 0;
}

void ASVUnitJeepController::OnSpecialMaterial(int kind)
{
    // On this material the cooldown is raised to at least kJumpCooldown on each call. ApplyForces
    // jumps only at exactly 0, so the jeep cannot jump while calls keep coming, and a longer
    // cooldown is never shortened.
    constexpr int kSticky = 10;
    if (kind == kSticky)
        m_JumpCooldown = std::max(m_JumpCooldown, kJumpCooldown);
}
