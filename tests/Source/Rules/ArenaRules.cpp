// The arena kind on the shipped arena's floor with its own or a hand-built
// room graph: lives lost by scripted removals, blocked and impossible spawns,
// the end of the game, the reservoir and weighted room picks, and the first
// delta each variant sends.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Gimbrel/Random.h"
#include "LogCapture.h"
#include "RulesGame.h"
#include "Root/SystemManager.h"
#include "Physics/PhysicsManager.h"
#include "Rules/ArenaGameRules.h"
#include "Rules/GameRulesState.h"
#include "StreamBytes.h"
#include "Unit/UnitActive.h"

namespace
{

using RulesTest::kStep;
using QuillTest::Bytes;

// Writes the state with false as the second argument, the delta form, into a scratch stream and
// returns the bytes. The expected rows in FirstDeltasAfterSetRules are compared with exactly
// these.
Bytes FirstDelta(const AGameRulesState& state)
{
    return QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return state.Write(s, false); });
}

// A graph of rooms linked as the pairs say; rooms named in `spawning` get
// one spawn point each, those in `checkpoints` a checkpoint in that order.
AMapRoomGraph* MakeGraph(int rooms, const std::vector<std::pair<int, int>>& links, const std::vector<int>& spawning,
                         const std::vector<int>& checkpoints, const AMapRoomNode* model = nullptr)
{
    // Callers hand the finished graph to the server's map area with SetRoomGraph and don't delete
    // it themselves.
    AMapRoomGraph* graph = new AMapRoomGraph;
    for (int i = 0; i < rooms; ++i)
    {
        // Rooms are numbered in the order they are added, so the numbers in `links`, `spawning`
        // and `checkpoints` must all be below `rooms`.
        AMapRoomNode* room = graph->AddRoom();
        if (model)
            room->SetBox(model->GetBox());
    }
    // AddLink goes one way, so each pair is added in both directions. {0, 1} makes room 1 a
    // neighbour of room 0 and room 0 a neighbour of room 1; listing a pair twice would add its
    // links twice.
    for (auto [a, b] : links)
    {
        graph->GetRoom(a)->AddLink(graph->GetRoom(b), 10.0f, 0);
        graph->GetRoom(b)->AddLink(graph->GetRoom(a), 10.0f, 0);
    }
    for (int i : spawning)
    {
        // With a model, each spawning room gets a copy of the model's first point, so the model
        // must have one and the points all coincide. Without a model the point is
        // value-initialised, which is enough for tests that draw rooms but place no vehicle.
        const AMapSpawnPoint point = model ? model->GetSpawnPoint(0) : AMapSpawnPoint{};
        graph->GetRoom(i)->AddSpawnPoint(point.m_Position, point.m_Rotation);
    }
    // A checkpoint's index is its place in the list, not its room number: {3, 1, 4} makes room 3
    // checkpoint 0, room 1 checkpoint 1 and room 4 checkpoint 2. The index is stored in the graph
    // and in the room because the tests look it up from both sides.
    for (std::size_t i = 0; i < checkpoints.size(); ++i)
    {
        graph->AddCheckpoint(checkpoints[i], int(i));
        graph->GetRoom(checkpoints[i])->SetCheckpointIndex(int(i));
    }
    return graph;
}

class ArenaRules : public RulesTest::Game
{
protected:
    void SetUp() override
    {
        Load("map_arena01");
        // Load has to come first, since this keeps the start room it leaves behind. Seeding after
        // the load means that random numbers drawn while loading can't shift the draws a test
        // sees, and the counts in ChoiceOfRooms repeat from run to run.
        m_pArenaRoom = m_pStartRoom;
        g_Random.Seed(5);
    }
    // `computers` counts the computer players only. Slot 0 is the human, so Start(variant, 2)
    // fills slots 0 to 2.
    AArenaGameRules* Start(const char* variant, int computers)
    {
        return Game::Start<AArenaGameRules>(variant, computers);
    }

    // The shipped arena's room, which gives hand-built graphs a real box and spawn point.
    // ABlockedSpawnWaitsWithoutCostingLives copies what it needs from it before SetRoomGraph puts
    // another graph in place.
    const AMapRoomNode* m_pArenaRoom = nullptr;
};

} // namespace

