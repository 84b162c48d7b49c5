/*
 * Tests demo recording and playback at two levels: a recorder fed hand-built files through bare
 * packet buffers, and a network manager that records and replays sessions. A test packet carries a
 * numbered value and a vector; its receive handler appends what it reads to s_Seen, which the
 * tests compare with what was written. Byte helpers build demo files from length-prefixed records
 * and marker bytes, and split recorded files back into items. The fixtures first change to a test
 * folder, because demo names resolve to relative paths under "demos/". s_Seen is global, so it is
 * cleared before a playback is measured.
 */
#include "Network/NetworkRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DiskFaults.h"
#include "Gimbrel/FileUtil.h"
#include "LogCapture.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Network/Packets.h"
#include "Network/ServerNetworkInterface.h"
#include "PacketBuffersSupport.h"
#include "Platform/Math/D3DXMath.h"
#include "Platform/System/FileSystem.h"
#include "Root/EventHook.h"
#include "Support/TestFolder.h"

namespace
{

using Bytes = std::vector<std::uint8_t>;
using QuillTest::LogCapture;

// A test type: int32 value, net vector, uint16 padding length and padding.
class APacketTestDemo : public ANetworkPacket
{
    GIMBREL_CLASS(APacketTestDemo)
};
GIMBREL_REGISTER_CLASS(APacketTestDemo, ANetworkPacket)

struct Seen
{
    std::int32_t value;
    int sender;
    // g_PacketDispatchMode at the moment of receipt: 1 for plain demo playback, 2 when the
    // recorder skips map packets.
    int mode;
    D3DXVECTOR3 vector;
};
// Kept in order of dispatch, so the positions also prove the order of the packets.
std::vector<Seen> s_Seen;
// Stays -1 until the initializer of s_Registered below has run.
int s_TestType = -1;

// Reads the fields in the order WriteTestPacket puts them. The entry is added only after the
// padding has been read as well, so a packet cut short anywhere returns false and leaves nothing
// in s_Seen.
bool ReceiveTestDemo(ANetworkBitStream& stream, int sender, bool, int)
{
    Seen seen{0, sender, g_PacketDispatchMode, {}};
    std::int32_t pad = 0;
    if (!stream.ReadInt32(seen.value) || !Gimbrel::ReadNetVector(stream, seen.vector) ||
        !stream.ReadUInt16ToInt(pad))
        return false;
    // The padding has to be consumed, or the stream would still stand inside this packet when the
    // next one is looked for.
    for (int i = 0; i < pad; ++i)
    {
        std::uint8_t byte = 0;
        if (!stream.ReadUInt8(byte))
            return false;
    }
    s_Seen.push_back(seen);
    return true;
}

// Registers the type during static initialization, before the test bodies run. The comma
// expression drops the assigned id and yields true; the constant exists for its side effect on
// s_TestType.
const bool s_Registered =
    (s_TestType = RegisterPacketType(APacketTestDemo::StaticClassInfo(), &ReceiveTestDemo), true);

const D3DXVECTOR3 kVector(1.2345678f, -765.4321f, 0.001f);

// Writes the body and ends the packet. The type byte must already be in the stream: SendTest gets
// it from BeginPacketToClient, PacketBytes writes it by hand.
void WriteTestPacket(ANetworkBitStream& stream, std::int32_t value, int pad)
{
    stream.WriteInt32(value);
    Gimbrel::WriteNetVector(stream, kVector);
    stream.WriteUInt16(std::uint32_t(pad));
    for (int i = 0; i < pad; ++i)
        stream.WriteUInt8(0xAB);
    EndPacket(s_TestType, stream);
}

// One test packet as the server sends it, padded to exactly size bytes when
// size is given.
Bytes PacketBytes(std::int32_t value, Gimbrel::TVectorEncoding encoding, int size = 0)
{
    // Both passes below write into this one buffer from its start, so the second replaces the
    // first.
    Bytes buffer(ANetworkPacketBuffers::kStreamBytes + 16);
    auto write = [&](int pad) {
        ANetworkBitStream stream;
        stream.SetVectorEncoding(encoding);
        stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 1);
        stream.WriteUInt8(std::uint32_t(s_TestType) | kPacketFlagBit);
        WriteTestPacket(stream, value, pad);
        std::uint8_t* data = nullptr;
        std::int32_t written = 0;
        stream.GetWrittenData(data, written);
        // The vector owns the bytes, so the stream lets go of them before it is destroyed at the
        // end of the pass.
        stream.DetachBuffer();
        return int(written);
    };
    // The first pass measures the packet without padding. Each padding byte adds exactly one byte,
    // so if bare were 15, a size of 4100 would need 4085 of them. A size at or below bare,
    // including the default 0, gives the unpadded packet.
    const int bare = write(0);
    const int length = write(size > bare ? size - bare : 0);
    return Bytes(buffer.begin(), buffer.begin() + length);
}

