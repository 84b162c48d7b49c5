// The player packets 15-18 (and the rules delta 19) byte for byte, what the
// client makes of them, and each refusal with its one log line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Network/NetworkPacketBuffers.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "StreamBytes.h"

namespace
{

using QuillTest::Bytes;

// Joins the parts in the order given, so an expected message can be written field by field.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Name fields have a fixed size and are filled up with zeros. The text must not be longer than
// kNameSize, as memcpy does not check; a text of exactly that length leaves no closing zero.
Bytes Name(const char* text)
{
    Bytes name(ACharacterInfo::kNameSize, 0);
    std::memcpy(name.data(), text, std::strlen(text));
    return name;
}

// The full race info of a fresh player: every bit, position 1, result 2,
// next checkpoint 0 (as 1), the rest 0.
const Bytes kFreshRaceInfo = {0xFF, 0x3F, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0,
                              0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The full character record of "ai_r" in colour 0xFFAA0000, without
// campaign progress.
Bytes AiRecord()
{
    // 85 bytes: four of group mask, four of version, two names of 30, four each of colour,
    // appearance and medal, one of level, two of cash, one for the empty hand and one for the unit
    // count. Tests below patch single bytes by these offsets, so a change of layout moves their
    // constants too.
    return Concat({{0xCF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0},
                   Name("ai_r"),
                   Name(""),
                   {0x00, 0x00, 0xAA, 0xFF},
                   {0, 0, 0, 0},
                   {0, 0, 0, 0},
                   {0},
                   {0, 0},
                   {0x00, 0x00}});
}

// Server and client player managers share one process and one local session, with the human in
// slot 0. Tests either send through the managers and let Step carry the packets across, or hand
// bytes straight to a handler through Receive. The network is declared first, so it outlives both
// managers.
class PlayerPackets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(network.StartLocalSession());
        // The human is not counted until the session has run once.
        Step();
        ASSERT_EQ(server.GetHumanCount(0), 1);
    }
    void TearDown() override
    {
        // The client leaves before the server stops.
        network.Disconnect();
        network.StopServer();
    }
    // One frame at 30 per second. Packets written by a test wait in the streams until this runs.
    void Step()
    {
        network.RunEarly(1.0f / 30);
        network.RunLate(1.0f / 30);
    }
    // Client 0 has a guaranteed stream and one that is not. A test has to name the one the sender
    // uses, or Appended sees nothing.
    ANetworkBitStream* ToClient(bool guaranteed)
    {
        return network.GetPacketBuffers()->GetClientStream(0, guaranteed, 0);
    }
    ANetworkBitStream* ToServer() { return network.GetPacketBuffers()->GetServerStream(true, 0); }
    // What send() appends to the stream.
    template <typename Send>
    Bytes Appended(ANetworkBitStream* stream, Send send)
    {
        // The stream may already hold packets, and GetWrittenData starts at its first byte.
        // Remembering the position cuts those off. The data is fetched after the send, when the
        // count includes the new bytes.
        const int before = stream->GetWriteBytePosition();
        send();
        std::uint8_t* data = nullptr;
        std::int32_t count = 0;
        stream->GetWrittenData(data, count);
        return Bytes(data + before, data + count);
    }

    ANetworkManager network;
    AServerPlayerManager server;
    AClientPlayerManager client;
};

// The type number that the packet table gives a handler.
std::uint8_t TypeOf(APacketHandler handler)
{
    for (int type = 0; type < GetPacketTypeCount(); ++type)
        if (GetPacketType(type).Handler == handler)
            return std::uint8_t(type);
    // The failure is recorded but does not stop the test; a value still has to be returned.
    ADD_FAILURE() << "a handler without a type";
    return 0x7F;
}

// One packet's payload and its end byte (none when cut) to a handler, as
// the server (-1) or a player slot sends it; the handler's result.
bool Receive(APacketHandler handler, const Bytes& payload, int sender = -1, bool cut = false)
{
    // The payload starts after the opening type byte, since a handler is called once that has been
    // read. The end byte repeats the type. A cut message leaves it out, so the handler runs out of
    // bytes.
    return QuillTest::ReadBytes(cut ? payload : Concat({payload, {TypeOf(handler)}}),
                                [&](ANetworkBitStream& stream) { return handler(stream, sender, true, 0); });
}

} // namespace

