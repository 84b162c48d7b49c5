// A rules game in the whole headless game (HeadlessSystem): the loading
// state takes the level and the variant into play in single play, with the
// computer players added first; the server's players and rules are then
// read as the game runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "Player/OpponentProfiles.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/RulesWorld.h"
#include "Source/State/LoadGameSupport.h"
#include "World/MapRoomGraph.h"

namespace RulesHosted
{

// Computer players of difficulty levels 0 to 3 in equal shares.
inline bool AddComputers(int count)
{
    for (int i = 0; i < count; ++i)
        if (!g_pServerPlayerManager->AddAIPlayer(FindProfileOfDifficulty(i * 4 / count, i % 2)))
            return false;
    return true;
}

// Loads the level under the variant through the loading state, in the
// game's own session; true once the play state is on top. afterStep runs
// after each step.
inline bool LoadInto(LoadGameTest::HeadlessGame& game, const char* level, const char* variant,
                     const std::function<void()>& afterStep = {})
{
    g_pClientStateManager->SetState(new ALoadGameState(LoadGameTest::MakeSettings(level, variant), true));
    for (int i = 0; i < 900 && LoadGameTest::TopLoadingState(); ++i)
    {
        game.Step();
        if (afterStep)
            afterStep();
    }
    return !LoadGameTest::TopLoadingState() && g_pServerGameRulesManager->GetRules();
}

inline APlayerRaceInfo* Race(int slot)
{
    APlayerInfo* player = g_pServerPlayerManager->GetPlayer(slot, 0);
    return player ? player->GetRaceInfo() : nullptr;
}

inline int Phase()
{
    return g_pServerGameRulesManager->GetState()->GetPhase();
}

// The room nearest the point across the floor (a vehicle is made above its
// room's box).
inline const AMapRoomNode* RoomUnder(const D3DXVECTOR3& at)
{
    const AMapRoomGraph* graph = GetServerRoomGraph();
    int best = -1;
    float nearest = 1e30f;
    for (int i = 0; i < graph->GetRoomCount(); ++i)
    {
        D3DXVECTOR3 offset = graph->GetRoom(i)->GetBox().Centre - at;
        offset.z = 0.0f;
        if (D3DXVec3LengthSq(&offset) < nearest)
        {
            nearest = D3DXVec3LengthSq(&offset);
            best = i;
        }
    }
    return best < 0 ? nullptr : graph->GetRoom(best);
}

// Its checkpoint; -1 for a plain room.
inline int CheckpointUnder(const D3DXVECTOR3& at)
{
    const AMapRoomNode* room = RoomUnder(at);
    return room ? room->GetCheckpointIndex() : -1;
}

} // namespace RulesHosted
