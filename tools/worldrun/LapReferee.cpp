/*
 * Sets computer-driven vehicles on a start grid and follows them around a graph of rooms, counting
 * checkpoints, laps and put-backs. Start must succeed first: it picks the start room, orders the
 * grid and places one vehicle per computer player. After that, Update reads where the vehicles
 * have got to, but it does not move the world; StepWorld does that, so a caller needs both.
 * Progress is kept twice, in the driver records here and in each player's race info, and Emit
 * reports changes to the listener.
 */
#include "tools/worldrun/LapReferee.h"

#include <algorithm>

#include "Gimbrel/Geometry.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/RulesWorld.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"
#include "tests/Support/ScriptedJeeps.h"

int ALapReferee::FindRoomOfPosition(const AMapRoomGraph& graph, const ABoundingSphere& sphere)
{
    // The leading :: picks the global function; without it the member of the same name would hide
    // it. Update takes a negative result as no room.
    return ::FindRoomOfPosition(&graph, &sphere);
}

void ALapReferee::StepWorld(float dt)
{
    if (g_pServerWorldMapManager)
        g_pServerWorldMapManager->Run(dt);
    if (g_pPhysicsManager)
        g_pPhysicsManager->Run(dt);
    if (g_pServerUnitManager)
        g_pServerUnitManager->Run(dt);
}

ALapReferee::ALapReferee(AMapArea& area, const char* vehicleType) : m_Area(area), m_VehicleType(vehicleType)
{
}

// Called by Start and again by each Update, so a phase or race flag changed in between is set back
// before drivers are judged.
void ALapReferee::HoldRules() const
{
    if (!g_pServerGameRulesManager)
        return;
    AGameRulesState* state = g_pServerGameRulesManager->GetState();
    state->SetPhase(kRunningPhase);
    state->SetFlag(AGameRulesState::FLAG_RACE, m_bRaceFlag);
}

// On false, m_Error holds the reason. Drivers placed before a failure stay in the list.
bool ALapReferee::Start()
{
    const AMapRoomGraph* graph = m_Area.GetRoomGraph();
    if (!graph || !g_pServerPlayerManager)
    {
        m_Error = "no room graph or player manager";
        return false;
    }
    m_pStartRoom = graph->GetCheckpointRoom(0);
    // Searched only when checkpoint 0 has no room: the first room with a spawn point then serves
    // as the start.
    for (int i = 0; !m_pStartRoom && i < graph->GetRoomCount(); ++i)
        if (graph->GetRoom(i)->GetSpawnPointCount() > 0)
            m_pStartRoom = graph->GetRoom(i);
    if (!m_pStartRoom || m_pStartRoom->GetSpawnPointCount() == 0)
    {
        m_Error = "no start room with spawn points";
        return false;
    }
    HoldRules();
    OrderGrid();
    const int humans = g_pServerPlayerManager->GetHumanCount(0);
    const int computers = g_pServerPlayerManager->GetAICount(0);
    const int checkpoints = graph->GetCheckpointCount();
    for (int k = 0; k < computers; ++k)
    {
        ADriver driver;
        // Computer players are numbered after the humans: with 2 humans, the first computer is
        // player 2.
        driver.m_Player = humans + k;
        APlayerInfo* player = g_pServerPlayerManager->GetPlayer(driver.m_Player, 0);
        if (!player || !player->GetRaceInfo())
            continue;
        APlayerRaceInfo* race = player->GetRaceInfo();
        race->SetResult(APlayerRaceInfo::RESULT_PLAYING);
        race->SetLaps(0);
        // The start room is normally that of checkpoint 0, so the first target is 1. With no
        // checkpoints it is -1, which Update never scores.
        race->SetNextCheckpoint(checkpoints > 0 ? 1 % checkpoints : -1);
        m_Drivers.push_back(driver);
        // Fills the grid in blocks the size of the start room's spawn count. With 4 points there,
        // driver 5 goes to the second grid room (5 / 4 = 1), and the room index wraps when the
        // grid runs out.
        AMapRoomNode* room = m_Grid[std::size_t(k / m_pStartRoom->GetSpawnPointCount()) % m_Grid.size()];
        if (!Place(m_Drivers.back(), room, k % room->GetSpawnPointCount()))
        {
            m_Error = "no vehicle of type '" + m_VehicleType + "'";
            return false;
        }
    }
    return true;
}