TEST_F(PlayerPackets, GoldenBytes)
{
    // Computer players follow the human, so these take slots 1 to 3.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(server.AddAIPlayer(1));
    APlayerInfo* ai = server.GetPlayer(1, 0);
    ai->GetCharacterInfo()->SetName("ai_r");
    ai->GetCharacterInfo()->SetColour(0xFFAA0000u);
    Step();

    // 0x8F is type 15 with the high bit set, as in the other packets on the client's guaranteed
    // stream here. One human and three computer players follow, then the plain type 0x0F as end
    // byte.
    EXPECT_EQ(Appended(ToClient(true), [&] { server.SendPlayerCounts(0); }), (Bytes{0x8F, 0x01, 0x03, 0x0F}));
    // After the slot comes the record length, low byte first: 0x6D is 109, the 85 bytes of the
    // character and the 24 of the race info.
    EXPECT_EQ(Appended(ToClient(true), [&] { server.SendPlayer(0, 1, true); }),
              Concat({{0x91, 0x01, 0x6D, 0x00}, AiRecord(), kFreshRaceInfo, {0x11}}));
    // Without this the update below would carry more than the time.
    ai->ClearDirty();
    ai->GetRaceInfo()->SetTime(12.5f);
    // Length 6 is a race info mask of two bytes and a float of four. 12.5 is 0x41480000, so it
    // travels as 00 00 48 41. The stream is not the guaranteed one and the type goes without the
    // high bit.
    EXPECT_EQ(Appended(ToClient(false), [&] { server.SendPlayer(0, 1, false, false, true); }),
              (Bytes{0x11, 0x01, 0x06, 0x00, 0x02, 0x00, 0x00, 0x00, 0x48, 0x41, 0x11}));
    // The number counts computer players from 0 and is not a slot: 2 is the third of them, in slot
    // 3. Slot 1, checked below, stays.
    EXPECT_EQ(Appended(ToClient(true), [&] { server.RemoveAIPlayer(2); }), (Bytes{0x90, 0x02, 0x10}));

    ACharacterInfo own;
    own.SetName("ai_r");
    own.SetColour(0xFFAA0000u);
    // A character sent to the server has neither slot nor length. The server knows the slot from
    // the sender, so a client cannot name another player's.
    EXPECT_EQ(Appended(ToServer(), [&] { EXPECT_TRUE(client.SendCharacterInfo(&own)); }),
              Concat({{0x12}, AiRecord(), {0x12}}));

    AServerGameRulesManager rules;
    // Read from the rules and not written as a constant, then split low byte first into the
    // expected bytes.
    const std::uint32_t restarts = std::uint32_t(rules.GetState()->GetRestartCount());
    EXPECT_EQ(Appended(ToClient(true), [&] { rules.Run(0.0f); }),
              (Bytes{0x93, 0x03, 0x01, 0x00, std::uint8_t(restarts), std::uint8_t(restarts >> 8),
                     std::uint8_t(restarts >> 16), std::uint8_t(restarts >> 24), 0x00, 0x00, 0x13}));

    // All of it reaches the client: counts, names, the removal, the time.
    Step();
    Step();
    // One human and three computer players, less the one removed.
    ASSERT_EQ(client.GetPlayerCount(0), 3);
    EXPECT_EQ(client.GetAICount(0), 2);
    EXPECT_STREQ(client.GetPlayer(1, 0)->GetCharacterInfo()->GetName(), "ai_r");
    EXPECT_EQ(client.GetPlayer(1, 0)->GetCharacterInfo()->GetColour(), 0xFFAA0000u);
    EXPECT_FLOAT_EQ(client.GetPlayer(1, 0)->GetRaceInfo()->GetTime(), 12.5f);
    EXPECT_STREQ(server.GetPlayer(0, 0)->GetCharacterInfo()->GetName(), "ai_r");
    // Reading a record marks nothing by itself, as CharacterRecord shows. The handler marks every
    // group, so that the new character goes out to the clients.
    EXPECT_EQ(server.GetPlayer(0, 0)->GetCharacterInfo()->GetDirty(), ACharacterInfo::GROUP_ALL);
}

