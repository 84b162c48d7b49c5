// Shipped levels hosted on loopback and joined by the game peer in a
// process of its own: the race reaches it piece by piece, and on the arena
// its player's human walks, turns, rights itself and brakes as the peer's
// control packets say.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "LevelSessionSupport.h"
#include "LogCapture.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Support/GamePeer.h"
#include "Support/LoopbackSettings.h"
#include "Unit/UnitControllable.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

namespace
{

using TestSupport::HeadlessSystem;
using TestSupport::PeerProcess;

// Steps the host in real time: the peer sends its control once a frame of
// its own, and the server's control time-out counts in seconds.
void RunFor(HeadlessSystem& game, PeerProcess& peer, float seconds)
{
    const auto start = std::chrono::steady_clock::now();
    const int steps = int(seconds / HeadlessSystem::kStep + 0.5f);
    for (int i = 1; i <= steps; ++i)
    {
        game.Step();
        peer.Lines();
        std::this_thread::sleep_until(start + std::chrono::duration<double>(i * HeadlessSystem::kStep));
    }
}

// A command to the peer, stepping the host until the peer says it is in
// effect.
bool Command(HeadlessSystem& game, PeerProcess& peer, const std::string& command, const std::string& answer)
{
    return peer.Send(command) && TestSupport::StepUntilPrinted(game, peer, answer);
}

} // namespace

TEST(LevelSessionPeer, TheRaceReachesAPeerProcessPieceByPiece)
{
    QuillTest::LoopbackSettings loopback;
    HeadlessSystem game;
    const int port = TestSupport::HostGame("map_race01");
    ASSERT_GT(port, 0);
    const std::vector<AUnit*> pieces =
        LevelSessionTest::UnitsOf(g_pServerUnitManager, ASVUnitModel::StaticClassInfo());
    ASSERT_EQ(pieces.size(), 14u);
    auto peer = TestSupport::StartGamePeer(port, "race01", "LevelSessionPeer_Race");
    ASSERT_TRUE(peer->Started());
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "model ghosts 14 info 14")) << peer->Report();
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "playing")) << peer->Report();
    // A second of play: the ghosts stay as they came, and the pieces send
    // the peer (slot 0) nothing but section ids and special flags.
    RunFor(game, *peer, 1.0f);
    EXPECT_TRUE(peer->Printed("map received"));
    EXPECT_EQ(peer->LinesStartingWith("model ghosts ").back(), "model ghosts 14 info 14");
    EXPECT_EQ(peer->Count("model ghosts 14 info 14"), 1) << peer->Report();
    LevelSessionTest::ExpectPiecesSendOnlySectionAndFlag(pieces, 0);
    EXPECT_EQ(TestSupport::StopGamePeer(game, *peer), 0) << peer->Report();
}

TEST(LevelSessionPeer, APeersHumanWalksTurnsRightsItselfAndBrakesOnTheArena)
{
    QuillTest::LoopbackSettings loopback;
    HeadlessSystem game;
    const int port = TestSupport::HostGame("map_arena01");
    ASSERT_GT(port, 0);
    auto peer = TestSupport::StartGamePeer(port, "arena01", "LevelSessionPeer_Arena");
    ASSERT_TRUE(peer->Started());
    ASSERT_TRUE(game.StepUntil([] { return g_pServerPlayerManager->GetPlayer(0, 0) != nullptr; }, 1500, 10))
        << peer->Report();

    // The peer's player gets a human on the arena's first spawn point.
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
    g_pServerPlayerManager->GetPlayer(0, 0)->SetUnit(human);
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "playing")) << peer->Report();
    ASSERT_TRUE(TestSupport::StepUntilPrinted(game, *peer, "unit human")) << peer->Report();
    // The race is on: players' control counts.
    g_pServerGameRulesManager->GetState()->SetPhase(2);
    RunFor(game, *peer, 3.0f);
    EXPECT_GT(human->GetUpVector().z, 0.95f) << "landed standing";
    const auto position = [&] { return human->GetPosition()->Centre; };
    const auto velocity = [&] { return human->GetVelocity(); };
    const D3DXVECTOR3 start = position();

    ASSERT_TRUE(Command(game, *peer, "walk 1 0", "sending walk 1 0")) << peer->Report();
    RunFor(game, *peer, 1.5f);
    EXPECT_GT(position().x, start.x + 5.0f);
    EXPECT_NEAR(velocity().x, 6.0f, 0.3f) << "MoveSpeed";
    EXPECT_NEAR(position().y, start.y, 0.3f);
    const float x = position().x;
    ASSERT_TRUE(Command(game, *peer, "walk 0 1", "sending walk 0 1")) << peer->Report();
    RunFor(game, *peer, 1.0f);
    EXPECT_GT(position().y, start.y + 3.0f);
    EXPECT_NEAR(velocity().y, 6.0f, 0.5f);
    EXPECT_LT(std::fabs(velocity().x), 0.5f);
    EXPECT_NEAR(position().x, x + 1.5f, 1.0f);

    // A target to the west: it turns its forward (-y) toward it.
    const D3DXVECTOR3 here = position();
    const std::string face = "face " + std::to_string(here.x - 50) + " " + std::to_string(here.y) + " " +
                             std::to_string(here.z);
    ASSERT_TRUE(Command(game, *peer, face, "sending " + face)) << peer->Report();
    RunFor(game, *peer, 3.0f);
    EXPECT_LT(human->GetForwardVector().x, -0.95f) << "faces the target";

    // Tipped onto its side while walking west, it rights itself and walks on.
    ASSERT_TRUE(Command(game, *peer, "walk -1 0", "sending walk -1 0")) << peer->Report();
    D3DXQUATERNION tipped;
    D3DXQuaternionRotationAxis(&tipped, &g_UnitY, D3DX_PI / 2);
    g_pPhysicsManager->SetOrientation(human->GetPhysicsObject(0), tipped);
    g_pPhysicsManager->SetPosition(human->GetPhysicsObject(0), position() + D3DXVECTOR3(0, 0, 0.2f));
    RunFor(game, *peer, 0.1f);
    EXPECT_LT(human->GetUpVector().z, 0.5f) << "on its side";
    RunFor(game, *peer, 3.0f);
    EXPECT_GT(human->GetUpVector().z, 0.95f) << "upright again";
    const float before = position().x;
    RunFor(game, *peer, 1.0f);
    EXPECT_LT(position().x, before - 4.0f) << "walks on";

    // The packets stop: a second after the last one the control clears and
    // it brakes to rest.
    ASSERT_TRUE(Command(game, *peer, "stop", "stopped")) << peer->Report();
    RunFor(game, *peer, 0.8f);
    EXPECT_LT(velocity().x, -4.0f) << "still the last control";
    RunFor(game, *peer, 1.7f);
    const D3DXVECTOR3 rest = velocity();
    EXPECT_LT(D3DXVec3Length(&rest), 0.1f) << "at rest";
    EXPECT_EQ(human->GetControl().m_AxisX, 0.0f);
    EXPECT_EQ(TestSupport::StopGamePeer(game, *peer), 0) << peer->Report();
}
