/*
 * Takes a unit's ghosts through their life: an id is allocated and announced, handed to the update
 * packets, then withdrawn and freed. A slot whose id has a serial marks a ghost the player holds,
 * so creation and destruction both test it first. The lists further down store ids, not pointers,
 * and look units up when searching or writing.
 */
#include "Unit/UnitGhostHelper.h"

#include <algorithm>
#include <utility>

#include "Gimbrel/BitStream.h"
#include "Network/NetworkManager.h"
#include "Network/Packets.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"

GIMBREL_REGISTER_CLASS(AUnitGhostHelper, Gimbrel::TObject)

AUnitGhostHelper::AUnitGhostHelper(AUnit* owner) : m_pOwner(owner) {}

AUnitGhostHelper::~AUnitGhostHelper()
{
    DestroyAllGhosts();
}

AUnitId AUnitGhostHelper::GetGhostId(int player) const
{
    return IsSlot(player) ? m_GhostIds[player] : AUnitId();
}

void AUnitGhostHelper::CreateGhost(int player)
{
    if (!IsSlot(player) || m_GhostIds[player].HasSerial() || !g_pServerUnitManager)
        return;
    // The slot is filled only once the create packet is sent; on failure it stays empty, so a
    // later call can try again.
    const AUnitId id = g_pServerUnitManager->AllocatePlayerGhostId(player, m_pOwner);
    if (!id.HasSerial())
        return;
    // A state that cannot be sent leaves the player without the ghost.
    if (APacketCreateGhost::Send(player, id, m_pOwner))
        m_GhostIds[player] = id;
    else
        g_pServerUnitManager->FreePlayerGhostId(player, id);
}

void AUnitGhostHelper::DestroyGhost(int player)
{
    if (!IsSlot(player) || !m_GhostIds[player].HasSerial())
        return;
    // The packet carries the ghost's id, so it goes out before that id is freed and cleared.
    APacketDestroyGhost::Send(player, m_GhostIds[player]);
    if (g_pServerUnitManager)
        g_pServerUnitManager->FreePlayerGhostId(player, m_GhostIds[player]);
    m_GhostIds[player].Clear();
}

void AUnitGhostHelper::DestroyAllGhosts()
{
    const int count = GetNetworkPlayerCount();
    for (int player = 0; player < count && player < kPlayerSlots; ++player)
        DestroyGhost(player);
}

void AUnitGhostHelper::SwapPlayers(int a, int b)
{
    if (IsSlot(a) && IsSlot(b))
        std::swap(m_GhostIds[a], m_GhostIds[b]);
}

void AUnitGhostHelper::SendUpdates(AMapAreaSection* section, bool full)
{
    if (!section)
        return;
    // The id array has 32 slots, so a player count of 40 is passed as 32.
    APacketUpdateGhost::SendToPlayers(section->GetPlayerMask(), std::min(GetNetworkPlayerCount(), kPlayerSlots),
                                      m_GhostIds, m_pOwner, full);
}

int GetNetworkPlayerCount()
{
    return g_pNetworkManager ? g_pNetworkManager->GetPlayerCount() : 0;
}

int FindFirstMissingUnit(const AUnitId* ids, int count)
{
    for (int i = 0; i < count; ++i)
        if (!FindUnit(ids[i]))
            return i;
    return -1;
}

int FindUnitInIds(const AUnitId* ids, int count, AUnit* unit)
{
    // A null unit matches the first id whose unit is gone, since both sides are then null.
    for (int i = 0; i < count; ++i)
        if (FindUnit(ids[i]) == unit)
            return i;
    return -1;
}

bool WriteUnitRefList(const AUnitId* ids, int count, int player, Gimbrel::TBitStream& stream)
{
    for (int i = 0; i < count; ++i)
        WriteUnitRef(stream, player, FindUnit(ids[i]));
    return !stream.HasOverflowed();
}

bool ReadUnitRefList(AUnitId* ids, int count, Gimbrel::TBitStream& stream)
{
    // The count is not in the stream: it must equal the one the writer used.
    for (int i = 0; i < count; ++i)
        ReadUnitRefId(stream, &ids[i]);
    return !stream.HasOverflowed();
}
