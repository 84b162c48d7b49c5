// Texture orientation, addressing, texture-coordinate generation with
// texture transforms, render-target textures and the cylindrical u wrap.
#include "DeviceFixture.h"

using namespace GfxTest;
using namespace Gfx;

namespace
{

// All five are fully opaque with each channel at 0 or 255, so a texel that arrives unblended can
// be compared with a tolerance of 0. K doubles as the clear colour, and W is the vertex colour
// wherever the texture should decide the result.
constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000;

class DeviceTextures : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so this one has to
        // check for it before going on.
        if (IsSkipped())
            return;
        SelectTextureColour();
    }

    // Called between Begin and End. Depth is reset to the far value 1.0, so quads drawn at depth
    // 0.5 are not hidden by an earlier pass.
    void ClearAll()
    {
        dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, K, 1.0f, 0);
    }
};

TEST_F(DeviceTextures, RowZeroIsTheTopAndPointFilteringPicksWholeTexels)
{
    dev->SetTexture(0, MakeTexture(2, 2, {R, G, B, W}));
    Begin();
    ClearAll();
    DrawRect(0, 0, 64, 64, W);
    End();
    // Each texel covers 32 x 32 pixels. Pixel 5 is at about u 0.09 and pixel 58 at about u 0.91,
    // both away from texel centres, so linear filtering would mix in a neighbour and miss the
    // tolerance of 0.
    EXPECT_TRUE(PixelNear(Pixel(5, 5), R, 0));
    EXPECT_TRUE(PixelNear(Pixel(58, 5), G, 0));
    EXPECT_TRUE(PixelNear(Pixel(5, 58), B, 0));
    EXPECT_TRUE(PixelNear(Pixel(58, 58), W, 0));
}

TEST_F(DeviceTextures, AddressModesWrapOrClamp)
{
    dev->SetTexture(0, MakeTexture(2, 1, {R, G}));
    Begin();
    ClearAll();
    DrawRect(0, 0, 64, 32, W, 0.5f, 0, 0, 2, 1); // u 0..2: wraps
    // Changed between two draws of the same scene: the upper rectangle must keep the wrapping it
    // was drawn with, and only the lower one clamps.
    dev->SetTextureStageState(0, TSS::AddressU, Address::Clamp);
    DrawRect(0, 32, 64, 64, W, 0.5f, 0, 0, 2, 1); // clamps to the last texel
    End();
    // With u running 0..2 over 64 pixels, a texel is 16 pixels wide. Pixel 36 is at about u 1.14,
    // which wraps to 0.14 (red) in the upper half but clamps to the last texel (green) in the
    // lower half.
    EXPECT_TRUE(PixelNear(Pixel(4, 10), R, 0));
    EXPECT_TRUE(PixelNear(Pixel(20, 10), G, 0));
    EXPECT_TRUE(PixelNear(Pixel(36, 10), R, 0));
    EXPECT_TRUE(PixelNear(Pixel(52, 10), G, 0));
    EXPECT_TRUE(PixelNear(Pixel(4, 40), R, 0));
    EXPECT_TRUE(PixelNear(Pixel(36, 40), G, 0));
    EXPECT_TRUE(PixelNear(Pixel(60, 40), G, 0));
}