// Puts the length before the message, high byte first: 4100 bytes give 0x10, 0x04. The high byte
// has to stay below 0xFB, or a reader would take it for a marker.
Bytes Record(const Bytes& message)
{
    Bytes item{std::uint8_t(message.size() >> 8), std::uint8_t(message.size())};
    item.insert(item.end(), message.begin(), message.end());
    return item;
}

// An empty part adds nothing, which lets EncodingMark pass an empty mark for an unmarked demo.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Markers stand where the first length byte of a record would otherwise be.
const Bytes kFrameEnd{ANetworkRecorder::kFrameEnd};
const Bytes kDemoEnd{ANetworkRecorder::kDemoEnd};

// A file that cannot be opened gives an empty vector, so callers check for content before they
// index into the result.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file, so that several cases can reuse one demo name.
void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A demo file's items: records (their bytes), 0xFB as {0xFB}, 0xFC as
// {0xFC}, the mark as {0xFD, encoding}.
std::vector<Bytes> Items(const Bytes& file)
{
    std::vector<Bytes> items;
    std::size_t i = 0;
    while (i < file.size())
    {
        // Markers are tested before a length is put together, since both begin at this byte.
        const std::uint8_t first = file[i];
        if (first == 0xFB || first == 0xFC)
        {
            items.push_back({first});
            ++i;
            continue;
        }
        EXPECT_LT(i + 1, file.size());
        if (first == 0xFD)
        {
            items.push_back({first, file[i + 1]});
            i += 2;
            continue;
        }
        // For 0x01, 0x2C this is 1 * 256 + 44 = 300, and the next item starts 302 bytes further
        // on.
        const std::size_t length = std::size_t(first) * 256 + file[i + 1];
        EXPECT_LE(i + 2 + length, file.size());
        items.push_back(Bytes(file.begin() + std::ptrdiff_t(i + 2),
                              file.begin() + std::ptrdiff_t(i + 2 + length)));
        i += 2 + length;
    }
    return items;
}

// Runs in a folder of its own holding "demos".
class DemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string folder = TestFolders::TestFolder("Network_Demo").string();
        Platform::MakeFolders((folder + "/demos").c_str());
        // Fatal, so that a test body does not run with its relative paths pointing into some other
        // folder.
        ASSERT_TRUE(Gimbrel::ChangeFolder(folder.c_str()));
        s_Seen.clear();
        g_bLocalSession = false;
    }
    void TearDown() override { g_bLocalSession = false; }
};

// The recorder behind owner callbacks, over packet buffers with no session.
class FeedTest : public DemoTest
{
protected:
    // Takes the manager's place for the packet buffers. It reports a playing demo even before a
    // file is open, so Play opens one before it feeds.
    class Owner : public NetworkTest::TestOwner
    {
    public:
        ANetworkRecorder* GetDemoRecorder() override { return &recorder; }
        bool IsPlayingDemo() override { return true; }
        ANetworkRecorder recorder;
    };

    // Plays the file, one list of values per feed.
    std::vector<std::vector<std::int32_t>> Play(const Bytes& file, int feeds)
    {
        WriteFile("demos/feed.dmo", file);
        EXPECT_TRUE(m_Owner.recorder.OpenPlayback("feed"));
        std::vector<std::vector<std::int32_t>> values;
        for (int i = 0; i < feeds; ++i)
        {
            s_Seen.clear();
            m_Buffers.FeedPlayback();
            // Added before the values are copied, so a feed that delivers nothing still counts as
            // an empty list.
            values.emplace_back();
            for (const Seen& seen : s_Seen)
            {
                EXPECT_EQ(seen.sender, -1);
                values.back().push_back(seen.value);
            }
        }
        return values;
    }

