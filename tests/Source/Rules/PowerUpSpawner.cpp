// The rules' power-up spawner on the shipped arena, and on a floor of its
// own for the edge cases: at most ten of its own, freed slots refilled,
// drops in the middle of a room's top face over ground far enough below,
// and the same drops again from the same seed.
#include <gtest/gtest.h>

#include <vector>

#include "Gimbrel/Random.h"
#include "Network/NetworkManager.h"
#include "Root/SystemManager.h"
#include "Rules/GameRules.h"
#include "Rules/PowerUpSpawner.h"
#include "Rules/RulesWorld.h"
#include "Support/HeadlessGame.h"
#include "Support/LocalSession.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

namespace
{

class PowerUpSpawnerArena : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::StartLocalSession(m_Network));
        ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("map_arena01"));
        g_pServerUnitManager->Run(0.0f);
        m_Spawner.Start(AGameRulesCreateData());
    }
    void TearDown() override { TestSupport::EndLocalSession(m_Network); }

    std::vector<AUnit*> Spawned() const
    {
        std::vector<AUnit*> units;
        for (int i = 0; i < APowerUpSpawner::kSlotCount; ++i)
            if (AUnit* unit = FindUnit(m_Spawner.GetUnitId(i)))
                units.push_back(unit);
        return units;
    }
    std::vector<D3DXVECTOR3> Attempts(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Spawner.TrySpawn();
        std::vector<D3DXVECTOR3> positions;
        for (AUnit* unit : Spawned())
            positions.push_back(unit->GetPosition()->Centre);
        return positions;
    }

    TestSupport::HeadlessGame m_Game;
    ANetworkManager m_Network;
    APowerUpSpawner m_Spawner;
};

} // namespace

TEST_F(PowerUpSpawnerArena, TenOfItsOwnInRoomsOverGroundRefilledAndRepeatable)
{
    g_Random.Seed(11);
    const std::vector<D3DXVECTOR3> first = Attempts(20);
    ASSERT_EQ(first.size(), 10u);
    const AMapRoomGraph* graph = GetServerRoomGraph();
    for (AUnit* unit : Spawned())
    {
        EXPECT_STREQ(unit->GetType()->GetName(), APowerUpSpawner::kUnitType);
        ABoundingSphere point(unit->GetPosition()->Centre, 0.01f);
        EXPECT_GE(FindRoomOfPosition(graph, &point), 0);
        float distance = 0.0f;
        EXPECT_NE(RayCastUnits(GetServerMapArea()->GetRootSection(), point.Centre, D3DXVECTOR3(0, 0, -1),
                               APowerUpSpawner::kRayLength, &distance, unit),
                  nullptr);
    }
    EXPECT_EQ(Attempts(5).size(), 10u) << "never more than ten";

    // Three picked up: their slots fill again.
    std::vector<AUnit*> units = Spawned();
    for (int i : {1, 4, 8})
        units[std::size_t(i)]->Remove();
    g_pServerUnitManager->Run(0.0f);
    ASSERT_EQ(Spawned().size(), 7u);
    int attempts = 0;
    while (Spawned().size() < 10u && attempts < 3)
    {
        m_Spawner.TrySpawn();
        ++attempts;
    }
    EXPECT_EQ(Spawned().size(), 10u) << "after " << attempts << " attempts";

    // The same seed drops them at the same places again.
    for (AUnit* unit : Spawned())
        unit->Remove();
    g_pServerUnitManager->Run(0.0f);
    g_Random.Seed(11);
    EXPECT_EQ(Attempts(20), first);
}

TEST_F(PowerUpSpawnerArena, SmallRoomsDropAtTheirFaceCentreAndLowCeilingsDropNothing)
{
    // One room over the arena's floor at a time, in a graph of its own.
    AMapArea* area = GetServerMapArea();
    AOrientedBox box = GetServerRoomGraph()->GetRoom(0)->GetBox();
    const auto onlyRoom = [&](const AOrientedBox& roomBox) {
        AMapRoomGraph* graph = new AMapRoomGraph;
        graph->AddRoom()->SetBox(roomBox);
        area->SetRoomGraph(graph);
    };
    float floor = 0.0f;
    const D3DXVECTOR3 top = box.Centre + box.GetAxis(2) * box.GetExtent(2);
    ASSERT_NE(RayCastUnits(area->GetRootSection(), top, D3DXVECTOR3(0, 0, -1), APowerUpSpawner::kRayLength, &floor,
                           nullptr),
              nullptr);

    // Half extents of 2 or less along the first two axes: the face centre.
    box.Axes[0].Extent = 2.0f;
    box.Axes[1].Extent = 1.5f;
    // The one dropped there is the ground of the next attempt, 0 below it.
    onlyRoom(box);
    for (int i = 0; i < 3; ++i)
    {
        m_Spawner.TrySpawn();
        m_Spawner.TrySpawn();
        const std::vector<AUnit*> units = Spawned();
        ASSERT_EQ(units.size(), 1u);
        const D3DXVECTOR3 offset = units[0]->GetPosition()->Centre - top;
        EXPECT_LT(D3DXVec3Length(&offset), 1e-3f);
        units[0]->Remove();
        g_pServerUnitManager->Run(0.0f);
    }

    // A top face 2.0 or less above what lies below it: nothing, each time.
    for (float height : {2.0f, 1.0f})
    {
        SCOPED_TRACE(height);
        AOrientedBox low = box;
        low.Centre = top - box.GetAxis(2) * (floor - height + low.GetExtent(2));
        onlyRoom(low);
        for (int i = 0; i < 3; ++i)
            m_Spawner.TrySpawn();
        EXPECT_TRUE(Spawned().empty());
    }
    AOrientedBox high = box;
    high.Centre = top - box.GetAxis(2) * (floor - 2.5f + high.GetExtent(2));
    onlyRoom(high);
    m_Spawner.TrySpawn();
    EXPECT_EQ(Spawned().size(), 1u) << "2.5 above the floor";
}

TEST_F(PowerUpSpawnerArena, AGraphWithoutRoomsDrawsNothing)
{
    GetServerMapArea()->SetRoomGraph(new AMapRoomGraph);
    g_Random.Seed(3);
    const std::uint32_t next = Gimbrel::TRandom(3).GetBits();
    m_Spawner.TrySpawn();
    EXPECT_TRUE(Spawned().empty());
    EXPECT_EQ(g_Random.GetBits(), next) << "no draw from the generator";
}
