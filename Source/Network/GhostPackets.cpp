// The ghost packets: create, destroy and update of a server unit's ghost on
// one player's client, and the client's making of a ghost.
#include <optional>
#include <unordered_set>

#include "Gimbrel/Log.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkPacketBuffers.h"
#include "Network/Packets.h"
#include "Player/PlayerManager.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"
#include "World/WorldMapManager.h"

namespace
{

// One byte more than the 255 that the length byte in front of a state can express.
constexpr int kStateScratchBytes = 256;

// A unit's ghost state written into a scratch stream with the vector
// encoding of the slot it goes to; false, with one warning per unit type,
// when it fails or does not fit the length byte.
class AGhostStateBlock
{
public:
    // The temporary stream only satisfies the constructor; its encoding is replaced by the slot's
    // before the unit writes anything. Mode 1 opens m_Bytes for writing.
    AGhostStateBlock(int slot, AUnit* unit, bool full)
        : m_Stream(ANetworkBitStream{}, m_Bytes, kStateScratchBytes, 1)
    {
        m_Stream.SetVectorEncoding(SlotEncoding(slot));
        unit->WriteGhost(m_Stream, slot, full);
        // A partly filled last byte counts as a whole one: 43 bits are 5 full bytes and 3 bits, so
        // the length is 6.
        m_Length = m_Stream.GetWriteBytePosition() + (m_Stream.GetWritePositionBits() % 8 != 0 ? 1 : 0);
        m_bFits = !m_Stream.HasOverflowed() && m_Length <= kMaxGhostStateBytes;
        if (!m_bFits)
            WarnOnce(unit);
    }

    static Gimbrel::TVectorEncoding SlotEncoding(int slot)
    {
        // Without packet buffers there is no slot to ask, so the session flag decides.
        return g_pPacketBuffers ? g_pPacketBuffers->GetSlotEncoding(slot) : GetSessionVectorEncoding();
    }

    bool Fits() const { return m_bFits; }
    void WriteBlock(ANetworkBitStream& stream) const
    {
        stream.WriteUInt8(std::uint32_t(m_Length));
        stream.WriteBytes(m_Bytes, m_Length);
    }

private:
    static void WarnOnce(AUnit* unit)
    {
        // Keyed by type pointer and kept for the life of the process. Units without a type share
        // the single null entry.
        static std::unordered_set<const AUnitType*> s_Warned;
        if (s_Warned.insert(unit->GetType()).second)
            LogWarning("Ghost state of unit type '%s' does not fit %i bytes; it is not sent\n",
                       unit->GetType() ? unit->GetType()->GetName() : "", kMaxGhostStateBytes);
    }

    std::uint8_t m_Bytes[kStateScratchBytes] = {};
    ANetworkBitStream m_Stream;
    std::int32_t m_Length = 0;
    bool m_bFits = false;
};

// The id as the receiving client knows it: side 3 for demo playback, else
// side 0; index, serial and bit 31 kept.
AUnitId ReceivedId(std::int32_t value)
{
    AUnitId id{std::uint32_t(value)};
    id.SetSide(g_PacketDispatchMode != 0 ? UNIT_SIDE_PLAYBACK : UNIT_SIDE_CLIENT);
    return id;
}

// The length byte and the bytes in place.
bool ReadStateBlock(ANetworkBitStream& stream, const std::uint8_t*& bytes, std::int32_t& length)
{
    // bytes points into the packet's own buffer, so it may be used only while that buffer lives.
    // The length starts at 0 so that a failed read leaves no stale value.
    length = 0;
    return stream.ReadUInt8ToInt(length) && stream.ReadBytesInPlace(bytes, length);
}

} // namespace

bool APacketCreateGhost::Send(int slot, AUnitId id, AUnit* unit)
{
    if (!unit)
        return false;
    // The state is written before the packet is begun, so one that does not fit leaves no
    // half-written packet in the slot's stream.
    const AGhostStateBlock state(slot, unit, true);
    if (!state.Fits())
        return false;
    const int player = unit->GetPlayerIndex();
    AUnitId sent = id;
    // In this packet the id's removal flag tells the reader whether a player reference follows the
    // type index. Receive clears it again before the id is used for the new unit.
    sent.SetRemovalFlag(player != -1);
    ANetworkBitStream* stream = BeginPacketToClient(s_Type, slot, true);
    stream->WriteInt32(std::int32_t(sent.GetValue()));
    // A unit without a type sends 0xFFFF. The reader gets it as the 16-bit value -1 and turns it
    // back into 65535, which CreateGhostUnit checks against the type count.
    stream->WriteUInt16(std::uint32_t(unit->GetType() ? unit->GetType()->GetTypeIndex() : 0xFFFF) & 0xFFFFu);
    if (player != -1)
        AServerPlayerManager::WritePlayerRef(*stream, player);
    state.WriteBlock(*stream);
    EndPacket(s_Type, *stream);
    return true;
}

