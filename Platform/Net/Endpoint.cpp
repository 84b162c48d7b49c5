/*
 * Supplies the transport machinery shared by sessions: an ENet host, an optional I/O thread, an
 * outbox and the delivery of events. Each pass in Iterate waits for traffic, sends queued messages
 * and collects events from the derived class under m_Mutex, then calls the handler with that mutex
 * released. Other threads add to the outbox without locking and wake the pass through an event
 * descriptor. m_DispatchMutex is held around each handler call so that others can wait for it;
 * where both mutexes are needed, it is taken before m_Mutex.
 */
#include "Platform/Net/Endpoint.h"

#include "Gimbrel/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <enet/enet.h>
#include <enet/time.h>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace Platform::Net::Detail
{

namespace
{
// The endpoint whose host is being serviced on this thread (for the drop seam).
thread_local Endpoint* t_Servicing = nullptr;
// Received buffers handlers kept and have not given back, over every session.
std::atomic<long> s_KeptBuffers{0};

// ENet's wire totals since they were last taken.
void AddWireTotals(Traffic& traffic, const ENetHost& host)
{
    // Adds without clearing: Service zeroes the host's counters afterwards, whereas GetTraffic
    // adds them to a copy and leaves them running.
    traffic.wireBytesSent += host.totalSentData;
    traffic.wireBytesReceived += host.totalReceivedData;
    traffic.datagramsSent += host.totalSentPackets;
    traffic.datagramsReceived += host.totalReceivedPackets;
}
} // namespace

// The message's bytes follow the record in one block, which the packet
// refers to and frees with itself.
struct Endpoint::Outgoing
{
    Outgoing* next = nullptr;
    PlayerId player = kNoPlayer;
    // Destroying this packet also frees the record, so anything needed from the record must be
    // read first.
    ENetPacket* packet = nullptr;
};

Endpoint::Endpoint(const Options& options)
    : m_Options(options), m_DropRandom(options.dropSeed), m_DropShare(options.dropShare)
{
    // Remembered so that the destructor calls Shutdown only to match a successful Startup.
    m_Started = Startup();
    // Non-blocking, so neither a read of an unset event nor a write to a full counter can stall a
    // thread.
    m_WakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_WakeDescriptor < 0)
        LogWarning("Network: no wake event for the I/O thread; it wakes on its poll interval");
}

// The order matters: the thread stops before anything it uses goes away, and packets and the host
// are released before Shutdown. Events still queued own their packets, which are destroyed here
// because no handler will see them.
Endpoint::~Endpoint()
{
    StopThread();
    DestroyHost();
    FreeOutgoing(m_Outbox.exchange(nullptr));
    for (Event& event : m_Queued)
        DestroyPacket(event.message.buffer);
    if (m_WakeDescriptor >= 0)
        close(m_WakeDescriptor);
    if (m_Started)
        Shutdown();
}

