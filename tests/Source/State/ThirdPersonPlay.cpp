// The third-person play state in a headless game: race01 with its fly-by
// and the race rules in an in-process session, the GUI on the null
// renderer, scripted input. Also the controls, the camera helpers, the
// cheat codes and the debug fly state.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "LogCapture.h"
#include "LoadGameSupport.h"
#include "Gimbrel/Helpers.h"
#include "Gui/FrontEndMenus.h"
#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "Network/NetworkRecorder.h"
#include "Network/ServerNetworkInterface.h"
#include "Physics/PhysicsManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/CheatFlags.h"
#include "Rules/GameRulesState.h"
#include "Source/Gui/GuiTestSupport.h"
#include "Support/GamePeer.h"
#include "Support/LoopbackSettings.h"
#include "State/CameraManager.h"
#include "State/DebugFlyState.h"
#include "State/FrontEndSelectLevelState.h"
#include "State/FrontEndStates.h"
#include "State/GameStates.h"
#include "State/PlayTestHooks.h"
#include "State/StateConVars.h"
#include "Unit/PlayerControl.h"
#include "Unit/UnitActiveGhost.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitJeep.h"
#include "World/MapRoomGraph.h"

using namespace LoadGameTest;

namespace
{

// ---------------------------------------------------------------------------
// Controls

class ControlsTest : public ::testing::Test
{
protected:
    // The manager works from a pointer to the source, so the destructor takes the source out again
    // while both members still exist.
    ControlsTest() { m_Input.SetSource(&m_Source); }
    ~ControlsTest() override { m_Input.SetSource(nullptr); }
    // One step with these keys down; the control it gives.
    APlayerControl Step(std::initializer_list<int> keys)
    {
        // The list is the whole keyboard for this step: a key left out is up, so Step({}) is how
        // the tests below release everything.
        InputStep(m_Input, m_Source, keys);
        APlayerControl control;
        m_Controls.UpdateControls(kStep, &control);
        return control;
    }
    // Only the last step's value comes back, so a test sees where the steering stands after the
    // hold and not the way there. Zero steps give 0.
    float Hold(std::initializer_list<int> keys, int steps)
    {
        float x = 0.0f;
        for (int i = 0; i < steps; ++i)
            x = Step(keys).m_AxisX;
        return x;
    }
    ScriptedInputSource m_Source;
    AInputManager m_Input;
    AGameControlsHelper m_Controls;
};

// The first two rows fit a ramp of 1.5 per second: 0.2 s gives 0.3 and 0.4 s gives 0.6. The same
// slope would give 1.35 at 0.9 s, so the last row shows the stop at full lock. Left is negative.
TEST_F(ControlsTest, HeldSteeringFollowsTheRamp)
{
    // 6, 12 and 27 steps of 1/30 s: 0.2, 0.4 and 0.9 s.
    for (const auto& [steps, value] : std::vector<std::pair<int, float>>{{6, -0.3f}, {12, -0.6f}, {27, -1.0f}})
    {
        AGameControlsHelper fresh;
        // Both resets are needed between rows: the new helper drops the ramp time, and the empty
        // step after it lifts the key that the input manager still has down from the row before.
        m_Controls = fresh;
        Step({});
        EXPECT_NEAR(Hold({KEY_LEFT}, steps), value, 1e-4f) << steps;
    }
    EXPECT_FLOAT_EQ(Hold({KEY_D}, 40), 1.0f);
}

// The hold and the release are both timed in the helper, so each part of this test depends on the
// exact number of steps before it.
TEST_F(ControlsTest, ATapFadesAndPressingAgainContinuesTheRelease)
{
    // A one-step tap is gone at its release.
    EXPECT_NEAR(Step({KEY_LEFT}).m_AxisX, -AGameControlsHelper::SteerRamp(kStep), 1e-5f);
    EXPECT_FLOAT_EQ(Step({}).m_AxisX, 0.0f);
    // A two-step tap fades from its ramp value.
    Step({KEY_LEFT});
    // The second step's value is where the fade starts. The first step alone would give only the
    // ramp value that was shown above to vanish at once.
    const float tap = Step({KEY_LEFT}).m_AxisX;
    EXPECT_LT(tap, 0.0f);
    const float first = Step({}).m_AxisX;
    // The first released step must be strictly between nothing and 0.15, which shows a fade under
    // way and not a jump to zero.
    EXPECT_LE(std::fabs(first), 0.15f);
    EXPECT_LT(first, 0.0f);
    float last = first;
    // Three more steps add 0.1 s to the released step already taken.
    for (int i = 0; i < 3; ++i)
        last = Step({}).m_AxisX;
    EXPECT_FLOAT_EQ(last, 0.0f) << "gone within 0.1 s";

    // Left again within the release window: the hold starts from what is left.
    AGameControlsHelper fresh;
    // The helper is replaced so that no release time from the first half counts. The keys are
    // already up, so no empty step is needed here.
    m_Controls = fresh;
    Step({KEY_LEFT});
    Step({KEY_LEFT});
    Step({});
    const float again = Step({KEY_LEFT}).m_AxisX;
    // A press from rest gives exactly the ramp value of one step, as checked at the top of the
    // test. Being further left by more than 1e-4 can only come from the remainder of the earlier
    // tap.
    EXPECT_LT(again, -AGameControlsHelper::SteerRamp(kStep) - 1e-4f);
}

// The opposing keys cancel in the result, but the hold time of each key keeps running underneath.
TEST_F(ControlsTest, BothHeldSteerNothingAndReleasingOneGivesTheOthersRamp)
{
    Hold({KEY_LEFT, KEY_RIGHT}, 10);
    EXPECT_FLOAT_EQ(Step({KEY_LEFT, KEY_RIGHT}).m_AxisX, 0.0f);
    const APlayerControl left = Step({KEY_LEFT});
    // Left has been down for 10 + 1 + 1 = 12 steps when it is first alone, so it answers with the
    // ramp at 0.4 s, about -0.6, and not with the start of a new ramp.
    EXPECT_NEAR(left.m_AxisX, -AGameControlsHelper::SteerRamp(12 * kStep), 1e-4f);
    // The forward axis cancels in the same way but has no ramp: a single step of W or S already
    // gives the full value.
    EXPECT_FLOAT_EQ(Step({KEY_UP, KEY_DOWN}).m_AxisY, 0.0f);
    EXPECT_FLOAT_EQ(Step({KEY_W}).m_AxisY, 1.0f);
    EXPECT_FLOAT_EQ(Step({KEY_S}).m_AxisY, -1.0f);
}

// The whole flag word is compared, so each row also shows that its key sets no second bit and that
// the bit of the key before it is gone.
TEST_F(ControlsTest, EveryButtonKeySetsItsBit)
{
    const std::vector<std::pair<int, unsigned>> keys = {
        {KEY_SPACE, 0x1}, {KEY_RCONTROL, 0x2}, {KEY_LCONTROL, 0x2}, {KEY_BACKSPACE, 0x4},
        {KEY_RSHIFT, 0x8}, {KEY_LSHIFT, 0x8},  {KEY_ENTER, 0x8},
    };
    for (const auto& [key, bit] : keys)
        EXPECT_EQ(Step({key}).m_Flags, bit) << key;
    EXPECT_EQ(AGameControlsHelper::BUTTON_RESPAWN, 0x4u);
    // The helper and the unit code name these bits separately. The values must agree, because the
    // helper's flags travel in the control that the unit reads.
    EXPECT_EQ(AGameControlsHelper::BUTTON_JUMP, PLAYER_CONTROL_JUMP);
    EXPECT_EQ(AGameControlsHelper::BUTTON_FIRE, PLAYER_CONTROL_FIRE);
    EXPECT_EQ(Step({}).m_Flags, 0u);
}

// ---------------------------------------------------------------------------
// Camera helpers without a world

struct CameraFixture : ::testing::Test
{
    // The helpers below are not handed a camera. They move the active one of this manager, which
    // is why it has to exist before they update and why Position() can read their result.
    ACameraManager cameras;
    D3DXVECTOR3 Position() const
    {
        D3DXVECTOR3 p;
        cameras.GetActiveCamera()->GetPosition(&p);
        return p;
    }
};

// The look convar is expected to be on at the start, where positive input raises the pitch. The
// range is -0.2 to 0.349066 radians, the upper end being 20 degrees.
TEST_F(CameraFixture, PitchStaysInItsRangeWithTheSignOfInvertLook)
{
    AThirdPersonCameraHelper camera;
    camera.Pitch(100.0f);
    EXPECT_GT(camera.GetPitch(), 0.0f);
    // An input far beyond the range makes the result depend on the clamp alone and not on the
    // sensitivity.
    camera.Pitch(1e6f);
    EXPECT_FLOAT_EQ(camera.GetPitch(), 0.349066f);
    g_InvertLook.SetBool(false);
    camera.Pitch(100.0f);
    EXPECT_LT(camera.GetPitch(), 0.349066f);
    camera.Pitch(1e6f);
    EXPECT_FLOAT_EQ(camera.GetPitch(), -0.2f);
    // The convar is global and outlives this test, so it is put back for the tests that follow.
    g_InvertLook.SetBool(true);

    // A wheel notch (120, minus as the play state passes it) zooms 0.2.
    camera.Zoom(-120.0f);
    // Positive input raises the zoom, as the next call shows, so this notch lowers it: 0.5 - 0.2 =
    // 0.3.
    EXPECT_NEAR(camera.GetZoom(), 0.3f, 1e-5f);
    camera.Zoom(1e5f);
    EXPECT_FLOAT_EQ(camera.GetZoom(), 1.0f);

    // Yaw turns the heading counter-clockwise for positive mouse x.
    camera.Yaw(D3DX_PI / 2 / 0.004f);
    EXPECT_NEAR(camera.GetHeading().x, -1.0f, 1e-4f);
}

// The convar is read when the helper is built, so it must be set before the constructor runs. Each
// pass therefore makes its own helper.
TEST_F(CameraFixture, TheVersionPicksItsSetAtConstruction)
{
    for (int version = 0; version < AThirdPersonCameraHelper::kSetCount; ++version)
    {
        g_CamVersion.SetInt(version);
        AThirdPersonCameraHelper camera;
        EXPECT_EQ(camera.GetSet(), AThirdPersonCameraHelper::GetParameterSet(version));
        // Of the parameter sets only number 2 has a slope smoothing above zero, so only that
        // camera follows the slope.
        const bool followsSlope = camera.GetSet()[AThirdPersonCameraHelper::SLOPE_SMOOTHING] > 0.0f;
        EXPECT_EQ(followsSlope, version == 2) << version;
    }
    // Leaves the global convar at 2 for later tests.
    g_CamVersion.SetInt(2);
}

TEST_F(CameraFixture, FlybyPathsAndTheirBadNodes)
{
    AFlybyCameraHelper flyby;
    AMapRoomGraph none;
    // A graph without camera nodes has nothing to fly, and Start reports that by returning false.
    EXPECT_FALSE(flyby.Start(&none));

    AMapRoomGraph one;
    one.AddCameraNode(D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(0, 1, 0));
    // One node is a valid start but has no segment to travel, so the path is finished before any
    // update.
    ASSERT_TRUE(flyby.Start(&one));
    EXPECT_TRUE(flyby.IsFinished());

    // A straight segment with tangents along it: its arc length is its length.
    AMapRoomGraph straight;
    straight.AddCameraNode(D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(0, 1, 0));
    straight.AddCameraNode(D3DXVECTOR3(0, 100, 10), D3DXVECTOR3(0, 1, 0));
    ASSERT_TRUE(flyby.Start(&straight));
    EXPECT_NEAR(flyby.GetSegmentLength(), 100.0f, 0.01f);
    flyby.Update(0.0f);
    flyby.Update(1.0f);
    // After the first full second the camera is still on the first node. Half a second more takes
    // it over 10 units along the segment.
    EXPECT_NEAR(Position().y, 0.0f, 0.01f);
    flyby.Update(0.5f);
    EXPECT_GT(Position().y, 10.0f);
    // The limit of 100 steps, about 3.3 s, makes a path that does not end fail the check below
    // instead of hanging the test.
    for (int i = 0; i < 100 && !flyby.IsFinished(); ++i)
        flyby.Update(kStep);
    EXPECT_TRUE(flyby.IsFinished());

    // Coincident nodes with a vertical look: the orientation stays, no NaN,
    // one warning.
    QuillTest::LogCapture log;
    // Gives the camera a known orientation along +x first, so that the check of the forward vector
    // can tell a kept orientation from a changed one. The position starts at the origin for the
    // same reason.
    cameras.GetActiveCamera()->LookAt(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
    AMapRoomGraph bad;
    bad.AddCameraNode(D3DXVECTOR3(5, 5, 5), D3DXVECTOR3(0, 0, -1));
    bad.AddCameraNode(D3DXVECTOR3(5, 5, 5), D3DXVECTOR3(0, 0, -1));
    // The last node has a look of zero length, which cannot be normalized, on top of the
    // zero-length segments between the nodes.
    bad.AddCameraNode(D3DXVECTOR3(5, 5, 5), D3DXVECTOR3(0, 0, 0));
    AFlybyCameraHelper badFlyby;
    ASSERT_TRUE(badFlyby.Start(&bad));
    for (int i = 0; i < 10; ++i)
        badFlyby.Update(kStep);
    D3DXVECTOR3 forward;
    cameras.GetActiveCamera()->GetForward(&forward);
    // A NaN would fail these checks too, since no comparison with it holds. The position shows
    // that the camera did move to the nodes although its orientation was left alone.
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(Position().x, 5.0f, 1e-5f);
    // Ten updates over three such nodes still log only once.
    EXPECT_EQ(log.CountContaining(2, "Fly-by camera node"), 1);
}

// ---------------------------------------------------------------------------
// The headless game

struct LoopbackSound
{
    LoopbackSound() { ASoundManager::SetDeviceFactory(&GuiTest::MakeLoopbackAudio); }
    ~LoopbackSound() { ASoundManager::SetDeviceFactory(nullptr); }
};

// Bases are built in the order they are listed and destroyed in reverse. LoopbackSound comes first
// so that the device factory is in place before the HeadlessGame constructor runs and is removed
// only after the game is gone. Swapping the two would break both ends.
class PlayGame : LoopbackSound, public HeadlessGame
{
public:
    explicit PlayGame(bool localSession = true) : HeadlessGame(localSession)
    {
        auto* cameras = new ACameraManager;
        auto* gui = new AGuiManager;
        // The size fixes the pixel space of the layout, and ClickItem places its cursor in the
        // same space.
        gui->Start(Platform::CreateNullGuiRenderer(1024.0f, 768.0f), &Platform::DestroyNullGuiRenderer);
        // The cheat test needs a sound from this set, which it looks up by name after a level has
        // loaded.
        g_pSoundManager->LoadSoundSet("frontend");
        // The deletion is handed to the base, because a destructor of this class would run before
        // the base's own teardown. The GUI goes before the cameras, the reverse of their creation.
        AtTeardown([cameras, gui] {
            delete gui;
            delete cameras;
        });
    }
    // A step of the game, then the GUI (its clicks reach the next step).
    void Play(int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
        {
            Step();
            g_pGuiManager->Run(kStep);
        }
    }
    void Key(int code, bool down) { Input().SetKey(code, down); }
    // Takes two steps, one with the key down and one with it up, so the next Tap of the same key
    // is seen as a new press.
    void Tap(int code)
    {
        Key(code, true);
        Play();
        Key(code, false);
        Play();
    }
    // Looks each character up in the scan code table and taps the first code that gives it. A
    // character takes two steps, so ".plumfeather" with its 12 characters takes 24 steps or 0.8 s.
    // A character without a code is skipped silently.
    void Type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            for (int code = 1; code < kScanCodeCharacterCount; ++code)
                if (g_ScanCodeCharacters[code] == *c)
                {
                    // Leaving the search here keeps a character that has several codes from being
                    // typed twice.
                    Tap(code);
                    break;
                }
    }
    // The race until the play state is the top state.
    AThirdPersonGameState* Start(const char* level = "race01", const char* variant = "race_lap3", int computers = 0)
    {
        // The computer players join before the load begins. The argument cycles through 0 to 3, so
        // a fifth one gets 0 again.
        for (int i = 0; i < computers; ++i)
            g_pServerPlayerManager->AddAIPlayer(i % 4);
        g_pClientStateManager->SetState(new ALoadGameState(MakeSettings(level, variant), true));
        StepUntil([] { return PlayState() != nullptr; }, 900);
        // This is null when the play state did not come up within the 900 steps, so callers must
        // check it before use.
        return PlayState();
    }
    // Only the top state counts. With a popup, the debug fly state or the loader above it this
    // gives null, and several tests use that to tell whether play has been covered or left.
    static AThirdPersonGameState* PlayState()
    {
        AGameState* top = g_pClientStateManager->GetTopState();
        return top && top->IsKindOf<AThirdPersonGameState>() ? static_cast<AThirdPersonGameState*>(top) : nullptr;
    }
    // Gives the class and not the object, so a test can name the state it expects without holding
    // a pointer to it. Null when there is no state.
    static const Gimbrel::TClassInfo* Top()
    {
        AGameState* top = g_pClientStateManager->GetTopState();
        return top ? top->GetClassInfo() : nullptr;
    }
    // Plays until the rules reach the phase.
    bool PlayUntilPhase(int phase, int maxSteps = 900)
    {
        for (int i = 0; i < maxSteps; ++i)
        {
            // The rules state can be missing while a level loads, so it is tested before its phase
            // is read. A phase already reached returns without a step.
            if (GetLocalRulesState() && GetLocalRulesState()->GetPhase() == phase)
                return true;
            Play();
        }
        return false;
    }
    // Clicks popup item i.
    void ClickItem(int i)
    {
        AGameState* top = g_pClientStateManager->GetTopState();
        // A fatal assertion leaves only this function, and the test that called it goes on. It
        // also requires the function to return void.
        ASSERT_TRUE(top && top->IsKindOf<APopupMenuState>());
        const CEGUI::Rectf rect =
            static_cast<APopupMenuState*>(top)->GetMenu()->GetButton(i)->getUnclippedOuterRect().get();
        // Aims at the middle of the button, then moves, presses and releases in separate steps so
        // that the GUI sees the cursor on the button before the press.
        Input().SetCursor(rect.left() + rect.getWidth() * 0.5f, rect.top() + rect.getHeight() * 0.5f);
        Play();
        Input().SetButton(0, true);
        Play();
        Input().SetButton(0, false);
        // The GUI runs after the game in a step, so the first of these steps completes the click
        // and the second lets the game act on it.
        Play(2);
    }
    // puzzle01 won by its cheat, two steps into its results; null on failure.
    AThirdPersonGameState* StartWonPuzzle()
    {
        AThirdPersonGameState* play = Start("puzzle01", "puzzle_disposal_5min");
        if (!play)
            return nullptr;
        // Single play waits, paused, on its fly-by, so the rules cannot reach phase 2 until a key
        // ends it.
        Tap(KEY_SPACE);
        if (!PlayUntilPhase(2))
            return nullptr;
        Type(".plumfeather");
        if (!PlayUntilPhase(3, 60))
            return nullptr;
        Play(2);
        // Comparing the pointer rules out a play state that was left and replaced, or covered by
        // another state, in the meantime.
        return PlayState() == play ? play : nullptr;
    }
    static AUnit* LocalUnit()
    {
        APlayerInfo* player = GetLocalPlayerInfo();
        return player ? player->GetUnit() : nullptr;
    }
};

D3DXVECTOR3 CameraPosition()
{
    D3DXVECTOR3 p;
    GetCurrentCamera()->GetPosition(&p);
    return p;
}

TEST(ThirdPersonPlay, ASinglePlayerRaceStartsPausedOnTheFlybyAndSpaceEndsIt)
{
    PlayGame game;
    // The key goes down before the level loads, so the play state never sees it change from up to
    // down.
    game.Key(KEY_SPACE, true); // held from before: not a press
    AThirdPersonGameState* play = game.Start();
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(play->GetFlyby().IsActive());
    EXPECT_TRUE(g_pSystemManager->IsPaused());
    const AMapRoomGraph* graph = g_pClientWorldMapManager->GetMapArea()->GetRoomGraph();
    ASSERT_EQ(graph->GetCameraNodeCount(), 5);
    const D3DXVECTOR3 node0(graph->GetCameraNodePosition(0).x, graph->GetCameraNodePosition(0).y,
                            graph->GetCameraNodePosition(0).z);
    // Measured before the first Play, so the camera must be placed when the fly-by starts.
    const D3DXVECTOR3 offset = CameraPosition() - node0;
    EXPECT_LT(D3DXVec3Length(&offset), 0.01f) << "on node 0";
    game.Play(10);
    EXPECT_TRUE(play->GetFlyby().IsActive()) << "a held key skips nothing";
    EXPECT_TRUE(g_pSystemManager->IsPaused());
    // One step with the key up is needed before the next press counts as new.
    game.Key(KEY_SPACE, false);
    game.Play();
    game.Key(KEY_SPACE, true);
    game.Play();
    EXPECT_FALSE(play->GetFlyby().IsActive());
    EXPECT_FALSE(g_pSystemManager->IsPaused());
    EXPECT_EQ(g_pClientStateManager->GetTopState(), play);
}

TEST(ThirdPersonPlay, EachSkipKeyUnpausesInItsTickAndEscapeAlsoOpensThePopup)
{
    // Each key gets its own game, since the fly-by can be skipped only once in a play state.
    for (int key : {int(KEY_ENTER), int(MOUSE_LEFT), int(MOUSE_RIGHT), int(KEY_ESCAPE)})
    {
        PlayGame game;
        AThirdPersonGameState* play = game.Start();
        ASSERT_NE(play, nullptr);
        ASSERT_TRUE(g_pSystemManager->IsPaused());
        // Mouse buttons have codes above those of the keys, and their distance from MOUSE_LEFT is
        // the index that SetButton takes.
        if (key >= MOUSE_LEFT)
            game.Input().SetButton(key - MOUSE_LEFT, true);
        else
            game.Key(key, true);
        game.Play();
        EXPECT_FALSE(play->GetFlyby().IsActive()) << key;
        const bool popup = g_pClientStateManager->GetTopState()->IsKindOf<APopupMenuState>();
        EXPECT_EQ(popup, key == KEY_ESCAPE) << key;
        // With Escape the fly-by's pause ends and the popup's begins within the same step, so the
        // game is found paused again.
        EXPECT_EQ(g_pSystemManager->IsPaused(), key == KEY_ESCAPE) << "the popup pauses single play";
    }
}

TEST(ThirdPersonPlay, ControlsDriveTheJeepAndThePopupPausesAndReturns)
{
    PlayGame game;
    AThirdPersonGameState* play = game.Start("race01", "race_lap3", 3);
    ASSERT_NE(play, nullptr);
    game.Tap(KEY_SPACE);
    ASSERT_TRUE(game.PlayUntilPhase(2));
    AUnit* unit = PlayGame::LocalUnit();
    ASSERT_NE(unit, nullptr);
    const D3DXVECTOR3 start = unit->GetPosition()->Centre;
    game.Key(KEY_UP, true);
    // 90 steps are 3 s of driving.
    game.Play(90);
    const D3DXVECTOR3 moved = unit->GetPosition()->Centre - start;
    EXPECT_GT(D3DXVec3Length(&moved), 10.0f);
    // The server's own copy of the unit is read here, so the check covers the path of the control
    // from the client through the in-process session.
    AUnit* server = g_pServerPlayerManager->GetPlayerUnit(0, 0);
    ASSERT_TRUE(server && server->IsKindOf<ASVUnitControllable>());
    EXPECT_FLOAT_EQ(static_cast<ASVUnitControllable*>(server)->GetControl().m_AxisY, 1.0f);
    // The chase camera sits behind and above the jeep.
    const D3DXVECTOR3 toCamera = CameraPosition() - unit->GetPosition()->Centre;
    EXPECT_GT(toCamera.z, 3.0f);
    EXPECT_GT(D3DXVec3Length(&toCamera), 9.0f);
    game.Key(KEY_UP, false);

    // Escape: the popup over the paused game; Escape again returns.
    game.Tap(KEY_ESCAPE);
    ASSERT_TRUE(g_pClientStateManager->GetTopState()->IsKindOf<APopupMenuState>());
    EXPECT_TRUE(g_pSystemManager->IsPaused());
    const D3DXVECTOR3 still = unit->GetPosition()->Centre;
    // A full second under the popup: an unpaused jeep would still be rolling after the drive
    // above.
    game.Play(30);
    const D3DXVECTOR3 drift = unit->GetPosition()->Centre - still;
    EXPECT_LT(D3DXVec3Length(&drift), 0.01f);
    EXPECT_TRUE(g_pClientStateManager->GetTopState()->IsSceneVisible());
    game.Tap(KEY_ESCAPE);
    EXPECT_EQ(PlayGame::PlayState(), play);
    EXPECT_FALSE(g_pSystemManager->IsPaused());
    // Closing the popup must not be taken for a wish to leave the game, although both use Escape.
    EXPECT_FALSE(play->IsLeaveRequested());

    // Right button held with mouse moves: the camera turns and stops following.
    game.Input().SetButton(1, true);
    game.Play();
    // Taken after a step with the button down but without mouse movement, so the change measured
    // below comes from the movement alone.
    const D3DXVECTOR2 heading = play->GetCamera().GetHeading();
    game.Input().SetAxes(100, 0, 0);
    game.Play();
    EXPECT_FALSE(play->GetCamera().IsFollowingHeading());
    // The changes in x and y are added because either one alone can be small, depending on where
    // the heading points.
    EXPECT_GT(std::fabs(play->GetCamera().GetHeading().x - heading.x) +
                  std::fabs(play->GetCamera().GetHeading().y - heading.y),
              0.1f);
    game.Input().SetButton(1, false);
    game.Play();
    EXPECT_TRUE(play->GetCamera().IsFollowingHeading());
}

TEST(ThirdPersonPlay, TheChaseCameraSitsByItsZoomAndTurnsBehindWithoutOvershooting)
{
    PlayGame game;
    ASSERT_NE(game.Start(), nullptr);
    game.Tap(KEY_SPACE);
    game.Play(5);
    AUnit* unit = PlayGame::LocalUnit();
    ASSERT_TRUE(unit && unit->IsKindOf<ACLUnitActive>());
    const D3DXVECTOR3 target = unit->GetPosition()->Centre;

    // A helper of the test's own. The game is not stepped from here on, so the jeep stands still
    // and the play state's camera does not move the view in between.
    AThirdPersonCameraHelper camera;
    camera.SetTarget(unit);
    camera.SetHeading(D3DXVECTOR2(0.0f, 1.0f));
    // The rows are zoom, height and distance back. With the heading along +y, behind means -y:
    // zoom 0 puts the camera at (0, -9, 4) from the jeep and zoom 1 at (0, -101, 50).
    for (const auto& [zoom, height, back] : std::vector<std::tuple<float, float, float>>{{0, 4, 9}, {1, 50, 101}})
    {
        camera.SetZoom(zoom);
        // With no time passing the camera must still land on its full offset.
        camera.Update(0.0f);
        const D3DXVECTOR3 offset = CameraPosition() - target;
        EXPECT_NEAR(offset.x, 0.0f, 1e-3f) << zoom;
        EXPECT_NEAR(offset.y, -back, 1e-3f) << zoom;
        EXPECT_NEAR(offset.z, height, 1e-3f) << zoom;
    }

    // The jeep's heading straight behind the camera's: full turn speed (after
    // its acceleration) until within 90 degrees, then no overshoot.
    D3DXVECTOR3 forward;
    static_cast<ACLUnitActive*>(unit)->GetForwardVector(&forward);
    D3DXVECTOR2 f(forward.x, forward.y);
    D3DXVec2Normalize(&f, &f);
    // The exact opposite heading is the hardest start, with a turn of 180 degrees and no sideways
    // part to say which way is shorter.
    camera.SetHeading(-f);
    camera.SetFollowHeading(true);
    const float* set = camera.GetSet();
    float previousAngle = D3DX_PI;
    bool aligned = false;
    for (int i = 0; i < 300; ++i)
    {
        const D3DXVECTOR2 h = camera.GetHeading();
        // The cosine is taken before the update, since it decides which rule applies to the step:
        // below zero the heading is more than 90 degrees off.
        const float c = f.x * h.x + f.y * h.y;
        camera.Update(kStep);
        const D3DXVECTOR2 after = camera.GetHeading();
        const float s = f.y * after.x - f.x * after.y;
        // The absolute value makes the angle unsigned, from 0 to pi, so swinging past the jeep's
        // heading shows up as an angle that grows again.
        const float angle = std::atan2(std::fabs(s), f.x * after.x + f.y * after.y);
        if (c < 0.0f)
            EXPECT_LE(camera.GetTurnSpeed(), set[AThirdPersonCameraHelper::TURN_FULL] + 1e-5f) << i;
        else
            EXPECT_LE(angle, previousAngle + 1e-4f) << "never overshoots, step " << i;
        previousAngle = angle;
        // Overwritten in every step, so the heading has to be aligned at the end of the 10 s and
        // not just at some moment on the way.
        aligned = angle < 1e-3f;
    }
    EXPECT_TRUE(aligned);
}

TEST(ThirdPersonPlay, RetryRestartsAndQuitReturnsToTheLevelChoice)
{
    PlayGame game;
    ASSERT_NE(game.Start(), nullptr);
    game.Tap(KEY_SPACE);
    game.Tap(KEY_ESCAPE);
    game.ClickItem(1); // retry
    // The loader goes through the loading state into a new play state.
    AThirdPersonGameState* again = nullptr;
    // The lambda stores the state it finds, so the loop ends with the pointer already set, or null
    // after a timeout.
    game.StepUntil([&] { return (again = PlayGame::PlayState()) != nullptr; }, 900);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->GetFlyby().IsActive());

