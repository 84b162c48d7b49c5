// A particle type: one Type element of "particletypes.xml", its system kind
// and the fixed pool of systems of that kind (free and active lists).
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"
#include "Particle/ParticleSystem.h"

class ATexture;
class AParticleSystemCreateData;
namespace Gimbrel
{
class TXmlReader;
class TRandom;
} // namespace Gimbrel

class AParticleSystemType : public Gimbrel::TObject
{
    GIMBREL_CLASS(AParticleSystemType)
public:
    enum
    {
        NAME_LENGTH = 40,
        TEXTURE_NAME_LENGTH = 100,
        SECTION_COUNT = 4,
        DEFAULT_TEXTURE_SIZE = 128,
    };

    AParticleSystemType();
    // Stops the running systems, then deletes every system of the pool.
    ~AParticleSystemType() override;

    // The fields of the current Type element; false when Name is missing or
    // Class names no kind.
    bool Load(Gimbrel::TXmlReader& reader);

    // Makes count systems of the kind for the free list.
    void AddToPool(int count);
    // One run: the create chance, then the free list, else a steal; null
    // when none of them gives a started system.
    AParticleSystem* CreateSystem(const AParticleSystemCreateData* data, Gimbrel::TRandom& random);
    void StopAll();

    // uvMin and uvMax of a texture section (0 to 3) against the texture size.
    void GetTextureSection(int section, float uvMin[2], float uvMax[2]) const;
    // ParticleCount x r_ParticleDensity %, rounded half up, at least minimum.
    int GetScaledParticleCount(int minimum) const;

    const char* GetName() const { return m_Name; }
    Gimbrel::TClassInfo* GetSystemClass() const { return m_pSystemClass; }
    uint16_t GetIndex() const { return m_Index; }
    void SetIndex(uint16_t index) { m_Index = index; }
    bool IsAutoRun() const { return m_bAutoRun != 0; }
    void SetAutoRun(bool autoRun) { m_bAutoRun = autoRun ? 1 : 0; }
    AParticleSystemList& GetActiveList() { return m_Active; }
    AParticleSystemList& GetFreeList() { return m_Free; }
    int GetParticleCount() const { return m_ParticleCount; }
    float GetSystemLifetime() const { return m_SystemLifetime; }
    float GetCreateChance() const { return m_CreateChance; }
    ATexture* GetTexture() const { return m_pTexture; }
    const int32_t* GetSection(int section) const { return m_Sections[section]; }
    const int32_t* GetTextureSize() const { return m_TextureSize; }

private:
    char m_Name[NAME_LENGTH];
    Gimbrel::TClassInfo* m_pSystemClass;
    uint16_t m_Index;
    uint8_t m_bAutoRun;
    AParticleSystemList m_Active;
    AParticleSystemList m_Free;
    int32_t m_ParticleCount;
    float m_SystemLifetime;
    float m_CreateChance;
    ATexture* m_pTexture;
    int32_t m_Sections[SECTION_COUNT][4];
    int32_t m_TextureSize[2];
};

// The type class of Class "Beam"; nothing of its own.
class AParticleSystemTypeBeam : public AParticleSystemType
{
    GIMBREL_CLASS(AParticleSystemTypeBeam)
public:
};
