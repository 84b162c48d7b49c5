/*
 * Encodes and decodes what sessions exchange: the connect value, the hello and welcome messages,
 * and the search query and response. Numbers are written byte by byte, low byte first, so the
 * layout does not depend on the machine. A response starts with the whole query it answers, so
 * both go through PutQuery and GetQuery. Decoders check the size before reading and report a fault
 * as an empty optional or a reason text, with null for success.
 */
#include "Platform/Net/Wire.h"

#include <cstring>

namespace Platform::Net::Wire
{

namespace
{

constexpr std::uint32_t kConnectMagic = 0xA7C30000u;
constexpr std::uint32_t kSearchMagic = 0x5E7A91C4u;
constexpr std::uint8_t kHello = 1;
constexpr std::uint8_t kWelcome = 2;

// 0x01020304 goes out as 04 03 02 01, and Get32 puts it together the same way.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t Get32(const std::uint8_t* data)
{
    return std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
           std::uint32_t(data[3]) << 24;
}

// Magic at 0, version at 4, guid at 5 and nonce at 21: 25 bytes, at the offsets GetQuery reads.
void PutQuery(std::vector<std::uint8_t>& out, const Query& query)
{
    Put32(out, kSearchMagic);
    out.push_back(query.version);
    out.insert(out.end(), query.guid.bytes, query.guid.bytes + 16);
    Put32(out, query.nonce);
}

// Allows bytes after the query, since a response carries more; DecodeQuery adds the exact size
// check.
const char* GetQuery(const std::uint8_t* data, std::size_t size, Query& out)
{
    if (size < kQuerySize)
        return "short";
    if (Get32(data) != kSearchMagic)
        return "wrong magic";
    out.version = data[4];
    std::memcpy(out.guid.bytes, data + 5, 16);
    out.nonce = Get32(data + 21);
    return nullptr;
}

} // namespace

std::uint32_t ConnectData(std::uint32_t version)
{
    // The low half of the magic is zero and takes the version: version 3 gives 0xA7C30003. Only 16
    // bits are kept, so 0x10003 gives the same value.
    return kConnectMagic | (version & 0xFFFFu);
}

bool ConnectDataMatches(std::uint32_t data, std::uint32_t version)
{
    return data == ConnectData(version);
}

bool IsRejection(std::uint32_t reason)
{
    return reason == ReasonFull || reason == ReasonApplication || reason == ReasonProtocol || reason == ReasonRefused;
}

std::vector<std::uint8_t> EncodeHello(const AppGuid& guid)
{
    std::vector<std::uint8_t> out{kHello};
    out.insert(out.end(), guid.bytes, guid.bytes + 16);
    return out;
}

std::optional<AppGuid> DecodeHello(const std::uint8_t* data, std::size_t size)
{
    // One tag byte and 16 guid bytes. The size is tested first, so an empty packet is never read.
    if (size != 17 || data[0] != kHello)
        return std::nullopt;
    AppGuid guid;
    std::memcpy(guid.bytes, data + 1, 16);
    return guid;
}

std::vector<std::uint8_t> EncodeWelcome(PlayerId id)
{
    std::vector<std::uint8_t> out{kWelcome};
    Put32(out, id);
    return out;
}

std::optional<PlayerId> DecodeWelcome(const std::uint8_t* data, std::size_t size)
{
    if (size != 5 || data[0] != kWelcome)
        return std::nullopt;
    PlayerId id = Get32(data + 1);
    // The reserved ids never name a player, so a welcome carrying one counts as malformed.
    if (id == kNoPlayer || id == kInvalidPlayer)
        return std::nullopt;
    return id;
}

std::vector<std::uint8_t> EncodeQuery(const Query& query)
{
    std::vector<std::uint8_t> out;
    PutQuery(out, query);
    return out;
}

std::vector<std::uint8_t> EncodeResponse(const Response& response)
{
    std::vector<std::uint8_t> out;
    PutQuery(out, response.query);
    out.push_back(static_cast<std::uint8_t>(response.sessionPort));
    out.push_back(static_cast<std::uint8_t>(response.sessionPort >> 8));
    out.push_back(response.currentPlayers);
    out.push_back(response.maxPlayers);
    // Cut before the length is written, so the length byte describes the bytes that follow it.
    std::string name = CutUtf8(response.name, kMaxNameBytes);
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

const char* DecodeQuery(const std::uint8_t* data, std::size_t size, Query& out)
{
    if (const char* fault = GetQuery(data, size, out))
        return fault;
    return size == kQuerySize ? nullptr : "wrong size";
}

const char* DecodeResponse(const std::uint8_t* data, std::size_t size, Response& out)
{
    if (size < kResponseFixedSize)
        return "short";
    if (const char* fault = GetQuery(data, size, out.query))
        return fault;
    const std::uint8_t* tail = data + kQuerySize;
    out.sessionPort = static_cast<std::uint16_t>(tail[0] | tail[1] << 8);
    out.currentPlayers = tail[2];
    out.maxPlayers = tail[3];
    std::size_t length = tail[4];
    // The name must fill the datagram exactly: a length of 4 needs four more bytes, and both three
    // and five are refused.
    if (kResponseFixedSize + length != size)
        return "name length past the end";
    out.name.assign(reinterpret_cast<const char*>(tail + 5), length);
    return nullptr;
}

std::string CutUtf8(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // Cutting the bytes 61 C3 A9 to 2 finds A9, a continuation byte, at index 2 and steps back to
    // C3, so only 61 is kept.
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the cut sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace Platform::Net::Wire

#include "Gimbrel/Log.h"

namespace Platform::Net::Wire
{

void DropLog::Drop(const Address& from, const char* why)
{
    // Only the first drop since the last Report is logged in full; later ones are just counted, so
    // a stream of bad datagrams cannot fill the log.
    if (m_Count++ == 0)
        LogWarning("Network: %s dropped a datagram from %s:%i (%s)", m_SocketName, from.hostname.c_str(), from.port,
                   why);
}

void DropLog::Report()
{
    if (m_Count > 0)
        LogInfo("Network: %s dropped %i datagrams", m_SocketName, m_Count);
    // Starts a new round, in which the next drop is logged in full again.
    m_Count = 0;
}

} // namespace Platform::Net::Wire
