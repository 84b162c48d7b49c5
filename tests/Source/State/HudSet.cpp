// The HUD set's own pieces: tutorial hints by room, lives, objects and
// countdown; applause; the world wind on a loopback sound device with a
// seeded generator; the scoreboard's visibility and the result questions;
// the checkpoint glow's colours; the target helper's sticky cone; the
// HUD set itself over a local player and the client rules manager.
#include "Source/Gui/GuiTestSupport.h"

#include "Gimbrel/Random.h"
#include "Gimbrel/Xml.h"
#include "Gui/GuiGameRulesTitleText.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Rules/GameRulesManager.h"
#include "State/GameHudSet.h"
#include "Particle/ParticleSystemManager.h"
#include "Render/TextureEffectKinds.h"
#include "Unit/Unit.h"
#include "World/MapArea.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesState.h"
#include "State/GameHudSetHud.h"
#include "State/TargetHelper.h"
#include "World/MapRoomGraph.h"

namespace
{

// One frame at thirty steps a second. Tests that need longer spans either loop over it or pass a
// larger step directly.
constexpr float kStep = 1.0f / 30.0f;

// Supplies the names from which hint keys are built, in place of real campaign data. The three
// accepted levels share one name, so in these tests the keys of two levels differ by their level
// digit alone.
bool CampaignNames(int campaign, int level, const char** campaignName, const char** levelName)
{
    // Refusing here leaves both outputs untouched. The out-of-range cases below, level 9 and
    // campaign -1, end at this check.
    if (campaign != 0 || level < 0 || level >= 3)
        return false;
    *campaignName = "hudcamp";
    *levelName = "race01";
    return true;
}

// Fixture for the parts that work without a whole HUD set. The rules, race, graph, state and title
// are plain members, so they are constructed before SetUp makes the game and destroyed after
// TearDown has released it; only the game itself follows SetUp and TearDown.
class HudSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_game = std::make_unique<GuiTest::GuiGame>(true);
        // The name source is set globally rather than on an object, so TearDown has to clear it
        // again or it would stay in force for later tests.
        SetCampaignLevelNameSource(&CampaignNames);
        // The digit after "lvl" is the level index plus one, so level index 0 looks for
        // "hudcamp_lvl1_...". A key with no digit there serves any level of the campaign that has
        // no text of its own.
        AddLocale("hudcamp_lvl1_tut1", "Level one, room one");
        AddLocale("hudcamp_lvl_tut2", "Any level, room two");
        AddLocale("hudcamp_lvl_tutlife1", "One life left");
        AddLocale("hudcamp_lvl1_tutobj0", "All gone");
        AddLocale("hudcamp_lvl_tuttime60", "A minute left");
        AddLocale("hudcamp_lvl_tuttime30", "Half a minute left");
        m_rules.SetFlag(AGameRulesState::FLAG_CAMPAIGN, true);
        m_rules.SetCampaign(0, 0);
        // Hints are given in phase 2; the countdown test moves to phase 3 to show them stopping.
        m_rules.SetPhase(2);
        // Rooms 0 to 3 get tutorial numbers 0, 1, 2 and 0. Zero means no tutorial, so rooms 0 and
        // 3 have no hint of their own.
        for (int tutorial : {0, 1, 2, 0})
            m_graph.AddRoom()->SetTutorial(tutorial);
    }
    void TearDown() override
    {
        SetCampaignLevelNameSource(nullptr);
        m_game.reset();
    }
    // Feeds one text through the real locale reader as a tiny XML document. Key and text are
    // pasted in unescaped, so they must not contain quotes, ampersands or angle brackets.
    void AddLocale(const char* key, const char* text)
    {
        const std::string xml =
            std::string("<Texts><Locale Name=\"") + key + "\" Value=\"" + text + "\"/></Texts>";
        Gimbrel::TXmlReader reader;
        // A failed ASSERT returns from this helper alone; the calling test carries on with the
        // text missing.
        ASSERT_TRUE(reader.Parse(xml.c_str(), std::int32_t(xml.size())));
        EXPECT_TRUE(m_game->m_locale->ReadFile(reader));
    }
    // One tutorial step; the hint shown after it ("" for none).
    std::string Step(bool vehicle = true)
    {
        // The hints run before the title's own update, so the row read afterwards already shows
        // what this step decided. Swapping the two would test the title as it was a step earlier.
        UpdateTutorialHints(&m_state, m_rules, m_race, vehicle, &m_graph, &m_title);
        m_title.Update(kStep, &m_rules, &m_race, false);
        return m_title.GetRowText(AGuiGameRulesTitleText::ROW_HINT);
    }

    std::unique_ptr<GuiTest::GuiGame> m_game;
    AGameRulesState m_rules;
    APlayerRaceInfo m_race;
    AMapRoomGraph m_graph;
    // Carried from one Step to the next. It holds the highest tutorial shown and the earlier
    // values against which lives, count and clock are compared, so the order of steps within a
    // test matters.
    AHudTutorialState m_state;
    AGuiGameRulesTitleText m_title;
};

