// The shipped human on the shipped arena, headless, in the in-process
// session: it walks where its player's control packets point, turns to a
// target and comes to rest when the packets stop.
#include <gtest/gtest.h>

#include "Network/NetworkManager.h"
#include "Network/Packets.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Support/HeadlessGame.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

namespace
{

constexpr float kStep = 1.0f / 50;

void RunFor(ANetworkManager& network, float seconds, const APlayerControl* control = nullptr)
{
    for (int i = 0; i < int(seconds / kStep + 0.5f); ++i)
    {
        if (control)
            APacketPlayerControl::Send(*control);
        network.RunEarly(kStep);
        g_pServerWorldMapManager->Run(kStep);
        g_pPhysicsManager->Run(kStep);
        g_pServerUnitManager->Run(kStep);
        network.RunLate(kStep);
        g_pClientWorldMapManager->Run(kStep);
        g_pClientUnitManager->Run(kStep);
    }
}

} // namespace

TEST(HumanArena, WalksTurnsAndRestsOnTheArenaFloor)
{
    TestSupport::HeadlessGame game;
    AServerPlayerManager players;
    ANetworkManager network;
    ASSERT_TRUE(network.StartLocalSession());
    g_pServerWorldMapManager->CreateMapArea();
    g_pClientWorldMapManager->CreateMapArea();
    ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("map_arena01"));
    RunFor(network, 0.2f);
    ASSERT_NE(players.GetPlayer(0, 0), nullptr);
    AMapArea* area = g_pServerWorldMapManager->GetMapArea();
    const AMapRoomGraph& graph = *area->GetRoomGraph();
    ASSERT_GT(graph.GetRoomCount(), 0);
    ASSERT_GT(graph.GetRoom(0)->GetSpawnPointCount(), 0);

    AUnitCreateData data;
    data.m_Position = graph.GetRoom(0)->GetSpawnPoint(0).m_Position + D3DXVECTOR3(0, 0, 1.5f);
    data.m_pStartSection = area->GetRootSection();
    data.m_PlayerIndex = 0;
    auto* human = static_cast<ASVUnitControllable*>(g_pServerUnitManager->CreateUnitByName("human", &data));
    ASSERT_NE(human, nullptr);
    ASSERT_TRUE(human->IsKindOf(ASVUnitControllablePlayer::StaticClassInfo()));
    players.GetPlayer(0, 0)->SetUnit(human);
    // Spawn points stand above the floor: it drops and lands.
    RunFor(network, 5.0f);
    const D3DXVECTOR3 start = human->GetPosition()->Centre;
    EXPECT_GT(human->GetUpVector().z, 0.95f) << "standing";

    APlayerControl walk;
    walk.m_AxisX = 1.0f;
    RunFor(network, 1.0f, &walk);
    const D3DXVECTOR3 walked = human->GetPosition()->Centre;
    EXPECT_GT(walked.x, start.x + 3.0f) << "east, as the stick points";
    EXPECT_NEAR(walked.y, start.y, 0.5f);
    EXPECT_NEAR(walked.z, start.z, 0.5f) << "on the floor";

    APlayerControl face;
    face.m_TargetPosition = D3DXVECTOR4(walked.x, walked.y + 50, walked.z, 1);
    face.m_Flags = PLAYER_CONTROL_TARGET_POSITION;
    RunFor(network, 3.0f, &face);
    EXPECT_GT(human->GetForwardVector().y, 0.95f) << "faces the target";

    RunFor(network, 2.0f);
    const D3DXVECTOR3 velocity = human->GetVelocity();
    EXPECT_LT(D3DXVec3Length(&velocity), 0.1f) << "at rest";

    AUnitId id = human->GetGhostId(0);
    id.ClearSide();
    EXPECT_NE(FindUnit(id), nullptr) << "the client has its ghost";
    network.StopServer();
    g_pServerWorldMapManager->Unload();
    g_pClientWorldMapManager->Unload();
}
