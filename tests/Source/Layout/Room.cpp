/*
 * Checks how rooms are built, placed, joined and stored, using small room types defined as XML
 * whose expected positions can be worked out by hand. The fixture reads these definitions before a
 * test body runs, and the tests then make rooms in the fixture's level. Placement is tested first
 * on bare transforms and then on rooms that hang on other rooms, where setters change the offsets
 * and a later update works out the transforms. Joins come either from an explicit connection or
 * from the level's update. The last tests pass rooms through XML text and check the ids named in
 * it.
 */
#include "Gimbrel/Xml.h"
#include "Gimbrel/XmlWriter.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "LayoutTestSupport.h"
#include "RoomTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using LayoutTest::ExpectVector;
using LayoutTest::LevelTest;
using LayoutTest::LogCapture;
using LayoutTest::ReadDefinitionText;
using LayoutTest::Translation;

// Box: 10 x 10 x 4 with doors north (0), south (1) and east (2).
// Gap09 and Gap11: the same box with north and south doors standing 0.45
// and 0.55 out of it, so two rooms joined there have a gap of 0.9 or 1.1
// between their bounds.
const char* const kRooms = R"(<Root>
  <EntityType Name="Lamp"/>
  <RoomType Name="Box">
    <Obstruction Type="AABox" Min="-5 -5 0" Max="5 5 4"/>
    <Portal Pos="0 5 2" Dir="0 1 0" Type="door"/>
    <Portal Pos="0 -5 2" Dir="0 -1 0" Type="door"/>
    <Portal Pos="5 0 2" Dir="1 0 0" Type="door"/>
    <Contents><Content Type="Lamp" Pos="1 0 3" Extents="0.5 0.5 0.5"/></Contents>
  </RoomType>
  <RoomType Name="Gap09">
    <Obstruction Type="AABox" Min="-5 -5 0" Max="5 5 4"/>
    <Portal Pos="0 5.45 2" Dir="0 1 0"/>
    <Portal Pos="0 -5.45 2" Dir="0 -1 0"/>
  </RoomType>
  <RoomType Name="Gap11">
    <Obstruction Type="AABox" Min="-5 -5 0" Max="5 5 4"/>
    <Portal Pos="0 5.55 2" Dir="0 1 0"/>
    <Portal Pos="0 -5.55 2" Dir="0 -1 0"/>
  </RoomType>
  <RoomType Name="Tube">
    <Meld Axis="0 1 0" Dist="10"/>
    <Obstruction Type="AABox" Min="-1 -5 0" Max="1 5 2"/>
    <Portal Pos="0 -5 1" Dir="0 -1 0"/>
    <Portal Pos="0 5 1" Dir="0 1 0"/>
  </RoomType>
</Root>)";

// Reads the definitions afresh for each test, so a test body can count on the four room types and
// on Lamp before it makes its first room.
class RoomTest : public LevelTest
{
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        LogCapture quiet;
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to make
        // rooms of types that were not read.
        ASSERT_TRUE(ReadDefinitionText(kRooms));
    }

    // The cast is unchecked, so this is for rooms whose first child is known to be an entity, such
    // as the lamp that a Box makes from its contents.
    RMEntity* FirstEntity(RMRoom* room) { return static_cast<RMEntity*>(room->GetFirstChild()); }
};

// Returns the transformed point by value, so that a check can show a turn as well as a shift: a
// translation alone would not reveal a wrong angle.
D3DXVECTOR3 Apply(const RMTransform& t, float x, float y, float z)
{
    D3DXVECTOR3 out;
    t.TransformPoint(&out, D3DXVECTOR3(x, y, z));
    return out;
}

