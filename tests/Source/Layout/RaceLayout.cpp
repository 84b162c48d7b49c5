/*
 * Checks the fixed race layout, which hangs listed sections on one another, and the random one,
 * which draws its rooms from a seed. The fixture loads a shared set of definitions; a test then
 * generates a level by layout name and reads the root rooms, whose order follows that of the
 * sections. The tests look at parents, portals, joins, links and transforms, and at failed
 * generation and the XML round trip. A generated level belongs to the test, which must destroy it
 * while the fixture's allocator is alive.
 */
#include "Layout/RMRaceLayout.h"

#include "Gimbrel/XmlWriter.h"
#include "GrowthTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace LayoutTest;

namespace
{

// Tests find these layouts by name and their sections by position, so inserting a section shifts
// the indices the tests use. Parent and Link Room are section indices too. Link Type is a pair of
// bits: 1 lists the named room on the new one, 2 lists the new room on the named one, and 3 does
// both.
const char* kRaceLayouts = R"(<Definitions>
  <Layout Name="chain" Class="RMFixedRaceLayout">
    <Section Name="g_cross"/>
    <Section Name="g_straight"/>
    <Section Name="g_straight"/>
    <Section Name="g_straight" Parent="5"/>
    <Section Name="g_straight" Parent="0"/>
  </Layout>
  <Layout Name="loop" Class="RMFixedRaceLayout" GameTypes="race*">
    <Section Name="g_straight"><UserData Type="CheckPointOrder" Value="0"/></Section>
    <Section Name="g_right"/>
    <Section Name="g_right"/>
    <Section Name="g_straight"/>
    <Section Name="g_right"/>
    <Section Name="g_right"/>
  </Layout>
  <Layout Name="links" Class="RMFixedRaceLayout">
    <Section Name="g_straight"/>
    <Section Name="g_straight"/>
    <Section Name="g_straight">
      <Link Room="4" Type="3"/>
      <Link Room="0" Type="3"/>
      <Link Room="1" Type="1"/>
    </Section>
    <Section Name="g_straight">
      <Link Room="0" Type="2"/><Link Room="0" Type="2"/><Link Room="0" Type="2"/>
      <Link Room="0" Type="2"/><Link Room="0" Type="2"/><Link Room="0" Type="2"/>
      <Link Room="0" Type="2"/><Link Room="0" Type="2"/><Link Room="1" Type="2"/>
    </Section>
  </Layout>
  <Layout Name="rejoin" Class="RMFixedRaceLayout">
    <Section Name="g_straight"/>
    <Section Name="g_straight"/>
    <Section Name="g_straight" Parent="0" ParentPortal="1"/>
  </Layout>
  <Layout Name="melds" Class="RMFixedRaceLayout">
    <Section Name="g_straight"/>
    <Section Name="g_meld"/>
    <Section Name="g_meld" Angles="0 0 10"/>
    <Section Name="g_straight" Meld="true" Offset="0 2 0"/>
    <Section Name="g_straight" Meld="true"/>
  </Layout>
  <Layout Name="full_parent" Class="RMFixedRaceLayout">
    <Section Name="g_end"/>
    <Section Name="g_end"/>
    <Section Name="g_end"/>
  </Layout>
  <Layout Name="written" Class="RMFixedRaceLayout">
    <Section Name="g_straight" BlockSpawn="true">
      <UserData Type="CheckPointOrder" Value="4"/>
      <Contents><Content Type="prop" Name="extra" Pos="1 2 3"/></Contents>
    </Section>
    <Section Name="g_meld" Meld="true" Offset="1 0 0" Angles="0 0 5" Parent="0" OurPortal="1" ParentPortal="1">
      <Link Room="0" Type="3"/>
    </Section>
    <Section Name="missing_type"/>
    <Section/>
  </Layout>
  <Layout Name="random" Class="RMRandomRaceLayout" MinRooms="3" MaxRooms="30"
          RoomTypes="g_straight;g_left;g_right;g_ramp;g_meld;g_cross"/>
  <Layout Name="random_one" Class="RMRandomRaceLayout" MaxRooms="1" MinRooms="2" RoomTypes="g_straight"/>
  <Layout Name="random_one_min0" Class="RMRandomRaceLayout" MaxRooms="1" MinRooms="0" RoomTypes="g_straight"/>
  <Layout Name="random_none" Class="RMRandomRaceLayout" RoomTypes="missing_*"/>
</Definitions>
)";

class RaceLayoutTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // Capture starts before the definitions are read, because one test counts a message logged
        // during that read.
        m_Log = new LogCapture;
        ReadGrowthDefinitions(kRaceLayouts);
    }
    void TearDown() override
    {
        delete m_Log;
        ManagerTest::TearDown();
    }

    RMFixedRaceLayout* Fixed(const char* name)
    {
        // The cast is unchecked, so the name must belong to an RMFixedRaceLayout. A null result
        // stays null.
        return static_cast<RMFixedRaceLayout*>(g_pRMManager->FindLayout(name));
    }

    // Levels get an allocator apart from the manager's, so its live count shows whether a level
    // was fully released.
    CountingAllocator m_LevelAllocator;
    LogCapture* m_Log = nullptr;
};

} // namespace

TEST_F(RaceLayoutTest, DefaultsHangEachSectionOnTheLastFreePortalOfThePrevious)
{
    RMLevel* level = GenerateNamed("chain", 1, &m_LevelAllocator);
    ASSERT_NE(level, nullptr);
    const std::vector<RMRoom*> rooms = RootRooms(level);
    ASSERT_EQ(rooms.size(), 5u);
    // Section 1 on the cross's highest free portal (3), own portal 0.
    EXPECT_EQ(rooms[1]->GetAttachedLink(), 1);
    EXPECT_EQ(rooms[1]->GetAttachedParentPortal(), 3);
    EXPECT_EQ(rooms[2]->GetAttachedRoomId(), rooms[1]->GetSpaceId());
    // The straight's portal 0 went to its own parent, which leaves portal 1.
    EXPECT_EQ(rooms[2]->GetAttachedParentPortal(), 1);
    // Parent 5 on section 3 means the previous section; Parent 0 the first.
    EXPECT_EQ(rooms[3]->GetAttachedRoomId(), rooms[2]->GetSpaceId());
    EXPECT_EQ(rooms[4]->GetAttachedRoomId(), rooms[0]->GetSpaceId());
    // Portal 3 already carries section 1, so the highest free portal on the cross is now 2.
    EXPECT_EQ(rooms[4]->GetAttachedParentPortal(), 2);
    // The fixed race does not look at portal types: the straight hangs on
    // the cross's rail portal.
    ExpectJoinsAgree(level, false);
    ExpectNoOverlap(level);
    DestroyRMLevel(level);
}

TEST_F(RaceLayoutTest, ClosedLoopReproducesTheDesignedTrack)
{
    RMLevel* level = GenerateNamed("loop", 1, &m_LevelAllocator);
    ASSERT_NE(level, nullptr);
    const std::vector<RMRoom*> rooms = RootRooms(level);
    ASSERT_EQ(rooms.size(), 6u);
    // Room centres lie 40 apart. Four right turns bring the heading round by 360 degrees, and the
    // last room, at (0, -40), leads back up to the first at the origin.
    const float expected[6][2] = {{0, 0}, {0, 40}, {40, 40}, {40, 0}, {40, -40}, {0, -40}};
    // The tolerance leaves room for rounding, which builds up as each room is placed from the one
    // before.
    for (int i = 0; i < 6; ++i)
        ExpectVector(Translation(rooms[i]->GetTransform().GetStartMatrix()), expected[i][0], expected[i][1], 0.0f,
                     1e-3f);
    // The last exit met the first entry, and the update joined them.
    EXPECT_EQ(rooms[5]->GetPortalLink(1).room, rooms[0]->GetSpaceId());
    EXPECT_EQ(rooms[0]->GetPortalLink(0).room, rooms[5]->GetSpaceId());
    // A closed track leaves no portal open.
    for (RMRoom* room : rooms)
        EXPECT_EQ(room->GetConnectedCount(), room->GetPortalCount());
    ExpectJoinsAgree(level);
    ExpectNoOverlap(level);
    // Starting from -1 shows that the 0 was really read and is not just the initial value.
    int order = -1;
    EXPECT_TRUE(rooms[0]->GetUserData().GetInt(&order, "CheckPointOrder", false));
    EXPECT_EQ(order, 0);
    DestroyRMLevel(level);
}

