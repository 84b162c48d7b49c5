// A stand-in for the race rules, for tools and tests: holds the rules state
// at the running phase (with the race flag unless told otherwise), puts a
// vehicle for each computer player on the start room's spawn points turned
// toward its route, follows each settled vehicle from room to room, moves
// its next checkpoint on and counts laps, and puts back a vehicle that gave
// up at a spawn point of the last checkpoint room it passed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Unit/UnitId.h"

class AMapArea;
class AMapRoomGraph;
class AMapRoomNode;
class ASVUnitControllable;
struct ABoundingSphere;

class ALapReferee
{
public:
    static constexpr int kRunningPhase = 2;

    struct ADriver
    {
        int m_Player = -1;
        AUnitId m_Unit;
        // The checkpoints in the order passed.
        std::vector<int> m_Passed;
        int m_LastCheckpoint = 0;
        int m_Laps = 0;
        int m_GiveUps = 0;
        float m_LapStart = 0.0f;
        float m_FirstLapTime = -1.0f;
        // Every room entered, in order.
        std::vector<int> m_Rooms;
    };

    enum EEventKind
    {
        EVENT_CHECKPOINT,
        EVENT_LAP,
        EVENT_PUT_BACK,
    };

    struct AEvent
    {
        EEventKind m_Kind;
        int m_Driver;
        float m_Time;
        int m_Checkpoint; // checkpoint passed, or the room put back in
        int m_Laps;
        float m_LapTime;
    };

    // The rules' FindRoomOfPosition on that graph.
    static int FindRoomOfPosition(const AMapRoomGraph& graph, const ABoundingSphere& sphere);
    // One server step: world map (unit updates), physics, the removal sweep.
    static void StepWorld(float dt);

    ALapReferee(AMapArea& area, const char* vehicleType = "porsche");

    // Without the race flag the drivers wander (an arena).
    void SetRaceFlag(bool on) { m_bRaceFlag = on; }
    void SetListener(std::function<void(const AEvent&)> listener) { m_Listener = std::move(listener); }

    // A vehicle for each computer player of the live table, on the start
    // room's spawn points in turn and then on those of the rooms behind it.
    // False (with the reason in GetError) without a room graph, a start room
    // with spawn points or a vehicle.
    bool Start();
    // After each world step: puts back vehicles that gave up, then rooms,
    // checkpoints and laps.
    void Update(float dt);

    const std::string& GetError() const { return m_Error; }
    float GetTime() const { return m_Time; }
    int GetDriverCount() const { return int(m_Drivers.size()); }
    const ADriver& GetDriver(int i) const { return m_Drivers[std::size_t(i)]; }
    // Null while it has none (between giving up and being put back).
    ASVUnitControllable* GetVehicle(int i) const;
    AMapRoomNode* GetStartRoom() const { return m_pStartRoom; }

private:
    void HoldRules() const;
    // The rooms of the start grid's rows.
    void OrderGrid();
    // A new vehicle for the driver at the room's spawn point, turned toward
    // the route to its next checkpoint.
    bool Place(ADriver& driver, AMapRoomNode* room, int spawn);
    void Emit(EEventKind kind, int driver, int checkpoint, float lapTime = 0.0f);

    AMapArea& m_Area;
    std::string m_VehicleType;
    std::vector<ADriver> m_Drivers;
    std::vector<AMapRoomNode*> m_Grid;
    std::function<void(const AEvent&)> m_Listener;
    AMapRoomNode* m_pStartRoom = nullptr;
    std::string m_Error;
    float m_Time = 0.0f;
    bool m_bRaceFlag = true;
};
