/*
 * Runs the client's end of a connection, either over a Platform::Net session or by direct calls to
 * a server in the same process. A search or connect call only starts the operation; HandleMessage
 * later receives the outcome and moves m_State on. Incoming data from both routes ends up in the
 * manager's packet buffers under kServerSlot. m_Lock guards the state, host list, id tables and
 * copy pile. The handler takes that lock too, so a session must be cancelled and closed without
 * holding it.
 */
#include "Network/ClientNetworkInterface.h"

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Network/NetworkConVars.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacketBuffers.h"
#include "Network/NetworkSettings.h"
#include "Network/ServerNetworkInterface.h"
#include "Platform/Net/Session.h"

GIMBREL_REGISTER_CLASS(AClientNetworkInterface, ANetworkInterface)

namespace
{
constexpr int kNetworkMemoryGroup = 15;
}

AClientNetworkInterface::AClientNetworkInterface(ANetworkManager& manager)
    : m_Manager(manager), m_Copies(Gimbrel::GetAllocator(kNetworkMemoryGroup), kCopyPileBytes)
{
}

AClientNetworkInterface::~AClientNetworkInterface()
{
    Close();
}

namespace
{
std::unique_ptr<Platform::Net::ClientSession> MakeSession(const Platform::Net::Handler& handler)
{
    // Null stands for both a failed creation and a failed start, so callers never hold a session
    // that was not initialised.
    std::unique_ptr<Platform::Net::ClientSession> session =
        Platform::Net::ClientSession::Create(GetNetworkSettings().MakeOptions());
    if (!session || !session->Initialize(handler))
        return nullptr;
    return session;
}
} // namespace

bool AClientNetworkInterface::Init()
{
    {
        // A second session is refused, and so is a session next to a local server link.
        Platform::ScopedLock lock(m_Lock);
        if (m_pSession || m_pLinkedServer)
            return false;
    }
    // The handler keeps a pointer to this object, so Close has to end the handler calls before the
    // object goes away.
    std::unique_ptr<Platform::Net::ClientSession> session =
        MakeSession([this](const Platform::Net::Message& message) { return HandleMessage(message); });
    if (!session)
        return false;
    Platform::ScopedLock lock(m_Lock);
    m_pSession = std::move(session);
    return true;
}

bool AClientNetworkInterface::EnumHosts()
{
    Platform::ScopedLock lock(m_Lock);
    if (!m_pSession || !m_pSession->SupportsBroadcast())
    {
        LogWarning("Broadcast not supported, cannot enum hosts\n");
        return false;
    }
    // Kept so that a search that cannot start puts the state back as it was.
    const int before = m_State;
    m_State = STATE_ENUMERATING;
    m_DroppedResponses = 0;
    // The completion waits for the client lock, so it sees state 1.
    m_bOperationPending =
        m_pSession->EnumHosts(GetNetworkSettings().ApplicationGuid, kHostSearchCount) == Platform::Net::Result::Ok;
    if (!m_bOperationPending)
        m_State = before; // no completion follows a search that did not start
    return m_bOperationPending;
}

bool AClientNetworkInterface::ConnectToHost(int index)
{
    ADirectPlayAddress address;
    {
        Platform::ScopedLock lock(m_Lock);
        if (m_State != STATE_ENUMERATED || index < 0 || index >= static_cast<int>(m_Hosts.size()))
            return false;
        // The address is copied out before the list is emptied, since the index means nothing
        // afterwards. A failed attempt therefore needs a new search before another host can be
        // picked.
        address.CopyFrom(m_Hosts[static_cast<std::size_t>(index)].Address);
        m_Hosts.clear();
    }
    return ConnectFresh(address);
}

bool AClientNetworkInterface::Connect(const ADirectPlayAddress& address)
{
    return ConnectFresh(address);
}

bool AClientNetworkInterface::ConnectFresh(const ADirectPlayAddress& address)
{
    if (address.IsEmpty())
        return false;
    // Must come before the lock is taken: renewing waits for a running handler call, and that call
    // may itself be waiting for the lock.
    const bool renewed = RenewUsedSession();
    Platform::ScopedLock lock(m_Lock);
    if (!renewed)
    {
        LogWarning("Failed to connect\n");
        m_State = STATE_IDLE;
        return false;
    }
    return ConnectLocked(address);
}

