// Session transport over UDP: the types shared by the server and client
// sessions (Session.h) and the host search.
//
// Threads: each session object runs one I/O thread (or none, when the owner
// pumps it) that services the network and calls the session's handler, one
// call at a time, never while holding the session's own mutex. Game calls
// take that mutex only briefly; it is the innermost lock of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform::Net
{

using PlayerId = std::uint32_t;
// A received buffer kept by the handler; non-zero for layer buffers.
using BufferHandle = std::uintptr_t;

// Identifies the application: only sessions of the same application meet.
struct AppGuid
{
    std::uint8_t bytes[16] = {};
    bool operator==(const AppGuid&) const = default;
};

// 32 hex digits, two a byte in order; false (guid unchanged in part or
// whole) for any other text.
bool ParseAppGuid(const char* text, AppGuid& guid);

// A host address: IPv4 text or host name (UTF-8, empty = none) and port
// (-1 = none).
struct Address
{
    std::string hostname;
    int port = -1;
    bool operator==(const Address&) const = default;
};

enum class Result
{
    Ok,
    Failed,
    HostRejected,
    ConnectionLost,
    Timeout,
    Cancelled,
};

const char* ResultName(Result result);

// The largest message either side sends (the largest packet-buffer stream).
constexpr std::uint32_t kMaxMessage = 4100;
constexpr int kDefaultPlayerLimit = 32;
// The production session and host-search ports.
constexpr int kDefaultSessionPort = 2609;
constexpr int kDefaultDiscoveryPort = 2610;
// Player ids the layer never hands out (the game uses them as sentinels).
constexpr PlayerId kNoPlayer = 0;
constexpr PlayerId kInvalidPlayer = 0xFFFF;

enum class MessageType
{
    ConnectComplete,   // client: result of Connect
    CreatePlayer,      // server: a player joined (the host's own first)
    DestroyPlayer,     // server: a player left
    IndicateConnect,   // server: a player asks to join; may be refused
    Receive,           // data from the peer
    TerminateSession,  // client: the session ended
    EnumHostsQuery,    // server: a host search was answered
    EnumHostsResponse, // client: a host answered the search
    AsyncOpComplete,   // client: the host search ended
};

const char* MessageTypeName(MessageType type);

struct Message
{
    MessageType type = MessageType::Receive;
    Result result = Result::Ok;
    PlayerId player = kNoPlayer; // the player concerned (server); own id (client)
    const std::uint8_t* data = nullptr; // Receive: valid during the call, or
    std::uint32_t size = 0;             // until ReturnBuffer after KeepBuffer
    BufferHandle buffer = 0;
    Address from; // IndicateConnect, EnumHostsQuery: the peer; EnumHostsResponse:
                  // the responder's IP with its session port
    std::string sessionName; // EnumHostsResponse
    int currentPlayers = 0;  // EnumHostsResponse
    int maxPlayers = 0;      // EnumHostsResponse
};

enum class HandlerAnswer
{
    Done,       // a Receive buffer is freed at once
    KeepBuffer, // Receive: the buffer stays valid until ReturnBuffer
    Refuse,     // IndicateConnect: the player is turned away
};

using Handler = std::function<HandlerAnswer(const Message&)>;

struct SendFlags
{
    bool guaranteed = true; // once, whole, in send order; else may be lost
    int priority = 0;       // accepted and ignored
};

// What a session has carried since it was made: the game's messages and
// their bytes each way, and the bytes of the datagrams on the wire
// (transport headers, acknowledgements and resends included).
struct Traffic
{
    std::uint64_t messagesSent = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t messagesReceived = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t wireBytesSent = 0;
    std::uint64_t wireBytesReceived = 0;
    std::uint64_t datagramsSent = 0;
    std::uint64_t datagramsReceived = 0;
};

struct Options
{
    // Local address the session binds ("" = any). The client binds `port`
    // (0 = any); the server binds the port given to Host.
    std::string bindAddress;
    int port = 0;
    // A peer that stays silent this long is disconnected.
    std::uint32_t peerTimeoutMs = 10000;
    // Server: a link that has not said hello this long after it began is
    // ended and its player place freed.
    std::uint32_t helloTimeoutMs = 5000;
    // Server: what one peer may have waiting for the game (handed over, not
    // yet freed). Past it the peer's unguaranteed messages are dropped; a
    // peer still past it after overQueueMs, or past four times it, is
    // disconnected.
    std::uint32_t peerQueueMessages = 1024;
    std::uint32_t peerQueueBytes = 1u << 20;
    std::uint32_t overQueueMs = 2000;
    // false: no I/O thread; the owner calls Pump.
    bool ownThread = true;
    int playerLimit = kDefaultPlayerLimit;

    // Host search.
    int discoveryPort = kDefaultDiscoveryPort; // -1 = none
    std::string discoveryBindAddress = "0.0.0.0";
    // Where the search is broadcast; empty = no host search. The game fills
    // it from InterfaceBroadcastTargets().
    std::vector<std::string> broadcastTargets;
    std::uint32_t searchRetryMs = 1000;
    std::uint32_t searchTimeoutMs = 1500;

    // Test seams.
    double dropShare = 0.0; // share of received datagrams discarded
    std::uint32_t dropSeed = 1;
    std::uint32_t protocolVersion = 1;
    std::uint32_t maxSendSize = kMaxMessage;
    bool sendHello = true; // false: the client links and never says hello
};

// Reference-counted start and stop of the network library; sessions also
// hold a reference of their own. False when the library cannot start.
bool Startup();
void Shutdown();

// Received buffers that handlers kept (KeepBuffer) and have not given back
// with ReturnBuffer yet, over every session of the process.
long KeptBufferCount();

// "%s:%i" of hostname and port, bounded to the buffer.
void FormatAddress(char* buffer, std::size_t size, const Address& address);

// The broadcast address of every IPv4 interface that has one.
std::vector<std::string> InterfaceBroadcastTargets();

} // namespace Platform::Net
