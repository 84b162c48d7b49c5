/*
 * Drives the network manager through whole sessions without a real transport and checks the player
 * tables, packets and events that result. Server tests queue notices of players and data as a
 * transport would, and an update or an early step applies them; client tests build packets by hand
 * and dispatch them. Results are read from the event log, from the packets waiting in each slot's
 * stream, and from the echoes that a test packet type records. The log and the echo list gather
 * over time, so tests empty them before the part they check.
 */
#include "Network/NetworkManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "NetworkEventLog.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkPacket.h"
#include "Network/Packets.h"
#include "Network/ServerNetworkInterface.h"
#include "Root/EventHook.h"

namespace
{

using Lines = std::vector<std::string>;

// A test type: the server side answers each packet with one to the sender.
struct Echo
{
    // The sending player's slot when the server side received the packet, -1 when the client side
    // did.
    int sender;
    std::int32_t value;
};
// Shared by all tests because the packet handler is a free function; SetUp empties it.
std::vector<Echo> s_Echoes;

class APacketTestEcho : public ANetworkPacket
{
    GIMBREL_CLASS(APacketTestEcho)
};
GIMBREL_REGISTER_CLASS(APacketTestEcho, ANetworkPacket)

int s_EchoType = -1;

// Finishes a packet whose opening type byte is already in the stream.
void SendEcho(ANetworkBitStream* stream, std::int32_t value)
{
    stream->WriteInt32(value);
    EndPacket(s_EchoType, *stream);
}

// Handles both directions. A sender of 0 or more means the server side is receiving, and it
// answers with value + 1; the client side does not answer, so an exchange ends after one round
// trip. A packet too short for its value is refused before anything is recorded.
bool ReceiveEcho(ANetworkBitStream& stream, int sender, bool, int)
{
    std::int32_t value = 0;
    if (!stream.ReadInt32(value))
        return false;
    s_Echoes.push_back(Echo{sender, value});
    if (sender >= 0)
        SendEcho(BeginPacketToClient(s_EchoType, sender, true), value + 1);
    return true;
}

// The comma expression stores the type number and then yields true, so the type is registered
// during static initialization, before a test can send it.
const bool s_Registered = (s_EchoType = RegisterPacketType(APacketTestEcho::StaticClassInfo(), &ReceiveEcho), true);

// A network event as the packet carries it.
struct NetworkEventPacket
{
    int receiving, joined, slot, count;
    std::uint32_t id;
    std::vector<std::uint32_t> earlier;
    bool operator==(const NetworkEventPacket&) const = default;
};

// The network-event packets waiting in a player slot's guaranteed stream.
std::vector<NetworkEventPacket> PendingNetworkEvents(ANetworkManager& manager, int slot)
{
    // Parsing goes through a second stream over the same bytes, so the packets stay pending in the
    // slot's own stream.
    ANetworkBitStream* out = manager.GetPacketBuffers()->GetClientStream(slot, true, 0);
    std::uint8_t* data = nullptr;
    std::int32_t size = 0;
    out->GetWrittenData(data, size);
    ANetworkBitStream in(*out, data, size, 0);
    std::vector<NetworkEventPacket> packets;
    std::uint8_t type = 0;
    while (in.GetReadBytePosition() < size && in.ReadUInt8(type))
    {
        // A packet opens with its type and the flag bit and closes with the bare type.
        EXPECT_EQ(type, APacketNetworkEvent::s_Type | kPacketFlagBit);
        NetworkEventPacket p{};
        std::int32_t id = 0;
        in.ReadUInt8ToInt(p.receiving);
        in.ReadUInt8ToInt(p.joined);
        in.ReadUInt8ToInt(p.slot);
        in.ReadUInt8ToInt(p.count);
        in.ReadInt32(id);
        p.id = std::uint32_t(id);
        // Only a player's own join carries the ids of those before it, one for each lower slot: a
        // join of slot 2 has two. Reading them in any other case would run into the closing byte.
        if (p.joined && p.receiving == p.slot)
            for (int i = 0; i < p.slot; ++i)
            {
                in.ReadInt32(id);
                p.earlier.push_back(std::uint32_t(id));
            }
        std::uint8_t end = 0;
        in.ReadUInt8(end);
        EXPECT_EQ(end, APacketNetworkEvent::s_Type);
        packets.push_back(p);
    }
    EXPECT_FALSE(in.HasOverflowed());
    return packets;
}

// Empties only the guaranteed streams, so that the next look shows just the events that follow.
void ClearPending(ANetworkManager& manager, int slots)
{
    for (int slot = 0; slot < slots; ++slot)
        manager.GetPacketBuffers()->GetClientStream(slot, true, 0)->Reset();
}

// Nothing here ties the number of earlier ids to the slot, which lets a test build malformed
// packets as well. The largest packet used, a join of slot 31, takes 1 + 4 + 4 + 31 * 4 + 1 = 134
// of the 200 bytes.
std::vector<std::uint8_t> NetworkEventBytes(int receiving, int joined, int slot, int count,
                                            std::uint32_t id, const std::vector<std::uint32_t>& earlier = {})
{
    std::vector<std::uint8_t> bytes(200);
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), 200, 1);
    stream.WriteUInt8(std::uint32_t(APacketNetworkEvent::s_Type) | kPacketFlagBit);
    for (int v : {receiving, joined, slot, count})
        stream.WriteUInt8(std::uint32_t(v));
    stream.WriteInt32(std::int32_t(id));
    for (std::uint32_t e : earlier)
        stream.WriteInt32(std::int32_t(e));
    EndPacket(APacketNetworkEvent::s_Type, stream);
    bytes.resize(size_t(stream.GetWriteBytePosition()));
    return bytes;
}

