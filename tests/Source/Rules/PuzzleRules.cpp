// The puzzle kind on the shipped puzzle with its crates and more placed by
// the test: medals by the shared lives, the clock and its freeze, the cheats,
// levels without objects or checkpoints, blocked spawns, the start rooms and
// the first delta.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "RulesGame.h"
#include "Rules/CheatFlags.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"
#include "Rules/PuzzleGameRules.h"
#include "StreamBytes.h"
#include "Physics/PhysicsManager.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"

namespace
{

using RulesTest::kStep;
using QuillTest::Bytes;

// Loads the puzzle and keeps the ids of its disposal objects, the level's first and those added by
// a test after them. Tests solve the puzzle by removing them through RemoveCrates. Ids are held
// rather than pointers because the world may remove a unit in the meantime.
class PuzzleRules : public RulesTest::Game
{
protected:
    void SetUp() override
    {
        // The cheats are globals shared by the whole process, so they are cleared before and after
        // each test.
        g_bCheatsUsed = g_CheatWinPuzzle = g_CheatKeepLives = g_CheatStopClock = false;
        Load("map_puzzle01");
        const AMapRoomGraph* graph = GetServerRoomGraph();
        m_CratePlace = graph->GetRoom(graph->GetRoomCount() - 1)->GetBox().Centre;
        CollectLevelCrates();
    }
    // The level's own objects are the test's to remove as well.
    void CollectLevelCrates()
    {
        for (AUnit* unit : g_pServerUnitManager->GetUnits())
            if (unit->IsDisposalObject())
                m_Crates.push_back(unit->GetId());
    }
    // Collects whatever disposal objects the cleared round leaves in the level. Call RemoveCrates
    // first: ids still in m_Crates would stay beside the new ones and make its keep count wrong.
    void ClearRound()
    {
        Game::ClearRound();
        CollectLevelCrates();
    }
    void TearDown() override
    {
        g_bCheatsUsed = g_CheatWinPuzzle = g_CheatKeepLives = g_CheatStopClock = false;
        Game::TearDown();
    }
    APuzzleGameRules* Start(const char* variant, int computers)
    {
        return Game::Start<APuzzleGameRules>(variant, computers);
    }

    // More crates in the last room, away from the start room.
    void AddCrates(int count)
    {
        AUnitType* type = g_pUnitTypeManager->FindType("crate");
        ASSERT_NE(type, nullptr);
        // An object of another kind would not count for the puzzle, and the tests would then wait
        // for the wrong number.
        ASSERT_TRUE(type->IsDisposalObject());
        for (int i = 0; i < count; ++i)
        {
            AUnitCreateData data;
            // Stacked 3 apart in height so that they do not start inside each other.
            data.m_Position = m_CratePlace + D3DXVECTOR3(0, 0, 3.0f * float(i));
            data.m_pStartSection = GetServerMapArea()->GetRootSection();
            AUnit* crate = g_pServerUnitManager->CreateUnit(type, &data);
            ASSERT_NE(crate, nullptr);
            m_Crates.push_back(crate->GetId());
        }
    }
    // Works from the back, so added crates go before the level's own. An id whose unit is already
    // gone is dropped as well, which makes keep a number of ids and not of living crates. Remove
    // only marks a unit; it leaves at the next sweep of the unit manager.
    void RemoveCrates(std::size_t keep = 0)
    {
        while (m_Crates.size() > keep)
        {
            if (AUnit* crate = FindUnit(m_Crates.back()))
                crate->Remove();
            m_Crates.pop_back();
        }
    }
    D3DXVECTOR3 m_CratePlace;
    std::vector<AUnitId> m_Crates;
};

} // namespace

