// A shipped level loaded on a headless server that a client joins over the
// session transport on loopback: the client gets the map and one model ghost
// per piece with its model info, after which the pieces send nothing but
// section ids.
#include <gtest/gtest.h>

#include <vector>

#include "LogCapture.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/DirectPlayAddress.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkSettings.h"
#include "Network/ServerNetworkInterface.h"
#include "Support/HeadlessGame.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"
#include "LevelSessionSupport.h"
#include "Support/LoopbackSettings.h"

namespace
{

TEST(LevelSessionEnet, TheRaceReachesAClientOverLoopbackPieceByPiece)
{
    QuillTest::LoopbackSettings settings;
    TestSupport::HeadlessSystem game;
    QuillTest::LogCapture log;
    ANetworkManager& network = *g_pNetworkManager;
    ASSERT_TRUE(network.Host("race"));
    const int port = network.GetServerInterface()->GetSessionPort();
    ASSERT_GT(port, 0);
    g_pServerWorldMapManager->CreateMapArea();
    ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("map_race01"));
    const std::vector<AUnit*> pieces =
        LevelSessionTest::UnitsOf(g_pServerUnitManager, ASVUnitModel::StaticClassInfo());
    ASSERT_EQ(pieces.size(), 14u);

    GetNetworkSettings().SessionPort = port;
    ADirectPlayAddress host;
    ASSERT_TRUE(host.Create() && host.SetLocalHost() && host.SetDefaultPort());
    ASSERT_TRUE(network.StartClient());
    ASSERT_TRUE(network.Connect(host));
    EXPECT_FALSE(network.IsLocalSession());
    ASSERT_TRUE(game.StepUntil([&] {
        return network.GetClientState() == AClientNetworkInterface::STATE_CONNECTED &&
               g_pClientWorldMapManager->IsMapAreaReady(AMapAreaCoord{}) &&
               LevelSessionTest::UnitsOf(g_pClientUnitManager, ACLUnitModel::StaticClassInfo()).size() ==
                   pieces.size();
    }, 2000, 5));
    // A few more steps: the ghosts' first updates follow their creation.
    game.Steps(10, 5);
    LevelSessionTest::ExpectOneModelGhostPerPiece(pieces);
}

} // namespace
