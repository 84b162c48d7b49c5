/*
 * Checks how an address holder prints, how it tells an absent address from an unset one, that
 * copies stand alone, and how the network settings start out and become transport options. The
 * address tests turn an address into text and compare that. The settings are one process-wide
 * object, so a test that changes them in place holds a guard, while the options test works on its
 * own copy.
 */
#include "Network/DirectPlayAddress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Network/NetworkSettings.h"

namespace
{

// Restores the process-wide settings after a test changes them.
struct SettingsGuard
{
    // Taken when the guard is built, so the guard must come before the first change; the
    // destructor then writes it back even when a failed ASSERT leaves the test early.
    ANetworkSettings saved = GetNetworkSettings();
    ~SettingsGuard() { GetNetworkSettings() = saved; }
};

std::string Text(const ADirectPlayAddress& address, std::size_t size = 64)
{
    // The fill makes a missing terminator visible: it is searched for in the first size bytes
    // only, so size must not exceed 64.
    char buffer[64];
    std::memset(buffer, 'x', sizeof(buffer));
    address.FormatText(buffer, size);
    EXPECT_NE(nullptr, std::memchr(buffer, '\0', size));
    return buffer;
}

} // namespace

TEST(DirectPlayAddress, FormatTextTable)
{
    struct Case
    {
        const char* what;
        bool present;
        Platform::Net::Address address;
        std::size_t size;
        const char* text;
    };
    const Case cases[] = {
        {"host and port", true, {"127.0.0.1", 2609}, 64, "127.0.0.1:2609"},
        {"host name without a port", true, {"somehost", -1}, 64, "somehost:-1"},
        {"created, nothing set", true, {"", -1}, 64, ":-1"},
        {"absent", false, {}, 64, ""},
        {"cut to a 6-byte buffer", true, {"127.0.0.1", 2609}, 6, "127.0"},
        {"1-byte buffer", true, {"127.0.0.1", 2609}, 1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ADirectPlayAddress address;
        if (c.present)
            address.Assign(c.address);
        EXPECT_EQ(c.text, Text(address, c.size));
    }
}

TEST(DirectPlayAddress, LocalHostWithTheSettingsPort)
{
    SettingsGuard guard;
    ADirectPlayAddress address;
    // Until Create succeeds the setters fail, and a failed call must not bring the address into
    // being.
    EXPECT_TRUE(address.IsEmpty());
    EXPECT_FALSE(address.SetDefaultPort());
    EXPECT_FALSE(address.SetLocalHost());
    EXPECT_TRUE(address.IsEmpty());

    ASSERT_TRUE(address.Create());
    EXPECT_FALSE(address.IsEmpty());
    ASSERT_TRUE(address.SetLocalHost());
    ASSERT_TRUE(address.SetDefaultPort());
    EXPECT_EQ("127.0.0.1:2609", Text(address));

    // SetDefaultPort reads the port on each call, so the second call replaces 2609 with 40123 and
    // keeps the host.
    GetNetworkSettings().SessionPort = 40123;
    ASSERT_TRUE(address.SetDefaultPort());
    EXPECT_EQ((Platform::Net::Address{"127.0.0.1", 40123}), *address.Get());

    address.Release();
    EXPECT_TRUE(address.IsEmpty());
    EXPECT_EQ(nullptr, address.Get());
}

TEST(DirectPlayAddress, CopyFromCopiesPresenceAndValue)
{
    ADirectPlayAddress source, copy;
    source.Assign({"10.1.2.3", 7});
    copy.CopyFrom(source);
    EXPECT_EQ("10.1.2.3:7", Text(copy));
    source.Release();
    EXPECT_EQ("10.1.2.3:7", Text(copy)); // an own copy

    ADirectPlayAddress empty;
    copy.CopyFrom(empty);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ("", Text(copy));
}

TEST(NetworkSettings, DefaultsAndOptions)
{
    const ANetworkSettings defaults = ANetworkSettings::Defaults();
    EXPECT_EQ(2609, defaults.SessionPort);
    EXPECT_EQ(2610, defaults.DiscoveryPort);
    EXPECT_EQ("0.0.0.0", defaults.DiscoveryBindAddress);
    EXPECT_EQ("", defaults.BindAddress);
    EXPECT_EQ(Platform::Net::InterfaceBroadcastTargets(), defaults.BroadcastTargets);
    for (const std::string& target : defaults.BroadcastTargets)
        EXPECT_NE("255.255.255.255", target);
    EXPECT_EQ(ANetworkSettings::kApplicationGuid, defaults.ApplicationGuid);
    EXPECT_NE(Platform::Net::AppGuid{}, defaults.ApplicationGuid);

    ANetworkSettings changed = defaults;
    changed.BindAddress = "127.0.0.1";
    changed.DiscoveryPort = 0;
    changed.DiscoveryBindAddress = "127.255.255.255";
    changed.BroadcastTargets = {"127.255.255.255"};
    changed.PeerTimeoutMs = 1234;
    changed.SearchRetryMs = 20;
    changed.SearchTimeoutMs = 150;
    const Platform::Net::Options options = changed.MakeOptions();
    EXPECT_EQ("127.0.0.1", options.bindAddress);
    // The options carry port 0 although SessionPort is still 2609 in the changed copy.
    EXPECT_EQ(0, options.port);
    EXPECT_EQ(0, options.discoveryPort);
    EXPECT_EQ("127.255.255.255", options.discoveryBindAddress);
    EXPECT_EQ(changed.BroadcastTargets, options.broadcastTargets);
    EXPECT_EQ(1234u, options.peerTimeoutMs);
    EXPECT_EQ(20u, options.searchRetryMs);
    EXPECT_EQ(150u, options.searchTimeoutMs);
}
