// The rules' shared spawn step and room tracking on the shipped levels with
// real physics: vehicles at every spawn point of the start room, turned by
// the kind's rule, settle and are found in their room; occupied points
// block, rooms without spawn points make nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "Network/NetworkManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRules.h"
#include "Rules/RulesWorld.h"
#include "Support/HeadlessGame.h"
#include "Support/LocalSession.h"
#include "Unit/RayTestSurface.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitController.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

namespace
{

constexpr float kStep = 1.0f / 50;

class ASpawnTestRules : public AGameRules
{
    GIMBREL_CLASS(ASpawnTestRules)
};

GIMBREL_REGISTER_CLASS(ASpawnTestRules, AGameRules)

// The cosine between the vehicle's forward direction and that of a rotation.
float Agreement(const ASVUnitControllable& vehicle, const D3DXQUATERNION& rotation)
{
    const D3DXVECTOR3 forward = vehicle.GetForwardVector();
    const D3DXVECTOR3 expected = RotatedBy(rotation, D3DXVECTOR3(0, -1, 0));
    return D3DXVec3Dot(&forward, &expected);
}

class VehicleSpawning : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::StartLocalSession(m_Network));
        ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel(GetParam()));
        TestSupport::StepServerSide(m_Network, kStep);
        m_pGraph = GetServerRoomGraph();
        ASSERT_NE(m_pGraph, nullptr);
        ASSERT_GT(m_pGraph->GetCheckpointCount(), 0);
        m_pRoom = m_pGraph->GetCheckpointRoom(0);
        ASSERT_GT(m_pRoom->GetSpawnPointCount(), 0);
    }
    void TearDown() override { TestSupport::EndLocalSession(m_Network); }

    ASVUnitControllable* Vehicle(int slot)
    {
        AUnit* unit = m_Players.GetPlayerUnit(slot, 0);
        return unit && unit->IsKindOf<ASVUnitControllable>() ? static_cast<ASVUnitControllable*>(unit) : nullptr;
    }

    TestSupport::HeadlessGame m_Game;
    AServerPlayerManager m_Players;
    ANetworkManager m_Network;
    ASpawnTestRules m_Rules;
    AMapRoomGraph* m_pGraph = nullptr;
    AMapRoomNode* m_pRoom = nullptr;
};

} // namespace

TEST_P(VehicleSpawning, EveryStartPointSettlesFacingItsRule)
{
    const bool isRace = std::string(GetParam()).find("race") != std::string::npos;
    const int count = m_pRoom->GetSpawnPointCount();
    const int start = m_pRoom->GetRoomIndex();
    // Race: toward the route to checkpoint 1 (0 of a one-checkpoint track);
    // arena and puzzle: away from the first linked room.
    const int checkpoint = 1 % m_pGraph->GetCheckpointCount();
    const AMapRoomNode* away = m_pRoom->GetLinks().empty() ? nullptr : m_pRoom->GetLinks()[0].m_pTarget;
    for (int s = 0; s < count; ++s)
        ASSERT_TRUE(m_Players.AddAIPlayer(0));
    const int first = m_Players.GetHumanCount(0);
    for (int s = 0; s < count; ++s)
    {
        SCOPED_TRACE(s);
        const int slot = first + s;
        m_Players.GetPlayer(slot, 0)->GetRaceInfo()->SetResult(APlayerRaceInfo::RESULT_PLAYING);
        m_Players.GetPlayer(slot, 0)->GetRaceInfo()->SetRooms(-1, -1);
        const AGameRules::ESpawnResult result =
            isRace ? m_Rules.SpawnPlayerVehicle(slot, start, AGameRules::SPAWN_FACE_ROUTE, checkpoint, false)
                 : m_Rules.SpawnPlayerVehicle(slot, start, AGameRules::SPAWN_FACE_AWAY,
                                              away ? away->GetRoomIndex() : -1, false);
        ASSERT_EQ(result, AGameRules::SPAWN_CREATED);
        ASVUnitControllable* vehicle = Vehicle(slot);
        ASSERT_NE(vehicle, nullptr) << "the unit-created hook attaches it";
        EXPECT_EQ(vehicle->GetPlayerIndex(), slot);
        const AMapSpawnPoint& point = m_pRoom->GetSpawnPoint(slot);
        const D3DXVECTOR3 offset =
            vehicle->GetPosition()->Centre - (point.m_Position + D3DXVECTOR3(0, 0, kSpawnDropHeight));
        EXPECT_LT(D3DXVec3Length(&offset), 0.5f);
        D3DXQUATERNION expected = point.m_Rotation;
        if (isRace)
        {
            const AMapRoomNode* toward = m_pRoom->GetRoutes()[std::size_t(checkpoint)].m_pNext;
            if (toward && toward != m_pRoom)
                m_pRoom->GetFacingRotation(toward, point, &expected);
        }
        else if (away && away != m_pRoom)
            m_pRoom->GetFacingRotationAway(away, point, &expected);
        else
            m_pRoom->GetFacingRotationToLastLink(point, &expected);
        EXPECT_GT(Agreement(*vehicle, expected), 0.999f);
    }

    // Not settled yet: no room is taken.
    m_Rules.UpdatePlayerRooms();
    for (int s = 0; s < count; ++s)
        EXPECT_EQ(m_Players.GetPlayer(first + s, 0)->GetRaceInfo()->GetRoom(), -1) << s;

    // On their wheels within 3 s; then their room is the start room, but
    // not that of a player who watches.
    std::vector<float> settled(std::size_t(count), -1.0f);
    for (float t = 0.0f; t < 3.0f; t += kStep)
    {
        TestSupport::StepServerSide(m_Network, kStep);
        for (int s = 0; s < count; ++s)
            if (settled[std::size_t(s)] < 0.0f && Vehicle(first + s) && Vehicle(first + s)->IsSettledOnGround())
                settled[std::size_t(s)] = t;
    }
    const int watcher = first + count - 1;
    m_Players.GetPlayer(watcher, 0)->GetRaceInfo()->SetResult(APlayerRaceInfo::RESULT_WATCHING);
    m_Rules.UpdatePlayerRooms();
    for (int s = 0; s < count; ++s)
    {
        SCOPED_TRACE(s);
        EXPECT_GE(settled[std::size_t(s)], 0.0f);
        const APlayerRaceInfo* race = m_Players.GetPlayer(first + s, 0)->GetRaceInfo();
        // A race room's box is its track trigger, a slab across the track
        // ahead of the start grid: there the vehicles are in no room.
        const int expected = isRace ? FindRoomOfPosition(Vehicle(first + s)->GetPosition()) : start;
        EXPECT_EQ(race->GetRoom(), first + s == watcher ? -1 : expected);
        EXPECT_EQ(race->GetPreviousRoom(), -1);
        if (first + s != watcher && expected >= 0)
        {
            EXPECT_EQ(race->GetRespawnRoom(), expected);
        }
    }
}