TEST_F(HudSetTest, TutorialHintsByRoomLevelKeyGeneralKeyOrNone)
{
    m_race.SetResult(APlayerRaceInfo::RESULT_PLAYING);
    m_race.SetRooms(1, 0);
    EXPECT_EQ(Step(), "Level one, room one");
    m_race.SetRooms(2, 1);
    EXPECT_EQ(Step(), "Any level, room two");
    // Back to a lower room: nothing new.
    m_race.SetRooms(1, 2);
    // Still the value left by the step in room 2, since no update has run since the rooms were
    // changed.
    EXPECT_EQ(m_state.HighestShown, 2);
    // Room 1 has tutorial 1, which is not above the 2 already shown, so no hint is given and the
    // returned count is 0.
    EXPECT_EQ(UpdateTutorialHints(&m_state, m_rules, m_race, true, &m_graph, &m_title), 0);

    // Rooms outside the graph count as 0.
    EXPECT_EQ(GetRoomTutorialNumber(&m_graph, 2), 2);
    // The graph holds four rooms, so 4 is the first index past the end and 3 would still be valid.
    for (int room : {-1, -7, 4, 1000})
        EXPECT_EQ(GetRoomTutorialNumber(&m_graph, room), 0) << room;
    EXPECT_EQ(GetRoomTutorialNumber(nullptr, 1), 0);

    // Level 3 has no key of its own and room 1's general key is missing.
    m_rules.SetCampaign(0, 2);
    EXPECT_EQ(FindTutorialHintText(m_rules, "tut", 1), nullptr);
    // The level index is 2, so a key with level digit 3 is tried, found missing, and the lookup
    // falls back to "hudcamp_lvl_tut2".
    EXPECT_STREQ(FindTutorialHintText(m_rules, "tut", 2), "Any level, room two");
    // Indices out of range give nothing.
    m_rules.SetCampaign(0, 9);
    EXPECT_EQ(FindTutorialHintText(m_rules, "tut", 2), nullptr);
    m_rules.SetCampaign(-1, 0);
    EXPECT_EQ(FindTutorialHintText(m_rules, "tut", 2), nullptr);

    // Without a vehicle the hint is cleared.
    m_rules.SetCampaign(0, 0);
    // The step must take away the hint that is showing, not merely skip adding one, which is why
    // the title is asked as well as the row.
    EXPECT_EQ(Step(false), "");
    EXPECT_FALSE(m_title.HasOutsideHint());
}