// The count is written as given, whatever the length of ids, so a test can claim 33 players and
// send none.
std::vector<std::uint8_t> PlaybackStartBytes(int receiving, int count, const std::vector<std::uint32_t>& ids)
{
    std::vector<std::uint8_t> bytes(200);
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), 200, 1);
    stream.WriteUInt8(std::uint32_t(APacketNetworkPlaybackStart::s_Type) | kPacketFlagBit);
    stream.WriteUInt8(std::uint32_t(receiving));
    stream.WriteUInt8(std::uint32_t(count));
    for (std::uint32_t id : ids)
        stream.WriteInt32(std::int32_t(id));
    EndPacket(APacketNetworkPlaybackStart::s_Type, stream);
    bytes.resize(size_t(stream.GetWriteBytePosition()));
    return bytes;
}

// Dispatches a buffer as the client side does; true when it parsed cleanly.
bool DispatchFromServer(std::vector<std::uint8_t> bytes, int mode = 0, int sender = -1)
{
    // The stream needs writable memory, hence the vector taken by value. A sender of -1 stands for
    // the server; the tests pass mode 0 for live data and a nonzero mode for demo data.
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    DispatchPackets(stream, sender, mode);
    // A refused packet shows up as an overflowed stream too, even when its bytes were all there,
    // and the bounds test relies on that.
    return !stream.HasOverflowed();
}

constexpr std::uint32_t kHost = 1000, kA = 11, kB = 22, kC = 33;

class NetworkManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { s_Echoes.clear(); }
    void Step()
    {
        // The early step applies the server's notices and then hears the waiting data; the late
        // step brings the client side its packets. One pass thus carries a message to the server
        // and its answer back.
        manager.RunEarly(0.033f);
        manager.RunLate(0.033f);
    }
    // A server side without a link: the host's own player, then the ids.
    AServerNetworkInterface& Hosted(const std::vector<std::uint32_t>& ids)
    {
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(manager.StartServerSide());
        AServerNetworkInterface& server = *manager.GetServerInterface();
        server.NotifyPlayerCreated(kHost);
        for (std::uint32_t id : ids)
            server.NotifyPlayerCreated(id);
        // Notices only wait until an update applies them. The first player created becomes the
        // host's own and gets no slot here, so the first of ids lands in slot 0.
        server.Update(0.0f);
        return server;
    }

    // Declared before the manager so that it is built first and destroyed last; events raised
    // while the manager goes down still find their log.
    EventLog events;
    ANetworkManager manager;
};

} // namespace

