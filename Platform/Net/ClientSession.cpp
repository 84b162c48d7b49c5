/*
 * Runs the client end of a link to a host over ENet, with a separate host search beside it. Public
 * calls pass to Impl, which changes state under the endpoint's mutex, while the endpoint's pass
 * calls Collect to service ENet, move the connection forward and gather events for the handler.
 * Connect starts an attempt; the transport link, an optional hello and the host's welcome must
 * follow in that order before data flows. Initialize has to come before the handler can receive
 * anything, and Close is final for the session.
 */
#include "Platform/Net/Session.h"

#include "Gimbrel/Log.h"
#include "Platform/Net/Endpoint.h"
#include "Platform/Net/Search.h"
#include "Platform/Net/Wire.h"

#include <atomic>
#include <chrono>
#include <enet/enet.h>

namespace Platform::Net
{

using namespace Detail;

// Holds the connection state and supplies the hooks that Endpoint's pass calls: AddDescriptors
// before it waits, LinkPeer while queued messages go out, and Collect to turn transport events
// into messages. These hooks run with the mutex held, so they must not lock it again.
struct ClientSession::Impl : Endpoint
{
    // A successful attempt moves from Idle through Connecting and AwaitingWelcome to Connected.
    // Ended is reached from failure, cancellation, disconnection or Close, and nothing leads back
    // to Idle, so one object carries at most one started attempt.
    enum State
    {
        Idle,
        Connecting,     // waiting for the link
        AwaitingWelcome,
        Connected,
        Ended,
    };

    using Endpoint::m_Host;
    using Endpoint::m_Mutex;
    using Endpoint::m_Started;
    using Endpoint::Wake;

    explicit Impl(const Options& options) : Endpoint(options), m_Search(m_Options) {}
    // Close has to run here, while this class is still whole: the I/O thread calls its overrides
    // and uses m_Search, which are gone by the time the base destructor stops the thread.
    ~Impl() override { Close(); }

    Result Connect(const AppGuid& guid, const Address& host);
    Result Send(const void* data, std::uint32_t size, SendFlags flags);
    void CancelAll();
    void Close();

    void Collect(std::vector<Event>& out) override;
    // The player is ignored because a client has a single link. Before the welcome and after the
    // end it gives null, which makes the callers drop or refuse the message.
    ENetPeer* LinkPeer(PlayerId) override { return m_State == Connected ? m_Peer : nullptr; }
    void AddDescriptors(std::vector<int>& descriptors) override { m_Search.AddDescriptor(descriptors); }

    void OnReceive(ENetPacket* packet, int channel, std::vector<Event>& out);
    void OnDisconnect(std::uint32_t reason, std::vector<Event>& out);
    // Ends the link at once; the connection attempt ends with result.
    void EndLink(Result result, std::vector<Event>& out);
    static Event MakeEvent(MessageType type, Result result);
    // Under the mutex.
    void SetState(State state)
    {
        // State changes go through here so that m_Connected keeps in step; Send relies on that
        // copy when it skips the mutex.
        m_State = state;
        m_Connected = state == Connected;
    }

