// Multi-pass drawing of one subset: BeginPasses and ApplyPass on the
// recording device with 0, 2 and 4 texture effects, against setting the
// same states directly through the render-state cache; and the texture-effect
// pool's allocate and free against a std::vector push and pop.
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/Graphics/Device.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/RenderItem.h"
#include "Render/RenderManager.h"
#include "Render/RenderPassTable.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Render/TextureEffectKinds.h"

namespace
{

// Members are destroyed in reverse order of declaration, so the items go first, then the effects
// and textures they point at, then the pool, and the device last. Keep that order when adding a
// member.
struct Scene
{
    Scene()
    {
        device.recording = false;
        RenderState::Init(&device);
        RenderState::Reset();
        Gfx::Caps caps;
        Gfx::FillCaps(&caps);
        // No render manager is created here, so the capability globals are filled by hand, before
        // an effect is attached or applied.
        g_DeviceTextureOpCaps = caps.textureOpCaps;
        g_DeviceSrcBlendCaps = caps.srcBlendCaps;
        g_DeviceDestBlendCaps = caps.destBlendCaps;
        for (int i = 0; i < 3; ++i)
        {
            Gfx::Texture* t = nullptr;
            device.CreateTexture(4, 4, 1, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &t);
            textures[i].SetD3DTexture(t);
            // Drops the reference that CreateTexture handed out. From here on the ATexture has to
            // keep the device texture alive by itself.
            t->Release();
        }
        decal.SetTexture(&textures[2]);
        decal.SetSize(2.0f, 2.0f);
        ghost.m_Strength = 0.5f;
        pattern.m_pTexture = &textures[2];
        pattern.m_Width = pattern.m_Length = 1.0f;
        // Textures 0 and 1 are the items' base textures and texture 2 serves the overlays, so
        // moving from one item to the other changes the base texture.
        for (int i = 0; i < 2; ++i)
            items[i].m_Material.SetTexture(0, &textures[i]);
    }
    ~Scene()
    {
        // The effects are taken off while the pool and the effect objects still exist. After that
        // the state cache is reset and detached from the device, which is a member and dies after
        // this body.
        for (ARenderItem& item : items)
            item.RemoveAllTextureEffects();
        RenderState::Reset();
        RenderState::Init(nullptr);
    }

    // The first n of decal, test, ghost, pattern (4 makes two passes).
    std::vector<AModelTextureEffect*> Effects(int n)
    {
        // n must lie between 0 and 4, as the end iterator is formed without a check. With 2 the
        // list holds decal and test; with 4 it also holds ghost and pattern.
        std::vector<AModelTextureEffect*> all = {&decal, &test, &ghost, &pattern};
        return std::vector<AModelTextureEffect*>(all.begin(), all.begin() + n);
    }

