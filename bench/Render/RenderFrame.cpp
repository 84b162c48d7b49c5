// Frame rates of the render manager at two back-buffer sizes in a hidden
// window: the empty frame (settings, font and 2D shaders, no text) and the
// loading frame (clear, splash picture, one text line), against the same
// clear and text drawn straight through OpenGL; the same in a visible
// 800 x 600 window whose back buffer takes the desktop size, as a windowed
// game runs; and the state calls the render-state cache lets through per
// frame against those it is asked for.
//
// The sky's cost: the frame of a state that shows the scene (sky dome only)
// against the empty frame. The GUI's cost: a full-screen GUI window through
// the GUI shader (frame minus empty frame) against the GUI library drawing
// it into a plain framebuffer with no device around it.
//
// Run under Xvfb (1024 x 768 x 24) on the software rasteriser; the device
// benchmarks must run before the bare ones, which report the ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <CEGUI/CEGUI.h>

#include "GuiTestWindow.h"
#include "RenderSession.h"
#include "Locale/LocaleManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Platform/Font/Font.h"
#include "Platform/Window/Window.h"
#include "Render/FontShader.h"
#include "Render/GuiShader.h"
#include "Render/RenderConVars.h"
#include "Render/RenderDimensions.h"
#include "Render/RenderManager.h"
#include "Render/RenderState.h"
#include "Render/SkyShader.h"
#include "Render/TextureManager.h"
#include "Root/FileManager.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "State/CameraManager.h"
#include "bench/Baselines/Graphics/GlTextReference.h"

namespace
{

using RenderBench::MainWindow;
using RenderBench::SecondsPerFrame;
using RenderBench::Session;
using RenderBench::Skip;
using RenderBench::StartGuiSession;
using RenderBench::StartSession;


// Seconds per loading frame by back-buffer width, for the ratio.
std::map<int, double> g_LoadingFrameSeconds;
// Seconds per empty frame by back-buffer width, and per GUI frame.
std::map<int, double> g_EmptyFrameSeconds;
double g_GuiFrameSeconds = 0.0;
// Seconds per frame of the visible-window cases: empty and loading.
double g_WindowedEmptySeconds = 0.0;
double g_WindowedLoadingSeconds = 0.0;

// Shows the benchmark window for the visible cases, hides it again after.
class VisibleWindow
{
public:
    VisibleWindow()
    {
        MainWindow()->Show();
        MainWindow()->SetClientSize(kWidth, kHeight);
    }
    ~VisibleWindow() { MainWindow()->Hide(); }

    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;
};

// The frames of a session as often as the state asks; seconds per frame.
// The frames of a session whose render objects exist.
double RunFrames(benchmark::State& state, Session& session)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        session.Render()->UpdateShaders(0.016f);
        session.Render()->RenderFrame();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    return SecondsPerFrame(start, state);
}

double RunEmptyFrames(benchmark::State& state, Session& session)
{
    session.Render()->CreateRenderObjects();
    return RunFrames(state, session);
}

double RunLoadingFrames(benchmark::State& state, Session& session)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        session.Render()->DrawLoadingScreen();
        session.Render()->UpdateShaders(0.0f);
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    return SecondsPerFrame(start, state);
}

void BM_EmptyFrame(benchmark::State& state)
{
    if (auto session = StartSession(state, int(state.range(0)), int(state.range(1))))
        g_EmptyFrameSeconds[int(state.range(0))] = RunEmptyFrames(state, *session);
}
BENCHMARK(BM_EmptyFrame)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();

class SceneState : public AGameState
{
public:
    bool IsSceneVisible() override { return true; }
};

