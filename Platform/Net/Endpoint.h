// What the server and client sessions share: the ENet host, the layer's
// mutex, the I/O thread and the handler dispatch. Internal to the layer.
#pragma once

#include "Platform/Net/Net.h"
#include "Platform/System/Thread.h"

#include <atomic>
#include <mutex>
#include <random>

struct _ENetHost;
struct _ENetEvent;
struct _ENetPeer;
struct pollfd;

namespace Platform::Net::Detail
{

constexpr int kChannelControl = 0; // first message each way, then guaranteed data
constexpr int kChannelUnguaranteed = 1;
constexpr int kChannelCount = 3;   // the third is spare
constexpr int kSparePeers = 8;     // room to refuse players over the limit
constexpr std::size_t kMaxPacketSize = 8192;
constexpr std::size_t kMaxWaitingData = 1u << 20;
constexpr int kPollMs = 5;
constexpr int kCloseWaitMs = 300;

// One handler call to make.
struct Event
{
    Message message;
    // Checked under the mutex right before the call; false skips it.
    std::function<bool()> valid;
    // Called after the handler (no lock held) with its answer; returns the
    // events that follow at once.
    std::function<std::vector<Event>(HandlerAnswer)> after;
};

class Endpoint
{
public:
    explicit Endpoint(const Options& options);
    virtual ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    bool Initialize(Handler handler);
    void Pump(int timeoutMs);
    void SetDropShare(double share);
    static void DestroyPacket(BufferHandle buffer);
    // A buffer the handler kept, given back.
    static void ReturnKeptBuffer(BufferHandle buffer);

protected:
    // Under the mutex: drain the network into events.
    virtual void Collect(std::vector<Event>& out) = 0;
    // Under the mutex: sockets besides the ENet host to wait on.
    virtual void AddDescriptors(std::vector<int>& descriptors) { (void)descriptors; }

    // Under the mutex.
    _ENetHost* CreateHost(const std::string& address, int port, std::size_t peers);
    // Services the host for a short while after the links were asked to
    // end, so that the goodbyes travel: until allGone() holds, calling
    // gone(peer) for each link that ended. Received data is dropped.
    void ServiceGoodbyes(const std::function<bool()>& allGone, const std::function<void(_ENetPeer*)>& gone);
    void DestroyHostLocked();
    int Service(_ENetEvent& event);
    void ConfigurePeer(_ENetPeer* peer) const;
    // Under the mutex: sends on a peer and flushes; false when not queued.
    bool SendPacket(_ENetPeer* peer, int channel, const void* data, std::size_t size, bool reliable);
    // Ends the I/O thread after the running handler call; nothing is
    // dispatched afterwards.
    void StopThread();
    // Waits for a running handler call (not when called from it).
    void WaitForDispatch();
    bool Stopped() const { return m_Stop.load(); }

    const Options m_Options;
    mutable std::mutex m_Mutex; // the layer's mutex: every ENet call
    _ENetHost* m_Host = nullptr;
    std::vector<Event> m_Queued; // raised by game calls, dispatched next pass
    bool m_Started = false;      // library reference held

private:
    void DestroyHost();
    void Iterate(int timeoutMs);
    void Dispatch(std::vector<Event>& batch);
    static int Intercept(_ENetHost* host, _ENetEvent* event);

    Handler m_Handler;
    Platform::Thread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Running{false};
    std::mutex m_DispatchMutex; // held across each handler call
    std::atomic<std::thread::id> m_DispatchThread{};
    std::mt19937 m_DropRandom;  // under the mutex
    double m_DropShare = 0.0;
};

} // namespace Platform::Net::Detail
