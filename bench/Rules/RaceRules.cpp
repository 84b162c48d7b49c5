// The race rules' cost: ARaceGameRules::Update in phase 2 of the endless lap
// race with 32 computer "porsche"s, on map_race01 and on the generated race,
// against the world step of the same scene (world map, physics, unit
// sweep). BM_RaceRulesUpdate reports us_per_update, share_of_step (of the
// 33.3 ms fixed step) and rules_over_world.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "Gimbrel/Log.h"
#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerManager.h"
#include "Root/WinMain.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/RaceGameRules.h"
#include "Support/GeneratedRace.h"
#include "Support/HeadlessGame.h"
#include "Support/RulesFrame.h"
#include "Unit/UnitManager.h"
#include "World/WorldMapManager.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kDrivers = 32;
// Through the countdown and well into the race.
constexpr int kSettleSteps = 300;
const char* const kGenerated = "generated";

void Quiet(int, const char*, va_list) {}

void BM_RaceRulesUpdate(benchmark::State& state, std::string level)
{
    g_pLogWriter = Quiet;
    TestSupport::HeadlessGame game;
    ANetworkManager network;
    network.StartServerSide();
    AServerPlayerManager players;
    AServerGameRulesManager rules;
    bool ready = false;
    if (level == kGenerated)
        ready = TestSupport::LoadGeneratedRace();
    else
    {
        g_pServerWorldMapManager->CreateMapArea();
        ready = g_pServerWorldMapManager->LoadLevel(level.c_str());
    }
    for (int i = 0; ready && i < kDrivers; ++i)
        ready = players.AddAIPlayer(FindProfileOfDifficulty(i % 4, (i / 4) % 2));
    ready = ready && TestSupport::StartRules(rules, "race_lapinf");
    for (int i = 0; ready && i < kSettleSteps; ++i)
        TestSupport::StepServerRules(network, players, rules, kFixedStep);
    ready = ready && rules.GetRules() && rules.GetState()->GetPhase() == 2;
    if (!ready)
        state.SkipWithError("the race, a driver or phase 2 was not reached");
    else
    {
        // Each iteration: one world step (timed apart), then the rules'
        // update as the manager runs it.
        double worldSeconds = 0.0, rulesSeconds = 0.0;
        for (auto _ : state)
        {
            const Clock::time_point start = Clock::now();
            network.RunEarly(kFixedStep);
            g_pServerWorldMapManager->Run(kFixedStep);
            g_pPhysicsManager->Run(kFixedStep);
            g_pServerUnitManager->Run(kFixedStep);
            players.Run(kFixedStep);
            const Clock::time_point world = Clock::now();
            rules.GetState()->Advance(kFixedStep);
            rules.GetRules()->Update(kFixedStep);
            const Clock::time_point end = Clock::now();
            network.RunLate(kFixedStep);
            worldSeconds += std::chrono::duration<double>(world - start).count();
            rulesSeconds += std::chrono::duration<double>(end - world).count();
        }
        const double n = double(state.iterations());
        state.counters["us_per_update"] = rulesSeconds / n * 1e6;
        state.counters["share_of_step"] = rulesSeconds / n / double(kFixedStep);
        state.counters["rules_over_world"] = worldSeconds > 0.0 ? rulesSeconds / worldSeconds : 0.0;
    }
    rules.ClearRules();
    g_pServerUnitManager->DestroyAllUnits();
    g_pServerUnitManager->RemoveMarkedUnits();
    network.StopServer();
    g_pServerWorldMapManager->Unload();
}

BENCHMARK_CAPTURE(BM_RaceRulesUpdate, map_race01, std::string("map_race01"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RaceRulesUpdate, generated, std::string(kGenerated))->Unit(benchmark::kMicrosecond);

} // namespace
