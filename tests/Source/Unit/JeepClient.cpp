// The client jeep controller without a ghost: the state it reads, the wheel
// models it turns and lifts, the spin and the skid measure.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Gimbrel/Geometry.h"
#include "Network/NetworkBitStream.h"
#include "Physics/PhysicsNames.h"
#include "Unit/UnitJeep.h"

namespace
{

// The material is a plain int so that a test can also send values past the table, such as 250.
struct AWheelState
{
    float compression;
    bool touched;
    int material;
};

struct AGhost
{
    std::uint32_t state;
    AWheelState wheels[4];
    float throttle;
    float steer;
};

// Writes the ghost in the server's layout (not full) and reads it back.
bool ReadInto(ACLUnitJeepController& controller, const AGhost& ghost, int truncate = 0)
{
    // A state that is not full takes 11 bytes: one for the flags, two for each of four wheels and
    // one for each axis. It carries no seats.
    std::vector<std::uint8_t> bytes(64);
    ANetworkBitStream out;
    out.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
    out.WriteUInt8(ghost.state);
    for (const AWheelState& w : ghost.wheels)
    {
        out.WriteFloat7WithFlag(w.compression, -2.0f, 2.0f, w.touched);
        out.WriteUInt8(std::uint32_t(w.material));
    }
    out.WriteFloat8(ghost.throttle, -1.0f, 1.0f);
    out.WriteFloat8(ghost.steer, -1.0f, 1.0f);
    ANetworkBitStream in;
    // A truncate of 1 hides the last byte, the steer, from the reader, so the read has to fail.
    in.SetBuffer(bytes.data(), out.GetWriteBytePosition() - truncate, 0);
    return controller.ReadGhostChecked(in, false);
}

// One past the last valid material index; it stands for a wheel that touches no material.
const int kNone = GetSurfaceMaterialCount();

TEST(JeepClient, ReadsTheGhostState)
{
    ACLUnitJeepController c;
    c.Init();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(c.GetWheel(k).m_Material, kNone);
    // Each wheel has its own values, so wheels read in the wrong order would show.
    const AGhost ghost{0x07, {{0.5f, true, 1}, {-1.0f, true, 2}, {0.0f, false, kNone}, {1.9f, false, 250}}, -1.0f, 1.0f};
    ASSERT_TRUE(ReadInto(c, ghost));
    EXPECT_EQ(c.GetState(), 0x07);
    EXPECT_TRUE(c.IsTouchingGround());
    const int materials[4] = {1, 2, kNone, kNone}; // 250 is past the table
    for (int k = 0; k < 4; ++k)
    {
        // Compression has 7 bits for the range -2 to 2, a grid of about 0.03, hence the tolerance
        // of 0.04. The axes have 8 bits for -1 to 1, a grid of about 0.008, hence 0.01 below.
        EXPECT_NEAR(c.GetWheel(k).m_Compression, ghost.wheels[k].compression, 0.04f) << k;
        EXPECT_EQ(c.GetWheel(k).m_bTouched, ghost.wheels[k].touched) << k;
        EXPECT_EQ(c.GetWheel(k).m_Material, materials[k]) << k;
    }
    EXPECT_NEAR(c.GetThrottle(), -1.0f, 0.01f);
    EXPECT_NEAR(c.GetSteer(), 1.0f, 0.01f);
    EXPECT_FALSE(ReadInto(c, ghost, 1));

    // One jump, one sound: the update clears the jump bit.
    c.Update(1.0f / 30.0f);
    // 0x07 without the jump bit 0x04 leaves 0x03; the two ground bits stay until the next ghost
    // state.
    EXPECT_EQ(c.GetState(), 0x03);
}

D3DXVECTOR3 Rotate(const D3DXQUATERNION& q, const D3DXVECTOR3& v)
{
    // QuatRotateVector gives a vector of four components; the fourth is dropped.
    D3DXVECTOR4 r;
    QuatRotateVector(&r, q, v);
    return D3DXVECTOR3(r.x, r.y, r.z);
}

TEST(JeepClient, WheelModelsTurnSpinAndLift)
{
    struct Case
    {
        int model;
        float steer;
        float spin;
        float turnDegrees; // expected front turn
        float spinSign;
    };
    // Models 1 to 4 are the wheels. The front pair 1 and 2 turns by -25 degrees times the steer,
    // so -0.5 gives 12.5, while 3 and 4 do not turn. Odd models spin with the angle, even ones
    // against it.
    const Case cases[] = {
        {1, 1.0f, 0.7f, -25.0f, 1.0f},  {2, 1.0f, 0.7f, -25.0f, -1.0f}, {3, 1.0f, 0.7f, 0.0f, 1.0f},
        {4, 1.0f, 0.7f, 0.0f, -1.0f},   {1, -0.5f, -2.0f, 12.5f, 1.0f}, {2, -1.0f, 3.0f, 25.0f, -1.0f},
        {4, -1.0f, -1.0f, 0.0f, -1.0f},
    };
    for (const Case& t : cases)
    {
        ACLUnitJeepController c;
        AGhost ghost{0x03, {{0.25f, true, 0}, {-0.5f, true, 0}, {1.0f, true, 0}, {-1.5f, true, 0}}, 0.0f, t.steer};
        ASSERT_TRUE(ReadInto(c, ghost));
        c.SetSpinAngle(t.spin);
        D3DXVECTOR3 offset(1.0f, 2.0f, 3.0f);
        D3DXQUATERNION rotation(0, 0, 0, 1);
        ASSERT_TRUE(c.AdjustModelRotation(t.model, &offset, &rotation));
        const int k = t.model - 1;
        EXPECT_FLOAT_EQ(offset.x, 1.0f);
        // A wheel is shifted down by its compression: 0.25 gives a z of 2.75, and -0.5 gives 3.5.
        EXPECT_NEAR(offset.z, 3.0f - ghost.wheels[k].compression, 0.04f) << t.model;

        // The same as spinning about the wheel's own x, then turning about z.
        D3DXQUATERNION spin, turn, expected;
        const D3DXVECTOR3 x(1, 0, 0), z(0, 0, 1);
        D3DXQuaternionRotationAxis(&spin, &x, t.spinSign * t.spin);
        // The steer loses precision on the wire, so the expected turn is scaled by the value read
        // over the value sent. This needs a steer other than zero in every case.
        D3DXQuaternionRotationAxis(&turn, &z, t.turnDegrees * D3DX_PI / 180.0f * c.GetSteer() / t.steer);
        // D3DXQuaternionMultiply applies its first operand first, so this is the spin followed by
        // the turn.
        D3DXQuaternionMultiply(&expected, &spin, &turn);
        // Three axes pin down the whole rotation. Comparing rotated vectors rather than components
        // also accepts q and -q, which are the same rotation.
        for (const D3DXVECTOR3& v : {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1)})
        {
            const D3DXVECTOR3 got = Rotate(rotation, v), want = Rotate(expected, v);
            EXPECT_NEAR(got.x, want.x, 1e-5f) << t.model << " steer " << t.steer;
            EXPECT_NEAR(got.y, want.y, 1e-5f) << t.model << " steer " << t.steer;
            EXPECT_NEAR(got.z, want.z, 1e-5f) << t.model << " steer " << t.steer;
        }
    }
    ACLUnitJeepController c;
    D3DXVECTOR3 offset(0, 0, 0);
    D3DXQUATERNION rotation(0, 0, 0, 1);
    // Numbers outside 1 to 4 are refused, and the offset and rotation passed in stay as they were.
    for (int model : {0, 5, -1})
        EXPECT_FALSE(c.AdjustModelRotation(model, &offset, &rotation)) << model;
    EXPECT_EQ(offset.z, 0.0f);
    EXPECT_EQ(rotation.w, 1.0f);
}

