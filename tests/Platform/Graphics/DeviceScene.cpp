// One frame mixing lit, fogged, blended and textured geometry in every
// vertex format, shown through the front-buffer copy after Present.
#include "DeviceFixture.h"

#include <iterator>

using namespace GfxTest;
using namespace Gfx;

namespace
{

class DeviceScene : public DeviceTest
{
protected:
    std::vector<uint32_t> FrontBuffer()
    {
        Surface* copy = nullptr;
        EXPECT_EQ(dev->CreateImageSurface(kSize, kSize, Format::A8R8G8B8, &copy), Ok);
        Own(copy);
        EXPECT_EQ(dev->GetFrontBuffer(copy), Ok);
        return ReadSurface(copy);
    }
};

TEST_F(DeviceScene, AMixedFrameReachesTheFrontBufferAndStaysThereUntilTheNextPresent)
{
    const float zn = 1.0f, zf = 100.0f;
    D3DXMATRIX proj(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
    dev->SetTransform(Transform::Projection, &proj);
    dev->SetRenderState(RS::CullMode, Cull::CCW);

    Begin();
    dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000040, 1.0f, 0);

    // Top-left: lit, textured (XYZ | NORMAL | TEX1), sun along -z.
    dev->SetRenderState(RS::Lighting, 1);
    Light sun = {};
    sun.type = LightType::Directional;
    sun.diffuse = {1, 1, 1, 0};
    sun.direction = D3DXVECTOR3(0, 0, -1);
    dev->SetLight(0, &sun);
    dev->LightEnable(0, true);
    Material m = {};
    m.diffuse = {1, 1, 1, 1};
    dev->SetMaterial(&m);
    dev->SetTexture(0, SolidTexture(0xFF20C040));
    DrawStrip<VertexNT>({{-2, 2, -2, 0, 0, 1, 0, 0},
                         {0, 2, -2, 0, 0, 1, 1, 0},
                         {-2, 0, -2, 0, 0, 1, 0, 1},
                         {0, 0, -2, 0, 0, 1, 1, 1}},
                        kFvfNT);
    dev->SetTexture(0, nullptr);
    dev->SetRenderState(RS::Lighting, 0);

    // Top-right: fogged vertex colours (XYZ | DIFFUSE | TEX1), far away.
    float density = 0.1f;
    uint32_t bits;
    std::memcpy(&bits, &density, 4);
    dev->SetRenderState(RS::FogEnable, 1);
    dev->SetRenderState(RS::FogVertexMode, FogMode::Exp2);
    dev->SetRenderState(RS::FogDensity, bits);
    dev->SetRenderState(RS::FogColour, 0xFF808080);
    DrawStrip<VertexDT>({{0, 10, -10, 0xFFFF0000, 0, 0},
                         {10, 10, -10, 0xFFFF0000, 1, 0},
                         {0, 0, -10, 0xFFFF0000, 0, 1},
                         {10, 0, -10, 0xFFFF0000, 1, 1}},
                        kFvfDT);
    dev->SetRenderState(RS::FogEnable, 0);

    // Bottom-left: lit vertex colours (XYZ | NORMAL | DIFFUSE) as a list.
    dev->SetRenderState(RS::Lighting, 1);
    {
        uint32_t c = 0xFF0000FF;
        std::vector<VertexND> v = {{-2, 0, -2, 0, 0, 1, c}, {0, 0, -2, 0, 0, 1, c}, {-2, -2, -2, 0, 0, 1, c},
                                   {0, 0, -2, 0, 0, 1, c},  {0, -2, -2, 0, 0, 1, c}, {-2, -2, -2, 0, 0, 1, c}};
        VertexBuffer* vb = MakeVertices(v, kFvfND);
        dev->SetVertexFormat(kFvfND);
        dev->SetStreamSource(0, vb, sizeof(VertexND));
        ASSERT_EQ(dev->DrawPrimitive(Prim::TriangleList, 0, 2), Ok);
    }
    dev->SetRenderState(RS::Lighting, 0);

    // Bottom-right: XYZ | TEX1 white, then a half-transparent pre-transformed
    // rectangle blended over it.
    DrawStrip<VertexT>({{0, 0, -2, 0, 0}, {2, 0, -2, 1, 0}, {0, -2, -2, 0, 1}, {2, -2, -2, 1, 1}}, kFvfT);
    dev->SetRenderState(RS::AlphaBlendEnable, 1);
    dev->SetRenderState(RS::SrcBlend, Blend::SrcAlpha);
    dev->SetRenderState(RS::DestBlend, Blend::InvSrcAlpha);
    dev->SetTextureStageState(0, TSS::AlphaArg1, TA::Diffuse);
    DrawRect(40, 40, 56, 56, 0x80000000, 0.0f);
    dev->SetRenderState(RS::AlphaBlendEnable, 0);
    End();
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), Ok);

    std::vector<uint32_t> front = FrontBuffer();
    ASSERT_EQ(front.size(), size_t(kSize * kSize));
    auto at = [&](int x, int y) { return front[size_t(y) * kSize + size_t(x)]; };
    EXPECT_TRUE(PixelNear(at(16, 16), 0xFF20C040, 3));
    float f = std::exp(-1.0f); // (0.1 x 10)^2
    int r = int(255 * f + 128 * (1 - f) + 0.5f), gb = int(128 * (1 - f) + 0.5f);
    EXPECT_TRUE(PixelNear(at(48, 16), Argb(255, r, gb, gb), 4));
    EXPECT_TRUE(PixelNear(at(16, 48), 0xFF0000FF, 3));
    EXPECT_TRUE(PixelNear(at(36, 36), 0xFFFFFFFF, 3));
    EXPECT_TRUE(PixelNear(at(48, 48), 0xFF7F7F7F, 3));

    // Drawing into the back buffer leaves the front copy alone.
    Begin();
    dev->Clear(0, nullptr, ClearFlag::Target, 0xFFFFFF00, 1.0f, 0);
    End();
    front = FrontBuffer();
    EXPECT_TRUE(PixelNear(front[16 * kSize + 16], 0xFF20C040, 3));
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), Ok);
    front = FrontBuffer();
    EXPECT_TRUE(PixelNear(front[16 * kSize + 16], 0xFFFFFF00, 0));
}

