// Bit stream reads: the input is both the stream and the program. Each step
// reads an operation byte, then that read; quantised values must land in
// their range and in-place reads inside the data.
#include <cmath>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "Gimbrel/BitStream.h"
#include "Platform/Math/D3DXMath.h"

namespace
{

// The tolerance is a thousandth of the span on either side, for rounding in the quantised forms:
// with -50 to 200 it is 0.25, so -50.25 to 200.25 passes. NaN always fails.
bool InRange(float value, float min, float max)
{
    return !std::isnan(value) && value >= min - 1e-3f * (max - min) && value <= max + 1e-3f * (max - min);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A writable copy of exactly the input's size; its ends are the bounds that the in-place read
    // below is checked against.
    std::vector<std::uint8_t> buffer(data, data + size);
    Gimbrel::TBitStream stream;
    stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 0);
    const float min = -50.0f, max = 200.0f;
    // Ends when no operation byte can be read, and after 4096 steps at the latest.
    for (int step = 0; step < 4096; ++step)
    {
        std::uint8_t op = 0;
        if (!stream.ReadUInt8(op))
            break;
        std::uint8_t u8;
        std::int16_t i16;
        std::int32_t i32;
        float f;
        bool flag;
        D3DXVECTOR3 vector;
        D3DXQUATERNION quaternion;
        std::uint8_t bytes[64];
        const std::uint8_t* in = nullptr;
        // The remainder folds every byte onto a case, so 16 picks case 2 just as 2 does.
        switch (op % 14)
        {
        case 0: stream.ReadUInt8(u8); break;
        case 1: stream.ReadUInt8ToInt(i32); break;
        case 2: stream.ReadInt16(i16); break;
        case 3: stream.ReadUInt16ToInt(i32); break;
        case 4: stream.ReadInt32(i32); break;
        case 5: stream.ReadFloat32(f); break;
        // The same byte also gives the length: 20 reads 20 bytes and 76 reads 12. The remainder is
        // at most 63, so it fits the 64-byte array.
        case 6: stream.ReadBytes(bytes, op % 64); break;
        case 7:
            // A count from the data, as a packet would carry it.
            if (stream.ReadInt32(i32) && stream.ReadBytesInPlace(in, i32) &&
                (i32 < 0 || in < buffer.data() || in + i32 > buffer.data() + buffer.size()))
                Fuzz::Fail("in-place read outside the data");
            break;
        case 8:
            // The value is tested only when the read succeeds, since f starts each step
            // uninitialised.
            if (stream.ReadFloat8(f, min, max) && !InRange(f, min, max))
                Fuzz::Fail("8-bit float out of range");
            break;
        case 9:
            if (stream.ReadFloat16(f, min, max) && !InRange(f, min, max))
                Fuzz::Fail("16-bit float out of range");
            break;
        case 10:
            if (stream.ReadFloat7WithFlag(f, min, max, flag) && !InRange(f, min, max))
                Fuzz::Fail("7-bit float out of range");
            break;
        case 11: stream.ReadUInt15WithFlag(i32, flag); break;
        case 12: stream.ReadVector(vector, 100.0f); break;
        case 13: stream.ReadQuaternion(quaternion); break;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    return 0;
}
