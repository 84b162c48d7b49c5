// Transport settings for one test: bound to 127.0.0.1 on a free port, no
// host search, and an application id of this test only, so that sessions of
// other tests never meet it. The defaults come back after it.
#pragma once

#include <cstdint>
#include <random>

#include "Network/NetworkSettings.h"

namespace QuillTest
{

struct LoopbackSettings
{
    ANetworkSettings saved = GetNetworkSettings();
    LoopbackSettings()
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
    ~LoopbackSettings() { GetNetworkSettings() = saved; }
    LoopbackSettings(const LoopbackSettings&) = delete;
    LoopbackSettings& operator=(const LoopbackSettings&) = delete;
};

} // namespace QuillTest
