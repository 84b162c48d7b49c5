/*
 * Keeps the server's table of players and carries messages between them and the packet buffers,
 * through either a transport session or a linked client in the same process. Transport callbacks
 * and link changes are queued as notices, and Update applies them in arrival order. A table change
 * happens under m_Lock, while the manager is called with that lock released. Received transport
 * buffers are held, not copied, until ReleaseBuffer hands them back; the linked client's messages
 * are copied into a pile that is reset as a whole. Slots are dense, so a leaving player's slot is
 * taken over by the last one.
 */
#include "Network/ServerNetworkInterface.h"

#include <string>

#include "Gimbrel/Log.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/DirectPlayAddress.h"
#include "Network/NetworkConVars.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacketBuffers.h"
#include "Network/NetworkSettings.h"
#include "Platform/Net/Session.h"

GIMBREL_REGISTER_CLASS(AServerNetworkInterface, ANetworkInterface)

namespace
{
constexpr int kNetworkMemoryGroup = 15;

// The first `chars` characters of UTF-8 text.
std::string FirstCharacters(const char* text, int chars)
{
    std::string cut;
    for (const char* p = text; *p; ++p)
    {
        // UTF-8 continuation bytes have the form 10xxxxxx, so any other byte starts a character.
        // The loop stops at the start of the first character too many, which keeps the last one
        // whole: one character of "éa" copies both bytes of "é" and stops at "a".
        const bool starts = (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
        if (starts && chars-- == 0)
            break;
        cut += *p;
    }
    return cut;
}

} // namespace


AServerNetworkInterface::AServerNetworkInterface(ANetworkManager& manager)
    : m_Manager(manager), m_Copies(Gimbrel::GetAllocator(kNetworkMemoryGroup), kCopyPileBytes)
{
}

AServerNetworkInterface::~AServerNetworkInterface()
{
    // The transport closes outside every lock: its I/O thread may be waiting
    // for one, and no handler call runs once Close returns.
    Platform::Net::ServerSession* session = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        session = m_pSession.get();
    }
    if (session)
        session->Close();
    // Data that arrived after the last update goes back to the transport.
    std::vector<ANotice> left;
    {
        std::lock_guard<std::mutex> guard(m_NoticeMutex);
        left.swap(m_Notices);
    }
    // This must run before m_pSession is reset, because ReleaseBuffer returns a buffer only while
    // the session exists.
    for (const ANotice& notice : left)
        if (notice.Kind == ANoticeKind::Data)
            ReleaseBuffer(notice.Data, notice.Size, notice.Handle);
    AClientNetworkInterface* client = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        m_pSession.reset();
        client = m_pLinkedClient;
        m_pLinkedClient = nullptr;
        m_Copies.Reset();
    }
    // Called after m_Lock is released and the pointer cleared, so no interface lock is held while
    // the client takes its own.
    if (client)
        client->ForgetServer();
}

// The session stays in a local pointer until hosting has succeeded, so each failure return
// destroys it and leaves the object as it was.
bool AServerNetworkInterface::Host(const char* sessionName)
{
    {
        Platform::ScopedLock lock(m_Lock);
        if (m_pSession || m_pLinkedClient)
            return false;
    }
    const ANetworkSettings& settings = GetNetworkSettings();
    std::unique_ptr<Platform::Net::ServerSession> session =
        Platform::Net::ServerSession::Create(settings.MakeOptions());
    // The handler is installed before hosting starts and may run before m_pSession is stored. That
    // works because HandleMessage only logs and queues notices; it must not come to depend on
    // m_pSession.
    if (!session ||
        !session->Initialize([this](const Platform::Net::Message& message) { return HandleMessage(message); }))
        return false;
    ADirectPlayAddress device;
    if (!device.Create() || !device.SetDefaultPort())
        return false;
    const std::string name = FirstCharacters(sessionName ? sessionName : "", kMaxSessionNameChars);
    if (session->Host(settings.ApplicationGuid, name, device.Get()->port, 0) != Platform::Net::Result::Ok)
    {
        LogError("Failed to host DirectPlay instance\n");
        return false;
    }
    Platform::ScopedLock lock(m_Lock);
    m_pSession = std::move(session);
    return true;
}

int AServerNetworkInterface::GetSessionPort()
{
    Platform::ScopedLock lock(m_Lock);
    return m_pSession ? m_pSession->SessionPort() : -1;
}