// Replaces a session that has already been used for a connection attempt. True means the caller
// may go on, which includes the case where there was nothing to renew; false means only that no
// new session could be made.
bool AClientNetworkInterface::RenewUsedSession()
{
    Platform::Net::ClientSession* used = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        // A search or a link still running is left alone.
        if (!m_pSession || !m_bConnectTried || (m_State != STATE_IDLE && m_State != STATE_ENUMERATED))
            return true;
        used = m_pSession.get();
    }
    // Both calls wait for a running handler call, which takes the lock.
    used->CancelAll();
    used->Close();
    std::unique_ptr<Platform::Net::ClientSession> fresh =
        MakeSession([this](const Platform::Net::Message& message) { return HandleMessage(message); });
    // The closed session stays in place with m_bConnectTried still set, so the next attempt tries
    // to renew it again.
    if (!fresh)
        return false;
    Platform::ScopedLock lock(m_Lock);
    // Retired rather than destroyed, because packets still queued may hold its receive buffers and
    // return them later.
    m_Retired.push_back(std::move(m_pSession));
    m_pSession = std::move(fresh);
    m_bConnectTried = false;
    return true;
}

// The caller must hold m_Lock. Since the handler needs the same lock, a quick completion cannot
// change the state until the state and pending flag have been settled here.
bool AClientNetworkInterface::ConnectLocked(const ADirectPlayAddress& address)
{
    if (address.IsEmpty())
        return false;
    m_State = STATE_CONNECTING;
    // Set before the outcome is known, so even an attempt that fails at once makes the next one
    // start with a fresh session.
    m_bConnectTried = m_pSession != nullptr;
    const Platform::Net::Result result =
        m_pSession ? m_pSession->Connect(GetNetworkSettings().ApplicationGuid, *address.Get())
                   : Platform::Net::Result::Failed;
    // Ok means only that the attempt is under way; ConnectComplete decides whether it becomes a
    // connection.
    m_bOperationPending = result == Platform::Net::Result::Ok;
    if (m_bOperationPending)
        return true;
    LogWarning(result == Platform::Net::Result::HostRejected ? "Host rejected us\n" : "Failed to connect\n");
    m_State = STATE_IDLE;
    return false;
}

int AClientNetworkInterface::GetHostCount()
{
    Platform::ScopedLock lock(m_Lock);
    return static_cast<int>(m_Hosts.size());
}

void AClientNetworkInterface::GetHostName(int index, char* buffer, std::size_t size)
{
    DescribeHost(index, buffer, size, [&](const AHostRecord& host) {
        Gimbrel::CopyWideToNarrow(buffer, size, host.Name.c_str());
    });
}

void AClientNetworkInterface::GetHostAddressText(int index, char* buffer, std::size_t size)
{
    DescribeHost(index, buffer, size, [&](const AHostRecord& host) { host.Address.FormatText(buffer, size); });
}

// Shared checks for the two host texts. A null buffer or zero size is left alone, and an index
// outside the list gives an empty string. The writer runs under the lock, so the record cannot
// disappear while it is being read.
void AClientNetworkInterface::DescribeHost(int index, char* buffer, std::size_t size,
                                           const std::function<void(const AHostRecord&)>& write)
{
    if (!buffer || size == 0)
        return;
    Platform::ScopedLock lock(m_Lock);
    if (index < 0 || index >= static_cast<int>(m_Hosts.size()))
        buffer[0] = '\0';
    else
        write(m_Hosts[static_cast<std::size_t>(index)]);
}

// The answer settles who owns a received buffer: KeepBuffer leaves it with the packet queue until
// ReleaseBuffer returns it, and Done hands it straight back to the session.
Platform::Net::HandlerAnswer AClientNetworkInterface::HandleMessage(const Platform::Net::Message& message)
{
    using Platform::Net::HandlerAnswer;
    using Platform::Net::MessageType;
    using Platform::Net::Result;
    switch (message.type)
    {
    case MessageType::AsyncOpComplete:
        LogInfo("NETMSG[CL]: DPN_MSGID_ASYNC_OP_COMPLETE\n");
        EndSearch(message.result);
        return HandlerAnswer::Done;
    case MessageType::ConnectComplete: {
        LogInfo("NETMSG[CL]: DPN_MSGID_CONNECT_COMPLETE\n");
        if (message.result == Result::HostRejected)
            LogWarning("Host rejected us\n");
        Platform::ScopedLock lock(m_Lock);
        m_bOperationPending = false;
        // Result, state and player id change under one lock, so no reader sees a connected state
        // with an id from an earlier session.
        m_State = message.result == Result::Ok ? STATE_CONNECTED : STATE_IDLE;
        m_OwnId = message.result == Result::Ok ? message.player : 0;
        return HandlerAnswer::Done;
    }
    case MessageType::CreatePlayer:
        LogInfo("NETMSG[CL]: DPN_MSGID_CREATE_PLAYER\n");
        return HandlerAnswer::Done;
    case MessageType::EnumHostsResponse:
        LogInfo("NETMSG[CL]: DPN_MSGID_ENUM_HOSTS_RESPONSE\n");
        AddHost(message);
        return HandlerAnswer::Done;
    case MessageType::IndicateConnect:
        LogInfo("NETMSG[CL]: DPN_MSGID_INDICATE_CONNECT\n");
        return HandlerAnswer::Done;
    case MessageType::Receive: {
        // Only the buffer-store lock is taken here.
        ANetworkPacketBuffers* buffers = m_Manager.GetPacketBuffers();
        // The message handle is stored with the packet, so that ReleaseBuffer can later return
        // this very buffer. Without buffers, or when the queue refuses, the packet is dropped.
        const bool queued = buffers && buffers->QueueReceived(ANetworkPacketBuffers::kServerSlot,
                                                              const_cast<std::uint8_t*>(message.data),
                                                              static_cast<int>(message.size), message.buffer);
        return queued ? HandlerAnswer::KeepBuffer : HandlerAnswer::Done;
    }
    case MessageType::TerminateSession: {
        LogInfo("NETMSG[CL]: DPN_MSGID_TERMINATE_SESSION\n");
        Platform::ScopedLock lock(m_Lock);
        m_State = STATE_IDLE;
        m_OwnId = 0;
        return HandlerAnswer::Done;
    }
    default:
        LogInfo("NETMSG[CL]: ??? (type %i)\n", static_cast<int>(message.type));
        return HandlerAnswer::Done;
    }
}

