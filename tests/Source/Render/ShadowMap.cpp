// The shadow map's fit over the camera's view, its light volume, view,
// projection and warp.
#include <gtest/gtest.h>

#include <cmath>

#include "Gimbrel/Geometry.h"
#include "Render/RenderConVars.h"
#include "Render/RenderDimensions.h"
#include "Render/RenderFrustum.h"
#include "Render/ShadowMap.h"
#include "Render/TextureEffectKinds.h"
#include "State/CameraManager.h"

namespace
{

// One NaN or infinity among the sixteen elements is enough to fail the matrix. ExpectFinite runs
// the map's view and projection through this.
bool Finite(const D3DXMATRIX& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m.m[r][c]))
                return false;
    return true;
}

// Takes the point with w = 1 and returns the result before the perspective divide. Callers divide
// by w themselves, which matters once the warp makes w differ from 1.
D3DXVECTOR4 Transform(const D3DXVECTOR3& p, const D3DXMATRIX& m)
{
    D3DXVECTOR4 out;
    D3DXVec3Transform(&out, &p, &m);
    return out;
}

// GoogleTest builds a new fixture object for each test, so camera, frustum and map start fresh,
// while the console variables are global and have to be put back by hand.
class ShadowMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No window or device is opened here, so the screen size is filled in by hand, at a ratio
        // of 4 to 3.
        m_dims.m_OuterWidth = 800;
        m_dims.m_OuterHeight = 600;
        r_ShadowTrapezoid.SetInt(1);
        r_ShadowTrapezoidCap.SetInt(20);
    }
    void TearDown() override
    {
        // Tests switch the trapezoid off or change the cap. Without this reset their values would
        // carry over into whatever runs next in the same program.
        r_ShadowTrapezoid.SetInt(1);
        r_ShadowTrapezoidCap.SetInt(20);
    }

    // The camera at eye looking along direction, its planes, the frustum
    // rebuilt and the map fitted to it.
    void Fit(const D3DXVECTOR3& eye, const D3DXVECTOR3& direction, float nearPlane, float farPlane,
             float fov = D3DX_PI / 4.0f)
    {
        ACamera* camera = m_cameras.GetActiveCamera();
        D3DXVECTOR3 d;
        // Callers may pass a direction of any length, such as (0, 1, -1); the camera gets a unit
        // vector.
        D3DXVec3Normalize(&d, &direction);
        camera->SetLookDirection(eye, d);
        camera->SetPlanes(nearPlane, farPlane);
        camera->SetFieldOfView(fov);
        // The order matters: the frustum is read from the camera and the map is fitted to the
        // frustum, so position, planes and field of view have to be set before these two calls.
        m_frustum.UpdateFromCamera();
        m_map.FitToView(m_frustum);
    }

    // Bottom and Top are world heights only while the box's depth axis is vertical, since they add
    // the half depth straight to z.
    float Bottom() const { return m_map.GetBox().Centre.z - m_map.GetHalfDepth(); }
    float Top() const { return m_map.GetBox().Centre.z + m_map.GetHalfDepth(); }

    // Checks what later matrix code divides by or relies on: positive extents, unit axes and
    // finite matrices. It also demands a warp of at least 1, so it does not suit fits narrower
    // than 1, where the factor itself drops below 1.
    void ExpectFinite() const
    {
        const AOrientedBox& box = m_map.GetBox();
        EXPECT_TRUE(std::isfinite(box.Centre.x) && std::isfinite(box.Centre.y) && std::isfinite(box.Centre.z));
        for (int i = 0; i < 3; ++i)
        {
            // An extent of zero is refused as well as a NaN, because an orthographic projection
            // divides by the box's width, length and depth.
            EXPECT_TRUE(std::isfinite(box.GetExtent(i)) && box.GetExtent(i) > 0.0f) << i;
            EXPECT_NEAR(D3DXVec3Length(&box.GetAxis(i)), 1.0f, 1e-4f) << i;
        }
        D3DXMATRIX view, projection;
        m_map.GetViewMatrix(&view);
        m_map.GetProjectionMatrix(&projection);
        EXPECT_TRUE(Finite(view));
        EXPECT_TRUE(Finite(projection));
        EXPECT_TRUE(std::isfinite(m_map.GetWarpFactor()) && m_map.GetWarpFactor() >= 1.0f);
    }

    // Members are constructed in this order and destroyed in reverse, so the dimensions and
    // cameras exist before the frustum and map and outlive them.
    ARenderDimensions m_dims;
    ACameraManager m_cameras;
    ARenderFrustum m_frustum;
    AShadowMap m_map;
};

