/*
 * Checks the packet table and DispatchPackets on hand-made byte buffers. A packet is a type byte,
 * a payload read by the handler registered for that type, and the type again as end byte. Dispatch
 * goes on from packet to packet until the data ends or one fails, and a failure leaves the stream
 * overflowed. The test types are registered during static initialisation, behind the game's own
 * twenty, and their handlers record calls in s_Calls, which the fixture clears before a test.
 */
#include "Network/NetworkPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "Network/NetworkConVars.h"
#include "Network/Packets.h"
#include "Player/PlayerManager.h"
#include "Rules/GameRulesManager.h"

namespace
{

struct Call
{
    // Handle stores the stream's read position here, not a type number.
    int type;
    int sender;
    bool flag;
    bool operator==(const Call&) const = default;
};

// Shared by all Handle instances; a test that dispatches more than once has to clear it between
// runs.
std::vector<Call> s_Calls;

// Test types: accept with nothing read, reject, read two bytes, and return
// true after reading one byte of a longer payload.
class APacketTestAccept : public ANetworkPacket
{
    GIMBREL_CLASS(APacketTestAccept)
};
class APacketTestReject : public ANetworkPacket
{
    GIMBREL_CLASS(APacketTestReject)
};
class APacketTestTwoBytes : public ANetworkPacket
{
    GIMBREL_CLASS(APacketTestTwoBytes)
};
class APacketTestShort : public ANetworkPacket
{
    GIMBREL_CLASS(APacketTestShort)
};
GIMBREL_REGISTER_CLASS(APacketTestAccept, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketTestReject, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketTestTwoBytes, ANetworkPacket)
GIMBREL_REGISTER_CLASS(APacketTestShort, ANetworkPacket)

template <int Read, bool Accept>
bool Handle(ANetworkBitStream& stream, int sender, bool flag, int extra)
{
    EXPECT_EQ(extra, 0);
    s_Calls.push_back(Call{stream.GetReadBytePosition(), sender, flag});
    std::uint8_t byte;
    // The reads are not checked, so the outcome depends on Accept alone. A handler that reads too
    // little is caught by the end byte, not here.
    for (int i = 0; i < Read; ++i)
        stream.ReadUInt8(byte);
    return Accept;
}

// Types are told apart by the handler; the call records the type below.
int s_Accept = RegisterPacketType(APacketTestAccept::StaticClassInfo(), &Handle<0, true>);
int s_Reject = RegisterPacketType(APacketTestReject::StaticClassInfo(), &Handle<0, false>);
int s_TwoBytes = RegisterPacketType(APacketTestTwoBytes::StaticClassInfo(), &Handle<2, true>);
int s_Short = RegisterPacketType(APacketTestShort::StaticClassInfo(), &Handle<1, true>);

// Rejects every packet through the shared value warning, with a new value
// each time.
int s_Rejections = 0;
// The same class is registered a second time and gets a number of its own, 24, so its log lines
// still show the name APacketTestReject. The lambda reads s_Counting when it is called, by which
// time the initialiser has finished.
int s_Counting = RegisterPacketType(APacketTestReject::StaticClassInfo(),
                                    [](ANetworkBitStream&, int, bool, int) {
                                        ++s_Rejections;
                                        return RejectPacketValue(s_Counting, "count",
                                                                 40 + s_Rejections);
                                    });

class PacketDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override { s_Calls.clear(); }
    // The loss setting is global and would otherwise carry over into other tests.
    void TearDown() override { g_TestPacketLoss.SetInt(0); }
};

} // namespace

