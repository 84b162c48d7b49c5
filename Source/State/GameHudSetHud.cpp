/*
 * Turns the rules state, race info and room graph into what the HUD shows and plays in one step.
 * The result questions are pure functions, while the hints, applause and wind keep their memory in
 * small structs that the caller passes in, so a change is found by comparing with the step before.
 * The marker and the glow each hold a particle system by handle and make a new one when the handle
 * comes up empty. The marker's Update must come before its RenderScene, which draws only what
 * Update left active.
 */
#include "State/GameHudSetHud.h"

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Random.h"
#include "Locale/LocaleManager.h"
#include "Particle/ParticlePowerSphere.h"
#include "Particle/ParticleSystemManager.h"
#include "Player/PlayerManager.h"
#include "Render/RenderScene.h"
#include "Render/TextureEffectKinds.h"
#include "Render/TextureManager.h"
#include "Rules/GameRulesManager.h"
#include "World/MapArea.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesState.h"
#include "Sound/SoundManager.h"
#include "World/MapRoomGraph.h"

const float g_TutorialTimes[kTutorialTimeCount] = {30.0f, 60.0f, 120.0f};

namespace
{

// The range test needs the constants from RESULT_FINISHED to RESULT_GOLD to stay consecutive, with
// no unfinished state between them.
bool IsFinal(int result)
{
    return result >= APlayerRaceInfo::RESULT_FINISHED && result <= APlayerRaceInfo::RESULT_GOLD;
}

// A found text counts as given even without a title to show it; a text not found leaves the
// present hint alone.
bool ShowTutorialHint(const AGameRulesState& rules, AGuiGameRulesTitleText* title, const char* name, int n)
{
    const char* text = FindTutorialHintText(rules, name, n);
    if (!text)
        return false;
    if (title)
        title->SetHint(text);
    return true;
}

// Applied once a step and not scaled by dt, so the speed of the drift follows the step rate.
constexpr float kWindBlend = 0.02f;

void PlaySound2D(const char* name)
{
    if (!g_pSoundManager)
        return;
    ASoundHandle handle;
    g_pSoundManager->GetSoundType(name)->PlayDefault(handle);
}

AParticleSystem* CreateParticles(const char* type, const AParticleSystemCreateData& data)
{
    if (!g_pParticleSystemManager)
        return nullptr;
    // An unknown type name gives null. The callers store that in their handle, find it empty on
    // the next step and try again.
    const uint16_t index = g_pParticleSystemManager->FindType(type);
    return index == AParticleSystemManager::NO_TYPE ? nullptr : g_pParticleSystemManager->CreateSystem(index, &data);
}

// Carries the decal, its box and the running count through the untyped context pointer of
// ForEachUnitInBox.
struct ADecalPass
{
    AModelTextureEffect_FlatDecal* Decal;
    ABoundingBox Box;
    int Units;
};

bool AddDecal(AUnit* unit, void* context)
{
    auto* pass = static_cast<ADecalPass*>(context);
    unit->AddTextureEffectInBox(pass->Decal, pass->Box);
    ++pass->Units;
    return true;
}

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
    // A watching player gets the start view at once. The others wait: with a result time of 2.9 s
    // the answer is false, at 3.0 s it is true.
    if (result == APlayerRaceInfo::RESULT_WATCHING)
        return true;
    return (result == APlayerRaceInfo::RESULT_OUT || IsFinal(result)) && resultTime >= 3.0f;
}

bool CountsHudResultTime(std::uint32_t ruleFlags, int result)
{
    // Tested before the puzzle flag, so the time of a player who is out runs in puzzle games as
    // well.
    if (result == APlayerRaceInfo::RESULT_OUT)
        return true;
    return !(ruleFlags & (1u << AGameRulesState::FLAG_PUZZLE)) && IsFinal(result);
}