TEST_F(RaceLayoutTest, SectionLinks)
{
    RMFixedRaceLayout* layout = Fixed("links");
    ASSERT_EQ(layout->GetSectionCount(), 4);
    // The definition lists nine links for this section, and a section keeps at most eight.
    EXPECT_EQ(layout->GetSection(3)->LinkCount, 8);
    RMLevel* level = GenerateNamed("links", 1, &m_LevelAllocator);
    ASSERT_NE(level, nullptr);
    const std::vector<RMRoom*> r = RootRooms(level);
    // Section 2: Room 4 is later and ignored; Room 0 with Type 3 both ways;
    // Room 1 with Type 1 only from the new room.
    EXPECT_EQ(r[2]->GetLinkCount(), 2);
    EXPECT_TRUE(r[2]->IsLinkedTo(r[0]));
    EXPECT_TRUE(r[2]->IsLinkedTo(r[1]));
    EXPECT_TRUE(r[0]->IsLinkedTo(r[2]));
    EXPECT_FALSE(r[1]->IsLinkedTo(r[2]));
    // Section 3: eight links kept (the ninth, to room 1, dropped); bit 1
    // lists the new room once on room 0.
    EXPECT_TRUE(r[0]->IsLinkedTo(r[3]));
    EXPECT_FALSE(r[1]->IsLinkedTo(r[3]));
    // Type 2 writes only to the named room's list, so the new room's own list stays empty.
    EXPECT_EQ(r[3]->GetLinkCount(), 0);
    DestroyRMLevel(level);
}

TEST_F(RaceLayoutTest, ParentPortalAlreadyJoinedIsJoinedAgain)
{
    RMLevel* level = nullptr;
    {
        // Generate without the final update so the raw joins are seen.
        RMLayoutInfo info(&m_LevelAllocator);
        info.AddLayout("rejoin", nullptr);
        // The level outlives info, which is destroyed at the closing brace, so the checks below
        // read only what the level itself holds.
        level = CreateRMLevel(&m_LevelAllocator);
        ASSERT_TRUE(GenerateFromLayoutInfo(level, info.GetRootEntry()));
    }
    const std::vector<RMRoom*> r = RootRooms(level);
    ASSERT_EQ(r.size(), 3u);
    // Section 2 names portal 1 of room 0, which section 1 already uses. The later join takes over
    // room 0's side, while room 1 still names room 0. The count rises with each join, so it reads
    // 2 for a single portal.
    EXPECT_EQ(r[0]->GetPortalLink(1).room, r[2]->GetSpaceId());
    EXPECT_EQ(r[1]->GetPortalLink(0).room, r[0]->GetSpaceId());
    EXPECT_EQ(r[0]->GetConnectedCount(), 2);
    DestroyRMLevel(level);
}

// A room becomes a meld when its type or its section asks for one and an offset or angle bends it.
// Either request without a bend gives a plain room with a transform that is not animated.
TEST_F(RaceLayoutTest, MeldFlagIsTheSectionsAfterInitialise)
{
    RMLevel* level = GenerateNamed("melds", 1, &m_LevelAllocator);
    ASSERT_NE(level, nullptr);
    const std::vector<RMRoom*> r = RootRooms(level);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_FALSE(r[1]->GetIsMeld()); // meld type, no offsets: a plain room
    EXPECT_FALSE(r[1]->GetTransform().IsAnimated());
    EXPECT_TRUE(r[2]->GetIsMeld()); // meld type bent by 10 degrees
    EXPECT_TRUE(r[2]->GetTransform().IsAnimated());
    EXPECT_TRUE(r[3]->GetIsMeld()); // plain type made a meld by the section
    EXPECT_FALSE(r[4]->GetIsMeld()); // section Meld without offsets
    DestroyRMLevel(level);
}

TEST_F(RaceLayoutTest, FailuresEndTheGeneration)
{
    // Section 1 takes up its only portal in joining section 0, so section 2 finds nothing free on
    // it and the whole generation fails.
    EXPECT_EQ(GenerateNamed("full_parent", 1, &m_LevelAllocator), nullptr);
    EXPECT_EQ(m_Log->Count(2, "Failed Race layout, cannot find free portal for section 1 to 2\n"), 1);
    EXPECT_EQ(GenerateNamed("random_none", 1, &m_LevelAllocator), nullptr);
    EXPECT_EQ(m_Log->Count(2, "Failed Race layout, no valid room types\n"), 1);
    // Both failures returned null, so the test has nothing to destroy; the generator must have
    // released the partly built levels itself.
    EXPECT_EQ(m_LevelAllocator.GetLiveCount(), 0);

    RMFixedRaceLayout empty(g_pRMManager->GetAllocator());
    RMLevel* level = CreateRMLevel(&m_LevelAllocator);
    RMLayoutContext context{level, nullptr, nullptr, 0};
    // A layout without sections fails as well. The level was created by hand here, so the test
    // destroys it even though generation failed.
    EXPECT_FALSE(empty.Generate(&context));
    DestroyRMLevel(level);
}