// The type number is the byte that travels in a packet, so reordering the table changes what
// existing data means. One class may own several numbers: AClientPlayerManager has 15 to 17.
TEST_F(PacketDispatchTest, GameTypesAreNumberedInTableOrder)
{
    const char* const names[kGamePacketTypeCount] = {
        "APacketBeam", "APacketChat", "APacketChooseVehicle", "APacketCreateGhost",
        "APacketDestroyGhost", "APacketInventoryAction", "APacketLoadMap", "APacketUnloadMap",
        "APacketNetworkEvent", "APacketNetworkPlaybackStart", "APacketPlayerControl",
        "APacketRequestMap", "APacketRequestSpawn", "APacketTradeVehicle", "APacketUpdateGhost",
        "AClientPlayerManager", "AClientPlayerManager", "AClientPlayerManager",
        "AServerPlayerManager", "AClientGameRulesManager"};
    for (int i = 0; i < kGamePacketTypeCount; ++i)
        EXPECT_STREQ(GetPacketTypeName(i), names[i]) << i;

    const int numbers[kGamePacketTypeCount] = {
        APacketBeam::s_Type, APacketChat::s_Type, APacketChooseVehicle::s_Type,
        APacketCreateGhost::s_Type, APacketDestroyGhost::s_Type, APacketInventoryAction::s_Type,
        APacketLoadMap::s_Type, APacketUnloadMap::s_Type, APacketNetworkEvent::s_Type,
        APacketNetworkPlaybackStart::s_Type, APacketPlayerControl::s_Type,
        APacketRequestMap::s_Type, APacketRequestSpawn::s_Type, APacketTradeVehicle::s_Type,
        APacketUpdateGhost::s_Type, AClientPlayerManager::s_PlayerCountsType,
        AClientPlayerManager::s_AIRemovedType, AClientPlayerManager::s_PlayerUpdateType,
        AServerPlayerManager::s_CharacterInfoType, AClientGameRulesManager::s_RulesStateType};
    for (int i = 0; i < kGamePacketTypeCount; ++i)
        EXPECT_EQ(numbers[i], i);

    // This file's types follow the game's, in the order of their initialisers.
    EXPECT_EQ(s_Accept, 20);
    EXPECT_EQ(s_Short, 23);
    EXPECT_EQ(s_Counting, 24);
    EXPECT_EQ(GetPacketTypeCount(), 25);
}

TEST_F(PacketDispatchTest, ParsesBuffers)
{
    const std::uint8_t A = 20, R = 21, T = 22, S = 23, F = kPacketFlagBit;
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int sender;
        int loss;
        // (type, sender, flag) per handler call
        std::vector<Call> calls;
        bool failed;
        int endFailureLines;
    };
    // The call's first field is the read position at the call, standing in
    // for the type: every packet below starts at a known offset.
    const Case cases[] = {
        {"empty", {}, -1, 0, {}, false, 0},
        {"one packet", {A, A}, 2, 0, {{1, 2, false}}, false, 0},
        {"bit 7 is the flag", {A | F, A}, -1, 0, {{1, -1, true}}, false, 0},
        {"payload read", {T, 1, 2, T, A, A}, 0, 0, {{1, 0, false}, {5, 0, false}}, false, 0},
        {"type 0x7F", {0x7F, A, A}, -1, 0, {}, true, 0},
        {"type 0xFF", {0xFF}, -1, 0, {}, true, 0},
        {"a rejected packet ends the buffer", {R, A, A}, 0, 0, {{1, 0, false}}, true, 0},
        {"game type 13 rejects", {13, A, A}, 0, 0, {}, true, 0},
        {"0x8D reaches the rejecting type 13", {0x8D, A, A}, -1, 0, {}, true, 0},
        {"an end failure ends the buffer", {S, 9, 9, S}, -1, 0, {{1, -1, false}}, true, 1},
        {"loss 100 keeps flagged packets before the first unflagged one",
         {A | F, A, A | F, A, A, A, A | F, A}, -1, 100, {{1, -1, true}, {3, -1, true}}, false, 0},
        {"loss 0 keeps all", {A | F, A, A, A}, -1, 0, {{1, -1, true}, {3, -1, false}}, false, 0},
        {"loss never applies to a client's data", {A, A, A | F, A}, 3, 100,
         {{1, 3, false}, {3, 3, true}}, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Calls.clear();
        g_TestPacketLoss.SetInt(c.loss);
        QuillTest::LogCapture log;
        // SetBuffer is given a writable pointer, and the case table is const.
        std::vector<std::uint8_t> bytes = c.bytes;
        ANetworkBitStream stream;
        stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
        DispatchPackets(stream, c.sender, 1);
        // The third argument of DispatchPackets ends up in this global, which still holds it after
        // the call.
        EXPECT_EQ(g_PacketDispatchMode, 1);
        ASSERT_EQ(s_Calls.size(), c.calls.size());
        for (size_t i = 0; i < c.calls.size(); ++i)
            EXPECT_EQ(s_Calls[i], c.calls[i]) << i;
        EXPECT_EQ(stream.HasOverflowed(), c.failed);
        EXPECT_EQ(log.CountContaining(0, "Packet end failed for type 23 (APacketTestShort)"),
                  c.endFailureLines);
    }
}