void AClientNetworkInterface::AddHost(const Platform::Net::Message& message)
{
    Platform::ScopedLock lock(m_Lock);
    // Responses past the limit are only counted; EndSearch reports them in one line instead of one
    // warning per response.
    if (static_cast<int>(m_Hosts.size()) >= kMaxHosts)
    {
        ++m_DroppedResponses;
        return;
    }
    AHostRecord record;
    record.Address.Assign(message.from);
    // One place more than kHostNameChars leaves room for the terminator. The size passed below is
    // in characters, not bytes.
    char16_t name[kHostNameChars + 1] = {};
    Gimbrel::Utf8ToUtf16(name, sizeof(name) / sizeof(name[0]), message.sessionName.c_str());
    record.Name = name;
    record.CurrentPlayers = message.currentPlayers;
    record.MaxPlayers = message.maxPlayers;
    m_Hosts.push_back(std::move(record));
}

void AClientNetworkInterface::EndSearch(Platform::Net::Result result)
{
    Platform::ScopedLock lock(m_Lock);
    m_bOperationPending = false;
    if (m_DroppedResponses > 0)
    {
        LogWarning("Dropped %i host-search responses past the %i-host list\n", m_DroppedResponses, kMaxHosts);
        m_DroppedResponses = 0;
    }
    // A good result counts even with no hosts, and a failed one still counts if some answered:
    // after a failure with three hosts, indexes 0 to 2 can be connected to. A failure with an
    // empty list goes back to idle.
    if (m_State == STATE_ENUMERATING && (result == Platform::Net::Result::Ok || !m_Hosts.empty()))
    {
        m_State = STATE_ENUMERATED;
        return;
    }
    LogWarning("Async operation failed, assuming disconnected\n");
    m_State = STATE_IDLE;
}

int AClientNetworkInterface::GetState()
{
    Platform::ScopedLock lock(m_Lock);
    return m_State;
}

std::uint32_t AClientNetworkInterface::GetOwnPlayerId()
{
    Platform::ScopedLock lock(m_Lock);
    return m_OwnId;
}

Platform::Net::Traffic AClientNetworkInterface::GetTraffic()
{
    Platform::ScopedLock lock(m_Lock);
    // A client linked to a local server without a session reports empty traffic, as its data does
    // not pass through the transport.
    return m_pSession ? m_pSession->GetTraffic() : Platform::Net::Traffic{};
}

bool AClientNetworkInterface::IsLinked()
{
    Platform::ScopedLock lock(m_Lock);
    return m_pLinkedServer != nullptr;
}

// The first argument is ignored, because a client has only the server to send to. Data is dropped
// silently unless the state is connected. A linked server takes precedence over the session, and
// the guaranteed flag and priority play no part on that route.
void AClientNetworkInterface::Send(int, const void* data, int size, bool guaranteed, int priority)
{
    AServerNetworkInterface* server = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        if (m_State != STATE_CONNECTED)
            return;
        server = m_pLinkedServer;
        // A negative size would turn into a huge unsigned one, so it is not sent.
        if (!server && m_pSession && size >= 0)
            m_pSession->Send(data, static_cast<std::uint32_t>(size), {guaranteed, priority});
    }
    // Outside the lock: interface locks are never held while another is taken.
    if (server)
        server->ReceiveFromLocalClient(data, size);
}

