// Control and host-search datagrams of the session layer (little-endian).
#pragma once

#include "Platform/Net/Net.h"

#include <optional>

namespace Platform::Net::Wire
{

// Connect data of a link: magic in the high half, protocol version low.
std::uint32_t ConnectData(std::uint32_t version);
bool ConnectDataMatches(std::uint32_t data, std::uint32_t version);

// Why a link was ended, carried in the disconnect data.
enum Reason : std::uint32_t
{
    ReasonNone = 0, // time-out or no reason
    ReasonClosing = 1,
    ReasonFull = 2,
    ReasonApplication = 3,
    ReasonProtocol = 4,
    ReasonRefused = 5,
    ReasonMalformed = 6,
    ReasonRemoved = 7,
    ReasonNoHello = 8,
    ReasonFlooding = 9,
};
bool IsRejection(std::uint32_t reason);

// The client's first message: HELLO with the application; the host's first:
// WELCOME with the player id.
std::vector<std::uint8_t> EncodeHello(const AppGuid& guid);
std::optional<AppGuid> DecodeHello(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> EncodeWelcome(PlayerId id);
std::optional<PlayerId> DecodeWelcome(const std::uint8_t* data, std::size_t size);

struct Query
{
    std::uint8_t version = 0;
    AppGuid guid;
    std::uint32_t nonce = 0;
};

struct Response
{
    Query query; // echoes the query
    std::uint16_t sessionPort = 0;
    std::uint8_t currentPlayers = 0;
    std::uint8_t maxPlayers = 0;
    std::string name; // at most 255 bytes
};

constexpr std::size_t kQuerySize = 4 + 1 + 16 + 4;
constexpr std::size_t kResponseFixedSize = kQuerySize + 2 + 1 + 1 + 1;
constexpr std::size_t kMaxNameBytes = 255;

std::vector<std::uint8_t> EncodeQuery(const Query& query);
std::vector<std::uint8_t> EncodeResponse(const Response& response);
// Why a datagram was dropped (null when well-formed).
const char* DecodeQuery(const std::uint8_t* data, std::size_t size, Query& out);
const char* DecodeResponse(const std::uint8_t* data, std::size_t size, Response& out);

// The text cut to at most maxBytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& text, std::size_t maxBytes);

} // namespace Platform::Net::Wire

namespace Platform::Net::Wire
{

// Logs the first datagram a socket drops, with its source, then only counts
// them until Report.
class DropLog
{
public:
    explicit DropLog(const char* socketName) : m_SocketName(socketName) {}
    void Drop(const Address& from, const char* why);
    // Logs the count (when any) and starts again.
    void Report();
    int Count() const { return m_Count; }

private:
    const char* m_SocketName;
    int m_Count = 0;
};

} // namespace Platform::Net::Wire
