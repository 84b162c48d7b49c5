// Geometry conventions: projection depth, depth compare, culling, viewport,
// pre-transformed pixels, vertex formats and primitive types.
#include "DeviceFixture.h"

using namespace GfxTest;
using namespace Gfx;

namespace
{

// Right-handed perspective: m11 = cot(fov/2)/aspect, m22 = cot(fov/2),
// m33 = far/(near-far), m34 = -1, m43 = near*far/(near-far).
D3DXMATRIX PerspectiveRH(float fov, float aspect, float zn, float zf)
{
    // The cotangent of half the angle. For the 90 degrees used below it is 1, so a point at
    // distance d appears at x / d in clip units.
    float c = 1.0f / std::tan(fov / 2);
    // Vectors multiply from the left, so depth is (z x m33 + m43) / -z. With near 1 and far 10, z
    // = -1 gives 0 and z = -10 gives 1.
    return D3DXMATRIX(c / aspect, 0, 0, 0, 0, c, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
}

class DeviceDrawing : public DeviceTest
{
protected:
    void ClearAll(uint32_t colour = 0xFF000000)
    {
        // Depth 1 is the farthest value, so with the default compare the first draw after this
        // passes wherever it lands.
        dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, colour, 1.0f, 0);
    }

    // A square of half size s at view depth z (negative: in front).
    void DrawViewQuad(float z, float s, uint32_t colour)
    {
        // Strip order is top left, top right, bottom left, bottom right. The two triangles share
        // the diagonal between the middle two vertices.
        DrawStrip<VertexDT>({{-s, s, z, colour, 0, 0},
                             {s, s, z, colour, 1, 0},
                             {-s, -s, z, colour, 0, 1},
                             {s, -s, z, colour, 1, 1}},
                            kFvfDT);
    }

    void UsePerspective()
    {
        D3DXMATRIX p = PerspectiveRH(D3DX_PI / 2, 1.0f, 1.0f, 10.0f);
        // The projection stays set for the rest of the test, so one call before the first draw is
        // enough.
        dev->SetTransform(Transform::Projection, &p);
    }
};

TEST_F(DeviceDrawing, RightHandedProjectionWithDepthZeroToOneKeepsTheNearerQuad)
{
    UsePerspective();
    // Runs both drawing orders. The same picture must come out each time, which shows that depth
    // decides and not the order of the calls.
    for (int order = 0; order < 2; ++order)
    {
        Begin();
        ClearAll();
        if (order == 0)
        {
            DrawViewQuad(-4.0f, 2.0f, 0xFF00FF00); // far, larger on screen... same size in view
            // At distance 2 a half size of 0.5 projects to 0.25, columns 24 to 39, at depth about
            // 0.56. The green quad projects to 2 / 4 = 0.5, columns 16 to 47, at depth about 0.83.
            DrawViewQuad(-2.0f, 0.5f, 0xFFFF0000);
        }
        else
        {
            DrawViewQuad(-2.0f, 0.5f, 0xFFFF0000);
            DrawViewQuad(-4.0f, 2.0f, 0xFF00FF00);
        }
        End();
        // The near quad covers the middle quarter; the far one half the screen.
        EXPECT_TRUE(PixelNear(Pixel(32, 32), 0xFFFF0000)) << "order " << order;
        // Column 20 lies inside the far quad but outside the near one, so the green must show
        // here.
        EXPECT_TRUE(PixelNear(Pixel(20, 32), 0xFF00FF00)) << "order " << order;
        EXPECT_TRUE(PixelNear(Pixel(2, 2), 0xFF000000)) << "order " << order;
    }
    // Behind the near plane nothing is drawn.
    Begin();
    ClearAll();
    // Distance 0.5 is closer than the near plane at 1, so its depth falls below 0 and the quad is
    // clipped.
    DrawViewQuad(-0.5f, 0.2f, 0xFFFFFFFF);
    End();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), 0xFF000000));
}

