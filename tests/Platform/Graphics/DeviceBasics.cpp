// Device life cycle, clears, caps, faults and resource rules.
#include "DeviceFixture.h"

using namespace GfxTest;
using namespace Gfx;

namespace
{

// Drives a device through its public calls and checks the result codes, and the pixels where
// something is drawn. Drawing tests change state, draw between Begin and End, and read pixels
// after End. State stays on the device from call to call, so later steps in a test build on
// earlier ones. Two tests also change the shared settings behind GetTestSettings and assign a
// fresh TestSettings before they end, so that their values do not reach other tests. Resources are
// handed to Own, or released by hand where the moment of release matters.
class DeviceBasics : public DeviceTest
{
};

TEST_F(DeviceBasics, ClearFillsTheWholeTargetAndTheFrontBufferShowsItAfterPresent)
{
    Begin();
    // A count of 0 with a null list clears the whole viewport instead of a set of rectangles.
    ASSERT_EQ(dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF336699, 1.0f, 0), Ok);
    End();
    EXPECT_TRUE(PixelNear(Pixel(0, 0), 0xFF336699, 0));
    // The last pixel is kSize - 1 on both axes, so the two reads cover opposite corners of the
    // target.
    EXPECT_TRUE(PixelNear(Pixel(kSize - 1, kSize - 1), 0xFF336699, 0));

    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), Ok);
    Surface* copy = nullptr;
    // GetFrontBuffer fills a surface that the caller made, so the copy has to exist before the
    // call.
    ASSERT_EQ(dev->CreateImageSurface(kSize, kSize, Format::A8R8G8B8, &copy), Ok);
    Own(copy);
    ASSERT_EQ(dev->GetFrontBuffer(copy), Ok);
    std::vector<uint32_t> front = ReadSurface(copy);
    // Stops the test here if the read failed, because the two lines below index the vector without
    // checking its size.
    ASSERT_EQ(front.size(), size_t(kSize * kSize));
    EXPECT_TRUE(PixelNear(front[0], 0xFF336699, 0));
    EXPECT_TRUE(PixelNear(front[kSize * kSize - 1], 0xFF336699, 0));

    // The copy needs the back-buffer size and A8R8G8B8.
    Surface* wrong = nullptr;
    // Half the width with the right format, so the size alone must cause the refusal below.
    ASSERT_EQ(dev->CreateImageSurface(kSize / 2, kSize, Format::A8R8G8B8, &wrong), Ok);
    Own(wrong);
    EXPECT_EQ(dev->GetFrontBuffer(wrong), ErrInvalidCall);
}

TEST_F(DeviceBasics, ClearHonoursTheViewportAndIgnoresTheDepthWriteMask)
{
    Begin();
    dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000, 1.0f, 0);
    // Origin 16, 8 and size 20 x 10 cover columns 16 to 35 and rows 8 to 17. The pixels read below
    // lie on these borders and one step outside them.
    Viewport vp = {16, 8, 20, 10, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&vp), Ok);
    // Has to come before the second clear, since that clear is what must ignore it. It stays off
    // for the quad drawn later, which needs the depth compare but no depth write.
    dev->SetRenderState(RS::ZWriteEnable, 0);
    dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0xFFFF0000, 0.25f, 0);
    End();
    EXPECT_TRUE(PixelNear(Pixel(16, 8), 0xFFFF0000, 0));      // top-left corner inside
    EXPECT_TRUE(PixelNear(Pixel(35, 17), 0xFFFF0000, 0));     // bottom-right corner inside
    EXPECT_TRUE(PixelNear(Pixel(15, 8), 0xFF000000, 0));
    EXPECT_TRUE(PixelNear(Pixel(36, 17), 0xFF000000, 0));
    EXPECT_TRUE(PixelNear(Pixel(16, 18), 0xFF000000, 0));

    // The depth was cleared to 0.25 despite writes being off: a quad at
    // depth 0.5 inside the viewport is hidden, outside it is drawn.
    Viewport full = {0, 0, kSize, kSize, 0.0f, 1.0f};
    // With the small viewport still set, the quad would be clipped to it and pixel (2, 2) would
    // stay black whatever the depth buffer held.
    dev->SetViewport(&full);
    Begin();
    DrawRect(0, 0, float(kSize), float(kSize), 0xFF00FF00, 0.5f);
    End();
    // Inside, the stored depth is 0.25 and the quad's 0.5 fails the compare, so the red clear
    // colour remains. Outside, the stored 1.0 lets the quad through.
    EXPECT_TRUE(PixelNear(Pixel(20, 12), 0xFFFF0000, 0));
    EXPECT_TRUE(PixelNear(Pixel(2, 2), 0xFF00FF00, 0));
}

