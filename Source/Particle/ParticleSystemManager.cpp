#include "Particle/ParticleSystemManager.h"

AParticleSystemManager* g_pParticleSystemManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AParticleSystemManager, AClientManagerTask,
                          GIMBREL_FACTORY(AParticleSystemManager), 1, 0, &g_pParticleSystemManager,
                          nullptr)

AParticleSystemManager::AParticleSystemManager() : AClientManagerTask(6500, false)
{
    g_pParticleSystemManager = this;
}

AParticleSystemManager::~AParticleSystemManager()
{
    g_pParticleSystemManager = nullptr;
}

void AParticleSystemManager::Run(float) {}
void AParticleSystemManager::StopAllNonAutoRun() {}
void AParticleSystemManager::LoadLevelParticles(const char*) {}
