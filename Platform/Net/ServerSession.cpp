/*
 * Runs the hosting side of a session on an ENet host and turns transport traffic into Events for
 * the handler. Collect is one service pass: it drains ENet into OnConnect, OnReceive and
 * OnDisconnect, then ends late and silent links and lets the responder answer. A link goes from
 * AwaitingHello to Indicating on a matching hello, and to Joined when the handler's answer reaches
 * Admit through the event's after callback; Gone is final. m_Peers finds a record by transport
 * peer, m_Players by id, and both share the same record. Initialize must precede Host, and nothing
 * can be hosted after Close.
 */
#include "Platform/Net/Session.h"

#include "Gimbrel/Log.h"
#include "Platform/Net/Endpoint.h"
#include "Platform/Net/Responder.h"
#include "Platform/Net/Wire.h"

#include <atomic>
#include <enet/enet.h>
#include <enet/time.h>
#include <memory>
#include <unordered_map>

namespace Platform::Net
{

using namespace Detail;

namespace
{

// What one peer has waiting in the game: counted up as its messages are
// handed over and down as their buffers are freed, on any thread and also
// after the session is gone (each buffer holds a reference).
struct PeerQueue
{
    // Starts at one for the owning PeerRecord. With three buffers still out it stands at four, so
    // the queue outlives the record until the last of them is freed.
    std::atomic<int> references{1};
    std::atomic<std::uint32_t> messages{0};
    std::atomic<std::uint64_t> bytes{0};

    // ENet calls freeCallback when it destroys a packet, so the counts go down wherever that
    // happens. dataLength must not change in between, or bytes would not return to zero.
    void Hold(ENetPacket* packet)
    {
        ++references;
        ++messages;
        bytes += packet->dataLength;
        packet->userData = this;
        packet->freeCallback = &Freed;
    }
    void Release()
    {
        // The atomic decrement shows zero to one caller only, so two threads letting go together
        // cannot both delete.
        if (--references == 0)
            delete this;
    }
    static void Freed(ENetPacket* packet)
    {
        auto* queue = static_cast<PeerQueue*>(packet->userData);
        --queue->messages;
        queue->bytes -= packet->dataLength;
        // Must come last: it may delete the queue.
        queue->Release();
    }
};

// Shared by m_Peers, m_Players and a pending Admit callback. It cannot be copied because its
// destructor gives up one queue reference, and a copy would give up the same one twice.
struct PeerRecord
{
    PeerRecord() = default;
    PeerRecord(const PeerRecord&) = delete;
    PeerRecord& operator=(const PeerRecord&) = delete;
    ~PeerRecord() { queue->Release(); }

    // While hosting, a record in m_Peers in any state but Gone holds one count of m_Reserved, so a
    // change to Gone must go with a decrement.
    enum State
    {
        AwaitingHello,
        Indicating,
        Joined,
        Gone,
    };
    // Nulled by OnDisconnect, because ENet reuses its peer slots and the pointer may soon mean
    // another link.
    ENetPeer* peer = nullptr;
    // Stays kNoPlayer until a matching hello has arrived.
    PlayerId id = kNoPlayer;
    State state = AwaitingHello;
    LinkFigures link; // of the last pass
    std::uint32_t since = 0; // transport time the link began
    std::uint32_t lastPing = 0;
    PeerQueue* queue = new PeerQueue;
    std::uint32_t overSince = 0; // transport time its queue went past the limit, 0 while within
    std::uint32_t dropped = 0;   // unguaranteed messages dropped past the limit
};

// Gives "?" when the address cannot be formatted, so log lines have something to print.
std::string PeerAddressText(const ENetAddress& address)
{
    char text[64] = {};
    if (enet_address_get_host_ip(&address, text, sizeof(text)) != 0)
        return "?";
    return text;
}

} // namespace

struct ServerSession::Impl : Endpoint
{
    using Endpoint::m_Host;
    using Endpoint::m_Mutex;
    using Endpoint::m_Started;

    explicit Impl(const Options& options) : Endpoint(options) {}
    // Closes while the maps and m_Responder still exist. By the time the Endpoint destructor runs
    // they are destroyed, and Collect no longer dispatches to this class.
    ~Impl() override { Close(); }

