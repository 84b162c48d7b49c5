// The mesh shader on the recording device (not recording): 200 cars of five
// subsets (a body of two materials and four wheels sharing one) queued and
// rendered per frame, against drawing the same subsets directly through the
// render-state cache in one fixed order (world matrix, geometry, one draw each).
#include <benchmark/benchmark.h>

#include <vector>

#include "Gimbrel/Geometry.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/MeshShader.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Render/TextureEffect.h"

namespace
{

// Times two ways of drawing the same 1000 subsets per frame. Garage points the render state at a
// device and prepares three textured subsets plus one matrix for every car part; both benchmarks
// build their own Garage and walk the same car and part loops. The queued path hands all parts to
// the shader and then draws them with one Render call, while the direct path sets material and
// matrix before each draw.
constexpr int kCars = 200;

struct Garage
{
    Garage()
    {
        device.recording = false;
        RenderState::Init(&device);
        RenderState::Reset();
        for (int i = 0; i < 3; ++i)
        {
            Gfx::Texture* t = nullptr;
            device.CreateTexture(4, 4, 1, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &t);
            textures[i].SetD3DTexture(t);
            t->Release();
        }
        std::vector<uint8_t> vertices(size_t(200) * 32, 0);
        std::vector<uint16_t> strip(300);
        // The indices wrap at the vertex count: entry 199 is 199, entry 200 is 0 and entry 299 is
        // 99, so none points past the 200 vertices.
        for (size_t i = 0; i < strip.size(); ++i)
            strip[i] = uint16_t(i % 200);
        for (int s = 0; s < 3; ++s)
        {
            shader.AddGeometry(vertices.data(), 200, strip.data(), int(strip.size()), &subsets[s]);
            subsets[s].m_Material.SetTexture(0, &textures[s]);
        }
        // Part p of car c uses matrix c * 5 + p, so the last, car 199 part 4, is 999. Each gets
        // its own x offset.
        transforms.assign(size_t(kCars) * 5, g_IdentityMatrix);
        for (size_t i = 0; i < transforms.size(); ++i)
            transforms[i]._41 = float(i);
    }
    ~Garage()
    {
        // Runs before the members are destroyed, so the render state lets go of the device while
        // it still exists.
        RenderState::Reset();
        RenderState::Init(nullptr);
    }

    // Body subsets 0 and 1, wheels subset 2.
    const AMeshSubset& SubsetOfPart(int part, int* which) const
    {
        *which = part < 2 ? part : 2;
        return subsets[*which];
    }

    // Declared first and therefore destroyed last, after the textures and the shader.
    Gfx::RecordingDevice device;
    AModelTextureEffectPool pool;
    AMeshShader shader;
    ATexture textures[3] = {ATexture("body.tga"), ATexture("glass.tga"), ATexture("wheel.tga")};
    AMeshSubset subsets[3];
    std::vector<D3DXMATRIX> transforms;
};

void BM_MeshShaderFrame(benchmark::State& state)
{
    Garage garage;
    AModelRenderItem owner;
    for (auto _ : state)
    {
        ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
        for (int car = 0; car < kCars; ++car)
            for (int part = 0; part < 5; ++part)
            {
                int which;
                const AMeshSubset& subset = garage.SubsetOfPart(part, &which);
                ARenderItem item;
                owner.BuildSubsetItem(&item, which, subset.m_Material);
                // The queue receives addresses into garage, which stay valid through Render
                // because transforms is not resized after construction.
                garage.shader.QueueDraw(&subset, &garage.transforms[size_t(car * 5 + part)], item);
            }
        state.counters["batches"] = double(garage.shader.GetBatchCount());
        garage.shader.Render(&event);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCars * 5);
}
BENCHMARK(BM_MeshShaderFrame)->Unit(benchmark::kMicrosecond);

void BM_DirectDraws(benchmark::State& state)
{
    Garage garage;
    for (auto _ : state)
    {
        for (int car = 0; car < kCars; ++car)
            for (int part = 0; part < 5; ++part)
            {
                int which;
                const AMeshSubset& subset = garage.SubsetOfPart(part, &which);
                RenderState::SetMaterial(subset.m_Material, 1);
                RenderState::SetWorldMatrix(garage.transforms[size_t(car * 5 + part)]);
                // A strip of n indices holds n - 2 triangles, so 300 indices make 298.
                RenderState::DrawIndexedPrimitive(Gfx::Prim::TriangleStrip, subset.m_BaseVertex,
                                                  subset.m_VertexCount, subset.m_FirstIndex,
                                                  uint32_t(subset.m_IndexCount) - 2);
            }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCars * 5);
}
BENCHMARK(BM_DirectDraws)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
