// A chassis of mass 10 on four sphere wheels hung on slider2 suspensions,
// for tests and benchmarks of sprung vehicles.
#pragma once

#include <memory>
#include <vector>

#include "Physics/PhysicsManager.h"

namespace QuillTest
{

constexpr float kRigChassisMass = 10.0f;
// With the wheel radius of 0.5, the wheels reach 1.1 below the chassis centre, so a chassis at z =
// 1.1 just touches ground at 0.
constexpr float kRigWheelDrop = 0.6f; // wheel centre below the chassis centre
constexpr float kRigWheelRadius = 0.5f;
inline const D3DXVECTOR3 kRigChassisHalf(1.5f, 1.0f, 0.25f);
inline const D3DXVECTOR3 kRigCorners[4] = {{1.2f, 0.8f, 0}, {1.2f, -0.8f, 0}, {-1.2f, 0.8f, 0}, {-1.2f, -0.8f, 0}};

// Plain pointers into the caller's store, which owns the objects. BuildWheelRig destroys nothing,
// so tearing the rig down is left to the caller.
struct WheelRig
{
    APhysicsObject* m_pChassis = nullptr;
    APhysicsObject* m_pWheels[4] = {};
};

// The chassis centre at the given place; bodies never fall asleep.
inline WheelRig BuildWheelRig(APhysicsManager& manager, std::vector<std::unique_ptr<APhysicsObject>>& store,
                              const D3DXVECTOR3& at, float erp, float cfm)
{
    auto make = [&](const APhysicsObjectCreateData& data, bool box) {
        // The store may reallocate as it grows, but that moves the unique_ptrs and not the
        // objects, so pointers handed out earlier stay valid.
        store.push_back(std::make_unique<APhysicsObject>());
        APhysicsObject* object = store.back().get();
        if (box)
            manager.CreateBoxObject(object, data);
        else
            manager.CreateSphereObject(object, data);
        dBodySetAutoDisableFlag(object->GetBody(), 0);
        return object;
    };
    WheelRig rig;
    APhysicsObjectCreateData chassis;
    chassis.m_Position = at;
    chassis.m_HalfExtents = kRigChassisHalf;
    // Mass extents are full sides, twice the halves: 3 by 2 by 0.5.
    chassis.m_MassExtents = kRigChassisHalf * 2.0f;
    chassis.m_fMass = kRigChassisMass;
    chassis.m_bDynamic = true;
    rig.m_pChassis = make(chassis, true);
    for (int i = 0; i < 4; ++i)
    {
        APhysicsObjectCreateData wheel;
        // For a chassis at (0, 0, 2), wheel 0 sits at (1.2, 0.8, 1.4).
        wheel.m_Position = at + kRigCorners[i] - D3DXVECTOR3(0, 0, kRigWheelDrop);
        wheel.m_fRadius = kRigWheelRadius;
        wheel.m_fMass = 0.5f;
        wheel.m_bDynamic = true;
        rig.m_pWheels[i] = make(wheel, false);
        APhysicsJointData joint;
        joint.m_Anchor = wheel.m_Position;
        joint.m_Axis1 = D3DXVECTOR3(0, 0, 1);
        joint.m_Params[0][PHYSICS_PARAM_SUSPENSION_ERP] = erp;
        joint.m_Params[0][PHYSICS_PARAM_SUSPENSION_CFM] = cfm;
        // The chassis has to exist by now, since every wheel's joint takes it as the second
        // object.
        manager.CreateJoint(PHYSICS_JOINT_SLIDER2, rig.m_pWheels[i], rig.m_pChassis, joint);
    }
    return rig;
}

} // namespace QuillTest
