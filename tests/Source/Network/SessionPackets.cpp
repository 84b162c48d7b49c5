// Chat, vehicle choice, map and spawn requests and vehicle trades.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Network/NetworkPacketBuffers.h"
#include "Network/ServerNetworkInterface.h"
#include "Network/Packets.h"
#include "Player/Character/CharacterAction.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Root/GameState.h"
#include "Root/Manager.h"

namespace
{

struct ChatLine
{
    std::string text;
    int sender;
    bool operator==(const ChatLine&) const = default;
};

class AChatRecorder : public AGameState
{
public:
    std::vector<ChatLine> Lines;
    void OnChatMessage(const char* text, int playerIndex) override { Lines.push_back({text, playerIndex}); }
};

// The client game-state manager of a test, with a recording state on top.
struct ClientStates
{
    AGameStateManager* manager = nullptr;
    AChatRecorder* recorder = new AChatRecorder;
    ClientStates()
    {
        g_NetworkedCreationMode = 2;
        manager = new AGameStateManager;
        g_NetworkedCreationMode = 0;
        manager->PushState(recorder);
    }
    ~ClientStates() { delete manager; }
};

// One packet: type byte, payload, end byte.
std::vector<std::uint8_t> Packet(int type, const std::vector<std::uint8_t>& payload, bool flag = false)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(payload.size() + 2);
    bytes.push_back(std::uint8_t(type | (flag ? kPacketFlagBit : 0)));
    for (std::uint8_t byte : payload)
        bytes.push_back(byte);
    bytes.push_back(std::uint8_t(type));
    return bytes;
}

std::vector<std::uint8_t> ChatPayload(int senderByte, const std::string& text)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(text.size() + 2);
    payload.push_back(std::uint8_t(senderByte));
    payload.push_back(std::uint8_t(text.size()));
    for (char c : text)
        payload.push_back(std::uint8_t(c));
    return payload;
}

// True when the buffer parsed without a rejection.
bool Dispatch(std::vector<std::uint8_t> bytes, int sender)
{
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    DispatchPackets(stream, sender, 0);
    return !stream.HasOverflowed();
}

void Step(ANetworkManager& manager, int steps = 3)
{
    for (int i = 0; i < steps; ++i)
    {
        manager.RunEarly(1.0f / 30);
        manager.RunLate(1.0f / 30);
    }
}

} // namespace

TEST(SessionPackets, DirectionTable)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool fromServer;
        bool fromClient;
    };
    const Case cases[] = {
        {"chat", Packet(APacketChat::s_Type, ChatPayload(0, "hi")), true, true},
        {"choose vehicle 3", Packet(APacketChooseVehicle::s_Type, {3}), false, true},
        {"choose vehicle 0", Packet(APacketChooseVehicle::s_Type, {0}), false, false},
        {"request map", Packet(APacketRequestMap::s_Type, {}), true, true},
        {"request spawn", Packet(APacketRequestSpawn::s_Type, {}, true), false, true},
        {"trade vehicle", Packet(APacketTradeVehicle::s_Type, {1, 2}, true), false, false},
        // No server player manager here to apply an action to.
        {"inventory action", Packet(APacketInventoryAction::s_Type, {0}), false, false},
    };
    ClientStates states;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.fromServer, Dispatch(c.bytes, -1));
        EXPECT_EQ(c.fromClient, Dispatch(c.bytes, 0));
    }
}

TEST(SessionPackets, RejectedTradeEndsTheMessage)
{
    const int trade = APacketTradeVehicle::s_Type;
    const int map = APacketRequestMap::s_Type;
    ASSERT_EQ(13, trade);
    ASSERT_EQ(11, map);
    // The rejected trade reads nothing, and its two bytes are not taken for
    // a map request.
    std::vector<std::uint8_t> bytes{13, 11, 11, 13};
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), 4, 0);
    QuillTest::LogCapture log;
    DispatchPackets(stream, 0, 0);
    EXPECT_TRUE(stream.HasOverflowed());
    EXPECT_EQ(1, stream.GetReadBytePosition());
    ASSERT_EQ(1u, log.GetLines().size());
    EXPECT_EQ("Refused packet of type 13 (APacketTradeVehicle) from player slot 0; the rest of the message is "
              "dropped\n",
              log.GetLines()[0].text);
}

