// What the play state's HUD set runs every step besides its own state: the
// five rules HUD elements in their order, the tutorial hints of campaign
// games, the applause, the world wind, the checkpoint glow's colours and
// the questions on the local player's result. The decisions are plain
// functions of the rules state, the race info and the room graph; the HUD
// set owns one AGameHudElements and calls these in its Update.
#pragma once

#include <cstdint>

#include "Gui/GuiGameRadar.h"
#include "Particle/ParticleSystem.h"
#include "Gui/GuiGameRulesHud.h"
#include "Gui/GuiGameRulesTitleText.h"
#include "Sound/SoundType.h"

namespace Gimbrel
{
class TRandom;
}

class AGameRulesState;
class AMapArea;
class AMapRoomGraph;
class AModelTextureEffect_FlatDecal;
class AUnit;
class ARenderSceneEvent;
class APlayerRaceInfo;
struct AGameResult;

// The five HUD elements, made in the HUD set's member order.
class AGameHudElements
{
public:
    AGameHudElements() = default;
    AGameHudElements(const AGameHudElements&) = delete;
    AGameHudElements& operator=(const AGameHudElements&) = delete;

    // Step 4 of the HUD set's update: title text, rules HUD, scoreboard,
    // radar, arrow.
    void Update(float dt);
    void SetScoreboardVisible(bool visible) { m_Scoreboard.SetVisible(visible); }
    void ShowResult(const AGameResult& result) { m_Title.SetGameResult(result); }

    AGuiGameRulesHud m_Hud;
    AGuiGameRulesTitleText m_Title;
    AGuiGameRulesScoreboard m_Scoreboard;
    AGuiGameRadar m_Radar;
    AGuiGameRulesArrow m_Arrow;
};

// Result states 3 to 6, or rules phase 3 or 4.
bool IsHudResultFinal(int result, int phase);
// Phase 4, or phase 3 for at least 1 s.
bool CanLeaveHudResults(int phase, float timeInPhase);
// Result 2, or result 1 or 3 to 6 for at least 3 s.
bool WantsHudStartView(int result, float resultTime);
// The result time runs for result 1, and for 3 to 6 unless the game has no
// scoreboard (flag 10).
bool CountsHudResultTime(std::uint32_t ruleFlags, int result);
// Never under flag 10; else while the key is held or the result is final.
bool IsHudScoreboardVisible(std::uint32_t ruleFlags, bool keyHeld, bool resultFinal);

// A room's tutorial number; any index outside the room graph (or without
// one) counts as 0.
int GetRoomTutorialNumber(const AMapRoomGraph* graph, int room);
// The tutorial text "<campaign>_lvl<level + 1>_<name><n>", else
// "<campaign>_lvl_<name><n>", for the rules state's campaign and level;
// null when the indices name no level or the locale has neither.
const char* FindTutorialHintText(const AGameRulesState& rules, const char* name, int n);

// What the tutorial step remembers between steps.
struct AHudTutorialState
{
    int HighestShown = 0;
    int LastLives = -1;
    int LastObjects = -1;
    float LastClock = -1.0f;
};
// Step 1 of the HUD set's update, in campaign games while they run: the
// room's tutorial number when it rises, "tutlife" when a life is lost,
// "tutobj" when an object is disposed of, "tuttime" as the countdown passes
// 120, 60 and 30 s. Without a vehicle the hint is cleared. Returns the
// hint texts given (the title keeps the last).
int UpdateTutorialHints(AHudTutorialState* state, const AGameRulesState& rules, const APlayerRaceInfo& race,
                        bool hasVehicle, const AMapRoomGraph* graph, AGuiGameRulesTitleText* title);
constexpr int kTutorialTimeCount = 3;
extern const float g_TutorialTimes[kTutorialTimeCount];

struct AHudApplause
{
    float Time = 0.0f;
    int LastPosition = 1;
};
constexpr float kApplauseGap = 2.0f;
// Time += dt; with a player, a changed position restarts the time, and a
// better one more than 2 s after the last change answers true (play
// "applause").
bool UpdateApplause(AHudApplause* applause, float dt, bool hasPlayer, int position);

