/*
 * Checks how a network bit stream encodes vectors and quaternions and how it behaves at the end of
 * its buffer. A stream picks its encoding from the session flag when it is constructed: raw floats
 * for a local session, a compact form otherwise. The tests therefore set the flag first, build a
 * writer, and read the bytes back through a second stream that must use the same encoding.
 */
#include "Network/NetworkBitStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/Math/D3DXMath.h"

namespace
{

using Gimbrel::TVectorEncoding;

// Restores the session flag after each test.
class NetworkBitStreamTest : public ::testing::Test
{
protected:
    // A flag left set would give the streams of the next test the raw encoding.
    void TearDown() override { g_bLocalSession = false; }
};

std::vector<std::uint8_t> Written(ANetworkBitStream& stream)
{
    // The bytes are copied out because the stream only points into its caller's buffer, which is a
    // local array in the helper below.
    std::uint8_t* data = nullptr;
    std::int32_t size = 0;
    stream.GetWrittenData(data, size);
    return std::vector<std::uint8_t>(data, data + size);
}

std::vector<std::uint8_t> WriteQuaternion(bool local, const D3DXQUATERNION& q)
{
    // Must precede the stream's construction; setting it later would not change the encoding.
    g_bLocalSession = local;
    std::uint8_t buffer[32] = {};
    ANetworkBitStream stream;
    stream.SetBuffer(buffer, sizeof buffer, 1);
    EXPECT_TRUE(Gimbrel::WriteNetQuaternion(stream, q));
    return Written(stream);
}

} // namespace

TEST_F(NetworkBitStreamTest, HasTheBitStreamsClassRecordAndNeverGrows)
{
    ANetworkBitStream stream;
    EXPECT_EQ(stream.GetClassInfo(), Gimbrel::TBitStream::StaticClassInfo());
    EXPECT_FALSE(stream.GrowForWrite(8));
    EXPECT_FALSE(stream.FetchForRead(8));
}

TEST_F(NetworkBitStreamTest, VectorEncodings)
{
    struct Case
    {
        bool local;
        TVectorEncoding encoding;
        std::int32_t bytes;
        D3DXVECTOR3 expected;
        float tolerance;
    };
    const D3DXVECTOR3 value(2500.0f, -2500.0f, 1.0f);
    // The compact form limits each component to 2000 either way, so 2500 comes back as 2000. It
    // takes two bytes a component, and the tolerance is one step of that range, 4000 / 65535 or
    // about 0.061.
    const Case cases[] = {
        {false, TVectorEncoding::Compact, 6, D3DXVECTOR3(2000.0f, -2000.0f, 1.0f), 4000.0f / 65535.0f},
        {true, TVectorEncoding::Raw, 12, value, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.local ? "local" : "remote");
        g_bLocalSession = c.local;
        std::uint8_t buffer[32] = {};
        ANetworkBitStream writer;
        EXPECT_EQ(writer.GetVectorEncoding(), c.encoding);
        writer.SetBuffer(buffer, sizeof buffer, 1);
        ASSERT_TRUE(Gimbrel::WriteNetVector(writer, value));
        EXPECT_EQ(writer.GetWriteBytePosition(), c.bytes);

        ANetworkBitStream reader;
        // The reader gets exactly the bytes written, so that a second read finds nothing left.
        reader.SetBuffer(buffer, c.bytes, 0);
        D3DXVECTOR3 read;
        ASSERT_TRUE(Gimbrel::ReadNetVector(reader, read));
        EXPECT_EQ(reader.GetReadBytePosition(), c.bytes);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(read[i], c.expected[i], c.tolerance) << i;
        // Reading past the end fails.
        EXPECT_FALSE(Gimbrel::ReadNetVector(reader, read));
        EXPECT_TRUE(reader.HasOverflowed());
    }
}

TEST_F(NetworkBitStreamTest, QuaternionSignsMeetOnlyInTheCompactForm)
{
    // Both quaternions stand for the same rotation, which lets the compact form drop the sign.
    const D3DXQUATERNION identity(0, 0, 0, 1), negated(0, 0, 0, -1);
    const std::vector<std::uint8_t> compactA = WriteQuaternion(false, identity);
    const std::vector<std::uint8_t> compactB = WriteQuaternion(false, negated);
    EXPECT_EQ(compactA.size(), 6u);
    EXPECT_EQ(compactA, compactB);

    const std::vector<std::uint8_t> rawA = WriteQuaternion(true, identity);
    const std::vector<std::uint8_t> rawB = WriteQuaternion(true, negated);
    EXPECT_EQ(rawA.size(), 16u);
    EXPECT_NE(rawA, rawB);

    // Raw quaternions are taken as read, sign included.
    std::vector<std::uint8_t> bytes = rawB;
    // The last write left the session flag set, so this reader is raw without being told.
    ANetworkBitStream reader;
    reader.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    D3DXQUATERNION read;
    ASSERT_TRUE(Gimbrel::ReadNetQuaternion(reader, read));
    EXPECT_EQ(read, negated);
}

