// Computer "porsche"s on the shipped levels, headless with real ODE, under
// the lap referee: a medium driver laps the race in order without giving up
// or leaving the track, most of a field of eight lap, and on the arena a
// wandering driver moves on through linked rooms.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Helpers.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/WinMain.h"
#include "Rules/GameRulesManager.h"
#include "Support/HeadlessGame.h"
#include "Unit/UnitAI.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"
#include "tools/worldrun/LapReferee.h"

namespace
{

const float kStep = kFixedStep;

class DriverLap : public ::testing::Test
{
protected:
    ~DriverLap() override
    {
        if (g_pServerWorldMapManager)
            g_pServerWorldMapManager->Unload();
    }

    // The level, the obstruction boxes of its rooms, and a computer player
    // of each profile.
    AMapArea* Load(const char* level, const std::vector<int>& profiles)
    {
        g_pServerWorldMapManager->CreateMapArea();
        RMLevel* layout = LoadRMLevel("levels", (std::string(level) + ".rlvl").c_str(), Gimbrel::GetAllocator(13));
        EXPECT_NE(layout, nullptr) << level;
        if (!layout)
            return nullptr;
        for (RMSpace* child = layout->GetRoot()->GetFirstChild(); child; child = layout->GetRoot()->GetNextChild(child))
            if (child->IsKindOf<RMRoom>())
            {
                AOrientedBox box;
                static_cast<RMRoom*>(child)->GetObstructionOrientedBounds(&box);
                m_Obstruction.push_back(box);
            }
        EXPECT_TRUE(g_pServerWorldMapManager->LoadFromRMLevel(layout)) << level;
        g_pRMManager->DestroyLevel(layout);
        for (const int profile : profiles)
            EXPECT_TRUE(m_Players.AddAIPlayer(profile));
        return g_pServerWorldMapManager->GetMapArea();
    }
    bool OnTrack(const D3DXVECTOR3& position) const
    {
        for (const AOrientedBox& box : m_Obstruction)
            if (PointInOrientedBox(position, box))
                return true;
        return false;
    }

