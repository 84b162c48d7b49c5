/*
 * Drives ANetworkPacketBuffers from both ends: tests write packets into output streams or queue
 * received bytes, then pump and look at what reached the recording interfaces and the receive
 * handler. PumpToServer dispatches what came in for the player slots and sends the server stream
 * through the client interface; PumpToClients dispatches what came in for slot -1 and sends the
 * player streams through the server interface. The fixture raises the session start events before
 * a test, because the streams are usable just while their side runs. Handler calls collect in
 * s_Calls, which SetUp empties.
 */
#include "Network/NetworkPacketBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkPacket.h"
#include "PacketBuffersSupport.h"

using NetworkTest::RecordingInterface;
using NetworkTest::TestOwner;

namespace
{

// One run of ReceiveValue. A position of 1 means the packet was the first in its message, right
// behind its type byte.
struct Call
{
    int sender;
    std::int32_t value;
    std::int32_t position; // read position at the call
};

std::vector<Call> s_Calls;

// A packet carrying one int32.
class APacketTestValue : public ANetworkPacket
{
    GIMBREL_CLASS(APacketTestValue)
};
GIMBREL_REGISTER_CLASS(APacketTestValue, ANetworkPacket)

bool ReceiveValue(ANetworkBitStream& stream, int sender, bool, int)
{
    const std::int32_t position = stream.GetReadBytePosition();
    std::int32_t value = 0;
    // With fewer than four bytes left the packet is rejected before a call is recorded.
    if (!stream.ReadInt32(value))
        return false;
    s_Calls.push_back(Call{sender, value, position});
    return true;
}

// Registered during static initialisation, so the type number is ready before a test runs.
const int s_ValueType = RegisterPacketType(APacketTestValue::StaticClassInfo(), &ReceiveValue);

// Builds a packet without the buffers: type byte, four bytes of value, type byte again, six in
// all. The flag bit is not set, so the result equals an unflagged packet as the buffers send it.
std::vector<std::uint8_t> ValuePacket(std::int32_t value)
{
    std::vector<std::uint8_t> bytes(6);
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), 6, 1);
    stream.WriteUInt8(std::uint32_t(s_ValueType));
    stream.WriteInt32(value);
    EndPacket(s_ValueType, stream);
    return bytes;
}

// Finishes a packet that a BeginPacket function has started. The type byte must already be in the
// stream, as this adds just the value and the end byte.
void WriteValue(ANetworkBitStream* stream, std::int32_t value)
{
    stream->WriteInt32(value);
    EndPacket(s_ValueType, *stream);
}

// The buffers learn of a session through the global hook list and not by a direct call, so they
// have to exist before the event is raised.
void RaiseSession(bool serverSide, bool started)
{
    ANetworkSessionEvent event;
    event.ServerSide = serverSide;
    event.Started = started;
    BroadcastEvent(g_NetworkStartStopHooks, &event);
}

// ServerSide is set because the buffers act on server-side player events;
// SwapMovesOutputAndReceivedData also checks that a client-side one leaves them alone.
void RaisePlayers(Gimbrel::TGenericDList& list, int slot, int secondSlot)
{
    APlayerEvent event;
    event.ServerSide = true;
    event.Slot = slot;
    event.SecondSlot = secondSlot;
    BroadcastEvent(list, &event);
}

// Both sides started, four players, recording interfaces on both sides.
class PacketBuffersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        // The owner is filled in before the sessions start, so the buffers do not meet a missing
        // interface or a player count of zero.
        owner.server = &server;
        owner.client = &client;
        owner.playerCount = 4;
        buffers = std::make_unique<ANetworkPacketBuffers>(owner);
        RaiseSession(true, true);
        RaiseSession(false, true);
    }
    void TearDown() override
    {
        // Sessions stop and the buffers go while the queued bytes still exist. Left to the
        // destructors, kept would be freed before buffers, as members are destroyed in reverse
        // order of declaration.
        RaiseSession(false, false);
        RaiseSession(true, false);
        buffers.reset();
    }

    // Messages queued from outside keep their bytes here.
    std::vector<std::uint8_t>& Keep(std::vector<std::uint8_t> bytes)
    {
        // Each vector sits behind its own pointer, so the returned reference stays valid when kept
        // grows.
        kept.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(bytes)));
        return *kept.back();
    }
    bool Queue(int slot, std::vector<std::uint8_t> bytes, std::uintptr_t handle)
    {
        // The argument dies with this call but the queue is read at a later pump, so the pointer
        // handed on must lead into the held copy.
        std::vector<std::uint8_t>& held = Keep(std::move(bytes));
        return buffers->QueueReceived(slot, held.data(), int(held.size()), handle);
    }

    RecordingInterface server;
    RecordingInterface client;
    TestOwner owner;
    std::unique_ptr<ANetworkPacketBuffers> buffers;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> kept;
};

} // namespace

