/*
 * Reads small XML room definitions and checks the room types that come out: boxes, portals,
 * contents, meld settings and the random portal pick. Each test feeds text to ReadDefinitionText,
 * looks the type up in the manager by name with FindRoomType and inspects it. Where messages
 * matter, a LogCapture is opened ahead of the read so that it sees the lines logged during
 * parsing. A faulty box or portal is expected to be dropped on its own, with the room type still
 * defined.
 */
#include "Layout/RMRoomType.h"
#include "LayoutTestSupport.h"
#include "RoomTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using LayoutTest::ExpectVector;
using LayoutTest::FindRoomType;
using LayoutTest::LogCapture;
using LayoutTest::ManagerTest;
using LayoutTest::ReadDefinitionText;

class RoomTypeTest : public ManagerTest
{
};

TEST_F(RoomTypeTest, ReadsBoxesPortalsContentsAndMeld)
{
    LogCapture log;
    ASSERT_TRUE(ReadDefinitionText(R"(<Root>
  <EntityType Name="Lamp"/>
  <RoomType Name="Hall" UserType="hall_unit">
    <Chance Value="3"/>
    <UserData Type="Sky" Value="night"/>
    <Obstruction Type="aabox" Min="-5 -5 0" Max="5 5 4"/>
    <Obstruction Type="AABox" Centre="0 10 2" Extents="1 1 2"/>
    <Obstruction Type="AABox" Min="1 1 1"/>
    <Obstruction Type="Sphere" Min="0 0 0" Max="1 1 1"/>
    <Obstruction Min="0 0 0" Max="1 1 1"/>
    <Region Type="AABox" Min="-4 -4 0" Max="4 4 1"/>
    <Portal Pos="0 5 2" Dir="0 2 0" Type="door"/>
    <Portal Pos="0 -5 2" Dir="0 -1 0"/>
    <Portal Pos="0 50 2" Dir="1 0 0" Type="door"/>
    <Contents><Content Type="Lamp" Pos="1 2 3"/></Contents>
  </RoomType>
</Root>)"));
    RMRoomType* hall = FindRoomType("Hall");
    ASSERT_NE(hall, nullptr);
    EXPECT_STREQ(hall->GetUserType(), "hall_unit");
    EXPECT_FLOAT_EQ(hall->GetChance(), 3.0f);
    EXPECT_STREQ(hall->GetUserData().GetString("Sky"), "night");
    // Five Obstruction elements leave two boxes. 'aabox' and 'AABox' both match, and a box may be
    // given as Min and Max or as Centre and Extents; the one with Min alone, the Sphere and the
    // untyped one are dropped.
    ASSERT_EQ(hall->GetObstruction().GetCount(), 2);
    ExpectVector(hall->GetObstruction().GetBox(1).Centre, 0, 10, 2);
    EXPECT_FLOAT_EQ(hall->GetObstruction().GetBox(1).GetExtent(2), 2.0f);
    EXPECT_EQ(hall->GetRegion().GetCount(), 1);
    EXPECT_EQ(log.CountContaining(3, "Obstruction has unknown type field 'Sphere'"), 1);
    EXPECT_EQ(log.CountContaining(3, "Obstruction has missing type field"), 1);

    // The portal at y 50 lies far beyond the boxes, which end near y 11, yet it is kept: being out
    // of bounds costs a message, not the portal.
    ASSERT_EQ(hall->GetPortalCount(), 3);
    // Dir 0 2 0 comes back with length 1. The element gives no up or width, so the defaults show.
    ExpectVector(hall->GetPortal(0).GetDirection(), 0, 1, 0);
    ExpectVector(hall->GetPortal(0).GetUp(), 0, 0, 1);
    EXPECT_FLOAT_EQ(hall->GetPortal(0).GetHalfWidth(), 10.0f);
    // EXPECT_EQ compares the two names as pointers, so portals of one type must share a single
    // string.
    EXPECT_EQ(hall->GetPortal(0).GetType(), hall->GetPortal(2).GetType());
    EXPECT_STREQ(hall->GetPortal(1).GetType(), "default");
    EXPECT_EQ(log.Count(2, "Portal missing type, using default\n"), 1);
    EXPECT_EQ(log.Count(2, "Portal (0.00,50.00,2.00) outside room Hall bounds\n"), 1);
    EXPECT_TRUE(hall->HasPortalType(g_pRMPortalTypeManager->FindOrAddType("door")));
    EXPECT_FALSE(hall->HasPortalType(g_pRMPortalTypeManager->FindOrAddType("hatch")));

    ASSERT_EQ(hall->GetContents().GetEntryCount(), 1);
    EXPECT_FALSE(hall->IsMeld());
}

TEST_F(RoomTypeTest, PortalValidation)
{
    // Each case is the attribute text of one portal. A Dir along z clashes with the default up, so
    // it needs an Up of its own. Up 0.1 0 1 against Dir 1 0 0 has a dot product of 0.1, too far
    // from perpendicular. Dir 0.1 0.2 0, with length 0.22, is refused as too short, while 0 2 0 is
    // scaled to 1.
    struct Case
    {
        const char* attributes;
        bool added;
        const char* message; // contained in a warning or error line, or null
    } cases[] = {
        {R"(Pos="0 0 0" Dir="0 0 1")", false, "Portal dir vertical, and no local up specified"},
        {R"(Pos="0 0 0" Dir="0 0 1" Up="1 0 0")", true, nullptr},
        {R"(Pos="0 0 0" Dir="1 0 0" Up="0.1 0 1")", false, "Portal up and dir fields aren't perpendicular"},
        {R"(Pos="0 0 0" Dir="1 0 0" Up="0 0.2 0.2")", false, "Invalid portal up field"},
        {R"(Pos="0 0 0" Dir="0.1 0.2 0")", false, "Invalid portal dir field"},
        {R"(Dir="1 0 0")", false, "Missing portal fields"},
        {R"(Pos="0 0 0")", false, "Missing portal fields"},
        {R"(Pos="0 0 0" Dir="0 2 0")", true, nullptr},
        {R"(Pos="0 0 0" Dir="1 0 0.5")", true, nullptr},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        LogCapture log;
        // T0, T1 and so on: types stay in the manager through the loop, so a repeated name could
        // find the type of an earlier case.
        const std::string name = "T" + std::to_string(index++);
        const std::string text = "<Root><RoomType Name=\"" + name +
                                 "\"><Obstruction Type=\"AABox\" Min=\"-1 -1 -1\" Max=\"1 1 1\"/><Portal " +
                                 c.attributes + " Type=\"door\"/></RoomType></Root>";
        ReadDefinitionText(text.c_str());
        RMRoomType* type = FindRoomType(name.c_str());
        ASSERT_NE(type, nullptr) << c.attributes;
        EXPECT_EQ(type->GetPortalCount(), c.added ? 1 : 0) << c.attributes;
        if (c.message)
        {
            EXPECT_EQ(log.CountContaining(0, c.message), 1) << c.attributes;
        }
        if (c.added)
        {
            const RMPortalSection& portal = type->GetPortal(0);
            EXPECT_NEAR(D3DXVec3Length(&portal.GetDirection()), 1.0f, 1e-5f);
            EXPECT_NEAR(D3DXVec3Length(&portal.GetUp()), 1.0f, 1e-5f);
            // The last case has Dir 1 0 0.5 and no Up. The default 0 0 1 would give a dot product
            // of 0.45 with the normalised Dir, so up has to be adjusted until the two are
            // perpendicular.
            EXPECT_NEAR(D3DXVec3Dot(&portal.GetUp(), &portal.GetDirection()), 0.0f, 1e-5f);
        }
    }
}

TEST_F(RoomTypeTest, PortalsBeyondFiftyAreDropped)
{
    std::string text = "<Root><RoomType Name=\"Many\"><Obstruction Type=\"AABox\" Min=\"-1 -1 -1\" Max=\"1 1 1\"/>";
    // These 52 portals are identical, but repeats are not merged: 50 are kept and the other two
    // log one message each.
    for (int i = 0; i < 52; ++i)
        text += "<Portal Pos=\"0 0 0\" Dir=\"1 0 0\" Type=\"door\"/>";
    text += "</RoomType></Root>";
    LogCapture log;
    ReadDefinitionText(text.c_str());
    ASSERT_NE(FindRoomType("Many"), nullptr);
    EXPECT_EQ(FindRoomType("Many")->GetPortalCount(), kRMMaxRoomPortals);
    EXPECT_EQ(log.CountContaining(2, "portals, portal dropped"), 2);
}

TEST_F(RoomTypeTest, MeldElementAndTooFewPortals)
{
    LogCapture log;
    ReadDefinitionText(R"(<Root>
  <RoomType Name="Dist"><Meld Axis="0 1 0" Dist="4"/>
    <Portal Pos="0 0 0" Dir="0 -1 0"/><Portal Pos="0 10 0" Dir="0 1 0"/></RoomType>
  <RoomType Name="Dist1Only"><Meld Axis="0 1 0" Dist1="4"/>
    <Portal Pos="0 0 0" Dir="0 -1 0"/><Portal Pos="0 10 0" Dir="0 1 0"/></RoomType>
  <RoomType Name="Both" Meld="false"><Meld Axis="0 1 0" Dist1="1" Dist2="3"/>
    <Portal Pos="0 0 0" Dir="0 -1 0"/><Portal Pos="0 10 0" Dir="0 1 0"/></RoomType>
  <RoomType Name="Single" Meld="true"><Portal Pos="0 0 0" Dir="0 -1 0"/></RoomType>
</Root>)");
    ASSERT_NE(FindRoomType("Dist"), nullptr);
    EXPECT_TRUE(FindRoomType("Dist")->IsMeld());
    // Dist alone stands for a first distance of 0 and a second of 4.
    EXPECT_FLOAT_EQ(FindRoomType("Dist")->GetMeldDistance1(), 0.0f);
    EXPECT_FLOAT_EQ(FindRoomType("Dist")->GetMeldDistance2(), 4.0f);
    // Dist1 without Dist2 does not make a meld, though the axis and both portals are there.
    EXPECT_FALSE(FindRoomType("Dist1Only")->IsMeld());
    // The Meld element outweighs the Meld attribute of false on the same room type.
    EXPECT_TRUE(FindRoomType("Both")->IsMeld());
    EXPECT_FLOAT_EQ(FindRoomType("Both")->GetMeldDistance1(), 1.0f);
    // Both meld ends would lie on one portal.
    EXPECT_FALSE(FindRoomType("Single")->IsMeld());
    EXPECT_EQ(log.Count(2, "Meld room type 'Single' has fewer than two portals, not a meld\n"), 1);
}

TEST_F(RoomTypeTest, MeldEndsAndTangentLength)
{
    ReadDefinitionText(R"(<Root>
  <RoomType Name="Straight"><Portal Pos="0 0 0" Dir="0 -1 0"/><Portal Pos="0 10 0" Dir="0 1 0"/></RoomType>
  <RoomType Name="Bend"><Portal Pos="0 0 0" Dir="0 -1 0"/><Portal Pos="0 10 0" Dir="1 0 0"/>
    <Portal Pos="3 4 0" Dir="1 0 0"/></RoomType>
</Root>)");
    RMMeldEnd a, b;
    // With -1 for both, a is portal 0 and b the last one. Both directions run through the room
    // from a to b, so portal a's outward 0 -1 0 is reversed. On a straight path their length is
    // the distance between the portals, here 10.
    FindRoomType("Straight")->GetMeldEnds(&a, &b, -1, -1);
    ExpectVector(a.direction, 0, 10, 0);
    ExpectVector(b.direction, 0, 10, 0);
    ExpectVector(b.position, 0, 10, 0);
    // A right-angle turn over the same distance of 10 lengthens both tangents to 17.1.
    FindRoomType("Bend")->GetMeldEnds(&a, &b, 0, 1);
    ExpectVector(a.direction, 0, 17.1f, 0);
    ExpectVector(b.direction, 17.1f, 0, 0);
    // Portal b -1 is the last portal, or portal 0 when a is the last.
    FindRoomType("Bend")->GetMeldEnds(&a, &b, -1, -1);
    ExpectVector(b.position, 3, 4, 0);
    FindRoomType("Bend")->GetMeldEnds(&a, &b, 2, -1);
    ExpectVector(b.position, 0, 0, 0);
}

TEST_F(RoomTypeTest, PickRandomPortalDrawsFromTheManager)
{
    ReadDefinitionText(R"(<Root><RoomType Name="Four">
  <Portal Pos="0 0 0" Dir="1 0 0"/><Portal Pos="0 0 0" Dir="-1 0 0"/>
  <Portal Pos="0 0 0" Dir="0 1 0"/><Portal Pos="0 0 0" Dir="0 -1 0"/></RoomType></Root>)");
    g_pRMManager->m_Random.Seed(7);
    Gimbrel::TRandom reference(7);
    // Each pick must cost one integer draw over the inclusive range 0 to 3. An extra draw, or
    // another generator, would put the two sequences out of step.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(FindRoomType("Four")->PickRandomPortal(), reference.GetInt(0, 3));
}

} // namespace