TEST_F(PuzzleRules, StartAndFirstDelta)
{
    APuzzleGameRules* rules = Start("puzzle_disposal_2min", 0);
    // Read from the state rather than fixed, and expected as four bytes with the lowest first: a
    // count of 258 would be 02 01 00 00.
    const int restarts = State()->GetRestartCount();
    // Written before any tick has run, so that the clock still stands at its full limit.
    const Bytes delta = QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return State()->Write(s, false); });
    EXPECT_EQ(delta, (Bytes{0x1F, 0x01, 0x01, std::uint8_t(restarts), std::uint8_t(restarts >> 8),
                            std::uint8_t(restarts >> 16), std::uint8_t(restarts >> 24), 0x74, 0x04, 0x00, 0x00,
                            0x00, 0xF0, 0x42, 0x00, 0x00, 0xF0, 0x42}));
    const int ticks = RunStart();
    EXPECT_GE(ticks, 90);
    EXPECT_LE(ticks, 91);
    EXPECT_EQ(rules->GetInitialCount(), 6) << "the level's crates";
    EXPECT_EQ(State()->GetCount(), 6);
    EXPECT_EQ(State()->GetLimit(), 120.0f);
    ASSERT_NE(m_Players.GetPlayerUnit(0, 0), nullptr) << "placed at once";
    EXPECT_EQ(Race(0)->GetRespawnRoom(), m_pStartRoom->GetRoomIndex());
    EXPECT_EQ(Race(0)->GetLives(), 3);
    Run(1.0f);
    EXPECT_TRUE(State()->HasFlag(AGameRulesState::FLAG_CLOCK_RUNNING));
    EXPECT_LT(State()->GetClock(), 120.0f);
    // A player's time is what remains on the shared clock, not what has passed: after one second
    // it is about 119 and not 1.
    EXPECT_NEAR(Race(0)->GetTime(), State()->GetClock(), 2 * kStep);
}

TEST_F(PuzzleRules, MedalsByTheSharedLivesLeft)
{
    // Three shared lives: none lost is gold, one silver, two bronze, and the third loss fails the
    // puzzle.
    const struct
    {
        int losses;
        int result;
    } rows[] = {
        {0, APlayerRaceInfo::RESULT_GOLD},
        {1, APlayerRaceInfo::RESULT_SILVER},
        {2, APlayerRaceInfo::RESULT_BRONZE},
        {3, APlayerRaceInfo::RESULT_OUT},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.losses);
        AddCrates(2);
        Start("puzzle_disposal_2min", 1);
        RunStart();
        for (int loss = 0; loss < row.losses; ++loss)
        {
            // The losses alternate between the slots to show that both draw on one pool. After two
            // losses each slot has lost one vehicle, yet slot 1 reads one life left and not two.
            Lose(loss % 2);
            // Just long enough for the next spawn attempt, which is when the life is charged. In
            // the failing row phase 3 begins within this time, so a much longer wait would upset
            // the ten-second check below.
            Run(2.2f);
        }
        if (row.result == APlayerRaceInfo::RESULT_OUT)
        {
            EXPECT_EQ(State()->GetPhase(), 3) << "the third loss fails at the next spawn attempt";
        }
        else
        {
            EXPECT_EQ(Race(1)->GetLives(), 3 - row.losses);
            // With one object left the puzzle must stay unsolved, so that the removal of the last
            // one is what ends it.
            RemoveCrates(1);
            Run(0.2f);
            EXPECT_EQ(State()->GetCount(), 1);
            EXPECT_EQ(State()->GetPhase(), 2);
            RemoveCrates();
            // Two ticks, because the rules run before the sweep: the first tick takes the crates
            // away and the second lets the rules count none.
            Run(2 * kStep);
            EXPECT_EQ(State()->GetPhase(), 3);
        }
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_EQ(Race(slot)->GetResult(), row.result) << slot;
        // 9.8 s and then 0.4 s more enclose the ten-second delay. This holds only if phase 3 began
        // less than 0.2 s before.
        Run(9.8f);
        EXPECT_EQ(State()->GetPhase(), 3);
        Run(0.4f);
        EXPECT_EQ(m_Rules.GetRules(), nullptr) << "phase 4 after 10 s";
        RemoveCrates();
        ClearRound();
    }
}

