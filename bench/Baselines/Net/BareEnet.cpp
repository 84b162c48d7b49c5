/*
 * Runs a host and a client of ENet in one process over loopback and counts the messages that
 * arrive, in two threading styles. In the first, the caller's own thread services both ends in a
 * loop until a condition holds or time runs out. In the second, each end has a thread that polls
 * its socket and handles events, while the caller sleeps on a condition variable. Both need a
 * successful Open before sending, and both tear down hosts before ENet itself.
 */
#include "bench/Baselines/Net/BareEnet.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <enet/enet.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace Platform::NetBaseline
{

namespace
{
// ENet started, a host on a free loopback port and a client connecting to
// it; false (with whatever was made left for the caller to free) when a
// step fails.
bool OpenLoopbackPair(bool& started, ENetHost*& host, ENetHost*& client, ENetPeer*& toHost)
{
    if (enet_initialize() != 0)
        return false;
    started = true;
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    // Port 0 lets the system choose a free port; ENet stores the bound one in the host, from where
    // it is read below for the connect.
    address.port = 0;
    host = enet_host_create(&address, 4, 3, 0, 0);
    client = enet_host_create(nullptr, 1, 3, 0, 0);
    if (!host || !client)
        return false;
    address.port = host->address.port;
    // This only begins the handshake; both ends must be serviced before the connection is up.
    toHost = enet_host_connect(client, &address, 3, 0);
    return toHost != nullptr;
}
} // namespace


struct BareEnetPair::Impl
{
    ENetHost* host = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toHost = nullptr;
    // Null until the host's CONNECT event arrives, which is how Open knows that the host's side is
    // up.
    ENetPeer* toClient = nullptr;
    std::uint64_t hostReceived = 0;
    std::uint64_t clientReceived = 0;
    bool echo = false;
    // Set only after enet_initialize succeeds, so the destructor calls enet_deinitialize only to
    // match it.
    bool started = false;

    // Services both hosts once.
    void Service()
    {
        ENetEvent event;
        // A timeout of 0 makes the call return at once; the loop drains the pending events and
        // ends on 0 (none) or a negative result (failure).
        while (enet_host_service(host, &event, 0) > 0)
        {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                toClient = event.peer;
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                ++hostReceived;
                if (echo)
                {
                    // The new packet copies the received bytes, so the original can still be
                    // destroyed below. The reply goes out on the channel the message came in on.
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

    template <class Done> bool ServiceUntil(Done done, int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The condition is tested before the clock, so one that already holds succeeds without any
        // servicing, even with a timeout of 0.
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
    if (!OpenLoopbackPair(d.started, d.host, d.client, d.toHost))
        return false;
    return d.ServiceUntil([&] { return d.toClient && d.toHost->state == ENET_PEER_STATE_CONNECTED; }, 5000);
}

bool BareEnetPair::SendToHost(const void* data, std::size_t size, bool reliable)
{
    Impl& d = *m_Impl;
    // Without the unreliable-fragment flag, ENet would send an unreliable packet too large for one
    // datagram as reliable fragments.
    ENetPacket* packet =
        enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    if (enet_peer_send(d.toHost, reliable ? 0 : 1, packet) != 0)
    {
        // ENet takes ownership of a packet only when the send succeeds, so a refused one is freed
        // here.
        enet_packet_destroy(packet);
        return false;
    }
    // Sending only queues the packet; the flush puts it on the wire without waiting for the next
    // service call.
    enet_host_flush(d.client);
    return true;
}

std::uint64_t BareEnetPair::PumpUntilHostReceived(std::uint64_t count, int timeoutMs)
{
    Impl& d = *m_Impl;
    // The count is a running total: after 100 messages, passing 150 waits for 50 more. A timeout
    // shows only as a smaller return value.
    d.ServiceUntil([&] { return d.hostReceived >= count; }, timeoutMs);
    return d.hostReceived;
}

bool BareEnetPair::RoundTrip(const void* data, std::size_t size, int timeoutMs)
{
    Impl& d = *m_Impl;
    d.echo = true;
    // Taken before the send, so that only a message arriving afterwards ends the wait.
    std::uint64_t before = d.clientReceived;
    if (!SendToHost(data, size, true))
        return false;
    bool done = d.ServiceUntil([&] { return d.clientReceived > before; }, timeoutMs);
    d.echo = false;
    return done;
}

namespace
{

// Wait of an I/O thread in poll, as the layer's.
constexpr int kPollMs = 5;

// One end: its host, serviced on a thread of its own that blocks in poll
// on the socket and services under the lock.
struct ThreadedEnd
{
    // Must be set before Run, since the thread reads its socket straight away.
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    // Guards the ENet host, which is not thread-safe: the I/O thread's servicing and Send from
    // other threads take turns on it.
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> stop{false};

    template <class OnEvent> void Run(OnEvent onEvent)
    {
        thread = std::thread([this, onEvent] {
            while (!stop)
            {
                pollfd p = {host->socket, POLLIN, 0};
                // Waits without the lock, so Send can get in meanwhile. The timeout also bounds
                // how long a stop request goes unnoticed and keeps ENet's resends and pings
                // running on a quiet socket.
                poll(&p, 1, kPollMs);
                std::vector<ENetEvent> events;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ENetEvent event;
                    while (enet_host_service(host, &event, 0) > 0)
                        events.push_back(event);
                }
                // Handled outside the lock, as the layer dispatches.
                for (ENetEvent& event : events)
                {
                    // The host's handler calls Send, which takes the same non-recursive mutex;
                    // calling it under the lock would deadlock. The packet stays valid until the
                    // handler returns.
                    onEvent(event);
                    if (event.type == ENET_EVENT_TYPE_RECEIVE)
                        enet_packet_destroy(event.packet);
                }
            }
        });
    }
    void Stop()
    {
        stop = true;
        // The thread is not joinable if Run was never called, for example after a failed Open.
        if (thread.joinable())
            thread.join();
    }
    bool Send(ENetPeer* to, const void* data, std::size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ENetPacket* packet = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
        // A null peer is caught before ENet sees it, and the packet is freed on either failure.
        if (!to || enet_peer_send(to, 0, packet) != 0)
        {
            enet_packet_destroy(packet);
            return false;
        }
        enet_host_flush(host);
        return true;
    }
};

} // namespace

struct ThreadedBareEnetPair::Impl
{
    ThreadedEnd host;
    ThreadedEnd client;
    // Guards the counter and connection flags below, apart from each end's own mutex. The two
    // kinds are never held together, so they cannot deadlock on lock order.
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t clientReceived = 0;
    bool connected = false;
    bool hostConnected = false;
    bool started = false;
};

ThreadedBareEnetPair::ThreadedBareEnetPair() : m_Impl(std::make_unique<Impl>()) {}

ThreadedBareEnetPair::~ThreadedBareEnetPair()
{
    Impl& d = *m_Impl;
    // Both threads are joined first, because they use the hosts and their handlers refer to this
    // Impl.
    d.client.Stop();
    d.host.Stop();
    if (d.client.host)
        enet_host_destroy(d.client.host);
    if (d.host.host)
        enet_host_destroy(d.host.host);
    if (d.started)
        enet_deinitialize();
}

bool ThreadedBareEnetPair::Open()
{
    Impl& d = *m_Impl;
    if (!OpenLoopbackPair(d.started, d.host.host, d.client.host, d.client.peer))
        return false;
    d.host.Run([&d](ENetEvent& event) {
        if (event.type == ENET_EVENT_TYPE_CONNECT)
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            d.host.peer = event.peer;
            d.hostConnected = true;
            d.changed.notify_all();
        }
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            d.host.Send(event.peer, event.packet->data, event.packet->dataLength);
    });
    d.client.Run([&d](ENetEvent& event) {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (event.type == ENET_EVENT_TYPE_CONNECT)
            d.connected = true;
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            ++d.clientReceived;
        d.changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(d.mutex);
    // Both flags are needed, as the two ends see the connection complete at different moments on
    // different threads.
    return d.changed.wait_for(lock, std::chrono::seconds(5), [&] { return d.connected && d.hostConnected; });
}

bool ThreadedBareEnetPair::RoundTrip(const void* data, std::size_t size, int timeoutMs)
{
    Impl& d = *m_Impl;
    std::uint64_t before;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        // Read before sending, since the echo may be counted before Send returns. The wait below
        // tests the counter first, so such an early echo is not missed.
        before = d.clientReceived;
    }
    if (!d.client.Send(d.client.peer, data, size))
        return false;
    std::unique_lock<std::mutex> lock(d.mutex);
    return d.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return d.clientReceived > before; });
}

} // namespace Platform::NetBaseline