    // Must be declared before m_Buffers, which is constructed from it and destroyed ahead of it.
    Owner m_Owner;
    ANetworkPacketBuffers m_Buffers{m_Owner};
};

} // namespace

// Each case lists the values expected from each feed and the warnings expected from the whole run.
// One feed plays records up to a frame end, so the first case yields 1, 2, 3, then 4, then nothing
// at the demo end. Damage must not take back what was already played, and a truncation is reported
// once however many feeds follow it.
TEST_F(FeedTest, StepsEndsAndBadLengths)
{
    const auto compact = Gimbrel::TVectorEncoding::Compact;
    auto packet = [&](std::int32_t value) { return Record(PacketBytes(value, compact)); };
    const Bytes two = Cat({PacketBytes(5, compact), PacketBytes(6, compact)});
    Bytes cut = packet(2);
    // The length prefix still promises the full packet, so reading runs out inside the body.
    cut.resize(cut.size() - 3);
    // 0x10 * 256 + 5 = 4101, one more than the longest record that is accepted.
    const Bytes longLength{0x10, 0x05};
    struct Case
    {
        const char* name;
        Bytes file;
        std::vector<std::vector<std::int32_t>> feeds;
        int truncationWarnings;
        int lengthWarnings;
        // Defaulted so that only the case that expects this warning has to name it.
        int mismatchWarnings = 0;
    };
    // In the last case the record's length also counts the 0xFB after packet 1. That packet is
    // delivered, but the leftover byte makes the record end in the wrong place, so playback stops
    // and packet 2 is not reached.
    const Case cases[] = {
        {"three records then a frame end",
         Cat({packet(1), packet(2), packet(3), kFrameEnd, packet(4), kFrameEnd, kDemoEnd}),
         {{1, 2, 3}, {4}, {}},
         0,
         0},
        {"two packets in one record", Cat({Record(two), kFrameEnd, kDemoEnd}), {{5, 6}, {}}, 0, 0},
        {"nothing after the demo end", Cat({packet(1), kDemoEnd, packet(2), kFrameEnd}), {{1}, {}, {}}, 0, 0},
        {"a 4100-byte record", Cat({Record(PacketBytes(7, compact, 4100)), kDemoEnd}), {{7}, {}}, 0, 0},
        {"a length of 4101", Cat({packet(1), longLength, Bytes(4101, 0x01), packet(2)}), {{1}, {}}, 0, 1},
        {"cut inside a record", Cat({packet(1), kFrameEnd, cut}), {{1}, {}, {}}, 1, 0},
        {"cut after a frame end", Cat({packet(1), kFrameEnd}), {{1}, {}, {}}, 1, 0},
        {"cut inside a length", Cat({packet(1), Bytes{0x00}}), {{1}, {}}, 1, 0},
        {"empty file", Bytes{}, {{}, {}}, 1, 0},
        {"unknown encoding", Bytes{0xFD, 0x02, 0x00}, {{}}, 0, 0},
        {"a record one byte too long takes in the frame end",
         Cat({Record(Cat({PacketBytes(1, compact), kFrameEnd})), packet(2), kFrameEnd, kDemoEnd}),
         {{1}, {}},
         0,
         0,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The fixture's recorder is reused without a close in between, so opening must also drop
        // the end state left by the previous case.
        EXPECT_EQ(Play(c.file, int(c.feeds.size())), c.feeds);
        const std::uint32_t flags = m_Owner.recorder.GetFlags();
        EXPECT_TRUE(flags & ANetworkRecorder::kEndReached);
        // Reaching the end does not leave playback mode; the flags go to zero when playback is
        // closed.
        EXPECT_TRUE(flags & ANetworkRecorder::kPlaying);
        EXPECT_EQ(log.CountContaining(2, "playback ends at the truncation"), c.truncationWarnings);
        EXPECT_EQ(log.CountContaining(2, "longer than a message"), c.lengthWarnings);
        EXPECT_EQ(log.CountContaining(2, "does not end where its last packet does"), c.mismatchWarnings);
    }
}

// The table above only shows that this file plays nothing; here the reason given in the log is
// checked.
TEST_F(FeedTest, UnknownEncodingWarns)
{
    LogCapture log;
    Play(Bytes{0xFD, 0x02, 0x00}, 1);
    EXPECT_EQ(log.CountContaining(2, "unknown vector encoding 2"), 1);
}

TEST_F(FeedTest, SkipFlagSelectsMode)
{
    const Bytes file = Cat({Record(PacketBytes(1, Gimbrel::TVectorEncoding::Compact)), kDemoEnd});
    for (const bool skip : {false, true})
    {
        SCOPED_TRACE(skip);
        WriteFile("demos/mode.dmo", file);
        ASSERT_TRUE(m_Owner.recorder.OpenPlayback("mode"));
        EXPECT_FALSE(m_Owner.recorder.GetFlags() & ANetworkRecorder::kSkipMapPackets);
        // Set after opening and before the first feed, so that it already applies to the first
        // packet.
        if (skip)
            m_Owner.recorder.SetSkipMapPackets();
        s_Seen.clear();
        m_Buffers.FeedPlayback();
        ASSERT_EQ(s_Seen.size(), 1u);
        EXPECT_EQ(s_Seen[0].mode, skip ? 2 : 1);
    }
    // The last pass set the skip flag, so zero here shows that closing clears it along with the
    // playing and end flags.
    m_Owner.recorder.ClosePlayback();
    EXPECT_EQ(m_Owner.recorder.GetFlags(), 0u);
}

// The mark names the encoding, whatever the session that plays it uses; an
// unmarked demo plays in the session's encoding.
TEST_F(FeedTest, EncodingMark)
{
    using E = Gimbrel::TVectorEncoding;
    struct Case
    {
        E recorded;
        bool marked;
        bool localSession;
    };
    // In the marked cases the session would choose the other encoding, so the vector comes out
    // right only if the mark wins. In the unmarked cases the session's own encoding, raw for a
    // local session and compact otherwise, matches the recording.
    const Case cases[] = {{E::Raw, true, false},
                          {E::Compact, true, true},
                          {E::Raw, false, true},
                          {E::Compact, false, false}};
    for (const Case& c : cases)
    {
        // Packs the three settings into one number to tell the cases apart: with Raw as 1, the
        // first case gives 4 + 2 + 0 = 6.
        SCOPED_TRACE(int(c.recorded) * 4 + c.marked * 2 + c.localSession);
        g_bLocalSession = c.localSession;
        const Bytes mark = c.marked ? Bytes{0xFD, std::uint8_t(c.recorded)} : Bytes{};
        s_Seen.clear();
        Play(Cat({mark, Record(PacketBytes(3, c.recorded)), kDemoEnd}), 1);
        ASSERT_EQ(s_Seen.size(), 1u);
        // Raw floats must come back unchanged. The compact form may not restore them exactly, so
        // its expected value comes from a round trip through a separate stream, and both can then
        // be compared for equality.
        D3DXVECTOR3 expected = kVector;
        if (c.recorded == E::Compact)
        {
            // What the compact form gives back.
            Bytes buffer(64);
            ANetworkBitStream stream;
            stream.SetVectorEncoding(E::Compact);
            stream.SetBuffer(buffer.data(), 64, 1);
            Gimbrel::WriteNetVector(stream, kVector);
            ANetworkBitStream in(stream, buffer.data(), stream.GetWriteBytePosition() + 1, 0);
            Gimbrel::ReadNetVector(in, expected);
            stream.DetachBuffer();
            in.DetachBuffer();
        }
        EXPECT_EQ(s_Seen[0].vector.x, expected.x);
        EXPECT_EQ(s_Seen[0].vector.y, expected.y);
        EXPECT_EQ(s_Seen[0].vector.z, expected.z);
    }
}

TEST_F(DemoTest, PathsCopyAndExistence)
{
    LogCapture log;
    WriteFile("demos/source.dmo", Bytes{1, 2, 3});
    EXPECT_TRUE(ANetworkRecorder::DemoExists("source"));
    EXPECT_FALSE(ANetworkRecorder::DemoExists("missing"));
    EXPECT_TRUE(ANetworkRecorder::CopyDemo("source", "target"));
    EXPECT_EQ(ReadFile("demos/target.dmo"), (Bytes{1, 2, 3}));
    EXPECT_EQ(ReadFile("demos/source.dmo"), (Bytes{1, 2, 3}));
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(ANetworkRecorder::CopyDemo("missing", "target2"));
    EXPECT_FALSE(ANetworkRecorder::DemoExists("target2"));

    // "demos/" + name + ".dmo": 99 characters pass, 100 fail.
    const std::string longest(99 - 10, 'a');
    // The 10 is the six characters of the folder plus the four of the extension, so the two names
    // have 89 and 90 letters.
    const std::string tooLong(100 - 10, 'a');
    ANetworkRecorder recorder;
    EXPECT_TRUE(recorder.OpenRecord(longest.c_str()));
    recorder.CloseRecord();
    EXPECT_TRUE(ANetworkRecorder::DemoExists(longest.c_str()));
    EXPECT_FALSE(recorder.OpenRecord(tooLong.c_str()));
    EXPECT_FALSE(recorder.GetFlags() & ANetworkRecorder::kRecording);
    EXPECT_FALSE(recorder.OpenPlayback(tooLong.c_str()));
    EXPECT_FALSE(ANetworkRecorder::CopyDemo("source", tooLong.c_str()));
    // One warning each from OpenRecord, OpenPlayback and CopyDemo.
    EXPECT_EQ(log.CountContaining(2, "Demo name too long"), 3);
    EXPECT_FALSE(recorder.OpenPlayback(""));
    EXPECT_FALSE(recorder.GetFlags() & ANetworkRecorder::kPlaying);
}

// A full disk while recording: a fresh demo never appears, an older one
// stays whole, each with one warning and no temporary left behind.
TEST_F(DemoTest, RecordingOntoAFullDiskKeepsTheOldDemo)
{
    const Bytes old(10000, 0x5A), chunk(3000, 0x11);
    WriteFile("demos/keep.dmo", old);
    Platform::RemoveFile("demos/fresh.dmo");
    struct Case
    {
        const char* name;
        rlim_t bytes;
    };
    // Four chunks make 12000 bytes. With a limit of 4 the first chunk is already too much; with
    // 4096 the second crosses the limit at 6000.
    for (const Case& c : {Case{"fresh", 4}, Case{"keep", 4096}})
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ANetworkRecorder recorder;
        // WriteBytes stands on the left of the && below, so later chunks are still attempted after
        // a failure. That way the single warning is checked against repeated writes.
        bool wrote = true;
        {
            // Lives in its own block so that the limit is lifted before the results are examined.
            FileSizeLimit full(c.bytes);
            ASSERT_TRUE(recorder.OpenRecord(c.name));
            for (int i = 0; i < 4; ++i)
                wrote = recorder.WriteBytes(chunk.data(), chunk.size()) && wrote;
            EXPECT_FALSE(recorder.CloseRecord());
        }
        EXPECT_FALSE(wrote);
        EXPECT_EQ(log.CountContaining(2, "Failed to write demo"), 1);
        EXPECT_EQ(Temporaries("demos"), 0);
    }
    EXPECT_FALSE(ANetworkRecorder::DemoExists("fresh"));
    EXPECT_EQ(ReadFile("demos/keep.dmo"), old);

    // Without the limit the same name can be recorded again. The new demo is shorter than the old
    // 10000 bytes, so equality also shows that no old tail remains.
    ANetworkRecorder recorder;
    ASSERT_TRUE(recorder.OpenRecord("keep"));
    EXPECT_TRUE(recorder.WriteBytes(chunk.data(), chunk.size()));
    EXPECT_TRUE(recorder.CloseRecord());
    EXPECT_EQ(ReadFile("demos/keep.dmo"), chunk);
}

