// The client side's session transport and the player id tables it learns
// from network events (live, and those of a demo being played back).
//
// In a local session it is linked to the server interface of this process:
// sends go straight to the server's receive queue, and the server's sends
// come back as copies in the received-copy pile.
#pragma once

#include <cstdint>

#include "Gimbrel/Allocator.h"
#include "Network/NetworkInterface.h"
#include "Platform/System/Thread.h"

class ANetworkManager;
class AServerNetworkInterface;

class AClientNetworkInterface : public ANetworkInterface
{
    GIMBREL_CLASS(AClientNetworkInterface)
public:
    static constexpr int kMaxPlayers = 32;
    static constexpr std::uint32_t kCopyPileBytes = 4096;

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

    int GetState();
    bool IsLinked();

    // Only while connected.
    void Send(int slot, const void* data, int size, bool guaranteed, int priority) override;
    void ReleaseBuffer(void* data, int size, std::uintptr_t handle) override;
    void ReleaseAllBuffers() override;

    // Connected at once; the server gains this client with its next Update.
    bool LinkToLocalServer(AServerNetworkInterface* server);
    // The linked server's message: copied and queued for the server slot.
    void ReceiveFromServer(const void* data, int size);
    // Unlinks, state idle, copies dropped.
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

    ANetworkManager& m_Manager;
    Platform::CriticalSection m_Lock;
    AServerNetworkInterface* m_pLinkedServer = nullptr;
    int m_State = STATE_IDLE;
    AIdTable m_Live;
    AIdTable m_Playback;
    Gimbrel::TMultiPileAllocator m_Copies;
};
