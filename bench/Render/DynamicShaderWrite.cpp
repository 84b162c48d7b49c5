// The dynamic shader writing 500 small instances (24 vertices, 36 indices
// each) into its buffers per frame on the recording device, against a plain
// copy of the same vertex and index bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Gimbrel/Geometry.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/DynamicShader.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/TextureEffect.h"

namespace
{

// Times two ways of moving the same amount of geometry. Both benchmarks build the same fixture,
// which binds the render state to a device, starts the shader and prepares one shared model with a
// transform per instance. One queues every instance and renders on each iteration, while the other
// copies the model's arrays into preallocated vectors. Equal byte counts make the two throughputs
// comparable.
constexpr int kInstances = 500;

struct Crates
{
    Crates()
    {
        device.recording = false;
        RenderState::Init(&device);
        RenderState::Reset();
        shader.OnRenderStart(nullptr);
        model.m_Vertices.resize(24);
        for (size_t i = 0; i < model.m_Vertices.size(); ++i)
            model.m_Vertices[i] = {float(i), 1.0f, 2.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f};
        model.m_Indices.resize(36);
        // Indices run 0 to 23 and then 0 to 11, so each one names an existing vertex.
        for (size_t i = 0; i < model.m_Indices.size(); ++i)
            model.m_Indices[i] = uint16_t(i % 24);
        // Reach full size before any address is taken; growing the vector later would invalidate
        // the pointers given to the instances.
        transforms.assign(kInstances, g_IdentityMatrix);
        for (int i = 0; i < kInstances; ++i)
        {
            transforms[size_t(i)]._41 = float(i);
            instances.emplace_back(&model, &transforms[size_t(i)]);
        }
    }
    ~Crates()
    {
        // Destroy the instances before the shader is stopped, and detach the device last, before
        // the member itself goes away.
        instances.clear();
        shader.OnRenderStop(nullptr);
        RenderState::Reset();
        RenderState::Init(nullptr);
    }

    Gfx::RecordingDevice device;
    AModelTextureEffectPool pool;
    ADynamicShader shader;
    ADynamicShaderModel model;
    std::vector<D3DXMATRIX> transforms;
    std::vector<ADynamicShaderModelInstance> instances;
};

void BM_DynamicShaderFrame(benchmark::State& state)
{
    Crates crates;
    ARenderItem item;
    for (auto _ : state)
    {
        ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
        for (ADynamicShaderModelInstance& instance : crates.instances)
            crates.shader.AddInstance(&instance, item);
        crates.shader.Render(&event);
    }
    // One instance is 24 * 32 + 36 * 2 = 840 bytes, so an iteration counts 420,000.
    state.SetBytesProcessed(int64_t(state.iterations()) * kInstances * (24 * 32 + 36 * 2));
}
BENCHMARK(BM_DynamicShaderFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainCopy(benchmark::State& state)
{
    Crates crates;
    std::vector<ADynamicVertex> vertices(size_t(kInstances) * 24);
    std::vector<uint16_t> indices(size_t(kInstances) * 36);
    for (auto _ : state)
    {
        for (int i = 0; i < kInstances; ++i)
        {
            std::memcpy(&vertices[size_t(i) * 24], crates.model.m_Vertices.data(), 24 * sizeof(ADynamicVertex));
            std::memcpy(&indices[size_t(i) * 36], crates.model.m_Indices.data(), 36 * sizeof(uint16_t));
        }
        // Without these the compiler could drop copies whose results are never read.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kInstances * (24 * 32 + 36 * 2));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
