/*
 * Drives two games over one room graph: lap races scored by distance covered, and elimination
 * heats in which players must stay near the leader. Phase 1 places everyone and counts down, phase
 * 2 plays, and phase 3 holds the result before phase 4. In phase 2 the standings choose m_Leader,
 * elimination measures against it, spawning refills the field, and the checkpoint pass moves each
 * racer's rooms, laps and result on. Progress is kept in the players' race infos, so the standings
 * are worked out from scratch each time.
 */
#include "Rules/RaceGameRules.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Log.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/ConVar.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"
#include "Rules/RulesWorld.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "World/MapRoomGraph.h"

GIMBREL_REGISTER_CLASS_EX(ARaceGameRules, AGameRules, GIMBREL_FACTORY(ARaceGameRules), 1, 0, nullptr,
                          &ARaceGameRules::RegisterVariants)

const ARaceGameRules::AVariant ARaceGameRules::s_Variants[kVariantCount] = {
    {"race_lap1", false, -1.0f, 1},
    {"race_lap3", false, -1.0f, 3},
    {"race_lap7", false, -1.0f, 7},
    {"race_lapinf", true, -1.0f, 99},
    {"race_elimination", true, -1.0f, 0},
};

namespace
{

// The front end's test-profile switch; the rules see it by name, as it
// lives with the game states.
constexpr const char* kTestProfileVar = "g_TestProfile";
// The test profile's power-up: superstrength, no charges, this long.
constexpr float kTestProfilePowerUpTime = 100.0f;

// Checks the class before the cast, as the name alone does not prove that the entry is a variable.
// A missing variable reads as off.
bool IsTestProfileOn()
{
    for (AConBase* entry = g_pConsoleList; entry; entry = entry->GetNext())
        if (std::strcmp(entry->GetName(), kTestProfileVar) == 0 && entry->IsKindOf(AConVar::StaticClassInfo()))
            return static_cast<AConVar*>(entry)->GetBool();
    return false;
}

// One racer's sort keys for UpdateStandings, in order of weight; the slot leads back to the player
// after sorting.
struct AStanding
{
    float m_Score;
    float m_Time;
    int m_Slot;
};

} // namespace

void ARaceGameRules::RegisterVariants()
{
    RegisterVariantTable(StaticClassInfo(), s_Variants);
}

void ARaceGameRules::SetVariant(int kindVariant)
{
    m_Variant = CheckVariant(kindVariant, kVariantCount);
}

// Gives 0 for an unknown room or a checkpoint outside the room's routes, which looks the same as
// having arrived. A caller that compares distances has to check the route table first.
float ARaceGameRules::RouteDistance(const AMapRoomNode* room, int checkpoint)
{
    if (!room || checkpoint < 0 || std::size_t(checkpoint) >= room->GetRoutes().size())
        return 0.0f;
    return std::min(room->GetRoutes()[std::size_t(checkpoint)].m_Distance, kMaxRouteDistance);
}

// Estimates how far a racer still has to go to checkpoint c. The table distance of the previous
// room is the ceiling, and the straight line to the next room's centre plus that room's own
// distance may lower it: with 80 from the previous room, 50 from the next and the vehicle 20 from
// its centre, the estimate is 70. Without a position only the table distance counts.
float ARaceGameRules::RemainingDistance(const AMapRoomNode* current, const AMapRoomNode* previous, int c,
                                        const D3DXVECTOR3* position)
{
    float remaining = RouteDistance(previous ? previous : current, c);
    if (position && current && c >= 0 && std::size_t(c) < current->GetRoutes().size())
        if (const AMapRoomNode* next = current->GetRoutes()[std::size_t(c)].m_pNext)
        {
            const D3DXVECTOR3 offset = *position - next->GetBox().Centre;
            remaining = std::min(remaining, D3DXVec3Length(&offset) + RouteDistance(next, c));
        }
    return std::max(remaining, kMinRemaining);
}

// Capped like RouteDistance, so a leg with no route and the capped distance remaining on it cancel
// out in a score instead of swamping it.
float ARaceGameRules::LegLength(const AMapRoomGraph& graph, int i)
{
    return std::min(graph.GetCheckpointLegLength(i), kMaxRouteDistance);
}

