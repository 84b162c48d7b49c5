// The rules managers: the server's rules state, and the client's copies of
// it for the live game and for demo playback.
#pragma once

#include "Root/Manager.h"
#include "Rules/GameRulesState.h"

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
    AGameRulesState* GetState() { return &m_State; }

private:
    AGameRulesState m_State;
};

class AClientGameRulesManager : public AClientManagerTask
{
    GIMBREL_CLASS(AClientGameRulesManager)
public:
    AClientGameRulesManager();
    ~AClientGameRulesManager() override;

    void Run(float dt) override;
    // Table 0 the live game, 1 demo playback; null for any other table.
    AGameRulesState* GetState(int table);

    // Rules state from the server (placeholder: rejected).
    static int s_RulesStateType;
    static bool ReceiveRulesState(ANetworkBitStream& stream, int sender, bool flag, int extra);

private:
    AGameRulesState m_States[2];
};

extern AServerGameRulesManager* g_pServerGameRulesManager;
extern AClientGameRulesManager* g_pClientGameRulesManager;