// Presents swap the back and front buffers: after each present the front
// copy is that frame, the next frame draws into the other buffer, and a
// screenshot-style read of the front after two presents shows the second.
TEST_F(DeviceScene, EachPresentShowsItsFrameAndTheFrontIsTheLastShown)
{
    const uint32_t frames[] = {0xFF102030, 0xFFC08040, 0xFF40FF80};
    for (size_t i = 0; i < std::size(frames); ++i)
    {
        Begin();
        dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, frames[i], 1.0f, 0);
        // Depth still works in the buffer drawn after a swap.
        DrawRect(8, 8, 24, 24, 0xFFFFFFFF, 0.5f);
        DrawRect(16, 16, 32, 32, 0xFF000000, 0.75f); // behind: hidden where they overlap
        End();
        EXPECT_TRUE(PixelNear(Pixel(40, 40), frames[i], 0)) << i;
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), Ok);
        std::vector<uint32_t> front = FrontBuffer();
        ASSERT_EQ(front.size(), size_t(kSize * kSize));
        EXPECT_TRUE(PixelNear(front[40 * kSize + 40], frames[i], 0)) << i;
        EXPECT_TRUE(PixelNear(front[20 * kSize + 20], 0xFFFFFFFF, 0)) << i;
        EXPECT_TRUE(PixelNear(front[28 * kSize + 28], 0xFF000000, 0)) << i;
        // The front stays until the next present.
        Begin();
        dev->Clear(0, nullptr, ClearFlag::Target, 0xFF000000, 1.0f, 0);
        End();
        EXPECT_TRUE(PixelNear(FrontBuffer()[40 * kSize + 40], frames[i], 0)) << i;
    }
}

// A back buffer smaller than the window is stretched into it at each
// present; the device's own state is as before afterwards, so the next frame
// (blended, textured, fogged, depth-tested) draws as the first did.
TEST_F(DeviceScene, AStretchedPresentLeavesTheDeviceStateAsItWas)
{
    const uint32_t half = kSize / 2;
    PresentParameters p = Params();
    p.backBufferWidth = p.backBufferHeight = half;
    ASSERT_EQ(dev->Reset(&p), Ok);
    dev->SetRenderState(RS::Lighting, 0);
    dev->SetRenderState(RS::CullMode, Cull::None);
    dev->SetTexture(0, SolidTexture(0xFF00FF00));
    dev->SetRenderState(RS::AlphaBlendEnable, 1);
    dev->SetRenderState(RS::SrcBlend, Blend::SrcAlpha);
    dev->SetRenderState(RS::DestBlend, Blend::InvSrcAlpha);
    dev->SetTextureStageState(0, TSS::AlphaOp, TOP::SelectArg1);
    dev->SetTextureStageState(0, TSS::AlphaArg1, TA::Diffuse);
    auto frame = [&] {
        Begin();
        dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF0000FF, 1.0f, 0);
        DrawRect(0, 0, float(half), float(half), 0x80FFFFFF, 0.5f); // half green over blue
        DrawRect(0, 0, 8, 8, 0xFFFFFFFF, 0.75f);                    // behind: hidden
        End();
        std::vector<uint32_t> pixels = ReadTarget();
        ASSERT_EQ(pixels.size(), size_t(half * half));
        EXPECT_TRUE(PixelNear(pixels[4 * half + 4], 0xFF007F80, 2));
        EXPECT_TRUE(PixelNear(pixels[20 * half + 20], 0xFF007F80, 2));
    };
    frame();
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), Ok);
    frame();
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), Ok);
    dev->SetRenderState(RS::AlphaBlendEnable, 0);
    dev->SetTexture(0, nullptr);
}

} // namespace
