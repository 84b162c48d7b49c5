// Computer "porsche"s on the shipped levels, headless with real ODE, under
// the real rules run by the server rules manager: a medium driver alone wins
// a one-lap race in checkpoint order without leaving the track, most of a
// field of eight lap the endless race and every give-up gets a new vehicle,
// and on the arena, alone in a last-man game, a driver moves on through
// linked rooms.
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
#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/WinMain.h"
#include "Rules/GameRules.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/RaceGameRules.h"
#include "Rules/RulesWorld.h"
#include "Support/HeadlessGame.h"
#include "Support/RulesFrame.h"
#include "Unit/UnitAI.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

namespace
{

// One server frame, in seconds; m_Time counts in these.
const float kStep = kFixedStep;

// What the test saw of one player.
struct ADriverRecord
{
    // A checkpoint is added when the race's next checkpoint moves on from it, so the list holds
    // them in the order they were reached.
    std::vector<int> m_Passed;
    // Neighbouring entries differ, but a room entered again later is listed again, so the size
    // counts entries and not distinct rooms.
    std::vector<int> m_Rooms;
    // -1 means no frame was seen yet, which keeps the first real value from counting as a passed
    // checkpoint.
    int m_NextCheckpoint = -1;
    int m_Lost = 0;
    int m_Spawned = 0;
    bool m_bVehicle = false;
    // In the clock of m_Time, which Begin sets back to zero.
    float m_LostAt = 0.0f;
};

// Load builds the map and starts the game, Step runs one frame and updates one record per player,
// and the tests judge those records at the end.
class DriverLap : public ::testing::Test
{
protected:
    // The body runs before the members are destroyed, so rules, units, server and map are taken
    // down in this order while the managers still exist.
    ~DriverLap() override
    {
        m_Rules.ClearRules();
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        m_Network.StopServer();
        if (g_pServerWorldMapManager)
            g_pServerWorldMapManager->Unload();
    }

    // The level, the obstruction boxes of its rooms, a computer player of
    // each profile and a game of the variant.
    AMapArea* Load(const char* level, const std::vector<int>& profiles, const char* variant)
    {
        g_pServerWorldMapManager->CreateMapArea();
        RMLevel* layout = LoadRMLevel("levels", (std::string(level) + ".rlvl").c_str(), Gimbrel::GetAllocator(13));
        EXPECT_NE(layout, nullptr) << level;
        // EXPECT_NE does not leave the function, so a level that failed to load has to return
        // here; the tests then stop on their null check.
        if (!layout)
            return nullptr;
        // The boxes are copied out of the layout now because DestroyLevel below ends it, and
        // OnTrack needs them during the whole race.
        for (RMSpace* child = layout->GetRoot()->GetFirstChild(); child; child = layout->GetRoot()->GetNextChild(child))
            if (child->IsKindOf<RMRoom>())
            {
                AOrientedBox box;
                static_cast<RMRoom*>(child)->GetObstructionOrientedBounds(&box);
                m_Obstruction.push_back(box);
            }
        EXPECT_TRUE(g_pServerWorldMapManager->LoadFromRMLevel(layout)) << level;
        g_pRMManager->DestroyLevel(layout);
        EXPECT_TRUE(m_Network.StartServerSide());
        for (const int profile : profiles)
            EXPECT_TRUE(m_Players.AddAIPlayer(profile));
        // Slot s of the records belongs to player s, so there must be as many records as profiles,
        // each in its unseen state.
        m_Records.assign(profiles.size(), ADriverRecord{});
        EXPECT_TRUE(TestSupport::StartRules(m_Rules, variant)) << variant;
        return g_pServerWorldMapManager->GetMapArea();
    }
    // One box is enough: the position is off the track only when it lies outside the obstruction
    // boxes of all rooms.
    bool OnTrack(const D3DXVECTOR3& position) const
    {
        for (const AOrientedBox& box : m_Obstruction)
            if (PointInOrientedBox(position, box))
                return true;
        return false;
    }
    // One server frame in the game's order, then what changed per player.
    void Step()
    {
        // The clock moves first, so a loss noted in this frame carries the time at the frame's
        // end.
        m_Time += kStep;
        TestSupport::StepServerRules(m_Network, m_Players, m_Rules, kStep);
        const int checkpoints = GetServerRoomGraph()->GetCheckpointCount();
        for (std::size_t s = 0; s < m_Records.size(); ++s)
        {
            ADriverRecord& record = m_Records[s];
            APlayerInfo* player = m_Players.GetPlayer(int(s), 0);
            const APlayerRaceInfo* race = player->GetRaceInfo();
            // When the next checkpoint goes from 1 to 2, the value stored last frame, 1, is the
            // one passed. Changes outside phase 2 do not count, and a track needs at least two
            // checkpoints for the order to mean something.
            if (Phase() == 2 && checkpoints > 1 && race->GetNextCheckpoint() != record.m_NextCheckpoint &&
                record.m_NextCheckpoint >= 0)
                record.m_Passed.push_back(record.m_NextCheckpoint);
            // Must come after the comparison above, which needs last frame's value.
            record.m_NextCheckpoint = race->GetNextCheckpoint();
            if (record.m_Rooms.empty() || record.m_Rooms.back() != race->GetRoom())
                record.m_Rooms.push_back(race->GetRoom());
            const bool vehicle = ARaceGameRules::GetVehicle(player) != nullptr;
            // Having a vehicle last frame and none now is a loss; the flag is refreshed only after
            // both edges were tested.
            if (record.m_bVehicle && !vehicle)
            {
                ++record.m_Lost;
                record.m_LostAt = m_Time;
            }
            // Vehicles that appear before phase 2 are not counted, so the first one given in the
            // countdown does not pass for a replacement.
            record.m_Spawned += !record.m_bVehicle && vehicle && Phase() == 2 ? 1 : 0;
            record.m_bVehicle = vehicle;
        }
    }
    // With no rules running there is no state to ask, so kMaxPhase is returned instead.
    int Phase() { return m_Rules.GetRules() ? m_Rules.GetState()->GetPhase() : AGameRulesState::kMaxPhase; }
    // Steps through the countdown.
    void Begin()
    {
        // The limit of 200 frames ends the wait if the countdown never does; the assertion after
        // it then fails.
        for (int i = 0; i < 200 && Phase() < 2; ++i)
            Step();
        ASSERT_EQ(Phase(), 2);
        // The time limits of the race tests count from the start of phase 2, not from the
        // countdown.
        m_Time = 0.0f;
    }
    APlayerRaceInfo* Race(int slot) { return m_Players.GetPlayer(slot, 0)->GetRaceInfo(); }
    ASVUnitControllable* Vehicle(int slot) { return ARaceGameRules::GetVehicle(m_Players.GetPlayer(slot, 0)); }