TEST_F(DeviceBasics, ClearRectanglesAreCutToTheViewport)
{
    Begin();
    dev->Clear(0, nullptr, ClearFlag::Target, 0xFF000000, 1.0f, 0);
    // Right and bottom are exclusive: the first rectangle covers 0 to 3 on both axes, so pixel 4
    // keeps its colour. The second reaches past the 64 x 64 target and must be cut to 60 to 63
    // rather than refused.
    Rect rects[2] = {{0, 0, 4, 4}, {60, 60, 100, 100}};
    dev->Clear(2, rects, ClearFlag::Target, 0xFF0000FF, 1.0f, 0);
    End();
    EXPECT_TRUE(PixelNear(Pixel(3, 3), 0xFF0000FF, 0));
    EXPECT_TRUE(PixelNear(Pixel(4, 4), 0xFF000000, 0));
    EXPECT_TRUE(PixelNear(Pixel(63, 63), 0xFF0000FF, 0));
}

TEST_F(DeviceBasics, CapsReportTheImplementedOpsAndFollowTheTestSettings)
{
    Caps caps;
    ASSERT_EQ(dev->GetDeviceCaps(&caps), Ok);
    // Compares the whole mask, so reporting an operation that is not in this list fails just as a
    // missing one does. Extend the list together with the device.
    EXPECT_EQ(caps.textureOpCaps, uint32_t(TexOpCaps::Disable | TexOpCaps::SelectArg1 | TexOpCaps::Modulate |
                                           TexOpCaps::Modulate2X | TexOpCaps::Add | TexOpCaps::AddSigned |
                                           TexOpCaps::BlendTextureAlpha));
    EXPECT_EQ(caps.maxTextureBlendStages, 8u);
    EXPECT_EQ(caps.textureCaps & TexCaps::MipMap, 0u) << "no mip levels are made";
    EXPECT_TRUE(caps.devCaps & DevCaps::HwTransformAndLight);
    EXPECT_TRUE(caps.devCaps & DevCaps::PureDevice);
    // The low 16 bits hold the version, major in the high byte and minor in the low one, so 0x101
    // is 1.1.
    EXPECT_EQ(caps.pixelShaderVersion & 0xFFFF, 0x101u);
    EXPECT_TRUE(caps.srcBlendCaps & BlendCaps::SrcAlpha);
    EXPECT_TRUE(caps.destBlendCaps & BlendCaps::InvSrcAlpha);

    GetTestSettings().reportShaders = false;
    GetTestSettings().reportHardwareTnL = false;
    // Asks the API object instead of the device, so the caps are built again with the changed
    // settings.
    ASSERT_EQ(s_api->GetDeviceCaps(0, DeviceType::Hal, &caps), Ok);
    // Put back before the checks, which need no more than the caps already fetched.
    GetTestSettings() = TestSettings();
    EXPECT_EQ(caps.pixelShaderVersion & 0xFFFF, 0u);
    EXPECT_EQ(caps.devCaps & DevCaps::HwTransformAndLight, 0u);
}