// BeginPacketToClient flushes the stream first when less room is left than the reserve. With the
// capacity of 4100 bytes, 96 written leaves exactly the 4004 reserved and nothing is sent, while
// 100 written leaves 4000 and the stream goes out.
TEST_F(PacketBuffersTest, ReserveRule)
{
    struct Case
    {
        const char* name;
        int written;
        int reserve;
        bool flushes;
    };
    // A reserve of -1 asks for the default, which the first two rows pin at 400 bytes: 399 left
    // flushes, 400 left does not.
    const Case cases[] = {
        {"399 left, default reserve", ANetworkPacketBuffers::kStreamBytes - 399, -1, true},
        {"400 left, default reserve", ANetworkPacketBuffers::kStreamBytes - 400, -1, false},
        {"1 left, reserve 0", ANetworkPacketBuffers::kStreamBytes - 1, 0, false},
        {"whole load-map packet does not fit", 100, 4000 + 4, true},
        {"whole load-map packet fits", 96, 4000 + 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        server.sent.clear();
        ANetworkBitStream* stream = buffers->GetClientStream(2, true, 0);
        // The case before leaves its begun type byte behind, and without the reset the filler
        // would start after it.
        stream->Reset();
        const std::vector<std::uint8_t> filler(size_t(c.written), 0x11);
        ASSERT_TRUE(stream->WriteBytes(filler.data(), c.written));

        ANetworkBitStream* begun = BeginPacketToClient(s_ValueType, 2, true, c.reserve);
        EXPECT_EQ(begun, stream);
        EXPECT_FALSE(begun->HasOverflowed());
        if (c.flushes)
        {
            ASSERT_EQ(server.sent.size(), 1u);
            EXPECT_EQ(server.sent[0].slot, 2);
            EXPECT_EQ(server.sent[0].bytes, filler);
            // Position 1 is the new type byte alone. The flush came before that byte was written,
            // so the message sent holds the filler and no part of the new packet.
            EXPECT_EQ(begun->GetWriteBytePosition(), 1);
        }
        else
        {
            EXPECT_TRUE(server.sent.empty());
            EXPECT_EQ(begun->GetWriteBytePosition(), c.written + 1);
        }
    }
}

// The flag selects guaranteed sending in both directions, but it is written into the type byte
// just on the way to clients. The end byte is the bare type in all four cases.
TEST_F(PacketBuffersTest, ChannelFlags)
{
    struct Case
    {
        bool toClient;
        bool flag;
        std::uint8_t typeByte;
    };
    const std::uint8_t type = std::uint8_t(s_ValueType);
    const Case cases[] = {
        {true, true, std::uint8_t(type | kPacketFlagBit)},
        {true, false, type},
        {false, true, type},
        {false, false, type},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.toClient << c.flag);
        server.sent.clear();
        client.sent.clear();
        ANetworkBitStream* stream = c.toClient ? BeginPacketToClient(s_ValueType, 1, c.flag)
                                               : BeginPacketToServer(s_ValueType, c.flag);
        WriteValue(stream, 77);
        if (c.toClient)
            buffers->PumpToClients(0.033f);
        else
            buffers->PumpToServer(0.033f);
        // What goes to clients leaves through the server's interface under the player's slot; what
        // goes to the server leaves through the client's under slot -1.
        RecordingInterface& side = c.toClient ? server : client;
        ASSERT_EQ(side.sent.size(), 1u);
        EXPECT_EQ(side.sent[0].slot, c.toClient ? 1 : -1);
        EXPECT_EQ(side.sent[0].guaranteed, c.flag);
        EXPECT_EQ(side.sent[0].priority, 0);
        ASSERT_EQ(side.sent[0].bytes.size(), 6u);
        EXPECT_EQ(side.sent[0].bytes[0], c.typeByte);
        EXPECT_EQ(side.sent[0].bytes[5], type);
    }
}

