// The client half of a jeep: wheel models, the engine, skid and jump sounds.
#include <algorithm>
#include <cmath>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Random.h"
#include "Network/NetworkBitStream.h"
#include "Physics/PhysicsNames.h"
#include "Player/PlayerManager.h"
#include "Root/SystemManager.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitGhostHelper.h"
#include "Unit/UnitJeep.h"
#include "Unit/UnitType.h"

GIMBREL_REGISTER_CREATABLE(ACLUnitJeepController, ACLUnitController)

ACLUnitController* AUnitJeepControlTypeData::CreateClientController() const
{
    return new ACLUnitJeepController;
}

namespace
{
constexpr float kTwoPi = 2.0f * D3DX_PI;
constexpr float kMinWheelRadius = 0.01f;
constexpr float kMaxWheelRadius = 100.0f;

// 0 at or below lo, 1 at or above hi, linear between.
float JeepRampUp(float lo, float hi, float x)
{
    // With lo 5 and hi 10, x = 7.5 gives 0.5.
    return 1.0f - JeepRampDown(lo, hi, x);
}
} // namespace

float JeepSpinAngle(float angle, float forwardSpeed, float radius, float dt)
{
    // The clamp keeps a zero radius from dividing by zero.
    const float r = std::clamp(radius, kMinWheelRadius, kMaxWheelRadius);
    // Speed 10, radius 0.5 and dt 0.1 add 2 radians. fmod keeps the sign, so a wheel rolling
    // backward has a negative angle.
    return std::fmod(angle + forwardSpeed / r * dt, kTwoPi);
}

ACLUnitJeepController::ACLUnitJeepController()
{
    // The engine starts silent and rises through the lerp in UpdateEngineSound.
    m_EngineModulation.m_Volume = 0.0f;
    // The material count is one past the last valid index and stands for "no material".
    for (AWheel& wheel : m_Wheels)
        wheel.m_Material = GetSurfaceMaterialCount();
}

void ACLUnitJeepController::Init()
{
    for (AWheel& wheel : m_Wheels)
        wheel.m_Material = GetSurfaceMaterialCount();
}

D3DXVECTOR3 ACLUnitJeepController::GhostUp() const
{
    D3DXVECTOR3 v(0.0f, 0.0f, 1.0f);
    if (ACLUnitControllable* owner = GetOwner())
        owner->GetUpVector(&v);
    return v;
}

D3DXVECTOR3 ACLUnitJeepController::GhostForward() const
{
    D3DXVECTOR3 v(0.0f, -1.0f, 0.0f);
    if (ACLUnitControllable* owner = GetOwner())
        owner->GetForwardVector(&v);
    return v;
}

D3DXVECTOR3 ACLUnitJeepController::GhostSide() const
{
    D3DXVECTOR3 v(-1.0f, 0.0f, 0.0f);
    if (ACLUnitControllable* owner = GetOwner())
        owner->GetSideVector(&v);
    return v;
}

D3DXVECTOR3 ACLUnitJeepController::GhostVelocity() const
{
    ACLUnitControllable* owner = GetOwner();
    // Without an owner the velocity of the last update is kept.
    return owner ? owner->GetVelocity() : m_Velocity;
}