namespace
{

// Records the demo events as "rec start", "play stop" and so on.
class DemoEvents
{
public:
    // The hook hands this pointer back to OnDemo as owner, so the object has to stay where it was
    // built.
    DemoEvents() { m_Hook.AttachDemoStartStop(this, &OnDemo, 0); }
    std::vector<std::string> lines;

private:
    static void OnDemo(void* owner, void* event)
    {
        const ADemoEvent& e = *static_cast<const ADemoEvent*>(event);
        static_cast<DemoEvents*>(owner)->lines.push_back(std::string(e.Recording ? "rec " : "play ") +
                                                         (e.Started ? "start" : "stop"));
    }
    AEventHook m_Hook;
};

// Runs one frame at 30 frames per second, early half first.
void Step(ANetworkManager& manager)
{
    manager.RunEarly(1.0f / 30);
    manager.RunLate(1.0f / 30);
}

// BeginPacketToClient opens the packet and WriteTestPacket ends it, so the pair is complete within
// this call.
void SendTest(int slot, std::int32_t value)
{
    WriteTestPacket(*BeginPacketToClient(s_TestType, slot, true), value, 0);
}

} // namespace

// A local session's demo, byte by byte.
TEST_F(DemoTest, RecordedBytes)
{
    ANetworkManager manager;
    ASSERT_TRUE(manager.StartLocalSession());
    // The local player joins during this step; the receiving slot and player count checked below
    // depend on it.
    Step(manager);
    ASSERT_EQ(manager.GetPlayerCount(), 1);
    ASSERT_TRUE(manager.StartRecording("small"));
    // Enough packets for a record longer than 255 bytes, split by a flush.
    for (int i = 0; i < 30; ++i)
        SendTest(0, i);
    // Closes the first record after 30 packets, so packet 30 lands in a second one.
    manager.GetPacketBuffers()->FlushStream(0, 0);
    SendTest(0, 30);
    Step(manager);
    manager.StopRecording();
    EXPECT_FALSE(manager.IsRecording());

    const Bytes file = ReadFile("demos/small.dmo");
    ASSERT_GT(file.size(), 4u);
    // Raw floats in a local session; the first record's length is big-endian.
    EXPECT_EQ(file[0], 0xFD);
    EXPECT_EQ(file[1], 1);
    const std::vector<Bytes> items = Items(file);
    // The mark, two records, the frame end and the demo end.
    ASSERT_EQ(items.size(), 5u);
    const Bytes& first = items[1];
    // A value, three raw floats and a padding length take 18 bytes, so 30 packets come to at least
    // 540. That makes the high length byte nonzero, and the byte order can be told from the sum
    // below.
    ASSERT_GT(first.size(), 300u);
    EXPECT_EQ(file[2] * 256u + file[3], first.size());
    // The playback start packet comes ahead of the test packets in the first record.
    EXPECT_EQ(first[0], APacketNetworkPlaybackStart::s_Type | kPacketFlagBit);
    EXPECT_EQ(first[1], 0) << "receiving slot";
    EXPECT_EQ(first[2], 1) << "player count";
    EXPECT_EQ(items[2][0], s_TestType | kPacketFlagBit);
    EXPECT_EQ(items[3], kFrameEnd);
    EXPECT_EQ(items[4], kDemoEnd);

    // Played back in the same session: the same 31 packets, in mode 1.
    s_Seen.clear();
    ASSERT_TRUE(manager.StartPlayback("small"));
    Step(manager);
    ASSERT_EQ(s_Seen.size(), 31u);
    for (int i = 0; i < 31; ++i)
    {
        EXPECT_EQ(s_Seen[std::size_t(i)].value, i);
        EXPECT_EQ(s_Seen[std::size_t(i)].mode, 1);
        EXPECT_EQ(s_Seen[std::size_t(i)].vector.x, kVector.x);
    }
    // The first step stops at the frame end; the demo end is read only by the next one.
    EXPECT_FALSE(manager.GetRecorder()->GetFlags() & ANetworkRecorder::kEndReached);
    Step(manager);
    EXPECT_EQ(s_Seen.size(), 31u);
    EXPECT_TRUE(manager.GetRecorder()->GetFlags() & ANetworkRecorder::kEndReached);
}