void AClientNetworkInterface::ReleaseBuffer(void*, int, std::uintptr_t handle)
{
    // Copies from the linked server (handle 0) go back with the whole pile.
    // The closed transport stays until the destructor, so buffers still
    // queued when the client side stops go back to it.
    Platform::ScopedLock lock(m_Lock);
    if (m_pSession && handle != 0 && !g_TestKeepBuffers.GetInt())
        Platform::Net::ClientSession::ReturnBuffer(handle);
}

void AClientNetworkInterface::ReleaseAllBuffers()
{
    Platform::ScopedLock lock(m_Lock);
    // Frees the whole pile at once, so no queued packet may still point to a copy from the linked
    // server.
    m_Copies.Reset();
}

bool AClientNetworkInterface::LinkToLocalServer(AServerNetworkInterface* server)
{
    if (!server)
        return false;
    {
        Platform::ScopedLock lock(m_Lock);
        // No completion message follows a local link, so the state becomes connected here. It is
        // set before the server learns of the client, so a server that sends at once finds this
        // side ready.
        m_pLinkedServer = server;
        m_State = STATE_CONNECTED;
    }
    server->LinkClient(this);
    return true;
}

void AClientNetworkInterface::ReceiveFromServer(const void* data, int size)
{
    void* copy = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        // The queue outlives this call, so it gets a copy of its own instead of the sender's
        // memory. Handle 0 marks it as one for ReleaseBuffer.
        copy = CopyOf(m_Copies, data, size);
    }
    // A refused copy stays in the pile until its next reset.
    ANetworkPacketBuffers* buffers = m_Manager.GetPacketBuffers();
    if (copy && buffers)
        buffers->QueueReceived(ANetworkPacketBuffers::kServerSlot, copy, size, 0);
}

void AClientNetworkInterface::Close()
{
    // Outside the lock: both calls wait for a running handler call.
    Platform::Net::ClientSession* session = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        session = m_pSession.get();
    }
    if (session)
    {
        // The transport stops before the state is cleared; otherwise a late ConnectComplete could
        // set the state to connected again.
        session->CancelAll();
        session->Close();
    }
    AServerNetworkInterface* server = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        // Taken out and cleared in one step, so a second Close, such as the destructor's, does not
        // notify the server again. The session object is kept for buffers still in the queue.
        server = m_pLinkedServer;
        m_pLinkedServer = nullptr;
        m_State = STATE_IDLE;
        m_OwnId = 0;
        m_bOperationPending = false;
        m_Hosts.clear();
        m_Copies.Reset();
    }
    if (server)
        server->LinkClient(nullptr);
}

// Drops the link without calling the server back, unlike Close, and leaves the state as it is.
void AClientNetworkInterface::ForgetServer()
{
    Platform::ScopedLock lock(m_Lock);
    m_pLinkedServer = nullptr;
}

// Mirrors a player list that fills a gap with its last entry; count is the number of players after
// the change. With ids 10, 20, 30, 40, slot 1 leaving gives count 3, so the 40 at index 3 moves to
// slot 1 and the table reads 10, 40, 30. When slot 3 leaves, nothing has to move. Out-of-range
// values change nothing and return false.
bool AClientNetworkInterface::RecordPlayerId(bool joined, bool playback, int slot, int count,
                                             std::uint32_t id)
{
    // A leave's new count indexes the moved entry, so it stays below 32.
    if (slot < 0 || slot >= kMaxPlayers || count < 0 || count > kMaxPlayers ||
        (!joined && count >= kMaxPlayers))
        return false;
    Platform::ScopedLock lock(m_Lock);
    AIdTable& table = playback ? m_Playback : m_Live;
    if (joined)
        table.Ids[slot] = id;
    else if (slot < count)
        table.Ids[slot] = table.Ids[count];
    table.Count = count;
    return true;
}

void AClientNetworkInterface::ClearPlaybackIds()
{
    Platform::ScopedLock lock(m_Lock);
    // The old ids stay in the array, but searches stop at Count and do not see them.
    m_Playback.Count = 0;
}

// Returns the current slot, or -1 for an unknown id. A leave can move the last player to another
// slot, so look the index up again instead of keeping it.
int AClientNetworkInterface::FindClientIndex(std::uint32_t id, bool playback)
{
    Platform::ScopedLock lock(m_Lock);
    const AIdTable& table = playback ? m_Playback : m_Live;
    for (int slot = 0; slot < table.Count; ++slot)
        if (table.Ids[slot] == id)
            return slot;
    return -1;
}