TEST_F(PlayerPackets, Refusals)
{
    server.AddAIPlayer(0);
    Step();
    ASSERT_EQ(client.GetPlayerCount(0), 2);
    // A complete valid record of slot 1, 109 bytes long. The malformed updates below are copies of
    // it with one spot changed, so the expected line belongs to that change.
    const Bytes good = QuillTest::WrittenBytes(
        [&](ANetworkBitStream& s) { return server.GetPlayer(1, 0)->Write(s, true, false); });
    // Puts slot and length in front of a record. The length is taken from the record, so even a
    // lengthened one is announced correctly: 109 bytes give 0x6D, 0x00.
    const auto update = [](std::uint8_t ref, const Bytes& record) {
        return Concat({{ref, std::uint8_t(record.size()), std::uint8_t(record.size() >> 8)}, record});
    };
    const auto withByte = [&](std::size_t at, std::uint8_t value) {
        Bytes changed = good;
        changed[at] = value;
        return changed;
    };
    // The version follows the four mask bytes, and the unit count is the last of the 85 character
    // bytes. The race info starts at 85 with two mask bytes and the position, which puts the
    // result at 88.
    constexpr std::size_t kVersion = 4, kUnitCount = 84, kResult = 85 + 3;
    // The length field will say 110 while the fields end after 109, so the reader finds one byte
    // left over.
    Bytes longer = good;
    longer.push_back(0);
    ACharacterInfo campaign;
    const Bytes withCampaign = QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return campaign.WriteAll(s, true); });
    // Free of campaign progress, so only the sender can be the reason for refusal in the cases
    // that use it.
    const Bytes character = QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return campaign.WriteAll(s, false); });

    using Handler = bool (*)(ANetworkBitStream&, int, bool, int);
    struct ACase
    {
        const char* what;
        Handler handler;
        Bytes payload;
        int sender;
        const char* line;
        bool cut = false; // the message ends inside the payload
    };
    // The counts are limited singly and together: 32 is refused for either kind, while 20 and 13
    // each pass and fail as a sum of 33. Packets meant for the client are refused from a player
    // slot, and a character is refused from the server or a computer player's slot.
    const ACase cases[] = {
        {"human count 32", &AClientPlayerManager::ReceivePlayerCounts, {32, 0}, -1, "human count 32"},
        {"computer count 32", &AClientPlayerManager::ReceivePlayerCounts, {0, 32}, -1, "computer count 32"},
        {"counts sum 33", &AClientPlayerManager::ReceivePlayerCounts, {20, 13}, -1, "player count 33"},
        {"short counts", &AClientPlayerManager::ReceivePlayerCounts, {1}, -1, "short stream", true},
        {"counts from a player", &AClientPlayerManager::ReceivePlayerCounts, {1, 1}, 0, "sender 0"},
        {"removal out of range", &AClientPlayerManager::ReceiveAIRemoved, {1}, -1, "computer player 1"},
        {"removal from a player", &AClientPlayerManager::ReceiveAIRemoved, {0}, 0, "sender 0"},
        {"length past the stream", &AClientPlayerManager::ReceivePlayerUpdate, {1, 200, 0, 1, 2}, -1,
         "record length 200"},
        {"result 7", &AClientPlayerManager::ReceivePlayerUpdate, update(1, withByte(kResult, 7)), -1,
         "malformed record for player 1"},
        {"bytes after the record", &AClientPlayerManager::ReceivePlayerUpdate, update(1, longer), -1,
         "ends 1 bytes before its length"},
        {"character version 3", &AClientPlayerManager::ReceivePlayerUpdate, update(1, withByte(kVersion, 3)), -1,
         "Invalid character version 3 for game 2"},
        {"unit count 1", &AClientPlayerManager::ReceivePlayerUpdate, update(1, withByte(kUnitCount, 1)), -1,
         "unit count of 1"},
        {"update from a player", &AClientPlayerManager::ReceivePlayerUpdate, update(1, good), 0, "sender 0"},
        {"campaign progress", &AServerPlayerManager::ReceiveCharacterInfo, withCampaign, 0, "campaign progress"},
        {"character from a computer slot", &AServerPlayerManager::ReceiveCharacterInfo, character, 1, "sender 1"},
        {"character from the server", &AServerPlayerManager::ReceiveCharacterInfo, character, -1, "sender -1"},
        {"rules from a player", &AClientGameRulesManager::ReceiveRulesState, {0, 0}, 0, "sender 0"},
    };
    for (const ACase& c : cases)
    {
        SCOPED_TRACE(c.what);
        QuillTest::LogCapture log;
        // Copied into a string, because the handler may overwrite the buffer that GetName points
        // to.
        const std::string name = client.GetPlayer(1, 0)->GetCharacterInfo()->GetName();
        EXPECT_FALSE(Receive(c.handler, c.payload, c.sender, c.cut));
        // Exactly one line: a refusal must be neither silent nor reported twice on its way out.
        ASSERT_EQ(log.GetLines().size(), 1u);
        EXPECT_NE(log.GetLines()[0].text.find(c.line), std::string::npos) << log.GetLines()[0].text;
        // The client is shared by all cases, so these checks also make sure that the next case
        // starts from the same two players.
        EXPECT_EQ(client.GetPlayerCount(0), 2);
        EXPECT_EQ(client.GetAICount(0), 1);
        EXPECT_EQ(client.GetPlayer(1, 0)->GetCharacterInfo()->GetName(), name);
    }
    // The refused character changed nothing on the server.
    EXPECT_EQ(server.GetPlayer(0, 0)->GetCharacterInfo()->GetDirty(), 0u);

    // An empty slot or an unknown player is logged and its bytes consumed:
    // the end byte comes next.
    const std::uint8_t updateType = std::uint8_t(AClientPlayerManager::s_PlayerUpdateType);
    // Slot 5 is inside the table but empty, and 254 is no player at all.
    for (std::uint8_t ref : {std::uint8_t(5), std::uint8_t(254)})
    {
        QuillTest::LogCapture log;
        Bytes two = Concat({update(ref, good), {updateType}});
        // The handler succeeds here and steps over the whole record. If it stopped early, the next
        // read would give a byte of the record in place of the end byte, and everything after it
        // in the message would be misread.
        EXPECT_TRUE(QuillTest::ReadBytes(two, [&](ANetworkBitStream& s) {
            std::uint8_t next = 0;
            return AClientPlayerManager::ReceivePlayerUpdate(s, -1, true, 0) && s.ReadUInt8(next) &&
                   next == updateType;
        }));
        EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "ReceiveUpdatePlayer failed: for player"), 1);
    }

    // Names are cut to 29 characters.
    Bytes longName = good;
    // Fills all 30 bytes of the name, which begins at offset 8 after mask and version, so no
    // closing zero arrives. The reader keeps 29 characters and makes room for the zero itself.
    std::memset(longName.data() + 8, 'n', ACharacterInfo::kNameSize);
    EXPECT_TRUE(Receive(&AClientPlayerManager::ReceivePlayerUpdate, update(1, longName)));
    EXPECT_EQ(std::string(client.GetPlayer(1, 0)->GetCharacterInfo()->GetName()), std::string(29, 'n'));
}

