/*
 * Exercises the replicated rules state as a value and as a byte stream, then the managers that
 * hold such states and the lookup of power-up types by name. Setters collect dirty bits, Write
 * turns them into a 16-bit mask followed by the fields it names, and Read applies such a message
 * to another state. The expected byte lists pin the wire layout, so a change of field order, width
 * or bit number breaks them. Tests call ClearDirty first where only later changes should count.
 */
#include "Rules/GameRulesState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "Network/NetworkBitStream.h"
#include "StreamBytes.h"
#include "Rules/GameRulesManager.h"
#include "Rules/PowerUpTypes.h"

namespace
{

using QuillTest::Bytes;

Bytes Written(const AGameRulesState& state, bool full)
{
    return QuillTest::WrittenBytes([&](ANetworkBitStream& s) { return state.Write(s, full); });
}

// Takes the bytes by value so that one message can be checked and read again by the caller;
// failed, when given, receives the stream's error state apart from Read's own result.
bool ReadInto(AGameRulesState& state, Bytes bytes, bool* failed = nullptr)
{
    return QuillTest::ReadBytes(
        std::move(bytes), [&](ANetworkBitStream& s) { return state.Read(s); }, failed);
}

// The result is still dirty, from construction and from each flag set, so a delta written from it
// carries phase, restart count and flags without further calls.
AGameRulesState WithFlags(std::initializer_list<int> flags)
{
    AGameRulesState state;
    for (int bit : flags)
        state.SetFlag(bit, true);
    return state;
}

} // namespace

TEST(GameRulesState, FreshStateInFull)
{
    AGameRulesState state;
    // 0x103 is bits 0, 1 and 8: phase, flags and restart count, which a new state sends even
    // though they hold their defaults.
    EXPECT_EQ(state.GetDirty(), 0x103u);
    EXPECT_EQ(state.GetTargetLaps(), -1);
    EXPECT_EQ(state.GetLeader(), -1);
    EXPECT_EQ(Written(state, true), (Bytes{0x03, 0x01, 0x00, 0, 0, 0, 0, 0x00, 0x00}));

    // A reset keeps the restart count and sends it.
    state.SetPhase(1);
    state.SetPhase(2);
    state.SetCampaign(3, 4);
    state.Reset();
    EXPECT_EQ(state.GetPhase(), 0);
    EXPECT_EQ(state.GetRestartCount(), 1);
    EXPECT_EQ(state.GetCampaignIndex(), 0);
    EXPECT_EQ(state.GetDirty(), 0x103u);
    EXPECT_EQ(Written(state, true), (Bytes{0x03, 0x01, 0x00, 1, 0, 0, 0, 0x00, 0x00}));
}

TEST(GameRulesState, LapRaceStart)
{
    AGameRulesState state;
    state.ClearDirty();
    state.SetPhase(1);
    for (int bit : {0, 3, 7, 9})
        state.SetFlag(bit, true);
    // The limit bit stays clear: 0x12B is phase 0x01, flags 0x02, clock 0x08, laps 0x20 and
    // restart count 0x100.
    state.SetTargetLaps(3);
    // The clock travels with the flags that make it count.
    EXPECT_EQ(state.GetDirty(), 0x12Bu);
    const Bytes bytes = Written(state, false);
    // Little-endian mask 0x012B, phase 1, four bytes of restart count 1, flags 0x0289 (bits 0, 3,
    // 7 and 9), four bytes of clock, then laps 3 sent as 4. The restart count comes before the
    // flags although its mask bit is higher.
    EXPECT_EQ(bytes, (Bytes{0x2B, 0x01, 0x01, 1, 0, 0, 0, 0x89, 0x02, 0, 0, 0, 0, 0x04}));

    AGameRulesState client;
    client.ClearDirty();
    ASSERT_TRUE(ReadInto(client, bytes));
    EXPECT_EQ(client.GetPhase(), 1);
    EXPECT_EQ(client.GetRestartCount(), 1);
    EXPECT_EQ(client.GetFlags(), 0x289u);
    EXPECT_EQ(client.GetTargetLaps(), 3);
    // Reading does not mark fields, so a received state is not queued to be sent on.
    EXPECT_EQ(client.GetDirty(), 0u);
}