TEST_F(RaceLayoutTest, WrittenLayoutReadsBackTheSameSections)
{
    RMFixedRaceLayout* layout = Fixed("written");
    // Four sections are defined, but the one with an unknown room type and the one without a name
    // are dropped.
    ASSERT_EQ(layout->GetSectionCount(), 2);
    EXPECT_EQ(m_Log->CountContaining(3, "Failed to find room type 'missing_type'"), 1);

    Gimbrel::TXmlWriter writer("Layout");
    Gimbrel::TXmlElement element = writer.GetRoot();
    // A new name keeps the copy apart from the original, so both can be looked up and compared.
    element.SetString("Name", "written_again");
    element.SetString("Class", "RMFixedRaceLayout");
    ASSERT_TRUE(layout->WriteXml(element));
    const std::string text = element.ToText();
    // Defaults are left out of the text. Section 0 has no parent and a zero offset, while the
    // offset of section 1 starts with 1, so either match could only come from a default being
    // written.
    EXPECT_EQ(text.find("Parent=\"-1\""), std::string::npos);
    EXPECT_EQ(text.find("Offset=\"0"), std::string::npos);
    ASSERT_TRUE(ReadDefinitionText(text.c_str()));

    RMFixedRaceLayout* again = Fixed("written_again");
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetSectionCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const RMRaceSection* a = layout->GetSection(i);
        const RMRaceSection* b = again->GetSection(i);
        // Both layouts resolve the name through the same manager, so the pointers must be equal.
        EXPECT_EQ(a->pRoomType, b->pRoomType);
        ExpectVector(b->Offset, a->Offset.x, a->Offset.y, a->Offset.z);
        ExpectVector(b->Angles, a->Angles.x, a->Angles.y, a->Angles.z);
        EXPECT_EQ(b->Parent, a->Parent);
        EXPECT_EQ(b->OurPortal, a->OurPortal);
        EXPECT_EQ(b->ParentPortal, a->ParentPortal);
        EXPECT_EQ(b->Meld, a->Meld);
        EXPECT_EQ(b->BlockSpawn, a->BlockSpawn);
        EXPECT_EQ(b->LinkCount, a->LinkCount);
        EXPECT_EQ(b->UserData.GetEntryCount(), a->UserData.GetEntryCount());
        EXPECT_EQ(b->Contents.GetEntryCount(), a->Contents.GetEntryCount());
    }
    EXPECT_EQ(again->GetSection(1)->Links[0].flags, 3);
    EXPECT_EQ(again->GetSection(0)->Parent, -1);
    EXPECT_STREQ(again->GetSection(0)->UserData.GetStringOrEmpty("CheckPointOrder"), "4");
}

TEST_F(RaceLayoutTest, RandomRaceRoomCounts)
{
    // With at most 1 room a minimum of 2 can't be met, so generation fails; a minimum of 0 accepts
    // the single room.
    EXPECT_EQ(GenerateNamed("random_one", 1, &m_LevelAllocator), nullptr);
    RMLevel* level = GenerateNamed("random_one_min0", 1, &m_LevelAllocator);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(RootRooms(level).size(), 1u);
    DestroyRMLevel(level);
}

TEST_F(RaceLayoutTest, RandomRacesNeverOverlapAndStayChained)
{
    size_t longest = 0;
    for (std::int32_t seed = 1; seed <= 50; ++seed)
    {
        RMLevel* level = GenerateNamed("random", seed, &m_LevelAllocator);
        if (!level)
            continue; // fewer than MinRooms fitted
        const std::vector<RMRoom*> rooms = RootRooms(level);
        longest = std::max(longest, rooms.size());
        // The first room has no predecessor, so the chain is checked from the second on. Each room
        // must hang on the one just before it.
        for (size_t i = 1; i < rooms.size(); ++i)
        {
            ASSERT_EQ(rooms[i]->GetAttachedRoomId(), rooms[i - 1]->GetSpaceId()) << seed;
            EXPECT_GT(rooms[i]->GetAttachedLink(), 0);
        }
        ExpectJoinsAgree(level);
        ExpectNoOverlap(level);
        DestroyRMLevel(level);
    }
    // Failed seeds are skipped above, so without this the test would pass even if no race were
    // ever built.
    EXPECT_GE(longest, 10u);
}

TEST_F(RaceLayoutTest, SameSeedSameRaceAndGoldenDrawOrder)
{
    // Seed 11 must give the same race on every run and match the stored text. Adding, removing or
    // reordering a random draw can change the race and break that match.
    ExpectRepeatableAndGolden("random", 11, "random_race_11.txt", &m_LevelAllocator);
}
