// The particle kinds' cost per frame.
//
// Frame: 50 explosions (16 sprites each at scale 1), a smoke trail of 200
// live segments and 4 mesh exploders (a 300-triangle strip each, 250
// triangles in 63 fragments at full density): one update of the particle
// manager, the scene pass and the particle and dynamic shaders filling their
// buffers on a recording null device. The update runs with dt 0 so every
// iteration does the same work in the same place. Baseline: the particle
// shader's AddQuad alone writing as many quads as the sprites and segments
// take triangles (two per quad). Counters: "triangles" of the particle
// shader and of the exploders (both faces) per frame.
//
// Update: the manager's update of the same scene alone (ms per update).
//
// Exploder geometry: the four exploders' callbacks writing their fragments
// into plain arrays, against a memcpy of the same vertex and index bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Particle/ParticleMeshExploder.h"
#include "Particle/ParticleSmokeTrail.h"
#include "Particle/ParticleSystem.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Physics/CollisionModelManager.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/DynamicShader.h"
#include "Render/ModelInstance.h"
#include "Render/ModelManager.h"
#include "Render/ParticleShader.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/TextureManager.h"
#include "Root/FileManager.h"
#include "tests/Source/Particle/MeshText.h"

namespace
{

// Start lays the explosions out in rows of ten, so 50 of them make five rows. Each count is also
// the size its pool is filled to.
const int kExplosions = 50;
const int kSegments = 200;
const int kExploders = 4;

// The Class values decide which C++ type a created system has, and Start casts to those types
// unchecked. ParticleCount of the smoke trail equals kSegments; change the two together.
const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="explosion" Class="Explosion" ParticleCount="24" SystemLifetime="1000000"/>
  <Type Name="smoketrail" Class="SmokeTrail" ParticleCount="200"/>
  <Type Name="meshexploder" Class="MeshExploder" SystemLifetime="1000000"/>
</ParticleTypes>
)";

