// The scene camera: matrix rows, look directions, moves and turns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "State/CameraManager.h"

namespace
{

// Exercises the scene camera by aiming, moving and turning it and comparing what it reports with
// directions worked out by hand. Positions and directions go through this helper, whose absolute
// tolerance per component absorbs the rounding of normalising and trigonometry. Checks that a
// matrix is unchanged use a byte comparison instead. The last test covers the global current
// camera, which follows the lifetime of the manager object.
void ExpectVector(const D3DXVECTOR3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(Camera, StartsAsIdentityWithTheDefaultLens)
{
    ACamera camera;
    EXPECT_TRUE(D3DXMatrixIsIdentity(&camera.GetMatrix()));
    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), D3DX_PI / 4.0f);
    EXPECT_FLOAT_EQ(camera.GetNearPlane(), 1.0f);
    EXPECT_FLOAT_EQ(camera.GetFarPlane(), 1000.0f);
    D3DXVECTOR3 forward;
    camera.GetForward(&forward);
    // Row 3 holds the back vector, (0, 0, 1) in an identity matrix, so the view direction is its
    // negation.
    ExpectVector(forward, 0, 0, -1);
}

TEST(Camera, LookAtBuildsRightUpAndBackRows)
{
    ACamera camera;
    // The target lies 10 units along +y, so the offset (0, 10, 0) must come out normalised as (0,
    // 1, 0).
    camera.LookAt(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 12, 3));
    const D3DXMATRIX& m = camera.GetMatrix();
    D3DXVECTOR3 forward, right, up, position;
    camera.GetForward(&forward);
    camera.GetRight(&right);
    camera.GetUp(&up);
    camera.GetPosition(&position);
    ExpectVector(forward, 0, 1, 0);
    ExpectVector(right, 1, 0, 0);
    ExpectVector(up, 0, 0, 1);
    ExpectVector(position, 1, 2, 3);
    EXPECT_FLOAT_EQ(m._32, -1.0f); // row 3 is the back vector
    EXPECT_FLOAT_EQ(m._44, 1.0f);
    EXPECT_FLOAT_EQ(m._14, 0.0f);

    D3DXMATRIX built;
    BuildCameraMatrix(&built, position, forward, right, up);
    // A byte comparison is stricter than a tolerance: even 0.0 against -0.0 would fail it.
    EXPECT_EQ(std::memcmp(&built, &m, sizeof(built)), 0);
}

TEST(Camera, MovesStayOnTheGroundPlane)
{
    ACamera camera;
    // The view is tilted up by 45 degrees. Forward must still cover its full 2 units along y, not
    // 1.41, and up follows world z, which gives (3, 2, 4).
    D3DXVECTOR3 direction(0, 1, 1);
    D3DXVec3Normalize(&direction, &direction);
    camera.SetLookDirection(D3DXVECTOR3(0, 0, 0), direction);
    camera.MoveForward(2.0f);
    camera.MoveRight(3.0f);
    camera.MoveUp(4.0f);
    D3DXVECTOR3 position;
    camera.GetPosition(&position);
    ExpectVector(position, 3, 2, 4);
}

TEST(Camera, YawTurnsAboutWorldUpAndPitchStopsShortOfVertical)
{
    ACamera camera;
    camera.SetLookDirection(D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(1, 0, 0));
    camera.Yaw(D3DX_PI / 2.0f);
    D3DXVECTOR3 forward, position;
    camera.GetForward(&forward);
    camera.GetPosition(&position);
    ExpectVector(forward, 0, 1, 0);
    ExpectVector(position, 5, 0, 0);

    camera.Pitch(0.5f);
    camera.GetForward(&forward);
    EXPECT_NEAR(forward.z, std::sin(0.5f), 1e-5f); // positive pitch lifts the view
    const D3DXMATRIX before = camera.GetMatrix();
    // 0.5 plus this step would reach exactly a quarter turn. The matrix must stay bit for bit the
    // same, so the step is dropped whole and not clamped.
    camera.Pitch(D3DX_PI / 2.0f - 0.5f); // straight up: refused
    EXPECT_EQ(std::memcmp(&before, &camera.GetMatrix(), sizeof(before)), 0);

    // Straight down (the identity camera) still turns without breaking.
    ACamera down;
    // Looking along (0, 0, -1) leaves no horizontal part to normalise, where a division by zero
    // length would spread NaN through the matrix.
    down.Yaw(0.3f);
    down.MoveForward(1.0f);
    const D3DXMATRIX& m = down.GetMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite((&m._11)[i])) << i;
}

TEST(CameraManager, HoldsTheOneCameraAndIsTheCurrentOne)
{
    // Taken before a manager exists, so the same pointer can be expected again after the manager
    // is destroyed.
    const ACamera* fallback = GetCurrentCamera();
    ASSERT_NE(fallback, nullptr);
    {
        ACameraManager manager;
        EXPECT_EQ(g_pCameraManager, &manager);
        EXPECT_EQ(GetCurrentCamera(), manager.GetActiveCamera());
        EXPECT_FALSE(manager.IsServer());
        EXPECT_TRUE(manager.IsClient());
    }
    EXPECT_EQ(g_pCameraManager, nullptr);
    EXPECT_EQ(GetCurrentCamera(), fallback);
}

} // namespace
