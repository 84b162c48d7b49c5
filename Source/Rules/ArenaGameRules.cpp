/*
 * Runs a last-man-standing match, or an endless demo, as a state machine on the phase of m_pState.
 * Phase 1 waits for the area and places the players, phase 2 plays until SpawnPlayers finds at
 * most one of them left, and phase 3 waits before ending. SpawnPlayers does both the first placing
 * and the respawns, with rooms from ChooseSpawnRooms, and reports the end through m_bOver.
 * SetVariant must come before the players are placed, as it supplies their lives.
 */
#include "Rules/ArenaGameRules.h"

#include <algorithm>

#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/SystemManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/RulesWorld.h"
#include "Unit/Unit.h"
#include "World/MapRoomGraph.h"

GIMBREL_REGISTER_CLASS_EX(AArenaGameRules, AGameRules, GIMBREL_FACTORY(AArenaGameRules), 1, 0, nullptr,
                          &AArenaGameRules::RegisterVariants)

const AArenaGameRules::AVariant AArenaGameRules::s_Variants[kVariantCount] = {
    {"arena_lastman_1lives", false, 0.0f, 1},
    {"arena_lastman_3lives", false, 0.0f, 3},
    {"arena_lastman_10lives", false, 0.0f, 10},
    {"arena_demo", true, 0.0f, kEndlessLives},
};

void AArenaGameRules::RegisterVariants()
{
    RegisterVariantTable(StaticClassInfo(), s_Variants);
}

void AArenaGameRules::SetVariant(int kindVariant)
{
    m_Variant = CheckVariant(kindVariant, kVariantCount);
    m_Lives = s_Variants[m_Variant].m_Lives;
}

void AArenaGameRules::Start(const AGameRulesCreateData& data)
{
    m_PowerUps.Start(data);
    m_bOver = false;
    if (!m_pState)
        return;
    m_pState->SetPhase(1);
    m_pState->SetFlag(AGameRulesState::FLAG_ARENA, true);
    m_pState->SetFlag(AGameRulesState::FLAG_SHOW_LIVES, true);
    m_pState->SetFlag(AGameRulesState::FLAG_CAMPAIGN, data.m_bIsCampaign);
    m_pState->SetFlag(AGameRulesState::FLAG_DEMO, IsDemo());
}

