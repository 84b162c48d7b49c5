// Frames captured in front of the device and played again with plain GL:
// the replay draws the device's picture (lit, fogged, mip-mapped, blended,
// alpha-tested, pre-transformed, two-stage projected and seam-wrapped
// draws), and a frame with a render-target switch and two clears gives the
// same pixels.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "DeviceFixture.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "bench/Baselines/Graphics/GlFrameReplay.h"

namespace
{

using namespace Gfx;
using namespace GfxTest;

// Each test draws a frame through a recorder in front of the fixture's device, presents it and
// compares two pictures: FrontBuffer gives what the device showed, Replay what plain GL makes of
// the capture. FrontBuffer is read first, since the replay changes GL behind the device.
class FrameReplayTest : public DeviceTest
{
protected:
    // The device's last presented picture.
    std::vector<uint32_t> FrontBuffer()
    {
        Surface* image = nullptr;
        EXPECT_EQ(dev->CreateImageSurface(kSize, kSize, Format::A8R8G8B8, &image), Ok);
        EXPECT_EQ(dev->GetFrontBuffer(image), Ok);
        std::vector<uint32_t> pixels = ReadSurface(image);
        image->Release();
        return pixels;
    }

    // Plays the capture; the replay's picture.
    std::vector<uint32_t> Replay(const FrameCapture& capture)
    {
        Platform::GlFrameReplay replay;
        EXPECT_TRUE(replay.Build(capture));
        replay.Play(0, 0);
        std::vector<uint32_t> pixels = replay.ReadBackBuffer();
        replay.Release();
        // The replay changed GL behind the device.
        dev->InvalidateState();
        return pixels;
    }

    // Share of pixels whose channels all lie within the tolerance.
    static double ShareNear(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance)
    {
        // Pictures of unequal size can't be compared pixel by pixel, and two empty ones would
        // divide zero by zero below. Both count as no match, so a failed read can't pass as a
        // perfect replay.
        if (a.size() != b.size() || a.empty())
            return 0.0;
        size_t near = 0;
        // Alpha is forced to 0xFF on both sides, so only red, green and blue are compared:
        // 0x00303030 and 0xFF303030 are near even at a tolerance of 0.
        for (size_t i = 0; i < a.size(); ++i)
            near += Near(a[i] | 0xFF000000u, b[i] | 0xFF000000u, tolerance) ? 1 : 0;
        return double(near) / double(a.size());
    }

    // Counts the different pixel values by way of a set. Two blank pictures would match perfectly,
    // so a test can use this to make sure there is something to compare.
    static size_t Distinct(const std::vector<uint32_t>& pixels)
    {
        return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
    }

