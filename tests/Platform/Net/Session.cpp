// Hosting, joining and both kinds of message on 127.0.0.1.
#include "NetTestSupport.h"

#include <cstring>
#include <map>
#include <set>

using namespace NetTest;

namespace
{

// Index of the first call of a type for a player; -1 when none.
int IndexOf(const std::vector<Seen>& seen, MessageType type, PlayerId player)
{
    // Records are in call order, so a smaller index means an earlier call.
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (seen[i].type == type && seen[i].player == player)
            return static_cast<int>(i);
    return -1;
}

// The bytes carry no terminating zero, which matches sends that pass text.size() or a literal's
// length.
std::vector<std::uint8_t> Text(const std::string& text)
{
    return {text.begin(), text.end()};
}

} // namespace

// Clients join one after another, exchange messages and leave. The order of calls is judged at the
// end from one snapshot, when every client's DestroyPlayer has been recorded.
TEST(PlatformNetSession, HostAndClientsExchangeBothKindsInPlayerOrder)
{
    TestHost host;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; ++i)
    {
        clients.push_back(std::make_unique<TestClient>(host.guid, host.port));
        ASSERT_EQ(Result::Ok, clients.back()->WaitConnected());
    }
    // Four are the host's own player and the three clients.
    ASSERT_TRUE(host.recorder.WaitForCount(MessageType::CreatePlayer, 4));

    std::vector<PlayerId> ids;
    for (auto& client : clients)
    {
        PlayerId id = client->session->GetPlayerId();
        ids.push_back(id);
        std::string text = "guaranteed from " + std::to_string(id);
        EXPECT_EQ(Result::Ok, client->session->Send(text.data(), std::uint32_t(text.size()), {true, 0}));
        EXPECT_EQ(Result::Ok, host.session->SendTo(id, text.data(), std::uint32_t(text.size()), {true, 0}));
        // Unguaranteed messages may be lost: send a few, one must arrive.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(Result::Ok, client->session->Send("u", 1, {false, 0}));
    }
    // The predicate rescans the whole record after each call. A set is enough because "u" may
    // arrive from one to five times, while the guaranteed text must be there for each id.
    ASSERT_TRUE(host.recorder.WaitFor([&](const std::vector<Seen>& seen) {
        for (PlayerId id : ids)
        {
            std::set<std::string> texts;
            for (const Seen& s : seen)
                if (s.type == MessageType::Receive && s.player == id)
                    texts.insert(std::string(s.bytes.begin(), s.bytes.end()));
            if (!texts.count("guaranteed from " + std::to_string(id)) || !texts.count("u"))
                return false;
        }
        return true;
    }));
    for (std::size_t i = 0; i < clients.size(); ++i)
    {
        std::vector<std::uint8_t> expected = Text("guaranteed from " + std::to_string(ids[i]));
        EXPECT_TRUE(clients[i]->recorder.WaitFor([&](const std::vector<Seen>& seen) {
            return std::any_of(seen.begin(), seen.end(),
                               [&](const Seen& s) { return s.type == MessageType::Receive && s.bytes == expected; });
        }));
    }

    for (auto& client : clients)
        client->session->Close();
    // Three and not four: the host session is still open, so its own player has not been
    // destroyed.
    ASSERT_TRUE(host.recorder.WaitForCount(MessageType::DestroyPlayer, 3));

    std::vector<Seen> seen = host.recorder.Snapshot();
    ASSERT_FALSE(seen.empty());
    // Hosting creates the host's own player before any client can ask to join, so that call is the
    // first one recorded.
    EXPECT_EQ(MessageType::CreatePlayer, seen[0].type);
    EXPECT_EQ(host.session->HostPlayerId(), seen[0].player);
    std::set<PlayerId> unique(ids.begin(), ids.end());
    unique.insert(host.session->HostPlayerId());
    EXPECT_EQ(4u, unique.size());
    for (PlayerId id : ids)
    {
        SCOPED_TRACE(id);
        int indicate = IndexOf(seen, MessageType::IndicateConnect, id);
        int create = IndexOf(seen, MessageType::CreatePlayer, id);
        int destroy = IndexOf(seen, MessageType::DestroyPlayer, id);
        EXPECT_EQ("127.0.0.1", seen[std::size_t(indicate)].from.hostname);
        // Index 0 belongs to the host's own player, so a client's first call must come later.
        EXPECT_LT(0, indicate);
        EXPECT_LT(indicate, create);
        EXPECT_LT(create, destroy);
        for (std::size_t i = 0; i < seen.size(); ++i)
        {
            if (seen[i].type == MessageType::Receive && seen[i].player == id)
            {
                // A player's messages lie strictly between its creation and its destruction, so a
                // handler can set up and drop per-player state in those two calls.
                EXPECT_TRUE(int(i) > create && int(i) < destroy);
            }
        }
        EXPECT_EQ(1, Recorder::CountOf(seen, MessageType::CreatePlayer, id));
        EXPECT_EQ(1, Recorder::CountOf(seen, MessageType::DestroyPlayer, id));
    }
    // PlayerCount leaves out the host's own player, so it is 0 here although the host is still
    // running.
    EXPECT_EQ(0, host.session->PlayerCount());
}

