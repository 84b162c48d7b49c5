// States requested against states sent per frame through the render-state
// cache, for a frame shaped like the game's: per draw item a material,
// textures, stage operations and blend states, most of them repeating.
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/Graphics/RecordingDevice.h"
#include "Render/Material.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"

namespace
{

void BM_CacheFrame(benchmark::State& state)
{
    Gfx::RecordingDevice device;
    device.recording = false; // count only
    RenderState::Init(&device);
    RenderState::Reset();

    std::vector<ATexture*> textures;
    for (int i = 0; i < 8; ++i)
    {
        Gfx::Texture* t = nullptr;
        device.CreateTexture(4, 4, 1, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &t);
        ATexture* texture = new ATexture("t");
        texture->SetD3DTexture(t);
        t->Release();
        textures.push_back(texture);
    }
    std::vector<AMaterial> materials(8);
    for (int i = 0; i < 8; ++i)
    {
        materials[size_t(i)].SetTexture(0, textures[size_t(i)]);
        materials[size_t(i)].m_D3DMaterial.diffuse.g = float(i) / 8.0f;
    }
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    const int items = int(state.range(0));
    uint64_t requested = 0;
    device.ResetStats();
    for (auto _ : state)
    {
        RenderState::SetDefaultStates(false);
        requested += 19;
        for (int i = 0; i < items; ++i)
        {
            // Items are grouped by material, as the shaders sort them.
            const AMaterial& m = materials[size_t(i * 8 / items)];
            RenderState::SetMaterial(m, 1);
            RenderState::SetLighting(true);
            RenderState::SetRenderState(Gfx::RS::AlphaBlendEnable, (i & 15) == 15);
            RenderState::SetRenderState(Gfx::RS::SrcBlend, Gfx::Blend::One);
            RenderState::SetRenderState(Gfx::RS::DestBlend, Gfx::Blend::Zero);
            RenderState::SetColourOp(0, Gfx::TOP::Modulate, Gfx::TA::Texture, Gfx::TA::Diffuse);
            RenderState::SetAlphaOp(0, Gfx::TOP::SelectArg1, Gfx::TA::Texture, 0);
            RenderState::SetTextureStageState(1, Gfx::TSS::ColourOp, Gfx::TOP::Disable);
            RenderState::SetSamplerState(0, 6, Gfx::Filter::Linear);
            RenderState::SetSamplerState(0, 5, Gfx::Filter::Linear);
            requested += 12; // render and stage states (the material is not one)
            world._41 = float(i);
            RenderState::SetWorldMatrix(world);
        }
    }
    const Gfx::DeviceStats& s = device.GetStats();
    double frames = double(state.iterations());
    state.counters["requested/frame"] = double(requested) / frames;
    state.counters["sent/frame"] = double(s.stateCalls) / frames;
    state.SetItemsProcessed(int64_t(requested));
    RenderState::Reset();
    RenderState::Init(nullptr);
    for (ATexture* t : textures)
        delete t;
}
BENCHMARK(BM_CacheFrame)->Arg(200)->Arg(2000);

} // namespace
