// The shipped human on the shipped arena, headless, in the in-process
// session and with a client over the session transport on loopback: it
// walks where its player's control packets point, turns to a target and
// comes to rest when the packets stop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Network/ClientNetworkInterface.h"
#include "Network/DirectPlayAddress.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkSettings.h"
#include "Network/ServerNetworkInterface.h"
#include "Network/Packets.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Support/HeadlessGame.h"
#include "Support/LoopbackSettings.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

namespace
{

constexpr float kStep = 1.0f / 50;

// Over a real transport each step also waits a little for the packets.
void RunFor(ANetworkManager& network, float seconds, const APlayerControl* control = nullptr)
{
    const bool transport = !network.IsLocalSession();
    for (int i = 0; i < int(seconds / kStep + 0.5f); ++i)
    {
        if (transport)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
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

// Player 0's human dropped onto the arena's first spawn point, landed.
ASVUnitControllable* SpawnHuman(ANetworkManager& network, AServerPlayerManager& players)
{
    AMapArea* area = g_pServerWorldMapManager->GetMapArea();
    const AMapRoomGraph& graph = *area->GetRoomGraph();
    EXPECT_GT(graph.GetRoomCount(), 0);
    if (graph.GetRoomCount() == 0 || graph.GetRoom(0)->GetSpawnPointCount() == 0 || !players.GetPlayer(0, 0))
    {
        ADD_FAILURE() << "no spawn point or no player 0";
        return nullptr;
    }
    AUnitCreateData data;
    data.m_Position = graph.GetRoom(0)->GetSpawnPoint(0).m_Position + D3DXVECTOR3(0, 0, 1.5f);
    data.m_pStartSection = area->GetRootSection();
    data.m_PlayerIndex = 0;
    auto* human = static_cast<ASVUnitControllable*>(g_pServerUnitManager->CreateUnitByName("human", &data));
    if (!human)
    {
        ADD_FAILURE() << "no human";
        return nullptr;
    }
    EXPECT_TRUE(human->IsKindOf(ASVUnitControllablePlayer::StaticClassInfo()));
    players.GetPlayer(0, 0)->SetUnit(human);
    // Spawn points stand above the floor: it drops and lands.
    RunFor(network, 5.0f);
    EXPECT_GT(human->GetUpVector().z, 0.95f) << "standing";
    return human;
}

// One second of the stick pointing east moves the human east on the floor.
void ExpectWalksEast(ANetworkManager& network, ASVUnitControllable& human)
{
    const D3DXVECTOR3 start = human.GetPosition()->Centre;
    APlayerControl walk;
    walk.m_AxisX = 1.0f;
    RunFor(network, 1.0f, &walk);
    const D3DXVECTOR3 walked = human.GetPosition()->Centre;
    EXPECT_GT(walked.x, start.x + 3.0f) << "east, as the stick points";
    EXPECT_NEAR(walked.y, start.y, 0.5f);
    EXPECT_NEAR(walked.z, start.z, 0.5f) << "on the floor";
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
    ASVUnitControllable* human = SpawnHuman(network, players);
    ASSERT_NE(human, nullptr);
    ExpectWalksEast(network, *human);
    const D3DXVECTOR3 walked = human->GetPosition()->Centre;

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

TEST(HumanArena, WalksWhereTheControlPacketsOfAClientOverLoopbackPoint)
{
    QuillTest::LoopbackSettings settings;
    TestSupport::HeadlessGame game;
    AServerPlayerManager players;
    ANetworkManager network;
    ASSERT_TRUE(network.Host("arena"));
    const int port = network.GetServerInterface()->GetSessionPort();
    ASSERT_GT(port, 0);
    g_pServerWorldMapManager->CreateMapArea();
    g_pClientWorldMapManager->CreateMapArea();
    ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("map_arena01"));

    GetNetworkSettings().SessionPort = port;
    ADirectPlayAddress host;
    ASSERT_TRUE(host.Create() && host.SetLocalHost() && host.SetDefaultPort());
    ASSERT_TRUE(network.StartClient());
    ASSERT_TRUE(network.Connect(host));
    ASSERT_FALSE(network.IsLocalSession());
    bool joined = false;
    for (int i = 0; i < 500 && !joined; ++i)
    {
        RunFor(network, kStep);
        joined = network.GetClientState() == AClientNetworkInterface::STATE_CONNECTED &&
                 players.GetPlayer(0, 0) != nullptr;
    }
    ASSERT_TRUE(joined);
    ASVUnitControllable* human = SpawnHuman(network, players);
    ASSERT_NE(human, nullptr);
    ExpectWalksEast(network, *human);

    AUnitId id = human->GetGhostId(0);
    id.ClearSide();
    EXPECT_NE(FindUnit(id), nullptr) << "the client has its ghost";
    network.Disconnect();
    network.StopServer();
    g_pServerWorldMapManager->Unload();
    g_pClientWorldMapManager->Unload();
}