    State m_State = Idle;
    std::atomic<bool> m_Connected{false}; // m_State == Connected, read without the mutex
    ENetPeer* m_Peer = nullptr;
    AppGuid m_Guid;
    PlayerId m_PlayerId = kNoPlayer;
    bool m_CancelConnect = false;
    bool m_Closed = false;
    LinkFigures m_LinkFigures; // of the last pass
    // Serves as the starting point for the silence check while the host has not answered yet.
    std::uint32_t m_LinkStart = 0; // transport time of Connect
    std::uint32_t m_LastPing = 0;
    Search m_Search;
};

Event ClientSession::Impl::MakeEvent(MessageType type, Result result)
{
    Event event;
    event.message.type = type;
    event.message.result = result;
    return event;
}

// Starts an attempt and returns without waiting; Ok means only that the request went out, and the
// outcome arrives later as ConnectComplete. A failure here leaves the state Idle, so the caller
// may try again, and a host socket already created is used for the next try.
Result ClientSession::Impl::Connect(const AppGuid& guid, const Address& host)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Started || m_Closed || m_State != Idle || host.hostname.empty() || host.port < 0 || host.port > 0xFFFF)
        return Result::Failed;
    ENetAddress remote;
    if (enet_address_set_host(&remote, host.hostname.c_str()) != 0)
    {
        LogWarning("Network: unknown host '%s'", host.hostname.c_str());
        return Result::Failed;
    }
    remote.port = static_cast<enet_uint16>(host.port);
    if (!m_Host && !CreateHost(m_Options.bindAddress, m_Options.port, 1))
        return Result::Failed;
    m_Peer = enet_host_connect(m_Host, &remote, kChannelCount, Wire::ConnectData(m_Options.protocolVersion));
    if (!m_Peer)
        return Result::Failed;
    // The time-outs and the start time are set before the state becomes Connecting, since the next
    // pass already judges the peer by them.
    ConfigurePeer(m_Peer);
    m_LinkStart = TransportTime();
    enet_host_flush(m_Host);
    m_Guid = guid;
    SetState(Connecting);
    return Result::Ok;
}

// Reports the end according to how far the link got: an attempt in progress yields
// ConnectComplete, an established link TerminateSession, and Idle or Ended nothing. ENet raises no
// event for disconnect_now, so this is where the message comes from, and clearing m_Peer keeps
// later events from matching.
void ClientSession::Impl::EndLink(Result result, std::vector<Event>& out)
{
    if (m_Peer)
    {
        enet_peer_disconnect_now(m_Peer, Wire::ReasonClosing);
        m_Peer = nullptr;
    }
    if (m_State == Connecting || m_State == AwaitingWelcome)
        out.push_back(MakeEvent(MessageType::ConnectComplete, result));
    else if (m_State == Connected)
        out.push_back(MakeEvent(MessageType::TerminateSession, result));
    SetState(Ended);
}

// Takes ownership of the packet: each path either destroys it or hands it on in a Receive event.
// The first control message is taken as the welcome, which supplies the player id; later ones are
// application data.
void ClientSession::Impl::OnReceive(ENetPacket* packet, int channel, std::vector<Event>& out)
{
    if (m_State == AwaitingWelcome)
    {
        // The host's unguaranteed data may overtake a welcome that was lost
        // and sent again: it is dropped, as unguaranteed data may be.
        if (channel != kChannelControl)
        {
            enet_packet_destroy(packet);
            return;
        }
        std::optional<PlayerId> id = Wire::DecodeWelcome(packet->data, packet->dataLength);
        enet_packet_destroy(packet);
        if (!id)
        {
            LogWarning("Network: malformed welcome from the host, link ended");
            EndLink(Result::Failed, out);
            return;
        }
        m_PlayerId = *id;
        SetState(Connected);
        Event event = MakeEvent(MessageType::ConnectComplete, Result::Ok);
        event.message.player = m_PlayerId;
        out.push_back(std::move(event));
        return;
    }
    if (m_State != Connected || (channel != kChannelControl && channel != kChannelUnguaranteed))
    {
        enet_packet_destroy(packet);
        return;
    }
    if (packet->dataLength > kMaxMessage)
    {
        LogWarning("Network: dropped a message of %zu bytes from the host", packet->dataLength);
        enet_packet_destroy(packet);
        return;
    }
    CountReceived(packet->dataLength);
    Event event = MakeEvent(MessageType::Receive, Result::Ok);
    event.message.player = m_PlayerId;
    // The message points into the packet rather than at a copy, so the packet travels along as the
    // buffer and is released after the handler has run, or when a kept buffer is given back.
    event.message.data = packet->data;
    event.message.size = static_cast<std::uint32_t>(packet->dataLength);
    event.message.buffer = reinterpret_cast<BufferHandle>(packet);
    out.push_back(std::move(event));
}

