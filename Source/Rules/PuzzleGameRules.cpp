/*
 * Runs a timed level for a group of players as a small state machine. Phase 1 gathers the ids of
 * the disposal objects once and places the players, phase 2 plays until an outcome is decided, and
 * phase 3 waits out the end delay. The life count is held in m_Lives and copied into each player's
 * race info, so every respawn draws on the same pool. Start has to set phase 1 before Update can
 * move the game along.
 */
#include "Rules/PuzzleGameRules.h"

#include <algorithm>

#include "Gimbrel/Log.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/CheatFlags.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"
#include "Rules/RulesWorld.h"
#include "Unit/Unit.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

// A solution reached while this is set earns only bronze in EndGame, even with the win cheat off.
bool g_bCheatsUsed = false;
bool g_CheatWinPuzzle = false;
bool g_CheatCampaignWin = false;
bool g_CheatKeepLives = false;
bool g_CheatStopClock = false;

GIMBREL_REGISTER_CLASS_EX(APuzzleGameRules, AGameRules, GIMBREL_FACTORY(APuzzleGameRules), 1, 0, nullptr,
                          &APuzzleGameRules::RegisterVariants)

namespace
{
// The rules' memory group.
constexpr int kRulesMemoryGroup = 7;
} // namespace

// The row index is the variant number kept in m_Variant; Start reads the time from the last
// column.
const APuzzleGameRules::AVariant APuzzleGameRules::s_Variants[kVariantCount] = {
    {"puzzle_disposal_1min", true, 60.0f, 60.0f},
    {"puzzle_disposal_2min", true, 120.0f, 120.0f},
    {"puzzle_disposal_3min", true, 180.0f, 180.0f},
    {"puzzle_disposal_4min", true, 240.0f, 240.0f},
    {"puzzle_disposal_5min", true, 300.0f, 300.0f},
};

APuzzleGameRules::APuzzleGameRules()
    : m_Marked(Gimbrel::TStdAllocator<AUnitId>(Gimbrel::GetAllocator(kRulesMemoryGroup)))
{
}

APuzzleGameRules::~APuzzleGameRules() = default;

void APuzzleGameRules::RegisterVariants()
{
    RegisterVariantTable(StaticClassInfo(), s_Variants);
}

void APuzzleGameRules::SetVariant(int kindVariant)
{
    m_Variant = CheckVariant(kindVariant, kVariantCount);
}

void APuzzleGameRules::Start(const AGameRulesCreateData& data)
{
    if (!m_pState)
        return;
    m_pState->SetPhase(1);
    m_pState->SetFlag(AGameRulesState::FLAG_PUZZLE, true);
    m_pState->SetFlag(AGameRulesState::FLAG_SHOW_COUNT, true);
    m_pState->SetFlag(AGameRulesState::FLAG_SHOW_LIVES, true);
    m_pState->SetFlag(AGameRulesState::FLAG_CLOCK_DOWN, true);
    m_pState->SetFlag(AGameRulesState::FLAG_LIMIT, true);
    m_pState->SetFlag(AGameRulesState::FLAG_CAMPAIGN, data.m_bIsCampaign);
    m_pState->SetClock(s_Variants[m_Variant].m_TimeLimit);
    m_pState->SetLimit(s_Variants[m_Variant].m_TimeLimit);
}

void APuzzleGameRules::Update(float)
{
    if (!m_pState)
        return;
    switch (m_pState->GetPhase())
    {
    case 1:
        if (!HasAreaElseWait())
            break;
        if (!m_bCollected)
            CollectMarkedObjects();
        // Repeated on every tick of the phase, so a player who appears before it ends, or whose
        // point was blocked, can still be placed.
        SpawnPlayers();
        if (m_pState->GetTimeInPhase() > kStartPhaseTime)
            m_pState->SetPhase(2);
        break;
    case 2:
        // Worked out anew each tick, so the clock resumes by itself once no player holds the
        // power-up and the cheat is off.
        m_pState->SetFlag(AGameRulesState::FLAG_CLOCK_RUNNING, !IsClockFrozen() && !g_CheatStopClock);
        SpawnPlayers();
        UpdatePlayerRooms();
        // Runs after SpawnPlayers, which may just have spent the last life, so that loss decides
        // the game in the same tick.
        CheckOutcome();
        if (m_Outcome != OUTCOME_UNDECIDED)
        {
            EndGame();
            m_pState->SetPhase(3);
        }
        break;
    case 3:
        EndAfter(kEndDelay);
        break;
    default:
        break;
    }
}

void APuzzleGameRules::CollectMarkedObjects()
{
    m_Marked.clear();
    AMapArea* area = GetServerMapArea();
    if (AMapAreaSection* root = area ? area->GetRootSection() : nullptr)
    {
        // Ids are kept instead of pointers, because the objects vanish during play and
        // CheckOutcome has to ask whether each one still exists.
        root->ForEachUnit(
            [](AUnit* unit, void* list) {
                if (unit->IsDisposalObject())
                    static_cast<AUnitIdList*>(list)->push_back(unit->GetId());
                return true;
            },
            &m_Marked, true, false);
    }
    m_InitialCount = int(m_Marked.size());
    if (m_pState)
        m_pState->SetCount(m_InitialCount);
    m_bCollected = true;
    if (m_InitialCount == 0)
        LogWarning("The puzzle level holds no object to dispose of: it cannot be solved\n");
}

