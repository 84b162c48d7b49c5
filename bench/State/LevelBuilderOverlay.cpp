// The level builder's overlay for the generated race of about 100 sections:
// one scene pass's OnRenderScene (its lines and microseconds a frame)
// against queuing the same number of lines with ADebugShader::AddLine
// alone. Each run of the overlay reports its time over the lines alone.
#include <benchmark/benchmark.h>

#include <chrono>

#include "LevelBuilderBench.h"
#include "Render/DebugShader.h"
#include "Render/RenderScene.h"
#include "Support/HeadlessGame.h"
#include "Support/LevelBuilderFakeViews.h"

namespace
{

double g_AddLineSeconds = 0.0;

// The race rebuilt by the builder's own steps, a middle section selected.
ALevelBuilderGameState* OverlayBuilder(TestSupport::HeadlessSystem& game)
{
    ALevelBuilderGameState* builder = BenchSupport::MakeBuilder();
    builder->SelectSection(builder->CountSections() / 2, -1);
    game.StepUntil([&] { return !builder->IsRebuildPending() && !builder->IsPanelSyncPending(); }, 30);
    return builder;
}

void OverlayFrame(benchmark::State& state)
{
    TestSupport::FakeViewsScope views;
    TestSupport::HeadlessSystem game;
    ADebugShader shader;
    ALevelBuilderGameState* builder = OverlayBuilder(game);
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_SCENE_VISIBLE | RENDER_PASS_MAIN, nullptr);
    double seconds = 0.0;
    for (auto _ : state)
    {
        g_pDebugShader->Clear();
        const auto start = std::chrono::steady_clock::now();
        builder->OnRenderScene(&event);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["sections"] = builder->CountSections();
    state.counters["lines"] = g_pDebugShader->GetLineCount();
    if (state.iterations() > 0)
    {
        state.counters["us_per_frame"] = seconds / double(state.iterations()) * 1e6;
        if (g_AddLineSeconds > 0.0)
            state.counters["overlay_over_lines"] = seconds / double(state.iterations()) / g_AddLineSeconds;
    }
}

void AddLineAlone(benchmark::State& state)
{
    TestSupport::FakeViewsScope views;
    TestSupport::HeadlessSystem game;
    ADebugShader shader;
    ALevelBuilderGameState* builder = OverlayBuilder(game);
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_SCENE_VISIBLE | RENDER_PASS_MAIN, nullptr);
    // The overlay's count of lines, learnt from one pass.
    g_pDebugShader->Clear();
    builder->OnRenderScene(&event);
    const int lines = g_pDebugShader->GetLineCount();
    double seconds = 0.0;
    for (auto _ : state)
    {
        g_pDebugShader->Clear();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < lines; ++i)
            g_pDebugShader->AddLine(D3DXVECTOR3(float(i), 0.0f, 0.0f), D3DXVECTOR3(float(i), 1.0f, 0.0f), 0xff009696,
                                    0xff009696, 0.0f);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["lines"] = lines;
    if (state.iterations() > 0)
        g_AddLineSeconds = seconds / double(state.iterations());
}

// The baseline runs first so the overlay can report its ratio.
BENCHMARK(AddLineAlone)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(OverlayFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
