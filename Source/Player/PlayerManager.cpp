#include "Player/PlayerManager.h"

AClientPlayerManager* g_pClientPlayerManager = nullptr;
AServerPlayerManager* g_pServerPlayerManager = nullptr;

GIMBREL_REGISTER_CLASS(ABasePlayerManager, ACommonManager)
GIMBREL_REGISTER_CLASS_EX(AClientPlayerManager, ABasePlayerManager,
                          GIMBREL_FACTORY(AClientPlayerManager), 1, -5, &g_pClientPlayerManager,
                          nullptr)
GIMBREL_REGISTER_CLASS_EX(AServerPlayerManager, ABasePlayerManager,
                          GIMBREL_FACTORY(AServerPlayerManager), 1, -5, &g_pServerPlayerManager,
                          nullptr)

ABasePlayerManager::ABasePlayerManager(int priority, bool runsWhilePaused)
    : ACommonManager(), ATask(priority, runsWhilePaused)
{
}
ABasePlayerManager::~ABasePlayerManager() = default;

int ABasePlayerManager::GetTaskCount()
{
    return 1;
}

ATask* ABasePlayerManager::GetTask(int)
{
    return this;
}

Gimbrel::TClassInfo* ABasePlayerManager::GetOwnerClassInfo() const
{
    return GetClassInfo();
}

void ABasePlayerManager::Run(float) {}
void ABasePlayerManager::DeleteAllPlayers() {}

AClientPlayerManager::AClientPlayerManager() : ABasePlayerManager(5500, false)
{
    g_pClientPlayerManager = this;
}

AClientPlayerManager::~AClientPlayerManager()
{
    g_pClientPlayerManager = nullptr;
}

AServerPlayerManager::AServerPlayerManager() : ABasePlayerManager(3500, false)
{
    g_pServerPlayerManager = this;
}

AServerPlayerManager::~AServerPlayerManager()
{
    g_pServerPlayerManager = nullptr;
}

int AClientPlayerManager::s_AddPlayerType = -1;
int AClientPlayerManager::s_RemovePlayerType = -1;
int AClientPlayerManager::s_UpdatePlayerType = -1;
int AServerPlayerManager::s_PlayerDataType = -1;

bool AClientPlayerManager::ReceiveAddPlayer(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool AClientPlayerManager::ReceiveRemovePlayer(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool AClientPlayerManager::ReceiveUpdatePlayer(ANetworkBitStream&, int, bool, int)
{
    return false;
}

bool AServerPlayerManager::ReceivePlayerData(ANetworkBitStream&, int, bool, int)
{
    return false;
}
