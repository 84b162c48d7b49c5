/*
 * Turns received unit states into drawn models and sounds on the client. ReadGhost decodes a
 * state, and PushState stores it in slot 0 of m_pStates and blends the slots behind it. In a
 * networked game Update then moves the states one slot per step towards the last one, Shown(),
 * which models, sounds, culling and the map section read. A local session has a single slot, so
 * PushState applies the state itself. Create must run first: it fills the slots and sets the
 * radius, which the stream doesn't carry.
 */
#include "Unit/UnitActiveGhost.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/BitStream.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Network/NetworkBitStream.h"
#include "Particle/ParticleSystem.h"
#include "Particle/ParticleSystemManager.h"
#include "Physics/PhysicsManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Render/Effect.h"
#include "Render/ModelInstance.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderItem.h"
#include "Render/RenderScene.h"
#include "Rules/PowerUpTypes.h"
#include "Sound/SoundManager.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitMemory.h"
#include "Unit/UnitPhysicsTypeData.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"

GIMBREL_REGISTER_CREATABLE(ACLUnitActive, ACLUnit)

namespace
{

Gimbrel::TAllocator* GhostAllocator()
{
    return Gimbrel::GetAllocator(kUnitMemoryGroup);
}

// Compares the squared length, so 0.00001 stands for a length of about 0.003. Blending q halfway
// with -q gives zero, which has no direction left to normalise.
bool IsRotationDegenerate(const D3DXQUATERNION& q)
{
    return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w <= 0.00001f;
}

} // namespace

// Builds the new block completely before giving up the old one, so a failed allocation returns
// false with the array as it was. A count of zero or less empties the array and still returns
// true.
bool AModelInstanceArray::Resize(int count)
{
    AModelInstance* instances = nullptr;
    if (count > 0)
    {
        void* memory = GhostAllocator()->Allocate(sizeof(AModelInstance) * std::size_t(count));
        if (!memory)
            return false;
        instances = static_cast<AModelInstance*>(memory);
        for (int i = 0; i < count; ++i)
        {
            ::new (&instances[i]) AModelInstance();
            if (i < m_Count)
                instances[i].CreateDefault(m_pInstances[i].GetModel(), m_pInstances[i].m_Transform);
        }
    }
    // The loop above reads the old instances, so they can go only now. Clear also resets both
    // members, so they are set after it.
    Clear();
    m_pInstances = instances;
    m_Count = count;
    return true;
}

AModelInstance& AModelInstanceArray::operator[](int i)
{
    return m_pInstances[i];
}

// The instances were built in raw memory, so each is destroyed by hand before the block is freed.
// Resetting both members makes another call harmless, as when the array's own destructor follows
// ~ACLUnitActive.
void AModelInstanceArray::Clear()
{
    for (int i = 0; i < m_Count; ++i)
        m_pInstances[i].~AModelInstance();
    if (m_pInstances)
        GhostAllocator()->Free(m_pInstances);
    m_pInstances = nullptr;
    m_Count = 0;
}

bool CreateModelInstancesFromType(AModelInstanceArray& array, AUnitType* type, const D3DXVECTOR3& position,
                                  const D3DXQUATERNION& rotation)
{
    AUnitModelTypeData* model = type ? type->GetTypeData<AUnitModelTypeData>() : nullptr;
    if (!model || !array.Resize(model->m_ModelCount))
        return false;
    for (int i = 0; i < model->m_ModelCount; ++i)
        model->CreateModelInstance(i, &array[i], position, rotation);
    if (type->GetHighlight() != 0)
        array.m_TintColour = type->GetHighlight();
    // No material description marks a tint stage yet.
    array.m_TintStage = -1;
    return true;
}

