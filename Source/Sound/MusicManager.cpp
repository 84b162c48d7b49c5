#include "Sound/MusicManager.h"

AMusicManager* g_pMusicManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AMusicManager, AClientManagerTask, GIMBREL_FACTORY(AMusicManager), 1, -10,
                          &g_pMusicManager, nullptr)

AMusicManager::AMusicManager() : AClientManagerTask(5500, true)
{
    g_pMusicManager = this;
}

AMusicManager::~AMusicManager()
{
    g_pMusicManager = nullptr;
}

void AMusicManager::Run(float) {}

bool AMusicManager::SetContext(int)
{
    return false;
}