bool APacketCreateGhost::Receive(ANetworkBitStream& stream, int sender, bool flag, int extra)
{
    if (sender != -1 || !flag)
        return false;
    std::int32_t value = 0;
    std::int16_t typeIndex = 0;
    // These results are not tested one by one: a failed read sets the stream's failure flag, which
    // the HasOverflowed check below catches before anything is created.
    stream.ReadInt32(value);
    stream.ReadInt16(typeIndex);
    AUnitId id = ReceivedId(value);
    int player = -1;
    if (id.HasRemovalFlag())
    {
        // Must be read at exactly the point where Send wrote it, between the type index and the
        // state block. The dispatch mode selects whether the reference belongs to playback.
        player = AClientPlayerManager::ReadPlayerRef(stream, g_PacketDispatchMode != 0);
        id.SetRemovalFlag(false);
    }
    const std::uint8_t* bytes = nullptr;
    std::int32_t length = 0;
    if (!ReadStateBlock(stream, bytes, length) || stream.HasOverflowed())
        return false;
    // Checked before the unit is made, so a packet whose end is not where it belongs has no effect
    // on the world.
    if (!PacketEndFollows(stream, s_Type))
        return true; // the end check drops it
    AUnit* unit = CreateGhostUnit(id, int(std::uint16_t(typeIndex)), player, AMapAreaCoord{});
    if (unit)
    {
        // The unit reads from a stream of its own, limited to length bytes, so ReadGhost cannot
        // run into the rest of the packet however much it asks for. The const_cast is only for the
        // constructor's parameter type; mode 0 reads.
        ANetworkBitStream state(stream, const_cast<std::uint8_t*>(bytes), length, 0);
        unit->ReadGhost(state, true, extra);
    }
    return true;
}

void APacketDestroyGhost::Send(int slot, AUnitId id)
{
    ANetworkBitStream* stream = BeginPacketToClient(s_Type, slot, true);
    stream->WriteInt32(std::int32_t(id.GetValue()));
    EndPacket(s_Type, *stream);
}

bool APacketDestroyGhost::Receive(ANetworkBitStream& stream, int sender, bool, int)
{
    if (sender != -1)
        return false;
    std::int32_t value = 0;
    if (!stream.ReadInt32(value))
        return false;
    if (!PacketEndFollows(stream, s_Type))
        return true; // the end check drops it
    if (AUnit* unit = FindUnit(ReceivedId(value)))
        unit->Remove();
    else
        LogWarning("Cannot destroy ghost, no unit exists\n");
    return true;
}

namespace
{

// Sends a state that has already been written, so that SendToPlayers can use one state for several
// slots. Both callers have ruled out a null unit, so a slot without a unit never matches it.
bool SendUpdateBlock(int type, int slot, AUnitId id, AUnit* unit, bool full, const AGhostStateBlock& state)
{
    if (!state.Fits())
        return false;
    AUnit* own = g_pServerPlayerManager ? g_pServerPlayerManager->GetPlayerUnit(slot, 0) : nullptr;
    AUnitId sent = id;
    // In an update the same id bit means something else than in a create: the unit is the
    // receiving player's own.
    sent.SetRemovalFlag(own == unit);
    ANetworkBitStream* stream = BeginPacketToClient(type, slot, full);
    stream->WriteInt32(std::int32_t(sent.GetValue()));
    state.WriteBlock(*stream);
    EndPacket(type, *stream);
    return true;
}

} // namespace

bool APacketUpdateGhost::Send(int slot, AUnitId id, AUnit* unit, bool full)
{
    if (!unit)
        return false;
    const AGhostStateBlock state(slot, unit, full);
    return SendUpdateBlock(s_Type, slot, id, unit, full, state);
}