    // A pre-transformed white rectangle with the whole texture on it.
    void DrawRectThrough(Device& d, float x0, float y0, float x1, float y1)
    {
        // Corners go top left, top right, bottom left, bottom right, the order in which a strip's
        // two triangles fill the rectangle. The device is a parameter so that a test can pass its
        // recorder and have the draw captured.
        VertexBuffer* vb = MakeVertices<VertexRhw>({{x0, y0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                                    {x1, y0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                                    {x0, y1, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                                                    {x1, y1, 0.5f, 1, 0xFFFFFFFFu, 1, 1}},
                                                   kFvfRhw);
        d.SetVertexFormat(kFvfRhw);
        d.SetStreamSource(0, vb, sizeof(VertexRhw));
        EXPECT_EQ(d.DrawPrimitive(Prim::TriangleStrip, 0, 2), Ok);
    }

    // Fills level 0 with blocks of 2 by 2 texels: the halved coordinates are added and the lowest
    // bit picks the colour. Texel (1, 1) gives 0 + 0 and takes b, texel (2, 1) gives 1 + 0 and
    // takes a. A levels value of 0 asks for the whole mip chain.
    Texture* Checker(uint32_t size, uint32_t a, uint32_t b, uint32_t levels)
    {
        Texture* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(size, size, levels, 0, Format::A8R8G8B8, Pool::Managed, &t), Ok);
        LockedRect lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), Ok);
        // The pitch is a row's length in bytes and may be more than size * 4, so the row is found
        // with a byte pointer before the cast to 32-bit texels.
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                    ((x / 2 + y / 2) & 1) ? a : b;
        t->UnlockRect(0);
        // Only level 0 has been written so far. The smaller levels are filtered from it, which has
        // to wait until it holds its final texels.
        if (levels != 1)
        {
            EXPECT_EQ(FilterTextureLevels(t), Ok);
        }
        return Own(t);
    }
};

TEST_F(FrameReplayTest, ACapturedFrameReplaysToThePictureTheDeviceDrew)
{
    // The call log is switched off, which leaves the frame capture working. Draws and state have
    // to go through rec to be captured, while resources may be made on dev directly.
    RecordingDevice rec(dev);
    rec.recording = false;
    ASSERT_TRUE(rec.BeginFrameCapture());
    Texture* floor = Checker(32, 0xFFE0A040u, 0xFF2060C0u, 0);
    Texture* spot = Checker(8, 0xFFFFFFFFu, 0xFF808080u, 1);
    // The two alphas, 0x80 and 0x20, lie on either side of the alpha test's reference of 0x40
    // further down, so the test keeps one kind of block and drops the other.
    Texture* glass = Checker(4, 0x80FF2020u, 0x2020FF20u, 1);

    ASSERT_EQ(rec.BeginScene(), Ok);
    ASSERT_EQ(rec.Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF282828u, 1.0f, 0), Ok);
    D3DXMATRIX view, projection, world;
    const D3DXVECTOR3 eye(0, 3, -6), at(0, 0, 4), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 0.5f, 100.0f);
    D3DXMatrixIdentity(&world);
    rec.SetTransform(Transform::View, &view);
    rec.SetTransform(Transform::Projection, &projection);
    rec.SetTransform(Transform::World, &world);

    // A lit, fogged, mip-mapped floor, indexed deep into a shared buffer.
    rec.SetRenderState(RS::Lighting, 1);
    rec.SetRenderState(RS::Ambient, 0xFF404040u);
    Light sun = {};
    sun.type = LightType::Directional;
    sun.diffuse = {1, 0.9f, 0.8f, 1};
    sun.direction = D3DXVECTOR3(0.3f, -1.0f, 0.5f);
    rec.SetLight(0, &sun);
    rec.LightEnable(0, true);
    Material material = {};
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {1, 1, 1, 1};
    rec.SetMaterial(&material);
    rec.SetRenderState(RS::FogEnable, 1);
    rec.SetRenderState(RS::FogColour, 0xFF6464FFu);
    rec.SetRenderState(RS::FogVertexMode, FogMode::Exp2);
    // Render states carry 32-bit integers, so the float is passed as its bit pattern. With squared
    // exponential fog a point 10 units away keeps exp(-(10 * 0.08)^2), about 0.53 of its colour.
    rec.SetRenderState(RS::FogDensity, FloatToBits(0.08f));
    rec.SetTextureStageState(0, TSS::MinFilter, Filter::Linear);
    rec.SetTextureStageState(0, TSS::MagFilter, Filter::Linear);
    rec.SetTextureStageState(0, TSS::MipFilter, Filter::Linear);
    rec.SetTexture(0, floor);
    std::vector<VertexNT> vertices(40, VertexNT{0, 0, 0, 0, 1, 0, 0, 0});
    // The floor is 16 units wide and 40 deep with texture coordinates up to 8 and 20, so the
    // texture repeats every 2 units both ways. Far away many repeats share few pixels, which
    // brings in the smaller mip levels.
    const VertexNT quad[4] = {{-8, 0, 0, 0, 1, 0, 0, 0}, {8, 0, 0, 0, 1, 0, 8, 0},
                              {-8, 0, 40, 0, 1, 0, 0, 20}, {8, 0, 40, 0, 1, 0, 8, 20}};
    for (int i = 0; i < 4; ++i)
        vertices[size_t(30 + i)] = quad[i];
    VertexBuffer* floorVertices = MakeVertices(vertices, kFvfNT);
    // The first three indices make an empty triangle, which the draws skip by starting at index 3.
    // The rest name vertices 30 to 33, the only ones that aren't at the origin, so a replay that
    // lost an offset would show a different floor.
    IndexBuffer* indices = MakeIndices({0, 0, 0, 30, 32, 31, 31, 32, 33});
    rec.SetVertexFormat(kFvfNT);
    rec.SetStreamSource(0, floorVertices, sizeof(VertexNT));
    rec.SetIndices(indices, 0);
    ASSERT_EQ(rec.DrawIndexedPrimitive(Prim::TriangleList, 30, 4, 3, 2), Ok);

    // A second stage projected from camera-space positions (as shadow
    // receivers are), modulating.
    rec.SetTexture(1, spot);
    rec.SetTextureStageState(1, TSS::ColourOp, TOP::Modulate);
    rec.SetTextureStageState(1, TSS::ColourArg1, TA::Texture);
    rec.SetTextureStageState(1, TSS::ColourArg2, TA::Current);
    rec.SetTextureStageState(1, TSS::TexCoordIndex, TCI::CameraSpacePosition);
    rec.SetTextureStageState(1, TSS::TextureTransformFlags, TTF::Count3 | TTF::Projected);
    D3DXMATRIX project;
    D3DXMatrixScaling(&project, 0.5f, 0.5f, 1.0f);
    // Points are row vectors, so this matrix gives (x/2 + z/2, y/2 + z/2, z), and the projected
    // flag divides by the third value. The camera-space point (2, -1, 4) becomes (3, 1.5, 4) and
    // reads the texture at (0.75, 0.375).
    project._31 = 0.5f;
    project._32 = 0.5f;
    rec.SetTransform(Transform::Texture1, &project);
    // The second pass is lifted by 0.01 towards the eye above, so that it passes the depth test
    // against the floor already drawn there.
    D3DXMatrixTranslation(&world, 0, 0.01f, 0);
    rec.SetTransform(Transform::World, &world);
    rec.SetRenderState(RS::ZFunc, Cmp::LessEqual);
    ASSERT_EQ(rec.DrawIndexedPrimitive(Prim::TriangleList, 30, 4, 3, 1), Ok);
    // States stay set from draw to draw. Without switching the second stage off, the panes below
    // would be multiplied by the projected texture as well.
    rec.SetTextureStageState(1, TSS::ColourOp, TOP::Disable);
    rec.SetTextureStageState(1, TSS::TexCoordIndex, 1);
    rec.SetTextureStageState(1, TSS::TextureTransformFlags, TTF::Disable);

    // An alpha-tested and a blended pane with vertex colours, unlit.
    rec.SetRenderState(RS::Lighting, 0);
    rec.SetRenderState(RS::FogEnable, 0);
    rec.SetTexture(0, glass);
    rec.SetTextureStageState(0, TSS::MipFilter, Filter::None);
    rec.SetTextureStageState(0, TSS::AlphaOp, TOP::Modulate);
    rec.SetTextureStageState(0, TSS::AlphaArg1, TA::Texture);
    rec.SetTextureStageState(0, TSS::AlphaArg2, TA::Diffuse);
    rec.SetRenderState(RS::AlphaTestEnable, 1);
    rec.SetRenderState(RS::AlphaFunc, Cmp::Greater);
    // The tested alpha is the texture's times the vertex's. The first pane's vertices have full
    // alpha, so texels of 0x80 pass and those of 0x20 are dropped.
    rec.SetRenderState(RS::AlphaRef, 0x40);
    D3DXMatrixIdentity(&world);
    rec.SetTransform(Transform::World, &world);
    VertexBuffer* panes = MakeVertices<VertexDT>({{-3, 0, 4, 0xFFFFFFFFu, 0, 0},
                                                  {-1, 0, 4, 0xFFFFFFFFu, 2, 0},
                                                  {-3, 2, 4, 0xFFFFFFFFu, 0, 2},
                                                  {-1, 2, 4, 0xFFFFFFFFu, 2, 2},
                                                  {0, 0, 3, 0xC0FFFFFFu, 0, 0},
                                                  {3, 0, 3, 0xC000FF00u, 3, 0},
                                                  {0, 2, 3, 0xC0FFFFFFu, 0, 3},
                                                  {3, 2, 3, 0xC0FF00FFu, 3, 3}},
                                                 kFvfDT);
    rec.SetVertexFormat(kFvfDT);
    rec.SetStreamSource(0, panes, sizeof(VertexDT));
    ASSERT_EQ(rec.DrawPrimitive(Prim::TriangleStrip, 0, 2), Ok);
    rec.SetRenderState(RS::AlphaTestEnable, 0);
    rec.SetRenderState(RS::AlphaBlendEnable, 1);
    rec.SetRenderState(RS::SrcBlend, Blend::SrcAlpha);
    rec.SetRenderState(RS::DestBlend, Blend::InvSrcAlpha);
    rec.SetRenderState(RS::ZWriteEnable, 0);
    ASSERT_EQ(rec.DrawPrimitive(Prim::TriangleStrip, 4, 2), Ok);

    // A band across u's seam, wrapped as the sky is.
    rec.SetRenderState(RS::AlphaBlendEnable, 0);
    rec.SetRenderState(RS::ZWriteEnable, 1);
    // Wrapping makes u take the shorter way round between two vertices. From 0.9 to 0.1 it runs on
    // through 1.0 to 1.1, so the band's middle reads u = 0; without it u would run backwards and
    // the middle would read 0.5.
    rec.SetRenderState(RS::Wrap0, WrapCoord::U);
    rec.SetTexture(0, spot);
    rec.SetTextureStageState(0, TSS::AlphaOp, TOP::SelectArg1);
    VertexBuffer* band = MakeVertices<VertexDT>({{-2, 3, 5, 0xFFFFFFFFu, 0.9f, 0},
                                                 {2, 3, 5, 0xFFFFFFFFu, 0.1f, 0},
                                                 {-2, 4, 5, 0xFFFFFFFFu, 0.9f, 1},
                                                 {2, 4, 5, 0xFFFFFFFFu, 0.1f, 1}},
                                                kFvfDT);
    IndexBuffer* bandIndices = MakeIndices({0, 2, 1, 1, 2, 3});
    rec.SetStreamSource(0, band, sizeof(VertexDT));
    rec.SetIndices(bandIndices, 0);
    ASSERT_EQ(rec.DrawIndexedPrimitive(Prim::TriangleList, 0, 4, 0, 2), Ok);
    rec.SetRenderState(RS::Wrap0, 0);

    // A pre-transformed, blended rectangle over a part of the viewport.
    Viewport part = {8, 40, 48, 20, 0.0f, 1.0f};
    // The viewport covers x from 8 to 56, while the rectangle below runs from 4 to 60. The device
    // and the replay have to treat the overhang alike.
    rec.SetViewport(&part);
    rec.SetRenderState(RS::AlphaBlendEnable, 1);
    rec.SetRenderState(RS::SrcBlend, Blend::One);
    rec.SetRenderState(RS::DestBlend, Blend::One);
    VertexBuffer* rect = MakeVertices<VertexRhw>({{4, 44, 0.1f, 1, 0xFF402000u, 0, 0},
                                                  {60, 44, 0.1f, 1, 0xFF004020u, 4, 0},
                                                  {4, 58, 0.1f, 1, 0xFF200040u, 0, 1},
                                                  {60, 58, 0.1f, 1, 0xFF404040u, 4, 1}},
                                                 kFvfRhw);
    rec.SetVertexFormat(kFvfRhw);
    rec.SetStreamSource(0, rect, sizeof(VertexRhw));
    ASSERT_EQ(rec.DrawPrimitive(Prim::TriangleStrip, 0, 2), Ok);
    rec.SetRenderState(RS::AlphaBlendEnable, 0);
    ASSERT_EQ(rec.EndScene(), Ok);
    EXPECT_TRUE(rec.IsCapturing());
    ASSERT_EQ(rec.Present(nullptr, nullptr, nullptr, nullptr), Ok);
    EXPECT_FALSE(rec.IsCapturing());

    std::unique_ptr<FrameCapture> capture = rec.TakeFrameCapture();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->CountOps(CapturedOp::Draw), 6u);
    EXPECT_EQ(capture->CountOps(CapturedOp::Clear), 1u);
    EXPECT_EQ(capture->CountOps(CapturedOp::Present), 1u);
    // The mip-mapped floor keeps its chain; each texture is copied once.
    ASSERT_EQ(capture->textures.size(), 3u);
    EXPECT_EQ(capture->textures[0].levels.size(), 6u);

    const std::vector<uint32_t> device = FrontBuffer();
    const std::vector<uint32_t> replayed = Replay(*capture);
    EXPECT_GT(Distinct(device), 20u) << "the frame should show its draws";
    // Filtering, fog and edges may round a little differently, so a channel may be off by 2, and 5
    // pixels in 1000 may miss even that.
    EXPECT_GE(ShareNear(device, replayed, 2), 0.995);
}

