/*
 * Holds the table of computer opponents and the ways to choose a row of it. A difficulty word from
 * kDifficultyNames becomes a level, and a level leads to a row either by position
 * (FindProfileOfDifficulty) or at random (PickProfile, which the easy, medium and hard picks call
 * with fixed ranges). Results are row indices, so the order of the table is part of the contract.
 */
#include "Player/OpponentProfiles.h"

#include <cstring>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Root/SystemManager.h"

namespace
{

constexpr std::uint32_t Opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return PackColourBytes(255, r, g, b);
}

struct ADifficultyName
{
    const char* Name;
    int Level;
};

constexpr ADifficultyName kDifficultyNames[] = {
    {"stupid", -1}, {"veasy", 0}, {"easy", 1}, {"hard", 2}, {"vhard", 3},
};

// A null list counts as empty, whatever usedCount says.
bool IsUsed(const int* used, int usedCount, int index)
{
    for (int i = 0; used && i < usedCount; ++i)
        if (used[i] == index)
            return true;
    return false;
}

// The n-th candidate replaces the pick with chance 1/n.
void Sample(int& pick, int& seen, int index)
{
    ++seen;
    // With GetFloat uniform over 0..1 this leaves equal chances without knowing the number of
    // candidates first. Of three, the first is taken at threshold 0/1, survives the second with
    // chance 1/2 and the third with 2/3: 1/2 x 2/3 = 1/3.
    if (g_TimeRandom.GetFloat() >= float(seen - 1) / float(seen))
        pick = index;
}

} // namespace

// Rows are grouped by level: 0-6 are level 3, 7-13 level 2, 14-20 level 1, 21-27 level 0 and 28-30
// level -1. Inserting or moving a row changes the meaning of indices that callers hold.
const AIOpponentProfile AIOpponentProfileTable[kAIOpponentProfileCount] = {
    {0.67f, 0.80f, 3, "ai_b", Opaque(0, 0, 170)},
    {0.91f, 0.65f, 3, "ai_r", Opaque(170, 0, 0)},
    {0.71f, 0.85f, 3, "ai_g", Opaque(0, 170, 0)},
    {0.95f, 0.45f, 3, "ai_rg", Opaque(150, 150, 0)},
    {0.70f, 0.75f, 3, "ai_gb", Opaque(0, 150, 150)},
    {0.87f, 0.65f, 3, "ai_rb", Opaque(150, 0, 150)},
    {0.78f, 0.98f, 3, "ai_rgb", Opaque(170, 170, 170)},
    {0.63f, 0.55f, 2, "ai_b2", Opaque(0, 0, 110)},
    {0.75f, 0.50f, 2, "ai_r2", Opaque(110, 0, 0)},
    {0.63f, 0.80f, 2, "ai_g2", Opaque(0, 110, 0)},
    {0.82f, 0.40f, 2, "ai_rg2", Opaque(110, 110, 0)},
    {0.65f, 0.65f, 2, "ai_gb2", Opaque(0, 110, 110)},
    {0.81f, 0.60f, 2, "ai_rb2", Opaque(110, 0, 110)},
    {0.72f, 0.90f, 2, "ai_rgb2", Opaque(120, 120, 120)},
    {0.35f, 0.35f, 1, "ai_b3", Opaque(0, 0, 90)},
    {0.61f, 0.25f, 1, "ai_r3", Opaque(90, 0, 0)},
    {0.45f, 0.80f, 1, "ai_g3", Opaque(0, 90, 0)},
    {0.62f, 0.30f, 1, "ai_rg3", Opaque(80, 80, 0)},
    {0.59f, 0.70f, 1, "ai_gb3", Opaque(0, 80, 80)},
    {0.63f, 0.20f, 1, "ai_rb3", Opaque(80, 0, 80)},
    {0.42f, 0.90f, 1, "ai_rgb3", Opaque(90, 90, 90)},
    {0.35f, 0.35f, 0, "ai_b4", Opaque(0, 0, 50)},
    {0.50f, 0.06f, 0, "ai_r4", Opaque(50, 0, 0)},
    {0.32f, 0.45f, 0, "ai_g4", Opaque(0, 50, 0)},
    {0.30f, 0.05f, 0, "ai_rg4", Opaque(40, 40, 0)},
    {0.20f, 0.40f, 0, "ai_gb4", Opaque(0, 40, 40)},
    {0.45f, 0.10f, 0, "ai_rb4", Opaque(40, 0, 40)},
    {0.20f, 0.42f, 0, "ai_rgb4", Opaque(40, 40, 40)},
    {0.10f, 0.10f, -1, "ai_rg5", Opaque(60, 30, 0)},
    {0.20f, kAIOpponentReactionFloor, -1, "ai_gb5", Opaque(0, 60, 30)},
    {kAIOpponentSpeedFloor, 0.20f, -1, "ai_rb5", Opaque(30, 0, 60)},
};

// A null name takes the warning path too. The fallback 0 equals the level of "veasy", so the
// result alone does not tell a caller that the word was unknown.
int DifficultyFromName(const char* name)
{
    for (const ADifficultyName& entry : kDifficultyNames)
        if (name && std::strcmp(entry.Name, name) == 0)
            return entry.Level;
    LogWarning("Unknown difficulty '%s'\n", name ? name : "");
    return 0;
}

int FindProfileOfDifficulty(int level, int n)
{
    int last = -1;
    int seen = 0;
    for (int index = 0; index < kAIOpponentProfileCount; ++index)
    {
        if (AIOpponentProfileTable[index].Level != level)
            continue;
        // Level 2 with n = 1 returns row 8; with n = 9 the loop runs out after seven matches and
        // the last one, row 13, is returned.
        if (seen++ == n)
            return index;
        last = index;
    }
    return last >= 0 ? last : 0;
}

int PickProfile(const int* used, int usedCount, int low, int high)
{
    // Both samples are drawn in one pass: one over the rows in range, one over those not in use.
    // The first is the fallback once the range is used up, so a profile then repeats.
    int anyPick = -1, anySeen = 0;
    int freePick = -1, freeSeen = 0;
    for (int index = 0; index < kAIOpponentProfileCount; ++index)
    {
        const int level = AIOpponentProfileTable[index].Level;
        if (level < low || level > high)
            continue;
        Sample(anyPick, anySeen, index);
        if (!IsUsed(used, usedCount, index))
            Sample(freePick, freeSeen, index);
    }
    return freeSeen > 0 ? freePick : anyPick;
}

// The three ranges overlap at levels 1 and 2, and none reaches the level -1 rows.
int PickEasyProfile(const int* used, int usedCount)
{
    return PickProfile(used, usedCount, 0, 1);
}

int PickMediumProfile(const int* used, int usedCount)
{
    return PickProfile(used, usedCount, 1, 2);
}

int PickHardProfile(const int* used, int usedCount)
{
    return PickProfile(used, usedCount, 2, 3);
}
