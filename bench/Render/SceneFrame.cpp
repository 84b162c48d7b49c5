// Scene frames at 800 x 600 on the software rasteriser (run under Xvfb):
// 200 test cars (a body and four wheels each, at the LODs their distances
// give) through the mesh shader, and a 20 x 15 grid of welded level pieces,
// each against GlSceneReference drawing the same triangles with bare GL.
// The device benchmarks run before their references, which report the
// ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Mesh/Strip.h"
#include "Render/Effect.h"
#include "Render/MeshShader.h"
#include "Render/ModelInstance.h"
#include "Render/ModelLoader.h"
#include "Render/ModelManager.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Render/Texture.h"
#include "Render/WeldedShader.h"
#include "RenderSession.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "State/CameraManager.h"
#include "bench/Baselines/Graphics/GlSceneReference.h"
#include "tools/scene/SceneLevel.h"
#include "tools/scene/SceneUnit.h"

namespace
{

using RenderBench::MainWindow;
using RenderBench::SecondsPerFrame;
using RenderBench::Session;
using RenderBench::StartSession;

constexpr int kWidth = 800, kHeight = 600;
constexpr uint32_t kClear = 0xFF282828;

// The single state pushed on the scene's state stack. It reports the scene as visible for as long
// as frames are drawn.
class SceneState : public AGameState
{
public:
    bool IsSceneVisible() override { return true; }
};

// A session showing the scene without the sky, with the model manager.
struct Scene
{
    explicit Scene(Session& session) : render(session.Render())
    {
        // The mode is 2 just while the state manager is constructed. It is back at 0 before the
        // state, the camera manager and the other managers are created.
        g_NetworkedCreationMode = 2;
        states = std::make_unique<AGameStateManager>();
        g_NetworkedCreationMode = 0;
        states->PushState(new SceneState());
        cameras = std::make_unique<ACameraManager>();
        cameras->GetActiveCamera()->SetPlanes(1.0f, 2000.0f);
        render->CreateRenderObjects();
        // The walk needs the render objects created above. The sky shader is matched by its class
        // name, so after a rename nothing would match and the sky would be drawn without an error.
        for (AShader* s = render->GetShaders().GetFirst(); s; s = render->GetShaders().GetNext(s))
            if (std::strcmp(s->GetClassInfo()->GetName(), "ASkyShader") == 0)
                s->SetEnabled(false);
        effects = std::make_unique<AEffectManager>();
        models = std::make_unique<AModelManager>();
    }
    ~Scene()
    {
        // Cars and level pieces are built from the model manager's models, so they go before it;
        // the managers then follow in reverse order of creation. The session is declared ahead of
        // the scene in each benchmark and therefore outlives all of this.
        cars.clear();
        level.Clear();
        models.reset();
        effects.reset();
        cameras.reset();
        states.reset();
    }

    void Look(const D3DXVECTOR3& eye, D3DXVECTOR3 direction)
    {
        // The direction is a by-value copy, so callers can pass a vector of any length except
        // zero: (0, 1, -0.6) becomes about (0, 0.86, -0.51).
        D3DXVec3Normalize(&direction, &direction);
        cameras->GetActiveCamera()->SetLookDirection(eye, direction);
    }
    void Matrices(float view[16], float projection[16]) const
    {
        D3DXMATRIX v, p;
        // The view matrix is the inverse of the camera's world matrix. The rigid inverse holds
        // just for rotation and translation, so a scaled camera matrix would give a wrong view.
        D3DXMatrixInverseRigid(&v, &GetCurrentCamera()->GetMatrix());
        render->GetProjectionMatrix(&p);
        std::memcpy(view, &v, sizeof(v));
        std::memcpy(projection, &p, sizeof(p));
    }

    ARenderManager* render;
    std::unique_ptr<AGameStateManager> states;
    std::unique_ptr<ACameraManager> cameras;
    std::unique_ptr<AEffectManager> effects;
    std::unique_ptr<AModelManager> models;
    std::vector<std::unique_ptr<ASceneVehicle>> cars;
    ASceneLevel level;
};

// The scene's frames as often as the state asks; seconds per frame.
double RunFrames(benchmark::State& state, Scene& scene)
{
    // A separate clock runs around the loop because the reference benchmark later needs the
    // seconds per frame as a plain number.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // The step is a fixed 16 ms and not the measured time, so the shaders advance equally per
        // frame however slow the machine is.
        scene.render->UpdateShaders(0.016f);
        scene.render->RenderFrame();
    }
    return SecondsPerFrame(start, state);
}

