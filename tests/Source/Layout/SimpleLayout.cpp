/*
 * Grows levels from named simple layouts and checks how many rooms result, how they hang together
 * and how many random draws growth uses. SetUp reads the layouts; GenerateNamed then builds a
 * level from a layout name and a seed, and returns null when the layout fails. A returned level
 * belongs to the test, which must destroy it before the allocator's live count can reach zero.
 */
#include "Layout/RMSimpleLayout.h"

#include "GrowthTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace LayoutTest;

namespace
{

const char* kSimpleLayouts = R"(<Definitions>
  <Layout Name="grow" Class="RMSimpleLayout" MinRooms="6" MaxRooms="14" RoomTypes="g_*"/>
  <Layout Name="one" Class="RMSimpleLayout" NumRooms="1"/>
  <Layout Name="one_min2" Class="RMSimpleLayout" MaxRooms="1" MinRooms="2"/>
  <Layout Name="nothing" Class="RMSimpleLayout" RoomTypes="missing_*"/>
  <Layout Name="ends" Class="RMSimpleLayout" RoomTypes="g_end"/>
  <Layout Name="ends_min2" Class="RMSimpleLayout" RoomTypes="g_end" MinRooms="2"/>
  <Layout Name="ends_max2" Class="RMSimpleLayout" RoomTypes="g_end" NumRooms="2"/>
  <SimpleLayout Name="counts" NumRooms="8" MaxRooms="10"/>
  <Layout Name="with_child" Class="RMSimpleLayout" NumRooms="4" RoomTypes="g_straight">
    <Layout Class="RMEntityLayout"><Node Entity="prop" Position="0 0 1"/></Layout>
  </Layout>
</Definitions>
)";

class SimpleLayoutTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // Needs the manager that ManagerTest::SetUp prepares, as the layouts are read into it.
        ReadGrowthDefinitions(kSimpleLayouts);
    }

    // The cast is unchecked, so ask only for names whose layout is an RMSimpleLayout.
    RMSimpleLayout* Layout(const char* name)
    {
        return static_cast<RMSimpleLayout*>(g_pRMManager->FindLayout(name));
    }

    CountingAllocator m_LevelAllocator;
};

} // namespace

TEST_F(SimpleLayoutTest, RoomCountAttributes)
{
    struct Case
    {
        const char* layout;
        int minRooms;
        int maxRooms;
    };
    // NumRooms sets both limits, so 'one' gives 1 and 1. In 'counts', NumRooms 8 with MaxRooms 10
    // gives 8 and 10: the separate attribute decides its own limit.
    const Case cases[] = {{"default", 5, 20}, {"grow", 6, 14}, {"one", 1, 1}, {"counts", 8, 10}};
    for (const Case& c : cases)
    {
        RMSimpleLayout* layout = Layout(c.layout);
        ASSERT_NE(layout, nullptr) << c.layout;
        EXPECT_EQ(layout->GetMinRooms(), c.minRooms) << c.layout;
        EXPECT_EQ(layout->GetMaxRooms(), c.maxRooms) << c.layout;
    }
    // Counts the one pattern g_*, not the room types that match it.
    EXPECT_EQ(Layout("grow")->GetRoomTypes().GetCount(), 1);
}

TEST_F(SimpleLayoutTest, MaxRoomsOnePlacesOnlyTheFirstRoom)
{
    // Growth may place one room but two are required, so the layout fails.
    EXPECT_EQ(GenerateNamed("one_min2", 3, &m_LevelAllocator), nullptr);
    RMLevel* level = GenerateNamed("one", 3, &m_LevelAllocator);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(RootRooms(level).size(), 1u);
    DestroyRMLevel(level);
    EXPECT_EQ(m_LevelAllocator.GetLiveCount(), 0);
}

TEST_F(SimpleLayoutTest, NoValidRoomTypesFailsWithoutRooms)
{
    LogCapture log;
    EXPECT_EQ(GenerateNamed("nothing", 1, &m_LevelAllocator), nullptr);
    EXPECT_EQ(log.Count(2, "Failed simple layout, no valid room types\n"), 1);
    // No pointer came back to destroy, so the failed generation must have released its level
    // itself.
    EXPECT_EQ(m_LevelAllocator.GetLiveCount(), 0);
}

