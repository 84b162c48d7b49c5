// Shipped levels hosted on loopback and joined by the game peer in a
// process of its own: the race reaches it piece by piece, and on the arena
// its player's human walks, turns, rights itself, brakes and rides a jeep
// as the peer's control packets say.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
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

namespace
{

// A unit of player 0 dropped over a spawn point of the arena's first room.
AUnit* CreateOverSpawnPoint(const char* type, int spawn)
{
    AMapArea* area = g_pServerWorldMapManager->GetMapArea();
    const AMapRoomGraph* graph = area->GetRoomGraph();
    if (!graph || graph->GetRoomCount() == 0 || graph->GetRoom(0)->GetSpawnPointCount() <= spawn)
        return nullptr;
    AUnitCreateData data;
    data.m_Position = graph->GetRoom(0)->GetSpawnPoint(spawn).m_Position + D3DXVECTOR3(0, 0, 1.5f);
    data.m_pStartSection = area->GetRootSection();
    data.m_PlayerIndex = 0;
    return g_pServerUnitManager->CreateUnitByName(type, &data);
}

// The shipped arena hosted with the race on (players' control counts), the
// peer playing in it, and the peer's player's human landed standing on the
// first spawn point.
class ArenaPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const int port = TestSupport::HostGame("map_arena01");
        ASSERT_GT(port, 0);
        m_pPeer = TestSupport::StartGamePeer(port, "arena01",
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(m_pPeer->Started());
        ASSERT_TRUE(m_Game.StepUntil([] { return g_pServerPlayerManager->GetPlayer(0, 0) != nullptr; }, 1500, 10))
            << m_pPeer->Report();
        m_pHuman = static_cast<ASVUnitControllable*>(CreateOverSpawnPoint("human", 0));
        ASSERT_NE(m_pHuman, nullptr);
        ASSERT_TRUE(m_pHuman->IsKindOf<ASVUnitControllablePlayer>());
        g_pServerPlayerManager->GetPlayer(0, 0)->SetUnit(m_pHuman);
        ASSERT_TRUE(TestSupport::StepUntilPrinted(m_Game, *m_pPeer, "playing")) << m_pPeer->Report();
        ASSERT_TRUE(TestSupport::StepUntilPrinted(m_Game, *m_pPeer, "unit human")) << m_pPeer->Report();
        g_pServerGameRulesManager->GetState()->SetPhase(2);
        Run(3.0f);
        ASSERT_GT(m_pHuman->GetUpVector().z, 0.95f) << "landed standing";
    }
    void Run(float seconds) { RunFor(m_Game, *m_pPeer, seconds); }
    bool Command(const std::string& command, const std::string& answer)
    {
        return ::Command(m_Game, *m_pPeer, command, answer);
    }
    D3DXVECTOR3 Position() const { return m_pHuman->GetPosition()->Centre; }
    D3DXVECTOR3 Velocity() const { return m_pHuman->GetVelocity(); }

    QuillTest::LoopbackSettings m_Loopback;
    HeadlessSystem m_Game;
    std::unique_ptr<PeerProcess> m_pPeer;
    ASVUnitControllable* m_pHuman = nullptr;
};

} // namespace

TEST_F(ArenaPeer, TheHumanWalksTurnsRightsItselfAndBrakesAsThePeerSays)
{
    const D3DXVECTOR3 start = Position();
    ASSERT_TRUE(Command("walk 1 0", "sending walk 1 0")) << m_pPeer->Report();
    Run(1.5f);
    EXPECT_GT(Position().x, start.x + 5.0f);
    EXPECT_NEAR(Velocity().x, 6.0f, 0.3f) << "MoveSpeed";
    EXPECT_NEAR(Position().y, start.y, 0.3f);
    const float x = Position().x;
    ASSERT_TRUE(Command("walk 0 1", "sending walk 0 1")) << m_pPeer->Report();
    Run(1.0f);
    EXPECT_GT(Position().y, start.y + 3.0f);
    EXPECT_NEAR(Velocity().y, 6.0f, 0.5f);
    EXPECT_LT(std::fabs(Velocity().x), 0.5f);
    EXPECT_NEAR(Position().x, x + 1.5f, 1.0f);

    // A target to the west: it turns its forward (-y) toward it.
    const D3DXVECTOR3 here = Position();
    const std::string face =
        "face " + std::to_string(here.x - 50) + " " + std::to_string(here.y) + " " + std::to_string(here.z);
    ASSERT_TRUE(Command(face, "sending " + face)) << m_pPeer->Report();
    Run(3.0f);
    EXPECT_LT(m_pHuman->GetForwardVector().x, -0.95f) << "faces the target";

    // Tipped onto its side while walking west, it rights itself and walks on.
    ASSERT_TRUE(Command("walk -1 0", "sending walk -1 0")) << m_pPeer->Report();
    D3DXQUATERNION tipped;
    D3DXQuaternionRotationAxis(&tipped, &g_UnitY, D3DX_PI / 2);
    g_pPhysicsManager->SetOrientation(m_pHuman->GetPhysicsObject(0), tipped);
    g_pPhysicsManager->SetPosition(m_pHuman->GetPhysicsObject(0), Position() + D3DXVECTOR3(0, 0, 0.2f));
    Run(0.1f);
    EXPECT_LT(m_pHuman->GetUpVector().z, 0.5f) << "on its side";
    Run(3.0f);
    EXPECT_GT(m_pHuman->GetUpVector().z, 0.95f) << "upright again";
    const float before = Position().x;
    Run(1.0f);
    EXPECT_LT(Position().x, before - 4.0f) << "walks on";

    // The packets stop: a second after the last one the control clears and
    // it brakes to rest.
    ASSERT_TRUE(Command("stop", "stopped")) << m_pPeer->Report();
    Run(0.8f);
    EXPECT_LT(Velocity().x, -4.0f) << "still the last control";
    Run(1.7f);
    const D3DXVECTOR3 rest = Velocity();
    EXPECT_LT(D3DXVec3Length(&rest), 0.1f) << "at rest";
    EXPECT_EQ(m_pHuman->GetControl().m_AxisX, 0.0f);
    EXPECT_EQ(TestSupport::StopGamePeer(m_Game, *m_pPeer), 0) << m_pPeer->Report();
}