// Works on the record alone, with no network or managers, so it shows what reading and writing do
// without the handlers around them.
TEST(CharacterRecord, GroupsRoundTripAndDirtyGroupsAlone)
{
    ACharacterInfo sent;
    sent.SetName("Edith");
    sent.SetFileName("edith");
    sent.SetColour(0xFF102030u);
    // Two looks in one number: the upper 16 bits give the main look 3, the lower 16 the wheel look
    // 2.
    sent.SetAppearance(0x00030002u);
    sent.SetCampaignMedal(2);
    sent.SetLevel(7);
    sent.SetCash(2000);
    const Bytes all = QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return sent.WriteAll(s, false); });
    ACharacterInfo read;
    ASSERT_TRUE(QuillTest::ReadBytes(all, [&](ANetworkBitStream& s) { return read.Read(s); }));
    EXPECT_STREQ(read.GetName(), "Edith");
    EXPECT_STREQ(read.GetFileName(), "edith");
    EXPECT_EQ(read.GetColour(), 0xFF102030u);
    EXPECT_EQ(read.GetMainLook(), 3);
    EXPECT_EQ(read.GetWheelLook(), 2);
    EXPECT_EQ(read.GetCampaignMedal(), 2u);
    EXPECT_EQ(read.GetLevel(), 7);
    EXPECT_EQ(read.GetCash(), 2000);
    EXPECT_EQ(read.GetDirty(), 0u) << "reading marks nothing";

    // Only the changed group travels; campaign progress can be left out.
    sent.ClearDirty();
    sent.SetCash(1500);
    // The mask 0x08 names the cash group alone, and 1500 is 0x05DC, sent low byte first as DC 05.
    EXPECT_EQ(QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return sent.WriteDirty(s); }),
              (Bytes{0x08, 0, 0, 0, 0xDC, 0x05}));
    sent.MarkAllDirty();
    const Bytes dirty = QuillTest::WrittenBytes(
        [&](ANetworkBitStream& s) { return sent.WriteDirty(s, ACharacterInfo::GROUP_CAMPAIGN_PROGRESS); });
    // With every group dirty and campaign progress left out, the partial form equals the full form
    // byte for byte, so one Read serves both.
    EXPECT_EQ(dirty, QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return sent.WriteAll(s, false); }));

    // A record without the unit-count group reads; a medal above 3 does not.
    ACharacterInfo cash;
    // Only groups named in the mask are read. 0x10, 0x00 is a cash of 16, and no bytes for the
    // other groups are expected.
    EXPECT_TRUE(QuillTest::ReadBytes({0x08, 0, 0, 0, 0x10, 0x00}, [&](ANetworkBitStream& s) { return cash.Read(s); }));
    EXPECT_EQ(cash.GetCash(), 16);
    Bytes medal = all;
    // Offset 76 is the low byte of the medal: 8 of mask and version, 60 of names, 4 of colour and
    // 4 of appearance. The 2 becomes 4, one above the highest medal.
    medal[76] = 4;
    QuillTest::LogCapture log;
    EXPECT_FALSE(QuillTest::ReadBytes(medal, [&](ANetworkBitStream& s) { return cash.Read(s); }));
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "medal 4"), 1);
    Bytes cut = all;
    // The cut falls inside the file name, which spans bytes 38 to 67, while the mask still
    // promises the groups after it.
    cut.resize(50);
    EXPECT_FALSE(QuillTest::ReadBytes(cut, [&](ANetworkBitStream& s) { return cash.Read(s); }));
}

