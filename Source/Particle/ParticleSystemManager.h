// The particle-system manager: the particle types of "particletypes.xml"
// with their pools, starting systems on request, their update once per
// step and their drawing once per scene pass, type by type, far to near.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Random.h"
#include "Root/EventHook.h"
#include "Root/Manager.h"

class AParticleSystem;
class AParticleSystemType;
class AParticleSystemCreateData;
class ARenderSceneEvent;
namespace Gimbrel
{
class TXmlReader;
}

class AParticleSystemManager : public AClientManagerTask
{
    GIMBREL_CLASS(AParticleSystemManager)
public:
    enum : uint16_t
    {
        NO_TYPE = 0xFFFF,
    };
    // Largest pool growth one particle-set entry may ask for.
    static constexpr int MAX_SET_COUNT = 1024;
    // Scratch of one pass for the draw order.
    static constexpr uint32_t SCRATCH_BYTES = 9000;

    AParticleSystemManager();
    ~AParticleSystemManager() override;

    // First type of that name, without regard to case; NO_TYPE when none.
    uint16_t FindType(const char* name) const;
    // Null for an index out of range or an auto-run type.
    AParticleSystem* CreateSystem(int index, const AParticleSystemCreateData* data);
    AParticleSystem* CreateSystemDefault(int index);
    AParticleSystem* GetFirstActiveSystem(int index) const;
    // Unless the type is auto-run.
    void StopType(int index);
    // Every type not marked auto-run (game unload).
    void StopAllNonAutoRun();
    // Reads "particle_%s.xml" of the set from folder "game".
    void LoadLevelParticles(const char* setName);
    // The Type elements of a parsed type list, appended to the table.
    void ReadTypeList(Gimbrel::TXmlReader& reader);
    // The System elements of a parsed particle set.
    void ReadParticleSet(Gimbrel::TXmlReader& reader);

    void Run(float dt) override;
    void RenderScene(ARenderSceneEvent* event);

    int GetTypeCount() const { return int(m_Types.size()); }
    AParticleSystemType* GetType(int index) const;
    Gimbrel::TRandom& GetRandom() { return m_Random; }
    // Seeds the manager's generator (tests, repeatable runs).
    void SeedRandom(uint32_t seed) { m_Random.Seed(seed); }
    int32_t GetGeneration() const { return m_Generation; }
    // The live manager's generation; -1 without a manager.
    static int32_t GetCurrentGeneration();
    // Systems drawn and skipped for want of scratch in the last pass.
    int GetLastDrawnCount() const { return m_LastDrawn; }
    int GetLastSkippedCount() const { return m_LastSkipped; }

private:
    void ReadTypes();
    static void OnRenderScene(void* owner, void* event);

    std::vector<AParticleSystemType*, Gimbrel::TStdAllocator<AParticleSystemType*>> m_Types;
    Gimbrel::TRandom m_Random;
    int32_t m_Generation;
    AEventHook m_RenderSceneHook;
    int m_LastDrawn;
    int m_LastSkipped;
};

extern AParticleSystemManager* g_pParticleSystemManager;