// With nowhere to send, the begin functions return one shared stream that has already overflowed
// instead of null, so callers can write on without a check. Slot 32, slot -1 and absent buffers
// all give the same pointer.
TEST_F(PacketBuffersTest, BeginWithoutDestinationWritesNowhere)
{
    ANetworkBitStream* stream = BeginPacketToClient(s_ValueType, 32, true);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->HasOverflowed());
    EXPECT_EQ(BeginPacketToClient(s_ValueType, -1, true), stream);
    buffers.reset();
    EXPECT_EQ(BeginPacketToServer(s_ValueType, true), stream);
    buffers = std::make_unique<ANetworkPacketBuffers>(owner);
}

TEST_F(PacketBuffersTest, Flushes)
{
    // An overflowed stream is dropped with a warning and left empty.
    {
        QuillTest::LogCapture log;
        ANetworkBitStream* stream = buffers->GetClientStream(1, false, 0);
        // Filling up to two bytes before the end makes the four-byte write fail. The failed write
        // does not move the position, hence 4098 bytes in the log and not 4102.
        const std::vector<std::uint8_t> big(ANetworkPacketBuffers::kStreamBytes - 2, 1);
        stream->WriteBytes(big.data(), int(big.size()));
        EXPECT_FALSE(stream->WriteInt32(5));
        // Stream 1 is the unflagged one, matching the false passed to GetClientStream; stream 0 is
        // the flagged one.
        buffers->FlushStream(1, 1);
        EXPECT_TRUE(server.sent.empty());
        EXPECT_TRUE(stream->IsEmpty());
        EXPECT_FALSE(stream->HasOverflowed());
        EXPECT_EQ(log.Count(0, "Discarding overflowed stream 1 of slot 1 (4098 bytes)\n"), 1);

        // The server slot's own flush in the first pump warns the same way.
        ANetworkBitStream* toServer = buffers->GetServerStream(true, 0);
        toServer->WriteBytes(big.data(), int(big.size()));
        toServer->WriteInt32(5);
        buffers->PumpToServer(0.033f);
        EXPECT_TRUE(client.sent.empty());
        EXPECT_EQ(log.Count(0, "Discarding overflowed stream 0 of slot -1 (4098 bytes)\n"), 1);
    }

    // An empty stream sends nothing.
    buffers->FlushStream(1, 0);
    EXPECT_TRUE(server.sent.empty());

    // Two flushes, two messages, parsed one by one at the receiver.
    WriteValue(BeginPacketToClient(s_ValueType, 0, false), 1);
    buffers->FlushStream(0, 1);
    WriteValue(BeginPacketToClient(s_ValueType, 0, false), 2);
    buffers->FlushStream(0, 1);
    ASSERT_EQ(server.sent.size(), 2u);
    // The server's messages are looped back into slot -1, where the client side receives, so that
    // PumpToClients parses them.
    for (const RecordingInterface::Sent& sent : server.sent)
        ASSERT_TRUE(Queue(-1, sent.bytes, 0));
    buffers->PumpToClients(0.033f);
    ASSERT_EQ(s_Calls.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(s_Calls[size_t(i)].sender, -1);
        EXPECT_EQ(s_Calls[size_t(i)].value, i + 1);
        // Both packets are read at position 1, so the messages stayed apart. Joined into one
        // buffer, the second would be read at 7.
        EXPECT_EQ(s_Calls[size_t(i)].position, 1);
    }
}

