#include "State/GameHudSetHud.h"

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Random.h"
#include "Locale/LocaleManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesState.h"
#include "Sound/SoundManager.h"
#include "World/MapRoomGraph.h"

const float g_TutorialTimes[kTutorialTimeCount] = {30.0f, 60.0f, 120.0f};

namespace
{

bool IsFinal(int result)
{
    return result >= APlayerRaceInfo::RESULT_FINISHED && result <= APlayerRaceInfo::RESULT_GOLD;
}

bool ShowTutorialHint(const AGameRulesState& rules, AGuiGameRulesTitleText* title, const char* name, int n)
{
    const char* text = FindTutorialHintText(rules, name, n);
    if (!text)
        return false;
    if (title)
        title->SetHint(text);
    return true;
}

constexpr float kWindBlend = 0.02f;

} // namespace

void AGameHudElements::Update(float dt)
{
    m_Title.Update(dt);
    m_Hud.Update(dt);
    m_Scoreboard.Update(dt);
    m_Radar.Update(dt);
    m_Arrow.Update(dt);
}

bool IsHudResultFinal(int result, int phase)
{
    return IsFinal(result) || phase == 3 || phase == 4;
}

bool CanLeaveHudResults(int phase, float timeInPhase)
{
    return phase == 4 || (phase == 3 && timeInPhase >= 1.0f);
}

bool WantsHudStartView(int result, float resultTime)
{
    if (result == APlayerRaceInfo::RESULT_WATCHING)
        return true;
    return (result == APlayerRaceInfo::RESULT_OUT || IsFinal(result)) && resultTime >= 3.0f;
}

bool CountsHudResultTime(std::uint32_t ruleFlags, int result)
{
    if (result == APlayerRaceInfo::RESULT_OUT)
        return true;
    return !(ruleFlags & (1u << AGameRulesState::FLAG_PUZZLE)) && IsFinal(result);
}

bool IsHudScoreboardVisible(std::uint32_t ruleFlags, bool keyHeld, bool resultFinal)
{
    if (ruleFlags & (1u << AGameRulesState::FLAG_PUZZLE))
        return false;
    return keyHeld || resultFinal;
}

int GetRoomTutorialNumber(const AMapRoomGraph* graph, int room)
{
    const AMapRoomNode* node = graph && room >= 0 && room < graph->GetRoomCount() ? graph->GetRoom(room) : nullptr;
    return node ? node->GetTutorial() : 0;
}

const char* FindTutorialHintText(const AGameRulesState& rules, const char* name, int n)
{
    const char* campaign = nullptr;
    const char* level = nullptr;
    if (!FindCampaignLevelNames(rules.GetCampaignIndex(), rules.GetCampaignLevelIndex(), &campaign, &level))
        return nullptr;
    char key[100];
    FormatString100(key, "%s_lvl%i_%s%i", campaign, rules.GetCampaignLevelIndex() + 1, name, n);
    if (const char* text = FindLocalisedText(key))
        return text;
    FormatString100(key, "%s_lvl_%s%i", campaign, name, n);
    return FindLocalisedText(key);
}

int UpdateTutorialHints(AHudTutorialState* state, const AGameRulesState& rules, const APlayerRaceInfo& race,
                        bool hasVehicle, const AMapRoomGraph* graph, AGuiGameRulesTitleText* title)
{
    if (!rules.HasFlag(AGameRulesState::FLAG_CAMPAIGN) || rules.GetPhase() != 2)
        return 0;
    if (!hasVehicle)
    {
        if (title)
            title->SetHint(nullptr);
        return 0;
    }
    int given = 0;
    const int n = GetRoomTutorialNumber(graph, race.GetRoom());
    if (n > state->HighestShown)
    {
        state->HighestShown = n;
        given += ShowTutorialHint(rules, title, "tut", n) ? 1 : 0;
    }
    if (rules.HasFlag(AGameRulesState::FLAG_SHOW_LIVES))
    {
        const int lives = race.GetLives();
        if (state->LastLives >= 0 && lives < state->LastLives)
            given += ShowTutorialHint(rules, title, "tutlife", lives) ? 1 : 0;
        state->LastLives = lives;
    }
    if (rules.HasFlag(AGameRulesState::FLAG_SHOW_COUNT))
    {
        const int objects = rules.GetCount();
        if (state->LastObjects >= 0 && objects < state->LastObjects)
            given += ShowTutorialHint(rules, title, "tutobj", objects) ? 1 : 0;
        state->LastObjects = objects;
    }
    // The countdown's clock falls past each threshold once.
    if (rules.HasFlag(AGameRulesState::FLAG_CLOCK_DOWN))
    {
        const float clock = rules.GetClock();
        for (float t : g_TutorialTimes)
            if (state->LastClock >= t && clock < t)
                given += ShowTutorialHint(rules, title, "tuttime", int(t)) ? 1 : 0;
        state->LastClock = clock;
    }
    return given;
}

bool UpdateApplause(AHudApplause* applause, float dt, bool hasPlayer, int position)
{
    applause->Time += dt;
    if (!hasPlayer || position == applause->LastPosition)
        return false;
    const bool cheer = position < applause->LastPosition && applause->Time > kApplauseGap;
    applause->LastPosition = position;
    applause->Time = 0.0f;
    return cheer;
}

bool StepWorldWind(AHudWorldWind* wind, float dt, Gimbrel::TRandom& random)
{
    wind->Countdowns[0] -= dt;
    if (wind->Countdowns[0] <= 0.0f)
    {
        wind->Countdowns[0] = (random.GetFloat() + 0.5f) * 2.0f;
        wind->Target.m_FrequencyScale = random.GetFloatInRange(0.8f, 1.2f);
    }
    wind->Countdowns[1] -= dt;
    if (wind->Countdowns[1] <= 0.0f)
    {
        wind->Countdowns[1] = (random.GetFloat() + 0.5f) * 2.0f;
        wind->Target.m_Volume = random.GetFloatInRange(0.4f, 1.0f);
    }
    if (!wind->Current.NotEqual(wind->Target))
        return false;
    wind->Current.Lerp(wind->Current, wind->Target, kWindBlend);
    return true;
}

void StartWorldWind(AHudWorldWind* wind)
{
    if (!g_pSoundManager)
        return;
    ASoundPlayParams params(1);
    params.m_Volume = 0.5f;
    g_pSoundManager->GetSoundType("worldwind")->Play(wind->Handle, params);
}

void StopWorldWind(AHudWorldWind* wind)
{
    wind->Handle.Stop();
    wind->Handle = ASoundHandle();
}

void UpdateWorldWind(AHudWorldWind* wind, float dt, Gimbrel::TRandom& random)
{
    ASoundBuffer* buffer = wind->Handle.GetBuffer();
    if (!buffer || !wind->Handle.IsPlaying())
        return;
    if (StepWorldWind(wind, dt, random))
        buffer->ApplyModulation(wind->Current);
}

void GetCheckpointGlowColours(int checkpoint, std::uint32_t* colour, std::uint32_t* colour2)
{
    if (checkpoint == 0)
    {
        *colour = PackColourBytes(255, 254, 254, 254);
        *colour2 = PackColourBytes(255, 1, 1, 1);
    }
    else
    {
        *colour = PackColourBytes(255, 160, 0, 160);
        *colour2 = PackColourBytes(255, 100, 0, 0);
    }
}
