// Host search by broadcast on the loopback network (127.255.255.255 only).
#include "NetTestSupport.h"

#include "Platform/Net/UdpSocket.h"
#include "Platform/Net/Wire.h"

#include <cstring>

using namespace NetTest;

namespace
{

// Checks host search from both sides: a ServerSession answers queries on a discovery port, and a
// ClientSession's EnumHosts reports each answer as EnumHostsResponse and then ends with
// AsyncOpComplete. SearchHost and Searcher pair such a session with a Recorder, and the two meet
// only when their options carry the same discovery port. So the first host is usually given port
// 0, and the port it picked is passed on to the others. The remaining tests check sockets, address
// text, name cutting and broadcast targets without a session.
const char* const kLoopbackBroadcast = "127.255.255.255";

// A host that answers searches on the discovery port (0 = pick one).
Options DiscoveryOptions(int discoveryPort)
{
    Options options = LoopbackOptions();
    options.discoveryPort = discoveryPort;
    // The responder listens on the very address that searches are sent to.
    options.discoveryBindAddress = kLoopbackBroadcast;
    options.broadcastTargets = {kLoopbackBroadcast};
    options.searchRetryMs = 20;
    // A search that finds nobody still lasts this long; the 250 ms pause in the test of
    // completions counts on it being shorter.
    options.searchTimeoutMs = 150;
    return options;
}

// The recorder is declared before the session and so destroyed after it, because the session's
// handler comes from the recorder and must not outlive it.
struct SearchHost
{
    Recorder recorder;
    std::unique_ptr<ServerSession> session;
    int port = -1;

    // Uses EXPECT because the fatal ASSERT macros cannot be used in a constructor. A maxPlayers of
    // 0 sets no limit of its own; searchers then see kDefaultPlayerLimit.
    SearchHost(Options options, const AppGuid& guid, const std::string& name, int maxPlayers = 0)
    {
        session = ServerSession::Create(options);
        EXPECT_TRUE(session->Initialize(recorder.MakeHandler()));
        EXPECT_EQ(Result::Ok, session->Host(guid, name, 0, maxPlayers));
        port = session->SessionPort();
    }
};

// One Searcher can run several searches; all of them add to the same recorder, which is declared
// first for the same reason as in SearchHost.
struct Searcher
{
    Recorder recorder;
    std::unique_ptr<ClientSession> session;

    explicit Searcher(Options options)
    {
        session = ClientSession::Create(options);
        EXPECT_TRUE(session->Initialize(recorder.MakeHandler()));
    }

    // Runs one search to its completion; the responses and the result.
    std::vector<Seen> Run(const AppGuid& guid, int count = 4)
    {
        // The recorder is not cleared between searches, so the wait is for one completion more
        // than before: a second search waits for the count to reach 2.
        int before = recorder.Count(MessageType::AsyncOpComplete);
        EXPECT_EQ(Result::Ok, session->EnumHosts(guid, count));
        EXPECT_TRUE(recorder.WaitForCount(MessageType::AsyncOpComplete, before + 1));
        // Holds everything since the Searcher was made, earlier searches included, so callers must
        // allow for old responses.
        return recorder.Snapshot();
    }
};

// Keeps the order of arrival. Hosts may answer in any order, so a caller that expects several has
// to sort them.
std::vector<Seen> OfType(const std::vector<Seen>& seen, MessageType type)
{
    std::vector<Seen> out;
    for (const Seen& s : seen)
        if (s.type == type)
            out.push_back(s);
    return out;
}

} // namespace

