// The rules managers: the registry of rules variants and the current rules
// with their state on the server; the client's copies of that state for
// the live game and for demo playback.
#pragma once

#include "Root/EventHook.h"
#include "Root/Manager.h"
#include "Rules/GameRulesState.h"

class AGameRules;
class AGameRulesCreateData;
class ANetworkBitStream;

class AServerGameRulesManager : public AServerManagerTask
{
    GIMBREL_CLASS(AServerGameRulesManager)
public:
    static constexpr int kMaxVariants = 50;

    // Fills the variant registry on first construction.
    AServerGameRulesManager();
    ~AServerGameRulesManager() override;

    // Called by the kinds' set-up callbacks; false (logged) when full.
    static bool AddVariant(const char* name, Gimbrel::TClassInfo* rulesClass, int kindVariant,
                           bool hidden, float value);
    static int GetVariantCount();
    // Plain reads: callers pass 0 to count - 1.
    static const char* GetVariantName(int index);
    static bool IsVariantHidden(int index);
    static float GetVariantValue(int index);
    // The first variant of exactly that name; -1 when none.
    static int FindVariant(const char* name);

    void Run(float dt) override;
    // Replaces the current rules by a new game of the variant; false (logged,
    // no rules left) for an index outside the registry or a failed creation.
    bool SetRules(int variant, const AGameRulesCreateData* data);
    // Deletes the current rules and resets the rules state.
    void ClearRules();
    AGameRulesState* GetState() { return &m_State; }
    AGameRules* GetRules() const { return m_pRules; }

private:
    void DeleteRules();
    // One type-19 packet on the guaranteed stream to the slot.
    void SendState(int slot, bool full);
    static void OnPlayerJoined(void* owner, void* event);
    static void OnPlayerLeft(void* owner, void* event);
    static void OnPlayersSwapped(void* owner, void* event);
    static void OnDemoStartStop(void* owner, void* event);

    AGameRules* m_pRules = nullptr;
    AGameRulesState m_State;
    AEventHook m_JoinedHook;
    AEventHook m_LeftHook;
    AEventHook m_SwappedHook;
    AEventHook m_DemoHook;
};

class AClientGameRulesManager : public AClientManagerTask
{
    GIMBREL_CLASS(AClientGameRulesManager)
public:
    AClientGameRulesManager();
    ~AClientGameRulesManager() override;

    // Advances both states' clocks.
    void Run(float dt) override;
    // Table 0 the live game, 1 demo playback; null for any other table.
    AGameRulesState* GetState(int table);
    // Both states reset and entirely dirty.
    void ResetStates();

    // The rules-state delta from the server: into table 1 while demo data
    // is dispatched, else table 0. False on a malformed delta; neither that
    // nor one whose packet fails its end check changes the state.
    static int s_RulesStateType;
    static bool ReceiveRulesState(ANetworkBitStream& stream, int sender, bool flag, int extra);

    // Deltas read into the table's state.
    int GetDeltaCount(int table) const { return table == 0 || table == 1 ? m_DeltaCounts[table] : 0; }
    // Called after each delta is read, with its table (tools watch the state).
    using AObserver = void (*)(void* user, int table);
    void SetObserver(AObserver observer, void* user);

private:
    // A client session that starts holds nothing of the one before (the
    // attract mode's phase would read as the new host's).
    static void OnSessionStartStop(void* owner, void* event);

    AEventHook m_StartStopHook;
    AGameRulesState m_States[2];
    int m_DeltaCounts[2] = {};
    AObserver m_pObserver = nullptr;
    void* m_pObserverUser = nullptr;
};

// The local player's table (0 live, 1 demo playback).
int GetLocalPlayerTable();

extern AServerGameRulesManager* g_pServerGameRulesManager;
extern AClientGameRulesManager* g_pClientGameRulesManager;
