// The music manager (placeholder: the calls the core makes do nothing).
#pragma once

#include "Root/Manager.h"

class AMusicManager : public AClientManagerTask
{
    GIMBREL_CLASS(AMusicManager)
public:
    AMusicManager();
    ~AMusicManager() override;

    void Run(float dt) override;
    // The music wanted for a context (1-2 front end, 3-5 level builder and
    // game).
    bool SetContext(int context);
};

extern AMusicManager* g_pMusicManager;
