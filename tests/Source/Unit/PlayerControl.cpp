// The control record on the wire and the player-control packet.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GhostTestSupport.h"
#include "Network/NetworkBitStream.h"
#include "Player/PlayerManager.h"
#include "Unit/PlayerControl.h"
#include "Unit/UnitControllable.h"
#include "UnitTestSupport.h"

using UnitTest::ServerPlayers;

namespace
{

std::vector<std::uint8_t> Write(const APlayerControl& control)
{
    // Room to spare: the largest record written here is 7 bytes. The vector is then cut to what
    // the stream wrote, so its size is the record's size.
    std::vector<std::uint8_t> bytes(32);
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), 32, 1);
    EXPECT_TRUE(control.Write(stream));
    bytes.resize(std::size_t(stream.GetWriteBytePosition()));
    // The stream must let go of the vector's memory before the vector is handed back.
    stream.DetachBuffer();
    return bytes;
}

// Takes the bytes by value because the stream wants a pointer it may write through. The sender's
// slot matters for unit targets, whose ids are looked up as that player's ghost ids.
APlayerControl Read(std::vector<std::uint8_t> bytes, int sender, bool* sound = nullptr)
{
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    APlayerControl control;
    const bool ok = control.Read(stream, sender);
    if (sound)
        *sound = ok;
    // The whole input must be used up, whether or not the read succeeded.
    EXPECT_EQ(stream.GetReadBytePosition(), std::int32_t(bytes.size()));
    stream.DetachBuffer();
    return control;
}

APlayerControl Control(std::uint32_t flags, float x, float y)
{
    APlayerControl control;
    control.m_Flags = flags;
    control.m_AxisX = x;
    control.m_AxisY = y;
    return control;
}

} // namespace

TEST(PlayerControl, WireTable)
{
    struct Case
    {
        const char* name;
        APlayerControl control;
        // In the first byte the low six bits are flags, 0x40 says that a byte with the next eight
        // flags follows, and 0x80 says that two axis bytes follow. So 0x800 is sent as 0x40 and
        // then 0x800 >> 6 = 0x20, and 0x3fcf with axes starts with 0xcf, 0xff.
        std::vector<std::uint8_t> head; // the leading bytes
        std::size_t size;
        std::uint32_t flags;
        // The axes expected back, which can differ from those sent. The range -1 to 1 is spread
        // over the bytes 0 to 255, so 0 falls between 127 and 128 and returns as 128 * 2 / 255 - 1
        // = 1/255. Two axes of 0.05 are not sent at all and return as 0.
        float x, y;
    };
    const Case cases[] = {
        // 0x3f holds the position target: its compact vector follows.
        {"flags 0x3f, axes too small to send", Control(0x3f, 0.05f, 0.05f), {0x3f}, 7, 0x3f, 0.0f, 0.0f},
        {"enter vehicle", Control(PLAYER_CONTROL_ENTER_VEHICLE, 0, 0), {0x40, 0x20}, 2, 0x800, 0.0f, 0.0f},
        {"full deflection and centre", Control(PLAYER_CONTROL_JUMP, 1.0f, 0.0f), {0x81, 0xff}, 3, 0x1, 1.0f,
         1.0f / 255.0f},
        {"fourteen flag bits without targets, with axes", Control(0x3fcf, -1.0f, 0.2f), {0xcf, 0xff, 0x00}, 4,
         0x3fcf, -1.0f, 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = Write(c.control);
        // Checked first with an assertion that stops the test, so the comparison of the leading
        // bytes cannot run past a short record.
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), bytes.begin()));
        const APlayerControl back = Read(bytes, 0);
        EXPECT_EQ(back.m_Flags, c.flags);
        EXPECT_NEAR(back.m_AxisX, c.x, 0.5f / 255.0f);
        EXPECT_NEAR(back.m_AxisY, c.y, 0.5f / 255.0f);
    }
    // Exact ends of the quantisation.
    const APlayerControl full = Read(Write(Control(0, 1.0f, 0.0f)), 0);
    EXPECT_EQ(full.m_AxisX, 1.0f);
    EXPECT_NEAR(full.m_AxisY, 1.0f / 255.0f, 1e-6f);
}