Platform::Net::Traffic AServerNetworkInterface::GetTraffic()
{
    Platform::ScopedLock lock(m_Lock);
    return m_pSession ? m_pSession->GetTraffic() : Platform::Net::Traffic{};
}

int AServerNetworkInterface::GetDiscoveryPort()
{
    Platform::ScopedLock lock(m_Lock);
    return m_pSession ? m_pSession->DiscoveryPort() : -1;
}

// Runs on the transport's thread. Creation, destruction and data become notices; the other
// messages are only logged.
Platform::Net::HandlerAnswer AServerNetworkInterface::HandleMessage(const Platform::Net::Message& message)
{
    using Platform::Net::HandlerAnswer;
    using Platform::Net::MessageType;
    switch (message.type)
    {
    case MessageType::CreatePlayer:
        LogInfo("NETMSG[SV]: DPN_MSGID_CREATE_PLAYER\n");
        LogInfo("Player ID = %i\n", static_cast<int>(message.player));
        NotifyPlayerCreated(message.player);
        return HandlerAnswer::Done;
    case MessageType::DestroyPlayer:
        LogInfo("NETMSG[SV]: DPN_MSGID_DESTROY_PLAYER\n");
        LogInfo("Player ID = %i\n", static_cast<int>(message.player));
        NotifyPlayerDestroyed(message.player);
        return HandlerAnswer::Done;
    case MessageType::Receive:
        // The buffer stays with the notice; whoever drops it returns it.
        NotifyDataReceived(message.player, const_cast<std::uint8_t*>(message.data),
                           static_cast<int>(message.size), message.buffer);
        // KeepBuffer leaves the memory with the queued notice, which stores a pointer and no copy.
        // Answering Done here would let the transport reuse bytes that are still waiting to be
        // read.
        return HandlerAnswer::KeepBuffer;
    // No player limit is applied at this point; ApplyCreated enforces it when the player's notice
    // is processed.
    case MessageType::IndicateConnect:
        LogInfo("NETMSG[SV]: DPN_MSGID_INDICATE_CONNECT\n");
        return HandlerAnswer::Done;
    case MessageType::EnumHostsQuery:
        LogInfo("NETMSG[SV]: DPN_MSGID_ENUM_HOSTS_QUERY\n");
        return HandlerAnswer::Done;
    case MessageType::EnumHostsResponse:
        LogInfo("NETMSG[SV]: DPN_MSGID_ENUM_HOSTS_RESPONSE\n");
        return HandlerAnswer::Done;
    case MessageType::AsyncOpComplete:
        LogInfo("NETMSG[SV]: DPN_MSGID_ASYNC_OP_COMPLETE\n");
        return HandlerAnswer::Done;
    case MessageType::TerminateSession:
        LogInfo("NETMSG[SV]: DPN_MSGID_TERMINATE_SESSION\n");
        return HandlerAnswer::Done;
    default:
        LogInfo("NETMSG[SV]: ??? (type %i)\n", static_cast<int>(message.type));
        return HandlerAnswer::Done;
    }
}

// If a destroy notice for the refused id follows, ApplyDestroyed finds no slot for it and does
// nothing.
void AServerNetworkInterface::DropTransportPlayer(std::uint32_t id)
{
    Platform::ScopedLock lock(m_Lock);
    if (m_pSession)
        m_pSession->DestroyPlayer(id);
}

int AServerNetworkInterface::GetPlayerCount()
{
    Platform::ScopedLock lock(m_Lock);
    return m_PlayerCount;
}

// ApplyCreated and ApplyDestroyed call this while already holding m_Lock, so that lock has to
// allow the same thread to enter again. The search stops at m_PlayerCount because entries beyond
// it can hold ids of players who have left.
int AServerNetworkInterface::FindSlot(std::uint32_t id)
{
    Platform::ScopedLock lock(m_Lock);
    for (int slot = 0; slot < m_PlayerCount; ++slot)
        if (m_PlayerIds[slot] == id)
            return slot;
    return -1;
}

std::uint32_t AServerNetworkInterface::GetClientId(int slot)
{
    Platform::ScopedLock lock(m_Lock);
    if (slot < 0 || slot >= m_PlayerCount)
        return kNoPlayerId;
    return m_PlayerIds[slot];
}

std::uint32_t AServerNetworkInterface::GetHostPlayerId()
{
    Platform::ScopedLock lock(m_Lock);
    return m_HostPlayerId;
}

