// Joint types and joint parameters as the physics type data names them, and
// the surface materials of contacts.
#pragma once

#include <cstdint>

#include <ode/ode.h>

// The joint type numbers of the physics type data: ODE's own up to AMotor,
// then our slider2.
enum EPhysicsJointType
{
    PHYSICS_JOINT_NONE = dJointTypeNone,
    PHYSICS_JOINT_BALL = dJointTypeBall,
    PHYSICS_JOINT_HINGE = dJointTypeHinge,
    PHYSICS_JOINT_SLIDER = dJointTypeSlider,
    PHYSICS_JOINT_CONTACT = dJointTypeContact,
    PHYSICS_JOINT_UNIVERSAL = dJointTypeUniversal,
    PHYSICS_JOINT_HINGE2 = dJointTypeHinge2,
    PHYSICS_JOINT_FIXED = dJointTypeFixed,
    PHYSICS_JOINT_NULL = dJointTypeNull,
    PHYSICS_JOINT_AMOTOR = dJointTypeAMotor,
    PHYSICS_JOINT_SLIDER2 = dJointTypeAMotor + 1,
    PHYSICS_JOINT_TYPE_COUNT
};

// The per-axis joint parameters of the physics type data, in their order.
enum EPhysicsJointParam
{
    PHYSICS_PARAM_LO_STOP,
    PHYSICS_PARAM_HI_STOP,
    PHYSICS_PARAM_VEL,
    PHYSICS_PARAM_FMAX,
    PHYSICS_PARAM_FUDGE_FACTOR,
    PHYSICS_PARAM_BOUNCE,
    PHYSICS_PARAM_CFM,
    PHYSICS_PARAM_STOP_ERP,
    PHYSICS_PARAM_STOP_CFM,
    PHYSICS_PARAM_SUSPENSION_ERP,
    PHYSICS_PARAM_SUSPENSION_CFM,
    PHYSICS_JOINT_PARAM_COUNT
};

constexpr int kPhysicsJointAxisCount = 3;

// The joint type of a name, matched without regard to case; 0 when the name
// is not one of them.
int JointTypeFromName(const char* name);
// The name of a joint type; null outside the table.
const char* GetJointTypeName(int type);
// The name of a joint parameter (0..10); null outside the table.
const char* GetJointParamName(int index);
// ODE's parameter for a joint parameter on an axis (0..2); -1 outside the
// tables.
int GetOdeJointParam(int index, int axis);

// Surface materials: an index 0..9 into a fixed table; the table size means
// no material matched.
int GetSurfaceMaterialCount();
const char* GetSurfaceMaterialName(int index);
// The first material, in index order, whose name occurs in the text; the
// table size when none does.
int FindSurfaceMaterial(const char* text);
// FindSurfaceMaterial with "none matched" replaced by the default.
int GetSurfaceMaterialIndex(const char* text, int defaultIndex);
// Products of the friction factors and sums of the bounce factors (at most
// 1) of two materials; an index outside the table counts as the first one.
float GetSurfaceFriction(int a, int b);
float GetSurfaceBounce(int a, int b);
