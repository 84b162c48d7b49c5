// Objects against triangle meshes with real ODE: the shipped world pieces as
// floors, ramps and tagged tiles; the mesh passes over one mover's contacts
// on records built by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "CollisionTestSupport.h"
#include "Physics/CollisionModelContacts.h"

using namespace QuillTest;

namespace
{

// Runs in the game folder, since the base is built with its default argument, and starts the
// managers at once because no art has to be written first.
class MeshContacts : public CollisionFixture
{
protected:
    MeshContacts() { Start(); }

    // A mesh record against partner: contact position, face normal (also the
    // contact normal) and face centroid.
    static APhysicsContact MeshRecord(APhysicsObject* partner, D3DXVECTOR3 position, D3DXVECTOR3 normal,
                                      D3DXVECTOR3 centroid, dReal depth = 0.05)
    {
        // Value-initialised, so the fields not set below, such as the discarded and joint flags,
        // start out cleared.
        APhysicsContact record{};
        record.m_pPartner = partner;
        record.m_bMeshContact = true;
        // The parameter is a copy, so callers may pass a normal of any length, such as (0.2, 0,
        // 1), and keep theirs unchanged.
        D3DXVec3Normalize(&normal, &normal);
        for (int k = 0; k < 3; ++k)
        {
            record.m_Contact.geom.pos[k] = (&position.x)[k];
            record.m_Contact.geom.normal[k] = (&normal.x)[k];
        }
        record.m_Contact.geom.depth = depth;
        // The w values follow the usual convention: 0 for a direction, which a translation leaves
        // alone, and 1 for a point, which it moves.
        record.m_FaceNormal = D3DXVECTOR4(normal.x, normal.y, normal.z, 0);
        record.m_FaceCentroid = D3DXVECTOR4(centroid.x, centroid.y, centroid.z, 1);
        return record;
    }
    static D3DXVECTOR3 Normal(const APhysicsContact& record) { return VectorFromOde(record.m_Contact.geom.normal); }
    static D3DXVECTOR3 Position(const APhysicsContact& record) { return VectorFromOde(record.m_Contact.geom.pos); }
    static float Speed(const D3DXVECTOR3& v) { return D3DXVec3Length(&v); }
};

// Drops a sphere, a box and a capsule on a floor tile and checks that each settles near the height
// its shape implies, without sinking through or sliding off.
TEST_F(MeshContacts, ShapesComeToRestOnTheFloorTile)
{
    APhysicsObject* floor = Mesh(Instance("wp_floor"));
    ASSERT_NE(floor->GetGeom(), nullptr);
    EXPECT_EQ(dGeomGetClass(floor->GetGeom()), dTriMeshClass);
    // The tile reaches 8 from its centre along x and y, so its corners lie sqrt(64 + 64) =
    // sqrt(128) away.
    EXPECT_NEAR(floor->GetRadius(), std::sqrt(128.0f), 1e-4f);
    EXPECT_TRUE(m_Manager.GetStaticObjects().Contains(floor));
    APhysicsObject* sphere = Sphere({-4, 0, 3}, 0.5f, true);
    APhysicsObject* box = Box({0, 0, 3}, {0.5f, 0.5f, 0.5f}, true);
    APhysicsObject* capsule = Capsule({4, 0, 3}, 0.4f, 1.0f);
    // The box and the capsule land sliding; a sphere would roll on.
    for (APhysicsObject* object : {box, capsule})
        m_Manager.SetLinearVelocity(object, {1, 1, 0});
    Step(240);
    // Contacts correct only past the 0.5 surface layer; the capsule stays
    // upright on its one contact at its centre.
    const struct
    {
        // The heights are those of the centre above a floor at z = 0: the sphere's radius, the
        // box's half height, and 0.4 + 1.0 / 2 for the capsule.
        APhysicsObject* object;
        float height;
    } rests[] = {{sphere, 0.5f}, {box, 0.5f}, {capsule, 0.9f}};
    for (const auto& rest : rests)
    {
        const D3DXVECTOR3 p = rest.object->GetPosition();
        // The margin is the 0.5 surface layer plus 0.05, so the sphere's centre may rest anywhere
        // from -0.05 to 0.6.
        EXPECT_GT(p.z, rest.height - 0.55f) << "sank through";
        EXPECT_LT(p.z, rest.height + 0.1f);
        EXPECT_LT(Speed(m_Manager.GetLinearVelocity(rest.object)), 0.2f) << rest.height;
        EXPECT_LT(std::fabs(p.x), 8.0f);
        EXPECT_FALSE(rest.object->HasFlag(PHYSICS_INVALID));
    }
}

TEST_F(MeshContacts, IceLetsABoxSlideFurtherThanConcreteAndRubberBounces)
{
    // Strips along x: concrete at y < -4, ice in between, rubber at y > 4.
    Mesh(Instance("wp_icefloor"));
    // Both boxes start at x = -10 with the same size and speed, so the strip beneath is what
    // separates their runs.
    APhysicsObject* onConcrete = Box({-10, -8, 0.5f}, {0.5f, 0.5f, 0.5f}, true);
    APhysicsObject* onIce = Box({-10, 0, 0.5f}, {0.5f, 0.5f, 0.5f}, true);
    for (APhysicsObject* box : {onConcrete, onIce})
        m_Manager.SetLinearVelocity(box, {6, 0, 0});
    APhysicsObject* onRubber = Sphere({0, 8, 3}, 0.5f, true);
    APhysicsObject* onStone = Sphere({8, -8, 3}, 0.5f, true);
    float rubberTop = 0, stoneTop = 0;
    bool rubberLanded = false, stoneLanded = false;
    for (int i = 0; i < 60; ++i)
    {
        Step(1);
        // Marks the landing once the centre is below 0.6, which is the radius 0.5 plus 0.1, and
        // from then on keeps the greatest height above that. The fall itself is not counted as a
        // bounce. Stepping one at a time keeps a short touch or peak from being passed over.
        const auto track = [](APhysicsObject* s, bool& landed, float& top) {
            if (s->GetPosition().z < 0.6f)
                landed = true;
            else if (landed)
                top = std::max(top, s->GetPosition().z);
        };
        track(onRubber, rubberLanded, rubberTop);
        track(onStone, stoneLanded, stoneTop);
    }
    const float concreteRun = onConcrete->GetPosition().x + 10;
    const float iceRun = onIce->GetPosition().x + 10;
    EXPECT_GT(iceRun, 3 * concreteRun);
    // The ratio alone would also hold if both boxes hardly moved, so the ice run needs a least
    // length of its own.
    EXPECT_GT(iceRun, 2.0f);
    EXPECT_TRUE(rubberLanded);
    // A centre above 1.0 means the sphere's underside has cleared the floor by more than 0.5.
    EXPECT_GT(rubberTop, 1.0f) << "no bounce on rubber";
    EXPECT_LT(stoneTop, 0.7f);
}

// Both objects use the same model and differ just in the tags of their instances, so the result
// shows that tags are looked up per instance and not per model.
TEST_F(MeshContacts, TaggedTileCarriesOnlyAnInstanceWithItsTag)
{
    ACollisionModelInstance* without = Instance("wp_tagged");
    ACollisionModelInstance* with = Instance("wp_tagged");
    // Two copies far apart; the tile needing pa1 lies at x in [-2, 2]. Tags
    // are known once the model is loaded.
    Mesh(without, {0, 0, 0});
    Mesh(with, {0, 50, 0});
    // Added after both objects exist, so the tag has to take effect on a mesh that is already in
    // the world.
    with->AddTag("pa1");
    APhysicsObject* falls = Sphere({0, 0, 2}, 0.5f, true);
    APhysicsObject* stays = Sphere({0, 50, 2}, 0.5f, true);
    // At x = -4 this sphere is beside the tagged tile of the copy without the tag. It must be
    // carried, which shows that the rest of that mesh still collides.
    APhysicsObject* untagged = Sphere({-4, 0, 2}, 0.5f, true);
    Step(60);
    EXPECT_LT(falls->GetPosition().z, -2.0f);
    EXPECT_NEAR(stays->GetPosition().z, 0.5f, 0.55f);
    EXPECT_NEAR(untagged->GetPosition().z, 0.5f, 0.55f);
}

TEST_F(MeshContacts, OdeReportsTheMeshTriangleOnTheSecondSide)
{
    APhysicsObject* ramp = Mesh(Instance("wp_ramp"), {0, 0, 1});
    // Resting into the slope at x = 4 (surface z = 1 - 1 = 0).
    APhysicsObject* sphere = Sphere({4, 0, 0.45f}, 0.5f, true);
    APhysicsContact records[8];
    // The sphere goes first and the mesh second, which is why the mesh is read from g2 and the
    // triangle index from side2. The centre is 0.45 above the slope with a radius of 0.5, so the
    // two overlap.
    const int n = m_Manager.CollidePair(sphere, ramp, records, 8);
    ASSERT_GT(n, 0);
    const ACollisionModel* model = ramp->GetCollisionModelInstance()->GetModel();
    for (int i = 0; i < n; ++i)
    {
        const dContactGeom& geom = records[i].m_Contact.geom;
        EXPECT_EQ(geom.g2, ramp->GetGeom());
        // These two stop the test on failure, because the index is used for the triangle lookup
        // just below.
        ASSERT_GE(geom.side2, 0);
        ASSERT_LT(geom.side2, model->GetTriangleCount());
        EXPECT_TRUE(records[i].m_bMeshContact);
        D3DXVECTOR3 normal, centroid;
        model->GetTriangleInfo(geom.side2, ramp->GetTransform(), &normal, &centroid);
        // The slope falls 2 over a run of 8, so its normal is (2, 0, 8) / sqrt(68), about (0.2425,
        // 0, 0.9701).
        EXPECT_NEAR(normal.x, 2 / std::sqrt(68.0f), 1e-5f);
        // Compared exactly: the record has to carry the face normal of the triangle itself, in
        // world space, and not a direction that merely comes close.
        EXPECT_EQ(Normal(records[i]), normal);
        EXPECT_EQ(D3DXVECTOR3(records[i].m_FaceCentroid.x, records[i].m_FaceCentroid.y,
                              records[i].m_FaceCentroid.z),
                  centroid);
        EXPECT_NEAR(centroid.z, 1 - 2 * 2 / 3.0f * (centroid.x / 8 * 1.5f) / 1.5f, 2.0f);
    }
}

TEST_F(MeshContacts, RayDownOntoTheRampGivesItsFaceNormal)
{
    APhysicsObject* ramp = Mesh(Instance("wp_ramp"));
    const struct
    {
        float x;
        float distance;
        // From z = 10 the ray meets the level part at z = 0 after 10 units. At x = 4 the slope has
        // dropped by 4 * 2 / 8 = 1, which gives 11.
        float normalX;
    } cases[] = {{-4, 10, 0}, {4, 11, 2 / std::sqrt(68.0f)}};
    for (const auto& c : cases)
    {
        float distance = 0;
        ACollisionTriangle hit;
        ASSERT_TRUE(m_Manager.RayTest(ramp, {c.x, 1, 10}, {0, 0, -1}, 50, &distance, &hit)) << c.x;
        EXPECT_NEAR(distance, c.distance, 1e-4f);
        EXPECT_NEAR(hit.m_Normal.x, c.normalX, 1e-5f);
        EXPECT_GT(hit.m_Normal.z, 0.9f);
        EXPECT_GE(hit.m_iTriangle, 0);
    }
    // The surface is 11 away and the ray ends after 5, so it misses. The null outputs show that a
    // caller may leave them out.
    EXPECT_FALSE(m_Manager.RayTest(ramp, {4, 1, 10}, {0, 0, -1}, 5, nullptr, nullptr));
}

TEST_F(MeshContacts, HiddenEdgeUnderTheFloorPlaneIsDropped)
{
    APhysicsObject* floor = Mesh(Instance("wp_ramp"));
    // The slope is the normal of wp_ramp's falling half, and the ramp record's centroid fits it:
    // at x = 3 the surface is at -3 / 4 = -0.75.
    const D3DXVECTOR3 up(0, 0, 1), slope(0.2425f, 0, 0.9701f);
    const struct
    {
        const char* name;
        D3DXVECTOR3 rampContact;
        bool dropped;
    } cases[] = {
        {"ramp contact under the floor plane", {0.2f, 0, -0.01f}, true},
        {"ramp contact above the floor plane", {0.2f, 0, 0.2f}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        APhysicsContact records[] = {
            MeshRecord(floor, {-0.5f, 0.5f, 0}, up, {-5, 1, 0}),
            MeshRecord(floor, {-0.5f, -0.5f, 0}, up, {-3, -1, 0}),
            MeshRecord(floor, c.rampContact, slope, {3, 1, -0.75f}),
        };
        DiscardHiddenEdges(records, 3);
        EXPECT_FALSE(records[0].m_bDiscarded);
        EXPECT_FALSE(records[1].m_bDiscarded);
        EXPECT_EQ(records[2].m_bDiscarded, c.dropped);
    }
    // A flat face is never dropped, nor are contacts of other partners.
    APhysicsContact flat[] = {MeshRecord(floor, {0, 0, -1}, up, {0, 0, 0}),
                              MeshRecord(floor, {0, 0, 0}, up, {0, 0, 1})};
    // The first record lies below the second one's plane, as in the dropped case above, but its
    // own normal points straight up.
    DiscardHiddenEdges(flat, 2);
    EXPECT_FALSE(flat[0].m_bDiscarded);
}

TEST_F(MeshContacts, HiddenEdgeWithRealContactsKeepsTheBoxOnTheFloor)
{
    APhysicsObject* ramp = Mesh(Instance("wp_ramp"));
    // Across the edge at x = 0, pressed slightly into the level part.
    APhysicsObject* box = Box({0.3f, 0, 0.48f}, {1, 1, 0.5f}, true);
    APhysicsContact records[32];
    const int n = m_Manager.CollidePair(box, ramp, records, 32);
    ASSERT_GT(n, 0);
    DiscardHiddenEdges(records, n);
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (!records[i].m_bDiscarded)
        {
            ++kept;
            // The level face has z = 1 and the slope about 0.970, so 0.98 tells a kept floor
            // contact from a ramp one.
            EXPECT_GT(records[i].m_FaceNormal.z, 0.98f) << i;
        }
    EXPECT_GT(kept, 0);
    // At least one contact must have been dropped, or the box never reached the slope and the
    // check above proved nothing.
    EXPECT_LT(kept, n) << "the ramp touched no contact";
}

// Runs the merge pass on its own for near and far pairs, then the thin-wall case through
// BuildContactJoints, where the outcome can also be read from the joints and the queue.
TEST_F(MeshContacts, NearContactsMergeAndThinWallsDrop)
{
    APhysicsObject* mesh = Mesh(Instance("wp_thinwall"));
    const D3DXVECTOR3 mover(0, 0, 1);
    const D3DXVECTOR3 a(0, 0.2f, 1), b(0.2f, 0, 1);
    {
        // 0.2 apart: one contact with the averaged normal, at the point
        // horizontally nearer the mover.
        APhysicsContact records[] = {MeshRecord(mesh, {0.5f, 0, 0}, a, {0, 0, 0}),
                                     MeshRecord(mesh, {0.3f, 0, 0}, b, {0, 0, 0})};
        // The first record takes the merged result and the second is discarded. The unit normals
        // of a and b add up to a direction of about (0.099, 0.099, 0.990), and the position
        // becomes x = 0.3, as that is nearer to the mover at x = 0 than 0.5.
        MergeMeshContacts(mover, records, 2, 0);
        EXPECT_FALSE(records[0].m_bDiscarded);
        EXPECT_TRUE(records[1].m_bDiscarded);
        D3DXVECTOR3 expected = Normal(MeshRecord(mesh, {}, a, {})) + Normal(MeshRecord(mesh, {}, b, {}));
        D3DXVec3Normalize(&expected, &expected);
        const D3DXVECTOR3 merged = Normal(records[0]);
        EXPECT_NEAR(merged.x, expected.x, 1e-6f);
        EXPECT_NEAR(merged.y, expected.y, 1e-6f);
        EXPECT_NEAR(merged.z, expected.z, 1e-6f);
        EXPECT_EQ(Position(records[0]), D3DXVECTOR3(0.3f, 0, 0));
    }
    {
        // 0.5 apart: both stay as they were.
        APhysicsContact records[] = {MeshRecord(mesh, {0, 0, 0}, a, {0, 0, 0}),
                                     MeshRecord(mesh, {0.5f, 0, 0}, b, {0, 0, 0})};
        const D3DXVECTOR3 before = Normal(records[0]);
        MergeMeshContacts(mover, records, 2, 0);
        EXPECT_FALSE(records[0].m_bDiscarded);
        EXPECT_FALSE(records[1].m_bDiscarded);
        EXPECT_EQ(Normal(records[0]), before);
    }
    {
        // Both faces of a thin wall within 1: both dropped.
        APhysicsContact records[] = {MeshRecord(mesh, {0, -0.05f, 1}, {0, -1, 0}, {0, -0.05f, 1}),
                                     MeshRecord(mesh, {0.5f, 0.05f, 1}, {0, 1, 0}, {0, 0.05f, 1})};
        // The faces are 0.1 apart with opposite normals, and joints on both would push the box
        // towards -y and +y at once. The contacts are about 0.51 apart, beyond the 0.5 at which
        // the pair above was left unmerged.
        m_Manager.BuildContactJoints(Box({0, 0, 1}, {0.3f, 0.3f, 0.3f}, true), records, 2);
        EXPECT_TRUE(records[0].m_bDiscarded);
        EXPECT_TRUE(records[1].m_bDiscarded);
        EXPECT_FALSE(records[0].m_bJointCreated || records[1].m_bJointCreated);
        EXPECT_EQ(m_Manager.GetQueuedContactCount(), 0);
    }
}

TEST_F(MeshContacts, CapsuleOnAMeshFloorGetsOneContactAtItsPosition)
{
    APhysicsObject* floor = Mesh(Instance("wp_floor"));
    // Standing upright across the tile's four cells, sunk a little.
    APhysicsObject* capsule = Capsule({0, 0, 0.85f}, 0.4f, 1.0f);
    APhysicsContact records[32];
    const int n = m_Manager.CollidePair(capsule, floor, records, 32);
    ASSERT_GT(n, 0);
    // Taken from the raw records before BuildContactJoints, which rewrites the depth of the
    // contact it keeps.
    dReal deepest = 0;
    for (int i = 0; i < n; ++i)
        deepest = std::max(deepest, records[i].m_Contact.geom.depth);
    m_Manager.BuildContactJoints(capsule, records, n);
    int joints = 0;
    for (int i = 0; i < n; ++i)
        if (records[i].m_bJointCreated)
        {
            ++joints;
            // The contact sits at the capsule's centre instead of under its foot, so its force
            // passes through the centre and does not tip the capsule over.
            EXPECT_EQ(Position(records[i]), capsule->GetPosition());
            EXPECT_EQ(Normal(records[i]), D3DXVECTOR3(0, 0, 1));
            EXPECT_EQ(records[i].m_Contact.geom.depth, deepest);
        }
    EXPECT_EQ(joints, 1);
    EXPECT_EQ(m_Manager.GetQueuedContactCount(), 1);
    m_Manager.CreateQueuedContacts(1.0 / 30);

    // Hand-made: the flattest face wins, the first of equals.
    APhysicsContact chosen[] = {MeshRecord(floor, {1, 0, 0}, {0.3f, 0, 1}, {0, 0, 0}, 0.3),
                                MeshRecord(floor, {2, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0.1),
                                MeshRecord(floor, {3, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0.2)};
    // The first normal has z of about 0.958 after normalising and the other two have 1, so index 1
    // wins as the earlier of the equals. It takes the given position and the greatest depth of the
    // three, 0.3, in place of its own 0.1.
    EXPECT_EQ(ChooseCapsuleContact({5, 6, 7}, chosen, 3), 1);
    EXPECT_EQ(Position(chosen[1]), D3DXVECTOR3(5, 6, 7));
    EXPECT_EQ(chosen[1].m_Contact.geom.depth, 0.3);
    APhysicsContact none[1] = {};
    // No record here is marked as a mesh contact, so there is nothing to choose and the result is
    // -1.
    EXPECT_EQ(ChooseCapsuleContact({0, 0, 0}, none, 1), -1);
}

TEST_F(MeshContacts, PartnerMaterialComesFromThePartOfTheTriangle)
{
    ACollisionModelInstance* instance = Instance("wp_icefloor");
    // The object's own material is 8, so the 9 expected below can only come from the part that was
    // hit. The box stands at y = 0, on the ice strip.
    APhysicsObject* floor = Mesh(instance, {0, 0, 0}, 8);
    APhysicsObject* box = Box({0, 0, 0.45f}, {0.5f, 0.5f, 0.5f}, true);
    QuillTest::RecordingOwner* owner = Own(box, 1);
    box->SetUserContact(true);
    // Statics can be used in the lambda without a capture. They start at 0, which matches none of
    // the expected values, so a callback that does not run fails the test.
    static int s_PartnerMaterial, s_PartnerPart;
    owner->m_OnCollide = [](APhysicsObject*, APhysicsObject*, AContactInfo* info) {
        s_PartnerMaterial = info->m_iPartnerMaterial;
        s_PartnerPart = info->m_iPartnerPart;
        return true;
    };
    APhysicsContact records[16];
    int n = m_Manager.CollidePair(box, floor, records, 16);
    ASSERT_GT(n, 0);
    m_Manager.BuildContactJoints(box, records, n);
    EXPECT_EQ(s_PartnerPart, 1);
    EXPECT_EQ(s_PartnerMaterial, 9);
    EXPECT_NEAR(records[0].m_Contact.surface.mu, 0.1, 1e-6);
    // From here the instance's override outranks the material of the part, so the same contact
    // reports 7 and bounces.
    instance->SetOverride(ACollisionModelInstance::OVERRIDE_ALL, 7);
    n = m_Manager.CollidePair(box, floor, records, 16);
    m_Manager.BuildContactJoints(box, records, n);
    EXPECT_EQ(s_PartnerMaterial, 7);
    EXPECT_GT(records[0].m_Contact.surface.bounce, 0.4);
    m_Manager.CreateQueuedContacts(1.0 / 30);
}

// Crushing is tried twice: with a crusher driven down by the simulation, then with hand-made
// records that fix the angle between the two contact normals.
TEST_F(MeshContacts, BoxUnderADescendingCrusherOnAMeshFloorIsCrushed)
{
    APhysicsObject* floor = Mesh(Instance("wp_floor"));
    APhysicsObject* box = Box({0, 0, 0.5f}, {0.5f, 0.5f, 0.5f}, true);
    APhysicsObject* crusher = Box({0, 0, 1.6f}, {1, 1, 0.5f}, true, 50.0f);
    crusher->SetCrusher(true);
    m_Manager.SetLinearVelocity(crusher, {0, 0, -3});
    for (int i = 0; i < 60 && !box->HasFlag(PHYSICS_CRUSHED); ++i)
    {
        // Set again before each step, since contact with the box would otherwise slow the crusher.
        // The gap to close is 0.1: the box's top is at 1.0 and the crusher's underside at 1.1.
        m_Manager.SetLinearVelocity(crusher, {0, 0, -3});
        Step(1);
    }
    EXPECT_TRUE(box->HasFlag(PHYSICS_CRUSHED));

    // Against the mesh floor by angle: below -cos 60 crushes, 90 does not.
    const struct
    {
        float degrees;
        bool crushed;
    } cases[] = {{180, true}, {130, true}, {90, false}, {110, false}};
    // The floor normal points up, so its dot product with the crusher's normal is cos a. At 130
    // degrees that is -0.643, below the limit of -0.5, while 110 degrees gives -0.342 and does not
    // crush.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.degrees);
        // A new mover per case keeps a crushed flag from carrying over, and x = 20 is clear of the
        // tile and of the first box.
        APhysicsObject* mover = Box({20, 0, 0.5f}, {0.5f, 0.5f, 0.5f}, true);
        const float a = D3DXToRadian(c.degrees);
        APhysicsContact records[] = {MeshRecord(floor, {20, 0, 0}, {0, 0, 1}, {20, 0, 0}),
                                     MeshRecord(crusher, {20, 0, 1}, {std::sin(a), 0, std::cos(a)}, {})};
        // MeshRecord marks its records as mesh contacts, but the crusher is a box, so just the
        // floor record may count as one.
        records[1].m_bMeshContact = false;
        m_Manager.BuildContactJoints(mover, records, 2);
        EXPECT_EQ(mover->HasFlag(PHYSICS_CRUSHED), c.crushed);
        m_Manager.CreateQueuedContacts(1.0 / 30);
    }
}

} // namespace