    Gfx::RecordingDevice device;
    AModelTextureEffectPool pool;
    ATexture textures[3] = {ATexture("a.tga"), ATexture("b.tga"), ATexture("c.tga")};
    AModelTextureEffect_FlatDecal decal;
    AModelTextureEffect_Test test;
    AModelTextureEffect_Ghost ghost;
    AModelTextureEffect_Pattern pattern;
    ARenderItem items[2];
    ARenderSceneEvent event{nullptr, nullptr, RENDER_PASS_MAIN, nullptr};
};

void BM_ItemPasses(benchmark::State& state)
{
    Scene scene;
    // Attaching happens once, ahead of the timed loop, so the figures cover drawing passes and not
    // adding effects.
    for (AModelTextureEffect* effect : scene.Effects(int(state.range(0))))
        for (ARenderItem& item : scene.items)
            item.AddTextureEffect(effect, 0, 1);
    int passesDrawn = 0;
    for (auto _ : state)
        for (ARenderItem& item : scene.items)
        {
            // BeginPasses gives the number of passes for this item. Each ApplyPass is paired with
            // an EndPass, and EndPasses closes the item before the next one begins.
            const int passes = item.BeginPasses(&scene.event);
            for (int p = 0; p < passes; ++p)
            {
                item.ApplyPass(p, &scene.event);
                item.EndPass();
            }
            item.EndPasses();
            passesDrawn += passes;
        }
    // The total is divided by the iterations and covers both items, so one pass each reads as 2
    // and two passes each as 4.
    state.counters["passes"] = benchmark::Counter(double(passesDrawn), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_ItemPasses)->Arg(0)->Arg(2)->Arg(4);

// The same states as the table would set, from the same effects, without
// building or walking the table.
void BM_DirectStates(benchmark::State& state)
{
    Scene scene;
    const std::vector<AModelTextureEffect*> effects = scene.Effects(int(state.range(0)));
    ATextureEffectPassInfo base;
    for (auto _ : state)
        for (ARenderItem& item : scene.items)
        {
            // The ghost is third in the list, so more than two effects means it is present. The
            // base stage is then skipped and overlays start at stage 0 instead of 1.
            const bool ghosted = effects.size() > 2;
            ARenderPassTable::ApplyPassStates(base);
            if (!ghosted)
                ARenderPassTable::ApplyBaseStageStates();
            int stage = ghosted ? 0 : 1;
            // Overlay textures go into this working material. With a ghost, slot 0 is overwritten
            // too, and the item's own material must still hold its base texture in the next
            // iteration.
            AMaterial working;
            working.Assign(item.m_Material);
            for (size_t i = 0; i < effects.size() && i < 3; ++i)
            {
                if (effects[i] == &scene.ghost)
                {
                    // The ghost is applied at stage 0 and takes no stage of its own, so the
                    // counter stays. With four effects, decal gets stage 0, test stage 1, and
                    // stage 2 is the one disabled.
                    effects[i]->ApplyStageStates(&item, &scene.event, 0, 0, 1);
                    continue;
                }
                effects[i]->ApplyStageStates(&item, &scene.event, 0, stage, 1);
                working.m_pTextures[stage++] = &scene.textures[2];
            }
            // Disabling the first unused stage ends the texture cascade there, so stages left over
            // from an earlier draw have no effect. Without effects that is stage 1, with two
            // effects stage 3.
            RenderState::SetTextureStageState(uint32_t(stage), Gfx::TSS::ColourOp, Gfx::TOP::Disable);
            RenderState::SetMaterial(working, stage);
            // The fourth effect is left out of the loop above and gets a second pass of its own:
            // pass index 1, stage 0, with stage 1 disabled.
            if (effects.size() > 3)
            {
                ARenderPassTable::ApplyPassStates(base);
                effects[3]->ApplyStageStates(&item, &scene.event, 1, 0, 1);
                RenderState::SetTextureStageState(1, Gfx::TSS::ColourOp, Gfx::TOP::Disable);
                working.m_pTextures[0] = &scene.textures[2];
                RenderState::SetMaterial(working, 1);
            }
            RenderState::SetEffect(nullptr);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_DirectStates)->Arg(0)->Arg(2)->Arg(4);

void BM_PoolAllocateFree(benchmark::State& state)
{
    AModelTextureEffectPool pool;
    AModelTextureEffect_Test effect;
    ATextureEffectState* taken[8];
    for (auto _ : state)
    {
        // Eight nodes are held at once and then freed in the order they were taken, so each
        // iteration leaves the pool with as many nodes in use as before.
        for (ATextureEffectState*& node : taken)
            node = pool.Allocate(&effect, 1);
        for (ATextureEffectState* node : taken)
            pool.Free(node);
        benchmark::DoNotOptimize(taken);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 8);
}
BENCHMARK(BM_PoolAllocateFree);

void BM_VectorPushPop(benchmark::State& state)
{
    std::vector<ATextureEffectState> nodes;
    // At most eight nodes are alive, so after this reserve no push_back reallocates and the loop
    // measures the bare push and pop.
    nodes.reserve(512);
    AModelTextureEffect_Test effect;
    for (auto _ : state)
    {
        for (int i = 0; i < 8; ++i)
            nodes.push_back({nullptr, nullptr, &effect, 1});
        for (int i = 0; i < 8; ++i)
            nodes.pop_back();
        benchmark::DoNotOptimize(nodes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 8);
}
BENCHMARK(BM_VectorPushPop);

} // namespace

BENCHMARK_MAIN();