namespace
{
std::chrono::steady_clock::time_point s_FakeNow;
// A plain function, so that its address can be given to SetPacketLineClock. Time moves only when
// the test changes s_FakeNow, and ten seconds of flood need no waiting.
std::chrono::steady_clock::time_point FakeNow()
{
    return s_FakeNow;
}
} // namespace

// A client sending the same refused character record 300 times in 10 s:
// the record's own line goes through that player's limit like the others,
// and each summary names the player.
TEST_F(PlayerPackets, CharacterRecordFloodIsLimited)
{
    ACharacterInfo campaign;
    const Bytes record = QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return campaign.WriteAll(s, true); });
    const std::uint8_t type = std::uint8_t(AServerPlayerManager::s_CharacterInfoType);
    const Bytes message = Concat({{type}, record, {type}});

    // Starting an hour ahead puts any limit window opened earlier under the real clock in the
    // past.
    s_FakeNow = std::chrono::steady_clock::now() + std::chrono::hours(1);
    SetPacketLineClock(&FakeNow);
    QuillTest::LogCapture log;
    constexpr int kCopies = 300;
    for (int i = 0; i < kCopies; ++i)
    {
        // 300 steps of 33 ms make 9.9 s.
        s_FakeNow += std::chrono::milliseconds(33);
        // Every copy gets a fresh buffer and stream, because dispatching uses up the stream.
        Bytes bytes = message;
        ANetworkBitStream stream;
        stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
        DispatchReceived(stream, 0);
        // A refused packet leaves its stream marked as overflowed.
        EXPECT_TRUE(stream.HasOverflowed());
    }
    // Moves past the last window, so that the call below can report the lines still held in it.
    // Without this step the sum at the end would fall short of 300.
    s_FakeNow += std::chrono::seconds(2);
    TellHeldPeerLines();
    // The clock is global. Null ends the use of the test's own, which would otherwise stand still
    // for later tests.
    SetPacketLineClock(nullptr);

    int written = 0, held = 0, summaries = 0;
    for (const QuillTest::LogLine& line : log.GetLines())
    {
        int count = 0;
        // Each line is either the refusal itself or a summary whose leading number says how many
        // refusals it stands for. Anything else is a failure.
        if (line.text.find("refused groups") != std::string::npos)
            ++written;
        else if (std::sscanf(line.text.c_str(), "%i more log lines about messages from player slot 0 held back",
                             &count) == 1)
        {
            held += count;
            ++summaries;
        }
        else
            ADD_FAILURE() << line.text;
    }
    EXPECT_LE(written, 5 * 11); // 9.9 s of copies touch at most 11 windows
    EXPECT_LE(summaries, 11);
    // Nothing gets lost: a refusal is either written or counted in a summary.
    EXPECT_EQ(written + held, kCopies);
    EXPECT_EQ(0, log.CountContaining(0, "the server 0"));
    // None of the 300 copies changed the character on the server.
    EXPECT_EQ(server.GetPlayer(0, 0)->GetCharacterInfo()->GetDirty(), 0u);
}

