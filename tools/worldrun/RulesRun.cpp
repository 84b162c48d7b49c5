/*
 * Plays a game of one rules variant with computer players and reports it by comparing the state
 * after each step with the state remembered from the step before. Run sets up the network, players
 * and rules. Each step then applies the scripted events, advances the server and passes the rules
 * state to PrintChanges, which keeps one ASeen record per player slot. PrintEnd adds up the same
 * records for the summary. The rules manager must be built before the variant is looked up, and
 * the records are sized once, after the computer players have been added.
 */
#include "tools/worldrun/RulesRun.h"

#include <cstdio>
#include <vector>

#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/WinMain.h"
#include "Rules/GameRules.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/PuzzleGameRules.h"
#include "Rules/RaceGameRules.h"
#include "Rules/RulesWorld.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitAI.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"
#include "tests/Support/RulesFrame.h"
#include "tests/Support/ScriptedJeeps.h"

namespace WorldRun
{
namespace
{

// Difficulty levels of the spread, easy to hard.
constexpr int kEasiestLevel = 0;
constexpr int kHardestLevel = 3;
// In seconds of game time, not wall-clock time; Run converts it to a number of steps.
constexpr float kDriverStatusPeriod = 10.0f;

// Indexed directly by a player's result value, so the order must follow the result constants of
// APlayerRaceInfo.
const char* const kResultNames[] = {"racing", "out", "watching", "finished", "bronze", "silver", "gold"};

const char* ResultName(int result)
{
    return result >= 0 && result < int(std::size(kResultNames)) ? kResultNames[result] : "?";
}

// Driver i of n: the levels easy to hard in equal shares, each level's
// profiles in table order.
int SpreadProfile(int i, int n)
{
    const int levels = kHardestLevel - kEasiestLevel + 1;
    // Integer division makes the shares. With 6 drivers and 4 levels, drivers 0 to 5 get levels 0,
    // 0, 1, 2, 2, 3. Since i is below n, the level cannot exceed the hardest one.
    const int level = kEasiestLevel + i * levels / n;
    int before = 0;
    // Counts the earlier drivers on the same level, which gives this driver's place within it.
    // Driver 4 of 6 is on level 2 and finds driver 3 there before it, so it asks for place 1.
    for (int j = 0; j < i; ++j)
        before += kEasiestLevel + j * levels / n == level ? 1 : 0;
    return FindProfileOfDifficulty(level, before);
}

// What was printed of a player last, to print only changes.
// The vehicle's computer driver, or null.
const AUnitJeepAI* JeepAIOf(ASVUnitControllable* vehicle)
{
    AUnitAI* ai = vehicle ? vehicle->GetAI() : nullptr;
    // The class is checked before the cast, so a vehicle with another kind of AI gives null just
    // like one with none.
    return ai && ai->IsKindOf(AUnitJeepAI::StaticClassInfo()) ? static_cast<const AUnitJeepAI*>(ai) : nullptr;
}

// One player's state after the previous step, plus running tallies for the summary. The start
// values of the result and lives are meant to match no real value, so that the first comparison
// prints both.
struct ASeen
{
    int m_NextCheckpoint = -1;
    int m_Laps = 0;
    int m_Result = -1;
    int m_Lives = -2;
    bool m_bVehicle = false;
    // A heat's end replaces the leader's vehicle within one tick, maybe at
    // the same address: the unit's id tells the new one.
    AUnitId m_Vehicle;
    // Passed checkpoints in order, and vehicles lost outside heat ends.
    std::vector<int> m_Passed;
    int m_GiveUps = 0;
    // Times the driver was stuck and backed off.
    bool m_bReversing = false;
    // Counts the starts of backing off, not the steps spent doing it.
    int m_Reversals = 0;
};

// Holds the state of a single run. The losses and the disposal time are copied from the options
// because the script overwrites them once they are used.
class ARulesRun
{
public:
    explicit ARulesRun(const ARulesRunOptions& options)
        : m_Options(options), m_Losses(options.m_Losses), m_DisposeAt(options.m_DisposeAt)
    {
    }