TEST_F(PuzzleRules, TheClockEndsIt)
{
    // The last object going in the tick the clock runs out still solves.
    {
        AddCrates(1);
        Start("puzzle_disposal_1min", 0);
        RunStart();
        Run(kStep);
        ASSERT_TRUE(State()->HasFlag(AGameRulesState::FLAG_CLOCK_RUNNING));
        // Half a step is left, so the next tick would take the clock below zero; it is expected to
        // stop at exactly 0.
        State()->SetClock(0.5f * kStep);
        // Gone before the rules look: the unit sweep of the tick before
        // comes after the rules.
        RemoveCrates();
        g_pServerUnitManager->RemoveMarkedUnits();
        Run(kStep);
        EXPECT_EQ(State()->GetClock(), 0.0f);
        EXPECT_EQ(State()->GetPhase(), 3);
        // Both endings are due in the same tick, and being solved wins over the time running out.
        EXPECT_EQ(Race(0)->GetResult(), APlayerRaceInfo::RESULT_GOLD);
    }
    // Without objects it is never solved and fails at 0.
    {
        // The first part has removed the level's crates along with the added one, and no round is
        // cleared in between, so this start finds no objects. The capture comes first in order to
        // see the warning of the start.
        QuillTest::LogCapture log;
        Start("puzzle_disposal_1min", 0);
        RunStart();
        Run(1.0f);
        // A count of 0 alone does not solve a puzzle that had no objects to begin with.
        EXPECT_EQ(State()->GetPhase(), 2);
        State()->SetClock(0.5f);
        Run(0.5f + 2 * kStep);
        EXPECT_EQ(State()->GetPhase(), 3);
        EXPECT_EQ(Race(0)->GetResult(), APlayerRaceInfo::RESULT_OUT);
        // A run of zero seconds sweeps out the marked vehicles without letting time pass.
        g_pServerUnitManager->Run(0.0f);
        EXPECT_EQ(m_Players.GetPlayerUnit(0, 0), nullptr) << "a failed puzzle removes the vehicles";
        EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "no object to dispose of"), 1);
    }
}

TEST_F(PuzzleRules, FreezeClockStopsItUnlessAWatcherHoldsIt)
{
    AddCrates(1);
    Start("puzzle_disposal_2min", 1);
    RunStart();
    Run(0.5f);
    // The same power-up in the same hands, first with a holder who plays and then with one who
    // only watches.
    const struct
    {
        int holderResult;
        bool frozen;
    } rows[] = {{APlayerRaceInfo::RESULT_PLAYING, true}, {APlayerRaceInfo::RESULT_WATCHING, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.holderResult);
        // Only the holder's: the other player may have picked one up.
        Race(0)->SetPowerUp(-1, 0, 0.0f);
        Race(1)->SetResult(row.holderResult);
        Race(1)->SetPowerUp(POWERUP_FREEZECLOCK, 0, 50.0f);
        // One tick for the rules to take in the new holder before the clock is read.
        Run(kStep);
        const float clock = State()->GetClock();
        Run(1.0f);
        EXPECT_EQ(State()->HasFlag(AGameRulesState::FLAG_CLOCK_RUNNING), !row.frozen);
        // An exact comparison of floats is right here, since a frozen clock is not touched at all.
        // The one line also demands a changed clock in the row that is not frozen.
        EXPECT_EQ(State()->GetClock() == clock, row.frozen);
        Race(1)->SetPowerUp(-1, 0, 0.0f);
        Race(1)->SetResult(APlayerRaceInfo::RESULT_PLAYING);
        Run(0.5f);
        EXPECT_TRUE(State()->HasFlag(AGameRulesState::FLAG_CLOCK_RUNNING));
        EXPECT_LT(State()->GetClock(), clock);
    }
}