    Result Host(const AppGuid& guid, const std::string& name, int port, int maxPlayers);
    Result SendTo(PlayerId player, const void* data, std::uint32_t size, SendFlags flags);
    Result DestroyPlayer(PlayerId player);
    void Close();

    void Collect(std::vector<Event>& out) override;
    ENetPeer* LinkPeer(PlayerId player) override;
    void AddDescriptors(std::vector<int>& descriptors) override { m_Responder.AddDescriptor(descriptors); }

    PlayerId NextId();
    void OnConnect(ENetPeer* peer, std::uint32_t data);
    void OnReceive(ENetPeer* peer, int channel, ENetPacket* packet, std::vector<Event>& out);
    void OnDisconnect(ENetPeer* peer, std::uint32_t reason, std::vector<Event>& out);
    // False (the packet dropped) past the peer's queue limit; a peer that
    // stays past it is disconnected.
    bool WithinQueue(PeerRecord& record, int channel, ENetPacket* packet, std::vector<Event>& out);
    // Ends the links that have not said hello in time.
    void EndSilentHellos();
    // Ends a peer's link with a reason; its record is gone for the game.
    void Reject(PeerRecord& record, std::uint32_t reason);
    std::vector<Event> Admit(const std::shared_ptr<PeerRecord>& record, HandlerAnswer answer);
    static Event PlayerEvent(MessageType type, PlayerId id);

    AppGuid m_Guid;
    int m_MaxPlayers = 0;
    PlayerId m_HostId = kNoPlayer;
    PlayerId m_NextId = 0x100;
    int m_Reserved = 0; // links that hold or wait for a player place
    // Also keeps rejected links, as Gone, until their disconnect event, so that late packets still
    // find a record and are discarded.
    std::unordered_map<ENetPeer*, std::shared_ptr<PeerRecord>> m_Peers;
    // Joined players only; a link still waiting for the handler's answer is not here.
    std::unordered_map<PlayerId, std::shared_ptr<PeerRecord>> m_Players;
    Responder m_Responder;
    // Never cleared, which is why Host fails after Close.
    bool m_Closed = false;
};

Event ServerSession::Impl::PlayerEvent(MessageType type, PlayerId id)
{
    Event event;
    event.message.type = type;
    event.message.player = id;
    return event;
}

// Skips the two reserved ids, the host's own and those of joined players, which matters once the
// counter has come round to numbers already given out.
PlayerId ServerSession::Impl::NextId()
{
    for (;;)
    {
        PlayerId id = m_NextId++;
        if (id == kNoPlayer || id == kInvalidPlayer || id == m_HostId || m_Players.count(id))
            continue;
        return id;
    }
}

Result ServerSession::Impl::Host(const AppGuid& guid, const std::string& name, int port, int maxPlayers)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Started || m_Host || m_Closed)
            return Result::Failed;
        int limit = m_Options.playerLimit > 0 ? m_Options.playerLimit : kDefaultPlayerLimit;
        // With a limit of 8, a request for 4 gives 4, while 0, a negative number or 20 gives 8.
        m_MaxPlayers = maxPlayers > 0 && maxPlayers < limit ? maxPlayers : limit;
        // The spare slots let a link beyond the player count connect for long enough to be told
        // ReasonFull.
        if (!CreateHost(m_Options.bindAddress, port, static_cast<std::size_t>(m_MaxPlayers + kSparePeers)))
            return Result::Failed;
        m_Guid = guid;
        m_HostId = NextId();
        // The host's own player takes the first id and is announced in the same step that creates
        // the transport host.
        m_Queued.push_back(PlayerEvent(MessageType::CreatePlayer, m_HostId));
        m_Responder.Open(m_Options, guid, name);
        m_Responder.SetPlayerCount(0, m_MaxPlayers);
    }
    // Called after the lock is released, so a thread woken by it does not run straight into
    // m_Mutex.
    Wake();
    return Result::Ok;
}

