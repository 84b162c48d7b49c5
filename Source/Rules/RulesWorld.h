// What the rules kinds share of the server world: its area and room graph,
// the room a position lies in and the players' vehicle type.
#pragma once

class AMapArea;
class AMapRoomGraph;
class APlayerInfo;
class AUnitType;
struct ABoundingSphere;

// Null when no level is loaded.
AMapArea* GetServerMapArea();
// Null without an area or a graph.
AMapRoomGraph* GetServerRoomGraph();
// The first room of the graph whose box the sphere touches, -1 for none or
// without a graph; hasSpawnPoints (may be null) tells whether it has any.
int FindRoomOfPosition(const AMapRoomGraph* graph, const ABoundingSphere* position,
                       bool* hasSpawnPoints = nullptr);
// The same in the server's room graph.
int FindRoomOfPosition(const ABoundingSphere* position, bool* hasSpawnPoints = nullptr);

// A spawned vehicle is made this far above its spawn point: one made right
// at a point high above the floor can land with its wheels through it.
constexpr float kSpawnDropHeight = 1.5f;
// How far below a spawn point the blocking test looks for the floor that a
// vehicle dropped from it comes to rest on.
constexpr float kSpawnFloorProbe = 100.0f;
constexpr int kSpawnFloorProbeTries = 4;

// Every player's vehicle, human or computer.
constexpr const char* kPlayerVehicleType = "porsche";
// Null (logged) when the unit types have none of that name.
AUnitType* GetPlayerVehicleType(const APlayerInfo* player);
