// The arena and puzzle rules' tick against the server world step of the
// same scene: 32 players (the session's human and 31 computer drivers) in
// "porsche"s on the shipped arena in phase 2, and on the shipped puzzle with
// 200 marked objects. Each reports ms per Update, its share of the 33.3 ms
// fixed step, and rules_over_world: the Update's time over that of one
// world step (network early run, world map, physics, unit sweep, flush),
// and how many of the players have a vehicle.
#include <benchmark/benchmark.h>

#include <chrono>

#include "Network/NetworkManager.h"
#include "Player/PlayerManager.h"
#include "Rules/GameRules.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/PuzzleGameRules.h"
#include "Rules/RulesWorld.h"
#include "Support/HeadlessGame.h"
#include "Support/LocalSession.h"
#include "Support/RulesFrame.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

namespace
{

constexpr float kStep = 1.0f / 30;
constexpr int kPlayers = 32;
constexpr int kMarkedObjects = 200;

struct AScene
{
    TestSupport::HeadlessGame Game;
    AServerPlayerManager Players;
    ANetworkManager Network;
    AServerGameRulesManager Rules;
    bool Ready = false;

    // The level with the players, and crates up to `marked` marked objects
    // in a grid high over the start room; the rules run into phase 2.
    AScene(const char* level, const char* variant, int marked)
    {
        if (!TestSupport::StartLocalSession(Network) || !g_pServerWorldMapManager->LoadLevel(level))
            return;
        while (Players.GetPlayerCount(0) < kPlayers && Players.AddAIPlayer(0))
        {
        }
        const AMapRoomGraph* graph = GetServerRoomGraph();
        AUnitType* crate = g_pUnitTypeManager->FindType("crate");
        if (!graph || graph->GetCheckpointCount() == 0 || !crate)
            return;
        const D3DXVECTOR3 centre = graph->GetCheckpointRoom(0)->GetBox().Centre;
        int existing = 0;
        for (AUnit* unit : g_pServerUnitManager->GetUnits())
            existing += unit->IsDisposalObject() ? 1 : 0;
        for (int i = existing; i < marked; ++i)
        {
            AUnitCreateData data;
            data.m_Position = centre + D3DXVECTOR3(float(i % 10) * 4.0f - 18.0f, float(i / 10 % 10) * 4.0f - 18.0f,
                                                   30.0f + 4.0f * float(i / 100));
            data.m_pStartSection = GetServerMapArea()->GetRootSection();
            g_pServerUnitManager->CreateUnit(crate, &data);
        }
        Players.UpdateAliveTimers(3.0f, 0);
        if (!Rules.SetRules(AServerGameRulesManager::FindVariant(variant), nullptr))
            return;
        for (int i = 0; i < 30 * 4 && Rules.GetRules(); ++i)
            Step();
        Ready = Rules.GetRules() && Rules.GetState()->GetPhase() == 2;
    }
    ~AScene() { TestSupport::EndLocalSession(Network); }
    void Step()
    {
        TestSupport::StepServerRules(Network, Players, Rules, kStep);
    }
    // Seconds of one world step, over a few.
    double WorldStepSeconds()
    {
        constexpr int kSteps = 30;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i)
            TestSupport::StepServerSide(Network, kStep);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kSteps;
    }
};

void RunRules(benchmark::State& state, const char* level, const char* variant, int marked)
{
    AScene scene(level, variant, marked);
    if (!scene.Ready)
    {
        state.SkipWithError("the scene did not reach phase 2");
        return;
    }
    AGameRules* rules = scene.Rules.GetRules();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        rules->Update(kStep);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        scene.Network.RunLate(kStep);
        state.ResumeTiming();
    }
    const double update = seconds / double(state.iterations());
    const double world = scene.WorldStepSeconds();
    state.counters["update_ms"] = update * 1e3;
    state.counters["share_of_step"] = update / double(kStep);
    state.counters["world_ms"] = world * 1e3;
    state.counters["rules_over_world"] = world > 0.0 ? update / world : 0.0;
    int vehicles = 0;
    for (int slot = 0; slot < kPlayers; ++slot)
        vehicles += scene.Players.GetPlayerUnit(slot, 0) ? 1 : 0;
    state.counters["vehicles"] = vehicles;
    if (AGameRules* now = scene.Rules.GetRules(); now && now->IsKindOf<APuzzleGameRules>())
        state.counters["marked"] = double(static_cast<APuzzleGameRules*>(now)->GetMarkedObjects().size());
}

void BM_ArenaUpdate(benchmark::State& state)
{
    RunRules(state, "map_arena01", "arena_lastman_10lives", 0);
}

void BM_PuzzleUpdate(benchmark::State& state)
{
    RunRules(state, "map_puzzle01", "puzzle_disposal_5min", kMarkedObjects);
}

} // namespace

BENCHMARK(BM_ArenaUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PuzzleUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