// A unit marked removed gives null here although the player still holds it. SpawnPlayers asks
// GetUnit instead, so a replacement waits until the player has let go of the old unit.
ASVUnitControllable* ARaceGameRules::GetVehicle(const APlayerInfo* player)
{
    AUnit* unit = player ? player->GetUnit() : nullptr;
    if (!unit || unit->IsMarkedRemoved() || !unit->IsKindOf<ASVUnitControllable>())
        return nullptr;
    return static_cast<ASVUnitControllable*>(unit);
}

// The race_lapinf row holds 99, so even that race finishes, on the 99th lap.
int ARaceGameRules::GetTargetLaps() const
{
    return s_Variants[m_Variant].m_TargetLaps;
}

void ARaceGameRules::Start(const AGameRulesCreateData& data)
{
    m_PowerUps.Start(data);
    if (!m_pState)
        return;
    m_pState->SetPhase(1);
    m_pState->SetFlag(AGameRulesState::FLAG_RACE, true);
    if (data.m_bIsCampaign)
        m_pState->SetFlag(AGameRulesState::FLAG_CAMPAIGN, true);
    if (IsElimination())
    {
        m_pState->SetFlag(AGameRulesState::FLAG_SHOW_LIVES, true);
        m_pState->SetFlag(AGameRulesState::FLAG_ELIMINATION, true);
        m_pState->SetLeader(-1);
        m_pState->SetRadius(kEliminationStartRadius);
    }
    else
    {
        m_pState->SetFlag(AGameRulesState::FLAG_SHOW_POSITION, true);
        m_pState->SetFlag(AGameRulesState::FLAG_SHOW_LAPS, true);
        m_pState->SetFlag(AGameRulesState::FLAG_CLOCK_UP, true);
        m_pState->SetTargetLaps(GetTargetLaps());
        m_pState->SetClock(0.0f);
    }
}

void ARaceGameRules::Update(float dt)
{
    if (!m_pState)
        return;
    switch (m_pState->GetPhase())
    {
    case 1:
        if (!GetServerMapArea())
        {
            // Keeps the countdown from running out while there is no map to place players in.
            m_pState->RestartPhase();
            break;
        }
        SpawnPlayers(true, true);
        if (m_pState->GetTimeInPhase() > kStartCountdown)
        {
            m_pState->SetFlag(AGameRulesState::FLAG_CLOCK_RUNNING, true);
            m_pState->SetPhase(2);
        }
        break;
    case 2:
    {
        m_PowerUps.Update(dt);
        // Has to precede the elimination step, which measures every distance from the m_Leader
        // chosen here.
        UpdateStandings();
        if (IsElimination())
            UpdateElimination(dt);
        // Clears the field before the spawn, since SpawnPlayers skips any player who still has a
        // unit.
        RemoveAllIfHeatOver();
        bool spawn = false, force = false;
        GetSpawnFlags(&spawn, &force);
        if (spawn)
            SpawnPlayers(false, force);
        UpdateCheckpoints();
        break;
    }
    case 3:
        if (m_pState->GetTimeInPhase() > kEndDelay)
            m_pState->SetPhase(4);
        break;
    default:
        break;
    }
}

void ARaceGameRules::OnPlayerLeft(int player)
{
    // There is no leader until the next UpdateStandings chooses one.
    if (m_Leader == player)
        m_Leader = -1;
}

void ARaceGameRules::OnPlayersSwapped(int a, int b)
{
    // m_Leader is a slot, not a player, so it follows its player when two slots trade places.
    if (m_Leader == a)
        m_Leader = b;
    else if (m_Leader == b)
        m_Leader = a;
}

