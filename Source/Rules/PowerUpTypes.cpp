/*
 * Holds the fixed table of what each power-up kind grants and finds a kind by name with a linear
 * search.
 */
#include "Rules/PowerUpTypes.h"

#include "Gimbrel/Helpers.h"
#include "Gimbrel/String.h"

// Rows must stay in the order of the POWERUP_ constants. Each cap is four times what one pickup
// grants: superspeed goes from 8 to 32, superjump from 3 charges to 12.
const APowerUpType PowerUpTypeTable[POWERUP_TYPE_COUNT] = {
    {"random", PackColourBytes(0, 0, 0, 0), 0.0f, 0, 0.0f, 0, 0, 0, 0},
    {"mystery", PackColourBytes(0, 0, 0, 0), 0.0f, 0, 0.0f, 0, 0, 0, 0},
    {"superspeed", PackColourBytes(100, 200, 200, 0), 8.0f, 0, 32.0f, 0, 1, 0, 1},
    {"superjump", PackColourBytes(100, 50, 200, 50), 0.0f, 3, 0.0f, 12, 1, 1, 0},
    {"homingmissile", PackColourBytes(100, 200, 0, 0), 0.0f, 5, 0.0f, 20, 1, 1, 0},
    {"dumbmissile", PackColourBytes(100, 253, 71, 0), 0.0f, 5, 0.0f, 20, 1, 1, 0},
    {"superstrength", PackColourBytes(100, 10, 10, 10), 8.0f, 0, 32.0f, 0, 1, 0, 1},
    {"freezeclock", PackColourBytes(70, 0, 80, 230), 15.0f, 0, 60.0f, 0, 1, 0, 0},
};

int FindPowerUpType(const char* name)
{
    if (name)
        for (int kind = 0; kind < POWERUP_TYPE_COUNT; ++kind)
            if (Gimbrel::CompareNoCase(PowerUpTypeTable[kind].Name, name) == 0)
                return kind;
    // A null name ends here too.
    return POWERUP_MYSTERY;
}
