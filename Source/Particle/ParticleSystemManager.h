// The particle-system manager (placeholder: the calls the core makes do
// nothing).
#pragma once

#include "Root/Manager.h"

class AParticleSystemManager : public AClientManagerTask
{
    GIMBREL_CLASS(AParticleSystemManager)
public:
    AParticleSystemManager();
    ~AParticleSystemManager() override;

    void Run(float dt) override;
    // Stops every active system of every type not marked auto-run.
    void StopAllNonAutoRun();
    // Reads "particle_%s.xml" of the group from folder "game".
    void LoadLevelParticles(const char* group);
};

extern AParticleSystemManager* g_pParticleSystemManager;
