// The shipped human on the shipped arena, headless, in the in-process
// session and with a client over the session transport on loopback: it
// walks where its player's control packets point, turns to a target and
// comes to rest when the packets stop; when its player finishes it fades,
// floats and goes; a follower of the shipped type keeps its distance from
// player 0's human.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "Network/ClientNetworkInterface.h"
#include "Network/DirectPlayAddress.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkSettings.h"
#include "Network/ServerNetworkInterface.h"
#include "Network/Packets.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Support/HeadlessGame.h"
#include "Support/LocalSession.h"
#include "Support/LoopbackSettings.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitSpawn.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

namespace
{

// The step length shared by all the tests: 50 steps to a second of game time.
constexpr float kStep = 1.0f / 50;

// Over a real transport each step also waits a little for the packets.
void RunFor(ANetworkManager& network, float seconds, const APlayerControl* control = nullptr)
{
    const bool transport = !network.IsLocalSession();
    // Adding a half rounds to the nearest step, so a quotient just under a whole number loses
    // none: 0.2 s gives 10 steps and kStep itself gives 1.
    for (int i = 0; i < int(seconds / kStep + 0.5f); ++i)
    {
        if (transport)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The control is sent anew in each step. Without one nothing is sent at all, which is how
        // a test lets go of the stick.
        if (control)
            APacketPlayerControl::Send(*control);
        // The order matters: the server's map, physics and units move between the early and the
        // late network pass, and the client's world runs last, after the server's changes of this
        // step have had their chance to be sent.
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
    // Needs a loaded level and a joined player 0. It returns null on failure, so callers have to
    // check the result before they use it.
    AMapArea* area = g_pServerWorldMapManager->GetMapArea();
    const AMapRoomGraph& graph = *area->GetRoomGraph();
    EXPECT_GT(graph.GetRoomCount(), 0);
    // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so
    // this test keeps the room and spawn point lookups below from running on an empty graph.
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
    // The tie goes both ways: the unit was given player index 0 above, and here the player is
    // given the unit.
    players.GetPlayer(0, 0)->SetUnit(human);
    // Spawn points stand above the floor: it drops and lands.
    RunFor(network, 5.0f);
    // An up vector with z above 0.95 leans less than about 18 degrees.
    EXPECT_GT(human->GetUpVector().z, 0.95f) << "standing";
    return human;
}

// One second of the stick pointing east moves the human east on the floor.
void ExpectWalksEast(ANetworkManager& network, ASVUnitControllable& human)
{
    // A copy, because GetPosition points at the sphere of the unit, which moves during the run.
    const D3DXVECTOR3 start = human.GetPosition()->Centre;
    APlayerControl walk;
    walk.m_AxisX = 1.0f;
    RunFor(network, 1.0f, &walk);
    const D3DXVECTOR3 walked = human.GetPosition()->Centre;
    // Full stick is about 6 units a second, so 3 leaves room for getting up to speed.
    EXPECT_GT(walked.x, start.x + 3.0f) << "east, as the stick points";
    EXPECT_NEAR(walked.y, start.y, 0.5f);
    EXPECT_NEAR(walked.z, start.z, 0.5f) << "on the floor";
}
} // namespace

TEST(HumanArena, WalksTurnsAndRestsOnTheArenaFloor)
{
    // Declared first and so destroyed last: the players and the network go while the game around
    // them still stands.
    TestSupport::HeadlessGame game;
    AServerPlayerManager players;
    ANetworkManager network;
    ASSERT_TRUE(network.StartLocalSession());
    g_pServerWorldMapManager->CreateMapArea();
    g_pClientWorldMapManager->CreateMapArea();
    ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("map_arena01"));
    // Ten steps for player 0 to join, which SpawnHuman relies on.
    RunFor(network, 0.2f);
    ASVUnitControllable* human = SpawnHuman(network, players);
    ASSERT_NE(human, nullptr);
    ExpectWalksEast(network, *human);
    const D3DXVECTOR3 walked = human->GetPosition()->Centre;