TEST_F(SimpleLayoutTest, StopsAfterFiveHundredFailedAttempts)
{
    // Two end pieces fill each other's only portal; every later attempt
    // fails, so growth stops with two rooms.
    EXPECT_EQ(GenerateNamed("ends", 5, &m_LevelAllocator), nullptr);
    // 'ends' keeps the default minimum, which two rooms do not reach; with the minimum lowered to
    // 2 the same seed succeeds.
    RMLevel* level = GenerateNamed("ends_min2", 5, &m_LevelAllocator);
    ASSERT_NE(level, nullptr);
    const std::vector<RMRoom*> rooms = RootRooms(level);
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[1]->GetAttachedRoomId(), rooms[0]->GetSpaceId());
    // Root, two rooms and the spare room's id (the spare is destroyed).
    EXPECT_EQ(level->GetNextSpaceId(), 5);
    EXPECT_EQ(level->GetSpaceIdCount(), 3);

    // A copy of the generator's state, taken before the second generation moves it on.
    Gimbrel::TRandom afterGrowth = g_pRMManager->m_Random;
    DestroyRMLevel(level);

    // The same growth stopped by MaxRooms at the first attempt after it,
    // plus one room pick (three draws: both rooms and the spare) for each of
    // the 500 failed attempts, leaves the generator where it was.
    level = GenerateNamed("ends_max2", 5, &m_LevelAllocator);
    ASSERT_NE(level, nullptr);
    Gimbrel::TRandom replay = g_pRMManager->m_Random;
    // Only the number of draws matters, 1500 in all; the values are thrown away.
    for (int i = 0; i < 500 * 3; ++i)
        replay.GetFloat();
    EXPECT_EQ(replay.GetBits(), afterGrowth.GetBits());
    DestroyRMLevel(level);
}

TEST_F(SimpleLayoutTest, GrownRoomsHangOnFreePortalsOfTheSamePortalIndex)
{
    for (std::int32_t seed = 1; seed <= 10; ++seed)
    {
        RMLevel* level = GenerateNamed("grow", seed, &m_LevelAllocator);
        ASSERT_NE(level, nullptr) << seed;
        const std::vector<RMRoom*> rooms = RootRooms(level);
        EXPECT_GE(rooms.size(), 6u);
        EXPECT_LE(rooms.size(), 14u);
        // Starts at 1, since the first room has no earlier room to hang on.
        for (size_t i = 1; i < rooms.size(); ++i)
        {
            EXPECT_GT(rooms[i]->GetAttachedLink(), 0);
            RMSpace* parent = level->FindSpace(rooms[i]->GetAttachedRoomId());
            ASSERT_NE(parent, nullptr);
            // Ids rise in order of creation, so a parent with the smaller id was there before the
            // room grown from it.
            EXPECT_LT(parent->GetSpaceId(), rooms[i]->GetSpaceId());
        }
        // The simple layout joins portals whatever their types.
        ExpectJoinsAgree(level, false);
        DestroyRMLevel(level);
    }
}

TEST_F(SimpleLayoutTest, ChildLayoutsRunUnderEveryAddedRoomButNotTheFirst)
{
    RMLevel* level = GenerateNamed("with_child", 2, &m_LevelAllocator);
    ASSERT_NE(level, nullptr);
    const std::vector<RMRoom*> rooms = RootRooms(level);
    // NumRooms 4 is both minimum and maximum, so the count is exact.
    ASSERT_EQ(rooms.size(), 4u);
    // Every room has its model content; added rooms also the prop.
    EXPECT_EQ(rooms[0]->GetChildCount(), 1);
    for (size_t i = 1; i < rooms.size(); ++i)
        EXPECT_EQ(rooms[i]->GetChildCount(), 2);
    DestroyRMLevel(level);
}

TEST_F(SimpleLayoutTest, SameSeedSameLevelAndGoldenDrawOrder)
{
    // Besides repeating with one seed, the level must match the stored text, so a change in the
    // order of draws can fail here even while two runs agree.
    ExpectRepeatableAndGolden("grow", 77, "simple_grow_77.txt", &m_LevelAllocator);
}
