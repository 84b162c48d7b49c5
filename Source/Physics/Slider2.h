// The slider2 joint: a wheel held at an anchor on a sprung suspension along
// one axis, with the relative orientation of the two bodies fixed.
//
// It is ODE's slider joint tagged with a record of its own (joint data).
// Both stops are 0, so the slider's limit row is always on and unbounded:
// its target is -fps x StopERP x position with StopCFM, the suspension
// spring, while the slider itself holds everything across the axis and the
// orientation. The suspension ERP and CFM start as the world's.
#pragma once

#include <ode/ode.h>

// Null world: a debug message (code 2), which does not return.
dJointID dJointCreateSlider2(dWorldID world, dJointGroupID group);
void dJointSetSlider2Anchor(dJointID joint, dReal x, dReal y, dReal z);
// Nothing happens without body 1.
void dJointSetSlider2Axis(dJointID joint, dReal x, dReal y, dReal z);
void dJointGetSlider2Anchor(dJointID joint, dVector3 result);
void dJointGetSlider2Anchor2(dJointID joint, dVector3 result);
void dJointGetSlider2Axis(dJointID joint, dVector3 result);
// dParamSuspensionERP and dParamSuspensionCFM of the first axis; every
// other parameter is ignored.
void dJointSetSlider2Param(dJointID joint, int parameter, dReal value);
dReal dJointGetSlider2Param(dJointID joint, int parameter);

// True for a joint made by dJointCreateSlider2 and not yet destroyed.
bool dJointIsSlider2(dJointID joint);
// The relative orientation recorded by the last anchor (w, x, y, z).
void dJointGetSlider2Qrel(dJointID joint, dQuaternion result);

// Destroys any joint, with its slider2 record.
void DestroyPhysicsJoint(dJointID joint);
// Releases the records of the world's slider2 joints (before the world
// goes and takes its joints with it).
void ReleaseSlider2Records(dWorldID world);
// Slider2 records alive now.
int GetSlider2RecordCount();
