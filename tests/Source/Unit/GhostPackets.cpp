// The create, destroy and update ghost packets from a server unit's slot
// streams to the client side, the client's making of ghosts, and the beam
// packet.
#include <gtest/gtest.h>

#include <vector>

#include "ActiveTestSupport.h"
#include "GhostTestSupport.h"
#include "LogCapture.h"
#include "Network/NetworkPacket.h"
#include "Player/PlayerManager.h"
#include "Unit/BeamEffect.h"
#include "World/WorldMapManager.h"

using namespace UnitTest;
using QuillTest::LogCapture;

namespace
{

// A unit whose ghost state is as long as asked.
class ASVLongStateUnit : public ASVUnitActive
{
    GIMBREL_CLASS(ASVLongStateUnit)
public:
    // The state is exactly s_Length bytes and nothing else, so a test sets the length a packet has
    // to carry by setting that field.
    void WriteGhost(ANetworkBitStream& stream, int, bool) override
    {
        for (int i = 0; i < s_Length; ++i)
            stream.WriteUInt8(std::uint32_t(i));
    }
    // Shared by all units of the class and kept from test to test, so a test that changes it has
    // to put 300 back. 300 is more than a one-byte length can hold.
    static inline int s_Length = 300;
};
GIMBREL_REGISTER_CREATABLE(ASVLongStateUnit, ASVUnitActive)

class ASVOwnedUnit : public ASVUnitActive
{
    GIMBREL_CLASS(ASVOwnedUnit)
public:
    // A fixed owner makes the create packet carry a player reference, so player 0 has to exist
    // before a unit of this class is made.
    int GetPlayerIndex() override { return 0; }
};
GIMBREL_REGISTER_CREATABLE(ASVOwnedUnit, ASVUnitActive)

class GhostPacketsTest : public ::testing::Test, public ActiveWorld
{
protected:
    GhostPacketsTest() : m_Players(2)
    {
        // The mode is a global, so it is raised only around the construction of the client's map
        // manager and is 0 again before anything else is created.
        g_NetworkedCreationMode = 2;
        m_pClientMap = new AWorldMapManager;
        g_NetworkedCreationMode = 0;
        m_pClientMap->CreateMapArea();
        m_pClientMap->CreateEmptyContent();
        m_pCrate = AddType("crate");
        AddPhysicsBlock(m_pCrate, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(1, 1, 1));
        AddModelBlock(m_pCrate, true, true, true);
    }
    ~GhostPacketsTest() override
    {
        // The client units go before the map area they stand in is deleted, and the marked ones
        // have to be swept too, as destroying may only mark a unit.
        g_pClientUnitManager->DestroyAllUnits();
        g_pClientUnitManager->RemoveMarkedUnits();
        delete m_pClientMap;
        // This global outlives the fixture, so it is put back to 0 for the next test.
        g_PacketDispatchMode = 0;
    }

    // What the server wrote to a slot, handed to the client side; false
    // when a packet was rejected.
    bool Deliver(int slot, int mode = 0)
    {
        bool sound = true;
        // The guaranteed stream goes first because creates travel in it: an update from the other
        // stream finds its ghost only once the create has been handled.
        for (bool guaranteed : {true, false})
        {
            std::vector<std::uint8_t> bytes = m_Players.TakeBytes(slot, guaranteed);
            // Dispatch stands left of the && so that the second stream is still handed over when
            // the first was rejected.
            sound = Dispatch(bytes, mode) && sound;
        }
        return sound;
    }
    // The bytes are taken by value, so the stream reads a private copy and a caller can dispatch
    // the same packet again.
    static bool Dispatch(std::vector<std::uint8_t> bytes, int mode = 0)
    {
        ANetworkBitStream stream;
        stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
        // The sender -1 stands for the server. A client's slot number here would have the ghost
        // packets refused.
        DispatchPackets(stream, -1, mode);
        // A rejected packet shows only as the stream's overflow flag, so it is read before the
        // buffer, which belongs to the vector, is detached.
        const bool failed = stream.HasOverflowed();
        stream.DetachBuffer();
        return !failed;
    }
    // A client ghost of the server unit for player slot.
    AUnit* ClientGhost(AUnit* server, int slot)
    {
        // The server keeps one ghost id per slot, marked with its own side value. With the side
        // cleared, the same serial and index name the client's unit; the result is null when the
        // client has none.
        AUnitId id = server->GetGhostId(slot);
        id.ClearSide();
        return FindUnit(id);
    }

    ServerPlayers m_Players;
    AWorldMapManager* m_pClientMap;
    AUnitType* m_pCrate;
};

} // namespace