TEST_F(DeviceDrawing, SecondPassAtEqualDepthDrawsWithTheDefaultCompare)
{
    UsePerspective();
    Begin();
    ClearAll();
    // Both quads use the same corners and matrix, which gives them exactly the same depth at every
    // pixel.
    DrawViewQuad(-3.0f, 2.0f, 0xFFFF0000);
    DrawViewQuad(-3.0f, 2.0f, 0xFF0000FF); // LESSEQUAL passes
    End();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), 0xFF0000FF));

    dev->SetRenderState(RS::ZFunc, Cmp::Less);
    // No clear this time: the depth left by the first scene is what the new quad is compared with.
    Begin();
    DrawViewQuad(-3.0f, 2.0f, 0xFF00FF00); // LESS fails at equal depth
    End();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), 0xFF0000FF));
}

TEST_F(DeviceDrawing, CullModesNameTheWindingSeenOnScreenOnTheWindowAndOnARenderTarget)
{
    Texture* target = nullptr;
    ASSERT_EQ(dev->CreateTexture(kSize, kSize, 1, Usage::RenderTarget, Format::X8R8G8B8, Pool::Default, &target), Ok);
    Own(target);
    Surface* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), Ok);
    Surface* back = nullptr;
    // This call and GetSurfaceLevel each hand out a reference, and both are returned at the end of
    // the test.
    ASSERT_EQ(dev->GetBackBuffer(0, &back), Ok);

    // Left: clockwise on screen (x right, y down); right: counter-clockwise.
    std::vector<VertexRhw> tris = {
        {4, 4, 0.5f, 1, 0xFFFF0000, 0, 0}, {28, 4, 0.5f, 1, 0xFFFF0000, 0, 0}, {4, 28, 0.5f, 1, 0xFFFF0000, 0, 0},
        {36, 4, 0.5f, 1, 0xFF00FF00, 0, 0}, {36, 28, 0.5f, 1, 0xFF00FF00, 0, 0}, {60, 4, 0.5f, 1, 0xFF00FF00, 0, 0},
    };
    VertexBuffer* vb = MakeVertices(tris, kFvfRhw);
    // The same in 3D (clip space, y up): left clockwise on screen, right not.
    std::vector<VertexDT> tris3d = {
        {-0.9f, 0.1f, 0.5f, 0xFFFF0000, 0, 0}, {-0.1f, 0.1f, 0.5f, 0xFFFF0000, 0, 0}, {-0.9f, -0.7f, 0.5f, 0xFFFF0000, 0, 0},
        {0.1f, 0.1f, 0.5f, 0xFF00FF00, 0, 0}, {0.1f, -0.7f, 0.5f, 0xFF00FF00, 0, 0}, {0.9f, 0.1f, 0.5f, 0xFF00FF00, 0, 0},
    };
    VertexBuffer* vb3d = MakeVertices(tris3d, kFvfDT);

    struct Case
    {
        uint32_t cull;
        bool clockwiseDrawn;
        // The cull mode names the winding that is removed, so CW leaves the counter-clockwise
        // triangle and CCW the clockwise one.
        bool counterDrawn;
    } cases[] = {{Cull::None, true, true}, {Cull::CW, false, true}, {Cull::CCW, true, false}};
    // A vertical flip in handling one kind of surface would reverse the winding there and swap the
    // triangles, so both surfaces get the same cases.
    for (Surface* surface : {back, level})
    {
        ASSERT_EQ(dev->SetRenderTarget(surface, nullptr), Ok);
        for (const Case& c : cases)
        {
            // Pre-transformed and transformed vertices may reach the screen by different paths,
            // and both must agree on what clockwise means.
            for (int threeD = 0; threeD < 2; ++threeD)
            {
                dev->SetRenderState(RS::CullMode, c.cull);
                Begin();
                dev->Clear(0, nullptr, ClearFlag::Target, 0xFF000000, 1.0f, 0);
                dev->SetVertexFormat(threeD ? kFvfDT : kFvfRhw);
                dev->SetStreamSource(0, threeD ? vb3d : vb, threeD ? sizeof(VertexDT) : sizeof(VertexRhw));
                ASSERT_EQ(dev->DrawPrimitive(Prim::TriangleList, 0, 2), Ok);
                End();
                std::vector<uint32_t> p = ReadSurface(surface);
                // The 3D triangles start at clip y 0.1, which is screen row 28.8, so they are
                // sampled at row 34. The pre-transformed ones start at row 4 and are sampled at
                // row 8.
                uint32_t left = threeD ? p[34 * kSize + 8] : p[8 * kSize + 8];
                uint32_t right = threeD ? p[34 * kSize + 40] : p[8 * kSize + 40];
                const char* where = surface == back ? "window" : "render target";
                EXPECT_TRUE(PixelNear(left, c.clockwiseDrawn ? 0xFFFF0000 : 0xFF000000))
                    << where << " cull " << c.cull << " 3d " << threeD;
                EXPECT_TRUE(PixelNear(right, c.counterDrawn ? 0xFF00FF00 : 0xFF000000))
                    << where << " cull " << c.cull << " 3d " << threeD;
            }
        }
    }
    // The last pass left the texture's surface bound. The window is put back before the reference
    // to that surface is returned.
    dev->SetRenderTarget(back, nullptr);
    back->Release();
    level->Release();
}

