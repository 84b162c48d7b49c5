// A shipped level loaded on a headless server with a client in the
// in-process session: the client gets the map and one model ghost per piece
// with its model info, after which the pieces send nothing but section ids;
// crates dropped over each room's spawn points come to rest on its floor.
#include <gtest/gtest.h>

#include <vector>

#include "LogCapture.h"
#include "Support/HeadlessGame.h"
#include "Network/NetworkManager.h"
#include "Unit/RayTestSurface.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"
#include "LevelSessionSupport.h"

namespace
{

using LevelSessionTest::UnitsOf;

TEST(LevelSession, TheRaceReachesTheClientPieceByPieceAndCratesLandOnEveryFloor)
{
    TestSupport::HeadlessSystem game;
    QuillTest::LogCapture log;
    ASSERT_TRUE(g_pNetworkManager->StartLocalSession());
    g_pServerWorldMapManager->CreateMapArea();
    ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("map_race01"));
    AMapArea* area = g_pServerWorldMapManager->GetMapArea();
    const AMapRoomGraph& graph = *area->GetRoomGraph();
    ASSERT_EQ(graph.GetRoomCount(), 14);
    const std::vector<AUnit*> pieces = UnitsOf(g_pServerUnitManager, ASVUnitModel::StaticClassInfo());
    ASSERT_EQ(pieces.size(), 14u);

    game.Steps(5);
    ASSERT_TRUE(g_pClientWorldMapManager->IsMapAreaReady(AMapAreaCoord{}));
    LevelSessionTest::ExpectOneModelGhostPerPiece(pieces);

    // A crate 3 above the first spawn point of every room but the two
    // ramps, which have none.
    std::vector<std::pair<AUnit*, int>> crates;
    int bare = 0;
    for (int r = 0; r < graph.GetRoomCount(); ++r)
    {
        const AMapRoomNode* room = graph.GetRoom(r);
        if (room->GetSpawnPointCount() == 0)
        {
            ++bare;
            continue;
        }
        AUnitCreateData data;
        data.m_Position = room->GetSpawnPoint(0).m_Position + D3DXVECTOR3(0, 0, 3);
        data.m_pStartSection = area->GetRootSection();
        AUnit* crate = g_pServerUnitManager->CreateUnitByName("crate", &data);
        ASSERT_NE(crate, nullptr) << r;
        crates.push_back({crate, r});
    }
    EXPECT_EQ(bare, 2);
    game.Steps(150);
    for (const auto& [crate, r] : crates)
    {
        SCOPED_TRACE(r);
        ASSERT_FALSE(crate->IsMarkedRemoved());
        const D3DXVECTOR3 at = crate->GetPosition()->Centre;
        // The room's floor under the crate.
        const AMapRoomNode* room = graph.GetRoom(r);
        float floor = -1.0f;
        for (int i = 0; i < room->GetUnitCount(); ++i)
        {
            float distance = 0.0f;
            ARayTestSurface surface;
            if (room->GetUnit(i)->RayTest(at + D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(0, 0, -1), 60.0f, &distance,
                                          &surface))
                floor = at.z + 20 - distance;
        }
        ASSERT_GT(floor, -1.0f) << "over the room's piece";
        // The crate is a unit cube.
        EXPECT_NEAR(at.z - floor, 0.5f, 0.1f) << "resting on the floor";
        const D3DXVECTOR3 velocity = crate->GetVelocity();
        EXPECT_LT(D3DXVec3Length(&velocity), 0.5f) << velocity.x << " " << velocity.y << " " << velocity.z;
    }
}

} // namespace