    // Escape ends the fly-by and opens the popup in one tick.
    game.Tap(KEY_ESCAPE);
    game.ClickItem(0); // quit
    game.Play();
    EXPECT_EQ(PlayGame::Top(), AFrontEndSelectLevelState::StaticClassInfo());
}

// Only a few steps of phase 3 have passed at the first Space, far less than the second that is
// needed. The 30 steps after it supply that second, and the same key then leaves.
TEST(ThirdPersonPlay, AFinishedPuzzleIsLeftAfterASecondOfItsResults)
{
    PlayGame game;
    AThirdPersonGameState* play = game.StartWonPuzzle();
    ASSERT_NE(play, nullptr);
    game.Play(1);
    ASSERT_EQ(PlayGame::PlayState(), play);
    EXPECT_TRUE(play->AreResultsShown());
    EXPECT_EQ(GetLocalPlayerInfo()->GetRaceInfo()->GetResult(), 4) << "a cheated puzzle gets bronze";
    EXPECT_TRUE(play->GetHud().HasShownResult());
    game.Tap(KEY_SPACE);
    EXPECT_EQ(PlayGame::PlayState(), play) << "not before 1 s of phase 3";
    game.Play(30);
    game.Tap(KEY_SPACE);
    game.Play();
    EXPECT_EQ(PlayGame::Top(), AFrontEndSelectLevelState::StaticClassInfo());
    // Leaving clears the cheat that won the puzzle but keeps the mark that cheats were used.
    EXPECT_TRUE(g_bCheatsUsed) << "the loader still reads it";
    EXPECT_FALSE(g_CheatWinPuzzle);
}

