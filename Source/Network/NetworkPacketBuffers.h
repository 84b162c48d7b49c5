// Outgoing streams and received-message queues of every destination.
//
// The server slot holds the client side's streams toward the server and
// what the client side received from it; the 32 player slots hold the
// server side's streams toward each player and what it received from them.
// Each slot has a guaranteed stream (0) and an unguaranteed one (1), each
// sent as one message per flush. Received messages are queued from any
// thread and parsed on the main thread by the two pumps, then handed back
// to the interface that received them. One re-entrant lock guards it all.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/List.h"
#include "Network/NetworkBitStream.h"
#include "Platform/System/Thread.h"
#include "Root/EventHook.h"

class ANetworkInterface;
class ANetworkRecorder;

// What the buffers need of their owner (the network manager).
class APacketBufferOwner
{
public:
    virtual ~APacketBufferOwner() = default;
    // The server side's interface (true) or the client side's; may be null.
    virtual ANetworkInterface* GetSideInterface(bool serverSide) = 0;
    // Player slots in use on the server side; may be read from any thread.
    virtual int GetPlayerCount() = 0;
    // The demo recorder and whether a demo is being recorded or played back;
    // main thread only.
    virtual ANetworkRecorder* GetDemoRecorder() { return nullptr; }
    virtual bool IsRecordingDemo() { return false; }
    virtual bool IsPlayingDemo() { return false; }
};

class ANetworkPacketBuffers
{
public:
    static constexpr int kPlayerSlots = 32;
    static constexpr int kServerSlot = -1;
    static constexpr std::int32_t kStreamBytes = 4100;
    static constexpr int kDefaultReserve = 400;
    static constexpr std::uint32_t kRecordPileBytes = 20000;

    explicit ANetworkPacketBuffers(APacketBufferOwner& owner);
    ~ANetworkPacketBuffers();
    ANetworkPacketBuffers(const ANetworkPacketBuffers&) = delete;
    ANetworkPacketBuffers& operator=(const ANetworkPacketBuffers&) = delete;

    // The stream that flag selects (true: guaranteed), flushed first when
    // fewer than reserve bytes are left (negative: the default reserve).
    ANetworkBitStream* GetServerStream(bool flag, int reserve);
    // Null for a slot outside 0..31.
    ANetworkBitStream* GetClientStream(int slot, bool flag, int reserve);

    // Sends one stream of a slot (-1: the server slot) as one message.
    void FlushStream(int slot, int index);
    // Queues a received message; false (the caller keeps the buffer) for a
    // slot outside -1..31, an inactive slot, a player slot at or beyond the
    // player count, or no room for the record. Any thread.
    bool QueueReceived(int slot, void* data, int size, std::uintptr_t handle);
    // Parses (when dispatch is set) and hands back a slot's messages.
    void DrainReceived(int slot, bool dispatch);
    // First network task: the client's streams out, the players' data in.
    void PumpToServer(float dt);
    // Second network task: the players' streams out, the server's data in.
    void PumpToClients(float dt);

    // Sends both streams of a slot now (guaranteed first).
    void FlushSlot(int slot);
    // The vector encoding of a slot's outgoing streams.
    Gimbrel::TVectorEncoding GetSlotEncoding(int slot);
    // Ends the demo being recorded (0xFC).
    void WriteDemoEnd();
    // Dispatches the recorded messages of one step of the demo being
    // played back, as if the server had sent them.
    void FeedPlayback();

    // Runs step under the buffer lock: no flush or pump runs meanwhile.
    void RunLocked(const std::function<void()>& step);

    bool IsSlotActive(int slot);
    // Received messages waiting in a slot (0 for a slot outside -1..31).
    int GetReceivedCount(int slot);
    // Called with every received message just before it is dispatched, on
    // the main thread (tools collect fuzz corpora this way); null for none.
    using AReceiveTap = void (*)(int slot, const void* data, int size);
    void SetReceiveTap(AReceiveTap tap) { m_ReceiveTap = tap; }

private:
    struct AReceived : public Gimbrel::TDList<AReceived>::Node
    {
        void* Data = nullptr;
        int Size = 0;
        std::uintptr_t Handle = 0;
    };

    struct ASlot
    {
        bool Active = false;
        ANetworkBitStream Streams[2];
        // The streams' vector encoding + 1 while active, else 0: read on
        // every ghost update without the lock.
        std::atomic<std::uint8_t> ActiveEncoding{0};
        Gimbrel::TDList<AReceived> Received;
    };

    ASlot* GetSlot(int slot);
    ANetworkInterface* InterfaceOf(int slot);
    ANetworkBitStream* SelectStream(int slot, bool flag, int reserve);
    void StartSlot(ASlot& slot);
    void StopSlot(int slot);
    void SwapSlots(int a, int b);
    void RecordMessage(const std::uint8_t* data, std::int32_t size);
    // One item of the demo; false when this step's feed stops.
    bool FeedItem(ANetworkRecorder& recorder);

    static void OnStartStop(void* owner, void* event);
    static void OnPlayersSwapped(void* owner, void* event);
    static void OnPlayerJoined(void* owner, void* event);
    static void OnPlayerLeft(void* owner, void* event);
    void AttachPlayerHooks();
    void DetachPlayerHooks();

    APacketBufferOwner& m_Owner;
    Platform::CriticalSection m_Lock;
    ASlot m_ServerSlot;
    ASlot m_PlayerSlots[kPlayerSlots];
    Gimbrel::TMultiPileAllocator m_ServerRecords;
    Gimbrel::TMultiPileAllocator m_PlayerRecords;
    AEventHook m_StartStopHook;
    AEventHook m_SwappedHook;
    AEventHook m_JoinedHook;
    AEventHook m_LeftHook;
    std::uint8_t m_PlaybackBuffer[kStreamBytes];
    AReceiveTap m_ReceiveTap = nullptr;
};

// The buffers that the begin functions write into; set while they exist.
extern ANetworkPacketBuffers* g_pPacketBuffers;
