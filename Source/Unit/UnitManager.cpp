/*
 * Makes, finds and deletes the units of one network side. Creation picks an id map and an index
 * range, builds the object through its class factory, files it in the map and in m_Units,
 * announces it and then runs its own Create. Removal is normally in two stages: a unit is marked
 * first, and a later sweep, from Run or from destroying everything, deletes the marked ones. The
 * server side also keeps a map of ghost ids per player slot, which follows the player through
 * join, leave and swap.
 */
#include "Unit/UnitManager.h"

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Network/NetworkEvents.h"
#include "Unit/UnitNameManager.h"
#include "Unit/UnitMemory.h"
#include "Unit/UnitType.h"

AUnitManager* g_pServerUnitManager = nullptr;
AUnitManager* g_pClientUnitManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AUnitManager, ANetworkedManagerTask, GIMBREL_FACTORY(AUnitManager), 1, -10,
                          nullptr, nullptr)

AUnitManager::AUnitManager()
    : ANetworkedManagerTask(g_NetworkedCreationMode == 2 ? 5500 : 3500, false), m_PlayerMapCount(0),
      m_pPlayerMaps{}
{
    // Mode 2 makes a client manager and any other value a server one, but the server pointer is
    // set in mode 1 alone.
    const bool server = g_NetworkedCreationMode != 2;
    SetServerSide(server);
    if (server)
    {
        if (g_NetworkedCreationMode == 1)
            g_pServerUnitManager = this;
        m_MainMap.Init(UNIT_SIDE_SERVER, kServerUnitCount);
        // The entries stay null here; OnPlayerJoined makes a slot's map.
        m_PlayerMapCount = kPlayerSlotCount;
        m_PlayerJoinedHook.AttachPlayerJoined(this, &OnPlayerJoined, 0);
        m_PlayerLeftHook.AttachPlayerLeft(this, &OnPlayerLeft, 0);
        m_PlayersSwappedHook.AttachPlayersSwapped(this, &OnPlayersSwapped, 0);
    }
    else
    {
        g_pClientUnitManager = this;
        m_MainMap.Init(UNIT_SIDE_CLIENT, kClientUnitCount);
        m_PlaybackMap.Init(UNIT_SIDE_PLAYBACK, kPlaybackUnitCount);
    }
    m_WorldUnloadHook.AttachWorldUnload(this, &OnWorldUnload, 0);
}

AUnitManager::~AUnitManager()
{
    // Units go while the maps and the global pointer still stand, because DestroyUnit takes each
    // one out of its map and OnRemoved may still look for the manager.
    m_WorldUnloadHook.DetachWorldUnload();
    DestroyAllUnits();
    for (AUnitMap*& map : m_pPlayerMaps)
    {
        delete map;
        map = nullptr;
    }
    m_PlayerJoinedHook.DetachPlayerJoined();
    m_PlayerLeftHook.DetachPlayerLeft();
    m_PlayersSwappedHook.DetachPlayersSwapped();
    // The comparison keeps a dying manager from clearing the pointer of another one that has since
    // registered.
    if (g_pServerUnitManager == this)
        g_pServerUnitManager = nullptr;
    if (g_pClientUnitManager == this)
        g_pClientUnitManager = nullptr;
    m_MainMap.Destroy();
    m_PlaybackMap.Destroy();
}

void AUnitManager::Run(float)
{
    RemoveMarkedUnits();
}

