// The jeep driver and its node helper on a hand-built graph of eight rooms:
// next-room weights, routes toward checkpoints, wandering, AI node stages,
// the wishes and the profile's smoothing, stuck, overturned, obstacle and
// fire.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "ControllableTestSupport.h"
#include "Gimbrel/Random.h"
#include "Gimbrel/Xml.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/SystemManager.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitAI.h"
#include "World/MapRoomGraph.h"

namespace
{

using namespace UnitTest;

constexpr float kDt = 1.0f / 30.0f;

D3DXVECTOR3 Normalised(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

// A driven unit whose velocity the test sets.
class ASVTestDriven : public ASVUnitControllablePlayer
{
    GIMBREL_CLASS(ASVTestDriven)
public:
    D3DXVECTOR3 GetVelocity() override { return m_Velocity; }
    D3DXVECTOR3 m_Velocity = D3DXVECTOR3(0, 0, 0);
};

GIMBREL_REGISTER_CREATABLE(ASVTestDriven, ASVUnitControllablePlayer)

// Rooms 40 apart, each a box of half extents 20, 20, 10:
//
//   R6 - R0 - R5        y = 0     (x = -40, 0, 40)
//        |    |
//        R1   R4        y = -40
//        |    |
//        R2 - R3 <- R7  y = -80   (R7 at x = 80 leads into R3 only)
//
// Checkpoints 0 R0, 1 R2, 2 R4, and 3 R7, which no route reaches. R0 leads
// into R1 by a jump link. R2 holds AI nodes of stages 0, 1 (a jump) and 2;
// R3 one of stage 0.
enum
{
    R0,
    R1,
    R2,
    R3,
    R4,
    R5,
    R6,
    R7,
    kRoomCount
};

const D3DXVECTOR3 kRoomCentres[kRoomCount] = {
    {0, 0, 0}, {0, -40, 0}, {0, -80, 0}, {40, -80, 0}, {40, -40, 0}, {40, 0, 0}, {-40, 0, 0}, {80, -80, 0},
};
const D3DXVECTOR3 kStageNodes[] = {{0, -70, 0}, {10, -85, 0}, {25, -80, 0}};
const D3DXVECTOR3 kLookAheadNode(40, -75, 0);

AMapAINode Node(const D3DXVECTOR3& position, int stage, int jump = 0)
{
    AMapAINode node;
    node.m_Position = position;
    node.m_Stage = stage;
    node.m_Jump = jump;
    return node;
}

AMapRoomGraph* BuildGraph()
{
    auto* graph = new AMapRoomGraph;
    AMapRoomNode* rooms[kRoomCount];
    for (int i = 0; i < kRoomCount; ++i)
    {
        rooms[i] = graph->AddRoom();
        AOrientedBox box;
        box.Centre = kRoomCentres[i];
        box.Axes[0] = {D3DXVECTOR3(1, 0, 0), 20.0f};
        box.Axes[1] = {D3DXVECTOR3(0, 1, 0), 20.0f};
        box.Axes[2] = {D3DXVECTOR3(0, 0, 1), 10.0f};
        rooms[i]->SetBox(box);
    }
    const int pairs[][2] = {{R0, R1}, {R1, R2}, {R2, R3}, {R3, R4}, {R4, R5}, {R5, R0}, {R0, R6}};
    for (const auto& pair : pairs)
    {
        rooms[pair[0]]->AddLink(rooms[pair[1]], 40.0f, pair[0] == R0 && pair[1] == R1 ? kMapRoomLinkJump : 0u);
        rooms[pair[1]]->AddLink(rooms[pair[0]], 40.0f, 0);
    }
    rooms[R7]->AddLink(rooms[R3], 40.0f, 0);
    for (int stage = 0; stage < 3; ++stage)
        rooms[R2]->AddAINode(Node(kStageNodes[stage], stage, stage == 1 ? 1 : 0));
    rooms[R3]->AddAINode(Node(kLookAheadNode, 0));
    graph->AddCheckpoint(R0, 0);
    graph->AddCheckpoint(R2, 1);
    graph->AddCheckpoint(R4, 2);
    graph->AddCheckpoint(R7, 3);
    graph->ComputeRoutes();
    return graph;
}

int ProfileWithSpeed(float speed)
{
    for (int i = 0; i < kAIOpponentProfileCount; ++i)
        if (AIOpponentProfileTable[i].Speed == speed)
            return i;
    return -1;
}

class DriverTest : public ::testing::Test, public ControllableWorld
{
protected:
    DriverTest()
    {
        g_Random.Seed(11);
        m_pGraph = BuildGraph();
        Area().SetRoomGraph(m_pGraph);
        m_pType = AddControllableType("driven", ASVTestDriven::StaticClassInfo());
        auto* ai = new AUnitAITypeData;
        const char xml[] = "<AI Class=\"AUnitJeepAI\"/>";
        Gimbrel::TXmlReader reader;
        EXPECT_TRUE(reader.Parse(xml, std::int32_t(sizeof xml)));
        while (reader.NextNode() && !reader.IsElementNamed("AI"))
        {
        }
        EXPECT_TRUE(ai->Load(reader));
        m_pType->AddTypeData(ai);
        m_pObstacle = AddType("obstacle");
    }

    AMapRoomNode* Room(int i) const { return m_pGraph->GetRoom(i); }
    APlayerRaceInfo* Race() const { return m_Players.GetPlayer(0, 0)->GetRaceInfo(); }
    AGameRulesState* Rules() { return m_Rules.GetState(); }

    // A computer player of the profile in a unit at the position facing
    // the direction, its race info in the room with next checkpoint k.
    ASVTestDriven* MakeDriver(int room, int k, const D3DXVECTOR3& position,
                              const D3DXVECTOR3& facing = D3DXVECTOR3(0, -1, 0), int profile = 0)
    {
        EXPECT_TRUE(m_Players.AddAISlot(profile, 0));
        Race()->SetRooms(room, -1);
        Race()->SetNextCheckpoint(k);
        m_pDriven = Make<ASVTestDriven>(m_pType, position, 0);
        Place(position, facing);
        EXPECT_NE(Driver(), nullptr);
        return m_pDriven;
    }
    void Place(const D3DXVECTOR3& position, const D3DXVECTOR3& facing)
    {
        m_pDriven->SetPositionSphere(ABoundingSphere(position, 1.0f));
        D3DXQUATERNION rotation;
        FacingRotationFromDirection(facing, &rotation);
        m_pDriven->SetRotation(rotation);
    }
    AUnitJeepAI* Driver() const { return static_cast<AUnitJeepAI*>(m_pDriven->GetAI()); }
    AUnitAINodeHelper& Helper() const { return Driver()->GetNodeHelper(); }
    int Index(const AMapRoomNode* room) const { return room ? room->GetRoomIndex() : -1; }
    // The room the race info names, and one driver step.
    void Enter(int room)
    {
        Race()->SetRooms(room, Race()->GetRoom());
        Driver()->Update(kDt);
    }

    AServerPlayerManager m_Players;
    AServerGameRulesManager m_Rules;
    AMapRoomGraph* m_pGraph = nullptr;
    AUnitType* m_pType = nullptr;
    AUnitType* m_pObstacle = nullptr;
    ASVTestDriven* m_pDriven = nullptr;
};

TEST_F(DriverTest, ClassesAreRegisteredAndTheProfileComesFromThePlayer)
{
    for (const char* name : {"AUnitJeepAI", "AUnitAINodeHelper"})
    {
        Gimbrel::TClassInfo* info = Gimbrel::TObject::StaticClassInfo()->FindByName(name);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_NE(info->GetFactory(), nullptr) << name;
    }
    EXPECT_TRUE(AUnitJeepAI::StaticClassInfo()->IsKindOf(AUnitAI::StaticClassInfo()));
    MakeDriver(R0, 1, kRoomCentres[R0], D3DXVECTOR3(0, -1, 0), 17);
    EXPECT_EQ(Driver()->GetProfileIndex(), 17);
    EXPECT_EQ(Driver()->GetThrottleOutput(), 0.0f);
    EXPECT_EQ(Index(Helper().GetCurrentRoom()), R0) << "the route starts with the driver";
    // Without a player the default profile drives.
    auto* loose = Make<ASVTestDriven>(m_pType, D3DXVECTOR3(0, 0, 0), -1);
    ASSERT_NE(loose->GetAI(), nullptr);
    EXPECT_EQ(static_cast<AUnitJeepAI*>(loose->GetAI())->GetProfileIndex(), 0);
    EXPECT_EQ(static_cast<AUnitJeepAI*>(loose->GetAI())->GetNodeHelper().GetCurrentRoom(), nullptr);
}

TEST_F(DriverTest, NextRoomWeightsFavourRoomsThatLeadOn)
{
    // From R0 having come from R5: R1 leads on to R2, which links on (100);
    // R5 is where the driver came from and R6 a dead end (1 each).
    struct Case
    {
        int room, previous, target;
        float weight;
    };
    const Case cases[] = {
        {R0, R5, R1, 100.0f}, {R0, R5, R5, 1.0f}, {R0, R5, R6, 1.0f},
        {R1, R0, R2, 100.0f}, {R1, -1, R0, 100.0f}, {R3, R2, R4, 100.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AUnitAINodeHelper::GetNextRoomWeight(Room(c.room), Room(c.previous), Room(c.target)), c.weight)
            << c.room << " -> " << c.target;
    // A chain a - b - c: b leads on only to the dead end c (10).
    AMapRoomGraph chain;
    AMapRoomNode* a = chain.AddRoom();
    AMapRoomNode* b = chain.AddRoom();
    AMapRoomNode* c = chain.AddRoom();
    a->AddLink(b, 1, 0);
    b->AddLink(a, 1, 0);
    b->AddLink(c, 1, 0);
    c->AddLink(b, 1, 0);
    EXPECT_EQ(AUnitAINodeHelper::GetNextRoomWeight(a, nullptr, b), 10.0f);
    EXPECT_EQ(AUnitAINodeHelper::GetNextRoomWeight(b, nullptr, c), 1.0f);
    EXPECT_EQ(AUnitAINodeHelper::PickNextRoom(chain.AddRoom(), nullptr), nullptr) << "no links";
    EXPECT_EQ(AUnitAINodeHelper::PickNextRoom(nullptr, nullptr), nullptr);
}

TEST_F(DriverTest, PickNextRoomChoosesByWeightWithASeed)
{
    g_Random.Seed(5);
    constexpr int kPicks = 20400;
    std::map<int, int> counts;
    for (int i = 0; i < kPicks; ++i)
        ++counts[Index(AUnitAINodeHelper::PickNextRoom(Room(R0), Room(R5)))];
    // Weights 100 : 1 : 1 give 20000, 200 and 200.
    EXPECT_EQ(counts.size(), 3u);
    EXPECT_NEAR(counts[R1], 20000, 300);
    EXPECT_NEAR(counts[R6], 200, 60);
    EXPECT_NEAR(counts[R5], 200, 60);
    const double ratio = double(counts[R1]) / double(counts[R6]);
    EXPECT_GT(ratio, 70.0);
    EXPECT_LT(ratio, 140.0);
    // The same seed, the same choices.
    g_Random.Seed(5);
    std::map<int, int> again;
    for (int i = 0; i < kPicks; ++i)
        ++again[Index(AUnitAINodeHelper::PickNextRoom(Room(R0), Room(R5)))];
    EXPECT_EQ(again, counts);
}

TEST_F(DriverTest, RouteModeFollowsRoutesTowardTheNextCheckpoint)
{
    for (const int flag : {int(AGameRulesState::FLAG_RACE), int(AGameRulesState::FLAG_DEMO)})
    {
        SCOPED_TRACE(flag);
        Rules()->SetFlag(AGameRulesState::FLAG_RACE, flag == AGameRulesState::FLAG_RACE);
        Rules()->SetFlag(AGameRulesState::FLAG_DEMO, flag == AGameRulesState::FLAG_DEMO);
        m_Players.ClearAll();
        MakeDriver(R0, 1, kRoomCentres[R0]);
        // {room entered, next checkpoint, next, after next, stopped}; in
        // checkpoint k's room the route leads to the room itself. Flag 13
        // keeps a stop through later rooms.
        struct Step
        {
            int room, k, next, afterNext;
            bool stop;
        };
        const Step steps[] = {
            {R0, 1, R1, R2, false}, {R1, 1, R2, -1, false}, {R2, 1, R2, -1, true},
            {R3, 2, R4, -1, false}, {R4, 0, R5, R0, false}, {R5, 3, -1, -1, true},
        };
        bool stopped = false;
        for (const Step& s : steps)
        {
            Race()->SetNextCheckpoint(s.k);
            if (s.room != R0)
                Enter(s.room);
            stopped = s.stop || (stopped && flag == AGameRulesState::FLAG_DEMO);
            EXPECT_EQ(Index(Helper().GetCurrentRoom()), s.room);
            EXPECT_EQ(Index(Helper().GetNextRoom()), s.next) << "in " << s.room;
            EXPECT_EQ(Index(Helper().GetRoomAfterNext()), s.afterNext) << "in " << s.room;
            EXPECT_EQ(Helper().IsStopped(), stopped) << "in " << s.room;
        }
        // Stopped, the driver heads straight on.
        EXPECT_EQ(Helper().GetSteeringDirection(), m_pDriven->GetForwardVector());
        // A new room clears the stop flag unless flag 13 keeps it.
        Race()->SetNextCheckpoint(1);
        Enter(R0);
        EXPECT_EQ(Index(Helper().GetNextRoom()), R1);
        EXPECT_EQ(Helper().IsStopped(), flag == AGameRulesState::FLAG_DEMO);
        m_pDriven->Remove();
    }
}

TEST_F(DriverTest, BadIndicesWanderOrChangeNothing)
{
    Rules()->SetFlag(AGameRulesState::FLAG_RACE, true);
    MakeDriver(R1, 1, kRoomCentres[R1]);
    ASSERT_EQ(Index(Helper().GetNextRoom()), R2);
    // A room index of -1 or outside the graph leaves the route as it is.
    for (const int room : {-1, int(kRoomCount), 1000})
    {
        Race()->SetRooms(room, R1);
        Driver()->Update(kDt);
        EXPECT_EQ(Index(Helper().GetCurrentRoom()), R1) << room;
        EXPECT_EQ(Index(Helper().GetNextRoom()), R2) << room;
    }
    // A next checkpoint outside the list wanders: linked rooms only.
    for (const int k : {-1, 4, 99})
    {
        Race()->SetNextCheckpoint(k);
        Enter(R0);
        EXPECT_TRUE(Room(R0)->IsLinkedTo(Helper().GetNextRoom())) << k;
        EXPECT_FALSE(Helper().IsStopped()) << k;
        Enter(R1);
    }
}

TEST_F(DriverTest, WanderingPicksLinkedRoomsAndKeepsTheAfterNextRoom)
{
    MakeDriver(R0, -1, kRoomCentres[R0]);
    std::map<int, int> visited;
    for (int i = 0; i < 200; ++i)
    {
        AMapRoomNode* current = Helper().GetCurrentRoom();
        AMapRoomNode* next = Helper().GetNextRoom();
        AMapRoomNode* afterNext = Helper().GetRoomAfterNext();
        ASSERT_TRUE(current->IsLinkedTo(next)) << i;
        ASSERT_TRUE(next->IsLinkedTo(afterNext)) << i;
        Enter(Index(next));
        ++visited[Index(next)];
        EXPECT_EQ(Helper().GetNextRoom(), afterNext) << "the planned room comes next";
    }
    EXPECT_EQ(visited.count(R7), 0u) << "nothing leads into R7";
    EXPECT_GE(visited.size(), 6u);
    // Arena rules blend toward the room's centre more.
    EXPECT_EQ(Helper().GetFacingBlend(), AUnitAINodeHelper::kFacingBlend);
    Rules()->SetFlag(AGameRulesState::FLAG_ARENA, true);
    Enter(Index(Helper().GetNextRoom()));
    EXPECT_EQ(Helper().GetFacingBlend(), AUnitAINodeHelper::kArenaFacingBlend);
}

TEST_F(DriverTest, SpeedFactorByDistanceAndRadius)
{
    struct Case
    {
        float distance, radius, factor;
    };
    const Case cases[] = {
        {0.0f, 4.0f, 1.0f},   {4.0f, 4.0f, 1.0f},     {16.0f, 4.0f, 1.0f},   {16.01f, 4.0f, 0.5f},
        {100.0f, 4.0f, 0.5f}, {0.25f, 0.5f, 1.0f},    {0.375f, 0.5f, 0.75f}, {0.5f, 0.5f, 0.5f},
        {3.0f, 0.5f, 0.5f},   {0.1f, 0.5f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AUnitAINodeHelper::GetSpeedFactor(c.distance, c.radius), c.factor, 1e-6f)
            << c.distance << " / " << c.radius;
}

TEST_F(DriverTest, NodeIsReachedWithinItsRadiusOrFiveTimesItOncePassed)
{
    Rules()->SetFlag(AGameRulesState::FLAG_RACE, true);
    // {offset from the stage-0 node, facing, reached}
    struct Case
    {
        D3DXVECTOR3 offset, facing;
        bool reached;
    };
    const D3DXVECTOR3 south(0, -1, 0), east(1, 0, 0), north(0, 1, 0);
    const Case cases[] = {
        {{0, 4, 0}, south, true},    {{0, 4.1f, 0}, south, false},  {{3, 0, 0}, north, true},
        {{0, -19.9f, 0}, south, true}, {{0, -20, 0}, south, true},   {{0, -20.2f, 0}, south, false},
        {{0, 19, 0}, north, true},   {{-19, 0, 0}, south, true},    {{-19, 0, 0}, east, false},
    };
    for (const Case& c : cases)
    {
        m_Players.ClearAll();
        MakeDriver(R2, 2, kStageNodes[0] + c.offset, c.facing);
        ASSERT_EQ(Helper().GetStage(), 0);
        ASSERT_EQ(Helper().GetCurrentAINode()->m_Position, kStageNodes[0]);
        Driver()->Update(kDt);
        EXPECT_EQ(Helper().GetStage() > 0, c.reached)
            << c.offset.x << " " << c.offset.y << " facing " << c.facing.x << " " << c.facing.y;
        m_pDriven->Remove();
    }
}

TEST_F(DriverTest, StagesAdvanceInOrderThenTheNextRoomIsLookedAhead)
{
    Rules()->SetFlag(AGameRulesState::FLAG_RACE, true);
    MakeDriver(R2, 2, kRoomCentres[R1], D3DXVECTOR3(0, -1, 0));
    ASSERT_EQ(Index(Helper().GetNextRoom()), R3);
    ASSERT_EQ(Index(Helper().GetRoomAfterNext()), R4);
    EXPECT_EQ(Helper().GetHighestStage(), 2);
    for (int stage = 0; stage < 3; ++stage)
    {
        ASSERT_EQ(Helper().GetStage(), stage);
        ASSERT_EQ(Helper().GetCurrentAINode()->m_Position, kStageNodes[stage]);
        // Steering toward the node from 10 units short of it.
        const D3DXVECTOR3 toward = stage == 0 ? D3DXVECTOR3(0, -1, 0) : Normalised(kStageNodes[stage] - kStageNodes[stage - 1]);
        Place(kStageNodes[stage] - 10.0f * toward, toward);
        Driver()->Update(kDt);
        EXPECT_NEAR(D3DXVec3Dot(&Helper().GetSteeringDirection(), &toward), 1.0f, 1e-5f) << stage;
        EXPECT_EQ(Helper().GetSpeedFactor(), 1.0f) << "within r squared";
        EXPECT_FALSE(Helper().GetJumpRequest());
        // At the node: the next stage, and the jump of the stage-1 node.
        Place(kStageNodes[stage], toward);
        Driver()->Update(kDt);
        EXPECT_EQ(Helper().GetJumpRequest(), stage == 1) << stage;
        EXPECT_EQ(m_pDriven->GetControl().HasFlag(PLAYER_CONTROL_JUMP), stage == 1) << stage;
    }
    // The last stage done: the look-ahead node in R3 is the target.
    EXPECT_EQ(Helper().GetCurrentAINode(), nullptr);
    ASSERT_NE(Helper().GetLookAheadAINode(), nullptr);
    EXPECT_EQ(Helper().GetLookAheadAINode()->m_Position, kLookAheadNode);
    // Entering R3 makes it the current node at stage 0.
    Place(D3DXVECTOR3(22, -80, 0), D3DXVECTOR3(1, 0, 0));
    Race()->SetNextCheckpoint(2);
    Enter(R3);
    EXPECT_EQ(Helper().GetStage(), 0);
    ASSERT_NE(Helper().GetCurrentAINode(), nullptr);
    EXPECT_EQ(Helper().GetCurrentAINode()->m_Position, kLookAheadNode);
    EXPECT_EQ(Helper().GetLookAheadAINode(), nullptr);
}

TEST_F(DriverTest, WithoutNodesTheDriverFacesTheNextRoomAndJumpsOnLeavingByAJumpLink)
{
    Rules()->SetFlag(AGameRulesState::FLAG_RACE, true);
    // R0 toward checkpoint 1: R1 comes next, to the south.
    MakeDriver(R0, 1, D3DXVECTOR3(0, 5, 0), D3DXVECTOR3(1, 0, 0));
    Driver()->Update(kDt);
    EXPECT_EQ(Helper().GetCurrentAINode(), nullptr);
    EXPECT_NEAR(Helper().GetSteeringDirection().y, -1.0f, 1e-5f);
    EXPECT_EQ(Helper().GetSpeedFactor(), 1.0f);
    EXPECT_TRUE(Helper().IsInsideCurrentRoom());
    // Leaving R0 by its jump link into R1 asks for a jump, once; leaving R1
    // by a plain link into R2 for none.
    struct Case
    {
        int room;
        float inside, outside;
        bool jump;
    };
    const Case cases[] = {{R0, -19.0f, -21.0f, true}, {R1, -59.0f, -61.0f, false}};
    for (const Case& c : cases)
    {
        if (c.room != R0)
            Enter(c.room);
        Place(D3DXVECTOR3(0, c.inside, 0), D3DXVECTOR3(0, -1, 0));
        Driver()->Update(kDt);
        EXPECT_TRUE(Helper().IsInsideCurrentRoom()) << c.room;
        EXPECT_FALSE(Helper().GetJumpRequest()) << c.room;
        Place(D3DXVECTOR3(0, c.outside, 0), D3DXVECTOR3(0, -1, 0));
        Driver()->Update(kDt);
        EXPECT_EQ(Helper().GetJumpRequest(), c.jump) << c.room;
        EXPECT_EQ(m_pDriven->GetControl().HasFlag(PLAYER_CONTROL_JUMP), c.jump) << c.room;
        Driver()->Update(kDt);
        EXPECT_FALSE(Helper().GetJumpRequest()) << "once, on leaving";
    }
}

TEST_F(DriverTest, WishesByWhereTheTargetLies)
{
    const D3DXVECTOR3 forward(0, -1, 0), side(-1, 0, 0);
    struct Case
    {
        D3DXVECTOR3 direction;
        float steer, throttle;
    };
    const float d = std::sqrt(0.5f);
    const Case cases[] = {
        {{0, 1, 0}, 0.0f, -1.0f},   // behind
        {{-1, 0, 0}, 1.0f, 0.5f},   // to the side
        {{1, 0, 0}, -1.0f, 0.5f},   // to the other side
        {{0, -1, 0}, 0.0f, 1.0f},   // ahead
        {{-d, d, 0}, 1.0f, -1.0f},  // half behind: mostly behind
        {{-0.2f, -0.98f, 0}, 0.4f, 0.99f},
    };
    for (const Case& c : cases)
    {
        const AUnitJeepAI::AWish wish = AUnitJeepAI::GetWish(c.direction, forward, side);
        EXPECT_NEAR(wish.Steer, c.steer, 1e-5f) << c.direction.x << " " << c.direction.y;
        EXPECT_NEAR(wish.Throttle, c.throttle, 1e-5f) << c.direction.x << " " << c.direction.y;
    }
    // The profile's speed value limits the throttle and lifts the far factor.
    EXPECT_NEAR(AUnitJeepAI::LimitThrottle(1.0f, 1.0f, 0.2f), 0.6f, 1e-6f);
    EXPECT_NEAR(AUnitJeepAI::LimitThrottle(-1.0f, 1.0f, 0.2f), -0.6f, 1e-6f);
    EXPECT_NEAR(AUnitJeepAI::LimitThrottle(1.0f, 0.5f, 0.2f), 0.6f, 1e-6f);
    EXPECT_NEAR(AUnitJeepAI::LimitThrottle(0.5f, 0.5f, 0.2f), 0.3f, 1e-6f);
    EXPECT_NEAR(AUnitJeepAI::LimitThrottle(0.5f, 0.5f, 0.9f), 0.475f, 1e-6f);
}

TEST_F(DriverTest, ProfileSpeedLimitsAndSlowsTheThrottleAndReactionSetsTheRest)
{
    const int profile = ProfileWithSpeed(0.2f);
    ASSERT_GE(profile, 0);
    const float reaction = AIOpponentProfileTable[profile].Reaction / 1.5f;
    // No room graph route: the driver heads straight ahead, wish 1.
    MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0), profile);
    m_pDriven->m_Velocity = D3DXVECTOR3(0, -10, 0);
    float previous = 0.0f;
    for (int i = 0; i < 600; ++i)
    {
        Driver()->Update(kDt);
        const float throttle = Driver()->GetThrottleOutput();
        ASSERT_LE(std::fabs(throttle), 0.6f + 1e-6f) << i;
        ASSERT_NEAR(throttle - previous, (0.6f - previous) * 0.008f, 1e-6f) << i;
        previous = throttle;
    }
    EXPECT_NEAR(m_pDriven->GetControl().m_AxisY, previous, 1e-7f);
    // A target to the side: the falling throttle and the steering close
    // reaction of the gap per step.
    Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(-1, 0, 0));
    Race()->SetRooms(R0, -1);
    Rules()->SetFlag(AGameRulesState::FLAG_RACE, true);
    Race()->SetNextCheckpoint(1);
    // Facing -x with R1 to the south: the target lies to the left side.
    Driver()->Update(kDt);
    const AUnitJeepAI::AWish wish =
        AUnitJeepAI::GetWish(Helper().GetSteeringDirection(), m_pDriven->GetForwardVector(), m_pDriven->GetSideVector());
    EXPECT_NEAR(Driver()->GetSteeringOutput(), wish.Steer * reaction, 1e-5f);
    const float wanted = AUnitJeepAI::LimitThrottle(wish.Throttle, 1.0f, 0.2f);
    ASSERT_LT(wanted, previous);
    EXPECT_NEAR(Driver()->GetThrottleOutput(), previous + (wanted - previous) * reaction, 1e-5f);
    EXPECT_NEAR(m_pDriven->GetControl().m_AxisX, Driver()->GetSteeringOutput(), 1e-7f);
}

TEST_F(DriverTest, StandingStillReversesThenGivesUp)
{
    // Heading straight on at rest: wish (0, 1).
    MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0));
    float t = 0.0f;
    float reverseStart = -1.0f, reverseEnd = -1.0f, giveUp = -1.0f;
    for (int i = 0; i < 200 && giveUp < 0.0f; ++i)
    {
        Driver()->Update(kDt);
        t += kDt;
        const bool reversing = Driver()->GetReverseTimeLeft() > 0.0f;
        if (reversing && reverseStart < 0.0f)
            reverseStart = t;
        if (!reversing && reverseStart >= 0.0f && reverseEnd < 0.0f)
            reverseEnd = t;
        if (m_pDriven->GetControl().HasFlag(ASVUnitControllable::kRespawnFlag))
        {
            giveUp = t;
            EXPECT_EQ(Driver()->GetReverseTimeLeft(), 0.0f) << "never while reversing";
        }
    }
    EXPECT_NEAR(reverseStart, 3.0f, 1.5f * kDt);
    EXPECT_NEAR(reverseEnd - reverseStart, 1.2f, 1.5f * kDt);
    EXPECT_GT(giveUp, 4.5f);
    EXPECT_LT(giveUp, 4.5f + 2.0f * kDt);
    // Moving again ends the stall only once clear of where it began.
    m_pDriven->m_Velocity = D3DXVECTOR3(1, 0, 0);
    Driver()->Update(kDt);
    EXPECT_GT(Driver()->GetStuckTime(), 4.5f) << "moving on the spot";
    Place(D3DXVECTOR3(AUnitJeepAI::kStallEscapeDistance + 0.5f, 0, 0), D3DXVECTOR3(0, -1, 0));
    Driver()->Update(kDt);
    EXPECT_EQ(Driver()->GetStuckTime(), 0.0f) << "clear of the stall point";
    // Or once it has kept moving long enough, wherever it is.
    MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0));
    for (int i = 0; i < 30; ++i)
        Driver()->Update(kDt);
    m_pDriven->m_Velocity = D3DXVECTOR3(1, 0, 0);
    for (float moving = 0.0f; moving <= AUnitJeepAI::kStallEscapeTime; moving += kDt)
    {
        EXPECT_GT(Driver()->GetStuckTime(), 0.0f);
        Driver()->Update(kDt);
    }
    Driver()->Update(kDt);
    EXPECT_EQ(Driver()->GetStuckTime(), 0.0f);
}