TEST_F(DeviceDrawing, PretransformedVerticesLandOnTheirPixels)
{
    Begin();
    ClearAll();
    // Right and bottom edges are exclusive: columns 10 to 29 and rows 20 to 24 are filled. The six
    // reads check both filled corners and the first pixel beyond each side.
    DrawRect(10, 20, 30, 25, 0xFFFFFF00);
    End();
    EXPECT_TRUE(PixelNear(Pixel(10, 20), 0xFFFFFF00, 0));
    EXPECT_TRUE(PixelNear(Pixel(29, 24), 0xFFFFFF00, 0));
    EXPECT_TRUE(PixelNear(Pixel(9, 20), 0xFF000000, 0));
    EXPECT_TRUE(PixelNear(Pixel(10, 19), 0xFF000000, 0));
    EXPECT_TRUE(PixelNear(Pixel(30, 24), 0xFF000000, 0));
    EXPECT_TRUE(PixelNear(Pixel(29, 25), 0xFF000000, 0));

    // The viewport clips them but does not move them.
    Viewport vp = {20, 0, 44, 64, 0.0f, 1.0f};
    dev->SetViewport(&vp);
    Begin();
    // The viewport starts at column 20, so of columns 0 to 39 just 20 to 39 appear. If positions
    // were counted from the viewport's origin, the rectangle would end at column 59 and pixel 40
    // would be coloured.
    DrawRect(0, 40, 40, 50, 0xFF00FFFF);
    End();
    EXPECT_TRUE(PixelNear(Pixel(19, 45), 0xFF000000, 0));
    EXPECT_TRUE(PixelNear(Pixel(20, 45), 0xFF00FFFF, 0));
    EXPECT_TRUE(PixelNear(Pixel(39, 45), 0xFF00FFFF, 0));
    EXPECT_TRUE(PixelNear(Pixel(40, 45), 0xFF000000, 0));
}

TEST_F(DeviceDrawing, ViewportOriginIsTopLeftAndClipSpaceYPointsUp)
{
    // Covers columns 16 to 35 and rows 8 to 17. Clip y from 0 to 1 then fills rows 8 to 12, so a
    // flipped y axis would colour row 14 instead.
    Viewport vp = {16, 8, 20, 10, 0.0f, 1.0f};
    dev->SetViewport(&vp);
    Begin();
    dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000, 1.0f, 0);
    DrawClipQuad(0.5f, 0xFFFF00FF, -1, 0, 1, 1); // upper half of the viewport
    End();
    EXPECT_TRUE(PixelNear(Pixel(16, 8), 0xFFFF00FF, 0));
    EXPECT_TRUE(PixelNear(Pixel(35, 12), 0xFFFF00FF, 0));
    EXPECT_TRUE(PixelNear(Pixel(20, 14), 0xFF000000, 0)); // lower half
    EXPECT_TRUE(PixelNear(Pixel(15, 8), 0xFF000000, 0));
    EXPECT_TRUE(PixelNear(Pixel(20, 7), 0xFF000000, 0));

    // The viewport's depth range: z 0.5 maps to 0.75 with a range 0.5..1,
    // behind a quad drawn at depth 0.6 with the full range.
    Viewport full = {0, 0, kSize, kSize, 0.0f, 1.0f};
    dev->SetViewport(&full);
    Begin();
    dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000, 1.0f, 0);
    // Stores 0.6 over the whole target, between the next quad's own 0.5 and the 0.75 it is mapped
    // to. Ignoring the depth range would let the red quad win.
    DrawClipQuad(0.6f, 0xFF0000FF);
    Viewport back = {0, 0, kSize, kSize, 0.5f, 1.0f};
    dev->SetViewport(&back);
    DrawClipQuad(0.5f, 0xFFFF0000);
    End();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), 0xFF0000FF, 0));
}

