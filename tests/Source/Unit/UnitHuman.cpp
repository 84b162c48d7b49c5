// Humans: the tilt factor, the turn toward the target, walking, righting,
// the slack motors of a downed human and mounting a vehicle.
#include <gtest/gtest.h>

#include <cmath>

#include "ControllableTestSupport.h"
#include "LogCapture.h"
#include "Physics/PhysicsContact.h"

using namespace UnitTest;
using QuillTest::LogCapture;

TEST(HumanTilt, FactorOverTheUpVector)
{
    struct Case
    {
        float upZ;
        float factor;
        float tolerance;
    };
    // The factor does not fall steadily. It drops from 1 to 0 at about 0.7602 and then rises again
    // to 0.0122 at 0.7072, so a small factor does not tell on which side of the zero the human is.
    const Case cases[] = {
        {1.0f, 1.0f, 1e-6f},      {0.9f, 0.131f, 0.001f},   {0.8f, 0.0081f, 0.0002f},
        {0.7602f, 0.0f, 1e-5f},   {0.7072f, 0.0122f, 0.0005f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HumanTiltFactor(c.upZ), c.factor, c.tolerance) << c.upZ;
}

namespace
{

// Each test gets a new human of player 0 at height 5, standing upright and facing minus Y. The two
// pointers are borrowed from the world and are not deleted here.
class HumanTest : public ::testing::Test, public ControllableWorld
{
protected:
    void SetUp() override
    {
        m_pHuman = Make(HumanType(), D3DXVECTOR3(0, 0, 5), 0);
        ASSERT_NE(m_pHuman, nullptr);
        // The cast below relies on the human type making exactly one controller. A failed
        // assertion in SetUp keeps the test body from running, so the tests can use the pointers
        // unchecked.
        ASSERT_EQ(m_pHuman->GetControllerCount(), 1);
        m_pController = static_cast<ASVUnitHumanController*>(m_pHuman->GetController(0));
        ASSERT_NE(m_pController->GetBody(), nullptr);
        ASSERT_NE(m_pController->GetMotor(), nullptr);
    }
    dBodyID Body() { return m_pController->GetBody()->GetBody(); }
    // The angle is in radians and the orientation is set outright, not added to the present one,
    // so the cases of a loop do not build on each other.
    void Turn(const D3DXVECTOR3& axis, float angle)
    {
        D3DXQUATERNION q;
        D3DXQuaternionRotationAxis(&q, &axis, angle);
        Physics().SetOrientation(m_pController->GetBody(), q);
    }
    // The ODE parameter names carry the axis: no suffix is the first motor axis, and 2 and 3 are
    // the others.
    float MotorParam(int parameter) { return float(dJointGetAMotorParam(m_pController->GetMotor(), parameter)); }
    void Control(float x, float y)
    {
        APlayerControl control;
        control.m_AxisX = x;
        control.m_AxisY = y;
        m_pHuman->SetControl(control);
    }
    void Target(const D3DXVECTOR3& position)
    {
        APlayerControl control;
        control.m_TargetPosition = D3DXVECTOR4(position.x, position.y, position.z, 1.0f);
        // The flag marks the position as given. A default control has no target, and the turn rate
        // is then 0.
        control.m_Flags = PLAYER_CONTROL_TARGET_POSITION;
        m_pHuman->SetControl(control);
    }
    // The contact's mu after the human took it.
    float ContactMu()
    {
        // The friction starts at 1, which is neither of the values the tests expect (0 and 2), and
        // keep starts as false. A contact the controller left alone would therefore fail.
        dContact contact{};
        contact.surface.mu = 1.0;
        AContactInfo info{};
        info.m_pContact = &contact;
        bool keep = false;
        EXPECT_TRUE(m_pController->OnContact(nullptr, nullptr, &info, &keep));
        EXPECT_TRUE(keep);
        return float(contact.surface.mu);
    }

    ASVUnitControllable* m_pHuman = nullptr;
    ASVUnitHumanController* m_pController = nullptr;
};

} // namespace

TEST_F(HumanTest, MotorAxesAreTheBodyAxesInTheWorld)
{
    // Made with the body turned: the axes follow the body.
    D3DXQUATERNION q;
    // A quarter turn about Z takes the body's X axis onto the world's Y axis, so motor axis 0 must
    // lie along Y, in either sense. Axis 2 stays on Z.
    D3DXQuaternionRotationAxis(&q, &g_UnitZ, D3DX_PI / 2);
    Physics().SetOrientation(m_pController->GetBody(), q);
    // Init has to run again after the turn, as it sets the motor axes from the body's orientation
    // at that moment.
    m_pController->Init();
    dVector3 axis;
    dJointGetAMotorAxis(m_pController->GetMotor(), 0, axis);
    EXPECT_NEAR(axis[0], 0.0, 1e-5);
    EXPECT_NEAR(std::fabs(axis[1]), 1.0, 1e-5);
    dJointGetAMotorAxis(m_pController->GetMotor(), 2, axis);
    EXPECT_NEAR(axis[2], 1.0, 1e-5);
    // A maximum force of 0 switches an ODE motor off. The motors get their strength later, in
    // UpdateMovement.
    for (int p : {dParamFMax, dParamFMax2, dParamFMax3})
        EXPECT_EQ(MotorParam(p), 0.0f);
}

TEST_F(HumanTest, TurnRateTowardTheTarget)
{
    struct Case
    {
        const char* name;
        D3DXVECTOR3 target;
        float rate;
    };
    const float r = 3.0f;
    const float a = 100.0f * D3DX_PI / 180.0f;
    // The human stands at (0, 0, 5) and looks along minus Y, so a target at positive x is on its
    // left and gives a positive rate. At 30 degrees the rate is half of the full 3, and from 100
    // degrees on it is the full rate. Straight behind must give a full turn and not 0, although no
    // side is nearer. A target only 0.3 away gives no turn, even though it lies to the side.
    const Case cases[] = {
        {"0.3 away", D3DXVECTOR3(0.3f, 0, 5), 0.0f},
        {"straight behind", D3DXVECTOR3(0, 10, 5), r},
        {"100 degrees left", D3DXVECTOR3(10 * std::sin(a), -10 * std::cos(a), 5), r},
        {"100 degrees right", D3DXVECTOR3(-10 * std::sin(a), -10 * std::cos(a), 5), -r},
        {"30 degrees left", D3DXVECTOR3(10 * 0.5f, -10 * 0.8660254f, 5), 0.5f * r},
        {"ahead", D3DXVECTOR3(0, -10, 5), 0.0f},
    };
    for (const Case& c : cases)
    {
        Target(c.target);
        EXPECT_NEAR(m_pController->GetTurnRate(), c.rate, 1e-4f) << c.name;
    }
    m_pHuman->SetControl(APlayerControl());
    EXPECT_EQ(m_pController->GetTurnRate(), 0.0f) << "no target";
}

TEST_F(HumanTest, WalksUprightAndBrakesOtherwise)
{
    struct Case
    {
        const char* name;
        D3DXVECTOR3 axis;
        float angle;
        bool upright;
        float velX, velY; // motor velocities of axes 1 and 2
        float walkFactor;
    };
    // A fallen human is righted by one motor axis at speed 4. On its side the second axis does the
    // work. Upside down, the up vector is parallel to Z and gives no sideways direction, and the
    // first axis is used.
    const Case cases[] = {
        {"upright", g_UnitX, 0.0f, true, 0.0f, 0.0f, 1.0f},
        {"on its side", g_UnitY, D3DX_PI / 2, false, 0.0f, 4.0f, 0.0f},
        {"upside down", g_UnitY, D3DX_PI, false, 4.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Turn(c.axis, c.angle);
        Physics().SetLinearVelocity(m_pController->GetBody(), D3DXVECTOR3(1, 0, 0));
        // ODE adds up forces until the next step, and no step runs between the cases, so the force
        // of the case before has to be cleared first.
        dBodySetForce(Body(), 0, 0, 0);
        Control(0.5f, -1.0f);
        m_pController->UpdateMovement();
        EXPECT_EQ(m_pController->IsUpright(), c.upright);
        // Read after UpdateMovement, because the friction follows the posture found there: none
        // while walking, where the force does the driving, and 2 when the human should come to
        // rest.
        EXPECT_EQ(ContactMu(), c.upright ? 0.0f : 2.0f);
        // MoveForce 8 x (desired - velocity), MoveSpeed 6.
        const dReal* force = dBodyGetForce(Body());
        // Upright, the x force is 8 x (0.5 x 6 - 1) = 16 and the y force is 8 x -6 = -48.
        // Otherwise the walk factor of 0 takes the input out and leaves 8 x (0 - 1) = -8, a pure
        // brake.
        EXPECT_NEAR(force[0], 8.0 * (0.5 * 6.0 * c.walkFactor - 1.0), 1e-4);
        EXPECT_NEAR(force[1], 8.0 * (-6.0 * c.walkFactor), 1e-4);
        EXPECT_NEAR(force[2], 0.0, 1e-6);
        EXPECT_EQ(MotorParam(dParamFMax), 40.0f);
        EXPECT_EQ(MotorParam(dParamFMax2), 40.0f);
        EXPECT_EQ(MotorParam(dParamFMax3), 10.0f);
        // The sign depends on the way the axis points, so just the size is compared.
        EXPECT_NEAR(std::fabs(MotorParam(dParamVel)), c.velX, 1e-4f);
        EXPECT_NEAR(std::fabs(MotorParam(dParamVel2)), c.velY, 1e-4f);
    }
}

TEST_F(HumanTest, DownedHumanBrakesWithSlackMotors)
{
    // Value 3 at 0 puts the human down. The body itself is still standing straight, so IsUpright
    // has to take the health into account as well as the tilt.
    m_pHuman->GetHealth().SetValue(3, 0.0f);
    Physics().SetLinearVelocity(m_pController->GetBody(), D3DXVECTOR3(2, -1, 0));
    dBodySetForce(Body(), 0, 0, 0);
    Control(1.0f, 0.0f);
    m_pController->UpdateMovement();
    EXPECT_FALSE(m_pController->IsUpright());
    EXPECT_EQ(ContactMu(), 2.0f);
    const dReal* force = dBodyGetForce(Body());
    // The input of 1 along x is ignored and the wanted velocity is 0: 8 x (0 - 2) = -16 and 8 x (0
    // + 1) = 8.
    EXPECT_NEAR(force[0], -16.0, 1e-4);
    EXPECT_NEAR(force[1], 8.0, 1e-4);
    for (int p : {dParamFMax, dParamFMax2, dParamFMax3})
        EXPECT_EQ(MotorParam(p), 0.0f) << p;
}

TEST_F(HumanTest, EntersOnlyAVehicleOfItsOwnPlayer)
{
    AUnitType* vehicleType = VehicleType();
    auto* own = Make(vehicleType, D3DXVECTOR3(10, 0, 5), 0);
    auto* other = Make(vehicleType, D3DXVECTOR3(-10, 0, 5), 1);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    // Sends a control that asks to enter the target and lets the controller act on it at once. The
    // enter bit is or-ed in so that flags already set in the control are kept.
    auto enter = [&](AUnit* target) {
        APlayerControl control;
        control.SetTargetUnit(target);
        control.m_Flags |= PLAYER_CONTROL_ENTER_VEHICLE;
        m_pHuman->SetControl(control);
        m_pController->UpdateTargetActions();
    };
    enter(other);
    EXPECT_EQ(m_pController->GetMountedUnit(), nullptr) << "another player's vehicle";
    enter(m_pHuman);
    EXPECT_EQ(m_pController->GetMountedUnit(), nullptr) << "itself";
    {
        APlayerControl control;
        control.SetTargetUnit(own);
        m_pHuman->SetControl(control);
        m_pController->UpdateTargetActions();
        EXPECT_EQ(m_pController->GetMountedUnit(), nullptr) << "without the enter bit";
    }
    // The refused attempts must not mark the ghost as dirty. The mark appears only with the
    // successful mount below.
    EXPECT_FALSE(m_pController->IsGhostDirty());
    enter(own);
    EXPECT_EQ(m_pController->GetMountedUnit(), own);
    EXPECT_FALSE(m_pController->IsOnFoot());
    EXPECT_TRUE(m_pController->IsGhostDirty());
    EXPECT_TRUE(m_pHuman->IsMounted());
    EXPECT_TRUE(m_pController->GetBody()->HasFlag(PHYSICS_STEP_NOTIFY));
    // The vehicle's seat stores the passenger's id, while the human's controller answers with the
    // vehicle itself. A mount has to update both ends.
    EXPECT_EQ(static_cast<ASVTestSeatController*>(own->GetController(0))->m_Passenger, m_pHuman->GetId());

    // The capture starts after the successful mount, so the two counts cover just the refused
    // calls: a second mount of the same human and a vehicle mounted on itself.
    LogCapture log;
    EXPECT_FALSE(own->Mount(m_pHuman));
    EXPECT_FALSE(own->Mount(own));
    EXPECT_TRUE(log.CountContaining(0, "Child already mounted to parent") == 1);
    EXPECT_TRUE(log.CountContaining(0, "Child trying to mount itself") == 1);
}