// At a wall: stalled, it backs off 1.2 s and drives straight back into the
// wall. Backing off is no way out: it gives up at the next stall.
TEST_F(DriverTest, BackingOffAWallAndDrivingIntoItAgainStillGivesUp)
{
    MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0));
    constexpr float kSpeed = 3.0f;
    float y = 0.0f, t = 0.0f, giveUp = -1.0f;
    bool reversed = false;
    for (int i = 0; i < 20 * 30 && giveUp < 0.0f; ++i)
    {
        const bool reversing = Driver()->GetReverseTimeLeft() > 0.0f;
        reversed = reversed || reversing;
        // Back from the wall (y 0) while reversing, up to it again after.
        const float speed = reversing ? -kSpeed : (y < 0.0f ? kSpeed : 0.0f);
        y = std::min(0.0f, y + speed * kDt);
        m_pDriven->m_Velocity = D3DXVECTOR3(0, -speed, 0);
        Place(D3DXVECTOR3(0, -y, 0), D3DXVECTOR3(0, -1, 0));
        Driver()->Update(kDt);
        t += kDt;
        if (m_pDriven->GetControl().HasFlag(ASVUnitControllable::kRespawnFlag))
            giveUp = t;
    }
    EXPECT_TRUE(reversed);
    EXPECT_GT(giveUp, 4.5f);
    EXPECT_LT(giveUp, 8.0f) << "gives up within 8 s of the first stall";
}