TEST(GameRulesState, FullMasks)
{
    struct Case
    {
        std::initializer_list<int> flags;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {{2, 4, 5, 6, 10}, 0x11F}, // puzzle
        {{0, 3, 7, 9}, 0x12B},     // lap race
        {{6, 8, 9}, 0x1C3},        // elimination race
        {{}, 0x103},
    };
    for (const Case& c : cases)
    {
        const AGameRulesState state = WithFlags(c.flags);
        // Phase, flags and restart count (0x103) are in each mask; the flags add the rest. The
        // puzzle's flags add count 0x04, clock 0x08 and limit 0x10, giving 0x11F.
        EXPECT_EQ(state.GetFullDirtyMask(0), c.mask);
        // Bits of fields the flags do not use are cleared, the campaign bit kept.
        EXPECT_EQ(state.GetFullDirtyMask(0x3FF), c.mask | 0x200);
    }
}

TEST(GameRulesState, SettersMarkOnlyChanges)
{
    AGameRulesState state;
    state.ClearDirty();
    state.SetClock(0.0f);
    state.SetLimit(0.0f);
    state.SetCount(0);
    state.SetTargetLaps(-1);
    state.SetLeader(-1);
    state.SetRadius(0.0f);
    EXPECT_EQ(state.GetDirty(), 0u);
    // Phase, flags and campaign are marked always; the restart count only
    // between no game and a game.
    state.SetPhase(0);
    state.SetFlag(1, false);
    state.SetCampaign(0, 0);
    EXPECT_EQ(state.GetDirty(), 0x203u);
    EXPECT_EQ(state.GetRestartCount(), 0);
    state.ClearDirty();
    // Going from 0 to 2 raises the restart count and marks 0x100; going from 2 to 3 marks the
    // phase alone.
    state.SetPhase(2);
    state.SetPhase(3);
    EXPECT_EQ(state.GetDirty(), 0x101u);
    EXPECT_EQ(state.GetRestartCount(), 1);
    // Setting flag 5 sends the count with it.
    state.ClearDirty();
    state.SetFlag(5, true);
    EXPECT_EQ(state.GetDirty(), 0x006u);
}

TEST(GameRulesState, AdvanceRunsTheClock)
{
    // Flag 1 runs the clock, flag 3 makes it count up and flag 2 down. The third state has a
    // direction but no flag 1, so its clock stands while its time in phase still grows.
    AGameRulesState up = WithFlags({1, 3});
    AGameRulesState down = WithFlags({1, 2});
    AGameRulesState stopped = WithFlags({3});
    down.SetClock(1.0f);
    for (AGameRulesState* state : {&up, &down, &stopped})
    {
        state->ClearDirty();
        state->Advance(0.75f);
        state->Advance(0.75f);
        EXPECT_FLOAT_EQ(state->GetTimeInPhase(), 1.5f);
        EXPECT_EQ(state->GetDirty(), 0u);
    }
    EXPECT_FLOAT_EQ(up.GetClock(), 1.5f);
    // 1.0 falls to 0.25, and the second step stops at 0 instead of reaching -0.5.
    EXPECT_FLOAT_EQ(down.GetClock(), 0.0f);
    EXPECT_FLOAT_EQ(stopped.GetClock(), 0.0f);
}

TEST(GameRulesState, FieldsRoundTrip)
{
    AGameRulesState server = WithFlags({2, 4, 5, 8});
    server.SetPhase(2);
    server.SetClock(61.25f);
    server.SetLimit(90.0f);
    server.SetCount(7);
    server.SetLeader(-1);
    server.SetRadius(30.0f);
    server.SetCampaign(2, 5);
    AGameRulesState client;
    client.SetTargetLaps(4);
    // Gives the client a non-zero time in phase, so the 0 expected after the read shows that a
    // received phase change restarts it.
    client.Advance(3.0f);
    ASSERT_TRUE(ReadInto(client, Written(server, false)));
    EXPECT_EQ(client.GetPhase(), 2);
    EXPECT_FLOAT_EQ(client.GetTimeInPhase(), 0.0f);
    EXPECT_EQ(client.GetFlags(), server.GetFlags());
    EXPECT_EQ(client.GetClock(), 61.25f);
    EXPECT_EQ(client.GetLimit(), 90.0f);
    EXPECT_EQ(client.GetCount(), 7);
    EXPECT_EQ(client.GetLeader(), -1);
    // The radius travels in 16 bits over a range of 2000, so it may be off by up to one step,
    // about 0.03; clock and limit come back exactly.
    EXPECT_NEAR(client.GetRadius(), 30.0f, 2000.0f / 65535.0f);
    EXPECT_EQ(client.GetCampaignIndex(), 2);
    EXPECT_EQ(client.GetCampaignLevelIndex(), 5);

    // Laps -1 travels as 0.
    AGameRulesState laps = WithFlags({7});
    laps.SetTargetLaps(-1);
    const Bytes bytes = Written(laps, true);
    // Laps are sent as value plus one in the last byte. The client held 4 before, so the -1 read
    // back is not just its default.
    EXPECT_EQ(bytes.back(), 0x00);
    ASSERT_TRUE(ReadInto(client, bytes));
    EXPECT_EQ(client.GetTargetLaps(), -1);
}

