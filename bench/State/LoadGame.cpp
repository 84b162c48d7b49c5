// Loading race01 through the loading state in single play, steps 0-4 from
// the new state to the play state (ms in all and per step), against the
// world map's LoadLevel of the same level alone; LoadLevelAlone reports the
// ratio state_over_load.
#include <benchmark/benchmark.h>

#include <chrono>

#include "Source/State/LoadGameSupport.h"

using namespace LoadGameTest;

namespace
{

// Mean seconds of one full load, left by StateLoad for LoadLevelAlone. The benchmarks run in the
// order they are registered, so StateLoad has to stay above; if it is filtered out this stays 0
// and the ratio is left out.
double g_StateSeconds = 0.0;

void StateLoad(benchmark::State& state)
{
    HeadlessGame game;
    const int variant = AServerGameRulesManager::FindVariant("test_start");
    double seconds = 0.0;
    // Sums over all iterations, one slot per loading step, divided by the iteration count only at
    // the end.
    double stepSeconds[ALoadGameState::STEP_COUNT] = {};
    int frames = 0;
    for (auto _ : state)
    {
        AGameStartSettings* settings = MakeSettings("race01", "test_start");
        settings->m_RulesVariant = variant;
        const auto start = std::chrono::steady_clock::now();
        g_pClientStateManager->SetState(new ALoadGameState(settings, false));
        // The load is spread over game steps: each pass runs one frame, until the loading state is
        // no longer on top.
        while (TopLoadingState())
        {
            game.Step();
            ++frames;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Read through a static call, as the loading state has already left the top by now. It
        // must come before the next iteration starts another load.
        for (int step = 0; step < ALoadGameState::STEP_READY + 1; ++step)
            stepSeconds[step] += ALoadGameState::GetStepSeconds(step);
        // The clean-up lies outside both timings: seconds was closed above, and the benchmark's
        // own timer is paused. The next load then starts from a new map area.
        state.PauseTiming();
        g_pGameLoader->UnloadGame(false);
        g_pClientWorldMapManager->CreateMapArea();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    if (n > 0)
    {
        g_StateSeconds = seconds / n;
        state.counters["ms_all"] = 1000.0 * seconds / n;
        state.counters["frames"] = frames / n;
        // One name for each step from 0 to STEP_READY. The loop below indexes this array by step,
        // so a step added before STEP_READY needs its name here too.
        const char* names[] = {"ms_step0", "ms_step1", "ms_step2", "ms_step3", "ms_step4"};
        for (int step = 0; step <= ALoadGameState::STEP_READY; ++step)
            state.counters[names[step]] = 1000.0 * stepSeconds[step] / n;
    }
}
BENCHMARK(StateLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

void LoadLevelAlone(benchmark::State& state)
{
    HeadlessGame game;
    // Made once, before the clock starts, so only LoadLevel itself is measured.
    g_pServerWorldMapManager->CreateMapArea();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(g_pServerWorldMapManager->LoadLevel("race01"));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double n = double(state.iterations());
    if (n > 0 && seconds > 0.0)
    {
        state.counters["ms_load"] = 1000.0 * seconds / n;
        // Both sides are mean seconds per load: 0.3 s through the state over 0.2 s alone gives
        // 1.5.
        if (g_StateSeconds > 0.0)
            state.counters["state_over_load"] = g_StateSeconds / (seconds / n);
    }
}
BENCHMARK(LoadLevelAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
