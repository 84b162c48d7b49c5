// The front-end and loading states (placeholders: each holds its game-start
// settings and shows nothing).
#pragma once

#include "Root/GameState.h"

class AGameStartSettings;

// Result of a finished game, passed by value.
struct AGameResult
{
    bool m_bValid = false;
    char m_Data[23] = {};
};

// Set when a cheat took effect in the running game.
extern bool g_bCheatsUsed;

// Holds the game-start settings; deletes them only at shutdown, otherwise
// their ownership has passed on.
class AFrontEndBaseState : public AGameState
{
    GIMBREL_CLASS(AFrontEndBaseState)
public:
    explicit AFrontEndBaseState(AGameStartSettings* settings = nullptr);
    ~AFrontEndBaseState() override;

    void Update(float dt) override;

    AGameStartSettings* GetSettings() const { return m_pSettings; }
    // Hands the settings on; the state keeps none.
    AGameStartSettings* TakeSettings();

protected:
    AGameStartSettings* m_pSettings;
};

// The attract front end with the main menu.
class AFrontEndDemoState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndDemoState)
public:
    explicit AFrontEndDemoState(AGameStartSettings* settings = nullptr);
    ~AFrontEndDemoState() override;
};

class AFrontEndSelectLevelState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndSelectLevelState)
public:
    explicit AFrontEndSelectLevelState(AGameStartSettings* settings = nullptr);
    ~AFrontEndSelectLevelState() override;
};

class AFrontEndCampaignLobbyState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndCampaignLobbyState)
public:
    // Sets the server flag and clears the watch-demo and ghost-demo flags.
    explicit AFrontEndCampaignLobbyState(AGameStartSettings* settings = nullptr);
    ~AFrontEndCampaignLobbyState() override;

    bool ApplyLevelResults(const AGameResult& result);
    bool GetLevelDemoName(char* buffer, int size, int levelIndex);
    void Refresh();
};

class ALevelBuilderGameState : public AFrontEndBaseState
{
    GIMBREL_CLASS(ALevelBuilderGameState)
public:
    explicit ALevelBuilderGameState(AGameStartSettings* settings = nullptr);
    ~ALevelBuilderGameState() override;
};

class ALoadGameState : public AGameState
{
    GIMBREL_CLASS(ALoadGameState)
public:
    ALoadGameState(AGameStartSettings* settings = nullptr, bool showSky = false);
    ~ALoadGameState() override;

private:
    AGameStartSettings* m_pSettings;
    bool m_bShowSky;
};
