// Server active units: the ghost state, awake and full updates, removal
// and the hit record.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ActiveTestSupport.h"
#include "GhostTestSupport.h"
#include "LogCapture.h"

using namespace UnitTest;
using QuillTest::LogCapture;

namespace
{

// Runs server active units in a small world and checks what they send, when they are marked
// removed and which contact they keep as their hit. The tests make a type, place a unit of it, set
// its body's velocity, sleep state or flags directly, call Update and then look at the packets,
// the removal mark or the captured log. Tests that count packets first make the root section
// visible to player 0 and take the create packet out of the queue. The round trip instead writes a
// ghost into a byte buffer and lets a client unit read it back.
class UnitActiveTest : public ::testing::Test, public ActiveWorld
{
protected:
    // A dynamic box of the given replication.
    AUnitType* BoxType(const char* name, bool updatePosition = true, bool rotation = true, bool velocity = true)
    {
        AUnitType* type = AddType(name);
        AddPhysicsBlock(type, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(2, 2, 2));
        // With updatePosition false the unit is silent while it merely stays awake, which
        // AwakeAndFullUpdates needs to see the sleep changes on their own.
        AddModelBlock(type, updatePosition, rotation, velocity);
        return type;
    }
};

// A velocity whose squared length is exactly the threshold, as the unit
// computes it.
D3DXVECTOR3 ThresholdVelocity()
{
    // Rounding can make a single float's square miss the threshold by a bit, so two components are
    // searched. Each x gives a y near sqrt(threshold - x * x), and the floats around that y are
    // tried until the computed dot product matches exactly. Once x * x exceeds the threshold the
    // root is NaN, no comparison holds and the loop simply moves on.
    for (int k = 1; k < 300; ++k)
    {
        const float x = float(k) * 0.0001f;
        float y = std::sqrt(kGhostVelocityThreshold - x * x);
        // Start 64 floats above the estimate; the scan below then walks down 128 values, to 63
        // floats under it, so rounding in either direction is covered.
        for (int i = 0; i < 64; ++i)
            y = std::nextafter(y, 1.0f);
        for (int i = 0; i < 128; ++i, y = std::nextafter(y, 0.0f))
        {
            const D3DXVECTOR3 v(x, y, 0.0f);
            // The comparison has to use D3DXVec3Dot on floats, the same sum as the check in the
            // test; a value worked out in higher precision could round to another float.
            if (D3DXVec3Dot(&v, &v) == kGhostVelocityThreshold)
                return v;
        }
    }
    // The search failed. For a nonzero threshold the caller's ASSERT_EQ on the squared length
    // stops the test, so a zero vector can't pass as a threshold case.
    return D3DXVECTOR3(0, 0, 0);
}

} // namespace

