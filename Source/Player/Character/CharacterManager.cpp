#include "Player/Character/CharacterManager.h"

ACharacterManager* g_pCharacterManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ACharacterManager, ACommonManager, GIMBREL_FACTORY(ACharacterManager), 1,
                          -10, &g_pCharacterManager, nullptr)

ACharacterManager::ACharacterManager()
{
    g_pCharacterManager = this;
}

ACharacterManager::~ACharacterManager()
{
    g_pCharacterManager = nullptr;
}

int ACharacterManager::LoadActiveCharacter()
{
    return -1;
}

ACharacterInfo* ACharacterManager::GetCharacter(int)
{
    return nullptr;
}