TEST_F(ArenaRules, FirstDeltasAfterSetRules)
{
    const struct
    {
        const char* variant;
        std::uint8_t flagsLow, flagsHigh;
    } rows[] = {{"arena_lastman_3lives", 0x40, 0x08}, {"arena_demo", 0x40, 0x28}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.variant);
        // The manager isn't run between SetRules and the write, because a run would send the
        // changes and clear the dirty bits that the delta is made from.
        ASSERT_TRUE(m_Rules.SetRules(AServerGameRulesManager::FindVariant(row.variant), nullptr));
        // The count rises with each SetRules, so it differs between the rows and depends on the
        // games started earlier. It is read back here instead of being written into the table.
        const int restarts = m_Rules.GetState()->GetRestartCount();
        const Bytes delta = FirstDelta(*m_Rules.GetState());
        // The restart count goes out low byte first: 258 would give 0x02, 0x01, 0x00, 0x00. The
        // two flag bytes follow in the same order, so the rows stand for 0x0840 and 0x2840 and
        // differ in one bit.
        const Bytes expected = {0x03, 0x01, 0x01, std::uint8_t(restarts), std::uint8_t(restarts >> 8),
                                std::uint8_t(restarts >> 16), std::uint8_t(restarts >> 24), row.flagsLow,
                                row.flagsHigh};
        EXPECT_EQ(delta, expected);
        EXPECT_FALSE(m_Rules.GetState()->HasFlag(AGameRulesState::FLAG_CLOCK_RUNNING));
    }
}

TEST_F(ArenaRules, LossesCostALifeAtTheRespawnAndTheLastPutsThePlayerOut)
{
    const struct
    {
        const char* variant;
        int losses;
        int lives;
        int result;
    } rows[] = {
        {"arena_lastman_1lives", 1, 0, APlayerRaceInfo::RESULT_OUT},
        {"arena_lastman_3lives", 2, 1, APlayerRaceInfo::RESULT_PLAYING},
        {"arena_lastman_3lives", 3, 0, APlayerRaceInfo::RESULT_OUT},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.variant) + " after " + std::to_string(row.losses));
        Start(row.variant, 2);
        RunStart();
        const int slot = 1;
        // Read after the start, when the first vehicle is already placed. That first placement is
        // free, so a three-life player still has 3 here.
        const int start = Race(slot)->GetLives();
        for (int loss = 0; loss < row.losses; ++loss)
        {
            // A loss alone takes no life; the life goes when the 2 s wait is over. With 3 lives
            // and 2 losses the count reads 3 at 1.9 s, 2 after the first wait, 2 again at 1.9 s of
            // the second and 1 at its end. The two runs add up to 2.2 s, just past the wait.
            Lose(slot);
            Run(1.9f);
            EXPECT_EQ(Race(slot)->GetLives(), start - loss) << "nothing before 2 s";
            Run(0.3f);
        }
        EXPECT_EQ(Race(slot)->GetLives(), row.lives);
        EXPECT_EQ(Race(slot)->GetResult(), row.result);
        EXPECT_EQ(m_Players.GetPlayerUnit(slot, 0) != nullptr, row.result == APlayerRaceInfo::RESULT_PLAYING);
        EXPECT_EQ(Phase(), 2) << "two players are left";
        ClearRound();
    }
}

TEST_F(ArenaRules, TheLastPlayerLeftWinsAndEveryVehicleGoes)
{
    Start("arena_lastman_1lives", 2);
    RunStart();
    Lose(1);
    Lose(2);
    // At 30 steps a second this allows 3 s, enough for the 2 s respawn wait. The loop stops on the
    // step that leaves phase 2, so that the times below count from the start of phase 3.
    for (int i = 0; i < 90 && Phase() == 2; ++i)
        Run(kStep);
    EXPECT_EQ(Phase(), 3);
    EXPECT_EQ(Race(0)->GetResult(), APlayerRaceInfo::RESULT_GOLD);
    EXPECT_EQ(Race(1)->GetResult(), APlayerRaceInfo::RESULT_OUT);
    EXPECT_EQ(Race(2)->GetResult(), APlayerRaceInfo::RESULT_OUT);
    // A run of zero length gives the unit manager its pass before the vehicles are looked up,
    // without moving the phase clock.
    g_pServerUnitManager->Run(0.0f);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(m_Players.GetPlayerUnit(slot, 0), nullptr) << slot;
    // 4.8 s and then 0.4 s more bracket the length of phase 3: it still holds after the first and
    // is over by 5.2 s.
    Run(4.8f);
    EXPECT_EQ(Phase(), 3);
    Run(0.4f);
    EXPECT_EQ(m_Rules.GetRules(), nullptr) << "phase 4 ends the game";
}

