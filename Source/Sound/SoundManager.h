// The sound manager (placeholder: the calls the core makes do nothing).
#pragma once

#include "Root/Manager.h"

class ASoundManager : public AClientManagerTask
{
    GIMBREL_CLASS(ASoundManager)
public:
    ASoundManager();
    ~ASoundManager() override;

    void Run(float dt) override;
    // Reads "sounds_%s.xml" from folder "game".
    void LoadSoundSet(const char* name);
    void StopAllSounds();
};

extern ASoundManager* g_pSoundManager;