void ServerSession::Impl::OnConnect(ENetPeer* peer, std::uint32_t data)
{
    auto record = std::make_shared<PeerRecord>();
    record->peer = peer;
    record->since = TransportTime();
    // Filed before the checks, so that a refused link is also found when its disconnect is
    // reported.
    m_Peers[peer] = record;
    ConfigurePeer(peer);
    if (!Wire::ConnectDataMatches(data, m_Options.protocolVersion))
    {
        LogInfo("Network: refused %s: another protocol", PeerAddressText(peer->address).c_str());
        // Set directly and not through Reject, which would give back a place this link has not
        // taken yet.
        record->state = PeerRecord::Gone;
        enet_peer_disconnect(peer, Wire::ReasonProtocol);
        return;
    }
    // Counts places, not joined players: with room for two, one player joined and one waiting for
    // the handler's answer, a third link is refused.
    if (m_Reserved >= m_MaxPlayers)
    {
        LogInfo("Network: refused %s: the session is full", PeerAddressText(peer->address).c_str());
        record->state = PeerRecord::Gone;
        enet_peer_disconnect(peer, Wire::ReasonFull);
        return;
    }
    ++m_Reserved;
}

// Does nothing on a second call. It raises no event, so a caller ending a joined player must
// announce DestroyPlayer itself, and the record stays in m_Peers until the disconnect is reported.
void ServerSession::Impl::Reject(PeerRecord& record, std::uint32_t reason)
{
    if (record.state == PeerRecord::Gone)
        return;
    --m_Reserved;
    // DestroyPlayer passes a record it found through this very map entry; the share held by
    // m_Peers keeps the reference valid after the erase.
    if (record.state == PeerRecord::Joined)
        m_Players.erase(record.id);
    record.state = PeerRecord::Gone;
    if (record.peer)
    {
        enet_peer_disconnect(record.peer, reason);
        // Sends the goodbye now instead of leaving it for the next service call.
        enet_host_flush(m_Host);
    }
}

// Takes over the packet: each path destroys it or hands it to the game as an event's buffer.
void ServerSession::Impl::OnReceive(ENetPeer* peer, int channel, ENetPacket* packet, std::vector<Event>& out)
{
    auto found = m_Peers.find(peer);
    std::shared_ptr<PeerRecord> record = found == m_Peers.end() ? nullptr : found->second;
    // Data sent before the handler has answered is discarded, not kept for after the join.
    if (!record || record->state == PeerRecord::Gone || record->state == PeerRecord::Indicating)
    {
        enet_packet_destroy(packet);
        return;
    }
    if (record->state == PeerRecord::AwaitingHello)
    {
        std::optional<AppGuid> guid;
        // A first packet on another channel leaves guid empty and so ends the link as malformed.
        if (channel == kChannelControl)
            guid = Wire::DecodeHello(packet->data, packet->dataLength);
        enet_packet_destroy(packet);
        if (!guid)
        {
            LogWarning("Network: malformed hello from %s, link ended", PeerAddressText(peer->address).c_str());
            Reject(*record, Wire::ReasonMalformed);
            return;
        }
        if (!(*guid == m_Guid))
        {
            LogInfo("Network: refused %s: another application", PeerAddressText(peer->address).c_str());
            Reject(*record, Wire::ReasonApplication);
            return;
        }
        record->state = PeerRecord::Indicating;
        record->id = NextId();
        Event event = PlayerEvent(MessageType::IndicateConnect, record->id);
        event.message.from = {PeerAddressText(peer->address), peer->address.port};
        // The callback shares ownership of the record, so it can still look at the state if the
        // link ends while the handler is deciding.
        event.after = [this, record](HandlerAnswer answer) { return Admit(record, answer); };
        out.push_back(std::move(event));
        return;
    }
    if (channel != kChannelControl && channel != kChannelUnguaranteed)
    {
        enet_packet_destroy(packet);
        return;
    }
    // An oversized message costs only itself: the link stays, and neither the queue nor the
    // received traffic counts it.
    if (packet->dataLength > kMaxMessage)
    {
        LogWarning("Network: dropped a message of %zu bytes from player %u", packet->dataLength, record->id);
        enet_packet_destroy(packet);
        return;
    }
    // On false the packet is already destroyed and must not be touched again.
    if (!WithinQueue(*record, channel, packet, out))
        return;
    record->queue->Hold(packet);
    CountReceived(packet->dataLength);
    Event event = PlayerEvent(MessageType::Receive, record->id);
    // The data points into the packet without a copy and the handle is the packet itself, so the
    // bytes last until the buffer is freed.
    event.message.data = packet->data;
    event.message.size = static_cast<std::uint32_t>(packet->dataLength);
    event.message.buffer = reinterpret_cast<BufferHandle>(packet);
    out.push_back(std::move(event));
}