TEST_P(VehicleSpawning, OccupiedPointsBlockAndBareRoomsMakeNothing)
{
    const int count = m_pRoom->GetSpawnPointCount();
    const int start = m_pRoom->GetRoomIndex();
    for (int s = 0; s < count + 2; ++s)
        ASSERT_TRUE(m_Players.AddAIPlayer(0));
    const int first = m_Players.GetHumanCount(0);
    ASSERT_EQ(m_Rules.SpawnPlayerVehicle(first, start, AGameRules::SPAWN_FACE_AWAY, -1, false),
              AGameRules::SPAWN_CREATED);
    // The same point (slot + count wraps to it) is blocked, unless the kind
    // creates anyway; the next point is free.
    const int same = first + count;
    EXPECT_EQ(m_Rules.SpawnPlayerVehicle(same, start, AGameRules::SPAWN_FACE_AWAY, -1, false),
              AGameRules::SPAWN_BLOCKED);
    EXPECT_EQ(Vehicle(same), nullptr);
    if (count > 1)
    {
        EXPECT_EQ(m_Rules.SpawnPlayerVehicle(first + 1, start, AGameRules::SPAWN_FACE_AWAY, -1, false),
                  AGameRules::SPAWN_CREATED);
    }
    EXPECT_EQ(m_Rules.SpawnPlayerVehicle(same, start, AGameRules::SPAWN_FACE_AWAY, -1, true),
              AGameRules::SPAWN_CREATED)
        << "created anyway when the kind says so";

    // Room -1 and a room without spawn points: nothing, logged once each.
    int bare = -1;
    for (int i = 0; i < m_pGraph->GetRoomCount() && bare < 0; ++i)
        if (m_pGraph->GetRoom(i)->GetSpawnPointCount() == 0)
            bare = i;
    QuillTest::LogCapture log;
    const int player = same + 1;
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(m_Rules.SpawnPlayerVehicle(player, -1, AGameRules::SPAWN_FACE_ROUTE, 0, true),
                  AGameRules::SPAWN_IMPOSSIBLE);
        if (bare >= 0)
        {
            EXPECT_EQ(m_Rules.SpawnPlayerVehicle(player, bare, AGameRules::SPAWN_FACE_AWAY, 0, true),
                      AGameRules::SPAWN_IMPOSSIBLE);
        }
    }
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "has no spawn points"), bare >= 0 ? 2 : 1);
    EXPECT_EQ(Vehicle(player), nullptr);
}

