// The race rules on a hand-built ring of 8 rooms on a flat floor (checkpoints
// in rooms 0, 3 and 6, links both ways, spawn points in every room) with
// real "porsche"s that the tests move from room to room: checkpoints and
// laps, standings, finishes and medals, spawning, elimination heats, players
// coming and going, and the first deltas.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "LogCapture.h"
#include "StreamBytes.h"
#include "Network/NetworkBitStream.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/ConVar.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"
#include "Rules/RaceGameRules.h"
#include "Rules/RulesWorld.h"
#include "Support/HeadlessGame.h"
#include "Support/TestFloor.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"


// Runs the race rules against live world, physics, unit and player managers, one 1/30 s step at a
// time, and checks what they leave in the game state and in each player's race info. A test calls
// Build to make the map, the players and the rules, then usually Begin to get past the countdown,
// and then teleports vehicles and steps until the rules have counted the new room. Some tests set
// a result or a time by hand, or call UpdateStandings directly, to reach a case without driving to
// it. The rules and the fixture share the one state object of the game rules manager, so a test
// reads there exactly what the rules wrote. The last test needs no map and compares the bytes that
// this state writes.
extern AConVar g_TestProfile;

namespace
{

constexpr float kStep = 1.0f / 30;
constexpr int kRooms = 8;
// Neighbouring centres are 2 * 100 * sin(22.5 degrees), about 76.5, apart. The boxes, 50 wide and
// aligned to the axes, therefore leave gaps between them, and a vehicle at a room's centre is in
// that room only.
constexpr float kRingRadius = 100.0f;
constexpr float kRoomHalf = 25.0f;
constexpr float kRoomCentreZ = 5.0f;
const int kCheckpointRooms[] = {0, 3, 6};

// Room 0 lies on the positive x axis and the numbers run counterclockwise, 45 degrees apart: room
// 2 is at (0, 100, 5).
D3DXVECTOR3 RoomCentre(int i)
{
    const float a = float(i) * 6.2831853f / kRooms;
    return D3DXVECTOR3(kRingRadius * std::cos(a), kRingRadius * std::sin(a), kRoomCentreZ);
}

// The numbers go straight into SetVariant, so they have to agree with the variant indices that the
// rules use. They are not consecutive.
enum EVariant
{
    LAP1 = 0,
    LAP3 = 1,
    LAPINF = 3,
    ELIMINATION = 4,
};

class RaceRules : public ::testing::Test
{
protected:
    // The body runs while all members still exist. The rules go first, then the units, and the map
    // is unloaded only once no unit is left in it. The test profile variable is global and would
    // otherwise carry over into the next test.
    ~RaceRules() override
    {
        m_pRules.reset();
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        g_pServerWorldMapManager->Unload();
        g_TestProfile.SetBool(false);
    }