// Camera-space positions of a full-screen quad (identity transforms) mapped
// onto the screen, u = x / 2 + 1/2 and v = 1/2 - y / 2 (a decal projection):
// each pixel shows the texel under it.
TEST_F(DeviceTextures, CameraSpacePositionThroughTextureTransformsLandsAtTheComputedTexel)
{
    // A 4 x 4 texture; texel (i, j) has colour (60 i, 60 j, 200).
    std::vector<uint32_t> texels;
    // The row index j is the outer loop because texels are listed row by row, top row first.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            texels.push_back(Argb(255, 60 * i, 60 * j, 200));
    dev->SetTexture(0, MakeTexture(4, 4, texels));
    dev->SetTextureStageState(0, TSS::AddressU, Address::Clamp);
    dev->SetTextureStageState(0, TSS::AddressV, Address::Clamp);
    // The coordinates now come from the transformed vertex position, not from the vertex's own
    // texture coordinates. With identity transforms that position is the clip-space corner itself.
    dev->SetTextureStageState(0, TSS::TexCoordIndex, TCI::CameraSpacePosition);
    struct Case
    {
        const char* name;
        uint32_t flags;
        // Applied to a row vector, so the last row is the translation. In the first case u = 0.5 x
        // + 0.5; pixel 20 lies at x = -0.36, giving u = 0.32, which is texel 1. In the second, u
        // before the division is x + z + 0.5 = x + 1, and dividing by q = 2 gives the same result.
        D3DXMATRIX matrix;
    } cases[] = {
        // The fourth column holds values that would divide the coordinates
        // if it were used.
        {"count 2", TTF::Count2, D3DXMATRIX(0.5f, 0, 0, 3.0f, 0, -0.5f, 0, 2.0f, 0, 0, 0, 5.0f, 0.5f, 0.5f, 0, 7.0f)},
        // q = 2 z + 1 = 2 at z 0.5, and u and v are scaled by the same q.
        {"count 4 projected", TTF::Count4 | TTF::Projected,
         D3DXMATRIX(1.0f, 0, 0, 0, 0, -1.0f, 0, 0, 1.0f, 1.0f, 0, 2.0f, 0.5f, 0.5f, 0, 1.0f)},
    };
    for (const Case& c : cases)
    {
        dev->SetTextureStageState(0, TSS::TextureTransformFlags, c.flags);
        dev->SetTransform(Transform::Texture0, &c.matrix);
        Begin();
        ClearAll();
        // The depth is part of the second case's arithmetic: z = 0.5 is what makes q equal 2 and
        // the offset equal 1, so changing it here means changing that matrix too.
        DrawClipQuad(0.5f, W);
        End();
        // One sample in each 16-pixel column and row, so all sixteen texels are checked: 3, 20, 40
        // and 60 divided by 16 give 0, 1, 2 and 3.
        for (uint32_t py : {3u, 20u, 40u, 60u})
            for (uint32_t px : {3u, 20u, 40u, 60u})
                EXPECT_TRUE(PixelNear(Pixel(px, py), Argb(255, 60 * int(px / 16), 60 * int(py / 16), 200), 0))
                    << c.name << " at " << px << "," << py;
    }
}

TEST_F(DeviceTextures, CameraSpaceNormalThroughATextureTransform)
{
    // u = 0.5 nz + 0.25 for a normal towards the viewer: 0.75, the last of
    // four texels; v = 0.
    dev->SetTexture(0, MakeTexture(4, 1, {R, G, B, W}));
    dev->SetTextureStageState(0, TSS::TexCoordIndex, TCI::CameraSpaceNormal);
    dev->SetTextureStageState(0, TSS::TextureTransformFlags, TTF::Count2);
    // The first two rows add nothing to u or v, so only nz and the constant count. Losing the
    // constant row would give u = 0.5 (blue), and losing the normal would give 0.25 (green).
    D3DXMATRIX m(0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0, 0, 0, 0.25f, 0, 0, 1);
    dev->SetTransform(Transform::Texture0, &m);
    dev->SetRenderState(RS::Lighting, 0);
    Begin();
    ClearAll();
    // The vertices' own coordinates are all 0 and would sample red, so white shows that the
    // generated ones were used.
    DrawStrip<VertexNT>({{-1, 1, 0.5f, 0, 0, 1, 0, 0},
                         {1, 1, 0.5f, 0, 0, 1, 0, 0},
                         {-1, -1, 0.5f, 0, 0, 1, 0, 0},
                         {1, -1, 0.5f, 0, 0, 1, 0, 0}},
                        kFvfNT);
    End();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), W, 0));
}

