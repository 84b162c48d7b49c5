// The player managers (placeholder: the calls the core makes do nothing).
#pragma once

#include "Root/Manager.h"

class ANetworkBitStream;

class ABasePlayerManager : public ACommonManager, public ATask
{
    GIMBREL_CLASS(ABasePlayerManager)
public:
    ABasePlayerManager(int priority, bool runsWhilePaused);
    ~ABasePlayerManager() override;

    int GetTaskCount() override;
    ATask* GetTask(int index) override;
    Gimbrel::TClassInfo* GetOwnerClassInfo() const override;
    void Run(float dt) override;

    // Deletes every player of both tables.
    void DeleteAllPlayers();
};

class AClientPlayerManager : public ABasePlayerManager
{
    GIMBREL_CLASS(AClientPlayerManager)
public:
    AClientPlayerManager();
    ~AClientPlayerManager() override;

    // Player-list packets from the server (placeholders: rejected).
    static int s_AddPlayerType;
    static int s_RemovePlayerType;
    static int s_UpdatePlayerType;
    static bool ReceiveAddPlayer(ANetworkBitStream& stream, int sender, bool flag, int extra);
    static bool ReceiveRemovePlayer(ANetworkBitStream& stream, int sender, bool flag, int extra);
    static bool ReceiveUpdatePlayer(ANetworkBitStream& stream, int sender, bool flag, int extra);
};

class AServerPlayerManager : public ABasePlayerManager
{
    GIMBREL_CLASS(AServerPlayerManager)
public:
    AServerPlayerManager();
    ~AServerPlayerManager() override;

    // A player's data from a client (placeholder: rejected).
    static int s_PlayerDataType;
    static bool ReceivePlayerData(ANetworkBitStream& stream, int sender, bool flag, int extra);
};

extern AClientPlayerManager* g_pClientPlayerManager;
extern AServerPlayerManager* g_pServerPlayerManager;
