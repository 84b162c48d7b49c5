#include "Render/ModelManager.h"

AModelManager* g_pModelManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AModelManager, ACommonManager, GIMBREL_FACTORY(AModelManager), 1, 0,
                          &g_pModelManager, nullptr)

AModelManager::AModelManager()
{
    g_pModelManager = this;
}

AModelManager::~AModelManager()
{
    g_pModelManager = nullptr;
}

void AModelManager::UnloadAll() {}