TEST_F(DriverTest, ReversingDrivesBackWithTheSteeringMirrored)
{
    Rules()->SetFlag(AGameRulesState::FLAG_RACE, true);
    // In R0 facing east with R1 to the south: the target lies to the right.
    MakeDriver(R0, 1, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 6);
    const float reaction = AIOpponentProfileTable[6].Reaction / 1.5f;
    float steering = 0.0f, throttle = 0.0f;
    bool reversed = false;
    for (int i = 0; i < 150; ++i)
    {
        const bool reversing = Driver()->GetReverseTimeLeft() > 0.0f;
        const AUnitJeepAI::AWish wish = AUnitJeepAI::GetWish(Helper().GetSteeringDirection(),
                                                             m_pDriven->GetForwardVector(),
                                                             m_pDriven->GetSideVector());
        Driver()->Update(kDt);
        if (reversing)
        {
            reversed = true;
            EXPECT_NEAR(Driver()->GetSteeringOutput(), steering + (-wish.Steer - steering) * reaction, 1e-5f);
            EXPECT_NEAR(Driver()->GetThrottleOutput(), throttle + (-0.8f - throttle) * reaction, 1e-5f);
        }
        steering = Driver()->GetSteeringOutput();
        throttle = Driver()->GetThrottleOutput();
    }
    EXPECT_TRUE(reversed);
}