TEST_F(RoomTest, InitialiseTakesTheTypeAndMakesContents)
{
    RMRoom* room = MakeRoom("Box");
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->GetPortalCount(), 3);
    EXPECT_EQ(room->GetConnectedCount(), 0);
    // A free link has portal -1. Zero could not mark it, because 0 is a valid portal index.
    EXPECT_TRUE(room->GetPortalLink(2).IsFree());
    EXPECT_EQ(room->GetPortalLink(2).portal, -1);
    ExpectVector(room->GetBounds().Max, 5, 5, 4);
    ASSERT_EQ(room->GetChildCount(), 1);
    // The class is compared here before other tests rely on it through the unchecked cast in
    // FirstEntity.
    EXPECT_EQ(FirstEntity(room)->GetClassInfo(), RMEntity::StaticClassInfo());
    EXPECT_FALSE(room->GetIsMeld());
    EXPECT_TRUE(MakeRoom("Tube")->GetIsMeld());

    // Without a room type the room does not initialise and is gone.
    RMSpace* untyped = m_pLevel->CreateSpace(RMRoom::StaticClassInfo(), nullptr, nullptr);
    // The id is copied before the initialisation, because a failed InitialiseSpace removes the
    // space and the pointer must not be used after that. The lookup by id then shows that it is
    // gone.
    const std::uint32_t id = untyped->GetSpaceId();
    EXPECT_FALSE(m_pLevel->InitialiseSpace(untyped));
    EXPECT_EQ(m_pLevel->FindSpace(id), nullptr);
}

TEST_F(RoomTest, ComputeRoomTransformInTheWorld)
{
    const RMRoomType* box = LayoutTest::FindRoomType("Box");
    const D3DXVECTOR3 position(1.0f, 2.0f, 3.0f);
    // A turn about the vertical is the third angle.
    const D3DXVECTOR3 angles(0.0f, 0.0f, D3DX_PI / 2);
    RMTransform t;
    // With no base room and both portals -1, position and angles apply directly in the world.
    ComputeRoomTransform(&t, box, false, false, nullptr, -1, -1, &position, &angles);
    ExpectVector(Translation(t.GetStartMatrix()), 1, 2, 3);
    // The quarter turn takes (1, 0, 0) to (0, 1, 0), and adding the position (1, 2, 3) gives (1,
    // 3, 3).
    ExpectVector(Apply(t, 1, 0, 0), 1, 3, 3);
    // A null position or null angles count as zero, so nothing is left but the identity.
    ComputeRoomTransform(&t, box, false, false, nullptr, -1, -1, nullptr, nullptr);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&t.GetStartMatrix()));
    // The first angle turns about y, which is horizontal here.
    const D3DXVECTOR3 yaw(D3DX_PI / 2, 0.0f, 0.0f);
    ComputeRoomTransform(&t, box, false, false, nullptr, -1, -1, nullptr, &yaw);
    ExpectVector(Apply(t, 0, 0, 1), 1, 0, 0);
}