TEST_F(DeviceBasics, CreationFallsBackWhenPureOrHardwareIsRefused)
{
    PresentParameters p = Params();
    Device* other = nullptr;
    struct Case
    {
        // Rows 1 and 2 share their settings and differ in PureDevice alone; rows 3 and 4 share
        // theirs and differ in hardware against software processing. Each pair shows that the
        // weaker request still works, which is what a caller falls back to.
        TestSettings settings;
        uint32_t flags;
        // A refused kind of device gives ErrNotAvailable. The last two rows expect ErrInvalidCall
        // instead, one of them for PureDevice passed without a vertex processing flag.
        Result expected;
    } cases[] = {
        {{true, true, true, false, false}, CreateFlag::HardwareVertexProcessing | CreateFlag::PureDevice, ErrNotAvailable},
        {{true, true, true, false, false}, CreateFlag::HardwareVertexProcessing, Ok},
        {{true, true, true, true, false}, CreateFlag::HardwareVertexProcessing, ErrNotAvailable},
        {{true, true, true, true, false}, CreateFlag::SoftwareVertexProcessing, Ok},
        {{false, true, false, false, false}, CreateFlag::HardwareVertexProcessing, ErrInvalidCall},
        {{true, true, false, false, false}, CreateFlag::PureDevice, ErrInvalidCall},
    };
    for (const Case& c : cases)
    {
        // Must be in place before CreateDevice, whose answer depends on it.
        GetTestSettings() = c.settings;
        Result r = s_api->CreateDevice(0, DeviceType::Hal, s_window, c.flags, &p, &other);
        EXPECT_EQ(r, c.expected) << "flags " << c.flags;
        // Successful rows leave a second device next to the fixture's, so it is released at once.
        // Clearing the pointer keeps a later failed row from releasing it again.
        if (other)
            other->Release();
        other = nullptr;
    }
    GetTestSettings() = TestSettings();
}

TEST_F(DeviceBasics, InjectedLossWalksLostNotResetAndResetOk)
{
    // The argument is the number of TestCooperativeLevel calls that still report the loss. The
    // first two calls below return ErrDeviceLost and the third ErrDeviceNotReset. BeginScene,
    // Present and the early Reset do not use up the count.
    dev->InjectLoss(2);
    EXPECT_EQ(dev->BeginScene(), ErrDeviceLost);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), ErrDeviceLost);
    EXPECT_EQ(dev->TestCooperativeLevel(), ErrDeviceLost);
    PresentParameters p = Params();
    EXPECT_EQ(dev->Reset(&p), ErrDeviceLost); // not ready yet
    EXPECT_EQ(dev->TestCooperativeLevel(), ErrDeviceLost);
    EXPECT_EQ(dev->TestCooperativeLevel(), ErrDeviceNotReset);
    // Asked again to show that this state holds until a Reset succeeds and does not clear by
    // itself.
    EXPECT_EQ(dev->TestCooperativeLevel(), ErrDeviceNotReset);
    EXPECT_EQ(dev->Reset(&p), Ok);
    EXPECT_EQ(dev->TestCooperativeLevel(), Ok);
    EXPECT_EQ(dev->BeginScene(), Ok);
    EXPECT_EQ(dev->EndScene(), Ok);
}

TEST_F(DeviceBasics, InjectedBeginScenePresentAndResetFailures)
{
    // Injecting ErrDeviceLost does more than fail one call: the device becomes lost, reports that
    // once, and then waits for a reset.
    dev->FailNextBeginScene(ErrDeviceLost);
    EXPECT_EQ(dev->BeginScene(), ErrDeviceLost);
    EXPECT_EQ(dev->TestCooperativeLevel(), ErrDeviceLost);
    EXPECT_EQ(dev->TestCooperativeLevel(), ErrDeviceNotReset);
    PresentParameters p = Params();
    // Holds for a single Reset. The failed one leaves the device in the not-reset state, so the
    // same call can be tried again and then succeeds.
    dev->FailNextReset(ErrDriverInternal);
    EXPECT_EQ(dev->Reset(&p), ErrDriverInternal);
    EXPECT_EQ(dev->TestCooperativeLevel(), ErrDeviceNotReset);
    EXPECT_EQ(dev->Reset(&p), Ok);

    // An error other than a loss is passed back without changing the device state, so
    // TestCooperativeLevel stays Ok and the next Present works with no reset.
    dev->FailNextPresent(ErrDriverInternal);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), ErrDriverInternal);
    EXPECT_EQ(dev->TestCooperativeLevel(), Ok);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), Ok);
}