// One scene shared by the benchmarks below, each building its own outside the timed loop.
// RenderState is given the address of the device member, so a Scene has to stay where it was built
// until its destructor has run.
struct Scene
{
    Scene()
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quill_bench_particle_kinds";
        std::filesystem::create_directories(folder / "game");
        std::filesystem::create_directories(folder / "art");
        // Each temporary stream closes at the end of its statement, so the files are complete on
        // disk before the managers are built further down.
        std::ofstream(folder / "game" / "particletypes.xml", std::ios::binary) << kTypes;
        std::ofstream(folder / "game" / "textures.xml", std::ios::binary) << "<Textures/>";
        std::ofstream(folder / "art" / "strip.x", std::ios::binary) << ParticleTest::StripX(300);
        std::filesystem::current_path(folder);
        RenderState::Init(&device);
        RenderState::Reset();
        files = std::make_unique<AFileManager>();
        textures = std::make_unique<ATextureManager>();
        dynamic = std::make_unique<ADynamicShader>();
        dynamic->OnRenderStart(nullptr);
        collision = std::make_unique<ACollisionModelManager>();
        manager = std::make_unique<AParticleSystemManager>();
        // A fixed seed makes the random draws repeat from run to run, which keeps the times
        // comparable.
        manager->SeedRandom(7);
        particles.OnRenderStart(nullptr);
        // The view starts at y = -100 and looks along +y. Start places the explosions at y 0, the
        // trail at 10 and the exploders at 20, so they lie in front of it.
        frustum.SetBox(D3DXVECTOR3(0.0f, -100.0f, 0.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f),
                       D3DXVECTOR3(0.0f, 0.0f, 1.0f), 300.0f, 300.0f, 0.0f, 600.0f);
        device.recording = false;
        Start();
    }
    // The explicit order matters. Exploders were handed raw instance pointers and instances raw
    // model pointers, so the manager goes first, then the instances, then the models. Left to the
    // members' own reverse order, the instances would die before the manager.
    ~Scene()
    {
        manager.reset();
        instances.clear();
        models.clear();
        collision.reset();
        particles.OnRenderStop(nullptr);
        dynamic->OnRenderStop(nullptr);
        dynamic.reset();
        textures.reset();
        files.reset();
        RenderState::Reset();
        // The device is a member and dies after this body, so RenderState has to let go of its
        // address here.
        RenderState::Init(nullptr);
    }

    void Start()
    {
        const int explosion = manager->FindType("explosion"), trail = manager->FindType("smoketrail"),
                  exploder = manager->FindType("meshexploder");
        // The pools are filled to the exact number of systems created below, before the first one
        // is asked for.
        manager->GetType(explosion)->AddToPool(kExplosions);
        manager->GetType(trail)->AddToPool(1);
        manager->GetType(exploder)->AddToPool(kExploders);
        for (int i = 0; i < kExplosions; ++i)
        {
            AParticleSystemCreateData data;
            // A grid in the xz plane with a spacing of 20: i = 0 lands at (-90, 0, -40) and i =
            // 49, column 9 of row 4, at (90, 0, 40).
            data.SetPosition(D3DXVECTOR3(float(i % 10) * 20.0f - 90.0f, 0.0f, float(i / 10) * 20.0f - 40.0f));
            data.SetDirection(D3DXVECTOR3(0.0f, 0.0f, 1.0f));
            manager->CreateSystem(explosion, &data);
        }
        smoke = static_cast<AParticleSystemSmokeTrail*>(manager->CreateSystemDefault(trail));
        // Consecutive segments share their x borders: the first covers x -100 to -99 and the last
        // 99 to 100, which makes one unbroken trail of 200 units.
        for (int i = 0; i < kSegments; ++i)
            smoke->AddSegment(D3DXVECTOR3(float(i) - 100.0f, 10.0f, 0.0f), D3DXVECTOR3(float(i) - 99.0f, 10.0f, 2.0f),
                              1.0e6f, 0.5f, 0xC8808080u);
        for (int i = 0; i < kExploders; ++i)
        {
            auto model = std::make_unique<AModel>();
            model->SetName("strip");
            model->AddLod("strip", "ADynamicShader", -1.0f);
            auto instance = std::make_unique<AModelInstance>();
            D3DXMATRIX place;
            // The four strips are placed at x = -150, -75, 0 and 75.
            D3DXMatrixTranslation(&place, -150.0f + 75.0f * float(i), 20.0f, 0.0f);
            instance->CreateDefault(model.get(), place);
            AParticleSystemCreateData data;
            data.SetModelInstance(instance.get());
            data.SetDirection(D3DXVECTOR3(0.0f, 0.0f, 10.0f));
            exploders.push_back(static_cast<AParticleSystemMeshExploder*>(manager->CreateSystem(exploder, &data)));
            // The model and the instance are kept because the calls above took raw pointers to
            // them. Moving a unique_ptr leaves the object at its address, so those pointers stay
            // valid even when the vectors grow.
            models.push_back(std::move(model));
            instances.push_back(std::move(instance));
        }
    }

    // Sums the fragments and doubles them, since each triangle is drawn with both faces. Four
    // exploders with 250 triangles each give 4 * 2 * 250 = 2000.
    int ExploderTriangles() const
    {
        int triangles = 0;
        for (const AParticleSystemMeshExploder* e : exploders)
            for (int i = 0; i < e->GetFragmentCount(); ++i)
                triangles += 2 * e->GetFragment(i).m_TriangleCount;
        return triangles;
    }

    // Declared first and so destroyed last, after the members that were set up while it was the
    // active device.
    Gfx::RecordingDevice device;
    AParticleShader particles;
    ARenderFrustum frustum;
    std::unique_ptr<AFileManager> files;
    std::unique_ptr<ATextureManager> textures;
    std::unique_ptr<ADynamicShader> dynamic;
    std::unique_ptr<ACollisionModelManager> collision;
    std::unique_ptr<AParticleSystemManager> manager;
    std::vector<std::unique_ptr<AModel>> models;
    std::vector<std::unique_ptr<AModelInstance>> instances;
    // This pointer and the exploders below are not owned: the systems came from the manager and
    // must not be used after it is reset.
    AParticleSystemSmokeTrail* smoke = nullptr;
    std::vector<AParticleSystemMeshExploder*> exploders;
};

// Plays a whole frame in the order it needs: simulate, let both shaders begin their frame, send
// the scene event that makes the systems queue their geometry, then render.
void BM_KindsFrame(benchmark::State& state)
{
    Scene scene;
    ARenderSceneEvent event(&scene.frustum, nullptr, RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE, nullptr);
    int triangles = 0;
    for (auto _ : state)
    {
        scene.manager->Run(0.0f);
        scene.particles.Update(0.0f);
        scene.dynamic->Update(0.0f);
        SendRenderSceneEvent(&event);
        // Read after the scene event has filled the queue and before Render uses it. The value is
        // overwritten each time, so the counter shows one frame and not a sum.
        triangles = scene.particles.GetQueuedTriangles();
        scene.particles.Render(&event);
        scene.dynamic->Render(&event);
    }
    state.counters["triangles"] = triangles;
    state.counters["exploder_triangles"] = scene.ExploderTriangles();
}
BENCHMARK(BM_KindsFrame)->Unit(benchmark::kMicrosecond);