bool IsHudScoreboardVisible(std::uint32_t ruleFlags, bool keyHeld, bool resultFinal)
{
    // The flag constants are bit numbers, not masks, hence the shift.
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
    // For campaign "abc", level index 2, name "tut" and n 4 this tries "abc_lvl3_tut4", and the
    // second key is "abc_lvl_tut4", shared by the campaign's levels.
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
        // The remembered values stay as they are, so a life lost along with the vehicle is noticed
        // on the first step that has a vehicle again.
        if (title)
            title->SetHint(nullptr);
        return 0;
    }
    int given = 0;
    const int n = GetRoomTutorialNumber(graph, race.GetRoom());
    // Rooms numbered 1, 3, 2, 3 in turn give hints for 1 and the first 3 only. The number is
    // remembered even when no text exists for it, and 0 never passes the starting value.
    if (n > state->HighestShown)
    {
        state->HighestShown = n;
        given += ShowTutorialHint(rules, title, "tut", n) ? 1 : 0;
    }
    if (rules.HasFlag(AGameRulesState::FLAG_SHOW_LIVES))
    {
        const int lives = race.GetLives();
        // -1 means no reading yet, so the first step only records the lives. A gained life is
        // recorded without a hint.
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
        // A fall from 130 to 50 in one step passes both 60 and 120. The times rise through the
        // array, so the title ends up with the text for 120. The starting LastClock of -1 keeps
        // the first reading from passing any.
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
    // A smaller position is the better one. Going from 3 to 2 after 1.5 s stays silent yet still
    // restarts the time below, so quick swaps of place never cheer.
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
        // With a draw from 0 to 1 the next change is 1 to 3 s away. Both countdowns start at 0, so
        // the first step with a positive dt picks both targets, after which they run
        // independently.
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
    // Each step closes 2% of the gap: a difference of 1 shrinks to 0.98, then to 0.9604.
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
    // Stopped before the handle is replaced, since afterwards this struct could no longer reach
    // the sound.
    wind->Handle.Stop();
    wind->Handle = ASoundHandle();
}