// Transformed geometry follows the same pixel rule as pre-transformed
// vertices: pixel centres at whole screen coordinates, a pixel covered when
// its centre is inside.
TEST_F(DeviceDrawing, TransformedGeometryHasPixelCentresAtWholeCoordinates)
{
    // Screen x and y of the viewport in clip units.
    auto clipX = [](float x, float width) { return x * 2.0f / width - 1.0f; };
    // Screen y grows downwards and clip y upwards, hence the minus sign. Row 0 gives 1 and row
    // height gives -1.
    auto clipY = [](float y, float height) { return 1.0f - y * 2.0f / height; };
    // The second viewport is offset and not square, so a correction that ignores its origin or
    // mixes up width and height would show.
    for (const Viewport& vp : {Viewport{0, 0, kSize, kSize, 0.0f, 1.0f}, Viewport{16, 8, 32, 40, 0.0f, 1.0f}})
    {
        ASSERT_EQ(dev->SetViewport(&vp), Ok);
        const float w = float(vp.width), h = float(vp.height);
        Begin();
        dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000, 1.0f, 0);
        // From outside the top-left corner to the edges x = 10.25, y = 20.25.
        DrawClipQuad(0.5f, 0xFFFFFFFF, clipX(-2, w), clipY(20.25f, h), clipX(10.25f, w), clipY(-2, h));
        End();
        const uint32_t x = vp.x, y = vp.y;
        EXPECT_TRUE(PixelNear(Pixel(x, y), 0xFFFFFFFF, 0)) << vp.x;
        // Coordinate 10 is inside the edge at 10.25 and 11 is not. With centres at half
        // coordinates, 10.5 would already be outside and this pixel would stay black.
        EXPECT_TRUE(PixelNear(Pixel(x + 10, y + 20), 0xFFFFFFFF, 0)) << vp.x;
        EXPECT_TRUE(PixelNear(Pixel(x + 11, y + 20), 0xFF000000, 0)) << vp.x;
        EXPECT_TRUE(PixelNear(Pixel(x + 10, y + 21), 0xFF000000, 0)) << vp.x;
    }

    // A point-sampled texture on a screen-aligned quad from -0.5 to 63.5:
    // every pixel shows its own texel, none shifted by half a texel.
    const Viewport full = {0, 0, kSize, kSize, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&full), Ok);
    // Neighbouring texels alternate between black and white, so a shift by one texel turns every
    // pixel wrong.
    std::vector<uint32_t> texels(kSize);
    for (uint32_t i = 0; i < kSize; ++i)
        texels[i] = (i % 2) ? 0xFFFFFFFF : 0xFF000000;
    dev->SetTexture(0, MakeTexture(kSize, 1, texels));
    Begin();
    // Pixel i lies i + 0.5 from the left edge of a quad 64 wide, so it samples u = (i + 0.5) / 64,
    // the centre of texel i.
    DrawClipQuad(0.5f, 0xFFFFFFFF, clipX(-0.5f, kSize), -1, clipX(kSize - 0.5f, kSize), 1);
    End();
    dev->SetTexture(0, nullptr);
    int wrong = 0;
    // Mismatches are counted and checked once, which gives one message instead of up to 64.
    for (uint32_t i = 0; i < kSize; ++i)
        wrong += !Near(Pixel(i, 32), texels[i], 0);
    EXPECT_EQ(wrong, 0);
}