TEST(SessionPackets, ChatThroughALocalSession)
{
    struct Case
    {
        const char* what;
        std::string sent;
        std::string shown;
    };
    const std::string twoByte = "\xC3\xA9";
    const Case cases[] = {
        {"empty", "", ""},
        {"99 bytes", std::string(99, 'a'), std::string(99, 'a')},
        {"150 bytes", std::string(150, 'b'), std::string(99, 'b')},
        {"character across byte 99", std::string(98, 'c') + twoByte + "d", std::string(98, 'c')},
        {"format directives", "%s%n%i", "%s%n%i"},
        {"bytes that are not UTF-8", "\xFF\xFE\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"replacements past byte 99", std::string(97, 'e') + "\xFF", std::string(97, 'e')},
        {"control characters", "a\tb\x01", "a\tb\x01"},
    };
    ANetworkManager manager;
    ClientStates states;
    ASSERT_TRUE(manager.StartLocalSession());
    Step(manager);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        states.recorder->Lines.clear();
        APacketChat::Send(c.sent.c_str());
        Step(manager);
        ASSERT_EQ(1u, states.recorder->Lines.size());
        EXPECT_EQ((ChatLine{c.shown, 0}), states.recorder->Lines[0]);
    }
    manager.Disconnect();
    manager.StopServer();
}

TEST(SessionPackets, ReceivedChatBounds)
{
    ClientStates states;
    QuillTest::LogCapture log;
    std::vector<std::uint8_t> tooLong{std::uint8_t(APacketChat::s_Type), 1, 100};
    tooLong.resize(3 + 100, 'x');
    tooLong.push_back(std::uint8_t(APacketChat::s_Type));
    EXPECT_FALSE(Dispatch(tooLong, -1));
    EXPECT_EQ(1, log.CountContaining(LOG_LEVEL_WARNING, "text length 100"));
    EXPECT_FALSE(Dispatch({std::uint8_t(APacketChat::s_Type), 1, 255, 'x'}, -1));
    EXPECT_FALSE(Dispatch({std::uint8_t(APacketChat::s_Type), 1}, -1)); // no length
    EXPECT_TRUE(states.recorder->Lines.empty());

    // An embedded NUL ends the text; the sender byte gives the slot + 1.
    EXPECT_TRUE(Dispatch(Packet(APacketChat::s_Type, ChatPayload(3, std::string("ab\0cd", 5))), -1));
    ASSERT_EQ(1u, states.recorder->Lines.size());
    EXPECT_EQ((ChatLine{"ab", 2}), states.recorder->Lines[0]);
}

// Three players on a hosted-style server side: a client's line goes to
// every slot with that client's slot + 1, whatever sender byte it wrote.
TEST(SessionPackets, ServerRelaysToEveryPlayer)
{
    ANetworkManager manager;
    ASSERT_TRUE(manager.StartServerSide());
    AServerNetworkInterface* server = manager.GetServerInterface();
    for (std::uint32_t id : {0x100u, 0x101u, 0x102u, 0x103u})
        server->NotifyPlayerCreated(id); // the first is the host's own player
    Step(manager, 1);
    ASSERT_EQ(3, manager.GetPlayerCount());
    for (int slot = 0; slot < 3; ++slot)
        manager.GetPacketBuffers()->GetClientStream(slot, false, 0)->Reset();

    EXPECT_TRUE(Dispatch(Packet(APacketChat::s_Type, ChatPayload(7, "hello")), 1));
    const std::vector<std::uint8_t> expected = Packet(APacketChat::s_Type, ChatPayload(2, "hello"));
    for (int slot = 0; slot < 3; ++slot)
    {
        SCOPED_TRACE(slot);
        ANetworkBitStream* out = manager.GetPacketBuffers()->GetClientStream(slot, false, 0);
        std::uint8_t* data = nullptr;
        std::int32_t size = 0;
        out->GetWrittenData(data, size);
        EXPECT_EQ(expected, std::vector<std::uint8_t>(data, data + size));
    }
    manager.StopServer();
}