TEST(PlatformNetSession, KeptBufferStaysValidUntilReturned)
{
    TestHost host;
    // Set before the client exists, so the first Receive is already kept.
    host.recorder.keepBuffers = true;
    TestClient client(host.guid, host.port);
    ASSERT_EQ(Result::Ok, client.WaitConnected());
    const char text[] = "kept";
    // sizeof counts the terminating zero, so five bytes are sent.
    ASSERT_EQ(Result::Ok, client.session->Send(text, sizeof(text), {true, 0}));
    ASSERT_TRUE(host.recorder.WaitForCount(MessageType::Receive, 1));
    std::vector<Seen> seen = host.recorder.Snapshot();
    std::vector<BufferHandle> kept = host.recorder.TakeKept();
    ASSERT_EQ(1u, kept.size());
    EXPECT_NE(0u, kept[0]);
    // The handle outlives the session (the sanitizer build checks the free).
    host.session->Close();
    client.session->Close();
    // ReturnBuffer is static and needs no session object, so the handle can be given back after
    // both ends have closed.
    ServerSession::ReturnBuffer(kept[0]);
}

// Joins that must fail, and that leave the admitted players working.
TEST(PlatformNetSession, RefusedJoinsGiveHostRejectedAndNoPlayer)
{
    // Each row departs from a good join in one respect, so a rejection can be put down to that
    // alone.
    struct Case
    {
        const char* name;
        bool otherGuid;
        std::uint32_t version;
        bool refuse;
    };
    const Case cases[] = {
        {"another application", true, 1, false},
        {"another protocol version", false, 2, false},
        {"refused by the handler", false, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestHost host;
        host.recorder.refuse = c.refuse;
        Options options = LoopbackOptions();
        options.protocolVersion = c.version;
        TestClient client(c.otherGuid ? RandomGuid() : host.guid, host.port, options);
        EXPECT_EQ(Result::HostRejected, client.WaitConnected());
        // A client that was not admitted has player id 0.
        EXPECT_EQ(0u, client.session->GetPlayerId());
        // The absence of a call cannot be waited for. The pause gives a wrong, late call time to
        // be recorded before the counts are read.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(1, host.recorder.Count(MessageType::CreatePlayer)); // the host's own only
        EXPECT_EQ(0, host.recorder.Count(MessageType::DestroyPlayer));
        // A wrong application id or protocol version is turned away before the handler is asked.
        // Only the refuse row gets as far as IndicateConnect.
        EXPECT_EQ(c.refuse ? 1 : 0, host.recorder.Count(MessageType::IndicateConnect));
        EXPECT_EQ(Result::ConnectionLost, client.session->Send("x", 1, {true, 0}));
    }
}

TEST(PlatformNetSession, ThirtyThirdPlayerIsRejectedWhileTheOthersKeepWorking)
{
    TestHost host;
    std::vector<std::unique_ptr<TestClient>> clients;
    // All clients are started before any is waited for, so their joins overlap and the limit is
    // tested under load.
    for (int i = 0; i < kDefaultPlayerLimit; ++i)
        clients.push_back(std::make_unique<TestClient>(host.guid, host.port));
    for (auto& client : clients)
        ASSERT_EQ(Result::Ok, client->WaitConnected());
    // The fixture passes 0 as maxPlayers, which leaves the default limit in force. The host's own
    // player takes no place in it, so the limit is reached by clients alone.
    TestClient extra(host.guid, host.port);
    EXPECT_EQ(Result::HostRejected, extra.WaitConnected());
    EXPECT_EQ(kDefaultPlayerLimit, host.session->PlayerCount());

    for (auto& client : clients)
        ASSERT_EQ(Result::Ok, client->session->Send("still here", 10, {true, 0}));
    // The count runs over all players, with one message from each.
    EXPECT_TRUE(host.recorder.WaitForCount(MessageType::Receive, kDefaultPlayerLimit));
    for (auto& client : clients)
        EXPECT_EQ(Result::Ok, host.session->SendTo(client->session->GetPlayerId(), "ok", 2, {true, 0}));
    for (auto& client : clients)
        EXPECT_TRUE(client->recorder.WaitForCount(MessageType::Receive, 1));
}

TEST(PlatformNetSession, SendLimits)
{
    SharedLogCapture log; // before any session thread logs
    TestHost host;
    Options raised = LoopbackOptions();
    // Only the client's limit is raised. Its Send then lets the oversized message out, and the
    // host's receiving side has to deal with it.
    raised.maxSendSize = kMaxMessage + 1;
    TestClient client(host.guid, host.port, raised);
    ASSERT_EQ(Result::Ok, client.WaitConnected());
    PlayerId id = client.session->GetPlayerId();

    std::vector<std::uint8_t> largest(kMaxMessage, 0x5A), over(kMaxMessage + 1, 0xA5);
    // An id that no player has and the host's own id both lack a link to send on, so both give
    // ConnectionLost and not Failed.
    EXPECT_EQ(Result::ConnectionLost, host.session->SendTo(id + 1000, "x", 1, {true, 0}));
    EXPECT_EQ(Result::ConnectionLost, host.session->SendTo(host.session->HostPlayerId(), "x", 1, {true, 0}));
    // One byte past kMaxMessage and a length of zero are both refused with Failed, while exactly
    // kMaxMessage bytes go through below.
    EXPECT_EQ(Result::Failed, host.session->SendTo(id, over.data(), std::uint32_t(over.size()), {true, 0}));
    EXPECT_EQ(Result::Failed, host.session->SendTo(id, over.data(), 0, {true, 0}));
    EXPECT_EQ(Result::Ok, host.session->SendTo(id, largest.data(), std::uint32_t(largest.size()), {true, 0}));
    // The large message is the last thing sent to this client, so comparing the last record is
    // enough.
    EXPECT_TRUE(client.recorder.WaitFor([&](const std::vector<Seen>& seen) {
        return !seen.empty() && seen.back().type == MessageType::Receive && seen.back().bytes == largest;
    }));

    // A peer past the limit: its message is dropped with a warning and the
    // link stays.
    ASSERT_EQ(Result::Ok, client.session->Send(over.data(), std::uint32_t(over.size()), {true, 0}));
    // Its arrival shows that the link outlived the oversized message, and it tells the test when
    // the record can be read.
    ASSERT_EQ(Result::Ok, client.session->Send("after", 5, {true, 0}));
    ASSERT_TRUE(host.recorder.WaitForCount(MessageType::Receive, 1));
    std::vector<Seen> seen = host.recorder.Snapshot();
    EXPECT_EQ(1, Recorder::CountOf(seen, MessageType::Receive));
    EXPECT_EQ(Text("after"), seen.back().bytes);
    // The number in this text follows from kMaxMessage, so a change of that limit needs a change
    // here.
    EXPECT_EQ(1, log.CountContaining("dropped a message of 4101 bytes"));
    EXPECT_EQ(0, Recorder::CountOf(seen, MessageType::DestroyPlayer));
}

TEST(PlatformNetSession, IdsStayUniqueOverManyJoinsAndLeaves)
{
    TestHost host;
    // Starting with the host's own id makes a client that is given the same id fail too.
    std::set<PlayerId> ids{host.session->HostPlayerId()};
    for (int round = 0; round < 20; ++round)
    {
        // The clients live for one round, so all five leave before the next five join. That gives
        // the host the chance to reuse an id, which it must not do.
        std::vector<std::unique_ptr<TestClient>> clients;
        for (int i = 0; i < 5; ++i)
            clients.push_back(std::make_unique<TestClient>(host.guid, host.port));
        for (auto& client : clients)
        {
            ASSERT_EQ(Result::Ok, client->WaitConnected());
            PlayerId id = client->session->GetPlayerId();
            EXPECT_NE(0u, id);
            EXPECT_NE(0xFFFFu, id);
            // insert reports false for an id seen in any earlier round, even if its player has
            // left.
            EXPECT_TRUE(ids.insert(id).second) << id;
        }
    }
    // 20 rounds of 5 clients make 100 ids, and the host's own makes 101.
    EXPECT_EQ(101u, ids.size());
    EXPECT_TRUE(host.recorder.WaitForCount(MessageType::DestroyPlayer, 100));
}

TEST(PlatformNetSession, DestroyPlayerEndsThePlayersLinkOnce)
{
    TestHost host;
    TestClient client(host.guid, host.port);
    ASSERT_EQ(Result::Ok, client.WaitConnected());
    PlayerId id = client.session->GetPlayerId();
    EXPECT_EQ(Result::Ok, host.session->DestroyPlayer(id));
    // The first call removed the player, so the same id is now unknown.
    EXPECT_EQ(Result::ConnectionLost, host.session->DestroyPlayer(id));
    EXPECT_TRUE(client.recorder.WaitForCount(MessageType::TerminateSession, 1));
    // Both the explicit call and the closing link could report the player's end. The pause lets a
    // second DestroyPlayer show up before the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(1, host.recorder.Count(MessageType::DestroyPlayer));
    EXPECT_EQ(Result::ConnectionLost, host.session->SendTo(id, "x", 1, {true, 0}));
}

// Unguaranteed messages sent between two passes leave together in a few
// datagrams, each way, and arrive whole and in send order.
TEST(PlatformNetSession, UnguaranteedMessagesBetweenPassesShareDatagrams)
{
    Options options = LoopbackOptions();
    // Without their own threads the sessions move only inside Pump, so the test decides what falls
    // between two passes.
    options.ownThread = false;
    TestHost host(options);
    TestClient client(host.guid, host.port, options);
    // Runs both ends in turn for at most 2000 passes. The condition is tested before each pass, so
    // one that already holds costs none, and the last result is returned.
    auto pumpUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i)
        {
            host.session->Pump(1);
            client.session->Pump(1);
        }
        return done();
    };
    ASSERT_TRUE(pumpUntil([&] { return client.recorder.Count(MessageType::ConnectComplete) > 0; }));
    // The timeout is 0 because nothing would pump the sessions during a wait. ConnectComplete is
    // already recorded, so this only reads its result.
    ASSERT_EQ(Result::Ok, client.WaitConnected(0));
    const PlayerId id = client.session->GetPlayerId();
    // The client can be connected before the host has reported its player. Waiting for the second
    // CreatePlayer makes sure that the host's handler knows of it.
    ASSERT_TRUE(pumpUntil([&] { return host.recorder.Count(MessageType::CreatePlayer) == 2; }));

    constexpr int kMessages = 64;
    // One direction of traffic: send and traffic belong to the sending end, receiver to the other.
    // The recorder is held by reference because its mutex makes it impossible to copy.
    struct Way
    {
        const char* name;
        std::function<Result(const std::uint8_t*)> send;
        std::function<Traffic()> traffic;
        Recorder& receiver;
    };
    const Way ways[] = {
        {"client to host", [&](const std::uint8_t* m) { return client.session->Send(m, 16, {false, 0}); },
         [&] { return client.session->GetTraffic(); }, host.recorder},
        {"host to client", [&](const std::uint8_t* m) { return host.session->SendTo(id, m, 16, {false, 0}); },
         [&] { return host.session->GetTraffic(); }, client.recorder},
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        // The join has already used the link, so only the difference between two readings belongs
        // to this batch.
        const Traffic before = way.traffic();
        for (int i = 0; i < kMessages; ++i)
        {
            std::uint8_t message[16] = {};
            // Each message is filled with its own index, so any byte tells its place and a message
            // mixed from two would not be uniform.
            std::memset(message, i, sizeof(message));
            ASSERT_EQ(Result::Ok, way.send(message));
        }
        ASSERT_TRUE(pumpUntil([&] { return way.receiver.Count(MessageType::Receive) >= kMessages; }));
        const Traffic after = way.traffic();
        EXPECT_EQ(std::uint64_t(kMessages), after.messagesSent - before.messagesSent);
        // Room for an acknowledgement or a ping besides the messages.
        EXPECT_LE(after.datagramsSent - before.datagramsSent, 6u);
        std::vector<std::uint8_t> order;
        for (const Seen& seen : way.receiver.Snapshot())
            if (seen.type == MessageType::Receive && seen.bytes.size() == 16 &&
                std::count(seen.bytes.begin(), seen.bytes.end(), seen.bytes[0]) == 16)
                order.push_back(seen.bytes[0]);
        std::vector<std::uint8_t> sent(kMessages);
        for (int i = 0; i < kMessages; ++i)
            sent[i] = std::uint8_t(i);
        // Comparing whole vectors catches a lost, repeated or reordered message at once.
        EXPECT_EQ(sent, order);
    }
}