// With a limit of 100 messages, one that finds 99 waiting passes, one that finds 100 starts the
// clock, and one that finds 400 ends the link at once. The clock is looked at only when a message
// arrives, and one that finds room again resets it.
bool ServerSession::Impl::WithinQueue(PeerRecord& record, int channel, ENetPacket* packet, std::vector<Event>& out)
{
    const PeerQueue& queue = *record.queue;
    // Read once, because other threads may free buffers meanwhile; the decision and the log then
    // use the same figures.
    const std::uint32_t messages = queue.messages.load();
    const std::uint64_t bytes = queue.bytes.load() + packet->dataLength;
    const std::uint32_t messageLimit = m_Options.peerQueueMessages;
    const std::uint64_t byteLimit = m_Options.peerQueueBytes;
    // The message count leaves this packet out and the byte sum includes it, hence "less than" for
    // one and "at most" for the other.
    if (messages < messageLimit && bytes <= byteLimit)
    {
        record.overSince = 0;
        return true;
    }
    const std::uint32_t now = TransportTime();
    // Zero means "within the limit", so a clock that reads 0 is stored as 1.
    if (record.overSince == 0)
        record.overSince = now ? now : 1;
    // Widened to 64 bits, since four times a limit of 1073741824 would wrap to 0 in 32 bits and
    // make every peer look far over.
    const bool farOver = messages >= 4 * std::uint64_t(messageLimit) || bytes > 4 * byteLimit;
    if (farOver || ENET_TIME_DIFFERENCE(now, record.overSince) >= m_Options.overQueueMs)
    {
        LogWarning("Network: player %u sends more than the game takes (%u messages, %llu bytes waiting, "
                   "%u dropped), link ended",
                   record.id, messages, static_cast<unsigned long long>(bytes - packet->dataLength),
                   record.dropped);
        enet_packet_destroy(packet);
        const PlayerId id = record.id;
        Reject(record, Wire::ReasonFlooding);
        // Announced here because OnDisconnect stays quiet about a record that is already Gone.
        out.push_back(PlayerEvent(MessageType::DestroyPlayer, id));
        m_Responder.SetPlayerCount(static_cast<int>(m_Players.size()), m_MaxPlayers);
        return false;
    }
    // Guaranteed messages cannot be dropped without breaking their order.
    if (channel == kChannelControl)
        return true;
    // Only the first drop of a link is logged; the running total appears if the link is ended for
    // its queue.
    if (record.dropped++ == 0)
        LogWarning("Network: player %u has %u messages waiting; its unguaranteed data is dropped", record.id,
                   messages);
    enet_packet_destroy(packet);
    return false;
}

void ServerSession::Impl::EndSilentHellos()
{
    const std::uint32_t now = TransportTime();
    // Collected first, since erasing from m_Peers inside the loop would invalidate its iterator.
    std::vector<ENetPeer*> late;
    for (auto& [peer, record] : m_Peers)
        if (record->state == PeerRecord::AwaitingHello &&
            ENET_TIME_DIFFERENCE(now, record->since) >= m_Options.helloTimeoutMs)
            late.push_back(peer);
    for (ENetPeer* peer : late)
    {
        LogInfo("Network: %s sent no hello within %u ms, link ended", PeerAddressText(peer->address).c_str(),
                m_Options.helloTimeoutMs);
        // At once: a peer that ignores the goodbye holds no transport slot.
        --m_Reserved;
        // enet_peer_disconnect_now raises no disconnect event, so the bookkeeping of OnDisconnect
        // is done here. The game was never told of this link and gets no event.
        m_Peers.erase(peer);
        enet_peer_disconnect_now(peer, Wire::ReasonNoHello);
    }
}