TEST(ShadowMapHelpers, SegmentCrossesHeightOnlyStrictlyBetweenItsEnds)
{
    D3DXVECTOR3 out;
    // From z = 10 down to -10, height 5 is reached after (10 - 5) / 20 = 0.25 of the way, which
    // gives (1, 2, 5).
    ASSERT_TRUE(SegmentCrossesHeight(D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(4, 8, -10), 5.0f, &out));
    EXPECT_NEAR(out.x, 1.0f, 1e-5f);
    EXPECT_NEAR(out.y, 2.0f, 1e-5f);
    EXPECT_NEAR(out.z, 5.0f, 1e-5f);
    EXPECT_TRUE(SegmentCrossesHeight(D3DXVECTOR3(4, 8, -10), D3DXVECTOR3(0, 0, 10), 5.0f, &out));
    // The height of an end point does not count as crossed, nor does one beyond the segment, such
    // as -11.
    EXPECT_FALSE(SegmentCrossesHeight(D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(4, 8, -10), 10.0f, &out));
    EXPECT_FALSE(SegmentCrossesHeight(D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(4, 8, -10), -11.0f, &out));
    // A level segment lying exactly at the height has no single crossing point, and interpolating
    // along it would divide by zero.
    EXPECT_FALSE(SegmentCrossesHeight(D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(4, 8, 1), 1.0f, &out));
}

TEST(ShadowMapHelpers, HeightRangeWithoutAnAreaIsAThousandEitherWay)
{
    float low = 0.0f, high = 0.0f;
    // The range is centred on zero, not on the height passed in: 55 leaves both limits unchanged.
    AShadowMap::GetHeightRange(55.0f, &low, &high);
    EXPECT_EQ(low, -1000.0f);
    EXPECT_EQ(high, 1000.0f);
}

TEST(ShadowMapHelpers, WarpMatrixForAFactorOfTwo)
{
    D3DXMATRIX warp;
    // The matrix makes w depend on y: w = 0.75 - 0.25 * y, so it runs from 0.5 at y = +1 to 1 at y
    // = -1. Depth is scaled by 0.5, the smallest w, so the divide cannot push it beyond its input
    // value.
    AShadowMap::BuildWarpMatrix(2.0f, &warp);
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 0.75f, 0, -0.25f}, {0, 0, 0.5f, 0}, {0, -0.25f, 0, 0.75f}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(warp.m[r][c], expected[r][c]) << r << "," << c;
    // The near edge (y = +1) is widened by the factor, both edges stay put.
    D3DXVECTOR4 nearEdge = Transform(D3DXVECTOR3(0.5f, 1.0f, 0.0f), warp);
    // Here w is 0.75 - 0.25 = 0.5, so x = 0.5 doubles to 1, and y = (0.75 - 0.25) / 0.5 stays 1.
    EXPECT_FLOAT_EQ(nearEdge.x / nearEdge.w, 1.0f);
    EXPECT_FLOAT_EQ(nearEdge.y / nearEdge.w, 1.0f);
    D3DXVECTOR4 farEdge = Transform(D3DXVECTOR3(0.5f, -1.0f, 0.0f), warp);
    // Here w is 0.75 + 0.25 = 1, so x is left alone and y = -0.75 - 0.25 stays -1.
    EXPECT_FLOAT_EQ(farEdge.x / farEdge.w, 0.5f);
    EXPECT_FLOAT_EQ(farEdge.y / farEdge.w, -1.0f);

    AShadowMap::BuildWarpMatrix(1.0f, &warp);
    // The identity has to come out exactly, because a map without the trapezoid is expected to
    // have the plain orthographic projection, compared without tolerance.
    EXPECT_EQ(warp, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
}