// Translates the reason by state. With ReasonNone, for example, an attempt ends in Timeout and a
// connected link in ConnectionLost; with any other reason a connected link ends in Ok. A rejection
// during the attempt gives HostRejected, even if it arrives while still Connecting.
void ClientSession::Impl::OnDisconnect(std::uint32_t reason, std::vector<Event>& out)
{
    m_Peer = nullptr; // ENet has reset it
    Result result = Result::Failed;
    if (m_State == Connecting)
        result = Result::Timeout;
    else if (m_State == AwaitingWelcome)
        result = Wire::IsRejection(reason) ? Result::HostRejected : reason == Wire::ReasonNone ? Result::Timeout
                                                                                             : Result::Failed;
    else if (m_State == Connected)
        result = reason == Wire::ReasonNone ? Result::ConnectionLost : Result::Ok;
    if (m_State == Connected && reason == Wire::ReasonNone)
        LogWarning("Network: the link to the host timed out: %s", DescribeLink(m_LinkFigures).c_str());
    if (m_State == Connecting && Wire::IsRejection(reason))
        result = Result::HostRejected;
    if (result == Result::HostRejected)
        LogInfo("Network: the host rejected the connection (reason %u)", reason);
    EndLink(result, out);
}

// Does the session's part of one pass, under the mutex. Cancellation comes first, so that a
// welcome arriving in the same pass cannot complete an attempt the caller has already given up.
void ClientSession::Impl::Collect(std::vector<Event>& out)
{
    if (m_CancelConnect)
    {
        m_CancelConnect = false;
        if (m_State == Connecting || m_State == AwaitingWelcome)
            EndLink(Result::Cancelled, out);
    }
    if (m_Host)
    {
        ENetEvent event;
        // Drains all waiting events. Each is compared with m_Peer, because an earlier event in
        // this loop may have ended the link; a packet that no longer belongs to it must still be
        // destroyed.
        while (Service(event) > 0)
        {
            switch (event.type)
            {
            case ENET_EVENT_TYPE_CONNECT:
                if (event.peer == m_Peer && m_State == Connecting)
                {
                    std::vector<std::uint8_t> hello = Wire::EncodeHello(m_Guid);
                    // Without a hello the client goes straight to waiting for the welcome.
                    if (!m_Options.sendHello)
                        SetState(AwaitingWelcome);
                    else if (SendPacket(m_Peer, kChannelControl, hello.data(), hello.size(), true))
                        SetState(AwaitingWelcome);
                    else
                        EndLink(Result::Failed, out);
                }
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                if (event.peer == m_Peer)
                    OnReceive(event.packet, event.channelID, out);
                else
                    enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (event.peer == m_Peer)
                    OnDisconnect(event.data, out);
                break;
            default:
                break;
            }
        }
        if (m_Peer && m_State == Connected)
            KeepLinkFigures(m_Peer, m_LinkFigures);
        if (m_Peer && m_State != Ended && IsSilent(m_Peer, m_LinkStart))
        {
            // The figures are read before the reset wipes them, for the log line in OnDisconnect.
            // A reset raises no ENet event, so OnDisconnect is called directly, with the reason
            // that stands for a time-out.
            m_LinkFigures = ReadLinkFigures(m_Peer);
            enet_peer_reset(m_Peer);
            OnDisconnect(Wire::ReasonNone, out);
        }
        else if (m_Peer)
            KeepAlive(m_Peer, m_LastPing);
    }
    m_Search.Run(std::chrono::steady_clock::now(), out);
}

// Unguaranteed messages avoid the mutex and wait in a lock-free queue for the next pass, while
// guaranteed ones are sent at once under the mutex. A guaranteed message can therefore leave
// before an unguaranteed one handed over earlier. Empty messages and those above maxSendSize fail
// up front.
Result ClientSession::Impl::Send(const void* data, std::uint32_t size, SendFlags flags)
{
    if (!data || size == 0 || size > m_Options.maxSendSize)
        return Result::Failed;
    if (!flags.guaranteed)
    {
        // Sent by the next pass; lost, as unguaranteed data may be, if the
        // link ends first.
        if (!m_Connected.load())
            return Result::ConnectionLost;
        return QueueUnguaranteed(kNoPlayer, data, size) ? Result::Ok : Result::Failed;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    ENetPeer* peer = LinkPeer(kNoPlayer);
    if (!peer || !SendPacket(peer, kChannelControl, data, size, true))
        return Result::ConnectionLost;
    CountSent(size);
    return Result::Ok;
}

void ClientSession::Impl::CancelAll()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Search.Cancel();
        // Only a flag is set, as the Cancelled result has to reach the handler through Collect
        // like other events.
        m_CancelConnect = m_State == Connecting || m_State == AwaitingWelcome;
    }
    Wake();
    // Waits with the mutex released: Dispatch takes the dispatch mutex first and then this one,
    // and a running handler may need it too, so holding it here could deadlock.
    WaitForDispatch();
}