void ALapReferee::OrderGrid()
{
    // The start room, then each room whose route toward the start leads
    // into the one before (the rooms behind it), then the others by links
    // from the start; rooms without spawn points are left out.
    m_Grid.assign(1, m_pStartRoom);
    const AMapRoomGraph* graph = m_Area.GetRoomGraph();
    const auto listed = [this](const AMapRoomNode* room) {
        return std::find(m_Grid.begin(), m_Grid.end(), room) != m_Grid.end();
    };
    // Follows routes toward checkpoint 0 backwards. A room without spawn points is not listed, but
    // the walk goes on through it. It ends because each room has a single next room on that route
    // and the start is already listed.
    for (AMapRoomNode* room = m_pStartRoom; room && graph->GetCheckpointCount() > 0;)
    {
        AMapRoomNode* behind = nullptr;
        for (const AMapRoomLink& link : room->GetLinks())
            if (link.m_pTarget && !link.m_pTarget->GetRoutes().empty() &&
                link.m_pTarget->GetRoutes()[0].m_pNext == room && !listed(link.m_pTarget))
                behind = link.m_pTarget;
        if (behind && behind->GetSpawnPointCount() > 0)
            m_Grid.push_back(behind);
        room = behind;
    }
    // Breadth-first over a list that grows while it is read, so it must go by index: push_back may
    // invalidate iterators.
    for (std::size_t i = 0; i < m_Grid.size(); ++i)
        for (const AMapRoomLink& link : m_Grid[i]->GetLinks())
            if (link.m_pTarget && link.m_pTarget->GetSpawnPointCount() > 0 && !listed(link.m_pTarget))
                m_Grid.push_back(link.m_pTarget);
}

// Needs a player with race info; both callers check this first. Race rooms are set before the unit
// is made, so they have changed even when this returns false.
bool ALapReferee::Place(ADriver& driver, AMapRoomNode* room, int spawn)
{
    APlayerInfo* player = g_pServerPlayerManager->GetPlayer(driver.m_Player, 0);
    APlayerRaceInfo* race = player->GetRaceInfo();
    race->SetRooms(room->GetRoomIndex(), race->GetRoom());
    race->SetRespawnRooms(room->GetRoomIndex(), room->GetRoomIndex());
    driver.m_Rooms.push_back(room->GetRoomIndex());

    const AMapSpawnPoint& point = room->GetSpawnPoint(spawn);
    const int k = race->GetNextCheckpoint();
    const auto& routes = room->GetRoutes();
    // Routes are indexed by checkpoint, so this is the next room on the way to the driver's next
    // target.
    const AMapRoomNode* toward = k >= 0 && std::size_t(k) < routes.size() ? routes[std::size_t(k)].m_pNext : nullptr;
    AUnitCreateData data;
    // Dropped from above the point: a jeep made right at it can land with
    // its wheels through the floor.
    data.m_Position = point.m_Position + D3DXVECTOR3(0.0f, 0.0f, TestSupport::kJeepDropHeight);
    data.m_Rotation = point.m_Rotation;
    // Faces the next room on the route, or else the last link; with no links the spawn point's own
    // rotation stays.
    if (toward && toward != room)
        room->GetFacingRotation(toward, point, &data.m_Rotation);
    else if (!room->GetLinks().empty())
        room->GetFacingRotationToLastLink(point, &data.m_Rotation);
    data.m_PlayerIndex = driver.m_Player;
    data.m_pStartSection = m_Area.GetRootSection();
    AUnit* unit = g_pServerUnitManager ? g_pServerUnitManager->CreateUnitByName(m_VehicleType.c_str(), &data) : nullptr;
    if (!unit || !unit->IsKindOf(ASVUnitControllable::StaticClassInfo()))
        return false;
    player->SetUnit(unit);
    // Stored only after the kind check above, which is what makes the static_cast in GetVehicle
    // valid.
    driver.m_Unit = unit->GetId();
    return true;
}