void BM_SkyFrame(benchmark::State& state)
{
    auto session = StartSession(state, int(state.range(0)), int(state.range(1)));
    if (!session)
        return;
    g_NetworkedCreationMode = 2;
    AGameStateManager states;
    g_NetworkedCreationMode = 0;
    states.PushState(new SceneState());
    ACameraManager cameras;
    cameras.GetActiveCamera()->SetPlanes(1.0f, 2000.0f);
    session->Render()->CreateRenderObjects();
    g_pSkyShader->ChooseSkyForLevel("map_race01");
    const double seconds = RunFrames(state, *session);
    auto empty = g_EmptyFrameSeconds.find(int(state.range(0)));
    if (empty != g_EmptyFrameSeconds.end())
        state.counters["sky_ms"] = (seconds - empty->second) * 1000.0;
}
BENCHMARK(BM_SkyFrame)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GuiFrame(benchmark::State& state)
{
    auto session = StartGuiSession(state, 1024, 768);
    if (!session)
        return;
    CEGUI::System::create(*g_pGuiShader->GetRenderer());
    const CEGUI::Image* image = GuiTest::MakeImage(*g_pGuiShader->GetRenderer(), "bench", 0xC04080E0);
    GuiTest::AddFill(GuiTest::MakeRoot(), image, 0, 0, 1024, 768, 0xFFFFFFFF);
    g_GuiFrameSeconds = RunFrames(state, *session);
    auto empty = g_EmptyFrameSeconds.find(1024);
    if (empty != g_EmptyFrameSeconds.end())
        state.counters["gui_ms"] = (g_GuiFrameSeconds - empty->second) * 1000.0;
    CEGUI::System::destroy();
}
BENCHMARK(BM_GuiFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same window drawn by the GUI library alone into a framebuffer of its
// own, finished each time.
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
        Platform::GuiLayer layer;
        CEGUI::System::create(*renderer);
        const CEGUI::Image* image = GuiTest::MakeImage(*renderer, "bench", 0xC04080E0);
        GuiTest::AddFill(GuiTest::MakeRoot(), image, 0, 0, 1024, 768, 0xFFFFFFFF);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            layer.Begin(texture, 1024, 768);
            CEGUI::System::getSingleton().renderAllGUIContexts();
            layer.End(false);
            MainWindow()->Swap();
        }
        seconds = SecondsPerFrame(start, state);
        CEGUI::System::destroy();
    }
    Platform::DeletePlainGuiTexture(texture);
    Platform::DestroyGuiRenderer(renderer);
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    auto empty = g_EmptyFrameSeconds.find(1024);
    if (seconds > 0.0 && g_GuiFrameSeconds > 0.0 && empty != g_EmptyFrameSeconds.end())
        state.counters["shader_over_bare"] = (g_GuiFrameSeconds - empty->second) / seconds;
}
BENCHMARK(BM_BareGuiDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadingFrame(benchmark::State& state)
{
    if (auto session = StartSession(state, int(state.range(0)), int(state.range(1))))
        g_LoadingFrameSeconds[int(state.range(0))] = RunLoadingFrames(state, *session);
}
BENCHMARK(BM_LoadingFrame)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();

// Clear, the loading text and a swap straight through OpenGL into the main
// window at its client size, as often as the state asks; seconds per frame,
// 0 when skipped.
double RunBareGlFrames(benchmark::State& state, int width, int height)
{
    MainWindow()->MakeCurrent();
    Platform::Font* font = Platform::Font::OpenDefault(Platform::PointsToPixels(20));
    if (!font)
    {
        state.SkipWithError("no font");
        return 0.0;
    }
    std::vector<uint32_t> codes;
    for (uint32_t c = 32; c < 127; ++c)
        codes.push_back(c);
    Platform::FontAtlas atlas;
    Platform::BuildFontAtlas(*font, codes.data(), int(codes.size()), &atlas);
    Platform::GlTextReference text;
    text.Create(atlas);
    // The loading text's place: client centre, moved as the game does.
    const int x = width / 2 - 20, y = height / 2 + 10;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        text.BeginFrame(width, height, 0xFFD6CEBB);
        text.DrawText(x, y, "Loading...", 0xFF453E38);
        MainWindow()->Swap();
    }
    const double seconds = SecondsPerFrame(start, state);
    text.Release();
    delete font;
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    return seconds;
}

void BM_BareGlFrame(benchmark::State& state)
{
    if (Skip(state))
        return;
    const int width = int(state.range(0)), height = int(state.range(1));
    MainWindow()->SetClientSize(width, height);
    const double bare = RunBareGlFrames(state, width, height);
    // How many bare frames fit in the time of one loading frame.
    auto loading = g_LoadingFrameSeconds.find(width);
    if (loading != g_LoadingFrameSeconds.end() && bare > 0.0)
        state.counters["loading_over_bare"] = loading->second / bare;
}
BENCHMARK(BM_BareGlFrame)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();

// The windowed game: a visible 800 x 600 window, the back buffer at the
// desktop size (1024 x 768 under the test display), each present one
// stretched copy into the window.
void BM_WindowedEmptyFrame(benchmark::State& state)
{
    VisibleWindow visible;
    if (auto session = StartSession(state, 0, 0))
        g_WindowedEmptySeconds = RunEmptyFrames(state, *session);
}
BENCHMARK(BM_WindowedEmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowedLoadingFrame(benchmark::State& state)
{
    VisibleWindow visible;
    if (auto session = StartSession(state, 0, 0))
        g_WindowedLoadingSeconds = RunLoadingFrames(state, *session);
}
BENCHMARK(BM_WindowedLoadingFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same window drawn straight through OpenGL: clear, the loading text,
// swap. Reports both windowed frames over it.
void BM_WindowedBareGlFrame(benchmark::State& state)
{
    if (Skip(state))
        return;
    VisibleWindow visible;
    const double bare = RunBareGlFrames(state, VisibleWindow::kWidth, VisibleWindow::kHeight);
    if (bare > 0.0)
    {
        if (g_WindowedEmptySeconds > 0.0)
            state.counters["empty_over_bare"] = g_WindowedEmptySeconds / bare;
        if (g_WindowedLoadingSeconds > 0.0)
            state.counters["loading_over_bare"] = g_WindowedLoadingSeconds / bare;
    }
}
BENCHMARK(BM_WindowedBareGlFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// State calls per frame with the frame-rate lines showing: those the
// frame asks for (measured with a cold cache, which passes every request
// on; the text's put-back of states the cold cache never saw is left out)
// against those a warm cache lets through to the device.
void StateCallsPerFrame(benchmark::State& state, bool coldCache)
{
    auto session = StartSession(state, 1024, 768);
    if (!session)
        return;
    ARenderManager* render = session->Render();
    render->CreateRenderObjects();
    r_DisplayFps.SetInt(1);
    Gfx::Device* device = render->GetDevice();
    uint64_t calls = 0;
    render->UpdateShaders(0.016f);
    render->RenderFrame();
    for (auto _ : state)
    {
        render->UpdateShaders(0.016f);
        if (coldCache)
            RenderState::Reset();
        device->ResetStats();
        render->RenderFrame();
        calls += device->GetStats().stateCalls;
    }
    r_DisplayFps.SetInt(0);
    state.counters[coldCache ? "requests_per_frame" : "device_calls_per_frame"] =
        double(calls) / double(state.iterations());
}

void BM_StateRequestsPerFrame(benchmark::State& state)
{
    StateCallsPerFrame(state, true);
}
BENCHMARK(BM_StateRequestsPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeviceStateCallsPerFrame(benchmark::State& state)
{
    StateCallsPerFrame(state, false);
}
BENCHMARK(BM_DeviceStateCallsPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