TEST_F(ArenaRules, EndGameByLivesLeavesWatchers)
{
    AArenaGameRules* rules = Start("arena_lastman_3lives", 3);
    RunStart();
    // One row per slot. A playing player is judged by lives: 0 puts him out, 2 earns gold. The
    // other two rows carry lives that would suggest another outcome, or none, to show that a
    // result already set to out or watching is left alone.
    const struct
    {
        int lives;
        int result;
        int expected;
    } rows[] = {
        {0, APlayerRaceInfo::RESULT_PLAYING, APlayerRaceInfo::RESULT_OUT},
        {2, APlayerRaceInfo::RESULT_PLAYING, APlayerRaceInfo::RESULT_GOLD},
        {-1, APlayerRaceInfo::RESULT_OUT, APlayerRaceInfo::RESULT_OUT},
        {3, APlayerRaceInfo::RESULT_WATCHING, APlayerRaceInfo::RESULT_WATCHING},
    };
    for (int slot = 0; slot < 4; ++slot)
    {
        Race(slot)->SetLives(rows[slot].lives);
        Race(slot)->SetResult(rows[slot].result);
    }
    rules->EndGame();
    g_pServerUnitManager->Run(0.0f);
    for (int slot = 0; slot < 4; ++slot)
    {
        EXPECT_EQ(Race(slot)->GetResult(), rows[slot].expected) << slot;
        // The winner in slot 1 loses his vehicle like the players who are out; only slot 3, which
        // was watching, keeps one.
        EXPECT_EQ(m_Players.GetPlayerUnit(slot, 0) != nullptr, slot == 3) << "only the watcher keeps it";
    }
}

TEST_F(ArenaRules, AOnePlayerArenaNeverEnds)
{
    Start("arena_lastman_1lives", 0);
    RunStart();
    Lose(0);
    // Well past the 2 s wait, so the single life is gone and the player is out. With more players
    // at the start, having so few left would move the game to phase 3; here it must stay in phase
    // 2.
    Run(5.0f);
    EXPECT_EQ(Race(0)->GetResult(), APlayerRaceInfo::RESULT_OUT);
    EXPECT_EQ(Phase(), 2);
}

TEST_F(ArenaRules, ABlockedSpawnWaitsWithoutCostingLives)
{
    // One spawn point for everybody, just above the floor: the first
    // vehicle settles on it and holds it.
    AMapSpawnPoint point = m_pArenaRoom->GetSpawnPoint(0);
    // OnFloor gets the point by address so that it can move it, and the test is pointless if it
    // fails: a vehicle that doesn't rest on the point wouldn't block it.
    ASSERT_TRUE(RulesTest::OnFloor(&point));
    // Room 0 carries the checkpoint but no spawn point. The spawning room is added by hand below,
    // because MakeGraph would copy the model's own point and not the one OnFloor has just set.
    AMapRoomGraph* graph = MakeGraph(1, {}, {}, {0}, m_pArenaRoom);
    AMapRoomNode* room = graph->AddRoom();
    room->AddSpawnPoint(point.m_Position, point.m_Rotation);
    GetServerMapArea()->SetRoomGraph(graph);
    Start("arena_lastman_3lives", 1);
    RunStart();
    // Either player may have been placed first, so the test finds out who holds the point instead
    // of assuming slot 0.
    const int holder = m_Players.GetPlayerUnit(0, 0) ? 0 : 1;
    const int waiting = 1 - holder;
    ASSERT_NE(m_Players.GetPlayerUnit(holder, 0), nullptr);
    // More than two respawn waits: a blocked player who was charged for each try would have lost
    // lives by now.
    Run(5.0f);
    EXPECT_EQ(m_Players.GetPlayerUnit(waiting, 0), nullptr);
    EXPECT_EQ(Race(waiting)->GetLives(), 3);
    EXPECT_EQ(Race(waiting)->GetResult(), APlayerRaceInfo::RESULT_PLAYING);
    EXPECT_EQ(Phase(), 2);

    // The point comes free: the waiting player spawns for one life.
    Lose(holder);
    // Shorter than the 2 s the former holder has to wait, so the free point can only go to the
    // other player. His late spawn is charged, 3 to 2, unlike a placement at the start.
    Run(0.2f);
    ASSERT_NE(m_Players.GetPlayerUnit(waiting, 0), nullptr);
    EXPECT_EQ(Race(waiting)->GetLives(), 2);
}