void BM_KindsFrameBareAddQuad(benchmark::State& state)
{
    Scene scene;
    ARenderSceneEvent event(&scene.frustum, nullptr, RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE, nullptr);
    // One update first: it gives the trail its bounds.
    scene.manager->Run(0.0f);
    SendRenderSceneEvent(&event);
    // The real scene is queued once, untimed, to learn how much the baseline has to write: 2000
    // queued triangles, for instance, become 1000 AddQuad calls.
    const int quads = scene.particles.GetQueuedTriangles() / 2;
    const D3DXVECTOR3 c(1.0f, 2.0f, 3.0f), a(1.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 1.0f);
    const D3DXVECTOR2 t(0.5f, 0.5f), du(0.25f, 0.0f), dv(0.0f, 0.25f);
    for (auto _ : state)
    {
        // Begins a new shader frame in every iteration. Without it the quads would pile up from
        // one iteration to the next and run into the shader's triangle limit.
        scene.particles.Update(0.0f);
        scene.particles.SetTexture(nullptr);
        for (int i = 0; i < quads; ++i)
            scene.particles.AddQuad(c, a, b, t, du, dv, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = 2 * quads;
}
BENCHMARK(BM_KindsFrameBareAddQuad)->Unit(benchmark::kMicrosecond);

// With no shader and no scene event in the loop, the gap between this time and BM_KindsFrame is
// what drawing costs.
void BM_KindsUpdate(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        scene.manager->Run(0.0f);
}
BENCHMARK(BM_KindsUpdate)->Unit(benchmark::kMicrosecond);

// Output buffers of the dynamic shader's size.
struct Buffers
{
    std::vector<ADynamicVertex> vertices = std::vector<ADynamicVertex>(ADynamicShader::VERTEX_CAPACITY);
    std::vector<uint16_t> indices = std::vector<uint16_t>(ADynamicShader::INDEX_CAPACITY);
    uint32_t vertexCount = 0, indexCount = 0;
    // The result points into this object, counts included, so the Buffers must outlive it and its
    // vectors must not be resized. Callbacks advance the counts in place through the pointers.
    ADynamicShaderOutput Output()
    {
        return {nullptr, vertices.data(), indices.data(), &vertexCount, &indexCount, nullptr, 0, 0,
                ADynamicShader::VERTEX_CAPACITY, ADynamicShader::INDEX_CAPACITY};
    }
};

void BM_ExploderGeometry(benchmark::State& state)
{
    Scene scene;
    Buffers out;
    ADynamicShaderOutput output = out.Output();
    for (auto _ : state)
    {
        // Reset once per iteration and not per exploder: the four callbacks append one after
        // another, and the next iteration starts again at the front of the arrays.
        out.vertexCount = out.indexCount = 0;
        for (AParticleSystemMeshExploder* e : scene.exploders)
            e->GetCallback()->BuildGeometry(&output);
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = out.vertexCount;
    state.counters["indices"] = out.indexCount;
}
BENCHMARK(BM_ExploderGeometry)->Unit(benchmark::kMicrosecond);

void BM_ExploderGeometryBareCopy(benchmark::State& state)
{
    Scene scene;
    Buffers out;
    ADynamicShaderOutput output = out.Output();
    for (AParticleSystemMeshExploder* e : scene.exploders)
        e->GetCallback()->BuildGeometry(&output);
    // Copies just the filled part of the buffers, not their full capacity. As separate vectors
    // they also keep source and destination of the memcpy from overlapping.
    const std::vector<ADynamicVertex> vertices(out.vertices.begin(), out.vertices.begin() + out.vertexCount);
    const std::vector<uint16_t> indices(out.indices.begin(), out.indices.begin() + out.indexCount);
    for (auto _ : state)
    {
        std::memcpy(out.vertices.data(), vertices.data(), vertices.size() * sizeof(ADynamicVertex));
        std::memcpy(out.indices.data(), indices.data(), indices.size() * sizeof(uint16_t));
        benchmark::ClobberMemory();
    }
    // These should equal the counters of BM_ExploderGeometry; if they differ, the two times no
    // longer describe the same number of bytes.
    state.counters["vertices"] = double(vertices.size());
    state.counters["indices"] = double(indices.size());
}
BENCHMARK(BM_ExploderGeometryBareCopy)->Unit(benchmark::kMicrosecond);

} // namespace