TEST(PlatformNetHostSearch, LoopbackBroadcastReachesABoundSocketThatCanReply)
{
    UdpSocket listener, sender;
    // Port 0 lets the system pick a free port, which BoundPort then reports.
    ASSERT_TRUE(listener.Open(kLoopbackBroadcast, 0, false));
    ASSERT_TRUE(sender.Open("127.0.0.1", 0, true));
    int port = listener.BoundPort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(sender.SendTo({kLoopbackBroadcast, port}, "ping", 4));
    char buffer[16] = {};
    Address from;
    ASSERT_EQ(4, listener.Receive(buffer, sizeof(buffer), 2000, &from));
    // The listener must see the sender's own address here, not the broadcast address, or it would
    // have nowhere to send its reply.
    EXPECT_EQ("127.0.0.1", from.hostname);
    EXPECT_EQ(sender.BoundPort(), from.port);
    // A socket bound to the broadcast address must still be able to send to a single address, as a
    // responder does.
    ASSERT_TRUE(listener.SendTo(from, "pong", 4));
    Address back;
    ASSERT_EQ(4, sender.Receive(buffer, sizeof(buffer), 2000, &back));
    EXPECT_EQ(0, std::memcmp(buffer, "pong", 4));
    // A wait that runs out gives -1, and nullptr is allowed when the sender's address is not
    // wanted.
    EXPECT_EQ(-1, sender.Receive(buffer, sizeof(buffer), 10, nullptr));
    EXPECT_FALSE(sender.SendTo({"not an address", port}, "x", 1));
}

// Four hosts share one discovery port, but only alpha and beta match the search: stranger hosts
// another application and future speaks another protocol version.
TEST(PlatformNetHostSearch, FindsEachHostOfTheApplicationOnce)
{
    AppGuid guid = RandomGuid();
    SearchHost alpha(DiscoveryOptions(0), guid, "alpha", 8);
    // Alpha picked this port, and the other hosts then open the same one while alpha still holds
    // it.
    int discovery = alpha.session->DiscoveryPort();
    ASSERT_GT(discovery, 0);
    SearchHost beta(DiscoveryOptions(discovery), guid, "beta");
    SearchHost stranger(DiscoveryOptions(discovery), RandomGuid(), "stranger");
    Options newer = DiscoveryOptions(discovery);
    newer.protocolVersion = 2;
    SearchHost future(newer, guid, "future");
    // Gives alpha one joined player, so that its count differs from beta's. The host's own player
    // is not counted, as beta's 0 shows.
    TestClient player(guid, alpha.port);
    ASSERT_EQ(Result::Ok, player.WaitConnected());

    Searcher searcher(DiscoveryOptions(discovery));
    EXPECT_TRUE(searcher.session->SupportsBroadcast());
    std::vector<Seen> seen = searcher.Run(guid);
    std::vector<Seen> found = OfType(seen, MessageType::EnumHostsResponse);
    // Queries are repeated every 20 ms and a host may answer several of them, yet each host must
    // be reported once.
    ASSERT_EQ(2u, found.size());
    std::sort(found.begin(), found.end(), [](const Seen& a, const Seen& b) { return a.sessionName < b.sessionName; });
    EXPECT_EQ("alpha", found[0].sessionName);
    // The reported port is the session's, where a client can join, and not the discovery port.
    EXPECT_EQ((Address{"127.0.0.1", alpha.port}), found[0].from);
    EXPECT_EQ(1, found[0].currentPlayers);
    EXPECT_EQ(8, found[0].maxPlayers);
    EXPECT_EQ("beta", found[1].sessionName);
    EXPECT_EQ((Address{"127.0.0.1", beta.port}), found[1].from);
    EXPECT_EQ(0, found[1].currentPlayers);
    // Beta was created with maxPlayers 0, which is reported as the default limit and not as 0.
    EXPECT_EQ(kDefaultPlayerLimit, found[1].maxPlayers);
    EXPECT_EQ(MessageType::AsyncOpComplete, seen.back().type);
    EXPECT_EQ(Result::Ok, seen.back().result);
    EXPECT_EQ(1, Recorder::CountOf(seen, MessageType::AsyncOpComplete));
    // How many of the repeated queries reach alpha depends on timing, so only a lower bound is
    // checked.
    EXPECT_GE(alpha.recorder.Count(MessageType::EnumHostsQuery), 1);
    EXPECT_EQ(0, stranger.recorder.Count(MessageType::EnumHostsQuery));

    // A found host can be joined at the reported address.
    TestClient joiner(guid, found[1].from.port);
    EXPECT_EQ(Result::Ok, joiner.WaitConnected());

    // A host that stopped hosting no longer answers.
    alpha.session->Close();
    beta.session->Close();
    std::vector<Seen> again = searcher.Run(guid);
    EXPECT_EQ(2u, OfType(again, MessageType::EnumHostsResponse).size()); // only the first search's
    EXPECT_EQ(Result::Ok, again.back().result);
}