TEST_F(ArenaRules, ALevelWithoutSpawnPointsStillEnds)
{
    QuillTest::LogCapture log;
    // The graph is swapped before the game starts, so not even the first placement finds a room.
    GetServerMapArea()->SetRoomGraph(MakeGraph(3, {{0, 1}, {1, 2}}, {}, {0}));
    Start("arena_lastman_3lives", 1);
    RunStart();
    // About one second at 30 steps a second. Spawns that can't succeed must use up three lives for
    // each of two players without the 2 s wait in between.
    for (int i = 0; i < 30 && Phase() == 2; ++i)
        Run(kStep);
    EXPECT_EQ(Phase(), 3) << "each impossible spawn costs its life";
    EXPECT_EQ(Race(0)->GetResult(), APlayerRaceInfo::RESULT_OUT);
    EXPECT_EQ(Race(1)->GetResult(), APlayerRaceInfo::RESULT_OUT);
    // Both players fail repeatedly, yet the warning appears once and doesn't flood the log.
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "no room with spawn points"), 1);
}

TEST_F(ArenaRules, ChoiceOfRooms)
{
    AArenaGameRules* rules = Start("arena_lastman_3lives", 0);
    constexpr int kDraws = 12000;
    const auto draw = [&](std::map<int, int>* spawns, std::map<int, int>* facings) {
        for (int i = 0; i < kDraws; ++i)
        {
            // -5 is neither a room number nor the -1 that stands for none, so an output that was
            // never written shows up as a key of its own and spoils the counts.
            int spawn = -5, facing = -5, target = -5;
            rules->ChooseSpawnRooms(&spawn, &facing, &target);
            ++(*spawns)[spawn];
            ++(*facings)[facing];
            // The ASSERT returns from the lambda, not from the test, which is also why the lambda
            // must return void.
            ASSERT_EQ(target, -1);
        }
    };

    // Reservoir pick: uniform over rooms 1, 2, 4 and 5, never 0 or 3.
    {
        // Each spawning room expects 3000 of the 12000 draws, give or take 300. Rooms 0 and 3 have
        // no spawn point but can still be faced. Room 0 is faced from 1 and from 5, half the time
        // each: 1/4 * 1/2 * 2 = 1/4, or 3000. Room 2 is faced only from 1, since 3 never spawns:
        // 1/8, or 1500.
        GetServerMapArea()->SetRoomGraph(
            MakeGraph(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}, {1, 2, 4, 5}, {1, 4}));
        std::map<int, int> spawns, facings;
        draw(&spawns, &facings);
        EXPECT_EQ(spawns.size(), 4u);
        for (int room : {1, 2, 4, 5})
            EXPECT_NEAR(spawns[room], kDraws / 4, kDraws / 40) << room;
        // A ring has no dead ends: each neighbour equally often.
        // Room 0 neighbours rooms 1 and 5, room 2 only room 1.
        EXPECT_NEAR(facings[0], kDraws / 4, kDraws / 40);
        EXPECT_NEAR(facings[2], kDraws / 8, kDraws / 40);
    }
    // Facing weights: from the hub 0, the dead end 1 weighs 10, rooms 2 and
    // 3 (linked on to each other) 1 each.
    {
        // The weights add up to 10 + 1 + 1 = 12, so room 1 expects 10000 draws and rooms 2 and 3
        // expect 1000 each, within 240. The 2-3 link is what keeps those two from being dead ends.
        GetServerMapArea()->SetRoomGraph(MakeGraph(4, {{0, 1}, {0, 2}, {0, 3}, {2, 3}}, {0}, {0}));
        std::map<int, int> spawns, facings;
        draw(&spawns, &facings);
        EXPECT_EQ(spawns[0], kDraws);
        EXPECT_NEAR(facings[1], kDraws * 10 / 12, kDraws / 50);
        EXPECT_NEAR(facings[2], kDraws / 12, kDraws / 50);
        EXPECT_NEAR(facings[3], kDraws / 12, kDraws / 50);
        EXPECT_NEAR(double(facings[1]) / facings[2], 10.0, 2.0);
    }
    // No room with spawn points: room 0, the facing room untouched.
    {
        QuillTest::LogCapture log;
        GetServerMapArea()->SetRoomGraph(MakeGraph(2, {{0, 1}}, {}, {0}));
        for (int i = 0; i < 3; ++i)
        {
            // Here `facing` starts at -1, the value a caller would take for none, because the call
            // is expected to leave it as it was.
            int spawn = -5, facing = -1, target = -5;
            rules->ChooseSpawnRooms(&spawn, &facing, &target);
            EXPECT_EQ(spawn, 0);
            EXPECT_EQ(facing, -1);
            EXPECT_EQ(target, -1);
        }
        EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "no room with spawn points"), 1);
    }
}