// States other than a scrape or a hit on another body keep the plain impact sound. For a hit value
// of 4, a scrape is measured at 20 and plays at 0.7, while an impact plays at 0.54.
AImpactSound PickImpactSound(int hitState, float hitValue, bool hasLandSound)
{
    AImpactSound pick{AUnitSoundTypeData::SOUND_IMPACT, 0.0f};
    float v = hitValue;
    if (hitState == UNIT_HIT_SCRAPE)
    {
        pick.m_Sound = AUnitSoundTypeData::SOUND_SLIDE;
        v = 5.0f * hitValue;
    }
    else if (hitState == UNIT_HIT_OTHER_BODY && hasLandSound)
        pick.m_Sound = AUnitSoundTypeData::SOUND_LAND;
    pick.m_Volume = v <= 0.0f ? 0.5f : (v >= 50.0f ? 1.0f : 0.5f + 0.01f * v);
    return pick;
}

// The slot count is settled here for the life of the ghost, but PushState and Update read
// g_bLocalSession again each time, so the flag must not change while ghosts exist. With four slots
// and the flag on, a new state would go to slot 0 and Shown() would stay behind.
ACLUnitActive::ACLUnitActive()
{
    m_StateCount = g_bLocalSession ? 1 : kNetworkStateCount;
    void* memory = GhostAllocator()->Allocate(sizeof(AGhostState) * std::size_t(m_StateCount));
    m_pStates = static_cast<AGhostState*>(memory);
    if (!m_pStates)
        GIMBREL_CRITICAL_ERROR("Out of memory for %i ghost states", m_StateCount);
    for (int i = 0; i < m_StateCount; ++i)
        ::new (&m_pStates[i]) AGhostState();
}

ACLUnitActive::~ACLUnitActive()
{
    m_Models.Clear();
    GhostAllocator()->Free(m_pStates);
}

bool ACLUnitActive::IsPlaybackLocal() const
{
    return IsPlaybackGhost();
}

float ACLUnitActive::GetSolidStrength() const
{
    return IsPlaybackLocal() ? 0.5f : 1.0f;
}

bool ACLUnitActive::Create(AUnitCreateData* data)
{
    if (!ACLUnit::Create(data) || !GetType())
        return false;
    AUnitType* type = GetType();
    m_GhostEffect.m_Strength = GetSolidStrength();
    m_ReplicationFlags |= UNIT_REPLICATE_POSITION;
    SetQueryable(true);
    SetDisposalObject(type->IsDisposalObject());

    const AUnitModelTypeData* model = type->GetTypeData<AUnitModelTypeData>();
    if (model)
    {
        m_ReplicationFlags = (model->m_bUpdatePosition ? UNIT_REPLICATE_POSITION : 0u) |
                             (model->m_bRequiresVelocity ? UNIT_REPLICATE_VELOCITY : 0u) |
                             (model->m_bRequiresRotation ? UNIT_REPLICATE_ROTATION : 0u);
        m_pModelEffect = model->m_pEffect;
        // Other models are not created here. The first ApplyState, from Update or PushState,
        // builds them at the shown state, and later calls leave them standing because the position
        // flag is off.
        if (model->m_bUpdatePosition)
        {
            CreateModelInstancesFromType(m_Models, type, data->m_Position, data->m_Rotation);
            UpdateColour();
        }
    }
    const AUnitPhysicsTypeData* physics = type->GetTypeData<AUnitPhysicsTypeData>();
    if (physics)
        m_BodyRadius = physics->GetRadius();

    // Each slot gets the creation state, so Shown() is valid before the first state arrives and
    // the shifts in Update have real data to move.
    AGhostState first;
    first.m_Position = data->m_Position;
    first.m_Radius = model ? model->m_RenderRadius : 1.0f;
    first.m_Rotation = data->m_Rotation;
    for (int i = 0; i < m_StateCount; ++i)
        m_pStates[i] = first;
    if (data->m_pStartSection)
        data->m_pStartSection->InsertUnitBySphere(this, ABoundingSphere(first.m_Position, first.m_Radius));
    if (!model || model->m_bUpdatePosition)
        ApplyState(Shown(), Shown().m_Rotation);

    const AUnitSoundTypeData* sound = type->GetTypeData<AUnitSoundTypeData>();
    if (!IsPlaybackLocal() && sound)
        m_MainSound = PlayUnitSound(GetSoundType(AUnitSoundTypeData::SOUND_MAIN), sound->m_bMainLooping ? 1 : 0);
    m_ShadowOrientation = physics && physics->m_Shape != AUnitPhysicsTypeData::SHAPE_SPHERE ? 1 : 0;
    return true;
}