// These hints come from changes between steps, not from the values themselves. The number at the
// end of a key is the value reached, as in "tutlife1", or the clock mark passed, as in
// "tuttime60".
TEST_F(HudSetTest, LivesObjectsAndCountdownHints)
{
    m_race.SetResult(APlayerRaceInfo::RESULT_PLAYING);
    m_rules.SetFlag(AGameRulesState::FLAG_SHOW_LIVES, true);
    m_rules.SetFlag(AGameRulesState::FLAG_SHOW_COUNT, true);
    m_rules.SetFlag(AGameRulesState::FLAG_CLOCK_DOWN, true);
    m_race.SetLives(2);
    m_rules.SetCount(1);
    m_rules.SetClock(90.0f);
    EXPECT_EQ(Step(), ""); // the first step only remembers
    m_race.SetLives(1);
    EXPECT_EQ(Step(), "One life left");
    m_rules.SetCount(0);
    // Found under the level's own key, while the lives and clock texts come from the general ones,
    // so both lookups are used along this path.
    EXPECT_EQ(Step(), "All gone");
    // 90 -> 59: the minute; 59 -> 10 passes 30 too (the last one stays).
    m_rules.SetClock(59.0f);
    // The clock went from 90 to 59 in one step without ever equalling 60, so a mark counts when it
    // lies between the old and the new time.
    EXPECT_EQ(Step(), "A minute left");
    m_rules.SetClock(10.0f);
    // Called directly because Step throws the returned count away; the title then needs its own
    // update before its row can be read.
    EXPECT_EQ(UpdateTutorialHints(&m_state, m_rules, m_race, true, &m_graph, &m_title), 1);
    m_title.Update(kStep, &m_rules, &m_race, false);
    EXPECT_EQ(m_title.GetRowText(AGuiGameRulesTitleText::ROW_HINT), "Half a minute left");

    // Only in campaign games while they run.
    AHudTutorialState fresh;
    // A fresh state in room 1 would be due a hint in a running campaign game, so the zeros below
    // come from the phase and the missing campaign flag, not from hints already shown.
    m_rules.SetPhase(3);
    m_race.SetRooms(1, 0);
    EXPECT_EQ(UpdateTutorialHints(&fresh, m_rules, m_race, true, &m_graph, &m_title), 0);
    m_rules.SetPhase(2);
    m_rules.SetFlag(AGameRulesState::FLAG_CAMPAIGN, false);
    EXPECT_EQ(UpdateTutorialHints(&fresh, m_rules, m_race, true, &m_graph, &m_title), 0);
    // A refused update must not mark the room's tutorial as shown, or the hint would be lost once
    // the game runs.
    EXPECT_EQ(fresh.HighestShown, 0);
}

// A better place is a smaller number. Success sets the timer back to zero, while a refused call
// leaves it running.
TEST_F(HudSetTest, ApplauseOnlyForABetterPlaceAfterTwoSeconds)
{
    AHudApplause applause;
    applause.LastPosition = 3;
    EXPECT_FALSE(UpdateApplause(&applause, 2.5f, false, 2)); // no player: only the time runs
    // The remembered place is still 3 because the call without a player did not overwrite it, and
    // the 2.5 seconds it added already exceed the two-second gap.
    EXPECT_TRUE(UpdateApplause(&applause, kStep, true, 2));
    EXPECT_EQ(applause.Time, 0.0f);
    EXPECT_FALSE(UpdateApplause(&applause, 1.9f, true, 1)); // within 2 s
    EXPECT_FALSE(UpdateApplause(&applause, 5.0f, true, 3)); // worse
    EXPECT_FALSE(UpdateApplause(&applause, 5.0f, true, 3)); // unchanged
    EXPECT_FALSE(applause.Time == 0.0f);
    EXPECT_TRUE(UpdateApplause(&applause, kStep, true, 1));
}

