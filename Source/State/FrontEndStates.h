// The front-end states: each holds the game-start settings on their way
// through the front end (placeholders beyond the base).
#pragma once

#include "Root/GameState.h"
#include "Rules/CheatFlags.h"
#include "Rules/GameResult.h"

class AGameStartSettings;

// Holds the game-start settings; deletes them only at shutdown, otherwise
// their ownership has passed on.
class AFrontEndBaseState : public AGameState
{
    GIMBREL_CLASS(AFrontEndBaseState)
public:
    // Points the scene camera from (0, -20, 10) at the origin, shows the
    // cursor and, with the sky, selects the menu sky.
    explicit AFrontEndBaseState(AGameStartSettings* settings = nullptr, bool withSky = false,
                                bool withFallingStars = false);
    ~AFrontEndBaseState() override;

    void Update(float dt) override;

    AGameStartSettings* GetSettings() const { return m_pSettings; }
    // Hands the settings on; the state keeps none.
    AGameStartSettings* TakeStartSettings();
    void DeleteStartSettings();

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

// What the campaign lobby does with a finished level, until the campaign
// screens exist: nothing, unless answers are installed (null by default).
class ACampaignLobbyAnswers
{
public:
    virtual ~ACampaignLobbyAnswers() = default;
    virtual bool ApplyLevelResults(const AGameResult& result) = 0;
    virtual bool GetLevelDemoName(char* buffer, int size, int levelIndex) = 0;
    virtual void Refresh() = 0;
};
extern ACampaignLobbyAnswers* g_pCampaignLobbyAnswers;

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
