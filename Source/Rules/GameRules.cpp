#include "Rules/GameRules.h"

#include "Rules/GameRulesManager.h"

GIMBREL_REGISTER_CLASS_EX(AGameRulesCreateData, Gimbrel::TObject,
                          GIMBREL_FACTORY(AGameRulesCreateData), 1, 0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS(AGameRules, Gimbrel::TObject)

AGameRules::AGameRules()
    : m_pState(g_pServerGameRulesManager ? g_pServerGameRulesManager->GetState() : nullptr)
{
}

AGameRules::~AGameRules() = default;

void AGameRules::SetVariant(int) {}
void AGameRules::Start(const AGameRulesCreateData&) {}
void AGameRules::Update(float) {}
void AGameRules::OnPlayerJoined(int) {}
void AGameRules::OnPlayerLeft(int) {}
void AGameRules::OnPlayersSwapped(int, int) {}