// Looks the unit up by id each time, so a vehicle that is gone or marked for removal gives null,
// which Update answers with a put-back.
ASVUnitControllable* ALapReferee::GetVehicle(int i) const
{
    AUnit* unit = FindUnit(m_Drivers[std::size_t(i)].m_Unit);
    return unit && !unit->IsMarkedRemoved() ? static_cast<ASVUnitControllable*>(unit) : nullptr;
}

void ALapReferee::Emit(EEventKind kind, int driver, int checkpoint, float lapTime)
{
    AEvent event{kind, driver, m_Time, checkpoint, m_Drivers[std::size_t(driver)].m_Laps, lapTime};
    if (m_Listener)
        m_Listener(event);
}

void ALapReferee::Update(float dt)
{
    m_Time += dt;
    HoldRules();
    const AMapRoomGraph* graph = m_Area.GetRoomGraph();
    if (!graph || !g_pServerPlayerManager)
        return;
    const int checkpoints = graph->GetCheckpointCount();
    for (int i = 0; i < GetDriverCount(); ++i)
    {
        ADriver& driver = m_Drivers[std::size_t(i)];
        APlayerInfo* player = g_pServerPlayerManager->GetPlayer(driver.m_Player, 0);
        APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
        if (!race)
            continue;
        ASVUnitControllable* vehicle = GetVehicle(i);
        if (!vehicle)
        {
            AMapRoomNode* room = checkpoints > 0 ? graph->GetCheckpointRoom(driver.m_LastCheckpoint) : m_pStartRoom;
            if (!room || room->GetSpawnPointCount() == 0)
                room = m_pStartRoom;
            ++driver.m_GiveUps;
            if (Place(driver, room, i))
                Emit(EVENT_PUT_BACK, i, room->GetRoomIndex());
            continue;
        }
        const ABoundingSphere* sphere = vehicle->GetPosition();
        // A vehicle in the air or still settling changes no room and scores nothing.
        if (!sphere || !vehicle->IsSettledOnGround())
            continue;
        const int room = FindRoomOfPosition(*graph, *sphere);
        if (room >= 0 && room != race->GetRoom())
        {
            race->SetRooms(room, race->GetRoom());
            // A room without spawn points never becomes the respawn room.
            if (graph->GetRoom(room)->GetSpawnPointCount() > 0)
                race->SetRespawnRooms(room, race->GetRespawnRoom());
            driver.m_Rooms.push_back(room);
        }
        const int k = race->GetNextCheckpoint();
        // Checkpoints count only in order; entering the room of a later one does nothing.
        if (k < 0 || k >= checkpoints || race->GetRoom() != graph->GetCheckpointRoomIndex(k))
            continue;
        driver.m_Passed.push_back(k);
        driver.m_LastCheckpoint = k;
        // With 3 checkpoints the targets run 1, 2, 0, 1, and reaching 0 completes a lap.
        race->SetNextCheckpoint((k + 1) % checkpoints);
        // Sent before the lap count rises, so at checkpoint 0 this event carries the old count and
        // the lap event after it the new one.
        Emit(EVENT_CHECKPOINT, i, k);
        if (k == 0)
        {
            ++driver.m_Laps;
            race->SetLaps(driver.m_Laps);
            const float lapTime = m_Time - driver.m_LapStart;
            driver.m_LapStart = m_Time;
            // A negative value means no lap has been finished yet, so later laps leave the first
            // time alone.
            if (driver.m_FirstLapTime < 0.0f)
                driver.m_FirstLapTime = lapTime;
            Emit(EVENT_LAP, i, k, lapTime);
        }
    }
}
