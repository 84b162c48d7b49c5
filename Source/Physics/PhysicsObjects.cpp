// Creation, destruction and operations of physics objects and their joints.
#include <algorithm>
#include <cmath>

#include "Gimbrel/Log.h"
#include "Physics/CollisionModel.h"
#include "Physics/PhysicsManager.h"
#include "Physics/Slider2.h"

namespace
{

// The components are widened to dReal before squaring, so the sum has ODE's precision. (1, 2, 2)
// gives 3.
dReal Length(const D3DXVECTOR3& v)
{
    return std::sqrt(dReal(v.x) * v.x + dReal(v.y) * v.y + dReal(v.z) * v.z);
}

// A triangle of a tagged mesh collides when the object's instance passes
// its part.
int TriangleFilter(dGeomID mesh, dGeomID, int triangle)
{
    // ODE calls this per candidate triangle and drops the triangle on 0. The object comes from the
    // geom's user data, which InitObject sets; without an object or an instance every triangle
    // collides.
    const auto* object = static_cast<const APhysicsObject*>(dGeomGetData(mesh));
    const ACollisionModelInstance* instance = object ? object->GetCollisionModelInstance() : nullptr;
    return !instance || instance->IsTriangleEnabled(triangle) ? 1 : 0;
}

} // namespace

bool APhysicsManager::CheckShape(const APhysicsObjectCreateData& data, std::initializer_list<float> sizes,
                                 const char* shape, const char* typeName)
{
    // A static object has no body, so its mass is not looked at. The finite test is there for
    // infinity, which would pass the comparison with 0.
    bool ok = !data.m_bDynamic || (std::isfinite(data.m_fMass) && data.m_fMass > 0.0f);
    for (float size : sizes)
        ok = ok && std::isfinite(size) && size > 0.0f;
    if (!ok)
        LogWarning("Physics %s of type '%s' has a mass or size that is not positive; it gets no shape\n",
                   shape, typeName ? typeName : "");
    return ok;
}

void APhysicsManager::CreateSphereObject(APhysicsObject* object, const APhysicsObjectCreateData& data,
                                         const char* typeName)
{
    // A refused shape leaves the object without a geom and in neither object list. GetBody then
    // gives null, so the force and velocity calls on it do nothing.
    if (!CheckShape(data, {data.m_fRadius}, "sphere", typeName))
        return;
    object->m_Geom = dCreateSphere(nullptr, data.m_fRadius);
    dMass mass;
    dMassSetSphereTotal(&mass, data.m_fMass, data.m_fRadius);
    InitObject(object, data, &mass, data.m_fRadius);
}

void APhysicsManager::CreateBoxObject(APhysicsObject* object, const APhysicsObjectCreateData& data,
                                      const char* typeName)
{
    const D3DXVECTOR3& h = data.m_HalfExtents;
    const D3DXVECTOR3& m = data.m_MassExtents;
    // The mass extents feed only the body's inertia, so a static box may leave them at 0. Both
    // lists are named variables because an initializer_list does not own its values: the arrays
    // live as long as these two, and the choice below copies only a reference to one of them.
    std::initializer_list<float> sizes = {h.x, h.y, h.z};
    std::initializer_list<float> withMass = {h.x, h.y, h.z, m.x, m.y, m.z};
    if (!CheckShape(data, data.m_bDynamic ? withMass : sizes, "box", typeName))
        return;
    // ODE takes full side lengths, so half extents (1, 2, 2) make a 2 x 4 x 4 box. The mass
    // extents go to ODE undoubled, as full sides.
    object->m_Geom = dCreateBox(nullptr, 2 * dReal(h.x), 2 * dReal(h.y), 2 * dReal(h.z));
    dMass mass;
    // For a static box the mass stays unset; InitObject reads it only for dynamic data.
    if (data.m_bDynamic)
        dMassSetBoxTotal(&mass, data.m_fMass, m.x, m.y, m.z);
    // The bounding radius is the half diagonal, the distance from the centre to a corner.
    InitObject(object, data, &mass, float(Length(h)));
}