// Runs once the handler has answered IndicateConnect and returns the events to raise next. It
// takes the lock itself, because the handler runs without it.
std::vector<Event> ServerSession::Impl::Admit(const std::shared_ptr<PeerRecord>& record, HandlerAnswer answer)
{
    std::vector<Event> next;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The link may have ended while the handler was deciding. The game then gets neither
    // CreatePlayer nor DestroyPlayer for this id.
    if (record->state != PeerRecord::Indicating || !record->peer)
        return next;
    if (answer == HandlerAnswer::Refuse)
    {
        LogInfo("Network: player %u refused", record->id);
        Reject(*record, Wire::ReasonRefused);
        return next;
    }
    std::vector<std::uint8_t> welcome = Wire::EncodeWelcome(record->id);
    // Goes out before the player enters m_Players. SendTo cannot find the player until then, so on
    // the ordered control channel the welcome precedes any guaranteed game message.
    if (!SendPacket(record->peer, kChannelControl, welcome.data(), welcome.size(), true))
    {
        Reject(*record, Wire::ReasonNone);
        return next;
    }
    record->state = PeerRecord::Joined;
    m_Players[record->id] = record;
    m_Responder.SetPlayerCount(static_cast<int>(m_Players.size()), m_MaxPlayers);
    next.push_back(PlayerEvent(MessageType::CreatePlayer, record->id));
    return next;
}

// Called for ENet's disconnect events, and by Collect for links it resets itself.
void ServerSession::Impl::OnDisconnect(ENetPeer* peer, std::uint32_t reason, std::vector<Event>& out)
{
    auto found = m_Peers.find(peer);
    if (found == m_Peers.end())
        return;
    // Holds the record past the erase, which may drop the last other reference.
    std::shared_ptr<PeerRecord> record = found->second;
    m_Peers.erase(found);
    if (record->state == PeerRecord::Joined && reason == Wire::ReasonNone)
        LogInfo("Network: the link to player %u timed out: %s", record->id, DescribeLink(record->link).c_str());
    if (record->state == PeerRecord::Joined)
        out.push_back(PlayerEvent(MessageType::DestroyPlayer, record->id));
    // A record that is already Gone has given its place back, so a second decrement would let in
    // one player too many.
    if (record->state != PeerRecord::Gone)
    {
        --m_Reserved;
        m_Players.erase(record->id);
    }
    // Tells an Admit still to come that there is nothing left to admit.
    record->state = PeerRecord::Gone;
    record->peer = nullptr;
    m_Responder.SetPlayerCount(static_cast<int>(m_Players.size()), m_MaxPlayers);
}

void ServerSession::Impl::Collect(std::vector<Event>& out)
{
    if (!m_Host)
        return;
    ENetEvent event;
    while (Service(event) > 0)
    {
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            OnConnect(event.peer, event.data);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            OnReceive(event.peer, event.channelID, event.packet, out);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            OnDisconnect(event.peer, event.data, out);
            break;
        default:
            break;
        }
    }
    // Comes after the drain, so a hello that arrived in this pass still counts.
    EndSilentHellos();
    // ENet has reset the peer by the time it reports a disconnect, so the timeout log relies on
    // figures saved in earlier passes.
    for (auto& [id, record] : m_Players)
        if (record->peer)
            KeepLinkFigures(record->peer, record->link);
    std::vector<ENetPeer*> silent;
    for (auto& [peer, record] : m_Peers)
        if (IsSilent(peer, record->since))
            silent.push_back(peer);
    for (ENetPeer* peer : silent)
    {
        // Read before the reset, which clears them.
        m_Peers[peer]->link = ReadLinkFigures(peer);
        // A reset sends nothing and raises no event, so OnDisconnect is called by hand.
        enet_peer_reset(peer);
        OnDisconnect(peer, Wire::ReasonNone, out);
    }
    for (auto& [peer, record] : m_Peers)
        KeepAlive(peer, record->lastPing);
    m_Responder.Answer(m_Host->address.port, out);
}

Result ServerSession::Impl::SendTo(PlayerId player, const void* data, std::uint32_t size, SendFlags flags)
{
    if (!data || size == 0 || size > m_Options.maxSendSize)
        return Result::Failed;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ENetPeer* peer = LinkPeer(player);
        if (!peer)
            return Result::ConnectionLost;
        if (flags.guaranteed)
        {
            // Handed to the transport under the lock, while the peer just looked up cannot be
            // removed by another call.
            if (!SendPacket(peer, kChannelControl, data, size, true))
                return Result::ConnectionLost;
            CountSent(size);
            return Result::Ok;
        }
    }
    // Sent by the next pass with the others queued meanwhile; lost, as
    // unguaranteed data may be, if the player leaves first.
    return QueueUnguaranteed(player, data, size) ? Result::Ok : Result::Failed;
}