TEST_F(NetworkManagerTest, LocalSessionSteps)
{
    EXPECT_EQ(g_pNetworkManager, &manager);
    ASSERT_TRUE(manager.StartLocalSession());
    EXPECT_TRUE(g_bLocalSession);
    EXPECT_TRUE(manager.IsLocalSession());
    EXPECT_EQ(manager.GetClientState(), 4);
    EXPECT_EQ(events.Take(), (Lines{"start S", "start C"}));
    // The first join comes with the next update.
    EXPECT_EQ(manager.GetPlayerCount(), 0);

    // Sent before the server has seated the local player, yet heard as slot 0 in the first early
    // step, because notices are applied ahead of data.
    SendEcho(BeginPacketToServer(s_EchoType, true), 10);
    manager.RunEarly(0.033f);
    // The server knows the player by now, but the client has not yet read its own join, so its
    // local slot is still -1.
    EXPECT_EQ(events.Take(), (Lines{"join S 0", "state 4 -1"}));
    EXPECT_EQ(manager.GetPlayerCount(), 1);
    ASSERT_EQ(s_Echoes.size(), 1u);
    EXPECT_EQ(s_Echoes[0].sender, 0);
    EXPECT_EQ(s_Echoes[0].value, 10);

    manager.RunLate(0.033f);
    EXPECT_EQ(events.Take(), (Lines{"join C 0", "state 4 0"}));
    ASSERT_EQ(s_Echoes.size(), 2u);
    EXPECT_EQ(s_Echoes[1].sender, -1);
    // The server's answer, 10 + 1.
    EXPECT_EQ(s_Echoes[1].value, 11);

    // One player, id 0: found below the count only.
    AClientNetworkInterface* client = manager.GetClientInterface();
    EXPECT_EQ(client->FindClientIndex(0, false), 0);
    EXPECT_EQ(client->FindClientIndex(0, true), -1);
    EXPECT_EQ(manager.GetServerInterface()->GetClientId(0), 0u);

    // The client side goes first and takes the local flag with it; the player's leave is reported
    // between the two stops.
    manager.Disconnect();
    EXPECT_FALSE(g_bLocalSession);
    manager.StopServer();
    EXPECT_EQ(events.Take(), (Lines{"stop C", "left S 0", "stop S"}));
    EXPECT_EQ(manager.GetInterface(true), nullptr);
    EXPECT_EQ(manager.GetInterface(false), nullptr);
    EXPECT_EQ(manager.GetPlayerCount(), 0);
    EXPECT_EQ(manager.GetClientState(), 0);

    // The manager's tasks are the two steps, by priority.
    ASSERT_EQ(manager.GetTaskCount(), 2);
    EXPECT_EQ(manager.GetTask(0)->GetPriority(), 2500);
    EXPECT_EQ(manager.GetTask(1)->GetPriority(), 4500);
}

TEST_F(NetworkManagerTest, FindClientIndexIgnoresEmptyEntries)
{
    ASSERT_TRUE(manager.StartLocalSession());
    // No join has been applied yet. Id 0 is a valid id, so the lookup has to go by the player
    // count and not take an unused entry for a match.
    EXPECT_EQ(manager.GetClientInterface()->FindClientIndex(0, false), -1);
}

TEST_F(NetworkManagerTest, AStartWhileASessionRunsIsRefused)
{
    ASSERT_TRUE(manager.StartLocalSession());
    AServerNetworkInterface* server = manager.GetServerInterface();
    // Drops the events of the first start, so that the empty check below speaks only of the
    // refused ones.
    events.Take();
    QuillTest::LogCapture log;
    EXPECT_FALSE(manager.StartLocalSession());
    EXPECT_FALSE(manager.StartServerSide());
    EXPECT_EQ(manager.GetServerInterface(), server);
    EXPECT_TRUE(g_bLocalSession);
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(log.CountContaining(0, "another session runs"), 1);
}