void APhysicsManager::CreateCapsuleObject(APhysicsObject* object, const APhysicsObjectCreateData& data,
                                          const char* typeName)
{
    if (!CheckShape(data, {data.m_fRadius, data.m_fLength}, "capsule", typeName))
        return;
    object->m_Geom = dCreateCapsule(nullptr, data.m_fRadius, data.m_fLength);
    dMass mass;
    // Direction 3 is the local z axis, along which ODE also lays the capsule geom; the mass and
    // the shape must agree on it. In both calls the length leaves out the round caps.
    dMassSetCapsuleTotal(&mass, data.m_fMass, 3, data.m_fRadius, data.m_fLength);
    InitObject(object, data, &mass, data.m_fRadius);
}

void APhysicsManager::CreateModelObject(APhysicsObject* object, const APhysicsObjectCreateData& data,
                                        const char* typeName)
{
    // Contacts reach the model through the instance.
    ACollisionModelInstance* instance = data.m_pCollisionModelInstance;
    if (!instance)
    {
        LogWarning("Physics mesh of type '%s' has no collision model instance; it gets no shape\n",
                   typeName ? typeName : "");
        return;
    }
    // An instance that already has a model keeps it, and the one in the create data is then
    // ignored.
    if (!instance->GetModel())
        instance->SetModel(data.m_pCollisionModel);
    ACollisionModel* model = instance->GetModel();
    // The order counts: the model must be loaded before its trimesh data is used. The empty size
    // list makes CheckShape test the mass alone, as the sides are not known yet.
    if (!model || !model->EnsureLoaded() || !CheckShape(data, {}, "mesh", typeName))
        return;
    dGeomID geom = dCreateTriMesh(nullptr, model->GetTrimeshData(), nullptr, nullptr, nullptr);
    object->m_Geom = geom;
    // Only the pointer is kept, and TriangleFilter follows it during collision, so the instance
    // must live as long as the geom can collide.
    object->m_pCollisionModelInstance = instance;
    // Switches off temporal coherence, ODE's reuse of the results of a pair's earlier collision,
    // for these three shapes.
    for (int geomClass : {dSphereClass, dBoxClass, dCapsuleClass})
        dGeomTriMeshEnableTC(geom, geomClass, 0);
    // The geom sits at the origin until placed.
    dReal box[6];
    // ODE writes the minimum and maximum of each axis in turn, so the even entries form the low
    // corner and the odd ones the high corner.
    dGeomGetAABB(geom, box);
    const D3DXVECTOR3 low{float(box[0]), float(box[2]), float(box[4])};
    const D3DXVECTOR3 high{float(box[1]), float(box[3]), float(box[5])};
    const float radius = float(std::max(Length(low), Length(high)));
    const D3DXVECTOR3 sides = high - low;
    // A flat mesh, say with sides (4, 4, 0), may be static but not dynamic, because the sides
    // become the mass box below. On refusal the geom and the instance are taken back, so that the
    // object looks as if it had never been given a shape.
    if (data.m_bDynamic && !CheckShape(data, {sides.x, sides.y, sides.z}, "mesh", typeName))
    {
        dGeomDestroy(geom);
        object->m_Geom = nullptr;
        object->m_pCollisionModelInstance = nullptr;
        return;
    }
    dMass mass;
    // The inertia is that of a solid box the size of the mesh's bounds, not of the mesh itself.
    if (data.m_bDynamic)
        dMassSetBoxTotal(&mass, data.m_fMass, sides.x, sides.y, sides.z);
    InitObject(object, data, &mass, radius);
    // Without tags there are no parts to switch off, so ODE is spared a call per triangle.
    if (model->HasTags())
        dGeomTriMeshSetCallback(geom, &TriangleFilter);
}

