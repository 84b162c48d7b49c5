// The referee of one game on the server side, and what it is started with.
// The kinds (race, arena, puzzle) derive from AGameRules and register their
// variants from their class records' set-up callbacks.
#pragma once

#include <vector>

#include "Gimbrel/Object.h"

class AGameRulesState;
class APlayerInfo;

class AGameRulesCreateData : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGameRulesCreateData)
public:
    bool m_bIsCampaign = false;
    int m_CampaignIndex = 0;
    int m_CampaignLevelIndex = 0;
};

class AGameRules : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGameRules)
public:
    // How a spawned vehicle is turned.
    enum ESpawnFacing
    {
        // Toward the next room on the route to the checkpoint given.
        SPAWN_FACE_ROUTE,
        // Away from the room given, else toward the spawn room's last link.
        SPAWN_FACE_AWAY,
    };
    enum ESpawnResult
    {
        SPAWN_CREATED,
        // Another vehicle stands on the point; the kind decides what next.
        SPAWN_BLOCKED,
        // No room with spawn points, no area, no vehicle type, or the
        // creation failed.
        SPAWN_IMPOSSIBLE,
    };

    // Writes the server rules manager's state.
    AGameRules();
    ~AGameRules() override;

    virtual void SetVariant(int kindVariant);
    virtual void Start(const AGameRulesCreateData& data);
    virtual void Update(float dt);
    virtual void OnPlayerJoined(int player);
    virtual void OnPlayerLeft(int player);
    virtual void OnPlayersSwapped(int a, int b);

    // Each player of the live table that takes part and whose vehicle is
    // settled on the ground: its current room follows the vehicle, and a
    // room with spawn points becomes its respawn room.
    void UpdatePlayerRooms();
    // The player's vehicle at spawn point number slot of the room, made in
    // the area's root section. Blocked when a sphere at the point of half a
    // player vehicle's radius touches that vehicle's sphere, unless
    // createWhenBlocked.
    // The player manager attaches the new unit to its player.
    ESpawnResult SpawnPlayerVehicle(int slot, int room, ESpawnFacing facing, int facingTarget,
                                    bool createWhenBlocked);

protected:
    // Registers a kind's variant table, each row under its own index.
    template <class TVariant, int N>
    static void RegisterVariantTable(Gimbrel::TClassInfo* kind, const TVariant (&table)[N])
    {
        for (int i = 0; i < N; ++i)
            AddVariant(table[i].m_pName, kind, i, table[i].m_bHidden, table[i].m_Value);
    }
    // The kind variant, or 0 (logged) outside 0..count - 1.
    int CheckVariant(int kindVariant, int count) const;
    // True once a level is loaded; until then the phase timer restarts.
    bool HasAreaElseWait();
    // Phase 4 once the time in phase passes the delay.
    void EndAfter(float delay);
    // The slots of the server's live table.
    static int GetLivePlayerCount();
    // The player of that slot unless it is empty or watches.
    static APlayerInfo* GetPlayerTakingPart(int slot);
    // When starting, the slot's player (unless empty) with its race info
    // reset to playing; else the player taking part.
    static APlayerInfo* GetPlayerToPlace(int slot, bool starting);

    AGameRulesState* m_pState;

private:
    // Rooms already logged as having no spawn points.
    std::vector<int> m_LoggedRooms;

    static void AddVariant(const char* name, Gimbrel::TClassInfo* kind, int kindVariant, bool hidden,
                           float value);
};