// A lost puzzle shows its result, and the record that goes to the lobby is
// the one shown: the rules' end clears the flags and the limit before the
// play state leaves.
TEST(ThirdPersonPlay, ALostPuzzleKeepsTheResultItShowed)
{
    PlayGame game;
    AThirdPersonGameState* play = game.Start("puzzle01", "puzzle_disposal_1min");
    ASSERT_NE(play, nullptr);
    game.Tap(KEY_SPACE);
    ASSERT_TRUE(game.PlayUntilPhase(2));
    // Half a second is left on the server's clock, so the loss comes after about 15 steps, well
    // inside the 60 allowed.
    g_pServerGameRulesManager->GetState()->SetClock(0.5f);
    ASSERT_TRUE(game.PlayUntilPhase(3, 60));
    game.Play(2);
    ASSERT_EQ(PlayGame::PlayState(), play);
    EXPECT_TRUE(play->AreResultsShown());
    EXPECT_EQ(GetLocalPlayerInfo()->GetRaceInfo()->GetResult(), APlayerRaceInfo::RESULT_OUT);
    // A copy, so that the later checks compare against what was shown and not against a record
    // that may have changed since.
    const AGameResult shown = play->GetGameResult();
    EXPECT_TRUE(shown.m_bValid);
    EXPECT_EQ(shown.m_Medal, 0);
    EXPECT_FLOAT_EQ(shown.m_Limit, 60.0f);

    // The client has its own rules state. Changing it by hand brings about the end of the rules
    // while the play state is still on top, so its record can be examined.
    AGameRulesState* client = g_pClientGameRulesManager->GetState(0);
    client->SetFlag(AGameRulesState::FLAG_LIMIT, false);
    client->SetPhase(2);
    game.Play();
    ASSERT_EQ(PlayGame::PlayState(), play);
    // The display follows the phase and is gone, while the record keeps its limit and time.
    EXPECT_FALSE(play->AreResultsShown());
    EXPECT_TRUE(play->GetGameResult().m_bValid);
    EXPECT_FLOAT_EQ(play->GetGameResult().m_Limit, 60.0f) << "the shown result is kept";
    EXPECT_FLOAT_EQ(play->GetGameResult().m_Time, shown.m_Time);
}

