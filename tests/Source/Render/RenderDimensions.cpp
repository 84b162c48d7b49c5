// Screen-size conversions and the display-mode choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Platform/Window/Window.h"
#include "Render/RenderDimensions.h"
#include "Support/DisplayRule.h"

using Gfx::Format::R5G6B5;
using Gfx::Format::X8R8G8B8;

namespace
{

// Tests the choice of a display mode from hand-made lists, the listing of real modes, and the
// conversions between client, back-buffer and world coordinates. Lists are built with a helper
// that gives every entry its own index, and a test identifies the chosen mode by reading that
// index back. The enumerator works in two ways: choosing needs nothing but a list, while listing
// needs a successful Create first. The conversion tests share a fixture with simple sizes and a
// 90-degree projection, so results can be worked out by hand.
DisplayMode Mode(int w, int h, int refresh, Gfx::Format::Type format, int index)
{
    return DisplayMode{w, h, refresh, format, 0, index, format == X8R8G8B8};
}

TEST(DisplayModeEnumerator, ChoosesTheClosestModeNoLargerThanWanted)
{
    DisplayModeEnumerator e;
    // Entry 2 matches size, refresh rate and depth. Entry 0 misses the rate, entry 1 the depth,
    // and entry 3 is larger than wanted.
    DisplayModeList list = {Mode(800, 600, 60, X8R8G8B8, 0), Mode(800, 600, 75, R5G6B5, 1),
                            Mode(800, 600, 75, X8R8G8B8, 2), Mode(1600, 1200, 75, X8R8G8B8, 3)};
    ASSERT_TRUE(e.SelectBestMode(list, 800, 600, 75, true));
    EXPECT_EQ(e.GetCurrentMode().ModeIndex, 2);
    EXPECT_TRUE(e.GetCurrentMode().Is32Bit);

    list = {Mode(800, 600, 75, X8R8G8B8, 0), Mode(1024, 600, 75, X8R8G8B8, 1), Mode(960, 720, 75, X8R8G8B8, 2),
            Mode(1280, 1024, 75, X8R8G8B8, 3)};
    // 1280 x 1024 is too large. 960 x 720 misses by 64 and 48, a total of 112, against 168 for
    // 1024 x 600, so the nearer size wins over an exact width.
    ASSERT_TRUE(e.SelectBestMode(list, 1024, 768, 75, true));
    EXPECT_EQ(e.GetCurrentMode().ModeIndex, 2);
    EXPECT_EQ(e.GetCurrentMode().Width, 960);

    // Height 0 ignores the height; a wider mode never wins.
    list = {Mode(1600, 1200, 75, X8R8G8B8, 0), Mode(1280, 1024, 60, X8R8G8B8, 1)};
    // 1600 is wider than 1280 and is ruled out although its refresh rate fits. The 60 Hz mode is
    // taken in spite of its rate.
    ASSERT_TRUE(e.SelectBestMode(list, 1280, 0, 75, true));
    EXPECT_EQ(e.GetCurrentMode().ModeIndex, 1);

    // Equal scores: the first in the list.
    list = {Mode(800, 600, 70, X8R8G8B8, 0), Mode(800, 600, 80, X8R8G8B8, 1)};
    // Both rates are 5 away from the wanted 75, so list order decides.
    ASSERT_TRUE(e.SelectBestMode(list, 800, 600, 75, true));
    EXPECT_EQ(e.GetCurrentMode().ModeIndex, 0);
}

TEST(DisplayModeEnumerator, WithoutWant32OnlySixteenBitModesQualify)
{
    DisplayModeEnumerator e;
    DisplayModeList list = {Mode(800, 600, 75, X8R8G8B8, 0), Mode(640, 480, 75, X8R8G8B8, 1)};
    // Even the exact 800 x 600 match is refused, because depth is a filter here and not part of
    // the score.
    EXPECT_FALSE(e.SelectBestMode(list, 800, 600, 75, false));
    EXPECT_EQ(e.GetCurrentMode().ModeIndex, -1); // unchanged
    list.push_back(Mode(640, 480, 60, R5G6B5, 2));
    ASSERT_TRUE(e.SelectBestMode(list, 800, 600, 75, false));
    EXPECT_EQ(e.GetCurrentMode().ModeIndex, 2);
    // An empty list is a plain failure, not an error.
    EXPECT_FALSE(e.SelectBestMode({}, 800, 600, 75, true));
}

// Create is never called here, so each query has to manage without a graphics object.
TEST(DisplayModeEnumerator, ClearedStateAndNoObject)
{
    DisplayModeEnumerator e;
    EXPECT_EQ(e.GetAdapterCount(), 0);
    EXPECT_STREQ(DisplayModeEnumerator::GetApiName(), "OpenGL");
    DisplayModeList list;
    // Adapter -1 asks for the modes of all adapters, 0 or above for one of them.
    e.EnumerateModes(list, -1);
    EXPECT_TRUE(list.empty());
    e.RefreshCurrentMode(); // no object: stays cleared
    EXPECT_EQ(e.GetCurrentMode().Width, 0);
    EXPECT_EQ(e.GetCurrentMode().Adapter, 0);
    EXPECT_EQ(e.GetCurrentMode().ModeIndex, -1);
}

// Under the test display (-screen 0 1024x768x24) there is one mode.
TEST(DisplayModeEnumerator, ListsTheDisplayModesOfTheAdapters)
{
    DisplayModeEnumerator e;
    QUILL_REQUIRE_DISPLAY(e.Create(), "no graphics object");
    ASSERT_GE(e.GetAdapterCount(), 1);
    e.RefreshCurrentMode();
    // Copied before a mode is chosen, since SelectBestMode replaces the current mode.
    const DisplayMode desktop = e.GetCurrentMode();
    DisplayModeList all, first;
    e.EnumerateModes(all, -1);
    e.EnumerateModes(first, 0);
    for (const DisplayMode& m : all)
    {
        EXPECT_GE(m.Width, 640);
        EXPECT_TRUE(m.Format == X8R8G8B8 || m.Format == R5G6B5 || m.Format == Gfx::Format::X1R5G5B5);
        EXPECT_EQ(m.Is32Bit, m.Format == X8R8G8B8);
    }
    // The off-screen driver lists no real modes.
    bool realModes = std::strcmp(Platform::GetVideoDriverName(), "offscreen") != 0;
    // The desktop can be expected in the list only if it passes the same limits as the listed
    // modes, such as a width of at least 640.
    if (realModes && desktop.Width >= 640 && desktop.Format == X8R8G8B8)
    {
        ASSERT_FALSE(first.empty());
        bool found = false;
        for (const DisplayMode& m : first)
            found = found || (m.Width == desktop.Width && m.Height == desktop.Height);
        EXPECT_TRUE(found);
        // The chosen mode is kept by a later refresh.
        ASSERT_TRUE(e.SelectBestMode(first, desktop.Width, desktop.Height, desktop.RefreshRate, true));
        int index = e.GetCurrentMode().ModeIndex;
        e.RefreshCurrentMode();
        EXPECT_EQ(e.GetCurrentMode().ModeIndex, index);
    }
    e.Release();
    EXPECT_EQ(e.GetAdapterCount(), 0);
}

class RenderDimensionsTest : public ::testing::Test
{
protected:
    // The back buffer is twice the client area on both axes, while the outer size has other
    // proportions, so a conversion that picks the wrong size gives a visibly wrong number.
    void SetUp() override
    {
        dims.m_BackBufferWidth = 800;
        dims.m_BackBufferHeight = 600;
        dims.m_ClientWidth = 400;
        dims.m_ClientHeight = 300;
        dims.m_OuterWidth = 410;
        dims.m_OuterHeight = 330;
        float c = 1.0f; // 90 degrees, aspect 1
        // Vectors are rows, so the last column makes w = -z: the camera looks along -z, and points
        // with positive z are behind it.
        projection = D3DXMATRIX(c, 0, 0, 0, 0, c, 0, 0, 0, 0, -1, -1, 0, 0, -1, 0);
        D3DXMatrixIdentity(&view);
    }