// The reference's frames from the scene's camera; the ratio to the device's
// seconds per frame.
void RunReference(benchmark::State& state, Scene& scene, Platform::GlSceneReference& reference,
                  double deviceSeconds)
{
    // Build comes after the callers have added all their triangles. If it fails, the benchmark is
    // marked as skipped and no ratio is reported.
    if (!reference.Build())
    {
        state.SkipWithError("reference buffers failed");
        return;
    }
    float view[16], projection[16];
    // The matrices are read once, ahead of the timing, which is enough because the camera does not
    // move during the loop.
    scene.Matrices(view, projection);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        reference.Draw(kWidth, kHeight, view, projection, kClear);
        // The swap is inside the timed loop, so the reference's seconds per frame include
        // presenting the picture.
        MainWindow()->Swap();
    }
    const double seconds = SecondsPerFrame(start, state);
    state.counters["draws_per_frame"] = double(reference.GetDrawCalls());
    state.counters["triangles"] = double(reference.GetTriangleCount());
    // The device time is still 0 when its benchmark was filtered out or skipped, and the ratio is
    // then left out. A device frame of 6 ms against a bare one of 4 ms gives 1.5.
    if (seconds > 0.0 && deviceSeconds > 0.0)
        state.counters["frame_over_bare"] = deviceSeconds / seconds;
}

// The reference's texture of a texture name: a plain 8 x 8 picture.
int ReferenceTexture(Platform::GlSceneReference& reference, std::map<std::string, int>& textures,
                     const char* name)
{
    // Each name gets one texture, so subsets sharing a name also share its number. An empty name,
    // used for subsets without a texture, is a key like the others.
    auto found = textures.find(name);
    if (found != textures.end())
        return found->second;
    std::vector<uint32_t> pixels(64, 0xFFD0D0D0u);
    const int number = reference.AddTexture(pixels.data(), 8, 8);
    textures[name] = number;
    return number;
}

void AddVertex(std::vector<Platform::GlSceneReference::Vertex>& out, const AWeldedVertex& v)
{
    out.push_back({v.m_Position.x, v.m_Position.y, v.m_Position.z, v.m_Normal.x, v.m_Normal.y, v.m_Normal.z, v.m_U,
                   v.m_V});
}

// --- 200 cars -------------------------------------------------------------------

constexpr int kCarColumns = 20, kCarRows = 10;
// Carries the device benchmark's result to the reference. The library may call a benchmark several
// times while it settles the iteration count, and the last call's value stays.
double g_CarFrameSeconds = 0.0;

void PlaceCars(Scene& scene)
{
    // Columns are 5 units apart from x = -50 to 45, rows 9 units apart from y = 0 to 81. The
    // device and reference benchmarks both place cars and camera through this function, so they
    // show the same view.
    for (int j = 0; j < kCarRows; ++j)
        for (int i = 0; i < kCarColumns; ++i)
        {
            scene.cars.push_back(std::make_unique<ASceneVehicle>(scene.models->GetModel("testcar", 0),
                                                                 scene.models->GetModel("testwheel", 0),
                                                                 ASceneVehicle::kTestCarWheels));
            scene.cars.back()->SetPlacement(
                ScenePlacement(D3DXVECTOR3(float(i - kCarColumns / 2) * 5.0f, float(j) * 9.0f, 0.0f)));
        }
    scene.Look(D3DXVECTOR3(0.0f, -28.0f, 24.0f), D3DXVECTOR3(0.0f, 1.0f, -0.6f));
}