// The looping "worldwind" sound drifts towards random targets.
struct AHudWorldWind
{
    ASoundHandle Handle;
    ASoundModulation Current{1.0f, 0.5f};
    ASoundModulation Target{1.0f, 0.5f};
    float Countdowns[2] = {0.0f, 0.0f};
};
// The countdowns and targets from the generator, the current a 0.02 step
// nearer the target; true when it changed (the buffer takes it).
bool StepWorldWind(AHudWorldWind* wind, float dt, Gimbrel::TRandom& random);
// Starts the wind at volume 0.5 (looping, 2D); stops it.
void StartWorldWind(AHudWorldWind* wind);
void StopWorldWind(AHudWorldWind* wind);
// While the sound plays: StepWorldWind, then the buffer's modulation.
void UpdateWorldWind(AHudWorldWind* wind, float dt, Gimbrel::TRandom& random);

// The checkpoint glow's colours: the finish line (checkpoint 0) white and
// black, others purple and dark red.
void GetCheckpointGlowColours(int checkpoint, std::uint32_t* colour, std::uint32_t* colour2);

// The elimination marker: a power sphere around the player the elimination
// follows and a flat "shadow.tga" decal under it on the units nearby.
class AHudEliminationMarker
{
public:
    static constexpr const char* kParticleType = "powersphere_elimination";
    static constexpr const char* kDecalTexture = "shadow.tga";

    AHudEliminationMarker();
    ~AHudEliminationMarker();
    AHudEliminationMarker(const AHudEliminationMarker&) = delete;
    AHudEliminationMarker& operator=(const AHudEliminationMarker&) = delete;

    // Step 3: follows the rules state's elimination player (its leader
    // index) under flag 8; the sphere is killed when that player has no
    // vehicle.
    void Update(const AGameRulesState& rules);
    // Marks the place with the sphere following the unit (may be null).
    void Follow(const D3DXVECTOR3& position, float radius, AUnit* unit);
    // Skips pass flag 2 (shadow) and an inactive marker; else places the
    // decal and gives it to every unit of the area in its box. Returns the
    // units given it.
    int RenderScene(ARenderSceneEvent* event, AMapArea* area);

    bool IsActive() const { return m_bActive; }
    const D3DXVECTOR3& GetPosition() const { return m_Position; }
    float GetRadius() const { return m_Radius; }
    AModelTextureEffect_FlatDecal* GetDecal() const { return m_pDecal; }
    AParticleSystem* GetSystem() const { return m_Handle.Get(); }

private:
    D3DXVECTOR3 m_Position{0.0f, 0.0f, 0.0f};
    float m_Radius = 1.0f;
    bool m_bActive = false;
    AModelTextureEffect_FlatDecal* m_pDecal = nullptr;
    AParticleSystemHandle m_Handle;
};

// The checkpoint glow: an area glow in the room of the next checkpoint;
// the "checkpoint" sound when it moves on.
class AHudCheckpointGlow
{
public:
    static constexpr const char* kParticleType = "areaglow_checkpoint";

    // Step 3 under flag 9 with a local player: a new next checkpoint makes
    // the old glow die and plays the sound; without a running glow one is
    // made in the checkpoint's room.
    void Update(int nextCheckpoint, const AMapRoomGraph* graph);
    ~AHudCheckpointGlow();

    int GetLastCheckpoint() const { return m_LastCheckpoint; }
    AParticleSystem* GetSystem() const { return m_Handle.Get(); }
    int GetSoundsPlayed() const { return m_SoundsPlayed; }

private:
    AParticleSystemHandle m_Handle;
    int m_LastCheckpoint = -1;
    int m_SoundsPlayed = 0;
};

// The HUD set's four effects in member order: the elimination marker, the
// checkpoint glow, the applause and the world wind (started at
// construction, stopped at destruction).
class AGameHudEffects
{
public:
    AGameHudEffects();
    ~AGameHudEffects();
    AGameHudEffects(const AGameHudEffects&) = delete;
    AGameHudEffects& operator=(const AGameHudEffects&) = delete;

    // Step 3 for the local player's race info: marker, glow (flag 9),
    // applause ("applause" for a better place), wind with the generator.
    void Update(float dt, const AGameRulesState& rules, const APlayerRaceInfo& race, const AMapRoomGraph* graph,
                Gimbrel::TRandom& random);
    int RenderScene(ARenderSceneEvent* event, AMapArea* area) { return m_Marker.RenderScene(event, area); }

    AHudEliminationMarker m_Marker;
    AHudCheckpointGlow m_Glow;
    AHudApplause m_Applause;
    AHudWorldWind m_Wind;
    int m_ApplausePlayed = 0;
};