TEST_F(DeviceBasics, ResetIsRefusedWhileADefaultPoolResourceLives)
{
    VertexBuffer* dynamic = nullptr;
    // Not handed to Own, because the test has to release it itself between the two resets.
    ASSERT_EQ(dev->CreateVertexBuffer(1024, Usage::Dynamic | Usage::WriteOnly, kFvfDT, Pool::Default, &dynamic), Ok);
    VertexBuffer* managed = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(1024, Usage::WriteOnly, kFvfDT, Pool::Managed, &managed), Ok);
    Own(managed);
    // Even when the device still draws from it.
    dev->SetStreamSource(0, dynamic, sizeof(VertexDT));
    PresentParameters p = Params();
    EXPECT_EQ(dev->Reset(&p), ErrInvalidCall);
    // Gives back the test's reference while the stream is still bound. The reset then succeeds, so
    // the device's own binding does not count as a living resource.
    dynamic->Release();
    EXPECT_EQ(dev->Reset(&p), Ok); // managed buffers survive a reset

    Texture* target = nullptr;
    // The same rule for a texture: a default-pool render target blocks the reset until it is
    // released.
    ASSERT_EQ(dev->CreateTexture(16, 16, 1, Usage::RenderTarget, Format::R5G6B5, Pool::Default, &target), Ok);
    EXPECT_EQ(dev->Reset(&p), ErrInvalidCall);
    target->Release();
    EXPECT_EQ(dev->Reset(&p), Ok);
}

TEST_F(DeviceBasics, InvalidArgumentsAreRefused)
{
    EXPECT_EQ(dev->SetRenderState(RS::Type(174), 1), ErrInvalidCall);
    // Stages run from 0 to 7, matching the 8 blend stages in the caps, so 8 is the first invalid
    // one.
    EXPECT_EQ(dev->SetTextureStageState(8, TSS::ColourOp, TOP::Disable), ErrInvalidCall);
    EXPECT_EQ(dev->SetTextureStageState(0, TSS::Type(29), 0), ErrInvalidCall);
    EXPECT_EQ(dev->SetTextureStageState(0, TSS::ColourOp, 26), ErrInvalidCall); // not implemented
    EXPECT_EQ(dev->SetTexture(8, nullptr), ErrInvalidCall);
    // 32 + 40 = 72 is past the 64-pixel target, although the origin and the width would each fit
    // alone.
    Viewport tooBig = {32, 0, 40, 10, 0, 1};
    EXPECT_EQ(dev->SetViewport(&tooBig), ErrInvalidCall);
    IndexBuffer* ib = nullptr;
    EXPECT_EQ(dev->CreateIndexBuffer(64, 0, Format::Index32, Pool::Managed, &ib), ErrInvalidCall);
    VertexBuffer* vb = nullptr;
    // Dynamic usage does not go with the managed pool, so the combination is refused at creation.
    EXPECT_EQ(dev->CreateVertexBuffer(64, Usage::Dynamic, kFvfT, Pool::Managed, &vb), ErrInvalidCall);
    // Draws outside a scene.
    EXPECT_EQ(dev->DrawPrimitive(Prim::TriangleList, 0, 1), ErrInvalidCall);
    // Depth cleared without a depth surface; stencil (D16 has none).
    EXPECT_EQ(dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::Stencil, 0, 1.0f, 0), ErrInvalidCall);
    Surface* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, &back), Ok);
    ASSERT_EQ(dev->SetRenderTarget(back, nullptr), Ok);
    // Returns the reference that GetBackBuffer handed out. The surface stays in use as the render
    // target.
    back->Release();
    EXPECT_EQ(dev->Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0, 1.0f, 0), ErrInvalidCall);
    // The same clear without the ZBuffer flag passes, so the refusal above comes from the missing
    // depth surface.
    EXPECT_EQ(dev->Clear(0, nullptr, ClearFlag::Target, 0, 1.0f, 0), Ok);
}