TEST_F(GhostPacketsTest, CreateUpdateAndDestroyReachTheClient)
{
    // Visibility has to be set before the unit is made, since the slot gets its ghost id and
    // create packet while the unit is being created.
    Root()->SetPlayerVisible(0, true);
    ASVUnitActive* crate = MakeServer(m_pCrate, D3DXVECTOR3(10, 20, 30));
    ASSERT_TRUE(crate->GetGhostId(0).HasSerial());
    EXPECT_TRUE(Deliver(0));
    auto* ghost = static_cast<ACLUnitActive*>(ClientGhost(crate, 0));
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->GetType(), m_pCrate);
    EXPECT_EQ(ghost->GetClassInfo(), ACLUnitActive::StaticClassInfo());
    EXPECT_EQ(ghost->GetId().GetSide(), UNIT_SIDE_CLIENT);
    EXPECT_NEAR(ghost->GetState(0).m_Position.z, 30.0f, 0.05f);

    crate->SetPositionSphere(ABoundingSphere(D3DXVECTOR3(11, 20, 30), 1));
    crate->Update(1.0f / 30);
    EXPECT_TRUE(Deliver(0));
    EXPECT_NEAR(ghost->GetState(0).m_Position.x, 11.0f, 0.05f);

    g_pServerUnitManager->DestroyUnit(crate);
    EXPECT_TRUE(Deliver(0));
    // The destroy packet marks the ghost and leaves it in memory until the marked units are swept,
    // so the pointer can still be read here.
    EXPECT_TRUE(ghost->IsMarkedRemoved());
    Root()->SetPlayerVisible(0, false);
}

TEST_F(GhostPacketsTest, ClientMessagesAndRefusals)
{
    const AUnitId id = MakeId(UNIT_SIDE_GHOST_ID, 3, 12);
    // Builds a create packet by hand: type byte with the optional flag bit, 32-bit id, 16-bit type
    // index, state length and closing byte. There is no player reference, as the ids used here
    // leave bit 31 clear.
    auto create = [&](AUnitId ghost, int typeIndex, bool flag) {
        std::vector<std::uint8_t> bytes;
        ANetworkBitStream stream;
        std::uint8_t buffer[64] = {};
        stream.SetBuffer(buffer, sizeof buffer, 1);
        stream.WriteUInt8(std::uint32_t(APacketCreateGhost::s_Type) | (flag ? kPacketFlagBit : 0u));
        stream.WriteInt32(std::int32_t(ghost.GetValue()));
        stream.WriteUInt16(std::uint32_t(typeIndex));
        // A state length of 0, so no state bytes follow and the closing byte comes next.
        stream.WriteUInt8(0);
        EndPacket(APacketCreateGhost::s_Type, stream);
        bytes.assign(buffer, buffer + stream.GetWriteBytePosition());
        stream.DetachBuffer();
        return bytes;
    };
    AUnitType* ghostless = AddType("ghostless", nullptr);
    AUnitType* stationary = AddType("stationary");
    stationary->m_bStationary = true;
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // Accepted and made are separate outcomes. Type index 999 is skipped with a warning and
        // the stream stays good, while a create without bit 7 fails the whole stream.
        int mode;
        bool accepted;
        bool made;
        const char* warning;
    };
    const Case cases[] = {
        {"without bit 7", create(id, m_pCrate->GetTypeIndex(), false), 0, false, false, nullptr},
        {"made", create(id, m_pCrate->GetTypeIndex(), true), 0, true, true, nullptr},
        {"unknown type", create(id, 999, true), 0, true, false, "Invalid unit type index"},
        {"no ghost class", create(id, ghostless->GetTypeIndex(), true), 0, true, false,
         "Cannot create ghost, unsupported unit type 'ghostless'\n"},
        {"stationary skipped without map packets", create(id, stationary->GetTypeIndex(), true), 2, true, false,
         nullptr},
        {"stationary made in playback", create(id, stationary->GetTypeIndex(), true), 1, true, true, nullptr},
        {"index 1000 refused", create(MakeId(UNIT_SIDE_GHOST_ID, 3, 1000), m_pCrate->GetTypeIndex(), true), 0,
         true, false, "Refusing unit id"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the count of 1 below covers that case's dispatch alone.
        LogCapture log;
        EXPECT_EQ(Dispatch(c.bytes, c.mode), c.accepted);
        AUnitId client = id;
        // Mode 0 makes live client ghosts and mode 1 makes playback ghosts, which are found under
        // another side of the same id.
        client.SetSide(c.mode ? UNIT_SIDE_PLAYBACK : UNIT_SIDE_CLIENT);
        AUnit* unit = FindUnit(client);
        EXPECT_EQ(unit != nullptr, c.made);
        if (c.warning)
        {
            EXPECT_EQ(log.CountContaining(0, c.warning), 1);
        }
        // The cases share one id, so a ghost left standing would turn the next create into a
        // replacement.
        if (unit)
            g_pClientUnitManager->DestroyUnit(unit);
    }

    // A create over a live ghost replaces it at once.
    EXPECT_TRUE(Dispatch(create(id, m_pCrate->GetTypeIndex(), true)));
    // Bits 29 and 30 of an id hold the side. Masking them out gives the client's id, as ClearSide
    // does elsewhere.
    AUnit* first = FindUnit(AUnitId(id.GetValue() & ~(3u << 29)));
    ASSERT_NE(first, nullptr);
    // Opened after the first create, so the count covers the replacing one only.
    LogCapture log;
    EXPECT_TRUE(Dispatch(create(id, m_pCrate->GetTypeIndex(), true)));
    EXPECT_EQ(log.Count(0, "Replacing existing ghost unit\n"), 1);
    AUnit* second = FindUnit(AUnitId(id.GetValue() & ~(3u << 29)));
    EXPECT_NE(second, nullptr);
    int live = 0;
    // The unit list can hold null entries, so only the others count. One left means the old ghost
    // is already out of the list and not just marked.
    for (AUnit* unit : g_pClientUnitManager->GetUnits())
        live += unit ? 1 : 0;
    EXPECT_EQ(live, 1) << "the old ghost was swept";
}