TEST_F(NetworkBitStreamTest, SubStreamsKeepTheirSourcesEncoding)
{
    const D3DXVECTOR3 value(12.5f, -3.25f, 1999.0f);
    for (const bool writtenLocal : {true, false})
    {
        SCOPED_TRACE(writtenLocal);
        g_bLocalSession = writtenLocal;
        std::uint8_t buffer[32] = {};
        ANetworkBitStream packet;
        packet.SetBuffer(buffer, sizeof buffer, 1);
        // The leading byte puts the vector at offset 1, where the sub-stream starts: 13 bytes in
        // all when raw, 7 when compact.
        packet.WriteUInt8(7);
        ASSERT_TRUE(Gimbrel::WriteNetVector(packet, value));
        const std::vector<std::uint8_t> bytes = Written(packet);

        // The session changes between writing and reading; the sub-stream
        // over the packet's bytes follows the packet, not the session.
        g_bLocalSession = !writtenLocal;
        ANetworkBitStream whole;
        std::vector<std::uint8_t> copy = bytes;
        whole.SetBuffer(copy.data(), std::int32_t(copy.size()), 0);
        // Built after the flag was flipped, this stream starts with the wrong encoding and has to
        // be given the packet's before the sub-stream copies it.
        whole.SetVectorEncoding(packet.GetVectorEncoding());
        ANetworkBitStream sub(whole, copy.data() + 1, std::int32_t(copy.size()) - 1, 0);
        EXPECT_EQ(sub.GetVectorEncoding(), packet.GetVectorEncoding());
        D3DXVECTOR3 read;
        ASSERT_TRUE(Gimbrel::ReadNetVector(sub, read));
        EXPECT_EQ(sub.GetReadBytePosition(), std::int32_t(copy.size()) - 1);
        EXPECT_NEAR(read.z, value.z, writtenLocal ? 0.0f : 4000.0f / 65535.0f);

        // A stream of the current session misreads the same bytes.
        ANetworkBitStream session;
        session.SetBuffer(copy.data() + 1, std::int32_t(copy.size()) - 1, 0);
        EXPECT_NE(session.GetVectorEncoding(), packet.GetVectorEncoding());
    }
}

TEST_F(NetworkBitStreamTest, EncodingSurvivesSetBufferAndReset)
{
    g_bLocalSession = true;
    ANetworkBitStream stream;
    g_bLocalSession = false;
    std::uint8_t buffer[16];
    stream.SetBuffer(buffer, sizeof buffer, 1);
    stream.Reset();
    EXPECT_EQ(stream.GetVectorEncoding(), TVectorEncoding::Raw);
}

TEST_F(NetworkBitStreamTest, AWriteThatDoesNotFitWritesNothing)
{
    std::uint8_t buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    ANetworkBitStream stream;
    // Only 7 of the 8 bytes are offered: the first integer takes 4, and the second needs 4 where 3
    // are left.
    stream.SetBuffer(buffer, 7, 1);
    ASSERT_TRUE(stream.WriteInt32(0x01020304));
    EXPECT_FALSE(stream.WriteInt32(0x05060708));
    EXPECT_TRUE(stream.HasOverflowed());
    EXPECT_EQ(stream.GetWriteBytePosition(), 4);
    EXPECT_EQ(buffer[4], 0xAA);
    EXPECT_EQ(buffer[6], 0xAA);
    // A smaller value still fits; the flag stays set.
    EXPECT_TRUE(stream.WriteUInt8(9));
    EXPECT_EQ(buffer[4], 9);
    EXPECT_TRUE(stream.HasOverflowed());

    // Five of the seven bytes are used by now, so two more fit and three do not.
    EXPECT_TRUE(stream.IsShortOfRoom(3));
    EXPECT_FALSE(stream.IsShortOfRoom(2));
}