// Stops the passes, then says goodbye on the caller's thread. No event is delivered for this
// ending. A second call finds no host and returns early.
void ClientSession::Impl::Close()
{
    StopThread();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Closed = true;
    m_Search.Close();
    if (!m_Host)
        return;
    // Must come before the state changes to Ended, because LinkPeer gives out the peer only while
    // Connected and the queued messages would be dropped.
    SendQueued();
    if (m_Peer && m_State != Connecting)
    {
        // Lets ENet deliver what is already queued before it disconnects, for as long as
        // ServiceGoodbyes allows. A peer still left after that is cut off below.
        enet_peer_disconnect_later(m_Peer, Wire::ReasonClosing);
        ServiceGoodbyes([this] { return m_Peer == nullptr; }, [this](ENetPeer* peer) {
            if (peer == m_Peer)
                m_Peer = nullptr;
        });
    }
    if (m_Peer)
        enet_peer_disconnect_now(m_Peer, Wire::ReasonClosing);
    m_Peer = nullptr;
    SetState(Ended);
    DestroyHostLocked();
}

// ---- public face ----

ClientSession::ClientSession(std::unique_ptr<Impl> impl) : m_Impl(std::move(impl)) {}
ClientSession::~ClientSession() = default;

std::unique_ptr<ClientSession> ClientSession::Create(const Options& options)
{
    return std::unique_ptr<ClientSession>(new ClientSession(std::make_unique<Impl>(options)));
}

bool ClientSession::Initialize(Handler handler)
{
    return m_Impl->Initialize(std::move(handler));
}

Result ClientSession::Connect(const AppGuid& guid, const Address& host)
{
    return m_Impl->Connect(guid, host);
}

// Gives kNoPlayer until the welcome has arrived; the id stays readable after the link has ended.
PlayerId ClientSession::GetPlayerId() const
{
    std::lock_guard<std::mutex> lock(m_Impl->m_Mutex);
    return m_Impl->m_PlayerId;
}

Result ClientSession::Send(const void* data, std::uint32_t size, SendFlags flags)
{
    return m_Impl->Send(data, size, flags);
}

// For buffers the handler held on to by answering KeepBuffer; others have already been destroyed
// after the handler returned.
void ClientSession::ReturnBuffer(BufferHandle buffer)
{
    Endpoint::ReturnKeptBuffer(buffer);
}

bool ClientSession::SupportsBroadcast() const
{
    return !m_Impl->m_Search.Targets().empty();
}

// Independent of the connection state, so a search may run before, during or after an attempt. The
// wake makes the I/O thread start a new pass, which gathers the descriptors afresh and runs the
// search.
Result ClientSession::EnumHosts(const AppGuid& guid, int count)
{
    std::lock_guard<std::mutex> lock(m_Impl->m_Mutex);
    if (!m_Impl->m_Started || m_Impl->m_Closed)
        return Result::Failed;
    const Result result = m_Impl->m_Search.Start(guid, count, std::chrono::steady_clock::now());
    m_Impl->Wake();
    return result;
}

void ClientSession::CancelAll()
{
    m_Impl->CancelAll();
}

void ClientSession::Close()
{
    m_Impl->Close();
}

void ClientSession::Pump(int timeoutMs)
{
    m_Impl->Pump(timeoutMs);
}

void ClientSession::SetDropShare(double share)
{
    m_Impl->SetDropShare(share);
}

Traffic ClientSession::GetTraffic() const
{
    return m_Impl->GetTraffic();
}

} // namespace Platform::Net