void ACLUnitJeepController::Update(float dt)
{
    ACLUnitControllable* owner = GetOwner();
    const bool quiet = owner && owner->IsPlaybackGhost() && IsDemoPlayback();
    if (owner && !quiet)
    {
        // The sounds must run before m_ForwardSpeed is refreshed below: GetSkidAmount compares the
        // speed of the last update with the present one to notice braking.
        UpdateSkidSound();
        UpdateEngineSound();
    }
    m_Velocity = GhostVelocity();
    m_Forward = GhostForward();
    m_ForwardSpeed = D3DXVec3Dot(&m_Velocity, &m_Forward);

    const AUnitType* type = owner ? owner->GetType() : nullptr;
    const auto* control = type ? type->GetTypeData<AUnitJeepControlTypeData>() : nullptr;
    // A type without control data spins its wheels as if the radius were 1.
    const float radius = control ? control->m_Floats[JEEP_WHEEL_RADIUS] : 1.0f;
    m_SpinAngle = JeepSpinAngle(m_SpinAngle, m_ForwardSpeed, radius, dt);

    if ((m_State & JEEP_JUMPED) && owner && !quiet)
    {
        const int sound = owner->GetPlayerPowerUpType() == POWERUP_SUPERJUMP ? AUnitSoundTypeData::SOUND_SUPER_BOUNCE
                                                                              : AUnitSoundTypeData::SOUND_BOUNCE;
        owner->PlayUnitSound(owner->GetSoundType(sound), 0);
    }
    // Cleared even when no sound was played, so one received jump sounds at most once.
    m_State &= std::uint8_t(~JEEP_JUMPED);
}

bool ACLUnitJeepController::IsOverturned()
{
    // The up vector's z is the cosine of the lean, so this holds once a jeep on the ground leans
    // further than the limit.
    return IsTouchingGround() && GhostUp().z < kJeepCos45;
}

void ACLUnitJeepController::ReadGhost(ANetworkBitStream& stream, bool full, int)
{
    // The result is dropped here; the owner checks the stream for overflow after each controller.
    ReadGhostChecked(stream, full);
}

bool ACLUnitJeepController::ReadGhostChecked(ANetworkBitStream& stream, bool full)
{
    // The reads must keep this order: seats (full updates only), state byte, each wheel's
    // compression and material, then throttle and steer. A failure part way leaves the values read
    // so far in place.
    if (full && !ReadUnitRefList(m_Seats, 2, stream))
        return false;
    std::uint8_t state = 0;
    if (!stream.ReadUInt8(state))
        return false;
    // Keeps only the three known bits.
    m_State = std::uint8_t(state & (JEEP_ON_WHEELS | JEEP_TOUCHING_GROUND | JEEP_JUMPED));
    const int none = GetSurfaceMaterialCount();
    for (AWheel& wheel : m_Wheels)
    {
        std::int32_t material = 0;
        if (!stream.ReadFloat7WithFlag(wheel.m_Compression, -ASVUnitJeepController::kCompressionRange,
                                       ASVUnitJeepController::kCompressionRange, wheel.m_bTouched) ||
            !stream.ReadUInt8ToInt(material))
            return false;
        // A material past the table is "none".
        wheel.m_Material = material >= 0 && material < none ? material : none;
    }
    return stream.ReadFloat8(m_Throttle, -1.0f, 1.0f) && stream.ReadFloat8(m_Steer, -1.0f, 1.0f);
}

