// The player managers (placeholder: the calls the core makes do nothing).
#pragma once

#include "Root/Manager.h"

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
};

class AServerPlayerManager : public ABasePlayerManager
{
    GIMBREL_CLASS(AServerPlayerManager)
public:
    AServerPlayerManager();
    ~AServerPlayerManager() override;
};

extern AClientPlayerManager* g_pClientPlayerManager;
extern AServerPlayerManager* g_pServerPlayerManager;
