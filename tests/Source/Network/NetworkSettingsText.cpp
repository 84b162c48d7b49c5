// The transport options as the network tool and QUILL_TEST_NET give them:
// each option sets its field, a malformed word is one warning naming it and
// leaves that setting at its value, the rest still apply.
#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "Network/NetworkSettings.h"

namespace
{

// Between them the options cover the edge values: port 0 and discovery port -1 count as valid, and
// the return value of 0 means no word was refused.
TEST(NetworkSettingsText, EveryOptionSetsItsField)
{
    ANetworkSettings settings;
    QuillTest::LogCapture log;
    EXPECT_EQ(ApplyNetworkOptionText("--bind 127.0.0.1 --port 0 --discovery-port -1 --discovery-bind 127.0.0.2 "
                                     "--broadcast 127.255.255.255 --broadcast 127.0.0.3 --peer-timeout 250 "
                                     "--search-retry-ms 40 --search-timeout-ms 90 "
                                     "--guid 00112233445566778899aabbccddeeff",
                                     settings),
              0);
    EXPECT_EQ(log.GetLines().size(), 0u);
    EXPECT_EQ(settings.BindAddress, "127.0.0.1");
    EXPECT_EQ(settings.SessionPort, 0);
    EXPECT_EQ(settings.DiscoveryPort, -1);
    EXPECT_EQ(settings.DiscoveryBindAddress, "127.0.0.2");
    // A repeated --broadcast adds to the list in the order given, where a second value could also
    // have replaced the first.
    EXPECT_EQ(settings.BroadcastTargets, (std::vector<std::string>{"127.255.255.255", "127.0.0.3"}));
    EXPECT_EQ(settings.PeerTimeoutMs, 250u);
    EXPECT_EQ(settings.SearchRetryMs, 40u);
    EXPECT_EQ(settings.SearchTimeoutMs, 90u);
    // The first and last digit pairs, 00 and ff, land in bytes 0 and 15, so the 32 digits fill the
    // array in text order.
    EXPECT_EQ(settings.ApplicationGuid.bytes[0], 0x00);
    EXPECT_EQ(settings.ApplicationGuid.bytes[15], 0xff);
}

TEST(NetworkSettingsText, AMalformedWordWarnsOnceAndKeepsThatDefault)
{
    const ANetworkSettings defaults;
    struct Row
    {
        const char* text;
        const char* named; // in the one warning
    };
    // Every row ends in a good --bind, which shows that parsing goes on past the bad word. In the
    // "--port --bind" row the missing value must not swallow --bind, and in the "--colour red" row
    // the unknown option and its value make one warning together.
    const Row rows[] = {
        {"--port 70000 --bind 127.0.0.1", "--port 70000"},
        {"--port abc --bind 127.0.0.1", "--port abc"},
        {"--search-retry-ms 0 --bind 127.0.0.1", "--search-retry-ms 0"},
        {"--search-timeout-ms -5 --bind 127.0.0.1", "--search-timeout-ms -5"},
        {"--guid 12 --bind 127.0.0.1", "--guid 12"},
        {"--port --bind 127.0.0.1", "--port"},
        {"--colour red --bind 127.0.0.1", "--colour"},
        {"stray --bind 127.0.0.1", "stray"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        // Settings and capture are made anew for each row, so the counts below belong to that row
        // alone.
        ANetworkSettings settings;
        QuillTest::LogCapture log;
        EXPECT_EQ(ApplyNetworkOptionText(row.text, settings), 1);
        // This must stop the test on failure, since the next line indexes the first log line.
        ASSERT_EQ(log.GetLines().size(), 1u);
        EXPECT_NE(log.GetLines()[0].text.find(row.named), std::string::npos) << log.GetLines()[0].text;
        EXPECT_EQ(settings.SessionPort, defaults.SessionPort);
        EXPECT_EQ(settings.SearchRetryMs, defaults.SearchRetryMs);
        EXPECT_EQ(settings.SearchTimeoutMs, defaults.SearchTimeoutMs);
        EXPECT_TRUE(settings.ApplicationGuid == defaults.ApplicationGuid);
        // The rest still applies.
        EXPECT_EQ(settings.BindAddress, "127.0.0.1");
    }
}

// Null, empty and blank text are all accepted as no options.
TEST(NetworkSettingsText, EmptyTextChangesNothing)
{
    ANetworkSettings settings;
    EXPECT_EQ(ApplyNetworkOptionText("", settings), 0);
    EXPECT_EQ(ApplyNetworkOptionText(nullptr, settings), 0);
    EXPECT_EQ(ApplyNetworkOptionText("   ", settings), 0);
    EXPECT_EQ(settings.SessionPort, ANetworkSettings().SessionPort);
}

} // namespace