void UpdateWorldWind(AHudWorldWind* wind, float dt, Gimbrel::TRandom& random)
{
    ASoundBuffer* buffer = wind->Handle.GetBuffer();
    // While the sound is not playing, the countdowns and the modulation stand still as well.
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

AHudEliminationMarker::AHudEliminationMarker() : m_pDecal(new AModelTextureEffect_FlatDecal)
{
    if (g_pTextureManager)
        m_pDecal->SetTexture(g_pTextureManager->GetTexture(kDecalTexture));
    // Only a starting size; RenderScene sets the real one from the radius each time it draws.
    m_pDecal->SetSize(1.0f, 1.0f);
}

AHudEliminationMarker::~AHudEliminationMarker()
{
    m_Handle.Kill();
    // The marker owns the decal, and GetDecal only lends it.
    delete m_pDecal;
}

void AHudEliminationMarker::Update(const AGameRulesState& rules)
{
    // Cleared first, so each early return below leaves RenderScene with nothing to draw; only
    // Follow sets it again.
    m_bActive = false;
    if (!rules.HasFlag(AGameRulesState::FLAG_ELIMINATION))
        return;
    const int player = rules.GetLeader();
    AUnit* unit = player >= 0 && g_pClientPlayerManager
                      ? g_pClientPlayerManager->GetPlayerUnit(player, GetLocalPlayerTable())
                      : nullptr;
    const ABoundingSphere* sphere = unit ? unit->GetPosition() : nullptr;
    if (!sphere)
    {
        m_Handle.Kill();
        return;
    }
    Follow(sphere->Centre, rules.GetRadius(), unit);
}

void AHudEliminationMarker::Follow(const D3DXVECTOR3& position, float radius, AUnit* unit)
{
    m_Position = position;
    m_bActive = true;
    m_Radius = radius;
    // A living sphere is reused. The unit and radius are handed over again on each call, so a
    // change of leader moves the sphere to the new unit without making another.
    if (!m_Handle.Get())
    {
        AParticleSystemCreateData data;
        data.SetPosition(m_Position);
        data.SetUnit(unit);
        m_Handle.Set(CreateParticles(kParticleType, data));
    }
    // The kind is checked before the cast because the type is looked up by name and need not yield
    // a power sphere.
    if (AParticleSystem* system = m_Handle.Get())
        if (system->IsKindOf<AParticleSystemPowerSphere>())
        {
            auto* sphereSystem = static_cast<AParticleSystemPowerSphere*>(system);
            sphereSystem->SetUnit(unit);
            sphereSystem->SetRadius(m_Radius);
        }
}

int AHudEliminationMarker::RenderScene(ARenderSceneEvent* event, AMapArea* area)
{
    if ((event && event->HasPassFlag(2)) || !m_bActive)
        return 0;
    m_pDecal->SetPosition(m_Position.x, m_Position.y, m_Position.z);
    m_pDecal->SetSize(m_Radius, m_Radius);
    AMapAreaSection* root = area ? area->GetRootSection() : nullptr;
    if (!root)
        return 0;
    // The box spans the radius in x and y but twice the radius in z: radius 10 gives 10 by 10 by
    // 20, which reaches units well above and below the centre.
    const float half = m_Radius * 0.5f;
    ADecalPass pass{m_pDecal,
                    ABoundingBox(m_Position - D3DXVECTOR3(half, half, m_Radius),
                                 m_Position + D3DXVECTOR3(half, half, m_Radius)),
                    0};
    // The pass lives on the stack, so its pointer holds only during this call. Its box serves both
    // the search and each unit's own clipping of the decal.
    root->ForEachUnitInBox(&AddDecal, &pass, pass.Box, true, false);
    return pass.Units;
}

AHudCheckpointGlow::~AHudCheckpointGlow()
{
    m_Handle.Kill();
}

void AHudCheckpointGlow::Update(int checkpoint, const AMapRoomGraph* graph)
{
    // The remembered checkpoint starts at -1, so the first real one also plays the sound.
    if (checkpoint != m_LastCheckpoint)
    {
        m_LastCheckpoint = checkpoint;
        if (AParticleSystem* system = m_Handle.Get())
            system->Command("Die");
        PlaySound2D("checkpoint");
        ++m_SoundsPlayed;
    }
    // As long as the handle still holds the old glow no new one is made; a later step makes it
    // once the handle is empty. A checkpoint without a room is likewise looked up again each step.
    if (m_Handle.Get())
        return;
    const AMapRoomNode* room = graph ? graph->GetCheckpointRoom(checkpoint) : nullptr;
    if (!room)
        return;
    AParticleSystemCreateData data;
    data.SetOrientedBox(room->GetBox());
    std::uint32_t colour, colour2;
    GetCheckpointGlowColours(checkpoint, &colour, &colour2);
    data.SetColour(colour);
    data.SetColour2(colour2);
    m_Handle.Set(CreateParticles(kParticleType, data));
}

AGameHudEffects::AGameHudEffects()
{
    StartWorldWind(&m_Wind);
}

AGameHudEffects::~AGameHudEffects()
{
    StopWorldWind(&m_Wind);
}

void AGameHudEffects::Update(float dt, const AGameRulesState& rules, const APlayerRaceInfo& race,
                             const AMapRoomGraph* graph, Gimbrel::TRandom& random)
{
    m_Marker.Update(rules);
    if (rules.HasFlag(AGameRulesState::FLAG_RACE))
        m_Glow.Update(race.GetNextCheckpoint(), graph);
    // The race info reference stands for an existing player, hence the fixed true. Applause is not
    // tied to the race flag.
    if (UpdateApplause(&m_Applause, dt, true, race.GetPosition()))
    {
        PlaySound2D("applause");
        ++m_ApplausePlayed;
    }
    UpdateWorldWind(&m_Wind, dt, random);
}
