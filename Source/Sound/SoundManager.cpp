#include "Sound/SoundManager.h"

ASoundManager* g_pSoundManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ASoundManager, AClientManagerTask, GIMBREL_FACTORY(ASoundManager), 1, 10,
                          &g_pSoundManager, nullptr)

ASoundManager::ASoundManager() : AClientManagerTask(5500, true)
{
    g_pSoundManager = this;
}

ASoundManager::~ASoundManager()
{
    g_pSoundManager = nullptr;
}

void ASoundManager::Run(float) {}
void ASoundManager::LoadSoundSet(const char*) {}
void ASoundManager::StopAllSounds() {}