TEST_F(DriverTest, AnObstacleShortensTheWaitBeforeReversing)
{
    MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0));
    auto* box = MakeServer(m_pObstacle, D3DXVECTOR3(0, -10, 2));
    box->SetActive(false);
    box->SetPositionSphere(ABoundingSphere(D3DXVECTOR3(0, -10, 2), 10.0f));
    float t = 0.0f;
    while (Driver()->GetReverseTimeLeft() == 0.0f && t < 5.0f)
    {
        Driver()->Update(kDt);
        t += kDt;
    }
    EXPECT_NEAR(t, 1.2f, 1.5f * kDt);
}

TEST_F(DriverTest, OverturnedAsksToRightItselfAfterTwoSeconds)
{
    MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0));
    // Rolled about the forward axis by 50 degrees: up.z = cos 50.
    D3DXQUATERNION roll;
    const D3DXVECTOR3 axis(0, -1, 0);
    D3DXQuaternionRotationAxis(&roll, &axis, 50.0f * D3DX_PI / 180.0f);
    m_pDriven->SetRotation(roll);
    ASSERT_LT(m_pDriven->GetUpVector().z, 0.70710677f);
    float first = -1.0f;
    for (int i = 1; i <= 90; ++i)
    {
        Driver()->Update(kDt);
        // Restarted each step before the standing-still time adds to it.
        EXPECT_LE(Driver()->GetReverseTriggerTime(), kDt + 1e-6f) << "no reversing while overturned";
        EXPECT_EQ(Driver()->GetReverseTimeLeft(), 0.0f);
        if (first < 0.0f && m_pDriven->GetControl().HasFlag(PLAYER_CONTROL_TURN_OVER))
            first = float(i) * kDt;
    }
    EXPECT_NEAR(first, 2.0f, 1.5f * kDt);
    // Upright again: the request ends.
    m_pDriven->SetRotation(D3DXQUATERNION(0, 0, 0, 1));
    Driver()->Update(kDt);
    EXPECT_FALSE(m_pDriven->GetControl().HasFlag(PLAYER_CONTROL_TURN_OVER));
    EXPECT_EQ(Driver()->GetOverturnedTime(), 0.0f);
    // Tilted by 40 degrees counts as upright.
    D3DXQuaternionRotationAxis(&roll, &axis, 40.0f * D3DX_PI / 180.0f);
    m_pDriven->SetRotation(roll);
    Driver()->Update(kDt);
    EXPECT_EQ(Driver()->GetOverturnedTime(), 0.0f);
}

