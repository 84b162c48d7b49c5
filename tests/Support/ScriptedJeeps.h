// Shipped "porsche"s on a loaded server level, driven by a script in place of
// their players: straight ahead at full throttle, or circles at full lock
// held near a steady speed. The world tool and the world benchmarks share it.
#pragma once

#include <cstring>
#include <vector>

#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Root/GameTime.h"
#include "Root/WinMain.h"
#include "Rules/RulesWorld.h"
#include "LocalSession.h"
#include "Unit/PlayerControl.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitJeep.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

namespace TestSupport
{

enum class AJeepScript
{
    Straight,
    Circle,
};

// Speed the circles are held at, units/s.
constexpr float kJeepCircleSpeed = 15.0f;
// Height above a spawn point a jeep is dropped from: the rules' own.
constexpr float kJeepDropHeight = kSpawnDropHeight;
// Jeeps that share a spawn point stand this far apart along x.
constexpr float kJeepSpacing = 6.0f;

inline bool ParseJeepScript(const char* text, AJeepScript& script)
{
    if (std::strcmp(text, "straight") == 0)
        script = AJeepScript::Straight;
    else if (std::strcmp(text, "circle") == 0)
        script = AJeepScript::Circle;
    else
        return false;
    return true;
}

// Speed along the jeep's forward direction.
inline float ForwardSpeed(ASVUnitControllable& jeep)
{
    const D3DXVECTOR3 v = jeep.GetVelocity();
    const D3DXVECTOR3 f = jeep.GetForwardVector();
    return D3DXVec3Dot(&v, &f);
}

inline APlayerControl ScriptedControl(AJeepScript script, ASVUnitControllable& jeep)
{
    APlayerControl control;
    if (script == AJeepScript::Straight)
        control.m_AxisY = 1.0f;
    else
    {
        control.m_AxisX = 1.0f;
        control.m_AxisY = ForwardSpeed(jeep) < kJeepCircleSpeed ? 0.6f : 0.15f;
    }
    return control;
}

// The jeep controller of a unit, or null.
inline ASVUnitJeepController* JeepControllerOf(ASVUnitControllable& unit)
{
    for (int i = 0; i < unit.GetControllerCount(); ++i)
    {
        ASVUnitController* controller = unit.GetController(i);
        if (controller && controller->IsKindOf(ASVUnitJeepController::StaticClassInfo()))
            return static_cast<ASVUnitJeepController*>(controller);
    }
    return nullptr;
}

// Player slots 0..count-1 joined on the server side; with a player manager
// each becomes a human player, so the units they own get no AI.
inline void JoinPlayerSlots(ANetworkManager& network, int count)
{
    for (int i = 0; i < count; ++i)
        network.OnPlayerEvent(true, i, i + 1, std::uint32_t(100 + i));
}

// count "porsche"s, jeep i owned by player i, dropped onto the level's
// spawn points in turn (side by side where a point is used again).
inline std::vector<ASVUnitControllable*> SpawnJeeps(int count)
{
    std::vector<ASVUnitControllable*> jeeps;
    AMapArea* area = g_pServerWorldMapManager ? g_pServerWorldMapManager->GetMapArea() : nullptr;
    if (!area || !area->GetRoomGraph())
        return jeeps;
    std::vector<D3DXVECTOR3> points;
    const AMapRoomGraph& graph = *area->GetRoomGraph();
    for (int r = 0; r < graph.GetRoomCount(); ++r)
        for (int s = 0; s < graph.GetRoom(r)->GetSpawnPointCount(); ++s)
            points.push_back(graph.GetRoom(r)->GetSpawnPoint(s).m_Position);
    if (points.empty())
        return jeeps;
    for (int i = 0; i < count; ++i)
    {
        const int round = i / int(points.size());
        const float side = float((round + 1) / 2) * (round % 2 ? kJeepSpacing : -kJeepSpacing);
        AUnitCreateData data;
        data.m_Position = points[std::size_t(i) % points.size()] + D3DXVECTOR3(side, 0, kJeepDropHeight);
        data.m_pStartSection = area->GetRootSection();
        data.m_PlayerIndex = i;
        AUnit* unit = g_pServerUnitManager->CreateUnitByName("porsche", &data);
        if (!unit || !unit->IsKindOf(ASVUnitControllable::StaticClassInfo()))
            break;
        jeeps.push_back(static_cast<ASVUnitControllable*>(unit));
    }
    return jeeps;
}

// One fixed step of a server: the game clock, then the server's part of a
// frame.
inline void StepServer(AGameTime& time, ANetworkManager& network)
{
    time.Update(kFixedStep);
    StepServerSide(network, kFixedStep);
}

// The ids of the jeeps: a jeep can be removed (a fall off the level) while
// it is driven, so the drivers keep ids and look the jeep up each step.
inline std::vector<AUnitId> JeepIds(const std::vector<ASVUnitControllable*>& jeeps)
{
    std::vector<AUnitId> ids;
    for (ASVUnitControllable* jeep : jeeps)
        ids.push_back(jeep->GetId());
    return ids;
}

// The jeep of an id while it lives (found and not marked removed), else null.
inline ASVUnitControllable* LiveJeep(AUnitId id)
{
    AUnit* unit = FindUnit(id);
    if (!unit || unit->IsMarkedRemoved() || !unit->IsKindOf(ASVUnitControllable::StaticClassInfo()))
        return nullptr;
    return static_cast<ASVUnitControllable*>(unit);
}

// The script's control for every jeep still there; jeeps that are gone are
// skipped.
inline void DriveJeeps(AJeepScript script, const std::vector<AUnitId>& jeeps)
{
    for (AUnitId id : jeeps)
        if (ASVUnitControllable* jeep = LiveJeep(id))
            jeep->SetControl(ScriptedControl(script, *jeep));
}

} // namespace TestSupport
