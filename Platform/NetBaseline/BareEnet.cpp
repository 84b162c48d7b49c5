/*
 * Runs two ENet hosts in one process over loopback, one accepting and one connecting, and counts
 * the packets that arrive at each. No thread is involved: incoming traffic is handled only while
 * ServiceUntil loops over Service, and opening, pumping and round trips each enter that loop with
 * their own end condition. Open has to succeed before anything is sent, because it sets the peer
 * that SendToHost uses.
 */
#include "Platform/NetBaseline/BareEnet.h"

#include <chrono>
#include <enet/enet.h>

namespace Platform::NetBaseline
{

struct BareEnetPair::Impl
{
    ENetHost* host = nullptr;
    ENetHost* client = nullptr;
    // Each peer belongs to the host it was made on and goes away with it, so neither is freed
    // separately.
    ENetPeer* toHost = nullptr;
    ENetPeer* toClient = nullptr;
    std::uint64_t hostReceived = 0;
    std::uint64_t clientReceived = 0;
    bool echo = false;
    bool started = false;

    // Services both hosts once.
    void Service()
    {
        // With a timeout of 0 the service call returns at once, so each loop drains what is ready
        // and stops.
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0)
        {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                toClient = event.peer;
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                ++hostReceived;
                if (echo)
                {
                    // The new packet copies the payload, so the received one can be destroyed
                    // below.
                    enet_peer_send(event.peer, event.channelID,
                                   enet_packet_create(event.packet->data, event.packet->dataLength,
                                                      ENET_PACKET_FLAG_RELIABLE));
                    enet_host_flush(host);
                }
                enet_packet_destroy(event.packet);
            }
        }
        while (enet_host_service(client, &event, 0) > 0)
        {
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                ++clientReceived;
                enet_packet_destroy(event.packet);
            }
        }
    }

    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    template <class Done> bool ServiceUntil(Done done, int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Service();
        }
        return true;
    }
};

BareEnetPair::BareEnetPair() : m_Impl(std::make_unique<Impl>()) {}

// The hosts go before the library that serves them. The checks cover an Open that stopped half
// way.
BareEnetPair::~BareEnetPair()
{
    if (m_Impl->client)
        enet_host_destroy(m_Impl->client);
    if (m_Impl->host)
        enet_host_destroy(m_Impl->host);
    if (m_Impl->started)
        enet_deinitialize();
}

bool BareEnetPair::Open()
{
    Impl& d = *m_Impl;
    if (enet_initialize() != 0)
        return false;
    d.started = true;
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    // Port 0 lets the system choose a free one; the chosen port is read back from the host below.
    address.port = 0;
    d.host = enet_host_create(&address, 4, 3, 0, 0);
    d.client = enet_host_create(nullptr, 1, 3, 0, 0);
    if (!d.host || !d.client)
        return false;
    address.port = d.host->address.port;
    d.toHost = enet_host_connect(d.client, &address, 3, 0);
    if (!d.toHost)
        return false;
    // Both ends must see the connection: the host through its connect event, the client through
    // its peer state.
    return d.ServiceUntil([&] { return d.toClient && d.toHost->state == ENET_PEER_STATE_CONNECTED; }, 5000);
}

bool BareEnetPair::SendToHost(const void* data, std::size_t size, bool reliable)
{
    Impl& d = *m_Impl;
    ENetPacket* packet =
        enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    if (enet_peer_send(d.toHost, reliable ? 0 : 1, packet) != 0)
    {
        // ENet takes over a packet only when the send succeeds, so a refused one is still ours.
        enet_packet_destroy(packet);
        return false;
    }
    enet_host_flush(d.client);
    return true;
}

// The count is a total since the pair was made: after 10 packets, waiting for 5 more means passing
// 15.
std::uint64_t BareEnetPair::PumpUntilHostReceived(std::uint64_t count, int timeoutMs)
{
    Impl& d = *m_Impl;
    d.ServiceUntil([&] { return d.hostReceived >= count; }, timeoutMs);
    return d.hostReceived;
}

bool BareEnetPair::RoundTrip(const void* data, std::size_t size, int timeoutMs)
{
    Impl& d = *m_Impl;
    d.echo = true;
    std::uint64_t before = d.clientReceived;
    if (!SendToHost(data, size, true))
        return false;
    bool done = d.ServiceUntil([&] { return d.clientReceived > before; }, timeoutMs);
    d.echo = false;
    return done;
}

} // namespace Platform::NetBaseline
