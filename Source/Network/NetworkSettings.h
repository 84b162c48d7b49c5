// The transport settings of this process: where sessions bind and listen,
// where host searches go, the application id and the peer and search times.
//
// The game runs on the defaults; tests and tools change the record before a
// session starts (a running session keeps the values it started with).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Net/Net.h"

struct ANetworkSettings
{
    // Local address sessions bind ("" = any) and the port a host listens on.
    std::string BindAddress;
    int SessionPort = Platform::Net::kDefaultSessionPort;
    // Host search: the port and address a host answers on (-1 = no answers)
    // and where a client broadcasts its queries (empty = no host search).
    int DiscoveryPort = Platform::Net::kDefaultDiscoveryPort;
    std::string DiscoveryBindAddress = "0.0.0.0";
    std::vector<std::string> BroadcastTargets;
    Platform::Net::AppGuid ApplicationGuid = kApplicationGuid;
    std::uint32_t PeerTimeoutMs = 10000;
    // How long a host waits for a new link's hello before it frees the place.
    std::uint32_t HelloTimeoutMs = 5000;
    std::uint32_t SearchRetryMs = 1000;
    std::uint32_t SearchTimeoutMs = 1500;

    // Only sessions of the same application id meet.
    static constexpr Platform::Net::AppGuid kApplicationGuid = {
        {0x51, 0x6d, 0x0f, 0x3a, 0x9c, 0x42, 0x4e, 0x17, 0xb5, 0x28, 0x6e, 0xd1, 0x03, 0x7a, 0xc4, 0x90}};

    // The production values; broadcast targets from the interfaces.
    static ANetworkSettings Defaults();
    // The layer's options for a session started now.
    Platform::Net::Options MakeOptions() const;
};

// One transport option ("--bind", "--port", "--discovery-bind",
// "--discovery-port", "--broadcast", "--peer-timeout", "--guid",
// "--search-retry-ms", "--search-timeout-ms") with its value into the record.
// Unknown: false and unchanged. Known with a bad value: false, the setting
// keeps its value. broadcastGiven tracks the first "--broadcast", which
// replaces the interface targets; later ones add to them.
enum class ANetworkOptionResult
{
    Unknown,
    Applied,
    BadValue,
};
ANetworkOptionResult ParseNetworkOption(const std::string& name, const char* value, ANetworkSettings& settings,
                                        bool& broadcastGiven);
// Whitespace-separated options ("--bind 127.0.0.1 --port 0 ..."): each
// malformed or unknown word logged once as a warning naming it; the rest
// applied. The number of warnings.
int ApplyNetworkOptionText(const char* text, ANetworkSettings& settings);

// The process-wide record (the defaults until someone changes it).
ANetworkSettings& GetNetworkSettings();