AUnit* AUnitManager::CreateUnitOfClass(AUnitType* type, Gimbrel::TClassInfo* unitClass,
                                       AUnitCreateData* data)
{
    // The IsKindOf test is what makes the static_cast to AUnit further down valid.
    if (!unitClass || !unitClass->GetFactory() || !unitClass->IsKindOf(AUnit::StaticClassInfo()))
    {
        LogWarning("Cannot create a unit of class '%s'\n", unitClass ? unitClass->GetName() : "(none)");
        return nullptr;
    }
    // Lives for this call alone, so neither a creation hook nor Create may keep the data pointer.
    AUnitCreateData defaults;
    if (!data)
        data = &defaults;
    const AUnitId id = data->m_UnitId;

    // The map and the index range.
    AUnitMap* map = &m_MainMap;
    int start = 0;
    int count = -1;
    if (id.HasSerial())
    {
        int limit = m_MainMap.GetCapacity();
        if (!IsServer())
        {
            if (id.GetSide() == UNIT_SIDE_PLAYBACK)
                map = &m_PlaybackMap;
            // Ghosts mirror server indices; the slots above stay for units
            // made here.
            limit = kClientMadeFirstIndex < map->GetCapacity() ? kClientMadeFirstIndex
                                                               : map->GetCapacity();
        }
        if (id.GetIndex() >= limit)
        {
            LogWarning("Refusing unit id {%i,%i,%i}: index outside the map\n", id.GetSide(),
                       id.GetIndex(), id.GetSerial());
            return nullptr;
        }
    }
    else if (!IsServer())
    {
        // Units made on the client search from kClientMadeFirstIndex to the end of the map. If
        // that index were 80 and the capacity 100, they would share slots 80 to 99, and a ghost
        // could not evict them.
        start = kClientMadeFirstIndex;
        count = m_MainMap.GetCapacity() - kClientMadeFirstIndex;
    }
    if (!id.HasSerial())
    {
        // Looking for room before the factory runs means that a full map leaves no object to undo.
        if (map->FindFreeIndex(start, count) < 0)
        {
            // Logs the first refusal of a run; finding a free slot resets the flag, so the next
            // time the map fills up is logged again.
            if (!m_bFullLogged)
                LogWarning("No free unit index for a unit of class '%s' (the map holds %i units); "
                           "further units are refused quietly while it is full\n",
                           unitClass->GetName(), map->GetCapacity());
            m_bFullLogged = true;
            return nullptr;
        }
        m_bFullLogged = false;
    }

    Gimbrel::TObject* object = unitClass->GetFactory()(Gimbrel::GetAllocator(kUnitMemoryGroup));
    if (!object)
    {
        LogWarning("Cannot create a unit of class '%s'\n", unitClass->GetName());
        return nullptr;
    }
    AUnit* unit = static_cast<AUnit*>(object);
    unit->SetType(type);
    // CreateUnit rejects a null type, but a direct call may pass one; the unit then keeps the
    // flags it was constructed with.
    if (type)
    {
        unit->SetStationary(type->IsStationary());
        unit->SetDisposalObject(type->IsDisposalObject());
    }

    if (id.HasSerial())
    {
        // The lookup goes by index, so the holder is evicted whatever its serial. It is destroyed
        // at once, not at the next sweep, because the new unit needs the slot in Add below.
        if (AUnit* old = map->GetItem(id.GetIndex()))
        {
            LogWarning("Overriding old unit '%s', index {%i,%i,%i}\n", old->GetClassInfo()->GetName(),
                       id.GetSide(), id.GetIndex(), id.GetSerial());
            MarkRemoved(old);
            DestroyUnit(old);
        }
    }
    map->Add(unit, id, start, count);
    m_Units.Append(unit);

    // Hooks run before Create: they see a unit with its type, id and list entry but not yet set
    // up, and it is deleted again if Create fails.
    AUnitCreatedEvent event = {unit, data, this};
    BroadcastEvent(g_UnitCreatedHooks, &event);

    if (!unit->Create(data))
    {
        // A half-made unit would fail in its first step.
        LogWarning("Unit of class '%s' failed to create\n", unitClass->GetName());
        // Gives back the map slot and the list entry too. OnRemoved therefore also runs on units
        // whose Create failed and must cope with a partly set up one.
        DestroyUnit(unit);
        return nullptr;
    }
    return unit;
}

AUnit* AUnitManager::CreateUnit(AUnitType* type, AUnitCreateData* data)
{
    if (!type)
        return nullptr;
    return CreateUnitOfClass(type, type->GetClass(), data);
}

AUnit* AUnitManager::CreateUnitByName(const char* typeName, AUnitCreateData* data)
{
    AUnitType* type = g_pUnitTypeManager ? g_pUnitTypeManager->FindType(typeName) : nullptr;
    return type ? CreateUnit(type, data) : nullptr;
}

AUnit* AUnitManager::FindUnit(AUnitId id) const
{
    if (!id.HasSerial())
        return nullptr;
    return id.GetSide() == UNIT_SIDE_PLAYBACK ? m_PlaybackMap.Find(id) : m_MainMap.Find(id);
}

void AUnitManager::MarkRemoved(AUnit* unit)
{
    unit->MarkRemoved();
}

void AUnitManager::DestroyUnit(AUnit* unit)
{
    // OnRemoved comes first, while the unit can still be found by its id. The list removal needs
    // just the node, so it serves for m_Units and for the doomed list of DestroyMarked.
    unit->OnRemoved();
    if (unit->GetId().GetSide() == UNIT_SIDE_PLAYBACK)
        m_PlaybackMap.Remove(unit);
    else
        m_MainMap.Remove(unit);
    if (unit->AUnitList::Node::IsLinked())
        AUnitList::Remove(unit);
    delete unit;
}