const ABoundingSphere* ACLUnitActive::GetPosition()
{
    m_ShownSphere = ABoundingSphere(Shown().m_Position, Shown().m_Radius);
    return &m_ShownSphere;
}

D3DXVECTOR3 ACLUnitActive::GetVelocity()
{
    const D3DXVECTOR4& v = Shown().m_Velocity;
    return D3DXVECTOR3(v.x, v.y, v.z);
}

void ACLUnitActive::Translate(const D3DXVECTOR3& offset)
{
    Shown().m_Position += offset;
    for (int i = 0; i < m_Models.GetCount(); ++i)
    {
        D3DXMATRIX& m = m_Models[i].m_Transform;
        m._41 += offset.x;
        m._42 += offset.y;
        m._43 += offset.z;
        m_Models[i].OnTransformChanged();
    }
}

void ACLUnitActive::ReadGhost(ANetworkBitStream& stream, bool, int)
{
    AGhostState state;
    ReadState(stream, state);
    PushState(state);
}

// Fields come in a fixed order: position, rotation if its flag is set, 16-bit section id, state
// byte, hit value, velocity. The flags are set from the type data in Create and not by the stream,
// so the sender must use the same ones or what follows the position is misread.
bool ACLUnitActive::ReadState(ANetworkBitStream& stream, AGhostState& state)
{
    m_TimeSinceUpdate = 0.0f;
    Gimbrel::ReadNetVector(stream, state.m_Position);
    if (m_ReplicationFlags & UNIT_REPLICATE_ROTATION)
        Gimbrel::ReadNetQuaternion(stream, state.m_Rotation);
    else
        state.m_Rotation = g_IdentityQuaternion;
    // Until the rest reads, the velocity is the one shown.
    state.m_Velocity = Shown().m_Velocity;
    std::int32_t sectionId = 0;
    stream.ReadUInt16ToInt(sectionId);
    // Ids travel as 16 bits, so the unit's own index is cut to match: index 65541 compares as 5. A
    // match skips the search from the root section.
    if (!m_pSection || sectionId != (m_pSection->GetIndex() & 0xFFFF))
    {
        AMapArea* area = GetMapArea();
        AMapAreaSection* root = area ? area->GetRootSection() : nullptr;
        AMapAreaSection* section = root ? root->FindByIndex(sectionId, true) : nullptr;
        if (!section)
            return false;
        section->AddUnit(this);
    }
    std::uint8_t stateByte = 0;
    stream.ReadUInt8(stateByte);
    m_HitState = (stateByte & GHOST_STATE_HIT_MASK) >> GHOST_STATE_HIT_SHIFT;
    m_HitMaterial = stateByte & GHOST_STATE_MATERIAL_MASK;
    m_HitValue = 0.0f;
    if (m_HitState != 0)
        stream.ReadFloat8(m_HitValue, kGhostHitValueMin, kGhostHitValueMax);
    D3DXVECTOR3 velocity(0.0f, 0.0f, 0.0f);
    if (stateByte & GHOST_STATE_VELOCITY)
        Gimbrel::ReadNetVector(stream, velocity);
    state.m_Velocity = D3DXVECTOR4(velocity.x, velocity.y, velocity.z, 0.0f);
    return !stream.HasOverflowed();
}