// Escape needs neither the popup nor the one-second wait that Space is held to: only a few steps
// of phase 3 have passed here.
TEST(ThirdPersonPlay, EscapeAfterTheResultsLeavesAHostedGameAtOnce)
{
    PlayGame game;
    ASSERT_NE(game.StartWonPuzzle(), nullptr);
    game.Tap(KEY_ESCAPE);
    game.Play();
    EXPECT_EQ(PlayGame::Top(), AFrontEndSelectLevelState::StaticClassInfo());
}

TEST(ThirdPersonPlay, ARulesRestartLeavesForTheLobby)
{
    PlayGame game;
    AThirdPersonGameState* play = game.Start();
    ASSERT_NE(play, nullptr);
    game.Tap(KEY_SPACE);
    ASSERT_EQ(PlayGame::PlayState(), play);
    // Set on the server only. The steps after it give the client time to receive the phase and the
    // play state time to leave.
    g_pServerGameRulesManager->GetState()->SetPhase(0);
    game.Play(5);
    EXPECT_STREQ(PlayGame::Top()->GetName(), "AFrontEndSelectLevelState");
    EXPECT_EQ(PlayGame::Top(), AFrontEndSelectLevelState::StaticClassInfo());
}

TEST(ThirdPersonPlay, WithoutALocalPlayerControlsStillRunAndNothingIsFollowed)
{
    PlayGame game;
    AThirdPersonGameState* play = game.Start();
    ASSERT_NE(play, nullptr);
    game.Tap(KEY_SPACE);
    // Takes the local player away in the middle of play, so everything that looks up the player's
    // unit has to cope with null.
    g_pClientPlayerManager->SetLocalPlayer(-1, 0);
    game.Key(KEY_UP, true);
    game.Play(10);
    EXPECT_EQ(PlayGame::PlayState(), play);
    EXPECT_FALSE(play->AreResultsShown());
    EXPECT_EQ(play->GetCamera().GetTargetId(), AUnitId());
    EXPECT_FALSE(play->GetHud().WantsStartView());
    // Without a unit to give the area, the scene falls back to the area of the whole map.
    EXPECT_EQ(play->GetSceneArea(), g_pClientWorldMapManager->GetMapArea());
}