TEST_F(DeviceDrawing, TextureCallsAreCountedAndOnlyAChangedTextureIsBoundAgain)
{
    std::vector<uint32_t> texels(4, 0xFFFFFFFF);
    Texture* a = MakeTexture(2, 2, texels);
    // Same size and contents as the first texture, so the object itself, not its texels, must
    // decide whether a new bind is needed.
    Texture* b = MakeTexture(2, 2, texels);
    auto draw = [&] {
        Begin();
        DrawClipQuad(0.5f, 0xFFFFFFFF, -1, -1, 1, 1);
        End();
    };
    dev->ResetStats();
    dev->SetTexture(0, a);
    // Setting the same texture twice counts as two calls but must not cause a second bind.
    dev->SetTexture(0, a);
    draw();
    const uint64_t first = dev->GetStats().textureBinds;
    // The exact number is left open because the first draw may bind more than this texture. The
    // later checks compare with this value.
    EXPECT_GE(first, 1u);
    draw();
    EXPECT_EQ(dev->GetStats().textureBinds, first) << "the same texture stays bound";
    dev->SetTexture(0, b);
    draw();
    EXPECT_EQ(dev->GetStats().textureBinds, first + 1);
    dev->SetTexture(0, nullptr);
    // The calls are a, a, b and null. Setting null counts too, although nothing is drawn after it.
    EXPECT_EQ(dev->GetStats().textureCalls, 4u);
}

// Managed and default-pool buffers are drawn from buffer objects that each
// unlock brings up to date: only the locked range is sent again.
TEST_F(DeviceDrawing, ABufferChangedUnderALockDrawsItsNewContents)
{
    auto quad = [](float x0, float x1, uint32_t colour) {
        return std::vector<VertexDT>{{x0, 1, 0.5f, colour, 0, 0},
                                     {x1, 1, 0.5f, colour, 1, 0},
                                     {x0, -1, 0.5f, colour, 0, 1},
                                     {x1, -1, 0.5f, colour, 1, 1}};
    };
    // The left quad takes vertices 0 to 3 and the right one, appended below, 4 to 7. The index
    // list and the lock offsets rely on this order.
    std::vector<VertexDT> vertices = quad(-1, 0, 0xFFFF0000);
    for (const VertexDT& v : quad(0, 1, 0xFFFF0000))
        vertices.push_back(v);
    VertexBuffer* vb = MakeVertices(vertices, kFvfDT);
    // Two triangles per quad: the first six indices draw the left quad and the last six the right
    // one.
    IndexBuffer* ib = MakeIndices({0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6});
    auto draw = [&] {
        Begin();
        ClearAll();
        dev->SetVertexFormat(kFvfDT);
        dev->SetStreamSource(0, vb, sizeof(VertexDT));
        dev->SetIndices(ib, 0);
        EXPECT_EQ(dev->DrawIndexedPrimitive(Prim::TriangleList, 0, 8, 0, 4), Ok);
        End();
    };
    draw();
    EXPECT_TRUE(PixelNear(Pixel(16, 32), 0xFFFF0000, 0));
    EXPECT_TRUE(PixelNear(Pixel(48, 32), 0xFFFF0000, 0));

    // The right quad only, turned blue.
    dev->ResetStats();
    uint8_t* data = nullptr;
    // Skips the four vertices of the left quad. The returned pointer already stands at this
    // offset, so index 0 in the loop is vertex 4.
    ASSERT_EQ(vb->Lock(4 * sizeof(VertexDT), 4 * sizeof(VertexDT), &data, 0), Ok);
    for (int k = 0; k < 4; ++k)
        reinterpret_cast<VertexDT*>(data)[k].colour = 0xFF0000FF;
    ASSERT_EQ(vb->Unlock(), Ok);
    // Read before the next draw, so the upload must happen in Unlock itself and cover the locked
    // range and no more.
    EXPECT_EQ(dev->GetStats().bytesUploaded, 4 * sizeof(VertexDT));
    draw();
    EXPECT_TRUE(PixelNear(Pixel(16, 32), 0xFFFF0000, 0));
    EXPECT_TRUE(PixelNear(Pixel(48, 32), 0xFF0000FF, 0));

    // New indices: the right quad drawn twice, the left one not at all.
    ASSERT_EQ(ib->Lock(0, 12, &data, 0), Ok);
    const uint16_t right[] = {4, 5, 6, 5, 7, 6};
    // Twelve bytes are six 16-bit indices, the half that named the left quad. The other half still
    // names the right one, which is therefore drawn twice.
    std::memcpy(data, right, sizeof(right));
    ASSERT_EQ(ib->Unlock(), Ok);
    draw();
    EXPECT_TRUE(PixelNear(Pixel(16, 32), 0xFF000000, 0));
    EXPECT_TRUE(PixelNear(Pixel(48, 32), 0xFF0000FF, 0));

    // A read-only lock sends nothing.
    dev->ResetStats();
    // Offset 0 with size 0 locks the whole buffer, so an upload that ignored the read-only flag
    // would show up in the byte count.
    ASSERT_EQ(vb->Lock(0, 0, &data, LockFlag::ReadOnly), Ok);
    ASSERT_EQ(vb->Unlock(), Ok);
    EXPECT_EQ(dev->GetStats().bytesUploaded, 0u);
}