// Slots hold one step each, newest first. After n steps the previous state has moved to slot n, or
// to the last slot if n is larger, and the slots in front of it are copies of it. Those are
// rewritten to lead from it to the new state, so the shown unit glides across the gap instead of
// standing still and jumping.
void ACLUnitActive::PushState(const AGhostState& state)
{
    const float radius = m_pStates[0].m_Radius;
    const int n = m_StepsSinceState;
    const int last = m_StateCount - 1;
    const D3DXVECTOR3 oldPosition = m_pStates[std::min(last, std::max(n, 1))].m_Position;
    m_pStates[0] = state;
    // ReadState leaves the radius at its default of 1, so the one set in Create is put back.
    m_pStates[0].m_Radius = radius;
    if (g_bLocalSession)
    {
        m_StepsSinceState = 0;
        ApplyState(m_pStates[0], m_pStates[0].m_Rotation);
        return;
    }
    if (n <= 1)
    {
        m_StepsSinceState = 0;
        return;
    }
    const AGhostState& newest = m_pStates[0];
    // After so long a silence a blend would start from a stale place, so all slots take the new
    // state. m_StepsSinceState starts at 100, which makes the first state after creation land here
    // too.
    if (n >= kGhostSnapSteps)
    {
        for (int j = 1; j <= last; ++j)
        {
            const float keep = m_pStates[j].m_Radius;
            m_pStates[j] = newest;
            m_pStates[j].m_Radius = keep;
        }
    }
    else
    {
        const int i = std::min(last, n);
        // With n = 5 the previous state counts as slot 3, and t is 1/3 and 2/3. Moving from x = 0
        // to x = 9, slots 1 to 3 hold 6, 3 and 0, and the next three steps show 3, 6 and 9.
        for (int j = 1; j < i; ++j)
        {
            const float t = float(j) / float(i);
            AGhostState& s = m_pStates[j];
            s.m_Position = newest.m_Position + (oldPosition - newest.m_Position) * t;
            s.m_Velocity = newest.m_Velocity + (s.m_Velocity - newest.m_Velocity) * t;
            D3DXQUATERNION q = newest.m_Rotation + (s.m_Rotation - newest.m_Rotation) * t;
            // Two rotations of opposite sign can cancel out halfway. The slot before is already
            // finished in this rising loop, so its rotation serves instead.
            if (IsRotationDegenerate(q))
                q = m_pStates[j - 1].m_Rotation;
            else
                D3DXQuaternionNormalize(&q, &q);
            s.m_Rotation = q;
        }
    }
    m_StepsSinceState = 0;
}

void ACLUnitActive::Update(float dt)
{
    m_TimeSinceUpdate += dt;
    if (m_FadeMode == GHOST_FADE_IN)
    {
        const float solid = GetSolidStrength();
        m_GhostEffect.m_Strength = std::min(1.0f, std::max(0.0f, m_GhostEffect.m_Strength + dt / 1.0f));
        if (m_GhostEffect.m_Strength >= solid)
        {
            m_GhostEffect.m_Strength = solid;
            m_FadeMode = GHOST_FADE_SOLID;
        }
    }
    else if (m_FadeMode == GHOST_FADE_OUT)
    {
        const float strength = m_GhostEffect.m_Strength;
        // Each step takes off the share dt of what is left, so the fade slows down: with dt 0.1 it
        // goes 1, 0.9, 0.81. At the floor it stays until SetFadeMode is called; nothing here
        // removes the unit.
        m_GhostEffect.m_Strength = std::max(strength - strength * dt, kGhostFadeOutFloor);
    }
    if (!g_bLocalSession)
    {
        // Runs from the back so that each state moves one slot; going forward would spread slot 0
        // over all of them. Slot 0 keeps its state, so without new data the shown unit comes to
        // rest on it.
        for (int k = m_StateCount - 1; k >= 1; --k)
            m_pStates[k] = m_pStates[k - 1];
        ++m_StepsSinceState;
        ApplyState(Shown(), Shown().m_Rotation);
    }
    FollowSound(m_MainSound);
    FollowSound(m_ImpactSound);
    UpdateTint();
    PlayImpactSound();
}

