#include "Network/ClientNetworkInterface.h"

#include "Network/NetworkManager.h"
#include "Network/NetworkPacketBuffers.h"
#include "Network/ServerNetworkInterface.h"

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

int AClientNetworkInterface::GetState()
{
    Platform::ScopedLock lock(m_Lock);
    return m_State;
}

bool AClientNetworkInterface::IsLinked()
{
    Platform::ScopedLock lock(m_Lock);
    return m_pLinkedServer != nullptr;
}

void AClientNetworkInterface::Send(int, const void* data, int size, bool, int)
{
    AServerNetworkInterface* server = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        if (m_State != STATE_CONNECTED)
            return;
        server = m_pLinkedServer;
        // A remote server is reached through the transport, which attaches here.
    }
    // Outside the lock: interface locks are never held while another is taken.
    if (server)
        server->ReceiveFromLocalClient(data, size);
}

void AClientNetworkInterface::ReleaseBuffer(void*, int, std::uintptr_t)
{
    // Copies from the linked server go back with the whole pile; transport
    // buffers (handle != 0) go back to the transport.
}

void AClientNetworkInterface::ReleaseAllBuffers()
{
    Platform::ScopedLock lock(m_Lock);
    m_Copies.Reset();
}

bool AClientNetworkInterface::LinkToLocalServer(AServerNetworkInterface* server)
{
    if (!server)
        return false;
    {
        Platform::ScopedLock lock(m_Lock);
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
        copy = CopyOf(m_Copies, data, size);
    }
    // A refused copy stays in the pile until its next reset.
    ANetworkPacketBuffers* buffers = m_Manager.GetPacketBuffers();
    if (copy && buffers)
        buffers->QueueReceived(ANetworkPacketBuffers::kServerSlot, copy, size, 0);
}

void AClientNetworkInterface::Close()
{
    AServerNetworkInterface* server = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        server = m_pLinkedServer;
        m_pLinkedServer = nullptr;
        m_State = STATE_IDLE;
        m_Copies.Reset();
    }
    if (server)
        server->LinkClient(nullptr);
}

void AClientNetworkInterface::ForgetServer()
{
    Platform::ScopedLock lock(m_Lock);
    m_pLinkedServer = nullptr;
}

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
    m_Playback.Count = 0;
}

int AClientNetworkInterface::FindClientIndex(std::uint32_t id, bool playback)
{
    Platform::ScopedLock lock(m_Lock);
    const AIdTable& table = playback ? m_Playback : m_Live;
    for (int slot = 0; slot < table.Count; ++slot)
        if (table.Ids[slot] == id)
            return slot;
    return -1;
}
