/*
 * Each step this picks the title, result, award, statistics and hint texts for the local player
 * and passes them to the rows of the title text base class. Update gathers the records,
 * UpdatePhase fills the rows by the rules phase and hands back the seconds left to finish, and
 * UpdateHintLine then chooses one hint from that and from the turned-over time. The order matters,
 * because the hint choice reads values the phase step has just set. The shown flags and the hint
 * state make most texts go out once per change instead of every step.
 */
#include "Gui/GuiGameRulesTitleText.h"

#include <cstdio>

#include "Gimbrel/Helpers.h"
#include "Gui/GuiGameRulesHud.h"
#include "Locale/LocaleManager.h"
#include "Player/Campaign.h"
#include "Player/CampaignManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"
#include "Sound/SoundManager.h"
#include "Unit/UnitControllable.h"

GIMBREL_REGISTER_CLASS_EX(AGuiGameRulesTitleText, AGuiTitleText, nullptr, 1, 0, nullptr, nullptr)

namespace
{

ACampaignLevelNameSource s_CampaignLevelNames = nullptr;

constexpr int kStyleMain = 1;
constexpr int kStyleStatistics = 2;
constexpr int kStylePowerUp = 3;
constexpr int kStylePowerUpTimed = 4;
constexpr int kStyleHint = 5;

// A range test, so the medal results must stay numbered between RESULT_FINISHED and RESULT_GOLD.
bool IsFinalResult(int result)
{
    return result >= APlayerRaceInfo::RESULT_FINISHED && result <= APlayerRaceInfo::RESULT_GOLD;
}

void PlaySound2D(const char* name)
{
    // Without a sound manager the text still appears, only silently.
    if (!g_pSoundManager)
        return;
    ASoundHandle handle;
    g_pSoundManager->GetSoundType(name)->PlayDefault(handle);
}

} // namespace

void SetCampaignLevelNameSource(ACampaignLevelNameSource source)
{
    s_CampaignLevelNames = source;
}

// A source that is set replaces the loaded campaigns completely; its failure does not fall back to
// them. The outputs are written only on success, and they point at the owner's strings rather than
// at copies.
bool FindCampaignLevelNames(int campaign, int level, const char** campaignName, const char** levelName)
{
    const char* c = nullptr;
    const char* l = nullptr;
    if (!s_CampaignLevelNames)
    {
        // The loaded campaigns; their getters check both indices.
        const ACampaign* found = g_pCampaignManager ? g_pCampaignManager->GetCampaign(campaign) : nullptr;
        const ACampaignLevel* entry = found ? found->GetLevel(level) : nullptr;
        if (!entry)
            return false;
        c = found->GetName();
        l = entry->LevelName;
    }
    else if (!s_CampaignLevelNames(campaign, level, &c, &l))
        return false;
    // A missing name counts as not found, because both are formatted as strings by the title
    // lookup.
    if (!c || !l)
        return false;
    *campaignName = c;
    *levelName = l;
    return true;
}

const char* GetRulesTitleKeyText(const AGameRulesState& rules)
{
    const char* campaign = nullptr;
    const char* level = nullptr;
    // The indices come from packets and demos: checked like every lookup.
    if (rules.HasFlag(AGameRulesState::FLAG_CAMPAIGN) &&
        FindCampaignLevelNames(rules.GetCampaignIndex(), rules.GetCampaignLevelIndex(), &campaign, &level))
    {
        // For campaign "Desert" and level "Canyon" the keys tried are "Desert_Canyon", then
        // "map_Canyon". The buffer only holds the key; the returned text comes from the locale
        // lookup.
        char key[100];
        FormatString100(key, "%s_%s", campaign, level);
        if (const char* text = FindLocalisedText(key))
            return text;
        FormatString100(key, "map_%s", level);
        if (const char* text = FindLocalisedText(key))
            return text;
    }
    return GetLocalisedText("title_getready");
}

const char* GetRulesResultKey(int result)
{
    switch (result)
    {
    case APlayerRaceInfo::RESULT_OUT:
        return "game_failed";
    case APlayerRaceInfo::RESULT_WATCHING:
        return "game_spectating";
    default:
        return IsFinalResult(result) ? "game_completed" : nullptr;
    }
}

// Finishing without a medal gives the fail award, although GetRulesResultKey reports the same
// result as completed.
const char* GetRulesAwardKey(int result)
{
    switch (result)
    {
    case APlayerRaceInfo::RESULT_OUT:
    case APlayerRaceInfo::RESULT_WATCHING:
    case APlayerRaceInfo::RESULT_FINISHED:
        return "game_award_fail";
    case APlayerRaceInfo::RESULT_BRONZE:
        return "game_award_bronze";
    case APlayerRaceInfo::RESULT_SILVER:
        return "game_award_silver";
    case APlayerRaceInfo::RESULT_GOLD:
        return "game_award_gold";
    default:
        return nullptr;
    }
}