// A dynamic buffer rewritten with discarding locks every frame draws the
// newest data each time.
TEST_F(DeviceDrawing, ADynamicBufferRewrittenEveryFrameDrawsTheNewestData)
{
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(VertexDT), Usage::Dynamic | Usage::WriteOnly, kFvfDT, Pool::Default,
                                      &vb),
              Ok);
    Own(vb);
    int wrong = 0;
    for (int frame = 0; frame < 100; ++frame)
    {
        // The frame number stays below 100, so red ends at 198 and green at 57. All values fit a
        // byte, and neighbouring frames differ in all three channels.
        const uint32_t colour = Argb(255, frame * 2, 255 - frame * 2, frame % 2 ? 255 : 0);
        // Each frame's quad also moves, so stale positions show too.
        const float x0 = -1.0f + float(frame % 4) * 0.5f, x1 = x0 + 0.5f;
        const VertexDT quad[] = {{x0, 1, 0.5f, colour, 0, 0},
                                 {x1, 1, 0.5f, colour, 1, 0},
                                 {x0, -1, 0.5f, colour, 0, 1},
                                 {x1, -1, 0.5f, colour, 1, 1}};
        uint8_t* data = nullptr;
        // Discard gives up the old contents, so the whole quad has to be written again below.
        ASSERT_EQ(vb->Lock(0, 0, &data, LockFlag::Discard), Ok);
        std::memcpy(data, quad, sizeof(quad));
        ASSERT_EQ(vb->Unlock(), Ok);
        Begin();
        ClearAll();
        dev->SetVertexFormat(kFvfDT);
        dev->SetStreamSource(0, vb, sizeof(VertexDT));
        EXPECT_EQ(dev->DrawPrimitive(Prim::TriangleStrip, 0, 2), Ok);
        End();
        // The quad fills one of four columns, each 16 pixels wide, and this is the middle of it.
        // For frame 3 it is 56, and the neighbour wraps round to 8.
        const uint32_t x = uint32_t(frame % 4) * 16 + 8;
        // Also checks that the next column is black, so a quad left at another frame's position is
        // noticed.
        wrong += !Near(Pixel(x, 32), colour, 0) || !Near(Pixel((x + 16) % 64, 32), 0xFF000000, 0);
    }
    EXPECT_EQ(wrong, 0);
}