void ACLUnitActive::FollowSound(const ASoundHandle& handle)
{
    if (handle.IsPlaying())
        UpdateSoundPosition(handle);
}

void ACLUnitActive::ApplyState(const AGhostState& state, const D3DXQUATERNION& rotation)
{
    if (!m_Models.HasItems())
    {
        if (CreateModelInstancesFromType(m_Models, GetType(), state.m_Position, rotation))
            UpdateColour();
    }
    else if (m_ReplicationFlags & UNIT_REPLICATE_POSITION)
    {
        const AUnitModelTypeData* model = GetType() ? GetType()->GetTypeData<AUnitModelTypeData>() : nullptr;
        // Holds rotation only, so that the model offset turns with the unit before the position is
        // added: an offset of (1, 0, 0) on a unit at x = 10, turned half round about z, puts the
        // model at x = 9.
        D3DXMATRIX m;
        D3DXMatrixRotationQuaternion(&m, &rotation);
        for (int i = 0; i < m_Models.GetCount(); ++i)
        {
            D3DXVECTOR3 offset(0.0f, 0.0f, 0.0f);
            if (model && i < model->m_ModelCount)
                D3DXVec3TransformCoord(&offset, &model->m_Models[i].m_Offset, &m);
            D3DXMATRIX transform = m;
            transform._41 = state.m_Position.x + offset.x;
            transform._42 = state.m_Position.y + offset.y;
            transform._43 = state.m_Position.z + offset.z;
            m_Models[i].m_Transform = transform;
            m_Models[i].OnTransformChanged();
        }
    }
    MoveToSection(state.m_Position);
}

void ACLUnitActive::MoveToSection(const D3DXVECTOR3& position)
{
    if (m_pSection)
        m_pSection->RelocateUnitBySphere(this, ABoundingSphere(position, Shown().m_Radius));
}

// Setting the current mode again is ignored, so repeated calls do not restart a fade-in from zero.
// Fading out has no start value of its own and goes on from the present strength.
void ACLUnitActive::SetFadeMode(int mode)
{
    if (mode == m_FadeMode)
        return;
    m_FadeMode = mode;
    if (mode == GHOST_FADE_IN)
        m_GhostEffect.m_Strength = 0.0f;
    else if (mode == GHOST_FADE_SOLID)
        m_GhostEffect.m_Strength = GetSolidStrength();
}

void ACLUnitActive::UpdateTint()
{
    const int player = GetPlayerIndex();
    const int table = IsPlaybackLocal() ? 1 : 0;
    APlayerInfo* info = g_pClientPlayerManager && player >= 0 ? g_pClientPlayerManager->GetPlayer(player, table)
                                                              : nullptr;
    // Without a player the tint stays as the type's highlight or SetColour left it; with one it is
    // written anew each step.
    if (!info)
        return;
    float a = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;
    UnpackColour(info->GetCharacterInfo() ? info->GetCharacterInfo()->GetColour() : 0u, &a, &r, &g, &b);
    const int powerUp = info->GetRaceInfo() ? info->GetRaceInfo()->GetPowerUpKind() : -1;
    if (powerUp == POWERUP_SUPERSTRENGTH)
    {
        a *= 0.1f;
        r *= 0.1f;
        g *= 0.1f;
        b *= 0.1f;
    }
    else if (powerUp == POWERUP_FREEZECLOCK)
    {
        r = std::clamp(r - 0.2f, 0.0f, 1.0f);
        g = std::clamp(g, 0.0f, 1.0f);
        b = std::clamp(b + 0.2f, 0.0f, 1.0f);
        a = std::clamp(a, 0.0f, 1.0f);
    }
    m_Models.m_TintColour = PackColour(a, r, g, b);
    if (powerUp != m_LastPowerUpType)
    {
        m_LastPowerUpType = powerUp;
        UpdateSmokeTrail(powerUp);
    }
}

void ACLUnitActive::UpdateSmokeTrail(int)
{
    // Trails are drawn by a particle kind of their own, which no particle
    // type is of yet: no system can take the unit.
}

