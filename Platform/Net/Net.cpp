/*
 * Starts and stops ENet for the whole process by a reference count, and turns results, addresses,
 * interface lists and application ids into text or values. Startup and Shutdown share one counter
 * under one mutex, so each successful Startup needs its own Shutdown. The other functions keep no
 * state between calls.
 */
#include "Platform/Net/Net.h"

#include "Gimbrel/Log.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>

namespace Platform::Net
{

namespace
{
std::mutex g_LibraryMutex;
int g_LibraryUsers = 0;
} // namespace

const char* ResultName(Result result)
{
    switch (result)
    {
    case Result::Ok: return "Ok";
    case Result::Failed: return "Failed";
    case Result::HostRejected: return "HostRejected";
    case Result::ConnectionLost: return "ConnectionLost";
    case Result::Timeout: return "Timeout";
    case Result::Cancelled: return "Cancelled";
    }
    return "?";
}

const char* MessageTypeName(MessageType type)
{
    switch (type)
    {
    case MessageType::ConnectComplete: return "ConnectComplete";
    case MessageType::CreatePlayer: return "CreatePlayer";
    case MessageType::DestroyPlayer: return "DestroyPlayer";
    case MessageType::IndicateConnect: return "IndicateConnect";
    case MessageType::Receive: return "Receive";
    case MessageType::TerminateSession: return "TerminateSession";
    case MessageType::EnumHostsQuery: return "EnumHostsQuery";
    case MessageType::EnumHostsResponse: return "EnumHostsResponse";
    case MessageType::AsyncOpComplete: return "AsyncOpComplete";
    }
    return "?";
}

bool Startup()
{
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    // A failed start leaves the count at zero, so the next call tries again.
    if (g_LibraryUsers == 0 && enet_initialize() != 0)
    {
        LogError("Network library failed to start");
        return false;
    }
    ++g_LibraryUsers;
    return true;
}

void Shutdown()
{
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    // A call with no user left is ignored. With two users, the first Shutdown takes the count to 1
    // and the second to 0, which stops the library.
    if (g_LibraryUsers > 0 && --g_LibraryUsers == 0)
        enet_deinitialize();
}

void FormatAddress(char* buffer, std::size_t size, const Address& address)
{
    if (!buffer || size == 0)
        return;
    // A text too long for the buffer is cut and still terminated.
    std::snprintf(buffer, size, "%s:%i", address.hostname.c_str(), address.port);
}

std::vector<std::string> InterfaceBroadcastTargets()
{
    std::vector<std::string> targets;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return targets;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        // An interface may come without an address. The broadcast flag matters because on a
        // point-to-point link the same field holds the other end's address.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_BROADCAST) ||
            !(entry->ifa_flags & IFF_UP) || !entry->ifa_broadaddr)
            continue;
        const auto* broadcast = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr);
        if (broadcast->sin_addr.s_addr == htonl(INADDR_BROADCAST) || broadcast->sin_addr.s_addr == 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &broadcast->sin_addr, text, sizeof(text));
        // Two addresses on one subnet share a broadcast address; listing it once keeps a search
        // from sending each query there twice.
        bool known = false;
        for (const std::string& target : targets)
            known = known || target == text;
        if (!known)
            targets.emplace_back(text);
    }
    freeifaddrs(list);
    return targets;
}

bool ParseAppGuid(const char* text, AppGuid& guid)
{
    if (std::strlen(text) != 2 * sizeof(guid.bytes))
        return false;
    for (std::size_t i = 0; i < sizeof(guid.bytes); ++i)
    {
        const char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
        char* end = nullptr;
        const unsigned long byte = std::strtoul(pair, &end, 16);
        // strtoul accepts a leading space or sign, so "+5" would pass without the test of the
        // first character. A bad second character, as in "5g", leaves end short of the terminator.
        if (*end || !std::isxdigit(static_cast<unsigned char>(pair[0])))
            return false;
        guid.bytes[i] = std::uint8_t(byte);
    }
    return true;
}

} // namespace Platform::Net