// A dynamic buffer filled only in part sends what the draws read, once.
TEST_F(DeviceDrawing, ADynamicBufferSendsTheBytesItsDrawsReadOnce)
{
    constexpr uint32_t kQuadBytes = 4 * sizeof(VertexDT);
    VertexBuffer* vb = nullptr;
    // Room for 16 quads, of which three are ever filled. Sending the whole buffer would give a
    // byte count far above the expected one.
    ASSERT_EQ(dev->CreateVertexBuffer(16 * kQuadBytes, Usage::Dynamic | Usage::WriteOnly, kFvfDT, Pool::Default, &vb),
              Ok);
    Own(vb);
    auto quad = [](float x0, uint32_t colour, VertexDT* out) {
        const float x1 = x0 + 0.5f;
        const VertexDT q[] = {{x0, 1, 0.5f, colour, 0, 0},
                              {x1, 1, 0.5f, colour, 1, 0},
                              {x0, -1, 0.5f, colour, 0, 1},
                              {x1, -1, 0.5f, colour, 1, 1}};
        std::memcpy(out, q, sizeof(q));
    };
    auto draw = [&](uint32_t firstQuad, uint32_t quads) {
        dev->SetVertexFormat(kFvfDT);
        dev->SetStreamSource(0, vb, sizeof(VertexDT));
        // A strip cannot jump from one quad to the next without joining them, so every quad gets
        // its own call, starting at its first vertex.
        for (uint32_t q = firstQuad; q < firstQuad + quads; ++q)
            EXPECT_EQ(dev->DrawPrimitive(Prim::TriangleStrip, q * 4, 2), Ok);
    };
    uint8_t* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, LockFlag::Discard), Ok);
    quad(-1.0f, 0xFFFF0000u, reinterpret_cast<VertexDT*>(data));
    quad(-0.5f, 0xFF00FF00u, reinterpret_cast<VertexDT*>(data) + 4);
    // Reset before the unlock, so bytes sent there would be counted along with those sent by the
    // draws.
    dev->ResetStats();
    ASSERT_EQ(vb->Unlock(), Ok);
    Begin();
    ClearAll();
    draw(0, 2);
    // The discarding lock covered all 16 quads, but the draws read two, and that is all that may
    // be sent.
    EXPECT_EQ(dev->GetStats().bytesUploaded, 2 * kQuadBytes);
    // Appended without overwriting, then everything drawn again.
    ASSERT_EQ(vb->Lock(2 * kQuadBytes, kQuadBytes, &data, LockFlag::NoOverwrite), Ok);
    // Written between two draws of one scene. NoOverwrite promises that the bytes already drawn
    // from are left alone.
    quad(0.0f, 0xFF0000FFu, reinterpret_cast<VertexDT*>(data));
    ASSERT_EQ(vb->Unlock(), Ok);
    // Reads quads 0 and 1 again together with the new one. The total grows by a single quad, so
    // bytes sent earlier are not sent twice.
    draw(0, 3);
    End();
    EXPECT_EQ(dev->GetStats().bytesUploaded, 3 * kQuadBytes);
    EXPECT_TRUE(PixelNear(Pixel(8, 32), 0xFFFF0000u, 0));
    EXPECT_TRUE(PixelNear(Pixel(24, 32), 0xFF00FF00u, 0));
    EXPECT_TRUE(PixelNear(Pixel(40, 32), 0xFF0000FFu, 0));
    EXPECT_TRUE(PixelNear(Pixel(56, 32), 0xFF000000u, 0));
}

