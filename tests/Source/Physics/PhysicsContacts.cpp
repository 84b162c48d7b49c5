/*
 * Checks how contact records become ODE joints, from the speed aimed at along the normal up to
 * boxes resting on and pushing one another. Many cases write their records by hand and run two
 * phases: BuildContactJoints smooths the depths, asks flagged owners and fills in the surface,
 * then CreateQueuedContacts makes the joints and sets the touched flags. Tests that need a real
 * collision step the whole world instead, and the row formula is tried with no world at all. Where
 * the second phase runs, the local record arrays stay alive until it has finished.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsTestSupport.h"

namespace
{

using QuillTest::PhysicsFixture;
using QuillTest::RecordingOwner;

TEST(PhysicsRowTarget, NormalMotionCorrectionCapAndBounce)
{
    // The target is the motion along the normal plus a correction of fps * erp * (depth - layer),
    // where the layer is 0.5. At depth 0.6 that adds 30 * 0.25 * 0.1 = 0.75, so 3 becomes 3.75. At
    // depth 2.5 the correction would be 15 and is capped at 5. The cap holds for the correction
    // alone, so a motion of 30 still gives 35.
    const struct
    {
        const char* name;
        dReal motionN, depth, erp;
        bool bounce;
        dReal bounceFactor, bounceVel, velocity;
        // Bounce and correction compete, and the larger target is kept. With motion 2, velocity -4
        // and factor 0.5 the bounce gives 2 + 0.5 * 4 = 4, while depth 1.5 gives 2 + 5 = 7 and
        // wins. No bounce is added when the approach is slower than the threshold (0.005 against
        // 0.01), when the threshold is negative, or when the velocity is positive, which means
        // that the bodies are parting.
        dReal expected;
    } cases[] = {
        {"motion at zero depth", 3, 0, 0.25, false, 0, 0, 0, 3},
        {"depth inside the layer", 0, 0.4, 0.25, false, 0, 0, 0, 0},
        {"correction above the layer", 3, 0.6, 0.25, false, 0, 0, 0, 3 + 30 * 0.25 * 0.1},
        {"correction capped", 30, 2.5, 0.25, false, 0, 0, 0, 35},
        {"bounce wins", 2, 0, 0.25, true, 0.5, 0.01, -4, 4},
        {"correction beats bounce", 2, 1.5, 0.25, true, 0.5, 0.01, -4, 7},
        {"too slow to bounce", 0, 0, 0.25, true, 0.5, 0.01, -0.005, 0},
        {"negative bounce velocity", 0, 0, 0.25, true, 0.5, -1, -4, 0},
        {"moving apart", 1, 0, 0.25, true, 0.5, 0.01, 3, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        APhysicsRowTargetInput input;
        input.m_MotionN = c.motionN;
        input.m_Depth = c.depth;
        input.m_Fps = 30;
        input.m_Erp = c.erp;
        input.m_SurfaceLayer = kPhysicsSurfaceLayer;
        input.m_MaxCorrectingVel = kPhysicsMaxCorrectingVel;
        input.m_bBounce = c.bounce;
        input.m_Bounce = c.bounceFactor;
        input.m_BounceVel = c.bounceVel;
        input.m_Velocity = c.velocity;
        EXPECT_NEAR(ComputeContactRowTarget(input), c.expected, 1e-9);
    }
}

class PhysicsContacts : public PhysicsFixture
{
protected:
    // A record as dCollide leaves it, against a partner.
    APhysicsContact Record(APhysicsObject* partner, dReal depth, D3DXVECTOR3 normal = {0, 0, 1})
    {
        // The braces value-initialise the record, so fields not set here, such as the contact
        // position, hold no stack garbage. The default normal points up, that is, towards a mover
        // lying above its partner.
        APhysicsContact record{};
        record.m_pPartner = partner;
        record.m_Contact.geom.depth = depth;
        record.m_Contact.geom.normal[0] = normal.x;
        record.m_Contact.geom.normal[1] = normal.y;
        record.m_Contact.geom.normal[2] = normal.z;
        return record;
    }
};

TEST_F(PhysicsContacts, BoxFallsOnAStaticBoxAndSleeps)
{
    Box({0, 0, 0}, {5, 5, 1}, false);
    APhysicsObject* box = Box({0, 0, 4}, {1, 1, 1}, true);
    Step(150);
    // Sizes are half extents, so the floor's top is at z = 1 and the box would rest exactly at z =
    // 2. The surface layer lets it sink by up to 0.5 without correction, hence the lower bound of
    // 1.45.
    EXPECT_NEAR(box->GetPosition().z, 2.0f, 0.55f);
    EXPECT_GT(box->GetPosition().z, 1.45f);
    EXPECT_FALSE(m_Manager.IsBodyEnabled(box));
    EXPECT_FALSE(box->HasFlag(PHYSICS_INVALID));
    EXPECT_NEAR(box->GetStoredPosition().z, box->GetPosition().z, 0.01f);
}

// Whichever of the two is the mover of the pair, the weaker box alone is
// constrained and moves with the stronger one.
TEST_F(PhysicsContacts, StrongerObjectCarriesAWeakerOneAtItsSpeed)
{
    Box({0, 0, -1}, {200, 100, 1}, false);
    for (bool pusherIsMover : {true, false})
    {
        SCOPED_TRACE(pusherIsMover);
        // Each pass has its own lane on the wide floor, 40 units from the other.
        const float y = pusherIsMover ? -20.0f : 20.0f;
        APhysicsObject* pusher = nullptr;
        APhysicsObject* box = nullptr;
        // The order of creation decides which of the two is the mover of the pair, so the pusher
        // is made either before or after the box with everything else equal.
        if (pusherIsMover)
            pusher = Box({0, y, 1.05f}, {1, 1, 1}, true, 10.0f);
        box = Box({2.5f, y, 1.05f}, {1, 1, 1}, true, 1.0f);
        if (!pusherIsMover)
            pusher = Box({0, y, 1.05f}, {1, 1, 1}, true, 10.0f);
        pusher->SetStrengthClass(2);
        m_Manager.SetGravityMode(pusher, false);
        // The speed is set anew before each step, so the pusher acts as a driven body. Sixty steps
        // of 1/30 s at 30 units per second take it from x = 0 to x = 60, which it reaches only if
        // the box does not hold it back.
        for (int i = 0; i < 60; ++i)
        {
            m_Manager.SetVelocities(pusher, D3DXVECTOR3(30, 0, 0), D3DXVECTOR3(0, 0, 0));
            Step(1);
        }
        EXPECT_NEAR(m_Manager.GetLinearVelocity(pusher).x, 30.0f, 0.5f);
        EXPECT_NEAR(m_Manager.GetLinearVelocity(box).x, 30.0f, 1.0f);
        // Two half extents of 1 would keep the centres 2 apart; the surface layer allows 0.5 of
        // overlap, which leaves 1.5.
        EXPECT_GT(box->GetPosition().x, pusher->GetPosition().x + 1.5f);
        // The pusher feels nothing of the weaker box.
        EXPECT_NEAR(pusher->GetPosition().x, 60.0f, 1.0f);
        m_Manager.DestroyObject(pusher);
        m_Manager.DestroyObject(box);
    }
}

TEST_F(PhysicsContacts, DepthsSmoothTowardsTheAverageOfOnePartner)
{
    APhysicsObject* mover = Box({0, 0, 0}, {1, 1, 1}, true);
    APhysicsObject* a = Box({0, 0, -5}, {1, 1, 1}, false);
    APhysicsObject* b = Box({0, 0, 5}, {1, 1, 1}, false);
    // The partners are interleaved on purpose: the average is taken over all records of one
    // partner, not over a run of neighbours. Mixing a and b would pull the depths near 0.1 towards
    // those near 0.3.
    APhysicsContact records[] = {Record(a, 0.100), Record(a, 0.108), Record(b, 0.300), Record(a, 0.1),
                                 Record(b, 0.330)};
    m_Manager.BuildContactJoints(mover, records, 5);
    // a: average 0.10267 -> both near ones snap to it.
    EXPECT_NEAR(records[0].m_Contact.geom.depth, (0.100 + 0.108 + 0.1) / 3, 1e-9);
    // b: 0.3 and 0.33 average 0.315, 0.015 off: halfway blend.
    EXPECT_NEAR(records[2].m_Contact.geom.depth, 0.315 + (0.300 - 0.315) * 0.5, 1e-9);
    EXPECT_EQ(m_Manager.GetQueuedContactCount(), 5);
    for (const APhysicsContact& record : records)
    {
        EXPECT_TRUE(record.m_bJointCreated);
        // An exact comparison, so it also proves that the bounce bit stays clear for two objects
        // of the default material. The second normal starts out as the negation of the first,
        // hence -1 for a normal of (0, 0, 1).
        EXPECT_EQ(record.m_Contact.surface.mode, dContactApprox1_1 | dContactApprox1_2);
        EXPECT_DOUBLE_EQ(record.m_Extension.m_Normal2[2], -1.0);
    }
    m_Manager.CreateQueuedContacts(1.0 / 30);
    EXPECT_EQ(dBodyGetNumJoints(mover->GetBody()), 5);
    EXPECT_TRUE(mover->HasFlag(PHYSICS_TOUCHED_THIS_STEP));
}

TEST_F(PhysicsContacts, DepthsSmoothAlikeWhenEachPartnersRecordsLieTogether)
{
    APhysicsObject* mover = Box({0, 0, 0}, {1, 1, 1}, true);
    APhysicsObject* a = Box({0, 0, -5}, {1, 1, 1}, false);
    APhysicsObject* b = Box({0, 0, 5}, {1, 1, 1}, false);
    APhysicsContact grouped[] = {Record(a, 0.100), Record(a, 0.108), Record(a, 0.1), Record(b, 0.300),
                                 Record(b, 0.330)};
    APhysicsContact mixed[] = {Record(a, 0.100), Record(b, 0.300), Record(a, 0.108), Record(b, 0.330),
                               Record(a, 0.1)};
    m_Manager.BuildContactJoints(mover, grouped, 5);
    m_Manager.BuildContactJoints(mover, mixed, 5);
    // Entry i gives the place in the mixed array of the record that stands at i in the grouped
    // one, for example grouped[3] and mixed[1], both b at 0.300. Within one partner the order is
    // the same in both arrays, so the sums add up in the same order and the depths can be compared
    // exactly.
    const int fromMixed[] = {0, 2, 4, 1, 3};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(grouped[i].m_Contact.geom.depth, mixed[fromMixed[i]].m_Contact.geom.depth) << i;
    EXPECT_NEAR(grouped[0].m_Contact.geom.depth, (0.100 + 0.108 + 0.1) / 3, 1e-9);
    EXPECT_NEAR(grouped[3].m_Contact.geom.depth, 0.315 + (0.300 - 0.315) * 0.5, 1e-9);
    m_Manager.CreateQueuedContacts(1.0 / 30);
}

TEST_F(PhysicsContacts, SurfaceParametersComeFromTheMaterials)
{
    APhysicsObjectCreateData data = BoxData({0, 0, 0}, {1, 1, 1}, true);
    data.m_iSurfaceMaterial = FindSurfaceMaterial("rubber");
    APhysicsObject* mover = Make(&APhysicsManager::CreateBoxObject, data);
    data.m_iSurfaceMaterial = FindSurfaceMaterial("ice");
    data.m_bDynamic = false;
    APhysicsObject* floor = Make(&APhysicsManager::CreateBoxObject, data);
    // Both boxes sit at the origin, which does not matter here, since the record is written by
    // hand and nothing is collided. The surface is filled in by BuildContactJoints, so the joints
    // need not be made.
    APhysicsContact records[] = {Record(floor, 0.1)};
    m_Manager.BuildContactJoints(mover, records, 1);
    const dSurfaceParameters& surface = records[0].m_Contact.surface;
    EXPECT_NEAR(surface.mu, 0.1, 1e-6);
    EXPECT_NEAR(surface.bounce, 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(surface.bounce_vel, 0.01);
    EXPECT_TRUE(surface.mode & dContactBounce);

    // The toggle is a global that outlives the test, so it is cleared straight after the one call
    // that has to see it. It replaces the 0.5 from the materials with 0.85.
    g_CheatSuperBounce = true;
    APhysicsContact again[] = {Record(floor, 0.1)};
    m_Manager.BuildContactJoints(mover, again, 1);
    g_CheatSuperBounce = false;
    EXPECT_NEAR(again[0].m_Contact.surface.bounce, 0.85, 1e-9);
}

TEST_F(PhysicsContacts, HandlerVetoLeavesNoJointTouchOrContact)
{
    APhysicsObject* mover = Box({0, 0, 0}, {1, 1, 1}, true);
    APhysicsObject* partner = Box({0, 0, -2}, {1, 1, 1}, true);
    mover->SetUserContact(true);
    RecordingOwner* moverOwner = Own(mover, 1);
    RecordingOwner* partnerOwner = Own(partner, 2);
    // Only the mover carries the user-contact flag, so its owner alone is asked. One refusal is
    // enough to drop the record before the second phase, which then makes no joint, sets no
    // touched flag and tells neither owner of a contact.
    moverOwner->m_bAccept = false;
    APhysicsContact records[] = {Record(partner, 0.1)};
    m_Manager.BuildContactJoints(mover, records, 1);
    m_Manager.CreateQueuedContacts(1.0 / 30);
    EXPECT_EQ(moverOwner->m_iCollides, 1);
    EXPECT_EQ(partnerOwner->m_iCollides, 0); // no user-contact flag
    EXPECT_FALSE(records[0].m_bJointCreated);
    EXPECT_EQ(dBodyGetNumJoints(mover->GetBody()), 0);
    EXPECT_FALSE(mover->HasFlag(PHYSICS_TOUCHED_THIS_STEP));
    EXPECT_EQ(moverOwner->m_iContacts + partnerOwner->m_iContacts, 0);

    // Once the contact is accepted, both owners are told of it. The user-contact flag governs the
    // question beforehand, not this later notice.
    moverOwner->m_bAccept = true;
    APhysicsContact kept[] = {Record(partner, 0.1)};
    m_Manager.BuildContactJoints(mover, kept, 1);
    m_Manager.CreateQueuedContacts(1.0 / 30);
    EXPECT_EQ(moverOwner->m_iContacts, 1);
    EXPECT_EQ(partnerOwner->m_iContacts, 1);
    EXPECT_TRUE(partner->HasFlag(PHYSICS_TOUCHED_THIS_STEP));
}

TEST_F(PhysicsContacts, PartnerHandlerSeesTheContactFromItsSide)
{
    APhysicsObject* mover = Box({0, 0, 0}, {1, 1, 1}, true);
    APhysicsObjectCreateData data = BoxData({0, 0, -2}, {1, 1, 1}, true);
    data.m_iSurfaceMaterial = 5;
    data.m_bUserContact = true;
    APhysicsObject* partner = Make(&APhysicsManager::CreateBoxObject, data);
    RecordingOwner* partnerOwner = Own(partner, 2);
    // The handler uses EXPECT and not ASSERT, because ASSERT returns without a value and would not
    // compile in a function that returns bool.
    partnerOwner->m_OnCollide = [](APhysicsObject*, APhysicsObject*, AContactInfo* info) {
        // From the partner's side the normal points the other way.
        EXPECT_FLOAT_EQ(info->m_Normal.z, -1.0f);
        EXPECT_FLOAT_EQ(info->m_SecondNormal.z, 1.0f);
        EXPECT_EQ(info->m_iOwnMaterial, 5);
        EXPECT_EQ(info->m_iPartnerMaterial, 0);
        // Writing to the info changes the contact itself. The normal set here is in the partner's
        // view, so the record gets (0, -1, 0); the depth has no side and is taken over as it is.
        info->m_Normal = D3DXVECTOR3(0, 1, 0);
        info->m_fDepth = 0.25f;
        return true;
    };
    APhysicsContact records[] = {Record(partner, 0.1)};
    m_Manager.BuildContactJoints(mover, records, 1);
    EXPECT_EQ(partnerOwner->m_iCollides, 1);
    // The normal is taken back as the negation of the partner's.
    EXPECT_DOUBLE_EQ(records[0].m_Contact.geom.normal[1], -1.0);
    EXPECT_DOUBLE_EQ(records[0].m_Contact.geom.depth, 0.25);
    m_Manager.CreateQueuedContacts(1.0 / 30);
}

// The contact normal points towards the mover (up); after a strength
// detach the partner alone takes the row, along the negated normal or, with
// the second normal, along it.
bool s_bUseNormal2 = false;

TEST_F(PhysicsContacts, ReversedOneBodyContactUsesTheRightNormal)
{
    for (bool normal2 : {false, true})
    {
        SCOPED_TRACE(normal2);
        s_bUseNormal2 = normal2;
        APhysicsObject* mover = Box({0, 0, 2}, {1, 1, 1}, true);
        APhysicsObject* partner = Box({0, 0, 0}, {1, 1, 1}, true);
        m_Manager.SetGravityMode(partner, false);
        m_Manager.SetGravityMode(mover, false);
        // The partner moves along both axes under test. A row along z should take away the 3 and
        // leave x at -2, and a row along x should take away the -2 and leave z at 3.
        m_Manager.SetLinearVelocity(partner, D3DXVECTOR3(-2, 0, 3));
        mover->SetStrengthClass(1);
        mover->SetUserContact(true);
        Own(mover, 1)->m_OnCollide = [](APhysicsObject*, APhysicsObject*, AContactInfo* info) {
            // Without friction the contact acts along its one row only, so the speed across it
            // must survive the step unchanged.
            info->m_pContact->surface.mu = 0;
            if (s_bUseNormal2)
            {
                info->m_pExtension->m_uMode |= PHYSICS_CONTACT_NORMAL2;
                info->m_SecondNormal = D3DXVECTOR3(1, 0, 0);
            }
            return true;
        };
        APhysicsContact records[] = {Record(partner, 0)};
        // On the row's line through the centre: no turning.
        records[0].m_Contact.geom.pos[normal2 ? 0 : 2] = 1;
        m_Manager.BuildContactJoints(mover, records, 1);
        m_Manager.CreateQueuedContacts(1.0 / 30);
        dJointID joint = m_Manager.GetBodyJoint(partner, 0);
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(dBodyGetNumJoints(mover->GetBody()), 0);
        EXPECT_FALSE(mover->HasFlag(PHYSICS_TOUCHED_THIS_STEP));
        EXPECT_TRUE(partner->HasFlag(PHYSICS_TOUCHED_THIS_STEP));
        // The world is stepped directly, so just the joints made above act, with no new collision
        // pass. Gravity is off for both bodies and the depth is 0, so neither weight nor depth
        // correction adds to the velocities.
        dWorldQuickStep(m_Manager.GetWorld(), 1.0 / 30);
        // The mover's velocity is zero: the row stops the partner along it.
        const D3DXVECTOR3 v = m_Manager.GetLinearVelocity(partner);
        EXPECT_NEAR(v.x, normal2 ? 0.0f : -2.0f, 1e-3f);
        EXPECT_NEAR(v.z, normal2 ? 3.0f : 0.0f, 1e-3f);
        EXPECT_NEAR(m_Manager.GetLinearVelocity(mover).z, 0.0f, 1e-6f);
        m_Manager.DestroyObject(mover);
        m_Manager.DestroyObject(partner);
    }
}

TEST_F(PhysicsContacts, CrusherAgainstTheFloorCrushes)
{
    APhysicsObject* mover = Box({0, 0, 0}, {1, 1, 1}, true);
    APhysicsObject* lift = Box({0, 0, 2}, {1, 1, 1}, true);
    APhysicsObject* floor = Box({0, 0, -2}, {1, 1, 1}, false);
    lift->SetCrusher(true);
    // The crusher pushes down on the mover while the floor's normal points sideways, at a right
    // angle, and that does not count as squeezing. In the second set the two normals are opposite,
    // (0, 0, -1) against (0, 0, 1), so the mover is caught between lift and floor.
    APhysicsContact side[] = {Record(lift, 0.1, {0, 0, -1}), Record(floor, 0.1, {1, 0, 0})};
    m_Manager.BuildContactJoints(mover, side, 2);
    EXPECT_FALSE(mover->HasFlag(PHYSICS_CRUSHED));
    APhysicsContact squeezed[] = {Record(lift, 0.1, {0, 0, -1}), Record(floor, 0.1, {0, 0, 1})};
    m_Manager.BuildContactJoints(mover, squeezed, 2);
    EXPECT_TRUE(mover->HasFlag(PHYSICS_CRUSHED));
    m_Manager.CreateQueuedContacts(1.0 / 30);
}

} // namespace
