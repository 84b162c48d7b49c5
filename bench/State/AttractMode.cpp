// The attract mode headless, as the game runs it behind the footer: its
// server and client step 20 s in (7 computer players, and 10 for a gold
// character, with their spawns), against bare ODE stepping copies of the
// same bodies, geoms and joints (attract_over_bare); and its start (the
// constructor, the first update that builds the arena, the map arriving at
// the client) against the world map's LoadLevel of "map_arena01"
// (start_over_load).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

#include "Gimbrel/Log.h"
#include "Physics/PhysicsManager.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "State/FrontEndDemoState.h"
#include "Support/HeadlessGame.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"
#include "bench/Physics/BareOdeCopy.h"

namespace
{

using Clock = std::chrono::steady_clock;
// Game time stepped before measuring, so that the computer players have spawned and are active.
constexpr float kWarmSeconds = 20.0f;

void Quiet(int, const char*, va_list) {}

// Seconds per step keyed by the number of computer players. BM_AttractStep fills it and
// BM_AttractBareOde looks up the entry for the same number.
std::map<int, double> g_AttractSecondsPerStep;
double g_StartSeconds = 0.0;

// A headless game brought into the attract mode. m_Game is constructed before the constructor body
// runs, so the game loader used there already exists.
struct AAttract
{
    explicit AAttract(int computers)
    {
        g_pLogWriter = Quiet;
        AGameStartSettings* settings = new AGameStartSettings();
        // The medal is the number of players beyond the usual ones: with 7 as the base, 7 gives 0
        // and 10 gives 3. A smaller count would go negative and wrap to a huge unsigned value.
        settings->m_Character.SetCampaignMedal(std::uint32_t(computers - AFrontEndDemoState::kComputerPlayers));
        g_pGameLoader->ReturnToDemo(settings);
    }
    void Warm() { m_Game.Steps(int(kWarmSeconds / TestSupport::HeadlessSystem::kStep)); }
    bool Running() const
    {
        AGameState* top = g_pClientStateManager->GetTopState();
        return top && top->IsKindOf(AFrontEndDemoState::StaticClassInfo());
    }

    TestSupport::HeadlessSystem m_Game;
};

// Times the whole loop with one pair of clock reads, so a short step is not swamped by clock
// calls. It returns 0 when nothing ran, which BM_AttractBareOde checks before dividing.
template <class Step>
double SecondsPerStep(benchmark::State& state, Step step)
{
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
        step();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
}

void BM_AttractStep(benchmark::State& state)
{
    const int computers = int(state.range(0));
    AAttract attract(computers);
    attract.Warm();
    if (!attract.Running())
    {
        state.SkipWithError("the attract mode is not running");
        return;
    }
    const double perStep = SecondsPerStep(state, [&attract] { attract.m_Game.Step(); });
    g_AttractSecondsPerStep[computers] = perStep;
    state.counters["share_of_step"] = perStep / double(TestSupport::HeadlessSystem::kStep);
}

void BM_AttractBareOde(benchmark::State& state)
{
    const int computers = int(state.range(0));
    AAttract attract(computers);
    attract.Warm();
    // Copied after the same warm-up as in BM_AttractStep, so the bodies match a game in full
    // swing. From here only the copy is stepped; the game itself stands still.
    BareOde::ABareCopy bare(*g_pPhysicsManager);
    const double perStep = SecondsPerStep(state, [&bare] { bare.Step(); });
    const auto it = g_AttractSecondsPerStep.find(computers);
    if (perStep > 0.0 && it != g_AttractSecondsPerStep.end())
        state.counters["attract_over_bare"] = it->second / perStep;
}

void BM_AttractStart(benchmark::State& state)
{
    g_pLogWriter = Quiet;
    TestSupport::HeadlessSystem game;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        g_pClientStateManager->SetState(new AFrontEndDemoState(new AGameStartSettings()));
        // Steps the game until the client's map area exists and has content, giving up after 300
        // steps. The clock started before the state was constructed, so the total covers the
        // constructor, the arena build and the transfer.
        const bool arrived = game.StepUntil(
            [] {
                AMapArea* area = g_pClientWorldMapManager->GetMapArea();
                return area && area->HasContent();
            },
            300);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!arrived)
        {
            state.SkipWithError("the map never reached the client");
            return;
        }
        state.PauseTiming();
        // Unloading is untimed and puts the game back, so the next iteration again builds the
        // arena from the start.
        g_pGameLoader->UnloadGame(true);
        state.ResumeTiming();
    }
    if (state.iterations() > 0)
    {
        g_StartSeconds = seconds / double(state.iterations());
        state.counters["ms_start"] = 1000.0 * g_StartSeconds;
    }
}

void BM_LoadArenaLevel(benchmark::State& state)
{
    g_pLogWriter = Quiet;
    TestSupport::HeadlessSystem game;
    // The map area is created once, ahead of the clock; each iteration then loads the level into
    // it again.
    g_pServerWorldMapManager->CreateMapArea();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(g_pServerWorldMapManager->LoadLevel("map_arena01"));
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (state.iterations() > 0 && seconds > 0.0)
    {
        state.counters["ms_load"] = 1000.0 * seconds / double(state.iterations());
        // Left out when BM_AttractStart has not stored a time, for instance when a filter skipped
        // it or the map never arrived.
        if (g_StartSeconds > 0.0)
            state.counters["start_over_load"] = g_StartSeconds / (seconds / double(state.iterations()));
    }
}

// Benchmarks run in the order they are registered, so each one that stores a time must stand
// before the one that divides by it: the attract step before the bare copy, the start before the
// level load.
BENCHMARK(BM_AttractStep)->Arg(7)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AttractBareOde)->Arg(7)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AttractStart)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadArenaLevel)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
