// Plain UDP sockets on loopback: which ports they get and share.
#include "Platform/Net/UdpSocket.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace Platform::Net;

namespace
{

const char* const kLoopbackBroadcast = "127.255.255.255";

} // namespace

// Many sockets that ask for any port each hold one of their own, so what is
// sent to a socket's port reaches that socket and no other.
TEST(PlatformNetUdpSocket, SocketsOnPortZeroEachHoldAPortOfTheirOwn)
{
    constexpr int kSockets = 900;
    std::vector<std::unique_ptr<UdpSocket>> sockets;
    std::set<int> ports;
    for (int i = 0; i < kSockets; ++i)
    {
        sockets.push_back(std::make_unique<UdpSocket>());
        ASSERT_TRUE(sockets.back()->Open("127.0.0.1", 0, false));
        ports.insert(sockets.back()->BoundPort());
    }
    EXPECT_EQ(kSockets, int(ports.size()));

    // The last one made gets what is sent to its port, the first one too.
    UdpSocket sender;
    ASSERT_TRUE(sender.Open("127.0.0.1", 0, false));
    for (UdpSocket* socket : {sockets.back().get(), sockets.front().get()})
    {
        const char data[] = "mine";
        ASSERT_TRUE(sender.SendTo({"127.0.0.1", socket->BoundPort()}, data, sizeof(data)));
        char got[16] = {};
        EXPECT_EQ(int(sizeof(data)), socket->Receive(got, sizeof(got), 2000, nullptr));
    }
}

// A shared port, even one the system picked, takes other shared sockets
// (each gets the broadcast) but no exclusive one.
TEST(PlatformNetUdpSocket, SharedPortTakesSharedSocketsOnly)
{
    for (bool picked : {true, false})
    {
        SCOPED_TRACE(picked ? "port picked by the system" : "port given");
        UdpSocket probe;
        ASSERT_TRUE(probe.Open(kLoopbackBroadcast, 0, false));
        const int free = probe.BoundPort();
        probe.Close();

        UdpSocket first, second, alone;
        ASSERT_TRUE(first.Open(kLoopbackBroadcast, picked ? 0 : free, false, PortUse::Shared));
        const int port = first.BoundPort();
        ASSERT_TRUE(second.Open(kLoopbackBroadcast, port, false, PortUse::Shared));
        EXPECT_FALSE(alone.Open(kLoopbackBroadcast, port, false));

        UdpSocket sender;
        ASSERT_TRUE(sender.Open("127.0.0.1", 0, true));
        const char data[] = "search";
        ASSERT_TRUE(sender.SendTo({kLoopbackBroadcast, port}, data, sizeof(data)));
        for (UdpSocket* listener : {&first, &second})
        {
            char got[16] = {};
            EXPECT_EQ(int(sizeof(data)), listener->Receive(got, sizeof(got), 2000, nullptr));
        }
    }
}