// The hit state stays until ReadState brings another, so Update gets here on every step of it.
// While the sound is playing, only a hit of more than twice the last value restarts it: after 3, a
// 6 is ignored and a 7 plays.
void ACLUnitActive::PlayImpactSound()
{
    if (m_HitState == 0)
        return;
    if (m_ImpactSound.IsPlaying() && !(m_HitValue > 2.0f * m_LastImpactValue))
        return;
    // Sounds the type file leaves out are the dummy sound.
    ASoundType* land = GetSoundType(AUnitSoundTypeData::SOUND_LAND);
    const bool hasLand = land && (!g_pSoundManager || land != g_pSoundManager->GetDummySoundType());
    const AImpactSound pick = PickImpactSound(m_HitState, m_HitValue, hasLand);
    ASoundType* type = GetSoundType(pick.m_Sound);
    m_ImpactSound = ASoundHandle();
    if (type)
    {
        ASound3DPlayParams params;
        FillSoundParams(params);
        params.m_Volume = pick.m_Volume;
        type->Play3D(m_ImpactSound, params);
    }
    m_LastImpactValue = m_HitValue;
}

ASoundType* ACLUnitActive::GetSoundType(int i) const
{
    const AUnitSoundTypeData* sound = GetType() ? GetType()->GetTypeData<AUnitSoundTypeData>() : nullptr;
    if (!sound || i < 0 || i >= AUnitSoundTypeData::SOUND_COUNT)
        return nullptr;
    return sound->m_Sounds[i];
}

ASoundHandle ACLUnitActive::PlayUnitSound(ASoundType* sound, std::int32_t flags)
{
    ASoundHandle handle;
    if (!sound)
        return handle;
    ASound3DPlayParams params(flags);
    FillSoundParams(params);
    sound->Play3D(handle, params);
    return handle;
}

// Distances default to twice the shown radius and to 400. A negative value in the type data means
// not set, while 0 counts as a real distance.
void ACLUnitActive::FillSoundParams(ASound3DPlayParams& params)
{
    params.m_Position = Shown().m_Position;
    params.m_Velocity = GetVelocity();
    params.m_MinDistance = 2.0f * Shown().m_Radius;
    params.m_MaxDistance = 400.0f;
    const AUnitSoundTypeData* sound = GetType() ? GetType()->GetTypeData<AUnitSoundTypeData>() : nullptr;
    if (sound && sound->m_MinDistance >= 0.0f)
        params.m_MinDistance = sound->m_MinDistance;
    if (sound && sound->m_MaxDistance >= 0.0f)
        params.m_MaxDistance = sound->m_MaxDistance;
}

void ACLUnitActive::UpdateSoundPosition(const ASoundHandle& handle)
{
    if (ASoundBuffer* buffer = handle.IsPlaying() ? handle.GetBuffer() : nullptr)
        buffer->SetPositionVelocity(Shown().m_Position, GetVelocity());
}

int ACLUnitActive::GetPlayerPowerUpType()
{
    const int player = GetPlayerIndex();
    APlayerInfo* info = g_pClientPlayerManager && player >= 0
                            ? g_pClientPlayerManager->GetPlayer(player, IsPlaybackLocal() ? 1 : 0)
                            : nullptr;
    return info && info->GetRaceInfo() ? info->GetRaceInfo()->GetPowerUpKind() : -1;
}

// Forward is -y in model space. D3DXVec3TransformNormal leaves out the translation, so only the
// direction is turned; without models the unturned axis is returned.
void ACLUnitActive::GetForwardVector(D3DXVECTOR3* out)
{
    const D3DXVECTOR3 forward(0.0f, -1.0f, 0.0f);
    if (!m_Models.HasItems())
    {
        *out = forward;
        return;
    }
    D3DXVec3TransformNormal(out, &forward, &m_Models[0].m_Transform);
}