TEST(GameRulesState, FullSendAddsNoCampaign)
{
    AGameRulesState state;
    state.SetCampaign(1, 2);
    // The 9 bytes of a fresh state plus 4 for the campaign, which is here only because it is still
    // dirty; once cleared, a full send leaves it out.
    EXPECT_EQ(Written(state, true).size(), 13u);
    state.ClearDirty();
    EXPECT_EQ(Written(state, true).size(), 9u);
}

TEST(GameRulesState, MalformedDeltas)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        int phase;      // after the read
        int restarts;
    };
    // Fields are applied as they are read and not rolled back, so those before the bad one stay.
    // In the last row phase 1 and restart count 7 are kept when the clock has two of its four
    // bytes. The second row shows that a phase read from the stream does not raise the restart
    // count itself.
    const Case cases[] = {
        {"phase 5", {0x01, 0x00, 0x05}, 0, 0},
        {"flags 0x4000", {0x03, 0x00, 0x02, 0x00, 0x40}, 2, 0},
        {"short restart count", {0x01, 0x01, 0x03, 0x09, 0x00}, 3, 0},
        {"no bits", {0x01}, 0, 0},
        {"short clock", {0x09, 0x01, 0x01, 0x07, 0, 0, 0, 0x00, 0x00}, 1, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AGameRulesState state;
        state.ClearDirty();
        bool failed = false;
        EXPECT_FALSE(ReadInto(state, c.bytes, &failed));
        EXPECT_TRUE(failed);
        EXPECT_EQ(state.GetPhase(), c.phase);
        EXPECT_EQ(state.GetRestartCount(), c.restarts);
        EXPECT_EQ(state.GetFlags(), 0u);
        EXPECT_EQ(state.GetDirty(), 0u);
    }
}

TEST(GameRulesManagers, StatesOfBothSides)
{
    AServerGameRulesManager server;
    AClientGameRulesManager client;
    AGameRulesState* state = server.GetState();
    state->SetPhase(1);
    state->SetFlag(9, true);
    // Cleared so that the 0x103 below can come only from ClearRules, which resets the state in
    // place: the pointer taken earlier still reads it.
    state->ClearDirty();
    server.ClearRules();
    EXPECT_EQ(state->GetPhase(), 0);
    EXPECT_EQ(state->GetFlags(), 0u);
    EXPECT_EQ(state->GetRestartCount(), 1);
    EXPECT_EQ(state->GetDirty(), 0x103u);

    ASSERT_NE(client.GetState(0), nullptr);
    ASSERT_NE(client.GetState(1), nullptr);
    EXPECT_NE(client.GetState(0), client.GetState(1));
    // The client keeps two separate states, and an index outside 0 and 1 gives null.
    EXPECT_EQ(client.GetState(2), nullptr);
    EXPECT_EQ(client.GetState(-1), nullptr);
}

TEST(PowerUpTypes, FindByName)
{
    EXPECT_EQ(FindPowerUpType("FreezeClock"), 7);
    EXPECT_EQ(FindPowerUpType("freezeclock"), 7);
    EXPECT_EQ(FindPowerUpType("SUPERSPEED"), 2);
    EXPECT_EQ(FindPowerUpType("random"), 0);
    EXPECT_EQ(FindPowerUpType("jetpack"), 1);
    // An empty or null name gives 1, not a negative index, so the result alone cannot tell a
    // failed lookup from type 1.
    EXPECT_EQ(FindPowerUpType(""), 1);
    EXPECT_EQ(FindPowerUpType(nullptr), 1);
    // Each table name must find its own index, so two entries may not share a name, even in
    // different case.
    for (int kind = 0; kind < POWERUP_TYPE_COUNT; ++kind)
        EXPECT_EQ(FindPowerUpType(PowerUpTypeTable[kind].Name), kind);
    EXPECT_EQ(PowerUpTypeTable[POWERUP_DUMBMISSILE].Colour, 0x64FD4700u);
    EXPECT_EQ(PowerUpTypeTable[POWERUP_FREEZECLOCK].MaxTime, 60.0f);
}
