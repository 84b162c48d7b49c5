// The server side's session transport: the player table (slot -> player
// id), the session notices of the transport, and each player's messages.
//
// In a local session no transport exists and one linked client interface
// is player slot 0 with the host player id 0. Transport threads only append
// notices (players created and destroyed, data received, the link joining
// or leaving) under the notice queue's own mutex; the main thread applies
// them in order in ProcessPlayerEvents, so the table, the packet buffers
// and the player count always change together.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Network/NetworkInterface.h"
#include "Platform/Net/Net.h"
#include "Platform/System/Thread.h"

namespace Platform::Net
{
class ServerSession;
}

class AClientNetworkInterface;
class ANetworkManager;

class AServerNetworkInterface : public ANetworkInterface
{
    GIMBREL_CLASS(AServerNetworkInterface)
public:
    static constexpr int kMaxPlayers = 32;
    static constexpr std::uint32_t kNoPlayerId = 0xFFFF;
    static constexpr std::uint32_t kCopyPileBytes = 2048;

    // Longest session name handed to the transport, in characters.
    static constexpr int kMaxSessionNameChars = 256;

    explicit AServerNetworkInterface(ANetworkManager& manager);
    // Closes the transport first (never call it under the packet-buffer lock
    // or an interface lock: the transport's thread may be waiting for them).
    ~AServerNetworkInterface() override;

    // Hosts a session on the transport settings' address and session port.
    // False, with nothing left open, when it cannot.
    bool Host(const char* sessionName);
    // The bound session and host-search ports while hosting, else -1.
    int GetSessionPort();
    int GetDiscoveryPort();
    // What the transport has carried (all zero without one).
    Platform::Net::Traffic GetTraffic();
    // The transport's handler (its I/O thread): turns the transport's
    // messages into notices; touches no table.
    Platform::Net::HandlerAnswer HandleMessage(const Platform::Net::Message& message);

    int GetPlayerCount();
    // The slot of a player id, or -1.
    int FindSlot(std::uint32_t id);
    // The id in a slot, or kNoPlayerId out of range.
    std::uint32_t GetClientId(int slot);
    std::uint32_t GetHostPlayerId();

    // Applies the pending notices.
    void Update(float dt) override;
    // To the linked client when the slot's id is the host's, else to the
    // transport; nothing for a slot outside the table.
    void Send(int slot, const void* data, int size, bool guaranteed, int priority) override;
    void ReleaseBuffer(void* data, int size, std::uintptr_t handle) override;
    void ReleaseAllBuffers() override;

    // Links (or with null unlinks) the in-process client; the player table
    // follows with the next Update.
    void LinkClient(AClientNetworkInterface* client);
    AClientNetworkInterface* GetLinkedClient();
    // The linked client's message, queued for player slot 0 at once.
    void ReceiveFromLocalClient(const void* data, int size);

    // Applies every pending notice in order on the main thread, raising each
    // player event before the next notice is applied.
    void ProcessPlayerEvents();

    // Notice entry points, any thread. The first created notice of a hosted
    // session names the host's own player.
    void NotifyPlayerCreated(std::uint32_t id);
    void NotifyPlayerDestroyed(std::uint32_t id);
    // The buffer goes back to its owner (ReleaseBuffer) when its sender has
    // no slot or the packet buffers refuse it.
    void NotifyDataReceived(std::uint32_t id, void* data, int size, std::uintptr_t handle);

private:
    enum class ANoticeKind
    {
        Created,
        Destroyed,
        Data,
        LinkJoined,
        LinkLeft,
    };
    struct ANotice
    {
        ANoticeKind Kind;
        std::uint32_t Id;
        void* Data;
        int Size;
        std::uintptr_t Handle;
    };

    void Push(const ANotice& notice);
    // link: the linked client joins under the host id.
    void ApplyCreated(std::uint32_t id, bool link);
    void ApplyDestroyed(std::uint32_t id);
    void ApplyData(const ANotice& notice);

    // Ends a refused player's link on the transport.
    void DropTransportPlayer(std::uint32_t id);

    ANetworkManager& m_Manager;
    Platform::CriticalSection m_Lock;
    std::unique_ptr<Platform::Net::ServerSession> m_pSession;
    AClientNetworkInterface* m_pLinkedClient = nullptr;
    std::uint32_t m_HostPlayerId = 0;
    bool m_bHostPlayerKnown = false;
    int m_PlayerCount = 0;
    std::uint32_t m_PlayerIds[kMaxPlayers] = {};
    Gimbrel::TMultiPileAllocator m_Copies;

    std::mutex m_NoticeMutex;
    std::vector<ANotice> m_Notices;
};