const D3DXMATRIX* ACLUnitActive::GetModelMatrix()
{
    return m_Models.HasItems() ? &m_Models[0].m_Transform : nullptr;
}

// Hook for derived units. Render calls it after filling in the item and right before Draw, so an
// override has the last word.
void ACLUnitActive::SetupModelRender(AModelRenderItem*, int) {}
void ACLUnitActive::UpdateColour() {}

bool ACLUnitActive::PrepareDeathEffect(AParticleSystemCreateData*)
{
    return true;
}

// The main sound stops in every case. The death effect and sound are for a unit seen whole: one
// that is fading, is played back or has no models goes without them.
void ACLUnitActive::OnRemoved()
{
    m_MainSound.Stop();
    if (!m_Models.HasItems() || m_FadeMode != GHOST_FADE_SOLID || IsPlaybackLocal())
        return;
    AParticleSystemCreateData data;
    data.SetDirection(GetVelocity());
    data.SetModelInstance(&m_Models[0]);
    data.SetColour(m_Models.m_TintColour ? m_Models.m_TintColour : 0xFFFFFFFFu);
    if (PrepareDeathEffect(&data) && g_pParticleSystemManager)
    {
        const std::uint16_t type = g_pParticleSystemManager->FindType("meshexploder");
        if (type != AParticleSystemManager::NO_TYPE)
            g_pParticleSystemManager->CreateSystem(type, &data);
    }
    ASoundHandle death = PlayUnitSound(GetSoundType(AUnitSoundTypeData::SOUND_DEATH), 0);
    (void)death;
}

void ACLUnitActive::Render(ARenderSceneEvent* event)
{
    if (!event || (g_pPhysicsManager && g_pPhysicsManager->IsDebugView()))
        return;
    const AGhostState& shown = Shown();
    const D3DXVECTOR3 offset(event->m_ReferencePosition[0], event->m_ReferencePosition[1],
                             event->m_ReferencePosition[2]);
    const ABoundingSphere sphere(shown.m_Position, shown.m_Radius);
    if (event->m_pFrustum && !event->m_pFrustum->IsSphereVisible(sphere, offset))
        return;
    const bool shadow = event->HasPassFlag(RENDER_PASS_SHADOW);
    // Ghosts at the playback strength of 0.5 cast no shadow, and one fading in to full strength
    // gains its shadow after three quarters of a second.
    if (shadow && m_GhostEffect.m_Strength < 0.75f)
        return;
    ARenderSceneEventUnitInfo info;
    const int pass = event->m_pSceneRenderer ? event->m_pSceneRenderer->ClassifyUnit(this, &info) : 1;
    if (pass == 0)
        return;
    const int slot = shadow ? AModelInstance::SLOT_SHADOW
                            : (event->HasPassFlag(RENDER_PASS_CLOSE_UP) ? AModelInstance::SLOT_CLOSE_UP
                                                                        : AModelInstance::SLOT_MAIN);
    const D3DXVECTOR3 eye = event->m_pFrustum ? event->m_pFrustum->GetEyePosition() : offset;
    const D3DXVECTOR3 toEye = shown.m_Position - eye;
    const float squaredDistance = D3DXVec3Dot(&toEye, &toEye);
    for (int i = 0; i < m_Models.GetCount(); ++i)
    {
        AModelRenderItem item;
        item.SetPassValue(pass);
        if (m_GhostEffect.m_Strength != 1.0f)
            item.AddTextureEffect(&m_GhostEffect, 0, -1);
        if (i == 0)
        {
            item.m_TintColour = m_Models.m_TintColour;
            item.m_TintSubset = m_Models.m_TintStage;
        }
        if (!shadow && m_pModelEffect && m_pModelEffect->Load())
            item.m_pEffect = m_pModelEffect;
        SetupModelRender(&item, i);
        m_Models[i].Draw(&item, squaredDistance, slot, !IsPlaybackLocal());
    }
    // Counts units, not models, and only those that got past the tests above.
    ++event->m_DrawnCounts[0];
}