TEST(PlatformNetHostSearch, CompletionsOfSearchesThatFindNothingOrStop)
{
    UdpSocket reserved; // a discovery port nobody answers on
    // Stays open through all three cases, since the system could hand the port of a closed socket
    // to someone else.
    ASSERT_TRUE(reserved.Open("127.0.0.1", 0, false));
    Options quiet = DiscoveryOptions(reserved.BoundPort());

    {
        SCOPED_TRACE("nobody answers");
        Searcher searcher(quiet);
        std::vector<Seen> seen = searcher.Run(RandomGuid());
        // The completion is the only message, and its result is Ok: finding nobody is not a
        // failure.
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(Result::Ok, seen[0].result);
    }
    {
        SCOPED_TRACE("no broadcast target");
        Options none = quiet;
        none.broadcastTargets.clear();
        Searcher searcher(none);
        EXPECT_FALSE(searcher.session->SupportsBroadcast());
        std::vector<Seen> seen = searcher.Run(RandomGuid());
        ASSERT_EQ(1u, seen.size());
        // Run has already checked that EnumHosts itself returned Ok, so a missing target is
        // reported only through the completion.
        EXPECT_EQ(Result::Failed, seen[0].result);
    }
    {
        SCOPED_TRACE("no search socket");
        Options bad = quiet;
        bad.bindAddress = "no such address";
        Searcher searcher(bad);
        // A search that cannot open its socket fails in the call itself, so no completion may
        // follow.
        EXPECT_EQ(Result::Failed, searcher.session->EnumHosts(RandomGuid(), 4));
        // Waits past the search timeout of 150 ms, when a completion sent by mistake would have
        // come.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_EQ(0, searcher.recorder.Calls());
    }
}

TEST(PlatformNetHostSearch, CancelAllEndsTheSearchWithOneCancelledCompletion)
{
    AppGuid guid = RandomGuid();
    SearchHost host(DiscoveryOptions(0), guid, "host");
    Options slow = DiscoveryOptions(host.session->DiscoveryPort());
    slow.searchRetryMs = 300;
    // Long enough that the search cannot end by itself before CancelAll.
    slow.searchTimeoutMs = 5000;
    Searcher searcher(slow);
    ASSERT_EQ(Result::Ok, searcher.session->EnumHosts(guid, 4));
    ASSERT_TRUE(searcher.recorder.WaitForCount(MessageType::EnumHostsResponse, 1));
    EXPECT_EQ(Result::Failed, searcher.session->EnumHosts(guid, 4)); // one search at a time
    searcher.session->CancelAll();
    // Taken once CancelAll has returned; from here on the number of responses must not change.
    int responses = searcher.recorder.Count(MessageType::EnumHostsResponse);
    ASSERT_TRUE(searcher.recorder.WaitForCount(MessageType::AsyncOpComplete, 1));
    // Longer than the retry interval of 300 ms, so a search still running would have sent another
    // query and perhaps recorded an answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::vector<Seen> seen = searcher.recorder.Snapshot();
    EXPECT_EQ(responses, Recorder::CountOf(seen, MessageType::EnumHostsResponse));
    EXPECT_EQ(1, Recorder::CountOf(seen, MessageType::AsyncOpComplete));
    EXPECT_EQ(Result::Cancelled, seen.back().result);
}