    // The ring with the checkpoints given (room indices), humans and
    // computers, and the variant's rules started.
    void Build(int variant, int humans, int computers = 0, const std::vector<int>& checkpoints = {0, 3, 6},
               bool campaign = false)
    {
        // The asserts in here return from Build alone; the test that called it carries on after a
        // failure.
        g_pServerWorldMapManager->CreateMapArea();
        ASSERT_TRUE(g_pServerWorldMapManager->CreateEmptyContent());
        AMapArea* area = g_pServerWorldMapManager->GetMapArea();
        auto* graph = new AMapRoomGraph;
        for (int i = 0; i < kRooms; ++i)
        {
            AMapRoomNode* room = graph->AddRoom();
            room->SetRoomIndex(i);
            AOrientedBox box;
            box.Centre = RoomCentre(i);
            box.Axes[0] = {D3DXVECTOR3(1, 0, 0), kRoomHalf};
            box.Axes[1] = {D3DXVECTOR3(0, 1, 0), kRoomHalf};
            // The box reaches from z = -1 to z = 11, so a vehicle put at height 9 is inside the
            // room while it is still falling.
            box.Axes[2] = {D3DXVECTOR3(0, 0, 1), kRoomCentreZ + 1.0f};
            room->SetBox(box);
            // Two rows of four, 10 apart in x and 16 in y, at height 1.5: point 5 has k % 4 = 1
            // and sits at (-5, 8) from the centre. The spacing lets a test tell from the position
            // alone which point a vehicle got.
            for (int k = 0; k < 8; ++k)
                room->AddSpawnPoint(RoomCentre(i) + D3DXVECTOR3(-15.0f + 10.0f * float(k % 4), k < 4 ? -8.0f : 8.0f,
                                                                -kRoomCentreZ + 1.5f),
                                    D3DXQUATERNION(0, 0, 0, 1));
        }
        for (int i = 0; i < kRooms; ++i)
        {
            // The modulo closes the ring, linking room 7 to room 0. Each link costs the straight
            // distance between the centres, the same both ways.
            const D3DXVECTOR3 d = RoomCentre((i + 1) % kRooms) - RoomCentre(i);
            graph->GetRoom(i)->AddLink(graph->GetRoom((i + 1) % kRooms), D3DXVec3Length(&d), 0);
            graph->GetRoom((i + 1) % kRooms)->AddLink(graph->GetRoom(i), D3DXVec3Length(&d), 0);
        }
        // The position in the list is the checkpoint's number, the value is its room: {0, 3, 6}
        // makes room 3 checkpoint 1.
        for (std::size_t k = 0; k < checkpoints.size(); ++k)
            graph->AddCheckpoint(checkpoints[k], int(k));
        // Routes depend on the links and the checkpoints, so they are computed after both are in
        // place.
        graph->ComputeRoutes();
        area->SetRoomGraph(graph);
        // Kept so that tests can read spawn points and alter routes; the fixture never deletes the
        // graph itself.
        m_pGraph = graph;

        auto* floor = new AUnitType();
        floor->SetName("floor");
        floor->m_pClass = ASVTestFloor::StaticClassInfo();
        g_pUnitTypeManager->AddType(floor);
        AUnitCreateData data;
        data.m_pStartSection = area->GetRootSection();
        ASSERT_NE(g_pServerUnitManager->CreateUnit(floor, &data), nullptr);

        // Humans are added before computers, so with one of each the human is slot 0 and the
        // computer slot 1.
        m_Players.EnsureHumanSlots(humans, 0);
        for (int i = 0; i < computers; ++i)
            ASSERT_TRUE(m_Players.AddAIPlayer(0));
        // The state outlives any one set of rules, so it is cleared before Start fills it, and the
        // variant is chosen before Start as well.
        m_Manager.GetState()->Reset();
        m_pRules = std::make_unique<ARaceGameRules>();
        m_pRules->SetVariant(variant);
        AGameRulesCreateData create;
        create.m_bIsCampaign = campaign;
        m_pRules->Start(create);
    }

    // One server frame in the game's order (LocalSession's StepServerSide,
    // without the network): physics, the world, the rules, the players'
    // timers, the unit sweep.
    void Step()
    {
        g_pPhysicsManager->Run(kStep);
        g_pServerWorldMapManager->Run(kStep);
        // The clock advances before the rules run, so they judge limits by the time of this step.
        // The unit manager comes last, so a vehicle removed by the rules is swept in the same
        // step.
        State()->Advance(kStep);
        if (m_pRules)
            m_pRules->Update(kStep);
        m_Players.Run(kStep);
        g_pServerUnitManager->Run(kStep);
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            Step();
    }
    // Through the countdown into phase 2, and the vehicles on their wheels.
    void Begin()
    {
        // The cap of 200 steps, over 6 s, turns a countdown that never ends into a failed assert
        // instead of a hang.
        for (int i = 0; i < 200 && State()->GetPhase() < 2; ++i)
            Step();
        ASSERT_EQ(State()->GetPhase(), 2);
        // These 15 steps are half a second of racing, which tests that depend on elapsed time have
        // to count in.
        Steps(15);
    }

    AGameRulesState* State() { return m_Manager.GetState(); }
    // The slot must be occupied. Vehicle, in contrast, may return null, between a removal and the
    // respawn for example.
    APlayerRaceInfo* Race(int slot) { return m_Players.GetPlayer(slot, 0)->GetRaceInfo(); }
    ASVUnitControllable* Vehicle(int slot) { return ARaceGameRules::GetVehicle(m_Players.GetPlayer(slot, 0)); }
    // The vehicle teleported to the room's centre at height z over the floor.
    void Put(int slot, int room, float z = 1.5f, float dx = 0.0f)
    {
        ASVUnitControllable* vehicle = Vehicle(slot);
        ASSERT_NE(vehicle, nullptr) << slot;
        // RoomCentre already contains the centre's height of 5, so subtracting it makes z the
        // height over the floor. Use dx to keep two vehicles in one room apart.
        vehicle->Teleport(RoomCentre(room) + D3DXVECTOR3(dx, 0, z - kRoomCentreZ), D3DXQUATERNION(0, 0, 0, 1),
                          g_pServerWorldMapManager->GetMapArea());
    }
    // Put, then steps until it stands in the room (counted by the rules).
    void Drive(int slot, int room, float dx = 0.0f)
    {
        Put(slot, room, 1.5f, dx);
        // Waits up to 2 s, because a plain room counts only once the vehicle has landed. If the
        // rules already have the slot in this room, no step is run at all.
        for (int i = 0; i < 60 && Race(slot)->GetRoom() != room; ++i)
            Step();
        ASSERT_EQ(Race(slot)->GetRoom(), room) << "slot " << slot;
    }
    void Lap(int slot)
    {
        // Goes on from the room last counted, so from room 0 it drives 1 to 7 and then 8 % 8 = 0.
        // Visiting every room in turn passes checkpoints 1 and 2 before the finish.
        for (int room = Race(slot)->GetRoom() + 1; room <= kRooms; ++room)
            Drive(slot, room % kRooms);
    }

