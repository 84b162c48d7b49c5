// Multi-stage set-ups of the texture effects and the shadow map: a second
// stage with generated coordinates over the material's own stage, a shadow
// texture drawn into a render target of its own and projected back, and a
// stage that replaces the base with the texture factor's alpha.
#include "DeviceFixture.h"

using namespace GfxTest;
using namespace Gfx;

namespace
{

constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000;

class DeviceEffects : public DeviceTest
{
protected:
    void ClearAll(uint32_t colour = K)
    {
        dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, colour, 1.0f, 0);
    }

    // Stage 0 as the material's base stage: texture x diffuse, alpha from
    // the texture.
    void BaseStage(Texture* texture)
    {
        dev->SetTexture(0, texture);
        dev->SetTextureStageState(0, TSS::ColourOp, TOP::Modulate);
        dev->SetTextureStageState(0, TSS::ColourArg1, TA::Texture);
        dev->SetTextureStageState(0, TSS::ColourArg2, TA::Diffuse);
        dev->SetTextureStageState(0, TSS::AlphaOp, TOP::SelectArg1);
        dev->SetTextureStageState(0, TSS::AlphaArg1, TA::Texture);
    }

    // Stage 1 generating coordinates from the camera-space position through
    // its texture transform.
    void ProjectedStage(Texture* texture, uint32_t flags, const D3DXMATRIX& m)
    {
        dev->SetTexture(1, texture);
        dev->SetTextureStageState(1, TSS::TexCoordIndex, TCI::CameraSpacePosition | 1);
        dev->SetTextureStageState(1, TSS::TextureTransformFlags, flags);
        dev->SetTextureStageState(1, TSS::AddressU, Address::Clamp);
        dev->SetTextureStageState(1, TSS::AddressV, Address::Clamp);
        dev->SetTransform(Transform::Texture1, &m);
    }
};

// A decal on stage 1 over the base: blended by the decal's alpha, its
// coordinates from camera-space x and y (u = x / 2 + 1/2, v = 1/2 - y / 2).
TEST_F(DeviceEffects, DecalStageBlendsOverTheBaseByItsAlpha)
{
    BaseStage(SolidTexture(R));
    ProjectedStage(MakeTexture(2, 1, {0xFF0000FF, 0x000000FF}), TTF::Count2,
                   D3DXMATRIX(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 1));
    dev->SetTextureStageState(1, TSS::ColourOp, TOP::BlendTextureAlpha);
    dev->SetTextureStageState(1, TSS::ColourArg1, TA::Texture);
    dev->SetTextureStageState(1, TSS::ColourArg2, TA::Current);
    dev->SetTextureStageState(1, TSS::AlphaOp, TOP::SelectArg1);
    dev->SetTextureStageState(1, TSS::AlphaArg1, TA::Texture);
    Begin();
    ClearAll();
    DrawClipQuad(0.5f, W);
    End();
    EXPECT_TRUE(PixelNear(Pixel(10, 32), B, 0));
    EXPECT_TRUE(PixelNear(Pixel(54, 32), R, 0));
}