void AArenaGameRules::Update(float dt)
{
    if (!m_pState)
        return;
    switch (m_pState->GetPhase())
    {
    case 1:
        if (!HasAreaElseWait())
            break;
        if (!IsDemo())
            SpawnPlayers();
        if (m_pState->GetTimeInPhase() > kStartPhaseTime)
        {
            // Demo players are placed when the start phase ends. The phase must still be 1 at this
            // call, because SpawnPlayers takes its starting branch from it.
            if (IsDemo())
                SpawnPlayers();
            m_pState->SetPhase(2);
        }
        break;
    case 2:
        m_PowerUps.Update(dt);
        SpawnPlayers();
        UpdatePlayerRooms();
        if (m_bOver)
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

void AArenaGameRules::SpawnPlayers()
{
    if (!m_pState)
        return;
    const bool starting = m_pState->GetPhase() == 1;
    const int count = GetLivePlayerCount();
    int inGame = 0;
    for (int s = 0; s < count; ++s)
    {
        APlayerInfo* player = GetPlayerToPlace(s, starting);
        if (!player)
            continue;
        APlayerRaceInfo* race = player->GetRaceInfo();
        if (starting)
        {
            race->SetLives(IsEndless() ? 1 : m_Lives);
            int spawn = 0, facing = -1, target = -1;
            ChooseSpawnRooms(&spawn, &facing, &target);
            race->SetRooms(spawn, facing);
            race->SetRespawnRooms(spawn, facing);
            race->SetNextCheckpoint(target);
        }

        const bool hasVehicle = player->GetUnit() != nullptr;
        if (!hasVehicle && !IsEndless() && race->GetLives() <= 0)
            continue;
        ++inGame;
        if (hasVehicle || player->GetDeadTime() <= kRespawnDelay)
            continue;

        // A respawn costs a life, the first placing does not. With 3 lives, a player placed in
        // phase 1 respawns with 2, then with 1; after the third loss livesAfter is 0 and the
        // player is out. So 3 lives mean 3 vehicles.
        int livesAfter = race->GetLives();
        if (!IsEndless() && !starting)
        {
            livesAfter = std::max(0, race->GetLives() - 1);
            if (livesAfter == 0)
            {
                race->SetLives(0);
                race->SetResult(APlayerRaceInfo::RESULT_OUT);
                continue;
            }
        }
        if (IsDemo() && g_pServerPlayerManager->IsHuman(s, 0))
            continue;

        int spawn = 0, facing = -1, target = -1;
        ChooseSpawnRooms(&spawn, &facing, &target);
        race->SetNextCheckpoint(target);
        // The life is taken only when the spawn was not blocked; a blocked one costs nothing and
        // can be tried again in a later step.
        if (SpawnPlayerVehicle(s, spawn, SPAWN_FACE_AWAY, facing, false) != SPAWN_BLOCKED)
            race->SetLives(livesAfter);
    }
    // A player waiting to respawn still counts as in the game. A match with a single player does
    // not end this way.
    m_bOver = inGame <= 1 && count > 1;
}

void AArenaGameRules::ChooseSpawnRooms(int* spawnRoom, int* facingRoom, int* targetCheckpoint)
{
    *targetCheckpoint = -1;
    const AMapRoomGraph* graph = GetServerRoomGraph();
    int anyPick = -1, checkpointPick = -1;
    int any = 0, checkpoints = 0;
    for (int i = 0; graph && i < graph->GetRoomCount(); ++i)
    {
        const AMapRoomNode* room = graph->GetRoom(i);
        if (room->GetSpawnPointCount() == 0)
            continue;
        if (room->GetCheckpointIndex() != -1)
        {
            ++checkpoints;
            // Picks evenly in one pass: candidate number k replaces the earlier pick with chance
            // 1/k. Of three rooms the third is taken with 1/3, the second stays with 1/2 x 2/3 =
            // 1/3, and the first likewise.
            if (g_Random.GetFloat() >= float(checkpoints - 1) / float(checkpoints))
                checkpointPick = i;
        }
        ++any;
        if (g_Random.GetFloat() >= float(any - 1) / float(any))
            anyPick = i;
    }
    if (anyPick < 0)
    {
        if (!m_bLoggedNoSpawnRoom)
        {
            m_bLoggedNoSpawnRoom = true;
            LogWarning("The arena has no room with spawn points: vehicles go to room 0\n");
        }
        *spawnRoom = 0;
        return;
    }

    if (IsDemo() && checkpointPick >= 0)
    {
        *spawnRoom = checkpointPick;
        const int count = graph->GetCheckpointCount();
        if (count >= 2)
        {
            const int own = graph->GetRoom(checkpointPick)->GetCheckpointIndex();
            // Draws until the target differs from the room's own checkpoint; with a single
            // checkpoint this would not end, hence the test above.
            do
                *targetCheckpoint = g_Random.GetInt(0, count - 1);
            while (*targetCheckpoint == own);
        }
        else if (!m_bLoggedFewCheckpoints)
        {
            m_bLoggedFewCheckpoints = true;
            LogWarning("The demo arena has %i checkpoint(s), fewer than 2: the drivers have no target\n", count);
        }
    }
    else
        *spawnRoom = anyPick;

    float total = 0.0f;
    int facing = 0;
    for (const AMapRoomLink& link : graph->GetRoom(*spawnRoom)->GetLinks())
    {
        // A dead end is a neighbour with a single link. Each link replaces the earlier pick with
        // chance weight / total so far, which leaves it a final chance of its weight over the
        // whole sum. A room without links yields room 0.
        const float weight = link.m_pTarget->GetLinks().size() == 1 ? kDeadEndWeight : 1.0f;
        total += weight;
        if (g_Random.GetFloat() < weight / total)
            facing = link.m_pTarget->GetRoomIndex();
    }
    *facingRoom = facing;
}

void AArenaGameRules::EndGame()
{
    for (int s = 0; s < GetLivePlayerCount(); ++s)
    {
        APlayerInfo* player = GetPlayerTakingPart(s);
        if (!player)
            continue;
        APlayerRaceInfo* race = player->GetRaceInfo();
        // Endless games gave each placed player 1 life, so those players count as survivors here.
        race->SetResult(race->GetLives() <= 0 ? APlayerRaceInfo::RESULT_OUT : APlayerRaceInfo::RESULT_GOLD);
        if (AUnit* unit = player->GetUnit())
            unit->Remove();
    }
}