    // Returns 1 only when the setup fails. A game cut off by the time limit still returns 0, and
    // the phase in the summary shows how far it got.
    int Run()
    {
        // These locals are destroyed in reverse order, so the rules manager goes first, then the
        // players, then the network.
        ANetworkManager network;
        network.StartServerSide();
        AServerPlayerManager players;
        // Its construction fills the variant registry.
        AServerGameRulesManager rules;
        const int variant = AServerGameRulesManager::FindVariant(m_Options.m_pVariant);
        if (variant < 0)
        {
            std::fprintf(stderr, "No rules variant '%s'\n", m_Options.m_pVariant);
            network.StopServer();
            return 1;
        }
        for (int i = 0; i < m_Options.m_Drivers; ++i)
        {
            const int profile = m_Options.m_Profile >= 0 ? m_Options.m_Profile : SpreadProfile(i, m_Options.m_Drivers);
            if (!players.AddAIPlayer(profile))
            {
                std::fprintf(stderr, "No slot for computer player %d\n", i);
                return 1;
            }
            const AIOpponentProfile& values = AIOpponentProfileTable[profile];
            std::printf("driver %d: profile %d (%s, level %d, speed %.2f, reaction %.2f)\n", i, profile, values.Name,
                        values.Level, values.Speed, values.Reaction);
        }
        // The count comes from the player manager, and the index into m_Seen doubles as the slot
        // number in the loops below.
        const int count = players.GetPlayerCount(0);
        std::printf("rules %s: players %d\n", m_Options.m_pVariant, count);
        m_Seen.assign(std::size_t(count), ASeen{});
        // Players wait before the game as they do while a level loads.
        players.UpdateAliveTimers(3.0f, 0);
        AGameRulesCreateData create;
        rules.SetRules(variant, &create);

        // Adding 0.5 before the cut rounds to the nearest step, so a quotient of 599.99 gives 600
        // steps and not 599.
        const int steps = int(m_Options.m_Seconds / kFixedStep + 0.5f);
        const int statusSteps = int(kDriverStatusPeriod / kFixedStep + 0.5f);
        // No real phase is -1, so the first step prints the phase it finds.
        int phase = -1;
        for (int step = 1; step <= steps && phase != AGameRulesState::kMaxPhase; ++step)
        {
            m_Time = float(step) * kFixedStep;
            // The script acts before the step, so the server handles a lost vehicle or a moved
            // object in this same step and the changes are printed with its time.
            ApplyScript(rules.GetRules());
            TestSupport::StepServerRules(network, players, rules, kFixedStep);
            // Phase 4 deletes the rules and resets the state in the same run.
            const int now = rules.GetRules() ? rules.GetState()->GetPhase() : AGameRulesState::kMaxPhase;
            if (now != phase)
                std::printf("t %.2f phase %d\n", m_Time, now);
            phase = now;
            // When the game ends the rules are already gone, so nothing is compared for that last
            // step. PrintEnd still shows the final results, as it reads them from the players.
            if (rules.GetRules())
                PrintChanges(*rules.GetRules(), *rules.GetState());
            if (step % statusSteps == 0)
                PrintDriverStatus();
        }
        // Must come before the teardown, because it reads the players and the room graph. The
        // units are then destroyed while the rules, players and network still exist.
        PrintEnd(phase);
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        rules.ClearRules();
        network.StopServer();
        return 0;
    }

private:
    // The --lose and --dispose events due by this tick, each once.
    void ApplyScript(AGameRules* rules)
    {
        for (ARulesRunOptions::ALoss& loss : m_Losses)
        {
            // A negative time marks a loss already used. The half step of slack absorbs rounding:
            // with a step of 0.1 and a loss at 1.0, a step time of 0.9999 already counts as due.
            if (loss.m_Time < 0.0f || m_Time + 0.5f * kFixedStep < loss.m_Time)
                continue;
            // Used up before the vehicle is looked for, so a loss that finds none is reported once
            // and not tried again.
            loss.m_Time = -1.0f;
            AUnit* unit = g_pServerPlayerManager->GetPlayerUnit(loss.m_Slot, 0);
            if (unit)
                unit->Remove();
            else
                std::printf("t %.2f player %d: no vehicle to lose\n", m_Time, loss.m_Slot);
        }
        if (m_DisposeAt >= 0.0f && m_Time + 0.5f * kFixedStep >= m_DisposeAt)
        {
            // Also spent when there is no puzzle to act on, so the message below appears once.
            m_DisposeAt = -1.0f;
            if (!rules || !rules->IsKindOf<APuzzleGameRules>())
            {
                std::printf("t %.2f no marked objects to dispose of\n", m_Time);
                return;
            }
            int moved = 0;
            for (const AUnitId id : static_cast<APuzzleGameRules*>(rules)->GetMarkedObjects())
            {
                AUnit* unit = g_pServerUnitManager->FindUnit(id);
                // The marked objects are held as ids, and one may name a unit that has since gone
                // or is about to go. Such units are skipped and not counted.
                if (!unit || unit->IsMarkedRemoved() || !unit->IsKindOf<ASVUnitActive>())
                    continue;
                ASVUnitActive* active = static_cast<ASVUnitActive*>(unit);
                D3DXVECTOR3 below = unit->GetPosition()->Centre;
                // Keeps x and y and goes one unit under the lowest point of the root section: a
                // floor at -50 gives -51. Nothing is removed here; the object is only moved, and
                // the server step that follows deals with it.
                below.z = GetServerMapArea()->GetRootSection()->GetBounds().Min.z - 1.0f;
                active->Teleport(below, D3DXQUATERNION(0, 0, 0, 1), GetServerMapArea());
                ++moved;
            }
            std::printf("t %.2f disposed of %d\n", m_Time, moved);
        }
    }

