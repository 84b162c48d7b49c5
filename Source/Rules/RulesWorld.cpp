/*
 * Ties the players to the rooms of the loaded level. The lookup helpers start from the server's
 * world map manager and pass a null on at each step, so callers test the result. UpdatePlayerRooms
 * turns vehicle positions into the current, previous and respawn rooms in each player's race info.
 * SpawnPlayerVehicle goes the other way, from a room index to a new unit, and reports whether it
 * was created, blocked or impossible.
 */
#include "Rules/RulesWorld.h"

#include <algorithm>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Log.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRules.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

AMapArea* GetServerMapArea()
{
    return g_pServerWorldMapManager ? g_pServerWorldMapManager->GetMapArea() : nullptr;
}

AMapRoomGraph* GetServerRoomGraph()
{
    AMapArea* area = GetServerMapArea();
    return area ? area->GetRoomGraph() : nullptr;
}

// Rooms are tried in index order, so a sphere touching the boxes of rooms 2 and 5 yields 2. The
// flag is cleared before any return, so a result of -1 leaves it false.
int FindRoomOfPosition(const AMapRoomGraph* graph, const ABoundingSphere* position, bool* hasSpawnPoints)
{
    if (hasSpawnPoints)
        *hasSpawnPoints = false;
    if (!graph || !position)
        return -1;
    for (int i = 0; i < graph->GetRoomCount(); ++i)
    {
        const AMapRoomNode* room = graph->GetRoom(i);
        if (room && SphereOverlapsOrientedBox(*position, room->GetBox()))
        {
            if (hasSpawnPoints)
                *hasSpawnPoints = room->GetSpawnPointCount() > 0;
            return i;
        }
    }
    return -1;
}

int FindRoomOfPosition(const ABoundingSphere* position, bool* hasSpawnPoints)
{
    return FindRoomOfPosition(GetServerRoomGraph(), position, hasSpawnPoints);
}

// The player is not looked at, and a missing type is logged on every call.
AUnitType* GetPlayerVehicleType(const APlayerInfo*)
{
    AUnitType* type = g_pUnitTypeManager ? g_pUnitTypeManager->FindType(kPlayerVehicleType) : nullptr;
    if (!type)
        LogWarning("No unit type '%s' for the players' vehicles\n", kPlayerVehicleType);
    return type;
}

// A player whose vehicle is missing, of another kind or not settled on the ground keeps his rooms,
// so flying over a room does not count as entering it.
void AGameRules::UpdatePlayerRooms()
{
    if (!g_pServerPlayerManager)
        return;
    const int count = g_pServerPlayerManager->GetPlayerCount(0);
    for (int i = 0; i < count; ++i)
    {
        APlayerInfo* player = g_pServerPlayerManager->GetPlayer(i, 0);
        APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
        if (!race || race->GetResult() == APlayerRaceInfo::RESULT_WATCHING)
            continue;
        AUnit* unit = player->GetUnit();
        if (!unit || !unit->IsKindOf<ASVUnitControllable>())
            continue;
        const ABoundingSphere* position = unit->GetPosition();
        if (!position || !static_cast<ASVUnitControllable*>(unit)->IsSettledOnGround())
            continue;
        bool hasSpawnPoints = false;
        const int room = FindRoomOfPosition(position, &hasSpawnPoints);
        if (room < 0 || room == race->GetRoom())
            continue;
        // The old room is read before the call and becomes the previous one: going from 4 to 5
        // passes 5 and 4. Skipping an unchanged room above keeps the previous room from becoming
        // the current one.
        race->SetRooms(room, race->GetRoom());
        // In a room without spawn points the last usable pair stays.
        if (hasSpawnPoints)
            race->SetRespawnRooms(race->GetRoom(), race->GetPreviousRoom());
    }
}

