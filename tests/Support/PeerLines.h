// The rules state (without its clock), a player's standing and a table's
// names as lines of text: how the network peer reports what it received
// and how tests write the host's.
#pragma once

#include <cstdio>
#include <string>

#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesState.h"

namespace TestSupport
{

inline std::string RulesLine(const AGameRulesState& state)
{
    char line[240];
    std::snprintf(line, sizeof line,
                  "rules restart %i phase %i flags 0x%04X count %i limit %.2f laps %i leader %i radius %.1f "
                  "campaign %i %i",
                  state.GetRestartCount(), state.GetPhase(), unsigned(state.GetFlags()), state.GetCount(),
                  state.GetLimit(), state.GetTargetLaps(), state.GetLeader(), state.GetRadius(),
                  state.GetCampaignIndex(), state.GetCampaignLevelIndex());
    return line;
}

inline std::string StandingLine(int slot, const APlayerRaceInfo& race)
{
    char line[200];
    std::snprintf(line, sizeof line, "standing %i: position %i result %i laps %i next %i lives %i time %.2f", slot,
                  race.GetPosition(), race.GetResult(), race.GetLaps(), race.GetNextCheckpoint(), race.GetLives(),
                  race.GetTime());
    return line;
}

// The names of a table's players in slot order, separated by "|".
inline std::string PlayerNames(const ABasePlayerManager& manager, int table)
{
    std::string names;
    for (int slot = 0; slot < manager.GetPlayerCount(table); ++slot)
    {
        const APlayerInfo* player = manager.GetPlayer(slot, table);
        names += std::string(slot ? "|" : "") + (player ? player->GetCharacterInfo()->GetName() : "");
    }
    return names;
}

} // namespace TestSupport