TEST_F(ArenaRules, TheDemoSpawnsAtCheckpointsAndAimsAtAnother)
{
    AArenaGameRules* rules = Start("arena_demo", 0);
    // Rooms 3, 1 and 4 become checkpoints 0, 1 and 2. Rooms 0 and 2 can spawn but hold no
    // checkpoint, and room 4 is the reverse, so only 1 and 3 meet both conditions.
    GetServerMapArea()->SetRoomGraph(MakeGraph(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {0, 1, 2, 3}, {3, 1, 4}));
    std::map<int, int> spawns;
    for (int i = 0; i < 3000; ++i)
    {
        int spawn = -5, facing = -1, target = -5;
        rules->ChooseSpawnRooms(&spawn, &facing, &target);
        ++spawns[spawn];
        // `target` is a checkpoint index and `spawn` a room number. The room's own index makes
        // them comparable: a spawn in room 3 has index 0 and must aim at 1 or 2.
        const int own = GetServerRoomGraph()->GetRoom(spawn)->GetCheckpointIndex();
        ASSERT_NE(own, -1) << "a checkpoint room";
        ASSERT_GE(target, 0);
        ASSERT_LT(target, 3);
        ASSERT_NE(target, own);
    }
    EXPECT_EQ(spawns.size(), 2u) << "rooms 1 and 3: room 4 has no spawn point";

    // One checkpoint: no target, logged once.
    QuillTest::LogCapture log;
    // Room 2 is the only checkpoint, so it is still picked for the spawn, but there is no other
    // one to aim at.
    GetServerMapArea()->SetRoomGraph(MakeGraph(3, {{0, 1}, {1, 2}}, {0, 1, 2}, {2}));
    for (int i = 0; i < 3; ++i)
    {
        int spawn = -5, facing = -1, target = -5;
        rules->ChooseSpawnRooms(&spawn, &facing, &target);
        EXPECT_EQ(spawn, 2);
        EXPECT_EQ(target, -1);
    }
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "fewer than 2"), 1);
}

TEST_F(ArenaRules, TheDemoIsEndlessAndLeavesTheHumanWithoutAVehicle)
{
    Start("arena_demo", 2);
    Run(1.9f);
    EXPECT_EQ(m_Players.GetPlayerUnit(1, 0), nullptr) << "the demo places its players at the end of phase 1";
    RunStart();
    // Both computer players are lost in each round. The 2.2 s at the end cover the respawn wait,
    // so the next round finds them driving again with the same single life.
    for (int round = 0; round < 3; ++round)
    {
        Run(0.3f);
        EXPECT_EQ(m_Players.GetPlayerUnit(0, 0), nullptr);
        for (int slot = 1; slot < 3; ++slot)
        {
            ASSERT_NE(m_Players.GetPlayerUnit(slot, 0), nullptr) << slot;
            EXPECT_EQ(Race(slot)->GetLives(), 1);
        }
        Lose(1);
        Lose(2);
        Run(2.2f);
    }
    // In a lastman game, losing every driver at once would end phase 2; the demo stays in it after
    // three such rounds.
    EXPECT_EQ(Phase(), 2);
}

