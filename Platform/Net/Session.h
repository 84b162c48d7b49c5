// Server and client sessions.
//
// A server hosts one session: it raises CreatePlayer for its own player
// first, then, for each remote player, IndicateConnect (which the handler may
// refuse), CreatePlayer, that player's Receives and exactly one
// DestroyPlayer. A client connects to one host: ConnectComplete once, then
// its Receives, then TerminateSession when the host closes or the link times
// out.
//
// Messages: guaranteed ones from one sender arrive once, whole and in send
// order; unguaranteed ones may be lost or reordered, never duplicated or
// cut; no order holds between the two kinds. Sends copy the bytes and never
// wait for the handler or the I/O thread.
//
// Locks: the handler runs on the I/O thread (or in Pump) with no lock of the
// layer held, so it may take game locks. Game calls hold the layer's mutex
// only briefly. Close and CancelAll wait for a running handler call: their
// caller must hold neither the packet-buffer lock nor an interface lock
// (the handler may be waiting for them), and neither may be called from the
// handler.
#pragma once

#include "Platform/Net/Net.h"

#include <memory>

namespace Platform::Net
{

class ServerSession
{
public:
    static std::unique_ptr<ServerSession> Create(const Options& options);
    ~ServerSession(); // closes

    // Sets the handler; must precede Host.
    bool Initialize(Handler handler);
    // Hosts on the bind address and `port` (0 = any; SessionPort reads it
    // back) for at most maxPlayers remote players (0 or more than the
    // player limit: the limit). Also answers host searches from then on.
    Result Host(const AppGuid& guid, const std::string& sessionName, int port, int maxPlayers);
    int SessionPort() const;   // -1 while not hosting
    int DiscoveryPort() const; // the responder's bound port, -1 without one
    PlayerId HostPlayerId() const;
    int PlayerCount() const;   // remote players

    // ConnectionLost for an unknown or gone player; Failed for a message
    // over the send limit or an empty one.
    Result SendTo(PlayerId player, const void* data, std::uint32_t size, SendFlags flags);
    // Frees a buffer kept by the handler; any thread, also after Close.
    static void ReturnBuffer(BufferHandle buffer);
    // Ends a player's link; its DestroyPlayer follows.
    Result DestroyPlayer(PlayerId player);
    // Ends the session and joins the I/O thread: no handler call runs or
    // starts after it returns. Clients see TerminateSession.
    void Close();
    // Without an own thread: services the network once, waiting up to
    // timeoutMs for traffic, and calls the handler for what arrived.
    void Pump(int timeoutMs);
    // Test seam: the share of received datagrams discarded from now on.
    void SetDropShare(double share);
    Traffic GetTraffic() const;

    struct Impl;

private:
    explicit ServerSession(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_Impl;
};

class ClientSession
{
public:
    static std::unique_ptr<ClientSession> Create(const Options& options);
    ~ClientSession(); // closes

    bool Initialize(Handler handler);
    // Starts connecting; ConnectComplete follows unless this fails at once.
    Result Connect(const AppGuid& guid, const Address& host);
    // The own player id from the host's welcome; 0 until then.
    PlayerId GetPlayerId() const;
    Result Send(const void* data, std::uint32_t size, SendFlags flags);
    static void ReturnBuffer(BufferHandle buffer);

    // True when there is at least one broadcast target.
    bool SupportsBroadcast() const;
    // Sends `count` queries, one per retry interval, reports each host once
    // per search and then exactly one AsyncOpComplete. Failed (and no
    // completion) when the search socket cannot be made or a search runs.
    Result EnumHosts(const AppGuid& guid, int count);
    // Ends a running search (AsyncOpComplete Cancelled, no response after
    // this returns) and a pending connection (ConnectComplete Cancelled).
    void CancelAll();

    void Close();
    void Pump(int timeoutMs);
    void SetDropShare(double share); // test seam, as for the server
    Traffic GetTraffic() const;

    struct Impl;

private:
    explicit ClientSession(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_Impl;
};

} // namespace Platform::Net