TEST_F(ShadowMapTest, SetBoxViewAndProjectionSeeTheBoxFromAbove)
{
    const D3DXVECTOR3 top(10, 20, 50), side(0, 1, 0);
    // The box hangs from the given point: a depth of 30 below z = 50 puts the centre at 50 - 15 =
    // 35. The 8 and 4 are half sizes along the side axis and the second axis.
    m_map.SetBox(top, D3DXVECTOR3(0, 0, -1), side, 1.0f, 8.0f, 4.0f, 1.0f, 30.0f);
    const AOrientedBox& box = m_map.GetBox();
    EXPECT_EQ(box.Centre, D3DXVECTOR3(10, 20, 35));
    // The second axis is side x down: (0, 1, 0) x (0, 0, -1) = (-1, 0, 0).
    EXPECT_EQ(box.GetAxis(1), D3DXVECTOR3(-1, 0, 0));
    EXPECT_EQ(box.GetAxis(2), D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(m_map.GetHalfDepth(), 15.0f);

    D3DXMATRIX view, projection;
    m_map.GetViewMatrix(&view);
    m_map.GetProjectionMatrix(&projection);
    EXPECT_EQ(projection.m[0][3], 0.0f) << "orthographic";
    EXPECT_EQ(projection.m[3][3], 1.0f);
    D3DXMATRIX viewProjection;
    // Vectors are rows, so the view comes first in the product.
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    struct Case
    {
        D3DXVECTOR3 world;
        float x, y, z;
    };
    const Case cases[] = {
        {D3DXVECTOR3(10, 20, 49), 0, 0, 0},        // the near plane
        {D3DXVECTOR3(10, 20, 20), 0, 0, 1},        // the bottom
        {D3DXVECTOR3(10, 28, 40), 1, 0, 0.32f},    // along the side axis
        {D3DXVECTOR3(6, 20, 40), 0, 1, 0.32f},     // backwards: up in the map
    };
    for (const Case& c : cases)
    {
        const D3DXVECTOR4 p = Transform(c.world, viewProjection);
        EXPECT_NEAR(p.x / p.w, c.x, 1e-4f);
        EXPECT_NEAR(p.y / p.w, c.y, 1e-4f);
        // Depth runs from 0 at distance 1 to 1 at distance 30. At z = 40 it is (10 - 1) / 29,
        // about 0.310, within 0.01 of the rounded 0.32; hence the wider tolerance than for x and
        // y.
        EXPECT_NEAR(p.z / p.w, c.z, 1e-2f);
    }
}

TEST_F(ShadowMapTest, LightVolumeGivesALightFrustumOverTheMapBox)
{
    m_map.SetBox(D3DXVECTOR3(3, -2, 40), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0.6f, 0.8f, 0), 3.0f, 12.0f, 20.0f, 1.0f,
                 50.0f);
    D3DXVECTOR3 origin;
    D3DXVECTOR4 direction, side;
    float warp, halfWidth, halfLength, nearDistance, depth;
    m_map.GetLightVolume(&origin, &direction, &side, &warp, &halfWidth, &halfLength, &nearDistance, &depth);
    EXPECT_EQ(origin, D3DXVECTOR3(3, -2, 40));
    // The w components carry sizes: half the depth, 50 / 2 = 25, with the direction, and the half
    // width 12 with the side axis.
    EXPECT_EQ(direction, D3DXVECTOR4(0, 0, -1, 25.0f));
    EXPECT_EQ(side, D3DXVECTOR4(0.6f, 0.8f, 0, 12.0f));
    EXPECT_EQ(warp, 3.0f);
    EXPECT_EQ(depth, 50.0f);

    ARenderFrustum light;
    light.SetBox(origin, D3DXVECTOR3(direction.x, direction.y, direction.z), D3DXVECTOR3(side.x, side.y, side.z),
                 halfWidth, halfLength, nearDistance, depth);
    const AOrientedBox& box = m_map.GetBox();
    // The same box but for the near slab at its top.
    EXPECT_NEAR(light.m_Box.Centre.x, box.Centre.x, 1e-5f);
    EXPECT_NEAR(light.m_Box.Centre.y, box.Centre.y, 1e-5f);
    // The bottoms agree at 40 - 50 = -10. The tops differ by the near distance: the map box
    // reaches z = 40, the light frustum starts 1 lower, at 39.
    EXPECT_NEAR(light.m_Box.Centre.z - light.m_Box.GetExtent(2), box.Centre.z - box.GetExtent(2), 1e-4f);
    EXPECT_NEAR(light.m_Box.Centre.z + light.m_Box.GetExtent(2), box.Centre.z + box.GetExtent(2) - nearDistance, 1e-4f);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(light.m_Box.GetExtent(i), box.GetExtent(i), 1e-5f) << i;
        // An axis may point either way without changing the box, so only the size of the dot
        // product counts.
        EXPECT_NEAR(std::fabs(D3DXVec3Dot(&light.m_Box.GetAxis(i), &box.GetAxis(i))), 1.0f, 1e-5f) << i;
    }
    // The bounds grow from the centre, which lies inside the box, so no foreign point gets into
    // them.
    D3DXVECTOR3 min = box.Centre, max = box.Centre;
    box.ExtendBounds(&min, &max);
    EXPECT_NEAR(light.GetBounds().Min.x, min.x, 1e-3f);
    EXPECT_NEAR(light.GetBounds().Max.y, max.y, 1e-3f);
}