TEST_F(DriverTest, ObstacleProbeSidestepsSmallStaticUnitsOnly)
{
    MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0));
    const D3DXVECTOR3 forward = m_pDriven->GetForwardVector();
    const D3DXVECTOR3 side = m_pDriven->GetSideVector();
    const D3DXVECTOR3 up = m_pDriven->GetUpVector();
    // {obstacle centre, radius, active, found, steer sign}
    struct Case
    {
        D3DXVECTOR3 centre;
        float radius;
        bool active, found;
        float steerSign;
    };
    const Case cases[] = {
        {{-3, -12, 2}, 10.0f, false, true, -1.0f}, // right of the line (-x): steer left
        {{3, -12, 2}, 10.0f, false, true, 1.0f},   // left of it: steer right
        {{-3, -12, 2}, 15.0f, false, true, -1.0f},
        {{-3, -12, 2}, 10.0f, true, false, 0.0f},  // an active unit
        {{-3, -25, 2}, 20.0f, false, false, 0.0f}, // too big
        {{-3, 20, 2}, 10.0f, false, false, 0.0f},  // behind
        {{-3, -40, 2}, 5.0f, false, false, 0.0f},  // beyond 25
    };
    for (const Case& c : cases)
    {
        auto* box = MakeServer(m_pObstacle, c.centre);
        box->SetActive(c.active);
        box->SetPositionSphere(ABoundingSphere(c.centre, c.radius));
        D3DXVECTOR3 direction = forward;
        const bool found = Driver()->AvoidObstacle(&direction, forward, side, up);
        EXPECT_EQ(found, c.found) << c.centre.x << " " << c.centre.y << " r " << c.radius;
        if (found)
        {
            EXPECT_NEAR(D3DXVec3Length(&direction), 1.0f, 1e-5f);
            EXPECT_EQ(D3DXVec3Dot(&direction, &side) > 0.0f ? 1.0f : -1.0f, c.steerSign);
            // S - 2 s R normalised: (forward - 2 s side) / sqrt(5).
            EXPECT_NEAR(D3DXVec3Dot(&direction, &forward), 1.0f / std::sqrt(5.0f), 1e-5f);
            // Away from the box: the step leaves its side of the line.
            const D3DXVECTOR3 toBox = c.centre;
            EXPECT_LT(D3DXVec3Dot(&direction, &toBox) / D3DXVec3Length(&toBox),
                      D3DXVec3Dot(&forward, &toBox) / D3DXVec3Length(&toBox));
        }
        else
            EXPECT_EQ(direction, forward);
        box->Remove();
        g_pServerUnitManager->RemoveMarkedUnits();
    }
    // Reversing, the probe looks backward.
    auto* behind = MakeServer(m_pObstacle, D3DXVECTOR3(-3, 12, 2));
    behind->SetActive(false);
    behind->SetPositionSphere(ABoundingSphere(D3DXVECTOR3(-3, 12, 2), 5.0f));
    D3DXVECTOR3 direction = forward;
    EXPECT_FALSE(Driver()->AvoidObstacle(&direction, forward, side, up));
    m_pDriven->m_Velocity = D3DXVECTOR3(0, 0, 0);
    while (Driver()->GetThrottleOutput() >= 0.0f)
        Driver()->Update(kDt);
    EXPECT_TRUE(Driver()->AvoidObstacle(&direction, forward, side, up));
}

TEST_F(DriverTest, FiresAHeldMissileInAboutOneStepOfTwenty)
{
    MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0));
    m_pDriven->m_Velocity = D3DXVECTOR3(0, -10, 0);
    struct Case
    {
        int kind;
        bool fires;
    };
    const Case cases[] = {
        {POWERUP_HOMINGMISSILE, true}, {POWERUP_DUMBMISSILE, true}, {-1, false},
        {POWERUP_SUPERSPEED, false},   {POWERUP_SUPERJUMP, false},
    };
    for (const Case& c : cases)
    {
        g_Random.Seed(3);
        Race()->SetPowerUp(c.kind, c.kind < 0 ? 0 : 3, 0.0f);
        constexpr int kSteps = 4000;
        int fired = 0;
        for (int i = 0; i < kSteps; ++i)
        {
            Driver()->Update(kDt);
            fired += m_pDriven->GetControl().HasFlag(PLAYER_CONTROL_FIRE) ? 1 : 0;
        }
        if (c.fires)
            EXPECT_NEAR(double(fired) / kSteps, 0.05, 0.012) << c.kind;
        else
            EXPECT_EQ(fired, 0) << c.kind;
    }
}

// A driver of R2 on a circle of radius 10 about the stage 0 node, heading
// along the tangent turned 20 degrees in toward the node.
class CirclingDriverTest : public DriverTest
{
protected:
    static constexpr float kRadius = 10.0f;

    static D3DXVECTOR3 At(float angle)
    {
        return kStageNodes[0] + kRadius * D3DXVECTOR3(std::cos(angle), std::sin(angle), 0);
    }
    static D3DXVECTOR3 Heading(float angle)
    {
        const D3DXVECTOR3 tangent(-std::sin(angle), std::cos(angle), 0), inward(-std::cos(angle), -std::sin(angle), 0);
        return tangent * std::cos(0.35f) + inward * std::sin(0.35f);
    }
    // A race driver at the circle's start.
    void StartCircling()
    {
        Rules()->SetFlag(AGameRulesState::FLAG_RACE, true);
        m_Angle = 0.0f;
        MakeDriver(R2, 2, At(m_Angle), Heading(m_Angle));
    }
    // One step round the circle at that speed: the vehicle placed and
    // moving there, the driver updated.
    void StepAround(float speed)
    {
        m_pDriven->m_Velocity = Heading(m_Angle) * speed;
        Place(At(m_Angle), Heading(m_Angle));
        Driver()->Update(kDt);
        m_Angle += speed / kRadius * kDt;
    }

