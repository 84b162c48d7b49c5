// The loading state in a headless game: a hosted race goes through every
// step into the play state, the game unloads back to the level choice or
// the attract mode, and each failure shows its text and returns to the
// attract mode after its time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "LoadGameSupport.h"
#include "Gui/GuiMessageBox.h"
#include "Locale/LocaleManager.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/DirectPlayAddress.h"
#include "Network/ServerNetworkInterface.h"
#include "Player/PlayerManager.h"
#include "State/FrontEndDemoState.h"
#include "State/FrontEndSelectLevelState.h"
#include "State/GameStates.h"
#include "Support/LoopbackSettings.h"
#include "Unit/UnitManager.h"

using namespace LoadGameTest;

namespace
{

struct Trace
{
    std::vector<int> steps;       // each step the state entered, in order
    std::vector<std::string> texts; // the box text of each
    float failedSeconds = -1.0f;  // from the failure to the attract mode
    bool ended = false;           // the state was replaced
};

// Sets the state as the client state and steps until it is replaced (or
// maxSteps). script runs before each step with the step count and the
// state; the input is cleared before it.
Trace Drive(HeadlessGame& game, AGameStartSettings* settings,
            const std::function<void(int, ALoadGameState*)>& script = {}, int maxSteps = 600)
{
    Trace trace;
    g_pClientStateManager->SetState(new ALoadGameState(settings, true));
    int failedAt = -1;
    for (int i = 0; i < maxSteps; ++i)
    {
        ALoadGameState* state = TopLoadingState();
        if (!state)
        {
            trace.ended = true;
            if (failedAt >= 0)
                trace.failedSeconds = float(i - failedAt) * kStep;
            break;
        }
        if (trace.steps.empty() || trace.steps.back() != state->GetStep())
        {
            trace.steps.push_back(state->GetStep());
            trace.texts.push_back(state->GetMessageBox()->GetText());
            if (state->GetStep() == ALoadGameState::STEP_FAILED)
                failedAt = i;
        }
        game.Input().Clear();
        if (script)
            script(i, state);
        game.Step();
    }
    return trace;
}

bool TopIs(AGameStateManager* manager, const Gimbrel::TClassInfo* info)
{
    AGameState* top = manager->GetTopState();
    return top && top->GetClassInfo() == info;
}

bool AnyLiveUnit(AUnitManager* manager)
{
    for (AUnit* unit : manager->GetUnits())
        if (!unit->IsMarkedRemoved())
            return true;
    return false;
}

} // namespace