// Takes no lock: SendTo calls it with m_Mutex held, and locking that again would deadlock.
ENetPeer* ServerSession::Impl::LinkPeer(PlayerId player)
{
    auto found = m_Players.find(player);
    return found == m_Players.end() ? nullptr : found->second->peer;
}

// A second call for the same player gives ConnectionLost, as Reject has already taken the entry
// out.
Result ServerSession::Impl::DestroyPlayer(PlayerId player)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = m_Players.find(player);
    if (found == m_Players.end())
        return Result::ConnectionLost;
    Reject(*found->second, Wire::ReasonRemoved);
    // Queued by hand, since the later disconnect finds the record Gone and raises nothing.
    m_Queued.push_back(PlayerEvent(MessageType::DestroyPlayer, player));
    m_Responder.SetPlayerCount(static_cast<int>(m_Players.size()), m_MaxPlayers);
    Wake();
    return Result::Ok;
}

// May be called again, and the destructor does so; without a host it stops after closing the
// responder.
void ServerSession::Impl::Close()
{
    // Must come before the lock: the thread may be about to take m_Mutex in Admit, and joining it
    // with the mutex held would never end.
    StopThread();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Closed = true;
    m_Responder.Close();
    if (!m_Host)
        return;
    // Queued data goes first, because enet_peer_disconnect_later lets outgoing packets leave
    // before the goodbye.
    SendQueued();
    for (auto& [peer, record] : m_Peers)
        enet_peer_disconnect_later(peer, Wire::ReasonClosing);
    ServiceGoodbyes([this] { return m_Peers.empty(); }, [this](ENetPeer* peer) { m_Peers.erase(peer); });
    // Peers still listed did not finish the goodbye; they are told once more without waiting for
    // an answer.
    for (auto& [peer, record] : m_Peers)
        enet_peer_disconnect_now(peer, Wire::ReasonClosing);
    // Buffers the game still holds stay valid, as each keeps its own reference to its PeerQueue.
    m_Peers.clear();
    m_Players.clear();
    DestroyHostLocked();
}

// ---- public face ----

ServerSession::ServerSession(std::unique_ptr<Impl> impl) : m_Impl(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
ServerSession::~ServerSession() = default;

std::unique_ptr<ServerSession> ServerSession::Create(const Options& options)
{
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<ServerSession>(new ServerSession(std::make_unique<Impl>(options)));
}

bool ServerSession::Initialize(Handler handler)
{
    return m_Impl->Initialize(std::move(handler));
}

Result ServerSession::Host(const AppGuid& guid, const std::string& sessionName, int port, int maxPlayers)
{
    return m_Impl->Host(guid, sessionName, port, maxPlayers);
}

int ServerSession::SessionPort() const
{
    std::lock_guard<std::mutex> lock(m_Impl->m_Mutex);
    return m_Impl->m_Host ? m_Impl->m_Host->address.port : -1;
}

int ServerSession::DiscoveryPort() const
{
    std::lock_guard<std::mutex> lock(m_Impl->m_Mutex);
    return m_Impl->m_Responder.Port();
}

PlayerId ServerSession::HostPlayerId() const
{
    std::lock_guard<std::mutex> lock(m_Impl->m_Mutex);
    return m_Impl->m_HostId;
}

// Leaves out the host's own player and links not yet admitted, although those already take up
// places.
int ServerSession::PlayerCount() const
{
    std::lock_guard<std::mutex> lock(m_Impl->m_Mutex);
    return static_cast<int>(m_Impl->m_Players.size());
}

Result ServerSession::SendTo(PlayerId player, const void* data, std::uint32_t size, SendFlags flags)
{
    return m_Impl->SendTo(player, data, size, flags);
}

// Needs no session object: the handle is the packet, and its free callback updates the peer's
// counts.
void ServerSession::ReturnBuffer(BufferHandle buffer)
{
    Endpoint::ReturnKeptBuffer(buffer);
}

Result ServerSession::DestroyPlayer(PlayerId player)
{
    return m_Impl->DestroyPlayer(player);
}

void ServerSession::Close()
{
    m_Impl->Close();
}

void ServerSession::Pump(int timeoutMs)
{
    m_Impl->Pump(timeoutMs);
}

void ServerSession::SetDropShare(double share)
{
    m_Impl->SetDropShare(share);
}

Traffic ServerSession::GetTraffic() const
{
    return m_Impl->GetTraffic();
}

} // namespace Platform::Net