TEST(PlatformNetHostSearch, LongNameIsCutOnACharacterBoundary)
{
    std::string name;
    for (int i = 0; i < 300; ++i)
        name += "\xC3\xA4"; // a two-byte character
    AppGuid guid = RandomGuid();
    SearchHost host(DiscoveryOptions(0), guid, name);
    Searcher searcher(DiscoveryOptions(host.session->DiscoveryPort()));
    std::vector<Seen> found = OfType(searcher.Run(guid), MessageType::EnumHostsResponse);
    ASSERT_EQ(1u, found.size());
    // The name has 600 bytes. Its length travels in one byte, so at most 255 fit; 127 characters
    // make 254 bytes, and a 128th would need 256.
    EXPECT_EQ(name.substr(0, 254), found[0].sessionName);
}

// The impostor overhears a real query, which gives it the search socket and valid query fields to
// build on. It sends four broken answers to the searcher while the prober sends three broken
// queries to the host, and the real host must still be found.
TEST(PlatformNetHostSearch, HostileDatagramsAreDroppedAndCounted)
{
    SharedLogCapture log; // before any session thread logs
    AppGuid guid = RandomGuid();
    SearchHost host(DiscoveryOptions(0), guid, "host");
    int discovery = host.session->DiscoveryPort();
    // Hears the searcher's queries, so it can answer its socket falsely.
    UdpSocket impostor;
    // The host's responder already holds this address and port, so a second socket can only join
    // it with shared use.
    ASSERT_TRUE(impostor.Open(kLoopbackBroadcast, discovery, true, PortUse::Shared));
    UdpSocket prober;
    ASSERT_TRUE(prober.Open("127.0.0.1", 0, true));

    Options slow = DiscoveryOptions(discovery);
    slow.searchRetryMs = 100;
    // The search must still be running when the false answers arrive, so it gets twice the usual
    // time.
    slow.searchTimeoutMs = 300;
    Searcher searcher(slow);
    ASSERT_EQ(Result::Ok, searcher.session->EnumHosts(guid, 2));
    std::uint8_t buffer[64];
    Address searchSocket;
    int size = impostor.Receive(buffer, sizeof(buffer), 2000, &searchSocket);
    ASSERT_EQ(int(Wire::kQuerySize), size);
    Wire::Query query;
    ASSERT_EQ(nullptr, Wire::DecodeQuery(buffer, std::size_t(size), query));

    Wire::Response forged;
    forged.query = query;
    forged.sessionPort = 1;
    forged.name = "forged";
    // Each broken answer starts from this valid one and differs in a single respect, so each check
    // is tried by itself.
    std::vector<std::uint8_t> good = Wire::EncodeResponse(forged);
    struct Hostile
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Hostile> responses = {
        {"truncated", {good.begin(), good.begin() + 10}},
        {"wrong magic", good},
        {"wrong nonce", good},
        {"name length past the end", good},
    };
    // Flipping all bits makes sure the byte differs from the right one, whatever its value.
    responses[1].bytes[0] ^= 0xFF;
    // An answer begins with the query it replies to, so the last byte of that part belongs to the
    // nonce.
    responses[2].bytes[Wire::kQuerySize - 1] ^= 0xFF;
    // The last fixed byte is the length of the name: it now claims 200 bytes where only the 6 of
    // "forged" follow.
    responses[3].bytes[Wire::kResponseFixedSize - 1] = 200;
    for (const Hostile& hostile : responses)
        ASSERT_TRUE(impostor.SendTo(searchSocket, hostile.bytes.data(), hostile.bytes.size())) << hostile.name;

    std::vector<std::uint8_t> goodQuery = Wire::EncodeQuery({query.version, guid, 99});
    std::vector<std::vector<std::uint8_t>> queries = {
        {goodQuery.begin(), goodQuery.begin() + 7},        // truncated
        goodQuery,                                         // wrong magic
        Wire::EncodeQuery({query.version, RandomGuid(), 99}), // another application
    };
    queries[1][1] ^= 0xFF;
    // The responder binds the broadcast address: it is reached through it.
    for (const auto& bytes : queries)
        ASSERT_TRUE(prober.SendTo({kLoopbackBroadcast, discovery}, bytes.data(), bytes.size()));

    ASSERT_TRUE(searcher.recorder.WaitForCount(MessageType::AsyncOpComplete, 1));
    std::vector<Seen> seen = searcher.recorder.Snapshot();
    std::vector<Seen> found = OfType(seen, MessageType::EnumHostsResponse);
    ASSERT_EQ(1u, found.size()); // the real host, and it only
    EXPECT_EQ("host", found[0].sessionName);
    EXPECT_EQ(Result::Ok, seen.back().result);
    EXPECT_EQ(-1, prober.Receive(buffer, sizeof(buffer), 100, nullptr)); // no answer to any
    // A well-formed query of the prober is answered, so the silence meant something.
    ASSERT_TRUE(prober.SendTo({kLoopbackBroadcast, discovery}, goodQuery.data(), goodQuery.size()));
    EXPECT_LT(0, prober.Receive(buffer, sizeof(buffer), 2000, nullptr));

    // The responder's total is among the lines checked below, so the host is closed before the log
    // is read.
    host.session->Close();
    EXPECT_EQ(1, log.CountContaining("host search dropped a datagram"));
    // Each side logs its first drop and later one total, so the log does not grow with the number
    // of datagrams. The query for another application counts as a drop too, which makes 3 for the
    // responder.
    EXPECT_EQ(1, log.CountContaining("host search dropped 4 datagrams"));
    EXPECT_EQ(1, log.CountContaining("host-search responder dropped a datagram"));
    EXPECT_EQ(1, log.CountContaining("host-search responder dropped 3 datagrams"));
}

