// What the server and client sessions share: the ENet host, the layer's
// mutex, the I/O thread and the handler dispatch. Internal to the layer.
#pragma once

#include "Platform/Net/Net.h"
#include "Platform/System/Thread.h"

#include <atomic>
#include <chrono>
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
// How long the I/O thread looks for traffic without sleeping after a pass
// that had some.
constexpr std::chrono::microseconds kSpinAfterTraffic{250};
constexpr int kCloseWaitMs = 300;
// How long ENet resends one guaranteed message that is never acknowledged,
// to a peer that answers otherwise, before it ends the link (at least the
// peer time-out). A silent peer is found by IsSilent after the time-out.
constexpr std::uint32_t kGiveUpMs = 30000;
constexpr std::uint32_t kKeepAliveMs = 250;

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

// What the transport knew of one link at the last pass. A link that times
// out has been reset by the time its end is seen, so these are read each
// pass and logged when it ends that way.
struct LinkFigures
{
    std::uint32_t roundTripMs = 0;
    std::uint32_t varianceMs = 0;
    std::uint32_t sinceAcknowledgedMs = 0; // since the last acknowledgement arrived
    std::uint32_t unacknowledged = 0;      // guaranteed messages sent, not yet acknowledged
    std::uint32_t mostTriedAgeMs = 0;      // since the most tried of them was last sent
    std::uint32_t mostTries = 0;
    std::uint32_t inTransitBytes = 0;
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
    Traffic GetTraffic() const;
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
    // The transport's clock.
    static std::uint32_t TransportTime();
    // Under the mutex: nothing came back from the peer for the peer
    // time-out while this side was listening, counted from the latest of its
    // last acknowledgement, `since` (when the link began) and the end of
    // this side's last stall (a pass more than kKeepAliveMs after the one
    // before: a loaded machine). A peer that lives acknowledges what is sent
    // to it, and KeepAlive pings it.
    bool IsSilent(const _ENetPeer* peer, std::uint32_t since) const;
    // Under the mutex: pings a link that has gone a quarter of the time-out
    // (at most kKeepAliveMs) without an acknowledgement, at most once that
    // often (`lastPing`, transport time). ENet pings only a link with no
    // guaranteed message in flight; one that keeps failing its tries would
    // otherwise be the only thing the peer could acknowledge.
    void KeepAlive(_ENetPeer* peer, std::uint32_t& lastPing) const;
    // Under the mutex. Kept reads each pass only walk the messages in flight
    // of a link that has gone kKeepAliveMs without an acknowledgement (one
    // that may end soon); `figures` stays as it was otherwise.
    LinkFigures ReadLinkFigures(const _ENetPeer* peer) const;
    void KeepLinkFigures(const _ENetPeer* peer, LinkFigures& figures) const;
    static std::string DescribeLink(const LinkFigures& figures);
    // Under the mutex: a game message sent or received.
    void CountSent(std::size_t size);
    void CountReceived(std::size_t size);
    // Under the mutex: sends on a peer and flushes; false when not queued.
    bool SendPacket(_ENetPeer* peer, int channel, const void* data, std::size_t size, bool reliable);
    // Any thread, no lock: copies an unguaranteed message for `player` (the
    // server's link; 0 for the client's) into a packet that the next pass
    // sends with the others queued meanwhile, in one flush. False when no
    // packet can be made.
    bool QueueUnguaranteed(PlayerId player, const void* data, std::size_t size);
    // Under the mutex: the link of `player` (the client's own link on the
    // client), null when it is gone; a queued message for it is then dropped.
    virtual _ENetPeer* LinkPeer(PlayerId player) = 0;
    // Under the mutex: hands the queued unguaranteed messages to their peers
    // in send order and flushes; returns how many were taken.
    std::size_t SendQueued();
    // Any thread: ends the I/O thread's wait (or the next one) at once.
    void Wake();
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
    struct Outgoing; // an unguaranteed message waiting for the next pass

    void DestroyHost();
    // One pass: waits for traffic or a wake (on the own thread, without
    // sleeping for kSpinAfterTraffic after a pass that had traffic), then
    // sends what is queued, collects and dispatches.
    void Iterate(int timeoutMs);
    static void FreeOutgoing(Outgoing* list);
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
    std::uint32_t m_LastPass = 0;       // under the mutex: transport time of the last pass
    std::uint32_t m_ListeningSince = 0; // and the end of the last stall
    Traffic m_Traffic; // under the mutex; the wire bytes up to the last pass
    std::atomic<Outgoing*> m_Outbox{nullptr}; // newest first
    int m_WakeDescriptor = -1;
    using SteadyClock = std::chrono::steady_clock;
    SteadyClock::time_point m_LastTraffic{}; // I/O thread: the last pass that sent or collected
};

} // namespace Platform::Net::Detail