// The play state stays below the fly state and keeps its place, so closing the fly state must
// bring back the same object.
TEST(ThirdPersonPlay, DebugFlyOverPlayShowsTheSceneAndHoldsThePlayState)
{
    PlayGame game;
    AThirdPersonGameState* play = game.Start();
    ASSERT_NE(play, nullptr);
    game.Tap(KEY_SPACE);
    ASSERT_TRUE(game.PlayUntilPhase(2));
    game.Tap(KEY_F6);
    AGameState* top = g_pClientStateManager->GetTopState();
    ASSERT_TRUE(top && top->IsKindOf<ADebugFlyState>());
    EXPECT_TRUE(top->IsSceneVisible());
    EXPECT_EQ(top->GetSceneArea(), PlayGame::LocalUnit()->GetMapArea());
    const D3DXVECTOR3 before = CameraPosition();
    game.Key(KEY_W, true);
    game.Play(10);
    game.Key(KEY_W, false);
    const D3DXVECTOR3 flown = CameraPosition() - before;
    EXPECT_GT(D3DXVec3Length(&flown), 0.5f) << "the camera flies, the chase camera holds";
    AUnit* server = g_pServerPlayerManager->GetPlayerUnit(0, 0);
    // W also drives the jeep, so a zero on the server shows that the key moved only the camera.
    EXPECT_FLOAT_EQ(static_cast<ASVUnitControllable*>(server)->GetControl().m_AxisY, 0.0f) << "no controls sent";
    game.Tap(KEY_F6);
    EXPECT_EQ(PlayGame::PlayState(), play);
}