TEST_F(DeviceTextures, RenderTargetTexturesKeepRowZeroAtTheTop)
{
    Texture* target = nullptr;
    ASSERT_EQ(dev->CreateTexture(32, 32, 1, Usage::RenderTarget, Format::R5G6B5, Pool::Default, &target), Ok);
    Own(target);
    Surface* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), Ok);
    Surface* back = nullptr;
    Surface* depth = nullptr;
    // The window's colour and depth surfaces are fetched while still bound, so that both can be
    // restored after the off-screen pass. Each call hands out a reference, released at the end.
    ASSERT_EQ(dev->GetBackBuffer(0, &back), Ok);
    ASSERT_EQ(dev->GetDepthStencilSurface(&depth), Ok);
    Surface* rtDepth = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(32, 32, Format::D16, 0, &rtDepth), Ok);
    Own(rtDepth);

    // Upper half red in 3D (clip y > 0), lower-left quarter green in pixels.
    ASSERT_EQ(dev->SetRenderTarget(level, rtDepth), Ok);
    Begin();
    dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF0000FF, 1.0f, 0);
    // The off-screen pass writes plain vertex colours; the stage goes back to the texture before
    // the target is sampled.
    dev->SetTextureStageState(0, TSS::ColourArg1, TA::Diffuse);
    // One shape is placed in clip space, where y points up, and the next in pixels, where y points
    // down. Both must agree on which row of the target is the top.
    DrawClipQuad(0.5f, R, -1, 0, 1, 1);
    DrawRect(0, 16, 16, 32, G);
    End();

    // Back to the window: the texture shown on a pixel rectangle.
    ASSERT_EQ(dev->SetRenderTarget(back, depth), Ok);
    Viewport vp;
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.width, kSize); // a new target resets the viewport
    dev->SetTextureStageState(0, TSS::ColourArg1, TA::Texture);
    // Bound only once the texture has stopped being the render target, so it is never read and
    // written at the same time.
    dev->SetTexture(0, target);
    Begin();
    ClearAll();
    DrawRect(0, 0, 64, 64, W);
    End();
    // The 32 x 32 target is shown at twice its size: red fills rows 0 to 31, green the lower-left
    // quarter, and the clear colour blue is left at the lower right.
    EXPECT_TRUE(PixelNear(Pixel(10, 10), R, 4));
    EXPECT_TRUE(PixelNear(Pixel(50, 10), R, 4));
    EXPECT_TRUE(PixelNear(Pixel(10, 50), G, 4));
    EXPECT_TRUE(PixelNear(Pixel(50, 50), B, 4));
    dev->SetTexture(0, nullptr);
    back->Release();
    depth->Release();
    level->Release();
}

// A target format without alpha keeps none: sampled, its alpha is 1.
TEST_F(DeviceTextures, RenderTargetWithoutAlphaReadsAlphaOne)
{
    // Two passes: the first writes alpha values below 1 into the format without alpha, the second
    // copies what sampling returns into a target that does store alpha, where it can be read back.
    Texture* target = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 16, 1, Usage::RenderTarget, Format::X8R8G8B8, Pool::Default, &target), Ok);
    Own(target);
    Texture* result = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 16, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, &result), Ok);
    Own(result);
    Surface* level = nullptr;
    Surface* resultLevel = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), Ok);
    ASSERT_EQ(result->GetSurfaceLevel(0, &resultLevel), Ok);

    ASSERT_EQ(dev->SetRenderTarget(level, nullptr), Ok);
    dev->SetTextureStageState(0, TSS::ColourArg1, TA::Diffuse);
    dev->SetTextureStageState(0, TSS::AlphaOp, TOP::SelectArg1);
    dev->SetTextureStageState(0, TSS::AlphaArg1, TA::Diffuse);
    Begin();
    // No depth surface is bound, so the clear names the colour target only. Alpha 0x20 here and
    // 0x40 in the rectangle are values that must not come back.
    dev->Clear(0, nullptr, ClearFlag::Target, 0x20000000, 1.0f, 0);
    DrawRect(0, 0, 8, 16, 0x40FF0000);
    End();

    ASSERT_EQ(dev->SetRenderTarget(resultLevel, nullptr), Ok);
    dev->SetTextureStageState(0, TSS::ColourArg1, TA::Texture);
    // Alpha has to come from the texture here. Left on the diffuse colour, W would supply 0xFF
    // itself and the test would pass whatever the target held.
    dev->SetTextureStageState(0, TSS::AlphaArg1, TA::Texture);
    dev->SetTexture(0, target);
    Begin();
    dev->Clear(0, nullptr, ClearFlag::Target, 0, 1.0f, 0);
    DrawRect(0, 0, 16, 16, W);
    End();
    dev->SetTexture(0, nullptr);
    std::vector<uint32_t> p = ReadSurface(resultLevel);
    ASSERT_EQ(p.size(), 256u);
    // Row 8, column 2 lies in the red rectangle and column 12 in the area that was only cleared,
    // so drawn and cleared pixels are both checked for alpha 0xFF.
    EXPECT_TRUE(Near(p[8 * 16 + 2], R, 0, true)) << std::hex << p[8 * 16 + 2];
    EXPECT_TRUE(Near(p[8 * 16 + 12], K, 0, true)) << std::hex << p[8 * 16 + 12];

    Surface* back = nullptr;
    dev->GetBackBuffer(0, &back);
    dev->SetRenderTarget(back, nullptr);
    back->Release();
    level->Release();
    resultLevel->Release();
}

