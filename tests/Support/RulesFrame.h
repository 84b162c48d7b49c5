// The server's part of a frame for a game refereed by the rules manager, in
// the game's order (LocalSession's StepServerSide): the rules and then the
// players' timers run between the world map and the unit sweep.
#pragma once

#include "LocalSession.h"
#include "Network/NetworkManager.h"
#include "Player/PlayerManager.h"
#include "Rules/GameRules.h"
#include "Rules/GameRulesManager.h"

namespace TestSupport
{

inline void StepServerRules(ANetworkManager& network, AServerPlayerManager& players, AServerGameRulesManager& rules,
                            float dt)
{
    StepServerSide(network, dt, [&] {
        rules.Run(dt);
        players.Run(dt);
    });
}

// A game of the named variant; false when it is not registered.
inline bool StartRules(AServerGameRulesManager& rules, const char* variant)
{
    const int index = AServerGameRulesManager::FindVariant(variant);
    AGameRulesCreateData create;
    return index >= 0 && rules.SetRules(index, &create);
}

} // namespace TestSupport
