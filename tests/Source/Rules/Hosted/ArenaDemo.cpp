// The demo arena behind the main menu in the whole headless game: eight
// computer players for ten minutes of game time. It stays in phase 2, the
// human never gets a vehicle, lives never change, every spawn aims at a
// checkpoint other than its own room's and every driver gets around.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "HostedGame.h"

using namespace RulesHosted;

TEST(ArenaDemo, TenMinutesOfEightComputerPlayers)
{
    LoadGameTest::HeadlessGame game;
    ASSERT_TRUE(AddComputers(8));
    ASSERT_TRUE(LoadInto(game, "map_arena01", "arena_demo"));
    const int count = g_pServerPlayerManager->GetPlayerCount(0);
    ASSERT_EQ(count, 9);
    int human = -1;
    for (int s = 0; s < count; ++s)
        human = g_pServerPlayerManager->IsHuman(s, 0) ? s : human;
    ASSERT_GE(human, 0);

    std::vector<AUnit*> seen(std::size_t(count), nullptr);
    std::vector<std::set<int>> rooms(static_cast<std::size_t>(count));
    int spawns = 0, phase2 = 0;
    for (int tick = 0; tick < 10 * 60 * 30; ++tick)
    {
        game.Step();
        if (Phase() == 1 && phase2 == 0)
            continue;
        ASSERT_EQ(Phase(), 2) << "tick " << tick;
        ++phase2;
        ASSERT_EQ(g_pServerPlayerManager->GetPlayerUnit(human, 0), nullptr) << "the human never drives";
        for (int s = 0; s < count; ++s)
        {
            if (s == human)
                continue;
            APlayerRaceInfo* race = Race(s);
            ASSERT_EQ(race->GetLives(), 1) << "player " << s;
            rooms[std::size_t(s)].insert(race->GetRoom());
            AUnit* unit = g_pServerPlayerManager->GetPlayerUnit(s, 0);
            if (unit && unit != seen[std::size_t(s)])
            {
                ++spawns;
                const int own = CheckpointUnder(unit->GetPosition()->Centre);
                EXPECT_NE(own, -1) << "the demo spawns in checkpoint rooms";
                EXPECT_NE(race->GetNextCheckpoint(), own) << "player " << s << " aims at its own checkpoint";
            }
            seen[std::size_t(s)] = unit;
        }
    }
    EXPECT_GT(phase2, 9 * 60 * 30);
    EXPECT_GE(spawns, 8);
    for (int s = 0; s < count; ++s)
    {
        if (s != human)
            EXPECT_GE(rooms[std::size_t(s)].size(), 3u) << "player " << s << " visits at least 3 rooms";
    }
}
