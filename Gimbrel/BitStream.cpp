/*
 * Packs integers, floats, vectors and quaternions into a byte buffer and unpacks them again.
 * Writes ask Reserve and reads ask Consume for room; both go through HasRoom, which aligns the
 * position, checks the limit and raises the overflow flag, after which the caller moves the bytes
 * and advances the position. Ranged floats are turned into integers by Quantise and back by
 * Dequantise, and vectors and quaternions are built from those. SetBuffer must come before any
 * transfer, and a reader must repeat the writer's calls in the same order with the same ranges.
 */
#include "Gimbrel/BitStream.h"

#include <cmath>
#include <cstring>

#include "Platform/Math/D3DXMath.h"

namespace Gimbrel
{

namespace
{

// 1/sqrt(2): the largest value the three kept quaternion components can hold.
const float s_QuaternionLimit = 1.0f / 1.4142135f;

// Reciprocals of the step counts the writers pass to Quantise. A reader must use the one that
// matches its writer, or values come back scaled wrongly.
const float kStep255 = 1.0f / 255.0f;
const float kStep65535 = 1.0f / 65535.0f;
const float kStep127 = 1.0f / 127.0f;
const float kStep32767 = 1.0f / 32767.0f;

} // namespace

GIMBREL_REGISTER_CREATABLE(TBitStream, TObject)

TBitStream::TBitStream()
    : m_Flags(0), m_pData(nullptr), m_Capacity(0), m_WriteByte(0), m_WriteBit(0), m_ReadByte(0),
      m_ReadBit(0)
{
}

TBitStream::~TBitStream() = default;

// An override that returns true must already have made the room: HasRoom does not check again, and
// the caller then writes through m_pData at once.
bool TBitStream::GrowForWrite(std::int64_t)
{
    return false;
}

bool TBitStream::FetchForRead(std::int64_t)
{
    return false;
}

void TBitStream::SetBuffer(void* data, std::int32_t size, std::int32_t mode)
{
    m_pData = static_cast<std::uint8_t*>(data);
    m_Capacity = size;
    m_WriteByte = m_WriteBit = m_ReadByte = m_ReadBit = 0;
    m_Flags = 0;
    if (mode == 0)
    {
        m_Flags = FLAG_READ;
        // The written end is the limit for reads, so a buffer to be read counts as fully written.
        m_WriteByte = size;
    }
    else if (mode == 1)
        m_Flags = FLAG_WRITE;
}

// Keeps the buffer, its capacity and the mode flags. The written end returns to 0 as well, so a
// stream set up for reading needs SetBuffer again before it has data to read.
void TBitStream::Reset()
{
    m_WriteByte = m_WriteBit = m_ReadByte = m_ReadBit = 0;
    m_Flags &= ~FLAG_OVERFLOW;
}

void TBitStream::GetWrittenData(std::uint8_t*& data, std::int32_t& byteCount)
{
    // A started byte counts as a whole one, and the write position moves past it for good.
    if (m_WriteBit > 0)
    {
        ++m_WriteByte;
        m_WriteBit = 0;
    }
    data = m_pData;
    byteCount = m_WriteByte;
}

// The positions are kept although the buffer is gone, so call SetBuffer before using the stream
// again.
std::uint8_t* TBitStream::DetachBuffer()
{
    std::uint8_t* data = m_pData;
    m_pData = nullptr;
    m_Capacity = 0;
    return data;
}

// Finishes a started byte at the given position and checks that bits more
// fit below the limit (in bits), in 64 bits so that large counts cannot wrap.
// A negative count always fails.
bool TBitStream::HasRoom(std::int32_t& byte, std::int32_t& bit, std::int64_t bits,
                         std::int64_t limit, bool write)
{
    // byte and bit are the stream's own position, so this alignment stays in place even when the
    // check below fails.
    if (bit > 0)
    {
        ++byte;
        bit = 0;
    }
    bool ok = bits >= 0;
    if (ok)
    {
        // With byte 10, 16 bits wanted and a limit of 80, the end is 96 and the hook is asked for
        // the missing 16 bits.
        const std::int64_t end = std::int64_t(byte) * 8 + bits;
        if (end > limit)
            ok = write ? GrowForWrite(end - limit) : FetchForRead(end - limit);
    }
    // The flag stays up until Reset or SetBuffer, so one test after a whole record finds a failure
    // in any of its fields.
    if (!ok)
        m_Flags |= FLAG_OVERFLOW;
    return ok;
}

bool TBitStream::Reserve(std::int64_t bits)
{
    return HasRoom(m_WriteByte, m_WriteBit, bits, std::int64_t(m_Capacity) * 8, true);
}

// Reads are limited by what has been written, not by the capacity, so unwritten bytes of the
// buffer are not taken for data.
bool TBitStream::Consume(std::int64_t bits)
{
    return HasRoom(m_ReadByte, m_ReadBit, bits, std::int64_t(m_WriteByte) * 8 + m_WriteBit, false);
}

bool TBitStream::WriteUInt8(std::uint32_t value)
{
    if (!Reserve(8))
        return false;
    m_pData[m_WriteByte++] = std::uint8_t(value);
    return true;
}

bool TBitStream::WriteUInt16(std::uint32_t value)
{
    if (!Reserve(16))
        return false;
    // Low byte first whatever the machine's own order: 0x1234 is stored as 34 12. Bits above the
    // low 16 are dropped.
    m_pData[m_WriteByte] = std::uint8_t(value);
    m_pData[m_WriteByte + 1] = std::uint8_t(value >> 8);
    m_WriteByte += 2;
    return true;
}

bool TBitStream::WriteInt32(std::int32_t value)
{
    if (!Reserve(32))
        return false;
    const std::uint32_t bits = std::uint32_t(value);
    for (int i = 0; i < 4; ++i)
        m_pData[m_WriteByte + i] = std::uint8_t(bits >> (8 * i));
    m_WriteByte += 4;
    return true;
}

bool TBitStream::WriteFloat32(float value)
{
    std::int32_t bits;
    // Copying the bit pattern carries NaN and negative zero through unchanged.
    std::memcpy(&bits, &value, sizeof bits);
    return WriteInt32(bits);
}

bool TBitStream::WriteBytes(const void* source, std::int32_t count)
{
    // The count is widened before the multiplication: 300000000 bytes are 2400000000 bits, too
    // many for 32 bits. A negative count is refused by HasRoom.
    if (!Reserve(std::int64_t(count) * 8))
        return false;
    if (count > 0)
        std::memcpy(m_pData + m_WriteByte, source, std::size_t(count));
    m_WriteByte += count;
    return true;
}

bool TBitStream::ReadUInt8(std::uint8_t& value)
{
    if (!Consume(8))
        return false;
    value = m_pData[m_ReadByte++];
    return true;
}

bool TBitStream::ReadUInt8ToInt(std::int32_t& value)
{
    std::uint8_t byte;
    if (!ReadUInt8(byte))
        return false;
    value = byte;
    return true;
}

bool TBitStream::ReadInt16(std::int16_t& value)
{
    std::int32_t word;
    if (!ReadUInt16ToInt(word))
        return false;
    // Going through the unsigned type restores the sign: the word 65535 becomes -1.
    value = std::int16_t(std::uint16_t(word));
    return true;
}

bool TBitStream::ReadUInt16ToInt(std::int32_t& value)
{
    if (!Consume(16))
        return false;
    value = std::int32_t(m_pData[m_ReadByte]) | (std::int32_t(m_pData[m_ReadByte + 1]) << 8);
    m_ReadByte += 2;
    return true;
}

bool TBitStream::ReadInt32(std::int32_t& value)
{
    if (!Consume(32))
        return false;
    // Assembled unsigned, so that the top byte can be shifted into bit 31 without touching a sign.
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t(m_pData[m_ReadByte + i]) << (8 * i);
    m_ReadByte += 4;
    value = std::int32_t(bits);
    return true;
}

bool TBitStream::ReadFloat32(float& value)
{
    std::int32_t bits;
    if (!ReadInt32(bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool TBitStream::ReadBytes(void* destination, std::int32_t count)
{
    if (!Consume(std::int64_t(count) * 8))
        return false;
    if (count > 0)
        std::memcpy(destination, m_pData + m_ReadByte, std::size_t(count));
    m_ReadByte += count;
    return true;
}

// Hands out a pointer into the stream's buffer instead of a copy; it is good for as long as the
// caller keeps that buffer alive and unchanged.
bool TBitStream::ReadBytesInPlace(const std::uint8_t*& pointer, std::int32_t count)
{
    if (!Consume(std::int64_t(count) * 8))
        return false;
    pointer = m_pData + m_ReadByte;
    m_ReadByte += count;
    return true;
}

// Maps min to 0 and max to steps, clamping what lies outside. For 0 in [-2000, 2000] with 65535
// steps, t is 0.5 and x is 32767.5, giving 32768; Dequantise returns about 0.03, so zero does not
// survive exactly. One step there is about 0.06.
std::uint32_t TBitStream::Quantise(float value, float min, float max, std::uint32_t steps)
{
    float t = (value - min) / (max - min);
    // Written so that a NaN (a NaN value, or an empty range) becomes 0.
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    const float x = t * float(steps);
    // Halves round up: x + 0.5 is exact in double precision, and for a
    // non-negative value truncation is the floor.
    return std::uint32_t(double(x) + 0.5);
}

float TBitStream::Dequantise(std::uint32_t q, float min, float max, float stepFactor)
{
    return min + (float(q) * stepFactor) * (max - min);
}

bool TBitStream::WriteFloat8(float value, float min, float max)
{
    return WriteUInt8(Quantise(value, min, max, 255));
}

bool TBitStream::ReadFloat8(float& value, float min, float max)
{
    std::int32_t q;
    if (!ReadUInt8ToInt(q))
        return false;
    value = Dequantise(std::uint32_t(q), min, max, kStep255);
    return true;
}

bool TBitStream::WriteFloat16(float value, float min, float max)
{
    return WriteUInt16(Quantise(value, min, max, 65535));
}

bool TBitStream::ReadFloat16(float& value, float min, float max)
{
    std::int32_t q;
    if (!ReadUInt16ToInt(q))
        return false;
    value = Dequantise(std::uint32_t(q), min, max, kStep65535);
    return true;
}

bool TBitStream::WriteFloat7WithFlag(float value, float min, float max, bool flag)
{
    // 127 steps fill bits 0 to 6 at most, which leaves bit 7 free for the flag.
    return WriteUInt8(Quantise(value, min, max, 127) | (flag ? 0x80u : 0u));
}

bool TBitStream::ReadFloat7WithFlag(float& value, float min, float max, bool& flag)
{
    std::int32_t byte;
    if (!ReadUInt8ToInt(byte))
        return false;
    value = Dequantise(std::uint32_t(byte) & 0x7F, min, max, kStep127);
    flag = (byte & 0x80) != 0;
    return true;
}

bool TBitStream::WriteFloat15WithFlag(float value, float min, float max, bool flag)
{
    // The same split in 16 bits: 32767 steps stay below bit 15, where the flag goes.
    return WriteUInt16(Quantise(value, min, max, 32767) | (flag ? 0x8000u : 0u));
}

bool TBitStream::WriteUInt15WithFlag(std::uint32_t value, bool flag)
{
    return WriteUInt16((value & 0x7FFF) | (flag ? 0x8000u : 0u));
}

bool TBitStream::ReadUInt15WithFlag(std::int32_t& value, bool& flag)
{
    std::int32_t word;
    if (!ReadUInt16ToInt(word))
        return false;
    value = word & 0x7FFF;
    flag = (word & 0x8000) != 0;
    return true;
}

bool TBitStream::WriteVector(const D3DXVECTOR3& vector, float range)
{
    // The results are stored before they are combined, so a failure in x does not skip y and z.
    const bool x = WriteFloat16(vector.x, -range, range);
    const bool y = WriteFloat16(vector.y, -range, range);
    const bool z = WriteFloat16(vector.z, -range, range);
    return x && y && z;
}

bool TBitStream::ReadVector(D3DXVECTOR3& vector, float range)
{
    const bool x = ReadFloat16(vector.x, -range, range);
    const bool y = ReadFloat16(vector.y, -range, range);
    const bool z = ReadFloat16(vector.z, -range, range);
    return x && y && z;
}

bool TBitStream::WriteQuaternion(const D3DXQUATERNION& quaternion)
{
    float c[4] = {quaternion.x, quaternion.y, quaternion.z, quaternion.w};
    // The largest magnitude is dropped, the first one on a tie. In a unit quaternion the others
    // then stay within 1/sqrt(2), the range they are quantised over.
    int dropped = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(c[i]) > std::fabs(c[dropped]))
            dropped = i;
    // q and -q are the same rotation. Making the dropped component non-negative lets the reader
    // take the positive root without storing a sign.
    if (c[dropped] < 0.0f)
        for (float& v : c)
            v = -v;

    bool ok = true;
    int written = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (i == dropped)
            continue;
        // The dropped index travels in the flag bits, lowest bit in the first word. The identity
        // (0, 0, 0, 1) drops index 3, so the flags are 1, 1, 0 and the words 0xC000, 0xC000,
        // 0x4000.
        const bool flag = ((dropped >> written) & 1) != 0;
        if (!WriteFloat15WithFlag(c[i], -s_QuaternionLimit, s_QuaternionLimit, flag))
            ok = false;
        ++written;
    }
    return ok;
}

bool TBitStream::ReadQuaternion(D3DXQUATERNION& quaternion)
{
    bool ok = true;
    float values[3];
    float sum = 0.0f;
    int index = 0;
    for (int i = 0; i < 3; ++i)
    {
        std::int32_t word = 0;
        if (!ReadUInt16ToInt(word))
            ok = false;
        values[i] = Dequantise(std::uint32_t(word) & 0x7FFF, -s_QuaternionLimit, s_QuaternionLimit,
                               kStep32767);
        sum += values[i] * values[i];
        if (word & 0x8000)
            index |= 1 << i;
    }
    // An index has two bits, so the writer leaves the third flag clear; a set one means a damaged
    // record. The quaternion is left untouched and the overflow flag is not raised, so callers
    // must look at the result.
    if (index > 3)
        return false;

    float c[4];
    int next = 0;
    for (int i = 0; i < 4; ++i)
        if (i != index)
            c[i] = values[next++];
    // Quantising can push the sum slightly above 1, and the root of a negative number would be
    // NaN.
    c[index] = std::sqrt(1.0f - std::fmin(sum, 1.0f));
    quaternion.x = c[0];
    quaternion.y = c[1];
    quaternion.z = c[2];
    quaternion.w = c[3];
    return ok;
}

bool WriteNetVector(TBitStream& stream, const D3DXVECTOR3& vector)
{
    if (stream.GetVectorEncoding() == TVectorEncoding::Compact)
        return stream.WriteVector(vector, kNetVectorRange);
    // ok &= makes the later calls run even after one has failed, unlike &&.
    bool ok = stream.WriteFloat32(vector.x);
    ok &= stream.WriteFloat32(vector.y);
    ok &= stream.WriteFloat32(vector.z);
    return ok;
}

bool WriteNetQuaternion(TBitStream& stream, const D3DXQUATERNION& quaternion)
{
    if (stream.GetVectorEncoding() == TVectorEncoding::Compact)
        return stream.WriteQuaternion(quaternion);
    bool ok = stream.WriteFloat32(quaternion.x);
    ok &= stream.WriteFloat32(quaternion.y);
    ok &= stream.WriteFloat32(quaternion.z);
    ok &= stream.WriteFloat32(quaternion.w);
    return ok;
}

bool ReadNetVector(TBitStream& stream, D3DXVECTOR3& vector)
{
    if (stream.GetVectorEncoding() == TVectorEncoding::Compact)
        return stream.ReadVector(vector, kNetVectorRange);
    bool ok = stream.ReadFloat32(vector.x);
    ok &= stream.ReadFloat32(vector.y);
    ok &= stream.ReadFloat32(vector.z);
    return ok;
}

bool ReadNetQuaternion(TBitStream& stream, D3DXQUATERNION& quaternion)
{
    if (stream.GetVectorEncoding() == TVectorEncoding::Compact)
        return stream.ReadQuaternion(quaternion);
    bool ok = stream.ReadFloat32(quaternion.x);
    ok &= stream.ReadFloat32(quaternion.y);
    ok &= stream.ReadFloat32(quaternion.z);
    ok &= stream.ReadFloat32(quaternion.w);
    return ok;
}

} // namespace Gimbrel
