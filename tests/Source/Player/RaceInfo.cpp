/*
 * Checks how APlayerRaceInfo marks its changes in a dirty mask, writes itself to a bit stream in
 * three forms, reads them back, and ticks or spends its power-up. Small helpers turn an object
 * into bytes and bytes into an object, so a test can compare exact bytes or a whole round trip.
 * The mask stays set after a write until ClearDirty is called, and the tests do that themselves
 * between deltas. The last fixture adds a running sound game and counts the pickup sounds that
 * reads start.
 */
#include "Player/PlayerRaceInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "Network/NetworkBitStream.h"
#include "Network/NetworkEvents.h"
#include "Player/PlayerManager.h"
#include "Root/EventHook.h"
#include "StreamBytes.h"
#include "Source/Sound/SoundTestSupport.h"

namespace
{

using QuillTest::Bytes;

// Names the write method that Written calls. FULL carries every field, DIRTY the marked ones, and
// FAST only those marked fields that belong to its small fixed set.
enum Form
{
    FULL,
    DIRTY,
    FAST,
};

Bytes Written(const APlayerRaceInfo& info, Form form)
{
    return QuillTest::WrittenBytes([&](ANetworkBitStream& s) {
        return form == FULL    ? info.WriteFull(s)
               : form == DIRTY ? info.WriteDirty(s)
                               : info.WriteFast(s);
    });
}

// The bytes are taken by value because they are moved on to the stream helper. A caller that also
// wants the failure flag, apart from the result of Read, passes a pointer for it.
bool ReadInto(APlayerRaceInfo& info, Bytes bytes, bool* failed = nullptr)
{
    return QuillTest::ReadBytes(
        std::move(bytes), [&](ANetworkBitStream& s) { return info.Read(s); }, failed);
}

// The copy starts as a new object, so a field that the form does not carry shows its default. A
// failed read is recorded but does not stop the caller's own checks.
APlayerRaceInfo RoundTrip(const APlayerRaceInfo& info, Form form = FULL)
{
    APlayerRaceInfo copy;
    EXPECT_TRUE(ReadInto(copy, Written(info, form)));
    return copy;
}

} // namespace

TEST(PlayerRaceInfo, FullAndFastForms)
{
    APlayerRaceInfo info;
    // A new object has all 14 bits set, so its first dirty write already equals the full one and a
    // new receiver gets everything.
    EXPECT_EQ(info.GetDirty(), 0x3FFFu);
    EXPECT_EQ(Written(info, FULL).size(), 24u);
    EXPECT_EQ(Written(info, DIRTY), Written(info, FULL));
    info.ClearDirty();
    // The two mask bytes are written even when no field follows them.
    EXPECT_EQ(Written(info, FAST), (Bytes{0x00, 0x00}));
    EXPECT_EQ(Written(info, DIRTY), (Bytes{0x00, 0x00}));

    // The fast form carries only time, meter and power-up time.
    info.SetPosition(3);
    info.SetTime(12.5f);
    info.SetPowerUp(2, 0, 8.0f);
    // Position is 0x0001, time 0x0002, power-up kind 0x0008 and power-up time 0x0020. The charges
    // were 0 before and stay 0, so their bit 0x0010 is missing.
    EXPECT_EQ(info.GetDirty(), 0x0001u | 0x0002u | 0x0008u | 0x0020u);
    const Bytes fast = Written(info, FAST);
    // Two mask bytes, four for the time and two for the power-up time. The mask goes low byte
    // first and reads 0x0022: position and kind are marked in the object but left out here, so the
    // reader keeps its defaults 1 and -1.
    ASSERT_EQ(fast.size(), 2u + 4u + 2u);
    EXPECT_EQ(fast[0], 0x22);
    EXPECT_EQ(fast[1], 0x00);
    const APlayerRaceInfo copy = RoundTrip(info, FAST);
    EXPECT_EQ(copy.GetTime(), 12.5f);
    EXPECT_EQ(copy.GetPosition(), 1);
    EXPECT_EQ(copy.GetPowerUpKind(), -1);
}

