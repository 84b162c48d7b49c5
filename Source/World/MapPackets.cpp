// The load-map and unload-map packets.
#include "Gimbrel/Log.h"
#include "Network/NetworkBitStream.h"
#include "Network/Packets.h"
#include "World/WorldMapManager.h"

// Builds the map in a local buffer first because its length goes ahead of it. Nothing is begun on
// the player's stream until the map is ready and fits.
bool APacketLoadMap::Send(int player)
{
    const AMapAreaCoord origin;
    if (!g_pServerWorldMapManager || !g_pServerWorldMapManager->IsMapAreaReady(origin))
        return false;
    std::uint8_t bytes[kMaxMapBytes];
    ANetworkBitStream map(ANetworkBitStream{}, bytes, kMaxMapBytes, 1);
    if (!g_pServerWorldMapManager->SerialiseMapArea(origin, map) || map.HasOverflowed())
        return false;
    const std::int32_t length = map.GetWriteBytePosition();
    // The whole packet: type byte, 16-bit length, the map, end byte. A
    // stream without room for it is flushed first.
    ANetworkBitStream* stream = BeginPacketToClient(s_Type, player, true, length + 4);
    stream->WriteUInt16(std::uint32_t(length));
    stream->WriteBytes(bytes, length);
    EndPacket(s_Type, *stream);
    return !stream->HasOverflowed();
}

bool APacketLoadMap::Receive(ANetworkBitStream& stream, int sender, bool, int)
{
    if (sender != -1)
        return false;
    std::int32_t length = 0;
    if (!stream.ReadUInt16ToInt(length))
        return false;
    if (length > kMaxMapBytes)
        return RejectPacketValue(s_Type, "map length", length);
    const std::uint8_t* bytes = nullptr;
    if (!stream.ReadBytesInPlace(bytes, length))
        return false;
    if (!PacketEndFollows(stream, s_Type))
        return true; // the end check drops it
    // The map's bytes are consumed by now, so skipping them in mode 2 or without a client manager
    // still leaves the stream in step.
    if (g_PacketDispatchMode == 2 || !g_pClientWorldMapManager)
        return true;
    // A second stream of length bytes keeps the map's reader to its own part of the packet.
    ANetworkBitStream map(stream, const_cast<std::uint8_t*>(bytes), length, 0);
    // A bad map is logged but still answers true, since the packet around it was whole.
    if (!g_pClientWorldMapManager->DeserialiseMapArea(AMapAreaCoord{}, map))
        LogError("The received map area could not be read\n");
    return true;
}

// Carries no payload: Receive takes the area to be the one at the default coordinate, as the load
// packet does.
void APacketUnloadMap::Send(int player)
{
    ANetworkBitStream* stream = BeginPacketToClient(s_Type, player, true);
    EndPacket(s_Type, *stream);
}

bool APacketUnloadMap::Receive(ANetworkBitStream& stream, int sender, bool, int)
{
    if (sender != -1)
        return false;
    if (!PacketEndFollows(stream, s_Type))
        return true; // the end check drops it
    if (g_PacketDispatchMode != 2 && g_pClientWorldMapManager)
        g_pClientWorldMapManager->OnUnloadMap(AMapAreaCoord{});
    return true;
}