// Shared last step of the creators: the geom must already be in the object. Dynamic data gets a
// body with the given mass, static data only places the geom. Both then go through the same
// placing and end in one of the two object lists.
bool APhysicsManager::InitObject(APhysicsObject* object, const APhysicsObjectCreateData& data,
                                 const dMass* mass, float radius)
{
    dGeomID geom = object->m_Geom;
    const D3DXVECTOR3& p = data.m_Position;
    const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
    if (data.m_bDynamic)
    {
        const D3DXVECTOR3& offset = data.m_GeomOffsetPosition;
        const D3DXQUATERNION& offsetRotation = data.m_GeomOffsetRotation;
        dBodyID body = dBodyCreate(m_World);
        dGeomSetBody(geom, body);
        // ODE accepts an offset only on a geom that has a body, hence after dGeomSetBody. Without
        // an offset the geom simply shares the body's pose, so a zero offset with the identity
        // rotation is not set at all.
        const bool identity = offsetRotation.x == 0.0f && offsetRotation.y == 0.0f &&
                              offsetRotation.z == 0.0f && offsetRotation.w == 1.0f;
        if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f || !identity)
        {
            dQuaternion q;
            QuaternionToOde(offsetRotation, q);
            dGeomSetOffsetPosition(geom, offset.x, offset.y, offset.z);
            dGeomSetOffsetQuaternion(geom, q);
        }
        dBodySetMass(body, mass);
        dBodySetPosition(body, p.x, p.y, p.z);
        // Must come before SetVelocities: GetBody tests this flag and would give null, and the
        // velocities would be dropped without a word.
        object->m_uFlags |= PHYSICS_HAS_BODY;
        const dQuaternion identityQ = {1, 0, 0, 0};
        dBodySetQuaternion(body, identityQ);
        object->SetFlag(PHYSICS_BOUNDS_DIRTY, true);
        SetVelocities(object, zero, zero);
        dBodyEnable(body);
        // Lets code that holds only the body, such as one reached through a joint, find its
        // object.
        dBodySetData(body, object);
    }
    else
    {
        dGeomSetPosition(geom, p.x, p.y, p.z);
    }

    dGeomSetData(geom, object);
    // Counted up before use, so the first geom gets 1. 0 stays free for objects without a geom,
    // which is what DestroyObject sets.
    object->m_uSerial = ++s_uLastObjectSerial;
    object->m_CollideMemo.Clear();
    object->m_Owner = data.m_Owner;
    object->m_iSurfaceMaterial = data.m_iSurfaceMaterial;
    // Only a negative value asks for the default: -1 becomes 0.001, while 0 is kept and means no
    // damping.
    object->m_fLinearDamping = data.m_fLinearDamping < 0.0f ? kPhysicsDefaultDamping : data.m_fLinearDamping;
    object->m_fAngularDamping =
        data.m_fAngularDamping < 0.0f ? kPhysicsDefaultDamping : data.m_fAngularDamping;
    object->m_fRadius = radius;
    object->SetFlag(PHYSICS_USER_CONTACT, data.m_bUserContact);

    // The position is the geom's, not the body's. For a geom with an offset ODE moves the body so
    // that the geom lands on p: with offset (0, 0, 1) and p = (5, 0, 0) the body, still unrotated
    // here, goes from p to (5, 0, -1).
    object->m_Position = p;
    dGeomSetPosition(geom, p.x, p.y, p.z);
    dQuaternion q;
    QuaternionToOde(data.m_Rotation, q);
    dGeomSetQuaternion(geom, q);
    object->SetFlag(PHYSICS_BOUNDS_DIRTY, true);

    // Without a body this does nothing, so static data may carry velocities.
    SetVelocities(object, data.m_LinearVelocity, data.m_AngularVelocity);

    // The seed is ODE's global one and is reset only when a body joins an empty list. The test has
    // to come before Append, after which the list is no longer empty.
    if (data.m_bDynamic)
    {
        // Same bodies in the same order: the same solver row order.
        if (m_BodyObjects.IsEmpty())
            dRandSetSeed(0);
        m_BodyObjects.Append(object);
    }
    else
    {
        m_StaticObjects.Append(object);
    }
    return true;
}