void BM_TwoHundredCarsFrame(benchmark::State& state)
{
    auto session = StartSession(state, kWidth, kHeight);
    if (!session)
        return;
    Scene scene(*session);
    PlaceCars(scene);
    // One pass queued by hand: the batches, draws and queueing time.
    scene.render->GetFrustum()->UpdateFromCamera();
    double queueSeconds = 0.0;
    int batches = 0, draws = 0;
    constexpr int kProbes = 50;
    for (int probe = 0; probe < kProbes; ++probe)
    {
        // The event is built anew for each probe, outside the timed span, so the clock covers the
        // sending alone.
        ARenderSceneEvent event(scene.render->GetFrustum(), nullptr, RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE,
                                scene.render->GetMainSceneRenderer());
        const auto start = std::chrono::steady_clock::now();
        SendRenderSceneEvent(&event);
        queueSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The counts must be read before the queue is cleared. They are overwritten by each probe,
        // so the counters show the last one, while the time is summed over all 50.
        batches = g_pMeshShader->GetBatchCount();
        draws = 0;
        for (int b = 0; b < batches; ++b)
            draws += g_pMeshShader->GetBatchDrawCount(b);
        // Without this the next probe would queue on top of this one, and the first timed frame
        // would start with leftovers.
        g_pMeshShader->ClearQueue();
    }
    g_CarFrameSeconds = RunFrames(state, scene);
    state.counters["batches_per_frame"] = double(batches);
    state.counters["draws_per_frame"] = double(draws);
    // The sum is averaged over the probes and turned into microseconds: 0.005 s over 50 probes
    // gives 100.
    state.counters["queue_us"] = queueSeconds / kProbes * 1e6;
}
BENCHMARK(BM_TwoHundredCarsFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The triangles of each subset of a model file, model space.
std::vector<std::pair<std::string, std::vector<AWeldedVertex>>> SubsetTriangles(const char* name)
{
    std::vector<std::pair<std::string, std::vector<AWeldedVertex>>> out;
    AModelLoader loader;
    // The steps depend on each other and stop at the first failure. The caller then gets an empty
    // list, and that model file adds nothing to the reference.
    if (!loader.Load(name, AModelLoader::FLAG_MATERIAL_NAMES) || !loader.Optimize() || !loader.ReadAttributeTable())
        return out;
    for (int r = 0; r < loader.GetAttributeRangeCount(); ++r)
    {
        const int attribute = int(loader.GetAttributeRange(r).attribId);
        uint8_t* vertices = nullptr;
        uint16_t* indices = nullptr;
        int vertexCount = 0, indexCount = 0;
        // On success the two arrays belong to this function, which deletes them at the end of the
        // loop body. A subset without a strip is passed over.
        if (!loader.GetSubsetStrip(attribute, AMeshShader::VERTEX_FORMAT, AMeshShader::VERTEX_STRIDE, &vertices,
                                   &vertexCount, &indices, &indexCount))
            continue;
        // The 16-bit indices are widened to 32 bits because StripTriangles takes them that way.
        // What it returns is walked as a plain list, so shared vertices are repeated in the
        // result.
        const std::vector<uint32_t> strip(indices, indices + indexCount);
        const std::vector<uint32_t> triangles = Mesh::StripTriangles(strip.data(), strip.size());
        std::vector<AWeldedVertex> list;
        for (uint32_t i : triangles)
        {
            AWeldedVertex v;
            // Vertex i starts i strides into the byte array. The copy is valid as long as the mesh
            // shader's vertex format has the same layout as AWeldedVertex.
            std::memcpy(&v, vertices + size_t(i) * AMeshShader::VERTEX_STRIDE, sizeof(v));
            list.push_back(v);
        }
        ATexture* texture = loader.GetTexture(attribute);
        // The name is stored as a string of its own, so it remains usable after the loader is
        // released below.
        out.push_back({texture ? texture->GetName() : "", std::move(list)});
        delete[] vertices;
        delete[] indices;
    }
    loader.Release();
    return out;
}

void BM_TwoHundredCarsReference(benchmark::State& state)
{
    auto session = StartSession(state, kWidth, kHeight);
    if (!session)
        return;
    Scene scene(*session);
    PlaceCars(scene);
    scene.render->UpdateShaders(0.016f);
    scene.render->RenderFrame(); // the LOD each part draws
    Platform::GlSceneReference reference;
    std::map<std::string, int> textures;
    // Triangles are kept per LOD name, so a file shared by many cars is loaded once. A file that
    // failed to load is kept as an empty list and not tried again.
    std::map<std::string, std::vector<std::pair<std::string, std::vector<AWeldedVertex>>>> files;
    std::vector<Platform::GlSceneReference::Vertex> placed;
    for (const auto& car : scene.cars)
        for (int p = 0; p < car->GetPartCount(); ++p)
        {
            const AModelInstance& part = car->GetPart(p);
            // The LOD is known from the frame rendered above. A negative number gives no LOD to
            // look up, so the part is left out of the reference.
            const int lod = part.GetLastLod(0);
            if (lod < 0)
                continue;
            const std::string name = part.GetModel()->GetLod(lod).m_Name;
            if (!files.count(name))
                files[name] = SubsetTriangles(name.c_str());
            for (const auto& [textureName, triangles] : files[name])
            {
                placed.clear();
                // The vertex is taken by value on purpose: the kept triangles stay in model space
                // and can be placed again for the next car with the same LOD.
                for (AWeldedVertex v : triangles)
                {
                    // Positions take the whole transform including the translation, while normals
                    // are turned without it.
                    D3DXVec3TransformCoord(&v.m_Position, &v.m_Position, &part.m_Transform);
                    D3DXVec3TransformNormal(&v.m_Normal, &v.m_Normal, &part.m_Transform);
                    AddVertex(placed, v);
                }
                reference.AddTriangles(ReferenceTexture(reference, textures, textureName.c_str()), placed.data(),
                                       placed.size());
            }
        }
    RunReference(state, scene, reference, g_CarFrameSeconds);
}
BENCHMARK(BM_TwoHundredCarsReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- welded grid ---------------------------------------------------------------

double g_GridFrameSeconds = 0.0;

void PlaceGrid(Scene& scene)
{
    // Pieces are 4 units apart, from x = -40 to 36 and y = 0 to 56, which makes 300. Both grid
    // benchmarks use this placement and camera.
    for (int j = 0; j < 15; ++j)
        for (int i = 0; i < 20; ++i)
            scene.level.AddPiece(*scene.models, "weld_floor",
                                 ScenePlacement(D3DXVECTOR3(4.0f * float(i - 10), 4.0f * float(j), 0.0f)));
    scene.Look(D3DXVECTOR3(0.0f, -30.0f, 40.0f), D3DXVECTOR3(0.0f, 1.0f, -0.9f));
}

void BM_WeldedGridFrame(benchmark::State& state)
{
    auto session = StartSession(state, kWidth, kHeight);
    if (!session)
        return;
    Scene scene(*session);
    PlaceGrid(scene);
    g_GridFrameSeconds = RunFrames(state, scene);
    // These are read after the loop, so the draw count is that of the last frame drawn. Without a
    // welded shader both counters are 0.
    state.counters["draws_per_frame"] = double(g_pWeldedShader ? g_pWeldedShader->GetLastDrawCount() : 0);
    state.counters["batches"] = double(g_pWeldedShader ? g_pWeldedShader->GetBatchCount() : 0);
}
BENCHMARK(BM_WeldedGridFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WeldedGridReference(benchmark::State& state)
{
    auto session = StartSession(state, kWidth, kHeight);
    if (!session)
        return;
    Scene scene(*session);
    PlaceGrid(scene);
    scene.render->UpdateShaders(0.016f);
    Platform::GlSceneReference reference;
    std::map<std::string, int> textures;
    // The batches' own world-space triangles.
    for (int b = 0; b < g_pWeldedShader->GetBatchCount(); ++b)
    {
        AWeldedBatch* batch = g_pWeldedShader->GetBatch(b);
        uint8_t* vertexData = nullptr;
        uint8_t* indexData = nullptr;
        // A batch whose vertex buffer cannot be locked is left out, and its triangles are then
        // missing from the reference's count as well.
        if (batch->GetVertexBuffer()->Lock(0, 0, &vertexData, 0) != Gfx::Ok)
            continue;
        batch->GetIndexBuffer()->Lock(0, 0, &indexData, 0);
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(indexData);
        // The used index count is taken and not the buffer's size, so an unfilled tail does not
        // turn into triangles.
        const std::vector<uint32_t> strip(indices, indices + batch->GetUsedIndices());
        std::vector<Platform::GlSceneReference::Vertex> placed;
        for (uint32_t i : Mesh::StripTriangles(strip.data(), strip.size()))
            AddVertex(placed, reinterpret_cast<const AWeldedVertex*>(vertexData)[i]);
        // The vertices have been copied into the placed list by now. The locked pointers must not
        // be used past this point.
        batch->GetIndexBuffer()->Unlock();
        batch->GetVertexBuffer()->Unlock();
        ATexture* texture = batch->GetMaterial().GetTexture(0);
        reference.AddTriangles(ReferenceTexture(reference, textures, texture ? texture->GetName() : ""),
                               placed.data(), placed.size());
    }
    RunReference(state, scene, reference, g_GridFrameSeconds);
}
BENCHMARK(BM_WeldedGridReference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
