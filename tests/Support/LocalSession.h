// The in-process session on the managers of both sides (made by the caller,
// as HeadlessGame does): a local server whose client runs in this process,
// both map areas, a frame in the game's order, and the client's ghosts and
// the live units of a class.
#pragma once

#include <vector>

#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"
#include "World/WorldMapManager.h"

namespace TestSupport
{

// A world-map manager of one side (1 server, 2 client), made outside the
// game's manager table.
inline AWorldMapManager* MakeWorldMap(int mode)
{
    g_NetworkedCreationMode = mode;
    AWorldMapManager* manager = new AWorldMapManager;
    g_NetworkedCreationMode = 0;
    return manager;
}

// Starts the session and makes both map areas; what the server loads into
// its area is the caller's.
inline bool StartLocalSession(ANetworkManager& network)
{
    if (!network.StartLocalSession())
        return false;
    g_pServerWorldMapManager->CreateMapArea();
    g_pClientWorldMapManager->CreateMapArea();
    return true;
}

// Ends it: the units of both sides go, the client leaves, the server stops
// and both maps unload.
inline void EndLocalSession(ANetworkManager& network)
{
    g_pServerUnitManager->DestroyAllUnits();
    g_pServerUnitManager->RemoveMarkedUnits();
    g_pClientUnitManager->DestroyAllUnits();
    g_pClientUnitManager->RemoveMarkedUnits();
    network.Disconnect();
    network.StopServer();
    g_pServerWorldMapManager->Unload();
    g_pClientWorldMapManager->Unload();
}

// The server's part of a frame in the game's task order, the one place tests,
// tools and benchmarks take it from: the network's early run, physics, the
// world map (unit updates with their controllers, ghost writes), `managers`
// (the tasks of the same priority that follow the world map: the rules, then
// the players' timers), the unit sweep and the network's flush.
template <class TManagers>
inline void StepServerSide(ANetworkManager& network, float dt, TManagers&& managers)
{
    network.RunEarly(dt);
    g_pPhysicsManager->Run(dt);
    g_pServerWorldMapManager->Run(dt);
    managers();
    g_pServerUnitManager->Run(dt);
    network.RunLate(dt);
}

inline void StepServerSide(ANetworkManager& network, float dt)
{
    StepServerSide(network, dt, [] {});
}

// A whole frame: the server's part, then the client's world map and units.
inline void StepLocalSession(ANetworkManager& network, float dt)
{
    StepServerSide(network, dt);
    g_pClientWorldMapManager->Run(dt);
    g_pClientUnitManager->Run(dt);
}

// The client's ghost of a server unit, or null.
inline AUnit* ClientGhost(AUnit* unit)
{
    AUnitId id = unit->GetGhostId(0);
    id.ClearSide();
    return FindUnit(id);
}

// The same when it is a T, else null.
template <class T>
T* ClientGhostOf(AUnit* unit)
{
    AUnit* ghost = ClientGhost(unit);
    return ghost && ghost->IsKindOf<T>() ? static_cast<T*>(ghost) : nullptr;
}

// The units of a class that are not marked removed, in the manager's order.
inline std::vector<AUnit*> UnitsOf(AUnitManager* manager, const Gimbrel::TClassInfo* unitClass)
{
    std::vector<AUnit*> units;
    for (AUnit* unit : manager->GetUnits())
        if (unit->IsKindOf(unitClass) && !unit->IsMarkedRemoved())
            units.push_back(unit);
    return units;
}

template <class T>
std::vector<T*> UnitsOf(AUnitManager* manager)
{
    std::vector<T*> units;
    for (AUnit* unit : UnitsOf(manager, T::StaticClassInfo()))
        units.push_back(static_cast<T*>(unit));
    return units;
}

} // namespace TestSupport
