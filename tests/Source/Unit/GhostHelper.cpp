// The ghosts of one server unit through the slots' real packet streams.
#include <gtest/gtest.h>

#include "GhostTestSupport.h"
#include "LogCapture.h"
#include "Unit/UnitGhostHelper.h"
#include "UnitTestSupport.h"
#include "World/MapArea.h"

using UnitTest::AGhostPacket;
using UnitTest::ServerPlayers;

namespace
{

// A server unit whose ghost state is one byte.
class ASVGhostedUnit : public ASVUnit
{
    GIMBREL_CLASS(ASVGhostedUnit)
public:
    // The byte tells both slot and kind: player 1 writes 3 for a full state and 2 for an update.
    void WriteGhost(ANetworkBitStream& stream, int player, bool full) override
    {
        stream.WriteUInt8(std::uint32_t(player * 2 + (full ? 1 : 0)));
    }
};
GIMBREL_REGISTER_CREATABLE(ASVGhostedUnit, ASVUnit)

class GhostHelperTest : public ::testing::Test
{
protected:
    // Members are built in their order of declaration, so the unit managers exist before the three
    // players and before the unit is created.
    GhostHelperTest() : players(3)
    {
        AUnitCreateData data;
        unit = g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVGhostedUnit::StaticClassInfo(), &data);
        helper.SetOwner(unit);
    }

    // The order below matters at the end too: the helper goes first, and its destructor still
    // sends to players and gives back ids.
    UnitTest::Managers managers;
    ServerPlayers players;
    AUnit* unit = nullptr;
    AUnitGhostHelper helper;
};


} // namespace

TEST_F(GhostHelperTest, CreateTwiceSendsOneCreate)
{
    // The second call must leave both the packet stream and the ghost id as the first one made
    // them.
    helper.CreateGhost(1);
    helper.CreateGhost(1);
    const std::vector<AGhostPacket> packets = players.Take(1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].m_Type, APacketCreateGhost::s_Type);
    EXPECT_TRUE(packets[0].m_bFlag);
    EXPECT_EQ(packets[0].m_Id, helper.GetGhostId(1).GetValue());
    EXPECT_EQ(AUnitId(packets[0].m_Id).GetSide(), UNIT_SIDE_GHOST_ID);
    EXPECT_EQ(packets[0].m_State, std::vector<std::uint8_t>{3}); // player 1, full
    // The server can also go back from a player's ghost id to the unit it stands for.
    EXPECT_EQ(g_pServerUnitManager->GetPlayerGhostUnit(1, helper.GetGhostId(1)), unit);
    EXPECT_TRUE(players.Take(0).empty());
}

TEST_F(GhostHelperTest, UpdatesGoToTheSlotsOfTheSectionMask)
{
    for (int i = 0; i < 3; ++i)
        helper.CreateGhost(i);
    // Takes the create packets away, so that only updates are left to count.
    for (int i = 0; i < 3; ++i)
        players.Take(i);
    AMapAreaSection section;
    section.SetPlayerVisible(0, true);
    section.SetPlayerVisible(2, true);
    // Slot 1 is not visible in this section, so it gets neither of the two updates although it has
    // a ghost.
    helper.SendUpdates(&section, false);
    helper.SendUpdates(&section, true);
    for (int slot : {0, 2})
    {
        const std::vector<AGhostPacket> packets = players.Take(slot);
        ASSERT_EQ(packets.size(), 2u) << slot;
        // The full update goes on the guaranteed stream, read first.
        EXPECT_EQ(packets[0].m_Type, APacketUpdateGhost::s_Type);
        EXPECT_TRUE(packets[0].m_bFlag);
        // Slot 2 gives 5 for the full update and 4 for the other, so a state written for the wrong
        // player would show.
        EXPECT_EQ(packets[0].m_State, std::vector<std::uint8_t>{std::uint8_t(slot * 2 + 1)});
        EXPECT_FALSE(packets[1].m_bFlag);
        EXPECT_EQ(packets[1].m_State, std::vector<std::uint8_t>{std::uint8_t(slot * 2)});
        EXPECT_EQ(packets[1].m_Id, helper.GetGhostId(slot).GetValue());
    }
    EXPECT_TRUE(players.Take(1).empty());
}

