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
#include "RenderSession.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "State/CameraManager.h"
#include "tools/scene/SceneShot.h"

namespace
{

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

// The reference's stand-in texture for a texture name, made on first use.
int ReferenceTexture(Platform::GlSceneReference& reference, std::map<std::string, int>& textures,
                     const ATexture* texture, uint32_t colour)
{
    const std::string name = texture ? texture->GetName() : "";
    if (!textures.count(name))
    {
        std::vector<uint32_t> pixels(64, colour);
        textures[name] = reference.AddTexture(pixels.data(), 8, 8);
    }
    return textures[name];
}

// The model file's triangles, transformed, into the reference by texture.
void AddModelTriangles(Platform::GlSceneReference& reference, std::map<std::string, int>& textures,
                       const char* file, const D3DXMATRIX& transform)
{
    AModelLoader loader;
    if (!loader.Load(file, AModelLoader::FLAG_MATERIAL_NAMES))
        return;
    const Mesh::MeshData& mesh = *loader.GetMesh();
    const std::vector<uint32_t>& indices = mesh.GetIndices();
    const std::vector<uint32_t>& attributes = mesh.GetAttributes();
    std::map<uint32_t, std::vector<Platform::GlSceneReference::Vertex>> bySubset;
    for (size_t t = 0; t < attributes.size(); ++t)
        for (int k = 0; k < 3; ++k)
        {
            const float* p = mesh.GetPosition(indices[t * 3 + size_t(k)]);
            D3DXVECTOR3 position(p[0], p[1], p[2]), normal(p[3], p[4], p[5]);
            D3DXVec3TransformCoord(&position, &position, &transform);
            D3DXVec3TransformNormal(&normal, &normal, &transform);
            bySubset[attributes[t]].push_back(
                {position.x, position.y, position.z, normal.x, normal.y, normal.z, p[6], p[7]});
        }
    for (const auto& [subset, vertices] : bySubset)
    {
        reference.AddTriangles(ReferenceTexture(reference, textures, loader.GetTexture(int(subset)), 0xFFD0D0D0u),
                               vertices.data(), vertices.size());
    }
    loader.Release();
}

// Every welded batch as stored: its strip, read back from the batch's
// buffers, as triangles (the joins' degenerate ones dropped, every second
// one turned back), by the batch material's texture; the triangle count.
size_t AddWeldedTriangles(Platform::GlSceneReference& reference, std::map<std::string, int>& textures)
{
    if (!g_pWeldedShader)
        return 0;
    size_t triangles = 0;
    for (int b = 0; b < g_pWeldedShader->GetBatchCount(); ++b)
    {
        AWeldedBatch& batch = *g_pWeldedShader->GetBatch(b);
        if (batch.GetUsedIndices() < 3)
            continue;
        uint8_t* vertexBytes = nullptr;
        uint8_t* indexBytes = nullptr;
        if (batch.GetVertexBuffer()->Lock(0, 0, &vertexBytes, Gfx::LockFlag::ReadOnly) != Gfx::Ok)
            continue;
        if (batch.GetIndexBuffer()->Lock(0, 0, &indexBytes, Gfx::LockFlag::ReadOnly) != Gfx::Ok)
        {
            batch.GetVertexBuffer()->Unlock();
            continue;
        }
        const auto* vertices = reinterpret_cast<const AWeldedVertex*>(vertexBytes);
        const auto* indices = reinterpret_cast<const uint16_t*>(indexBytes);
        std::vector<Platform::GlSceneReference::Vertex> out;
        for (uint32_t k = 0; k + 2 < batch.GetUsedIndices(); ++k)
        {
            uint16_t corner[3] = {indices[k], indices[k + 1], indices[k + 2]};
            if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
                continue;
            if (k & 1)
                std::swap(corner[0], corner[1]);
            for (uint16_t i : corner)
            {
                const AWeldedVertex& v = vertices[i];
                out.push_back({v.m_Position.x, v.m_Position.y, v.m_Position.z, v.m_Normal.x, v.m_Normal.y,
                               v.m_Normal.z, v.m_U, v.m_V});
            }
        }
        batch.GetIndexBuffer()->Unlock();
        batch.GetVertexBuffer()->Unlock();
        reference.AddTriangles(ReferenceTexture(reference, textures, batch.GetMaterial().GetTexture(0), 0xFFD0D0D0u),
                               out.data(), out.size());
        triangles += out.size() / 3;
    }
    return triangles;
}

// The frame's particle triangles, read back from the particle shader's
// buffers, into the reference by texture and blend mode; the count.
size_t AddParticleTriangles(Platform::GlSceneReference& reference, std::map<std::string, int>& textures)
{
    AParticleShader* shader = g_pParticleShader;
    if (!shader || !shader->HasDeviceResources())
        return 0;
    uint8_t* vertexBytes = nullptr;
    uint8_t* indexBytes = nullptr;
    if (shader->GetVertexBuffer()->Lock(0, 0, &vertexBytes, Gfx::LockFlag::ReadOnly) != Gfx::Ok)
        return 0;
    if (shader->GetIndexBuffer()->Lock(0, 0, &indexBytes, Gfx::LockFlag::ReadOnly) != Gfx::Ok)
    {
        shader->GetVertexBuffer()->Unlock();
        return 0;
    }
    const auto* vertices = reinterpret_cast<const AParticleVertex*>(vertexBytes);
    const auto* indices = reinterpret_cast<const uint16_t*>(indexBytes);
    size_t triangles = 0;
    for (int r = 0; r < shader->GetDrawnRunCount(); ++r)
    {
        const AParticleRun& run = shader->GetDrawnRun(r);
        const int texture = ReferenceTexture(reference, textures, run.m_pTexture, 0x80D0D0D0u);
        std::vector<Platform::GlSceneReference::ColourVertex> out;
        for (int i = 0; i < run.m_TriangleCount * 3; ++i)
        {
            const AParticleVertex& v = vertices[run.m_BaseVertex + indices[run.m_FirstIndex + i]];
            out.push_back({v.x, v.y, v.z, v.colour, v.u, v.v});
        }
        reference.AddBlendedTriangles(texture, run.m_BlendMode == AParticleShader::BLEND_ADDITIVE, out.data(),
                                      out.size());
        triangles += size_t(run.m_TriangleCount);
    }
    shader->GetIndexBuffer()->Unlock();
    shader->GetVertexBuffer()->Unlock();
    return triangles;
}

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