TEST(PlayerControl, TargetsOnTheWire)
{
    UnitTest::Managers managers;
    ServerPlayers players(2);
    AUnit* target = UnitTest::MakeServerUnit("target");
    // The ghost id is made for player 1, so the same bytes mean something from sender 1 and
    // nothing from sender 0.
    const AUnitId ghostId = g_pServerUnitManager->AllocatePlayerGhostId(1, target);

    APlayerControl both;
    both.m_Flags = PLAYER_CONTROL_TARGET_POSITION | PLAYER_CONTROL_TARGET_UNIT;
    both.m_TargetPosition = D3DXVECTOR4(10.0f, -20.0f, 5.0f, 0.0f);
    both.m_TargetUnit = ghostId;
    const std::vector<std::uint8_t> bytes = Write(both);
    // With both target flags set the position wins and the unit id is left out, though both flags
    // still come back. A unit flag in a record that was read is therefore no proof that an id came
    // with it.
    EXPECT_EQ(bytes.size(), 1u + 6u) << "head byte and the compact position only";
    const APlayerControl position = Read(bytes, 1);
    EXPECT_EQ(position.m_Flags, both.m_Flags);
    D3DXVECTOR3 out;
    ASSERT_TRUE(position.GetTargetPosition(nullptr, &out));
    EXPECT_NEAR(out.x, 10.0f, 0.1f);
    EXPECT_NEAR(out.y, -20.0f, 0.1f);

    APlayerControl unit;
    unit.SetTargetUnitId(ghostId);
    // The sender that knows the ghost id gets the server unit.
    const APlayerControl known = Read(Write(unit), 1);
    EXPECT_EQ(known.m_Flags, PLAYER_CONTROL_TARGET_UNIT);
    // Read swaps the ghost id for the server's own id, so the game code behind it deals in server
    // ids only.
    EXPECT_EQ(known.m_TargetUnit, target->GetId());
    // Ties the result to whether the test unit has a position at all, so the check holds either
    // way.
    ASSERT_TRUE(known.GetTargetPosition(nullptr, &out) == (target->GetPosition() != nullptr));
    // Another sender does not know it: no target, and the read is sound.
    bool sound = false;
    const APlayerControl unknown = Read(Write(unit), 0, &sound);
    // An unknown target is dropped from the record without failing the read; the rest of the
    // packet stays usable.
    EXPECT_TRUE(sound);
    EXPECT_EQ(unknown.m_Flags, 0u);
    EXPECT_EQ(unknown.m_TargetUnit, AUnitId());
    EXPECT_FALSE(unknown.GetTargetPosition(nullptr, &out));

    // A target removed since gives no position.
    g_pServerUnitManager->DestroyUnit(target);
    // The record holds an id and not a pointer, and the unit is looked up when the position is
    // asked for.
    EXPECT_FALSE(known.GetTargetPosition(nullptr, &out));
}

TEST(PlayerControl, SettersAndReset)
{
    APlayerControl control;
    control.m_Flags = PLAYER_CONTROL_TARGET_POSITION | PLAYER_CONTROL_FIRE;
    control.m_AxisX = 0.5f;
    control.SetTargetUnitId(AUnitId(0x00200005u));
    // A unit target replaces a position target, while flags that have nothing to do with targets
    // stay.
    EXPECT_EQ(control.m_Flags, PLAYER_CONTROL_TARGET_UNIT | PLAYER_CONTROL_FIRE);
    control.SetTargetUnit(nullptr);
    EXPECT_EQ(control.m_Flags, PLAYER_CONTROL_FIRE);
    EXPECT_EQ(control.m_TargetUnit, AUnitId());
    control.SetTargetUnitId(AUnitId(0x00200005u));
    control.Reset();
    EXPECT_EQ(control.m_Flags, 0u);
    EXPECT_EQ(control.m_AxisX, 0.0f);
    // Reset clears flags and axes but leaves the old id standing, so the id means something only
    // while its flag is set.
    EXPECT_EQ(control.m_TargetUnit, AUnitId(0x00200005u));
    // A cut-off record fails.
    bool sound = true;
    // 0x80 promises two axis bytes and just one follows. The result starts as true, so the read
    // has to report the failure itself.
    Read({0x80, 0x10}, 0, &sound);
    EXPECT_FALSE(sound);
}

TEST(PlayerControl, PacketReachesTheSendersControllableUnit)
{
    UnitTest::Managers managers;
    ServerPlayers players(2);
    // Must exist before the join events are raised, since it learns of the players through them.
    AServerPlayerManager playerManager;
    for (int slot = 0; slot < 2; ++slot)
        UnitTest::RaisePlayerEvent(g_PlayerJoinedHooks, true, slot);
    AUnitCreateData data = UnitTest::MakeData("", AUnitId(), 1);
    auto* unit = static_cast<ASVUnitControllable*>(
        g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVUnitControllable::StaticClassInfo(), &data));
    ASSERT_NE(unit, nullptr);
    // Creating the unit with player index 1 is enough to link it; the packets below find it
    // through this link.
    ASSERT_EQ(playerManager.GetPlayerUnit(1, 0), unit);

    auto dispatch = [](const APlayerControl& control, int sender) {
        std::vector<std::uint8_t> bytes = Write(control);
        // Wraps the record as a packet: the type byte with the flag bit in front, the plain type
        // byte behind.
        bytes.insert(bytes.begin(), std::uint8_t(APacketPlayerControl::s_Type | kPacketFlagBit));
        bytes.push_back(std::uint8_t(APacketPlayerControl::s_Type));
        ANetworkBitStream stream;
        stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
        DispatchPackets(stream, sender, 0);
        // A refused packet shows as an overflowed stream, so the lambda returns true for packets
        // that were accepted, even if they had no effect.
        const bool failed = stream.HasOverflowed();
        stream.DetachBuffer();
        return !failed;
    };
    EXPECT_TRUE(dispatch(Control(PLAYER_CONTROL_JUMP, 0.0f, 1.0f), 1));
    EXPECT_EQ(unit->GetControl().m_Flags, PLAYER_CONTROL_JUMP);
    EXPECT_EQ(unit->GetControl().m_AxisY, 1.0f);
    // Slot 0's player has no unit: accepted, nothing changes.
    EXPECT_TRUE(dispatch(Control(PLAYER_CONTROL_FIRE, 0.0f, 0.0f), 0));
    EXPECT_EQ(unit->GetControl().m_Flags, PLAYER_CONTROL_JUMP);
    // From the server side (a demo or the server's own stream): refused.
    EXPECT_FALSE(dispatch(Control(PLAYER_CONTROL_FIRE, 0.0f, 0.0f), -1));
    EXPECT_EQ(unit->GetControl().m_Flags, PLAYER_CONTROL_JUMP);
    // A slot beyond the humans: accepted and ignored.
    EXPECT_TRUE(dispatch(Control(PLAYER_CONTROL_FIRE, 0.0f, 0.0f), 5));
}