TEST_F(UnitActiveTest, GhostStateRoundTrip)
{
    struct Case
    {
        bool rotation;
        int hitState;
        D3DXVECTOR3 velocity;
        // Whether the velocity is expected in the ghost: false for a body at rest and for one
        // exactly at the threshold, true for one just above it.
        bool velocitySent;
    };
    const D3DXVECTOR3 threshold = ThresholdVelocity();
    ASSERT_EQ(D3DXVec3Dot(&threshold, &threshold), kGhostVelocityThreshold);
    // The third row and the last pin a strict comparison: a squared speed equal to the threshold
    // is left out, while the same vector times 1.01 is sent. The hit states 0 to 3 each appear,
    // with and without rotation mixed in.
    const Case cases[] = {
        {true, 0, D3DXVECTOR3(0, 0, 0), false},     {false, 1, D3DXVECTOR3(3, 0, 0), true},
        {true, 2, threshold, false},                {false, 3, D3DXVECTOR3(0.5f, 0, -1), true},
        {true, 1, D3DXVECTOR3(-40, 2, 0), true},    {false, 0, threshold * 1.01f, true},
    };
    for (Gimbrel::TVectorEncoding encoding : {Gimbrel::TVectorEncoding::Compact, Gimbrel::TVectorEncoding::Raw})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " hit " << c.hitState << " speed "
                                            << c.velocity.x << " raw " << (encoding == Gimbrel::TVectorEncoding::Raw));
            AUnitType* type = BoxType(c.rotation ? "turning" : "sliding", true, c.rotation, true);
            ASVUnitActive* unit = MakeServer(type, D3DXVECTOR3(12.5f, -7.25f, 30.0f));
            ASSERT_NE(unit, nullptr);
            const D3DXVECTOR3 axis(0.6f, 0.0f, 0.8f);
            D3DXQUATERNION turn;
            D3DXQuaternionRotationAxis(&turn, &axis, 0.7f);
            unit->SetRotation(turn);
            Physics().SetLinearVelocity(unit->GetPhysicsObject(0), c.velocity);
            unit->GetHit().m_State = c.hitState;
            // 1.0 is the value a hit rests at when nothing was recorded, so the rows with state 0
            // look like a unit that was not touched.
            unit->GetHit().m_Value = c.hitState ? 42.0f : 1.0f;
            unit->GetHit().m_Material = c.hitState ? 7 : 0;

            std::uint8_t bytes[256] = {};
            ANetworkBitStream out;
            out.SetBuffer(bytes, sizeof bytes, 1);
            out.SetVectorEncoding(encoding);
            unit->WriteGhost(out, 0, true);
            ASSERT_FALSE(out.HasOverflowed());
            const int written = out.GetWriteBytePosition();
            const int vector = encoding == Gimbrel::TVectorEncoding::Raw ? 12 : 6;
            const int quaternion = encoding == Gimbrel::TVectorEncoding::Raw ? 16 : 6;
            // The 2 is the section and the 1 the state byte; the hit value and the velocity are
            // there only when needed. For the threshold row this gives 6 + 6 + 2 + 1 + 1 = 16
            // bytes compact and 12 + 16 + 2 + 1 + 1 = 32 raw.
            EXPECT_EQ(written, vector + (c.rotation ? quaternion : 0) + 2 + 1 + (c.hitState ? 1 : 0) +
                                   (c.velocitySent ? vector : 0));

            ACLUnitActive* ghost = MakeGhost(type, D3DXVECTOR3(0, 0, 0));
            ASSERT_NE(ghost, nullptr);
            // The reader is built from out, the one argument that knows the encoding of this pass.
            // A reader in the other encoding would take 6 bytes for a vector where 12 were
            // written, and the position check below would fail.
            ANetworkBitStream in(out, bytes, written, 0);
            AGhostState state;
            EXPECT_TRUE(ghost->ReadState(in, state));
            EXPECT_EQ(in.GetReadBytePosition(), written);
            const float step = encoding == Gimbrel::TVectorEncoding::Raw ? 0.0f : 0.04f;
            EXPECT_NEAR(state.m_Position.x, 12.5f, step);
            EXPECT_NEAR(state.m_Position.y, -7.25f, step);
            EXPECT_NEAR(state.m_Position.z, 30.0f, step);
            // The server body is turned in each case, so a type that does not replicate rotation
            // must give the identity, not the body's turn.
            const D3DXQUATERNION expected = c.rotation ? turn : g_IdentityQuaternion;
            // q and -q are the same rotation, so the absolute value of the dot product is compared
            // with 1 instead of the components.
            EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&state.m_Rotation, &expected)), 1.0f, 1e-3f);
            EXPECT_EQ(ghost->GetHitState(), c.hitState);
            EXPECT_EQ(ghost->GetHitMaterial(), c.hitState ? 7 : 0);
            // A hit value travels as one byte over the range 1 to 100, so 42 may come back off by
            // a step of 99 / 255, about 0.39. Without a hit no value is sent and the ghost must
            // hold 0; the server's resting 1 would fall outside the tolerance.
            EXPECT_NEAR(ghost->GetHitValue(), c.hitState ? 42.0f : 0.0f, 99.0f / 255.0f);
            const D3DXVECTOR3 expectedVelocity = c.velocitySent ? c.velocity : g_ZeroVector;
            // A velocity that was not sent must read back as exactly zero, and a raw one exactly
            // as set; only the compact form is allowed an error.
            const float tolerance = c.velocitySent && encoding == Gimbrel::TVectorEncoding::Compact ? 0.04f : 0.0f;
            EXPECT_NEAR(state.m_Velocity.x, expectedVelocity.x, tolerance);
            EXPECT_NEAR(state.m_Velocity.y, expectedVelocity.y, tolerance);
            EXPECT_NEAR(state.m_Velocity.z, expectedVelocity.z, tolerance);
            g_pServerUnitManager->DestroyUnit(unit);
            g_pClientUnitManager->DestroyUnit(ghost);
        }
    }
}