    APlayerControl face;
    // The target is 50 units along +y from where the human stands, so facing it means a forward
    // vector with y close to 1.
    face.m_TargetPosition = D3DXVECTOR4(walked.x, walked.y + 50, walked.z, 1);
    // The flag tells the receiver to use the target position; the stick stays at 0, so the human
    // turns on the spot.
    face.m_Flags = PLAYER_CONTROL_TARGET_POSITION;
    RunFor(network, 3.0f, &face);
    EXPECT_GT(human->GetForwardVector().y, 0.95f) << "faces the target";

    // No packets go out for these two seconds, so the last control must not keep the human moving.
    RunFor(network, 2.0f);
    const D3DXVECTOR3 velocity = human->GetVelocity();
    EXPECT_LT(D3DXVec3Length(&velocity), 0.1f) << "at rest";

    AUnitId id = human->GetGhostId(0);
    id.ClearSide();
    EXPECT_NE(FindUnit(id), nullptr) << "the client has its ghost";
    // The server side stops before the maps are unloaded, so no unit or packet traffic runs over a
    // map that is gone.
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
    // The port the session really got, read after hosting, as the client has to be pointed at the
    // same one.
    const int port = network.GetServerInterface()->GetSessionPort();
    ASSERT_GT(port, 0);
    g_pServerWorldMapManager->CreateMapArea();
    g_pClientWorldMapManager->CreateMapArea();
    ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("map_arena01"));

    // Set before the address is built, because the address takes the default port.
    GetNetworkSettings().SessionPort = port;
    ADirectPlayAddress host;
    ASSERT_TRUE(host.Create() && host.SetLocalHost() && host.SetDefaultPort());
    ASSERT_TRUE(network.StartClient());
    ASSERT_TRUE(network.Connect(host));
    ASSERT_FALSE(network.IsLocalSession());
    bool joined = false;
    // Joining takes real time over a transport. Each pass is one step with its 2 ms wait, so 500
    // passes allow at least a second, and the loop ends as soon as both sides agree: the client is
    // connected and the server has player 0.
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
    // The client leaves first, while the server is still there, and only then does the server
    // stop.
    network.Disconnect();
    network.StopServer();
    g_pServerWorldMapManager->Unload();
    g_pClientWorldMapManager->Unload();
}

namespace
{

// The arena in the in-process session with player 0 joined. The scenes
// stand on a line 15 south of the power-up spawner in the middle (the
// power-ups drop there), dropped from the height of the first spawn point.
class HumanArenaScene : public ::testing::Test
{
protected:
    static constexpr float kSouth = 15.0f;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can take the
        // level, player 0 and the human type for granted.
        ASSERT_TRUE(TestSupport::StartLocalSession(m_Network));
        ASSERT_TRUE(g_pServerWorldMapManager->LoadLevel("map_arena01"));
        Run(0.2f);
        ASSERT_NE(m_Players.GetPlayer(0, 0), nullptr);
        const std::vector<ASVUnitSpawnPowerUp*> spawners =
            TestSupport::UnitsOf<ASVUnitSpawnPowerUp>(g_pServerUnitManager);
        // Exactly one spawner, as its position is what the line is measured from.
        ASSERT_EQ(spawners.size(), 1u);
        const AMapRoomGraph& graph = *g_pServerWorldMapManager->GetMapArea()->GetRoomGraph();
        ASSERT_GT(graph.GetRoomCount(), 0);
        ASSERT_GT(graph.GetRoom(0)->GetSpawnPointCount(), 0);
        const D3DXVECTOR3 middle = spawners[0]->GetPosition()->Centre;
        m_Line = D3DXVECTOR3(middle.x, middle.y - kSouth, graph.GetRoom(0)->GetSpawnPoint(0).m_Position.z + 1.5f);
        m_pHumanType = g_pUnitTypeManager->FindType("human");
        ASSERT_NE(m_pHumanType, nullptr);
    }
    void TearDown() override { TestSupport::EndLocalSession(m_Network); }

