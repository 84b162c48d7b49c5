/*
 * Drives APhysicsManager and compares what its getters report with what ODE itself holds, so that
 * sizes, flags, forces and conversions are checked on both sides. Objects come mostly from the
 * fixture's helpers, which keep them until its destructor destroys them; the joint test also makes
 * objects of its own on the stack. No test here steps the world, so forces and torques stay in
 * ODE's accumulators and can be read back after several calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "LogCapture.h"
#include "Physics/Slider2.h"
#include "PhysicsTestSupport.h"

namespace
{

using QuillTest::PhysicsFixture;

// Adds nothing to the fixture; the subclass gives these tests their own suite name.
class PhysicsObjects : public PhysicsFixture
{
};

void ExpectVector(const D3DXVECTOR3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST_F(PhysicsObjects, ShapesGetTheirOdeSizesAndBoundingRadii)
{
    APhysicsObject* box = Box({0, 0, 0}, {1, 2, 2}, true);
    // The radius reaches the box's corner from its half extents: sqrt(1 + 4 + 4) = 3.
    EXPECT_FLOAT_EQ(box->GetRadius(), 3.0f);
    dVector3 sides;
    dGeomBoxGetLengths(box->GetGeom(), sides);
    // ODE keeps full side lengths, so the half extents 1, 2, 2 come back as 2, 4, 4.
    EXPECT_DOUBLE_EQ(sides[0], 2.0);
    EXPECT_DOUBLE_EQ(sides[1], 4.0);
    EXPECT_DOUBLE_EQ(sides[2], 4.0);
    EXPECT_TRUE(m_Manager.IsBox(box));
    EXPECT_FALSE(m_Manager.IsSphere(box));

    APhysicsObjectCreateData capsuleData;
    capsuleData.m_fRadius = 0.5f;
    capsuleData.m_fLength = 3.0f;
    capsuleData.m_bDynamic = true;
    capsuleData.m_fMass = 2.0f;
    APhysicsObject* capsule = Make(&APhysicsManager::CreateCapsuleObject, capsuleData);
    // For a capsule the radius is the 0.5 given; the length of 3 does not enter into it.
    EXPECT_FLOAT_EQ(capsule->GetRadius(), 0.5f);
    EXPECT_EQ(dGeomGetClass(capsule->GetGeom()), dCapsuleClass);
    dMass mass;
    dBodyGetMass(capsule->GetBody(), &mass);
    // The mass given is the total, not a density, so it comes back unchanged whatever the shape's
    // volume.
    EXPECT_DOUBLE_EQ(mass.mass, 2.0);

    APhysicsObject* sphere = Sphere({0, 0, 5}, 0.75f, false);
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 0.75f);
    EXPECT_TRUE(m_Manager.IsSphere(sphere));
    EXPECT_FALSE(sphere->HasBody());
    EXPECT_TRUE(m_Manager.GetStaticObjects().Contains(sphere));
    EXPECT_TRUE(m_Manager.GetBodyObjects().Contains(box));
}

TEST_F(PhysicsObjects, CreateDataSetsPlacementFlagsAndDamping)
{
    APhysicsObjectCreateData data = BoxData({1, 2, 3}, {1, 1, 1}, true);
    // A turn of 1 radian about z: a quaternion holds the sine and cosine of half the angle, hence
    // 0.5.
    data.m_Rotation = D3DXQUATERNION(0.0f, 0.0f, std::sin(0.5f), std::cos(0.5f));
    data.m_LinearVelocity = D3DXVECTOR3(4, 0, 0);
    data.m_AngularVelocity = D3DXVECTOR3(0, 0, 1);
    data.m_bUserContact = true;
    data.m_Owner = AUnitId(42);
    data.m_iSurfaceMaterial = 7;
    data.m_fAngularDamping = 0.5f;
    APhysicsObject* object = Make(&APhysicsManager::CreateBoxObject, data);
    EXPECT_TRUE(object->HasFlag(PHYSICS_HAS_BODY | PHYSICS_USER_CONTACT | PHYSICS_BOUNDS_DIRTY));
    EXPECT_EQ(object->GetOwner(), AUnitId(42));
    EXPECT_EQ(object->GetSurfaceMaterial(), 7);
    // The create data leaves linear damping alone, so the default stands beside the angular value
    // that was set.
    EXPECT_FLOAT_EQ(object->GetLinearDamping(), kPhysicsDefaultDamping);
    EXPECT_FLOAT_EQ(object->GetAngularDamping(), 0.5f);
    ExpectVector(object->GetPosition(), 1, 2, 3);
    ExpectVector(m_Manager.GetLinearVelocity(object), 4, 0, 0);
    ExpectVector(m_Manager.GetAngularVelocity(object), 0, 0, 1);
    const D3DXQUATERNION q = object->GetOrientation();
    EXPECT_NEAR(q.z, std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(q.w, std::cos(0.5f), 1e-6f);
    // ODE's user data on both the body and the geom points back to the object, so the object must
    // stay at one address while they exist.
    EXPECT_EQ(dBodyGetData(object->GetBody()), object);
    EXPECT_EQ(dGeomGetData(object->GetGeom()), object);

    object->UpdateBounds();
    EXPECT_FALSE(object->HasFlag(PHYSICS_BOUNDS_DIRTY));
    m_Manager.SetPosition(object, D3DXVECTOR3(-5, 0, 0));
    EXPECT_TRUE(object->HasFlag(PHYSICS_BOUNDS_DIRTY));
    ExpectVector(object->GetStoredPosition(), -5, 0, 0);
    object->SetFlag(PHYSICS_INVALID, true);
    // An object flagged invalid reports w = 1 instead of its real cos(0.5), about 0.88.
    EXPECT_EQ(object->GetOrientation().w, 1.0f);
}

TEST_F(PhysicsObjects, BadSizesAndMassesWarnAndGiveNoGeom)
{
    // A zero, negative or NaN extent is refused, for static boxes as well. The two rows with a bad
    // mass, 0 and infinity, are dynamic.
    const struct
    {
        D3DXVECTOR3 half;
        float mass;
        bool dynamic;
    } cases[] = {
        {{1, 0, 1}, 1.0f, false},
        {{1, 1, 1}, 0.0f, true},
        {{1, -1, 1}, 1.0f, true},
        {{1, NAN, 1}, 1.0f, false},
        {{1, 1, 1}, INFINITY, true},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each row keeps the count to that row's own warning. The name 'test'
        // is the one Make passes on creation.
        QuillTest::LogCapture log;
        APhysicsObject* object = Box({0, 0, 0}, c.half, c.dynamic, c.mass);
        EXPECT_EQ(object->GetGeom(), nullptr);
        EXPECT_FALSE(object->HasBody());
        EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "'test'"), 1);
    }
    // Refused objects enter neither list, yet the fixture still holds them, so its destructor
    // calls DestroyObject on objects that have no geom.
    EXPECT_TRUE(m_Manager.GetBodyObjects().IsEmpty());
    EXPECT_TRUE(m_Manager.GetStaticObjects().IsEmpty());
}

TEST_F(PhysicsObjects, FirstBodyInAnEmptyListReseedsTheGenerator)
{
    APhysicsObject* first = Box({0, 0, 0}, {1, 1, 1}, true);
    // A marker value: if it survives a creation, that creation did not reseed. The first box is
    // already in the body list, so the second must leave the seed alone.
    dRandSetSeed(1234);
    Box({5, 0, 0}, {1, 1, 1}, true);
    EXPECT_EQ(dRandGetSeed(), 1234u);
    Box({9, 0, 0}, {1, 1, 1}, false);
    EXPECT_EQ(dRandGetSeed(), 1234u);
    // The fixture destroys these two again at the end, so DestroyObject has to accept an object
    // that was already destroyed.
    m_Manager.DestroyObject(first);
    m_Manager.DestroyObject(m_Objects[1].get());
    // The static box from above still exists but does not count: the body list is empty again, so
    // this body resets the seed to 0.
    Box({0, 0, 0}, {1, 1, 1}, true);
    EXPECT_EQ(dRandGetSeed(), 0u);
}

TEST_F(PhysicsObjects, ForceAtAFarPointUsesAUnitLever)
{
    APhysicsObject* object = Sphere({0, 0, 0}, 2.0f, true);
    m_Manager.AddForceAtPosition(object, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(5, 0, 0), 1.0f);
    // (1,0,0) x (0,0,1) = (0,-1,0): the lever is 1, not 5 or 2.
    const dReal* torque = dBodyGetTorque(object->GetBody());
    EXPECT_DOUBLE_EQ(torque[1], -1.0);
    m_Manager.AddForceAtPosition(object, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 0, 0), 2.0f);
    // The two calls add up, and the last argument scales the torque: -1 * 1 + -1 * 2 = -3.
    EXPECT_DOUBLE_EQ(dBodyGetTorque(object->GetBody())[1], -3.0);
    // The force itself is not scaled by the last argument: each call adds 1 along z, giving 2
    // rather than 3.
    EXPECT_DOUBLE_EQ(dBodyGetForce(object->GetBody())[2], 2.0);
}

TEST_F(PhysicsObjects, OperationsOnBodiesAndOnStaticObjects)
{
    APhysicsObject* body = Box({0, 0, 0}, {1, 1, 1}, true);
    APhysicsObject* still = Box({0, 0, 0}, {1, 1, 1}, false);
    // The static box takes the same calls, which must do nothing on an object without a body.
    for (APhysicsObject* object : {body, still})
    {
        m_Manager.AddForce(object, D3DXVECTOR3(1, 2, 3));
        m_Manager.AddTorque(object, D3DXVECTOR3(0, 0, 1));
        m_Manager.SetVelocities(object, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 2, 0));
        m_Manager.SetGravityMode(object, false);
    }
    ExpectVector(m_Manager.GetLinearVelocity(body), 1, 0, 0);
    ExpectVector(m_Manager.GetAngularVelocity(still), 0, 0, 0);
    EXPECT_EQ(dBodyGetGravityMode(body->GetBody()), 0);
    EXPECT_DOUBLE_EQ(dBodyGetForce(body->GetBody())[1], 2.0);

    m_Manager.EnableBody(body, false);
    EXPECT_FALSE(m_Manager.IsBodyEnabled(body));
    m_Manager.AddForce(body, D3DXVECTOR3(0, 0, 1));
    // Adding a force wakes a disabled body, so the push is not lost on a sleeping one.
    EXPECT_TRUE(m_Manager.IsBodyEnabled(body));
    EXPECT_FALSE(m_Manager.IsBodyEnabled(still));

    m_Manager.SetObjectDisabled(body, true);
    EXPECT_TRUE(body->HasFlag(PHYSICS_COLLISION_OFF));
    EXPECT_FALSE(m_Manager.IsBodyEnabled(body));
    // Disabling also drops the velocity of (1, 0, 0) set earlier, so the object does not resume
    // its old motion when enabled again.
    ExpectVector(m_Manager.GetLinearVelocity(body), 0, 0, 0);
    m_Manager.SetObjectDisabled(body, false);
    EXPECT_FALSE(body->HasFlag(PHYSICS_COLLISION_OFF));
    EXPECT_TRUE(m_Manager.IsBodyEnabled(body));
    // Gravity was switched off in the loop above; enabling the object turns it on again rather
    // than restoring the earlier setting.
    EXPECT_EQ(dBodyGetGravityMode(body->GetBody()), 1);

    m_Manager.SetStepNotify(body, true);
    EXPECT_TRUE(body->HasFlag(PHYSICS_STEP_NOTIFY));
    // The order of rows matters: class 3 comes straight after 2, so it shows that a class outside
    // 1 and 2 clears the flag left by the one before.
    const struct
    {
        int set;
        int get;
        uint32_t flags;
    } classes[] = {{1, 1, PHYSICS_STRENGTH_CLASS_1}, {2, 2, PHYSICS_STRENGTH_CLASS_2}, {3, 0, 0}, {0, 0, 0}};
    for (const auto& c : classes)
    {
        body->SetStrengthClass(c.set);
        EXPECT_EQ(body->GetStrengthClass(), c.get);
        EXPECT_EQ(body->GetFlags() & (PHYSICS_STRENGTH_CLASS_1 | PHYSICS_STRENGTH_CLASS_2), c.flags);
    }
}

TEST_F(PhysicsObjects, OrientationConversionsMatchOde)
{
    const D3DXVECTOR3 axis(1.0f / std::sqrt(3.0f), 1.0f / std::sqrt(3.0f), 1.0f / std::sqrt(3.0f));
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &axis, 0.7f);
    dQuaternion odeQ;
    QuaternionToOde(q, odeQ);
    // ODE puts w first and D3DX puts it last, so index 0 pairs with w and index 1 with x.
    EXPECT_FLOAT_EQ(float(odeQ[0]), q.w);
    EXPECT_FLOAT_EQ(float(odeQ[1]), q.x);
    const D3DXQUATERNION back = QuaternionFromOde(odeQ);
    EXPECT_FLOAT_EQ(back.x, q.x);
    EXPECT_FLOAT_EQ(back.w, q.w);

    // ODE's matrix rotates column vectors, ours row vectors.
    dMatrix3 r;
    dRfromQ(r, odeQ);
    D3DXMATRIX ours;
    D3DXMatrixRotationQuaternion(&ours, &q);
    const D3DXMATRIX fromOde = RotationFromOde(r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(fromOde(i, j), ours(i, j), 1e-6f);
    dMatrix3 again;
    RotationToOde(ours, again);
    // A dMatrix3 is three rows of four, the fourth element being padding. All twelve are compared,
    // so RotationToOde must fill the padding as well.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(again[i], r[i], 1e-6);
    // The same vector goes through both libraries, which shows that the transposed matrices stand
    // for one rotation and not its inverse.
    const D3DXVECTOR3 v(1, 2, 3);
    D3DXVECTOR3 rotated;
    D3DXVec3TransformNormal(&rotated, &v, &ours);
    dVector3 odeRotated;
    const dVector3 odeV = {1, 2, 3, 0};
    dMultiply0_331(odeRotated, r, odeV);
    ExpectVector(rotated, float(odeRotated[0]), float(odeRotated[1]), float(odeRotated[2]));

    APhysicsObjectCreateData data = BoxData({1, 2, 3}, {1, 2, 3}, false);
    data.m_Rotation = q;
    APhysicsObject* box = Make(&APhysicsManager::CreateBoxObject, data);
    AOrientedBox oriented;
    ASSERT_TRUE(m_Manager.GetOrientedBox(box, &oriented));
    ExpectVector(oriented.Centre, 1, 2, 3);
    const D3DXVECTOR3 x(1, 0, 0);
    D3DXVECTOR3 xRotated;
    D3DXVec3TransformNormal(&xRotated, &x, &ours);
    ExpectVector(oriented.GetAxis(0), xRotated.x, xRotated.y, xRotated.z);
    // Extents are halves: 2 for y, not the full side of 4.
    EXPECT_FLOAT_EQ(oriented.GetExtent(1), 2.0f);
    const D3DXMATRIX transform = box->GetTransform();
    // D3DX keeps the translation in the fourth row, so _42 is the y position.
    EXPECT_FLOAT_EQ(transform._42, 2.0f);
    EXPECT_FALSE(m_Manager.GetOrientedBox(Sphere({0, 0, 0}, 1, false), &oriented));
}

TEST_F(PhysicsObjects, DestroyingObjectsFreesTheirJoints)
{
    APhysicsObject* anchor = Box({0, 0, 0}, {1, 1, 1}, true);
    APhysicsJointData joint;
    // Warm up ODE's lazily made per-world data.
    for (int i = 0; i < 3; ++i)
    {
        APhysicsObject* wheel = Sphere({0, 0, -2}, 0.5f, true);
        m_Manager.CreateJoint(PHYSICS_JOINT_HINGE, wheel, anchor, joint);
        m_Manager.DestroyObject(wheel);
    }
    // Taken after the warm-up, so any later rise in the block count comes from the loop below.
    const std::ptrdiff_t blocks = AOdeGuard::GetLiveBlockCount();
    const int records = GetSlider2RecordCount();
    for (int i = 0; i < 1000; ++i)
    {
        // This object lives on the stack, so it must be destroyed through the manager before the
        // iteration ends, or ODE would keep pointers to dead memory.
        APhysicsObject wheel;
        APhysicsObjectCreateData data;
        data.m_fRadius = 0.5f;
        data.m_bDynamic = true;
        m_Manager.CreateSphereObject(&wheel, data);
        // Even rounds make a hinge2 and odd ones a slider2, so both the ODE blocks and the slider2
        // records are put to the test.
        m_Manager.CreateJoint(i % 2 ? PHYSICS_JOINT_SLIDER2 : PHYSICS_JOINT_HINGE2, &wheel, anchor, joint);
        ASSERT_EQ(dBodyGetNumJoints(anchor->GetBody()), 1);
        m_Manager.DestroyObject(&wheel);
        // ODE's dBodyDestroy detaches joints but does not free them. A zero here shows the anchor
        // let go; the block count after the loop shows the memory was freed.
        ASSERT_EQ(dBodyGetNumJoints(anchor->GetBody()), 0);
    }
    EXPECT_EQ(AOdeGuard::GetLiveBlockCount(), blocks);
    EXPECT_EQ(GetSlider2RecordCount(), records);
}

} // namespace
