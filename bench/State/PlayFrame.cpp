// Third-person single play on race01 with 8 jeeps (7 computer drivers),
// headless, after warm-up: the whole game step in ms with the play state
// on top (controls, chase camera, HUD set, cheats), the play state's own
// update in microseconds, and as the baseline the same game step with an
// inert state over the play state (the world step alone); PlayStep reports
// the ratio step_over_world.
#include <benchmark/benchmark.h>

#include <chrono>

#include "Player/PlayerManager.h"
#include "Source/State/LoadGameSupport.h"
#include "State/CameraManager.h"
#include "State/GameStates.h"

using namespace LoadGameTest;

namespace
{

constexpr int kComputerDrivers = 7;
constexpr int kWarmUpSteps = 150;

// Holds the play state still: the world steps on under it.
class AInertState : public AGameState
{
public:
    bool IsSceneVisible() override { return true; }
};

AThirdPersonGameState* PlayState()
{
    AGameState* top = g_pClientStateManager->GetTopState();
    return top && top->IsKindOf<AThirdPersonGameState>() ? static_cast<AThirdPersonGameState*>(top) : nullptr;
}

// race01 in single play, past the fly-by and the countdown, the local jeep
// driving; null when it did not start.
AThirdPersonGameState* StartRace(HeadlessGame& game)
{
    for (int i = 0; i < kComputerDrivers; ++i)
        g_pServerPlayerManager->AddAIPlayer(i % 4);
    g_pClientStateManager->SetState(new ALoadGameState(MakeSettings("race01", "race_lap3"), true));
    if (!game.StepUntil([] { return PlayState() != nullptr; }, 900))
        return nullptr;
    game.Input().SetKey(KEY_SPACE, true);
    game.Steps(2);
    game.Input().SetKey(KEY_SPACE, false);
    game.Input().SetKey(KEY_UP, true);
    game.Steps(kWarmUpSteps);
    return PlayState();
}

double g_WorldStepSeconds = 0.0;

void WorldStep(benchmark::State& state)
{
    HeadlessGame game;
    ACameraManager cameras;
    if (!StartRace(game))
    {
        state.SkipWithError("the race did not start");
        return;
    }
    g_pClientStateManager->PushState(new AInertState);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        game.Step();
    const double n = double(state.iterations() > 0 ? state.iterations() : 1);
    g_WorldStepSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n;
    state.counters["ms_step"] = g_WorldStepSeconds * 1e3;
}
BENCHMARK(WorldStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlayStep(benchmark::State& state)
{
    HeadlessGame game;
    ACameraManager cameras;
    AThirdPersonGameState* play = StartRace(game);
    if (!play)
    {
        state.SkipWithError("the race did not start");
        return;
    }
    double stepSeconds = 0.0, playSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        game.Step();
        const auto stepped = std::chrono::steady_clock::now();
        // The play state's update once more, alone: its own cost.
        play->Update(kStep);
        const auto updated = std::chrono::steady_clock::now();
        stepSeconds += std::chrono::duration<double>(stepped - start).count();
        playSeconds += std::chrono::duration<double>(updated - stepped).count();
        if (PlayState() != play)
        {
            state.SkipWithError("the play state left");
            return;
        }
    }
    const double n = double(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["ms_step"] = stepSeconds / n * 1e3;
    state.counters["us_play_state"] = playSeconds / n * 1e6;
    if (g_WorldStepSeconds > 0.0)
        state.counters["step_over_world"] = stepSeconds / n / g_WorldStepSeconds;
}
BENCHMARK(PlayStep)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