    void Run(float seconds, const APlayerControl* control = nullptr) { RunFor(m_Network, seconds, control); }
    // A unit of the shipped human type with the given class, x along the
    // line and y off it.
    ASVUnitControllable* Drop(Gimbrel::TClassInfo* unitClass, float x, float y = 0.0f, int player = -1)
    {
        AUnitCreateData data;
        data.m_Position = m_Line + D3DXVECTOR3(x, y, 0);
        data.m_pStartSection = g_pServerWorldMapManager->GetMapArea()->GetRootSection();
        data.m_PlayerIndex = player;
        // The class is given apart from the type, so the same shipped human type serves both as a
        // player's unit and as a follower.
        return static_cast<ASVUnitControllable*>(
            g_pServerUnitManager->CreateUnitOfClass(m_pHumanType, unitClass, &data));
    }
    // Player 0's human: the unit followers go after.
    ASVUnitControllable* DropLeader(float x, float y = 0.0f)
    {
        ASVUnitControllable* leader = Drop(ASVUnitControllablePlayer::StaticClassInfo(), x, y, 0);
        if (leader)
            m_Players.GetPlayer(0, 0)->SetUnit(leader);
        return leader;
    }
    ASVUnitControllable* DropFollower(float x)
    {
        // The player index stays at -1: a follower has no player, so control packets sent for
        // player 0 do not steer it.
        return Drop(ASVUnitControllableAI::StaticClassInfo(), x);
    }
    // Both go before the next case.
    void Clear(ASVUnitControllable* a, ASVUnitControllable* b)
    {
        a->Remove();
        b->Remove();
        // Two steps for the removal to take effect, so the next case starts without these units.
        Run(2 * kStep);
    }
    static float Apart(AUnit* a, AUnit* b)
    {
        const D3DXVECTOR3 d = a->GetPosition()->Centre - b->GetPosition()->Centre;
        // Measured on the ground plane only; a difference in height does not count.
        return std::hypot(d.x, d.y);
    }

    // Members are destroyed in reverse order, so the network goes first and the game last.
    TestSupport::HeadlessGame m_Game;
    AServerPlayerManager m_Players;
    ANetworkManager m_Network;
    AUnitType* m_pHumanType = nullptr;
    D3DXVECTOR3 m_Line;
};

} // namespace

TEST_F(HumanArenaScene, AFinishedPlayersHumanFadesFloatsAndGoes)
{
    ASVUnitControllable* human = DropLeader(0.0f);
    ASSERT_NE(human, nullptr);
    Run(3.0f);
    ASSERT_GT(human->GetUpVector().z, 0.95f) << "landed standing";
    auto* ghost = TestSupport::ClientGhostOf<ACLUnitControllable>(human);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->GetDeadValue(), 0);
    // Kept apart from the unit, since the last lookup happens when the unit is gone and the
    // pointer may no longer be used.
    const AUnitId id = human->GetId();

    m_Players.GetPlayer(0, 0)->GetRaceInfo()->SetResult(4);
    Run(kStep);
    ASSERT_TRUE(human->IsDead());
    // The server marks the human dead in the first step; the ghost is checked after one more, when
    // the update has reached it.
    Run(kStep);
    EXPECT_EQ(ghost->GetDeadValue(), 1) << "the dead mark rides a full update";
    EXPECT_EQ(ghost->GetFadeMode(), GHOST_FADE_OUT);

    const D3DXVECTOR3 from = human->GetPosition()->Centre;
    // The rotation is copied for the comparison after the rise.
    const D3DXQUATERNION turned = human->GetRotation();
    Run(4.0f);
    const D3DXVECTOR3 risen = human->GetPosition()->Centre;
    // The human floats up at 1 unit a second, so 4 s give 4 units, with no drift in x or y.
    EXPECT_NEAR(risen.z, from.z + 4.0f, 0.1f) << "rises";
    EXPECT_NEAR(risen.x, from.x, 1e-3f);
    EXPECT_NEAR(risen.y, from.y, 1e-3f);
    // The sign is dropped because a quaternion and its negative are the same rotation. A dot
    // product under 0.9 means a turn of more than about 50 degrees.
    EXPECT_LT(std::fabs(D3DXQuaternionDot(&turned, &human->GetRotation())), 0.9f) << "turns";
    EXPECT_NEAR(ghost->GetPosition()->Centre.z, risen.z, 0.5f) << "the client sees it rise";
    EXPECT_NEAR(ghost->GetGhostStrength(), kGhostFadeOutFloor, 0.05f) << "faded";
    // Brings the time since the result was set to 0.02 + 0.02 + 4 + 4.5 = 8.54 s, just short of
    // the 9 s. The 0.6 s after it lead to 9.14 s, just past them.
    Run(4.5f);
    EXPECT_EQ(FindUnit(id), human);
    Run(0.6f);
    EXPECT_EQ(FindUnit(id), nullptr) << "removed 9 s after death";
}

