// Control and host-search datagrams: what is accepted and why the rest is
// dropped.
#include "Platform/Net/Wire.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Platform::Net;

TEST(PlatformNetWire, ControlMessages)
{
    AppGuid guid;
    // Multiples of 17 run from 0x00 to 0xFF (15 * 17 = 255), so all bytes differ and a swapped or
    // shifted one shows.
    for (int i = 0; i < 16; ++i)
        guid.bytes[i] = static_cast<std::uint8_t>(i * 17);
    std::vector<std::uint8_t> hello = Wire::EncodeHello(guid);
    // The decoder returns an optional. The assertion makes the dereference on the next line valid.
    ASSERT_TRUE(Wire::DecodeHello(hello.data(), hello.size()));
    EXPECT_EQ(guid, *Wire::DecodeHello(hello.data(), hello.size()));
    EXPECT_FALSE(Wire::DecodeHello(hello.data(), hello.size() - 1));
    std::vector<std::uint8_t> welcome = Wire::EncodeWelcome(0x1234);
    EXPECT_FALSE(Wire::DecodeHello(welcome.data(), welcome.size()));

    struct Case
    {
        PlayerId id;
        bool accepted;
    };
    // Encoding takes any id, and it is the decoder that refuses the two reserved values.
    // 0xFFFFFFFE shows that large ids are accepted.
    for (Case c : {Case{0x100, true}, Case{0xFFFFFFFEu, true}, Case{kNoPlayer, false}, Case{kInvalidPlayer, false}})
    {
        std::vector<std::uint8_t> bytes = Wire::EncodeWelcome(c.id);
        EXPECT_EQ(c.accepted, Wire::DecodeWelcome(bytes.data(), bytes.size()).has_value()) << c.id;
    }
    EXPECT_FALSE(Wire::DecodeWelcome(welcome.data(), welcome.size() - 1));
    EXPECT_FALSE(Wire::DecodeWelcome(hello.data(), 5));

    EXPECT_TRUE(Wire::ConnectDataMatches(Wire::ConnectData(1), 1));
    EXPECT_FALSE(Wire::ConnectDataMatches(Wire::ConnectData(2), 1));
    EXPECT_FALSE(Wire::ConnectDataMatches(1, 1)); // no magic
}

TEST(PlatformNetWire, SearchDatagrams)
{
    Wire::Response response;
    response.query = {1, {}, 0xDEADBEEF};
    response.query.guid.bytes[3] = 9;
    response.sessionPort = 2609;
    response.currentPlayers = 3;
    response.maxPlayers = 32;
    response.name = "host";
    std::vector<std::uint8_t> bytes = Wire::EncodeResponse(response);
    // The name is stored without a terminating zero: the fixed part plus the four letters of
    // "host".
    ASSERT_EQ(Wire::kResponseFixedSize + 4, bytes.size());
    Wire::Response read;
    // A null result means the datagram was accepted. Otherwise the result is a text that names the
    // fault.
    ASSERT_EQ(nullptr, Wire::DecodeResponse(bytes.data(), bytes.size(), read));
    EXPECT_EQ(response.query.nonce, read.query.nonce);
    EXPECT_EQ(response.query.guid, read.query.guid);
    EXPECT_EQ(2609, read.sessionPort);
    EXPECT_EQ(3, read.currentPlayers);
    EXPECT_EQ(32, read.maxPlayers);
    EXPECT_EQ("host", read.name);

    struct Case
    {
        const char* name;
        std::size_t size;
        std::size_t flip; // byte to change, or none
        const char* fault;
    };
    // The largest size_t cannot be an index into the datagram, so it can mark rows that change no
    // byte.
    const std::size_t none = ~std::size_t(0);
    // The name has to end exactly where the datagram ends. Its stored length is 4, so three bytes
    // left or five left give the same fault.
    const Case cases[] = {
        {"short", Wire::kResponseFixedSize - 1, none, "short"},
        {"magic", bytes.size(), 0, "wrong magic"},
        {"name past the end", bytes.size() - 1, none, "name length past the end"},
        {"trailing byte", bytes.size() + 1, none, "name length past the end"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> bad = bytes;
        // Cuts the good datagram or pads it with a zero byte, depending on the row.
        bad.resize(c.size, 0);
        if (c.flip != none)
            bad[c.flip] ^= 0xFF;
        const char* fault = Wire::DecodeResponse(bad.data(), bad.size(), read);
        ASSERT_NE(nullptr, fault) << c.name;
        EXPECT_STREQ(c.fault, fault) << c.name;
    }

    std::vector<std::uint8_t> query = Wire::EncodeQuery(response.query);
    ASSERT_EQ(Wire::kQuerySize, query.size());
    Wire::Query readQuery;
    EXPECT_EQ(nullptr, Wire::DecodeQuery(query.data(), query.size(), readQuery));
    EXPECT_EQ(0xDEADBEEF, readQuery.nonce);
    EXPECT_STREQ("short", Wire::DecodeQuery(query.data(), query.size() - 1, readQuery));
    // A query has one fixed size, so an extra byte is a fault as well, with a text of its own.
    query.push_back(0);
    EXPECT_STREQ("wrong size", Wire::DecodeQuery(query.data(), query.size(), readQuery));
}

TEST(AppGuidText, ThirtyTwoHexDigitsAndNothingElse)
{
    AppGuid guid;
    // Letters of either case are accepted. Byte i comes from digits 2i and 2i + 1, so byte 5 is
    // the pair "55".
    ASSERT_TRUE(ParseAppGuid("00112233445566778899aabbccddeeFF", guid));
    EXPECT_EQ(guid.bytes[0], 0x00);
    EXPECT_EQ(guid.bytes[5], 0x55);
    EXPECT_EQ(guid.bytes[15], 0xFF);
    // The first three have the wrong length. The other four are 32 characters long and hold a
    // space, a sign, a 0x prefix or a letter past f; strtoul and its kin would accept some of
    // these, so a parser built on them must check each character.
    for (const char* bad : {"", "0011", "00112233445566778899aabbccddeeff00", "0011223344556677 899aabbccddeeff",
                            "+011223344556677889aabbccddeeff0", "0x112233445566778899aabbccddeeff",
                            "00112233445566778899aabbccddeegg"})
        EXPECT_FALSE(ParseAppGuid(bad, guid)) << "'" << bad << "'";
}