TEST_F(GhostPacketsTest, UpdatesAndDestroysOfUnknownIds)
{
    // The id is written low byte first: 0x00600010 becomes 10 00 60 00. The optional state is a
    // length of 2 and two bytes, and the type byte is repeated to close the packet.
    auto packet = [](int type, std::uint32_t id, bool withState) {
        std::vector<std::uint8_t> bytes = {std::uint8_t(type)};
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(id >> (8 * i)));
        if (withState)
        {
            bytes.push_back(2);
            bytes.push_back(0xAA);
            bytes.push_back(0xBB);
        }
        bytes.push_back(std::uint8_t(type));
        return bytes;
    };
    LogCapture log;
    // An update for an id without a unit is no error: its state is passed over by the length byte,
    // so the rest of the stream can still be read.
    EXPECT_TRUE(Dispatch(packet(APacketUpdateGhost::s_Type, 0x00600010u, true)));
    EXPECT_TRUE(Dispatch(packet(APacketDestroyGhost::s_Type, 0x00600010u, false)));
    EXPECT_EQ(log.Count(0, "Cannot destroy ghost, no unit exists\n"), 1);
    // A state block that runs past the packet is rejected.
    std::vector<std::uint8_t> cut = packet(APacketUpdateGhost::s_Type, 0x00600010u, true);
    // Byte 0 is the type, bytes 1 to 4 are the id and byte 5 is the state length. It now claims 40
    // bytes where only 3 are left.
    cut[5] = 40;
    EXPECT_FALSE(Dispatch(cut));
    // From a client, ghost packets are refused.
    std::vector<std::uint8_t> bytes = packet(APacketUpdateGhost::s_Type, 0x00600010u, true);
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    // The same kind of packet was accepted from sender -1 above; only the sender, client slot 0,
    // makes the difference.
    DispatchPackets(stream, 0, 0);
    EXPECT_TRUE(stream.HasOverflowed());
    stream.DetachBuffer();
}

TEST_F(GhostPacketsTest, AStateTooLongForItsLengthByteIsNotSent)
{
    Root()->SetPlayerVisible(1, true);
    LogCapture log;
    AUnitType* big = m_Managers.AddType("big", ASVLongStateUnit::StaticClassInfo(), ACLUnitActive::StaticClassInfo());
    ASVUnitActive* unit = MakeServer<ASVLongStateUnit>(big, D3DXVECTOR3(0, 0, 0));
    // The second unit of the type fails in the same way, yet the warning is expected once: it is
    // given per type and not per unit.
    MakeServer<ASVLongStateUnit>(big, D3DXVECTOR3(5, 0, 0));
    EXPECT_FALSE(unit->GetGhostId(1).HasSerial()) << "the id goes back";
    EXPECT_TRUE(m_Players.Take(1).empty());
    EXPECT_EQ(log.CountContaining(0, "Ghost state of unit type 'big' does not fit 255 bytes"), 1);
    // 255 is the largest length one byte can hold, so this unit's create goes out whole, as the
    // only packet in the two streams.
    ASVLongStateUnit::s_Length = 255;
    MakeServer<ASVLongStateUnit>(big, D3DXVECTOR3(9, 0, 0));
    const std::vector<AGhostPacket> packets = m_Players.Take(1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].m_State.size(), 255u);
    ASVLongStateUnit::s_Length = 300;
    Root()->SetPlayerVisible(1, false);
}

