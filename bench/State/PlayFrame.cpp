// Third-person single play on race01 with 8 jeeps (7 computer drivers),
// after warm-up: headless, the whole game step in ms with the play state on
// top (controls, chase camera, HUD set, cheats) and the play state's own
// update in microseconds, against the same game step with an inert state
// over the play state (the world step alone; PlayStep reports
// step_over_world); drawn at 800 x 600 and 1024 x 768 (under Xvfb with
// LIBGL_ALWAYS_SOFTWARE=1), ms per frame; PlayFrameHud is the same frame
// with the GUI and so the HUD drawn (also with Tab's scoreboard), reporting
// hud_over_plain; PlayReference draws one captured frame with its HUD in
// bare GL (GlRaceReference) and reports frame_over_reference; PlayCpu
// gives the processor ms per frame of a 20 s drawn race, all threads.
#include <CEGUI/CEGUI.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "Gui/GuiManager.h"
#include "Player/PlayerManager.h"
#include "Render/Effect.h"
#include "Render/ModelInstance.h"
#include "Render/ModelManager.h"
#include "Unit/UnitActiveGhost.h"
#include "Unit/UnitManager.h"
#include "bench/Render/FrameCapture.h"
#include "bench/Render/GlRaceReference.h"
#include "bench/Render/RenderSession.h"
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

// The race drawn on the device of a hidden window (run under Xvfb with
// LIBGL_ALWAYS_SOFTWARE=1), after warm-up frames.
struct ADrawnRace
{
    // hud: the GUI manager too, so the HUD set's windows are drawn.
    ADrawnRace(benchmark::State& state, int width, int height, bool hud = false)
        : windowed(width, height),
          gameHolder(std::make_unique<HeadlessGame>(true, hud ? std::initializer_list<const char*>{"AGuiManager"}
                                                              : std::initializer_list<const char*>{})),
          game(*gameHolder)
    {
        cameras.GetActiveCamera()->SetPlanes(1.0f, 2000.0f);
        DisplayMode& mode = render.GetModes()->GetCurrentMode();
        mode.Width = width;
        mode.Height = height;
        mode.RefreshRate = 60;
        mode.Format = Gfx::Format::X8R8G8B8;
        mode.Is32Bit = true;
        mode.ModeIndex = 0;
        if (!render.CreateDevice())
        {
            state.SkipWithError("no device");
            return;
        }
        int clientW = 0, clientH = 0;
        RenderBench::MainWindow()->GetClientSize(clientW, clientH);
        if (clientW != width || clientH != height)
        {
            state.SkipWithError("the window did not take the benchmark's size");
            return;
        }
        render.CreateRenderObjects();
        effects = std::make_unique<AEffectManager>();
        if (!StartRace(game))
        {
            state.SkipWithError("the race did not start");
            return;
        }
        for (int i = 0; i < kWarmUpFrames; ++i)
            Frame();
        ok = true;
    }
    ~ADrawnRace()
    {
        g_pGameLoader->UnloadGame(true);
        // The GUI's renderer goes while the device still stands.
        if (g_pGuiManager)
            g_pGuiManager->Shutdown();
        effects.reset();
        render.Shutdown();
    }
    void Frame()
    {
        game.Step();
        render.UpdateShaders(kStep);
        render.RenderFrame();
    }

    // Set before the render manager is made, which reads the mode then: a
    // window of the benchmark's size, not the desktop.
    struct AWindowed
    {
        AWindowed(int width, int height)
        {
            r_WindowedMode.SetInt(1);
            r_AutoDetectSettings.SetInt(0);
            r_DisplayFps.SetInt(0);
            RenderBench::MainWindow()->SetClientSize(width, height);
        }
    };

    static constexpr int kWarmUpFrames = 20;
    AWindowed windowed;
    std::unique_ptr<HeadlessGame> gameHolder;
    HeadlessGame& game;
    ACameraManager cameras;
    ATextureManager textures;
    ARenderManager render;
    std::unique_ptr<AEffectManager> effects;
    bool ok = false;
};

// The race at the benchmark's width and height; null (skipped) without a
// display, a device or the race.
std::unique_ptr<ADrawnRace> StartDrawnRace(benchmark::State& state, bool hud = false)
{
    if (RenderBench::Skip(state))
        return nullptr;
    auto race = std::make_unique<ADrawnRace>(state, int(state.range(0)), int(state.range(1)), hud);
    return race->ok ? std::move(race) : nullptr;
}