TEST_F(DemoTest, NoPlayerNoFrameEnd)
{
    ANetworkManager manager;
    ASSERT_TRUE(manager.StartServerSide());
    ASSERT_TRUE(manager.StartRecording("empty"));
    for (int i = 0; i < 3; ++i)
        Step(manager);
    manager.StopRecording();
    // Three steps without a player add no frame end, which leaves just the mark, with encoding 0
    // for a session that is not local, and the demo end.
    EXPECT_EQ(ReadFile("demos/empty.dmo"), (Bytes{0xFD, 0, 0xFC}));
    manager.StopServer();
}

TEST_F(DemoTest, RestartEndsTheOldDemo)
{
    // Created before the manager so that it hears each start and stop and outlives the manager.
    DemoEvents events;
    ANetworkManager manager;
    ASSERT_TRUE(manager.StartLocalSession());
    Step(manager);
    ASSERT_TRUE(manager.StartRecording("first"));
    Step(manager);
    // Starting again while recording must first finish the old file and report its stop, then
    // report the new start.
    ASSERT_TRUE(manager.StartRecording("second"));
    EXPECT_EQ(events.lines, (std::vector<std::string>{"rec start", "rec stop", "rec start"}));
    const Bytes first = ReadFile("demos/first.dmo");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), 0xFC);
    EXPECT_EQ(Items(first).size(), 4u) << "mark, playback start, frame end, demo end";

    // Stopping the server ends and closes the demo.
    Step(manager);
    manager.Disconnect();
    manager.StopServer();
    EXPECT_FALSE(manager.IsRecording());
    EXPECT_FALSE(manager.GetRecorder()->GetFlags() & ANetworkRecorder::kRecording);
    const Bytes second = ReadFile("demos/second.dmo");
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), 0xFC);
    EXPECT_EQ(events.lines.back(), "rec stop");
}