void AServerNetworkInterface::Update(float)
{
    ProcessPlayerEvents();
}

void AServerNetworkInterface::Send(int slot, const void* data, int size, bool guaranteed, int)
{
    AClientNetworkInterface* client = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        if (slot < 0 || slot >= m_PlayerCount)
            return;
        // The direct path needs both the host's id and a linked client. Everything else goes to
        // the transport, and without a session the message is dropped.
        if (m_PlayerIds[slot] != m_HostPlayerId || !m_pLinkedClient)
        {
            // The transport's own mutex is the innermost lock.
            if (m_pSession && size >= 0 &&
                m_pSession->SendTo(m_PlayerIds[slot], data, static_cast<std::uint32_t>(size), {guaranteed, 0}) ==
                    Platform::Net::Result::ConnectionLost)
                LogWarning("Failed to send data.  Connection Lost.\n");
            return;
        }
        client = m_pLinkedClient;
    }
    // Outside the lock: interface locks are never held while another is taken.
    if (client)
        client->ReceiveFromServer(data, size);
}

void AServerNetworkInterface::ReleaseBuffer(void*, int, std::uintptr_t handle)
{
    // Copies of the linked client's data (handle 0) go back with the whole pile.
    Platform::ScopedLock lock(m_Lock);
    // Handle 0 marks memory that is not the transport's, so there is nothing to return for it.
    if (m_pSession && handle != 0 && !g_TestKeepBuffers.GetInt())
        Platform::Net::ServerSession::ReturnBuffer(handle);
}

// Every copy made by ReceiveFromLocalClient dies here, so none of those messages may still be
// waiting to be read.
void AServerNetworkInterface::ReleaseAllBuffers()
{
    Platform::ScopedLock lock(m_Lock);
    m_Copies.Reset();
}

void AServerNetworkInterface::LinkClient(AClientNetworkInterface* client)
{
    Platform::ScopedLock lock(m_Lock);
    if (client)
    {
        m_pLinkedClient = client;
        // With the host already known, a created notice is not mistaken for the host's own player
        // in ApplyCreated.
        m_bHostPlayerKnown = true; // a local session's host id stays 0
        m_Copies.Reset();
        // Push takes the notice mutex while m_Lock is held. The opposite order must not appear
        // anywhere, which is why the notice queue is swapped out and its mutex released before
        // notices are applied.
        Push(ANotice{ANoticeKind::LinkJoined, 0, nullptr, 0, 0});
    }
    else if (m_pLinkedClient)
    {
        Push(ANotice{ANoticeKind::LinkLeft, 0, nullptr, 0, 0});
        // The table still lists the player until the LinkLeft notice is applied. A Send to that
        // slot meanwhile finds no client and, with no session either, goes nowhere.
        m_pLinkedClient = nullptr;
        m_Copies.Reset();
    }
}

AClientNetworkInterface* AServerNetworkInterface::GetLinkedClient()
{
    Platform::ScopedLock lock(m_Lock);
    return m_pLinkedClient;
}

// Skips the notice queue and goes straight to the packet buffers under slot 0. The message is
// copied so that it can outlive the caller's buffer, and m_Lock is released before the packet
// buffers are entered.
void AServerNetworkInterface::ReceiveFromLocalClient(const void* data, int size)
{
    void* copy = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        copy = CopyOf(m_Copies, data, size);
    }
    // A refused copy stays in the pile until its next reset.
    ANetworkPacketBuffers* buffers = m_Manager.GetPacketBuffers();
    if (copy && buffers)
        buffers->QueueReceived(0, copy, size, 0);
}

// The queue has its own mutex so that a transport callback never waits for m_Lock, which other
// threads hold while calling into the transport.
void AServerNetworkInterface::Push(const ANotice& notice)
{
    std::lock_guard<std::mutex> guard(m_NoticeMutex);
    m_Notices.push_back(notice);
}

void AServerNetworkInterface::NotifyPlayerCreated(std::uint32_t id)
{
    Push(ANotice{ANoticeKind::Created, id, nullptr, 0, 0});
}

void AServerNetworkInterface::NotifyPlayerDestroyed(std::uint32_t id)
{
    Push(ANotice{ANoticeKind::Destroyed, id, nullptr, 0, 0});
}