    TestSupport::HeadlessGame m_Game;
    AServerPlayerManager m_Players;
    AServerGameRulesManager m_Manager;
    std::unique_ptr<ARaceGameRules> m_pRules;
    AMapRoomGraph* m_pGraph = nullptr;
};

TEST_F(RaceRules, TheCountdownPlacesEveryoneAtTheStartAndStartsTheClock)
{
    Build(LAP3, 3);
    Step();
    EXPECT_EQ(State()->GetPhase(), 1);
    int ticks = 1;
    while (State()->GetPhase() == 1 && ticks < 200)
    {
        Step();
        ++ticks;
    }
    // The countdown is 3 s, or 90 steps, after the step that entered phase 1. Sums of 1/30 in
    // float can fall just short of 3, which costs one step more.
    EXPECT_TRUE(ticks == 91 || ticks == 92) << ticks;
    EXPECT_TRUE(State()->HasFlag(AGameRulesState::FLAG_CLOCK_RUNNING));
    for (int s = 0; s < 3; ++s)
    {
        ASSERT_NE(Vehicle(s), nullptr);
        // Slot s must stand on spawn point s. Only x and y are compared, as the height changes
        // while the vehicle settles.
        const D3DXVECTOR3 offset = Vehicle(s)->GetPosition()->Centre - m_pGraph->GetRoom(0)->GetSpawnPoint(s).m_Position;
        EXPECT_LT(std::hypot(offset.x, offset.y), 1.0f) << s;
        EXPECT_EQ(Race(s)->GetResult(), APlayerRaceInfo::RESULT_PLAYING);
        // Room 0 holds checkpoint 0, so a racer who starts there is already on the way to
        // checkpoint 1.
        EXPECT_EQ(Race(s)->GetNextCheckpoint(), 1);
        EXPECT_EQ(Race(s)->GetRoom(), 0);
    }
}

// Checkpoints and laps: each row moves slot 0 through rooms and checks the
// next checkpoint, laps and respawn room.
struct ACheckpointCase
{
    // Becomes part of the test's name, so it may hold only letters and digits.
    const char* m_pName;
    std::vector<int> m_Checkpoints;
    std::vector<int> m_Rooms;
    // The checkpoint's number, not its room: 2 means room 6 in the usual layout.
    int m_NextCheckpoint;
    int m_Laps;
    int m_RespawnRoom;
};

// A class of its own, so that the plain tests on RaceRules need no parameter.
class RaceCheckpoints : public RaceRules, public ::testing::WithParamInterface<ACheckpointCase>
{
};

TEST_P(RaceCheckpoints, MoveTheRacerOn)
{
    const ACheckpointCase& c = GetParam();
    // The variant without a lap limit keeps a racer playing through rows that go round twice.
    Build(LAPINF, 1, 0, c.m_Checkpoints);
    Begin();
    for (const int room : c.m_Rooms)
        Drive(0, room);
    EXPECT_EQ(Race(0)->GetNextCheckpoint(), c.m_NextCheckpoint);
    EXPECT_EQ(Race(0)->GetLaps(), c.m_Laps);
    EXPECT_EQ(Race(0)->GetRespawnRoom(), c.m_RespawnRoom);
}

// In the full lap, room 3 moves the next checkpoint from 1 to 2, room 6 moves it to 0, and room 0
// counts the lap and sets it to 1 again. In FurtherOutOfOrderKeepsRespawn the target after room 3
// is room 6; going back from room 5 to room 4 is one link further from it, so the respawn room
// stays 5. In NearerOutOfOrderMovesRespawn the target is still room 3, and room 6 is three links
// from it, no more than room 0.
INSTANTIATE_TEST_SUITE_P(
    Table, RaceCheckpoints,
    ::testing::Values(
        ACheckpointCase{"OneLapCountsAtCheckpointZero", {0, 3, 6}, {1, 2, 3, 4, 5, 6, 7, 0}, 1, 1, 0},
        ACheckpointCase{"HalfwayNoLap", {0, 3, 6}, {1, 2, 3, 4}, 2, 0, 4},
        ACheckpointCase{"TwoLaps", {0, 3, 6}, {1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0}, 1, 2, 0},
        // Back to the start without checkpoint 1: nothing counts.
        ACheckpointCase{"CheckpointZeroOutOfOrder", {0, 3, 6}, {7, 0}, 1, 0, 0},
        // Room 6 is checkpoint 2, out of order and further from checkpoint
        // 1 than room 5 along the route: the respawn room stays.
        ACheckpointCase{"FurtherOutOfOrderKeepsRespawn", {0, 3, 6}, {1, 2, 3, 4, 5, 4}, 2, 0, 5},
        ACheckpointCase{"NearerOutOfOrderMovesRespawn", {0, 3, 6}, {7, 6}, 1, 0, 6},
        ACheckpointCase{"SingleCheckpointNeverLaps", {0}, {1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0}, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ACheckpointCase>& info) { return info.param.m_pName; });

TEST_F(RaceRules, ACheckpointRoomCountsInTheAirAnOtherRoomOnlyOnTheGround)
{
    Build(LAPINF, 1);
    Begin();
    Drive(0, 2);
    // Above room 3 (checkpoint 1), falling.
    Put(0, 3, 9.0f);
    Step();
    // Proves that the vehicle is still airborne, without which the two checks below would not test
    // the exception for checkpoints.
    EXPECT_FALSE(Vehicle(0)->IsSettledOnGround());
    EXPECT_EQ(Race(0)->GetRoom(), 3);
    EXPECT_EQ(Race(0)->GetNextCheckpoint(), 2);
    Put(0, 4, 9.0f);
    Step();
    EXPECT_EQ(Race(0)->GetRoom(), 3) << "in the air over a plain room";
    Steps(40);
    EXPECT_EQ(Race(0)->GetRoom(), 4) << "landed";
}

TEST_F(RaceRules, WithoutCheckpointsNobodyGetsAVehicleAndTheGameGoesOn)
{
    // Set up before Build so that messages from the start of the rules are caught too. The count
    // of exactly 1 at the end shows that the message is not repeated on each step.
    QuillTest::LogCapture log;
    Build(LAP3, 2, 0, {});
    Begin();
    Steps(60);
    for (int s = 0; s < 2; ++s)
    {
        EXPECT_EQ(Vehicle(s), nullptr);
        EXPECT_EQ(Race(s)->GetRoom(), -1);
        EXPECT_EQ(Race(s)->GetResult(), APlayerRaceInfo::RESULT_PLAYING);
    }
    EXPECT_EQ(State()->GetPhase(), 2);
    EXPECT_TRUE(log.CountContaining(0, "no checkpoints") == 1);
}

TEST_F(RaceRules, AnUnreachableLegKeepsScoresFinite)
{
    // Room 7 has no way on: the last leg cannot be driven.
    Build(LAP3, 2);
    // Room 6 is checkpoint 2, so this is the closing leg, which both racers still have ahead of
    // them. It must not drown the one room by which slot 1 leads.
    m_pGraph->GetRoom(6)->GetRoutes()[0].m_Distance = kNoRouteDistance;
    Begin();
    Drive(1, 1);
    Steps(2);
    EXPECT_EQ(Race(1)->GetPosition(), 1);
    EXPECT_EQ(Race(0)->GetPosition(), 2);
}

TEST_F(RaceRules, StandingsOrderProgressThenTimeAndPutFinishersFirst)
{
    Build(LAP1, 4);
    Begin();
    // Equal progress: the smaller time first, whatever the slot.
    Race(2)->SetResult(APlayerRaceInfo::RESULT_WATCHING);
    Drive(0, 1);
    Drive(1, 1, 10.0f);
    Drive(3, 1, 10.0f);
    // Called directly, so the order is worked out again without a step in which vehicles or
    // results could change.
    m_pRules->UpdateStandings();
    EXPECT_EQ(Race(2)->GetPosition(), 4) << "watching comes last";
    // Finished before racing, racing before watching.
    Race(3)->SetResult(APlayerRaceInfo::RESULT_FINISHED);
    m_pRules->UpdateStandings();
    EXPECT_EQ(Race(3)->GetPosition(), 1);
    EXPECT_EQ(Race(2)->GetPosition(), 4);
    // Positions count from 1, but the leader is a slot number. Setting the result left slot 3 its
    // vehicle, so it can lead; once the vehicle is removed the lead passes on, although slot 3 is
    // still marked as finished.
    EXPECT_EQ(m_pRules->GetLeader(), 3) << "the first with a vehicle";
    Vehicle(3)->Remove();
    m_pRules->UpdateStandings();
    EXPECT_NE(m_pRules->GetLeader(), 3);
}

TEST_F(RaceRules, EqualProgressIsOrderedByTime)
{
    Build(LAP1, 3);
    Begin();
    for (int s = 0; s < 3; ++s)
        Race(s)->SetResult(APlayerRaceInfo::RESULT_FINISHED);
    // Nobody has driven, so only the times differ. Slots 1 and 2 tie at 20 s and the lower slot
    // comes first; slot 0 follows with 30 s.
    Race(0)->SetTime(30.0f);
    Race(1)->SetTime(20.0f);
    Race(2)->SetTime(20.0f);
    m_pRules->UpdateStandings();
    EXPECT_EQ(Race(1)->GetPosition(), 1);
    EXPECT_EQ(Race(2)->GetPosition(), 2);
    EXPECT_EQ(Race(0)->GetPosition(), 3);
}

// Slot 1 waits in the last room; slot 2 jumps from room 6 straight onto
// the finish (a teleport, a long jump). This tick's standings still measure
// slot 2 from room 6, so they rank it third, yet it finishes second of the
// three: silver, and position 2 at once.
TEST_F(RaceRules, MedalsFollowTheOrderOfFinishing)
{
    Build(LAP1, 3);
    Begin();
    Race(0)->SetResult(APlayerRaceInfo::RESULT_FINISHED);
    for (int room = Race(1)->GetRoom() + 1; room < kRooms; ++room)
        Drive(1, room);
    // Stops at room 6, one short of slot 1, with checkpoints 1 and 2 behind it, so that room 0
    // completes the lap.
    for (int room = Race(2)->GetRoom() + 1; room < kRooms - 1; ++room)
        Drive(2, room);
    Step();
    ASSERT_EQ(Race(1)->GetPosition(), 2);
    ASSERT_EQ(Race(2)->GetPosition(), 3);
    // Put and a single step, because room 0 is a checkpoint and counts without waiting for a
    // landing. The result and the position must both be right after that one tick.
    Put(2, 0);
    Step();
    EXPECT_EQ(Race(2)->GetResult(), APlayerRaceInfo::RESULT_SILVER);
    EXPECT_EQ(Race(2)->GetPosition(), 2);
    EXPECT_EQ(Race(1)->GetPosition(), 3);
    EXPECT_EQ(Race(1)->GetResult(), APlayerRaceInfo::RESULT_PLAYING);
}

// The w rule: in a campaign race w = players / 2, else 3.
struct AMedalCase
{
    int m_Players;
    bool m_bCampaign;
    int m_Ahead; // finished before the racer
    int m_Result;
};

class RaceMedals : public RaceRules, public ::testing::WithParamInterface<AMedalCase>
{
};

TEST_P(RaceMedals, FollowThePositionAtTheFinish)
{
    const AMedalCase& c = GetParam();
    Build(LAP1, c.m_Players, 0, {0, 3, 6}, c.m_bCampaign);
    Begin();
    for (int s = 0; s < c.m_Ahead; ++s)
        Race(s)->SetResult(APlayerRaceInfo::RESULT_FINISHED);
    // Slots 0 to m_Ahead - 1 are marked as finished, so the racer is the next slot and arrives in
    // position m_Ahead + 1.
    const int racer = c.m_Ahead;
    Lap(racer);
    EXPECT_EQ(Race(racer)->GetResult(), c.m_Result);
    EXPECT_EQ(Race(racer)->GetLaps(), 1);
    if (c.m_bCampaign)
    {
        EXPECT_EQ(State()->GetPhase(), 3) << "a human's finish ends a campaign race";
    }
}

// With 6 in a campaign w is 3, so positions 2 and 3 earn silver and bronze. With 3 it is 3 / 2 =
// 1, so the winner gets gold and the second merely finishes. Outside a campaign w is 3 whatever
// the number of players: the third of 3 gets bronze, the fourth of 5 nothing.
INSTANTIATE_TEST_SUITE_P(Table, RaceMedals,
                         ::testing::Values(AMedalCase{6, true, 1, APlayerRaceInfo::RESULT_SILVER},
                                           AMedalCase{6, true, 2, APlayerRaceInfo::RESULT_BRONZE},
                                           AMedalCase{3, true, 0, APlayerRaceInfo::RESULT_GOLD},
                                           AMedalCase{3, true, 1, APlayerRaceInfo::RESULT_FINISHED},
                                           AMedalCase{3, false, 2, APlayerRaceInfo::RESULT_BRONZE},
                                           AMedalCase{5, false, 3, APlayerRaceInfo::RESULT_FINISHED}));

TEST_F(RaceRules, TheLaterHumansGetFifteenSeconds)
{
    Build(LAP1, 3);
    Begin();
    Lap(0);
    EXPECT_EQ(Race(0)->GetResult(), APlayerRaceInfo::RESULT_GOLD);
    EXPECT_TRUE(State()->HasFlag(AGameRulesState::FLAG_LIMIT));
    const float limit = State()->GetLimit();
    EXPECT_NEAR(limit, State()->GetClock() + 15.0f, 3.0f);
    Lap(1);
    EXPECT_EQ(Race(1)->GetResult(), APlayerRaceInfo::RESULT_SILVER);
    // If a later finisher moved the limit, the race could be drawn out with every arrival.
    EXPECT_FLOAT_EQ(State()->GetLimit(), limit) << "set once";
    // Stops about one step before the limit to show that the race is still on; the two steps after
    // it cross the limit whichever way the clock was rounded.
    while (State()->GetClock() < limit - kStep && State()->GetPhase() == 2)
        Step();
    EXPECT_EQ(State()->GetPhase(), 2);
    Steps(2);
    EXPECT_EQ(State()->GetPhase(), 3);
    EXPECT_EQ(Race(2)->GetResult(), APlayerRaceInfo::RESULT_PLAYING) << "not finished";
    int ticks = 0;
    while (State()->GetPhase() == 3 && ticks < 200)
    {
        Step();
        ++ticks;
    }
    EXPECT_EQ(State()->GetPhase(), 4);
    // Phase 3 lasts 3 s, which is 90 steps, or 91 with rounding.
    EXPECT_TRUE(ticks == 90 || ticks == 91) << ticks;
}

TEST_F(RaceRules, WhenNobodyRacesPhaseThreeComesOnTheNextTick)
{
    Build(LAP1, 0, 1);
    Begin();
    Race(0)->SetLaps(0);
    // The computer's own driver may move it: place it step by step.
    Lap(0);
    // The medals rank at or above RESULT_FINISHED, so this accepts any way of finishing.
    ASSERT_GE(Race(0)->GetResult(), APlayerRaceInfo::RESULT_FINISHED);
    EXPECT_FALSE(State()->HasFlag(AGameRulesState::FLAG_LIMIT)) << "no human";
    // The rules still saw a racer in this tick, so the phase changes only in the next one.
    EXPECT_EQ(State()->GetPhase(), 2) << "it raced in the finishing tick";
    Step();
    EXPECT_EQ(State()->GetPhase(), 3);
}

TEST_F(RaceRules, RespawnAfterTwoSecondsAndABlockedSpawnAfterEight)
{
    Build(LAP3, 2);
    Begin();
    Drive(0, 1);
    Drive(0, 2);
    ASSERT_EQ(Race(0)->GetRespawnRoom(), 2);
    Vehicle(0)->Remove();
    int ticks = 0;
    // Vehicle returns null as soon as Remove is called, before the sweep; otherwise this loop
    // would end with no tick counted.
    while (!Vehicle(0) && ticks < 200)
    {
        Step();
        ++ticks;
    }
    // Over 2 s (60 ticks), and the tick of the sweep that takes the old
    // vehicle after the rules.
    EXPECT_GE(ticks, 60);
    EXPECT_LE(ticks, 64);
    // Slot 1's vehicle on slot 0's spawn point in room 2 blocks it.
    Steps(20);
    const D3DXVECTOR3 point = m_pGraph->GetRoom(2)->GetSpawnPoint(0).m_Position;
    Vehicle(0)->Remove();
    ticks = 0;
    while (!Vehicle(0) && ticks < 400)
    {
        // Repeated before every step, since physics would otherwise carry the vehicle off the
        // point and free it early. After 8 s, or 240 ticks, slot 0 gets a vehicle although the
        // point is still occupied.
        Vehicle(1)->Teleport(point + D3DXVECTOR3(0, 0, 0.5f), D3DXQUATERNION(0, 0, 0, 1),
                             g_pServerWorldMapManager->GetMapArea());
        Step();
        ++ticks;
    }
    EXPECT_GE(ticks, 240);
    EXPECT_LE(ticks, 244);
}

TEST_F(RaceRules, TheTestProfileGivesHumansSuperstrength)
{
    // Set before Build, so it holds from the first step of the rules.
    g_TestProfile.SetBool(true);
    Build(LAP3, 1, 1);
    // The first pass gives it, and the spawn clears what is held.
    Step();
    EXPECT_NE(Vehicle(0), nullptr);
    Step();
    EXPECT_EQ(Race(0)->GetPowerUpKind(), POWERUP_SUPERSTRENGTH);
    EXPECT_FLOAT_EQ(Race(0)->GetPowerUpTime(), 100.0f);
    // -1 means that nothing is held: the profile leaves the computer in slot 1 out.
    EXPECT_EQ(Race(1)->GetPowerUpKind(), -1);
}

TEST_F(RaceRules, EliminationFillsTheMeterAndRestartsTheHeatAtTheLeader)
{
    Build(ELIMINATION, 2);
    Begin();
    // The sphere shrinks by 1 per second: Begin's 15 steps take it from 30 to 29.5.
    EXPECT_FLOAT_EQ(State()->GetRadius(), 30.0f - 15 * kStep);
    for (int room = 1; room <= 4; ++room)
        Drive(0, room);
    Drive(1, 1, 8.0f);
    // Jumping to room 4 skips checkpoint 1 in room 3, so slot 1 stays behind slot 0 in progress
    // while it is only 8 away from it.
    Put(1, 4, 1.5f, 8.0f);
    Step();
    m_pRules->UpdateStandings();
    ASSERT_EQ(m_pRules->GetLeader(), 0);
    // Inside the sphere the meter stays empty.
    Steps(10);
    EXPECT_FLOAT_EQ(Race(1)->GetEliminationMeter(), 0.0f);
    EXPECT_EQ(State()->GetLeader(), 0);
    // Three rooms behind: outside.
    Put(1, 1);
    Steps(45);
    // Rooms 1 and 4 are about 185 apart, far beyond the radius. The meter fills in 3 s, so 45
    // steps, 1.5 s, bring it to half.
    EXPECT_NEAR(Race(1)->GetEliminationMeter(), 0.5f, 0.05f);
    Put(1, 4, 1.5f, 8.0f);
    Step();
    EXPECT_FLOAT_EQ(Race(1)->GetEliminationMeter(), 0.0f) << "reset inside";
    Put(1, 1);
    int ticks = 0;
    while (Vehicle(1) && ticks < 200)
    {
        Step();
        ++ticks;
    }
    // The meter started from 0 again, so elimination takes the full 3 s and not just the remaining
    // half.
    EXPECT_TRUE(ticks == 90 || ticks == 91) << ticks;
    // The next tick ends the heat and restarts both at the leader's
    // respawn room.
    Step();
    EXPECT_TRUE(m_pRules->IsHeatOver());
    for (int s = 0; s < 2; ++s)
    {
        ASSERT_NE(Vehicle(s), nullptr) << s;
        EXPECT_EQ(FindRoomOfPosition(Vehicle(s)->GetPosition()), 4) << s;
    }
    EXPECT_FLOAT_EQ(State()->GetRadius(), 30.0f);
    EXPECT_EQ(State()->GetLeader(), -1);
    EXPECT_EQ(State()->GetPhase(), 2);
}

TEST_F(RaceRules, OnePlayerAloneNeverEndsTheHeat)
{
    Build(ELIMINATION, 1);
    Begin();
    // With Begin's half second this is 26.5 s, more than the 25 s needed to shrink from 30 to 5,
    // so the lower bound is reached and held.
    Steps(26 * 30);
    EXPECT_FALSE(m_pRules->IsHeatOver());
    EXPECT_FLOAT_EQ(State()->GetRadius(), 5.0f) << "shrinks to 5";
    EXPECT_EQ(State()->GetLeader(), 0);
    EXPECT_NE(Vehicle(0), nullptr);
}

TEST_F(RaceRules, AJoinWatchesAndTheLeaderFollowsLeavesAndSwaps)
{
    Build(LAP3, 2);
    Begin();
    // The number is the total, not an increase: with two humans present, 3 adds slot 2.
    m_Players.EnsureHumanSlots(3, 0);
    m_pRules->OnPlayerJoined(2);
    EXPECT_EQ(Race(2)->GetResult(), APlayerRaceInfo::RESULT_WATCHING);
    Steps(30);
    EXPECT_EQ(Vehicle(2), nullptr);
    Drive(1, 1);
    m_pRules->UpdateStandings();
    ASSERT_EQ(m_pRules->GetLeader(), 1);
    // No standings are worked out between these calls, so the leader changes only through the
    // notifications: from 1 to 0, then to 2, then to none.
    m_pRules->OnPlayersSwapped(1, 0);
    EXPECT_EQ(m_pRules->GetLeader(), 0);
    m_pRules->OnPlayersSwapped(2, 0);
    EXPECT_EQ(m_pRules->GetLeader(), 2);
    m_pRules->OnPlayerLeft(2);
    EXPECT_EQ(m_pRules->GetLeader(), -1);
}

// The first delta after the start, as a client receives it.
std::vector<std::uint8_t> FirstDelta(AGameRulesState& state)
{
    return QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return state.Write(s, false); });
}