void APhysicsManager::DestroyBodyJoints(dBodyID body)
{
    // A joint in a group (a contact) outlives dJointDestroy: detach it.
    for (int count = dBodyGetNumJoints(body); count > 0; count = dBodyGetNumJoints(body))
    {
        // Index 0 each time, because the list shrinks as joints go.
        dJointID joint = dBodyGetJoint(body, 0);
        DestroyPhysicsJoint(joint);
        // An unchanged count means that the joint is still attached. Detaching it makes the count
        // fall on every pass, so the loop ends: with two own joints and one contact it sees 3, 2,
        // 1 and then 0.
        if (dBodyGetNumJoints(body) == count)
            dJointAttach(joint, nullptr, nullptr);
    }
}

void APhysicsManager::DestroyObject(APhysicsObject* object)
{
    // An object whose shape was refused was never put on a list, so membership is tested before
    // the removal.
    if (m_BodyObjects.Contains(object) || m_StaticObjects.Contains(object))
        Gimbrel::TDList<APhysicsObject>::Remove(object);
    // Contacts queued for this step forget the object.
    for (AQueuedContact& queued : m_ContactQueue)
        if (queued.m_pMover == object || queued.m_pPartner == object)
            queued.m_pMover = queued.m_pPartner = nullptr;
    if (!object->m_Geom)
        return;
    // The joints go first: dBodyDestroy would only detach them, and those in no group would stay
    // behind in the world.
    if (dBodyID body = object->GetBody())
    {
        DestroyBodyJoints(body);
        dBodyDestroy(body);
    }
    // Destroying the body does not destroy its geom, so the geom needs its own call.
    dGeomDestroy(object->m_Geom);
    // With the geom null, a second call returns at the test above.
    object->m_Geom = nullptr;
    object->m_uSerial = 0;
    object->m_CollideMemo.Clear();
    // InitObject sets this flag but does not clear it, so it is cleared here in case the object is
    // next created as static.
    object->m_uFlags &= ~PHYSICS_HAS_BODY;
}

void APhysicsManager::AddForce(APhysicsObject* object, const D3DXVECTOR3& force)
{
    if (dBodyID body = object->GetBody())
    {
        dBodyAddForce(body, force.x, force.y, force.z);
        // Adding a force does not wake a sleeping body in ODE, and the force would have no effect
        // until something else did. AddTorque does the same.
        dBodyEnable(body);
    }
}

void APhysicsManager::AddTorque(APhysicsObject* object, const D3DXVECTOR3& torque)
{
    if (dBodyID body = object->GetBody())
    {
        dBodyAddTorque(body, torque.x, torque.y, torque.z);
        dBodyEnable(body);
    }
}

void APhysicsManager::AddForceAtPosition(APhysicsObject* object, const D3DXVECTOR3& force,
                                         const D3DXVECTOR3& point, float torqueScale)
{
    dBodyID body = object->GetBody();
    if (!body)
        return;
    // The whole force acts at the body's centre and the turning is added on its own as a torque,
    // so torqueScale changes only the spin. At 0 the push is purely linear.
    dBodyAddForce(body, force.x, force.y, force.z);
    D3DXVECTOR3 lever = point - object->m_Position;
    const float length = D3DXVec3Length(&lever);
    if (length > object->m_fRadius)
        lever /= length;
    D3DXVECTOR3 torque;
    D3DXVec3Cross(&torque, &lever, &force);
    torque *= torqueScale;
    dBodyAddTorque(body, torque.x, torque.y, torque.z);
    dBodyEnable(body);
}

void APhysicsManager::SetLinearVelocity(APhysicsObject* object, const D3DXVECTOR3& velocity)
{
    // Unlike AddForce this does not wake the body: a sleeping one holds the new velocity but does
    // not move until it is enabled.
    if (dBodyID body = object->GetBody())
        dBodySetLinearVel(body, velocity.x, velocity.y, velocity.z);
}

void APhysicsManager::SetAngularVelocity(APhysicsObject* object, const D3DXVECTOR3& velocity)
{
    if (dBodyID body = object->GetBody())
        dBodySetAngularVel(body, velocity.x, velocity.y, velocity.z);
}