TEST_F(DemoTest, StartPlaybackNeedsADemo)
{
    DemoEvents events;
    LogCapture log;
    ANetworkManager manager;
    EXPECT_FALSE(manager.StartPlayback(""));
    EXPECT_FALSE(manager.StartPlayback("missing"));
    EXPECT_FALSE(manager.IsPlayingBack());
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(log.CountContaining(2, "Cannot open demo file demos/missing.dmo"), 1);
    // The folder is not there, so opening the file fails and the manager must not be left in the
    // recording state.
    EXPECT_FALSE(manager.StartRecording("nofolder/x"));
    EXPECT_FALSE(manager.IsRecording());
}

// A network event from a demo goes to the playback table only.
TEST_F(DemoTest, PlaybackLeavesTheLiveSessionAlone)
{
    ANetworkManager manager;
    ASSERT_TRUE(manager.StartLocalSession());
    Step(manager);
    ASSERT_TRUE(manager.StartRecording("events"));
    // Gives index 3 the id 777, which the lookups below search for.
    APacketNetworkEvent::Send(0, true, 3, 4, 777u);
    Step(manager);
    // No StopRecording is needed, since shutting the server down also ends the demo.
    manager.Disconnect();
    manager.StopServer();

    // Played in a session of its own.
    ASSERT_TRUE(manager.StartLocalSession());
    // The event also went out in the first session, so a new one makes sure that an entry for 777
    // can come only from the demo.
    Step(manager);
    AClientNetworkInterface* client = manager.GetClientInterface();
    const std::uint32_t liveId = manager.GetServerInterface()->GetClientId(0);
    // Checked before playback so that the same lookup afterwards shows the live entry was not
    // disturbed.
    ASSERT_EQ(client->FindClientIndex(liveId, false), 0);
    DemoEvents events;
    ASSERT_TRUE(manager.StartPlayback("events"));
    manager.GetRecorder()->SetSkipMapPackets();
    Step(manager);
    // The second argument picks the table: true for playback, false for live.
    EXPECT_EQ(client->FindClientIndex(777u, true), 3);
    EXPECT_EQ(client->FindClientIndex(777u, false), -1);
    EXPECT_EQ(client->FindClientIndex(liveId, false), 0);
    manager.StopPlayback();
    EXPECT_EQ(client->FindClientIndex(777u, true), -1) << "playback table cleared";
    EXPECT_EQ(events.lines, (std::vector<std::string>{"play start", "play stop"}));
    EXPECT_EQ(manager.GetRecorder()->GetFlags(), 0u);
}