TEST_F(ArenaRules, AVehicleDrivenOffADropIsLostAndCostsALife)
{
    const std::vector<RulesTest::Drop> drops = RulesTest::FindDrops();
    // This must stop the test, since drops[0] is used below.
    ASSERT_EQ(drops.size(), 2u) << "two of the four arms end in a drop";
    Start("arena_lastman_3lives", 1);
    RunStart();
    AUnit* unit = m_Players.GetPlayerUnit(0, 0);
    ASSERT_TRUE(unit && unit->IsKindOf<ASVUnitActive>());
    const RulesTest::Drop& drop = drops[0];
    // The vehicle is set 3 units beyond the edge, unrotated, and then pushed outward at 10 units a
    // second so that it falls clear of the arm instead of catching on it.
    static_cast<ASVUnitActive*>(unit)->Teleport(drop.Edge + drop.Outward * 3.0f, D3DXQUATERNION(0, 0, 0, 1),
                                                GetServerMapArea());
    g_pPhysicsManager->SetLinearVelocity(unit->GetPhysicsObject(0), drop.Outward * 10.0f);
    int ticks = 0;
    // Up to 20 s for the fall. Nothing here calls Lose: the loop ends when the game itself has
    // taken the vehicle away.
    for (; ticks < 20 * 30 && m_Players.GetPlayerUnit(0, 0); ++ticks)
        Run(kStep);
    EXPECT_EQ(m_Players.GetPlayerUnit(0, 0), nullptr) << "the world removes the fallen vehicle";
    // As with a scripted loss, the life is still there when the vehicle goes and is charged at the
    // respawn, within the next 2.2 s.
    EXPECT_EQ(Race(0)->GetLives(), 3);
    Run(2.2f);
    EXPECT_NE(m_Players.GetPlayerUnit(0, 0), nullptr);
    EXPECT_EQ(Race(0)->GetLives(), 2);
}

// Ten minutes of the demo with eight computer players: the human never
// drives, lives never change, every spawn aims at another checkpoint.
TEST_F(ArenaRules, TenMinutesOfTheDemo)
{
    Start("arena_demo", 8);
    RunStart();
    const AMapRoomGraph* graph = GetServerRoomGraph();
    // The unit each slot had on the previous tick, kept only for comparing and never followed, as
    // it may be gone by now. Ticks without a vehicle store null, so a new unit counts as a spawn
    // even if it reuses the old address.
    std::vector<AUnit*> seen(9, nullptr);
    int spawns = 0;
    for (int tick = 0; tick < 10 * 60 * 30 && Phase() == 2; ++tick)
    {
        Run(kStep);
        ASSERT_EQ(m_Players.GetPlayerUnit(0, 0), nullptr) << "the human never drives";
        for (int slot = 1; slot < 9; ++slot)
        {
            ASSERT_EQ(Race(slot)->GetLives(), 1);
            AUnit* unit = m_Players.GetPlayerUnit(slot, 0);
            if (unit && unit != seen[std::size_t(slot)])
            {
                ++spawns;
                // The demo spawns in checkpoint rooms: the one below the drop.
                int own = -1;
                float nearest = 1e30f;
                // Works out the spawn room from the position, as the nearest checkpoint room
                // centre. Height is left out because the vehicle starts above the floor, which
                // would otherwise distort the distances.
                for (int k = 0; k < graph->GetCheckpointCount(); ++k)
                {
                    D3DXVECTOR3 offset = graph->GetCheckpointRoom(k)->GetBox().Centre - unit->GetPosition()->Centre;
                    offset.z = 0.0f;
                    if (D3DXVec3Length(&offset) < nearest)
                    {
                        nearest = D3DXVec3Length(&offset);
                        own = graph->GetCheckpointRoom(k)->GetCheckpointIndex();
                    }
                }
                // Checked on the tick the vehicle first appears, before it has had time to drive
                // to a checkpoint and be given the next one.
                EXPECT_NE(Race(slot)->GetNextCheckpoint(), own)
                    << "player " << slot << " aims at its own spawn checkpoint";
            }
            seen[std::size_t(slot)] = unit;
        }
    }
    EXPECT_EQ(Phase(), 2);
    // `seen` starts out null, so the first placement of each of the eight computer players already
    // counts.
    EXPECT_GE(spawns, 8);
}