TEST_F(NetworkManagerTest, ServerTableThroughNotices)
{
    AServerNetworkInterface& server = Hosted({kA, kB, kC});
    EXPECT_EQ(server.GetHostPlayerId(), kHost);
    EXPECT_EQ(events.Take(), (Lines{"start S", "join S 0", "join S 1", "join S 2"}));
    EXPECT_EQ(manager.GetPlayerCount(), 3);
    // An unused slot reads as 0xFFFF, and the host's own player is known by id but holds no slot.
    EXPECT_EQ(server.GetClientId(5), 0xFFFFu);
    EXPECT_EQ(server.FindSlot(kHost), -1);
    // The third player's own join lists the two before it.
    EXPECT_EQ(PendingNetworkEvents(manager, 2),
              (std::vector<NetworkEventPacket>{{2, 1, 2, 3, kC, {kA, kB}}}));
    ClearPending(manager, 3);

    // Slot 0 leaves: the others hear of it, the last player moves into slot 0.
    server.NotifyPlayerDestroyed(kA);
    server.Update(0.0f);
    // The leaver is first swapped to the end and then removed, so the leave names slot 2 although
    // A held slot 0.
    EXPECT_EQ(events.Take(), (Lines{"swap S 0 2", "left S 2"}));
    EXPECT_EQ(manager.GetPlayerCount(), 2);
    EXPECT_EQ(server.GetClientId(0), kC);
    // The packet names the slot as it was before the swap and the count after the leave. Its
    // receiving slot is 2 because it was written while C still sat there; the stream then moved to
    // slot 0 with C.
    EXPECT_EQ(PendingNetworkEvents(manager, 0),
              (std::vector<NetworkEventPacket>{{2, 0, 0, 2, kA, {}}}));
    EXPECT_EQ(PendingNetworkEvents(manager, 1),
              (std::vector<NetworkEventPacket>{{1, 0, 0, 2, kA, {}}}));
    EXPECT_TRUE(PendingNetworkEvents(manager, 2).empty());
    ClearPending(manager, 2);

    // The last slot leaves: only the leave.
    server.NotifyPlayerDestroyed(kB);
    server.Update(0.0f);
    EXPECT_EQ(events.Take(), (Lines{"left S 1"}));
    EXPECT_EQ(PendingNetworkEvents(manager, 0),
              (std::vector<NetworkEventPacket>{{0, 0, 1, 1, kB, {}}}));
}

TEST_F(NetworkManagerTest, MiddleLeaveMovesTheLastPlayer)
{
    AServerNetworkInterface& server = Hosted({kA, kB, kC});
    ClearPending(manager, 3);
    events.Take();
    // Output for C waits in slot 2's unguaranteed stream.
    SendEcho(BeginPacketToClient(s_EchoType, 2, false), 5);
    server.NotifyPlayerDestroyed(kB);
    // Until the update the table still names B.
    EXPECT_EQ(server.GetClientId(1), kB);
    EXPECT_EQ(manager.GetPlayerCount(), 3);
    server.Update(0.0f);
    // The same call moved the table entry and the buffers.
    EXPECT_EQ(server.GetClientId(1), kC);
    EXPECT_EQ(events.Take(), (Lines{"swap S 1 2", "left S 2"}));
    // One echo is 6 bytes: opening type, four bytes of value, closing type.
    EXPECT_EQ(manager.GetPacketBuffers()->GetClientStream(1, false, 0)->GetWriteBytePosition(), 6);
    EXPECT_TRUE(manager.GetPacketBuffers()->GetClientStream(2, false, 0)->IsEmpty());
    EXPECT_EQ(PendingNetworkEvents(manager, 0),
              (std::vector<NetworkEventPacket>{{0, 0, 1, 2, kB, {}}}));
}

namespace
{

// Slot is the lower slot of the swap, the one the last player moves into.
void FlushSwappedSlot(void* owner, void* event)
{
    static_cast<ANetworkPacketBuffers*>(owner)->FlushSlot(static_cast<APlayerEvent*>(event)->Slot);
}

} // namespace