TEST_F(HudSetTest, WorldWindDriftsTowardsSeededTargets)
{
    // The set has to be loaded before the wind starts, or there would be no sound for the handle
    // to play.
    m_game->m_sounds->LoadSoundSet("game");
    AHudWorldWind wind;
    StartWorldWind(&wind);
    ASSERT_TRUE(wind.Handle.IsPlaying());
    Gimbrel::TRandom random(5);
    // A second generator with the same seed replays the draws made inside the update, so the
    // expected values need no fixed numbers.
    Gimbrel::TRandom copy(5);
    UpdateWorldWind(&wind, kStep, random);
    // The first step draws both countdowns and targets in order.
    const float countdown0 = (copy.GetFloat() + 0.5f) * 2.0f;
    const float frequency = copy.GetFloatInRange(0.8f, 1.2f);
    const float countdown1 = (copy.GetFloat() + 0.5f) * 2.0f;
    const float volume = copy.GetFloatInRange(0.4f, 1.0f);
    EXPECT_FLOAT_EQ(wind.Countdowns[0], countdown0);
    EXPECT_FLOAT_EQ(wind.Countdowns[1], countdown1);
    EXPECT_FLOAT_EQ(wind.Target.m_FrequencyScale, frequency);
    EXPECT_FLOAT_EQ(wind.Target.m_Volume, volume);
    // The wind starts at frequency 1.0 and volume 0.5 and moves two hundredths of the remaining
    // way in this step. A target of 1.2 would give 1.004.
    EXPECT_NEAR(wind.Current.m_FrequencyScale, 1.0f + (frequency - 1.0f) * 0.02f, 1e-6f);
    EXPECT_NEAR(wind.Current.m_Volume, 0.5f + (volume - 0.5f) * 0.02f, 1e-6f);
    // Ten seconds is long enough for new targets to be drawn. As every step covers a fraction of
    // the way to a target inside the range, the current values cannot leave that range.
    for (float t = 0.0f; t < 10.0f; t += kStep)
        UpdateWorldWind(&wind, kStep, random);
    EXPECT_GE(wind.Current.m_FrequencyScale, 0.8f);
    EXPECT_LE(wind.Current.m_FrequencyScale, 1.2f);
    EXPECT_GE(wind.Current.m_Volume, 0.4f);
    EXPECT_LE(wind.Current.m_Volume, 1.0f);
    EXPECT_GT(m_game->MixPeak(2048), 0.0f);
    StopWorldWind(&wind);
    // Stopped: nothing more moves.
    const ASoundModulation before = wind.Current;
    // Five seconds would outlast a countdown, so a wind that was still running would change here.
    UpdateWorldWind(&wind, 5.0f, random);
    EXPECT_FALSE(before.NotEqual(wind.Current));
}

// A unit standing at a point that counts the texture effects it is given.
class DecalUnit : public AUnit
{
public:
    // The radius of 0.5 matters to the test: the unit centred at y = 2.4 reaches down to 1.9 and
    // so touches a box that ends at 2.
    explicit DecalUnit(const D3DXVECTOR3& at) : m_Sphere(at, 0.5f) { SetQueryable(true); }
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }
    // Counts the calls and ignores its arguments. Returning true reports the effect as taken, and
    // the marker's result of 2 matches the two units reached.
    bool AddTextureEffectInBox(AModelTextureEffect*, const ABoundingBox&) override
    {
        ++m_Effects;
        return true;
    }
    ABoundingSphere m_Sphere;
    int m_Effects = 0;
};

