// worldrun --rules / --ai: a game of a rules variant on the loaded level,
// run by the server rules manager with computer players.
#pragma once

#include <vector>

namespace WorldRun
{

// The variant --ai runs without --rules.
constexpr const char* kDefaultDriverRules = "race_lapinf";

struct ARulesRunOptions
{
    const char* m_pVariant = kDefaultDriverRules;
    int m_Drivers = 0;
    // Opponent profile of every driver; -1 spreads them from easy to hard.
    int m_Profile = -1;
    float m_Seconds = 0.0f;
    // The "drivers: ..." summary of laps, give-ups and checkpoint order.
    bool m_bDriverSummary = false;
    // --lose S@T: player S's vehicle removed at time T, as a fall removes it.
    struct ALoss
    {
        int m_Slot;
        float m_Time;
    };
    std::vector<ALoss> m_Losses;
    // --dispose T: every marked object moved below the area floor at time T
    // (negative: never).
    float m_DisposeAt = -1.0f;
};

// Adds the computer players, starts the variant and steps the server until
// phase 4 or the seconds have passed, printing the phases, each player's
// checkpoints, laps, lives, results, vehicles lost and spawned, each heat's
// end, the count, a puzzle's outcome and a line per player and a summary at
// the end. 0 on success, 1 when the
// variant is unknown or a player cannot be added.
int RunRules(const ARulesRunOptions& options);

} // namespace WorldRun