    // Each value is compared with the remembered one, printed if it changed, and only then stored.
    // Moving a store above its comparison would silence that line.
    void PrintChanges(AGameRules& rules, const AGameRulesState& state)
    {
        ARaceGameRules* race = rules.IsKindOf<ARaceGameRules>() ? static_cast<ARaceGameRules*>(&rules) : nullptr;
        const AMapRoomGraph* graph = GetServerRoomGraph();
        const int checkpoints = graph ? graph->GetCheckpointCount() : 0;
        const bool heatOver = race && race->IsHeatOver();
        if (heatOver && !m_bHeatOver)
            std::printf("t %.2f heat over: leader %d\n", m_Time, race->GetLeader());
        m_bHeatOver = heatOver;
        if (state.HasFlag(AGameRulesState::FLAG_SHOW_COUNT) && state.GetCount() != m_Count)
            std::printf("t %.2f count %d\n", m_Time, state.GetCount());
        // Falls back to -1 while the count is hidden, so a count shown again later is printed even
        // if its number is the same as before.
        m_Count = state.HasFlag(AGameRulesState::FLAG_SHOW_COUNT) ? state.GetCount() : -1;
        const int outcome = rules.IsKindOf<APuzzleGameRules>() ? static_cast<APuzzleGameRules&>(rules).GetOutcome()
                                                               : APuzzleGameRules::OUTCOME_UNDECIDED;
        // A return to undecided is remembered but not printed, so a later outcome is reported
        // afresh.
        if (outcome != m_Outcome && outcome != APuzzleGameRules::OUTCOME_UNDECIDED)
            std::printf("t %.2f outcome %s\n", m_Time, outcome == APuzzleGameRules::OUTCOME_SOLVED ? "solved" : "failed");
        m_Outcome = outcome;
        for (int s = 0; s < int(m_Seen.size()); ++s)
        {
            APlayerInfo* player = g_pServerPlayerManager->GetPlayer(s, 0);
            const APlayerRaceInfo* info = player ? player->GetRaceInfo() : nullptr;
            if (!info)
                continue;
            ASeen& seen = m_Seen[std::size_t(s)];
            const int next = info->GetNextCheckpoint();
            // A pass is seen as the next checkpoint moving on by exactly one, wrapping at the end:
            // with 4 checkpoints, 3 is followed by 0. The checkpoint passed is therefore the
            // remembered one. The remembered result must still be playing, so a pass in the step
            // that ends the player's race counts. With a single checkpoint the wrapped value would
            // match in every step, hence the test for more than one.
            if (seen.m_Result == APlayerRaceInfo::RESULT_PLAYING && checkpoints > 1 &&
                next == (seen.m_NextCheckpoint + 1) % checkpoints)
            {
                std::printf("t %.2f player %d: checkpoint %d\n", m_Time, s, seen.m_NextCheckpoint);
                seen.m_Passed.push_back(seen.m_NextCheckpoint);
            }
            seen.m_NextCheckpoint = next;
            // A lap count that drops back to 0 is stored without being printed.
            if (info->GetLaps() != seen.m_Laps && info->GetLaps() > 0)
                std::printf("t %.2f player %d: lap %d\n", m_Time, s, info->GetLaps());
            seen.m_Laps = info->GetLaps();
            if (info->GetResult() != seen.m_Result)
                std::printf("t %.2f player %d: result %s position %d time %.2f\n", m_Time, s,
                            ResultName(info->GetResult()), info->GetPosition(), double(info->GetTime()));
            if (info->GetResult() != seen.m_Result && info->GetResult() == APlayerRaceInfo::RESULT_OUT)
                std::printf("t %.2f player %d: out\n", m_Time, s);
            seen.m_Result = info->GetResult();
            if (info->GetLives() != seen.m_Lives)
                std::printf("t %.2f player %d: lives %d\n", m_Time, s, info->GetLives());
            seen.m_Lives = info->GetLives();
            ASVUnitControllable* vehicle = ARaceGameRules::GetVehicle(player);
            if (seen.m_bVehicle && !vehicle)
            {
                if (race && race->IsElimination() && info->GetEliminationMeter() >= 1.0f)
                    std::printf("t %.2f player %d: eliminated\n", m_Time, s);
                else
                    std::printf("t %.2f player %d: vehicle lost\n", m_Time, s);
                // Vehicles taken away at a heat's end or in an elimination game are not the
                // driver's doing and add nothing. A loss scripted with --lose does count in other
                // games.
                seen.m_GiveUps += heatOver || (race && race->IsElimination()) ? 0 : 1;
            }
            else if (vehicle && (!seen.m_bVehicle || !(vehicle->GetId() == seen.m_Vehicle)))
            {
                // The room the rules spawned it in: it is made above the
                // point, maybe above the room's box.
                const int room = race && race->IsElimination() ? race->GetLeaderRespawnRoom() : info->GetRespawnRoom();
                std::printf("t %.2f player %d: spawned room %d\n", m_Time, s, room);
            }
            const AUnitJeepAI* ai = JeepAIOf(vehicle);
            const bool reversing = ai && ai->GetReverseTimeLeft() > 0.0f;
            // Only the change from driving to reversing counts, so one spell over many steps adds
            // 1. Without a vehicle the flag falls back to false, and a new vehicle starts fresh.
            if (reversing && !seen.m_bReversing)
            {
                std::printf("t %.2f player %d: reversing\n", m_Time, s);
                ++seen.m_Reversals;
            }
            seen.m_bReversing = reversing;
            seen.m_bVehicle = vehicle != nullptr;
            seen.m_Vehicle = vehicle ? vehicle->GetId() : AUnitId();
        }
    }