TEST_F(HudSetTest, EliminationDecalReachesTheUnitsInItsBoxAndTheGlowFollowsCheckpoints)
{
    AParticleSystemManager particles;
    // Loaded first because both the marker and the glow create particle systems from this set.
    particles.LoadLevelParticles("general");
    AMapArea area(AMapAreaCoord{}, false);
    area.SetRootSection(new AMapAreaSection(ABoundingBox(D3DXVECTOR3(-100, -100, -100), D3DXVECTOR3(100, 100, 100))));
    DecalUnit near(D3DXVECTOR3(1, 1, 0)), edge(D3DXVECTOR3(0, 2.4f, 0)), far(D3DXVECTOR3(10, 0, 0));
    for (DecalUnit* unit : {&near, &edge, &far})
        area.GetRootSection()->AddUnit(unit);

    AHudEliminationMarker marker;
    // Off without flag 8; nothing drawn while inactive.
    m_rules.SetFlag(AGameRulesState::FLAG_ELIMINATION, false);
    marker.Update(m_rules);
    EXPECT_FALSE(marker.IsActive());
    EXPECT_EQ(marker.RenderScene(nullptr, &area), 0);
    // Switches the marker on directly, with no player to follow. The width of 4 makes the decal
    // reach 2 to either side of the centre, which takes in the near and edge units but not the one
    // at x = 10.
    marker.Follow(D3DXVECTOR3(0, 0, 0), 4.0f, nullptr);
    ASSERT_NE(marker.GetSystem(), nullptr);
    EXPECT_EQ(marker.RenderScene(nullptr, &area), 2);
    EXPECT_EQ(near.m_Effects + edge.m_Effects, 2);
    EXPECT_EQ(far.m_Effects, 0);
    EXPECT_EQ(marker.GetDecal()->m_Width, 4.0f);
    EXPECT_EQ(marker.GetDecal()->m_Centre, D3DXVECTOR3(0, 0, 0));
    // Flag 8 without an elimination player: the sphere goes.
    m_rules.SetFlag(AGameRulesState::FLAG_ELIMINATION, true);
    // -1 stands for no player, so the update has nothing to follow and must drop both the active
    // state and the particle system.
    m_rules.SetLeader(-1);
    marker.Update(m_rules);
    EXPECT_FALSE(marker.IsActive());
    EXPECT_EQ(marker.GetSystem(), nullptr);

    // The glow: a new checkpoint plays the sound and lights its room.
    AMapRoomGraph graph;
    for (int i = 0; i < 3; ++i)
    {
        AOrientedBox box;
        // Rooms are 10 wide with gaps of 10 between them; room 1, for example, spans x = 20 to 30.
        box.SetFromBoundingBox(ABoundingBox(D3DXVECTOR3(i * 20.0f, 0, 0), D3DXVECTOR3(i * 20.0f + 10, 10, 4)));
        graph.AddRoom()->SetBox(box);
    }
    graph.AddCheckpoint(2, 0);
    graph.AddCheckpoint(1, 1);
    AHudCheckpointGlow glow;
    glow.Update(1, &graph);
    EXPECT_EQ(glow.GetSoundsPlayed(), 1);
    ASSERT_NE(glow.GetSystem(), nullptr);
    AParticleSystem* first = glow.GetSystem();
    // The same checkpoint again is not a change, so neither a second sound nor a new system may
    // appear. Comparing the pointer shows that the system was kept, not rebuilt.
    glow.Update(1, &graph);
    EXPECT_EQ(glow.GetSoundsPlayed(), 1);
    EXPECT_EQ(glow.GetSystem(), first);
    glow.Update(0, &graph);
    EXPECT_EQ(glow.GetSoundsPlayed(), 2);
    EXPECT_EQ(glow.GetLastCheckpoint(), 0);
    // A checkpoint outside the graph lights nothing.
    AHudCheckpointGlow stray;
    stray.Update(7, &graph);
    EXPECT_EQ(stray.GetSystem(), nullptr);
    // The units live on the stack and were declared after the area, so they are destroyed before
    // it. Without this the section would be left holding pointers to dead units.
    for (DecalUnit* unit : {&near, &edge, &far})
        area.GetRootSection()->RemoveUnit(unit);
}