TEST(ThirdPersonPlay, AWatchedDemoReturnsAtItsEndAndOnePlayedAlongsideDoesNot)
{
    const std::string demo = "thirdperson_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    {
        // This block ends the recording game before a playback game is built. The demo's name is
        // declared outside it because both use it.
        PlayGame game;
        AGameStartSettings* settings = MakeSettings("race01", "test_start");
        settings->m_bAutoRecord = true;
        settings->m_RecordDemoName = demo.c_str();
        g_pClientStateManager->SetState(new ALoadGameState(settings, true));
        ASSERT_TRUE(game.StepUntil([] { return PlayGame::PlayState() != nullptr; }, 900));
        game.Play(20);
        g_pNetworkManager->StopRecording();
    }
    // Removing the file in a destructor also covers a failed assertion in the loop below. The
    // object is declared before the loop, so each playback game is gone by then.
    struct RemoveDemo
    {
        std::string path;
        ~RemoveDemo() { std::filesystem::remove(std::filesystem::path(QUILL_GAME_DIR) / path); }
    } removeDemo{"demos/" + demo + ".dmo"};

    for (const bool watched : {true, false})
    {
        PlayGame game;
        AGameStartSettings* settings = MakeSettings("race01", watched ? nullptr : "test_start", !watched);
        (watched ? settings->m_bWatchDemo : settings->m_bGhostDemo) = true;
        settings->m_PlaybackDemoName = demo.c_str();
        g_pClientStateManager->SetState(new ALoadGameState(settings, true));
        ASSERT_TRUE(game.StepUntil([] { return PlayGame::PlayState() != nullptr; }, 900)) << watched;
        // A watched demo has no fly-by; single play alongside one has.
        EXPECT_EQ(PlayGame::PlayState()->GetFlyby().IsActive(), !watched);
        if (!watched)
            game.Tap(KEY_SPACE);
        // A watched demo is expected to end this wait early. The one played alongside is expected
        // to use all 120 steps, so the result of the wait itself is not checked.
        game.StepUntil([] { return PlayGame::PlayState() == nullptr; }, 120);
        if (watched)
            EXPECT_EQ(PlayGame::Top(), AFrontEndSelectLevelState::StaticClassInfo());
        else
        {
            EXPECT_NE(PlayGame::PlayState(), nullptr) << "the played-alongside demo keeps the game";
            const ANetworkRecorder* recorder = g_pNetworkManager->GetRecorder();
            // Without this the check above could pass simply because the demo was still running.
            // Either playback has stopped, or the recorder has flagged the end.
            EXPECT_TRUE(!g_pNetworkManager->IsPlayingBack() ||
                        (recorder && (recorder->GetFlags() & ANetworkRecorder::kEndReached)))
                << "its end was reached";
        }
    }
}

