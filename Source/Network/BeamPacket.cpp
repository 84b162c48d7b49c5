// The beam packet: a beam for one player's client to draw.
#include "Gimbrel/Log.h"
#include "Network/NetworkBitStream.h"
#include "Network/Packets.h"
#include "Unit/BeamEffect.h"
#include "World/WorldMapManager.h"

// Writes the fields in exactly the order Receive reads them, so a change to one must be made in
// both. The kind and the three area coordinates travel as one byte each.
void APacketBeam::Send(int slot, int kind, const AMapAreaCoord& coord, const D3DXVECTOR3& start,
                       const D3DXVECTOR3& end)
{
    ANetworkBitStream* stream = BeginPacketToClient(s_Type, slot, true);
    stream->WriteUInt8(std::uint32_t(kind));
    stream->WriteUInt8(coord.x);
    stream->WriteUInt8(coord.y);
    stream->WriteUInt8(coord.z);
    Gimbrel::WriteNetVector(*stream, start);
    Gimbrel::WriteNetVector(*stream, end);
    EndPacket(s_Type, *stream);
}

bool APacketBeam::Receive(ANetworkBitStream& stream, int sender, bool, int)
{
    // Only sender -1 may deliver a beam; the rest are refused before anything is read.
    if (sender != -1)
        return false;
    std::uint8_t kind = 0;
    AMapAreaCoord coord;
    D3DXVECTOR3 start(0.0f, 0.0f, 0.0f), end(0.0f, 0.0f, 0.0f);
    stream.ReadUInt8(kind);
    stream.ReadUInt8(coord.x);
    stream.ReadUInt8(coord.y);
    stream.ReadUInt8(coord.z);
    Gimbrel::ReadNetVector(stream, start);
    Gimbrel::ReadNetVector(stream, end);
    // One test after the last read covers the whole packet, so values from a short packet are
    // never used.
    if (stream.HasOverflowed())
        return false;
    if (!PacketEndFollows(stream, s_Type))
        return true; // the end check drops it
    // The client may have no world map or no area at this place. The packet itself was well
    // formed, so the beam is skipped with a warning and the result is still true.
    AMapArea* area = g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapAreaAt(coord) : nullptr;
    if (area)
        CreateBeamEffect(kind, area, start, end);
    else
        LogWarning("Ignoring beam, invalid map area (%i,%i,%i)", coord.x, coord.y, coord.z);
    return true;
}
