/*
 * Checks the slider2 joint, first through bare ODE calls and then through the manager's
 * CreateJoint, which passes anchor, axis and spring parameters on to it. The joint holds a body
 * rigidly across its axis and lets it give along the axis like a spring. Two tests let a load
 * settle and compare the travel with mass x gravity x step x CFM / ERP, so the time step is part
 * of the expected value. The last test covers wrong arguments, which end the process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Physics/Slider2.h"
#include "PhysicsRig.h"
#include "PhysicsTestSupport.h"

namespace
{

using QuillTest::PhysicsFixture;

class PhysicsSlider2 : public PhysicsFixture
{
};

// A dVector3 has a fourth, padding element in ODE, which is left out of the comparison.
void ExpectPoint(const dReal* v, dReal x, dReal y, dReal z, dReal tolerance = 1e-9)
{
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}

TEST_F(PhysicsSlider2, StartsWithTheWorldsSuspensionAndIgnoresOtherParameters)
{
    dJointID joint = dJointCreateSlider2(m_Manager.GetWorld(), nullptr);
    EXPECT_TRUE(dJointIsSlider2(joint));
    EXPECT_DOUBLE_EQ(dJointGetSlider2Param(joint, dParamSuspensionERP), kPhysicsErp);
    EXPECT_DOUBLE_EQ(dJointGetSlider2Param(joint, dParamSuspensionCFM), kPhysicsCfm);
    // The stop values are in this list because writing them must not disturb the spring; the reads
    // after the loop would show 0.9 if one got through.
    const int ignored[] = {dParamSuspensionERP2, dParamSuspensionCFM3, dParamLoStop, dParamHiStop, dParamVel,
                           dParamFMax, dParamStopERP};
    for (int parameter : ignored)
        dJointSetSlider2Param(joint, parameter, 0.9);
    EXPECT_DOUBLE_EQ(dJointGetSlider2Param(joint, dParamSuspensionERP), kPhysicsErp);
    EXPECT_DOUBLE_EQ(dJointGetSliderParam(joint, dParamLoStop), 0.0);
    EXPECT_DOUBLE_EQ(dJointGetSliderParam(joint, dParamHiStop), 0.0);
    dJointSetSlider2Param(joint, dParamSuspensionCFM, 0.02);
    EXPECT_DOUBLE_EQ(dJointGetSlider2Param(joint, dParamSuspensionCFM), 0.02);
    // The spring is kept in the stop of the slider, with both limits at 0, so the CFM set above
    // shows up as the stop's CFM.
    EXPECT_DOUBLE_EQ(dJointGetSliderParam(joint, dParamStopCFM), 0.02);

    // Without body 1 the axis stays (1, 0, 0).
    dJointSetSlider2Axis(joint, 0, 0, 1);
    dVector3 axis;
    dJointGetSlider2Axis(joint, axis);
    ExpectPoint(axis, 1, 0, 0);
    DestroyPhysicsJoint(joint);
    EXPECT_FALSE(dJointIsSlider2(joint));
}

TEST_F(PhysicsSlider2, AnchorsAxisAndRelativeOrientationFollowTheBodies)
{
    APhysicsObject* chassis = Box({0, 0, 2}, {1, 1, 1}, true);
    APhysicsObject* wheel = Sphere({1, 0, 0}, 0.5f, true);
    // Half the angle goes into sine and cosine, so this is a turn of 1 radian about z. D3DX puts w
    // last and ODE puts it first, hence qrel[0] and qrel[3] below.
    D3DXQUATERNION turned(0, 0, std::sin(0.5f), std::cos(0.5f));
    m_Manager.SetOrientation(chassis, turned);
    APhysicsJointData data;
    data.m_Anchor = D3DXVECTOR3(1, 0, 0);
    // The length of 2 is deliberate: the axis must come back normalised as (0, 0, 1).
    data.m_Axis1 = D3DXVECTOR3(0, 0, 2);
    dJointID joint = m_Manager.CreateJoint(PHYSICS_JOINT_SLIDER2, wheel, chassis, data);
    dVector3 point;
    dJointGetSlider2Anchor(joint, point);
    ExpectPoint(point, 1, 0, 0);
    dJointGetSlider2Anchor2(joint, point);
    ExpectPoint(point, 1, 0, 0);
    dJointGetSlider2Axis(joint, point);
    ExpectPoint(point, 0, 0, 1);
    dQuaternion qrel;
    dJointGetSlider2Qrel(joint, qrel);
    // The wheel is upright, the chassis turned: conj(identity) x q2.
    EXPECT_NEAR(qrel[0], std::cos(0.5), 1e-6);
    EXPECT_NEAR(qrel[3], std::sin(0.5), 1e-6);

    // Anchor 2 moves with body 2.
    dBodySetPosition(chassis->GetBody(), 0, 0, 3);
    // The chassis rose from z 2 to 3, so its anchor goes from (1, 0, 0) to (1, 0, 1), while the
    // wheel's stays.
    dJointGetSlider2Anchor2(joint, point);
    ExpectPoint(point, 1, 0, 1, 1e-6);
    dJointGetSlider2Anchor(joint, point);
    ExpectPoint(point, 1, 0, 0, 1e-6);
}

TEST_F(PhysicsSlider2, SpringDeflectsByWeightStepCfmOverErp)
{
    // A 2.5 mass hanging on the suspension: x = m g h CFM / ERP.
    const dReal erp = 0.2;
    const dReal cfm = 0.02;
    const float step = 1.0f / 30.0f;
    APhysicsObjectCreateData data = BoxData({0, 0, 5}, {0.5f, 0.5f, 0.5f}, true, 2.5f);
    APhysicsObject* body = Make(&APhysicsManager::CreateBoxObject, data);
    // A body that ODE puts to sleep stops moving, which could happen before the spring has reached
    // its rest length.
    dBodySetAutoDisableFlag(body->GetBody(), 0);
    APhysicsJointData joint;
    joint.m_Anchor = D3DXVECTOR3(0, 0, 5);
    joint.m_Axis1 = D3DXVECTOR3(0, 0, 1);
    joint.m_Params[0][PHYSICS_PARAM_SUSPENSION_ERP] = float(erp);
    joint.m_Params[0][PHYSICS_PARAM_SUSPENSION_CFM] = float(cfm);
    // Axis-2 parameters leave the spring alone.
    joint.m_Params[1][PHYSICS_PARAM_SUSPENSION_ERP] = 0.9f;
    dJointID slider = m_Manager.CreateJoint(PHYSICS_JOINT_SLIDER2, body, nullptr, joint);
    // The value went through a float, and 0.2f is about 3e-9 off 0.2, so an exact comparison would
    // fail.
    EXPECT_NEAR(dJointGetSlider2Param(slider, dParamSuspensionERP), erp, 1e-7);
    Step(300, step);
    const dReal expected = 2.5 * -kPhysicsGravity * step * cfm / erp;
    // 2.5 x 0.02 / 0.2 / 30 is 0.00833, times a gravity of about 19.6. Pinning the number shows
    // when a changed constant moves both sides of the next check together.
    EXPECT_NEAR(expected, 0.1633, 1e-3);
    const dReal* p = dBodyGetPosition(body->GetBody());
    EXPECT_NEAR(5 - p[2], expected, expected * 0.01);
    // Held rigidly across the axis, orientation kept.
    EXPECT_NEAR(p[0], 0.0, 1e-6);
    EXPECT_NEAR(dBodyGetQuaternion(body->GetBody())[0], 1.0, 1e-6);
}

// A chassis of mass 10 on four wheels standing on a floor: each wheel
// carries a quarter of the chassis and is compressed by m g h CFM / ERP.
TEST_F(PhysicsSlider2, ChassisOnFourWheelsSettlesOnTheSprings)
{
    const float erp = 0.2f;
    const float cfm = 0.02f;
    Box({0, 0, -1}, {20, 20, 1}, false);
    const QuillTest::WheelRig rig = QuillTest::BuildWheelRig(m_Manager, m_Objects, {0, 0, 1.2f}, erp, cfm);
    APhysicsObject* chassis = rig.m_pChassis;
    const float step = 1.0f / 30.0f;
    // The wheels first creep into the floor down to the surface layer.
    Step(1800, step);
    // A quarter of 10 is 2.5, so each spring gives by the same 0.1633 as in the test above.
    const double expected = QuillTest::kRigChassisMass / 4 * -kPhysicsGravity * step * cfm / erp;
    for (APhysicsObject* wheel : rig.m_pWheels)
    {
        // The gap starts at kRigWheelDrop and shrinks as the chassis sinks, so the difference is
        // the compression.
        const double gap = chassis->GetPosition().z - wheel->GetPosition().z;
        // The iterative solver lands within a few percent of the law.
        EXPECT_NEAR(QuillTest::kRigWheelDrop - gap, expected, expected * 0.1);
        EXPECT_FALSE(wheel->HasFlag(PHYSICS_INVALID));
    }
    EXPECT_NEAR(m_Manager.GetLinearVelocity(chassis).z, 0.0f, 0.02f);
}

TEST_F(PhysicsSlider2, MisuseIsReportedThroughOde)
{
    dJointID hinge = dJointCreateHinge(m_Manager.GetWorld(), nullptr);
    dJointID slider = dJointCreateSlider2(m_Manager.GetWorld(), nullptr);
    dVector3 v;
    // EXPECT_EXIT runs its statement in a child process, so both joints are still there for the
    // checks that follow.
    EXPECT_EXIT(dJointSetSlider2Anchor(nullptr, 0, 0, 0), ::testing::ExitedWithCode(1), "bad joint argument");
    EXPECT_EXIT(dJointGetSlider2Anchor(hinge, v), ::testing::ExitedWithCode(1), "joint is not a slider2");
    EXPECT_EXIT(dJointGetSlider2Axis(slider, nullptr), ::testing::ExitedWithCode(1), "bad result argument");
    EXPECT_EXIT(dJointCreateSlider2(nullptr, nullptr), ::testing::ExitedWithCode(1), "Bad argument");
}

} // namespace