    float m_Angle = 0.0f;
};

// A racer in R1 heading south for checkpoint 1 (R2), 30 units from R2's
// centre, moved each step at the speed along its way (negative: pushed back
// against its throttle), never slow enough to stall. The time of its give-up,
// -1 for none within the seconds.
struct ACreep
{
    float m_Speed;
    float m_Seconds;
    // The race info's rooms from the leg's start on, -1: as they are.
    int m_Room = -1;
    int m_PreviousRoom = -1;
};

class CreepingDriverTest : public DriverTest
{
protected:
    float Drive(std::initializer_list<ACreep> legs)
    {
        Rules()->SetFlag(AGameRulesState::FLAG_RACE, true);
        D3DXVECTOR3 at = m_Start;
        MakeDriver(m_StartRoom, m_Checkpoint, at);
        float t = 0.0f;
        for (const ACreep& leg : legs)
        {
            if (leg.m_Room >= 0)
                Race()->SetRooms(leg.m_Room, leg.m_PreviousRoom);
            for (float end = t + leg.m_Seconds; t < end; t += kDt)
            {
                m_pDriven->m_Velocity = m_Way * leg.m_Speed;
                at += m_Way * (leg.m_Speed * kDt);
                Place(at, m_Heading);
                Driver()->Update(kDt);
                EXPECT_EQ(Driver()->GetStuckTime(), 0.0f) << "never stalled";
                if (m_pDriven->GetControl().HasFlag(ASVUnitControllable::kRespawnFlag))
                    return t + kDt;
            }
        }
        return -1.0f;
    }

    // By default in R1 for checkpoint 1 (R2), 30 units from R2's centre,
    // heading and moving south.
    int m_StartRoom = R1;
    int m_Checkpoint = 1;
    D3DXVECTOR3 m_Start = D3DXVECTOR3(0, -50, 0);
    D3DXVECTOR3 m_Way = D3DXVECTOR3(0, -1, 0);
    D3DXVECTOR3 m_Heading = D3DXVECTOR3(0, -1, 0);
};

} // namespace

// Creeping along the route (grinding along a wall, pushing through a tangle)
// moves it, but below a walk it is no progress: it gives up once the way
// left has not fallen by kProgressDistance for kRacingNoProgressTime.
TEST_F(CreepingDriverTest, CreepingAlongTheRouteGivesUpWhileWalkingPaceDoesNot)
{
    const float creep = 0.5f * AUnitJeepAI::kProgressDistance / AUnitJeepAI::kRacingNoProgressTime;
    const float giveUp = Drive({{creep, 15.0f}});
    EXPECT_GT(giveUp, AUnitJeepAI::kRacingNoProgressTime);
    EXPECT_LT(giveUp, AUnitJeepAI::kRacingNoProgressTime + 2.0f * kDt);
    // Short of R2's centre: past it the way left grows again.
    EXPECT_EQ(Drive({{2.0f * AUnitJeepAI::kProgressDistance / AUnitJeepAI::kRacingNoProgressTime, 10.0f}}), -1.0f);
}

// Slid back down a ramp after landing, then climbing at a few units a
// second: the way back is not held against it.
TEST_F(CreepingDriverTest, PushedBackAgainstTheThrottleTheClockWaits)
{
    EXPECT_EQ(Drive({{-5.0f, 3.0f}, {3.0f, 8.0f}}), -1.0f);
    // The same time crept away instead: a give-up.
    const float giveUp = Drive({{0.5f, 4.0f}, {0.6f, 8.0f}});
    EXPECT_GT(giveUp, AUnitJeepAI::kRacingNoProgressTime);
}

// Turned round, its route behind it, the driver backs toward it (target
// behind: full reverse): at that speed forwards it would never give up,
// backing the whole way it does.
TEST_F(CreepingDriverTest, BackingAlongTheRouteIsNoProgress)
{
    // Short of R2's centre within the seconds.
    const ACreep leg = {1.5f * AUnitJeepAI::kProgressDistance / AUnitJeepAI::kRacingNoProgressTime, 8.0f};
    EXPECT_EQ(Drive({leg}), -1.0f);
    m_Heading = D3DXVECTOR3(0, 1, 0);
    const float giveUp = Drive({leg});
    EXPECT_GT(giveUp, AUnitJeepAI::kRacingNoProgressTime);
    EXPECT_LT(giveUp, AUnitJeepAI::kRacingNoProgressTime + 1.0f);
    EXPECT_LT(Driver()->GetThrottleOutput(), 0.0f);
}

// Lost in R3 on its way to checkpoint 2 (R4) and put back in R2: the race
// names R3 until the vehicle settles, then R2 with R3 before it until it
// enters R3 again. Driving east from R2's centre at a good pace is progress
// all the same.
TEST_F(CreepingDriverTest, PutBackInAnEarlierRoomItsWayFromThereCounts)
{
    m_StartRoom = R3;
    m_Checkpoint = 2;
    m_Start = kRoomCentres[R2];
    m_Way = m_Heading = D3DXVECTOR3(1, 0, 0);
    const float speed = 1.5f * AUnitJeepAI::kProgressDistance / AUnitJeepAI::kRacingNoProgressTime;
    EXPECT_EQ(Drive({{speed, 1.0f, R3, R2}, {speed, 7.0f, R2, R3}}), -1.0f);
}

// Before the start and after the end the rules hold the vehicles: the
// driver is not timed for the progress it cannot make.
TEST_F(CreepingDriverTest, AVehicleTheRulesHoldIsNotTimed)
{
    Rules()->SetPhase(1);
    EXPECT_EQ(Drive({{0.5f, 10.0f}}), -1.0f);
    EXPECT_EQ(Driver()->GetNoProgressTime(), 0.0f);
    Rules()->SetPhase(2);
    EXPECT_GT(Drive({{0.5f, 10.0f}}), AUnitJeepAI::kRacingNoProgressTime);
}

// Circling its node at radius 10 (radius 4), the node kept just ahead by the
// slide: moving, never stalled, but no nearer. It gives up after the
// racing give-up time without progress, as a stalled driver does.
TEST_F(CirclingDriverTest, CirclingANodeWithoutProgressGivesUp)
{
    StartCircling();
    ASSERT_EQ(Helper().GetCurrentAINode()->m_Position, kStageNodes[0]);
    float t = 0.0f, giveUp = -1.0f;
    for (int i = 0; i < 15 * 30 && giveUp < 0.0f; ++i)
    {
        StepAround(10.0f);
        ASSERT_EQ(Helper().GetStage(), 0) << "the node is never reached";
        t += kDt;
        if (m_pDriven->GetControl().HasFlag(ASVUnitControllable::kRespawnFlag))
            giveUp = t;
    }
    EXPECT_GT(giveUp, AUnitJeepAI::kRacingNoProgressTime);
    EXPECT_LT(giveUp, AUnitJeepAI::kRacingNoProgressTime + 2.0f * kDt);
    EXPECT_EQ(Driver()->GetStuckTime(), 0.0f) << "never stalled";
}

