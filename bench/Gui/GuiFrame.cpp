// A TaharezLook screen (a frame, 12 buttons, a 50-item list) through the
// GUI manager: its step plus a frame of the render manager (minus the empty
// frame), against the GUI library drawing the same screen into a plain
// framebuffer with no device around it, as the render benchmark's bare GUI
// draw does.
//
// Run under Xvfb (1024 x 768 x 24) on the software rasteriser; the manager
// benchmark runs first, the bare one reports the ratio.
#include <benchmark/benchmark.h>

#include <CEGUI/CEGUI.h>

#include <string>

#include "RenderSession.h"
#include "Gui/GuiElement.h"
#include "Gui/GuiManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Render/GuiShader.h"

namespace
{

using RenderBench::MainWindow;
using RenderBench::SecondsPerFrame;
using RenderBench::Skip;
using RenderBench::StartGuiSession;
using RenderBench::StartSession;

double g_EmptySeconds = 0.0;
double g_ManagerSeconds = 0.0;

void BuildScreen(AGuiManager& gui)
{
    CEGUI::Window* frame = gui.CreateWindow("TaharezLook/FrameWindow", "Bench", nullptr);
    frame->setPosition(CEGUI::UVector2(CEGUI::UDim(0, 40), CEGUI::UDim(0, 40)));
    frame->setSize(CEGUI::USize(CEGUI::UDim(0, 940), CEGUI::UDim(0, 680)));
    frame->setText("Benchmark");
    for (int i = 0; i < 12; ++i)
    {
        CEGUI::Window* button = gui.CreateWindow("TaharezLook/Button", ("Choice" + std::to_string(i)).c_str(), frame);
        button->setPosition(CEGUI::UVector2(CEGUI::UDim(0, 20.0f + float(i % 2) * 200.0f),
                                            CEGUI::UDim(0, 20.0f + float(i / 2) * 60.0f)));
        button->setSize(CEGUI::USize(CEGUI::UDim(0, 180), CEGUI::UDim(0, 44)));
        button->setText(("Choice " + std::to_string(i + 1)).c_str());
    }
    auto* list = static_cast<CEGUI::Listbox*>(gui.CreateWindow("TaharezLook/Listbox", "List", frame));
    list->setPosition(CEGUI::UVector2(CEGUI::UDim(0, 440), CEGUI::UDim(0, 20)));
    list->setSize(CEGUI::USize(CEGUI::UDim(0, 460), CEGUI::UDim(0, 600)));
    for (int i = 0; i < 50; ++i)
        list->addItem(MakeGuiListItem(("Item number " + std::to_string(i + 1)).c_str(), unsigned(i), nullptr));
}

double RunFrames(benchmark::State& state, ARenderManager& render, AGuiManager* gui)
{
    render.RenderFrame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (gui)
            gui->Run(1.0f / 30.0f);
        render.RenderFrame();
    }
    return SecondsPerFrame(start, state);
}

void BM_EmptyFrame(benchmark::State& state)
{
    auto session = StartSession(state, 1024, 768);
    if (!session)
        return;
    session->Render()->CreateRenderObjects();
    g_EmptySeconds = RunFrames(state, *session->Render(), nullptr);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GuiManagerFrame(benchmark::State& state)
{
    auto session = StartGuiSession(state, 1024, 768);
    if (!session)
        return;
    {
        AGuiManager gui;
        gui.Start(g_pGuiShader->GetRenderer(), &Platform::DestroyGuiRenderer);
        gui.SetCursorMode(AGuiManager::CURSOR_SHOWN);
        BuildScreen(gui);
        g_ManagerSeconds = RunFrames(state, *session->Render(), &gui);
    }
    if (g_EmptySeconds > 0.0)
        state.counters["gui_ms"] = (g_ManagerSeconds - g_EmptySeconds) * 1000.0;
}
BENCHMARK(BM_GuiManagerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareGuiDraw(benchmark::State& state)
{
    if (Skip(state))
        return;
    MainWindow()->SetClientSize(1024, 768);
    MainWindow()->MakeCurrent();
    CEGUI::Renderer* renderer = Platform::CreateGuiRenderer(1024, 768);
    if (!renderer)
    {
        state.SkipWithError("no GUI renderer");
        return;
    }
    const uint32_t texture = Platform::CreatePlainGuiTexture(1024, 768);
    double seconds = 0.0;
    {
        // The manager only loads the skin and builds the screen here; the
        // loop is the library's own drawing.
        AFileManager files;
        AGuiManager gui;
        gui.Start(renderer, &Platform::DestroyGuiRenderer);
        gui.SetCursorMode(AGuiManager::CURSOR_SHOWN);
        BuildScreen(gui);
        Platform::GuiLayer layer;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            layer.Begin(texture, 1024, 768);
            CEGUI::System::getSingleton().renderAllGUIContexts();
            layer.End(false);
            MainWindow()->Swap();
        }
        seconds = SecondsPerFrame(start, state);
    }
    Platform::DeletePlainGuiTexture(texture);
    if (seconds > 0.0 && g_ManagerSeconds > 0.0 && g_EmptySeconds > 0.0)
        state.counters["manager_over_bare"] = (g_ManagerSeconds - g_EmptySeconds) / seconds;
}
BENCHMARK(BM_BareGuiDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