TEST(PlayerRaceInfo, FieldsRoundTrip)
{
    APlayerRaceInfo info;
    info.SetPosition(-1);
    info.SetResult(APlayerRaceInfo::RESULT_SILVER);
    // 40000 - 65536 is -25536, the signed reading of the 16-bit pattern of 40000. It shows that a
    // room with the top bit set comes back with its sign.
    info.SetRooms(-1, 40000 - 65536);
    info.SetRespawnRooms(12, -1);
    info.SetNextCheckpoint(-1);
    info.SetLaps(3);
    info.SetLives(5);
    info.SetTime(83.25f);
    info.SetEliminationMeter(0.5f);
    info.SetPowerUp(7, 2, 150.0f);
    const APlayerRaceInfo copy = RoundTrip(info);
    EXPECT_EQ(copy.GetPosition(), -1);
    EXPECT_EQ(copy.GetResult(), APlayerRaceInfo::RESULT_SILVER);
    EXPECT_EQ(copy.GetRoom(), -1);
    EXPECT_EQ(copy.GetPreviousRoom(), 40000 - 65536);
    EXPECT_EQ(copy.GetRespawnRoom(), 12);
    EXPECT_EQ(copy.GetRoomBeforeRespawnRoom(), -1);
    EXPECT_EQ(copy.GetNextCheckpoint(), -1);
    EXPECT_EQ(copy.GetLaps(), 3);
    EXPECT_EQ(copy.GetLives(), 5);
    EXPECT_EQ(copy.GetTime(), 83.25f);
    // The meter loses precision on the way, so it is compared to within one step of 255.
    EXPECT_NEAR(copy.GetEliminationMeter(), 0.5f, 1.0f / 255.0f);
    EXPECT_EQ(copy.GetPowerUpKind(), 7);
    EXPECT_EQ(copy.GetCharges(), 2);
    // The 150 set above comes back as 100, the limit of a power-up time after a round trip.
    EXPECT_EQ(copy.GetPowerUpTime(), 100.0f);
    // A read stores the fields and marks nothing.
    EXPECT_EQ(copy.GetDirty(), 0x3FFFu);

    // Next checkpoint -1 travels as 0, a room -1 as 0xFFFF.
    APlayerRaceInfo single;
    single.ClearDirty();
    single.SetNextCheckpoint(-1);
    // The mask is 0x0800, low byte first, followed by the single byte of the checkpoint.
    EXPECT_EQ(Written(single, DIRTY), (Bytes{0x00, 0x08, 0x00}));
    single.ClearDirty();
    single.SetRooms(-1, 0);
    // Only the room changes, from 0 to -1. The previous room is already 0, so its bit stays clear
    // and just one 16-bit value follows the mask 0x0080.
    EXPECT_EQ(Written(single, DIRTY), (Bytes{0x80, 0x00, 0xFF, 0xFF}));
}

TEST(PlayerRaceInfo, SettersMarkOnlyChanges)
{
    APlayerRaceInfo info;
    info.ClearDirty();
    // These are the values a new object holds: position 1, result 2, no power-up (-1) and 0 for
    // the rest. Setting a field to what it already has must not cost any traffic.
    info.SetPosition(1);
    info.SetResult(2);
    info.SetRooms(0, 0);
    info.SetRespawnRooms(0, 0);
    info.SetNextCheckpoint(0);
    info.SetLaps(0);
    info.SetLives(0);
    info.SetTime(0.0f);
    info.SetEliminationMeter(0.0f);
    info.SetPowerUp(-1, 0, 0.0f);
    EXPECT_EQ(info.GetDirty(), 0u);

    info.SetLaps(2);
    // Marks the kind and the charges but not the time, which stays 0. The SetRooms call after it
    // marks only the previous room, 0x0100.
    info.SetPowerUp(3, 3, 0.0f);
    info.SetRooms(0, 4);
    EXPECT_EQ(info.GetDirty(), 0x1000u | 0x0008u | 0x0010u | 0x0100u);
    // A reset marks only what it changes back.
    info.ClearDirty();
    // The four fields changed above return to their defaults and are marked again, so a receiver
    // learns of the reset through an ordinary dirty write.
    info.Reset();
    EXPECT_EQ(info.GetDirty(), 0x1000u | 0x0008u | 0x0010u | 0x0100u);
    EXPECT_EQ(info.GetPowerUpKind(), -1);
    EXPECT_EQ(info.GetPreviousRoom(), 0);
}