TEST_F(UnitActiveTest, CreateFollowsBody0AndTheModelData)
{
    AUnitType* plain = AddType("plain");
    AddPhysicsBlock(plain, AUnitPhysicsTypeData::SHAPE_SPHERE, D3DXVECTOR3(1.5f, 1.5f, 1.5f));
    AddPhysicsBlock(plain, AUnitPhysicsTypeData::SHAPE_SPHERE, D3DXVECTOR3(0.5f, 0.5f, 0.5f),
                    D3DXVECTOR3(4, 0, 0));
    plain->m_bDisposalObject = true;
    ASVUnitActive* unit = MakeServer(plain, D3DXVECTOR3(1, 2, 3));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetReplicationFlags(), std::uint32_t(UNIT_REPLICATE_POSITION)) << "no model data";
    EXPECT_EQ(unit->GetPhysicsObjectCount(), 2);
    EXPECT_TRUE(unit->IsQueryable());
    EXPECT_TRUE(unit->IsActive());
    EXPECT_TRUE(unit->IsDisposalObject());
    EXPECT_FALSE(unit->HasMoved());
    EXPECT_EQ(unit->GetSection(), Root());
    const ABoundingSphere* sphere = unit->GetPosition();
    EXPECT_EQ(sphere->Centre, D3DXVECTOR3(1, 2, 3));
    // The second sphere lies 4 away and has radius 0.5, so the unit's sphere must reach 4 + 0.5 =
    // 4.5; the first one alone needs 1.5.
    EXPECT_NEAR(sphere->Radius, 4.5f, 1e-5f) << "grown over the second object";

    // Forces scale with the object count and wake body 0.
    Physics().EnableBody(unit->GetPhysicsObject(0), false);
    const D3DXVECTOR3 force(0, 0, 10);
    AHitRecord hit;
    // The record holds a pointer, so force must live until ApplyForce has returned.
    hit.m_pForce = &force;
    unit->ApplyForce(hit);
    EXPECT_TRUE(Physics().IsBodyEnabled(unit->GetPhysicsObject(0)));
    const dReal* applied = dBodyGetForce(unit->GetPhysicsObject(0)->GetBody());
    // The force of 10 is multiplied by the two objects, and all 20 land on body 0. ODE clears this
    // accumulator when the world steps, so it is read before any step.
    EXPECT_EQ(applied[2], 20.0);

    // Releasing destroys the bodies.
    auto count = [this] {
        // The list can hold null entries, so its size would not show a release; only the live
        // objects are counted.
        int n = 0;
        for (APhysicsObject* object : Physics().GetBodyObjects())
            n += object ? 1 : 0;
        return n;
    };
    const int before = count();
    unit->ReleasePhysicsObjects();
    EXPECT_EQ(before - count(), 2);
    // With the bodies gone there is nothing to ask for a velocity, and the unit must answer zero.
    EXPECT_EQ(unit->GetVelocity(), g_ZeroVector);
}

TEST_F(UnitActiveTest, AUnitWithoutObjectsIsAlwaysAwake)
{
    AUnitType* type = AddType("marker");
    ServerPlayers players(1);
    Root()->SetPlayerVisible(0, true);
    ASVUnitActive* unit = MakeServer(type, D3DXVECTOR3(5, 5, 5));
    // Drops the create packet, so that the count below holds the three updates alone.
    players.Take(0);
    for (int i = 0; i < 3; ++i)
        unit->Update(1.0f / 30);
    EXPECT_EQ(players.Take(0).size(), 3u) << "one update per step";
    EXPECT_EQ(unit->GetVelocity(), g_ZeroVector);
    D3DXVECTOR3 force(1, 0, 0);
    AHitRecord hit;
    hit.m_pForce = &force;
    unit->ApplyForce(hit);
    EXPECT_FALSE(unit->IsMarkedRemoved());
    Root()->SetPlayerVisible(0, false);
}