// ---------------------------------------------------------------------------
// Cheats

TEST(ThirdPersonPlay, CheatCodesAgainstTheirFlags)
{
    PlayGame game;
    // These are set before the play state exists, to see which of them its construction clears.
    // Only bit 10, the campaign win, comes through.
    g_CheatCampaignWin = true;
    g_CheatLowGravity = true;
    g_bCheatsUsed = true;
    AThirdPersonGameState* play = game.Start();
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(ACheatHelper::GetFlagBits(), 1u << 10) << "construction clears all but campaign win";
    g_CheatCampaignWin = false;
    game.Tap(KEY_SPACE);
    QuillTest::LogCapture log;

    // The flags carry over from row to row. The code toggles 0x80, and 0x01 stays once a cheat was
    // used: on, off, then on again because a new dot restarts the code. A wrong letter or other
    // text after the dot changes nothing. The last row adds two bits, giving 0x483.
    const struct
    {
        const char* typed;
        std::uint32_t bits;
    } rows[] = {
        {".bramble", 0x81},
        {".bramble", 0x01},
        {".bra.bramble", 0x81},
        {".brxmble", 0x81},
        {".br.pelibramblecan", 0x81},
        {".hollyhocks", 0x81 | 0x2 | 0x400},
    };
    ASoundType* bingbing = g_pSoundManager->GetSoundType("bingbing");
    ASSERT_NE(bingbing, nullptr);
    ASSERT_GT(bingbing->GetBufferCount(), 0) << "from the front-end sound set";
    // The sound type has several buffers and any of them may be the one in use, so all are asked.
    const auto playing = [bingbing] {
        for (int i = 0; i < bingbing->GetBufferCount(); ++i)
            if (bingbing->GetBuffers()[i].IsPlaying())
                return true;
        return false;
    };
    EXPECT_FALSE(playing());
    for (const auto& row : rows)
    {
        game.Type(row.typed);
        EXPECT_EQ(ACheatHelper::GetFlagBits(), row.bits) << row.typed;
        if (&row == &rows[0])
            EXPECT_TRUE(playing()) << "on the loopback device";
    }
    // Three of the rows complete this code, and switching it off is logged like switching it on.
    EXPECT_EQ(log.CountContaining(1, "Cheat 7 activated"), 3);
    EXPECT_EQ(log.CountContaining(1, "Cheat 10 activated"), 1);
    EXPECT_EQ(log.CountContaining(1, "bramble"), 0) << "the code's text is not logged";
    // Construction does not clear this flag, so it would otherwise reach the next test.
    g_CheatCampaignWin = false;
}

