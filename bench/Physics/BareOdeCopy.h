// The physics manager's world copied into a bare ODE scene, for the
// benchmarks that compare a game step with ODE alone: static geoms, bodies
// with their geoms, velocities and sleep, suspensions as sliders and steering
// motors as amotors; the driven chassis keep their speed and turn rate.
#pragma once

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include <ode/ode.h>

#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsObject.h"
#include "Root/WinMain.h"
#include "bench/Physics/BareOde.h"

namespace BareOde
{

// A copy of a geom of the manager's world in the bare scene's space: the
// shapes the manager makes, trimeshes sharing their data. Null for others.
inline dGeomID CopyGeom(dSpaceID space, dGeomID geom)
{
    switch (dGeomGetClass(geom))
    {
    case dSphereClass:
        return dCreateSphere(space, dGeomSphereGetRadius(geom));
    case dBoxClass:
    {
        dVector3 sides;
        dGeomBoxGetLengths(geom, sides);
        return dCreateBox(space, sides[0], sides[1], sides[2]);
    }
    case dCapsuleClass:
    {
        dReal radius = 0, length = 0;
        dGeomCapsuleGetParams(geom, &radius, &length);
        return dCreateCapsule(space, radius, length);
    }
    case dTriMeshClass:
    {
        dGeomID copy = dCreateTriMesh(space, dGeomTriMeshGetTriMeshDataID(geom), nullptr, nullptr, nullptr);
        for (int geomClass : {dSphereClass, dBoxClass, dCapsuleClass})
            dGeomTriMeshEnableTC(copy, geomClass, 0);
        return copy;
    }
    default:
        return nullptr;
    }
}

inline void CopyPlacement(dGeomID from, dGeomID to)
{
    const dReal* p = dGeomGetPosition(from);
    dGeomSetPosition(to, p[0], p[1], p[2]);
    dQuaternion q;
    dGeomGetQuaternion(from, q);
    dGeomSetQuaternion(to, q);
}

// The manager's bodies, static geoms and unit joints (suspensions as ODE
// sliders, steering motors as amotors) copied into a bare scene.
class ABareCopy
{
public:
    explicit ABareCopy(APhysicsManager& physics)
    {
        dWorldSetAutoDisableFlag(m_Scene.world, 1);
        dWorldSetAutoDisableLinearThreshold(m_Scene.world, kPhysicsAutoDisableLinear);
        dWorldSetAutoDisableAngularThreshold(m_Scene.world, kPhysicsAutoDisableAngular);
        dWorldSetAutoDisableSteps(m_Scene.world, kPhysicsAutoDisableSteps);
        for (APhysicsObject* object : physics.GetStaticObjects())
            if (dGeomID copy = object->GetGeom() ? CopyGeom(m_Scene.space, object->GetGeom()) : nullptr)
                CopyPlacement(object->GetGeom(), copy);
        for (APhysicsObject* object : physics.GetBodyObjects())
            CopyBody(object);
        for (const auto& [from, to] : m_Bodies)
            for (int j = 0; j < dBodyGetNumJoints(from); ++j)
                CopyJoint(dBodyGetJoint(from, j));
    }

    void Step()
    {
        // The driven chassis keep the speed and turn rate they had, as
        // their engines and steering would: circles stay circles.
        for (ADriven& driven : m_Driven)
        {
            const dReal turn = driven.m_Spin[2] * kFixedStep;
            const dReal x = driven.m_Velocity[0], y = driven.m_Velocity[1];
            driven.m_Velocity[0] = x * std::cos(turn) - y * std::sin(turn);
            driven.m_Velocity[1] = x * std::sin(turn) + y * std::cos(turn);
            dBodySetLinearVel(driven.m_Body, driven.m_Velocity[0], driven.m_Velocity[1], driven.m_Velocity[2]);
            dBodySetAngularVel(driven.m_Body, driven.m_Spin[0], driven.m_Spin[1], driven.m_Spin[2]);
        }
        BareOde::Step(m_Scene, kFixedStep);
    }