TEST_F(GhostHelperTest, DestroyingSendsADestroyAndFreesTheIdOfEachPlayer)
{
    AUnitId ids[3];
    {
        // The inner scope ends the helper's life, and its destructor is what sends the destroys.
        // The ids are copied out because they can no longer be asked for afterwards.
        AUnitGhostHelper owned(unit);
        for (int i = 0; i < 3; ++i)
        {
            owned.CreateGhost(i);
            ids[i] = owned.GetGhostId(i);
            players.Take(i);
        }
    }
    for (int i = 0; i < 3; ++i)
    {
        const std::vector<AGhostPacket> packets = players.Take(i);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].m_Type, APacketDestroyGhost::s_Type);
        EXPECT_EQ(packets[0].m_Id, ids[i].GetValue());
        // The id no longer leads to a unit, so it has been released in that player's map.
        EXPECT_EQ(g_pServerUnitManager->GetPlayerGhostUnit(i, ids[i]), nullptr);
    }
}

TEST_F(GhostHelperTest, SwappedPlayersKeepTheirIds)
{
    helper.CreateGhost(0);
    helper.CreateGhost(2);
    const AUnitId id0 = helper.GetGhostId(0);
    const AUnitId id2 = helper.GetGhostId(2);
    // Player 0 leaves: the last player takes slot 0.
    players.Network().OnPlayerEvent(false, 0, 2, 100);
    // The network event moves the player, and the helper must follow it; otherwise it would use
    // the old player's id for slot 0.
    helper.SwapPlayers(0, 2);
    EXPECT_EQ(helper.GetGhostId(0), id2);
    EXPECT_EQ(helper.GetGhostId(2), id0);
    // The manager's map for slot 0 has to know the moved id too, since that is where the player's
    // ids are looked up.
    EXPECT_EQ(g_pServerUnitManager->GetPlayerGhostUnit(0, id2), unit);
}

TEST_F(GhostHelperTest, AnExhaustedGhostIdMapSendsNoCreate)
{
    AUnitMap* map = g_pServerUnitManager->GetPlayerGhostMap(1);
    ASSERT_NE(map, nullptr);
    // Uses up the ids of player 1's map; an id without a serial means none was left.
    while (map->AllocateId(unit).HasSerial())
    {
    }
    helper.CreateGhost(1);
    EXPECT_FALSE(helper.GetGhostId(1).HasSerial());
    EXPECT_TRUE(players.Take(1).empty());
}

TEST(UnitRefLists, FindAndStreamReferences)
{
    UnitTest::Managers managers;
    AUnit* a = UnitTest::MakeServerUnit("a");
    AUnit* b = UnitTest::MakeServerUnit("b");
    // Unit a is in the list twice, at 0 and 2, with b between them.
    AUnitId ids[3] = {a->GetId(), b->GetId(), a->GetId()};
    EXPECT_EQ(FindFirstMissingUnit(ids, 3), -1);
    EXPECT_EQ(FindUnitInIds(ids, 3, b), 1);
    // A null unit is never found, even though an id could stand for no unit.
    EXPECT_EQ(FindUnitInIds(ids, 2, nullptr), -1);
    g_pServerUnitManager->DestroyUnit(b);
    // The ids stay in the list after the unit is gone; only looking them up shows that index 1 is
    // missing.
    EXPECT_EQ(FindFirstMissingUnit(ids, 3), 1);
    EXPECT_EQ(FindUnitInIds(ids, 3, b), -1);

    // Room for exactly three references of 4 bytes each.
    std::uint8_t bytes[12] = {};
    ANetworkBitStream out;
    out.SetBuffer(bytes, sizeof bytes, 1);
    // The test unit's ghost id for player 0 is {2, 9, 0}.
    EXPECT_TRUE(WriteUnitRefList(ids, 3, 0, out));
    EXPECT_FALSE(WriteUnitRefList(ids, 1, 0, out)); // no room for a fourth
    ANetworkBitStream in;
    in.SetBuffer(bytes, sizeof bytes, 0);
    AUnitId read[3];
    // Reading succeeds when the bytes are there; whether the units exist on the client does not
    // affect the result.
    EXPECT_TRUE(ReadUnitRefList(read, 3, in));
    for (const AUnitId& id : read)
        EXPECT_EQ(id, AUnitId()); // no client unit holds those ids
    // The three references used up the buffer, so a fourth read fails.
    EXPECT_FALSE(ReadUnitRefList(read, 1, in));
    // The bytes are a local array of the test, so both streams let go of it before they are
    // destroyed.
    out.DetachBuffer();
    in.DetachBuffer();
}