// A joiner's name that is not UTF-8 or holds a line break is shown changed,
// and the change is logged once however often the record comes.
TEST_F(PlayerPackets, ChangedJoinerNameIsToldOnce)
{
    ACharacterInfo own;
    own.SetName("x");
    const Bytes good = QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return own.WriteAll(s, false); });
    // Replaces the whole name field. Name fills up with zeros, so nothing of the earlier text
    // remains behind a shorter name.
    const auto withName = [&](const char* name) {
        Bytes record = good;
        std::memcpy(record.data() + 8, Name(name).data(), ACharacterInfo::kNameSize);
        return record;
    };
    struct ACase
    {
        const char* what;
        const char* sent;
        const char* shown;
        const char* line; // null: none
    };
    // The order matters, as the cases share one server that remembers what it last told. A line
    // comes only when the shown name differs from that: "Ada\rEve" also shows as "Ada" and stays
    // quiet. In "\xC3(" the first byte begins a two-byte character that "(" cannot continue, so
    // only that byte is replaced and "(" is kept.
    const ACase cases[] = {
        {"line break", "Ada\nMallory", "Ada", "shown as 'Ada': cut at a line break"},
        {"the same again", "Ada\nMallory", "Ada", nullptr},
        {"carriage return", "Ada\rEve", "Ada", nullptr}, // shown the same as told
        {"well-formed", "Ada", "Ada", nullptr},
        {"not UTF-8", "Ad\xFF", "Ad\xEF\xBF\xBD", "shown as 'Ad\xEF\xBF\xBD': bytes that are not UTF-8 replaced"},
        {"both", "\xC3(\nx", "\xEF\xBF\xBD(", "bytes that are not UTF-8 replaced, cut at a line break"},
        {"both again", "\xC3(\nx", "\xEF\xBF\xBD(", nullptr},
    };
    for (const ACase& c : cases)
    {
        SCOPED_TRACE(c.what);
        QuillTest::LogCapture log;
        // A changed name is no refusal: the record is accepted and only the shown text differs.
        EXPECT_TRUE(Receive(&AServerPlayerManager::ReceiveCharacterInfo, withName(c.sent), 0));
        EXPECT_STREQ(server.GetPlayer(0, 0)->GetCharacterInfo()->GetName(), c.shown);
        if (!c.line)
        {
            // The message is built only when the check fails, and then there is at least one line
            // to show.
            EXPECT_TRUE(log.GetLines().empty()) << log.GetLines()[0].text;
            continue;
        }
        ASSERT_EQ(log.GetLines().size(), 1u);
        EXPECT_NE(log.GetLines()[0].text.find("The name of player slot 0 is shown as"), std::string::npos);
        EXPECT_NE(log.GetLines()[0].text.find(c.line), std::string::npos) << log.GetLines()[0].text;
    }
}

// A character record whose packet fails its end check changes nothing.
TEST_F(PlayerPackets, CharacterFailingItsEndCheckIsNotKept)
{
    ACharacterInfo own;
    own.SetName("Zed");
    const Bytes record = QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return own.WriteAll(s, false); });
    const std::uint8_t type = std::uint8_t(AServerPlayerManager::s_CharacterInfoType);
    const std::string before = server.GetPlayer(0, 0)->GetCharacterInfo()->GetName();
    QuillTest::LogCapture log;
    // The record is complete and valid, but the end byte is 19 and not 18. The handler has nothing
    // to refuse, so only the check after it can fail.
    Bytes bytes = Concat({{type}, record, {0x13}});
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    DispatchReceived(stream, 0);
    // The end check comes after the record has been read, so the server may take over the
    // character only once that check has passed.
    EXPECT_EQ(server.GetPlayer(0, 0)->GetCharacterInfo()->GetName(), before);
    EXPECT_EQ(server.GetPlayer(0, 0)->GetCharacterInfo()->GetDirty(), 0u);
    EXPECT_EQ(1, log.CountContaining(LOG_LEVEL_WARNING, "Packet end failed for type 18 (AServerPlayerManager) from player slot 0"));
}
