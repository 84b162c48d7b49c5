// Frames of the attract arena on the software rasteriser (run under Xvfb
// with LIBGL_ALWAYS_SOFTWARE=1; LP_NUM_THREADS as the first window's size
// sets it, unless the environment gives it): its pieces and
// props welded, 8 jeeps on their loops trailing smoke, 10 power-ups and 4
// explosions started again as they end, under the sky, at 800 x 600 and
// 1024 x 768 with r_Shadows 2, with r_Shadows 0 and without particles, after
// warm-up frames. Counters: draws, triangles, device state calls, texture
// binds, bytes uploaded, and the render-state cache's requests against the
// state and texture calls that reached the device. Each size is compared
// with GlRaceReference drawing the same frame with bare GL, taken from one
// frame with r_Shadows 2: the sky dome, the shadow pass (the jeep and
// power-up parts black into a target of the shadow tile's size, read by the
// scene through a second unit), the welded batches as stored (their strips
// read back from the batch buffers, as triangles), the jeep and power-up
// parts pre-transformed from the model files of the LOD they drew, grouped
// by texture, and the frame's particle triangles read back from the
// particle buffers, grouped by texture and blend mode; the reference
// reports frame_over_reference, each pass's ms for the device frame and
// for the reference side by side (timed with a finish at each part's end),
// and the shadow pass's and the particles' shares of the frame (ms, by
// difference).
// The replay benchmark captures one frame of each size and shadow setting
// in front of the device and plays it with plain GL (GlFrameReplay): the
// same work without our layers. Blocks of device frames (their render
// calls, without the scene's simulation step) and of replays take turns,
// and it reports their ratio frame_over_replay, how closely
// the replay's picture matches the device's, and the ms of each part of
// the frame (shadow map, scene, effects, particles, GUI, present), timed
// with a finish at each part's end, for the device frame and the replay.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Layout/RMManager.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/Effect.h"
#include "Render/MeshShader.h"
#include "Render/ModelInstance.h"
#include "Render/ModelLoader.h"
#include "Render/ModelManager.h"
#include "Render/ParticleShader.h"
#include "Render/RenderConVars.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Render/WeldedShader.h"
#include "FrameCapture.h"
#include "GlRaceReference.h"
#include "RenderSession.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "State/CameraManager.h"
#include "bench/Baselines/Graphics/GlFrameReplay.h"
#include "bench/Baselines/Graphics/GlSceneReference.h"
#include "tools/scene/SceneShot.h"

namespace
{

using RenderBench::AddModelTriangles;
using RenderBench::AddParticleTriangles;
using RenderBench::AddWeldedTriangles;
using RenderBench::MainWindow;
using RenderBench::TimeFrameParts;
using RenderBench::PartName;
using RenderBench::SecondsPerFrame;
using RenderBench::Session;
using RenderBench::StartSession;

constexpr int kJeeps = 8, kPowerUps = 10, kExplosions = 4, kWarmUpFrames = 20;
constexpr float kFrameSeconds = 0.016f;

class ArenaState : public AGameState
{
public:
    bool IsSceneVisible() override { return true; }
};

struct Arena
{
    Arena(Session& session, int shadows, bool particles) : render(session.Render())
    {
        g_NetworkedCreationMode = 2;
        states = std::make_unique<AGameStateManager>();
        g_NetworkedCreationMode = 0;
        states->PushState(new ArenaState());
        cameras = std::make_unique<ACameraManager>();
        cameras->GetActiveCamera()->SetPlanes(1.0f, 2000.0f);
        r_Shadows.SetInt(shadows);
        render->CreateRenderObjects();
        effects = std::make_unique<AEffectManager>();
        models = std::make_unique<AModelManager>();
        if (!CreateRMManager(&allocator) || !LoadRMDefinitionFiles("levels"))
            return;
        ASceneShotOptions options;
        options.jeeps = kJeeps;
        options.powerUps = kPowerUps;
        options.explosions = particles ? kExplosions : 0;
        options.smoke = particles;
        shot = std::make_unique<ASceneShot>();
        if (!shot->Build(*models, "attract", options))
            return;
        D3DXVECTOR3 eye, target;
        shot->GetCamera(40.0f, 30.0f, &eye, &target);
        D3DXVECTOR3 direction = target - eye;
        D3DXVec3Normalize(&direction, &direction);
        cameras->GetActiveCamera()->SetLookDirection(eye, direction);
        ok = true;
    }
    ~Arena()
    {
        shot.reset();
        DestroyRMManager();
        models.reset();
        effects.reset();
        cameras.reset();
        states.reset();
    }

    void Frame()
    {
        shot->RunTo(shot->GetTime() + kFrameSeconds);
        render->UpdateShaders(kFrameSeconds);
        render->RenderFrame();
    }

    ASceneArena& Scene() { return shot->GetArena(); }