TEST_F(HudSetTest, EffectsStepInOrderAndTheWindStopsWithThem)
{
    m_game->m_sounds->LoadSoundSet("game");
    AParticleSystemManager particles;
    particles.LoadLevelParticles("general");
    AMapRoomGraph graph;
    AOrientedBox box;
    box.SetFromBoundingBox(ABoundingBox(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 10, 4)));
    graph.AddRoom()->SetBox(box);
    graph.AddCheckpoint(0, 0);
    Gimbrel::TRandom random(3);
    // A copy of the handle declared outside the block, so the sound can still be asked about after
    // the effects have been destroyed.
    ASoundHandle wind;
    {
        AGameHudEffects effects;
        wind = effects.m_Wind.Handle;
        EXPECT_TRUE(wind.IsPlaying());
        m_rules.SetFlag(AGameRulesState::FLAG_RACE, true);
        m_race.SetNextCheckpoint(0);
        // Applause needs an earlier place to compare with: the first update records 3, the
        // three-second update runs the timer past two seconds, and place 2 then earns the single
        // applause.
        m_race.SetPosition(3);
        effects.Update(kStep, m_rules, m_race, &graph, random);
        EXPECT_EQ(effects.m_Glow.GetLastCheckpoint(), 0);
        EXPECT_NE(effects.m_Glow.GetSystem(), nullptr);
        effects.Update(3.0f, m_rules, m_race, &graph, random);
        m_race.SetPosition(2);
        effects.Update(kStep, m_rules, m_race, &graph, random);
        EXPECT_EQ(effects.m_ApplausePlayed, 1);
        // 0.5 is the starting volume, so any other value shows that the same updates also moved
        // the wind.
        EXPECT_NE(effects.m_Wind.Current.m_Volume, 0.5f);
    }
    // Nothing here stops the wind by hand; leaving the block must do it through the destructor.
    EXPECT_FALSE(wind.IsPlaying());
}

TEST(HudSetRules, ScoreboardVisibilityAndResultQuestions)
{
    // Bits 0 and 9 make a mask without the puzzle bit, which is the one that suppresses the
    // scoreboard and ends the counting for value 4 below.
    const std::uint32_t race = (1u << 0) | (1u << 9), puzzle = 1u << AGameRulesState::FLAG_PUZZLE;
    EXPECT_TRUE(IsHudScoreboardVisible(race, true, false));
    EXPECT_TRUE(IsHudScoreboardVisible(race, false, true));
    EXPECT_FALSE(IsHudScoreboardVisible(race, false, false));
    EXPECT_FALSE(IsHudScoreboardVisible(puzzle, true, true));

    const struct
    {
        int result, phase;
        bool final;
    } finals[] = {{0, 2, false}, {1, 2, false}, {2, 2, false}, {3, 2, true}, {6, 1, true}, {0, 3, true}, {0, 4, true}};
    // Either number can settle it: result 3 is final in phase 2 and result 6 in phase 1, while
    // phases 3 and 4 are final even with result 0.
    for (const auto& row : finals)
        EXPECT_EQ(IsHudResultFinal(row.result, row.phase), row.final) << row.result << "/" << row.phase;
    EXPECT_TRUE(CanLeaveHudResults(4, 0.0f));
    EXPECT_FALSE(CanLeaveHudResults(3, 0.9f));
    // The wait is inclusive: exactly 1.0 second is enough, as is exactly 3.0 for the start view
    // below.
    EXPECT_TRUE(CanLeaveHudResults(3, 1.0f));
    EXPECT_FALSE(CanLeaveHudResults(2, 9.0f));
    EXPECT_TRUE(WantsHudStartView(2, 0.0f));
    EXPECT_FALSE(WantsHudStartView(1, 2.9f));
    EXPECT_TRUE(WantsHudStartView(5, 3.0f));
    EXPECT_FALSE(WantsHudStartView(0, 30.0f));
    EXPECT_TRUE(CountsHudResultTime(puzzle, 1));
    EXPECT_FALSE(CountsHudResultTime(puzzle, 4));
    EXPECT_TRUE(CountsHudResultTime(race, 4));
    EXPECT_FALSE(CountsHudResultTime(race, 0));

    std::uint32_t a, b;
    GetCheckpointGlowColours(0, &a, &b);
    EXPECT_EQ(a, 0xFFFEFEFEu);
    EXPECT_EQ(b, 0xFF010101u);
    GetCheckpointGlowColours(3, &a, &b);
    EXPECT_EQ(a, 0xFFA000A0u);
    EXPECT_EQ(b, 0xFF640000u);
}