// EndPacket writes a single byte, the type without a flag; for APacketUpdateGhost that is 14.
TEST_F(PacketDispatchTest, EndPacketRepeatsTheType)
{
    std::uint8_t buffer[4] = {};
    ANetworkBitStream stream;
    stream.SetBuffer(buffer, sizeof buffer, 1);
    EndPacket(APacketUpdateGhost::s_Type, stream);
    EXPECT_EQ(stream.GetWriteBytePosition(), 1);
    EXPECT_EQ(buffer[0], 14);
}

TEST_F(PacketDispatchTest, GarbageEndsAndLogsLittle)
{
    // Every byte value as a type byte, many times over.
    std::vector<std::uint8_t> bytes;
    // Each round holds all 256 byte values once, in an order that the xor changes, which gives
    // 16384 bytes in total.
    for (int round = 0; round < 64; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.push_back(std::uint8_t(b ^ round));
    QuillTest::LogCapture log;
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    DispatchPackets(stream, 0, 0);
    EXPECT_TRUE(stream.HasOverflowed());
    // Parsing has to stop near the start, with one log line, instead of hunting through the rest
    // for something that looks like a packet.
    EXPECT_LT(stream.GetReadBytePosition(), 16);
    EXPECT_EQ(log.GetLines().size(), 1u);
}

TEST_F(PacketDispatchTest, HandlerRejectionEndsTheBufferWithItsOwnLine)
{
    QuillTest::LogCapture log;
    // The counter feeds the logged value, so it is set back to get 40 + 1 = 41 in the expected
    // text below.
    s_Rejections = 0;
    // Outside a dispatch each rejection is logged.
    EXPECT_FALSE(RejectPacketValue(APacketChat::s_Type, "length", 150));
    EXPECT_EQ(log.CountContaining(0, "Rejected packet of type 1 (APacketChat): length 150"), 1);
    log.Clear();

    // Inside one: the first packet ends the buffer, and its line names the
    // sender; the dispatcher adds none.
    std::vector<std::uint8_t> bytes(5, std::uint8_t(s_Counting));
    // All five bytes are type 24. Had dispatch gone on after the first rejection, the handler
    // would run again and s_Rejections would pass 1.
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), 5, 0);
    DispatchPackets(stream, 0, 0);
    EXPECT_EQ(s_Rejections, 1);
    ASSERT_EQ(log.GetLines().size(), 1u);
    EXPECT_EQ(log.GetLines()[0].text, "Rejected packet of type 24 (APacketTestReject) from player slot 0: count 41\n");
    // Setting the buffer again rewinds the stream and clears its failed state, so the second
    // dispatch reaches the handler and adds a second line.
    stream.SetBuffer(bytes.data(), 5, 0);
    DispatchPackets(stream, 0, 0);
    EXPECT_EQ(log.GetLines().size(), 2u);
}

// The statement runs in a child process, so filling the table to its capacity and exiting with
// code 1 leaves this process and its type count alone.
TEST(PacketTableDeathTest, A33rdTypeIsACriticalError)
{
    EXPECT_EXIT(
        {
            while (GetPacketTypeCount() < kPacketTypeCapacity)
                RegisterPacketType(APacketTestAccept::StaticClassInfo(), &Handle<0, true>);
            RegisterPacketType(APacketTestAccept::StaticClassInfo(), &Handle<0, true>);
        },
        testing::ExitedWithCode(1), "");
}
