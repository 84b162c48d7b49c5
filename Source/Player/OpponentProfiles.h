// The computer-opponent profiles and the difficulty levels they belong to.
#pragma once

#include <cstdint>

struct AIOpponentProfile
{
    float Speed;    // 0..1: throttle limit 0.5 + 0.5 x speed, and how fast it opens
    float Reaction; // 0..1: steering closes reaction / 1.5 of the gap each tick
    int Level;      // difficulty level, -1 (stupid) to 3 (very hard)
    const char* Name; // locale key of the shown name
    std::uint32_t Colour; // packed ARGB
};

constexpr int kAIOpponentProfileCount = 31;
// The least speed and reaction of a profile, the least the table holds
// besides 0: a driver of speed 0 never opens its throttle, one of reaction 0
// never steers.
constexpr float kAIOpponentSpeedFloor = 0.10f;
constexpr float kAIOpponentReactionFloor = 0.05f;
extern const AIOpponentProfile AIOpponentProfileTable[kAIOpponentProfileCount];

// "stupid" -1, "veasy" 0, "easy" 1, "hard" 2, "vhard" 3 (case counts); any
// other text is logged and gives 0.
int DifficultyFromName(const char* name);
// The n-th profile (from 0, in table order) of that level; the last one of
// the level when there are fewer; 0 when the level has none.
int FindProfileOfDifficulty(int level, int n);
// A random profile with a level in low..high, one not in the used list when
// there is any; -1 when no profile lies in the range.
int PickProfile(const int* used, int usedCount, int low, int high);
int PickEasyProfile(const int* used, int usedCount);   // levels 0-1
int PickMediumProfile(const int* used, int usedCount); // levels 1-2
int PickHardProfile(const int* used, int usedCount);   // levels 2-3
