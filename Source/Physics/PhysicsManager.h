// The physics manager (placeholder: only the flag the debug keys use).
#pragma once

#include "Root/Manager.h"

class APhysicsManager : public AServerManagerTask
{
    GIMBREL_CLASS(APhysicsManager)
public:
    APhysicsManager();
    ~APhysicsManager() override;

    void Run(float dt) override;

    // Debug drawing of the physics objects (debug key F8).
    bool IsDebugView() const { return m_bDebugView; }
    void SetDebugView(bool on) { m_bDebugView = on; }

private:
    bool m_bDebugView;
};

extern APhysicsManager* g_pPhysicsManager;

// Creates the impact sound types ("thump", "jeepimpact").
void InitImpactSounds();
