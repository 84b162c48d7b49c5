// The client side's session transport and the player id tables it learns
// from network events (live, and those of a demo being played back).
//
// In a local session it is linked to the server interface of this process:
// sends go straight to the server's receive queue, and the server's sends
// come back as copies in the received-copy pile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Network/DirectPlayAddress.h"
#include "Network/NetworkInterface.h"
#include "Platform/Net/Net.h"
#include "Platform/System/Thread.h"

namespace Platform::Net
{
class ClientSession;
}

class ANetworkManager;
class AServerNetworkInterface;

class AClientNetworkInterface : public ANetworkInterface
{
    GIMBREL_CLASS(AClientNetworkInterface)
public:
    static constexpr int kMaxPlayers = 32;
    static constexpr std::uint32_t kCopyPileBytes = 4096;
    // Host records kept per search; later responses are dropped.
    static constexpr int kMaxHosts = 64;
    static constexpr int kHostNameChars = 50;
    static constexpr int kHostSearchCount = 4;

    enum : int
    {
        STATE_IDLE = 0,
        STATE_ENUMERATING = 1,
        STATE_ENUMERATED = 2,
        STATE_CONNECTING = 3,
        STATE_CONNECTED = 4,
    };

    explicit AClientNetworkInterface(ANetworkManager& manager);
    ~AClientNetworkInterface() override;

    // Makes the transport from the transport settings.
    bool Init();
    // Starts a host search (state 1); state 2 when it ends.
    bool EnumHosts();
    // Only in state 2 with a valid index; the host list is emptied after.
    bool ConnectToHost(int index);
    // Starts connecting (state 3); state 4 when the host welcomes us.
    bool Connect(const ADirectPlayAddress& address);

    int GetState();
    bool IsLinked();
    // The player id the host's welcome gave this client; 0 before it.
    std::uint32_t GetOwnPlayerId();
    // What the transport has carried (all zero without one).
    Platform::Net::Traffic GetTraffic();
    int GetHostCount();
    // An index outside the list writes an empty text.
    void GetHostName(int index, char* buffer, std::size_t size);
    void GetHostAddressText(int index, char* buffer, std::size_t size);

    // The transport's handler (its I/O thread).
    Platform::Net::HandlerAnswer HandleMessage(const Platform::Net::Message& message);

    // Only while connected.
    void Send(int slot, const void* data, int size, bool guaranteed, int priority) override;
    void ReleaseBuffer(void* data, int size, std::uintptr_t handle) override;
    void ReleaseAllBuffers() override;

    // Connected at once; the server gains this client with its next Update.
    bool LinkToLocalServer(AServerNetworkInterface* server);
    // The linked server's message: copied and queued for the server slot.
    void ReceiveFromServer(const void* data, int size);
    // Cancels and closes the transport, unlinks, state idle, host list and
    // copies dropped. Never call it under the packet-buffer lock or an
    // interface lock: the transport's thread may be waiting for them.
    void Close();
    // The linked server is going away.
    void ForgetServer();

    // joined: count and ids[slot]; left: ids[count] moves into slot when
    // slot < count, then count. False for a slot or count outside the table.
    bool RecordPlayerId(bool joined, bool playback, int slot, int count, std::uint32_t id);
    void ClearPlaybackIds();
    // The slot below the table's count holding the id, or -1.
    int FindClientIndex(std::uint32_t id, bool playback);

private:
    struct AIdTable
    {
        int Count = 0;
        std::uint32_t Ids[kMaxPlayers] = {};
    };
    struct AHostRecord
    {
        ADirectPlayAddress Address;
        std::u16string Name;
        int CurrentPlayers = 0;
        int MaxPlayers = 0;
    };

    // A session that has tried to connect once cannot try again: before
    // the next attempt a fresh one takes its place. Outside the client lock.
    bool ConnectFresh(const ADirectPlayAddress& address);
    bool RenewUsedSession();
    // Under the client lock.
    bool ConnectLocked(const ADirectPlayAddress& address);
    void AddHost(const Platform::Net::Message& message);
    // Empty text for an index outside the list, else write (host).
    void DescribeHost(int index, char* buffer, std::size_t size,
                      const std::function<void(const AHostRecord&)>& write);
    void EndSearch(Platform::Net::Result result);

    ANetworkManager& m_Manager;
    Platform::CriticalSection m_Lock;
    AServerNetworkInterface* m_pLinkedServer = nullptr;
    std::unique_ptr<Platform::Net::ClientSession> m_pSession;
    bool m_bConnectTried = false; // on m_pSession
    // Closed sessions replaced by fresh ones; buffers they gave out may
    // still be queued, so they stay until the destructor.
    std::vector<std::unique_ptr<Platform::Net::ClientSession>> m_Retired;
    int m_State = STATE_IDLE;
    std::uint32_t m_OwnId = 0;
    bool m_bOperationPending = false;
    std::vector<AHostRecord> m_Hosts;
    int m_DroppedResponses = 0;
    AIdTable m_Live;
    AIdTable m_Playback;
    Gimbrel::TMultiPileAllocator m_Copies;
};