TEST_F(FrameReplayTest, ARenderTargetSwitchAndTwoClearsReplayToTheSamePixels)
{
    Texture* target = nullptr;
    ASSERT_EQ(dev->CreateTexture(32, 32, 1, Usage::RenderTarget, Format::X8R8G8B8, Pool::Default, &target), Ok);
    Own(target);
    Surface* depth = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(32, 32, Format::D16, 0, &depth), Ok);
    Own(depth);
    Surface* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), Ok);
    Surface* back = nullptr;
    Surface* backDepth = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(&back), Ok);
    ASSERT_EQ(dev->GetDepthStencilSurface(&backDepth), Ok);

    RecordingDevice rec(dev);
    rec.recording = false;
    ASSERT_TRUE(rec.BeginFrameCapture());
    ASSERT_EQ(rec.BeginScene(), Ok);
    // Into the target: cleared, then a triangle over half of it.
    ASSERT_EQ(rec.SetRenderTarget(level, depth), Ok);
    ASSERT_EQ(rec.Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF0000C0u, 1.0f, 0), Ok);
    // The corners (0, 0), (32, 0) and (0, 32) cover the half of the target above its diagonal. The
    // half at the bottom right keeps the clear colour, so both can be looked for later.
    VertexBuffer* tri = MakeVertices<VertexRhw>(
        {{0, 0, 0.5f, 1, 0xFFFFC000u, 0, 0}, {32, 0, 0.5f, 1, 0xFF00FF00u, 0, 0}, {0, 32, 0.5f, 1, 0xFFFF0000u, 0, 0}},
        kFvfRhw);
    rec.SetTextureStageState(0, TSS::ColourOp, TOP::SelectArg1);
    rec.SetTextureStageState(0, TSS::ColourArg1, TA::Diffuse);
    rec.SetVertexFormat(kFvfRhw);
    rec.SetStreamSource(0, tri, sizeof(VertexRhw));
    ASSERT_EQ(rec.DrawPrimitive(Prim::TriangleList, 0, 1), Ok);
    // Back to the back buffer: cleared, the target shown on a quad.
    ASSERT_EQ(rec.SetRenderTarget(back, backDepth), Ok);
    ASSERT_EQ(rec.Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF303030u, 1.0f, 0), Ok);
    rec.SetTextureStageState(0, TSS::ColourArg1, TA::Texture);
    rec.SetTexture(0, target);
    DrawRectThrough(rec, 8, 8, 56, 56);
    rec.SetTexture(0, nullptr);
    ASSERT_EQ(rec.EndScene(), Ok);
    ASSERT_EQ(rec.Present(nullptr, nullptr, nullptr, nullptr), Ok);
    level->Release();
    back->Release();
    backDepth->Release();

    std::unique_ptr<FrameCapture> capture = rec.TakeFrameCapture();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->CountOps(CapturedOp::Clear), 2u);
    ASSERT_EQ(capture->textures.size(), 1u);
    EXPECT_TRUE(capture->textures[0].renderTarget);
    // One is the back buffer's depth surface, the other the target's own; each was bound for a
    // clear and a draw.
    EXPECT_EQ(capture->depths.size(), 2u);

    const std::vector<uint32_t> device = FrontBuffer();
    const std::vector<uint32_t> replayed = Replay(*capture);
    EXPECT_EQ(device[0] & 0xFFFFFFu, 0x303030u);
    // The quad shows 32 texels on 48 pixels, 1.5 pixels each. Pixel (12, 20) is near texel (3, 8),
    // inside the triangle, where red is about 0.9 of full. Pixel (50, 50) below is near texel (28,
    // 28), outside it.
    EXPECT_GT(Channel(device[20 * kSize + 12], 16), 0xA0) << "the target's triangle on the quad";
    EXPECT_TRUE(PixelNear(device[50 * kSize + 50], 0xFF0000C0u)) << "the target's clear colour on the quad";
    // Plain clears and one interpolated triangle leave no room for rounding here: each pixel has
    // to match exactly.
    EXPECT_DOUBLE_EQ(ShareNear(device, replayed, 0), 1.0);
}

} // namespace