TEST(HudSetRules, TargetStaysWithinTwentyDegreesOfTheRay)
{
    const D3DXVECTOR3 origin(0, 0, 0), direction(0, 1, 0);
    const float r = 10.0f;
    // Points lie at distance 10, turned away from the y axis; 10 degrees gives about (1.74, 9.85,
    // 0). The angles 19.5 and 20.5 bracket the limit closely without depending on rounding at 20
    // itself.
    for (float degrees : {0.0f, 10.0f, 19.5f})
    {
        const float a = degrees * 3.14159265f / 180.0f;
        EXPECT_TRUE(IsNearRay(origin, direction, D3DXVECTOR3(r * std::sin(a), r * std::cos(a), 0))) << degrees;
    }
    for (float degrees : {20.5f, 45.0f, 180.0f})
    {
        const float a = degrees * 3.14159265f / 180.0f;
        // Turned towards z here and towards x above, so the limit is tried in two planes around
        // the ray.
        EXPECT_FALSE(IsNearRay(origin, direction, D3DXVECTOR3(0, r * std::cos(a), r * std::sin(a)))) << degrees;
    }
    // Without sections nothing is picked and nothing changes.
    ATargetHelper helper;
    helper.UpdateWithRay(origin, direction, true, nullptr);
    EXPECT_TRUE(helper.IsSticky());
    EXPECT_EQ(helper.GetTargetUnit(), nullptr);
    D3DXVECTOR3 hit;
    helper.GetHitPoint(&hit);
    // The ray runs along y, so a new end point would show up in y. Finding the length in z means
    // the helper still has the point it began with.
    EXPECT_FLOAT_EQ(hit.z, ATargetHelper::kRayLength);
}

} // namespace

// The HUD set over a hand-filled local player in the client rules manager,
// on the null renderer.
class HudSetPlayTest : public ::testing::Test
{
protected:
    // The HUD set takes no arguments and finds the managers by itself, so they must exist before a
    // test constructs one. The sounds are loaded here too, because the wind starts in its
    // constructor.
    void SetUp() override
    {
        m_game = std::make_unique<GuiTest::GuiGame>(true);
        m_game->StartHeadless(800.0f, 600.0f);
        m_game->m_sounds->LoadSoundSet("game");
        m_particles = std::make_unique<AParticleSystemManager>();
        m_particles->LoadLevelParticles("general");
        m_players = std::make_unique<AClientPlayerManager>();
        m_rulesManager = std::make_unique<AClientGameRulesManager>();
    }
    // Released in the reverse of the order in which SetUp made them, with the game last.
    void TearDown() override
    {
        m_rulesManager.reset();
        m_players.reset();
        m_particles.reset();
        m_game.reset();
    }
    AGameRulesState& Rules() { return *m_rulesManager->GetState(0); }
    // Needs AddLocalPlayer first, since it dereferences slot 0 without checking.
    APlayerRaceInfo& Race() { return *m_players->GetPlayer(0, 0)->GetRaceInfo(); }
    void AddLocalPlayer()
    {
        // The slot has to exist before it can be made the local player or have its race info
        // filled in.
        m_players->AddHumanSlot(0, 0);
        m_players->SetLocalPlayer(0, 0);
        Race().SetResult(APlayerRaceInfo::RESULT_PLAYING);
        Race().SetPosition(1);
    }
    static std::string WindowNames()
    {
        std::string names;
        for (auto it = CEGUI::WindowManager::getSingleton().getIterator(); !it.isAtEnd(); ++it)
            names += std::string(it.getCurrentValue()->getNamePath().c_str()) + " ";
        return names;
    }
    // Windows other than the library's own tooltip, which it makes lazily.
    static int WindowCount()
    {
        int count = 0;
        for (auto it = CEGUI::WindowManager::getSingleton().getIterator(); !it.isAtEnd(); ++it)
            count += it.getCurrentValue()->getName().find("__auto_tooltip__") == CEGUI::String::npos ? 1 : 0;
        return count;
    }

    std::unique_ptr<GuiTest::GuiGame> m_game;
    std::unique_ptr<AParticleSystemManager> m_particles;
    std::unique_ptr<AClientPlayerManager> m_players;
    std::unique_ptr<AClientGameRulesManager> m_rulesManager;
};