TEST_F(NetworkManagerTest, StreamsFlushedDuringALeaveReachTheirOwnPlayers)
{
    // A and B join; the linked host player leaves and comes back, so that it
    // holds the last slot: A 0, B 1, host 2.
    ASSERT_TRUE(manager.StartLocalSession());
    AServerNetworkInterface& server = *manager.GetServerInterface();
    AClientNetworkInterface* client = manager.GetClientInterface();
    // These calls only queue their changes, and the step applies them in this order, which is what
    // gives the host the last slot.
    server.LinkClient(nullptr);
    server.NotifyPlayerCreated(kA);
    server.NotifyPlayerCreated(kB);
    server.LinkClient(client);
    Step();
    ASSERT_EQ(manager.GetPlayerCount(), 3);
    ASSERT_EQ(server.GetClientId(2), 0u);
    ClearPending(manager, 3);
    s_Echoes.clear();
    events.Take();

    // Guaranteed data waits for A and for the host; the host's stream is so
    // full that the leave event written into it flushes it first.
    ANetworkPacketBuffers& buffers = *manager.GetPacketBuffers();
    // The two ranges do not overlap, so a value that reaches the wrong player shows at once.
    constexpr std::int32_t kForA = 5000, kForHost = 1000;
    for (std::int32_t value = kForA; value < kForA + 10; ++value)
        SendEcho(BeginPacketToClient(s_EchoType, 0, true), value);
    std::int32_t hostValues = 0;
    // Fills the stream until less than the default reserve is free, the point at which beginning
    // another packet makes it flush.
    while (!buffers.GetClientStream(2, true, 0)->IsShortOfRoom(ANetworkPacketBuffers::kDefaultReserve))
        SendEcho(BeginPacketToClient(s_EchoType, 2, true), kForHost + hostValues++);

    // A leaves: the host moves from slot 2 into slot 0. A swap hook attached
    // after the buffers' own flushes the slot the host moves into.
    AEventHook flushOnSwap;
    flushOnSwap.AttachPlayersSwapped(&buffers, &FlushSwappedSlot, 0);
    server.NotifyPlayerDestroyed(kA);
    Step();
    flushOnSwap.DetachPlayersSwapped();
    EXPECT_EQ(server.GetClientId(0), 0u);
    EXPECT_EQ(server.GetClientId(1), kB);
    const Lines seen = events.Take();
    // The host's client has heard that its own slot is now 0.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "state 4 0"), seen.end());

    // Every message written for the host reached it once, in order; none of
    // A's did.
    std::vector<std::int32_t> received;
    for (const Echo& echo : s_Echoes)
    {
        // Only the client side may have received these; a sender of 0 or more would mean a message
        // went to the server.
        EXPECT_EQ(echo.sender, -1);
        received.push_back(echo.value);
    }
    std::vector<std::int32_t> expected;
    for (std::int32_t i = 0; i < hostValues; ++i)
        expected.push_back(kForHost + i);
    // Makes sure the stream really was filled; with few or no values the comparison below would
    // prove little.
    EXPECT_GT(hostValues, 100);
    EXPECT_EQ(received, expected);
}

TEST_F(NetworkManagerTest, NoticeRacesResolveOnTheMainThread)
{
    AServerNetworkInterface& server = Hosted({});
    std::vector<std::uint8_t> fromA(6), fromC(6);
    for (std::vector<std::uint8_t>* bytes : {&fromA, &fromC})
    {
        ANetworkBitStream stream;
        stream.SetBuffer(bytes->data(), 6, 1);
        // No Begin call is involved here, so the opening type byte is written by hand. The whole
        // packet fills the 6 bytes exactly.
        stream.WriteUInt8(std::uint32_t(s_EchoType));
        SendEcho(&stream, bytes == &fromA ? 1 : 3);
    }

    // B joins and sends while the first task runs, after its update took
    // the notices and before its pump: a listener to A's join stands in for
    // the transport thread.
    struct Joiner
    {
        AServerNetworkInterface* server;
        std::vector<std::uint8_t>* bytes;
        static void OnJoined(void* owner, void* event)
        {
            Joiner& self = *static_cast<Joiner*>(owner);
            // Acts on A's join alone. B's own join lands in slot 1 and would otherwise queue the
            // same notices again.
            if (static_cast<const APlayerEvent*>(event)->Slot != 0)
                return;
            self.server->NotifyPlayerCreated(kB);
            self.server->NotifyDataReceived(kB, self.bytes->data(), 6, 1);
        }
    } joiner{&server, &fromA};
    AEventHook hook;
    hook.AttachPlayerJoined(&joiner, &Joiner::OnJoined, 0);
    server.NotifyPlayerCreated(kA);
    manager.RunEarly(0.033f);
    // B's notice came after this update had taken its batch, so B waits for the next one. Its data
    // is held along with it instead of being dropped as coming from an unknown sender, and is
    // heard in the next early step as slot 1.
    EXPECT_EQ(manager.GetPlayerCount(), 1);
    manager.RunLate(0.033f);
    EXPECT_EQ(manager.GetPlayerCount(), 2);
    EXPECT_TRUE(s_Echoes.empty());
    manager.RunEarly(0.033f);
    ASSERT_EQ(s_Echoes.size(), 1u);
    EXPECT_EQ(s_Echoes[0].sender, 1);
    manager.RunLate(0.033f);
    hook.DetachPlayerJoined();

    // After A leaves, C (moved into slot 0) is heard as slot 0.
    server.NotifyPlayerCreated(kC);
    server.Update(0.0f);
    // C's data is queued while C still holds slot 2. The sender's slot is looked up when the data
    // is heard, after the leave has moved C to slot 0.
    server.NotifyPlayerDestroyed(kA);
    server.NotifyDataReceived(kC, fromC.data(), 6, 2);
    Step();
    ASSERT_EQ(s_Echoes.size(), 2u);
    EXPECT_EQ(s_Echoes[1].sender, 0);
    EXPECT_EQ(s_Echoes[1].value, 3);
    EXPECT_EQ(server.GetClientId(0), kC);

    // Data from an unknown sender is dropped.
    server.NotifyDataReceived(kA, fromA.data(), 6, 3);
    Step();
    EXPECT_EQ(s_Echoes.size(), 2u);
}

