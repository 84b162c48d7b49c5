// The session interfaces over the transport: the handler tables driven with
// the transport's messages, and real sessions on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "Platform/Net/NetTestSupport.h"
#include "NetworkEventLog.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/DirectPlayAddress.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Network/NetworkPacketBuffers.h"
#include "Network/Packets.h"
#include "Network/NetworkSettings.h"
#include "Network/ServerNetworkInterface.h"
#include "Platform/Net/Session.h"
#include "Platform/Net/UdpSocket.h"

namespace
{

using Platform::Net::Message;
using Platform::Net::MessageType;
using Platform::Net::Result;
using QuillTest::LogCapture;

constexpr int kWarning = LOG_LEVEL_WARNING;
const char* const kLoopbackBroadcast = "127.255.255.255";

// Loopback transport settings for one test; the defaults come back after it.
struct LoopbackSettings
{
    // The copy is taken before the constructor body changes the globals. The destructor puts the
    // whole struct back, so fields that a test changes later, such as BindAddress or SessionPort,
    // are undone as well.
    ANetworkSettings saved = GetNetworkSettings();
    // The default retry of 20 ms fits several times into the 150 ms timeout, so a search sends
    // more than once and still ends quickly. A test that must not see its search end passes much
    // longer times.
    LoopbackSettings(int discoveryPort = -1, std::uint32_t retryMs = 20, std::uint32_t timeoutMs = 150)
    {
        ANetworkSettings& settings = GetNetworkSettings();
        settings.BindAddress = "127.0.0.1";
        // Port 0 lets the system pick a free port, so hosts running at the same time don't
        // collide. The real number has to be read back with GetSessionPort after hosting.
        settings.SessionPort = 0;
        settings.DiscoveryPort = discoveryPort;
        settings.DiscoveryBindAddress = kLoopbackBroadcast;
        settings.BroadcastTargets = {kLoopbackBroadcast};
        settings.PeerTimeoutMs = 5000;
        settings.SearchRetryMs = retryMs;
        settings.SearchTimeoutMs = timeoutMs;
        // Hosts of tests running at the same time never meet this one's.
        std::random_device random;
        for (std::uint8_t& byte : settings.ApplicationGuid.bytes)
            byte = std::uint8_t(random());
    }
    ~LoopbackSettings() { GetNetworkSettings() = saved; }
};

Message Completion(Result result)
{
    Message message;
    message.type = MessageType::AsyncOpComplete;
    message.result = result;
    return message;
}

// The player counts are fixed filler. Name and port are the parameters because the tests tell
// hosts apart by them, and the port also decides where ConnectToHost goes.
Message Response(const std::string& name, int port)
{
    Message message;
    message.type = MessageType::EnumHostsResponse;
    message.from = {"127.0.0.1", port};
    message.sessionName = name;
    message.currentPlayers = 3;
    message.maxPlayers = 8;
    return message;
}

Message Connected(Result result)
{
    Message message;
    message.type = MessageType::ConnectComplete;
    message.result = result;
    return message;
}

// Runs both network tasks until the condition holds (about 10 s at most).
bool StepUntil(ANetworkManager& manager, const std::function<bool()>& done)
{
    // 2000 rounds of 5 ms make up the 10 s, with the time spent in the tasks on top.
    for (int i = 0; i < 2000; ++i)
    {
        manager.RunEarly(1.0f / 30);
        manager.RunLate(1.0f / 30);
        // The condition is looked at only after both tasks have run, and before the sleep. A
        // condition that is true at once therefore costs exactly one step and no wait, which some
        // tests use to run a fixed number of extra steps.
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A port nobody answers host searches on while the socket lives.
struct QuietPort
{
    // The socket is bound but never read. Holding it open keeps the port from being given to
    // something that might answer.
    Platform::Net::UdpSocket socket;
    int port = -1;
    QuietPort()
    {
        EXPECT_TRUE(socket.Open("127.0.0.1", 0, false));
        port = socket.BoundPort();
    }
};

// A client whose search never completes on its own (long retries), so the
// test's messages alone move its state.
struct SearchingClient
{
    // The order of these members matters. The settings read quiet.port, and the client keeps to a
    // manager that must exist first. Destruction runs backwards, so the client and manager are
    // gone before the settings are restored and the port is released.
    QuietPort quiet;
    LoopbackSettings settings{quiet.port, 60000, 60000};
    ANetworkManager manager;
    AClientNetworkInterface client{manager};
    SearchingClient()
    {
        // A fatal ASSERT can't be used in a constructor, because it returns from the function. A
        // failure here is recorded and the test body still runs.
        EXPECT_TRUE(client.Init());
        EXPECT_TRUE(client.EnumHosts());
    }
};

// A manager hosting on loopback, and the address its players join.
struct HostedManager
{
    LoopbackSettings settings;
    ANetworkManager manager;
    ADirectPlayAddress address;
    explicit HostedManager(const char* name)
    {
        EXPECT_TRUE(manager.Host(name));
        // Without this check a failed Host would crash here on a null interface. The address then
        // stays empty, and the tests that use this struct assert on the interface before they go
        // on.
        if (manager.GetServerInterface())
            address.Assign({"127.0.0.1", manager.GetServerInterface()->GetSessionPort()});
    }
};

std::string HostName(AClientNetworkInterface& client, int index)
{
    // The buffer starts as "x", so a call that writes nothing gives "x" and can't pass for the
    // empty text expected of a bad index.
    char buffer[64] = "x";
    client.GetHostName(index, buffer, sizeof(buffer));
    return buffer;
}

std::string HostAddress(AClientNetworkInterface& client, int index)
{
    char buffer[64] = "x";
    client.GetHostAddressText(index, buffer, sizeof(buffer));
    return buffer;
}

} // namespace

TEST(SessionInterfaces, SearchCompletionTable)
{
    struct Case
    {
        const char* what;
        int responses;
        Result result;
        int state;
        bool warned;
    };
    // What counts is whether anything was found before the end. A failure after one response still
    // leaves a usable list, while a failure with none is treated as a lost connection and warned
    // about. An Ok with no response is a finished search with an empty list, not an error.
    const Case cases[] = {
        {"failed after one response", 1, Result::Failed, AClientNetworkInterface::STATE_ENUMERATED, false},
        {"failed with none", 0, Result::Failed, AClientNetworkInterface::STATE_IDLE, true},
        {"ok with none", 0, Result::Ok, AClientNetworkInterface::STATE_ENUMERATED, false},
        {"cancelled with two", 2, Result::Cancelled, AClientNetworkInterface::STATE_ENUMERATED, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a new client, since the completion ends the search and the host list
        // would carry over.
        SearchingClient searching;
        AClientNetworkInterface& client = searching.client;
        EXPECT_EQ(AClientNetworkInterface::STATE_ENUMERATING, client.GetState());
        LogCapture log;
        for (int i = 0; i < c.responses; ++i)
            client.HandleMessage(Response("host " + std::to_string(i), 4000 + i));
        client.HandleMessage(Completion(c.result));
        EXPECT_EQ(c.state, client.GetState());
        EXPECT_EQ(c.warned ? 1 : 0, log.Count(kWarning, "Async operation failed, assuming disconnected\n"));
        EXPECT_EQ(c.responses, client.GetHostCount());
    }
}

TEST(SessionInterfaces, ClientMessagesOutsideASearch)
{
    ANetworkManager manager;
    AClientNetworkInterface client(manager);
    LogCapture log;
    client.HandleMessage(Completion(Result::Ok)); // stray: not searching
    EXPECT_EQ(AClientNetworkInterface::STATE_IDLE, client.GetState());
    EXPECT_EQ(1, log.Count(kWarning, "Async operation failed, assuming disconnected\n"));

    // The handler goes by the message alone: a successful completion moves the client to connected
    // although Connect was never called here.
    client.HandleMessage(Connected(Result::Ok));
    EXPECT_EQ(AClientNetworkInterface::STATE_CONNECTED, client.GetState());
    Message end;
    end.type = MessageType::TerminateSession;
    client.HandleMessage(end);
    EXPECT_EQ(AClientNetworkInterface::STATE_IDLE, client.GetState());

    client.HandleMessage(Connected(Result::HostRejected));
    EXPECT_EQ(AClientNetworkInterface::STATE_IDLE, client.GetState());
    EXPECT_EQ(1, log.Count(kWarning, "Host rejected us\n"));
    client.HandleMessage(Connected(Result::Timeout));
    EXPECT_EQ(AClientNetworkInterface::STATE_IDLE, client.GetState());
    // The count is still 1 after the timeout: the client goes idle as it does after a rejection,
    // but the rejection line is kept for HostRejected.
    EXPECT_EQ(1, log.Count(kWarning, "Host rejected us\n"));
    EXPECT_EQ(1, log.Count(0, "NETMSG[CL]: DPN_MSGID_TERMINATE_SESSION\n"));
    // The three are the Ok, the HostRejected and the Timeout above, so the message is logged
    // whatever its result.
    EXPECT_EQ(3, log.Count(0, "NETMSG[CL]: DPN_MSGID_CONNECT_COMPLETE\n"));
}

TEST(SessionInterfaces, HostListIsCappedAndNamesAreBounded)
{
    SearchingClient searching;
    AClientNetworkInterface& client = searching.client;
    LogCapture log;
    client.HandleMessage(Response(std::string(300, 'n'), 5000));
    client.HandleMessage(Response("twice", 5001));
    client.HandleMessage(Response("twice", 5001)); // not merged
    // The loop starts at 3 because three responses came before it, so "h" plus i also sits at
    // index i. With these 97 the total is 100.
    for (int i = 3; i < 100; ++i)
        client.HandleMessage(Response("h" + std::to_string(i), 5000 + i));
    client.HandleMessage(Completion(Result::Ok));
    ASSERT_EQ(AClientNetworkInterface::kMaxHosts, client.GetHostCount());
    // Of 100 responses the first 64 are kept and 36 dropped. One line gives the total; there is no
    // warning per response.
    EXPECT_EQ(1, log.CountContaining(kWarning, "Dropped 36 host-search responses"));
    EXPECT_EQ(std::string(AClientNetworkInterface::kHostNameChars, 'n'), HostName(client, 0));
    EXPECT_EQ("twice", HostName(client, 1));
    EXPECT_EQ("twice", HostName(client, 2));
    EXPECT_EQ("127.0.0.1:5001", HostAddress(client, 2));
    // Index 63 is the last slot of the list. Finding "h63" there shows that the earliest responses
    // are kept and later ones don't push them out.
    EXPECT_EQ("h63", HostName(client, 63));

    // Indices outside the list give an empty text.
    for (int index : {-1, 64, 1000})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ("", HostName(client, index));
        EXPECT_EQ("", HostAddress(client, index));
    }
    // A buffer of one byte has room for the terminator alone, and it must be written even for an
    // index outside the list.
    char tiny[1] = {'x'};
    client.GetHostName(99, tiny, 1);
    EXPECT_EQ('\0', tiny[0]);
}

TEST(SessionInterfaces, ConnectToHostNeedsAFinishedSearchAndEmptiesTheList)
{
    SearchingClient searching;
    AClientNetworkInterface& client = searching.client;
    // Both hosts carry the quiet port, so the connection attempt further down gets no answer and
    // the client stays in the connecting state while the test looks at it.
    client.HandleMessage(Response("a", searching.quiet.port));
    client.HandleMessage(Response("b", searching.quiet.port));
    EXPECT_FALSE(client.ConnectToHost(0)); // still searching
    EXPECT_EQ(2, client.GetHostCount());
    EXPECT_EQ(AClientNetworkInterface::STATE_ENUMERATING, client.GetState());

    client.HandleMessage(Completion(Result::Ok));
    // With two hosts, index 2 is the first one past the end. The refusal must leave the list as it
    // was, so that a valid index still works afterwards.
    EXPECT_FALSE(client.ConnectToHost(2)); // no such host
    EXPECT_EQ(2, client.GetHostCount());
    EXPECT_TRUE(client.ConnectToHost(1)); // nobody answers there; the attempt starts
    EXPECT_EQ(AClientNetworkInterface::STATE_CONNECTING, client.GetState());
    // The list is emptied as soon as an attempt starts, so a host's name or address has to be read
    // before ConnectToHost, and another attempt needs a new search.
    EXPECT_EQ(0, client.GetHostCount());

    ADirectPlayAddress empty;
    EXPECT_FALSE(client.Connect(empty));
}

TEST(SessionInterfaces, ReceiveKeepsOnlyWhatTheBuffersQueue)
{
    ANetworkManager manager;
    AClientNetworkInterface client(manager);
    // KeepBuffer means the bytes are still in use after HandleMessage returns. Static storage
    // keeps them valid for as long as the queue holds them.
    static std::uint8_t bytes[4] = {1, 2, 3, 4};
    Message receive;
    receive.type = MessageType::Receive;
    receive.data = bytes;
    receive.size = sizeof(bytes);
    receive.buffer = 0;
    // No client side has started: the server slot takes nothing.
    EXPECT_EQ(Platform::Net::HandlerAnswer::Done, client.HandleMessage(receive));
    ASSERT_TRUE(manager.StartLocalSession());
    // The same message gets a different answer now that the local session has started a client
    // side. The answer depends on the manager's state, not on the message.
    EXPECT_EQ(Platform::Net::HandlerAnswer::KeepBuffer, client.HandleMessage(receive));
    manager.Disconnect();
    manager.StopServer();
}

TEST(SessionInterfaces, StartsFailWithoutLeavingAnInterface)
{
    LoopbackSettings settings;
    ANetworkManager manager;
    // No client has been started yet, so the manager has nothing to pass these calls to. They
    // fail, count zero hosts or write an empty text.
    EXPECT_FALSE(manager.EnumHosts());
    EXPECT_FALSE(manager.ConnectToHost(0));
    EXPECT_EQ(0, manager.GetHostCount());
    char text[8] = "x";
    manager.GetHostName(0, text, sizeof(text));
    EXPECT_STREQ("", text);

    GetNetworkSettings().BindAddress = "not an address";
    LogCapture log;
    EXPECT_FALSE(manager.Host("nowhere"));
    EXPECT_EQ(nullptr, manager.GetServerInterface());
    EXPECT_EQ(1, log.Count(LOG_LEVEL_ERROR, "Failed to host DirectPlay instance\n"));

    // The bind address is made valid again so that StartClient succeeds. Only the missing
    // broadcast targets are then left to make the search fail.
    GetNetworkSettings().BindAddress = "127.0.0.1";
    GetNetworkSettings().BroadcastTargets.clear();
    ASSERT_TRUE(manager.StartClient());
    EXPECT_FALSE(manager.EnumHosts());
    EXPECT_EQ(1, log.Count(kWarning, "Broadcast not supported, cannot enum hosts\n"));
    // The refused search leaves the state at 0, although the client itself has started.
    EXPECT_EQ(0, manager.GetClientState());
}

// One process hosts and plays: its own client finds the host by search and
// joins it over the transport.
TEST(SessionInterfaces, HostingPlayerFindsAndJoinsItsOwnHost)
{
    // Discovery port 0 lets the system choose here too, so the port must be read back from the
    // host.
    LoopbackSettings settings(0);
    ANetworkManager manager;
    EventLog events;
    ASSERT_TRUE(manager.Host("own game"));
    const int discovery = manager.GetServerInterface()->GetDiscoveryPort();
    const int port = manager.GetServerInterface()->GetSessionPort();
    ASSERT_GT(discovery, 0);
    ASSERT_GT(port, 0);
    // The client's search takes its target port from the settings. The host's real port has to be
    // there before the client starts, or the search would miss the host.
    GetNetworkSettings().DiscoveryPort = discovery;
    ASSERT_TRUE(manager.StartClient());
    ASSERT_TRUE(manager.EnumHosts());
    // Until the manager has told the search's end: the live state can reach
    // it between the manager's look and the test's.
    ASSERT_TRUE(StepUntil(manager, [&] {
        // Peek leaves the lines in the log, so the Take further down still gets the whole sequence
        // from the start.
        const std::vector<std::string>& lines = events.Peek();
        return !lines.empty() && lines.back() == "state 2 -1";
    }));
    ASSERT_EQ(1, manager.GetHostCount());
    char text[64];
    manager.GetHostName(0, text, sizeof(text));
    EXPECT_STREQ("own game", text);
    manager.GetHostAddressText(0, text, sizeof(text));
    EXPECT_EQ("127.0.0.1:" + std::to_string(port), text);

    ASSERT_TRUE(manager.ConnectToHost(0));
    // The client's state and the host's player count change separately, so the test waits for both
    // before it goes on.
    ASSERT_TRUE(StepUntil(manager, [&] { return manager.GetClientState() == 4 && manager.GetPlayerCount() == 1; }));
    ASSERT_TRUE(StepUntil(manager, [&] {
        const std::vector<std::string>& lines = events.Peek();
        return !lines.empty() && lines.back() == "state 4 0";
    }));
    std::vector<std::string> lines = events.Take();
    std::vector<std::string> states;
    // Calling rfind with position 0 can match only at the start of the line, so this keeps the
    // lines that begin with "state " and drops other events.
    for (const std::string& line : lines)
        if (line.rfind("state ", 0) == 0)
            states.push_back(line);
    // This guards the indexing below. The exact number isn't fixed: the first two states and the
    // last are checked, and whatever is reported between them is left open.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ("state 1 -1", states[0]);
    EXPECT_EQ("state 2 -1", states[1]);
    EXPECT_EQ("state 4 0", states.back());
    EXPECT_EQ(1, manager.GetServerInterface()->GetPlayerCount());
    EXPECT_FALSE(manager.IsLocalSession());
}

// A connection through the search that fails (the host refuses a stranger's
// application id) leaves a client that finds and joins the host next time.
TEST(SessionInterfaces, AFailedJoinThroughTheSearchIsFollowedByAGoodOne)
{
    LoopbackSettings settings(0);
    ANetworkManager manager;
    ASSERT_TRUE(manager.Host("second try"));
    GetNetworkSettings().DiscoveryPort = manager.GetServerInterface()->GetDiscoveryPort();
    ASSERT_TRUE(manager.StartClient());
    // The refused attempt comes first, on the same manager and client as the good one, so anything
    // it left behind would break the second round.
    for (const bool stranger : {true, false})
    {
        SCOPED_TRACE(stranger ? "refused" : "accepted");
        ASSERT_TRUE(manager.EnumHosts());
        ASSERT_TRUE(StepUntil(manager, [&] { return manager.GetClientState() == AClientNetworkInterface::STATE_ENUMERATED; }));
        ASSERT_EQ(1, manager.GetHostCount());
        // Flipping every bit of the first byte makes the id a stranger's, and the same XOR after
        // the call brings it back: 0x3A becomes 0xC5 and then 0x3A again. In the second round XOR
        // with 0 changes nothing. The search has already finished with the right id, so the host
        // is found in both rounds.
        GetNetworkSettings().ApplicationGuid.bytes[0] ^= stranger ? 0xFF : 0;
        ASSERT_TRUE(manager.ConnectToHost(0));
        GetNetworkSettings().ApplicationGuid.bytes[0] ^= stranger ? 0xFF : 0;
        const int end = stranger ? AClientNetworkInterface::STATE_IDLE : AClientNetworkInterface::STATE_CONNECTED;
        ASSERT_TRUE(StepUntil(manager, [&] { return manager.GetClientState() == end; }));
    }
    // The count must reach 1, not 2: the refused attempt takes no slot. It is waited for because
    // the client can be connected before the host has counted it.
    EXPECT_TRUE(StepUntil(manager, [&] { return manager.GetServerInterface()->GetPlayerCount() == 1; }));
}

TEST(SessionInterfaces, FullSessionAndStrangersEndIdleWhileThePlayersStay)
{
    HostedManager hosted("full");
    ANetworkManager& manager = hosted.manager;
    ASSERT_NE(nullptr, manager.GetServerInterface());
    const ADirectPlayAddress& host = hosted.address;

    std::vector<std::unique_ptr<Platform::Net::ClientSession>> players;
    for (int i = 0; i < AServerNetworkInterface::kMaxPlayers; ++i)
    {
        players.push_back(Platform::Net::ClientSession::Create(GetNetworkSettings().MakeOptions()));
        // These are bare transport sessions with no interface or manager on top. Their handler
        // answers Done to everything, so it never keeps a receive buffer.
        ASSERT_TRUE(players.back()->Initialize([](const Message&) { return Platform::Net::HandlerAnswer::Done; }));
        ASSERT_EQ(Result::Ok, players.back()->Connect(GetNetworkSettings().ApplicationGuid, *host.Get()));
    }
    // The table must be full before the late client connects, or that client could take a slot
    // meant for one of these players.
    ASSERT_TRUE(StepUntil(manager, [&] { return manager.GetPlayerCount() == AServerNetworkInterface::kMaxPlayers; }));

    AClientNetworkInterface late(manager);
    ASSERT_TRUE(late.Init());
    ASSERT_TRUE(late.Connect(host));
    AClientNetworkInterface stranger(manager);
    ASSERT_TRUE(stranger.Init());
    // The id is wrong only during this Connect. The late client above used the right one, so it is
    // turned away for lack of room and this one for its id.
    GetNetworkSettings().ApplicationGuid.bytes[0] ^= 0xFF;
    ASSERT_TRUE(stranger.Connect(host));
    GetNetworkSettings().ApplicationGuid.bytes[0] ^= 0xFF;
    ASSERT_TRUE(StepUntil(manager, [&] {
        return late.GetState() == AClientNetworkInterface::STATE_IDLE &&
               stranger.GetState() == AClientNetworkInterface::STATE_IDLE;
    }));
    // Twenty more steps give a wrongly dropped player time to show up in the count.
    for (int i = 0; i < 20; ++i)
        StepUntil(manager, [] { return true; });
    EXPECT_EQ(AServerNetworkInterface::kMaxPlayers, manager.GetPlayerCount());
    late.Close();
    stranger.Close();
}

// A player the layer accepts while the table is full is sent away again.
// Its link ends with TerminateSession, or, when the welcome and the
// disconnect reach it in one pass of the transport (which then drops the
// welcome), with a failed ConnectComplete: either way exactly one end.
TEST(SessionInterfaces, PlayerRefusedByAFullTableLosesItsLink)
{
    HostedManager hosted("crowded");
    ANetworkManager& manager = hosted.manager;
    ASSERT_NE(nullptr, manager.GetServerInterface());
    const ADirectPlayAddress& host = hosted.address;
    AServerNetworkInterface* server = manager.GetServerInterface();
    // The first player a server is told of becomes the host's own and isn't counted. Were the
    // made-up ids below sent before that, one of them would be taken for the host and a slot would
    // stay free.
    ASSERT_TRUE(StepUntil(manager, [&] { return server->GetHostPlayerId() != 0; }));
    // Slots taken by notices alone leave the layer room for more players.
    for (std::uint32_t id = 0x7000; id < 0x7000 + AServerNetworkInterface::kMaxPlayers; ++id)
        server->NotifyPlayerCreated(id);
    ASSERT_TRUE(StepUntil(manager, [&] { return manager.GetPlayerCount() == AServerNetworkInterface::kMaxPlayers; }));

    // The handler runs on the transport's thread while StepUntil reads the count on this one, so
    // it has to be atomic. It is declared before the player, whose handler refers to it, and so
    // outlives it.
    std::atomic<int> ended{0};
    auto player = Platform::Net::ClientSession::Create(GetNetworkSettings().MakeOptions());
    ASSERT_TRUE(player->Initialize([&](const Message& message) {
        if (message.type == MessageType::TerminateSession ||
            (message.type == MessageType::ConnectComplete && message.result != Result::Ok))
            ++ended;
        return Platform::Net::HandlerAnswer::Done;
    }));
    NetTest::SharedLogCapture log; // the transport's thread logs too
    ASSERT_EQ(Result::Ok, player->Connect(GetNetworkSettings().ApplicationGuid, *host.Get()));
    ASSERT_TRUE(StepUntil(manager, [&] { return ended.load() == 1; }));
    EXPECT_EQ(1, log.CountContaining("all 32 player slots are in use"));
    EXPECT_EQ(AServerNetworkInterface::kMaxPlayers, manager.GetPlayerCount());
    for (int i = 0; i < 20; ++i)
        StepUntil(manager, [] { return true; });
    // The wait above stops at the first end. The extra steps would let a second one arrive, which
    // this check would catch.
    EXPECT_EQ(1, ended.load()) << "one end only";
    player->Close();
}

TEST(SessionInterfaces, StopServerSendsEveryClientIdle)
{
    HostedManager hosted("stopping");
    ANetworkManager& hostManager = hosted.manager;
    ASSERT_NE(nullptr, hostManager.GetServerInterface());
    const ADirectPlayAddress& host = hosted.address;
    // The players' interfaces share the host's manager; their received data
    // goes to its server slot, which is not running, and back at once.
    AClientNetworkInterface first(hostManager), second(hostManager);
    for (AClientNetworkInterface* client : {&first, &second})
    {
        ASSERT_TRUE(client->Init());
        ASSERT_TRUE(client->Connect(host));
    }
    ASSERT_TRUE(StepUntil(hostManager, [&] {
        return first.GetState() == 4 && second.GetState() == 4 && hostManager.GetPlayerCount() == 2;
    }));
    // The manager drops its server interface within this call, but the two clients learn of the
    // end by message. Their states are therefore waited for below, not checked at once.
    hostManager.StopServer();
    EXPECT_EQ(nullptr, hostManager.GetServerInterface());
    ASSERT_TRUE(StepUntil(hostManager, [&] { return first.GetState() == 0 && second.GetState() == 0; }));
}

namespace
{

// A test packet with no payload; its arrivals are counted.
class APacketTestTraffic : public ANetworkPacket
{
    GIMBREL_CLASS(APacketTestTraffic)
};
GIMBREL_REGISTER_CLASS(APacketTestTraffic, ANetworkPacket)

std::atomic<int> s_TrafficSeen{0};
// The packet has no payload, so nothing is read from the stream, and returning true accepts it.
// The counter takes arrivals on both the server and the client side, and it is atomic.
bool ReceiveTraffic(ANetworkBitStream&, int, bool, int)
{
    ++s_TrafficSeen;
    return true;
}
// Registration happens while the program's statics are set up, so the type number is known before
// a test runs.
const int s_TrafficType = RegisterPacketType(APacketTestTraffic::StaticClassInfo(), &ReceiveTraffic);

} // namespace

// Ending a session while messages flow both ways: no deadlock, and every
// kept buffer goes back (the sanitizer builds check both).
TEST(SessionInterfaces, EndingWhileTrafficFlows)
{
    // The settings live outside the loop, so the port stored in the first round stays. Later
    // rounds host on that same port, which works only if the round before has released it.
    LoopbackSettings settings;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        ANetworkManager manager;
        ASSERT_TRUE(manager.Host("busy"));
        GetNetworkSettings().SessionPort = manager.GetServerInterface()->GetSessionPort();
        ADirectPlayAddress own;
        ASSERT_TRUE(own.Create() && own.SetLocalHost() && own.SetDefaultPort());
        ASSERT_TRUE(manager.StartClient());
        ASSERT_TRUE(manager.Connect(own));

        std::vector<std::unique_ptr<Platform::Net::ClientSession>> others;
        for (int i = 0; i < 3; ++i)
        {
            others.push_back(Platform::Net::ClientSession::Create(GetNetworkSettings().MakeOptions()));
            ASSERT_TRUE(others.back()->Initialize([](const Message&) { return Platform::Net::HandlerAnswer::Done; }));
            ASSERT_EQ(Result::Ok, others.back()->Connect(GetNetworkSettings().ApplicationGuid, *own.Get()));
        }
        // The four players are the manager's own client and the three bare sessions.
        ASSERT_TRUE(StepUntil(manager, [&] { return manager.GetClientState() == 4 && manager.GetPlayerCount() == 4; }));

        std::atomic<bool> stop{false};
        std::thread flood([&] {
            // With no payload a packet is just its type byte and its end byte, and both hold the
            // type number.
            const std::uint8_t packet[2] = {std::uint8_t(s_TrafficType), std::uint8_t(s_TrafficType)};
            while (!stop)
                for (auto& other : others)
                {
                    other->Send(packet, 2, {true, 0});
                    other->Send(packet, 2, {false, 0});
                }
        });
        // The counter runs on through all rounds, so progress is measured from its value here and
        // not from zero.
        const int before = s_TrafficSeen.load();
        // This condition also does work: each pass queues one packet to the server and one to
        // every player, guaranteed and not. With four players that makes 2 x (1 + 4) = 10 packets,
        // on top of the flood.
        ASSERT_TRUE(StepUntil(manager, [&] {
            for (bool guaranteed : {true, false})
            {
                EndPacket(s_TrafficType, *BeginPacketToServer(s_TrafficType, guaranteed));
                for (int slot = 0; slot < manager.GetPlayerCount(); ++slot)
                    EndPacket(s_TrafficType, *BeginPacketToClient(s_TrafficType, slot, guaranteed));
            }
            return s_TrafficSeen.load() > before + 200;
        }));
        // Rounds 0 and 2 end the client side first. Round 1 stops the server first, so the client
        // has to notice the end by itself, and Disconnect then clears away an interface that is
        // already idle.
        if (round % 2 == 0)
        {
            manager.Disconnect();
            manager.StopServer();
        }
        else
        {
            manager.StopServer();
            ASSERT_TRUE(StepUntil(manager, [&] { return manager.GetClientState() == 0; }));
            manager.Disconnect();
        }
        // The flood is stopped only after both sides have ended, so packets keep coming during the
        // shutdown. The join must come before the sessions and the flag go out of scope, since the
        // thread uses them by reference.
        stop = true;
        flood.join();
        EXPECT_EQ(nullptr, manager.GetServerInterface());
        EXPECT_EQ(nullptr, manager.GetClientInterface());
    }
}