TEST(LoadGame, HostedRaceGoesThroughEveryStepIntoPlay)
{
    HeadlessGame game;
    QuillTest::LogCapture log;
    AGameStartSettings* settings = MakeSettings("race01", "test_start");
    const Trace trace = Drive(game, settings);
    ASSERT_TRUE(trace.ended);
    EXPECT_EQ(trace.steps, (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_NE(GetLocalisedText("loading_creatingmap"), nullptr);
    EXPECT_STREQ(trace.texts[1].c_str(), GetLocalisedText("loading_creatingmap"));
    EXPECT_TRUE(TopIs(g_pServerStateManager, AServerGameState::StaticClassInfo()));
    ASSERT_NE(g_pServerWorldMapManager->GetMapArea(), nullptr);
    EXPECT_TRUE(g_pServerWorldMapManager->GetMapArea()->HasContent());
    EXPECT_TRUE(g_pClientWorldMapManager->GetMapArea()->HasContent());
    EXPECT_EQ(g_pClientGameRulesManager->GetState(0)->GetPhase(), 1);
    EXPECT_EQ(g_pGameLoader->GetStartSettings(), settings);
    EXPECT_TRUE(TopIs(g_pClientStateManager, AThirdPersonGameState::StaticClassInfo()));
    EXPECT_EQ(log.CountContaining(1, "Load state '"), 6);
    for (int step = 0; step < ALoadGameState::STEP_FAILED; ++step)
        EXPECT_GT(ALoadGameState::GetStepSeconds(step), 0.0f) << step;
    EXPECT_EQ(ALoadGameState::GetStepSeconds(ALoadGameState::STEP_FAILED), 0.0f);

    // Back from the game without a result: the level choice, on an unloaded
    // world, in the same session with the same players.
    const int players = g_pServerPlayerManager->GetPlayerCount(0);
    g_pGameLoader->ReturnFromGame(AGameResult{});
    game.Step();
    EXPECT_TRUE(TopIs(g_pClientStateManager, AFrontEndSelectLevelState::StaticClassInfo()));
    EXPECT_EQ(g_pServerStateManager->GetTopState(), nullptr);
    EXPECT_FALSE(AnyLiveUnit(g_pServerUnitManager));
    EXPECT_FALSE(AnyLiveUnit(g_pClientUnitManager));
    EXPECT_FALSE(g_pClientWorldMapManager->GetMapArea() &&
                 g_pClientWorldMapManager->GetMapArea()->HasContent());
    EXPECT_FALSE(g_pServerWorldMapManager->GetMapArea() &&
                 g_pServerWorldMapManager->GetMapArea()->HasContent());
    EXPECT_EQ(g_pServerGameRulesManager->GetRules(), nullptr);
    EXPECT_NE(g_pNetworkManager->GetServerInterface(), nullptr);
    EXPECT_EQ(g_pServerPlayerManager->GetPlayerCount(0), players);

    // Back out of the level choice with its settings.
    g_pGameLoader->ReturnToDemo(static_cast<AFrontEndBaseState*>(g_pClientStateManager->GetTopState())->TakeStartSettings());
    EXPECT_TRUE(TopIs(g_pClientStateManager, AFrontEndDemoState::StaticClassInfo()));
    // The attract mode's own game: the in-process session and its computer players.
    EXPECT_TRUE(g_pNetworkManager->IsLocalSession());
    EXPECT_EQ(g_pServerPlayerManager->GetAICount(0), AFrontEndDemoState::kComputerPlayers);
    EXPECT_EQ(g_pServerPlayerManager->GetPlayerCount(0), AFrontEndDemoState::kComputerPlayers);
}

TEST(LoadGame, JoinedClientSkipsTheServerWork)
{
    HeadlessGame game;
    QuillTest::LogCapture log;
    // The host's side is already running the game.
    g_pServerWorldMapManager->CreateMapArea();
    ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("race01"));
    ASSERT_TRUE(g_pServerGameRulesManager->SetRules(AServerGameRulesManager::FindVariant("test_start"), nullptr));
    const Trace trace = Drive(game, MakeSettings("race01", "test_start", false));
    EXPECT_EQ(trace.steps, (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(log.CountContaining(0, "Cannot enter game"), 0);
    EXPECT_EQ(g_pServerStateManager->GetTopState(), nullptr);
    EXPECT_TRUE(TopIs(g_pClientStateManager, AThirdPersonGameState::StaticClassInfo()));
}

TEST(LoadGame, PeerJoiningOverLoopbackLoadsTheRunningGame)
{
    QuillTest::LoopbackSettings loopback;
    HeadlessGame game(false);
    QuillTest::LogCapture log;
    // The host runs the game before anyone joins.
    ASSERT_TRUE(g_pNetworkManager->Host("loading"));
    g_pServerWorldMapManager->CreateMapArea();
    ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("race01"));
    ASSERT_TRUE(g_pServerGameRulesManager->SetRules(AServerGameRulesManager::FindVariant("test_start"), nullptr));

    // The peer joins over the transport at the host's session port.
    ADirectPlayAddress address;
    address.Assign({"127.0.0.1", g_pNetworkManager->GetServerInterface()->GetSessionPort()});
    ASSERT_TRUE(g_pNetworkManager->StartClient());
    ASSERT_TRUE(g_pNetworkManager->Connect(address));
    const auto wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
    for (int i = 0; i < 500 && g_pNetworkManager->GetClientState() != AClientNetworkInterface::STATE_CONNECTED; ++i)
    {
        game.Step();
        wait();
    }
    ASSERT_EQ(g_pNetworkManager->GetClientState(), AClientNetworkInterface::STATE_CONNECTED);
    EXPECT_FALSE(g_pNetworkManager->IsLocalSession());

    AGameStartSettings* settings = MakeSettings("race01", "test_start", false);
    settings->m_bLocal = false;
    const Trace trace = Drive(game, settings, [&](int, ALoadGameState*) { wait(); }, 1000);
    EXPECT_EQ(trace.steps, (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(log.CountContaining(0, "Cannot enter game"), 0);
    EXPECT_TRUE(g_pClientWorldMapManager->GetMapArea()->HasContent());
    EXPECT_EQ(g_pClientGameRulesManager->GetState(0)->GetPhase(), 1);
    EXPECT_TRUE(TopIs(g_pClientStateManager, AThirdPersonGameState::StaticClassInfo()));
}

TEST(LoadGame, WatchingADemoMakesItsFirstRecordedPlayerTheLocalOne)
{
    const std::string demo = "loadgame_watch_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    // A hosted race recorded from its first step: the demo holds its
    // player, the map and the rules state.
    {
        HeadlessGame game;
        AGameStartSettings* settings = MakeSettings("race01", "test_start");
        settings->m_bAutoRecord = true;
        settings->m_RecordDemoName = demo.c_str();
        ASSERT_EQ(Drive(game, settings).steps, (std::vector<int>{0, 1, 2, 3, 4}));
        game.Steps(10);
        ASSERT_TRUE(g_pNetworkManager->IsRecording());
        g_pNetworkManager->StopRecording();
    }
    const std::string file = "demos/" + demo + ".dmo";
    struct RemoveDemo
    {
        std::string path;
        ~RemoveDemo() { std::filesystem::remove(std::filesystem::path(QUILL_GAME_DIR) / path); }
    } removeDemo{file};
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(QUILL_GAME_DIR) / file));

    // Watched in a session of its own that hosts nothing: the local player
    // becomes slot 0 of the playback table, whose rules state lets it play.
    HeadlessGame game;
    QuillTest::LogCapture log;
    AGameStartSettings* settings = MakeSettings("race01", nullptr, false);
    settings->m_bWatchDemo = true;
    settings->m_PlaybackDemoName = demo.c_str();
    const Trace trace = Drive(game, settings);
    EXPECT_EQ(trace.steps, (std::vector<int>{0, 2, 3, 4}));
    EXPECT_TRUE(g_pNetworkManager->IsPlayingBack());
    EXPECT_GT(g_pClientPlayerManager->GetPlayerCount(1), 0);
    EXPECT_EQ(g_pClientPlayerManager->GetLocalPlayerIndex(), 0);
    EXPECT_EQ(g_pClientPlayerManager->GetLocalPlayerTable(), 1);
    EXPECT_EQ(g_pClientGameRulesManager->GetState(1)->GetPhase(), 1);
    EXPECT_EQ(g_pClientGameRulesManager->GetState(0)->GetPhase(), 0) << "the live session has no rules";
    EXPECT_TRUE(g_pClientWorldMapManager->GetMapArea()->HasContent());
    EXPECT_EQ(g_pServerWorldMapManager->GetMapArea(), nullptr) << "nothing hosted";
    EXPECT_TRUE(TopIs(g_pClientStateManager, AThirdPersonGameState::StaticClassInfo()));
}

TEST(LoadGame, FailuresShowTheirTextAndReturnToTheAttractMode)
{
    HeadlessGame* current = nullptr;
    const auto quitInStepTwo = [&current](int, ALoadGameState* state) {
        if (state->GetStep() == ALoadGameState::STEP_RECEIVING_MAP && state->GetTimeInStep() > 0.2f)
            current->Input().SetKey(KEY_ESCAPE, true);
    };
    const struct
    {
        const char* name;
        const char* level;
        const char* variant; // null: none chosen
        int stale;           // >= 0: this variant index instead
        bool host;
        std::function<void(int, ALoadGameState*)> script;
        std::vector<int> steps;
        const char* logLine; // null: none
    } rows[] = {
        {"no variant", "race01", nullptr, -1, true, {}, {0, 1, 5}, "Cannot enter game, failed to set game rules\n"},
        {"stale variant", "race01", nullptr, 37, true, {}, {0, 1, 5}, "Cannot enter game, failed to set game rules\n"},
        {"no such level", "nosuchlevel", "test_start", -1, true, {}, {0, 1, 5},
         "Cannot enter game, failed to create level\n"},
        {"quit while receiving", "race01", "test_start", -1, false, quitInStepTwo, {0, 2, 5}, nullptr},
        {"rules never start", "race01", "test_idle", -1, true, {}, {0, 1, 2, 3, 5}, nullptr},
    };
    for (const auto& row : rows)
    {
        HeadlessGame game;
        current = &game;
        QuillTest::LogCapture log;
        ASSERT_NE(GetLocalisedText("loading_failed"), nullptr);
        const std::string failed = GetLocalisedText("loading_failed");
        AGameStartSettings* settings = MakeSettings(row.level, row.variant, row.host);
        if (row.stale >= 0)
            settings->m_RulesVariant = row.stale;
        const Trace trace = Drive(game, settings, row.script);
        ASSERT_TRUE(trace.ended) << row.name;
        EXPECT_EQ(trace.steps, row.steps) << row.name;
        EXPECT_EQ(trace.texts.back(), failed) << row.name;
        EXPECT_GT(trace.failedSeconds, ALoadGameState::kFailedSeconds) << row.name;
        EXPECT_LT(trace.failedSeconds, ALoadGameState::kFailedSeconds + 2 * kStep) << row.name;
        EXPECT_TRUE(TopIs(g_pClientStateManager, AFrontEndDemoState::StaticClassInfo())) << row.name;
        if (row.logLine)
            EXPECT_EQ(log.Count(2, row.logLine), 1) << row.name;
        else
            EXPECT_EQ(log.CountContaining(0, "Cannot enter game"), 0) << row.name;
        if (row.steps[row.steps.size() - 2] == ALoadGameState::STEP_WAITING)
        {
            // Failed waiting for the rules: steps 0-3 took time, step 4 none.
            EXPECT_GT(ALoadGameState::GetStepSeconds(ALoadGameState::STEP_WAITING), 0.0f);
            EXPECT_EQ(ALoadGameState::GetStepSeconds(ALoadGameState::STEP_READY), 0.0f);
            EXPECT_EQ(g_pServerStateManager->GetTopState(), nullptr) << "unloaded on the way out";
        }
    }
}

TEST(LoadGame, QuitInTheFailureShortensItOnlyAfterHalfASecond)
{
    // Input on the failure step, by seconds since it began: -1 none, 1
    // Escape (a click on the quit choice is tested on a started GUI).
    const struct
    {
        const char* name;
        float at;
        int how;
        float shownFrom, shownTo; // seconds the failure is shown
    } rows[] = {
        {"nothing", 0.0f, -1, 3.0f, 3.0f + 2 * kStep},
        {"early Escape", 0.3f, 1, 3.0f, 3.0f + 2 * kStep},
        {"late Escape", 1.0f, 1, 1.0f, 1.0f + 3 * kStep},
    };
    for (const auto& row : rows)
    {
        HeadlessGame game;
        bool done = false;
        // Escape while waiting for the level (the first read only finds the
        // keyboard), then the row's input.
        const Trace trace = Drive(game, MakeSettings("race01", "test_start", false), [&](int i, ALoadGameState* state) {
            if (i == 1)
                game.Input().SetKey(KEY_ESCAPE, true);
            if (state->GetStep() != ALoadGameState::STEP_FAILED || done || row.how < 0 ||
                state->GetTimeInStep() < row.at)
                return;
            done = true;
            game.Input().SetKey(KEY_ESCAPE, true);
        });
        ASSERT_TRUE(trace.ended) << row.name;
        EXPECT_EQ(trace.steps, (std::vector<int>{0, 2, 5})) << row.name;
        EXPECT_GE(trace.failedSeconds, row.shownFrom) << row.name;
        EXPECT_LE(trace.failedSeconds, row.shownTo) << row.name;
        EXPECT_TRUE(TopIs(g_pClientStateManager, AFrontEndDemoState::StaticClassInfo())) << row.name;
    }
}