// The shadow path: casters drawn black into a 16-bit render-target texture
// with a depth surface of its own, in a viewport, then the texture projected
// onto the scene on stage 1 with a divide by q.
TEST_F(DeviceEffects, ShadowTextureDrawnIntoItsOwnTargetIsProjectedBackOnStageOne)
{
    constexpr uint32_t kShadow = 32;
    Texture* shadow = nullptr;
    ASSERT_EQ(dev->CreateTexture(kShadow, kShadow, 1, Usage::RenderTarget, Format::R5G6B5, Pool::Default, &shadow),
              Ok);
    Own(shadow);
    Surface* shadowDepth = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(kShadow, kShadow, Format::D16, 0, &shadowDepth), Ok);
    Own(shadowDepth);
    Surface* level = nullptr;
    ASSERT_EQ(shadow->GetSurfaceLevel(0, &level), Ok);
    Surface* back = nullptr;
    Surface* depth = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(&back), Ok);
    ASSERT_EQ(dev->GetDepthStencilSurface(&depth), Ok);

    // A depth surface smaller than the target is refused; a larger one fits.
    Surface* smallDepth = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(kShadow / 2, kShadow, Format::D16, 0, &smallDepth), Ok);
    Own(smallDepth);
    EXPECT_EQ(dev->SetRenderTarget(level, smallDepth), ErrInvalidCall);
    EXPECT_EQ(dev->SetRenderTarget(level, depth), Ok);
    EXPECT_EQ(dev->SetRenderTarget(back, smallDepth), ErrInvalidCall);

    ASSERT_EQ(dev->SetRenderTarget(level, shadowDepth), Ok);
    const Viewport tile = {0, 0, kShadow, kShadow, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&tile), Ok);
    dev->SetTextureStageState(0, TSS::ColourOp, TOP::SelectArg1);
    dev->SetTextureStageState(0, TSS::ColourArg1, TA::Diffuse);
    Begin();
    ClearAll(W);
    // The nearer black caster covers the left half; a farther grey one
    // behind it everywhere loses there.
    DrawClipQuad(0.3f, K, -1, -1, 0, 1);
    DrawClipQuad(0.6f, 0xFF808080, -1, -1, 1, 1);
    End();
    level->Release();

    ASSERT_EQ(dev->SetRenderTarget(back, depth), Ok);
    back->Release();
    depth->Release();
    BaseStage(SolidTexture(G));
    // (x, y, z, 1) -> (x + 1, 1 - y, 2 q) with q = 1: divided by 2.
    ProjectedStage(shadow, TTF::Count4 | TTF::Projected,
                   D3DXMATRIX(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 2));
    dev->SetTextureStageState(1, TSS::ColourOp, TOP::Modulate);
    dev->SetTextureStageState(1, TSS::ColourArg1, TA::Current);
    dev->SetTextureStageState(1, TSS::ColourArg2, TA::Texture);
    dev->SetTextureStageState(1, TSS::AlphaOp, TOP::SelectArg1);
    dev->SetTextureStageState(1, TSS::AlphaArg1, TA::Current);
    Begin();
    ClearAll();
    DrawClipQuad(0.5f, W);
    End();
    dev->SetTexture(1, nullptr);
    EXPECT_TRUE(PixelNear(Pixel(10, 10), K, 0));
    EXPECT_TRUE(PixelNear(Pixel(10, 54), K, 0));
    EXPECT_TRUE(PixelNear(Pixel(54, 10), 0xFF008000, 3)); // green x grey
    EXPECT_TRUE(PixelNear(Pixel(54, 54), 0xFF008000, 3));
}

// An environment map on stage 1: camera-space normals through the scale
// and offset transform, doubled over the base.
TEST_F(DeviceEffects, EnvironmentStageReadsTheCameraSpaceNormal)
{
    BaseStage(SolidTexture(0xFF404040));
    // Texel (1, 1) holds the grey that a normal towards +x +y picks.
    dev->SetTexture(1, MakeTexture(2, 2, {R, G, B, 0xFF808080}));
    dev->SetTextureStageState(1, TSS::TexCoordIndex, TCI::CameraSpaceNormal | 1);
    dev->SetTextureStageState(1, TSS::TextureTransformFlags, TTF::Count2);
    D3DXMATRIX env(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 1);
    dev->SetTransform(Transform::Texture1, &env);
    dev->SetTextureStageState(1, TSS::ColourOp, TOP::Modulate2X);
    dev->SetTextureStageState(1, TSS::ColourArg1, TA::Current);
    dev->SetTextureStageState(1, TSS::ColourArg2, TA::Texture);
    dev->SetTextureStageState(1, TSS::AlphaOp, TOP::SelectArg1);
    dev->SetTextureStageState(1, TSS::AlphaArg1, TA::Current);
    dev->SetRenderState(RS::NormalizeNormals, 1);
    // (3, 3, 3) normalised: u = v = 0.79.
    Begin();
    ClearAll();
    DrawStrip<VertexNT>({{-1, 1, 0.5f, 3, 3, 3, 0, 0},
                         {1, 1, 0.5f, 3, 3, 3, 0, 0},
                         {-1, -1, 0.5f, 3, 3, 3, 0, 0},
                         {1, -1, 0.5f, 3, 3, 3, 0, 0}},
                        kFvfNT);
    End();
    dev->SetTexture(1, nullptr);
    EXPECT_TRUE(PixelNear(Pixel(32, 32), 0xFF404040, 2));
}

// A ghost: the base stage's alpha replaced by the texture factor's, blended
// half over what is behind.
TEST_F(DeviceEffects, GhostStageTakesItsAlphaFromTheTextureFactor)
{
    BaseStage(SolidTexture(W));
    dev->SetTextureStageState(0, TSS::AlphaArg1, TA::TFactor);
    dev->SetRenderState(RS::TextureFactor, 0x80000000);
    dev->SetRenderState(RS::AlphaBlendEnable, 1);
    dev->SetRenderState(RS::SrcBlend, Blend::SrcAlpha);
    dev->SetRenderState(RS::DestBlend, Blend::InvSrcAlpha);
    Begin();
    ClearAll(B);
    DrawClipQuad(0.5f, R);
    End();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), 0xFF80007F, 2));
}

} // namespace