std::map<int, double> g_FrameSeconds;
std::map<int, double> g_HudFrameSeconds;
constexpr int kPartFrames = 10;

// Runs the benchmark's frames; the seconds per frame, with ms_per_frame,
// draws_per_frame and triangles_per_frame.
double MeasureFrames(benchmark::State& state, ADrawnRace& race)
{
    Gfx::Device* device = race.render.GetDevice();
    device->ResetStats();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        race.Frame();
    const double seconds = RenderBench::SecondsPerFrame(start, state);
    const double frames = double(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["ms_per_frame"] = seconds * 1e3;
    state.counters["draws_per_frame"] = double(device->GetStats().drawCalls) / frames;
    state.counters["triangles_per_frame"] = double(device->GetStats().primitives) / frames;
    return seconds;
}

// ms per frame: game step, shader update, frame.
void PlayFrame(benchmark::State& state)
{
    const int width = int(state.range(0));
    std::unique_ptr<ADrawnRace> drawn = StartDrawnRace(state);
    if (!drawn)
        return;
    g_FrameSeconds[width] = MeasureFrames(state, *drawn);
}
BENCHMARK(PlayFrame)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();

// Processor time of a drawn race: 20 s of race01 with 7 computer drivers
// and the HUD, one frame a game step, unpaced. Reports the processor ms per
// frame of the whole process (every thread, the software renderer's too),
// the wall ms per frame and cores (processor over wall time).
void PlayCpu(benchmark::State& state)
{
    constexpr float kRaceSeconds = 20.0f;
    std::unique_ptr<ADrawnRace> drawn = StartDrawnRace(state, true);
    if (!drawn)
        return;
    const int frames = int(kRaceSeconds / kStep + 0.5f);
    double processor = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const std::clock_t clockStart = std::clock();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i)
            drawn->Frame();
        processor += double(std::clock() - clockStart) / CLOCKS_PER_SEC;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double n = double(state.iterations() > 0 ? state.iterations() : 1) * frames;
    state.counters["cpu_ms_per_frame"] = processor / n * 1e3;
    state.counters["wall_ms_per_frame"] = wall / n * 1e3;
    state.counters["cores"] = wall > 0.0 ? processor / wall : 0.0;
}
BENCHMARK(PlayCpu)->Args({800, 600})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// PlayFrame with the HUD drawn (third argument 1: Tab held, the scoreboard
// open), against PlayFrame (hud_over_plain) at the same size; the frame
// with the HUD and without Tab is the one PlayReference compares.
void PlayFrameHud(benchmark::State& state)
{
    const int width = int(state.range(0));
    std::unique_ptr<ADrawnRace> drawn = StartDrawnRace(state, true);
    if (!drawn)
        return;
    ADrawnRace& race = *drawn;
    if (!g_pGuiManager || !g_pGuiManager->IsStarted())
    {
        state.SkipWithError("the GUI did not start");
        return;
    }
    race.game.Input().SetKey(KEY_TAB, state.range(2) != 0);
    for (int i = 0; i < ADrawnRace::kWarmUpFrames; ++i)
        race.Frame();
    const double seconds = MeasureFrames(state, race);
    if (g_FrameSeconds[width] > 0.0)
        state.counters["hud_over_plain"] = seconds / g_FrameSeconds[width];
    if (state.range(2) == 0)
        g_HudFrameSeconds[width] = seconds;
}
BENCHMARK(PlayFrameHud)
    ->Args({800, 600, 0})
    ->Args({800, 600, 1})
    ->Args({1024, 768, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The shown windows under window that draw (plain containers do not), each
// as two screen triangles of its clipped area; the window count.
size_t AddHudWindows(RenderBench::GlRaceReference& reference, CEGUI::Window* window, int texture)
{
    size_t count = 0;
    if (!window || !window->isEffectiveVisible())
        return 0;
    for (size_t i = 0; i < window->getChildCount(); ++i)
        count += AddHudWindows(reference, window->getChildAtIdx(i), texture);
    if (window == g_pGuiManager->GetRootWindow() || window->getType() == "DefaultWindow")
        return count;
    const CEGUI::Rectf area = window->getOuterRectClipper();
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return count;
    const uint32_t white = 0xFFFFFFFFu;
    const RenderBench::GlRaceReference::ColourVertex quad[6] = {
        {area.left(), area.top(), 0.0f, white, 0.0f, 0.0f},     {area.right(), area.top(), 0.0f, white, 1.0f, 0.0f},
        {area.right(), area.bottom(), 0.0f, white, 1.0f, 1.0f}, {area.left(), area.top(), 0.0f, white, 0.0f, 0.0f},
        {area.right(), area.bottom(), 0.0f, white, 1.0f, 1.0f}, {area.left(), area.bottom(), 0.0f, white, 0.0f, 1.0f}};
    reference.AddHud(texture, quad, 6);
    return count + 1;
}

// The baseline: GlRaceReference drawing one captured frame of the race
// with its HUD, each part once: the sky, the shadow pass (every ghost's
// parts black into a target of the shadow tile's size, read by the scene),
// the welded level and every ghost's parts at the LOD it drew, the
// particles and the HUD, each shown window that draws as one blended quad
// of its screen area.
// Reports frame_over_reference (PlayFrameHud without Tab over it),
// plain_over_reference (PlayFrame over it less its HUD part) and each
// pass's ms for the device frame and the reference side by side.
void PlayReference(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    std::unique_ptr<ADrawnRace> drawn = StartDrawnRace(state, true);
    if (!drawn)
        return;
    ADrawnRace& race = *drawn;
    std::map<std::string, double> frameParts = RenderBench::TimeFrameParts(kPartFrames, [&] { race.Frame(); });

    RenderBench::GlRaceReference reference;
    std::map<std::string, int> textures;
    const size_t welded = RenderBench::AddWeldedTriangles(reference, textures);
    reference.SetCasting(true);
    for (AUnit* unit : g_pClientUnitManager->GetUnits())
    {
        if (unit->IsMarkedRemoved() || !unit->IsKindOf<ACLUnitActive>())
            continue;
        AModelInstanceArray& parts = static_cast<ACLUnitActive*>(unit)->GetModels();
        for (int p = 0; p < parts.GetCount(); ++p)
        {
            const AModelInstance& part = parts[p];
            if (!part.GetModel())
                continue;
            const int lod = part.GetLastLod(0) < 0 ? 0 : part.GetLastLod(0);
            RenderBench::AddModelTriangles(reference, textures, part.GetModel()->GetLod(lod).m_Name, part.m_Transform);
        }
    }
    reference.SetCasting(false);
    const size_t particles = RenderBench::AddParticleTriangles(reference, textures);
    const size_t hud = AddHudWindows(reference, g_pGuiManager->GetRootWindow(), reference.AddColourTexture(0x80D0D0D0u));
    RenderBench::AddFrameSkyAndShadow(reference);
    if (!reference.Build(width, height))
    {
        state.SkipWithError("reference buffers failed");
        return;
    }
    float v[16], p[16];
    RenderBench::FrameMatrices(race.render, v, p);
    auto swap = [] { RenderBench::MainWindow()->Swap(); };
    // The window the frame's back buffer is copied into.
    int windowWidth = 0, windowHeight = 0;
    RenderBench::MainWindow()->GetClientSize(windowWidth, windowHeight);
    std::map<std::string, double> referenceParts;
    for (int i = 0; i < kPartFrames; ++i)
        reference.Draw(windowWidth, windowHeight, v, p, 0xFF282828u, swap, &referenceParts);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        reference.Draw(windowWidth, windowHeight, v, p, 0xFF282828u, swap);
    const double seconds = RenderBench::SecondsPerFrame(start, state);
    state.counters["ms_per_frame"] = seconds * 1e3;
    state.counters["draws_per_frame"] = double(reference.GetDrawCalls());
    state.counters["window_width"] = windowWidth;
    state.counters["triangles"] = double(reference.GetTriangleCount());
    state.counters["welded_triangles"] = double(welded);
    state.counters["particle_triangles"] = double(particles);
    state.counters["hud_windows"] = double(hud);
    if (seconds > 0.0 && g_HudFrameSeconds[width] > 0.0)
        state.counters["frame_over_reference"] = g_HudFrameSeconds[width] / seconds;
    const double withoutHud = seconds - referenceParts[RenderState::PASS_GUI] / kPartFrames;
    if (withoutHud > 0.0 && g_FrameSeconds[width] > 0.0)
        state.counters["plain_over_reference"] = g_FrameSeconds[width] / withoutHud;
    for (const char* part : RenderBench::kReferenceParts)
    {
        const std::string name = RenderBench::PartName(part);
        state.counters["frame_" + name + "_ms"] = frameParts[part] * 1e3 / kPartFrames;
        state.counters["reference_" + name + "_ms"] = referenceParts[part] * 1e3 / kPartFrames;
    }
}
BENCHMARK(PlayReference)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