TEST_F(HudSetPlayTest, DrivesTheElementsScoreboardAndResultForTheLocalPlayer)
{
    // Taken after SetUp and before the set exists, so the comparison at the end covers just the
    // windows the set made.
    const int before = WindowCount();
    {
        AGameHudSet set;
        EXPECT_TRUE(set.GetEffects().m_Wind.Handle.IsPlaying());
        // Nothing without a local player.
        set.Update(kStep);
        EXPECT_EQ(set.GetElements().m_Hud.GetItemCount(), 0);
        EXPECT_FALSE(set.WantsStartView());

        AddLocalPlayer();
        // The flags are set after the set was constructed, so the item count going from 0 to 4
        // shows that Update builds the elements from the current rules.
        for (int bit : {AGameRulesState::FLAG_SHOW_POSITION, AGameRulesState::FLAG_CLOCK_UP,
                        AGameRulesState::FLAG_SHOW_LAPS, AGameRulesState::FLAG_RACE})
            Rules().SetFlag(bit, true);
        Rules().SetPhase(2);
        set.Update(kStep);
        EXPECT_EQ(set.GetElements().m_Hud.GetItemCount(), 4) << "place, clock, laps, power-up";
        EXPECT_GT(WindowCount(), before);
        EXPECT_FALSE(set.GetElements().m_Scoreboard.IsVisible());
        EXPECT_EQ(set.GetEffects().m_Glow.GetLastCheckpoint(), Race().GetNextCheckpoint());

        // Tab shows the scoreboard while held; a final result keeps it.
        set.SetScoreboardKey(true);
        set.Update(kStep);
        EXPECT_TRUE(set.GetElements().m_Scoreboard.IsVisible());
        set.SetScoreboardKey(false);
        set.Update(kStep);
        EXPECT_FALSE(set.GetElements().m_Scoreboard.IsVisible());
        Race().SetResult(APlayerRaceInfo::RESULT_GOLD);
        set.Update(kStep);
        EXPECT_TRUE(set.IsResultFinal());
        EXPECT_TRUE(set.GetElements().m_Scoreboard.IsVisible());
        // Exactly one step, although several updates ran before: the time starts with the result,
        // not with the set.
        EXPECT_FLOAT_EQ(set.GetResultTime(), kStep);
        // Never under flag 10, which also stops the result time.
        Rules().SetFlag(AGameRulesState::FLAG_PUZZLE, true);
        set.SetScoreboardKey(true);
        set.Update(kStep);
        EXPECT_FALSE(set.GetElements().m_Scoreboard.IsVisible());
        EXPECT_FLOAT_EQ(set.GetResultTime(), kStep);
        Rules().SetFlag(AGameRulesState::FLAG_PUZZLE, false);
        // The time was held at one step under the puzzle flag, so this brings it to 3 seconds and
        // a thirtieth, past the 3 seconds the start view waits for.
        set.Update(3.0f);
        EXPECT_TRUE(set.WantsStartView());

        // The result reaches the rules title text.
        Rules().SetPhase(3);
        Rules().SetFlag(AGameRulesState::FLAG_CAMPAIGN, true);
        AGameResult result;
        result.m_bValid = true;
        result.m_Medal = 3;
        result.m_Count = 2;
        result.m_Time = 95.0f;
        // Hands the result over; the title rows are read after the next update. Medal 3 becomes
        // the gold text and 95 seconds becomes 1:35.
        set.ShowResult(result);
        EXPECT_TRUE(set.HasShownResult());
        set.Update(kStep);
        EXPECT_EQ(set.GetElements().m_Title.GetRowText(4), "Gold award");
        EXPECT_EQ(set.GetElements().m_Title.GetRowText(3), "Time taken: 1:35");
        // No elimination marker here: the scene pass draws nothing.
        set.RenderScene(nullptr);
    }
    // Checked after the block so that the set's destructor has run. The window names are added to
    // the failure message to show which ones were left.
    EXPECT_EQ(WindowCount(), before) << "every HUD window destroyed with the set: " << WindowNames();
}