TEST_F(ArenaPeer, TheHumanRidesAVehicleOfItsPlayerAndStepsOffWhenItGoes)
{
    // A shipped jeep of the same player beside it; the human stays the
    // player's unit.
    auto* vehicle = static_cast<ASVUnitControllable*>(CreateOverSpawnPoint("porsche", 2));
    ASSERT_NE(vehicle, nullptr);
    g_pServerPlayerManager->GetPlayer(0, 0)->SetUnit(m_pHuman);
    Run(2.0f);

    // The peer names the jeep by the ghost it knows.
    ASSERT_TRUE(Command("enter porsche", "sending enter porsche")) << m_pPeer->Report();
    ASSERT_TRUE(m_Game.StepUntil([&] { return m_pHuman->IsMounted(); }, 300, 10)) << m_pPeer->Report();
    EXPECT_EQ(m_pHuman->GetMountedUnit(), vehicle);
    ASSERT_TRUE(Command("walk 0.5 1", "sending walk 0.5 1")) << m_pPeer->Report();
    ASSERT_TRUE(TestSupport::StepUntilPrinted(m_Game, *m_pPeer, "mounted porsche")) << m_pPeer->Report();
    const D3DXVECTOR3 riderFrom = Position(), vehicleFrom = vehicle->GetPosition()->Centre;
    Run(1.0f);
    EXPECT_NEAR(vehicle->GetControl().m_AxisX, 0.5f, 0.01f) << "the rider's record drives the vehicle";
    EXPECT_NEAR(vehicle->GetControl().m_AxisY, 1.0f, 0.01f);
    EXPECT_EQ(m_pHuman->GetControl().m_AxisX, 0.0f) << "its own stays empty";
    EXPECT_FALSE(g_pPhysicsManager->IsBodyEnabled(m_pHuman->GetPhysicsObject(0)));
    const D3DXVECTOR3 riderMoved = Position() - riderFrom;
    const D3DXVECTOR3 vehicleMoved = vehicle->GetPosition()->Centre - vehicleFrom;
    const D3DXVECTOR3 apart = riderMoved - vehicleMoved;
    EXPECT_GT(D3DXVec3Length(&vehicleMoved), 1.0f) << "driven";
    EXPECT_LT(D3DXVec3Length(&apart), 0.5f) << "the rider follows the vehicle";

    // The vehicle goes: the rider reappears 2 units up, on foot.
    ASSERT_TRUE(Command("stop", "stopped")) << m_pPeer->Report();
    const D3DXVECTOR3 last = Position();
    vehicle->Remove();
    m_Game.Steps(2);
    EXPECT_FALSE(m_pHuman->IsMounted());
    EXPECT_NEAR(Position().z, last.z + 2.0f, 0.3f) << "2 units up";
    EXPECT_TRUE(g_pPhysicsManager->IsBodyEnabled(m_pHuman->GetPhysicsObject(0)));
    ASSERT_TRUE(TestSupport::StepUntilPrinted(m_Game, *m_pPeer, "on foot")) << m_pPeer->Report();
    EXPECT_EQ(TestSupport::StopGamePeer(m_Game, *m_pPeer), 0) << m_pPeer->Report();
}