TEST(JeepClient, SpinAngleWrapsKeepingItsSign)
{
    struct Case
    {
        float angle, speed, radius, dt, expected;
    };
    const float twoPi = 2.0f * D3DX_PI;
    // The angle grows by speed / radius * dt: 10 / 0.5 * 0.1 = 2. From 6 a step of 1 gives 7,
    // which wraps to about 0.717; in reverse -7 wraps to about -0.717. The held radii give 1 /
    // 0.01 * 0.01 = 1 and 1000 / 100 * 0.1 = 1.
    const Case cases[] = {
        {0.0f, 10.0f, 0.5f, 0.1f, 2.0f},
        {6.0f, 10.0f, 1.0f, 0.1f, 7.0f - twoPi},
        {0.0f, -10.0f, 1.0f, 0.7f, -7.0f + twoPi},        // reversing stays above -2 pi
        {0.0f, 1.0f, 0.0f, 0.01f, 1.0f},                  // radius held at 0.01
        {0.0f, 1000.0f, 1000.0f, 0.1f, 1.0f},             // radius held at 100
    };
    for (const Case& t : cases)
    {
        const float a = JeepSpinAngle(t.angle, t.speed, t.radius, t.dt);
        EXPECT_NEAR(a, t.expected, 1e-4f) << t.angle << " " << t.speed;
        EXPECT_GT(a, -twoPi);
        EXPECT_LT(a, twoPi);
    }
    float a = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        const float before = a;
        a = JeepSpinAngle(a, -20.0f, 0.5f, 1.0f / 30.0f);
        // Each step turns by -20 / 0.5 / 30, about -1.33. The angle therefore either falls, or
        // wraps and jumps up by 2 pi - 1.33, about 4.95.
        EXPECT_TRUE(a < before || a > before + 4.0f) << i;
        EXPECT_GT(a, -twoPi);
    }
}