TEST_F(HumanArenaScene, AFollowerKeepsItsDistanceFromARestingLeader)
{
    struct Case
    {
        const char* name;
        float start;
        // The bounds on the final distance. From 5 the follower must back off to at least 8 and
        // may coast to 10.5; from 35 it must come within 30 and may coast to 27; from 20 it should
        // hardly move.
        float nearest, farthest;
    };
    // It stands between 8 and 30 and steers until it is inside.
    const Case cases[] = {
        {"stands at 20", 20.0f, 19.8f, 20.2f},
        {"backs away at 5", 5.0f, 8.0f, 10.5f},
        {"runs to it at 35", 35.0f, 27.0f, 30.0f},
    };
    for (const Case& c : cases)
    {
        ASVUnitControllable* leader = DropLeader(-15.0f);
        // The start distance counts from the leader at -15, so a start of 20 puts the follower at
        // 5 on the line.
        ASVUnitControllable* follower = DropFollower(-15.0f + c.start);
        ASSERT_NE(leader, nullptr);
        ASSERT_NE(follower, nullptr);
        // Covers the drop and landing as well as the steering, so the follower has to be at rest
        // again by the end.
        Run(5.0f);
        const float apart = Apart(leader, follower);
        EXPECT_GE(apart, c.nearest) << c.name;
        EXPECT_LE(apart, c.farthest) << c.name;
        const D3DXVECTOR3 v = follower->GetVelocity();
        EXPECT_LT(D3DXVec3Length(&v), 0.1f) << c.name << ": at rest";
        EXPECT_GT(follower->GetUpVector().z, 0.95f) << c.name;
        // The follower steers through a control of its own, which names the leader as its target.
        EXPECT_EQ(follower->GetControl().m_TargetUnit, leader->GetId()) << c.name;
        EXPECT_NEAR(follower->GetPosition()->Centre.y, m_Line.y, 0.3f) << c.name << ": along the line";
        Clear(leader, follower);
    }
}

TEST_F(HumanArenaScene, AFollowerSidestepsALeaderComingFasterThanThree)
{
    struct Case
    {
        const char* name;
        float leaderOff; // the leader's line, off the follower's
        // A stick of 1 gives 6 units a second, above the limit of 3, and 0.4 gives 2.4, below it.
        float stick;     // x 6 units/s
        // The sign is that of y, and points away from the leader's line: a leader at +1 sends the
        // follower towards -y.
        float side;      // where the follower goes: -1, 0 (stands) or 1
    };
    const Case cases[] = {
        {"coming on its left", 1.0f, 1.0f, -1.0f},
        {"coming on its right", -1.0f, 1.0f, 1.0f},
        {"coming at 2.4", 1.0f, 0.4f, 0.0f},
    };
    for (const Case& c : cases)
    {
        ASVUnitControllable* leader = DropLeader(-15.0f, c.leaderOff);
        // 20 units from the leader, inside the band where a follower stands. Even at 6 units a
        // second the leader is still about 14 away after the one second, so backing off from
        // closeness plays no part.
        ASVUnitControllable* follower = DropFollower(5.0f);
        ASSERT_NE(leader, nullptr);
        ASSERT_NE(follower, nullptr);
        Run(3.0f);
        const D3DXVECTOR3 from = follower->GetPosition()->Centre;
        APlayerControl come;
        come.m_AxisX = c.stick;
        // The control belongs to player 0 and so moves the leader alone; what the follower does is
        // its own answer.
        Run(1.0f, &come);
        const D3DXVECTOR3 moved = follower->GetPosition()->Centre - from;
        EXPECT_NEAR(moved.x, 0.0f, 0.5f) << c.name;
        if (c.side == 0.0f)
        {
            EXPECT_NEAR(moved.y, 0.0f, 0.3f) << c.name << ": stands";
        }
        else
        {
            // Multiplying by the side makes one check serve both directions: a move of -2.5 with
            // side -1 gives 2.5, which passes.
            EXPECT_GT(moved.y * c.side, 2.0f) << c.name << ": steps aside";
        }
        Clear(leader, follower);
    }
}