// The meaning of facingTarget depends on facing: an index into the room's routes for
// SPAWN_FACE_ROUTE, otherwise the index of a room to face away from.
AGameRules::ESpawnResult AGameRules::SpawnPlayerVehicle(int slot, int roomIndex, ESpawnFacing facing,
                                                        int facingTarget, bool createWhenBlocked)
{
    AMapArea* area = GetServerMapArea();
    AMapRoomGraph* graph = area ? area->GetRoomGraph() : nullptr;
    APlayerInfo* player = g_pServerPlayerManager ? g_pServerPlayerManager->GetPlayer(slot, 0) : nullptr;
    if (!graph || !player || !g_pServerUnitManager)
        return SPAWN_IMPOSSIBLE;
    AMapRoomNode* room = graph->GetRoom(roomIndex);
    if (!room || room->GetSpawnPointCount() == 0)
    {
        // Each room is logged once, since a spawn may be tried again and again.
        if (std::find(m_LoggedRooms.begin(), m_LoggedRooms.end(), roomIndex) == m_LoggedRooms.end())
        {
            m_LoggedRooms.push_back(roomIndex);
            LogWarning("Room %i has no spawn points: no vehicle spawned there\n", roomIndex);
        }
        return SPAWN_IMPOSSIBLE;
    }

    const AMapSpawnPoint& point = room->GetSpawnPoint(slot);
    AUnitCreateData data;
    data.m_Position = point.m_Position + D3DXVECTOR3(0, 0, kSpawnDropHeight);
    data.m_Rotation = point.m_Rotation;
    data.m_PlayerIndex = slot;
    data.m_pStartSection = area->GetRootSection();
    if (facing == SPAWN_FACE_ROUTE)
    {
        const auto& routes = room->GetRoutes();
        // An index outside the routes, a missing next room or the room itself leaves the spawn
        // point's own rotation in place.
        const AMapRoomNode* toward = facingTarget >= 0 && std::size_t(facingTarget) < routes.size()
                                         ? routes[std::size_t(facingTarget)].m_pNext
                                         : nullptr;
        if (toward && toward != room)
            room->GetFacingRotation(toward, point, &data.m_Rotation);
    }
    else
    {
        const AMapRoomNode* away = graph->GetRoom(facingTarget);
        if (away && away != room)
            room->GetFacingRotationAway(away, point, &data.m_Rotation);
        else
            room->GetFacingRotationToLastLink(point, &data.m_Rotation);
    }

    if (!createWhenBlocked)
    {
        // A point may lie high above its floor: a vehicle that fell from it
        // rests on the floor below and holds the point there as well. The
        // floor is the first stationary unit below; vehicles in the way are
        // passed over, one at a time.
        float below = kSpawnFloorProbe;
        AUnit* floor = nullptr;
        // Each cast is given the unit hit by the one before. If no try ends on a stationary unit,
        // grounded is false and only the spawn point itself is tested.
        for (int tries = 0; tries < kSpawnFloorProbeTries; ++tries)
        {
            below = kSpawnFloorProbe;
            AUnit* hit = RayCastUnits(area->GetRootSection(), point.m_Position, D3DXVECTOR3(0, 0, -1),
                                      kSpawnFloorProbe, &below, floor);
            floor = hit;
            if (!hit || hit->IsStationary())
                break;
        }
        const bool grounded = floor && floor->IsStationary();
        const D3DXVECTOR3 rest = point.m_Position - D3DXVECTOR3(0, 0, below);
        const int count = g_pServerPlayerManager->GetPlayerCount(0);
        for (int j = 0; j < count; ++j)
        {
            const ABoundingSphere* other = g_pServerPlayerManager->GetPlayerUnitPosition(j, 0);
            if (!other)
                continue;
            // Half the other vehicle's radius stands in for the new one's size. A vehicle of
            // radius 2 gives a test sphere of radius 1, so it blocks when its centre is closer
            // than 3 to the point or, with the floor 15 below, to the spot 15 under the point.
            const ABoundingSphere here = {point.m_Position, 0.5f * other->Radius};
            const ABoundingSphere resting = {rest, 0.5f * other->Radius};
            if (SpheresOverlap(*other, here) || (grounded && SpheresOverlap(*other, resting)))
                return SPAWN_BLOCKED;
        }
    }

    AUnitType* type = GetPlayerVehicleType(player);
    if (!type)
        return SPAWN_IMPOSSIBLE;
    // Done after the blocking test, so a blocked attempt leaves the player's power-up as it was.
    player->GetRaceInfo()->SetPowerUp(-1, 0, 0.0f);
    return g_pServerUnitManager->CreateUnit(type, &data) ? SPAWN_CREATED : SPAWN_IMPOSSIBLE;
}