void APhysicsManager::SetVelocities(APhysicsObject* object, const D3DXVECTOR3& linear,
                                    const D3DXVECTOR3& angular)
{
    SetLinearVelocity(object, linear);
    SetAngularVelocity(object, angular);
}

D3DXVECTOR3 APhysicsManager::GetLinearVelocity(const APhysicsObject* object) const
{
    dBodyID body = object->GetBody();
    return body ? VectorFromOde(dBodyGetLinearVel(body)) : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

D3DXVECTOR3 APhysicsManager::GetAngularVelocity(const APhysicsObject* object) const
{
    dBodyID body = object->GetBody();
    return body ? VectorFromOde(dBodyGetAngularVel(body)) : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

void APhysicsManager::EnableBody(APhysicsObject* object, bool enable)
{
    if (dBodyID body = object->GetBody())
        enable ? dBodyEnable(body) : dBodyDisable(body);
    // The flag follows the request even without a body. The wake-ups in AddForce and AddTorque
    // call ODE directly and leave the flag as it is.
    object->SetFlag(PHYSICS_HELD_ASLEEP, !enable);
}

bool APhysicsManager::IsBodyEnabled(const APhysicsObject* object) const
{
    dBodyID body = object->GetBody();
    return body && dBodyIsEnabled(body);
}

void APhysicsManager::SetGravityMode(APhysicsObject* object, bool on)
{
    if (dBodyID body = object->GetBody())
        dBodySetGravityMode(body, on ? 1 : 0);
}

void APhysicsManager::SetObjectDisabled(APhysicsObject* object, bool disabled)
{
    dBodyID body = object->GetBody();
    if (disabled)
    {
        // The velocities are cleared so that the body does not carry on with its old motion when
        // it is enabled again. ODE is called directly rather than through EnableBody, so
        // PHYSICS_HELD_ASLEEP is not changed.
        const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
        SetVelocities(object, zero, zero);
        if (body)
        {
            dBodyDisable(body);
            dBodySetGravityMode(body, 0);
        }
    }
    else if (body)
    {
        dBodyEnable(body);
        dBodySetGravityMode(body, 1);
    }
    object->SetFlag(PHYSICS_COLLISION_OFF, disabled);
}

void APhysicsManager::SetPosition(APhysicsObject* object, const D3DXVECTOR3& position)
{
    object->m_Position = position;
    // Goes up on each call, even for an unchanged position, so an equal serial proves that no
    // object was moved through here since the sweep was built.
    ++m_uPositionSerial;
    // For a dynamic object ODE moves the body along with the geom.
    if (object->m_Geom)
        dGeomSetPosition(object->m_Geom, position.x, position.y, position.z);
    object->SetFlag(PHYSICS_BOUNDS_DIRTY, true);
}

void APhysicsManager::SetOrientation(APhysicsObject* object, const D3DXQUATERNION& rotation)
{
    // The object keeps no copy of the rotation, so without a geom the value is lost. The position
    // serial stays: the sweep works with positions and radii, which this call does not write.
    if (object->m_Geom)
    {
        dQuaternion q;
        QuaternionToOde(rotation, q);
        dGeomSetQuaternion(object->m_Geom, q);
    }
    object->SetFlag(PHYSICS_BOUNDS_DIRTY, true);
}

void APhysicsManager::SetStepNotify(APhysicsObject* object, bool on)
{
    object->SetFlag(PHYSICS_STEP_NOTIFY, on);
}

bool APhysicsManager::IsSphere(const APhysicsObject* object) const
{
    return object->m_Geom && dGeomGetClass(object->m_Geom) == dSphereClass;
}

bool APhysicsManager::IsBox(const APhysicsObject* object) const
{
    return object->m_Geom && dGeomGetClass(object->m_Geom) == dBoxClass;
}

bool APhysicsManager::GetOrientedBox(const APhysicsObject* object, AOrientedBox* box) const
{
    // On false the caller's box is left untouched.
    if (!IsBox(object))
        return false;
    dVector3 sides;
    dGeomBoxGetLengths(object->m_Geom, sides);
    box->Centre = VectorFromOde(dGeomGetPosition(object->m_Geom));
    const D3DXMATRIX rotation = RotationFromOde(dGeomGetRotation(object->m_Geom));
    for (int i = 0; i < 3; ++i)
    {
        // In our row-vector form, row i of the rotation is the box's local axis i in world
        // coordinates. The extent is half a side: sides (2, 4, 6) give 1, 2 and 3.
        box->Axes[i].Dir = D3DXVECTOR3(rotation(i, 0), rotation(i, 1), rotation(i, 2));
        box->Axes[i].Extent = float(sides[i] / 2);
    }
    return true;
}

dJointID APhysicsManager::CreateJoint(int type, APhysicsObject* object, APhysicsObject* parent,
                                      const APhysicsJointData& data)
{
    const D3DXVECTOR3& a = data.m_Anchor;
    const D3DXVECTOR3& x1 = data.m_Axis1;
    const D3DXVECTOR3& x2 = data.m_Axis2;
    const D3DXVECTOR3& x3 = data.m_Axis3;
    dJointID joint = nullptr;
    switch (type)
    {
    case PHYSICS_JOINT_BALL: joint = dJointCreateBall(m_World, nullptr); break;
    case PHYSICS_JOINT_HINGE: joint = dJointCreateHinge(m_World, nullptr); break;
    case PHYSICS_JOINT_SLIDER: joint = dJointCreateSlider(m_World, nullptr); break;
    case PHYSICS_JOINT_UNIVERSAL: joint = dJointCreateUniversal(m_World, nullptr); break;
    case PHYSICS_JOINT_HINGE2: joint = dJointCreateHinge2(m_World, nullptr); break;
    case PHYSICS_JOINT_FIXED: joint = dJointCreateFixed(m_World, nullptr); break;
    case PHYSICS_JOINT_AMOTOR: joint = dJointCreateAMotor(m_World, nullptr); break;
    case PHYSICS_JOINT_SLIDER2: joint = dJointCreateSlider2(m_World, nullptr); break;
    // None, Contact and Null also end here, before anything is created, so callers must expect
    // null.
    default: return nullptr;
    }
    // Must come before the anchors and axes: ODE takes those in world coordinates and stores them
    // relative to the attached bodies as they stand now. A static parent has no body and so counts
    // as the world.
    dJointAttach(joint, object ? object->GetBody() : nullptr, parent ? parent->GetBody() : nullptr);
    bool params = true;
    switch (type)
    {
    case PHYSICS_JOINT_BALL:
        dJointSetBallAnchor(joint, a.x, a.y, a.z);
        params = false;
        break;
    case PHYSICS_JOINT_HINGE:
        dJointSetHingeAnchor(joint, a.x, a.y, a.z);
        dJointSetHingeAxis(joint, x1.x, x1.y, x1.z);
        break;
    case PHYSICS_JOINT_SLIDER: dJointSetSliderAxis(joint, x1.x, x1.y, x1.z); break;
    case PHYSICS_JOINT_UNIVERSAL:
        dJointSetUniversalAnchor(joint, a.x, a.y, a.z);
        dJointSetUniversalAxis1(joint, x1.x, x1.y, x1.z);
        dJointSetUniversalAxis2(joint, x2.x, x2.y, x2.z);
        break;
    case PHYSICS_JOINT_HINGE2:
        dJointSetHinge2Anchor(joint, a.x, a.y, a.z);
    {
        const dReal steering[3] = {x1.x, x1.y, x1.z};
        const dReal wheel[3] = {x2.x, x2.y, x2.z};
        dJointSetHinge2Axes(joint, steering, wheel);
    }
        break;
    case PHYSICS_JOINT_FIXED:
        // Records the present relative pose of the two bodies as the one to hold, so both must be
        // in place before the joint is made.
        dJointSetFixed(joint);
        params = false;
        break;
    case PHYSICS_JOINT_AMOTOR:
        // In user mode the three axes come from the caller. The 1 in each axis call ties that axis
        // to the first body, so it turns with it.
        dJointSetAMotorMode(joint, dAMotorUser);
        dJointSetAMotorNumAxes(joint, 3);
        dJointSetAMotorAxis(joint, 0, 1, x1.x, x1.y, x1.z);
        dJointSetAMotorAxis(joint, 1, 1, x2.x, x2.y, x2.z);
        dJointSetAMotorAxis(joint, 2, 1, x3.x, x3.y, x3.z);
        break;
    case PHYSICS_JOINT_SLIDER2:
        dJointSetSlider2Anchor(joint, a.x, a.y, a.z);
        dJointSetSlider2Axis(joint, x1.x, x1.y, x1.z);
        break;
    default: break;
    }
    if (params)
        ApplyJointParams(joint, data);
    return joint;
}

void APhysicsManager::ApplyJointParams(dJointID joint, const APhysicsJointData& data)
{
    for (int axis = 0; axis < kPhysicsJointAxisCount; ++axis)
    {
        const float* values = data.m_Params[axis];
        for (int p = 0; p < PHYSICS_JOINT_PARAM_COUNT; ++p)
        {
            // For these three a negative number is a real value, so it cannot mean "not set": a
            // Vel of -1 is applied, an FMax of -1 is skipped and ODE's default stays.
            const bool always = p == PHYSICS_PARAM_LO_STOP || p == PHYSICS_PARAM_HI_STOP || p == PHYSICS_PARAM_VEL;
            if (always || values[p] >= 0.0f)
                SetJointParam(joint, axis, p, values[p]);
        }
        // Again, so that a LoStop above the old HiStop holds whatever the order.
        SetJointParam(joint, axis, PHYSICS_PARAM_LO_STOP, values[PHYSICS_PARAM_LO_STOP]);
        SetJointParam(joint, axis, PHYSICS_PARAM_HI_STOP, values[PHYSICS_PARAM_HI_STOP]);
    }
}

void APhysicsManager::SetJointParam(dJointID joint, int axis, int parameter, float value)
{
    const int odeParam = GetOdeJointParam(parameter, axis);
    if (!joint || odeParam < 0)
        return;
    // Asked first, because a slider2 is our own joint with its own setter and has no case in the
    // switch on ODE's types below.
    if (dJointIsSlider2(joint))
    {
        dJointSetSlider2Param(joint, odeParam, value);
        return;
    }
    switch (dJointGetType(joint))
    {
    case dJointTypeHinge: dJointSetHingeParam(joint, odeParam, value); break;
    case dJointTypeSlider: dJointSetSliderParam(joint, odeParam, value); break;
    case dJointTypeUniversal: dJointSetUniversalParam(joint, odeParam, value); break;
    case dJointTypeHinge2: dJointSetHinge2Param(joint, odeParam, value); break;
    case dJointTypeAMotor: dJointSetAMotorParam(joint, odeParam, value); break;
    // Ball and fixed joints end here: the call has no effect on them.
    default: break;
    }
}

float APhysicsManager::GetJointAngle(dJointID joint, int axis) const
{
    // 0 also stands for "no angle", as for a slider or an axis the switch does not cover, so it
    // does not prove that a joint is at rest. Angles are in radians.
    if (!joint || dJointIsSlider2(joint))
        return 0.0f;
    switch (dJointGetType(joint))
    {
    case dJointTypeHinge: return axis == 0 ? float(dJointGetHingeAngle(joint)) : 0.0f;
    case dJointTypeHinge2: return axis == 0 ? float(dJointGetHinge2Angle1(joint)) : 0.0f;
    case dJointTypeUniversal:
        if (axis == 0)
            return float(dJointGetUniversalAngle1(joint));
        return axis == 1 ? float(dJointGetUniversalAngle2(joint)) : 0.0f;
    default: return 0.0f;
    }
}

dJointID APhysicsManager::GetBodyJoint(const APhysicsObject* object, int index) const
{
    dBodyID body = object->GetBody();
    // Null past the end lets a caller walk the joints by counting up until null. Contact joints
    // attached to the body count too, and destroying a joint shifts the indices.
    if (!body || index < 0 || index >= dBodyGetNumJoints(body))
        return nullptr;
    return dBodyGetJoint(body, index);
}