    ARenderDimensions dims;
    D3DXMATRIX projection, view;
};

TEST_F(RenderDimensionsTest, SingletonAspectAndBackBufferScaling)
{
    EXPECT_EQ(g_pRenderDimensions, &dims);
    // Height over width, taken from the outer size.
    EXPECT_FLOAT_EQ(dims.GetAspect(), 330.0f / 410.0f);
    D3DXVECTOR2 p(100, 75);
    dims.ClientToBackBuffer(&p);
    EXPECT_FLOAT_EQ(p.x, 200);
    EXPECT_FLOAT_EQ(p.y, 150);
    dims.m_BackBufferWidth = 640;
    int x = 101, y = 1;
    dims.ClientToBackBufferRounded(&x, &y);
    // 640 / 400 is 1.6, so 101 becomes 161.6 and rounds up; truncation would give 161.
    EXPECT_EQ(x, 162); // 161.6
    EXPECT_EQ(y, 2);
}

TEST_F(RenderDimensionsTest, WorldToScreenKeepsDirectionsBehindTheCameraOnTheBorder)
{
    D3DXVECTOR2 p;
    // Straight ahead: the centre; right and up: towards the top-right.
    EXPECT_TRUE(dims.WorldToScreen(D3DXVECTOR3(0, 0, -5), projection, view, &p));
    EXPECT_FLOAT_EQ(p.x, 200);
    EXPECT_FLOAT_EQ(p.y, 150);
    dims.WorldToScreen(D3DXVECTOR3(0.5f, 0.5f, -1), projection, view, &p);
    // w is 1, so x = (0.5 + 1) / 2 x 400 = 300. Screen y runs downwards: (1 - 0.5) / 2 x 300 = 75.
    EXPECT_FLOAT_EQ(p.x, 300);
    EXPECT_FLOAT_EQ(p.y, 75);
    // Exactly backwards: both signs 0, the centre.
    dims.WorldToScreen(D3DXVECTOR3(0, 0, 5), projection, view, &p);
    EXPECT_FLOAT_EQ(p.x, 200);
    EXPECT_FLOAT_EQ(p.y, 150);
    // Backwards and to the right: the right edge.
    dims.WorldToScreen(D3DXVECTOR3(0.1f, 0, 5), projection, view, &p);
    // Here w is -5, and dividing by it would mirror the point to the left. The sign of x puts it
    // on the right edge instead, and y, being 0, stays in the middle.
    EXPECT_FLOAT_EQ(p.x, 400);
    EXPECT_FLOAT_EQ(p.y, 150);
    // Far off to the left in front: clamped to the left edge.
    dims.WorldToScreen(D3DXVECTOR3(-10, 0, -1), projection, view, &p);
    // Unclamped, the result would be (-10 + 1) / 2 x 400 = -1800.
    EXPECT_FLOAT_EQ(p.x, 0);
}

TEST_F(RenderDimensionsTest, ClientPointToRayGoesThroughThePoint)
{
    D3DXMATRIX camera;
    D3DXMatrixRotationY(&camera, D3DX_PI / 2); // looking along -x
    camera._41 = 10;
    camera._42 = 20;
    camera._43 = 30;
    D3DXVECTOR4 origin;
    D3DXVECTOR3 direction;
    // (200, 150) is the centre of the client area, so the ray is the camera's own view direction,
    // and its origin is the translation row with w = 1.
    dims.ClientPointToRay(D3DXVECTOR2(200, 150), projection, camera, &origin, &direction);
    EXPECT_FLOAT_EQ(origin.x, 10);
    EXPECT_FLOAT_EQ(origin.z, 30);
    EXPECT_FLOAT_EQ(origin.w, 1);
    EXPECT_NEAR(direction.x, -1, 1e-6);
    EXPECT_NEAR(direction.y, 0, 1e-6);
    // The top-left corner: 45 degrees left and up of the view direction.
    D3DXMatrixIdentity(&camera);
    dims.ClientPointToRay(D3DXVECTOR2(0, 0), projection, camera, &origin, &direction);
    float k = 1.0f / std::sqrt(3.0f);
    // The corner is (-1, 1) in projected coordinates, giving the direction (-1, 1, -1). Its length
    // is the square root of 3, so normalising leaves about 0.577 on each axis.
    EXPECT_NEAR(direction.x, -k, 1e-6);
    EXPECT_NEAR(direction.y, k, 1e-6);
    EXPECT_NEAR(direction.z, -k, 1e-6);
}

} // namespace
