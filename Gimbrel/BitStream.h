// Serialisation stream over a caller-owned buffer.
//
// Values are byte aligned and little-endian. Running out of room (writing)
// or data (reading) sets the sticky overflow flag and fails that call; later
// calls are still attempted, so callers test the flag once per record.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"

struct D3DXVECTOR3;
struct D3DXQUATERNION;

namespace Gimbrel
{

// How the network vector and quaternion functions below write a stream's
// values: quantised, or as raw single-precision floats.
enum class TVectorEncoding : std::uint8_t
{
    Compact,
    Raw,
};

class TBitStream : public TObject
{
    GIMBREL_CLASS(TBitStream)

public:
    enum : std::uint32_t
    {
        FLAG_READ = 1,
        FLAG_WRITE = 2,
        FLAG_OVERFLOW = 4,
    };

    TBitStream();
    ~TBitStream() override;

    // Asked for the missing bits when a write does not fit, or when a read
    // would pass the written end. The base cannot help and returns false.
    virtual bool GrowForWrite(std::int64_t bits);
    virtual bool FetchForRead(std::int64_t bits);

    // Mode 0: read the whole buffer; mode 1: write into it; else neither.
    void SetBuffer(void* data, std::int32_t size, std::int32_t mode);
    void Reset();
    void GetWrittenData(std::uint8_t*& data, std::int32_t& byteCount);
    std::uint8_t* DetachBuffer();

    std::uint32_t GetFlags() const { return m_Flags; }
    bool HasOverflowed() const { return (m_Flags & FLAG_OVERFLOW) != 0; }
    // Sets the overflow flag: a record read as invalid fails the stream.
    void MarkFailed() { m_Flags |= FLAG_OVERFLOW; }
    std::int32_t GetCapacity() const { return m_Capacity; }
    std::int32_t GetWriteBytePosition() const { return m_WriteByte; }
    std::int32_t GetReadBytePosition() const { return m_ReadByte; }

    // Compact unless set; SetBuffer and Reset keep it.
    TVectorEncoding GetVectorEncoding() const { return m_VectorEncoding; }
    void SetVectorEncoding(TVectorEncoding encoding) { m_VectorEncoding = encoding; }

    bool WriteUInt8(std::uint32_t value);
    bool WriteUInt16(std::uint32_t value);
    bool WriteInt32(std::int32_t value);
    bool WriteFloat32(float value);
    bool WriteBytes(const void* source, std::int32_t count);

    bool ReadUInt8(std::uint8_t& value);
    bool ReadUInt8ToInt(std::int32_t& value);
    bool ReadInt16(std::int16_t& value);
    bool ReadUInt16ToInt(std::int32_t& value);
    bool ReadInt32(std::int32_t& value);
    // The four bytes of WriteFloat32, as ReadInt32 reads them.
    bool ReadFloat32(float& value);
    bool ReadBytes(void* destination, std::int32_t count);
    bool ReadBytesInPlace(const std::uint8_t*& pointer, std::int32_t count);

    // Quantised floats over [min, max].
    bool WriteFloat8(float value, float min, float max);
    bool ReadFloat8(float& value, float min, float max);
    bool WriteFloat16(float value, float min, float max);
    bool ReadFloat16(float& value, float min, float max);
    bool WriteFloat7WithFlag(float value, float min, float max, bool flag);
    bool ReadFloat7WithFlag(float& value, float min, float max, bool& flag);
    bool WriteFloat15WithFlag(float value, float min, float max, bool flag);
    bool WriteUInt15WithFlag(std::uint32_t value, bool flag);
    bool ReadUInt15WithFlag(std::int32_t& value, bool& flag);

    // Three Float16 values over [-range, range].
    bool WriteVector(const D3DXVECTOR3& vector, float range);
    bool ReadVector(D3DXVECTOR3& vector, float range);
    // A unit quaternion in 48 bits: the largest component is dropped and
    // rebuilt on reading.
    bool WriteQuaternion(const D3DXQUATERNION& quaternion);
    bool ReadQuaternion(D3DXQUATERNION& quaternion);

    // The quantisation step Q(v, min, max, steps) and its inverse.
    static std::uint32_t Quantise(float value, float min, float max, std::uint32_t steps);
    static float Dequantise(std::uint32_t q, float min, float max, float stepFactor);

protected:
    bool Reserve(std::int64_t bits);
    bool Consume(std::int64_t bits);
    bool HasRoom(std::int32_t& byte, std::int32_t& bit, std::int64_t bits, std::int64_t limit,
                 bool write);

    std::uint32_t m_Flags;
    std::uint8_t* m_pData;
    std::int32_t m_Capacity;
    std::int32_t m_WriteByte;
    std::int32_t m_WriteBit;
    std::int32_t m_ReadByte;
    std::int32_t m_ReadBit;
    TVectorEncoding m_VectorEncoding = TVectorEncoding::Compact;
};

// Positions and rotations in the stream's vector encoding. Compact: the
// quantised vector over [-2000, 2000] (6 bytes) and the 48-bit quaternion;
// raw: three or four floats (x, y, z, w). True when every write or read
// succeeded. A stream must be read with the encoding it was written with.
constexpr float kNetVectorRange = 2000.0f;
bool WriteNetVector(TBitStream& stream, const D3DXVECTOR3& vector);
bool WriteNetQuaternion(TBitStream& stream, const D3DXQUATERNION& quaternion);
bool ReadNetVector(TBitStream& stream, D3DXVECTOR3& vector);
bool ReadNetQuaternion(TBitStream& stream, D3DXQUATERNION& quaternion);

} // namespace Gimbrel