TEST_F(NetworkManagerTest, TableLimitsAndLongBursts)
{
    QuillTest::LogCapture log;
    std::vector<std::uint32_t> ids;
    // One id more than the 32 slots; the last is refused and the others keep their places.
    for (std::uint32_t id = 1; id <= 33; ++id)
        ids.push_back(id);
    AServerNetworkInterface& server = Hosted(ids);
    EXPECT_EQ(server.GetPlayerCount(), 32);
    EXPECT_EQ(server.FindSlot(33), -1);
    EXPECT_EQ(log.CountContaining(0, "Refusing player 33"), 1);
    server.NotifyPlayerCreated(5);
    server.Update(0.0f);
    EXPECT_EQ(log.CountContaining(0, "Ignoring repeated player creation for id 5"), 1);
    EXPECT_EQ(server.GetPlayerCount(), 32);

    // 500 notices between two updates, applied in order.
    std::vector<std::uint32_t> expected(ids.begin(), ids.end() - 1);
    std::uint32_t next = 100;
    for (int i = 0; i < 250; ++i)
    {
        // The vector follows the same rule as the server: the last player fills the gap and the
        // newcomer takes the last slot. In the first round id 1 leaves slot 0, id 32 moves there
        // and id 100 takes slot 31.
        const std::uint32_t leaving = expected[size_t(i % 32)];
        server.NotifyPlayerDestroyed(leaving);
        server.NotifyPlayerCreated(next);
        const size_t slot = size_t(i % 32);
        expected[slot] = expected.back();
        expected.back() = next++;
    }
    events.Take();
    server.Update(0.0f);
    // Every leave but those of the last slot (i % 32 == 31) moves a player.
    int joins = 0, swaps = 0, leaves = 0;
    for (const std::string& line : events.Take())
    {
        // A match at position 0 means the line starts with the word, and each comparison adds 0 or
        // 1.
        joins += line.rfind("join", 0) == 0;
        swaps += line.rfind("swap", 0) == 0;
        leaves += line.rfind("left", 0) == 0;
    }
    EXPECT_EQ(joins, 250);
    EXPECT_EQ(leaves, 250);
    // Below 250 the last slot comes up at i = 31, 63, 95, 127, 159, 191 and 223, which makes 7
    // leaves without a swap.
    EXPECT_EQ(swaps, 250 - 7);
    ASSERT_EQ(server.GetPlayerCount(), 32);
    for (int slot = 0; slot < 32; ++slot)
        EXPECT_EQ(server.GetClientId(slot), expected[size_t(slot)]) << slot;
}