TEST_F(RoomTest, ComputeRoomTransformAgainstARoomWithoutPortal)
{
    RMRoom* base = MakeRoom("Box");
    // No update runs between these setters and the calls below, so the expected results also
    // require the base's new offsets to be taken into account without one.
    base->SetOffsetPos(D3DXVECTOR3(100.0f, 0.0f, 0.0f));
    base->SetOffsetAngles(D3DXVECTOR3(0.0f, 0.0f, D3DX_PI / 2));
    const RMRoomType* box = LayoutTest::FindRoomType("Box");
    const D3DXVECTOR3 position(10.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 angles(0.0f, 0.0f, D3DX_PI / 2);

    // Carried into the other room's frame: the offset turns with it, and the
    // turns add up to a half turn.
    RMTransform t;
    ComputeRoomTransform(&t, box, false, false, base, -1, -1, &position, &angles);
    // The base's quarter turn takes the offset (10, 0, 0) to (0, 10, 0), and the base's own
    // position adds 100 in x.
    ExpectVector(Translation(t.GetStartMatrix()), 100, 10, 0);
    // Two quarter turns take (1, 0, 0) to (-1, 0, 0), so the point lands at 100 - 1 = 99 in x.
    ExpectVector(Apply(t, 1, 0, 0), 99, 10, 0);

    // Absolute: the same position, the room's own quarter turn only.
    ComputeRoomTransform(&t, box, false, true, base, -1, -1, &position, &angles);
    ExpectVector(Translation(t.GetStartMatrix()), 100, 10, 0);
    // With one quarter turn (1, 0, 0) becomes (0, 1, 0), which gives y = 10 + 1. The absolute flag
    // therefore drops the base's turn from the orientation but not from the offset.
    ExpectVector(Apply(t, 1, 0, 0), 100, 11, 0);
}

TEST_F(RoomTest, ComputeRoomTransformOnAPortalAndForAMeld)
{
    RMRoom* base = MakeRoom("Box");
    const RMRoomType* box = LayoutTest::FindRoomType("Box");
    RMTransform t;
    // Own south door on the base's north door.
    ComputeRoomTransform(&t, box, false, false, base, 0, 1, nullptr, nullptr);
    EXPECT_FALSE(t.IsAnimated());
    // The south door at y = -5 has to meet the north door at y = 5, so the room moves by 10. The
    // heights agree and z stays 0.
    ExpectVector(Translation(t.GetStartMatrix()), 0, 10, 0);
    // Own south door on the base's east door: turned to face west.
    ComputeRoomTransform(&t, box, false, false, base, 2, 1, nullptr, nullptr);
    // One point cannot tell a turned room from a shifted one. The door lands on the base's east
    // door at x = 5, and the room's middle lands 5 further out at x = 10.
    ExpectVector(Apply(t, 0, -5, 2), 5, 0, 2);
    ExpectVector(Apply(t, 0, 0, 2), 10, 0, 2);

    const RMRoomType* tube = LayoutTest::FindRoomType("Tube");
    const D3DXVECTOR3 offset(3.0f, 0.0f, 0.0f);
    // The third argument asks for a meld, which yields separate start and end matrices. The offset
    // goes into the end matrix only.
    ComputeRoomTransform(&t, tube, true, false, base, 0, 0, &offset, nullptr);
    ASSERT_TRUE(t.IsAnimated());
    // The near end stays on the door, the far end is carried across.
    ExpectVector(Translation(t.GetStartMatrix()), 0, 10, 1);
    // The tube's near door is at height 1 and the base's door at height 2, hence z = 1 at both
    // ends. The end matrix adds the offset of 3 in x.
    ExpectVector(Translation(t.GetEndMatrix()), 3, 10, 1);
    // Invalid portal indices are taken as no portal.
    ComputeRoomTransform(&t, box, false, false, base, 7, 1, nullptr, nullptr);
    // Portal 7 does not exist on a Box, and the valid own portal 1 is then ignored too. The base
    // stands at the origin, so its frame gives the identity.
    EXPECT_TRUE(D3DXMatrixIsIdentity(&t.GetStartMatrix()));
}

TEST_F(RoomTest, HangingRoomsFollowAtTheNextUpdate)
{
    RMRoom* a = MakeRoom("Box");
    RMRoom* b = MakeRoom("Box");
    RMRoom* c = MakeRoom("Box");
    ConnectRoomPortals(a, 0, b, 1, true);
    ConnectRoomPortals(b, 0, c, 1, true);
    // The attached link is the room's own portal index plus one, so portal 1 is stored as 2 and 0
    // is left to mean no portal. The parent's portal on line with it is a plain index, here 0.
    EXPECT_EQ(b->GetAttachedLink(), 2);
    EXPECT_EQ(b->GetAttachedRoomId(), a->GetSpaceId());
    EXPECT_EQ(b->GetAttachedParentPortal(), 0);
    EXPECT_EQ(a->GetConnectedCount(), 1);
    EXPECT_EQ(b->GetConnectedCount(), 2);

    // Nothing asks before the update: the hanging room computes the one it
    // hangs on first.
    EXPECT_TRUE(c->UpdateIfStale());
    // Two joins of 10 each put c at y = 20. This can only come out right if b was placed within
    // the same call.
    ExpectVector(Translation(c->GetTransform().GetStartMatrix()), 0, 20, 0);
    m_pLevel->Update();
    ExpectVector(Translation(b->GetTransform().GetStartMatrix()), 0, 10, 0);
    // The Box reaches 5 to each side of its origin, so the lower y bound is 20 - 5 = 15.
    ExpectVector(c->GetBounds().Min, -5, 15, 0);
    // The content entity follows its room.
    ExpectVector(Translation(FirstEntity(c)->GetTransform().GetStartMatrix()), 1, 20, 3);

    a->SetOffsetPos(D3DXVECTOR3(50.0f, 0.0f, 0.0f));
    a->SetOffsetAngles(D3DXVECTOR3(0.0f, 0.0f, D3DX_PI));
    m_pLevel->Update();
    // Only a was changed, yet c has to move. The half turn takes c's old place (0, 20, 0) to (0,
    // -20, 0), and a's new position adds 50 in x.
    ExpectVector(Translation(c->GetTransform().GetStartMatrix()), 50, -20, 0);
    ExpectVector(Translation(FirstEntity(c)->GetTransform().GetStartMatrix()), 49, -20, 3);
    // The lamp's extents are half sizes: its centre (49, -20, 3) less 0.5 on each axis gives the
    // minimum.
    ExpectVector(FirstEntity(c)->GetBounds().Min, 48.5f, -20.5f, 2.5f);

    // The joins stay as they were after the updates re-detect neighbours.
    EXPECT_EQ(a->GetConnectedCount(), 1);
    EXPECT_EQ(b->GetConnectedCount(), 2);
    EXPECT_TRUE(a->IsPortalToChild(0));
    EXPECT_FALSE(a->IsJoinPortal(0));
    EXPECT_FALSE(b->IsJoinPortal(1)); // its own attach portal
    // Portal 2 is free here. It carries neither b's own attachment nor a child, and that is enough
    // for a true answer, so the result does not mean that a room is joined there.
    EXPECT_TRUE(b->IsJoinPortal(2));
    EXPECT_EQ(a->GetLinkedRoom(0), b);
    EXPECT_EQ(a->GetLinkedPortalType(0), b->GetPortalType(1));
    // A free portal has no portal opposite, so the type comes back as null.
    EXPECT_EQ(a->GetLinkedPortalType(2), nullptr);
    // The search returns b's own portal index, not the index on the other room: c hangs on portal
    // 0 and a is reached through portal 1.
    EXPECT_EQ(b->FindPortalToRoom(c), 0);
    EXPECT_EQ(b->FindPortalToRoom(a), 1);
}

TEST_F(RoomTest, ALongChainListedFromItsLeafIsPlacedWithoutRecursion)
{
    // Each room hangs on the next one made; the leaf comes first in the
    // tree, so its placement needs the whole chain before it.
    constexpr int kRooms = 20000;
    // Inside this test kRooms is the number of rooms and hides the definition text of the same
    // name.
    std::vector<RMRoom*> rooms(kRooms);
    // Counting down makes the last room of the chain first, which puts the leaf ahead of its
    // ancestors in the tree.
    for (int i = kRooms - 1; i >= 0; --i)
        rooms[i] = MakeRoom("Gap09");
    for (int i = 0; i + 1 < kRooms; ++i)
        ConnectRoomPortals(rooms[i], 0, rooms[i + 1], 1, true);
    // One call on the leaf has to place 20000 rooms, parents before children. A call nested once
    // per room could exhaust the stack at this depth.
    EXPECT_TRUE(rooms[kRooms - 1]->UpdateIfStale());
    // Single precision over 20000 steps: a relative tolerance.
    const float far = 10.9f * (kRooms - 1);
    // Doors stand 5.45 out on both sides, so a step is 10.9 and the leaf lies near 217989. The
    // tolerance of a thousandth is then about 218, while the second room is checked closely below.
    ExpectVector(Translation(rooms[kRooms - 1]->GetTransform().GetStartMatrix()), 0, far, 0, far * 1e-3f);
    ExpectVector(Translation(rooms[1]->GetTransform().GetStartMatrix()), 0, 10.9f, 0);
    // A false result means there was nothing left to do, so the root and the middle of the chain
    // were already placed by the call on the leaf.
    for (RMRoom* room : {rooms[0], rooms[kRooms / 2]})
        EXPECT_FALSE(room->UpdateIfStale()) << "placed once";
}

TEST_F(RoomTest, RoomsHangingOnEachOtherArePlacedOnceEach)
{
    RMRoom* a = MakeRoom("Box");
    RMRoom* b = MakeRoom("Box");
    // The ids are set directly, without portals, to form a ring in which no room is a root to
    // start from.
    a->SetAttachedRoomId(b->GetSpaceId());
    b->SetAttachedRoomId(a->GetSpaceId());
    a->SetOffsetPos(D3DXVECTOR3(5.0f, 0.0f, 0.0f));
    b->MarkStale();
    // Placing a leads to b, on which it hangs, and b leads back to a, so the walk has to end
    // there. The false result for b shows that it was placed in this same call.
    EXPECT_TRUE(a->UpdateIfStale());
    EXPECT_FALSE(b->UpdateIfStale());
    EXPECT_FALSE(a->UpdateIfStale());
}

TEST_F(RoomTest, DisconnectPortalKeepsAttachedRoomId)
{
    RMRoom* a = MakeRoom("Box");
    RMRoom* b = MakeRoom("Box");
    // The height of 7 has a use after the disconnection, when it is all that sets b apart from a.
    b->SetOffsetPos(D3DXVECTOR3(0.0f, 0.0f, 7.0f));
    ConnectRoomPortals(a, 2, b, 1, true);
    EXPECT_EQ(b->GetAttachedLink(), 2);
    a->DisconnectPortal(2);
    // Only the portal part of the attachment is cleared. The room id stays, so b still hangs on a,
    // and the link on both sides is freed.
    EXPECT_EQ(b->GetAttachedLink(), 0);
    EXPECT_EQ(b->GetAttachedRoomId(), a->GetSpaceId());
    EXPECT_EQ(a->GetConnectedCount(), 0);
    EXPECT_EQ(b->GetConnectedCount(), 0);
    EXPECT_TRUE(b->GetPortalLink(1).IsFree());
    a->SetOffsetPos(D3DXVECTOR3(30.0f, 0.0f, 0.0f));
    m_pLevel->Update();
    // Follows the room by its offsets alone.
    ExpectVector(Translation(b->GetTransform().GetStartMatrix()), 30, 0, 7);

    // Placed against a room without a portal only.
    RMRoom* c = MakeRoom("Box");
    // A leftover value is planted so that the 0 expected below proves the connection overwrites
    // it. Portal -1 plus one gives that 0.
    c->SetAttachedLink(3);
    ConnectRoomPortals(a, -1, c, -1, true);
    EXPECT_EQ(c->GetAttachedLink(), 0);
    EXPECT_EQ(c->GetAttachedRoomId(), a->GetSpaceId());
    // Without portals there is nothing to join, so a hanging room does not by itself raise the
    // connected count.
    EXPECT_EQ(a->GetConnectedCount(), 0);
}

TEST_F(RoomTest, RoomsWithinPointNineAreJoinedAtOnePointOneNot)
{
    struct Case
    {
        const char* type;
        float apart;
        bool joined;
    } cases[] = {{"Gap09", 10.9f, true}, {"Gap11", 11.1f, false}};
    // In both cases the doors meet exactly, as 2 x 5.45 = 10.9 and 2 x 5.55 = 11.1. What differs
    // is the gap between the bounds, 0.9 or 1.1, and that decides whether a join is made.
    for (const Case& c : cases)
    {
        RMRoom* a = MakeRoom(c.type);
        RMRoom* b = MakeRoom(c.type);
        // The index of the case gives a height of 0 or 100, which keeps the second pair away from
        // the first so that they cannot join each other.
        a->SetOffsetPos(D3DXVECTOR3(0.0f, 0.0f, 100.0f * (&c - cases)));
        b->SetOffsetPos(D3DXVECTOR3(0.0f, c.apart, 100.0f * (&c - cases)));
        m_pLevel->Update();
        EXPECT_NEAR(b->GetBounds().Min.y - a->GetBounds().Max.y, c.apart - 10.0f, 1e-4f);
        EXPECT_EQ(a->GetConnectedCount(), c.joined ? 1 : 0) << c.type;
        EXPECT_EQ(b->GetConnectedCount(), c.joined ? 1 : 0) << c.type;
        if (!c.joined)
            continue;
        // The join is recorded on both rooms, each naming the other's id and portal. Neither room
        // was attached to the other; the update made the join by itself.
        EXPECT_EQ(a->GetPortalLink(0).room, b->GetSpaceId());
        EXPECT_EQ(a->GetPortalLink(0).portal, 1);
        EXPECT_EQ(b->GetPortalLink(1).room, a->GetSpaceId());
        EXPECT_EQ(b->GetPortalLink(1).portal, 0);
        // Still one join each after another update.
        m_pLevel->Update();
        EXPECT_EQ(a->GetConnectedCount(), 1);
        EXPECT_EQ(b->GetConnectedCount(), 1);
        // Moved 0.2 along the door the side join goes at the next update.
        b->SetOffsetPos(D3DXVECTOR3(0.2f, c.apart, 0.0f));
        m_pLevel->Update();
        EXPECT_EQ(a->GetConnectedCount(), 0);
        EXPECT_EQ(b->GetConnectedCount(), 0);
        EXPECT_TRUE(a->GetPortalLink(0).IsFree());
    }
}

TEST_F(RoomTest, PickFreePortalDrawsTheSameSequenceAndEndsWhenNoneIsFree)
{
    RMRoom* a = MakeRoom("Box");
    RMRoom* b = MakeRoom("Box");
    // The join takes the middle index, so the free portals are 0 and 2 and a plain draw from a
    // range must sometimes be rejected.
    ConnectRoomPortals(a, 1, b, 0, false);
    g_pRMManager->m_Random.Seed(12345);
    std::vector<int> picks;
    for (int i = 0; i < 12; ++i)
        picks.push_back(a->PickFreePortal());
    // The sequence is pinned because seeded levels depend on it: a change in the number or range
    // of draws would alter what a seed produces.
    const std::vector<int> golden = {2, 2, 0, 0, 2, 0, 2, 0, 0, 0, 0, 2};
    EXPECT_EQ(picks, golden);
    // The draw is GetInt(0, count - 1), repeated while the portal is joined.
    Gimbrel::TRandom reference(12345);
    for (int expected : golden)
    {
        int drawn;
        // The upper bound of GetInt is included, so 0, 1 and 2 can come up, and a 1 is thrown away
        // at the cost of one more draw.
        do
            drawn = reference.GetInt(0, 2);
        while (drawn == 1);
        EXPECT_EQ(drawn, expected);
    }

    // Every link joined, whatever the connected count says: -1, no draw.
    ConnectRoomPortals(a, 0, MakeRoom("Box"), 1, false);
    ConnectRoomPortals(a, 2, MakeRoom("Box"), 1, false);
    // The count is made wrong on purpose. A pick that trusted it would go on drawing, since no
    // portal is left that could end the loop.
    a->SetConnectedCount(0);
    // The word is drawn from a copy, which leaves the manager's generator where it was. If the
    // pick draws nothing, the generator itself yields the same word next.
    const std::uint32_t before = Gimbrel::TRandom(g_pRMManager->m_Random).GetBits();
    EXPECT_EQ(a->PickFreePortal(), -1);
    EXPECT_EQ(g_pRMManager->m_Random.GetBits(), before);
    // The answer is 0 although portal 0 is joined, so a caller cannot take 0 as proof of a free
    // portal.
    EXPECT_EQ(a->GetLastFreePortal(), 0);
}

TEST_F(RoomTest, PortalQueries)
{
    RMRoom* a = MakeRoom("Box");
    a->SetOffsetAngles(D3DXVECTOR3(0.0f, 0.0f, D3DX_PI / 2));
    m_pLevel->Update();
    D3DXVECTOR3 v;
    a->GetPortalPosition(&v, 0);
    // The quarter turn takes the north door from (0, 5, 2) to (-5, 0, 2), and the east door's
    // direction from (1, 0, 0) to (0, 1, 0).
    ExpectVector(v, -5, 0, 2);
    a->GetPortalDirection(&v, 2);
    ExpectVector(v, 0, 1, 0);
    a->GetPortalUp(&v, 1);
    ExpectVector(v, 0, 0, 1);
    // After the turn door 0 faces -x, door 1 faces +x and door 2 faces +y. Their dot products with
    // the wanted direction are 1, -1 and 0.2, so door 0 wins.
    EXPECT_EQ(a->FindPortalFacing(D3DXVECTOR3(-1.0f, 0.2f, 0.0f)), 0);
    // Straight up is at right angles to all three doors, so none faces that way and the result is
    // -1.
    EXPECT_EQ(a->FindPortalFacing(D3DXVECTOR3(0.0f, 0.0f, 1.0f)), -1);
    EXPECT_EQ(a->GetLastFreePortal(), 2);
    RMRoom* b = MakeRoom("Box");
    ConnectRoomPortals(a, 2, b, 0, false);
    EXPECT_EQ(a->GetLastFreePortal(), 1);

    a->SetLinked(b, true);
    // Linking the same room twice keeps one entry, so a single removal is enough to end the link.
    a->SetLinked(b, true);
    EXPECT_EQ(a->GetLinkCount(), 1);
    EXPECT_TRUE(a->IsLinkedTo(b));
    EXPECT_EQ(a->GetLink(0), b);
    a->SetLinked(b, false);
    EXPECT_FALSE(a->IsLinkedTo(b));

    AOrientedBox bound;
    a->GetObstructionOrientedBounds(&bound);
    // The extent is half the size: the box runs from 0 to 4 in height, which gives 2.
    EXPECT_NEAR(bound.GetExtent(2), 2.0f, 1e-5f);
    RMOOBoxSet probe(&m_ManagerAllocator);
    // This box overlaps the room's corner at (5, 5) by 1 in x and y. The quarter turn maps the
    // square floor onto itself, so the overlap is the same as for an unturned room.
    probe.AddBox(ABoundingBox(D3DXVECTOR3(4.0f, 4.0f, 1.0f), D3DXVECTOR3(6.0f, 6.0f, 2.0f)));
    const RMTransform here;
    EXPECT_TRUE(a->Intersects(&probe, &here));
    RMOOBoxSet far(&m_ManagerAllocator);
    far.AddBox(ABoundingBox(D3DXVECTOR3(20.0f, 20.0f, 1.0f), D3DXVECTOR3(21.0f, 21.0f, 2.0f)));
    EXPECT_FALSE(a->Intersects(&far, &here));
}

std::uint32_t FirstEntityId(RMRoom* room) { return room->GetFirstChild()->GetSpaceId(); }

// Reads a room's element into the room.
bool ReadRoom(RMRoom* room, const std::string& text)
{
    Gimbrel::TXmlReader reader;
    // The length passed includes the terminating zero. NextNode then moves to the root element,
    // which has to be current when the room starts to read.
    if (!reader.Parse(text.c_str(), static_cast<std::int32_t>(text.size()) + 1) || !reader.NextNode())
        return false;
    return room->ReadXml(&reader);
}

std::string WriteRoom(RMRoom* room)
{
    Gimbrel::TXmlWriter writer("Space");
    room->WriteXml(writer.GetRoot());
    return writer.GetRoot().ToText();
}

TEST_F(RoomTest, LevelFileFormRoundTrip)
{
    RMRoom* a = MakeRoom("Box");
    RMRoom* b = MakeRoom("Box");
    // A room with default values leaves out offsets and absolute orientation, but still writes
    // IsMeld and an attached room id of 0.
    std::string plain = WriteRoom(a);
    EXPECT_EQ(plain.find("OffsetPos"), std::string::npos);
    EXPECT_EQ(plain.find("OffsetAngles"), std::string::npos);
    EXPECT_EQ(plain.find("AbsOrientation"), std::string::npos);
    EXPECT_NE(plain.find("IsMeld=\"false\""), std::string::npos);
    EXPECT_NE(plain.find("AttachedRoomId=\"0\""), std::string::npos);

    ConnectRoomPortals(a, 0, b, 1, true);
    b->SetOffsetPos(D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    b->SetOffsetAngles(D3DXVECTOR3(0.0f, 0.0f, 0.5f));
    b->SetAbsOrientation(true);
    b->SetLinked(a, true);
    const std::string written = WriteRoom(b);

    // A fresh room, as the level reader makes them.
    auto bareRoom = [this]() {
        // The room has neither type nor contents yet and is not initialised; its type is to come
        // from the text.
        return static_cast<RMRoom*>(m_pLevel->CreateSpace(RMRoom::StaticClassInfo(), nullptr, nullptr));
    };
    RMRoom* copy = bareRoom();
    std::string text = written;
    const std::string id = "SpaceId=\"" + std::to_string(b->GetSpaceId()) + "\"";
    // The text carries b's id and b is still in the level, so the copy's own id is put in. Had the
    // id not been found, replace would throw.
    text.replace(text.find(id), id.size(), "SpaceId=\"" + std::to_string(copy->GetSpaceId()) + "\"");
    ASSERT_TRUE(ReadRoom(copy, text)) << text;
    ExpectVector(copy->GetOffsetPos(), 1, 2, 3);
    ExpectVector(copy->GetOffsetAngles(), 0, 0, 0.5f);
    EXPECT_TRUE(copy->GetAbsOrientation());
    EXPECT_EQ(copy->GetAttachedLink(), 2);
    EXPECT_EQ(copy->GetAttachedRoomId(), a->GetSpaceId());
    EXPECT_EQ(copy->GetLinkCount(), 1);
    EXPECT_EQ(copy->GetConnectedCount(), 1);
    EXPECT_EQ(copy->GetPortalLink(1).room, a->GetSpaceId());
    EXPECT_EQ(copy->GetPortalLink(1).portal, 0);

    // Nine links keep eight; a portal index equal to the count is ignored;
    // a join with room 0 does not count as connected.
    copy = bareRoom();
    const std::string copyId = "SpaceId=\"" + std::to_string(copy->GetSpaceId()) + "\"";
    std::string many = "<Space " + copyId +
                       " Type=\"Box\" IsMeld=\"0\" AttachedLink=\"0\">";
    // The ids run from 100 to 108. With eight kept in order, index 7 holds 107 and the last one is
    // dropped.
    for (int i = 0; i < 9; ++i)
        many += "<Link Room=\"" + std::to_string(100 + i) + "\"/>";
    // A Box has portals 0 to 2, so index 3 is one too many.
    many += "<Portal Index=\"3\" Room=\"1\" Portal=\"0\"/><Portal Index=\"2\" Room=\"0\" Portal=\"0\"/>";
    many += "<Portal Index=\"0\" Room=\"1\" Portal=\"1\"/></Space>";
    ASSERT_TRUE(ReadRoom(copy, many));
    EXPECT_EQ(copy->GetLinkCount(), 8);
    EXPECT_EQ(copy->GetLinkId(7), 107u);
    EXPECT_EQ(copy->GetConnectedCount(), 1);
    // Attributes absent from the text fall back to defaults: no absolute orientation and zero
    // offsets.
    EXPECT_FALSE(copy->GetAbsOrientation());
    ExpectVector(copy->GetOffsetPos(), 0, 0, 0);

    LogCapture log;
    copy = bareRoom();
    const std::string freshId = "SpaceId=\"" + std::to_string(copy->GetSpaceId()) + "\"";
    EXPECT_FALSE(ReadRoom(copy, "<Space " + freshId + " IsMeld=\"0\" AttachedLink=\"0\"/>"));
    EXPECT_EQ(log.Count(2, "Room with missing type\n"), 1);
    // Lamp exists but is an entity type, so it fails like a missing type. The log count goes on
    // from the first failure, hence 2.
    EXPECT_FALSE(ReadRoom(copy, "<Space " + freshId + " Type=\"Lamp\" IsMeld=\"0\" AttachedLink=\"0\"/>"));
    EXPECT_EQ(log.Count(2, "Room with missing type\n"), 2);
}

TEST_F(RoomTest, ValidateLinksDropsMissingRoomsAndBadPortalIndices)
{
    RMRoom* a = MakeRoom("Box");
    RMRoom* b = MakeRoom("Box");
    // Of the three links one names no space, one is good and one names a lamp, which exists but is
    // no room. Of the three portals the second asks for portal 3 of a Box, which has 0 to 2, and
    // the third names no space.
    const std::string text = "<Space SpaceId=\"" + std::to_string(a->GetSpaceId()) +
                             "\" Type=\"Box\" IsMeld=\"0\" AttachedLink=\"0\">"
                             "<Link Room=\"999\"/><Link Room=\"" +
                             std::to_string(b->GetSpaceId()) + "\"/><Link Room=\"" +
                             std::to_string(FirstEntityId(b)) + "\"/>"
                             "<Portal Index=\"0\" Room=\"" +
                             std::to_string(b->GetSpaceId()) + "\" Portal=\"1\"/>"
                             "<Portal Index=\"1\" Room=\"" +
                             std::to_string(b->GetSpaceId()) + "\" Portal=\"3\"/>"
                             "<Portal Index=\"2\" Room=\"999\" Portal=\"0\"/></Space>";
    ASSERT_TRUE(ReadRoom(a, text));
    // Reading takes all three joins as given. Whether their rooms and portals exist is settled by
    // ValidateLinks, once the whole level can be searched.
    EXPECT_EQ(a->GetConnectedCount(), 3);
    LogCapture log;
    a->ValidateLinks();
    EXPECT_EQ(log.Count(1, "Room has invalid linked neighbour id 999\n"), 1);
    EXPECT_EQ(log.CountContaining(1, "Room has invalid linked neighbour id"), 2);
    // The good link was second and is now at index 0, so removal closes the gap and indices held
    // from before are no longer valid.
    ASSERT_EQ(a->GetLinkCount(), 1);
    EXPECT_EQ(a->GetLink(0), b);
    // This message names b although b exists, because here the portal index is what fails.
    EXPECT_EQ(log.Count(1, "Room has invalid joined neighbour id " + std::to_string(b->GetSpaceId()) + "\n"), 1);
    EXPECT_EQ(log.Count(1, "Room has invalid joined neighbour id 999\n"), 1);
    EXPECT_EQ(a->GetConnectedCount(), 1);
    EXPECT_FALSE(a->GetPortalLink(0).IsFree());
    EXPECT_TRUE(a->GetPortalLink(1).IsFree());
    EXPECT_EQ(a->GetPortalLink(1).portal, -1);
}

} // namespace