void AServerNetworkInterface::NotifyDataReceived(std::uint32_t id, void* data, int size,
                                                 std::uintptr_t handle)
{
    Push(ANotice{ANoticeKind::Data, id, data, size, handle});
}

void AServerNetworkInterface::ProcessPlayerEvents()
{
    // Notices that arrive meanwhile wait for the next call.
    std::vector<ANotice> applying;
    {
        std::lock_guard<std::mutex> guard(m_NoticeMutex);
        applying.swap(m_Notices);
    }
    // Arrival order matters: for Created, Data, Destroyed of one id, the data is queued while the
    // player still has a slot. Data that comes after Destroyed finds no slot and its buffer is
    // returned.
    for (const ANotice& notice : applying)
    {
        switch (notice.Kind)
        {
        case ANoticeKind::Created:
            ApplyCreated(notice.Id, false);
            break;
        case ANoticeKind::Destroyed:
            ApplyDestroyed(notice.Id);
            break;
        case ANoticeKind::Data:
            ApplyData(notice);
            break;
        case ANoticeKind::LinkJoined:
            // A linked client has no transport id, so it joins and leaves under the host id.
            ApplyCreated(GetHostPlayerId(), true);
            break;
        case ANoticeKind::LinkLeft:
            ApplyDestroyed(GetHostPlayerId());
            break;
        }
    }
}

// Each change of the table is made under the lock; the event is raised
// after it (the event writes packets, which take the packet-buffer lock).
void AServerNetworkInterface::ApplyCreated(std::uint32_t id, bool link)
{
    int slot = 0;
    int count = 0;
    bool refused = false;
    {
        Platform::ScopedLock lock(m_Lock);
        // The first player created in a hosted session is the host's own. Its id is remembered,
        // but it gets no slot and raises no event, so the first remote player takes slot 0.
        if (!link && !m_bHostPlayerKnown)
        {
            m_HostPlayerId = id;
            m_bHostPlayerKnown = true;
            return;
        }
        if (FindSlot(id) >= 0)
        {
            LogWarning("Ignoring repeated player creation for id %u\n", id);
            return;
        }
        if (m_PlayerCount >= kMaxPlayers)
        {
            LogWarning("Refusing player %u: all %i player slots are in use\n", id, kMaxPlayers);
            refused = true;
        }
        else
        {
            // A new player goes to the end of the table: with two players present it gets slot 2
            // and the count becomes 3.
            slot = m_PlayerCount++;
            m_PlayerIds[slot] = id;
            count = m_PlayerCount;
        }
    }
    if (refused)
    {
        // Only a transport player has a connection to end; a refused linked client has none.
        if (!link)
            DropTransportPlayer(id);
        return;
    }
    m_Manager.OnPlayerEvent(true, slot, count, id);
}

void AServerNetworkInterface::ApplyDestroyed(std::uint32_t id)
{
    int slot = 0;
    int count = 0;
    {
        Platform::ScopedLock lock(m_Lock);
        slot = FindSlot(id);
        // Reached for ids without a slot, such as a refused player, a hosted session's own player
        // or a repeated destroy notice.
        if (slot < 0)
            return;
        count = m_PlayerCount - 1;
    }
    // The table moves with the slot streams, after the others' leave events
    // are written by the old one.
    m_Manager.OnPlayerEvent(false, slot, count, id, [this, slot, count] {
        Platform::ScopedLock lock(m_Lock);
        m_PlayerCount = count;
        // The last entry fills the gap. With four players and slot 1 leaving, count is 3 and the
        // id from slot 3 moves to slot 1; when the last player leaves, the entry is copied onto
        // itself. Slot numbers are therefore not stable, and anything kept per slot must move
        // along or be checked against the player id.
        m_PlayerIds[slot] = m_PlayerIds[count];
    });
}

void AServerNetworkInterface::ApplyData(const ANotice& notice)
{
    // The slot is looked up when the notice is applied, not when the data arrived, so it reflects
    // moves made by earlier notices.
    const int slot = FindSlot(notice.Id);
    ANetworkPacketBuffers* buffers = m_Manager.GetPacketBuffers();
    // Once QueueReceived accepts the message, the packet buffers are responsible for the buffer.
    // In every other case it must be released here, or the transport would not get it back.
    if (slot < 0 || !buffers || !buffers->QueueReceived(slot, notice.Data, notice.Size, notice.Handle))
        ReleaseBuffer(notice.Data, notice.Size, notice.Handle);
}