TEST_F(PuzzleRules, Cheats)
{
    // Win: bronze at once with the cheated time.
    {
        AddCrates(2);
        Start("puzzle_disposal_2min", 0);
        RunStart();
        g_CheatWinPuzzle = true;
        // The crates are still in place: the cheat ends the puzzle without the count reaching 0.
        Run(kStep);
        EXPECT_EQ(State()->GetPhase(), 3);
        EXPECT_EQ(Race(0)->GetResult(), APlayerRaceInfo::RESULT_BRONZE);
        EXPECT_EQ(Race(0)->GetTime(), APuzzleGameRules::kCheatedTime);
        g_CheatWinPuzzle = false;
        // Leaves no crate behind, so the next part has only the one it adds.
        RemoveCrates();
    }
    // Keep lives and stop clock hold; any cheat used makes a solution bronze.
    {
        AddCrates(1);
        Start("puzzle_disposal_2min", 0);
        RunStart();
        g_CheatKeepLives = g_CheatStopClock = g_bCheatsUsed = true;
        // Lets the flags take effect before the clock is read that must then stand still.
        Run(2 * kStep);
        const float clock = State()->GetClock();
        // Three losses would fail the puzzle without the cheat, as the medal test shows.
        for (int loss = 0; loss < 3; ++loss)
        {
            Lose(0);
            Run(2.2f);
        }
        EXPECT_EQ(Race(0)->GetLives(), 3);
        EXPECT_EQ(State()->GetClock(), clock);
        EXPECT_FALSE(State()->HasFlag(AGameRulesState::FLAG_CLOCK_RUNNING));
        RemoveCrates();
        Run(2 * kStep);
        EXPECT_EQ(State()->GetPhase(), 3);
        EXPECT_EQ(Race(0)->GetResult(), APlayerRaceInfo::RESULT_BRONZE);
        EXPECT_EQ(Race(0)->GetTime(), APuzzleGameRules::kCheatedTime);
    }
}

TEST_F(PuzzleRules, ABlockedSpawnWaitsWithoutCostingSharedLives)
{
    // The start room with the shipped room's box and one spawn point.
    AMapSpawnPoint point = m_pStartRoom->GetSpawnPoint(0);
    // The point is a copy, so fitting it to the floor leaves the shipped room alone. Everything
    // needed from m_pStartRoom is read before the new graph replaces the one it belongs to.
    ASSERT_TRUE(RulesTest::OnFloor(&point));
    AMapRoomGraph* graph = new AMapRoomGraph;
    AMapRoomNode* start = graph->AddRoom();
    start->SetBox(m_pStartRoom->GetBox());
    start->AddSpawnPoint(point.m_Position, point.m_Rotation);
    // The checkpoint is entered on both sides, in the room and in the graph's own list, where it
    // is given as room 0 and index 0.
    start->SetCheckpointIndex(0);
    graph->AddCheckpoint(0, 0);
    GetServerMapArea()->SetRoomGraph(graph);
    AddCrates(1);
    // Two players and a single spawn point: slot 0 takes it, and slot 1 finds it occupied.
    Start("puzzle_disposal_2min", 1);
    RunStart();
    ASSERT_NE(m_Players.GetPlayerUnit(0, 0), nullptr);
    EXPECT_EQ(m_Players.GetPlayerUnit(1, 0), nullptr);
    Run(4.0f);
    EXPECT_EQ(Race(1)->GetLives(), 3);
    EXPECT_EQ(State()->GetPhase(), 2);
    // Frees the spawn point. Slot 1 takes it within 0.2 s, long before slot 0 is due back, and
    // only this spawn brings the shared lives from 3 to 2.
    Lose(0);
    Run(0.2f);
    ASSERT_NE(m_Players.GetPlayerUnit(1, 0), nullptr);
    EXPECT_EQ(Race(1)->GetLives(), 2) << "the spawn made costs one";
}