AGuiGameRulesTitleText::AGuiGameRulesTitleText() = default;

AGuiGameRulesTitleText::~AGuiGameRulesTitleText() = default;

// An empty but non-null text still counts as a hint. HINT_CLEAR differs from both HINT_OUTSIDE and
// HINT_NONE, so the next hint update either shows the new text, even over an older outside hint,
// or hides the row.
void AGuiGameRulesTitleText::SetHint(const char* text)
{
    m_bHasOutsideHint = text != nullptr;
    m_OutsideHint = text ? text : "";
    m_HintState = HINT_CLEAR;
}

void AGuiGameRulesTitleText::SetGameResult(const AGameResult& result)
{
    m_Result = result;
    // Lets a new record replace statistics that are already on screen.
    m_bStatisticsShown = false;
}

void AGuiGameRulesTitleText::Update(float dt)
{
    const APlayerInfo* player = FindHudPlayer(-1, 0);
    const APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
    bool overturned = false;
    // Only a controllable unit can be overturned; no unit or another kind counts as upright. The
    // kind check is what makes the cast valid.
    if (AUnit* unit = player ? player->GetUnit() : nullptr)
        if (unit->IsKindOf<ACLUnitControllable>())
            overturned = static_cast<ACLUnitControllable*>(unit)->IsOverturned();
    Update(dt, GetLocalRulesState(), race, overturned);
}

void AGuiGameRulesTitleText::Update(float dt, const AGameRulesState* rules, const APlayerRaceInfo* race,
                                    bool overturned)
{
    // Negative means no finish countdown; UpdateHintLine reacts only to values above zero.
    float finishTime = -1.0f;
    if (rules)
        UpdatePhase(dt, *rules, race, overturned, &finishTime);
    else
        m_TurnedOverTime = 0.0f;
    m_HintTime += dt;
    UpdateHintLine(finishTime);
    AGuiTitleText::Update(dt);
}

void AGuiGameRulesTitleText::UpdatePhase(float dt, const AGameRulesState& rules, const APlayerRaceInfo* race,
                                         bool overturned, float* finishTime)
{
    // A player without race info is treated as still playing.
    const int result = race ? race->GetResult() : APlayerRaceInfo::RESULT_PLAYING;
    const char* resultKey = GetRulesResultKey(result);
    switch (rules.GetPhase())
    {
    case 1:
        if (!m_bGetReadyShown)
        {
            m_bGetReadyShown = true;
            ShowText(ROW_MAIN, GetRulesTitleKeyText(rules), kStyleMain, -1.0f, 0);
        }
        m_bGoShown = false;
        m_bResultShown = false;
        m_TurnedOverTime = 0.0f;
        break;
    case 2:
        if (!m_bGoShown)
        {
            m_bGoShown = true;
            ++m_GoCount;
            ShowText(ROW_MAIN, GetLocalisedText("title_go"), kStyleMain, kGoTime, 0);
            PlaySound2D("bingbing");
        }
        // With a limit of 60 and a clock of 52.5 the hint gets 7.5 seconds. Once the result is no
        // longer playing, the countdown stops.
        if (rules.HasFlag(AGameRulesState::FLAG_CLOCK_UP) && rules.HasFlag(AGameRulesState::FLAG_LIMIT) &&
            result == APlayerRaceInfo::RESULT_PLAYING)
            *finishTime = rules.GetLimit() - rules.GetClock();
        // A result takes over the main row and leaves before the power-up part, which would
        // otherwise overwrite it.
        if (resultKey)
        {
            if (!m_bResultShown)
            {
                m_bResultShown = true;
                ShowText(ROW_MAIN, GetLocalisedText(resultKey), kStyleMain, -1.0f, 0);
            }
            m_TurnedOverTime = 0.0f;
            break;
        }
        {
            const int previous = m_ShownPowerUp;
            const int kind = race ? race->GetPowerUpKind() : -1;
            m_ShownPowerUp = kind;
            // The range check guards the table index, and a kind of zero or more also implies that
            // race is not null.
            if (kind >= 0 && kind < POWERUP_TYPE_COUNT)
            {
                char key[100];
                FormatString100(key, "pu_%s", PowerUpTypeTable[kind].Name);
                const int style = race->GetPowerUpTime() > 0.0f ? kStylePowerUpTimed : kStylePowerUp;
                // The OR forces full alpha: a table colour of 0x0000FF00 becomes 0xFF00FF00.
                ShowText(ROW_MAIN, GetLocalisedText(key), style, -1.0f, PowerUpTypeTable[kind].Colour | 0xFF000000u);
            }
            else if (previous >= 0)
                // Only a power-up's name goes: the go text keeps its 2 s.
                HideRow(ROW_MAIN);
            // Counts unbroken time only; a single upright step starts it again from zero.
            m_TurnedOverTime = overturned ? m_TurnedOverTime + dt : 0.0f;
        }
        break;
    case 3: {
        m_bGoShown = false;
        const char* awardKey = GetRulesAwardKey(result);
        const bool campaign = rules.HasFlag(AGameRulesState::FLAG_CAMPAIGN);
        if (resultKey && awardKey)
        {
            ShowText(ROW_MAIN, GetLocalisedText(resultKey), kStyleMain, -1.0f, 0);
            if (campaign)
                ShowText(ROW_AWARD, GetLocalisedText(awardKey), kStyleMain, -1.0f, 0);
            else
                HideRow(ROW_AWARD);
            HideRow(ROW_HINT);
        }
        // Repeated every step of phase 3, so a hint set during this phase is dropped at the next
        // update. HINT_CLEAR makes UpdateHintLine hide the row and the sign.
        m_bHasOutsideHint = false;
        m_OutsideHint.clear();
        m_HintState = HINT_CLEAR;
        // Waits for a valid record, so one that arrives after phase 3 has begun is still shown,
        // once.
        if (m_Result.m_bValid && !m_bStatisticsShown)
        {
            m_bStatisticsShown = true;
            if (!campaign)
            {
                HideRow(ROW_STAT_1);
                HideRow(ROW_STAT_2);
            }
            else if (m_Result.m_Medal != 0)
            {
                char lives[16], time[16];
                std::snprintf(lives, sizeof lives, "%i", m_Result.m_Count);
                // A clock that counts down stores the time left: limit 120 and time 45 give 75
                // seconds taken.
                const float taken = rules.HasFlag(AGameRulesState::FLAG_CLOCK_DOWN)
                                        ? m_Result.m_Limit - m_Result.m_Time
                                        : m_Result.m_Time;
                FormatTimeText(taken, time, int(sizeof time));
                ShowText(ROW_STAT_1, FormatLocalisedText(GetLocalisedText("gamewin_lives"), lives),
                         kStyleStatistics, -1.0f, 0);
                ShowText(ROW_STAT_2, FormatLocalisedText(GetLocalisedText("gamewin_time"), time),
                         kStyleStatistics, -1.0f, 0);
            }
            else
                ShowText(ROW_STAT_1, GetLocalisedText(m_Result.m_Count != 0 ? "gamefail_time" : "gamefail_lives"),
                         kStyleStatistics, -1.0f, 0);
        }
        m_TurnedOverTime = 0.0f;
        break;
    }
    default:
        m_TurnedOverTime = 0.0f;
        break;
    }
}

