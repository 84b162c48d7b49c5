// The level-choice lobby (rules variant, level, computer players, chat and
// the start countdown; joined players follow the host) and the host search
// that a joining player meets first.
#pragma once

#include <set>

#include "State/FrontEndStates.h"

class AGuiFrontEndSelectHost;
class AGuiFrontEndSelectLevel;

class AFrontEndSelectLevelState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndSelectLevelState)
public:
    // Seconds from Start to loading in a network game; a local game loads at once.
    static constexpr float kNetworkCountdown = 2.99f;
    // Longest level name the settings hold.
    static constexpr int kMaxLevelName = 30;
    // Test automation: computer players g_TestProfile fills the lobby with.
    static constexpr int kProfileComputerPlayers = 20;

    explicit AFrontEndSelectLevelState(AGameStartSettings* settings = nullptr);
    ~AFrontEndSelectLevelState() override;

    void Update(float dt) override;
    void OnChatMessage(const char* text, int playerIndex) override;

    void RefreshPlayers();
    void FillRulesVariants();
    void SetRulesVariant(int variant);
    void FillLevelList();
    // Difficulty 0 easy, 1 medium, 2 hard; each a profile no computer player
    // uses yet. Nothing while the countdown runs or without the host flag.
    void AddAIPlayers(int difficulty, int count);

    AGuiFrontEndSelectLevel* GetDialog() const { return m_pDialog; }
    int GetMode() const { return m_Mode; }
    bool IsStarting() const { return m_bStarting; }
    float GetCountdown() const { return m_Countdown; }
    bool IsConnected() const { return m_bConnected; }
    bool WasCharacterSent() const { return m_bCharacterSent; }

private:
    // Whether level j of the level list belongs in the list for the variant
    // name (a bad name is logged once and left out).
    bool LevelPasses(int index, const char* variant);
    // Adds the comment to the dialog and, while comments are shown, logs it.
    void AddComment(int kind, const char* text, const char* sender);
    void StartCountdown();
    // The host's computer players into the settings, and back into a lobby
    // that has none (a new session on a later visit).
    void RememberComputers();
    void RestoreComputers();
    // The client state becomes the loading state.
    void Go();

    bool m_bConnected;
    bool m_bReady;
    bool m_bCharacterSent;
    bool m_bStarting;
    float m_Countdown;
    AGuiFrontEndSelectLevel* m_pDialog;
    int m_PlayerStamp;
    int m_LastLevel;
    bool m_bWaitingForLevels;
    int m_Mode;
    std::set<int> m_RefusedLevels;
};

class AFrontEndSelectHostState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndSelectHostState)
public:
    // Longest host line shown, in bytes.
    static constexpr int kMaxHostText = 100;

    explicit AFrontEndSelectHostState(AGameStartSettings* settings = nullptr);
    ~AFrontEndSelectHostState() override;

    void Update(float dt) override;
    void RefreshHostList(bool searching);

    AGuiFrontEndSelectHost* GetDialog() const { return m_pDialog; }

private:
    AGuiFrontEndSelectHost* m_pDialog;
    int m_LastClientState;
    int m_HostCountSeen;
};