TEST(JeepClient, SkidMeasure)
{
    const int ice = FindSurfaceMaterial("ice");
    const int concrete = FindSurfaceMaterial("concrete");
    struct Case
    {
        const char* what;
        std::uint32_t state;
        D3DXVECTOR3 velocity; // forward is -y, side -x
        float previousSpeed;
        int material;
        float throttle;
        float atLeast, atMost;
    };
    // State 0x02 lacks the on-wheels bit, and the measure is then -1 rather than 0. In the braking
    // rows the speed lost counts: 35 to 30 gives the full 1, 33.5 to 30 gives 0.5.
    const Case cases[] = {
        {"straight on concrete", 0x03, {0, -20, 0}, 20.0f, concrete, 1.0f, 0.0f, 0.0f},
        {"off the wheels", 0x02, {0, -20, 0}, 20.0f, 0, 1.0f, -1.0f, -1.0f},
        {"sideways 12 at 4", 0x03, {12, -4, 0}, 4.0f, 0, 0.0f, 1.0f, 1.0f},
        {"ratio 7.5", 0x03, {7.5f, -1, 0}, 1.0f, 0, 0.0f, 0.5f, 0.5f},
        {"hard braking at 30", 0x03, {0, -30, 0}, 35.0f, 0, 0.0f, 1.0f, 1.0f},
        {"braking 3.5 at 30", 0x03, {0, -30, 0}, 33.5f, 0, 0.0f, 0.5f, 0.5f},
        {"ice, full throttle", 0x03, {0, -5, 0}, 5.0f, ice, 1.0f, 0.9f, 1.0f},
        {"ice, no throttle", 0x03, {0, -5, 0}, 5.0f, ice, 0.0f, 0.0f, 0.0f},
    };
    // Makes sure that "ice" is a real entry of the table and slippery enough; otherwise the two
    // ice rows would prove nothing.
    ASSERT_LT(ice, kNone);
    ASSERT_LE(GetSurfaceFriction(ice, kJeepGenericMaterial), 0.1f);
    for (const Case& t : cases)
    {
        ACLUnitJeepController c;
        const AWheelState w{0.0f, true, t.material};
        ASSERT_TRUE(ReadInto(c, {t.state, {w, w, w, w}, t.throttle, 0.0f}));
        c.SetVelocity(t.velocity);
        // The stored forward speed plays the part of the previous update's speed, against which
        // the new velocity is measured.
        c.SetForwardSpeed(t.previousSpeed);
        const float amount = c.GetSkidAmount();
        EXPECT_GE(amount, t.atLeast - 0.01f) << t.what;
        EXPECT_LE(amount, t.atMost + 0.01f) << t.what;
    }
}

} // namespace
