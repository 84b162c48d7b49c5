/*
 * Checks the physics manager as a whole: the world it sets up, what one step does to bodies and
 * their owners, ray tests, and the search for colliding pairs. A step collides the objects, makes
 * contact joints, moves the bodies, removes those joints again and then reports to the owners. The
 * last tests leave the step out and call CollideObjects on lists of their own, comparing the
 * result with a plain loop of CollidePair over all pairs. Several toggles and pointers are globals
 * shared by the tests, so a changed toggle has to be put back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LogCapture.h"
#include "PhysicsTestSupport.h"
#include "Root/GameTime.h"

namespace
{

using QuillTest::PhysicsFixture;
using QuillTest::RecordingOwner;

class PhysicsManagerTest : public PhysicsFixture
{
protected:
    dReal GravityZ()
    {
        dVector3 g;
        dWorldGetGravity(m_Manager.GetWorld(), g);
        return g[2];
    }
};

TEST(PhysicsStep, ClampsToTheSolversRange)
{
    const struct
    {
        float dt;
        // The step is kept between 1/3000 and 1/30 s. Zero, negative and NaN input all give the
        // lower bound, so the solver never gets a step it cannot divide by.
        float step;
    } cases[] = {
        {0.5f, 1.0f / 30.0f},  {0.0001f, 1.0f / 3000.0f}, {1.0f / 60.0f, 1.0f / 60.0f},
        {0.0f, 1.0f / 3000.0f}, {-1.0f, 1.0f / 3000.0f},   {NAN, 1.0f / 3000.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ClampPhysicsStep(c.dt), c.step) << c.dt;
}

TEST_F(PhysicsManagerTest, WorldSettings)
{
    dWorldID world = m_Manager.GetWorld();
    EXPECT_DOUBLE_EQ(GravityZ(), kPhysicsGravity);
    EXPECT_NE(dWorldGetAutoDisableFlag(world), 0);
    EXPECT_DOUBLE_EQ(dWorldGetAutoDisableLinearThreshold(world), 0.1);
    EXPECT_DOUBLE_EQ(dWorldGetAutoDisableAngularThreshold(world), 0.6);
    EXPECT_EQ(dWorldGetAutoDisableSteps(world), 5);
    // This factor and the surface layer of 0.5 below are the figures behind the worked corrections
    // in the contact row tests, so a change here alters those results as well.
    EXPECT_DOUBLE_EQ(dWorldGetERP(world), 0.25);
    EXPECT_DOUBLE_EQ(dWorldGetCFM(world), 0.00001);
    EXPECT_DOUBLE_EQ(dWorldGetContactSurfaceLayer(world), 0.5);
    // The 5.0 cap is applied by our own row targets.
    EXPECT_EQ(dWorldGetContactMaxCorrectingVel(world), dInfinity);
    EXPECT_EQ(m_Manager.GetPriority(), 3500);
    EXPECT_EQ(g_pPhysicsManager, &m_Manager);
}

TEST_F(PhysicsManagerTest, LowGravityIsAppliedWhileOnAndRestoredOnce)
{
    g_CheatLowGravity = false;
    Step(1);
    dWorldSetGravity(m_Manager.GetWorld(), 0, 0, -1);
    Step(1);
    EXPECT_DOUBLE_EQ(GravityZ(), -1.0); // untouched while the toggle was never on
    // Before each step gravity is set by hand to -3, a value the manager itself does not use, so
    // any write by the manager shows. The rows depend on their order: the restore happens only on
    // the first step after the toggle goes off, and the last row proves that it is not repeated.
    const struct
    {
        bool toggle;
        dReal before;
        dReal after;
    } steps[] = {
        {true, -3.0, kPhysicsLowGravity},   // applied
        {true, -3.0, kPhysicsLowGravity},   // re-applied every step
        {false, -3.0, kPhysicsGravity},     // restored once
        {false, -3.0, -3.0},                // then left alone
    };
    for (const auto& s : steps)
    {
        g_CheatLowGravity = s.toggle;
        dWorldSetGravity(m_Manager.GetWorld(), 0, 0, s.before);
        Step(1);
        EXPECT_DOUBLE_EQ(GravityZ(), s.after);
    }
    g_CheatLowGravity = false;
}

TEST_F(PhysicsManagerTest, StepsWithNothingToCollide)
{
    APhysicsObject* ball = Sphere({0, 0, 10}, 0.5f, true);
    // With no gatherer nothing is handed to the collision pass, yet the bodies must still be
    // moved.
    m_Manager.SetGatherer(nullptr, nullptr);
    Step(1, 0.5f);
    // One clamped step of 1/30 s.
    EXPECT_NEAR(m_Manager.GetLinearVelocity(ball).z, kPhysicsGravity / 30.0, 1e-4);
    EXPECT_EQ(m_Manager.GetQueuedContactCount(), 0);
}

TEST_F(PhysicsManagerTest, ContactJointsLastOneStep)
{
    Box({0, 0, 0}, {5, 5, 1}, false);
    // The box starts 0.1 deep in the floor, since its rest height is 2, so the very first step has
    // a contact. By the time Step returns the joints are gone and the touch has moved from the
    // this-step flag to the last-step flag.
    APhysicsObject* box = Box({0, 0, 1.9f}, {1, 1, 1}, true);
    Step(1);
    EXPECT_EQ(dBodyGetNumJoints(box->GetBody()), 0);
    EXPECT_TRUE(box->HasFlag(PHYSICS_TOUCHED_LAST_STEP));
    EXPECT_FALSE(box->HasFlag(PHYSICS_TOUCHED_THIS_STEP));
    // A sleeping body wakes once its support is gone.
    Step(60);
    ASSERT_FALSE(m_Manager.IsBodyEnabled(box));
    // The floor was created first, so it is entry 0. A sleeping body is not moved by gravity, so
    // without being woken the box would hang in the air.
    m_Manager.SetObjectDisabled(m_Objects[0].get(), true);
    Step(1);
    EXPECT_TRUE(m_Manager.IsBodyEnabled(box));
}

TEST_F(PhysicsManagerTest, InvalidBodiesAreFlaggedAndLogged)
{
    const dReal nan = std::numeric_limits<dReal>::quiet_NaN();
    APhysicsObject* object = Sphere({0, 0, 0}, 0.5f, true);
    RecordingOwner* owner = Own(object, 3);
    QuillTest::LogCapture log;
    dBodySetPosition(object->GetBody(), nan, 0, 0);
    m_Manager.ValidateObject(object);
    EXPECT_TRUE(object->HasFlag(PHYSICS_INVALID));
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "Invalid position (nan,0.000000,0.000000)"), 1);
    // The owner is not told of a move to a position that is not a number, so the bad value does
    // not spread to it.
    EXPECT_EQ(owner->m_iMoved, 0);

    APhysicsObject* fast = Sphere({5, 0, 0}, 0.5f, true);
    // Both velocities are bad at once, and each gets its own warning from the single call.
    dBodySetLinearVel(fast->GetBody(), 0, INFINITY, 0);
    dBodySetAngularVel(fast->GetBody(), nan, 0, 0);
    m_Manager.ValidateObject(fast);
    EXPECT_TRUE(fast->HasFlag(PHYSICS_INVALID));
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "Invalid linear vel"), 1);
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "Invalid angular vel"), 1);

    APhysicsObject* tiny = Sphere({0, 0, 9}, 0.5f, true);
    // 1e-310 is below the smallest normal double, about 2.2e-308. Such a value is slow but still a
    // number, so it is logged without marking the body invalid.
    dBodySetPosition(tiny->GetBody(), 1e-310, 0, 9);
    m_Manager.ValidateObject(tiny);
    EXPECT_FALSE(tiny->HasFlag(PHYSICS_INVALID));
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "Denormal position"), 1);
}

TEST_F(PhysicsManagerTest, MovedAndSteppedObjectsTellTheirOwners)
{
    APhysicsObject* falling = Sphere({0, 0, 10}, 0.5f, true);
    APhysicsObject* held = Sphere({5, 0, 10}, 0.5f, true);
    // Without gravity this sphere stays where it is, so its owner hears of no move. The step
    // notice is a separate request and comes on each step, moved or not; the falling sphere never
    // asked for it.
    m_Manager.SetGravityMode(held, false);
    m_Manager.SetStepNotify(held, true);
    RecordingOwner* fallingOwner = Own(falling, 1);
    RecordingOwner* heldOwner = Own(held, 2);
    Step(3);
    EXPECT_EQ(fallingOwner->m_iMoved, 3);
    EXPECT_EQ(fallingOwner->m_iStepped, 0);
    EXPECT_EQ(heldOwner->m_iMoved, 0);
    EXPECT_EQ(heldOwner->m_iStepped, 3);
    EXPECT_NEAR(falling->GetStoredPosition().z, falling->GetPosition().z, 1e-6f);
    EXPECT_TRUE(falling->HasFlag(PHYSICS_BOUNDS_DIRTY));
}

TEST_F(PhysicsManagerTest, OwnerMayDestroyItsObjectWhenToldItMoved)
{
    APhysicsObject* first = Sphere({0, 0, 10}, 0.5f, true);
    APhysicsObject* second = Sphere({5, 0, 10}, 0.5f, true);
    // The object is destroyed from within the manager's own round of notices. The round must go on
    // to the second object, neither skipping it nor telling it twice.
    Own(first, 1)->m_OnMoved = [](APhysicsObject* own) { g_pPhysicsManager->DestroyObject(own); };
    RecordingOwner* secondOwner = Own(second, 2);
    Step(1);
    // DestroyObject gives up the geom but not the APhysicsObject, which the fixture owns, so the
    // pointer may still be read.
    EXPECT_EQ(first->GetGeom(), nullptr);
    EXPECT_EQ(secondOwner->m_iMoved, 1);
    Step(1);
    EXPECT_EQ(secondOwner->m_iMoved, 2);
}

TEST_F(PhysicsManagerTest, DampingActsOnTheMass)
{
    APhysicsObjectCreateData data;
    data.m_fRadius = 1.0f;
    data.m_bDynamic = true;
    data.m_fMass = 4.0f;
    data.m_fLinearDamping = 0.5f;
    data.m_fAngularDamping = 0.25f;
    APhysicsObject* object = Make(&APhysicsManager::CreateSphereObject, data);
    m_Manager.SetVelocities(object, D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(0, 0, 4));
    m_Manager.ValidateObject(object);
    // ODE gathers forces until the next world step, so they can be read here after ValidateObject.
    // The force is -0.5 * 4 * 2 = -4 and the torque -0.25 * 4 * 4 = -4: the turning part is scaled
    // by the mass too, not by the inertia.
    EXPECT_DOUBLE_EQ(dBodyGetForce(object->GetBody())[0], -0.5 * 4 * 2);
    EXPECT_DOUBLE_EQ(dBodyGetTorque(object->GetBody())[2], -0.25 * 4 * 4);
}

TEST_F(PhysicsManagerTest, RayTestAgainstPrimitives)
{
    APhysicsObject* box = Box({10, 0, 0}, {1, 1, 1}, false);
    APhysicsObject* ball = Sphere({0, 0, -5}, 1.0f, true);
    APhysicsObject empty;
    // The box's near face is at x = 10 - 1 = 9 and the ball's top at z = -5 + 1 = -4, which gives
    // the distances 9 and 4. A ray of length 9 that ends just on the face is not a hit, and an
    // object without a shape is never hit.
    const struct
    {
        APhysicsObject* object;
        D3DXVECTOR3 origin;
        D3DXVECTOR3 direction;
        float length;
        bool hit;
        float distance;
    } cases[] = {
        {box, {0, 0, 0}, {1, 0, 0}, 20, true, 9},
        {box, {0, 0, 0}, {1, 0, 0}, 9, false, 0},
        {box, {0, 0, 0}, {-1, 0, 0}, 20, false, 0},
        {ball, {0, 0, 0}, {0, 0, -1}, 10, true, 4},
        {&empty, {0, 0, 0}, {1, 0, 0}, 20, false, 0},
    };
    for (const auto& c : cases)
    {
        float distance = -1.0f;
        EXPECT_EQ(m_Manager.RayTest(c.object, c.origin, c.direction, c.length, &distance), c.hit);
        if (c.hit)
        {
            EXPECT_NEAR(distance, c.distance, 1e-5f);
        }
    }
}

TEST_F(PhysicsManagerTest, StepRateIsTheClocksReciprocal)
{
    // Until a game clock exists the rate is 0 and not a division by zero. Afterwards it follows
    // the clock: 1 / 0.025 = 40.
    EXPECT_EQ(m_Manager.GetStepRate(), 0.0f);
    AGameTime time;
    time.Update(0.025f);
    EXPECT_FLOAT_EQ(m_Manager.GetStepRate(), 40.0f);
}

} // namespace

namespace
{

class PhysicsBroadPhase : public QuillTest::PhysicsFixture
{
};

TEST_F(PhysicsBroadPhase, EachPairIsTestedOnceWithTheMoverFirst)
{
    APhysicsObject* a = Box({0, 0, 0}, {1, 1, 1}, true);
    APhysicsObject* b = Box({0, 0, 1.9f}, {1, 1, 1}, true);
    APhysicsObject* farAway = Box({0, 0, 30}, {1, 1, 1}, true);
    APhysicsObject* floor = Box({0, 0, -1.9f}, {5, 5, 1}, false);
    APhysicsContact records[16];
    const int ab = m_Manager.CollidePair(a, b, records, 16);
    const int aFloor = m_Manager.CollidePair(a, floor, records, 16);
    ASSERT_GT(ab, 0);
    ASSERT_GT(aFloor, 0);
    APhysicsObject* movers[] = {a, b, farAway};
    APhysicsObject* partners[] = {floor};
    m_Manager.CollideObjects(movers, 3, partners, 1);
    // Only a touches anything: it overlaps b and the floor by 0.1 each, while b is well clear of
    // the floor. If a and b were tested from both sides, ab would be counted twice here.
    EXPECT_EQ(m_Manager.GetQueuedContactCount(), ab + aFloor);
    m_Manager.CreateQueuedContacts(1.0 / 30);
    EXPECT_EQ(dBodyGetNumJoints(a->GetBody()), ab + aFloor);
    EXPECT_EQ(dBodyGetNumJoints(farAway->GetBody()), 0);
    // CollideObjects has brought the bounds up to date, so the flag is down again.
    EXPECT_FALSE(a->HasFlag(PHYSICS_BOUNDS_DIRTY));
}

} // namespace

namespace
{

// A group large enough for the sweep: every pair that touches gets its
// contacts, each once, as the brute-force pair list has them.
TEST_F(PhysicsBroadPhase, ALargeGroupGetsTheContactsOfEveryTouchingPair)
{
    std::vector<APhysicsObject*> movers;
    unsigned seed = 12345;
    auto jitter = [&seed] {
        // A small generator with a fixed seed gives the same layout on every run and platform;
        // unsigned overflow wraps by definition. The result lies between -0.5 and 0.499.
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 16) % 1000) / 1000.0f - 0.5f;
    };
    for (int i = 0; i < 160; ++i)
    {
        // Rows along x with equal x in places, near and just out of reach.
        const D3DXVECTOR3 p{float(i % 8) * 1.9f + (i % 3 == 0 ? 0.0f : jitter() * 0.2f), float(i / 8 % 4) * 2.05f,
                            float(i / 32) * 1.95f + jitter() * 0.1f};
        movers.push_back(i % 2 ? Sphere(p, 1.0f, true) : Box(p, {1.0f, 0.9f, 1.0f}, true));
    }
    // Below this size the group would not reach the sweep, and the test would prove nothing about
    // it. The later check for more than 200 contacts likewise guards against a layout in which
    // hardly anything touches.
    ASSERT_GE(int(movers.size()), kPhysicsSweepMovers);
    APhysicsContact records[kPhysicsContactsPerMover];
    std::vector<int> joints(movers.size(), 0);
    int expected = 0;
    for (size_t i = 0; i < movers.size(); ++i)
        for (size_t j = i + 1; j < movers.size(); ++j)
        {
            const int n = m_Manager.CollidePair(movers[i], movers[j], records, kPhysicsContactsPerMover);
            // One contact joint hangs on both bodies, so it counts for each of them but only once
            // in the total.
            joints[i] += n;
            joints[j] += n;
            expected += n;
        }
    ASSERT_GT(expected, 200);
    m_Manager.CollideObjects(movers.data(), int(movers.size()), nullptr, 0);
    EXPECT_EQ(m_Manager.GetQueuedContactCount(), expected);
    m_Manager.CreateQueuedContacts(1.0 / 30);
    for (size_t i = 0; i < movers.size(); ++i)
        EXPECT_EQ(dBodyGetNumJoints(movers[i]->GetBody()), joints[i]) << "object " << i;
}

} // namespace

namespace
{

// Each body's contact joints, oldest first, as the bodies on their other side.
std::vector<std::vector<dBodyID>> ContactPartners(const std::vector<APhysicsObject*>& objects)
{
    std::vector<std::vector<dBodyID>> partners;
    for (APhysicsObject* object : objects)
    {
        std::vector<dBodyID>& list = partners.emplace_back();
        dBodyID body = object->GetBody();
        // ODE puts a newly attached joint at the front of a body's list, so index 0 is the newest
        // and the walk runs backwards to get the oldest first.
        for (int k = dBodyGetNumJoints(body) - 1; k >= 0; --k)
        {
            dJointID joint = dBodyGetJoint(body, k);
            if (dJointGetType(joint) != dJointTypeContact)
                continue;
            dBodyID a = dJointGetBody(joint, 0);
            // The body may be on either side of its joint, depending on whether it was the mover
            // or the partner of the pair.
            list.push_back(a == body ? dJointGetBody(joint, 1) : a);
        }
    }
    return partners;
}

// Movers of very different sizes: a few wide slabs among many small balls
// and middle-sized boxes. The sweep's pairs give the contacts in the order
// of the plain loop over every later mover.
TEST_F(PhysicsBroadPhase, MixedSizesKeepThePlainLoopsContactOrder)
{
    std::vector<APhysicsObject*> movers;
    unsigned seed = 777;
    auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 16) % 1000) / 1000.0f;
    };
    for (int i = 0; i < 240; ++i)
    {
        const D3DXVECTOR3 p{random() * 24.0f - 12.0f, random() * 24.0f - 12.0f, random() * 3.0f};
        // This test comes first, so 87 and 207, which are also multiples of 3, become slabs too.
        // That makes 6 slabs, 78 boxes and 156 balls.
        if (i % 40 == 7)
            movers.push_back(Box(p, {5.0f, 4.0f, 0.5f}, true));
        else if (i % 3 == 0)
            movers.push_back(Box(p, {0.8f, 0.6f, 0.7f}, true));
        else
            movers.push_back(Sphere(p, 0.3f + random() * 0.4f, true));
    }
    ASSERT_GE(int(movers.size()), kPhysicsSweepMovers);

    // The plain loop's pairs in its order; a pair whose boxes miss has no
    // contacts anyway.
    std::vector<std::vector<dBodyID>> expected(movers.size());
    APhysicsContact records[kPhysicsContactsPerMover];
    int total = 0;
    for (size_t i = 0; i < movers.size(); ++i)
        for (size_t j = i + 1; j < movers.size(); ++j)
        {
            const D3DXVECTOR3 d = movers[i]->GetStoredPosition() - movers[j]->GetStoredPosition();
            const float reach = movers[i]->GetRadius() + movers[j]->GetRadius();
            // Comparing squares saves the root. The radii bound the whole shapes, so a pair
            // skipped here cannot touch, and the order of the remaining pairs stays as it is.
            if (D3DXVec3Dot(&d, &d) > reach * reach)
                continue;
            const int n = m_Manager.CollidePair(movers[i], movers[j], records, kPhysicsContactsPerMover);
            for (int k = 0; k < n; ++k)
            {
                // A pair with n contacts adds its partner n times in a row, because the lists are
                // compared joint by joint.
                expected[i].push_back(movers[j]->GetBody());
                expected[j].push_back(movers[i]->GetBody());
            }
            total += n;
        }
    ASSERT_GT(total, 300);
    m_Manager.CollideObjects(movers.data(), int(movers.size()), nullptr, 0);
    m_Manager.CreateQueuedContacts(1.0 / 30);
    const std::vector<std::vector<dBodyID>> got = ContactPartners(movers);
    // The vectors must match in order and not just in content, so both the sweep's pair order and
    // the order in which the queue is turned into joints are held to the plain loop.
    for (size_t i = 0; i < movers.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "object " << i;
}

} // namespace
