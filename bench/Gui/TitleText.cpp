// The title text's step plus a frame of the render manager with seven rows
// fading all the time (each step recolours them) against the same seven
// rows standing still at their steady colours: the price of recolouring
// every step.
//
// Run under Xvfb (1024 x 768 x 24) on the software rasteriser; the still
// benchmark runs first, the fading one reports the ratio.
#include <benchmark/benchmark.h>

#include <string>

#include "RenderSession.h"
#include "Gui/GuiManager.h"
#include "Gui/GuiTitleText.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Render/GuiShader.h"

namespace
{

using RenderBench::SecondsPerFrame;
using RenderBench::StartSession;

constexpr float kStep = 1.0f / 30.0f;
double g_StillSeconds = 0.0;

// Shows the seven rows; fading rows last 1.5 s of style 0 (0.5 s in, 1 s
// out) and start again when they end, still rows have no time limit.
void ShowRows(AGuiTitleText& title, bool fading, int round)
{
    for (int row = 0; row < AGuiTitleText::kRowCount; ++row)
        if (!title.IsRowActive(row))
            title.ShowText(row, ("Row " + std::to_string(row) + " round " + std::to_string(round)).c_str(), 0,
                           fading ? 1.5f : -1.0f, 0);
}

double RunFrames(benchmark::State& state, bool fading)
{
    auto session = StartSession(state, 1024, 768);
    if (!session)
        return 0.0;
    session->Render()->CreateRenderObjects();
    if (!g_pGuiShader || !g_pGuiShader->GetRenderer())
    {
        state.SkipWithError("no GUI renderer");
        return 0.0;
    }
    double seconds = 0.0;
    {
        AGuiManager gui;
        gui.Start(g_pGuiShader->GetRenderer(), &Platform::DestroyGuiRenderer);
        AGuiTitleText title;
        ShowRows(title, fading, 0);
        // Still rows past their fade-in before timing starts.
        for (int i = 0; i < 30; ++i)
            title.Update(kStep);
        int round = 1;
        session->Render()->RenderFrame();
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            title.Update(kStep);
            ShowRows(title, fading, round++);
            gui.Run(kStep);
            session->Render()->RenderFrame();
        }
        seconds = SecondsPerFrame(start, state);
    }
    return seconds;
}

void BM_TitleTextStill(benchmark::State& state)
{
    g_StillSeconds = RunFrames(state, false);
}
BENCHMARK(BM_TitleTextStill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TitleTextFading(benchmark::State& state)
{
    const double seconds = RunFrames(state, true);
    if (seconds > 0.0 && g_StillSeconds > 0.0)
        state.counters["fading_over_still"] = seconds / g_StillSeconds;
}
BENCHMARK(BM_TitleTextFading)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