TEST_F(PacketBuffersTest, SwapMovesOutputAndReceivedData)
{
    // Slot 3 has one packet waiting to go out and one that came in. After the swap both must
    // follow the player: the handler sees sender 1, and the output goes to slot 1.
    WriteValue(BeginPacketToClient(s_ValueType, 3, false), 33);
    ASSERT_TRUE(Queue(3, ValuePacket(44), 7));
    RaisePlayers(g_PlayersSwappedHooks, 1, 3);

    buffers->PumpToServer(0.033f);
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(s_Calls[0].sender, 1);
    EXPECT_EQ(s_Calls[0].value, 44);
    ASSERT_EQ(server.released.size(), 1u);
    EXPECT_EQ(server.released[0].handle, 7u);

    buffers->PumpToClients(0.033f);
    ASSERT_EQ(server.sent.size(), 1u);
    EXPECT_EQ(server.sent[0].slot, 1);
    EXPECT_EQ(server.sent[0].bytes, ValuePacket(33));

    // A client-side swap event is not the buffers' business.
    WriteValue(BeginPacketToClient(s_ValueType, 3, true), 55);
    // ServerSide stays at its default here, so the event counts as client-side and the packet for
    // slot 3 remains there.
    APlayerEvent clientSide;
    clientSide.Slot = 1;
    clientSide.SecondSlot = 3;
    BroadcastEvent(g_PlayersSwappedHooks, &clientSide);
    server.sent.clear();
    buffers->PumpToClients(0.033f);
    ASSERT_EQ(server.sent.size(), 1u);
    EXPECT_EQ(server.sent[0].slot, 3);
}

// When a player leaves, the queued buffers are handed back in arrival order without reaching the
// handler, and unsent output is thrown away.
TEST_F(PacketBuffersTest, LeaveDrainsTheFreedSlotWithoutDispatch)
{
    ASSERT_TRUE(Queue(3, ValuePacket(1), 11));
    ASSERT_TRUE(Queue(3, ValuePacket(2), 12));
    WriteValue(BeginPacketToClient(s_ValueType, 3, true), 3);
    // The count drops before the event is raised, so slot 3 is already past the last player when
    // it is drained.
    owner.playerCount = 3;
    RaisePlayers(g_PlayerLeftHooks, 3, 0);

    EXPECT_TRUE(s_Calls.empty());
    ASSERT_EQ(server.released.size(), 2u);
    EXPECT_EQ(server.released[0].handle, 11u);
    EXPECT_EQ(server.released[1].handle, 12u);
    EXPECT_EQ(server.releaseAllCalls, 1);
    // A slot is active for as long as the session runs, whatever the player count, so the freed
    // slot keeps its streams.
    EXPECT_TRUE(buffers->IsSlotActive(3));
    EXPECT_TRUE(buffers->GetClientStream(3, true, 0)->IsEmpty());

    // The next player in the slot starts clean.
    owner.playerCount = 4;
    buffers->PumpToServer(0.033f);
    buffers->PumpToClients(0.033f);
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_TRUE(server.sent.empty());
}

// Each side's stop clears its own slots: the server's clears the player slots and leaves slot -1
// with its message, which the client's stop then hands back.
TEST_F(PacketBuffersTest, StopDrainsWithoutDispatchAndFreesTheSlots)
{
    ASSERT_TRUE(Queue(0, ValuePacket(1), 21));
    ASSERT_TRUE(Queue(-1, ValuePacket(2), 22));
    RaiseSession(true, false);
    EXPECT_TRUE(s_Calls.empty());
    ASSERT_EQ(server.released.size(), 1u);
    EXPECT_EQ(server.released[0].handle, 21u);
    EXPECT_FALSE(buffers->IsSlotActive(0));
    // A stopped slot still yields a stream pointer, but one without room to write.
    EXPECT_EQ(buffers->GetClientStream(0, true, 0)->GetCapacity(), 0);
    EXPECT_FALSE(Queue(0, ValuePacket(3), 23));
    EXPECT_TRUE(buffers->IsSlotActive(-1));

    RaiseSession(false, false);
    ASSERT_EQ(client.released.size(), 1u);
    EXPECT_EQ(client.released[0].handle, 22u);
    EXPECT_FALSE(buffers->IsSlotActive(-1));
    EXPECT_FALSE(Queue(-1, ValuePacket(4), 24));
    EXPECT_TRUE(s_Calls.empty());

    // A restart gives fresh, empty streams.
    RaiseSession(true, true);
    RaiseSession(false, true);
    EXPECT_EQ(buffers->GetClientStream(0, true, 0)->GetCapacity(), ANetworkPacketBuffers::kStreamBytes);
    EXPECT_TRUE(buffers->GetServerStream(false, 0)->IsEmpty());
}