// A vehicle put back on a slope rolls back down it before its driver has
// the throttle: every point lies over level floor (the ramps block spawning,
// and a vehicle lost there comes back in the room before).
TEST_P(VehicleSpawning, EveryPointLiesOverLevelFloor)
{
    int points = 0;
    for (int i = 0; i < m_pGraph->GetRoomCount(); ++i)
    {
        AMapRoomNode* room = m_pGraph->GetRoom(i);
        for (int p = 0; p < room->GetSpawnPointCount(); ++p, ++points)
        {
            const D3DXVECTOR3 at = room->GetSpawnPoint(p).m_Position;
            float nearest = 100.0f;
            D3DXVECTOR3 normal(0, 0, 0);
            for (int u = 0; u < room->GetUnitCount(); ++u)
            {
                float distance = 100.0f;
                ARayTestSurface surface;
                AUnit* unit = room->GetUnit(u);
                if (unit && unit->IsStationary() &&
                    unit->RayTest(at, D3DXVECTOR3(0, 0, -1), 100.0f, &distance, &surface) && distance < nearest)
                {
                    nearest = distance;
                    normal = surface.m_Normal;
                }
            }
            EXPECT_GT(normal.z, 0.999f) << "room " << i << " point " << p << " at " << at.x << " " << at.y;
        }
    }
    EXPECT_GT(points, 0);
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, VehicleSpawning,
                         ::testing::Values("map_race01", "map_race02", "map_arena01", "map_puzzle01",
                                           "map_puzzle02"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_P(VehicleSpawning, AVehicleBlocksThePointWithinHalfItsRadiusMore)
{
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(m_Players.AddAIPlayer(0));
    const int spawning = m_Players.GetHumanCount(0), parked = spawning + 1;
    const AMapSpawnPoint& point = m_pRoom->GetSpawnPoint(spawning);
    const auto park = [&](float distance) {
        if (AUnit* old = m_Players.GetPlayerUnit(parked, 0))
            old->Remove();
        g_pServerUnitManager->Run(0.0f);
        AUnitCreateData data;
        data.m_Position = point.m_Position + D3DXVECTOR3(distance, 0, 0);
        data.m_PlayerIndex = parked;
        data.m_pStartSection = GetServerMapArea()->GetRootSection();
        return g_pServerUnitManager->CreateUnit(GetPlayerVehicleType(nullptr), &data) != nullptr;
    };
    ASSERT_TRUE(park(100.0f));
    const float radius = Vehicle(parked)->GetPosition()->Radius;
    // Blocked while the spheres of the vehicle and of half its radius at the
    // point overlap: closer than 1.5 radii.
    ASSERT_TRUE(park(1.4f * radius));
    EXPECT_EQ(m_Rules.SpawnPlayerVehicle(spawning, m_pRoom->GetRoomIndex(), AGameRules::SPAWN_FACE_AWAY, -1, false),
              AGameRules::SPAWN_BLOCKED);
    ASSERT_TRUE(park(1.6f * radius));
    EXPECT_EQ(m_Rules.SpawnPlayerVehicle(spawning, m_pRoom->GetRoomIndex(), AGameRules::SPAWN_FACE_AWAY, -1, false),
              AGameRules::SPAWN_CREATED);
}

// A spawn point lies high above its floor (the top of the room's box): a
// vehicle that has fallen from it and parked on the floor below still holds
// it, while one parked a little aside does not.
TEST_P(VehicleSpawning, AVehicleParkedOnTheFloorBelowThePointBlocksIt)
{
    // The human's vehicle stays where it comes to rest (a computer's drives).
    ASSERT_TRUE(m_Players.AddAIPlayer(0));
    ASSERT_GT(m_Players.GetHumanCount(0), 0);
    const int spawning = m_Players.GetHumanCount(0), parked = 0;
    const AMapSpawnPoint& point = m_pRoom->GetSpawnPoint(spawning);
    const auto park = [&](float aside) {
        if (AUnit* old = m_Players.GetPlayerUnit(parked, 0))
            old->Remove();
        g_pServerUnitManager->Run(0.0f);
        AUnitCreateData data;
        data.m_Position = point.m_Position + D3DXVECTOR3(aside, 0, kSpawnDropHeight);
        data.m_Rotation = point.m_Rotation;
        data.m_PlayerIndex = parked;
        data.m_pStartSection = GetServerMapArea()->GetRootSection();
        if (!g_pServerUnitManager->CreateUnit(GetPlayerVehicleType(nullptr), &data))
            return false;
        for (float t = 0.0f; t < 3.0f; t += kStep)
            TestSupport::StepServerSide(m_Network, kStep);
        return Vehicle(parked) && Vehicle(parked)->IsSettledOnGround();
    };
    ASSERT_TRUE(park(0.0f));
    ASSERT_LT(Vehicle(parked)->GetPosition()->Centre.z, point.m_Position.z - 5.0f) << "parked on the floor";
    EXPECT_EQ(m_Rules.SpawnPlayerVehicle(spawning, m_pRoom->GetRoomIndex(), AGameRules::SPAWN_FACE_AWAY, -1, false),
              AGameRules::SPAWN_BLOCKED);
    EXPECT_EQ(Vehicle(spawning), nullptr);
    const float radius = Vehicle(parked)->GetPosition()->Radius;
    ASSERT_TRUE(park(2.0f * radius));
    EXPECT_EQ(m_Rules.SpawnPlayerVehicle(spawning, m_pRoom->GetRoomIndex(), AGameRules::SPAWN_FACE_AWAY, -1, false),
              AGameRules::SPAWN_CREATED);
}