TEST_F(ShadowMapTest, TheShadowTextureTransformMapsTheBoxOntoTheTexture)
{
    // Side axis +x: the second axis, side x down, is +y and runs towards
    // the texture's top row.
    m_map.SetBox(D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(1, 0, 0), 1.0f, 10.0f, 5.0f, 1.0f, 40.0f);
    // The eye is an arbitrary point off every axis. The transform has to undo this view, so the
    // expected coordinates do not depend on it.
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(3, -30, 12), at(0, 0, 0), up(0, 0, 1);
    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
    D3DXMATRIX transform;
    const int size = 256;
    BuildShadowTextureTransform(view, m_map, size, &transform);
    // Half a texel, about 0.002 for 256, moves each coordinate onto texel centres. The tolerance
    // of 1e-4 is far smaller, so a missing offset would show.
    const float texel = 0.5f / float(size);
    struct Case
    {
        D3DXVECTOR3 world;
        float u, v;
    };
    // The expected values are u = 0.5 + x / 20 and v = 0.5 - y / 10, so (5, 2.5) gives 0.75 and
    // 0.25. The heights vary on purpose: under a vertical light they must not matter.
    const Case cases[] = {
        {D3DXVECTOR3(0, 0, 0), 0.5f, 0.5f},
        {D3DXVECTOR3(10, 0, 3), 1.0f, 0.5f},
        {D3DXVECTOR3(-10, 0, -7), 0.0f, 0.5f},
        {D3DXVECTOR3(0, 5, 0), 0.5f, 0.0f},
        {D3DXVECTOR3(0, -5, 2), 0.5f, 1.0f},
        {D3DXVECTOR3(5, 2.5f, 0), 0.75f, 0.25f},
    };
    for (const Case& c : cases)
    {
        // Camera-space position in, projective coordinates out.
        D3DXVECTOR3 camera;
        D3DXVec3TransformCoord(&camera, &c.world, &view);
        const D3DXVECTOR4 t = Transform(camera, transform);
        EXPECT_NEAR(t.x / t.w, c.u + texel, 1e-4f) << c.world.x << "," << c.world.y;
        EXPECT_NEAR(t.y / t.w, c.v + texel, 1e-4f) << c.world.x << "," << c.world.y;
    }
}

TEST_F(ShadowMapTest, FarCornersBelowTheRangeGivePointsOnTheLowHeight)
{
    r_ShadowTrapezoid.SetInt(0);
    const D3DXVECTOR3 eye(0, 0, 10);
    Fit(eye, D3DXVECTOR3(0, 1, -1), 1.0f, 5000.0f);
    EXPECT_NEAR(Bottom(), -1000.0f, 1e-2f);
    D3DXVECTOR3 corners[8];
    m_frustum.GetCorners(corners);
    EXPECT_NEAR(Top(), corners[1].z + 1.0f, 1e-3f) << "the highest point, the upper near corner, plus one";

    // The far end of the box is where the view reaches the low height, not
    // the far corners.
    float reach = 0.0f;
    // The frustum's side edges meet at the eye, so a segment from the eye to a far corner crosses
    // the low height where the view's own edge does.
    for (int k = 4; k < 6; ++k)
    {
        D3DXVECTOR3 q;
        ASSERT_TRUE(SegmentCrossesHeight(eye, corners[k], -1000.0f, &q));
        reach = std::max(reach, q.y);
        EXPECT_LT(corners[k].z, -1000.0f);
    }
    // This is the far end only because the view faces +y, which makes the box's length run along
    // y.
    const float farEnd = m_map.GetBox().Centre.y + m_map.GetHalfLength();
    EXPECT_NEAR(farEnd, reach, 0.05f);
    EXPECT_LT(farEnd, corners[5].y);
}

TEST_F(ShadowMapTest, WithoutTheTrapezoidTheWarpIsExactlyOne)
{
    r_ShadowTrapezoid.SetInt(0);
    Fit(D3DXVECTOR3(0, 0, 30), D3DXVECTOR3(0.3f, 1, -0.6f), 1.0f, 400.0f);
    EXPECT_EQ(m_map.GetWarpFactor(), 1.0f);
    D3DXMATRIX projection, ortho;
    m_map.GetProjectionMatrix(&projection);
    // The depth range starts at 1, the near distance, and ends at the full depth of the box.
    D3DXMatrixOrthoRH(&ortho, 2.0f * m_map.GetHalfWidth(), 2.0f * m_map.GetHalfLength(), 1.0f,
                      2.0f * m_map.GetHalfDepth());
    EXPECT_EQ(projection, ortho);
}