// Streams fix their vector encoding when their side starts, so changing g_bLocalSession later does
// not touch running ones. Here just the server side restarts as local: the player streams become
// Raw while the server stream keeps the Compact it got in SetUp. Slot 5 lies beyond the four
// players and has streams all the same.
TEST_F(PacketBuffersTest, StreamsTakeTheSessionEncodingAtStart)
{
    RaiseSession(true, false);
    g_bLocalSession = true;
    RaiseSession(true, true);
    g_bLocalSession = false;
    EXPECT_EQ(buffers->GetClientStream(5, true, 0)->GetVectorEncoding(), Gimbrel::TVectorEncoding::Raw);
    EXPECT_EQ(buffers->GetServerStream(true, 0)->GetVectorEncoding(), Gimbrel::TVectorEncoding::Compact);
    // A slot's encoding is its streams' while they run, else the session's.
    EXPECT_EQ(buffers->GetSlotEncoding(5), Gimbrel::TVectorEncoding::Raw);
    RaiseSession(true, false);
    EXPECT_EQ(buffers->GetSlotEncoding(5), Gimbrel::TVectorEncoding::Compact);
    g_bLocalSession = true;
    EXPECT_EQ(buffers->GetSlotEncoding(5), Gimbrel::TVectorEncoding::Raw);
    // The flag is global and has to be put back for the tests that follow.
    g_bLocalSession = false;
}

// With four players the accepted slots are -1 to 3, so 4 is the first one refused at the upper
// end.
TEST_F(PacketBuffersTest, ReceiveQueues)
{
    // Refused: outside the slots, at the player count.
    for (int slot : {-2, 4, 31, 32})
        EXPECT_FALSE(Queue(slot, ValuePacket(0), 1)) << slot;

    // Dispatched in arrival order with sender = slot, then handed back.
    for (std::int32_t v = 1; v <= 3; ++v)
        ASSERT_TRUE(Queue(2, ValuePacket(v), std::uintptr_t(100 + v)));
    buffers->PumpToServer(0.033f);
    ASSERT_EQ(s_Calls.size(), 3u);
    for (std::int32_t v = 1; v <= 3; ++v)
    {
        EXPECT_EQ(s_Calls[size_t(v - 1)].sender, 2);
        EXPECT_EQ(s_Calls[size_t(v - 1)].value, v);
        EXPECT_EQ(server.released[size_t(v - 1)].handle, std::uintptr_t(100 + v));
        EXPECT_EQ(server.released[size_t(v - 1)].size, 6);
    }
    // ReleaseAllBuffers is called once for a drain that had messages, not once for each of the
    // three.
    EXPECT_EQ(server.releaseAllCalls, 1);
    // An empty drain hands nothing back.
    buffers->PumpToServer(0.033f);
    buffers->PumpToClients(0.033f);
    EXPECT_EQ(server.releaseAllCalls, 1);
    EXPECT_EQ(client.releaseAllCalls, 0);

    // Without a client interface the server slot's list goes unparsed.
    owner.client = nullptr;
    ASSERT_TRUE(Queue(-1, ValuePacket(9), 5));
    buffers->PumpToClients(0.033f);
    EXPECT_EQ(s_Calls.size(), 3u);
    EXPECT_TRUE(client.released.empty());
    // Bringing the interface back does not bring the message back: the list was dropped by the
    // pump above, not kept for later.
    owner.client = &client;
    buffers->PumpToClients(0.033f);
    EXPECT_EQ(s_Calls.size(), 3u);
}

