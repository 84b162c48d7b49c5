/*
 * Checks the lookups that turn joint type names, joint parameter indices and surface materials
 * into numbers, and the friction and bounce found for pairs of materials. Each test walks a local
 * table of inputs and expected results, with a trace that names the failing row, then probes the
 * edges of the range with single checks. No physics manager or world is made, so the tests share
 * no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "Physics/PhysicsNames.h"

namespace
{

TEST(PhysicsNames, JointTypesMatchWithoutCaseAndMapOntoOde)
{
    // Letter case is ignored, and a name that is not a joint type, such as "wheel", gives 0 just
    // as a null pointer does.
    const struct
    {
        const char* name;
        int type;
    } cases[] = {
        {"hinge2", 6}, {"HINGE", dJointTypeHinge}, {"Ball", dJointTypeBall}, {"amotor", dJointTypeAMotor},
        {"Slider2", 10}, {"Fixed", dJointTypeFixed}, {"wheel", 0}, {"", 0}, {nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(JointTypeFromName(c.name), c.type);
    }
    // Every name finds its own number; the slider2 is not ODE's number 10.
    for (int type = 0; type < PHYSICS_JOINT_TYPE_COUNT; ++type)
        EXPECT_EQ(JointTypeFromName(GetJointTypeName(type)), type);
    EXPECT_EQ(dJointTypeLMotor, 10);
    // The count is one past the last valid type, and such a type has no name.
    EXPECT_EQ(GetJointTypeName(PHYSICS_JOINT_TYPE_COUNT), nullptr);
}

TEST(PhysicsNames, JointParametersMapByOdeName)
{
    // The axis counts from 0 while ODE's suffixes start at 2 for the second group: FMax on axis 2
    // is dParamFMax3, and Vel on axis 0 is plain dParamVel.
    const struct
    {
        int index;
        int axis;
        const char* name;
        int ode;
    } cases[] = {
        {PHYSICS_PARAM_LO_STOP, 0, "LoStop", dParamLoStop},
        {PHYSICS_PARAM_VEL, 0, "Vel", dParamVel},
        {PHYSICS_PARAM_FMAX, 2, "FMax", dParamFMax3},
        {PHYSICS_PARAM_FUDGE_FACTOR, 1, "FudgeFactor", dParamFudgeFactor2},
        {PHYSICS_PARAM_CFM, 0, "Cfm", dParamCFM},
        {PHYSICS_PARAM_STOP_ERP, 0, "StopErp", dParamStopERP},
        {PHYSICS_PARAM_STOP_CFM, 1, "StopCfm", dParamStopCFM2},
        {PHYSICS_PARAM_SUSPENSION_ERP, 0, "SuspensionErp", dParamSuspensionERP},
        {PHYSICS_PARAM_SUSPENSION_CFM, 2, "SuspensionCfm", dParamSuspensionCFM3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(GetJointParamName(c.index), c.name);
        EXPECT_EQ(GetOdeJointParam(c.index, c.axis), c.ode);
    }
    EXPECT_EQ(GetJointParamName(PHYSICS_JOINT_PARAM_COUNT), nullptr);
    // Axes run from 0 to 2, so axis 3 gives -1, as a negative parameter index does.
    EXPECT_EQ(GetOdeJointParam(0, 3), -1);
    EXPECT_EQ(GetOdeJointParam(-1, 0), -1);
}

TEST(PhysicsNames, SurfaceMaterialsFindFrictionAndBounce)
{
    EXPECT_EQ(GetSurfaceMaterialCount(), 10);
    EXPECT_EQ(FindSurfaceMaterial("wheel_vchassis_rubber"), 3);
    // A name that is not found gives 10, which equals the count and so is one past the last index,
    // 9. GetSurfaceMaterialIndex turns the same name into 0 here.
    EXPECT_EQ(FindSurfaceMaterial("plastic"), 10);
    EXPECT_EQ(GetSurfaceMaterialIndex("plastic", 0), 0);
    EXPECT_EQ(GetSurfaceMaterialIndex("thin ice", 0), 9);
    const int rubber = FindSurfaceMaterial("rubber");
    const int ice = FindSurfaceMaterial("ice");
    const struct
    {
        int a, b;
        float friction, bounce;
    } cases[] = {
        {rubber, rubber, 1.0f, 1.0f},
        {rubber, ice, 0.1f, 0.5f},
        {FindSurfaceMaterial("metal"), FindSurfaceMaterial("glass"), 0.14f, 0.0f},
        {10, ice, 0.1f, 0.0f}, // "none" reads as generic
        {-3, 1, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b));
        EXPECT_FLOAT_EQ(GetSurfaceFriction(c.a, c.b), c.friction);
        EXPECT_FLOAT_EQ(GetSurfaceBounce(c.a, c.b), c.bounce);
    }
}

} // namespace