TEST_F(ShadowMapTest, TrapezoidWarpsTowardsTheCameraUpToTheCap)
{
    Fit(D3DXVECTOR3(0, 0, 30), D3DXVECTOR3(0, 1, -0.5f), 1.0f, 400.0f);
    const float warp = m_map.GetWarpFactor();
    EXPECT_GT(warp, 1.0f);
    EXPECT_LE(warp, 20.0f);
    D3DXMATRIX projection, ortho, warpMatrix, expected;
    m_map.GetProjectionMatrix(&projection);
    D3DXMatrixOrthoRH(&ortho, 2.0f * m_map.GetHalfWidth(), 2.0f * m_map.GetHalfLength(), 1.0f,
                      2.0f * m_map.GetHalfDepth());
    m_map.GetWarpMatrix(&warpMatrix);
    // The warp works on the -1 to 1 square the orthographic projection yields, so it is multiplied
    // on after it.
    D3DXMatrixMultiply(&expected, &ortho, &warpMatrix);
    EXPECT_EQ(projection, expected);

    // A long, shallow view narrows sharply towards the eye: about 53 before
    // the cap.
    const int caps[] = {500, 20, 3, 1};
    float uncapped = 0.0f;
    for (int cap : caps)
    {
        r_ShadowTrapezoidCap.SetInt(cap);
        Fit(D3DXVECTOR3(0, 0, 5), D3DXVECTOR3(0, 1, -0.05f), 1.0f, 900.0f, 1.0f);
        ExpectFinite();
        if (cap == 500)
            uncapped = m_map.GetWarpFactor();
        else
            EXPECT_EQ(m_map.GetWarpFactor(), float(cap)) << cap;
    }
    // Both bounds are needed: above 20 shows that the smaller caps really cut something off, below
    // 500 that the first pass was not capped itself.
    EXPECT_GT(uncapped, 20.0f);
    EXPECT_LT(uncapped, 500.0f);
}

TEST_F(ShadowMapTest, WidthsBelowOneGiveTheLargerWidthAsFactor)
{
    // A field of view of 0.01 radians opens to only about 0.2 across at distance 20, so the half
    // width stays well below 1.
    Fit(D3DXVECTOR3(0, 0, 5), D3DXVECTOR3(0, 1, -0.3f), 1.0f, 20.0f, 0.01f);
    ASSERT_LT(m_map.GetHalfWidth(), 1.0f);
    EXPECT_FLOAT_EQ(m_map.GetWarpFactor(), m_map.GetHalfWidth());
}

TEST_F(ShadowMapTest, StraightDownAndDegenerateFitsStayFinite)
{
    struct Case
    {
        const char* name;
        D3DXVECTOR3 direction;
        int trapezoid;
    };
    const Case cases[] = {
        {"straight down", D3DXVECTOR3(0, 0, -1), 1},
        {"straight down, no trapezoid", D3DXVECTOR3(0, 0, -1), 0},
        {"almost straight down", D3DXVECTOR3(1e-6f, 0, -1), 1},
        {"straight up", D3DXVECTOR3(0, 0, 1), 1},
    };
    for (const Case& c : cases)
    {
        // Names the case in each failure below, including those raised inside ExpectFinite.
        SCOPED_TRACE(c.name);
        r_ShadowTrapezoid.SetInt(c.trapezoid);
        // Set from a matrix: the look-direction helper needs a direction
        // off the vertical.
        ACamera* camera = m_cameras.GetActiveCamera();
        D3DXMATRIX world;
        const D3DXVECTOR3 eye(5, 5, 40), right(1, 0, 0);
        D3DXVECTOR3 d, up;
        D3DXVec3Normalize(&d, &c.direction);
        // With right fixed at +x, the cross product has length of almost exactly 1 for each
        // direction in the table, so up can be normalised; looking down gives (0, 1, 0), looking
        // up (0, -1, 0).
        D3DXVec3Cross(&up, &right, &d);
        D3DXVec3Normalize(&up, &up);
        BuildCameraMatrix(&world, eye, d, right, up);
        camera->SetMatrix(world);
        camera->SetPlanes(1.0f, 300.0f);
        m_frustum.UpdateFromCamera();
        m_map.FitToView(m_frustum);
        ExpectFinite();
        // The view is symmetric about the eye: no trapezoid to fit.
        EXPECT_EQ(m_map.GetWarpFactor(), 1.0f);
    }
}

} // namespace
