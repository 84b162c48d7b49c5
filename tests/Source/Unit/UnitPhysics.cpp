/*
 * Tests how the physics blocks of a unit type become live objects: their position and settings,
 * shape and mass, joints, and how they are placed and stopped later. Block() adds blocks to the
 * type, and CreateUnit() makes one object for each block and then the joints. Blocks and objects
 * share one index, which a joint also uses to name its parent. The placement is a quarter turn
 * about z plus a shift to (10, 20, 30), so a wrong order of turn and shift shows in the numbers.
 * Many results are read straight from ODE.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "LogCapture.h"
#include "Physics/PhysicsManager.h"
#include "Unit/Unit.h"
#include "Unit/UnitPhysicsTypeData.h"
#include "Unit/UnitType.h"

namespace
{

// A unit that holds the objects of its physics blocks.
class PhysicsUnit : public ASVUnit
{
public:
    int GetPhysicsObjectCount() override { return int(m_Objects.size()); }
    // An index outside the list, negative ones included, gives null rather than a read past the
    // end.
    APhysicsObject* GetPhysicsObject(int index) override
    {
        return index >= 0 && index < int(m_Objects.size()) ? m_Objects[std::size_t(index)] : nullptr;
    }
    // Borrowed pointers; the fixture's list of the same name owns the objects.
    std::vector<APhysicsObject*> m_Objects;
};

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

D3DXVECTOR3 FromOde(const dReal* v)
{
    return VectorFromOde(v);
}

int Count(Gimbrel::TDList<APhysicsObject>& list)
{
    int count = 0;
    for (APhysicsObject* object : list)
        count += object ? 1 : 0;
    return count;
}

class UnitPhysics : public ::testing::Test
{
protected:
    UnitPhysics()
    {
        m_Type.SetName("crate");
        AUnitId id;
        id.Set(UNIT_SIDE_SERVER, 7, 42, false);
        m_Unit.SetId(id);
        // A quarter turn about z: x goes to y, y to -x.
        const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
        D3DXQuaternionRotationAxis(&m_Placement.m_Rotation, &up, float(M_PI / 2));
        m_Placement.m_Position = D3DXVECTOR3(10.0f, 20.0f, 30.0f);
    }
    // The manager has to let go of the objects before they are freed. This body runs before the
    // members are destroyed, so both sides still exist here.
    ~UnitPhysics() override
    {
        for (auto& object : m_Objects)
            m_Manager.DestroyObject(object.get());
    }

    // A block held by the type.
    AUnitPhysicsTypeData* Block(int shape, const D3DXVECTOR3& extents, bool dynamic)
    {
        auto* block = new AUnitPhysicsTypeData;
        block->m_Shape = shape;
        // Both sizes start out equal; a test that needs the mass box to differ from the shape
        // changes m_InitialExtents afterwards.
        block->m_Extents = block->m_InitialExtents = extents;
        block->m_bDynamic = dynamic;
        m_Type.AddTypeData(block);
        m_Blocks.push_back(block);
        return block;
    }
    // Objects of the blocks first, joints afterwards, as a unit makes them.
    void CreateUnit()
    {
        // The unit's list is complete before the first block runs, so the unit can hand out each
        // object by index from then on.
        for (std::size_t i = 0; i < m_Blocks.size(); ++i)
        {
            m_Objects.push_back(std::make_unique<APhysicsObject>());
            m_Unit.m_Objects.push_back(m_Objects.back().get());
        }
        // Creation is expected to succeed even for a block that ends up without a shape, as the
        // tests of missing shapes depend on.
        for (std::size_t i = 0; i < m_Blocks.size(); ++i)
            EXPECT_TRUE(m_Blocks[i]->CreateObject(m_Objects[i].get(), m_Placement, &m_Unit));
        // Joints need a pass of their own: one may name a parent by index, and that parent's body
        // must exist by then, wherever its block stands in the list.
        for (std::size_t i = 0; i < m_Blocks.size(); ++i)
            m_Blocks[i]->CreateJoints(m_Objects[i].get(), m_Placement, &m_Unit);
    }

    APhysicsManager m_Manager;
    AUnitType m_Type;
    PhysicsUnit m_Unit;
    AUnitCreateData m_Placement;
    std::vector<AUnitPhysicsTypeData*> m_Blocks;
    // Declared after the manager, so the objects are freed before the manager is destroyed.
    std::vector<std::unique_ptr<APhysicsObject>> m_Objects;
};

TEST_F(UnitPhysics, CreateDataTurnsOffsetsIntoThePlacementAndCopiesTheBlock)
{
    struct Case
    {
        // Positions are turned and then shifted, geom offsets only turned. In the second case (1,
        // 0, 0) turns to (0, 1, 0) and lands at (10, 21, 30), while the offset (0, 2, 0) becomes
        // (-2, 0, 0). In the third, (0, 1, 5) turns to (-1, 0, 5) and lands at (9, 20, 35).
        D3DXVECTOR3 position, geomOffset;
        bool withUnit;
        D3DXVECTOR3 expectedPosition, expectedGeomOffset;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, true, {10, 20, 30}, {0, 0, 0}},
        {{1, 0, 0}, {0, 2, 0}, true, {10, 21, 30}, {-2, 0, 0}},
        {{0, 1, 5}, {0, 0, 0}, false, {9, 20, 35}, {0, 0, 0}},
    };
    AUnitPhysicsTypeData* block = Block(AUnitPhysicsTypeData::SHAPE_BOX, {1, 1, 1}, true);
    block->m_Mass = 3.5f;
    block->m_SurfaceMaterial = 4;
    block->m_LinearResistance = 0.25f;
    block->m_AngularResistance = 0.5f;
    block->m_bUserContact = false;
    for (const Case& c : cases)
    {
        block->m_Position = c.position;
        block->m_GeomOffset = c.geomOffset;
        APhysicsObjectCreateData data;
        // Velocities start out non-zero, so the zeros expected below can come only from
        // FillCreateData.
        data.m_LinearVelocity = data.m_AngularVelocity = D3DXVECTOR3(1, 1, 1);
        block->FillCreateData(data, m_Placement, c.withUnit ? &m_Unit : nullptr);
        ExpectNear(data.m_Position, c.expectedPosition, "position");
        ExpectNear(data.m_GeomOffsetPosition, c.expectedGeomOffset, "geom offset");
        EXPECT_EQ(data.m_GeomOffsetRotation, D3DXQUATERNION(0, 0, 0, 1));
        EXPECT_EQ(data.m_Rotation, m_Placement.m_Rotation);
        EXPECT_EQ(data.m_LinearVelocity, D3DXVECTOR3(0, 0, 0));
        EXPECT_EQ(data.m_AngularVelocity, D3DXVECTOR3(0, 0, 0));
        EXPECT_EQ(data.m_fMass, 3.5f);
        EXPECT_TRUE(data.m_bDynamic);
        EXPECT_FALSE(data.m_bUserContact);
        EXPECT_EQ(data.m_iSurfaceMaterial, 4);
        EXPECT_EQ(data.m_fLinearDamping, 0.25f);
        EXPECT_EQ(data.m_fAngularDamping, 0.5f);
        // Without a unit the owner is a default id.
        EXPECT_EQ(data.m_Owner, c.withUnit ? m_Unit.GetId() : AUnitId());
    }
}

TEST_F(UnitPhysics, ObjectsGetTheirShapeAndTheBlockSettings)
{
    // A sphere takes its radius from x alone; the nines would show up if another component were
    // used.
    AUnitPhysicsTypeData* sphere = Block(AUnitPhysicsTypeData::SHAPE_SPHERE, {0.75f, 9, 9}, true);
    sphere->m_bGravity = false;
    sphere->m_bSuperStrength = true;
    AUnitPhysicsTypeData* box = Block(AUnitPhysicsTypeData::SHAPE_BOX, {1, 2, 3}, true);
    box->m_InitialExtents = D3DXVECTOR3(2, 2, 2);
    box->m_Mass = 6.0f;
    box->m_bLightWeight = true;
    Block(AUnitPhysicsTypeData::SHAPE_CAPSULE, {0.5f, 0.5f, 2}, false);
    Block(AUnitPhysicsTypeData::SHAPE_NONE, {1, 1, 1}, true);
    CreateUnit();

    APhysicsObject& s = *m_Objects[0];
    ASSERT_TRUE(m_Manager.IsSphere(&s));
    EXPECT_FLOAT_EQ(float(dGeomSphereGetRadius(s.GetGeom())), 0.75f);
    EXPECT_EQ(dBodyGetGravityMode(s.GetBody()), 0);
    EXPECT_EQ(s.GetStrengthClass(), 1);
    EXPECT_FALSE(s.HasFlag(PHYSICS_LIGHT_WEIGHT));
    EXPECT_EQ(s.GetOwner(), m_Unit.GetId());
    ExpectNear(s.GetPosition(), m_Placement.m_Position, "sphere position");

    APhysicsObject& b = *m_Objects[1];
    ASSERT_TRUE(m_Manager.IsBox(&b));
    dVector3 sides;
    dGeomBoxGetLengths(b.GetGeom(), sides);
    // Extents are half sizes for the box shape: (1, 2, 3) gives sides of (2, 4, 6).
    ExpectNear(FromOde(sides), D3DXVECTOR3(2, 4, 6), "box sides");
    // The mass box is the initial extents: 6 / 12 x (2^2 + 2^2) about every axis.
    dMass mass;
    dBodyGetMass(b.GetBody(), &mass);
    EXPECT_NEAR(mass.mass, 6.0, 1e-9);
    // ODE stores the inertia in rows of four, so the diagonal entries are 0, 5 and 10. The result
    // 4 takes the initial extents as full side lengths, unlike the shape above, whose extents are
    // half sizes.
    EXPECT_NEAR(mass.I[0], 4.0, 1e-9);
    EXPECT_NEAR(mass.I[5], 4.0, 1e-9);
    EXPECT_EQ(dBodyGetGravityMode(b.GetBody()), 1);
    EXPECT_EQ(b.GetStrengthClass(), 0);
    EXPECT_TRUE(b.HasFlag(PHYSICS_LIGHT_WEIGHT));
    const D3DXQUATERNION q = b.GetOrientation();
    // A quaternion and its negative describe the same turn, hence the absolute value.
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&q, &m_Placement.m_Rotation)), 1.0f, 1e-6f);

    APhysicsObject& c = *m_Objects[2];
    ASSERT_EQ(dGeomGetClass(c.GetGeom()), dCapsuleClass);
    dReal radius, length;
    dGeomCapsuleGetParams(c.GetGeom(), &radius, &length);
    EXPECT_FLOAT_EQ(float(radius), 0.5f);
    // The capsule's length is the z extent as it stands, not doubled as box sides are.
    EXPECT_FLOAT_EQ(float(length), 2.0f);
    // A block that is not dynamic gets a geom but no body.
    EXPECT_FALSE(c.HasBody());

    EXPECT_EQ(m_Objects[3]->GetGeom(), nullptr);
    // The sphere and the box have bodies and the capsule is static. The block without a shape is
    // in neither list, although it is marked dynamic.
    EXPECT_EQ(Count(m_Manager.GetBodyObjects()), 2);
    EXPECT_EQ(Count(m_Manager.GetStaticObjects()), 1);
}

TEST_F(UnitPhysics, ObjectsWithoutAShapeWarnWithTheTypeName)
{
    // A bad size, and a mesh without a collision model to load.
    Block(AUnitPhysicsTypeData::SHAPE_SPHERE, {-1, 1, 1}, true);
    Block(AUnitPhysicsTypeData::SHAPE_MODEL, {1, 1, 1}, false);
    // The capture has to exist before CreateUnit(), which is where the warnings are logged.
    QuillTest::LogCapture log;
    CreateUnit();
    EXPECT_EQ(m_Objects[0]->GetGeom(), nullptr);
    EXPECT_EQ(m_Objects[1]->GetGeom(), nullptr);
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "'crate'"), 2);
}

TEST_F(UnitPhysics, JointsJoinTheUnitsObjectsInThePlacementFrame)
{
    Block(AUnitPhysicsTypeData::SHAPE_BOX, {2, 1, 0.5f}, true);
    AUnitPhysicsTypeData* wheel = Block(AUnitPhysicsTypeData::SHAPE_SPHERE, {0.5f, 0.5f, 0.5f}, true);
    wheel->m_Position = D3DXVECTOR3(1, 0, -1);
    wheel->m_JointCount = 2;
    AUnitPhysicsTypeData::AJoint& hinge = wheel->m_Joints[0];
    // The parent is an index into the unit's objects; 0 is the box made first.
    hinge.m_Parent = 0;
    hinge.m_Type = PHYSICS_JOINT_HINGE;
    // Anchors and axes are given in the unit's frame. The anchor (1, 0, -1) turns to (0, 1, -1)
    // and lands at (10, 21, 29); the axis (1, 0, 0) is only turned, to (0, 1, 0).
    hinge.m_Data.m_Anchor = wheel->m_Position;
    hinge.m_Data.m_Axis1 = D3DXVECTOR3(1, 0, 0);
    hinge.m_Data.m_Params[0][PHYSICS_PARAM_LO_STOP] = -0.5f;
    hinge.m_Data.m_Params[0][PHYSICS_PARAM_HI_STOP] = 0.5f;
    AUnitPhysicsTypeData::AJoint& ball = wheel->m_Joints[1];
    // A parent of -1 ties the wheel to the world instead of to another object.
    ball.m_Parent = -1;
    ball.m_Type = PHYSICS_JOINT_BALL;
    // Turned to (-2, 0, 0) and shifted, this anchor is expected at (8, 20, 30).
    ball.m_Data.m_Anchor = D3DXVECTOR3(0, 2, 0);
    CreateUnit();

    dBodyID chassis = m_Objects[0]->GetBody();
    dBodyID body = m_Objects[1]->GetBody();
    ExpectNear(FromOde(dBodyGetPosition(body)), D3DXVECTOR3(10, 21, 29), "wheel position");
    ASSERT_EQ(dBodyGetNumJoints(body), 2);
    ASSERT_EQ(dBodyGetNumJoints(chassis), 1);
    // The chassis has just one joint, so index 0 must be the hinge. The wheel has two, and the
    // loop below finds its ball joint by type so as not to depend on their order.
    dJointID hingeJoint = dBodyGetJoint(chassis, 0);
    ASSERT_EQ(dJointGetType(hingeJoint), dJointTypeHinge);
    EXPECT_EQ(dJointGetBody(hingeJoint, 0), body);
    EXPECT_EQ(dJointGetBody(hingeJoint, 1), chassis);
    dVector3 v;
    dJointGetHingeAnchor(hingeJoint, v);
    ExpectNear(FromOde(v), D3DXVECTOR3(10, 21, 29), "hinge anchor");
    dJointGetHingeAxis(hingeJoint, v);
    ExpectNear(FromOde(v), D3DXVECTOR3(0, 1, 0), "hinge axis");
    EXPECT_FLOAT_EQ(float(dJointGetHingeParam(hingeJoint, dParamLoStop)), -0.5f);
    EXPECT_FLOAT_EQ(float(dJointGetHingeParam(hingeJoint, dParamHiStop)), 0.5f);

    for (int i = 0; i < 2; ++i)
    {
        dJointID joint = dBodyGetJoint(body, i);
        if (dJointGetType(joint) != dJointTypeBall)
            continue;
        // ODE reports the world as a null body.
        EXPECT_EQ(dJointGetBody(joint, 1), nullptr);
        dJointGetBallAnchor(joint, v);
        ExpectNear(FromOde(v), D3DXVECTOR3(8, 20, 30), "ball anchor");
    }
}

TEST_F(UnitPhysics, PlaceAndStopMoveTheObjectAndTakeItsMotion)
{
    AUnitPhysicsTypeData* block = Block(AUnitPhysicsTypeData::SHAPE_BOX, {1, 1, 1}, true);
    block->m_Position = D3DXVECTOR3(0, 3, 0);
    CreateUnit();
    APhysicsObject* object = m_Objects[0].get();
    const D3DXVECTOR3 motion(1, 2, 3);
    // The object is set moving first, so that the zeros afterwards prove that StopObject did the
    // work.
    m_Manager.SetVelocities(object, motion, motion);
    block->StopObject(object);
    EXPECT_EQ(m_Manager.GetLinearVelocity(object), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(m_Manager.GetAngularVelocity(object), D3DXVECTOR3(0, 0, 0));

    m_Manager.SetVelocities(object, motion, motion);
    D3DXQUATERNION identity(0, 0, 0, 1);
    // With no turn, the block's own (0, 3, 0) is simply added: (-5, 0, 1) becomes (-5, 3, 1).
    block->PlaceObject(object, D3DXVECTOR3(-5, 0, 1), identity);
    ExpectNear(object->GetPosition(), D3DXVECTOR3(-5, 3, 1), "placed");
    // The stored position must follow as well; a placement that left it behind would keep the old
    // place there.
    ExpectNear(object->GetStoredPosition(), D3DXVECTOR3(-5, 3, 1), "stored");
    const D3DXQUATERNION q = object->GetOrientation();
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-6f);
    EXPECT_EQ(m_Manager.GetLinearVelocity(object), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(m_Manager.GetAngularVelocity(object), D3DXVECTOR3(0, 0, 0));

    // A block without an offset lands exactly on the given position, whatever the rotation.
    block->m_Position = D3DXVECTOR3(0, 0, 0);
    block->PlaceObject(object, D3DXVECTOR3(4, 4, 4), m_Placement.m_Rotation);
    ExpectNear(object->GetPosition(), D3DXVECTOR3(4, 4, 4), "placed at the unit");
}

} // namespace
