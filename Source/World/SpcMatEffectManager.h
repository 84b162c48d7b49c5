// The special-material effects that client model units show and sound: an
// animated pattern over a pad's surface, shared by every model of the same
// settings, and the sounds of each material type.
#pragma once

#include <cstdint>

#include "Platform/Math/D3DXMath.h"
#include "Root/Manager.h"

class AModelTextureEffect_Pattern;
class ASoundType;

struct ASpcMatEffectEntry
{
    AModelTextureEffect_Pattern* GetEffect() const { return m_pEffect; }

    AModelTextureEffect_Pattern* m_pEffect = nullptr; // owned; null while free
    D3DXVECTOR2 m_Direction = D3DXVECTOR2(1.0f, 0.0f);
    float m_Time = 0.0f;
    std::uint8_t m_Type = 0;
    std::uint8_t m_Data = 0;
    std::uint8_t m_Contact = 0;
    int m_Part = 0;
    // Models using the entry, 0 = free. An int: a byte wraps at 256 models.
    int m_RefCount = 0;
};

class ASpcMatEffectManager : public AClientManagerTask
{
    GIMBREL_CLASS(ASpcMatEffectManager)
public:
    static constexpr int kMaxEntries = 100;
    static constexpr int kTypeCount = 13;

    ASpcMatEffectManager();
    ~ASpcMatEffectManager() override;

    // The entry for a surface of that type, data and contact, in place of
    // held; null for none (a type without a pattern, all entries in use, or
    // no manager). The same entry, its count unchanged, when held matches.
    static ASpcMatEffectEntry* RenewEffect(int type, int data, bool contact, const D3DXMATRIX& transform,
                                           int part, ASpcMatEffectEntry* held);
    // Null is ignored.
    static void ReleaseEffect(ASpcMatEffectEntry* entry);
    // The empty sound type for a type outside 0..12; null without a manager.
    static ASoundType* GetLoopSound(int type);
    static ASoundType* GetOnSound(int type);
    static ASoundType* GetOffSound(int type);

    void Run(float dt) override;

    int GetEntryCount() const { return m_EntryCount; }
    ASpcMatEffectEntry* GetEntry(int index) { return &m_Entries[index]; }

private:
    ASpcMatEffectEntry* FindOrCreateEffect(int type, int data, bool contact, const D3DXVECTOR2& direction,
                                           int part);
    void Release(ASpcMatEffectEntry* entry);
    void UpdateEffect(ASpcMatEffectEntry* entry, float dt, bool reset);
    void UpdateBounceEffect(ASpcMatEffectEntry* entry, float dt, bool reset);
    void UpdateArrowEffect(ASpcMatEffectEntry* entry, float dt, bool reset);
    ASoundType* SoundOf(ASoundType* const* table, int type) const;

    ASpcMatEffectEntry m_Entries[kMaxEntries];
    int m_EntryCount = 0;
    ASoundType* m_pOnSounds[kTypeCount] = {};
    ASoundType* m_pOffSounds[kTypeCount] = {};
    ASoundType* m_pLoopSounds[kTypeCount] = {};
    ASoundType* m_pEmptySound = nullptr;
};

// The 2D world direction of an arrow pattern of the type on a model of
// that transform; (1, 0) for a type without arrows.
D3DXVECTOR2 ComputeSpcMatDirection(int type, const D3DXMATRIX& transform);

extern ASpcMatEffectManager* g_pSpcMatEffectManager;