TEST(ThirdPersonPlay, LeavingClearsAllButTheCheatedAndCampaignFlags)
{
    g_CheatCampaignWin = false;
    PlayGame game;
    AThirdPersonGameState* play = game.Start();
    ASSERT_NE(play, nullptr);
    game.Tap(KEY_SPACE);
    game.Type(".lantern");
    EXPECT_EQ(ACheatHelper::GetFlagBits(), 0x201u);
    game.Type(".hollyhocks");
    EXPECT_EQ(ACheatHelper::GetFlagBits(), 0x603u);
    // Called directly, so the flags are checked at the return itself. From 0x603 the bits 0x200
    // and 0x2 go, and 0x400 and 0x1 stay.
    g_pGameLoader->ReturnFromGame(AGameResult{});
    EXPECT_EQ(ACheatHelper::GetFlagBits(), 0x401u) << "cheated and campaign win stay";
    g_CheatCampaignWin = false;
    g_bCheatsUsed = false;
}

} // namespace

namespace
{

TEST(ThirdPersonPlay, TheStatesAndHelpersHangUnderTheirParents)
{
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"ADebugFlyState", "AGameState"},        {"AMessageBoxState", "AGameState"},
        {"APopupMenuState", "AGameState"},       {"AServerGameState", "AGameState"},
        {"AThirdPersonGameState", "AGameState"}, {"ACheatHelper", "TObject"},
        {"AFlybyCameraHelper", "TObject"},       {"AGameControlsHelper", "TObject"},
        {"AGameStatePopupMenuHelper", "TObject"}, {"AThirdPersonCameraHelper", "TObject"},
        {"ACamera", "TObject"},
    };
    for (const auto& [name, parent] : rows)
    {
        // The lookup by name starts at the root class, so a class missing from the tree gives null
        // here and stops the test before it is used.
        const Gimbrel::TClassInfo* info = Gimbrel::TObject::StaticClassInfo()->FindByName(name);
        ASSERT_NE(info, nullptr) << name;
        ASSERT_NE(info->GetParent(), nullptr) << name;
        EXPECT_STREQ(info->GetParent()->GetName(), parent) << name;
        EXPECT_EQ(info->GetVersion(), 1) << name;
        EXPECT_EQ(info->GetPriority(), 0) << name;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// A joined client: netpeer's game mode joins this process's loopback host.

namespace
{

TEST(ThirdPersonPlayPeer, AJoinedClientOpensItsPopupAlsoAfterTheResultsAndAnswersALostLinkWithTheMessageBox)
{
    QuillTest::LoopbackSettings loopback;
    // Not a local session: this process is the host, and the client is a second process that can
    // be followed only through the lines it prints.
    PlayGame game(false);
    const int port = TestSupport::HostGame("race01");
    ASSERT_GT(port, 0);
    auto peer = TestSupport::StartGamePeer(port, "race01", "ThirdPersonPlayPeer");
    ASSERT_TRUE(peer->Started());
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "top AThirdPersonGameState")) << peer->Report();

    // A key held or released in the peer's input, then a few of its steps.
    const auto key = [&](const std::string& command) {
        // The peer repeats each command it has handled. The count is taken before sending, because
        // the same command is sent several times and an older answer must not pass for the new
        // one.
        const int acks = peer->Count(command);
        peer->Send(command);
        game.StepUntil([&] { return peer->Count(command) > acks; }, 300, 10);
        game.Steps(10, 10);
    };
    // The counts run from the start of the peer, so returning to a state is seen as a higher
    // count. The play state is printed once on joining, so coming back from the first popup makes
    // it 2 and from the second 3.
    const auto waitTop = [&](const std::string& top, int count) {
        game.StepUntil([&] { return peer->Count(top) >= count; }, 300, 10);
        return peer->Count(top) >= count;
    };

    // Escape on a joined client: the popup (the client's items), never a
    // pause; Escape again closes it.
    key("key 1 down");
    ASSERT_TRUE(waitTop("top APopupMenuState", 1)) << peer->Report();
    key("key 1 up");
    key("key 1 down");
    ASSERT_TRUE(waitTop("top AThirdPersonGameState", 2)) << peer->Report();
    // Read in the host's process: the client's popup must not have stopped the game for the
    // others.
    EXPECT_FALSE(g_pSystemManager->IsPaused());

    // After the results Escape still opens the client's popup: only a host
    // leaves at once.
    key("key 1 up");
    // The result and the phase are set on the server, and the 60 steps below let them reach the
    // client before its key goes down.
    g_pServerPlayerManager->GetPlayer(0, 0)->GetRaceInfo()->SetResult(6);
    g_pServerGameRulesManager->GetState()->SetPhase(3);
    game.Steps(60, 10);
    key("key 1 down");
    ASSERT_TRUE(waitTop("top APopupMenuState", 2)) << peer->Report();
    EXPECT_FALSE(peer->Printed("top AFrontEndDemoState")) << peer->Report();
    key("key 1 up");
    key("key 1 down");
    ASSERT_TRUE(waitTop("top AThirdPersonGameState", 3)) << peer->Report();

    // The host goes: the client's play state shows the lost-connection box.
    g_pNetworkManager->StopServer();
    // The peer ends by itself after losing its host. Its output is read only then, so the last
    // line with a top state is the one it finished on.
    game.StepUntil([&] { return peer->Exited(); }, 1000, 10);
    const std::vector<std::string> tops = peer->LinesStartingWith("top ");
    ASSERT_FALSE(tops.empty()) << peer->Report();
    EXPECT_EQ(tops.back(), "top AMessageBoxState") << peer->Report();
    EXPECT_TRUE(peer->Printed("link lost"));
}

} // namespace
