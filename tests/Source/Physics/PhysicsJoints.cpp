/*
 * Checks the manager's layer over ODE joints: making each type, passing on parameters, reading
 * angles, and the effect of a joint on collision. APhysicsJointData carries the anchor, axes and
 * parameters, and CreateJoint turns it into an ODE joint with the child as body 0 and the parent
 * as body 1. Results are mostly read back through ODE's own getters, so a value that got lost on
 * the way shows up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Physics/Slider2.h"
#include "PhysicsTestSupport.h"

namespace
{

using QuillTest::PhysicsFixture;

class PhysicsJoints : public PhysicsFixture
{
};

TEST_F(PhysicsJoints, CreateJointMakesEachTypeOfTheTable)
{
    const struct
    {
        int type;
        // The Slider2 joint is an ODE slider underneath, so the ODE type cannot tell the two apart
        // and dJointIsSlider2 is checked as well. The types marked -1, and the number 42 outside
        // the table, must give null.
        int odeType; // -1: no joint
    } cases[] = {
        {PHYSICS_JOINT_BALL, dJointTypeBall},       {PHYSICS_JOINT_HINGE, dJointTypeHinge},
        {PHYSICS_JOINT_SLIDER, dJointTypeSlider},   {PHYSICS_JOINT_UNIVERSAL, dJointTypeUniversal},
        {PHYSICS_JOINT_HINGE2, dJointTypeHinge2},   {PHYSICS_JOINT_FIXED, dJointTypeFixed},
        {PHYSICS_JOINT_AMOTOR, dJointTypeAMotor},   {PHYSICS_JOINT_SLIDER2, dJointTypeSlider},
        {PHYSICS_JOINT_CONTACT, -1},                {PHYSICS_JOINT_NULL, -1},
        {PHYSICS_JOINT_NONE, -1},                   {42, -1},
    };
    APhysicsObject* parent = Box({0, 0, 0}, {1, 1, 1}, true);
    APhysicsJointData data;
    data.m_Anchor = D3DXVECTOR3(0, 0, -1.5f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        APhysicsObject* child = Sphere({0, 0, -2}, 0.5f, true);
        dJointID joint = m_Manager.CreateJoint(c.type, child, parent, data);
        if (c.odeType < 0)
        {
            EXPECT_EQ(joint, nullptr);
            continue;
        }
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(int(dJointGetType(joint)), c.odeType);
        EXPECT_EQ(dJointIsSlider2(joint), c.type == PHYSICS_JOINT_SLIDER2);
        EXPECT_EQ(dJointGetBody(joint, 0), child->GetBody());
        EXPECT_EQ(dJointGetBody(joint, 1), parent->GetBody());
        EXPECT_EQ(m_Manager.GetBodyJoint(child, 0), joint);
    }
    // No parent, or a parent without a body: the static world.
    APhysicsObject* child = Sphere({0, 0, -2}, 0.5f, true);
    // A static box has no body, so the joint's second body is null, which in ODE means the fixed
    // world. Asking such an object for a joint gives null too.
    dJointID joint = m_Manager.CreateJoint(PHYSICS_JOINT_HINGE, child, Box({0, 0, 0}, {1, 1, 1}, false), data);
    EXPECT_EQ(dJointGetBody(joint, 1), nullptr);
    EXPECT_EQ(m_Manager.GetBodyJoint(Box({0, 0, 0}, {1, 1, 1}, false), 0), nullptr);
}

TEST_F(PhysicsJoints, ParametersSetStopsTwiceAndSkipUnsetValues)
{
    APhysicsObject* child = Sphere({0, 0, -2}, 0.5f, true);
    APhysicsJointData data;
    data.m_Axis1 = D3DXVECTOR3(0, 1, 0);
    data.m_Params[0][PHYSICS_PARAM_LO_STOP] = 0.5f;
    data.m_Params[0][PHYSICS_PARAM_HI_STOP] = 1.0f;
    data.m_Params[0][PHYSICS_PARAM_VEL] = -1.0f;
    data.m_Params[0][PHYSICS_PARAM_FMAX] = 7.0f;
    // The joint is made with ODE directly, so that ApplyJointParams alone is tried on a hinge
    // which already holds a stop.
    dJointID hinge = dJointCreateHinge(m_Manager.GetWorld(), nullptr);
    dJointAttach(hinge, child->GetBody(), nullptr);
    // An earlier HiStop below the new LoStop.
    dJointSetHingeParam(hinge, dParamHiStop, 0.2);
    // No fudge factor is set in the data, so the value ODE started with must still be there
    // afterwards. An unset entry is skipped and not written as zero.
    const dReal fudge = dJointGetHingeParam(hinge, dParamFudgeFactor);
    // The new LoStop of 0.5 lies above the old HiStop of 0.2 until HiStop becomes 1.0. Both have
    // to arrive all the same, whatever order they are written in.
    m_Manager.ApplyJointParams(hinge, data);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge, dParamLoStop), 0.5);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge, dParamHiStop), 1.0);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge, dParamVel), -1.0);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge, dParamFMax), 7.0);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge, dParamFudgeFactor), fudge);

    // Parameters of the third axis reach the third group of an AMotor.
    data.m_Params[2][PHYSICS_PARAM_FMAX] = 3.0f;
    // Axis 1 was (0, 1, 0), the same as the new axis 2. The motor needs two different axes, so the
    // first is moved to x.
    data.m_Axis1 = D3DXVECTOR3(1, 0, 0);
    data.m_Axis2 = D3DXVECTOR3(0, 1, 0);
    dJointID motor = m_Manager.CreateJoint(PHYSICS_JOINT_AMOTOR, child, nullptr, data);
    EXPECT_DOUBLE_EQ(dJointGetAMotorParam(motor, dParamFMax3), 3.0);
    EXPECT_EQ(dJointGetAMotorAxisRel(motor, 2), 1);
    // A fixed joint and a null joint take no parameters.
    dJointID fixed = m_Manager.CreateJoint(PHYSICS_JOINT_FIXED, Sphere({3, 0, 0}, 0.5f, true), child, data);
    // Nothing can be read back from these two calls; the test passes if they return without an ODE
    // error or a crash.
    m_Manager.SetJointParam(fixed, 0, PHYSICS_PARAM_LO_STOP, 1.0f);
    m_Manager.SetJointParam(nullptr, 0, PHYSICS_PARAM_LO_STOP, 1.0f);
}

TEST_F(PhysicsJoints, AnglesByJointKind)
{
    APhysicsObject* child = Box({0, 0, 0}, {1, 1, 1}, true);
    APhysicsJointData data;
    data.m_Axis1 = D3DXVECTOR3(0, 0, 1);
    dJointID hinge = m_Manager.CreateJoint(PHYSICS_JOINT_HINGE, child, nullptr, data);
    // A quaternion holds half the angle, so 0.25 here is a turn of 0.5 about z, the hinge's axis.
    // D3DX stores w last and ODE stores it first, so the value must go through QuaternionToOde.
    D3DXQUATERNION turned(0, 0, std::sin(0.25f), std::cos(0.25f));
    dQuaternion q;
    QuaternionToOde(turned, q);
    dBodySetQuaternion(child->GetBody(), q);
    EXPECT_NEAR(m_Manager.GetJointAngle(hinge, 0), 0.5f, 1e-5f);
    // An index beyond the hinge's single axis, a null joint and a ball joint all read as exactly
    // 0.
    EXPECT_EQ(m_Manager.GetJointAngle(hinge, 1), 0.0f);
    EXPECT_EQ(m_Manager.GetJointAngle(nullptr, 0), 0.0f);
    dJointID ball = m_Manager.CreateJoint(PHYSICS_JOINT_BALL, child, nullptr, data);
    EXPECT_EQ(m_Manager.GetJointAngle(ball, 0), 0.0f);
}

TEST_F(PhysicsJoints, HingedBodiesDoNotCollideButTouchingOnesDo)
{
    APhysicsObject* a = Box({0, 0, 0}, {1, 1, 1}, true);
    APhysicsObject* b = Box({0, 0, 1.5f}, {1, 1, 1}, true);
    APhysicsContact records[8];
    // The centres are 1.5 apart and the half heights add up to 2, so the boxes overlap by 0.5
    // throughout. Each later zero thus comes from the record limit, the flag on one of the two, or
    // the hinge, and not from distance.
    EXPECT_GT(m_Manager.CollidePair(a, b, records, 8), 0);
    EXPECT_EQ(records[0].m_pPartner, b);
    EXPECT_EQ(m_Manager.CollidePair(a, b, records, 0), 0);
    a->SetFlag(PHYSICS_COLLISION_OFF, true);
    EXPECT_EQ(m_Manager.CollidePair(a, b, records, 8), 0);
    a->SetFlag(PHYSICS_COLLISION_OFF, false);
    m_Manager.CreateJoint(PHYSICS_JOINT_HINGE, a, b, APhysicsJointData());
    EXPECT_EQ(m_Manager.CollidePair(a, b, records, 8), 0);
}

} // namespace
