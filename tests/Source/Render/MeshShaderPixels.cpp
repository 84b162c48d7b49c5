// The mesh shader on the real device: a shipped model drawn through its
// subset strips looks the same with clockwise culling as without culling, so
// every strip triangle keeps its winding.
#include <gtest/gtest.h>

#include "Gimbrel/Geometry.h"
#include "Render/MeshShader.h"
#include "Render/RenderItem.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/TextureEffect.h"
#include "RenderTestSupport.h"

namespace
{

// Draws a turned cube twice through the mesh shader, without culling and with clockwise culling,
// and compares the two finished frames. A strip triangle with its winding reversed would be
// missing from the culled frame alone.
class MeshShaderPixelTest : public RenderTest::RenderManagerTest
{
};

TEST_F(MeshShaderPixelTest, StripsKeepTheirWindingUnderClockwiseCulling)
{
    m_render->CreateRenderObjects();
    ASSERT_NE(g_pMeshShader, nullptr);
    AModelTextureEffectPool pool;
    ABoundingBox bounds;
    AShaderModel* model = g_pMeshShader->CreateModel("cube", &bounds);
    ASSERT_NE(model, nullptr);
    D3DXMATRIX world;
    D3DXMatrixRotationZ(&world, 0.4f);
    AShaderModelInstanceCreateData data;
    data.m_Words[0] = &world;
    AShaderModelInstance* instance = g_pMeshShader->CreateModelInstance(model, &data);

    D3DXMATRIX view, projection;
    D3DXVECTOR3 eye(1.6f, -2.4f, 1.8f), at(0, 0, 0), up(0, 0, 1);
    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovRH(&projection, D3DXToRadian(45.0f), float(Width()) / float(Height()), 0.5f, 50.0f);
    std::vector<uint32_t> frames[2];
    const uint32_t culls[2] = {Gfx::Cull::None, Gfx::Cull::CW};
    for (int i = 0; i < 2; ++i)
    {
        Device()->Clear(0, nullptr, Gfx::ClearFlag::Target | Gfx::ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(Device()->BeginScene(), Gfx::Ok);
        // The defaults come first, so they cannot overwrite the depth and cull states set after
        // them.
        RenderState::SetDefaultStates(false);
        RenderState::SetRenderState(Gfx::RS::ZEnable, 1);
        RenderState::SetRenderState(Gfx::RS::CullMode, culls[i]);
        RenderState::SetViewMatrix(view);
        RenderState::SetProjectionMatrix(projection);
        RenderState::SetupSunLight();
        // A plain item with no tint or effect of its own, made anew for each frame, so the cull
        // mode is the one setting that differs between the two.
        AModelRenderItem item;
        instance->Draw(&item);
        ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE,
                                m_render->GetMainSceneRenderer());
        g_pMeshShader->Render(&event);
        ASSERT_TRUE(m_render->EndFrame());
        frames[i] = Front();
    }
    const RenderTest::CullComparison cull = RenderTest::CompareCulledFrames(frames[0], frames[1]);
    // Guards against two empty frames, which would match perfectly.
    EXPECT_GT(cull.covered, 20000) << "the cube covers part of the frame";
    // Allows under half a percent of the covered pixels to differ: with 20000 covered, fewer than
    // 100. A lost face would be far more.
    EXPECT_LT(cull.different, cull.covered / 200) << "faces lost to culling";
    instance->Release();
    model->Release();
}

} // namespace
