/*
 * Owns the one map area, which sits at the origin coordinate, and drives it through loading,
 * network transfer, updating and rendering. CreateMapArea makes the area and attaches the player
 * hooks; the load calls then clear it and let the generator fill it, and a loaded level stays only
 * if it fits the load-map packet. On the server, Run offers the content to the players each tick,
 * while a client fills its area through DeserialiseMapArea. Server and client managers run the
 * same code and differ by IsServer().
 */
#include "World/WorldMapManager.h"

#include <algorithm>

#include "Gimbrel/Log.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkManager.h"
#include "Network/Packets.h"
#include "Render/RenderScene.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapAreaGenerator.h"

// Each pointer is set by the constructor according to the creation mode; with neither mode active,
// a manager registers itself in neither.
AWorldMapManager* g_pServerWorldMapManager = nullptr;
AWorldMapManager* g_pClientWorldMapManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AWorldMapManager, ANetworkedManagerTask, GIMBREL_FACTORY(AWorldMapManager),
                          1, 0, nullptr, nullptr)

AWorldMapManager::AWorldMapManager()
    : ANetworkedManagerTask(NetworkedTaskPriority(), false)
{
    if (g_NetworkedCreationMode == kCreatingServerSide)
    {
        SetServerSide(true);
        g_pServerWorldMapManager = this;
    }
    else if (g_NetworkedCreationMode == kCreatingClientSide)
    {
        SetServerSide(false);
        g_pClientWorldMapManager = this;
    }
    m_pGenerator = new AWorldMapAreaGenerator;
    m_RenderSceneHook.AttachRenderScene(this, &AWorldMapManager::OnRenderScene, 0);
}

// Hooks go first, because their handlers reach into m_pArea. The globals are reset only if they
// still point here, so a newer manager that has taken the slot stays registered.
AWorldMapManager::~AWorldMapManager()
{
    m_RenderSceneHook.DetachRenderScene();
    DetachPlayerHooks();
    delete m_pArea;
    m_pArea = nullptr;
    delete m_pGenerator;
    if (g_pServerWorldMapManager == this)
        g_pServerWorldMapManager = nullptr;
    if (g_pClientWorldMapManager == this)
        g_pClientWorldMapManager = nullptr;
}

// A second call does nothing while an area exists, so the player hooks are attached once per area.
// Unload undoes both, after which this may be called again.
void AWorldMapManager::CreateMapArea()
{
    if (m_pArea)
        return;
    m_pArea = new AMapArea(AMapAreaCoord{}, IsServer());
    m_AreaExists = true;
    m_PlayerJoinedHook.AttachPlayerJoined(this, &AWorldMapManager::OnPlayerJoined, 0);
    m_PlayerLeftHook.AttachPlayerLeft(this, &AWorldMapManager::OnPlayerLeft, 0);
    m_PlayersSwappedHook.AttachPlayersSwapped(this, &AWorldMapManager::OnPlayersSwapped, 0);
}

void AWorldMapManager::DetachPlayerHooks()
{
    m_PlayerJoinedHook.DetachPlayerJoined();
    m_PlayerLeftHook.DetachPlayerLeft();
    m_PlayersSwappedHook.DetachPlayersSwapped();
}

void AWorldMapManager::Unload()
{
    delete m_pArea;
    m_pArea = nullptr;
    m_AreaExists = false;
    DetachPlayerHooks();
}

AMapArea* AWorldMapManager::GetMapAreaAt(const AMapAreaCoord& coord) const
{
    return coord.IsOrigin() ? m_pArea : nullptr;
}

// Returns false only when the callback stopped the walk; having no area counts as a completed
// walk.
bool AWorldMapManager::ForEachArea(AreaFn fn, void* context)
{
    if (m_pArea && !fn(m_pArea, context))
        return false;
    return true;
}

// The old content is cleared before the new level is tried, so a failed load does not bring the
// previous level back.
bool AWorldMapManager::LoadLevel(const char* name)
{
    ClearMapArea();
    if (!m_pArea || !m_pGenerator->Generate(m_pArea, name))
        return false;
    return CheckMapFits(name);
}

bool AWorldMapManager::LoadFromRMLevel(RMLevel* level)
{
    ClearMapArea();
    if (!m_pArea || !m_pGenerator->ConvertLevel(m_pArea, level))
        return false;
    return CheckMapFits("(level builder)");
}

