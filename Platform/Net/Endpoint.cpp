#include "Platform/Net/Endpoint.h"

#include "Gimbrel/Log.h"

#include <atomic>
#include <chrono>
#include <enet/enet.h>
#include <poll.h>
#include <thread>

namespace Platform::Net::Detail
{

namespace
{
// The endpoint whose host is being serviced on this thread (for the drop seam).
thread_local Endpoint* t_Servicing = nullptr;
// Received buffers handlers kept and have not given back, over every session.
std::atomic<long> s_KeptBuffers{0};
} // namespace

Endpoint::Endpoint(const Options& options)
    : m_Options(options), m_DropRandom(options.dropSeed), m_DropShare(options.dropShare)
{
    m_Started = Startup();
}

Endpoint::~Endpoint()
{
    StopThread();
    DestroyHost();
    for (Event& event : m_Queued)
        DestroyPacket(event.message.buffer);
    if (m_Started)
        Shutdown();
}

bool Endpoint::Initialize(Handler handler)
{
    if (!m_Started || m_Running.load() || m_Stop.load())
        return false;
    m_Handler = std::move(handler);
    if (!m_Options.ownThread)
        return true;
    m_Running = true;
    if (!m_Thread.Start([this] {
            while (!m_Stop.load())
                Iterate(kPollMs);
        }))
    {
        m_Running = false;
        LogError("Network: cannot start the I/O thread");
        return false;
    }
    return true;
}

void Endpoint::Pump(int timeoutMs)
{
    if (m_Options.ownThread || m_Stop.load())
        return;
    Iterate(timeoutMs);
}

void Endpoint::DestroyPacket(BufferHandle buffer)
{
    if (buffer)
        enet_packet_destroy(reinterpret_cast<ENetPacket*>(buffer));
}

void Endpoint::ReturnKeptBuffer(BufferHandle buffer)
{
    if (!buffer)
        return;
    --s_KeptBuffers;
    DestroyPacket(buffer);
}

_ENetHost* Endpoint::CreateHost(const std::string& address, int port, std::size_t peers)
{
    ENetAddress local;
    local.host = ENET_HOST_ANY;
    local.port = static_cast<enet_uint16>(port);
    if (port < 0 || port > 0xFFFF || (!address.empty() && enet_address_set_host_ip(&local, address.c_str()) != 0))
    {
        LogWarning("Network: bad local address '%s' port %i", address.c_str(), port);
        return nullptr;
    }
    m_Host = enet_host_create(&local, peers, kChannelCount, 0, 0);
    if (!m_Host)
    {
        LogWarning("Network: cannot bind %s:%i", address.empty() ? "*" : address.c_str(), port);
        return nullptr;
    }
    m_Host->maximumPacketSize = kMaxPacketSize;
    m_Host->maximumWaitingData = kMaxWaitingData;
    m_Host->intercept = &Endpoint::Intercept;
    return m_Host;
}

void Endpoint::DestroyHost()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    DestroyHostLocked();
}

void Endpoint::DestroyHostLocked()
{
    if (m_Host)
        enet_host_destroy(m_Host);
    m_Host = nullptr;
}

void Endpoint::ServiceGoodbyes(const std::function<bool()>& allGone, const std::function<void(_ENetPeer*)>& gone)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
    while (!allGone() && std::chrono::steady_clock::now() < deadline)
    {
        ENetEvent event;
        int got = Service(event);
        if (got < 0)
            return;
        if (got == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            gone(event.peer);
    }
}

int Endpoint::Service(_ENetEvent& event)
{
    t_Servicing = this;
    int result = enet_host_service(m_Host, &event, 0);
    t_Servicing = nullptr;
    return result;
}

int Endpoint::Intercept(_ENetHost*, _ENetEvent*)
{
    Endpoint* self = t_Servicing;
    if (!self || self->m_DropShare <= 0.0)
        return 0;
    std::uniform_real_distribution<double> share(0.0, 1.0);
    return share(self->m_DropRandom) < self->m_DropShare ? 1 : 0;
}

void Endpoint::SetDropShare(double share)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_DropShare = share;
}

void Endpoint::ConfigurePeer(_ENetPeer* peer) const
{
    enet_peer_timeout(peer, 0, m_Options.peerTimeoutMs, m_Options.peerTimeoutMs);
}

bool Endpoint::SendPacket(_ENetPeer* peer, int channel, const void* data, std::size_t size, bool reliable)
{
    // Without the fragment flag ENet would quietly send a large unreliable
    // message reliably.
    enet_uint32 flags = reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    ENetPacket* packet = enet_packet_create(data, size, flags);
    if (!packet)
        return false;
    if (enet_peer_send(peer, static_cast<enet_uint8>(channel), packet) != 0)
    {
        enet_packet_destroy(packet);
        return false;
    }
    enet_host_flush(m_Host);
    return true;
}

void Endpoint::StopThread()
{
    m_Stop = true;
    if (m_Thread.IsCurrentThread())
    {
        LogError("Network: a session was closed from its own handler");
        return;
    }
    m_Thread.Join();
    m_Running = false;
}

void Endpoint::WaitForDispatch()
{
    if (m_DispatchThread.load() == std::this_thread::get_id() || m_Thread.IsCurrentThread())
        return;
    std::lock_guard<std::mutex> wait(m_DispatchMutex);
}

void Endpoint::Iterate(int timeoutMs)
{
    std::vector<int> descriptors;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Host)
            descriptors.push_back(m_Host->socket);
        AddDescriptors(descriptors);
    }
    if (descriptors.empty())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    }
    else
    {
        std::vector<pollfd> polls;
        for (int descriptor : descriptors)
            polls.push_back({descriptor, POLLIN, 0});
        poll(polls.data(), polls.size(), timeoutMs);
    }
    std::vector<Event> batch;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        batch.swap(m_Queued);
        Collect(batch);
    }
    Dispatch(batch);
}

void Endpoint::Dispatch(std::vector<Event>& batch)
{
    for (std::size_t i = 0; i < batch.size(); ++i)
    {
        Event& event = batch[i];
        HandlerAnswer answer = HandlerAnswer::Done;
        {
            std::lock_guard<std::mutex> dispatching(m_DispatchMutex);
            bool call = !m_Stop.load() && m_Handler;
            if (call && event.valid)
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                call = event.valid();
            }
            if (!call)
            {
                DestroyPacket(event.message.buffer);
                continue;
            }
            m_DispatchThread = std::this_thread::get_id();
            answer = m_Handler(event.message);
            m_DispatchThread = std::thread::id();
        }
        if (event.message.type == MessageType::Receive && answer != HandlerAnswer::KeepBuffer)
            DestroyPacket(event.message.buffer);
        else if (event.message.type == MessageType::Receive && event.message.buffer)
            ++s_KeptBuffers;
        if (event.after)
        {
            std::vector<Event> next = event.after(answer);
            batch.insert(batch.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::make_move_iterator(next.begin()),
                         std::make_move_iterator(next.end()));
        }
    }
}

} // namespace Platform::Net::Detail

namespace Platform::Net
{

long KeptBufferCount()
{
    return Detail::s_KeptBuffers.load();
}

} // namespace Platform::Net
