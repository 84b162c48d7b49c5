// The campaign lobby: the character's campaigns, their stages and levels
// with medals and times, and the start of a campaign level with its
// recording and the playback of an earlier winning run.
#pragma once

#include "State/FrontEndStates.h"

class ACampaign;
class ACharacterCampaignInfo;
class AGuiFrontEndCharacterInfo;
class AGuiFrontEndGoPanel;
class AGuiFrontEndSelectCampaignLevel;

class AFrontEndCampaignLobbyState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndCampaignLobbyState)
public:
    // The demo name of a won run: at most this long.
    static constexpr int kDemoNameSize = 500;
    static constexpr const char* kAutoRecordName = "autorecord";

    // Sets the host flag and clears the watch and play-alongside flags.
    explicit AFrontEndCampaignLobbyState(AGameStartSettings* settings = nullptr);
    ~AFrontEndCampaignLobbyState() override;

    void Update(float dt) override;
    void OnChildPushed(AGameState* pushed) override;
    void OnChildPopped(AGameState* popped) override;

    // The campaign chooser again, then the selected level's details.
    void Refresh();
    // Stores a finished level's result in the character; false when nothing
    // was stored.
    bool ApplyLevelResults(const AGameResult& result);
    // "<file>_<campaign>_<level index>" ("<file>_free_puzzle_<level name>"
    // for the free puzzles); level -1 is the selected level. False without a
    // current record or campaign, for a negative level, or for a name that
    // holds a path separator or a control character (logged).
    bool GetLevelDemoName(char* buffer, int size, int level);
    bool HasLevelDemo(int level);
    // The localised rank of a medal 1..3; empty for any other.
    static const char* MedalText(int medal);

    int GetSelectedLevel() const { return m_SelectedLevel; }
    bool IsConnected() const { return m_bConnected; }
    bool IsReady() const { return m_bReady; }
    AGuiFrontEndSelectCampaignLevel* GetPanel() const { return m_pPanel; }
    AGuiFrontEndCharacterInfo* GetCharacterPanel() const { return m_pCharacterPanel; }
    AGuiFrontEndGoPanel* GetGoPanel() const { return m_pGoPanel; }

private:
    void SelectCampaign(const ACampaign* campaign);
    void FillCampaigns(const ACampaign* preferred);
    void FillLevels();
    void ShowLevelInfo();
    void ShowCharacter();
    void SaveCharacter();
    void SendCharacter();
    void SetSettingsLevel();
    void AddLevelOpponents();
    int CampaignMedal() const;
    const ACharacterCampaignInfo* CurrentCampaignInfo() const;
    const ACampaign* CurrentCampaign() const;
    // The campaign the chooser shows, or null.
    const ACampaign* ShownCampaign() const;
    void StartLevel();

    bool m_bConnected;
    bool m_bReady;
    bool m_bCharacterSent;
    int m_SelectedLevel;
    AGuiFrontEndSelectCampaignLevel* m_pPanel;
    AGuiFrontEndCharacterInfo* m_pCharacterPanel;
    AGuiFrontEndGoPanel* m_pGoPanel;
    // The campaign whose unsafe demo names were logged (once).
    const ACampaign* m_pWarnedCampaign;
};