TEST(PlayerRaceInfo, MalformedDeltas)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        int position; // after the read
        int result;
    };
    // Fields are stored as they are read, and a failure does not take back the earlier ones. In
    // "kind 8" the mask 0x0049 announces position, result and kind: 5 and 3 are stored, then byte
    // 9 means kind 8, one more than the table has, and the read fails. "short room" has one byte
    // where a room needs two, and "no bits" has only half a mask, so it changes nothing.
    const Case cases[] = {
        {"result 7", {0x41, 0x00, 0x04, 0x07}, 4, 2},
        {"kind 8", {0x49, 0x00, 0x05, 0x03, 0x09}, 5, 3},
        {"kind 255", {0x08, 0x00, 0xFF}, 1, 2},
        {"short room", {0x81, 0x00, 0x06, 0x01}, 6, 2},
        {"no bits", {0x3F}, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        APlayerRaceInfo info;
        bool failed = false;
        EXPECT_FALSE(ReadInto(info, c.bytes, &failed));
        EXPECT_TRUE(failed);
        EXPECT_EQ(info.GetPosition(), c.position);
        EXPECT_EQ(info.GetResult(), c.result);
        EXPECT_EQ(info.GetPowerUpKind(), -1);
    }
    // The last kind of the table is fine.
    APlayerRaceInfo info;
    // A kind travels plus one, so the byte 8 is kind 7.
    EXPECT_TRUE(ReadInto(info, {0x08, 0x00, 0x08}));
    EXPECT_EQ(info.GetPowerUpKind(), 7);
}