// The corner speed falls with the turn the route takes at the node; the
// limit grows with the room left to brake in and falls on a tight curve to
// the node; above the limit the driver lifts off, well above it brakes.
TEST_F(DriverTest, CornersSlowTheDriverByTheTurnTheyNeed)
{
    constexpr float kNone = std::numeric_limits<float>::max();
    constexpr float kQuarter = 0.5f * 3.14159265f;
    EXPECT_EQ(AUnitJeepAI::GetCornerSpeed(0.0f), kNone);
    EXPECT_EQ(AUnitJeepAI::GetCornerSpeed(0.5f * AUnitJeepAI::kLeastCorner), kNone);
    EXPECT_NEAR(AUnitJeepAI::GetCornerSpeed(kQuarter), AUnitJeepAI::kQuarterTurnSpeed, 1e-3f);
    float previous = kNone;
    for (float turn = AUnitJeepAI::kLeastCorner; turn < 3.14f; turn += 0.1f)
    {
        const float speed = AUnitJeepAI::GetCornerSpeed(turn);
        EXPECT_LT(speed, previous) << turn;
        EXPECT_GT(speed, 0.0f) << turn;
        previous = speed;
    }

    // {turn, distance, radius, side x, ahead y, limit}
    struct Case
    {
        float turn, d, r, x, y, limit;
    };
    const float brake = 2.0f * AUnitJeepAI::kCornerBraking;
    const float v90 = AUnitJeepAI::kQuarterTurnSpeed;
    const Case cases[] = {
        {0.0f, 40.0f, 8.0f, 0.0f, 1.0f, kNone},                         // straight on to a node ahead
        {kQuarter, 8.0f, 8.0f, 0.0f, 1.0f, v90},                        // at the corner
        {kQuarter, 38.0f, 8.0f, 0.0f, 1.0f, std::sqrt(v90 * v90 + brake * 30.0f)}, // 30 to brake in
        // A node square to the way, 10 off: the curve to it has radius 5.
        {0.0f, 10.0f, 4.0f, 1.0f, 0.0f, std::sqrt(AUnitJeepAI::kCornerAcceleration * 5.0f)},
        {0.0f, 10.0f, 4.0f, -0.6f, -0.8f, std::sqrt(AUnitJeepAI::kCornerAcceleration * 5.0f)}, // behind
    };
    for (const Case& c : cases)
    {
        const float limit = AUnitJeepAI::GetSpeedLimit(c.turn, c.d, c.r, c.x, c.y);
        if (c.limit == kNone)
            EXPECT_EQ(limit, kNone);
        else
            EXPECT_NEAR(limit, c.limit, 1e-3f) << c.turn << " " << c.d << " " << c.x;
    }

    const float margin = AUnitJeepAI::kCornerBrakeMargin;
    EXPECT_EQ(AUnitJeepAI::LimitThrottleForSpeed(0.8f, 19.0f, 20.0f), 0.8f);
    EXPECT_EQ(AUnitJeepAI::LimitThrottleForSpeed(0.8f, 20.0f + 0.5f * margin, 20.0f), 0.0f);
    EXPECT_EQ(AUnitJeepAI::LimitThrottleForSpeed(0.8f, 21.0f + margin, 20.0f), AUnitJeepAI::kCornerBrakeThrottle);
    EXPECT_EQ(AUnitJeepAI::LimitThrottleForSpeed(-1.0f, 30.0f, 20.0f), -1.0f) << "a wish to reverse stays";
}

TEST_F(DriverTest, TheTurnAtTheNodeLeadsOnToTheNextRoom)
{
    Rules()->SetFlag(AGameRulesState::FLAG_RACE, true);
    // In R2 toward checkpoint 2 (R4, by R3): the stage 0 node, then R3.
    MakeDriver(R2, 2, D3DXVECTOR3(0, -50, 0));
    Driver()->Update(kDt);
    ASSERT_EQ(Helper().GetCurrentAINode()->m_Position, kStageNodes[0]);
    ASSERT_EQ(Index(Helper().GetNextRoom()), R3);
    EXPECT_NEAR(Helper().GetTargetDistance(), 20.0f, 1e-4f);
    EXPECT_EQ(Helper().GetTargetRadius(), Helper().GetCurrentAINode()->m_Radius);
    // From heading -y onto (40, -80) - (0, -70) = (40, -10).
    EXPECT_NEAR(Helper().GetTurnAtTarget(), std::atan2(800.0f, 200.0f), 1e-4f);
    // Without a route: no target, no turn.
    Race()->SetRooms(-1, -1);
    MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0));
    Driver()->Update(kDt);
    EXPECT_EQ(Helper().GetTargetDistance(), 0.0f);
    EXPECT_EQ(Helper().GetTurnAtTarget(), 0.0f);
}

// Circling its node at radius 10 at 15 units/s: the curve that would reach
// the node is tighter than the speed allows, so the driver brakes; at a
// node straight ahead it keeps its throttle.
TEST_F(CirclingDriverTest, ADriverCirclingItsNodeBrakes)
{
    constexpr float kSpeed = 15.0f;
    StartCircling();
    float least = 1.0f;
    for (int i = 0; i < 30; ++i)
    {
        StepAround(kSpeed);
        least = std::min(least, Driver()->GetThrottleOutput());
    }
    EXPECT_LT(least, 0.0f) << "brakes within a second";
    // The same speed toward the node 20 ahead, from the north.
    MakeDriver(R2, 2, D3DXVECTOR3(0, -50, 0));
    m_pDriven->m_Velocity = D3DXVECTOR3(0, -kSpeed, 0);
    for (int i = 0; i < 30; ++i)
        Driver()->Update(kDt);
    ASSERT_NE(Helper().GetCurrentAINode(), nullptr);
    EXPECT_EQ(Helper().GetCurrentAINode()->m_Position, kStageNodes[0]);
    EXPECT_GT(Driver()->GetThrottleOutput(), 0.0f);
}

// A turn under way goes on while the steering catches up: the wish comes
// from the heading reached by then, so a slow hand steers out of a turn
// early instead of weaving across the road.
TEST_F(DriverTest, ATurnUnderWaySteersForTheHeadingItWillReach)
{
    struct Case
    {
        float step, b, ahead;
    };
    const Case cases[] = {
        {0.02f, 0.06f, 0.5f},   // a slow hand: 1 / 0.04 steps
        {-0.02f, 0.06f, -0.5f},
        {0.02f, 0.75f, 0.04f},  // a quick one turns little further
        {0.2f, 0.06f, AUnitJeepAI::kMostTurnAhead},
        {0.01f, 0.0f, 1.0f / AUnitJeepAI::kLeastReactionShare * 0.01f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AUnitJeepAI::GetTurnAhead(c.step, c.b), std::clamp(c.ahead, -1.5f, 1.5f), 1e-5f)
            << c.step << " " << c.b;
    const D3DXVECTOR3 forward(0, -1, 0), side(-1, 0, 0), direction = Normalised(D3DXVECTOR3(-0.3f, -1, 0));
    EXPECT_NEAR(AUnitJeepAI::GetWishAhead(direction, forward, side, 0.0f).Steer,
                AUnitJeepAI::GetWish(direction, forward, side).Steer, 1e-6f);
    // Heading -y and turning toward +x (round +z) with the target toward -x:
    // looked at from further round the target lies more to the side.
    EXPECT_GT(AUnitJeepAI::GetWishAhead(direction, forward, side, 0.2f).Steer,
              AUnitJeepAI::GetWish(direction, forward, side).Steer);

    // Driven in a race without a route, so the target is straight ahead.
    // Turning round +z a step at a time, the slow driver steers against the
    // turn; a jump of the heading is a placement and steers nothing; outside
    // a race the turn is not looked ahead along.
    Rules()->SetFlag(AGameRulesState::FLAG_RACE, true);
    const int slow = ProfileWithSpeed(0.5f);
    ASSERT_GE(slow, 0);
    ASSERT_NEAR(AIOpponentProfileTable[slow].Reaction, 0.06f, 1e-6f);
    MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0), slow);
    m_pDriven->m_Velocity = D3DXVECTOR3(0, -10, 0);
    Driver()->Update(kDt);
    EXPECT_EQ(Driver()->GetSteeringOutput(), 0.0f) << "not turning: straight on";
    constexpr float kStep = 0.02f;
    float heading = -0.5f * D3DX_PI;
    for (int i = 0; i < 5; ++i)
    {
        heading += kStep;
        Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(std::cos(heading), std::sin(heading), 0));
        const float before = Driver()->GetSteeringOutput();
        Driver()->Update(kDt);
        const float wish = AUnitJeepAI::GetWishAhead(m_pDriven->GetForwardVector(), m_pDriven->GetForwardVector(),
                                                     m_pDriven->GetSideVector(),
                                                     AUnitJeepAI::GetTurnAhead(kStep, 0.06f))
                               .Steer;
        ASSERT_GT(wish, 0.0f);
        EXPECT_NEAR(Driver()->GetSteeringOutput(), before + (wish - before) * 0.04f, 1e-4f) << i;
    }
    MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0), slow);
    m_pDriven->m_Velocity = D3DXVECTOR3(0, -10, 0);
    Driver()->Update(kDt);
    Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
    Driver()->Update(kDt);
    EXPECT_EQ(Driver()->GetSteeringOutput(), 0.0f) << "a quarter turn in one step is a placement";
    Rules()->SetFlag(AGameRulesState::FLAG_RACE, false);
    for (int i = 0; i < 3; ++i)
    {
        heading += kStep;
        Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(std::cos(heading), std::sin(heading), 0));
        Driver()->Update(kDt);
    }
    EXPECT_EQ(Driver()->GetSteeringOutput(), 0.0f) << "not racing";
}