// Reports track problems once, for the first graph seen, although SpawnPlayers calls it on each
// tick of phase 1. Only the first leg without a route is named.
void ARaceGameRules::CheckTrack(const AMapRoomGraph* graph)
{
    if (m_bTrackChecked || !graph)
        return;
    m_bTrackChecked = true;
    const int count = graph->GetCheckpointCount();
    if (count == 0)
        LogWarning("The race level has no checkpoints: nobody gets a vehicle\n");
    else if (count == 1)
        LogWarning("The race level has a single checkpoint: no lap is ever counted\n");
    for (int i = 0; i < count; ++i)
        if (graph->GetCheckpointLegLength(i) > kMaxRouteDistance)
        {
            LogWarning("Race checkpoint %i has no route to the next: its leg counts as %g\n", i,
                       double(kMaxRouteDistance));
            break;
        }
}

// Lap races respawn players continually and skip the delay only during the countdown. Elimination
// brings players back only for a new heat, or to complete a placement that was blocked, and then
// without the delay.
void ARaceGameRules::GetSpawnFlags(bool* spawn, bool* force) const
{
    if (!IsElimination())
    {
        *spawn = true;
        *force = m_pState && m_pState->GetPhase() == 1;
        return;
    }
    *spawn = *force = !m_bSpawnComplete || m_bHeatOver;
}

void ARaceGameRules::SpawnPlayers(bool start, bool force)
{
    // Holds until a blocked placement below clears it. In elimination a false value makes
    // GetSpawnFlags ask again on the next tick and keeps the heat from ending.
    m_bSpawnComplete = true;
    if (!g_pServerPlayerManager)
        return;
    const AMapRoomGraph* graph = GetServerRoomGraph();
    int startRoom = -1;
    bool manyCheckpoints = false;
    if (start)
    {
        CheckTrack(graph);
        startRoom = graph ? graph->GetCheckpointRoomIndex(0) : -1;
        manyCheckpoints = graph && graph->GetCheckpointCount() > 1;
    }
    const bool testProfile = IsTestProfileOn();
    const int count = g_pServerPlayerManager->GetPlayerCount(0);
    for (int s = 0; s < count; ++s)
    {
        APlayerInfo* player = g_pServerPlayerManager->GetPlayer(s, 0);
        APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
        if (!race)
            continue;
        if (start)
        {
            // Repeated on each tick of phase 1, so a player who joins during the countdown is set
            // up like the others.
            race->Reset();
            race->SetResult(APlayerRaceInfo::RESULT_PLAYING);
            race->SetRooms(startRoom, startRoom);
            race->SetRespawnRooms(startRoom, startRoom);
            // The players start in checkpoint 0's room, so the first one to reach is 1; a lone
            // checkpoint stays 0.
            race->SetNextCheckpoint(manyCheckpoints ? 1 : 0);
        }
        if (testProfile && g_pServerPlayerManager->IsHuman(s, 0))
            race->SetPowerUp(POWERUP_SUPERSTRENGTH, 0, kTestProfilePowerUpTime);
        if (race->GetResult() != APlayerRaceInfo::RESULT_PLAYING || player->GetUnit())
            continue;
        if (!force && player->GetDeadTime() <= kRespawnDelay)
            continue;
        // A new vehicle starts without a power-up; whatever the player held before is lost.
        race->SetPowerUp(-1, 0, 0.0f);
        int room = race->GetRespawnRoom();
        if (IsElimination())
        {
            // Everyone starts a heat from the room where the last leader would respawn, heading
            // for that leader's next checkpoint.
            room = m_LeaderRespawnRoom;
            race->SetNextCheckpoint(m_LeaderNextCheckpoint);
        }
        const bool anyway = player->GetDeadTime() > kBlockedSpawnDelay;
        if (SpawnPlayerVehicle(s, room, SPAWN_FACE_ROUTE, race->GetNextCheckpoint(), anyway) == SPAWN_BLOCKED)
            m_bSpawnComplete = false;
    }
}