TEST_F(PuzzleRules, StartRooms)
{
    APuzzleGameRules* rules = Start("puzzle_disposal_2min", 0);
    // Checkpoint 0 in room 2, linked to the through room 1, then the dead
    // ends 3 and 4.
    AMapRoomGraph* graph = new AMapRoomGraph;
    for (int i = 0; i < 5; ++i)
        graph->AddRoom();
    // A link leads one way only, so each pair is entered from both rooms.
    const auto link = [&](int a, int b) {
        graph->GetRoom(a)->AddLink(graph->GetRoom(b), 1.0f, 0);
        graph->GetRoom(b)->AddLink(graph->GetRoom(a), 1.0f, 0);
    };
    // The order matters. Room 1 is linked first but leads on to room 0, so it is passed over; of
    // the dead ends 3 and 4 the one linked first is faced.
    link(2, 1);
    link(1, 0);
    link(2, 3);
    link(2, 4);
    graph->AddCheckpoint(2, 0);
    graph->GetRoom(2)->SetCheckpointIndex(0);
    GetServerMapArea()->SetRoomGraph(graph);
    int room = -1, facing = -1;
    rules->GetStartRooms(&room, &facing);
    EXPECT_EQ(room, 2);
    EXPECT_EQ(facing, 3);

    QuillTest::LogCapture log;
    // With no checkpoint at all both rooms fall back to 0. Asking twice shows that the warning is
    // given only once.
    GetServerMapArea()->SetRoomGraph(new AMapRoomGraph);
    for (int i = 0; i < 2; ++i)
    {
        rules->GetStartRooms(&room, &facing);
        EXPECT_EQ(room, 0);
        EXPECT_EQ(facing, 0);
    }
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "no checkpoint"), 1);
}

// The shipped puzzles: each marked object set just past the open edge of the
// drop with an outward speed of 5 falls, the world removes it, the count
// follows and the puzzle is solved.
class ShippedPuzzle : public RulesTest::Game, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(ShippedPuzzle, ObjectsPushedOffTheDropSolveIt)
{
    Load(GetParam());
    APuzzleGameRules* rules = Start<APuzzleGameRules>("puzzle_disposal_2min", 0);
    RunStart();
    ASSERT_EQ(rules->GetInitialCount(), 6);

    AMapArea* area = GetServerMapArea();
    const std::vector<RulesTest::Drop> drops = RulesTest::FindDrops();
    // Exactly one drop, so that taking the first is no choice between several.
    ASSERT_EQ(drops.size(), 1u);
    const D3DXVECTOR3 edge = drops[0].Edge, outward = drops[0].Outward;

    for (AUnitId id : rules->GetMarkedObjects())
    {
        AUnit* unit = FindUnit(id);
        // The check makes the cast below valid, and it fails if an object has left the world
        // before its turn.
        ASSERT_TRUE(unit && unit->IsKindOf<ASVUnitActive>());
        static_cast<ASVUnitActive*>(unit)->Teleport(edge + outward * 1.5f, D3DXQUATERNION(0, 0, 0, 1), area);
        g_pPhysicsManager->SetLinearVelocity(unit->GetPhysicsObject(0), outward * 5.0f);
        // Out of the next one's way.
        Run(0.5f);
    }
    // The last objects are still falling. The loop allows them 600 ticks but stops as soon as the
    // rules leave phase 2.
    for (int i = 0; i < 20 * 30 && Phase() == 2; ++i)
        Run(kStep);
    EXPECT_EQ(State()->GetCount(), 0);
    EXPECT_EQ(Phase(), 3);
    EXPECT_EQ(Race(0)->GetResult(), APlayerRaceInfo::RESULT_GOLD);
}

// The level's name becomes the end of the test's name, so a failure tells which puzzle it was.
// Test names may hold only letters, digits and underscores, which a further level has to respect.
INSTANTIATE_TEST_SUITE_P(Levels, ShippedPuzzle, ::testing::Values("map_puzzle01", "map_puzzle02"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
