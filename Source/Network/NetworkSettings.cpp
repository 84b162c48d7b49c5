/*
 * Turns option words into fields of one process-wide settings record and copies that record into
 * the options of the transport layer. ApplyNetworkOptionText splits a text into name and value
 * pairs and hands each to ParseNetworkOption, which checks the value before it stores anything. A
 * bad option therefore leaves its field alone and does not stop the ones after it.
 */
#include "Network/NetworkSettings.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "Gimbrel/Log.h"

namespace
{
// A whole decimal in [low, high].
bool ParseWhole(const char* text, long low, long high, long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtol leaves errno alone on success, so a stale ERANGE from an earlier call would reject a
    // good number.
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    // For "80x" strtol yields 80 with end at the x, so the whole text is refused. out is written
    // only on success.
    if (*end || errno == ERANGE || number < low || number > high)
        return false;
    out = number;
    return true;
}

bool ParsePort(const char* text, int& port)
{
    long number = 0;
    if (!ParseWhole(text, -1, 65535, number))
        return false;
    port = int(number);
    return true;
}

bool ParseMilliseconds(const char* text, std::uint32_t& ms)
{
    long number = 0;
    if (!ParseWhole(text, 1, 24L * 3600 * 1000, number))
        return false;
    ms = std::uint32_t(number);
    return true;
}
} // namespace

ANetworkOptionResult ParseNetworkOption(const std::string& name, const char* value, ANetworkSettings& settings,
                                        bool& broadcastGiven)
{
    // A null value makes every known option a BadValue, while an unknown name returns Unknown
    // whatever its value.
    bool ok = value != nullptr;
    if (name == "--bind")
    {
        if (ok)
            settings.BindAddress = value;
    }
    else if (name == "--port")
        ok = ok && ParsePort(value, settings.SessionPort);
    else if (name == "--discovery-bind")
    {
        if (ok)
            settings.DiscoveryBindAddress = value;
    }
    else if (name == "--discovery-port")
        ok = ok && ParsePort(value, settings.DiscoveryPort);
    else if (name == "--broadcast")
    {
        if (ok)
        {
            if (!broadcastGiven)
                settings.BroadcastTargets.clear();
            broadcastGiven = true;
            settings.BroadcastTargets.push_back(value);
        }
    }
    else if (name == "--peer-timeout")
        ok = ok && ParseMilliseconds(value, settings.PeerTimeoutMs);
    else if (name == "--search-retry-ms")
        ok = ok && ParseMilliseconds(value, settings.SearchRetryMs);
    else if (name == "--search-timeout-ms")
        ok = ok && ParseMilliseconds(value, settings.SearchTimeoutMs);
    else if (name == "--guid")
    {
        // Parsed into a copy, so a failed parse cannot leave the setting half changed.
        Platform::Net::AppGuid guid = settings.ApplicationGuid;
        ok = ok && Platform::Net::ParseAppGuid(value, guid);
        if (ok)
            settings.ApplicationGuid = guid;
    }
    else
        return ANetworkOptionResult::Unknown;
    return ok ? ANetworkOptionResult::Applied : ANetworkOptionResult::BadValue;
}

int ApplyNetworkOptionText(const char* text, ANetworkSettings& settings)
{
    std::istringstream words(text ? text : "");
    std::string name;
    // Local to this call, so the first "--broadcast" of each text replaces the targets left by an
    // earlier one.
    bool broadcastGiven = false;
    int warnings = 0;
    while (words >> name)
    {
        std::string value;
        // An option's value is the next word unless that is an option itself.
        const std::streampos at = words.tellg();
        // In "--bind --port 0" the word after "--bind" is an option, so the stream goes back to
        // just after "--bind", which gets no value, and "--port" is read as the next name. A
        // single dash does not count, so "--discovery-port -1" keeps its value.
        if (!(words >> value) || value.rfind("--", 0) == 0)
        {
            // A read that hit the end of the text leaves the stream failed, and seekg would then
            // do nothing.
            words.clear();
            words.seekg(at);
            value.clear();
        }
        const ANetworkOptionResult result =
            ParseNetworkOption(name, value.empty() ? nullptr : value.c_str(), settings, broadcastGiven);
        if (result == ANetworkOptionResult::Unknown)
            LogWarning("Network settings: unknown option '%s'\n", name.c_str());
        else if (result == ANetworkOptionResult::BadValue)
            LogWarning("Network settings: cannot read '%s %s'; it keeps its default\n", name.c_str(),
                       value.c_str());
        warnings += result != ANetworkOptionResult::Applied;
    }
    return warnings;
}

ANetworkSettings ANetworkSettings::Defaults()
{
    ANetworkSettings settings;
    settings.BroadcastTargets = Platform::Net::InterfaceBroadcastTargets();
    return settings;
}

// SessionPort and ApplicationGuid are not carried over: the port is set to 0 whatever the record
// holds.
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
    // Built once, on the first call, so the broadcast targets reflect the interfaces found at that
    // moment.
    static ANetworkSettings s_Settings = ANetworkSettings::Defaults();
    return s_Settings;
}