// Scores each racer by distance: full laps, plus the legs up to the next checkpoint, less what
// remains of the current leg. With legs of 100, 200 and 300, a racer with one lap done who heads
// for checkpoint 2 with 50 to go has 600 + 300 - 50 = 850.
void ARaceGameRules::UpdateStandings()
{
    if (!g_pServerPlayerManager)
        return;
    const AMapRoomGraph* graph = GetServerRoomGraph();
    const int checkpoints = graph ? graph->GetCheckpointCount() : 0;
    std::vector<float> legs(static_cast<std::size_t>(checkpoints));
    float total = 0.0f;
    for (int i = 0; i < checkpoints; ++i)
        total += legs[std::size_t(i)] = LegLength(*graph, i);
    const int target = IsElimination() ? 0 : m_pState->GetTargetLaps();

    const int count = g_pServerPlayerManager->GetPlayerCount(0);
    std::vector<AStanding> standings;
    standings.reserve(std::size_t(count));
    for (int s = 0; s < count; ++s)
    {
        APlayerInfo* player = g_pServerPlayerManager->GetPlayer(s, 0);
        const APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
        AStanding entry{0.0f, race ? race->GetTime() : 0.0f, s};
        const int result = race ? race->GetResult() : APlayerRaceInfo::RESULT_PLAYING;
        // A finisher gets the full distance of the race, and a racer on the last leg stays at
        // least kMinRemaining short of it. Players who are out get a flat -1.
        if (!race)
            entry.m_Score = 0.0f;
        else if (result >= APlayerRaceInfo::RESULT_FINISHED)
            entry.m_Score = float(target) * total;
        else if (result != APlayerRaceInfo::RESULT_PLAYING)
            entry.m_Score = -1.0f;
        else
        {
            const int c = race->GetNextCheckpoint();
            float done = 0.0f;
            // Checkpoint 0 closes the lap, so a racer heading for it is credited with all legs
            // before the remainder is taken off. The clamp keeps an index outside the graph from
            // reading past legs.
            const int legsDone = c == 0 ? checkpoints : std::clamp(c, 0, checkpoints);
            for (int i = 0; i < legsDone; ++i)
                done += legs[std::size_t(i)];
            const AMapRoomNode* current = graph ? graph->GetRoom(race->GetRoom()) : nullptr;
            const AMapRoomNode* previous = graph ? graph->GetRoom(race->GetPreviousRoom()) : nullptr;
            ASVUnitControllable* vehicle = GetVehicle(player);
            const ABoundingSphere* position = vehicle ? vehicle->GetPosition() : nullptr;
            const float remaining = RemainingDistance(current, previous, c, position ? &position->Centre : nullptr);
            entry.m_Score = float(race->GetLaps()) * total + done - remaining;
        }
        standings.push_back(entry);
    }
    std::sort(standings.begin(), standings.end(), [](const AStanding& a, const AStanding& b) {
        if (a.m_Score != b.m_Score)
            return a.m_Score > b.m_Score;
        // Finishers share one score, so their time decides. The slot settles what is left, as
        // std::sort promises no order for equal entries.
        if (a.m_Time != b.m_Time)
            return a.m_Time < b.m_Time;
        return a.m_Slot < b.m_Slot;
    });
    m_Leader = -1;
    int position = 1;
    for (const AStanding& entry : standings)
    {
        APlayerInfo* player = g_pServerPlayerManager->GetPlayer(entry.m_Slot, 0);
        if (!player)
            continue;
        player->GetRaceInfo()->SetPosition(position++);
        // The leader is the best placed player with a live vehicle, who need not be in position 1.
        if (m_Leader < 0 && GetVehicle(player))
            m_Leader = entry.m_Slot;
    }
}

