// Drawing into a texture's surface: the target, depth surface and viewport
// a scene sets and gives back, what it refuses, and the injected creation
// failures it meets.
#include <gtest/gtest.h>

#include "Platform/Graphics/NullDevice.h"
#include "Platform/Graphics/RenderToSurface.h"

namespace
{

using namespace Gfx;

// Each test gets a null device with a render-target texture of 128 by 128 and that texture's
// surface to draw into. Target and Depth show what the device has bound, so a test can compare it
// before, during and after a scene.
class RenderToSurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_device.CreateTexture(128, 128, 1, Usage::RenderTarget, Format::R5G6B5, Pool::Default, &m_texture),
                  Ok);
        ASSERT_EQ(m_texture->GetSurfaceLevel(0, &m_surface), Ok);
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT in SetUp has failed, so either pointer may still be
        // null. The device is a member and is destroyed only after these releases.
        if (m_surface)
            m_surface->Release();
        if (m_texture)
            m_texture->Release();
    }

    // GetRenderTarget hands out a reference, which is given back at once so that asking doesn't
    // change any counts. The pointer returned owns nothing and is meant for comparing; it is null
    // if no target is set.
    Surface* Target()
    {
        Surface* s = nullptr;
        m_device.GetRenderTarget(&s);
        if (s)
            s->Release();
        return s;
    }
    Surface* Depth()
    {
        Surface* s = nullptr;
        m_device.GetDepthStencilSurface(&s);
        if (s)
            s->Release();
        return s;
    }

    NullDevice m_device;
    Texture* m_texture = nullptr;
    Surface* m_surface = nullptr;
};

TEST_F(RenderToSurfaceTest, ASceneSetsTheSurfaceWithItsDepthAndGivesBackWhatWasThere)
{
    RenderToSurface* rts = RenderToSurface::Create(&m_device, 128, 128, Format::R5G6B5, Format::D16);
    ASSERT_NE(rts, nullptr);
    EXPECT_EQ(rts->GetDepthSurface()->GetWidth(), 128u);
    EXPECT_EQ(rts->GetDepthSurface()->GetFormat(), Format::D16);
    EXPECT_EQ(rts->GetDepthSurface()->GetPool(), Pool::Default);

    Surface* backBuffer = Target();
    Surface* autoDepth = Depth();
    // The viewport is deliberately not the full target. If EndScene merely set a full one instead
    // of giving back the old, x = 10 and y = 20 would be lost and the checks below would notice.
    const Viewport part = {10, 20, 100, 50, 0.0f, 1.0f};
    m_device.SetViewport(&part);

    ASSERT_EQ(rts->BeginScene(m_surface), Ok);
    EXPECT_TRUE(rts->IsInScene());
    EXPECT_EQ(Target(), m_surface);
    EXPECT_EQ(Depth(), rts->GetDepthSurface());
    Viewport viewport;
    m_device.GetViewport(&viewport);
    EXPECT_EQ(viewport.width, 128u);
    EXPECT_EQ(viewport.height, 128u);
    EXPECT_EQ(viewport.x, 0u);
    // The refused second call must not overwrite what the first one saved, or EndScene would bring
    // back the texture instead of the back buffer.
    EXPECT_EQ(rts->BeginScene(m_surface), ErrInvalidCall) << "one scene at a time";

    EXPECT_EQ(rts->EndScene(), Ok);
    EXPECT_FALSE(rts->IsInScene());
    EXPECT_EQ(Target(), backBuffer);
    EXPECT_EQ(Depth(), autoDepth);
    m_device.GetViewport(&viewport);
    EXPECT_EQ(viewport.x, 10u);
    EXPECT_EQ(viewport.y, 20u);
    EXPECT_EQ(viewport.width, 100u);
    EXPECT_EQ(rts->EndScene(), ErrInvalidCall);
    delete rts;
}

TEST_F(RenderToSurfaceTest, RefusesLargerSurfacesAndARefusedDepthSurface)
{
    RenderToSurface* small = RenderToSurface::Create(&m_device, 64, 64, Format::R5G6B5, Format::D16);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->BeginScene(m_surface), ErrInvalidCall);
    EXPECT_EQ(small->BeginScene(nullptr), ErrInvalidCall);
    EXPECT_FALSE(small->IsInScene());
    delete small;

    Result result = Ok;
    // The helper makes its depth surface while it is created, so this failure has to come out of
    // Create as a null pointer, with the reason in the optional result.
    m_device.FailNextDepthSurface(ErrOutOfVideoMemory);
    EXPECT_EQ(RenderToSurface::Create(&m_device, 128, 128, Format::R5G6B5, Format::D16, &result), nullptr);
    EXPECT_EQ(result, ErrOutOfVideoMemory);
    RenderToSurface* again = RenderToSurface::Create(&m_device, 128, 128, Format::R5G6B5, Format::D16, &result);
    EXPECT_NE(again, nullptr) << "the failure is given out once";
    delete again;
    EXPECT_EQ(RenderToSurface::Create(nullptr, 128, 128, Format::R5G6B5, Format::D16), nullptr);
}

// The injected failure waits for a texture with render-target usage. The plain texture made first
// neither fails nor uses it up, the next target fails and leaves its pointer null, and the one
// after that succeeds.
TEST_F(RenderToSurfaceTest, ARefusedRenderTargetTextureLeavesOtherTexturesAlone)
{
    m_device.FailNextRenderTargetTexture(ErrOutOfVideoMemory);
    Texture* plain = nullptr;
    EXPECT_EQ(m_device.CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, &plain), Ok);
    Texture* target = nullptr;
    EXPECT_EQ(m_device.CreateTexture(8, 8, 1, Usage::RenderTarget, Format::R5G6B5, Pool::Default, &target),
              ErrOutOfVideoMemory);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(m_device.CreateTexture(8, 8, 1, Usage::RenderTarget, Format::R5G6B5, Pool::Default, &target), Ok);
    target->Release();
    plain->Release();
}

} // namespace
