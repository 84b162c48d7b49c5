// Frames of the attract arena on the software rasteriser (run under Xvfb
// with LIBGL_ALWAYS_SOFTWARE=1 and a fixed LP_NUM_THREADS): its pieces and
// props welded, 8 jeeps on their loops trailing smoke, 10 power-ups and 4
// explosions started again as they end, under the sky, at 800 x 600 and
// 1024 x 768 with r_Shadows 2, with r_Shadows 0 and without particles, after
// warm-up frames. Counters: draws, triangles, device state calls, texture
// binds, bytes uploaded, and the render-state cache's requests against the
// state and texture calls that reached the device. Each size is compared
// with GlSceneReference drawing the same triangles with bare GL, taken from
// one frame: the welded batches as stored (their strips read back from the
// batch buffers, as triangles), the jeep and power-up parts pre-transformed
// from the model files of the LOD they drew, grouped by texture, and the
// frame's particle triangles read back from the particle buffers, grouped
// by texture and blend mode; the reference reports the ratio, and the
// shadow pass's and the particles' shares of the frame (ms, by difference).
#include <benchmark/benchmark.h>

#include <chrono>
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
#include "Platform/Graphics/GlSceneReference.h"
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
#include "RenderSession.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "State/CameraManager.h"
#include "tools/scene/SceneShot.h"

namespace
{

using RenderBench::AddModelTriangles;
using RenderBench::AddParticleTriangles;
using RenderBench::AddWeldedTriangles;
using RenderBench::MainWindow;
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

// Seconds per device frame by size, for the reference's ratio; and by size,
// shadow setting and particles, for the passes' shares.
std::map<int, double> g_FrameSeconds;
std::map<std::tuple<int, int, bool>, double> g_VariantSeconds;

void BM_ArenaFrame(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1)), shadows = int(state.range(2));
    const bool particles = state.range(3) != 0;
    auto session = StartSession(state, width, height);
    if (!session)
        return;
    Arena arena(*session, shadows, particles);
    if (!arena.ok)
    {
        state.SkipWithError("the arena level did not load");
        return;
    }
    for (int i = 0; i < kWarmUpFrames; ++i)
        arena.Frame();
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

void BM_ArenaReference(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    auto session = StartSession(state, width, height);
    if (!session)
        return;
    Arena arena(*session, 0, true);
    if (!arena.ok)
    {
        state.SkipWithError("the arena level did not load");
        return;
    }
    // The frame the reference copies: the LOD each part draws, the particles.
    for (int i = 0; i < kWarmUpFrames; ++i)
        arena.Frame();
    Platform::GlSceneReference reference;
    std::map<std::string, int> textures;
    const size_t welded = AddWeldedTriangles(reference, textures);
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
    const size_t particles = AddParticleTriangles(reference, textures);
    if (!reference.Build())
    {
        state.SkipWithError("reference buffers failed");
        return;
    }
    D3DXMATRIX view, projection;
    D3DXMatrixInverseRigid(&view, &GetCurrentCamera()->GetMatrix());
    arena.render->GetProjectionMatrix(&projection);
    float v[16], p[16];
    std::memcpy(v, &view, sizeof(v));
    std::memcpy(p, &projection, sizeof(p));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        reference.Draw(width, height, v, p, 0xFF282828u);
        MainWindow()->Swap();
    }
    const double seconds = SecondsPerFrame(start, state);
    state.counters["ms_per_frame"] = seconds * 1e3;
    state.counters["draws_per_frame"] = double(reference.GetDrawCalls());
    state.counters["triangles"] = double(reference.GetTriangleCount());
    state.counters["welded_triangles"] = double(welded);
    state.counters["particle_triangles"] = double(particles);
    if (seconds > 0.0 && g_FrameSeconds[width] > 0.0)
        state.counters["frame_over_bare"] = g_FrameSeconds[width] / seconds;
    // The frame's passes by difference: the shadow pass (r_Shadows 2
    // against 0) and the particles with the smoke (on against off).
    const double frame = g_VariantSeconds[{width, 2, true}];
    if (const double unshadowed = g_VariantSeconds[{width, 0, true}]; frame > 0.0 && unshadowed > 0.0)
        state.counters["shadow_pass_ms"] = (frame - unshadowed) * 1e3;
    if (const double clear = g_VariantSeconds[{width, 2, false}]; frame > 0.0 && clear > 0.0)
        state.counters["particles_ms"] = (frame - clear) * 1e3;
}
BENCHMARK(BM_ArenaReference)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
