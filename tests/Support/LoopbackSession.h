// Network settings for a test session bound to 127.0.0.1 on a free port,
// without host search, under a GUID of its own so that sessions of other
// tests never meet it. The settings come back when it goes.
#pragma once

#include <cstdint>
#include <random>

#include "Network/NetworkSettings.h"

namespace TestSupport
{

struct LoopbackSession
{
    ANetworkSettings saved = GetNetworkSettings();
    LoopbackSession()
    {
        ANetworkSettings& settings = GetNetworkSettings();
        settings.BindAddress = "127.0.0.1";
        settings.SessionPort = 0;
        settings.DiscoveryPort = -1;
        settings.BroadcastTargets.clear();
        settings.PeerTimeoutMs = 5000;
        std::random_device random;
        for (std::uint8_t& byte : settings.ApplicationGuid.bytes)
            byte = std::uint8_t(random());
    }
    ~LoopbackSession() { GetNetworkSettings() = saved; }
};

} // namespace TestSupport
