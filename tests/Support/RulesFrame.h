// The server's part of a frame for a game refereed by the rules manager, in
// the game's order: the network's early run, the world map (unit updates
// with their drivers), physics, the unit sweep, the players' timers, the
// rules, the network's flush. Tools, tests and benchmarks share it.
#pragma once

#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerManager.h"
#include "Rules/GameRules.h"
#include "Rules/GameRulesManager.h"
#include "Unit/UnitManager.h"
#include "World/WorldMapManager.h"

namespace TestSupport
{

inline void StepServerRules(ANetworkManager& network, AServerPlayerManager& players, AServerGameRulesManager& rules,
                            float dt)
{
    network.RunEarly(dt);
    g_pServerWorldMapManager->Run(dt);
    g_pPhysicsManager->Run(dt);
    g_pServerUnitManager->Run(dt);
    players.Run(dt);
    rules.Run(dt);
    network.RunLate(dt);
}

// A game of the named variant; false when it is not registered.
inline bool StartRules(AServerGameRulesManager& rules, const char* variant)
{
    const int index = AServerGameRulesManager::FindVariant(variant);
    AGameRulesCreateData create;
    return index >= 0 && rules.SetRules(index, &create);
}

} // namespace TestSupport
