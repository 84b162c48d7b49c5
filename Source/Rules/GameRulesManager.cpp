#include "Rules/GameRulesManager.h"

AServerGameRulesManager* g_pServerGameRulesManager = nullptr;
AClientGameRulesManager* g_pClientGameRulesManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AServerGameRulesManager, AServerManagerTask,
                          GIMBREL_FACTORY(AServerGameRulesManager), 1, 0, &g_pServerGameRulesManager,
                          nullptr)
GIMBREL_REGISTER_CLASS_EX(AClientGameRulesManager, AClientManagerTask,
                          GIMBREL_FACTORY(AClientGameRulesManager), 1, 0, &g_pClientGameRulesManager,
                          nullptr)

AServerGameRulesManager::AServerGameRulesManager() : AServerManagerTask(3500, false)
{
    g_pServerGameRulesManager = this;
}

AServerGameRulesManager::~AServerGameRulesManager()
{
    g_pServerGameRulesManager = nullptr;
}

void AServerGameRulesManager::Run(float) {}
void AServerGameRulesManager::ClearRules()
{
    m_State.Reset();
}

AClientGameRulesManager::AClientGameRulesManager() : AClientManagerTask(5500, false)
{
    g_pClientGameRulesManager = this;
}

AClientGameRulesManager::~AClientGameRulesManager()
{
    g_pClientGameRulesManager = nullptr;
}

void AClientGameRulesManager::Run(float) {}

AGameRulesState* AClientGameRulesManager::GetState(int table)
{
    return table == 0 || table == 1 ? &m_States[table] : nullptr;
}

int AClientGameRulesManager::s_RulesStateType = -1;

bool AClientGameRulesManager::ReceiveRulesState(ANetworkBitStream&, int, bool, int)
{
    return false;
}
