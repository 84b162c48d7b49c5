// The hosting player's own client reaches its host at 127.0.0.1 on the
// fixed session port.
#include "Platform/Net/NetTestSupport.h"

using namespace NetTest;

TEST(PlatformNetSessionPort, OwnClientJoinsAtLoopbackOnTheSessionPort)
{
    AppGuid guid = RandomGuid();
    Recorder hostRecorder;
    std::unique_ptr<ServerSession> host;
    // Another run on this machine may hold the port for a moment.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        host = ServerSession::Create(LoopbackOptions());
        ASSERT_TRUE(host->Initialize(hostRecorder.MakeHandler()));
        if (host->Host(guid, "fixed", kDefaultSessionPort, 0) == Result::Ok)
            break;
        host.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(host);
    EXPECT_EQ(kDefaultSessionPort, host->SessionPort());
    TestClient own(guid, kDefaultSessionPort);
    ASSERT_EQ(Result::Ok, own.WaitConnected());
    ASSERT_EQ(Result::Ok, own.session->Send("own", 3, {true, 0}));
    EXPECT_TRUE(hostRecorder.WaitForCount(MessageType::Receive, 1));
}
