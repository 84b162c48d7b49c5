#include "Physics/PhysicsManager.h"

#include "Sound/SoundManager.h"

APhysicsManager* g_pPhysicsManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(APhysicsManager, AServerManagerTask, GIMBREL_FACTORY(APhysicsManager), 1, 0,
                          &g_pPhysicsManager, nullptr)

APhysicsManager::APhysicsManager() : AServerManagerTask(3500, false), m_bDebugView(false)
{
    g_pPhysicsManager = this;
}

APhysicsManager::~APhysicsManager()
{
    g_pPhysicsManager = nullptr;
}

void APhysicsManager::Run(float) {}

void InitImpactSounds()
{
    if (!g_pSoundManager)
        return;
    g_pSoundManager->GetSoundType("thump");
    g_pSoundManager->GetSoundType("jeepimpact");
}
