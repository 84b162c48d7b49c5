// The unit manager of one side: creates units, hands out their ids, keeps
// every unit in one list, finds units by id and deletes the units marked
// for removal once per step. The server instance also keeps one ghost-id
// map per player slot: the ids under which that player's client knows the
// server's units.
#pragma once

#include "Root/EventHook.h"
#include "Root/Manager.h"
#include "Unit/Unit.h"
#include "Unit/UnitMap.h"

class AUnitManager;

// g_UnitCreatedHooks: a unit was made, before its Create.
struct AUnitCreatedEvent
{
    AUnit* m_pUnit;
    AUnitCreateData* m_pCreateData;
    AUnitManager* m_pManager;
};

class AUnitManager : public ANetworkedManagerTask
{
    GIMBREL_CLASS(AUnitManager)
public:
    static constexpr int kServerUnitCount = 1000;
    // Client ghosts take the server's indices below kClientMadeFirstIndex;
    // units made on the client take the slots from there up.
    static constexpr int kClientMadeFirstIndex = 1000;
    static constexpr int kClientUnitCount = 1100;
    static constexpr int kPlaybackUnitCount = 1000;
    static constexpr int kGhostIdCount = 1000;
    static constexpr int kPlayerSlotCount = 32;

    AUnitManager();
    ~AUnitManager() override;

    // The removal sweep.
    void Run(float dt) override;

    // Null when the class cannot make a unit, the id is refused, no index is
    // free, or the unit's Create fails (the unit is then destroyed).
    AUnit* CreateUnitOfClass(AUnitType* type, Gimbrel::TClassInfo* unitClass, AUnitCreateData* data);
    // With the type's class; null for no type.
    AUnit* CreateUnit(AUnitType* type, AUnitCreateData* data);
    AUnit* CreateUnitByName(const char* typeName, AUnitCreateData* data);

    AUnit* FindUnit(AUnitId id) const;
    void MarkRemoved(AUnit* unit);
    // At once: OnRemoved, out of its map and the list, deleted.
    void DestroyUnit(AUnit* unit);
    void RemoveMarkedUnits();
    void DestroyAllUnits();

    // Ghost ids of a player slot (server): the empty id, nothing or null
    // for a slot outside 0..31 or without a map.
    AUnitId AllocatePlayerGhostId(int player, AUnit* unit);
    void FreePlayerGhostId(int player, AUnitId id);
    AUnit* GetPlayerGhostUnit(int player, AUnitId id);
    AUnitMap* GetPlayerGhostMap(int player) const;

    AUnitMap& GetMainMap() { return m_MainMap; }
    AUnitMap& GetPlaybackMap() { return m_PlaybackMap; }
    AUnitList& GetUnits() { return m_Units; }

private:
    static void OnWorldUnload(void* owner, void* event);
    static void OnPlayerJoined(void* owner, void* event);
    static void OnPlayerLeft(void* owner, void* event);
    static void OnPlayersSwapped(void* owner, void* event);
    // Destroys every marked unit of the list, oldest first.
    void DestroyMarked();
    bool IsPlayerSlot(int player) const { return player >= 0 && player < m_PlayerMapCount; }

    AUnitMap m_MainMap;
    AUnitMap m_PlaybackMap;
    AUnitList m_Units;
    int m_PlayerMapCount;
    // A full map is logged once until a unit fits again.
    bool m_bFullLogged = false;
    AUnitMap* m_pPlayerMaps[kPlayerSlotCount];
    AEventHook m_WorldUnloadHook;
    AEventHook m_PlayerJoinedHook;
    AEventHook m_PlayerLeftHook;
    AEventHook m_PlayersSwappedHook;
};

extern AUnitManager* g_pServerUnitManager;
extern AUnitManager* g_pClientUnitManager;