    TestSupport::HeadlessGame m_Game;
    AServerPlayerManager m_Players;
    AServerGameRulesManager m_Rules;
    std::vector<AOrientedBox> m_Obstruction;
};

// Checkpoints 1, 2, .., 0: one lap.
std::vector<int> LapOrder(int checkpoints)
{
    std::vector<int> order;
    for (int k = 1; k < checkpoints; ++k)
        order.push_back(k);
    order.push_back(0);
    return order;
}

TEST_F(DriverLap, AMediumDriverLapsTheRaceInOrderOnTheTrack)
{
    AMapArea* area = Load("map_race01", {FindProfileOfDifficulty(1, 0)});
    ASSERT_NE(area, nullptr);
    const AMapRoomGraph& graph = *area->GetRoomGraph();
    ASSERT_GT(graph.GetCheckpointCount(), 1);
    ALapReferee referee(*area);
    ASSERT_TRUE(referee.Start()) << referee.GetError();
    ASVUnitControllable* vehicle = referee.GetVehicle(0);
    ASSERT_NE(vehicle, nullptr);
    ASSERT_NE(vehicle->GetAI(), nullptr);
    const D3DXVECTOR3 spawn = graph.GetCheckpointRoom(0)->GetSpawnPoint(0).m_Position;
    EXPECT_NEAR(vehicle->GetPosition()->Centre.x, spawn.x, 0.01f) << "at the start room's spawn point 0";
    EXPECT_NEAR(vehicle->GetPosition()->Centre.y, spawn.y, 0.01f) << "at the start room's spawn point 0";
    // Counted from the landing: the vehicle drops from above the box.
    int offTrack = 0;
    bool landed = false;
    while (referee.GetTime() < 90.0f && referee.GetDriver(0).m_Laps == 0)
    {
        ALapReferee::StepWorld(kStep);
        referee.Update(kStep);
        ASVUnitControllable* now = referee.GetVehicle(0);
        landed = landed || (now && now->IsSettledOnGround());
        if (now && landed)
            offTrack += OnTrack(now->GetPosition()->Centre) ? 0 : 1;
    }
    const ALapReferee::ADriver& driver = referee.GetDriver(0);
    std::printf("lap time %.1f s, rooms entered %zu\n", driver.m_FirstLapTime, driver.m_Rooms.size());
    EXPECT_EQ(driver.m_Laps, 1) << "within 90 s";
    EXPECT_EQ(driver.m_Passed, LapOrder(graph.GetCheckpointCount()));
    EXPECT_EQ(driver.m_GiveUps, 0);
    EXPECT_EQ(offTrack, 0) << "steps outside every room's obstruction box";
}

TEST_F(DriverLap, MostOfAFieldOfEightLapAndGiveUpsArePutBack)
{
    std::vector<int> profiles;
    for (int i = 0; i < 8; ++i)
        profiles.push_back(FindProfileOfDifficulty(i % 4, i / 4));
    AMapArea* area = Load("map_race01", profiles);
    ASSERT_NE(area, nullptr);
    const int checkpoints = area->GetRoomGraph()->GetCheckpointCount();
    ALapReferee referee(*area);
    int putBack = 0;
    referee.SetListener([&putBack](const ALapReferee::AEvent& event) {
        putBack += event.m_Kind == ALapReferee::EVENT_PUT_BACK ? 1 : 0;
    });
    ASSERT_TRUE(referee.Start()) << referee.GetError();
    ASSERT_EQ(referee.GetDriverCount(), 8);
    while (referee.GetTime() < 150.0f)
    {
        ALapReferee::StepWorld(kStep);
        referee.Update(kStep);
    }
    int lapped = 0, giveUps = 0;
    for (int i = 0; i < referee.GetDriverCount(); ++i)
    {
        const ALapReferee::ADriver& driver = referee.GetDriver(i);
        std::printf("driver %d profile %d: laps %d, first lap %.1f s, give-ups %d\n", i, profiles[std::size_t(i)],
                    driver.m_Laps, driver.m_FirstLapTime, driver.m_GiveUps);
        lapped += driver.m_Laps > 0 ? 1 : 0;
        giveUps += driver.m_GiveUps;
        // Whatever happened on the way, checkpoints came in the track's order.
        for (std::size_t p = 0; p < driver.m_Passed.size(); ++p)
            EXPECT_EQ(driver.m_Passed[p], int((p + 1) % std::size_t(checkpoints))) << "driver " << i;
        EXPECT_NE(referee.GetVehicle(i), nullptr) << "every give-up is put back";
    }
    EXPECT_GE(lapped, 6);
    EXPECT_EQ(putBack, giveUps);
}

TEST_F(DriverLap, OnTheArenaADriverWandersThroughLinkedRooms)
{
    AMapArea* area = Load("map_arena01", {FindProfileOfDifficulty(2, 0)});
    ASSERT_NE(area, nullptr);
    ALapReferee referee(*area);
    referee.SetRaceFlag(false);
    ASSERT_TRUE(referee.Start()) << referee.GetError();
    int unlinked = 0;
    while (referee.GetTime() < 60.0f)
    {
        ALapReferee::StepWorld(kStep);
        referee.Update(kStep);
        ASVUnitControllable* vehicle = referee.GetVehicle(0);
        AUnitJeepAI* ai = vehicle ? static_cast<AUnitJeepAI*>(vehicle->GetAI()) : nullptr;
        if (!ai)
            continue;
        const AUnitAINodeHelper& helper = ai->GetNodeHelper();
        if (helper.GetCurrentRoom() && !helper.GetCurrentRoom()->IsLinkedTo(helper.GetNextRoom()))
            ++unlinked;
    }
    const std::vector<int>& rooms = referee.GetDriver(0).m_Rooms;
    const std::set<int> visited(rooms.begin(), rooms.end());
    std::printf("rooms entered %zu, distinct %zu\n", rooms.size(), visited.size());
    EXPECT_GE(visited.size(), 3u);
    EXPECT_EQ(unlinked, 0) << "steps whose next room is not linked from the current one";
}

} // namespace