    ARenderManager* render;
    std::unique_ptr<AGameStateManager> states;
    std::unique_ptr<ACameraManager> cameras;
    std::unique_ptr<AEffectManager> effects;
    std::unique_ptr<AModelManager> models;
    Gimbrel::TDefaultAllocator allocator;
    std::unique_ptr<ASceneShot> shot;
    bool ok = false;
};

// A session of the benchmark's size with the arena after its warm-up frames;
// false (the benchmark skipped) when either fails.
struct ArenaRun
{
    std::unique_ptr<Session> session;
    std::unique_ptr<Arena> arena;
};
bool StartArena(benchmark::State& state, int shadows, bool particles, ArenaRun& run)
{
    run.session = StartSession(state, int(state.range(0)), int(state.range(1)));
    if (!run.session)
        return false;
    run.arena = std::make_unique<Arena>(*run.session, shadows, particles);
    if (!run.arena->ok)
    {
        state.SkipWithError("the arena level did not load");
        return false;
    }
    for (int i = 0; i < kWarmUpFrames; ++i)
        run.arena->Frame();
    return true;
}

// Seconds per device frame by size, for the reference's ratio; and by size,
// shadow setting and particles, for the passes' shares.
std::map<int, double> g_FrameSeconds;
std::map<std::tuple<int, int, bool>, double> g_VariantSeconds;

void BM_ArenaFrame(benchmark::State& state)
{
    const int width = int(state.range(0)), shadows = int(state.range(2));
    const bool particles = state.range(3) != 0;
    ArenaRun run;
    if (!StartArena(state, shadows, particles, run))
        return;
    Arena& arena = *run.arena;
    Gfx::Device* device = arena.render->GetDevice();
    device->ResetStats();
    RenderState::ResetRequestCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        arena.Frame();
    const double seconds = SecondsPerFrame(start, state);
    const double frames = double(state.iterations() > 0 ? state.iterations() : 1);
    const Gfx::DeviceStats& stats = device->GetStats();
    state.counters["ms_per_frame"] = seconds * 1e3;
    state.counters["draws_per_frame"] = double(stats.drawCalls) / frames;
    state.counters["triangles_per_frame"] = double(stats.primitives) / frames;
    state.counters["gl_calls_per_frame"] = double(stats.glCalls) / frames;
    state.counters["state_calls_per_frame"] = double(stats.stateCalls) / frames;
    state.counters["texture_binds_per_frame"] = double(stats.textureBinds) / frames;
    state.counters["bytes_uploaded_per_frame"] = double(stats.bytesUploaded) / frames;
    // The render-state cache: setter calls against those it passed on.
    const double requests = double(RenderState::GetRequestCount());
    const double passed = double(stats.stateCalls + stats.textureCalls);
    state.counters["cache_requests_per_frame"] = requests / frames;
    state.counters["device_state_calls_per_frame"] = passed / frames;
    if (passed > 0.0)
        state.counters["cache_requests_per_device_call"] = requests / passed;
    if (shadows == 2 && particles)
        g_FrameSeconds[width] = seconds;
    g_VariantSeconds[{width, shadows, particles}] = seconds;
}
BENCHMARK(BM_ArenaFrame)
    ->ArgNames({"width", "height", "shadows", "particles"})
    ->Args({800, 600, 2, 1})
    ->Args({800, 600, 0, 1})
    ->Args({800, 600, 2, 0})
    ->Args({1024, 768, 2, 1})
    ->Args({1024, 768, 0, 1})
    ->Args({1024, 768, 2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr int kPartFrames = 10, kBlockFrames = 5;

void BM_ArenaReference(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    ArenaRun run;
    if (!StartArena(state, 2, true, run))
        return;
    Arena& arena = *run.arena;
    // The device frame's parts, beside the reference's.
    std::map<std::string, double> frameParts = TimeFrameParts(kPartFrames, [&] { arena.Frame(); });
    // The frame the reference copies: the LOD each part draws, the particles.
    RenderBench::GlRaceReference reference;
    std::map<std::string, int> textures;
    const size_t welded = AddWeldedTriangles(reference, textures);
    reference.SetCasting(true);
    auto addParts = [&](ASceneUnit& unit) {
        for (int p = 0; p < unit.GetPartCount(); ++p)
        {
            const AModelInstance& part = unit.GetPart(p);
            const int lod = part.GetLastLod(0) < 0 ? 0 : part.GetLastLod(0);
            AddModelTriangles(reference, textures, part.GetModel()->GetLod(lod).m_Name, part.m_Transform);
        }
    };
    for (int i = 0; i < arena.Scene().GetJeepCount(); ++i)
        addParts(arena.Scene().GetJeep(i));
    for (int i = 0; i < arena.Scene().GetPowerUpCount(); ++i)
        addParts(arena.Scene().GetPowerUp(i));
    reference.SetCasting(false);
    const size_t particles = AddParticleTriangles(reference, textures);
    RenderBench::AddFrameSkyAndShadow(reference);
    if (!reference.Build(width, height))
    {
        state.SkipWithError("reference buffers failed");
        return;
    }
    float v[16], p[16];
    RenderBench::FrameMatrices(*arena.render, v, p);
    auto swap = [] { MainWindow()->Swap(); };
    // The window the frame's back buffer is copied into.
    int windowWidth = 0, windowHeight = 0;
    MainWindow()->GetClientSize(windowWidth, windowHeight);
    std::map<std::string, double> referenceParts;
    for (int i = 0; i < kPartFrames; ++i)
        reference.Draw(windowWidth, windowHeight, v, p, 0xFF282828u, swap, &referenceParts);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        reference.Draw(windowWidth, windowHeight, v, p, 0xFF282828u, swap);
    const double seconds = SecondsPerFrame(start, state);
    state.counters["ms_per_frame"] = seconds * 1e3;
    state.counters["draws_per_frame"] = double(reference.GetDrawCalls());
    state.counters["window_width"] = windowWidth;
    state.counters["triangles"] = double(reference.GetTriangleCount());
    state.counters["welded_triangles"] = double(welded);
    state.counters["particle_triangles"] = double(particles);
    if (seconds > 0.0 && g_FrameSeconds[width] > 0.0)
        state.counters["frame_over_reference"] = g_FrameSeconds[width] / seconds;
    for (const char* part : RenderBench::kReferenceParts)
    {
        state.counters["frame_" + PartName(part) + "_ms"] = frameParts[part] * 1e3 / kPartFrames;
        state.counters["reference_" + PartName(part) + "_ms"] = referenceParts[part] * 1e3 / kPartFrames;
    }
    // The frame's passes by difference: the shadow pass (r_Shadows 2
    // against 0) and the particles with the smoke (on against off).
    const double frame = g_VariantSeconds[{width, 2, true}];
    if (const double unshadowed = g_VariantSeconds[{width, 0, true}]; frame > 0.0 && unshadowed > 0.0)
        state.counters["shadow_pass_ms"] = (frame - unshadowed) * 1e3;
    if (const double clear = g_VariantSeconds[{width, 2, false}]; frame > 0.0 && clear > 0.0)
        state.counters["particles_ms"] = (frame - clear) * 1e3;
}
BENCHMARK(BM_ArenaReference)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();

void Capture(Arena& arena, Gfx::RecordingDevice& recorder)
{
    recorder.recording = false;
    Gfx::Device* device = arena.render->InterposeDevice(&recorder);
    RenderState::SetPassMarker([](void* owner, const char* label) {
        static_cast<Gfx::RecordingDevice*>(owner)->MarkFrame(label);
    }, &recorder);
    recorder.BeginFrameCapture();
    arena.Frame();
    RenderState::SetPassMarker(nullptr, nullptr);
    arena.render->InterposeDevice(device);
}

// Share of the device's last picture that the replay matches within 2
// levels per channel.
double PictureMatch(Gfx::Device* device, Platform::GlFrameReplay& replay, int width, int height)
{
    Gfx::Surface* image = nullptr;
    if (device->CreateImageSurface(uint32_t(width), uint32_t(height), Gfx::Format::A8R8G8B8, &image) != Gfx::Ok)
        return 0.0;
    std::vector<uint32_t> shown;
    Gfx::LockedRect locked;
    if (device->GetFrontBuffer(image) == Gfx::Ok && image->LockRect(&locked, nullptr, Gfx::LockFlag::ReadOnly) == Gfx::Ok)
    {
        for (int y = 0; y < height; ++y)
        {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.bits) +
                                                                size_t(y) * locked.pitch);
            shown.insert(shown.end(), row, row + width);
        }
        image->UnlockRect();
    }
    image->Release();
    replay.Play(0, 0);
    const std::vector<uint32_t> replayed = replay.ReadBackBuffer();
    if (shown.size() != replayed.size() || shown.empty())
        return 0.0;
    size_t near = 0;
    for (size_t i = 0; i < shown.size(); ++i)
    {
        bool ok = true;
        for (int shift = 0; shift < 24; shift += 8)
            ok = ok && std::abs(int((shown[i] >> shift) & 0xFF) - int((replayed[i] >> shift) & 0xFF)) <= 2;
        near += ok ? 1 : 0;
    }
    return double(near) / double(shown.size());
}

// Work of the frame whose result is never seen: render targets drawn into
// that no later draw samples, and clears of a target that a second clear
// of the same target replaces before any draw.
void CountUnseenWork(const Gfx::FrameCapture& capture, benchmark::State& state)
{
    std::map<int, bool> drawnUnread; // target texture -> drawn into since last read
    int unread = 0, replacedClears = 0;
    std::map<int, uint32_t> pendingClear; // target -> flags of a clear no draw followed
    for (const Gfx::CapturedOp& op : capture.ops)
    {
        if (op.kind != Gfx::CapturedOp::Draw && op.kind != Gfx::CapturedOp::Clear)
            continue;
        const Gfx::CapturedState& s = capture.states[size_t(op.state)];
        if (op.kind == Gfx::CapturedOp::Clear)
        {
            auto found = pendingClear.find(s.colour);
            if (found != pendingClear.end() && (found->second & ~op.flags) == 0)
                ++replacedClears;
            pendingClear[s.colour] = op.flags;
            continue;
        }
        pendingClear.erase(s.colour);
        for (int t : s.textures)
            if (t >= 0)
                drawnUnread[t] = false;
        if (s.colour >= 0)
            drawnUnread[s.colour] = true;
    }
    for (const auto& [target, pending] : drawnUnread)
        unread += pending && capture.textures[size_t(target)].renderTarget ? 1 : 0;
    state.counters["targets_never_read"] = unread;
    state.counters["clears_replaced"] = replacedClears;
}

void BM_ArenaReplay(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1)), shadows = int(state.range(2));
    ArenaRun run;
    if (!StartArena(state, shadows, true, run))
        return;
    Arena& arena = *run.arena;
    Gfx::Device* device = arena.render->GetDevice();

    // The device frame's parts.
    std::map<std::string, double> deviceParts = TimeFrameParts(kPartFrames, [&] { arena.Frame(); });

    Gfx::RecordingDevice recorder(device);
    Capture(arena, recorder);
    std::unique_ptr<Gfx::FrameCapture> capture = recorder.TakeFrameCapture();
    Platform::GlFrameReplay replay;
    if (!capture || !replay.Build(*capture))
    {
        state.SkipWithError("the frame was not captured or its replay not built");
        return;
    }
    state.counters["replay_picture_match"] = PictureMatch(device, replay, width, height);
    CountUnseenWork(*capture, state);
    std::map<std::string, double> replayParts;
    for (int i = 0; i < kPartFrames; ++i)
        for (const auto& [label, seconds] : replay.PlayTimed(width, height, [] { MainWindow()->Swap(); }))
            replayParts[label] += seconds;

    // Blocks of device frames and of replays in turn, so that both meet the
    // same load; the device frames without the scene's simulation step.
    using Clock = std::chrono::steady_clock;
    double deviceSeconds = 0.0, replaySeconds = 0.0;
    int64_t frames = 0;
    const Gfx::DeviceStats before = device->GetStats();
    for (auto _ : state)
    {
        for (int i = 0; i < kBlockFrames; ++i)
        {
            arena.shot->RunTo(arena.shot->GetTime() + kFrameSeconds);
            const Clock::time_point t0 = Clock::now();
            arena.render->UpdateShaders(kFrameSeconds);
            arena.render->RenderFrame();
            deviceSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        const Clock::time_point t1 = Clock::now();
        for (int i = 0; i < kBlockFrames; ++i)
        {
            replay.Play(width, height, [] { MainWindow()->Swap(); });
        }
        replaySeconds += std::chrono::duration<double>(Clock::now() - t1).count();
        device->InvalidateState();
        frames += kBlockFrames;
    }
    const double n = double(std::max<int64_t>(frames, 1));
    state.counters["frame_ms"] = deviceSeconds * 1e3 / n;
    state.counters["replay_ms"] = replaySeconds * 1e3 / n;
    state.counters["draws_per_frame"] = double(replay.GetDrawCount());
    state.counters["replay_gl_calls_per_frame"] = double(replay.GetGlCallCount());
    state.counters["frame_gl_calls_per_frame"] = double(device->GetStats().glCalls - before.glCalls) / n;
    if (replaySeconds > 0.0)
        state.counters["frame_over_replay"] = deviceSeconds / replaySeconds;
    // Every part, 0 when the frame has none of it.
    for (const char* part : {RenderState::PASS_SHADOW_MAP, RenderState::PASS_SCENE, RenderState::PASS_EFFECTS,
                             RenderState::PASS_PARTICLES, RenderState::PASS_GUI, RenderState::PASS_PRESENT})
    {
        state.counters["frame_" + PartName(part) + "_ms"] = deviceParts[part] * 1e3 / kPartFrames;
        state.counters["replay_" + PartName(part) + "_ms"] = replayParts[part] * 1e3 / kPartFrames;
    }
    replay.Release();
}
BENCHMARK(BM_ArenaReplay)
    ->ArgNames({"width", "height", "shadows"})
    ->Iterations(20)
    ->Args({800, 600, 2})
    ->Args({800, 600, 0})
    ->Args({1024, 768, 2})
    ->Args({1024, 768, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