    // Declared first, so it is built before the managers below and destroyed after them.
    TestSupport::HeadlessGame m_Game;
    ANetworkManager m_Network;
    AServerPlayerManager m_Players;
    AServerGameRulesManager m_Rules;
    std::vector<AOrientedBox> m_Obstruction;
    std::vector<ADriverRecord> m_Records;
    float m_Time = 0.0f;
};

// Checkpoints 1, 2, .., 0, 1, ..: the track's order.
bool InTrackOrder(const std::vector<int>& passed, int checkpoints)
{
    // With 3 checkpoints, entries 0, 1, 2, 3 must be 1, 2, 0, 1. A driver starts at checkpoint 0,
    // so the first one to reach is 1. An empty list passes, which is why the one-lap test also
    // checks the size.
    for (std::size_t p = 0; p < passed.size(); ++p)
        if (passed[p] != int((p + 1) % std::size_t(checkpoints)))
            return false;
    return true;
}

// One driver and one lap make each expectation exact: a single result, one pass per checkpoint and
// no vehicle lost.
TEST_F(DriverLap, AMediumDriverAloneWinsTheOneLapRaceInOrderOnTheTrack)
{
    AMapArea* area = Load("map_race01", {FindProfileOfDifficulty(1, 0)}, "race_lap1");
    ASSERT_NE(area, nullptr);
    const AMapRoomGraph& graph = *area->GetRoomGraph();
    // With a single checkpoint Step records no passes, and the order check would hold for an empty
    // list.
    ASSERT_GT(graph.GetCheckpointCount(), 1);
    Begin();
    ASVUnitControllable* vehicle = Vehicle(0);
    ASSERT_NE(vehicle, nullptr);
    ASSERT_NE(vehicle->GetAI(), nullptr);
    const D3DXVECTOR3 spawn = graph.GetCheckpointRoom(0)->GetSpawnPoint(0).m_Position;
    EXPECT_NEAR(vehicle->GetPosition()->Centre.x, spawn.x, 0.5f) << "at the start room's spawn point 0";
    EXPECT_NEAR(vehicle->GetPosition()->Centre.y, spawn.y, 0.5f) << "at the start room's spawn point 0";
    int offTrack = 0;
    // Ends at the finish or after 90 s; in the second case the result is still RESULT_PLAYING and
    // the gold check below fails.
    while (m_Time < 90.0f && Race(0)->GetResult() == APlayerRaceInfo::RESULT_PLAYING)
    {
        Step();
        // A frame without a vehicle has no position to test and does not count as off the track.
        if (ASVUnitControllable* now = Vehicle(0))
            offTrack += OnTrack(now->GetPosition()->Centre) ? 0 : 1;
    }
    const ADriverRecord& record = m_Records[0];
    std::printf("finished at %.1f s of the race, rooms entered %zu\n", Race(0)->GetTime(), record.m_Rooms.size());
    EXPECT_EQ(Race(0)->GetResult(), APlayerRaceInfo::RESULT_GOLD) << "within 90 s";
    EXPECT_EQ(Race(0)->GetLaps(), 1);
    // One lap passes 1, 2, .. and finally 0, so there are as many passes as checkpoints. The last
    // one is recorded only if phase 2 still holds after the frame in which the driver finishes.
    EXPECT_EQ(record.m_Passed.size(), std::size_t(graph.GetCheckpointCount()));
    EXPECT_TRUE(InTrackOrder(record.m_Passed, graph.GetCheckpointCount()));
    EXPECT_EQ(record.m_Lost, 0);
    EXPECT_EQ(offTrack, 0) << "steps outside every room's obstruction box";
}

TEST_F(DriverLap, MostOfAFieldOfEightLapAndEveryGiveUpGetsANewVehicle)
{
    std::vector<int> profiles;
    // Driver 5 gets FindProfileOfDifficulty(1, 1): the first argument runs through 0 to 3 twice,
    // with 0 as the second argument for drivers 0 to 3 and 1 for drivers 4 to 7.
    for (int i = 0; i < 8; ++i)
        profiles.push_back(FindProfileOfDifficulty(i % 4, i / 4));
    AMapArea* area = Load("map_race01", profiles, "race_lapinf");
    ASSERT_NE(area, nullptr);
    const int checkpoints = area->GetRoomGraph()->GetCheckpointCount();
    Begin();
    // The race has no last lap, so the time alone ends the run.
    while (m_Time < 150.0f)
        Step();
    int lapped = 0;
    for (int i = 0; i < 8; ++i)
    {
        const ADriverRecord& record = m_Records[std::size_t(i)];
        std::printf("driver %d profile %d: laps %d, position %d, vehicles lost %d, spawned %d\n", i,
                    profiles[std::size_t(i)], Race(i)->GetLaps(), Race(i)->GetPosition(), record.m_Lost,
                    record.m_Spawned);
        // One finished lap is enough, whatever the driver's position.
        lapped += Race(i)->GetLaps() > 0 ? 1 : 0;
        EXPECT_TRUE(InTrackOrder(record.m_Passed, checkpoints)) << "driver " << i;
        // A vehicle lost within the respawn delay of the end may still wait.
        const bool waiting = !record.m_bVehicle && m_Time - record.m_LostAt <= ARaceGameRules::kRespawnDelay + kStep;
        // Each loss must be matched by one spawn, except a last one still waiting: with 3 losses,
        // the third just before the end, 2 spawns are right, and once the delay is over it must be
        // 3.
        EXPECT_EQ(record.m_Spawned, record.m_Lost - (waiting ? 1 : 0)) << "driver " << i;
    }
    // Two of the eight may fail to lap, since drivers get in each other's way; the order and
    // respawn checks above hold for all eight.
    EXPECT_GE(lapped, 6);
}

TEST_F(DriverLap, OnTheArenaADriverWandersThroughLinkedRooms)
{
    AMapArea* area = Load("map_arena01", {FindProfileOfDifficulty(2, 0)}, "arena_lastman_10lives");
    ASSERT_NE(area, nullptr);
    int unlinked = 0;
    // Begin is not called here, so these 60 s include the countdown.
    while (m_Time < 60.0f)
    {
        Step();
        ASVUnitControllable* vehicle = Vehicle(0);
        // The cast is unchecked: it relies on the vehicle's AI being an AUnitJeepAI.
        AUnitJeepAI* ai = vehicle ? static_cast<AUnitJeepAI*>(vehicle->GetAI()) : nullptr;
        // Between two vehicles there is no AI to ask, so the frame is skipped.
        if (!ai)
            continue;
        const AUnitAINodeHelper& helper = ai->GetNodeHelper();
        // A step counts as unlinked only when the AI knows its current room; without one there is
        // nothing to compare.
        if (helper.GetCurrentRoom() && !helper.GetCurrentRoom()->IsLinkedTo(helper.GetNextRoom()))
            ++unlinked;
    }
    const std::vector<int>& rooms = m_Records[0].m_Rooms;
    // Driving back and forth between two rooms makes the list long but leaves only two distinct
    // rooms, so the set is what shows that the driver moves on.
    const std::set<int> visited(rooms.begin(), rooms.end());
    std::printf("rooms entered %zu, distinct %zu\n", rooms.size(), visited.size());
    EXPECT_GE(visited.size(), 3u);
    EXPECT_EQ(unlinked, 0) << "steps whose next room is not linked from the current one";
    EXPECT_EQ(Phase(), 2) << "a last-man game of one player goes on";
}

} // namespace
