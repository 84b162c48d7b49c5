#include "Network/ServerNetworkInterface.h"

#include "Gimbrel/Log.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacketBuffers.h"

GIMBREL_REGISTER_CLASS(AServerNetworkInterface, ANetworkInterface)

namespace
{
constexpr int kNetworkMemoryGroup = 15;
} // namespace


AServerNetworkInterface::AServerNetworkInterface(ANetworkManager& manager)
    : m_Manager(manager), m_Copies(Gimbrel::GetAllocator(kNetworkMemoryGroup), kCopyPileBytes)
{
}

AServerNetworkInterface::~AServerNetworkInterface()
{
    AClientNetworkInterface* client = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        client = m_pLinkedClient;
        m_pLinkedClient = nullptr;
        m_Copies.Reset();
    }
    if (client)
        client->ForgetServer();
}

int AServerNetworkInterface::GetPlayerCount()
{
    Platform::ScopedLock lock(m_Lock);
    return m_PlayerCount;
}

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

void AServerNetworkInterface::Send(int slot, const void* data, int size, bool, int)
{
    AClientNetworkInterface* client = nullptr;
    {
        Platform::ScopedLock lock(m_Lock);
        if (slot < 0 || slot >= m_PlayerCount)
            return;
        if (m_PlayerIds[slot] != m_HostPlayerId)
            return; // other players are reached through the transport, which attaches here
        client = m_pLinkedClient;
    }
    // Outside the lock: interface locks are never held while another is taken.
    if (client)
        client->ReceiveFromServer(data, size);
}

void AServerNetworkInterface::ReleaseBuffer(void*, int, std::uintptr_t)
{
    // Copies of the linked client's data go back with the whole pile;
    // transport buffers (handle != 0) go back to the transport.
}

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
        m_bHostPlayerKnown = true; // a local session's host id stays 0
        m_Copies.Reset();
        Push(ANotice{ANoticeKind::LinkJoined, 0, nullptr, 0, 0});
    }
    else if (m_pLinkedClient)
    {
        Push(ANotice{ANoticeKind::LinkLeft, 0, nullptr, 0, 0});
        m_pLinkedClient = nullptr;
        m_Copies.Reset();
    }
}

AClientNetworkInterface* AServerNetworkInterface::GetLinkedClient()
{
    Platform::ScopedLock lock(m_Lock);
    return m_pLinkedClient;
}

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
    {
        Platform::ScopedLock lock(m_Lock);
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
            return;
        }
        slot = m_PlayerCount++;
        m_PlayerIds[slot] = id;
        count = m_PlayerCount;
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
        if (slot < 0)
            return;
        count = --m_PlayerCount;
        m_PlayerIds[slot] = m_PlayerIds[count];
    }
    m_Manager.OnPlayerEvent(false, slot, count, id);
}

void AServerNetworkInterface::ApplyData(const ANotice& notice)
{
    const int slot = FindSlot(notice.Id);
    ANetworkPacketBuffers* buffers = m_Manager.GetPacketBuffers();
    if (slot < 0 || !buffers || !buffers->QueueReceived(slot, notice.Data, notice.Size, notice.Handle))
        ReleaseBuffer(notice.Data, notice.Size, notice.Handle);
}
