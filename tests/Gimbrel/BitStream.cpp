/*
 * Pins down the byte stream used for packets, demos and character files: exact layouts, round
 * trips, and behaviour when room or data runs out. A stream works on a buffer owned by the caller,
 * bound with SetBuffer, where mode 1 writes and mode 0 reads; binding again starts from the front.
 * Values carry no type information, so reads must repeat the order of the writes. A call that does
 * not fit fails without moving the position and sets an overflow flag that stays until the stream
 * is reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "Gimbrel/BitStream.h"
#include "Platform/Math/D3DXMath.h"

using Gimbrel::TBitStream;

namespace
{

using Bytes = std::vector<std::uint8_t>;

// Runs a writer over a fresh 64-byte buffer and returns the written bytes.
template <class Writer>
Bytes Written(Writer writer)
{
    std::uint8_t buffer[64] = {};
    TBitStream stream;
    stream.SetBuffer(buffer, sizeof buffer, 1);
    writer(stream);
    EXPECT_FALSE(stream.HasOverflowed());
    std::uint8_t* data = nullptr;
    // Starts at a value no write could produce, so a count left unset does not pass for an empty
    // result.
    std::int32_t count = -1;
    stream.GetWrittenData(data, count);
    // The stream hands back the caller's own buffer, not a copy.
    EXPECT_EQ(data, buffer);
    return Bytes(buffer, buffer + count);
}

} // namespace

// The byte layouts are a wire, demo and character-file format.
TEST(BitStream, GoldenBytes)
{
    // One value per row, written into a fresh buffer, so a failing row names itself and does not
    // disturb the next.
    struct Case
    {
        const char* what;
        Bytes expected;
        std::function<void(TBitStream&)> write;
    };
    // With a range of 2000 each component maps from -2000..2000 onto 0..65535: 0 lands on 32767.5
    // and rounds up to 0x8000, 2000 gives 0xFFFF and -2000 gives 0.
    const D3DXVECTOR3 vector(0.0f, 2000.0f, -2000.0f);
    // Integers keep their low bits and go out low byte first, so 0x1AB becomes AB. Ranged floats
    // are clamped, scaled and rounded: 0.5 * 255 = 127.5 gives 128, and in seven bits 63.5 gives
    // 64. NaN and an empty range give 0. A flag takes the top bit: 0x1234 with the flag is 0x9234,
    // stored as 34 92.
    const Case cases[] = {
        {"uint8", {0xAB}, [](TBitStream& s) { s.WriteUInt8(0x1AB); }},
        {"uint16", {0x34, 0x12}, [](TBitStream& s) { s.WriteUInt16(0xFF1234); }},
        {"int32", {0x04, 0x03, 0x02, 0x01}, [](TBitStream& s) { s.WriteInt32(0x01020304); }},
        {"int32 negative", {0xFE, 0xFF, 0xFF, 0xFF}, [](TBitStream& s) { s.WriteInt32(-2); }},
        {"float32", {0x00, 0x00, 0x80, 0x3F}, [](TBitStream& s) { s.WriteFloat32(1.0f); }},
        {"bytes", {1, 2, 3}, [](TBitStream& s) { const std::uint8_t b[] = {1, 2, 3}; s.WriteBytes(b, 3); }},
        {"float8 half rounds up", {128}, [](TBitStream& s) { s.WriteFloat8(0.5f, 0.0f, 1.0f); }},
        {"float16 below range", {0x00, 0x00}, [](TBitStream& s) { s.WriteFloat16(-5.0f, 0.0f, 10.0f); }},
        {"float16 above range", {0xFF, 0xFF}, [](TBitStream& s) { s.WriteFloat16(15.0f, 0.0f, 10.0f); }},
        {"float16 NaN", {0x00, 0x00}, [](TBitStream& s) { s.WriteFloat16(std::nanf(""), 0.0f, 10.0f); }},
        {"float16 empty range", {0x00, 0x00}, [](TBitStream& s) { s.WriteFloat16(3.0f, 3.0f, 3.0f); }},
        {"float7 with flag", {0xFF}, [](TBitStream& s) { s.WriteFloat7WithFlag(1.0f, 0.0f, 1.0f, true); }},
        {"float7 without flag", {0x40}, [](TBitStream& s) { s.WriteFloat7WithFlag(0.5f, 0.0f, 1.0f, false); }},
        {"uint15 with flag", {0x34, 0x92}, [](TBitStream& s) { s.WriteUInt15WithFlag(0x1234, true); }},
        {"vector", {0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00},
         [vector](TBitStream& s) { s.WriteVector(vector, 2000.0f); }},
        {"identity quaternion", {0x00, 0xC0, 0x00, 0xC0, 0x00, 0x40},
         [](TBitStream& s) { s.WriteQuaternion(D3DXQUATERNION(0, 0, 0, 1)); }},
        {"negated identity", {0x00, 0xC0, 0x00, 0xC0, 0x00, 0x40},
         [](TBitStream& s) { s.WriteQuaternion(D3DXQUATERNION(0, 0, 0, -1)); }},
        {"ties drop x", {0x40, 0x6D, 0x40, 0x6D, 0x40, 0x6D},
         [](TBitStream& s) { s.WriteQuaternion(D3DXQUATERNION(0.5f, 0.5f, 0.5f, 0.5f)); }},
    };
    // The quaternion rows hold three 15-bit components, with the top bits telling which one was
    // dropped. Zero maps to 16384, or 0x4000, and the first two words add the flag to give 0xC000
    // when w is dropped. With four equal components x goes, and 0.5 within plus or minus 0.7071
    // becomes 27968, or 0x6D40.
    for (const Case& c : cases)
        EXPECT_EQ(Written(c.write), c.expected) << c.what;
}

TEST(BitStream, ReadsBackWhatWasWritten)
{
    std::uint8_t buffer[64];
    TBitStream out;
    out.SetBuffer(buffer, sizeof buffer, 1);
    // The values chosen are mostly extremes, such as all bits set, so that a wrong sign extension
    // or a flag spilling into its value shows up on reading.
    out.WriteUInt8(0xFF);
    out.WriteUInt16(0xFFFF);
    out.WriteUInt16(0xFFFF);
    out.WriteFloat32(-2.5f);
    out.WriteFloat8(0.5f, 0.0f, 1.0f);
    out.WriteFloat16(-5.0f, 0.0f, 10.0f);
    out.WriteFloat16(15.0f, 0.0f, 10.0f);
    out.WriteFloat7WithFlag(1.0f, 0.0f, 1.0f, true);
    out.WriteUInt15WithFlag(0x7FFF, false);
    out.WriteQuaternion(D3DXQUATERNION(0, 0, 0, 1));
    std::uint8_t* data;
    std::int32_t size;
    out.GetWrittenData(data, size);
    ASSERT_FALSE(out.HasOverflowed());

    TBitStream in;
    // The written size, not the 64 bytes of the array, becomes the limit of the reader.
    in.SetBuffer(data, size, 0);
    std::int32_t i = 0;
    std::int16_t s = 0;
    // The start values differ from the expected ones, so a read that reports success without
    // storing anything is caught.
    float f = 0, lo = 1, hi = 0, f7 = 0;
    bool flag = false, flag15 = true;
    D3DXQUATERNION q(9, 9, 9, 9);
    EXPECT_TRUE(in.ReadUInt8ToInt(i));
    EXPECT_EQ(i, 255);
    EXPECT_TRUE(in.ReadInt16(s));
    // The same 16 set bits read as -1 here and as 65535 through the unsigned read below.
    EXPECT_EQ(s, -1);
    EXPECT_TRUE(in.ReadUInt16ToInt(i));
    EXPECT_EQ(i, 65535);
    EXPECT_TRUE(in.ReadFloat32(f));
    EXPECT_EQ(f, -2.5f);
    EXPECT_TRUE(in.ReadFloat8(f, 0.0f, 1.0f));
    // 0.5 was stored as 128, so it comes back as about 0.50196 and not as 0.5.
    EXPECT_FLOAT_EQ(f, 128.0f / 255.0f);
    EXPECT_TRUE(in.ReadFloat16(lo, 0.0f, 10.0f));
    EXPECT_TRUE(in.ReadFloat16(hi, 0.0f, 10.0f));
    // -5 and 15 were clamped while writing and return as the ends of the range.
    EXPECT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 10.0f);
    EXPECT_TRUE(in.ReadFloat7WithFlag(f7, 0.0f, 1.0f, flag));
    EXPECT_FLOAT_EQ(f7, 1.0f);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(in.ReadUInt15WithFlag(i, flag15));
    EXPECT_EQ(i, 0x7FFF);
    EXPECT_FALSE(flag15);
    EXPECT_TRUE(in.ReadQuaternion(q));
    // Zero lies between two of the 15-bit steps and comes back about 2e-5 off, hence the
    // tolerance.
    EXPECT_NEAR(q.x, 0.0f, 1e-4f);
    EXPECT_NEAR(q.y, 0.0f, 1e-4f);
    EXPECT_NEAR(q.z, 0.0f, 1e-4f);
    EXPECT_NEAR(q.w, 1.0f, 1e-4f);
    EXPECT_FALSE(in.HasOverflowed());
    EXPECT_FALSE(in.ReadUInt8ToInt(i)); // the data ends at the write position
    EXPECT_TRUE(in.HasOverflowed());
}

TEST(BitStream, QuaternionRoundTripUpToSign)
{
    // The fixed seed gives the same sequence on every run. Normalising four normal values spreads
    // the rotations evenly.
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    for (int n = 0; n < 1000; ++n)
    {
        D3DXQUATERNION q(normal(random), normal(random), normal(random), normal(random));
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q.x /= length, q.y /= length, q.z /= length, q.w /= length;
        // Exactly the size of one record, so a single extra byte written or read would fail.
        std::uint8_t buffer[6];
        TBitStream stream;
        stream.SetBuffer(buffer, 6, 1);
        ASSERT_TRUE(stream.WriteQuaternion(q));
        stream.SetBuffer(buffer, 6, 0);
        D3DXQUATERNION r;
        ASSERT_TRUE(stream.ReadQuaternion(r));
        const float dot = q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w;
        // The dropped component is rebuilt from the unit length, and q may return as -q. Both are
        // the same rotation, hence the absolute value.
        EXPECT_GT(std::fabs(dot), 0.9999f) << n;
    }
}

TEST(BitStream, QuaternionIndexSevenIsRefused)
{
    // All three top bits are set, which reads as index 7, while a quaternion has just components 0
    // to 3.
    std::uint8_t buffer[] = {0x00, 0x80, 0x00, 0x80, 0x00, 0x80};
    TBitStream stream;
    stream.SetBuffer(buffer, 6, 0);
    D3DXQUATERNION q(1, 2, 3, 4);
    EXPECT_FALSE(stream.ReadQuaternion(q));
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.y, 2.0f);
    EXPECT_EQ(q.z, 3.0f);
    EXPECT_EQ(q.w, 4.0f);
    EXPECT_FALSE(stream.HasOverflowed()); // a corrupt record, not missing data
}

TEST(BitStream, OverflowIsStickyButLaterCallsAreTried)
{
    std::uint8_t buffer[3] = {0xEE, 0xEE, 0xEE};
    TBitStream stream;
    stream.SetBuffer(buffer, 3, 1);
    EXPECT_TRUE(stream.WriteUInt16(0x0201));
    // Two of three bytes are used, so four more do not fit. The position stays at 2, and the
    // single byte written next still finds its place.
    EXPECT_FALSE(stream.WriteInt32(0x7777));
    EXPECT_TRUE(stream.HasOverflowed());
    EXPECT_EQ(buffer[2], 0xEE); // the failed write touched nothing
    EXPECT_TRUE(stream.WriteUInt8(3));
    EXPECT_TRUE(stream.HasOverflowed());
    std::uint8_t* data;
    std::int32_t size;
    stream.GetWrittenData(data, size);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{1, 2, 3}));

    // Clears the overflow and rewinds, but keeps the buffer and the write mode, so writing can go
    // on at once.
    stream.Reset();
    EXPECT_FALSE(stream.HasOverflowed());
    EXPECT_EQ(stream.GetFlags(), std::uint32_t(TBitStream::FLAG_WRITE));
    EXPECT_TRUE(stream.WriteUInt8(9));
    EXPECT_TRUE(stream.WriteUInt16(0x0B0A));
    stream.GetWrittenData(data, size);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(buffer[0], 9);
}

TEST(BitStream, ShortReadLeavesDestinationAndContinues)
{
    std::uint8_t buffer[2] = {0x01, 0x80};
    TBitStream stream;
    stream.SetBuffer(buffer, 2, 0);
    EXPECT_EQ(stream.GetFlags(), std::uint32_t(TBitStream::FLAG_READ));
    std::int32_t value = 42;
    EXPECT_FALSE(stream.ReadInt32(value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(stream.HasOverflowed());
    std::int16_t word = 0;
    // The failed four-byte read consumed nothing, so both bytes are still there: 01 80, low byte
    // first, is 0x8001.
    EXPECT_TRUE(stream.ReadInt16(word));
    EXPECT_EQ(word, std::int16_t(0x8001));
    std::uint8_t copy[2] = {7, 7};
    EXPECT_FALSE(stream.ReadBytes(copy, 1));
    EXPECT_EQ(copy[0], 7);
}

// Counts from packets or demos: the room check must not wrap, and a negative
// count fails without touching anything.
TEST(BitStream, HugeAndNegativeCountsFail)
{
    // The values aim at arithmetic in 32 bits: 1 << 28 times 8 bits is 2^31 and turns negative, 1
    // << 29 times 8 wraps to 0, and 0x7FFFFFFF overflows when a position of 1 is added.
    const std::int32_t counts[] = {-1, std::numeric_limits<std::int32_t>::min(), 1 << 28, 1 << 29,
                                   0x7FFFFFFF};
    for (std::int32_t count : counts)
    {
        std::uint8_t buffer[16] = {};
        std::uint8_t source[16] = {5};
        TBitStream out;
        out.SetBuffer(buffer, sizeof buffer, 1);
        // Moves the position off zero so that a sum of position and count is tested too.
        out.WriteUInt8(1);
        EXPECT_FALSE(out.WriteBytes(source, count)) << count;
        EXPECT_TRUE(out.HasOverflowed()) << count;
        EXPECT_EQ(out.GetWriteBytePosition(), 1) << count;
        EXPECT_EQ(buffer[1], 0) << count;

        TBitStream in;
        in.SetBuffer(buffer, sizeof buffer, 0);
        std::uint8_t destination[16] = {};
        const std::uint8_t* pointer = nullptr;
        EXPECT_FALSE(in.ReadBytes(destination, count)) << count;
        EXPECT_FALSE(in.ReadBytesInPlace(pointer, count)) << count;
        EXPECT_EQ(pointer, nullptr);
        EXPECT_TRUE(in.HasOverflowed()) << count;
        EXPECT_EQ(in.GetReadBytePosition(), 0) << count;
    }
}

TEST(BitStream, BufferHandling)
{
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    TBitStream stream;
    stream.SetBuffer(buffer, 4, 0);
    const std::uint8_t* inPlace = nullptr;
    // Gives a pointer into the bound buffer, so it is valid just as long as that memory.
    EXPECT_TRUE(stream.ReadBytesInPlace(inPlace, 3));
    EXPECT_EQ(inPlace, buffer);
    // An unknown mode sets neither flag.
    stream.SetBuffer(buffer, 4, 7);
    EXPECT_EQ(stream.GetFlags(), 0u);
    // The pointer returns to the caller and the stream is left without capacity, so the write
    // after it fails instead of touching the old memory.
    EXPECT_EQ(stream.DetachBuffer(), buffer);
    EXPECT_EQ(stream.GetCapacity(), 0);
    EXPECT_FALSE(stream.WriteUInt8(1));
}

TEST(BitStream, RegisteredWithFactory)
{
    // The lookup ignores case: the lower-case name finds the class, which still reports its own
    // spelling.
    Gimbrel::TClassInfo* info = Gimbrel::TObject::StaticClassInfo()->FindByName("tbitstream");
    ASSERT_EQ(info, TBitStream::StaticClassInfo());
    EXPECT_STREQ(info->GetName(), "TBitStream");
    ASSERT_NE(info->GetFactory(), nullptr);
    Gimbrel::TObject* object = info->GetFactory()(nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf<TBitStream>());
    EXPECT_EQ(static_cast<TBitStream*>(object)->GetCapacity(), 0);
    // The factory hands over ownership, and deletion goes through the base class.
    delete object;
}