void ARaceGameRules::UpdateElimination(float dt)
{
    if (!g_pServerPlayerManager)
        return;
    APlayerInfo* leader = m_Leader >= 0 ? g_pServerPlayerManager->GetPlayer(m_Leader, 0) : nullptr;
    ASVUnitControllable* leaderVehicle = GetVehicle(leader);
    const ABoundingSphere* leaderPosition = leaderVehicle ? leaderVehicle->GetPosition() : nullptr;
    ABoundingSphere sphere{};
    if (leaderPosition)
        sphere = {leaderPosition->Centre, m_pState->GetRadius()};

    const int count = g_pServerPlayerManager->GetPlayerCount(0);
    int alive = 0;
    for (int s = 0; s < count; ++s)
    {
        APlayerInfo* player = g_pServerPlayerManager->GetPlayer(s, 0);
        APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
        ASVUnitControllable* vehicle = GetVehicle(player);
        if (!race || race->GetResult() == APlayerRaceInfo::RESULT_WATCHING || !vehicle)
            continue;
        ++alive;
        const ABoundingSphere* position = vehicle->GetPosition();
        // Without a leader position nobody is outside, so all meters go back to zero.
        const bool outside = s != m_Leader && leaderPosition && position && !SpheresOverlap(*position, sphere);
        if (!outside)
        {
            race->SetEliminationMeter(0.0f);
            continue;
        }
        // Half of kEliminationFillTime spent outside without a break gives 0.5, and coming back
        // inside empties the meter at once. A vehicle removed here is still counted in alive for
        // this tick.
        const float meter = std::min(1.0f, race->GetEliminationMeter() + dt / kEliminationFillTime);
        race->SetEliminationMeter(meter);
        if (meter >= 1.0f)
            vehicle->Remove();
    }
    // With no leader the values stored last stay, so a heat that ends with nobody left can still
    // restart from the last leader's place.
    if (leader)
    {
        m_LeaderRespawnRoom = leader->GetRaceInfo()->GetRespawnRoom();
        m_LeaderNextCheckpoint = leader->GetRaceInfo()->GetNextCheckpoint();
    }
    // With four players the heat ends when one is left. A single player drives on alone and ends
    // it only by losing the vehicle. A placement that is still blocked holds the end back.
    m_bHeatOver = alive <= 1 && m_bSpawnComplete && (count > 1 || alive == 0);
    if (m_bHeatOver)
    {
        m_pState->SetLeader(-1);
        m_pState->SetRadius(kEliminationStartRadius);
    }
    else
    {
        m_pState->SetLeader(m_Leader);
        // The circle tightens with time down to a floor and opens wide again when a heat ends.
        m_pState->SetRadius(std::max(kEliminationMinRadius, m_pState->GetRadius() - kEliminationShrinkRate * dt));
    }
}

void ARaceGameRules::RemoveAllIfHeatOver()
{
    if (!m_bHeatOver || !g_pServerPlayerManager || !g_pServerUnitManager)
        return;
    // The survivor loses the vehicle too, so all players enter the next heat on equal terms.
    const int count = g_pServerPlayerManager->GetPlayerCount(0);
    for (int s = 0; s < count; ++s)
    {
        APlayerInfo* player = g_pServerPlayerManager->GetPlayer(s, 0);
        if (!player || player->GetRaceInfo()->GetResult() == APlayerRaceInfo::RESULT_WATCHING)
            continue;
        if (AUnit* unit = player->GetUnit())
        {
            unit->Remove();
            g_pServerUnitManager->DestroyUnit(unit);
        }
    }
}