void AGuiGameRulesTitleText::ShowHintRow(const char* text)
{
    ShowText(ROW_HINT, text, kStyleHint, -1.0f, 0);
    SetSignVisible(true);
}

// Priority runs from finish countdown to suicide, turnover, outside hint and none. Each branch
// returns, and a changed state triggers the new text.
void AGuiGameRulesTitleText::UpdateHintLine(float finishTime)
{
    // Shown again every step because the number changes.
    if (finishTime > 0.0f)
    {
        m_HintState = HINT_FINISH_TIME;
        m_HintTime = 0.0f;
        char seconds[16];
        FormatTwoDigitText(finishTime, seconds, int(sizeof seconds));
        ShowHintRow(FormatLocalisedText(GetLocalisedText("hint_finishracetime"), seconds));
        return;
    }
    // Tested before the turnover hint, since 10 seconds also passes the 2-second test.
    if (m_TurnedOverTime >= kSuicideTime)
    {
        if (m_HintState != HINT_SUICIDE)
        {
            m_HintState = HINT_SUICIDE;
            m_HintTime = 0.0f;
            ShowHintRow(GetLocalisedText("hint_suicide"));
        }
        return;
    }
    if (m_TurnedOverTime >= kTurnoverTime)
    {
        if (m_HintState != HINT_TURNOVER)
        {
            m_HintState = HINT_TURNOVER;
            m_HintTime = 0.0f;
            ShowHintRow(GetLocalisedText("hint_turnover"));
        }
        return;
    }
    if (m_bHasOutsideHint)
    {
        // An outside hint interrupted by a higher one comes back here with its full 7 seconds.
        if (m_HintState != HINT_OUTSIDE)
        {
            m_HintState = HINT_OUTSIDE;
            m_HintTime = 0.0f;
            ShowHintRow(m_OutsideHint.c_str());
        }
        else if (m_HintTime > kOutsideHintTime)
        {
            m_bHasOutsideHint = false;
            m_OutsideHint.clear();
            // The row itself is hidden on the following update, when this state is found to differ
            // from HINT_NONE.
            m_HintState = HINT_CLEAR;
        }
        return;
    }
    if (m_HintState != HINT_NONE)
    {
        m_HintState = HINT_NONE;
        m_HintTime = 0.0f;
        HideRow(ROW_HINT);
        SetSignVisible(false);
    }
}
