// The particle framework's cost per frame and per start.
//
// Frame: update plus drawing of 1850 star cards and 50 beams through the
// particle shader on a recording null device (the CPU side: simulation,
// draw order, vertex and index writing, state calls), against copying the
// same vertex and index bytes with memcpy into the locked buffers. 2000
// cards and 50 beams would pass the shader's 4000 triangles a frame, so the
// card count is cut to fit. Counter "runs": draw calls per frame.
//
// Pools: starting and releasing 1000 systems from a pool (no allocation:
// list relinks only) against pushing and popping 1000 pointers on a
// std::vector that keeps its capacity.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Gimbrel/OrientedBox.h"
#include "Particle/ParticleSystem.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/ParticleShader.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/TextureManager.h"
#include "Root/FileManager.h"

namespace
{

const int kStars = 1850;
const int kBeams = 50;
const int kPoolSystems = 1000;

const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="stars" Class="FallingStars" ParticleCount="1850" Texture="star.tga"/>
  <Type Name="beam" Class="Beam" SystemLifetime="1000000" Texture="beam.tga"/>
</ParticleTypes>
)";

// A game folder with the benchmark's types, the device and the managers.
struct World
{
    World()
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quill_bench_particle";
        std::filesystem::create_directories(folder / "game");
        std::ofstream(folder / "game" / "particletypes.xml", std::ios::binary) << kTypes;
        std::ofstream(folder / "game" / "textures.xml", std::ios::binary) << "<Textures/>";
        std::filesystem::current_path(folder);
        RenderState::Init(&device);
        RenderState::Reset();
        files = new AFileManager();
        textures = new ATextureManager();
        manager = new AParticleSystemManager();
        manager->SeedRandom(7);
        shader.OnRenderStart(nullptr);
        frustum.SetBox(D3DXVECTOR3(0.0f, -60.0f, 0.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f),
                       200.0f, 200.0f, 0.0f, 400.0f);
        device.recording = false;
    }
    ~World()
    {
        shader.OnRenderStop(nullptr);
        delete manager;
        delete textures;
        delete files;
        RenderState::Reset();
        RenderState::Init(nullptr);
    }

    Gfx::RecordingDevice device;
    AParticleShader shader;
    ARenderFrustum frustum;
    AFileManager* files = nullptr;
    ATextureManager* textures = nullptr;
    AParticleSystemManager* manager = nullptr;
};

void StartScene(World& world)
{
    const int stars = world.manager->FindType("stars"), beams = world.manager->FindType("beam");
    world.manager->GetType(stars)->AddToPool(1);
    world.manager->GetType(beams)->AddToPool(kBeams);
    AOrientedBox box;
    box.SetFromBoundingBox(ABoundingBox(D3DXVECTOR3(-20.0f, -1.0f, -20.0f), D3DXVECTOR3(20.0f, 1.0f, 20.0f)));
    AParticleSystemCreateData volume;
    volume.SetOrientedBox(box);
    world.manager->CreateSystem(stars, &volume);
    for (int i = 0; i < kBeams; ++i)
    {
        AParticleSystemCreateData data;
        data.SetPosition(D3DXVECTOR3(-15.0f, float(i) * 0.5f, float(i) - 25.0f));
        data.SetTarget(D3DXVECTOR3(15.0f, float(i) * 0.5f, float(i) - 25.0f));
        world.manager->CreateSystem(beams, &data);
    }
}

void BM_ParticleFrame(benchmark::State& state)
{
    World world;
    StartScene(world);
    ARenderSceneEvent event(&world.frustum, nullptr, RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE, nullptr);
    int triangles = 0, runs = 0;
    for (auto _ : state)
    {
        world.manager->Run(0.016f);
        world.shader.Update(0.016f);
        SendRenderSceneEvent(&event);
        triangles = world.shader.GetQueuedTriangles();
        world.shader.Render(&event);
        runs = world.shader.GetLastDrawCount();
    }
    state.counters["triangles"] = triangles;
    state.counters["runs"] = runs;
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond);

void BM_ParticleFrameBareCopy(benchmark::State& state)
{
    World world;
    const int vertices = kStars * 4 + kBeams * 6, indices = kStars * 6 + kBeams * 12;
    std::vector<AParticleVertex> sourceVertices(size_t(vertices), AParticleVertex{1.0f, 2.0f, 3.0f, 0xFFFFFFFFu, 0.5f, 0.5f});
    std::vector<uint16_t> sourceIndices(size_t(indices), 1);
    for (auto _ : state)
    {
        world.shader.Update(0.016f);
        std::memcpy(const_cast<AParticleVertex*>(world.shader.GetLockedVertices()), sourceVertices.data(),
                    sourceVertices.size() * sizeof(AParticleVertex));
        std::memcpy(const_cast<uint16_t*>(world.shader.GetLockedIndices()), sourceIndices.data(),
                    sourceIndices.size() * sizeof(uint16_t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ParticleFrameBareCopy)->Unit(benchmark::kMicrosecond);

void BM_PoolStartRelease(benchmark::State& state)
{
    World world;
    const int beams = world.manager->FindType("beam");
    world.manager->GetType(beams)->AddToPool(kPoolSystems);
    std::vector<AParticleSystem*> started;
    started.reserve(kPoolSystems);
    AParticleSystemCreateData data;
    for (auto _ : state)
    {
        for (int i = 0; i < kPoolSystems; ++i)
            started.push_back(world.manager->CreateSystem(beams, &data));
        for (AParticleSystem* system : started)
            system->Release();
        started.clear();
    }
}
BENCHMARK(BM_PoolStartRelease)->Unit(benchmark::kMicrosecond);

void BM_PoolBareVector(benchmark::State& state)
{
    std::vector<void*> pointers;
    pointers.reserve(kPoolSystems);
    int dummy = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kPoolSystems; ++i)
            pointers.push_back(&dummy);
        benchmark::DoNotOptimize(pointers.data());
        while (!pointers.empty())
            pointers.pop_back();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PoolBareVector)->Unit(benchmark::kMicrosecond);

} // namespace
