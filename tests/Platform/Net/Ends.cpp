// How sessions end, and links that outlive a stalled caller.
#include "NetTestSupport.h"

using namespace NetTest;

namespace
{

// Sessions talk over loopback and hand their messages to a Recorder; the tests make one end close,
// fall silent, stall or cancel, then check what was recorded and in what order. Sessions with
// their own thread are awaited with WaitForCount before a Snapshot is taken, while those with
// ownThread off move only when the test calls Pump. The peer timeout decides what an ending means:
// it is long where a close or cancel must be the cause, and short where silence must be.
Options LongTimeout()
{
    Options options = LoopbackOptions();
    options.peerTimeoutMs = 30000;
    return options;
}

} // namespace

TEST(PlatformNetEnds, ClientCloseGivesOneDestroyPlayerBeforeAnyTimeout)
{
    TestHost host(LongTimeout());
    TestClient client(host.guid, host.port, LongTimeout());
    ASSERT_EQ(Result::Ok, client.WaitConnected());
    PlayerId id = client.session->GetPlayerId();
    client.session->Close();
    // The wait of 5 s is well under the 30 s peer timeout, so a message that comes in time was
    // caused by the close.
    ASSERT_TRUE(host.recorder.WaitForCount(MessageType::DestroyPlayer, 1, 5000));
    // Leaves time for a second DestroyPlayer to turn up, which the exact count below would catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<Seen> seen = host.recorder.Snapshot();
    EXPECT_EQ(1, Recorder::CountOf(seen, MessageType::DestroyPlayer));
    // Reading the last entry also checks that the host recorded nothing after DestroyPlayer.
    EXPECT_EQ(id, seen.back().player);
    // A closed client raises nothing more.
    EXPECT_EQ(0, client.recorder.Count(MessageType::TerminateSession));
}

TEST(PlatformNetEnds, SilencedLinkTimesOutAtBothEnds)
{
    Options options = LoopbackOptions();
    options.peerTimeoutMs = 1000;
    TestHost host(options);
    TestClient client(host.guid, host.port, options);
    ASSERT_EQ(Result::Ok, client.WaitConnected());
    // Only the host's session is told to drop everything, yet both ends must notice: the host with
    // DestroyPlayer, the client with TerminateSession.
    host.session->SetDropShare(1.0);
    EXPECT_TRUE(host.recorder.WaitForCount(MessageType::DestroyPlayer, 1, 10000));
    ASSERT_TRUE(client.recorder.WaitForCount(MessageType::TerminateSession, 1, 10000));
    std::vector<Seen> seen = client.recorder.Snapshot();
    EXPECT_EQ(MessageType::TerminateSession, seen.back().type);
    EXPECT_EQ(Result::ConnectionLost, seen.back().result);
    EXPECT_EQ(Result::ConnectionLost, client.session->Send("x", 1, {true, 0}));
}

TEST(PlatformNetEnds, HostCloseTerminatesEveryClient)
{
    TestHost host(LongTimeout());
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; ++i)
    {
        // The clients are held by pointer, so each TestClient keeps its address when the vector
        // grows.
        clients.push_back(std::make_unique<TestClient>(host.guid, host.port, LongTimeout()));
        ASSERT_EQ(Result::Ok, clients.back()->WaitConnected());
    }
    // What was sent before the close still arrives, before the end.
    for (auto& client : clients)
        ASSERT_EQ(Result::Ok, host.session->SendTo(client->session->GetPlayerId(), "bye", 3, {true, 0}));
    host.session->Close();
    for (auto& client : clients)
    {
        ASSERT_TRUE(client->recorder.WaitForCount(MessageType::TerminateSession, 1, 5000));
        std::vector<Seen> seen = client->recorder.Snapshot();
        // With fewer than two entries, size() - 2 below would wrap round to a huge index, so the
        // test stops here instead.
        ASSERT_LE(2u, seen.size());
        EXPECT_EQ(MessageType::Receive, seen[seen.size() - 2].type);
        EXPECT_EQ(MessageType::TerminateSession, seen.back().type);
        // A deliberate close ends the session with Ok; a link gone silent ends it with
        // ConnectionLost.
        EXPECT_EQ(Result::Ok, seen.back().result);
        EXPECT_EQ(1, Recorder::CountOf(seen, MessageType::TerminateSession));
    }
    EXPECT_EQ(-1, host.session->SessionPort());
}