void APacketUpdateGhost::SendToPlayers(std::uint32_t mask, int count, const AUnitId* ids, AUnit* unit, bool full)
{
    if (!unit)
        return;
    // A shared state differs between slots only by vector encoding, so one written copy per
    // encoding is enough. If slots 0, 2 and 5 use Compact, Raw and Compact, two states are written
    // and slot 5 reuses the one of slot 0.
    const bool shared = unit->IsGhostStateShared(full);
    // One written state per encoding met so far.
    constexpr int kEncodings = 4;
    // Optional, so that a block is built only when its encoding turns up. emplace builds it in
    // place, which matters because its stream points at the block's own m_Bytes.
    std::optional<AGhostStateBlock> blocks[kEncodings];
    Gimbrel::TVectorEncoding encodings[kEncodings] = {};
    int written = 0;
    // The mask has 32 bits, and the limit also keeps the shift below defined.
    for (int slot = 0; slot < count && slot < 32; ++slot)
    {
        if (!(mask & (1u << slot)))
            continue;
        if (!shared)
        {
            Send(slot, ids[slot], unit, full);
            continue;
        }
        const Gimbrel::TVectorEncoding encoding = AGhostStateBlock::SlotEncoding(slot);
        int k = 0;
        while (k < written && encodings[k] != encoding)
            ++k;
        if (k == written)
        {
            // With the table full, a further encoding still gets its update, through a state
            // written for that slot alone.
            if (written == kEncodings)
            {
                Send(slot, ids[slot], unit, full);
                continue;
            }
            encodings[k] = encoding;
            blocks[k].emplace(slot, unit, full);
            // A state that does not fit is counted too. SendUpdateBlock then refuses it for each
            // slot with this encoding, without writing it again.
            ++written;
        }
        SendUpdateBlock(s_Type, slot, ids[slot], unit, full, *blocks[k]);
    }
}

bool APacketUpdateGhost::Receive(ANetworkBitStream& stream, int sender, bool flag, int extra)
{
    if (sender != -1)
        return false;
    std::int32_t value = 0;
    stream.ReadInt32(value);
    const std::uint8_t* bytes = nullptr;
    std::int32_t length = 0;
    if (!ReadStateBlock(stream, bytes, length) || stream.HasOverflowed())
        return false;
    if (!PacketEndFollows(stream, s_Type))
        return true; // the end check drops it
    AUnit* unit = FindUnit(ReceivedId(value));
    // An update for a unit that is unknown or on its way out is consumed without effect, and true
    // lets dispatch go on to the next packet.
    if (!unit || unit->IsMarkedRemoved())
        return true;
    ANetworkBitStream state(stream, const_cast<std::uint8_t*>(bytes), length, 0);
    unit->ReadGhost(state, flag, extra);
    return true;
}

// Makes the client's unit from the type's ghost class, or returns null when the type, the managers
// or the map area do not allow it. APacketCreateGhost::Receive treats null as a handled packet and
// skips the state.
AUnit* CreateGhostUnit(AUnitId id, int typeIndex, int playerIndex, const AMapAreaCoord& coord)
{
    if (!g_pUnitTypeManager || typeIndex < 0 || typeIndex >= g_pUnitTypeManager->GetTypeCount())
    {
        LogWarning("Invalid unit type index");
        return nullptr;
    }
    AUnitType* type = g_pUnitTypeManager->GetType(typeIndex);
    if (!type->GetGhostClass())
    {
        LogWarning("Cannot create ghost, unsupported unit type '%s'\n", type->GetName());
        return nullptr;
    }
    // Not an error, hence no warning: in dispatch mode 2 stationary types get no ghost from a
    // create packet.
    if (g_PacketDispatchMode == 2 && type->IsStationary())
        return nullptr;
    if (!g_pClientUnitManager)
        return nullptr;
    // The old holder of the id is removed at once instead of only being marked, so that the id is
    // free when the new unit is created below.
    if (AUnit* existing = FindUnit(id))
    {
        LogWarning("Replacing existing ghost unit\n");
        g_pClientUnitManager->MarkRemoved(existing);
        g_pClientUnitManager->RemoveMarkedUnits();
    }
    AMapArea* area = g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapAreaAt(coord) : nullptr;
    // The new unit starts in the area's root section, so an area without one cannot take it.
    if (!area || !area->HasContent() || !area->GetRootSection())
        return nullptr;
    // Live and playback players are counted in separate tables, and the side set by ReceivedId
    // picks the one that playerIndex refers to.
    const int table = id.GetSide() == UNIT_SIDE_PLAYBACK ? 1 : 0;
    const int playerCount = g_pClientPlayerManager ? g_pClientPlayerManager->GetPlayerCount(table) : 0;
    // An index past the table leaves the ghost without a player instead of failing: with 3
    // players, index 3 becomes -1.
    if (playerIndex >= playerCount)
        playerIndex = -1;
    AUnitCreateData data;
    data.m_pStartSection = area->GetRootSection();
    data.m_UnitId = id;
    data.m_PlayerIndex = playerIndex;
    return g_pClientUnitManager->CreateUnitOfClass(type, type->GetGhostClass(), &data);
}