TEST(PlayerRaceInfo, PowerUpTicksAndUses)
{
    struct Case
    {
        const char* what;
        int kind, charges;
        float time;
        bool use; // else tick
        int used;
        float arg; // dt, or hold time
        int kindAfter, chargesAfter;
        float timeAfter;
    };
    // A tick takes dt off the time and stops at 0; the power-up is dropped only if no charges are
    // left either. A use takes charges off, also not below 0, and replaces the time with the hold
    // time. So the last charge used with hold time 0.6 keeps kind 3 with 0 charges, while with
    // hold time 0 the kind becomes -1.
    const Case cases[] = {
        {"time runs", 2, 0, 8.0f, false, 0, 3.0f, 2, 0, 5.0f},
        {"time out, no charges", 2, 0, 2.0f, false, 0, 3.0f, -1, 0, 0.0f},
        {"time out, charges left", 3, 2, 1.0f, false, 0, 3.0f, 3, 2, 0.0f},
        {"nothing held", -1, 0, 0.0f, false, 0, 0.5f, -1, 0, 0.0f},
        {"use a charge", 4, 5, 0.0f, true, 1, 0.0f, 4, 4, 0.0f},
        {"last charge", 4, 1, 0.0f, true, 1, 0.0f, -1, 0, 0.0f},
        {"more than held", 4, 2, 0.0f, true, 3, 0.0f, -1, 0, 0.0f},
        {"last charge with hold time", 3, 1, 0.0f, true, 1, 0.6f, 3, 0, 0.6f},
        {"hold time 0, charges left", 5, 3, 4.0f, true, 1, 0.0f, 5, 2, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        APlayerRaceInfo info;
        info.SetPowerUp(c.kind, c.charges, c.time);
        if (c.use)
            info.UsePowerUp(c.used, c.arg);
        else
            info.TickPowerUp(c.arg);
        EXPECT_EQ(info.GetPowerUpKind(), c.kindAfter);
        EXPECT_EQ(info.GetCharges(), c.chargesAfter);
        EXPECT_FLOAT_EQ(info.GetPowerUpTime(), c.timeAfter);
    }
}

namespace
{

// Gives the race info tests a running sound game with the pickup sound loaded, and counts the
// buffers that are playing.
class PickupSound : public SoundTest::SoundGame
{
protected:
    void SetUp() override
    {
        SoundGame::SetUp();
        // The wave file has to be written before the sound is loaded by its name.
        WriteSound("pupickup.wav",
                   SoundTest::MakeWave(1, 16, SoundTest::kRate,
                                       SoundTest::Sine16(441.0, SoundTest::kRate, 4000)));
        Start();
        m_pPickup = Load("pupickup", 4, 0);
    }

    // Counts the buffers playing at this moment, so sounds still running from earlier reads are
    // included and the expected numbers add up from step to step.
    int Playing() const
    {
        int playing = 0;
        for (int i = 0; i < m_pPickup->GetBufferCount(); ++i)
            playing += m_pPickup->GetBuffers()[i].IsPlaying() ? 1 : 0;
        return playing;
    }

    // The client manager hears of its slot through the network state hooks, so it must exist
    // before this is called.
    static void SetLocalSlot(int slot)
    {
        ANetworkStateEvent event;
        event.State = 4;
        event.LocalPlayerSlot = slot;
        BroadcastEvent(g_NetworkStateHooks, &event);
    }

    ASoundType* m_pPickup = nullptr;
};

} // namespace

TEST_F(PickupSound, PlaysForTheOwnPlayerOnly)
{
    APlayerRaceInfo server;
    APlayerRaceInfo own, other;
    own.SetPlayerIndex(1);
    other.SetPlayerIndex(0);

    // No client manager: no sound.
    server.SetPowerUp(2, 0, 8.0f);
    EXPECT_TRUE(ReadInto(own, Written(server, FULL)));
    EXPECT_EQ(Playing(), 0);

    AClientPlayerManager client;
    SetLocalSlot(1);
    // The read above already gave this player kind 2. Without the reset the next read would find
    // no new pickup and stay silent.
    own.Reset();
    ASSERT_TRUE(ReadInto(own, Written(server, FULL)));
    // The same bytes for slot 0 make no sound, because the local player is slot 1. The count stays
    // at 1.
    ASSERT_TRUE(ReadInto(other, Written(server, FULL)));
    EXPECT_EQ(Playing(), 1);

    struct Step
    {
        const char* what;
        int kind, charges;
        float time;
        int playing; // after the read
    };
    // A read sounds when a different power-up arrives, or when the time or the charges of the held
    // one grow. Time going from 8 to 6 is silent and from 6 to 14 sounds; charges going from 3 to
    // 2 are silent and from 2 to 5 sound. Losing the power-up is silent.
    const Step steps[] = {
        {"same again", 2, 0, 8.0f, 1},
        {"time runs down", 2, 0, 6.0f, 1},
        {"second pickup of the kind", 2, 0, 14.0f, 2},
        {"another kind", 3, 3, 0.0f, 3},
        {"charge used", 3, 2, 0.0f, 3},
        {"charges grow", 3, 5, 0.0f, 4},
        {"gone", -1, 0, 0.0f, 4},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        server.SetPowerUp(s.kind, s.charges, s.time);
        ASSERT_TRUE(ReadInto(own, Written(server, DIRTY)));
        ASSERT_TRUE(ReadInto(other, Written(server, DIRTY)));
        // Cleared only after both players have read, since both need the same delta. The first
        // step still sends every field, because the server's mask has not been cleared before it.
        server.ClearDirty();
        EXPECT_EQ(Playing(), s.playing);
    }
}
