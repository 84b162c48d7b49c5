// The stream that packets, ghost states, the map-area stream and control
// input are written into: a bit stream over a fixed buffer that never grows.
//
// A write past the capacity or a read past the written data fails and sets
// the failure flag. A new stream takes its vector encoding from
// g_bLocalSession (raw floats while both sides run in this process, compact
// otherwise). Every reader of a sub-range of another stream (ghost states,
// the map-area stream) and every scratch stream whose bytes are copied into
// a packet is made with the constructor that takes the other stream, so that
// it uses that stream's encoding whatever the session does meanwhile.
#pragma once

#include <cstdint>

#include "Gimbrel/BitStream.h"

// True while the server and the client side are linked in this process; set
// and cleared only by the network manager.
extern bool g_bLocalSession;

class ANetworkBitStream : public Gimbrel::TBitStream
{
public:
    ANetworkBitStream();
    // A stream over data with the vector encoding of encodingOf; mode as
    // SetBuffer (0 read, 1 write).
    ANetworkBitStream(const Gimbrel::TBitStream& encodingOf, void* data, std::int32_t size,
                      std::int32_t mode);
    ~ANetworkBitStream() override;

    bool GrowForWrite(std::int64_t bits) override;
    bool FetchForRead(std::int64_t bits) override;

    std::int64_t GetReadPositionBits() const { return std::int64_t(m_ReadByte) * 8 + m_ReadBit; }
    std::int64_t GetWritePositionBits() const
    {
        return std::int64_t(m_WriteByte) * 8 + m_WriteBit;
    }
    // True when fewer than bytes whole bytes are left for writing.
    bool IsShortOfRoom(std::int32_t bytes) const
    {
        return (std::int64_t(m_WriteByte) + bytes) * 8 + m_WriteBit > std::int64_t(m_Capacity) * 8;
    }
    bool IsEmpty() const { return m_WriteByte == 0 && m_WriteBit == 0; }
    // The whole byte at an aligned read position, not consumed; false when
    // none is there.
    bool PeekUInt8(std::uint8_t& value) const
    {
        if (!m_pData || m_ReadBit != 0 || GetReadPositionBits() + 8 > GetWritePositionBits())
            return false;
        value = m_pData[m_ReadByte];
        return true;
    }
};

// The encoding that the session flag selects.
Gimbrel::TVectorEncoding GetSessionVectorEncoding();