TEST_F(RaceRules, TheFirstDeltasAfterTheStart)
{
    struct ACase
    {
        int m_Variant;
        bool m_bCampaign;
        // Must be 3 bytes long, as the comparison takes the first 3 bytes of the delta. The 4
        // bytes of the restart count are skipped and enter only into the size: 3 + 4 + 7 = 14 for
        // the lap race.
        std::vector<std::uint8_t> m_Head; // before the restart count
        std::vector<std::uint8_t> m_Tail; // after it
    };
    const ACase cases[] = {
        {LAP3, false, {0x2B, 0x01, 0x01}, {0x89, 0x02, 0x00, 0x00, 0x00, 0x00, 0x04}},
        {ELIMINATION, false, {0x83, 0x01, 0x01}, {0x40, 0x03, 0xD7, 0x03}},
    };
    for (const ACase& c : cases)
    {
        SCOPED_TRACE(c.m_Variant);
        m_Manager.GetState()->Reset();
        // Without this the second case would also send fields that the first one changed.
        m_Manager.GetState()->ClearDirty();
        ARaceGameRules rules;
        rules.SetVariant(c.m_Variant);
        AGameRulesCreateData create;
        create.m_bIsCampaign = c.m_bCampaign;
        rules.Start(create);
        const std::vector<std::uint8_t> delta = FirstDelta(*State());
        ASSERT_EQ(delta.size(), c.m_Head.size() + 4 + c.m_Tail.size());
        EXPECT_EQ(std::vector<std::uint8_t>(delta.begin(), delta.begin() + 3), c.m_Head);
        EXPECT_EQ(std::vector<std::uint8_t>(delta.end() - std::ptrdiff_t(c.m_Tail.size()), delta.end()), c.m_Tail);
    }

    // A campaign race through the manager: flag 12 and the two indices.
    m_pRules.reset();
    AGameRulesCreateData campaign;
    campaign.m_bIsCampaign = true;
    campaign.m_CampaignIndex = 2;
    campaign.m_CampaignLevelIndex = 5;
    ASSERT_TRUE(m_Manager.SetRules(AServerGameRulesManager::FindVariant("race_lap3"), &campaign));
    // The low byte goes first, so the delta begins 0x2B, 0x03. The plain lap race has 0x12B, and
    // bit 9 is what the campaign adds.
    EXPECT_EQ(State()->GetDirty(), 0x32Bu);
    EXPECT_TRUE(State()->HasFlag(AGameRulesState::FLAG_CAMPAIGN));
    const std::vector<std::uint8_t> delta = FirstDelta(*State());
    ASSERT_EQ(delta.size(), 18u);
    EXPECT_EQ(std::vector<std::uint8_t>(delta.begin(), delta.begin() + 3), (std::vector<std::uint8_t>{0x2B, 0x03, 0x01}));
    EXPECT_EQ(delta[7], 0x89);
    // The flags start at byte 3 + 4 = 7. The plain lap race has 0x02 here; 0x10 in this second
    // byte is bit 12, the campaign flag.
    EXPECT_EQ(delta[8], 0x12);
    // These rules belong to the manager and not to m_pRules, so the fixture's destructor would not
    // release them.
    m_Manager.ClearRules();
}

} // namespace