// A remote player chatting faster than a few lines a second: a short burst
// is relayed, the rest dropped with one warning; another player is not held
// back. Lines that are not UTF-8 are relayed with U+FFFD in their place.
TEST(SessionPackets, RelayedChatIsThrottledAndMadeValid)
{
    ANetworkManager manager;
    ASSERT_TRUE(manager.StartServerSide());
    AServerNetworkInterface* server = manager.GetServerInterface();
    for (std::uint32_t id : {0x200u, 0x201u, 0x202u})
        server->NotifyPlayerCreated(id); // the first is the host's own player
    Step(manager, 1);
    ASSERT_EQ(2, manager.GetPlayerCount());
    ANetworkBitStream* out = manager.GetPacketBuffers()->GetClientStream(0, false, 0);
    out->Reset();
    const auto relayed = [&] {
        std::uint8_t* data = nullptr;
        std::int32_t size = 0;
        out->GetWrittenData(data, size);
        return std::vector<std::uint8_t>(data, data + size);
    };

    QuillTest::LogCapture log;
    for (int line = 0; line < 40; ++line)
        EXPECT_TRUE(Dispatch(Packet(APacketChat::s_Type, ChatPayload(0, "spam")), 0));
    std::vector<std::uint8_t> burst;
    for (int line = 0; line < 6; ++line)
        for (std::uint8_t byte : Packet(APacketChat::s_Type, ChatPayload(1, "spam")))
            burst.push_back(byte);
    EXPECT_EQ(burst, relayed());
    EXPECT_EQ(1, log.CountContaining(LOG_LEVEL_WARNING, "Chat from player slot 0 is dropped"));

    out->Reset();
    EXPECT_TRUE(Dispatch(Packet(APacketChat::s_Type, ChatPayload(0, "a\xC3(\xFF")), 1));
    EXPECT_EQ(Packet(APacketChat::s_Type, ChatPayload(2, "a\xEF\xBF\xBD(\xEF\xBF\xBD")), relayed());
    manager.StopServer();
}

// A chat whose end byte is wrong is neither relayed nor shown, and nothing
// after it in the message is read: one line names the packet and the peer.
TEST(SessionPackets, ChatFailingItsEndCheckEndsTheMessage)
{
    ANetworkManager manager;
    ASSERT_TRUE(manager.StartServerSide());
    AServerNetworkInterface* server = manager.GetServerInterface();
    for (std::uint32_t id : {0x300u, 0x301u, 0x302u})
        server->NotifyPlayerCreated(id);
    Step(manager, 1);
    ASSERT_EQ(2, manager.GetPlayerCount());
    ANetworkBitStream* out = manager.GetPacketBuffers()->GetClientStream(0, false, 0);
    out->Reset();

    std::vector<std::uint8_t> bad = Packet(APacketChat::s_Type, ChatPayload(0, "cut"));
    bad.back() = 0x13; // the end byte of type 19
    std::vector<std::uint8_t> message = bad;
    for (std::uint8_t byte : Packet(APacketChat::s_Type, ChatPayload(0, "after")))
        message.push_back(byte);

    QuillTest::LogCapture log;
    ANetworkBitStream stream;
    stream.SetBuffer(message.data(), std::int32_t(message.size()), 0);
    DispatchReceived(stream, 1);
    EXPECT_TRUE(stream.HasOverflowed());
    EXPECT_EQ(std::int32_t(bad.size()), stream.GetReadBytePosition()) << "nothing after the bad end byte is read";
    EXPECT_TRUE(out->IsEmpty()) << "nothing relayed";
    ASSERT_EQ(1u, log.GetLines().size());
    EXPECT_EQ("Packet end failed for type 1 (APacketChat) from player slot 1; the rest of the message is dropped\n",
              log.GetLines()[0].text);

    // The same from the server: the client shows nothing.
    ClientStates states;
    stream.SetBuffer(message.data(), std::int32_t(message.size()), 0);
    DispatchPackets(stream, -1, 0);
    EXPECT_TRUE(states.recorder->Lines.empty());

    // A refused packet ends the message too: a rules packet sent to the host
    // is not read on as a chat.
    log.Clear();
    std::vector<std::uint8_t> rules = {19, 1, 0, 3, 'a', 'b', 'c', 1};
    stream.SetBuffer(rules.data(), std::int32_t(rules.size()), 0);
    DispatchReceived(stream, 1);
    EXPECT_EQ(1, stream.GetReadBytePosition());
    EXPECT_TRUE(out->IsEmpty());
    EXPECT_EQ(1u, log.GetLines().size());
    EXPECT_EQ(1, log.CountContaining(LOG_LEVEL_WARNING, "type 19 (AClientGameRulesManager) from player slot 1"));
    manager.StopServer();
}