TEST_F(DeviceDrawing, EveryVertexFormatAndPrimitiveType)
{
    Texture* green = SolidTexture(0xFF00FF00);
    Begin();
    // The four quads below fill the top row of the target in cells of 16 x 16 pixels: red, green,
    // blue and yellow from left to right, one for each vertex format tested.
    ClearAll();
    // XYZ | DIFFUSE | TEX1 strip, untextured: vertex colour.
    DrawClipQuad(0.5f, 0xFFFF0000, -1, 0.5f, -0.5f, 1); // top-left 16 x 16
    // XYZ | TEX1 list: no vertex colour is white, times the texture.
    dev->SetTexture(0, green);
    {
        std::vector<VertexT> v = {{-0.5f, 1, 0.5f, 0, 0}, {0, 1, 0.5f, 1, 0},  {-0.5f, 0.5f, 0.5f, 0, 1},
                                  {0, 1, 0.5f, 1, 0},     {0, 0.5f, 0.5f, 1, 1}, {-0.5f, 0.5f, 0.5f, 0, 1}};
        VertexBuffer* vb = MakeVertices(v, kFvfT);
        dev->SetVertexFormat(kFvfT);
        dev->SetStreamSource(0, vb, sizeof(VertexT));
        ASSERT_EQ(dev->DrawPrimitive(Prim::TriangleList, 0, 2), Ok);
    }
    // The green texture must not tint the lit quads that follow.
    dev->SetTexture(0, nullptr);
    // XYZ | NORMAL | TEX1, lit by a light along -z with a material.
    dev->SetRenderState(RS::Lighting, 1);
    Light light = {};
    light.type = LightType::Directional;
    light.diffuse = {1, 1, 1, 1};
    // The light travels along -z and the normals point along +z, straight at it, so the diffuse
    // term is at full strength. The zeroed structures add no ambient or specular part.
    light.direction = D3DXVECTOR3(0, 0, -1);
    dev->SetLight(0, &light);
    dev->LightEnable(0, true);
    Material m = {};
    m.diffuse = {0, 0, 1, 1};
    dev->SetMaterial(&m);
    {
        std::vector<VertexNT> v = {{0, 1, 0.5f, 0, 0, 1, 0, 0},
                                   {0.5f, 1, 0.5f, 0, 0, 1, 1, 0},
                                   {0, 0.5f, 0.5f, 0, 0, 1, 0, 1},
                                   {0.5f, 0.5f, 0.5f, 0, 0, 1, 1, 1}};
        VertexBuffer* vb = MakeVertices(v, kFvfNT);
        IndexBuffer* ib = MakeIndices({0, 1, 2, 3});
        dev->SetVertexFormat(kFvfNT);
        dev->SetStreamSource(0, vb, sizeof(VertexNT));
        dev->SetIndices(ib, 0);
        // Four indices make two triangles here, because in a strip each index after the second
        // adds one.
        ASSERT_EQ(dev->DrawIndexedPrimitive(Prim::TriangleStrip, 0, 4, 0, 2), Ok);
    }
    // XYZ | NORMAL | DIFFUSE: lit, the diffuse colour from the vertex.
    {
        // The material set above is still blue, so a yellow cell proves that the colour was taken
        // from the vertices.
        uint32_t c = 0xFFFFFF00;
        std::vector<VertexND> v = {{0.5f, 1, 0.5f, 0, 0, 1, c}, {1, 1, 0.5f, 0, 0, 1, c},
                                   {0.5f, 0.5f, 0.5f, 0, 0, 1, c}, {1, 0.5f, 0.5f, 0, 0, 1, c}};
        VertexBuffer* vb = MakeVertices(v, kFvfND);
        IndexBuffer* ib = MakeIndices({0, 1, 2, 1, 3, 2});
        dev->SetVertexFormat(kFvfND);
        dev->SetStreamSource(0, vb, sizeof(VertexND));
        dev->SetIndices(ib, 0);
        ASSERT_EQ(dev->DrawIndexedPrimitive(Prim::TriangleList, 0, 4, 0, 2), Ok);
    }
    dev->SetRenderState(RS::Lighting, 0);
    // Lines: a horizontal line list across row 40.
    {
        std::vector<VertexRhw> v = {{0, 40.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {64, 40.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
        VertexBuffer* vb = MakeVertices(v, kFvfRhw);
        dev->SetVertexFormat(kFvfRhw);
        dev->SetStreamSource(0, vb, sizeof(VertexRhw));
        ASSERT_EQ(dev->DrawPrimitive(Prim::LineList, 0, 1), Ok);
    }
    End();
    EXPECT_TRUE(PixelNear(Pixel(8, 8), 0xFFFF0000));
    EXPECT_TRUE(PixelNear(Pixel(24, 8), 0xFF00FF00));
    EXPECT_TRUE(PixelNear(Pixel(40, 8), 0xFF0000FF));
    EXPECT_TRUE(PixelNear(Pixel(56, 8), 0xFFFFFF00));
    // The cell below the red quad must stay black, which shows that the quads keep to their own
    // row.
    EXPECT_TRUE(PixelNear(Pixel(8, 24), 0xFF000000));
    int lit = 0;
    // The row a line lands on may differ by a pixel or so between rasterisers, so five rows are
    // searched. Exactly one may be white, which also limits the line to one pixel in thickness.
    for (uint32_t y = 38; y <= 42; ++y)
        lit += Near(Pixel(32, y), 0xFFFFFFFF, 3) ? 1 : 0;
    EXPECT_EQ(lit, 1);
}

} // namespace