// Four threads queue 16000 messages while this thread pumps. An accepted message must be
// dispatched once and handed back once, and a refused one neither. The handler and both interfaces
// record on the pumping thread, so their plain vectors need no lock.
TEST_F(PacketBuffersTest, ConcurrentQueuesAgainstThePumps)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 4000;
    owner.playerCount = 3;
    struct Buffer
    {
        std::vector<std::uint8_t> bytes;
        bool accepted = false;
    };
    // All packets are built before a thread starts, so the bytes the queue points at do not move
    // while in use.
    std::vector<std::vector<Buffer>> made(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i)
            made[size_t(t)].push_back(Buffer{ValuePacket(t * kPerThread + i)});

    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
            {
                Buffer& buffer = made[size_t(t)][size_t(i)];
                const int slot = (i % 5) - 1; // -1 .. 3; 3 is at the count
                const int id = t * kPerThread + i;
                // The value and the handle derive from the same id, which is unique over all
                // threads, so both can be counted per message. A thread writes just its own
                // entries and they are read after the joins.
                buffer.accepted = buffers->QueueReceived(slot, buffer.bytes.data(), 6,
                                                         std::uintptr_t(id + 1));
            }
            --running;
        });
    while (running > 0)
    {
        buffers->PumpToServer(0.033f);
        buffers->PumpToClients(0.033f);
    }
    for (std::thread& thread : threads)
        thread.join();
    // The last messages may have been queued after the loop's final pump, so one more round is
    // needed once the threads are done.
    buffers->PumpToServer(0.033f);
    buffers->PumpToClients(0.033f);

    std::map<std::int32_t, int> dispatched;
    for (const Call& call : s_Calls)
        ++dispatched[call.value];
    std::map<std::uintptr_t, int> released;
    for (const RecordingInterface* side : {&server, &client})
        for (const RecordingInterface::Released& r : side->released)
            ++released[r.handle];
    int accepted = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i)
        {
            const int id = t * kPerThread + i;
            const bool wasAccepted = made[size_t(t)][size_t(i)].accepted;
            // With three players slot 3 is refused, which is where i % 5 == 4 leads. That makes
            // 3200 refusals and 12800 accepted messages.
            EXPECT_EQ(wasAccepted, i % 5 != 4) << id;
            const int expected = wasAccepted ? 1 : 0;
            ASSERT_EQ(dispatched[id], expected) << id;
            ASSERT_EQ(released[std::uintptr_t(id + 1)], expected) << id;
            accepted += expected;
        }
    EXPECT_EQ(int(s_Calls.size()), accepted);
}

// A peer sending bad packets: the first five lines of a second, then one
// line with the count of the rest; another peer keeps its own five.
TEST_F(PacketBuffersTest, WarningsAboutOnePeersBadPacketsAreLimited)
{
    QuillTest::LogCapture log;
    std::vector<std::uint8_t> bad = ValuePacket(1);
    // The end byte is checked after the handler has run, so a bad packet still lands in s_Calls.
    // That is why slot 3 ends with 51 calls: 50 bad and one good.
    bad.back() = 0x7F; // a wrong end byte
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(Queue(3, bad, 0));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(Queue(2, bad, 0));
    buffers->DrainReceived(3, true);
    buffers->DrainReceived(2, true);
    // Slot 3 logs five of its 50 failures and slot 2 five of its 6.
    EXPECT_EQ(10, log.CountContaining(LOG_LEVEL_WARNING, "Packet end failed"));

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The summary is written when the slot is drained again after the second is over, and a good
    // packet is enough for that: 50 - 5 = 45. Slot 2 also held one line back, but it is not
    // drained again, so no summary for it appears.
    ASSERT_TRUE(Queue(3, ValuePacket(7), 0));
    buffers->DrainReceived(3, true);
    EXPECT_EQ(1, log.CountContaining(LOG_LEVEL_WARNING, "45 more log lines about messages from player slot 3 held back"));
    EXPECT_EQ(0, log.CountContaining(LOG_LEVEL_WARNING, "messages from player slot 2 held back"));
    EXPECT_EQ(51, std::count_if(s_Calls.begin(), s_Calls.end(), [](const Call& call) { return call.sender == 3; }));
}