TEST_F(UnitActiveTest, AwakeAndFullUpdates)
{
    ServerPlayers players(1);
    Root()->SetPlayerVisible(0, true);
    ASVUnitActive* still = MakeServer(BoxType("still", false), D3DXVECTOR3(0, 0, 10));
    ASSERT_NE(still, nullptr);
    ASSERT_EQ(players.Take(0).size(), 1u) << "the create";
    APhysicsObject* body = still->GetPhysicsObject(0);

    // The steps below walk through the sleep changes: awake to awake sends nothing, awake to
    // asleep one full update, asleep to asleep nothing, asleep to awake one short update. Each
    // Take empties the queue, so a packet is charged to the step that caused it.
    still->Update(1.0f / 30);
    EXPECT_TRUE(players.Take(0).empty()) << "awake as before, no UpdatePosition";
    Physics().EnableBody(body, false);
    still->Update(1.0f / 30);
    std::vector<AGhostPacket> packets = players.Take(0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_TRUE(packets[0].m_bFlag) << "falling asleep: a full update";
    still->Update(1.0f / 30);
    EXPECT_TRUE(players.Take(0).empty());
    Physics().EnableBody(body, true);
    still->Update(1.0f / 30);
    packets = players.Take(0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_FALSE(packets[0].m_bFlag) << "waking: a short update";

    // Once moved, a unit is awake for good and sends only with UpdatePosition.
    still->OnPhysicsMoved(body);
    // Before the move, this same call led to a full update. Now the sleeping body must go
    // unnoticed.
    Physics().EnableBody(body, false);
    for (int i = 0; i < 3; ++i)
        still->Update(1.0f / 30);
    EXPECT_TRUE(players.Take(0).empty());
    ASVUnitActive* moving = MakeServer(BoxType("moving"), D3DXVECTOR3(0, 20, 10));
    players.Take(0);
    moving->OnPhysicsMoved(moving->GetPhysicsObject(0));
    Physics().EnableBody(moving->GetPhysicsObject(0), false);
    for (int i = 0; i < 3; ++i)
        moving->Update(1.0f / 30);
    // The body sleeps here too, yet each of the three updates sends a packet, and each is a short
    // one.
    packets = players.Take(0);
    ASSERT_EQ(packets.size(), 3u);
    for (const AGhostPacket& packet : packets)
        EXPECT_FALSE(packet.m_bFlag);
    Root()->SetPlayerVisible(0, false);
}

TEST_F(UnitActiveTest, Removal)
{
    struct Case
    {
        const char* name;
        D3DXVECTOR3 position;
        std::uint32_t mark;
        bool removed;
        bool warned;
    };
    // Positions exactly at 10000 and 2000 stay, so the limits are compared strictly. Falling below
    // the floor and the two physics flags remove the unit without a log line. NaN stays because
    // comparisons with it are false.
    const Case cases[] = {
        {"x at the limit", D3DXVECTOR3(10000.0f, 0, 0), 0, false, false},
        {"x past the limit", D3DXVECTOR3(10000.01f, 0, 0), 0, true, true},
        {"y past the limit", D3DXVECTOR3(0, -10000.01f, 0), 0, true, true},
        {"z at the limit", D3DXVECTOR3(0, 0, 2000.0f), 0, false, false},
        {"z past the limit", D3DXVECTOR3(0, 0, 2000.5f), 0, true, true},
        {"below the floor", D3DXVECTOR3(0, 0, -100.5f), 0, true, false},
        {"NaN stays", D3DXVECTOR3(std::nanf(""), 0, 0), 0, false, false},
        {"crushed", D3DXVECTOR3(0, 0, 0), PHYSICS_CRUSHED, true, false},
        {"invalid", D3DXVECTOR3(0, 0, 0), PHYSICS_INVALID, true, false},
    };
    AUnitType* marker = AddType("marker");
    AUnitType* box = BoxType("box");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each row keeps the warning of one row out of the next row's count.
        LogCapture log;
        // A physics flag needs a body to sit on, so rows with a mark use the box; the position
        // rows use the type without physics and move its sphere by hand.
        ASVUnitActive* unit = MakeServer(c.mark ? box : marker, D3DXVECTOR3(0, 0, 0));
        if (c.mark)
            unit->GetPhysicsObject(0)->SetFlag(c.mark, true);
        else
            unit->SetPositionSphere(ABoundingSphere(c.position, 1.0f));
        unit->Update(1.0f / 30);
        EXPECT_EQ(unit->IsMarkedRemoved(), c.removed);
        char line[200];
        // The whole line is compared, so the text, the index and the %f rounding must match the
        // log. The name can be fixed because the rows that warn use the marker type.
        std::snprintf(line, sizeof line, "Removing 'marker' (%i), due to position (%f,%f,%f)\n",
                      unit->GetId().GetIndex(), double(c.position.x), double(c.position.y),
                      double(c.position.z));
        EXPECT_EQ(log.Count(0, line), c.warned ? 1 : 0);
        g_pServerUnitManager->DestroyUnit(unit);
    }
}

TEST_F(UnitActiveTest, AnAbsurdPhysicsMoveRemovesTheUnit)
{
    ASVUnitActive* unit = MakeServer(BoxType("box"), D3DXVECTOR3(0, 0, 0));
    LogCapture log;
    Physics().SetPosition(unit->GetPhysicsObject(0), D3DXVECTOR3(1e5f, 1e5f, 0));
    // Moving the body by hand does not replace this callback, so it is called directly. The unit
    // is marked at once, without an Update.
    unit->OnPhysicsMoved(unit->GetPhysicsObject(0));
    EXPECT_TRUE(unit->IsMarkedRemoved());
    // The name in this message is the class and not the type name "box". The line is matched up to
    // y, so the rest of it may change.
    EXPECT_EQ(log.CountContaining(0, "Unit 'ASVUnitActive' in an invalid position (100000.000000,100000.000000"),
              1);
}

TEST_F(UnitActiveTest, DeepDieWithNoGroundAhead)
{
    // Two linked sections: a unit over the left one driving off it.
    AMapAreaSection* left = Root()->CreateChild(Box(-100, -50, -100, 10, 50, 100));
    Root()->CreateChild(Box(0, -50, -100, 100, 50, 100));
    int counter = 0;
    Root()->AssignIndices(counter);
    Root()->BuildLinks();
    AUnitType* type = BoxType("jumper");
    type->m_fDeepDiePeriod = 30.0f;
    ASVUnitActive* unit = MakeServer(type, D3DXVECTOR3(-50, 0, 0), left);
    ASSERT_EQ(unit->GetSection(), left);
    Physics().SetLinearVelocity(unit->GetPhysicsObject(0), D3DXVECTOR3(10, 0, 0));
    ASSERT_TRUE(unit->HasNoGroundAhead());
    int steps = 0;
    // Only the unit is updated and not the physics world, so its place and velocity stay the same
    // from step to step. The bound of 40 ends the loop if the unit is never marked.
    while (!unit->IsMarkedRemoved() && steps < 40)
    {
        unit->Update(1.0f);
        ++steps;
    }
    EXPECT_EQ(steps, 16) << "15 + max(15, 15) is not above 30; 16 + 16 is";

    // A unit ahead counts as ground and keeps the timer at 0.
    ASVUnitActive* driver = MakeServer(type, D3DXVECTOR3(-50, 0, 0), left);
    Physics().SetLinearVelocity(driver->GetPhysicsObject(0), D3DXVECTOR3(10, 0, 0));
    AUnitType* ground = AddType("ground");
    // The unit stands in the right box, ahead of the driver and below it, so it has to be found
    // across the link between the sections.
    MakeServer(ground, D3DXVECTOR3(60, 0, -50));
    EXPECT_FALSE(driver->HasNoGroundAhead());
    for (int i = 0; i < 40; ++i)
        driver->Update(1.0f);
    // The airborne time alone reaches 40, more than the period of 30, and still the driver stays.
    // Ground ahead therefore has to prevent the removal itself, not just lower one part of the
    // sum.
    EXPECT_FALSE(driver->IsMarkedRemoved());
    EXPECT_EQ(driver->GetDeepTimer(), 0.0f);
    EXPECT_EQ(driver->GetAirborneTime(), 40.0f);
}

TEST(UnitHit, StrongestContactOfAStep)
{
    struct Contact
    {
        bool primary;
        D3DXVECTOR3 dv;
        float motion;
    };
    struct Case
    {
        const char* name;
        std::vector<Contact> contacts;
        int state;
        float value;
    };
    const D3DXVECTOR3 up(0, 0, 1);
    // With the normal pointing up, the speed into the surface is the impact, less the surface's
    // own motion: 30 - 25 = 5. The sliding speed counts a fifth: 200 / 5 = 40 beats an impact of
    // 30, 149 / 5 = 29.8 does not and 151 / 5 = 30.2 does. A value has to exceed the one already
    // held, which starts at 1.
    const Case cases[] = {
        {"impact 30 and scrape 40", {{true, D3DXVECTOR3(0, 0, -30), 0}, {true, D3DXVECTOR3(200, 0, 0), 0}}, 2, 40},
        {"wheel at 5", {{false, D3DXVECTOR3(0, 0, -5), 0}}, 0, 1},
        {"wheel at 9", {{false, D3DXVECTOR3(0, 0, -9), 0}}, 3, 3},
        {"wheels do not scrape", {{false, D3DXVECTOR3(500, 0, 0), 0}}, 0, 1},
        {"at most 1 records nothing", {{true, D3DXVECTOR3(0, 0, -1), 0}}, 0, 1},
        {"surface push taken off", {{true, D3DXVECTOR3(0, 0, -30), 25}}, 1, 5},
        {"push beyond the speed", {{true, D3DXVECTOR3(0, 0, -3), 25}}, 0, 1},
        {"scrape at the value records nothing", {{true, D3DXVECTOR3(5, 0, 0), 0}}, 0, 1},
        {"scrape just past the value", {{true, D3DXVECTOR3(5.01f, 0, 0), 0}}, 2, 1.002f},
        {"scrape under a strong impact", {{true, D3DXVECTOR3(0, 0, -30), 0}, {true, D3DXVECTOR3(149, 0, 0), 0}}, 1, 30},
        {"scrape over an impact", {{true, D3DXVECTOR3(0, 0, -30), 0}, {true, D3DXVECTOR3(151, 0, 0), 0}}, 2, 30.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AUnitHit hit;
        for (const Contact& contact : c.contacts)
            hit.Record(contact.primary, contact.dv, up, contact.motion, 4);
        EXPECT_EQ(hit.m_State, c.state);
        EXPECT_FLOAT_EQ(hit.m_Value, c.value);
        // The material is taken over together with a recorded hit; a contact that records nothing
        // must leave it at 0.
        EXPECT_EQ(hit.m_Material, c.state ? 4 : 0);
    }
}

TEST_F(UnitActiveTest, TheHitTravelsOnceAndResets)
{
    ServerPlayers players(1);
    Root()->SetPlayerVisible(0, true);
    ASVUnitActive* unit = MakeServer(BoxType("box"), D3DXVECTOR3(0, 0, 0));
    players.Take(0);
    unit->GetHit().Record(true, D3DXVECTOR3(0, 0, -30), D3DXVECTOR3(0, 0, 1), 0, 2);
    // The slide gives 200 / 5 = 40 and replaces the impact of 30, so state 2 with value 40 is what
    // should be sent.
    unit->GetHit().Record(true, D3DXVECTOR3(200, 0, 0), D3DXVECTOR3(0, 0, 1), 0, 2);
    unit->Update(1.0f / 30);
    unit->Update(1.0f / 30);
    const std::vector<AGhostPacket> packets = players.Take(0);
    ASSERT_EQ(packets.size(), 2u);
    // position, rotation, section, state byte, value, no velocity.
    const std::size_t stateByte = 6 + 6 + 2;
    ASSERT_GT(packets[0].m_State.size(), stateByte + 1);
    // 0x40 marks state 2, and the low bits are the material 2 given to Record, not the state
    // again.
    EXPECT_EQ(packets[0].m_State[stateByte], 0x40 | 2);
    // 39 / 99 * 255 is 100.45, so the byte is 100.
    EXPECT_EQ(packets[0].m_State[stateByte + 1], std::uint8_t(std::lround((40.0 - 1.0) / 99.0 * 255.0)));
    EXPECT_EQ(packets[1].m_State[stateByte], 0);
    // The first update used the hit up: the second packet ends with its zero state byte, 15 bytes
    // in all, and has no value byte.
    EXPECT_EQ(packets[1].m_State.size(), stateByte + 1);
    EXPECT_EQ(unit->GetHit().m_Value, 1.0f);
    Root()->SetPlayerVisible(0, false);
}