TEST_F(DeviceTextures, LockedRenderTargetReadsTopRowFirst)
{
    Surface* target = nullptr;
    ASSERT_EQ(dev->CreateRenderTarget(16, 16, Format::A8R8G8B8, 0, true, &target), Ok);
    Own(target);
    ASSERT_EQ(dev->SetRenderTarget(target, nullptr), Ok);
    Begin();
    dev->Clear(0, nullptr, ClearFlag::Target, K, 1.0f, 0);
    dev->SetTextureStageState(0, TSS::ColourArg1, TA::Diffuse);
    DrawRect(0, 0, 16, 4, R);
    End();
    std::vector<uint32_t> p = ReadSurface(target);
    ASSERT_EQ(p.size(), 256u);
    EXPECT_TRUE(PixelNear(p[0], R, 0));
    // The rectangle covers rows 0 to 3, so this is its last pixel and index 64 is the first black
    // one. An upside-down read would put the red in rows 12 to 15.
    EXPECT_TRUE(PixelNear(p[3 * 16 + 15], R, 0));
    EXPECT_TRUE(PixelNear(p[4 * 16], K, 0));

    // Writing through a lock reaches the target.
    LockedRect lr;
    ASSERT_EQ(target->LockRect(&lr, nullptr, 0), Ok);
    static_cast<uint32_t*>(lr.bits)[15 * 16 + 15] = B;
    target->UnlockRect();
    p = ReadSurface(target);
    EXPECT_TRUE(PixelNear(p[255], B, 0));
    Surface* back = nullptr;
    dev->GetBackBuffer(0, &back);
    dev->SetRenderTarget(back, nullptr);
    back->Release();
}

TEST_F(DeviceTextures, Wrap0InUClosesTheSeamOfIndexedTriangleLists)
{
    // Texels: u 0-0.25 red, 0.25-0.5 green, 0.5-0.75 blue, 0.75-1 white.
    dev->SetTexture(0, MakeTexture(4, 1, {R, G, B, W}));
    // A quad whose u runs from 0.875 on the left to 0.125 on the right,
    // across the seam.
    std::vector<VertexDT> v = {{-1, 1, 0.5f, W, 0.875f, 0},
                               {1, 1, 0.5f, W, 0.125f, 0},
                               {-1, -1, 0.5f, W, 0.875f, 1},
                               {1, -1, 0.5f, W, 0.125f, 1}};
    VertexBuffer* vb = MakeVertices(v, kFvfDT);
    // The two triangles share the edge from vertex 1 to vertex 2, which itself crosses the seam,
    // so both must resolve it to matching texels.
    IndexBuffer* ib = MakeIndices({0, 1, 2, 1, 3, 2});
    dev->SetVertexFormat(kFvfDT);
    dev->SetStreamSource(0, vb, sizeof(VertexDT));
    dev->SetIndices(ib, 0);
    for (int wrap = 0; wrap < 2; ++wrap)
    {
        // With wrapping on, u takes the shorter way round: 0.875 to 0.125 is a step of 0.75, more
        // than half, so the right edge counts as 1.125. Pixel 48 is then at 0.875 + 0.75 x 0.25 =
        // 1.06, which the address mode wraps to 0.06, red. With it off, u falls through the middle
        // of the texture instead.
        dev->SetRenderState(RS::Wrap0, wrap ? WrapCoord::U : 0u);
        Begin();
        ClearAll();
        ASSERT_EQ(dev->DrawIndexedPrimitive(Prim::TriangleList, 0, 4, 0, 2), Ok);
        End();
        if (wrap)
        {
            EXPECT_TRUE(PixelNear(Pixel(16, 32), W, 0)); // u 0.94
            EXPECT_TRUE(PixelNear(Pixel(48, 32), R, 0)); // u 1.06
        }
        else
        {
            EXPECT_TRUE(PixelNear(Pixel(16, 32), B, 0)); // u 0.69
            EXPECT_TRUE(PixelNear(Pixel(48, 32), G, 0)); // u 0.31
        }
    }
}

} // namespace