bool AWorldMapManager::CheckMapFits(const char* name)
{
    // A map that does not fit the load-map packet would reach no client, and
    // a joining client would wait for it forever.
    std::uint8_t bytes[APacketLoadMap::kMaxMapBytes];
    // A trial run into a stack buffer of the packet's size; the bytes are thrown away and only
    // success matters.
    ANetworkBitStream map(ANetworkBitStream{}, bytes, APacketLoadMap::kMaxMapBytes, 1);
    if (m_pArea->Serialise(map) && !map.HasOverflowed())
        return true;
    // The room count has to be read before ClearMapArea below, which deletes the graph.
    const AMapRoomGraph* graph = m_pArea->GetRoomGraph();
    LogError("Level '%s' of %i rooms does not fit the map packet of %i bytes\n", name,
             graph ? graph->GetRoomCount() : 0, int(APacketLoadMap::kMaxMapBytes));
    ClearMapArea();
    return false;
}

bool AWorldMapManager::CreateEmptyContent()
{
    ClearMapArea();
    return m_pGenerator->CreateEmptyContent(m_pArea);
}

void AWorldMapManager::ClearMapArea()
{
    m_pGenerator->Clear(m_pArea);
}

bool AWorldMapManager::IsMapAreaReady(const AMapAreaCoord& coord) const
{
    return coord.IsOrigin() && m_AreaExists && m_pArea && m_pArea->HasContent();
}

bool AWorldMapManager::SerialiseMapArea(const AMapAreaCoord& coord, Gimbrel::TBitStream& stream)
{
    return IsMapAreaReady(coord) && m_pArea->Serialise(stream);
}

// Needs an area but no content, unlike SerialiseMapArea, since this call is what supplies it.
bool AWorldMapManager::DeserialiseMapArea(const AMapAreaCoord& coord, Gimbrel::TBitStream& stream)
{
    if (!m_AreaExists || !m_pArea)
        return false;
    if (!coord.IsOrigin())
    {
        LogWarning("Deserialise map area failed, invalid coord\n");
        return false;
    }
    return m_pArea->Deserialise(stream);
}

// Empties the area but keeps the object and its hooks, so a later DeserialiseMapArea can fill it
// again.
void AWorldMapManager::OnUnloadMap(const AMapAreaCoord& coord)
{
    if (coord.IsOrigin())
        m_pGenerator->Clear(m_pArea);
}

void AWorldMapManager::Run(float dt)
{
    if (!m_AreaExists || !m_pArea)
        return;
    if (IsServer() && m_pArea->HasContent())
    {
        // Without a network manager nobody is served; with 40 players only slots 0 to 31 are.
        const int count = g_pNetworkManager ? std::min(g_pNetworkManager->GetPlayerCount(), 32) : 0;
        for (int player = 0; player < count; ++player)
        {
            m_pArea->SendToPlayer(player);
            if (AMapAreaSection* root = m_pArea->GetRootSection())
                root->SetPlayerVisible(player, true);
        }
    }
    // Units are updated on both sides, with or without content.
    m_pArea->UpdateUnits(dt);
}

void AWorldMapManager::OnRenderScene(void* owner, void* event)
{
    AWorldMapManager* self = static_cast<AWorldMapManager*>(owner);
    ARenderSceneEvent* scene = static_cast<ARenderSceneEvent*>(event);
    // Only a client manager draws, and only in passes flagged as scene visible.
    if (!self->IsServer() && self->m_pArea && scene->HasPassFlag(RENDER_PASS_SCENE_VISIBLE))
        self->m_pArea->RenderUnits(scene);
}

void AWorldMapManager::OnPlayerJoined(void* owner, void* event)
{
    AWorldMapManager* self = static_cast<AWorldMapManager*>(owner);
    const APlayerEvent* joined = static_cast<const APlayerEvent*>(event);
    if (self->IsServer() && self->m_AreaExists && self->m_pArea)
        self->m_pArea->SendToPlayer(joined->Slot);
}

void AWorldMapManager::OnPlayerLeft(void* owner, void* event)
{
    AWorldMapManager* self = static_cast<AWorldMapManager*>(owner);
    const APlayerEvent* left = static_cast<const APlayerEvent*>(event);
    // The event names the side it was raised for, so a server manager ignores a client-side
    // departure and the reverse.
    if (left->ServerSide == self->IsServer() && self->m_AreaExists && self->m_pArea)
        self->m_pArea->RemovePlayer(left->Slot);
}

void AWorldMapManager::OnPlayersSwapped(void* owner, void* event)
{
    AWorldMapManager* self = static_cast<AWorldMapManager*>(owner);
    const APlayerEvent* swapped = static_cast<const APlayerEvent*>(event);
    if (swapped->ServerSide == self->IsServer() && self->m_AreaExists && self->m_pArea)
        self->m_pArea->SwapPlayers(swapped->Slot, swapped->SecondSlot);
}