void AUnitManager::DestroyMarked()
{
    // The marked units move to a list of their own first, so that whatever
    // a unit's OnRemoved destroys or creates, the walk stays on live links.
    AUnitList doomed;
    for (AUnit* unit = m_Units.GetFirst(); unit;)
    {
        // Fetched before the unit changes lists, since its link would then lead into doomed.
        AUnit* next = m_Units.GetNext(unit);
        if (unit->IsMarkedRemoved())
        {
            AUnitList::Remove(unit);
            doomed.Append(unit);
        }
        unit = next;
    }
    // DestroyUnit unlinks the unit, which ends the loop. Taking the first one afresh each time
    // allows an OnRemoved to destroy other doomed units; those it merely marks in m_Units wait for
    // the next sweep.
    while (AUnit* unit = doomed.GetFirst())
        DestroyUnit(unit);
}

void AUnitManager::RemoveMarkedUnits()
{
    DestroyMarked();
}

void AUnitManager::DestroyAllUnits()
{
    // All are marked before the first is destroyed, so an OnRemoved that looks at another of these
    // units finds it marked as well.
    for (AUnit* unit : m_Units)
        MarkRemoved(unit);
    DestroyMarked();
    m_MainMap.Clear();
    m_PlaybackMap.Clear();
    for (AUnitMap* map : m_pPlayerMaps)
        if (map)
            map->Clear();
    // The next units get the same ids again: names of this side must not
    // find them.
    if (AUnitNameManager* names = IsServer() ? g_pServerUnitNameManager : g_pClientUnitNameManager)
        names->Clear();
}

AUnitMap* AUnitManager::GetPlayerGhostMap(int player) const
{
    // Null for a bad slot and for one without a map, as on a client, where the join hook is not
    // attached. The ghost id calls below then do nothing or return an empty result.
    return IsPlayerSlot(player) ? m_pPlayerMaps[player] : nullptr;
}

AUnitId AUnitManager::AllocatePlayerGhostId(int player, AUnit* unit)
{
    AUnitMap* map = GetPlayerGhostMap(player);
    return map ? map->AllocateId(unit) : AUnitId();
}

void AUnitManager::FreePlayerGhostId(int player, AUnitId id)
{
    if (AUnitMap* map = GetPlayerGhostMap(player))
        map->FreeId(id);
}

AUnit* AUnitManager::GetPlayerGhostUnit(int player, AUnitId id)
{
    AUnitMap* map = GetPlayerGhostMap(player);
    return map ? map->FindBySerial(id) : nullptr;
}

void AUnitManager::OnWorldUnload(void* owner, void*)
{
    AUnitManager* self = static_cast<AUnitManager*>(owner);
    self->DestroyAllUnits();
    // A second sweep, for units that were created and marked while the first was running.
    self->RemoveMarkedUnits();
}

void AUnitManager::OnPlayerJoined(void* owner, void* event)
{
    AUnitManager* self = static_cast<AUnitManager*>(owner);
    const APlayerEvent& e = *static_cast<const APlayerEvent*>(event);
    if (!e.ServerSide || !self->IsPlayerSlot(e.Slot))
        return;
    // A reference into the array, so a new map is stored in the slot directly; a map already there
    // is initialised again and not replaced.
    AUnitMap*& map = self->m_pPlayerMaps[e.Slot];
    if (!map)
        map = new AUnitMap();
    if (map)
        map->Init(UNIT_SIDE_GHOST_ID, kGhostIdCount);
}

void AUnitManager::OnPlayerLeft(void* owner, void* event)
{
    AUnitManager* self = static_cast<AUnitManager*>(owner);
    const APlayerEvent& e = *static_cast<const APlayerEvent*>(event);
    if (!e.ServerSide || !self->IsPlayerSlot(e.Slot))
        return;
    // Deleting null does nothing, so a slot that has no map needs no test.
    delete self->m_pPlayerMaps[e.Slot];
    self->m_pPlayerMaps[e.Slot] = nullptr;
}

void AUnitManager::OnPlayersSwapped(void* owner, void* event)
{
    AUnitManager* self = static_cast<AUnitManager*>(owner);
    const APlayerEvent& e = *static_cast<const APlayerEvent*>(event);
    if (!e.ServerSide || !self->IsPlayerSlot(e.Slot) || !self->IsPlayerSlot(e.SecondSlot))
        return;
    // Just the pointers change places, so ids already handed out stay with their player: after
    // swapping slots 2 and 5, the map from 2 is at 5. A null entry moves in the same way.
    AUnitMap* held = self->m_pPlayerMaps[e.Slot];
    self->m_pPlayerMaps[e.Slot] = self->m_pPlayerMaps[e.SecondSlot];
    self->m_pPlayerMaps[e.SecondSlot] = held;
}
