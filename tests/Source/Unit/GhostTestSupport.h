// A server side with player slots whose outgoing streams tests read back,
// and a reader of the ghost packets in them.
#pragma once

#include <cstdint>
#include <vector>

#include "Network/NetworkBitStream.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Network/NetworkPacketBuffers.h"
#include "Network/Packets.h"

namespace UnitTest
{

// One ghost packet as a client would receive it.
struct AGhostPacket
{
    int m_Type = -1;
    bool m_bFlag = false;
    std::uint32_t m_Id = 0;
    int m_TypeIndex = -1;
    int m_PlayerRef = -1;
    std::vector<std::uint8_t> m_State;
};

// A network manager with a server side and count joined players; the
// streams of each slot are read back instead of sent.
class ServerPlayers
{
public:
    explicit ServerPlayers(int count)
    {
        m_Network.StartServerSide();
        for (int i = 0; i < count; ++i)
            m_Network.OnPlayerEvent(true, i, i + 1, std::uint32_t(100 + i));
        for (int i = 0; i < count; ++i)
            Take(i);
    }
    ~ServerPlayers() { m_Network.StopServer(); }
    ServerPlayers(const ServerPlayers&) = delete;
    ServerPlayers& operator=(const ServerPlayers&) = delete;

    ANetworkManager& Network() { return m_Network; }

    // The bytes written to the slot's guaranteed stream, then its
    // unguaranteed one; both emptied.
    std::vector<std::uint8_t> TakeBytes(int slot, bool guaranteed)
    {
        ANetworkBitStream* stream = g_pPacketBuffers->GetClientStream(slot, guaranteed, 0);
        std::vector<std::uint8_t> bytes;
        if (!stream)
            return bytes;
        std::uint8_t* data = nullptr;
        std::int32_t count = 0;
        stream->GetWrittenData(data, count);
        bytes.assign(data, data + count);
        stream->Reset();
        return bytes;
    }

    // The ghost packets of both streams of a slot (guaranteed first).
    std::vector<AGhostPacket> Take(int slot)
    {
        std::vector<AGhostPacket> packets;
        for (bool guaranteed : {true, false})
        {
            std::vector<std::uint8_t> bytes = TakeBytes(slot, guaranteed);
            Parse(bytes, packets);
        }
        return packets;
    }

    static void Parse(std::vector<std::uint8_t>& bytes, std::vector<AGhostPacket>& packets)
    {
        ANetworkBitStream stream;
        stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
        while (stream.GetReadPositionBits() < stream.GetWritePositionBits())
        {
            std::uint8_t typeByte = 0;
            stream.ReadUInt8(typeByte);
            AGhostPacket packet;
            packet.m_Type = typeByte & kPacketTypeMask;
            packet.m_bFlag = (typeByte & kPacketFlagBit) != 0;
            std::int32_t value = 0;
            stream.ReadInt32(value);
            packet.m_Id = std::uint32_t(value);
            if (packet.m_Type == APacketCreateGhost::s_Type)
            {
                stream.ReadUInt16ToInt(packet.m_TypeIndex);
                if (packet.m_Id & 0x80000000u)
                {
                    stream.ReadUInt8ToInt(packet.m_PlayerRef);
                    if (packet.m_PlayerRef == 255)
                        stream.ReadInt32(value);
                }
            }
            if (packet.m_Type != APacketDestroyGhost::s_Type)
            {
                std::int32_t length = 0;
                stream.ReadUInt8ToInt(length);
                packet.m_State.resize(std::size_t(length));
                stream.ReadBytes(packet.m_State.data(), length);
            }
            std::uint8_t end = 0;
            stream.ReadUInt8(end);
            if (stream.HasOverflowed() || end != packet.m_Type)
            {
                packet.m_Type = -1;
                packets.push_back(packet);
                break;
            }
            packets.push_back(packet);
        }
        stream.DetachBuffer();
    }

private:
    ANetworkManager m_Network;
};

} // namespace UnitTest