TEST_F(NetworkManagerTest, ClientLearnsFromNetworkEvents)
{
    // No step runs in this test, so the only packets the client reads are those dispatched by
    // hand.
    ASSERT_TRUE(manager.StartLocalSession());
    events.Take();
    AClientNetworkInterface& client = *manager.GetClientInterface();

    // A joiner in slot 2 hears of the two before it, then of itself.
    ASSERT_TRUE(DispatchFromServer(NetworkEventBytes(2, 1, 2, 3, kC, {kA, kB})));
    EXPECT_EQ(events.Take(), (Lines{"join C 0", "state 0 2", "join C 1", "join C 2"}));
    EXPECT_EQ(client.FindClientIndex(kB, false), 1);

    // Demo data changes neither the local slot nor the live table.
    ASSERT_TRUE(DispatchFromServer(NetworkEventBytes(0, 1, 3, 4, 77), 1));
    EXPECT_EQ(events.Take(), (Lines{"join P 3"}));
    EXPECT_EQ(client.FindClientIndex(77, false), -1);
    EXPECT_EQ(client.FindClientIndex(77, true), 3);

    // Slot 0 leaves; this client, in the last slot, moves into it.
    ASSERT_TRUE(DispatchFromServer(NetworkEventBytes(2, 0, 0, 2, kA)));
    // The count in a leave is the one after it, so the last slot before it was 2. That is this
    // client's slot, and its local slot follows the swap to 0.
    EXPECT_EQ(events.Take(), (Lines{"swap C 0 2", "left C 2", "state 0 0"}));
    EXPECT_EQ(client.FindClientIndex(kC, false), 0);
    EXPECT_EQ(client.FindClientIndex(kA, false), -1);

    // Playback start feeds the playback table only while demo data plays.
    client.ClearPlaybackIds();
    ASSERT_TRUE(DispatchFromServer(PlaybackStartBytes(0, 2, {5, 6})));
    // In live mode the packet parses cleanly but has no effect.
    EXPECT_TRUE(events.Take().empty());
    ASSERT_TRUE(DispatchFromServer(PlaybackStartBytes(0, 2, {5, 6}), 2));
    EXPECT_EQ(events.Take(), (Lines{"join P 0", "join P 1"}));
    EXPECT_EQ(client.FindClientIndex(6, true), 1);
}

TEST_F(NetworkManagerTest, BoundsOfNetworkEventPackets)
{
    ASSERT_TRUE(manager.StartLocalSession());
    events.Take();
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int sender;
        bool accepted;
    };
    // A join of slot 31 must bring one id for each of the 31 slots below it.
    const std::vector<std::uint32_t> thirtyOne(31, 9);
    // Slots run from 0 to 31. A join needs its slot below the count and a count of at most 32. A
    // leave carries the count after it, so its slot may equal the count, and a count of 32 is
    // refused because it would mean 33 players before.
    const Case cases[] = {
        {"join", NetworkEventBytes(0, 1, 0, 1, 5), -1, true},
        {"join of slot 31", NetworkEventBytes(31, 1, 31, 32, 5, thirtyOne), -1, true},
        {"leave of the last slot", NetworkEventBytes(0, 0, 1, 1, 5), -1, true},
        {"from a client", NetworkEventBytes(0, 1, 0, 1, 5), 0, false},
        {"receiving slot 32", NetworkEventBytes(32, 1, 0, 1, 5), -1, false},
        {"slot 32", NetworkEventBytes(0, 1, 32, 33, 5), -1, false},
        {"count 33", NetworkEventBytes(0, 1, 0, 33, 5), -1, false},
        {"join at the count", NetworkEventBytes(0, 1, 1, 1, 5), -1, false},
        {"leave past the count", NetworkEventBytes(0, 0, 2, 1, 5), -1, false},
        {"leave to count 32", NetworkEventBytes(0, 0, 3, 32, 5), -1, false},
        {"earlier ids missing", NetworkEventBytes(2, 1, 2, 3, 5, {1}), -1, false},
        {"playback start", PlaybackStartBytes(0, 2, {1, 2}), -1, true},
        {"playback start from a client", PlaybackStartBytes(0, 2, {1, 2}), 1, false},
        {"playback start receiving slot 32", PlaybackStartBytes(32, 0, {}), -1, false},
        {"playback start of 33 players", PlaybackStartBytes(0, 33, {}), -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Several cases use id 5, and one left over from an accepted packet would spoil the lookup
        // after a refused one.
        manager.GetClientInterface()->ClearPlaybackIds();
        EXPECT_EQ(DispatchFromServer(c.bytes, 1, c.sender), c.accepted);
        const Lines raised = events.Take();
        if (!c.accepted)
        {
            // A refused packet must leave no trace, not even a partial one: with one of two
            // earlier ids missing, the id that did arrive raises no join.
            EXPECT_TRUE(raised.empty());
            EXPECT_EQ(manager.GetClientInterface()->FindClientIndex(5, true), -1);
        }
        else
            EXPECT_FALSE(raised.empty());
    }
}
