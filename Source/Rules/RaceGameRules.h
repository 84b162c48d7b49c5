// The race kind: lap races of 1, 3, 7 and 99 laps and the elimination race.
// Each tick it ranks the players by their progress along the route, follows
// them from room to room, counts laps at checkpoint 0, hands out medals by
// finishing position and ends the game when nobody races any more or the
// deadline after the first human finisher has passed.
#pragma once

#include "Platform/Math/D3DXMath.h"
#include "Rules/GameRules.h"
#include "Rules/PowerUpSpawner.h"

class AMapRoomGraph;
class AMapRoomNode;
class APlayerInfo;
class ASVUnitControllable;

class ARaceGameRules : public AGameRules
{
    GIMBREL_CLASS(ARaceGameRules)
public:
    struct AVariant
    {
        const char* m_pName;
        bool m_bHidden;
        float m_Value;
        // Laps of a lap race; 0 for the elimination race.
        int m_TargetLaps;
    };
    static constexpr int kVariantCount = 5;
    static constexpr int kEliminationVariant = 4;
    static const AVariant s_Variants[kVariantCount];

    static constexpr float kStartCountdown = 3.0f;
    static constexpr float kEndDelay = 3.0f;
    // Without a vehicle for longer than this a racer gets a new one.
    static constexpr float kRespawnDelay = 2.0f;
    // A blocked spawn goes ahead after longer than this without a vehicle.
    static constexpr float kBlockedSpawnDelay = 8.0f;
    // After the first human finisher (outside a campaign).
    static constexpr float kFinishDeadline = 15.0f;
    // The elimination meter fills in this long outside the leader's sphere.
    static constexpr float kEliminationFillTime = 3.0f;
    static constexpr float kEliminationStartRadius = 30.0f;
    static constexpr float kEliminationMinRadius = 5.0f;
    static constexpr float kEliminationShrinkRate = 1.0f;
    // Remaining distances below this count as this.
    static constexpr float kMinRemaining = 0.001f;
    // Leg and route distances are clamped to this, so that a track that
    // does not close still ranks with finite scores.
    static constexpr float kMaxRouteDistance = 1.0e6f;

    static void RegisterVariants();
    void SetVariant(int kindVariant) override;
    int GetVariant() const { return m_Variant; }
    bool IsElimination() const { return m_Variant == kEliminationVariant; }

    void Start(const AGameRulesCreateData& data) override;
    void Update(float dt) override;
    void OnPlayerLeft(int player) override;
    void OnPlayersSwapped(int a, int b) override;

    // Resets (when start) and places the players; force skips the respawn
    // delay.
    void SpawnPlayers(bool start, bool force);
    // Positions and the leader from this tick's progress.
    void UpdateStandings();
    void UpdateElimination(float dt);
    void RemoveAllIfHeatOver();
    void GetSpawnFlags(bool* spawn, bool* force) const;
    // Rooms, checkpoints, laps, finishes and the phase 3 decision.
    void UpdateCheckpoints();

    int GetLeader() const { return m_Leader; }
    bool IsHeatOver() const { return m_bHeatOver; }
    bool IsSpawnComplete() const { return m_bSpawnComplete; }
    int GetLeaderRespawnRoom() const { return m_LeaderRespawnRoom; }
    int GetLeaderNextCheckpoint() const { return m_LeaderNextCheckpoint; }
    const APowerUpSpawner& GetPowerUps() const { return m_PowerUps; }

    // The route distance from the room to checkpoint k, clamped; 0 when the
    // room or the checkpoint is missing.
    static float RouteDistance(const AMapRoomNode* room, int checkpoint);
    // The way left to checkpoint c of a racer in room current (from room
    // previous, null for none) at position (null when not known): from the
    // previous room along the route, or straight to the current room's next
    // room toward c and on from there when that is shorter; at least
    // kMinRemaining.
    static float RemainingDistance(const AMapRoomNode* current, const AMapRoomNode* previous, int c,
                                   const D3DXVECTOR3* position);
    // Leg i's length, clamped.
    static float LegLength(const AMapRoomGraph& graph, int i);
    // The player's vehicle unless it is gone or marked for removal.
    static ASVUnitControllable* GetVehicle(const APlayerInfo* player);

protected:
    APowerUpSpawner m_PowerUps;
    int m_Variant = 0;

private:
    // One line for each fault of the level's track, once per game.
    void CheckTrack(const AMapRoomGraph* graph);
    int GetTargetLaps() const;

    bool m_bSpawnComplete = false;
    bool m_bHeatOver = false;
    bool m_bTrackChecked = false;
    int m_Leader = -1;
    int m_LeaderRespawnRoom = 0;
    int m_LeaderNextCheckpoint = 1;
};
