/*
 * Provides a client-task form of the level list that only publishes and clears the global pointer;
 * its step and its parse request do nothing.
 */
#include "Root/LevelListManager.h"

ALevelListManager* g_pLevelListManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ALevelListManager, AClientManagerTask, GIMBREL_FACTORY(ALevelListManager), 1,
                          150, &g_pLevelListManager, nullptr)

ALevelListManager::ALevelListManager() : AClientManagerTask(7500, false)
{
    g_pLevelListManager = this;
}

ALevelListManager::~ALevelListManager()
{
    g_pLevelListManager = nullptr;
}

void ALevelListManager::Run(float) {}
void ALevelListManager::FinishPendingParses() {}