TEST(SessionPackets, CharacterActionReaderTable)
{
    struct Fields
    {
        int kind, unitSlot, first, second;
        bool operator==(const Fields&) const = default;
    };
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool reads;
        Fields expected;
        int position;                      // where the next packet begins
    };
    const Case cases[] = {
        {"drop", {0, 99}, true, {0, 0, 0, 0}, 1},
        {"box cell", {1, 4, 5, 6, 99}, true, {1, 4, 5, 6}, 4},
        {"equipment slot", {2, 7, 8, 99}, true, {2, 7, 8, 0}, 3},
        {"kind 3", {3, 1, 2, 3}, false, {}, 0},
        {"kind 4", {4}, false, {}, 0},
        {"kind 255", {255, 1}, false, {}, 0},
        {"box cell cut short", {1, 4, 5}, false, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = c.bytes;
        ANetworkBitStream stream;
        stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
        ACharacterAction action;
        EXPECT_EQ(c.reads, action.Read(stream));
        EXPECT_EQ(c.reads, !stream.HasOverflowed());
        if (!c.reads)
            continue;
        EXPECT_EQ(c.expected, (Fields{action.Kind, action.UnitSlot, action.Coordinates[0], action.Coordinates[1]}));
        EXPECT_EQ(c.position, stream.GetReadBytePosition());
    }
    EXPECT_EQ(ACharacterAction::KIND_NONE, ACharacterAction().Kind);
}

TEST(SessionPackets, InventoryActionReachesTheSendersPlayer)
{
    ANetworkManager manager;
    AServerPlayerManager players;
    ASSERT_TRUE(manager.StartLocalSession());
    Step(manager, 1);
    APlayerInfo* host = players.GetPlayer(0, 0);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(players.GetPlayer(1, 0), nullptr);

    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> action;
    };
    // The character holds no item and owns no unit slot, so the player
    // refuses each action: the packet is still well formed.
    const Case cases[] = {
        {"drop", {0}},
        {"box cell", {1, 0, 2, 3}},
        {"equipment slot", {2, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Dispatch(Packet(APacketInventoryAction::s_Type, c.action), 0));
        EXPECT_FALSE(Dispatch(Packet(APacketInventoryAction::s_Type, c.action), 1)) << "no player in slot 1";
        ACharacterAction action;
        action.Kind = c.action[0];
        EXPECT_FALSE(host->GetCharacterInfo()->CanApplyAction(action));
        EXPECT_FALSE(host->ApplyAction(action));
    }
    EXPECT_EQ(host->GetUpdateCounter(), 0);
    // A kind that does not read is rejected even with the player there.
    EXPECT_FALSE(Dispatch(Packet(APacketInventoryAction::s_Type, {3}), 0));
    manager.StopServer();
}