// In a race, closing on a moving vehicle just ahead the driver lifts off;
// a static obstacle, one out of reach, behind or no slower, and a crawl, do
// not; nor does anything outside a race.
TEST_F(DriverTest, ClosingOnASlowerVehicleAheadLiftsOff)
{
    AUnitType* other = AddControllableType("other", ASVTestDriven::StaticClassInfo());
    struct Case
    {
        float ahead;     // how far ahead along the driver's way (-y)
        bool active;
        float theirSpeed, ownSpeed;
        bool lifts;
        bool racing = true;
    };
    // Reach at speed 10: 4 + 10 * 0.5 = 9.
    const Case cases[] = {
        {6.0f, true, 0.0f, 10.0f, true},
        {6.0f, true, 7.5f, 10.0f, true},
        {6.0f, true, 8.5f, 10.0f, false},  // closing at 1.5
        {8.5f, true, 0.0f, 10.0f, true},
        {11.0f, true, 0.0f, 10.0f, false}, // out of reach
        {-6.0f, true, 0.0f, 10.0f, false}, // behind
        {6.0f, false, 0.0f, 10.0f, false}, // static: the obstacle probe's
        {3.0f, true, 0.0f, 0.5f, false},   // crawling
        {6.0f, true, 0.0f, 10.0f, false, false},
    };
    for (const Case& c : cases)
    {
        Rules()->SetFlag(AGameRulesState::FLAG_RACE, c.racing);
        MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0));
        m_pDriven->m_Velocity = D3DXVECTOR3(0, -c.ownSpeed, 0);
        auto* vehicle = Make<ASVTestDriven>(other, D3DXVECTOR3(0, -c.ahead, 0));
        vehicle->SetPositionSphere(ABoundingSphere(D3DXVECTOR3(0, -c.ahead, 0), 1.5f));
        vehicle->SetActive(c.active);
        vehicle->m_Velocity = D3DXVECTOR3(0, -c.theirSpeed, 0);
        EXPECT_EQ(Driver()->IsClosingOnTraffic(m_pDriven->GetForwardVector(), m_pDriven->GetUpVector(),
                                               m_pDriven->m_Velocity),
                  c.lifts || !c.racing)
            << c.ahead << " " << c.theirSpeed << " " << c.ownSpeed;
        for (int i = 0; i < 3; ++i)
            Driver()->Update(kDt);
        if (c.lifts)
            EXPECT_EQ(Driver()->GetThrottleOutput(), 0.0f) << c.ahead;
        else
            EXPECT_GT(Driver()->GetThrottleOutput(), 0.0f) << c.ahead;
        vehicle->Remove();
        m_pDriven->Remove();
        g_pServerUnitManager->RemoveMarkedUnits();
    }
}

// A moving vehicle close beside turns the way away from it; a static unit,
// one out of reach, or one on each side, do not.
TEST_F(DriverTest, AVehicleCloseBesideTurnsTheWayAway)
{
    AUnitType* other = AddControllableType("other", ASVTestDriven::StaticClassInfo());
    MakeDriver(-1, -1, D3DXVECTOR3(0, 0, 0));
    const D3DXVECTOR3 forward = m_pDriven->GetForwardVector();
    const D3DXVECTOR3 side = m_pDriven->GetSideVector();
    const D3DXVECTOR3 up = m_pDriven->GetUpVector();
    struct Case
    {
        std::initializer_list<float> across; // along the side vector
        bool active, found;
        float turn;                          // the way's part along the side vector
    };
    const float step = AUnitJeepAI::kSpacingSidestep;
    const float turned = step / std::sqrt(1.0f + step * step);
    const Case cases[] = {
        {{4.0f}, true, true, -turned},
        {{-4.0f}, true, true, turned},
        {{8.0f}, true, false, 0.0f},         // out of reach
        {{4.0f}, false, false, 0.0f},        // static
        {{4.0f, -4.0f}, true, true, 0.0f},   // hemmed in: straight on
    };
    for (const Case& c : cases)
    {
        std::vector<ASVTestDriven*> vehicles;
        for (float across : c.across)
        {
            const D3DXVECTOR3 at = across * side;
            vehicles.push_back(Make<ASVTestDriven>(other, at));
            vehicles.back()->SetPositionSphere(ABoundingSphere(at, 1.5f));
            vehicles.back()->SetActive(c.active);
        }
        D3DXVECTOR3 direction = forward;
        EXPECT_EQ(Driver()->KeepSpacing(&direction, side, up), c.found) << *c.across.begin();
        EXPECT_NEAR(D3DXVec3Dot(&direction, &side), c.turn, 1e-5f) << *c.across.begin();
        EXPECT_NEAR(D3DXVec3Length(&direction), 1.0f, 1e-5f);
        for (ASVTestDriven* vehicle : vehicles)
            vehicle->Remove();
        g_pServerUnitManager->RemoveMarkedUnits();
    }
}

// Racing, the wheel at lock while the heading does not follow and the
// vehicle is slow (nose on a wall, or shoved sideways by the traffic
// behind: moving, so never stalled) backs off after kLockTime.
TEST_F(DriverTest, TheWheelAtLockWithoutTurningBacksOff)
{
    struct Case
    {
        const char* name;
        float forwardSpeed, sideSpeed, turnRate; // turn in radians a second
        bool racing, backs;
    };
    const Case cases[] = {
        {"shoved sideways", 0.5f, 2.5f, 0.0f, true, true},
        {"scraping a wall", 2.8f, 0.0f, 0.0f, true, true},
        {"turning", 2.8f, 0.0f, 0.5f, true, false},
        {"fast", 8.0f, 0.0f, 0.0f, true, false},
        {"not racing", 0.5f, 2.5f, 0.0f, false, false},
    };
    for (const Case& c : cases)
    {
        Rules()->SetFlag(AGameRulesState::FLAG_RACE, c.racing);
        // In R0 facing east with R1 to the south: the target lies to the right.
        MakeDriver(R0, 1, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 6);
        float heading = 0.0f, t = 0.0f, locked = -1.0f, backs = -1.0f;
        for (int i = 0; i < 150 && backs < 0.0f; ++i)
        {
            const D3DXVECTOR3 forward(std::cos(heading), std::sin(heading), 0.0f);
            Place(D3DXVECTOR3(0, 0, 0), forward);
            m_pDriven->m_Velocity = c.forwardSpeed * forward + c.sideSpeed * m_pDriven->GetSideVector();
            Driver()->Update(kDt);
            t += kDt;
            heading -= c.turnRate * kDt;
            if (locked < 0.0f && std::fabs(Driver()->GetSteeringOutput()) > AUnitJeepAI::kLockSteer)
                locked = t;
            if (Driver()->GetReverseTimeLeft() > 0.0f)
                backs = t;
        }
        ASSERT_GT(locked, 0.0f) << c.name;
        if (c.backs)
            EXPECT_NEAR(backs - locked, AUnitJeepAI::kLockTime, 1.5f * kDt) << c.name;
        else
            EXPECT_LT(backs, 0.0f) << c.name;
        m_pDriven->Remove();
        g_pServerUnitManager->RemoveMarkedUnits();
    }
}
