// The level list (placeholder: there are no pending parses).
#pragma once

#include "Root/Manager.h"

class ALevelListManager : public AClientManagerTask
{
    GIMBREL_CLASS(ALevelListManager)
public:
    ALevelListManager();
    ~ALevelListManager() override;

    void Run(float dt) override;
    // Waits until every level header has been read.
    void FinishPendingParses();
};

extern ALevelListManager* g_pLevelListManager;