TEST_F(DeviceBasics, DrawsPastTheBuffersAreRefused)
{
    // Three vertices, numbered 0 to 2. The second triangle of the index list names vertex 3, which
    // does not exist.
    VertexBuffer* vb = MakeVertices<VertexT>({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}, kFvfT);
    IndexBuffer* ib = MakeIndices({0, 1, 2, 0, 1, 3});
    dev->SetVertexFormat(kFvfT);
    dev->SetStreamSource(0, vb, sizeof(VertexT));
    dev->SetIndices(ib, 0);
    // An open scene is needed here, or the draws would be refused for that reason and the range
    // checks would go untested.
    Begin();
    EXPECT_EQ(dev->DrawPrimitive(Prim::TriangleList, 0, 1), Ok);
    // Starting at vertex 1, one triangle needs vertices 1 to 3, one more than the buffer holds.
    EXPECT_EQ(dev->DrawPrimitive(Prim::TriangleList, 1, 1), ErrInvalidCall);
    EXPECT_EQ(dev->DrawIndexedPrimitive(Prim::TriangleList, 0, 3, 0, 1), Ok);
    EXPECT_EQ(dev->DrawIndexedPrimitive(Prim::TriangleList, 0, 3, 3, 1), ErrInvalidCall); // index 3
    EXPECT_EQ(dev->DrawIndexedPrimitive(Prim::TriangleList, 0, 3, 0, 3), ErrInvalidCall); // 9 indices
    dev->SetIndices(ib, 1);
    EXPECT_EQ(dev->DrawIndexedPrimitive(Prim::TriangleList, 0, 3, 0, 1), ErrInvalidCall); // 2 + base 1
    End();
}

TEST_F(DeviceBasics, BufferLocksStayInsideTheBuffer)
{
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(100, Usage::WriteOnly, kFvfT, Pool::Managed, &vb), Ok);
    Own(vb);
    uint8_t* data = nullptr;
    // 40 + 60 ends exactly at the 100-byte size, the largest range allowed from this offset. One
    // byte more is refused below.
    EXPECT_EQ(vb->Lock(40, 60, &data, 0), Ok);
    EXPECT_EQ(data, vb->GetData() + 40);
    vb->Unlock();
    EXPECT_EQ(vb->Lock(40, 61, &data, 0), ErrInvalidCall);
    EXPECT_EQ(vb->Lock(101, 0, &data, 0), ErrInvalidCall);
    // The refused locks left the buffer unlocked, so there is nothing to undo.
    EXPECT_EQ(vb->Unlock(), ErrInvalidCall);
}

