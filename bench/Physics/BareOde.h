// Bare ODE scenes for the physics benchmarks' baselines: the manager's world
// settings, a hash space, dSpaceCollide with plain contact joints (no
// post-processing, no pairs of two static geoms) and the four-wheel rig on
// ODE's own slider joints.
#pragma once

#include <vector>

#include <ode/ode.h>

#include "Physics/PhysicsManager.h"
#include "tests/Source/Physics/PhysicsRig.h"

namespace BareOde
{

struct Scene
{
    Scene()
    {
        world = dWorldCreate();
        dWorldSetGravity(world, 0, 0, kPhysicsGravity);
        dWorldSetERP(world, kPhysicsErp);
        dWorldSetCFM(world, kPhysicsCfm);
        dWorldSetContactMaxCorrectingVel(world, kPhysicsMaxCorrectingVel);
        dWorldSetContactSurfaceLayer(world, kPhysicsSurfaceLayer);
        space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
    }
    ~Scene()
    {
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dWorldDestroy(world);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    std::vector<dContact> buffer = std::vector<dContact>(kPhysicsContactsPerMover);
    std::vector<dBodyID> bodies;
};

inline void NearCallback(void* data, dGeomID a, dGeomID b)
{
    auto* scene = static_cast<Scene*>(data);
    dBodyID bodyA = dGeomGetBody(a);
    dBodyID bodyB = dGeomGetBody(b);
    // Two static geoms make no joint that moves anything, and the manager
    // never pairs them.
    if (!bodyA && !bodyB)
        return;
    if (bodyA && bodyB && dAreConnectedExcluding(bodyA, bodyB, dJointTypeContact))
        return;
    const int n = dCollide(a, b, kPhysicsContactsPerMover, &scene->buffer[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i)
    {
        dContact& contact = scene->buffer[i];
        contact.surface = dSurfaceParameters{};
        contact.surface.mode = dContactApprox1_1 | dContactApprox1_2;
        contact.surface.mu = 1.0;
        dJointID joint = dJointCreateContact(scene->world, scene->contacts, &contact);
        dJointAttach(joint, bodyA, bodyB);
    }
}

inline void Step(Scene& scene, dReal step)
{
    dSpaceCollide(scene.space, &scene, &NearCallback);
    dWorldQuickStep(scene.world, step);
    dJointGroupEmpty(scene.contacts);
}

inline dBodyID AddBody(Scene& scene, dGeomID geom, const D3DXVECTOR3& at, const dMass& mass)
{
    dBodyID body = dBodyCreate(scene.world);
    dBodySetMass(body, &mass);
    dGeomSetBody(geom, body);
    dBodySetPosition(body, at.x, at.y, at.z);
    scene.bodies.push_back(body);
    return body;
}

// The test rig of tests/Source/Physics/PhysicsRig.h: a box chassis on four
// sphere wheels, each on a vertical slider held at 0 by its stop.
inline void AddRig(Scene& scene, const D3DXVECTOR3& at, float erp, float cfm)
{
    const D3DXVECTOR3& half = QuillTest::kRigChassisHalf;
    dMass chassisMass;
    dMassSetBoxTotal(&chassisMass, QuillTest::kRigChassisMass, 2 * half.x, 2 * half.y, 2 * half.z);
    dBodyID chassis = AddBody(scene, dCreateBox(scene.space, 2 * half.x, 2 * half.y, 2 * half.z), at, chassisMass);
    for (const D3DXVECTOR3& corner : QuillTest::kRigCorners)
    {
        const D3DXVECTOR3 p = at + corner - D3DXVECTOR3(0, 0, QuillTest::kRigWheelDrop);
        dMass wheelMass;
        dMassSetSphereTotal(&wheelMass, 0.5, QuillTest::kRigWheelRadius);
        dBodyID wheel = AddBody(scene, dCreateSphere(scene.space, QuillTest::kRigWheelRadius), p, wheelMass);
        dJointID slider = dJointCreateSlider(scene.world, nullptr);
        dJointAttach(slider, wheel, chassis);
        dJointSetSliderAxis(slider, 0, 0, 1);
        dJointSetSliderParam(slider, dParamLoStop, 0);
        dJointSetSliderParam(slider, dParamHiStop, 0);
        dJointSetSliderParam(slider, dParamStopERP, erp);
        dJointSetSliderParam(slider, dParamStopCFM, cfm);
    }
}

} // namespace BareOde
