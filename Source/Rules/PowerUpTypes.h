// The power-up kinds: the row index is the kind a race info holds (-1 none).
#pragma once

#include <cstdint>

struct APowerUpType
{
    const char* Name;
    std::uint32_t Colour; // packed ARGB
    float Time;           // granted by a pickup
    int Charges;
    float MaxTime;        // caps when a pickup adds to the held kind
    int MaxCharges;
    std::uint8_t Stacks;  // a pickup of the held kind adds instead of replacing
    std::uint8_t JumpFlag;
    std::uint8_t Tint;    // the holder's vehicle takes the colour
};

enum : int
{
    POWERUP_RANDOM = 0,
    POWERUP_MYSTERY = 1,
    POWERUP_SUPERSPEED = 2,
    POWERUP_SUPERJUMP = 3,
    POWERUP_HOMINGMISSILE = 4,
    POWERUP_DUMBMISSILE = 5,
    POWERUP_SUPERSTRENGTH = 6,
    POWERUP_FREEZECLOCK = 7,
    POWERUP_TYPE_COUNT = 8,
};

extern const APowerUpType PowerUpTypeTable[POWERUP_TYPE_COUNT];

// The kind of that name in any letter case; mystery when none matches.
int FindPowerUpType(const char* name);
