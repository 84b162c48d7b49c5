// Both kinds of message over links that lose 30% of datagrams each way.
#include "NetTestSupport.h"

#include <cstring>
#include <map>

using namespace NetTest;

namespace
{

// Numbered messages are sent over links that lose datagrams, and the tests check which numbers
// each end recorded. Counter builds a message from a mark, a number and a pattern, and Count reads
// a recorder's snapshot back into a Tally by kind. Guaranteed numbers must all arrive, once and in
// order, while unguaranteed ones may be missing but must not repeat. Tests wait for the guaranteed
// messages, because nobody can know how many of the others will come.
constexpr double kDropShare = 0.3;
constexpr std::uint8_t kGuaranteedMark = 'G';
constexpr std::uint8_t kUnguaranteedMark = 'U';

// Byte 0 is the mark, bytes 1 to 4 hold the number in the machine's own byte order, and the
// pattern fills the rest. The size must be at least 5, or the copy of the number would write past
// the end.
std::vector<std::uint8_t> Counter(std::uint8_t mark, std::uint32_t value, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    bytes[0] = mark;
    std::memcpy(&bytes[1], &value, 4);
    // The pattern depends on the number as well as the position, so two messages differ all along:
    // byte 5 is 67 for number 2 (2 * 31 + 5) and 98 for number 3.
    for (std::size_t i = 5; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(value * 31 + i);
    return bytes;
}

// The counter of a message whose pattern is whole; -1 when it is not.
long long WholeCounter(const std::vector<std::uint8_t>& bytes, std::size_t size)
{
    // Has to come first: the sizes expected here are 16 bytes or more, so a message that passes is
    // long enough for the reads below.
    if (bytes.size() != size)
        return -1;
    std::uint32_t value;
    std::memcpy(&value, &bytes[1], 4);
    return Counter(bytes[0], value, size) == bytes ? value : -1;
}

// The vector keeps arrival order and repeats, which guaranteed messages are judged by. The map
// only counts how often each unguaranteed number came, as their order is not checked.
struct Tally
{
    std::vector<long long> guaranteed;
    std::map<long long, int> unguaranteed;
    int broken = 0;
};

Tally Count(const std::vector<Seen>& seen, std::size_t guaranteedSize, std::size_t unguaranteedSize)
{
    Tally tally;
    for (const Seen& s : seen)
    {
        // An empty message has no mark to read, so it is left out before byte 0 is looked at.
        if (s.type != MessageType::Receive || s.bytes.empty())
            continue;
        // Any mark other than 'G' is taken as unguaranteed. The mark also chooses which size the
        // message must have.
        bool guaranteed = s.bytes[0] == kGuaranteedMark;
        long long value = WholeCounter(s.bytes, guaranteed ? guaranteedSize : unguaranteedSize);
        if (value < 0)
            ++tally.broken;
        else if (guaranteed)
            tally.guaranteed.push_back(value);
        else
            ++tally.unguaranteed[value];
    }
    return tally;
}

// The client is built from the host's guid and port, so the host must be declared first. Members
// are destroyed in reverse order, which ends the client before its host.
struct LossyPair
{
    TestHost host;
    TestClient client;
    PlayerId id;

    LossyPair() : host(LossyOptions()), client(host.guid, host.port, LossyOptions())
    {
        EXPECT_EQ(Result::Ok, client.WaitConnected());
        id = client.session->GetPlayerId();
        // Set only after the join, so that a lost handshake cannot spoil a test about messages.
        // Each session has its own share, so both are set.
        host.session->SetDropShare(kDropShare);
        client.session->SetDropShare(kDropShare);
    }

    static Options LossyOptions()
    {
        Options options = LoopbackOptions();
        // A minute without hearing the peer is allowed, so that a run of losses does not end the
        // link during a test.
        options.peerTimeoutMs = 60000;
        options.dropSeed = 7;
        return options;
    }
};

} // namespace

// Each round sends one message of each kind in each direction, so both ends receive the same
// numbers and can be checked by the same code.
TEST(PlatformNetLossy, GuaranteedArriveOnceInOrderUnguaranteedAtMostOnce)
{
    LossyPair pair;
    constexpr std::uint32_t kCount = 2000;
    constexpr std::size_t kGuaranteedSize = 16, kUnguaranteedSize = 64;
    for (std::uint32_t i = 0; i < kCount; ++i)
    {
        std::vector<std::uint8_t> g = Counter(kGuaranteedMark, i, kGuaranteedSize);
        std::vector<std::uint8_t> u = Counter(kUnguaranteedMark, i, kUnguaranteedSize);
        ASSERT_EQ(Result::Ok, pair.client.session->Send(g.data(), std::uint32_t(g.size()), {true, 0}));
        ASSERT_EQ(Result::Ok, pair.host.session->SendTo(pair.id, g.data(), std::uint32_t(g.size()), {true, 0}));
        ASSERT_EQ(Result::Ok, pair.client.session->Send(u.data(), std::uint32_t(u.size()), {false, 0}));
        ASSERT_EQ(Result::Ok, pair.host.session->SendTo(pair.id, u.data(), std::uint32_t(u.size()), {false, 0}));
        // Pauses after every 50th round, when i is 49, 99 and so on, so the messages go out in
        // bursts of 200.
        if (i % 50 == 49)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (Recorder* recorder : {&pair.host.recorder, &pair.client.recorder})
    {
        ASSERT_TRUE(recorder->WaitFor(
            [&](const std::vector<Seen>& seen) {
                // Uses >= so that a duplicate does not leave the wait hanging when the count jumps
                // past 2000; the exact check further down then reports it.
                return int(Count(seen, kGuaranteedSize, kUnguaranteedSize).guaranteed.size()) >= int(kCount);
            },
            120000));
    }
    // Gives late repeats time to arrive, or the checks for duplicates could run too early to see
    // them.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (Recorder* recorder : {&pair.host.recorder, &pair.client.recorder})
    {
        Tally tally = Count(recorder->Snapshot(), kGuaranteedSize, kUnguaranteedSize);
        EXPECT_EQ(0, tally.broken);
        // Must stop the test on a mismatch, since the loop below indexes the vector up to kCount.
        ASSERT_EQ(kCount, tally.guaranteed.size());
        // Number i at place i for all 2000 rules out gaps, repeats and swaps together.
        for (std::uint32_t i = 0; i < kCount; ++i)
            ASSERT_EQ(i, tally.guaranteed[i]);
        EXPECT_LT(tally.unguaranteed.size(), kCount); // some were lost
        EXPECT_GT(tally.unguaranteed.size(), 0u);
        for (const auto& [value, times] : tally.unguaranteed)
            ASSERT_EQ(1, times) << value;
    }
    EXPECT_EQ(0, pair.client.recorder.Count(MessageType::TerminateSession));
}

TEST(PlatformNetLossy, LargeUnguaranteedMessagesArriveWholeOrNotAtAll)
{
    LossyPair pair;
    constexpr std::uint32_t kCount = 200;
    for (std::uint32_t i = 0; i < kCount; ++i)
    {
        std::vector<std::uint8_t> u = Counter(kUnguaranteedMark, i, kMaxMessage);
        ASSERT_EQ(Result::Ok, pair.host.session->SendTo(pair.id, u.data(), std::uint32_t(u.size()), {false, 0}));
        // Spreads the sends over at least 0.2 s instead of handing over 200 messages of the
        // largest size at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A guaranteed marker sent last shows the link carried everything before.
    std::vector<std::uint8_t> last = Counter(kGuaranteedMark, 0, 16);
    ASSERT_EQ(Result::Ok, pair.host.session->SendTo(pair.id, last.data(), 16, {true, 0}));
    // The marker is the only guaranteed message here, so one entry of that kind means it has
    // arrived.
    ASSERT_TRUE(pair.client.recorder.WaitFor(
        [&](const std::vector<Seen>& seen) { return Count(seen, 16, kMaxMessage).guaranteed.size() == 1; }, 60000));
    // Allows for unguaranteed messages, repeats included, that are recorded after the marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Tally tally = Count(pair.client.recorder.Snapshot(), 16, kMaxMessage);
    EXPECT_EQ(0, tally.broken);
    EXPECT_LT(tally.unguaranteed.size(), kCount); // not quietly made reliable
    EXPECT_GT(tally.unguaranteed.size(), 0u);
    for (const auto& [value, times] : tally.unguaranteed)
        EXPECT_EQ(1, times) << value;
}

// The host sends unguaranteed data to a player as soon as it joins; when the
// welcome is lost and resent, that data comes first. It is not a welcome:
// the client drops it and joins once the welcome arrives.
TEST(PlatformNetLossy, UnguaranteedDataBeforeALostWelcomeDoesNotEndTheJoin)
{
    // The handler can run on another thread while this one fills in the pointer and the host's id,
    // so both are atomic.
    std::atomic<ServerSession*> server{nullptr};
    std::unique_ptr<ServerSession> host = ServerSession::Create(LoopbackOptions());
    const AppGuid guid = RandomGuid();
    std::atomic<PlayerId> hostId{kNoPlayer};
    ASSERT_TRUE(host->Initialize([&](const Message& message) {
        // Host can raise CreatePlayer for the host's own player before hostId is known; server is
        // still null then, so nothing is sent.
        if (message.type == MessageType::CreatePlayer && message.player != hostId.load() && server.load())
        {
            const std::vector<std::uint8_t> data = Counter(kUnguaranteedMark, 1, 16);
            // Sends many copies from inside the handler, so that some get through even when half
            // are lost.
            for (int i = 0; i < 40; ++i)
                server.load()->SendTo(message.player, data.data(), std::uint32_t(data.size()), {false, 0});
        }
        return HandlerAnswer::Done;
    }));
    ASSERT_EQ(Result::Ok, host->Host(guid, "eager", 0, 0));
    hostId = host->HostPlayerId();
    // Set last: once the handler sees a server, hostId already holds the real id and the host's
    // own player is told apart.
    server = host.get();
    SharedLogCapture log;
    // Whether the welcome is lost depends on the seed, so six different patterns of loss are
    // tried.
    for (std::uint32_t seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE(seed);
        Options options = LossyPair::LossyOptions();
        options.dropShare = 0.5;
        options.dropSeed = seed;
        TestClient client(guid, host->SessionPort(), options);
        EXPECT_EQ(Result::Ok, client.WaitConnected(30000));
        client.session->Close();
    }
    EXPECT_EQ(0, log.CountContaining("malformed welcome"));
    // Cleared first, so that a handler call during Close does not send through a session that is
    // closing.
    server = nullptr;
    // The handler refers to hostId, which is declared after host and so destroyed before it.
    // Closing here ends the calls while both still exist.
    host->Close();
}

// A lossy link loses some guaranteed message several tries in a row now
// and then, while the peer answers all the while: the link stays up (the
// peer is not silent) and the message gets through.
TEST(PlatformNetLossy, LinkWhosePeerAnswersOutlastsLostTriesOfOneMessage)
{
    // Under a third of the session's own time-out: with a quarter of each
    // side's sends lost, a loaded machine leaves the link quiet for over a
    // second now and then, while one message's tries back off.
    Options options = LossyPair::LossyOptions();
    options.peerTimeoutMs = 3000;
    TestHost host(options);
    TestClient client(host.guid, host.port, options);
    ASSERT_EQ(Result::Ok, client.WaitConnected());
    const PlayerId id = client.session->GetPlayerId();
    host.session->SetDropShare(0.25);
    client.session->SetDropShare(0.25);
    constexpr std::uint32_t kCount = 2000;
    constexpr std::size_t kSize = 16;
    for (std::uint32_t i = 0; i < kCount; ++i)
    {
        std::vector<std::uint8_t> g = Counter(kGuaranteedMark, i, kSize);
        ASSERT_EQ(Result::Ok, client.session->Send(g.data(), std::uint32_t(g.size()), {true, 0}));
        ASSERT_EQ(Result::Ok, host.session->SendTo(id, g.data(), std::uint32_t(g.size()), {true, 0}));
        // With 2000 rounds the sending lasts at least 4 s, longer than the 3 s timeout, so the
        // link has to be kept alive by the peer's answers along the way.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (Recorder* recorder : {&host.recorder, &client.recorder})
        ASSERT_TRUE(recorder->WaitFor(
            [&](const std::vector<Seen>& seen) {
                // Also stops when either end has lost the link, so that a failure shows at once in
                // the checks below and not after a minute.
                return Count(seen, kSize, kSize).guaranteed.size() >= kCount ||
                       Recorder::CountOf(seen, MessageType::DestroyPlayer) > 0 ||
                       Recorder::CountOf(seen, MessageType::TerminateSession) > 0;
            },
            60000));
    EXPECT_EQ(0, host.recorder.Count(MessageType::DestroyPlayer));
    EXPECT_EQ(0, client.recorder.Count(MessageType::TerminateSession));
    for (Recorder* recorder : {&host.recorder, &client.recorder})
    {
        // Only guaranteed messages are sent here, so both sizes are the same.
        Tally tally = Count(recorder->Snapshot(), kSize, kSize);
        ASSERT_EQ(kCount, tally.guaranteed.size());
        for (std::uint32_t i = 0; i < kCount; ++i)
            ASSERT_EQ(i, tally.guaranteed[i]);
    }
}
