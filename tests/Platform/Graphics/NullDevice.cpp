// The null device (no display): its back buffer, depth surface and render
// targets behave like a device's, so code that swaps targets (shadow maps,
// screenshots) runs against it.
#include <gtest/gtest.h>

#include "Platform/Graphics/NullDevice.h"

using namespace Gfx;

namespace
{

TEST(NullDevice, TargetsSwapAndComeBackLikeADevicesOwn)
{
    NullDevice device;
    Surface* back = nullptr;
    Surface* depth = nullptr;
    ASSERT_EQ(device.GetRenderTarget(&back), Ok);
    ASSERT_EQ(device.GetDepthStencilSurface(&depth), Ok);
    Surface* backBuffer = nullptr;
    ASSERT_EQ(device.GetBackBuffer(0, &backBuffer), Ok);
    EXPECT_EQ(back, backBuffer);
    backBuffer->Release();
    EXPECT_EQ(back->GetSurfaceKind(), SurfaceKind::BackBuffer);
    EXPECT_EQ(depth->GetFormat(), Format::D16);
    EXPECT_EQ(depth->GetWidth(), back->GetWidth());

    // A shadow texture with a depth surface of its own: the viewport follows
    // the target; a depth surface smaller than the target is refused.
    Texture* shadow = nullptr;
    ASSERT_EQ(device.CreateTexture(256, 256, 1, Usage::RenderTarget, Format::R5G6B5, Pool::Default, &shadow), Ok);
    Surface* shadowDepth = nullptr;
    Surface* smallDepth = nullptr;
    ASSERT_EQ(device.CreateDepthStencilSurface(256, 256, Format::D16, 0, &shadowDepth), Ok);
    ASSERT_EQ(device.CreateDepthStencilSurface(128, 256, Format::D16, 0, &smallDepth), Ok);
    Surface* level = nullptr;
    ASSERT_EQ(shadow->GetSurfaceLevel(0, &level), Ok);
    EXPECT_EQ(device.SetRenderTarget(level, smallDepth), ErrInvalidCall);
    EXPECT_EQ(device.SetRenderTarget(depth, nullptr), ErrInvalidCall); // not a colour surface
    ASSERT_EQ(device.SetRenderTarget(level, shadowDepth), Ok);
    Viewport vp = {};
    device.GetViewport(&vp);
    EXPECT_EQ(vp.width, 256u);
    EXPECT_EQ(vp.height, 256u);
    const Viewport outside = {0, 0, 300, 256, 0.0f, 1.0f};
    EXPECT_EQ(device.SetViewport(&outside), ErrInvalidCall);
    Surface* current = nullptr;
    ASSERT_EQ(device.GetRenderTarget(&current), Ok);
    EXPECT_EQ(current, level);
    current->Release();

    // A live default-pool target holds up a reset; releasing the texture
    // that is the target leaves the back buffer.
    PresentParameters params = {};
    EXPECT_EQ(device.Reset(&params), ErrInvalidCall);
    level->Release();
    shadow->Release();
    ASSERT_EQ(device.GetRenderTarget(&current), Ok);
    EXPECT_EQ(current, back);
    current->Release();
    smallDepth->Release();
    EXPECT_EQ(device.GetDepthStencilSurface(&current), Ok);
    EXPECT_EQ(current, shadowDepth);
    current->Release();
    shadowDepth->Release();
    EXPECT_EQ(device.GetDepthStencilSurface(&current), ErrNotAvailable);
    EXPECT_EQ(device.Clear(0, nullptr, ClearFlag::Target | ClearFlag::ZBuffer, 0, 1.0f, 0), ErrInvalidCall);
    EXPECT_EQ(device.Clear(0, nullptr, ClearFlag::Target, 0, 1.0f, 0), Ok);

    // Reset brings back the back buffer with its depth and a full viewport.
    EXPECT_EQ(device.Reset(&params), Ok);
    ASSERT_EQ(device.GetDepthStencilSurface(&current), Ok);
    EXPECT_EQ(current, depth);
    current->Release();
    device.GetViewport(&vp);
    EXPECT_EQ(vp.width, back->GetWidth());
    back->Release();
    depth->Release();
}

// The test faults walk as on a real device.
TEST(NullDevice, InjectedFaultsWalkLostNotResetAndResetOk)
{
    NullDevice device;
    PresentParameters params = {};
    device.InjectLoss(2);
    EXPECT_EQ(device.BeginScene(), ErrDeviceLost);
    EXPECT_EQ(device.TestCooperativeLevel(), ErrDeviceLost);
    EXPECT_EQ(device.Reset(&params), ErrDeviceLost); // one lost answer left
    EXPECT_EQ(device.TestCooperativeLevel(), ErrDeviceLost);
    EXPECT_EQ(device.TestCooperativeLevel(), ErrDeviceNotReset);
    EXPECT_EQ(device.Present(nullptr, nullptr, nullptr, nullptr), ErrDeviceLost);
    device.FailNextReset(ErrOutOfVideoMemory);
    EXPECT_EQ(device.Reset(&params), ErrOutOfVideoMemory);
    EXPECT_EQ(device.Reset(&params), Ok);
    EXPECT_EQ(device.TestCooperativeLevel(), Ok);

    // One-shot failures; a lost present starts a loss.
    device.FailNextBeginScene(ErrDriverInternal);
    EXPECT_EQ(device.BeginScene(), ErrDriverInternal);
    EXPECT_EQ(device.BeginScene(), Ok);
    device.FailNextPresent(ErrDeviceLost);
    EXPECT_EQ(device.Present(nullptr, nullptr, nullptr, nullptr), ErrDeviceLost);
    EXPECT_EQ(device.TestCooperativeLevel(), ErrDeviceLost);
    EXPECT_EQ(device.TestCooperativeLevel(), ErrDeviceNotReset);
}

} // namespace