void APuzzleGameRules::GetStartRooms(int* room, int* facingRoom) const
{
    *room = 0;
    *facingRoom = 0;
    const AMapRoomGraph* graph = GetServerRoomGraph();
    const AMapRoomNode* start = graph && graph->GetCheckpointCount() > 0 ? graph->GetCheckpointRoom(0) : nullptr;
    if (!start)
    {
        // SpawnPlayers asks again for each player it places on each tick of phase 1; the flag
        // keeps this to a single warning.
        if (!m_bLoggedNoCheckpoints)
        {
            m_bLoggedNoCheckpoints = true;
            LogWarning("The puzzle level has no checkpoint: the players start in room 0\n");
        }
        return;
    }
    *room = start->GetRoomIndex();
    for (const AMapRoomLink& link : start->GetLinks())
    {
        // A room with one link leads nowhere but back, so it is a dead end; the first such
        // neighbour wins.
        if (link.m_pTarget->GetLinks().size() == 1)
        {
            *facingRoom = link.m_pTarget->GetRoomIndex();
            return;
        }
    }
}

// With three lives left, a player dead for longer than kRespawnDelay tries for a vehicle with
// livesAfter at 2. If the point is blocked, m_Lives stays 3 and the next tick tries again;
// otherwise it becomes 2. With one life left livesAfter is 0, so the pool is emptied and no
// vehicle comes.
void APuzzleGameRules::SpawnPlayers()
{
    if (!m_pState)
        return;
    const bool starting = m_pState->GetPhase() == 1;
    const int count = GetLivePlayerCount();
    for (int s = 0; s < count; ++s)
    {
        APlayerInfo* player = GetPlayerToPlace(s, starting);
        if (!player)
            continue;
        APlayerRaceInfo* race = player->GetRaceInfo();
        if (starting)
        {
            int room = 0, facing = 0;
            GetStartRooms(&room, &facing);
            race->SetRooms(room, facing);
            race->SetRespawnRooms(room, facing);
        }

        race->SetTime(m_pState->GetClock());
        // Written before the subtraction below reads it back, so a second player respawning in
        // this tick starts from the count the first one left.
        race->SetLives(m_Lives);
        if (player->GetUnit() || (!starting && player->GetDeadTime() <= kRespawnDelay))
            continue;
        int livesAfter = m_Lives;
        if (!starting && !g_CheatKeepLives)
            livesAfter = std::max(0, race->GetLives() - 1);
        if (livesAfter <= 0)
        {
            m_Lives = 0;
            race->SetLives(0);
            continue;
        }
        if (SpawnPlayerVehicle(s, race->GetRespawnRoom(), SPAWN_FACE_AWAY, race->GetRoomBeforeRespawnRoom(),
                               false) != SPAWN_BLOCKED)
        {
            m_Lives = livesAfter;
            race->SetLives(m_Lives);
        }
    }
}

bool APuzzleGameRules::IsClockFrozen() const
{
    for (int s = 0; s < GetLivePlayerCount(); ++s)
    {
        const APlayerInfo* player = GetPlayerTakingPart(s);
        if (player && player->GetRaceInfo()->GetPowerUpKind() == POWERUP_FREEZECLOCK)
            return true;
    }
    return false;
}

void APuzzleGameRules::CheckOutcome()
{
    if (m_Lives <= 0 || (m_pState && m_pState->GetClock() <= 0.0f))
        m_Outcome = OUTCOME_FAILED;
    m_Marked.erase(std::remove_if(m_Marked.begin(), m_Marked.end(), [](AUnitId id) { return !FindUnit(id); }),
                   m_Marked.end());
    // Tested after the failure above, so a solution overrides it. The check on m_InitialCount
    // keeps a level that never held an object from counting as solved at once.
    if ((m_Marked.empty() && m_InitialCount > 0) || g_CheatWinPuzzle)
        m_Outcome = OUTCOME_SOLVED;
    if (m_pState)
        m_pState->SetCount(int(m_Marked.size()));
}

void APuzzleGameRules::EndGame()
{
    for (int s = 0; s < GetLivePlayerCount(); ++s)
    {
        APlayerInfo* player = GetPlayerTakingPart(s);
        if (!player)
            continue;
        APlayerRaceInfo* race = player->GetRaceInfo();
        if (m_Outcome != OUTCOME_SOLVED)
        {
            race->SetResult(APlayerRaceInfo::RESULT_OUT);
            if (AUnit* unit = player->GetUnit())
                unit->Remove();
        }
        else if (g_CheatWinPuzzle || g_bCheatsUsed)
        {
            race->SetTime(kCheatedTime);
            race->SetResult(APlayerRaceInfo::RESULT_BRONZE);
        }
        else
        {
            // The first placement is free, so three lives mean that no respawn was paid for. Two
            // give silver and one gives bronze.
            const int lives = race->GetLives();
            race->SetResult(lives >= kLives ? APlayerRaceInfo::RESULT_GOLD
                            : lives == 2    ? APlayerRaceInfo::RESULT_SILVER
                                            : APlayerRaceInfo::RESULT_BRONZE);
        }
    }
}