TEST(PlatformNetHostSearch, AddressText)
{
    struct Case
    {
        Address address;
        std::size_t size;
        const char* text;
    };
    // The size includes the terminating zero, so 6 bytes leave room for the five characters
    // "127.0". A port of -1 is written as it stands.
    const Case cases[] = {
        {{"127.0.0.1", 2609}, 64, "127.0.0.1:2609"},
        {{"quillhost", -1}, 64, "quillhost:-1"},
        {{"127.0.0.1", 2609}, 6, "127.0"},
    };
    for (const Case& c : cases)
    {
        char buffer[64];
        // Leaves no zero byte in the buffer, so the texts match only if FormatAddress writes its
        // own terminator.
        std::memset(buffer, 'x', sizeof(buffer));
        FormatAddress(buffer, c.size, c.address);
        EXPECT_STREQ(c.text, buffer);
    }
}

TEST(PlatformNetHostSearch, NamesAreCutOnCharacterBoundaries)
{
    struct Case
    {
        std::string text;
        std::size_t max;
        std::string cut;
    };
    // The limit counts bytes. The three-byte character after "a" ends at byte 4, so a limit of 3
    // drops it whole and a limit of 4 keeps it. The literals are split before "b" because b is a
    // hex digit and would be read as part of the \xAC escape.
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"a\xC3\xA4", 2, "a"},
        {"a\xE2\x82\xAC" "b", 3, "a"},
        {"a\xE2\x82\xAC" "b", 4, "a\xE2\x82\xAC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cut, Wire::CutUtf8(c.text, c.max)) << c.text;
}

TEST(PlatformNetHostSearch, InterfaceTargetsAreNeverTheLimitedBroadcast)
{
    // The list depends on the machine; if it is empty, the test passes without checking anything.
    for (const std::string& target : InterfaceBroadcastTargets())
    {
        EXPECT_NE("255.255.255.255", target);
        EXPECT_NE("0.0.0.0", target);
    }
}