bool ACLUnitJeepController::AdjustModelRotation(int model, D3DXVECTOR3* offset, D3DXQUATERNION* rotation)
{
    // Model 0 is the body and the wheels follow it, so model 1 is wheel 0.
    if (model < 1 || model > kJeepWheelCount)
        return false;
    const int k = model - 1;
    // The offset is still in the jeep's frame, so compression moves the wheel along the jeep's own
    // up axis.
    offset->z -= m_Wheels[k].m_Compression;
    // Only the first two wheels steer.
    if (k < 2)
    {
        D3DXQUATERNION turn;
        QuatSetAxisAngle(&turn, GhostUp(), kJeepWheelTurnDegrees * D3DX_PI / 180.0f * m_Steer);
        const D3DXQUATERNION before = *rotation;
        D3DXQuaternionMultiply(rotation, &turn, &before);
    }
    // The axle is taken after steering, so a turned wheel spins about its turned axis. The spin is
    // multiplied in last because that axis is already in world space.
    D3DXVECTOR4 axle;
    QuatRotateVector(&axle, *rotation, D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    D3DXQUATERNION spin;
    QuatSetAxisAngle(&spin, D3DXVECTOR3(axle.x, axle.y, axle.z), k % 2 == 0 ? m_SpinAngle : -m_SpinAngle);
    const D3DXQUATERNION before = *rotation;
    D3DXQuaternionMultiply(rotation, &before, &spin);
    return true;
}

bool ACLUnitJeepController::HasFreeSeat()
{
    return FindFirstMissingUnit(m_Seats, 2) >= 0;
}

bool ACLUnitJeepController::HasPassenger(AUnit* unit)
{
    return unit && FindUnitInIds(m_Seats, 2, unit) >= 0;
}

// Averages over all wheels or only the touching ones. A wheel without material counts but adds
// nothing: friction 0.8 on one wheel and no material on another give 0.4. With no wheel counted
// the result is 0.
float ACLUnitJeepController::MeanWheelFriction(bool all, int* count) const
{
    const int none = GetSurfaceMaterialCount();
    float sum = 0.0f;
    int n = 0;
    for (const AWheel& wheel : m_Wheels)
    {
        if (!all && !wheel.m_bTouched)
            continue;
        ++n;
        if (wheel.m_Material != none)
            sum += GetSurfaceFriction(wheel.m_Material, kJeepGenericMaterial);
    }
    if (count)
        *count = n;
    return n ? sum / float(n) : 0.0f;
}

// Takes the strongest of three causes: sliding sideways, braking hard and wheels slipping under
// throttle. Returns -1 when the jeep is not on its wheels.
float ACLUnitJeepController::GetSkidAmount()
{
    if (!(m_State & JEEP_ON_WHEELS))
        return -1.0f;
    const D3DXVECTOR3 v = GhostVelocity();
    const D3DXVECTOR3 f = GhostForward();
    const D3DXVECTOR3 side = GhostSide();
    const float a = std::fabs(D3DXVec3Dot(&v, &f));
    const float b = std::fabs(D3DXVec3Dot(&v, &side));

    // From kSkidSlideSpeed up, the side speed is weighed against the forward speed. At twice that
    // speed a side speed of 15 counts as 7.5, and the ramp gives 0.5.
    const float ratio = b / (a >= kSkidSlideSpeed ? a / kSkidSlideSpeed : 1.0f);
    const float q = JeepRampUp(5.0f, 10.0f, ratio);
    // The forward speed lost since the last update. Below kSkidBrakeSpeed it is scaled down, so
    // coming to rest slowly makes little noise; a scaled loss of 3.5 gives 0.5.
    const float d = std::max(0.0f, std::fabs(m_ForwardSpeed) - a);
    const float u = d * (a <= kSkidBrakeSpeed ? a / kSkidBrakeSpeed : 1.0f);
    const float g = JeepRampUp(2.0f, 5.0f, u);
    float result = std::max(q, g);

    int touched = 0;
    const float c = 1.0f - MeanWheelFriction(false, &touched);
    // With no wheel touching, the mean friction is 0 and c would be 1, so the count must be
    // checked too. At friction 0.3 and half throttle the slip gives 0.35, if 0.7 is above the
    // limit.
    if (touched > 0 && c > kSlipGripLimit)
        result = std::max(result, c * std::fabs(m_Throttle));
    return result;
}

void ACLUnitJeepController::UpdateSkidSound()
{
    ACLUnitControllable* owner = GetOwner();
    if (!owner)
        return;
    // Fading ghosts make no skid sound, and the -1 of a jeep off its wheels becomes 0.
    m_SkidAmount = owner->GetFadeMode() != GHOST_FADE_SOLID ? 0.0f : std::max(0.0f, GetSkidAmount());
    if (m_SkidAmount <= kSkidStopAmount)
    {
        m_SkidSound.Stop();
        return;
    }
    // The sound starts by chance on each update, so a brief skid may stay silent. Once it plays,
    // its volume follows the skid amount.
    if (!m_SkidSound.IsPlaying() && g_Random.GetFloat() < kSkidStartChance)
        m_SkidSound = owner->PlayUnitSound(owner->GetSoundType(AUnitSoundTypeData::SOUND_SKID), 0);
    if (ASoundBuffer* buffer = m_SkidSound.GetBuffer())
        buffer->SetVolume(m_SkidAmount);
    owner->UpdateSoundPosition(m_SkidSound);
}

void ACLUnitJeepController::UpdateEngineSound()
{
    ACLUnitControllable* owner = GetOwner();
    const AUnitType* type = owner ? owner->GetType() : nullptr;
    const auto* sound = type ? type->GetTypeData<AUnitJeepSoundTypeData>() : nullptr;
    if (!sound || !owner->GetMainSound().IsPlaying())
        return;
    using S = AUnitJeepSoundTypeData;
    const float* k = sound->m_Floats;

    // All wheels count here, so a wheel without material pushes the slip toward 1 and the blend
    // toward the air sound.
    const float slip = 1.0f - MeanWheelFriction(true, nullptr);
    const D3DXVECTOR3 v = GhostVelocity();
    const D3DXVECTOR3 f = GhostForward();
    const float s = D3DXVec3Dot(&v, &f);
    // Off the ground the engine speed can only fall, since it is capped by its previous value.
    m_EngineSpeed = IsTouchingGround() ? std::fabs(s) : std::min(m_EngineSpeed, D3DXVec3Length(&v));

    const bool backward = s < 0.0f;
    // Only throttle in the direction of travel counts; full forward throttle while rolling
    // backward gives 0.
    const float p = std::max(0.0f, backward ? -m_Throttle : m_Throttle);
    ASoundModulation ground;
    sound->GetGearModulation(backward ? S::TABLE_BACKWARD : S::TABLE_FORWARD, m_EngineSpeed,
                             backward ? m_BackwardGear : m_ForwardGear, ground);
    // The dampener is the volume share left at idle: with 0.4 and half throttle the factor is 0.7.
    ground.m_Volume *= k[S::GROUND_IDLE_DAMPENER] + (1.0f - k[S::GROUND_IDLE_DAMPENER]) * p;
    ASoundModulation air;
    const float airSpeed =
        (k[S::AIR_IDLE_DAMPENER] + (1.0f - k[S::AIR_IDLE_DAMPENER]) * std::fabs(m_Throttle)) * m_EngineSpeed;
    sound->GetGearModulation(S::TABLE_AIR, airSpeed, m_AirGear, air);

    // The blend rises and falls at separate rates. From 0 toward a slip of 1 at rate 0.1 it goes
    // to 0.1, then 0.19.
    const float rate = slip > m_AirBlend ? k[S::AIR_START_SOUND_LERP_RATE] : k[S::AIR_END_SOUND_LERP_RATE];
    m_AirBlend += (slip - m_AirBlend) * rate;

    ASoundModulation target;
    target.Lerp(ground, air, m_AirBlend);
    if (owner->GetPlayerPowerUpType() == POWERUP_SUPERSPEED)
        target.Multiply(sound->m_Modulations[S::MODULATION_SUPER_SPEED]);
    // Only the target is silenced, so the lerp below fades the engine instead of cutting it off.
    if (owner->GetFadeMode() != GHOST_FADE_SOLID)
        target.m_Volume = 0.0f;
    const ASoundModulation from = m_EngineModulation;
    m_EngineModulation.Lerp(from, target, k[S::MAIN_SOUND_LERP_RATE]);

    // Base, cap and distance to other players' jeeps work on a copy; applied to m_EngineModulation
    // they would pile up with every update.
    ASoundModulation out = m_EngineModulation;
    out.Multiply(sound->m_Modulations[S::MODULATION_BASE]);
    out.Min(sound->m_Modulations[S::MODULATION_CAP]);
    if (g_pClientPlayerManager && owner->GetPlayerIndex() != g_pClientPlayerManager->GetLocalPlayerIndex())
        out.m_Volume *= k[S::NON_PLAYER_DAMPENER];
    if (ASoundBuffer* buffer = owner->GetMainSound().GetBuffer())
        buffer->ApplyModulation(out);
}
