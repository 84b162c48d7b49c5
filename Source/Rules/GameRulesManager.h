// The rules managers (placeholder: the calls the core makes do nothing).
#pragma once

#include "Root/Manager.h"

class ANetworkBitStream;

class AServerGameRulesManager : public AServerManagerTask
{
    GIMBREL_CLASS(AServerGameRulesManager)
public:
    AServerGameRulesManager();
    ~AServerGameRulesManager() override;

    void Run(float dt) override;
    // Deletes the current rules and resets the rules state.
    void ClearRules();
};

class AClientGameRulesManager : public AClientManagerTask
{
    GIMBREL_CLASS(AClientGameRulesManager)
public:
    AClientGameRulesManager();
    ~AClientGameRulesManager() override;

    void Run(float dt) override;

    // Rules state from the server (placeholder: rejected).
    static int s_RulesStateType;
    static bool ReceiveRulesState(ANetworkBitStream& stream, int sender, bool flag, int extra);
};

extern AServerGameRulesManager* g_pServerGameRulesManager;
extern AClientGameRulesManager* g_pClientGameRulesManager;