    int AwakeBodies() const
    {
        int awake = 0;
        for (dBodyID body : m_Scene.bodies)
            awake += dBodyIsEnabled(body) ? 1 : 0;
        return awake;
    }

private:
    void CopyBody(APhysicsObject* object)
    {
        dBodyID from = object->GetBody();
        dGeomID geom = object->GetGeom();
        dGeomID copy = from && geom ? CopyGeom(m_Scene.space, geom) : nullptr;
        if (!copy)
            return;
        dMass mass;
        dBodyGetMass(from, &mass);
        const dReal* p = dBodyGetPosition(from);
        dBodyID body = BareOde::AddBody(m_Scene, copy, D3DXVECTOR3(float(p[0]), float(p[1]), float(p[2])), mass);
        dBodySetQuaternion(body, dBodyGetQuaternion(from));
        const dReal* v = dBodyGetLinearVel(from);
        const dReal* w = dBodyGetAngularVel(from);
        dBodySetLinearVel(body, v[0], v[1], v[2]);
        dBodySetAngularVel(body, w[0], w[1], w[2]);
        // A body asleep in the world sleeps in the copy.
        if (!dBodyIsEnabled(from))
            dBodyDisable(body);
        if (dGeomGetOffsetPosition(geom))
        {
            const dReal* o = dGeomGetOffsetPosition(geom);
            dQuaternion q;
            dGeomGetOffsetQuaternion(geom, q);
            dGeomSetOffsetPosition(copy, o[0], o[1], o[2]);
            dGeomSetOffsetQuaternion(copy, q);
        }
        m_Bodies[from] = body;
    }

    dBodyID Copied(dBodyID body) const
    {
        const auto it = m_Bodies.find(body);
        return it == m_Bodies.end() ? nullptr : it->second;
    }

    void CopyJoint(dJointID joint)
    {
        if (!m_Joints.insert(joint).second)
            return;
        dBodyID a = Copied(dJointGetBody(joint, 0));
        dBodyID b = Copied(dJointGetBody(joint, 1));
        if (!a)
            return;
        if (dJointGetType(joint) == dJointTypeSlider)
        {
            dVector3 axis;
            dJointGetSliderAxis(joint, axis);
            dJointID slider = dJointCreateSlider(m_Scene.world, nullptr);
            dJointAttach(slider, a, b);
            dJointSetSliderAxis(slider, axis[0], axis[1], axis[2]);
            for (int param : {dParamLoStop, dParamHiStop, dParamStopERP, dParamStopCFM})
                dJointSetSliderParam(slider, param, dJointGetSliderParam(joint, param));
        }
        else if (dJointGetType(joint) == dJointTypeAMotor)
        {
            dJointID motor = dJointCreateAMotor(m_Scene.world, nullptr);
            dJointAttach(motor, a, b);
            const int axes = dJointGetAMotorNumAxes(joint);
            dJointSetAMotorNumAxes(motor, axes);
            for (int i = 0; i < axes; ++i)
            {
                dVector3 axis;
                dJointGetAMotorAxis(joint, i, axis);
                dJointSetAMotorAxis(motor, i, 1, axis[0], axis[1], axis[2]);
                for (int param : {dParamFMax, dParamVel})
                    dJointSetAMotorParam(motor, param + i * dParamGroup,
                                         dJointGetAMotorParam(joint, param + i * dParamGroup));
            }
            const dReal* v = dBodyGetLinearVel(a);
            const dReal* w = dBodyGetAngularVel(a);
            m_Driven.push_back({a, {v[0], v[1], v[2]}, {w[0], w[1], w[2]}});
        }
    }

    BareOde::Scene m_Scene;
    std::map<dBodyID, dBodyID> m_Bodies;
    std::set<dJointID> m_Joints;
    struct ADriven
    {
        dBodyID m_Body;
        dReal m_Velocity[3];
        dReal m_Spin[3];
    };
    std::vector<ADriven> m_Driven;
};

} // namespace BareOde
