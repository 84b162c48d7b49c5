// The transport options' text (QUILL_TEST_NET): any text parses, and the
// ports and times stay in their ranges.
#include <string>

#include "FuzzSupport.h"
#include "Network/NetworkSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ANetworkSettings settings;
    ApplyNetworkOptionText(text.c_str(), settings);
    if (settings.SessionPort < -1 || settings.SessionPort > 65535 || settings.DiscoveryPort < -1 ||
        settings.DiscoveryPort > 65535)
        Fuzz::Fail("port out of range");
    if (settings.SearchRetryMs == 0 || settings.SearchTimeoutMs == 0 || settings.PeerTimeoutMs == 0)
        Fuzz::Fail("a time of zero");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    return 0;
}