// Finds each racer's room and, when it has changed, updates the next checkpoint, laps, rooms,
// respawn rooms and, on the target lap, the result. Whether the race ends is decided after the
// loop.
void ARaceGameRules::UpdateCheckpoints()
{
    if (!g_pServerPlayerManager)
        return;
    const AMapRoomGraph* graph = GetServerRoomGraph();
    const int checkpoints = graph ? graph->GetCheckpointCount() : 0;
    const int target = GetTargetLaps();
    const bool campaign = m_pState->HasFlag(AGameRulesState::FLAG_CAMPAIGN);
    const int count = g_pServerPlayerManager->GetPlayerCount(0);
    // In a campaign half the field earns medals: five players give 2, so gold and silver. The
    // first to finish gets gold whatever this count is.
    const int medals = campaign ? count / 2 : 3;
    bool racing = false;
    bool humanFinished = false;
    // Medals go by the order of finishing: the standings of this tick's
    // start may still rank a racer ahead that has not finished.
    int finishers = 0;
    for (int s = 0; s < count; ++s)
    {
        const APlayerInfo* player = g_pServerPlayerManager->GetPlayer(s, 0);
        const APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
        finishers += race && race->GetResult() >= APlayerRaceInfo::RESULT_FINISHED ? 1 : 0;
    }
    bool someoneFinished = false;
    for (int s = 0; s < count; ++s)
    {
        APlayerInfo* player = g_pServerPlayerManager->GetPlayer(s, 0);
        APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
        if (!race || race->GetResult() != APlayerRaceInfo::RESULT_PLAYING)
            continue;
        // Set even if this racer finishes below, so the test for an empty field at the end notices
        // the last finish one tick later.
        racing = true;
        race->SetTime(m_pState->GetClock());
        ASVUnitControllable* vehicle = GetVehicle(player);
        const ABoundingSphere* position = vehicle ? vehicle->GetPosition() : nullptr;
        if (!position || !graph)
            continue;
        bool hasSpawnPoints = false;
        const int r = FindRoomOfPosition(graph, position, &hasSpawnPoints);
        const AMapRoomNode* room = graph->GetRoom(r);
        // A checkpoint counts in mid-air, but another room counts only once the vehicle has
        // settled on the ground, so flying over it changes nothing.
        if (!room || (room->GetCheckpointIndex() < 0 && !vehicle->IsSettledOnGround()))
            continue;
        const int old = race->GetRoom();
        if (r == old)
            continue;
        bool forward = true;
        bool finished = false;
        const int h = race->GetNextCheckpoint();
        // With four checkpoints, reaching 3 makes 0 the next. Reaching 0 makes 1 the next and
        // counts the lap, so a lap ends at checkpoint 0 and not at the last one. With a single
        // checkpoint t always wraps first and no lap is counted.
        if (room->GetCheckpointIndex() == h)
        {
            int t = h + 1;
            if (t >= checkpoints)
                t = 0;
            else if (h == 0 && !IsElimination())
            {
                race->SetLaps(race->GetLaps() + 1);
                finished = race->GetLaps() == target;
            }
            race->SetNextCheckpoint(t);
        }
        else if (const AMapRoomNode* current = graph->GetRoom(old))
        {
            // An unknown checkpoint has no route to compare: no move.
            forward = h >= 0 && std::size_t(h) < current->GetRoutes().size() &&
                      std::size_t(h) < room->GetRoutes().size() && RouteDistance(room, h) < RouteDistance(current, h);
        }
        race->SetRooms(r, old);
        // Driving the wrong way changes the current room but not the respawn room, and a room
        // without spawn points leaves the earlier respawn room in place.
        if (forward && hasSpawnPoints)
            race->SetRespawnRooms(r, old);
        if (!finished)
            continue;
        humanFinished = humanFinished || g_pServerPlayerManager->IsHuman(s, 0);
        someoneFinished = true;
        // Racers finishing in the same tick have the same time and rank by slot, which matches the
        // tie-break in UpdateStandings.
        const int p = ++finishers;
        int result = APlayerRaceInfo::RESULT_FINISHED;
        if (p == 1)
            result = APlayerRaceInfo::RESULT_GOLD;
        else if (p == 2 && medals >= 2)
            result = APlayerRaceInfo::RESULT_SILVER;
        else if (p == 3 && medals >= 3)
            result = APlayerRaceInfo::RESULT_BRONZE;
        race->SetResult(result);
    }
    // The positions agree with the medals at once.
    if (someoneFinished)
        UpdateStandings();

    // In a campaign the first human to finish ends the race. Otherwise that finish only sets a
    // deadline, kFinishDeadline later on the clock, and another human finishing afterwards does
    // not extend it.
    if (humanFinished)
    {
        if (campaign)
        {
            m_pState->SetPhase(3);
            return;
        }
        if (!m_pState->HasFlag(AGameRulesState::FLAG_LIMIT))
        {
            m_pState->SetFlag(AGameRulesState::FLAG_LIMIT, true);
            m_pState->SetLimit(m_pState->GetClock() + kFinishDeadline);
            if (!racing)
                m_pState->SetPhase(3);
            return;
        }
    }
    // Ends the race at the deadline, or earlier once nobody is left racing.
    if (m_pState->HasFlag(AGameRulesState::FLAG_LIMIT) && m_pState->GetClock() >= m_pState->GetLimit())
        m_pState->SetPhase(3);
    else if (!racing)
        m_pState->SetPhase(3);
}