TEST_F(DeviceBasics, SixteenBitTexturesAreQuantisedBeforeUpload)
{
    // R5G6B5 (31, 32, 8) is exactly (255, 130, 66) after bit replication.
    Texture* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, Format::R5G6B5, Pool::Managed, &t), Ok);
    Own(t);
    LockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), Ok);
    uint16_t texel = uint16_t((31 << 11) | (32 << 5) | 8);
    std::memcpy(lr.bits, &texel, 2);
    t->UnlockRect(0);
    Texture* a1 = nullptr;
    ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, Format::A1R5G5B5, Pool::Managed, &a1), Ok);
    Own(a1);
    ASSERT_EQ(a1->LockRect(0, &lr, nullptr, 0), Ok);
    // With bit replication red 1 becomes 8, green 16 becomes 128 + 4 = 132 and blue 31 becomes
    // 255, the values checked at pixel (40, 40).
    texel = uint16_t((0 << 15) | (1 << 10) | (16 << 5) | 31); // alpha bit clear
    std::memcpy(lr.bits, &texel, 2);
    a1->UnlockRect(0);

    Begin();
    dev->Clear(0, nullptr, ClearFlag::Target, 0xFF000000, 1.0f, 0);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, TSS::ColourOp, TOP::SelectArg1);
    DrawRect(0, 0, 32, 64, 0xFFFFFFFF);
    dev->SetTexture(0, a1);
    // The cleared alpha bit reads as 0, so the source counts for nothing and the black background
    // is kept.
    dev->SetRenderState(RS::AlphaBlendEnable, 1);
    dev->SetRenderState(RS::SrcBlend, Blend::SrcAlpha);
    dev->SetRenderState(RS::DestBlend, Blend::InvSrcAlpha);
    DrawRect(32, 0, 64, 32, 0xFFFFFFFF); // transparent: stays black
    // Without blending the same texel is written whatever its alpha, which lets its colour be
    // checked.
    dev->SetRenderState(RS::AlphaBlendEnable, 0);
    DrawRect(32, 32, 64, 64, 0xFFFFFFFF);
    End();
    EXPECT_TRUE(PixelNear(Pixel(10, 10), Argb(255, 255, 130, 66), 0));
    EXPECT_TRUE(PixelNear(Pixel(40, 10), 0xFF000000, 0));
    EXPECT_TRUE(PixelNear(Pixel(40, 40), Argb(255, 8, 132, 255), 0));
}

TEST_F(DeviceBasics, DisplayModesOfTheAdapter)
{
    ASSERT_GE(s_api->GetAdapterCount(), 1u);
    AdapterIdentifier id;
    EXPECT_EQ(s_api->GetAdapterIdentifier(0, 0, &id), Ok);
    // Indices run from 0 to the count minus 1, so the count itself is the first one refused. The
    // modes follow the same rule.
    EXPECT_EQ(s_api->GetAdapterIdentifier(s_api->GetAdapterCount(), 0, &id), ErrInvalidCall);
    DisplayModeInfo desktop;
    ASSERT_EQ(s_api->GetAdapterDisplayMode(0, &desktop), Ok);
    uint32_t count = s_api->GetAdapterModeCount(0);
    ASSERT_GE(count, 1u);
    DisplayModeInfo mode;
    EXPECT_EQ(s_api->EnumAdapterModes(0, 0, &mode), Ok);
    EXPECT_EQ(s_api->EnumAdapterModes(0, count, &mode), ErrInvalidCall);
}

TEST_F(DeviceBasics, HardwareCursorFromASurface)
{
    Surface* image = nullptr;
    ASSERT_EQ(dev->CreateImageSurface(16, 16, Format::A8R8G8B8, &image), Ok);
    Own(image);
    LockedRect lr;
    ASSERT_EQ(image->LockRect(&lr, nullptr, 0), Ok);
    // Fills 16 x 16 four-byte texels in one run, which needs rows of 64 bytes with no padding.
    std::memset(lr.bits, 0xFF, 16 * 16 * 4);
    image->UnlockRect();
    EXPECT_EQ(dev->SetCursorProperties(16, 8, image), ErrInvalidCall); // hot spot outside
    // Window systems without cursors (the off-screen driver) refuse the image.
    if (std::strcmp(Platform::GetVideoDriverName(), "offscreen") != 0)
    {
        EXPECT_EQ(dev->SetCursorProperties(8, 8, image), Ok);
    }
    // The result is the visibility before the call: hidden at first, then shown by this call.
    EXPECT_FALSE(dev->ShowCursor(true));
    EXPECT_TRUE(dev->ShowCursor(false));
    dev->SetCursorPosition(3, 4, 0);
}

} // namespace