    // Where each vehicle is and what its driver does.
    void PrintDriverStatus() const
    {
        for (int s = 0; s < int(m_Seen.size()); ++s)
        {
            ASVUnitControllable* vehicle = ARaceGameRules::GetVehicle(g_pServerPlayerManager->GetPlayer(s, 0));
            if (!vehicle)
                continue;
            const D3DXVECTOR3 p = vehicle->GetPosition()->Centre;
            const AUnitJeepAI* ai = JeepAIOf(vehicle);
            // A vehicle without a jeep driver is still listed, with throttle and steering shown as
            // 0.
            std::printf("t %.0f player %d: at %.1f %.1f %.1f speed %.1f room %d throttle %.2f steer %.2f\n", m_Time,
                        s, p.x, p.y, p.z, TestSupport::ForwardSpeed(*vehicle), FindRoomOfPosition(vehicle->GetPosition()),
                        ai ? ai->GetThrottleOutput() : 0.0f, ai ? ai->GetSteeringOutput() : 0.0f);
        }
    }

    void PrintEnd(int phase)
    {
        const AMapRoomGraph* graph = GetServerRoomGraph();
        const int checkpoints = graph ? graph->GetCheckpointCount() : 0;
        int finished = 0, lapped = 0, giveUps = 0, reversals = 0;
        // Shared by all players: one checkpoint out of turn in any record turns the summary to
        // "no".
        bool ordered = true;
        const int count = int(m_Seen.size());
        for (int s = 0; s < count; ++s)
        {
            APlayerInfo* player = g_pServerPlayerManager->GetPlayer(s, 0);
            const APlayerRaceInfo* info = player ? player->GetRaceInfo() : nullptr;
            if (!info)
                continue;
            // The range is checked before the table is read, and a profile outside it is shown as
            // "human".
            const int profile = player->GetAIProfile();
            const char* name = profile >= 0 && profile < kAIOpponentProfileCount ? AIOpponentProfileTable[profile].Name
                                                                                 : "human";
            std::printf("player %d: '%s' position %d result %s laps %d lives %d time %.2f\n", s, name,
                        info->GetPosition(), ResultName(info->GetResult()), info->GetLaps(), info->GetLives(),
                        double(info->GetTime()));
            // Relies on the medal results lying above RESULT_FINISHED, so that a medal also counts
            // as finishing.
            finished += info->GetResult() >= APlayerRaceInfo::RESULT_FINISHED ? 1 : 0;
            const ASeen& seen = m_Seen[std::size_t(s)];
            lapped += info->GetLaps() > 0 ? 1 : 0;
            giveUps += seen.m_GiveUps;
            reversals += seen.m_Reversals;
            // The first checkpoint to pass is 1, since the start is checkpoint 0. With 3
            // checkpoints the expected order is 1, 2, 0, 1 and so on. With fewer than two nothing
            // is checked and the order counts as kept.
            for (std::size_t p = 0; checkpoints > 1 && p < seen.m_Passed.size(); ++p)
                ordered = ordered && seen.m_Passed[p] == int((p + 1) % std::size_t(checkpoints));
        }
        if (m_Options.m_bDriverSummary)
            std::printf("drivers: %d, lapped %d, give-ups %d, checkpoint order kept %s, reversals %d\n", count,
                        lapped, giveUps, ordered ? "yes" : "no", reversals);
        // The phase is the last one the loop saw: kMaxPhase if the game ended by itself, otherwise
        // the one in which the time ran out.
        std::printf("summary: rules %s, phase %d, finished %d of %d\n", m_Options.m_pVariant, phase, finished, count);
    }

    // Held by reference, so the caller's options must outlive the run. RunRules ensures this, as
    // its temporary object is gone before it returns.
    const ARulesRunOptions& m_Options;
    std::vector<ASeen> m_Seen;
    float m_Time = 0.0f;
    bool m_bHeatOver = false;
    // -1 means that no count was on show in the last step.
    int m_Count = -1;
    int m_Outcome = APuzzleGameRules::OUTCOME_UNDECIDED;
    std::vector<ARulesRunOptions::ALoss> m_Losses;
    float m_DisposeAt = -1.0f;
};

} // namespace

int RunRules(const ARulesRunOptions& options)
{
    return ARulesRun(options).Run();
}

} // namespace WorldRun