TEST_F(GhostPacketsTest, APlayersUnitCarriesItsReference)
{
    AServerPlayerManager serverPlayers;
    // The unit class answers player index 0, so a player has to hold that slot before the unit is
    // made.
    ASSERT_TRUE(serverPlayers.AddAIPlayer(0));
    Root()->SetPlayerVisible(0, true);
    AUnitType* owned = m_Managers.AddType("owned", ASVOwnedUnit::StaticClassInfo(), ACLUnitActive::StaticClassInfo());
    ASVUnitActive* unit = MakeServer<ASVOwnedUnit>(owned, D3DXVECTOR3(0, 0, 0));
    // Taking the bytes empties the stream, so they are kept here, first to be parsed and then to
    // be dispatched to the client.
    std::vector<std::uint8_t> bytes = m_Players.TakeBytes(0, true);
    std::vector<AGhostPacket> packets;
    ServerPlayers::Parse(bytes, packets);
    ASSERT_EQ(packets.size(), 1u);
    // Bit 31 of the written id says that a player reference follows the type index; it is no part
    // of the id itself.
    EXPECT_EQ(packets[0].m_Id, unit->GetGhostId(0).GetValue() | 0x80000000u);
    EXPECT_EQ(packets[0].m_PlayerRef, 0) << "a computer player: its slot byte";
    // The client makes the ghost under the id without the flag.
    EXPECT_TRUE(Dispatch(bytes));
    EXPECT_NE(ClientGhost(unit, 0), nullptr);
    Root()->SetPlayerVisible(0, false);
}

TEST_F(GhostPacketsTest, BeamsNeedAnAreaAndAKnownKind)
{
    APacketBeam::Send(1, BEAM_LASER, AMapAreaCoord{}, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 100, 0));
    AMapAreaCoord far;
    far.x = 2;
    far.z = 7;
    APacketBeam::Send(1, BEAM_MACHINE_GUN, far, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 100, 0));
    // Opened before Deliver because the warning comes from the receiving side. The beam with the
    // unknown area is dropped, but its packet is still accepted.
    LogCapture log;
    EXPECT_TRUE(Deliver(1));
    EXPECT_EQ(log.Count(0, "Ignoring beam, invalid map area (2,0,7)"), 1);
    ResetBeamEffectTypes();
    EXPECT_EQ(CreateBeamEffect(2, m_pClientMap->GetMapArea(), g_ZeroVector, g_ZeroVector), nullptr);
    EXPECT_EQ(CreateBeamEffect(-1, m_pClientMap->GetMapArea(), g_ZeroVector, g_ZeroVector), nullptr);
    EXPECT_EQ(CreateBeamEffect(BEAM_LASER, m_pClientMap->GetMapArea(), g_ZeroVector, g_ZeroVector), nullptr)
        << "no particle manager";
}

TEST_F(GhostPacketsTest, AnUpdateWrittenOnceForAllPlayersIsTheOneWrittenForEach)
{
    Root()->SetPlayerVisible(0, true);
    Root()->SetPlayerVisible(1, true);
    ASVUnitActive* crate = MakeServer(m_pCrate, D3DXVECTOR3(10, 20, 30));
    crate->SetPositionSphere(ABoundingSphere(D3DXVECTOR3(11, 21, 31), 1));
    // Each slot has a ghost id of its own, so the shared update must still carry the right id for
    // each receiver.
    const AUnitId ids[2] = {crate->GetGhostId(0), crate->GetGhostId(1)};
    ASSERT_TRUE(ids[0].HasSerial());
    ASSERT_TRUE(ids[1].HasSerial());
    // Both streams are emptied of the creates first, so that what is compared below is the updates
    // alone.
    for (int slot : {0, 1})
        for (bool guaranteed : {true, false})
            m_Players.TakeBytes(slot, guaranteed);
    // A full update goes into the guaranteed stream and a partial one into the unguaranteed, which
    // is why the same flag picks the stream in TakeBytes.
    for (bool full : {true, false})
    {
        std::vector<std::uint8_t> each[2];
        for (int slot : {0, 1})
        {
            ASSERT_TRUE(APacketUpdateGhost::Send(slot, ids[slot], crate, full));
            each[slot] = m_Players.TakeBytes(slot, full);
            EXPECT_FALSE(each[slot].empty());
        }
        // The mask 3 has bits 0 and 1 set, for slots 0 and 1, and 2 is the length of the id array.
        APacketUpdateGhost::SendToPlayers(3u, 2, ids, crate, full);
        for (int slot : {0, 1})
            EXPECT_EQ(m_Players.TakeBytes(slot, full), each[slot]) << "slot " << slot << " full " << full;
    }
    Root()->SetPlayerVisible(0, false);
    Root()->SetPlayerVisible(1, false);
}