TEST(PlatformNetEnds, CloseWaitsForASlowHandlerAndNothingIsCalledLater)
{
    TestHost host;
    TestClient client(host.guid, host.port);
    ASSERT_EQ(Result::Ok, client.WaitConnected());
    // Both CreatePlayer calls must be in before the count is taken, or a late one would pass for a
    // slow call.
    ASSERT_TRUE(host.recorder.WaitForCount(MessageType::CreatePlayer, 2));
    int before = host.recorder.Calls();
    host.recorder.delayMs = 300;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Result::Ok, client.session->Send("slow", 4, {true, 0}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the first call is sleeping
    host.session->Close();
    int after = host.recorder.Calls();
    EXPECT_GT(after, before); // the running call finished before Close returned
    // Five calls of 300 ms need 1.5 s, but Close comes after about 100 ms, so it must leave some
    // messages undelivered.
    EXPECT_LT(after, before + 5);
    // Longer than one delayed call, so a call begun after Close would show in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(after, host.recorder.Calls());
}

TEST(PlatformNetEnds, LinksStayUpWhileTheCallerStalls)
{
    Options options = LoopbackOptions();
    options.peerTimeoutMs = 1000;
    TestHost host(options);
    TestClient client(host.guid, host.port, options);
    ASSERT_EQ(Result::Ok, client.WaitConnected());
    PlayerId id = client.session->GetPlayerId();
    for (std::uint8_t i = 0; i < 10; ++i)
        ASSERT_EQ(Result::Ok, client.session->Send(&i, 1, {true, 0}));
    // The stall is three times the 1 s peer timeout, so the link survives only if it is served
    // without the caller's help.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    EXPECT_EQ(0, client.recorder.Count(MessageType::TerminateSession));
    EXPECT_EQ(0, host.recorder.Count(MessageType::DestroyPlayer));
    std::vector<std::uint8_t> order;
    for (const Seen& seen : host.recorder.Snapshot())
        if (seen.type == MessageType::Receive)
            order.push_back(seen.bytes.at(0));
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), order);
    EXPECT_EQ(Result::Ok, host.session->SendTo(id, "later", 5, {true, 0}));
    EXPECT_TRUE(client.recorder.WaitForCount(MessageType::Receive, 1));
}

TEST(PlatformNetEnds, PumpedSessionsRunWithoutThreads)
{
    Options options = LoopbackOptions();
    options.ownThread = false;
    TestHost host(options);
    TestClient client(host.guid, host.port, options);
    // Each end has to answer the other, so they are pumped in turn; the limit of 400 rounds turns
    // a failed join into a failed assertion instead of a hang.
    for (int i = 0; i < 400 && client.recorder.Count(MessageType::ConnectComplete) == 0; ++i)
    {
        host.session->Pump(1);
        client.session->Pump(1);
    }
    ASSERT_EQ(Result::Ok, client.WaitConnected(0));
    ASSERT_EQ(Result::Ok, client.session->Send("pumped", 6, {true, 0}));
    for (int i = 0; i < 400 && host.recorder.Count(MessageType::Receive) == 0; ++i)
    {
        host.session->Pump(1);
        client.session->Pump(1);
    }
    EXPECT_EQ(1, host.recorder.Count(MessageType::Receive));
}

// An owner waiting in Pump is woken by its own session's send, not by the
// end of its wait.
TEST(PlatformNetEnds, ASendEndsTheOwnersWaitInPump)
{
    Options options = LoopbackOptions();
    options.ownThread = false;
    TestHost host(options);
    TestClient client(host.guid, host.port, options);
    for (int i = 0; i < 400 && client.recorder.Count(MessageType::ConnectComplete) == 0; ++i)
    {
        host.session->Pump(1);
        client.session->Pump(1);
    }
    ASSERT_EQ(Result::Ok, client.WaitConnected(0));
    // Without this, a leftover datagram could end the long wait below and the test would pass
    // without the send's help.
    for (int i = 0; i < 20; ++i) // what is left of the welcome's traffic
        client.session->Pump(1);

    std::atomic<bool> returned{false};
    std::thread owner([&] {
        client.session->Pump(60000);
        returned = true;
    });
    // The owner thread may not have reached Pump yet; its wait must end whichever comes first.
    ASSERT_EQ(Result::Ok, client.session->Send("wake", 4, {false, 0}));
    // Polls for about 10 s (1000 times 10 ms), far less than the 60 s wait, so the wait running
    // out cannot set the flag in time.
    for (int i = 0; i < 1000 && !returned.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(returned.load());
    if (!returned.load())
        host.session->SendTo(client.session->GetPlayerId(), "end", 3, {true, 0}); // ends the wait
    owner.join();
    // The host was not pumped while the owner waited, so no reply to the message could have woken
    // the owner.
    for (int i = 0; i < 400 && host.recorder.Count(MessageType::Receive) == 0; ++i)
        host.session->Pump(1);
    EXPECT_EQ(1, host.recorder.Count(MessageType::Receive));
}

TEST(PlatformNetEnds, ConnectToNobodyTimesOutAndCancelEndsAnAttempt)
{
    // A bound socket that never answers stands for a silent host.
    TestHost silent;
    int port = silent.port;
    silent.session->SetDropShare(1.0);
    Options options = LoopbackOptions();
    options.peerTimeoutMs = 500;
    TestClient late(silent.guid, port, options);
    // A join that was never answered ends in Timeout, not in the ConnectionLost of an established
    // link.
    EXPECT_EQ(Result::Timeout, late.WaitConnected(15000));

    // The long timeout keeps this attempt from ending by itself before the cancel.
    TestClient cancelled(silent.guid, port, LongTimeout());
    cancelled.session->CancelAll();
    EXPECT_EQ(Result::Cancelled, cancelled.WaitConnected());
    EXPECT_EQ(1, cancelled.recorder.Count(MessageType::ConnectComplete));
}
