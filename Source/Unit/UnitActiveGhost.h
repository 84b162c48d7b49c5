// Client active units: the ghost of a server active unit. It keeps a short
// buffer of received states and shows the unit slightly behind the newest
// one (at once in a local game), moves its model instances, fades in and
// out, takes its player's tint and keeps its sounds at its position.
#pragma once

#include <cstdint>

#include "Gimbrel/Geometry.h"
#include "Render/TextureEffectKinds.h"
#include "Sound/SoundType.h"
#include "Unit/Unit.h"

class AEffect;
class AModelInstance;
class AModelRenderItem;
class AParticleSystemCreateData;
class ASoundType;

// One received state of an active ghost.
struct AGhostState
{
    D3DXVECTOR3 m_Position{0.0f, 0.0f, 0.0f};
    float m_Radius = 1.0f;
    D3DXVECTOR4 m_Velocity{0.0f, 0.0f, 0.0f, 0.0f};
    D3DXQUATERNION m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// A unit's drawable models, their tint colour (0: none) and tint stage (-1).
class AModelInstanceArray
{
public:
    AModelInstanceArray() = default;
    ~AModelInstanceArray() { Clear(); }
    AModelInstanceArray(const AModelInstanceArray&) = delete;
    AModelInstanceArray& operator=(const AModelInstanceArray&) = delete;

    // Copies of the first instances, default instances after them.
    bool Resize(int count);
    void Clear();
    bool HasItems() const { return m_Count > 0; }
    int GetCount() const { return m_Count; }
    AModelInstance& operator[](int i);

    std::uint32_t m_TintColour = 0;
    int m_TintStage = -1;

private:
    AModelInstance* m_pInstances = nullptr;
    int m_Count = 0;
};

// Fills the array from the type's model data at the position and rotation;
// false without model data.
bool CreateModelInstancesFromType(AModelInstanceArray& array, AUnitType* type, const D3DXVECTOR3& position,
                                  const D3DXQUATERNION& rotation);

enum : int
{
    GHOST_FADE_SOLID = 0,
    GHOST_FADE_IN = 1,
    GHOST_FADE_OUT = 2,
};

// Strength a fading-out ghost stops at.
constexpr float kGhostFadeOutFloor = 0.25f;
// Steps without a state after which a new one is shown at once.
constexpr int kGhostSnapSteps = 40;

class ACLUnitActive : public ACLUnit
{
    GIMBREL_CLASS(ACLUnitActive)
public:
    static constexpr int kNetworkStateCount = 4;
    static constexpr int kStepsAtCreation = 100;

    ACLUnitActive();
    ~ACLUnitActive() override;

    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    void Render(ARenderSceneEvent* event) override;
    void OnRemoved() override;
    D3DXVECTOR3 GetVelocity() override;
    const ABoundingSphere* GetPosition() override;
    void Translate(const D3DXVECTOR3& offset) override;
    void ReadGhost(ANetworkBitStream& stream, bool full, int extra) override;

    virtual void SetupModelRender(AModelRenderItem* item, int model);
    virtual void UpdateColour();
    // False stops the death effect.
    virtual bool PrepareDeathEffect(AParticleSystemCreateData* data);
    virtual void ApplyState(const AGhostState& state, const D3DXQUATERNION& rotation);

    // False when the state's section is not in the area: position and
    // rotation are read, the rest is not.
    bool ReadState(ANetworkBitStream& stream, AGhostState& state);
    void PushState(const AGhostState& state);
    void UpdateTint();
    void UpdateSmokeTrail(int powerUpType);
    void PlayImpactSound();

    void SetFadeMode(int mode);
    void SetColour(std::uint32_t colour) { m_Models.m_TintColour = colour; }
    void SetDisplayedRadius(float radius) { Shown().m_Radius = radius; }
    void UpdateSoundPosition(const ASoundHandle& handle);
    // Sound i of the type's sound data in their order; null without one.
    ASoundType* GetSoundType(int i) const;
    ASoundHandle PlayUnitSound(ASoundType* sound, std::int32_t flags);
    void FillSoundParams(ASound3DPlayParams& params);
    int GetPlayerPowerUpType();
    void GetForwardVector(D3DXVECTOR3* out);
    const D3DXMATRIX* GetModelMatrix();
    // 0.5 for a playback ghost during demo playback, else 1.
    float GetSolidStrength() const;

    int GetStateCount() const { return m_StateCount; }
    const AGhostState& GetState(int i) const { return m_pStates[i]; }
    const AGhostState& Shown() const { return m_pStates[m_StateCount - 1]; }
    int GetStepsSinceLastState() const { return m_StepsSinceState; }
    float GetGhostStrength() const { return m_GhostEffect.m_Strength; }
    int GetFadeMode() const { return m_FadeMode; }
    int GetHitState() const { return m_HitState; }
    int GetHitMaterial() const { return m_HitMaterial; }
    float GetHitValue() const { return m_HitValue; }
    std::uint32_t GetReplicationFlags() const { return m_ReplicationFlags; }
    AModelInstanceArray& GetModels() { return m_Models; }
    const ASoundHandle& GetMainSound() const { return m_MainSound; }
    const ASoundHandle& GetImpactSound() const { return m_ImpactSound; }

protected:
    AGhostState& Shown() { return m_pStates[m_StateCount - 1]; }
    // Demo playback shows this ghost as a client-local one.
    bool IsPlaybackLocal() const;
    void MoveToSection(const D3DXVECTOR3& position);
    void FollowSound(const ASoundHandle& handle);

    AGhostState* m_pStates = nullptr;
    int m_StateCount = 1;
    int m_StepsSinceState = kStepsAtCreation;
    AModelInstanceArray m_Models;
    ASoundHandle m_MainSound;
    ASoundHandle m_ImpactSound;
    std::uint32_t m_ReplicationFlags = 0;
    float m_TimeSinceUpdate = 0.0f;
    float m_BodyRadius = 1.0f;
    int m_ShadowOrientation = 0;
    AModelTextureEffect_Ghost m_GhostEffect;
    int m_FadeMode = GHOST_FADE_SOLID;
    AEffect* m_pModelEffect = nullptr;
    int m_LastPowerUpType = -1;
    int m_HitState = 0;
    int m_HitMaterial = 0;
    float m_HitValue = 0.0f;
    float m_LastImpactValue = 0.0f;
    // What GetPosition hands out: the shown state's centre and radius.
    ABoundingSphere m_ShownSphere;
};

// The sound of a hit (an index of the sound data) and its volume.
struct AImpactSound
{
    int m_Sound;
    float m_Volume;
};
// Impact, slide (measured at 5 x the value) or land (impact without a land
// sound); the volume rises from 0.5 to 1 over measures 0 to 50.
AImpactSound PickImpactSound(int hitState, float hitValue, bool hasLandSound);