// Works only before the session has been stopped, and not while its thread runs. The handler is
// stored before the thread starts, so the thread can read it without a lock. Without an own thread
// nothing happens until the caller uses Pump.
bool Endpoint::Initialize(Handler handler)
{
    if (!m_Started || m_Running.load() || m_Stop.load())
        return false;
    m_Handler = std::move(handler);
    if (!m_Options.ownThread)
        return true;
    m_Running = true;
    if (!m_Thread.Start([this] {
            // The bounded wait lets the loop notice m_Stop even if there is no wake event.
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

// One pass on the caller's thread; does nothing for a session with its own thread or one that has
// been stopped.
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

// An empty address binds to all interfaces, and port 0 lets the system choose one. On failure
// m_Host stays null, so callers can test it.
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
    // The two zeros leave incoming and outgoing bandwidth unlimited.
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

// For callers that already hold m_Mutex, which cannot be locked twice by one thread. The last wire
// totals are taken over before the host and its counters disappear.
void Endpoint::DestroyHostLocked()
{
    if (m_Host)
    {
        AddWireTotals(m_Traffic, *m_Host);
        enet_host_destroy(m_Host);
    }
    m_Host = nullptr;
}

// Keeps servicing the host until allGone reports true, servicing fails or kCloseWaitMs has passed.
// Data arriving meanwhile is discarded; gone is told of each peer whose disconnection completes.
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
    // ENet's intercept callback carries no user pointer, so the endpoint is left in a thread-local
    // for the length of the call.
    t_Servicing = this;
    int result = enet_host_service(m_Host, &event, 0);
    t_Servicing = nullptr;
    // ENet's own totals are 32 bits wide.
    AddWireTotals(m_Traffic, *m_Host);
    // Zeroed after each call so that the next addition counts only new traffic and the narrow
    // counters have no time to wrap.
    m_Host->totalSentData = 0;
    m_Host->totalReceivedData = 0;
    m_Host->totalSentPackets = 0;
    m_Host->totalReceivedPackets = 0;
    return result;
}

// ENet calls this for each datagram received, and returning 1 makes it skip the datagram. A share
// of 0.25 drops about one in four; 1.0 drops them all, since the draw stays below 1.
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

Traffic Endpoint::GetTraffic() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    Traffic traffic = m_Traffic;
    // Flushes outside Service also raise the host's counters, so what has not been taken over yet
    // is added to the copy.
    if (m_Host)
        AddWireTotals(traffic, *m_Host);
    return traffic;
}

void Endpoint::CountSent(std::size_t size)
{
    ++m_Traffic.messagesSent;
    m_Traffic.bytesSent += size;
}

void Endpoint::CountReceived(std::size_t size)
{
    ++m_Traffic.messagesReceived;
    m_Traffic.bytesReceived += size;
}

void Endpoint::ConfigurePeer(_ENetPeer* peer) const
{
    // ENet would end a link once one guaranteed message has gone
    // unacknowledged for the time-out since its last send: on a lossy link a
    // few lost tries in a row do that while the peer answers all the while.
    // Silence is the time-out's job (IsSilent); ENet gives up only on a
    // message stuck far longer.
    const std::uint32_t giveUp = std::max(kGiveUpMs, m_Options.peerTimeoutMs);
    // The zero selects ENet's default try limit. With equal lower and upper bounds, elapsed time
    // alone decides when ENet gives up.
    enet_peer_timeout(peer, 0, giveUp, giveUp);
}

std::uint32_t Endpoint::TransportTime()
{
    return enet_time_get();
}

// Pings only when nothing has been heard and no ping sent for the interval. A quarter of the
// time-out leaves room for several lost pings: a time-out of 2000 ms gives 500 ms, or kKeepAliveMs
// if that is shorter. The floor of 1 covers time-outs below 4 ms.
void Endpoint::KeepAlive(_ENetPeer* peer, std::uint32_t& lastPing) const
{
    if (!peer || peer->state != ENET_PEER_STATE_CONNECTED)
        return;
    const std::uint32_t now = enet_time_get();
    const std::uint32_t interval = std::max(1u, std::min(kKeepAliveMs, m_Options.peerTimeoutMs / 4));
    if (ENET_TIME_DIFFERENCE(now, peer->lastReceiveTime) < interval || ENET_TIME_DIFFERENCE(now, lastPing) < interval)
        return;
    enet_peer_ping(peer);
    lastPing = now;
}

// Measures silence from the latest of three times: the last datagram heard, since, and the moment
// this endpoint resumed listening. With nothing heard, since at 5000 and listening from 3000, a
// time-out of 10000 expires at 15000. A peer still connecting counts too, which is what limits a
// connection attempt.
bool Endpoint::IsSilent(const _ENetPeer* peer, std::uint32_t since) const
{
    if (!peer || peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE)
        return false;
    std::uint32_t heard = peer->lastReceiveTime;
    for (std::uint32_t later : {since, m_ListeningSince})
        if (heard == 0 || ENET_TIME_LESS(heard, later))
            heard = later;
    return ENET_TIME_DIFFERENCE(enet_time_get(), heard) >= m_Options.peerTimeoutMs;
}

LinkFigures Endpoint::ReadLinkFigures(const _ENetPeer* peer) const
{
    LinkFigures figures;
    if (!m_Host || !peer)
        return figures;
    const enet_uint32 now = m_Host->serviceTime;
    figures.roundTripMs = peer->roundTripTime;
    figures.varianceMs = peer->roundTripTimeVariance;
    figures.sinceAcknowledgedMs = peer->lastReceiveTime ? ENET_TIME_DIFFERENCE(now, peer->lastReceiveTime) : 0;
    figures.inTransitBytes = peer->reliableDataInTransit;
    const ENetList& sent = peer->sentReliableCommands;
    for (ENetListIterator node = enet_list_begin(&sent); node != enet_list_end(&sent); node = enet_list_next(node))
    {
        // The list node is the command's first member, so its address is also the command's.
        const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(node);
        const std::uint32_t age = ENET_TIME_DIFFERENCE(now, command->sentTime);
        // The first command is taken whatever its tries, and later ones only if they have more.
        // Tries of 2, 5 and 5 give a count of 3 and the age of the second.
        if (figures.unacknowledged++ == 0 || command->sendAttempts > figures.mostTries)
        {
            figures.mostTriedAgeMs = age;
            figures.mostTries = command->sendAttempts;
        }
    }
    return figures;
}

// Refreshes the copy only once the peer has been quiet for kKeepAliveMs. ENet clears the peer's
// values when it ends a link itself, so this copy is what remains to describe the time-out.
void Endpoint::KeepLinkFigures(const _ENetPeer* peer, LinkFigures& figures) const
{
    if (m_Host && peer && ENET_TIME_DIFFERENCE(m_Host->serviceTime, peer->lastReceiveTime) >= kKeepAliveMs)
        figures = ReadLinkFigures(peer);
}

std::string Endpoint::DescribeLink(const LinkFigures& figures)
{
    char text[256];
    std::snprintf(text, sizeof(text),
                  "round trip %u ms, variance %u ms, last acknowledgement %u ms ago, %u unacknowledged "
                  "(the most tried: %u tries, last sent %u ms ago), %u bytes in transit",
                  figures.roundTripMs, figures.varianceMs, figures.sinceAcknowledgedMs, figures.unacknowledged,
                  figures.mostTries, figures.mostTriedAgeMs, figures.inTransitBytes);
    return text;
}

bool Endpoint::SendPacket(_ENetPeer* peer, int channel, const void* data, std::size_t size, bool reliable)
{
    // Without the fragment flag ENet would quietly send a large unreliable
    // message reliably.
    enet_uint32 flags = reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    ENetPacket* packet = enet_packet_create(data, size, flags);
    if (!packet)
        return false;
    // ENet takes over the packet only when this succeeds; on failure it is still ours to destroy.
    if (enet_peer_send(peer, static_cast<enet_uint8>(channel), packet) != 0)
    {
        enet_packet_destroy(packet);
        return false;
    }
    // Sends now instead of leaving the message until the next pass.
    enet_host_flush(m_Host);
    return true;
}

// Safe to call from several threads without m_Mutex: it copies the message, then pushes it on a
// lock-free stack. True means queued, not sent.
bool Endpoint::QueueUnguaranteed(PlayerId player, const void* data, std::size_t size)
{
    void* block = std::malloc(sizeof(Outgoing) + size);
    if (!block)
        return false;
    auto* node = new (block) Outgoing;
    auto* bytes = reinterpret_cast<std::uint8_t*>(node + 1);
    std::memcpy(bytes, data, size);
    // Without the fragment flag ENet would quietly send a large unreliable
    // message reliably.
    node->packet = enet_packet_create(bytes, size, ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT | ENET_PACKET_FLAG_NO_ALLOCATE);
    if (!node->packet)
    {
        std::free(block);
        return false;
    }
    node->player = player;
    node->packet->userData = node;
    // One free releases record and bytes together, as ENet was told not to copy the data.
    node->packet->freeCallback = [](ENetPacket* packet) { std::free(packet->userData); };
    // If another thread pushes first, the exchange reloads head and the loop links the node again.
    // Release order makes the filled record visible to the thread that takes the list.
    Outgoing* head = m_Outbox.load(std::memory_order_relaxed);
    do
        node->next = head;
    while (!m_Outbox.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
    // The first of a batch wakes the thread; the rest ride along.
    if (!head)
        Wake();
    return true;
}

// Takes the whole stack in one exchange and reverses it, since the newest message is on top: 3, 2,
// 1 becomes 1, 2, 3. Messages without a usable peer are dropped. The return value counts those
// handed to ENet. The caller holds m_Mutex.
std::size_t Endpoint::SendQueued()
{
    Outgoing* list = m_Outbox.exchange(nullptr, std::memory_order_acquire);
    Outgoing* ordered = nullptr;
    while (list)
    {
        Outgoing* next = list->next;
        list->next = ordered;
        ordered = list;
        list = next;
    }
    std::size_t taken = 0;
    while (ordered)
    {
        Outgoing* node = ordered;
        ordered = node->next;
        ENetPacket* packet = node->packet; // frees the node with itself
        ENetPeer* peer = m_Host ? LinkPeer(node->player) : nullptr;
        // Read beforehand because the packet belongs to ENet once the send succeeds.
        const std::size_t size = packet->dataLength;
        if (peer && enet_peer_send(peer, static_cast<enet_uint8>(kChannelUnguaranteed), packet) == 0)
        {
            CountSent(size);
            ++taken;
        }
        else
            enet_packet_destroy(packet);
    }
    if (taken)
        enet_host_flush(m_Host);
    return taken;
}

void Endpoint::FreeOutgoing(Outgoing* list)
{
    while (list)
    {
        // Read first, as destroying the packet frees this record.
        Outgoing* next = list->next;
        enet_packet_destroy(list->packet);
        list = next;
    }
}

void Endpoint::Wake()
{
    if (m_WakeDescriptor < 0)
        return;
    const std::uint64_t one = 1;
    // A full counter already wakes the thread.
    [[maybe_unused]] ssize_t written = write(m_WakeDescriptor, &one, sizeof(one));
}

void Endpoint::StopThread()
{
    // Set before the wake so that the thread finds it on waking. It is not cleared again, so a
    // stopped endpoint cannot be restarted.
    m_Stop = true;
    Wake();
    if (m_Thread.IsCurrentThread())
    {
        LogError("Network: a session was closed from its own handler");
        return;
    }
    m_Thread.Join();
    m_Running = false;
}

// Returns once a handler call in progress has finished, by passing through the mutex held around
// it. Called from within the handler it returns at once, as waiting for itself would hang.
void Endpoint::WaitForDispatch()
{
    if (m_DispatchThread.load() == std::this_thread::get_id() || m_Thread.IsCurrentThread())
        return;
    std::lock_guard<std::mutex> wait(m_DispatchMutex);
}

void Endpoint::Iterate(int timeoutMs)
{
    std::vector<pollfd> polls;
    {
        // Held only to gather the descriptors; the wait below runs unlocked so that other threads
        // can send meanwhile.
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<int> descriptors;
        if (m_Host)
            descriptors.push_back(m_Host->socket);
        AddDescriptors(descriptors);
        for (int descriptor : descriptors)
            polls.push_back({descriptor, POLLIN, 0});
    }
    // Must stay last, because the check after poll looks for the wake event at the back of the
    // list.
    if (m_WakeDescriptor >= 0)
        polls.push_back({m_WakeDescriptor, POLLIN, 0});
    // Right after traffic an answer is likely soon: look without sleeping
    // for a while, which saves the wake from poll on a round trip.
    bool ready = false;
    if (!polls.empty() && m_Options.ownThread)
        while (!ready && !m_Stop.load() && SteadyClock::now() - m_LastTraffic < kSpinAfterTraffic)
            ready = poll(polls.data(), polls.size(), 0) > 0;
    if (polls.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    else if (!m_Stop.load() && (ready || poll(polls.data(), polls.size(), timeoutMs) > 0) && m_WakeDescriptor >= 0 &&
             (polls.back().revents & POLLIN))
    {
        // Reading resets the counter; otherwise the next poll would return at once.
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t got = read(m_WakeDescriptor, &count, sizeof(count));
    }
    std::vector<Event> batch;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const std::uint32_t now = enet_time_get();
        // A gap between passes means this side was not listening, for instance because Pump was
        // not called. Restarting the silence clock keeps peers from being blamed for it.
        if (m_LastPass == 0 || ENET_TIME_DIFFERENCE(now, m_LastPass) > kKeepAliveMs)
            m_ListeningSince = now;
        m_LastPass = now;
        const bool sent = SendQueued() > 0;
        // Events queued between passes go ahead of those collected now.
        batch.swap(m_Queued);
        Collect(batch);
        if (sent || !batch.empty())
            m_LastTraffic = SteadyClock::now();
    }
    // Runs after m_Mutex is released, so a handler can call back into the session.
    Dispatch(batch);
}

// Delivers events in order, one handler call at a time. Once the endpoint is stopped, or an
// event's valid check fails, the event is discarded together with its packet and its after step.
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
        // A kept buffer passes to the handler's side and is counted until ReturnKeptBuffer;
        // otherwise the packet ends here.
        if (event.message.type == MessageType::Receive && answer != HandlerAnswer::KeepBuffer)
            DestroyPacket(event.message.buffer);
        else if (event.message.type == MessageType::Receive && event.message.buffer)
            ++s_KeptBuffers;
        if (event.after)
        {
            // Follow-up events go directly behind their cause: if A yields X, the batch A, B
            // becomes A, X, B. The insertion may move the storage, so event must not be used after
            // it.
            std::vector<Event> next = event.after(answer);
            batch.insert(batch.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::make_move_iterator(next.begin()),
                         std::make_move_iterator(next.end()));
        }
    }
}

} // namespace Platform::Net::Detail

namespace Platform::Net
{

// Counts across all sessions, so a value above zero means some handler still holds buffers.
long KeptBufferCount()
{
    return Detail::s_KeptBuffers.load();
}

} // namespace Platform::Net
