#include "Network/NetworkSettings.h"

ANetworkSettings ANetworkSettings::Defaults()
{
    ANetworkSettings settings;
    settings.BroadcastTargets = Platform::Net::InterfaceBroadcastTargets();
    return settings;
}

Platform::Net::Options ANetworkSettings::MakeOptions() const
{
    Platform::Net::Options options;
    options.bindAddress = BindAddress;
    options.port = 0;
    options.peerTimeoutMs = PeerTimeoutMs;
    options.helloTimeoutMs = HelloTimeoutMs;
    options.discoveryPort = DiscoveryPort;
    options.discoveryBindAddress = DiscoveryBindAddress;
    options.broadcastTargets = BroadcastTargets;
    options.searchRetryMs = SearchRetryMs;
    options.searchTimeoutMs = SearchTimeoutMs;
    return options;
}

ANetworkSettings& GetNetworkSettings()
{
    static ANetworkSettings s_Settings = ANetworkSettings::Defaults();
    return s_Settings;
}
