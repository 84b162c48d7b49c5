// The game's own rules variants: the three kinds fill the registry in a
// fixed order, whatever order their classes were linked in.
#include <gtest/gtest.h>

#include <string>

#include "Rules/ArenaGameRules.h"
#include "Rules/GameRulesManager.h"
#include "Rules/PuzzleGameRules.h"
#include "Rules/RaceGameRules.h"

namespace
{

// One row of the expected registry. The row's position is the variant's index, so the order of the
// table is itself under test.
struct AExpectedVariant
{
    const char* Name;
    Gimbrel::TClassInfo* Kind;
    bool Hidden;
    // Seconds of time limit for the puzzles (3 minutes is 180), -1 for the races and 0 for the
    // arenas.
    float Value;
};

} // namespace

TEST(VariantRegistry, FourteenVariantsAtFixedIndices)
{
    AServerGameRulesManager manager;
    Gimbrel::TClassInfo* race = ARaceGameRules::StaticClassInfo();
    Gimbrel::TClassInfo* puzzle = APuzzleGameRules::StaticClassInfo();
    Gimbrel::TClassInfo* arena = AArenaGameRules::StaticClassInfo();
    const AExpectedVariant expected[] = {
        {"race_lap1", race, false, -1.0f},
        {"race_lap3", race, false, -1.0f},
        {"race_lap7", race, false, -1.0f},
        {"race_lapinf", race, true, -1.0f},
        {"race_elimination", race, true, -1.0f},
        {"puzzle_disposal_1min", puzzle, true, 60.0f},
        {"puzzle_disposal_2min", puzzle, true, 120.0f},
        {"puzzle_disposal_3min", puzzle, true, 180.0f},
        {"puzzle_disposal_4min", puzzle, true, 240.0f},
        {"puzzle_disposal_5min", puzzle, true, 300.0f},
        {"arena_lastman_1lives", arena, false, 0.0f},
        {"arena_lastman_3lives", arena, false, 0.0f},
        {"arena_lastman_10lives", arena, false, 0.0f},
        {"arena_demo", arena, true, 0.0f},
    };
    // Fatal on a mismatch, because both loops below index the 14 rows by the same number.
    ASSERT_EQ(AServerGameRulesManager::GetVariantCount(), 14);
    std::string offered;
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_STREQ(AServerGameRulesManager::GetVariantName(i), expected[i].Name);
        EXPECT_EQ(AServerGameRulesManager::IsVariantHidden(i), expected[i].Hidden);
        EXPECT_EQ(AServerGameRulesManager::GetVariantValue(i), expected[i].Value);
        EXPECT_EQ(AServerGameRulesManager::FindVariant(expected[i].Name), i);
        if (!AServerGameRulesManager::IsVariantHidden(i))
            offered += std::string(AServerGameRulesManager::GetVariantName(i)) + " ";
    }
    // The names not hidden, in index order, each followed by a space: hence the one at the end.
    EXPECT_EQ(offered, "race_lap1 race_lap3 race_lap7 arena_lastman_1lives arena_lastman_3lives "
                       "arena_lastman_10lives ");
    EXPECT_EQ(AServerGameRulesManager::FindVariant("arena_demo"), 13);
    // Names match by exact case, and an unknown one gives -1.
    EXPECT_EQ(AServerGameRulesManager::FindVariant("Arena_Demo"), -1);

    // Each index makes its kind with the kind variant of its row in the
    // kind's own table.
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE(i);
        // Called again without clearing, so each pass also replaces the rules of the pass before.
        ASSERT_TRUE(manager.SetRules(i, nullptr));
        AGameRules* rules = manager.GetRules();
        // Must stay fatal and ahead of the casts below, which are unchecked and rely on the kind
        // being right.
        ASSERT_TRUE(rules->GetClassInfo() == expected[i].Kind);
        // Registry indices run on across the kinds, while each kind counts from 0: races hold 0 to
        // 4, puzzles 5 to 9, arenas 10 to 13. Index 7 is thus puzzle row 2, with a limit of 180.
        if (i < 5)
        {
            const int k = static_cast<ARaceGameRules*>(rules)->GetVariant();
            EXPECT_EQ(k, i);
            EXPECT_STREQ(ARaceGameRules::s_Variants[k].m_pName, expected[i].Name);
        }
        else if (i < 10)
        {
            const int k = static_cast<APuzzleGameRules*>(rules)->GetVariant();
            EXPECT_EQ(k, i - 5);
            EXPECT_EQ(APuzzleGameRules::s_Variants[k].m_TimeLimit, expected[i].Value);
        }
        else
        {
            const AArenaGameRules* a = static_cast<AArenaGameRules*>(rules);
            EXPECT_EQ(a->GetVariant(), i - 10);
            // In the order of the arena rows; the last, arena_demo at index 13, has the endless
            // value instead of a count.
            const int lives[] = {1, 3, 10, AArenaGameRules::kEndlessLives};
            EXPECT_EQ(a->GetLives(), lives[i - 10]);
        }
    }
    // The race_lapinf row holds 99 laps and race_elimination 0. The loop runs to kVariantCount, so
    // a new race variant needs an entry here too.
    const int laps[] = {1, 3, 7, 99, 0};
    for (int k = 0; k < ARaceGameRules::kVariantCount; ++k)
        EXPECT_EQ(ARaceGameRules::s_Variants[k].m_TargetLaps, laps[k]);
    manager.ClearRules();
}
