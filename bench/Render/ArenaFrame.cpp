// Frames of the arena scene on the software rasteriser (run under Xvfb with
// LIBGL_ALWAYS_SOFTWARE=1 and a fixed LP_NUM_THREADS): the shipped arena
// level's pieces welded, 8 jeeps on their loops and 10 power-ups, under the
// sky, at 800 x 600 and 1024 x 768 with r_Shadows 2 and 0, after warm-up
// frames. Each size is compared with GlSceneReference drawing the same
// triangles (pieces and jeep parts pre-transformed from their model files,
// grouped by texture) with bare GL; the reference reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Platform/Graphics/GlSceneReference.h"
#include "Render/Effect.h"
#include "Render/MeshShader.h"
#include "Render/ModelInstance.h"
#include "Render/ModelLoader.h"
#include "Render/ModelManager.h"
#include "Render/RenderConVars.h"
#include "Render/Texture.h"
#include "Render/WeldedShader.h"
#include "RenderSession.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "State/CameraManager.h"
#include "tools/scene/SceneArena.h"

namespace
{

using RenderBench::MainWindow;
using RenderBench::SecondsPerFrame;
using RenderBench::Session;
using RenderBench::StartSession;

constexpr int kJeeps = 8, kPowerUps = 10, kWarmUpFrames = 20;
constexpr float kFrameSeconds = 0.016f;

class ArenaState : public AGameState
{
public:
    bool IsSceneVisible() override { return true; }
};

struct Arena
{
    Arena(Session& session, int shadows) : render(session.Render())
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
        level = LoadRMLevel("levels", "map_arena01.rlvl", &allocator);
        if (!level || scene.AddLevel(*models, level) == 0)
            return;
        const D3DXMATRIX& first = scene.GetLevel().GetPiece(0)->GetPlacement();
        centre = D3DXVECTOR3(first._41, first._42, first._43);
        if (!scene.AddJeeps(*models, kJeeps, centre, 16.0f))
            return;
        for (int i = 0; i < kPowerUps; ++i)
        {
            const float a = 6.2831853f * float(i) / float(kPowerUps);
            scene.AddPowerUp(*models, centre + D3DXVECTOR3(7.0f * std::cos(a), 7.0f * std::sin(a), 1.5f));
        }
        const D3DXVECTOR3 eye = centre + D3DXVECTOR3(0.0f, -36.0f, 30.0f);
        D3DXVECTOR3 direction = centre - eye;
        D3DXVec3Normalize(&direction, &direction);
        cameras->GetActiveCamera()->SetLookDirection(eye, direction);
        ok = true;
    }
    ~Arena()
    {
        scene = ASceneArena();
        if (level)
            DestroyRMLevel(level);
        DestroyRMManager();
        models.reset();
        effects.reset();
        cameras.reset();
        states.reset();
    }

    void Frame()
    {
        time += kFrameSeconds;
        scene.Drive(time);
        render->UpdateShaders(kFrameSeconds);
        render->RenderFrame();
    }

    ARenderManager* render;
    std::unique_ptr<AGameStateManager> states;
    std::unique_ptr<ACameraManager> cameras;
    std::unique_ptr<AEffectManager> effects;
    std::unique_ptr<AModelManager> models;
    Gimbrel::TDefaultAllocator allocator;
    RMLevel* level = nullptr;
    ASceneArena scene;
    D3DXVECTOR3 centre{0, 0, 0};
    float time = 0.0f;
    bool ok = false;
};

// Seconds per device frame by size, for the reference's ratio.
std::map<int, double> g_FrameSeconds;

void BM_ArenaFrame(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1)), shadows = int(state.range(2));
    auto session = StartSession(state, width, height);
    if (!session)
        return;
    Arena arena(*session, shadows);
    if (!arena.ok)
    {
        state.SkipWithError("the arena level did not load");
        return;
    }
    for (int i = 0; i < kWarmUpFrames; ++i)
        arena.Frame();
    Gfx::Device* device = arena.render->GetDevice();
    device->ResetStats();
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
    state.counters["bytes_uploaded_per_frame"] = double(stats.bytesUploaded) / frames;
    if (shadows == 2)
        g_FrameSeconds[width] = seconds;
}
BENCHMARK(BM_ArenaFrame)
    ->Args({800, 600, 2})
    ->Args({800, 600, 0})
    ->Args({1024, 768, 2})
    ->Args({1024, 768, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
        ATexture* texture = loader.GetTexture(int(subset));
        const std::string name = texture ? texture->GetName() : "";
        if (!textures.count(name))
        {
            std::vector<uint32_t> pixels(64, 0xFFD0D0D0u);
            textures[name] = reference.AddTexture(pixels.data(), 8, 8);
        }
        reference.AddTriangles(textures[name], vertices.data(), vertices.size());
    }
    loader.Release();
}

void BM_ArenaReference(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    auto session = StartSession(state, width, height);
    if (!session)
        return;
    Arena arena(*session, 0);
    if (!arena.ok)
    {
        state.SkipWithError("the arena level did not load");
        return;
    }
    arena.Frame(); // the LOD each part draws
    Platform::GlSceneReference reference;
    std::map<std::string, int> textures;
    ASceneLevel& pieces = arena.scene.GetLevel();
    for (int i = 0; i < pieces.GetPieceCount(); ++i)
    {
        const AModelInstance& part = pieces.GetPiece(i)->GetPart(0);
        AddModelTriangles(reference, textures, part.GetModel()->GetLod(0).m_Name, pieces.GetPiece(i)->GetPlacement());
    }
    auto addParts = [&](ASceneUnit& unit) {
        for (int p = 0; p < unit.GetPartCount(); ++p)
        {
            const AModelInstance& part = unit.GetPart(p);
            const int lod = part.GetLastLod(0) < 0 ? 0 : part.GetLastLod(0);
            AddModelTriangles(reference, textures, part.GetModel()->GetLod(lod).m_Name, part.m_Transform);
        }
    };
    for (int i = 0; i < arena.scene.GetJeepCount(); ++i)
        addParts(arena.scene.GetJeep(i));
    for (int i = 0; i < arena.scene.GetPowerUpCount(); ++i)
        addParts(arena.scene.GetPowerUp(i));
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
    if (seconds > 0.0 && g_FrameSeconds[width] > 0.0)
        state.counters["frame_over_bare"] = g_FrameSeconds[width] / seconds;
}
BENCHMARK(BM_ArenaReference)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
