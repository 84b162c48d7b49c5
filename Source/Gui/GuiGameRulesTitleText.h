// The big texts of a game: get ready (or the campaign level's title), go,
// the held power-up's name, the result and award, the campaign's end
// statistics, and a hint line with the sign (turned over, suicide, seconds
// left to finish, hints given from outside). Decided every step from the
// local player's rules state and race info and the game-end record.
#pragma once

#include <cstdint>
#include <string>

#include "Gui/GuiTitleText.h"
#include "Rules/GameResult.h"

class AGameRulesState;
class APlayerRaceInfo;

// The names of a campaign and of one of its levels by their indices; false
// when either index is outside the campaigns. Without one set, the loaded
// campaigns answer (tests set their own).
using ACampaignLevelNameSource = bool (*)(int campaign, int level, const char** campaignName,
                                          const char** levelName);
void SetCampaignLevelNameSource(ACampaignLevelNameSource source);
bool FindCampaignLevelNames(int campaign, int level, const char** campaignName, const char** levelName);

// The phase-1 title: the locale text "<campaign>_<level>", else
// "map_<level>", for a campaign game whose indices name a level; else (and
// for indices out of range) "title_getready".
const char* GetRulesTitleKeyText(const AGameRulesState& rules);
// Result and award keys by race result; null where none.
const char* GetRulesResultKey(int result);
const char* GetRulesAwardKey(int result);

class AGuiGameRulesTitleText : public AGuiTitleText
{
    GIMBREL_CLASS(AGuiGameRulesTitleText)
public:
    enum
    {
        ROW_MAIN = 0,
        ROW_STAT_1 = 2,
        ROW_STAT_2 = 3,
        ROW_AWARD = 4,
        ROW_HINT = 5,
    };
    enum
    {
        HINT_NONE = 0,
        HINT_TURNOVER = 1,
        HINT_SUICIDE = 2,
        HINT_OUTSIDE = 3,
        HINT_FINISH_TIME = 4,
        HINT_CLEAR = 5,
    };
    static constexpr float kGoTime = 2.0f;
    static constexpr float kTurnoverTime = 2.0f;
    static constexpr float kSuicideTime = 10.0f;
    static constexpr float kOutsideHintTime = 7.0f;

    AGuiGameRulesTitleText();
    ~AGuiGameRulesTitleText() override;

    // Null clears it; either way the hint state becomes "to be cleared".
    void SetHint(const char* text);
    // Copies the record; the next update in phase 3 shows its statistics.
    void SetGameResult(const AGameResult& result);

    // From the local player's rules state, race info and vehicle.
    void Update(float dt);
    // The same from the given records (null: none).
    void Update(float dt, const AGameRulesState* rules, const APlayerRaceInfo* race, bool overturned);

    int GetHintState() const { return m_HintState; }
    float GetTurnedOverTime() const { return m_TurnedOverTime; }
    float GetHintTime() const { return m_HintTime; }
    int GetShownPowerUp() const { return m_ShownPowerUp; }
    bool HasOutsideHint() const { return m_bHasOutsideHint; }
    // Go texts shown (each plays "bingbing").
    int GetGoCount() const { return m_GoCount; }

private:
    void UpdatePhase(float dt, const AGameRulesState& rules, const APlayerRaceInfo* race, bool overturned,
                     float* finishTime);
    void UpdateHintLine(float finishTime);
    void ShowHintRow(const char* text);

    bool m_bGetReadyShown = false;
    bool m_bGoShown = false;
    bool m_bResultShown = false;
    bool m_bStatisticsShown = false;
    int m_ShownPowerUp = -1;
    int m_HintState = HINT_NONE;
    float m_TurnedOverTime = 0.0f;
    float m_HintTime = 0.0f;
    AGameResult m_Result;
    // A copy: the caller's text may not outlive the call.
    std::string m_OutsideHint;
    bool m_bHasOutsideHint = false;
    int m_GoCount = 0;
};
