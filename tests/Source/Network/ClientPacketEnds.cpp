// Every packet the client side acts on, from the server or a demo: with its
// end byte damaged it changes nothing, and nothing after it in the message
// is read; one line names it, within the server's line limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Gimbrel/BitStream.h"
#include "LogCapture.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Network/Packets.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Source/Unit/UnitTestSupport.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"

namespace
{

using Bytes = std::vector<std::uint8_t>;

// A ghost that counts the states it reads.
class ACLCountingGhost : public ACLUnit
{
    GIMBREL_CLASS(ACLCountingGhost)
public:
    // Takes nothing from the stream; the call itself is what the update row observes.
    void ReadGhost(ANetworkBitStream&, bool, int) override { ++m_Reads; }
    int m_Reads = 0;
};
GIMBREL_REGISTER_CREATABLE(ACLCountingGhost, ACLUnit)

class AChatCounter : public AGameState
{
public:
    int m_Lines = 0;
    void OnChatMessage(const char*, int) override { ++m_Lines; }
};

// A clock that the test moves by hand. Now is handed to the packet line limit, so its time window
// can pass without waiting.
std::chrono::steady_clock::time_point s_Now;
std::chrono::steady_clock::time_point Now()
{
    return s_Now;
}

// One packet: type byte (bit 7 when flagged), what write puts in, end byte.
Bytes Packet(int type, bool flag, const std::function<void(ANetworkBitStream&)>& write)
{
    // Larger than the packets built here need, which the overflow check confirms; the buffer is
    // then trimmed to the bytes written.
    Bytes bytes(4200);
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
    stream.WriteUInt8(std::uint32_t(type | (flag ? kPacketFlagBit : 0)));
    write(stream);
    // Must follow the payload, because the end byte has to be the last byte of the packet: Damaged
    // relies on finding it there.
    EndPacket(type, stream);
    EXPECT_FALSE(stream.HasOverflowed());
    bytes.resize(std::size_t(stream.GetWriteBytePosition()));
    return bytes;
}

// The packet with its end byte damaged, and the whole packet again behind
// it in the same message.
Bytes Damaged(const Bytes& packet)
{
    Bytes bytes = packet;
    // Flipping one bit is certain to give a different byte. The packet must not be empty, since
    // back() needs an element.
    bytes.back() ^= 0x01;
    // If reading went on past the damaged end, this intact copy would take effect and show up in
    // the row's observation.
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    return bytes;
}

AUnitId GhostId(int index)
{
    return UnitTest::MakeId(UNIT_SIDE_GHOST_ID, 3, index);
}

// The same id with its side cleared. Packets carry the GhostId form, while the client's units are
// looked up by this one.
AUnitId ClientId(int index)
{
    AUnitId id = GhostId(index);
    id.ClearSide();
    return id;
}

class ClientPacketEnds : public ::testing::Test
{
protected:
    ClientPacketEnds()
    {
        // The creation mode is set before each manager is made, so one process holds a server-side
        // map and a client-side map. It goes back to no side once the state manager exists, and
        // the objects made later are not created under a leftover mode.
        g_NetworkedCreationMode = kCreatingServerSide;
        m_pServerMap = new AWorldMapManager;
        g_NetworkedCreationMode = kCreatingClientSide;
        m_pClientMap = new AWorldMapManager;
        m_pStates = new AGameStateManager;
        g_NetworkedCreationMode = kCreatingNoSide;
        // With the counter pushed as a game state, chat messages reach its OnChatMessage.
        m_pStates->PushState(m_pChat);
        m_pServerMap->CreateMapArea();
        m_pServerMap->CreateEmptyContent();
        m_pClientMap->CreateMapArea();
        m_pGhostType = m_Units.AddType("counted", UnitTest::ASVTestUnit::StaticClassInfo(),
                                       ACLCountingGhost::StaticClassInfo());
        // The test clock starts an hour ahead of the real one and from then on moves only when the
        // test advances it.
        s_Now = std::chrono::steady_clock::now() + std::chrono::hours(1);
        SetPacketLineClock(&Now);
    }
    ~ClientPacketEnds() override
    {
        // Null takes the test clock out of use again, so later tests in the process do not run on
        // it.
        SetPacketLineClock(nullptr);
        // Destroying marks the units and the next call removes them. Both happen while the client
        // map still exists; the managers then go in the reverse order of their creation.
        g_pClientUnitManager->DestroyAllUnits();
        g_pClientUnitManager->RemoveMarkedUnits();
        m_Network.Disconnect();
        m_Network.StopServer();
        delete m_pStates;
        delete m_pClientMap;
        delete m_pServerMap;
        g_PacketDispatchMode = 0;
    }
    // ASSERT macros return from the function they stand in, which a constructor does not allow, so
    // the session is started here.
    void SetUp() override { ASSERT_TRUE(m_Network.StartLocalSession()); }

    void EnsureClientMap()
    {
        // Content is made only when the area is not ready, so several rows can call this one after
        // another.
        if (!m_pClientMap->IsMapAreaReady(AMapAreaCoord{}))
        {
            ASSERT_TRUE(m_pClientMap->CreateEmptyContent());
        }
    }
    // A ghost of the counting type made as a create packet would make it.
    ACLCountingGhost* EnsureGhost(int index)
    {
        EnsureClientMap();
        AUnit* unit = FindUnit(ClientId(index));
        // A destroyed ghost can still be found until it is removed, so the mark has to be checked
        // as well; a marked one is replaced by a new ghost.
        if (!unit || unit->IsMarkedRemoved())
            unit = CreateGhostUnit(ClientId(index), m_pGhostType->GetTypeIndex(), -1, AMapAreaCoord{});
        return static_cast<ACLCountingGhost*>(unit);
    }
    int FindId(std::uint32_t id, bool playback)
    {
        AClientNetworkInterface* client = m_Network.GetClientInterface();
        // Without a client interface the answer is a constant -2, which would fail the later check
        // that the whole packet changes something.
        return client ? client->FindClientIndex(id, playback) : -2;
    }
    // The load-map payload of the server's empty content.
    void WriteMap(ANetworkBitStream& stream)
    {
        // The map goes into a buffer of its own first, because its byte length has to be written
        // ahead of it.
        std::uint8_t map[APacketLoadMap::kMaxMapBytes];
        ANetworkBitStream mapStream(stream, map, sizeof map, 1);
        EXPECT_TRUE(m_pServerMap->SerialiseMapArea(AMapAreaCoord{}, mapStream));
        stream.WriteUInt16(std::uint32_t(mapStream.GetWriteBytePosition()));
        stream.WriteBytes(map, mapStream.GetWriteBytePosition());
    }

    ANetworkManager m_Network;
    AClientPlayerManager m_Players;
    AClientGameRulesManager m_Rules;
    UnitTest::Managers m_Units;
    AWorldMapManager* m_pServerMap = nullptr;
    AWorldMapManager* m_pClientMap = nullptr;
    AGameStateManager* m_pStates = nullptr;
    AChatCounter* m_pChat = new AChatCounter;
    AUnitType* m_pGhostType = nullptr;
};

// One packet with the means to judge it. prepare sets up a known state and observe turns that
// state into text, so that rows about units, maps, players or rules are compared in the same way.
struct ARow
{
    const char* what;
    Bytes packet;
    int mode;                                // the dispatch mode; 0 live from the server
    std::function<void()> prepare;           // the state the packet would change
    std::function<std::string()> observe;    // what the packet would change
};

} // namespace

TEST_F(ClientPacketEnds, ADamagedEndByteChangesNothing)
{
    // A beam leaves no state to look at here, so the number of its "Ignoring beam" warnings serves
    // instead. The row's observe captures this string by reference and sees each new value.
    std::string beamLines; // what the beam handler logged, as "x" each
    APlayerInfo source;
    source.GetCharacterInfo()->SetName("Rowan");
    AGameRulesState rules;
    rules.SetPhase(3);
    rules.SetCount(7);
    auto none = [] {};

    // The packets are encoded while this table is built, before the first dispatch, so what
    // earlier rows do to the client cannot alter a later packet.
    const ARow rows[] = {
        {"beam",
         Packet(APacketBeam::s_Type, true,
                [](ANetworkBitStream& s) {
                    s.WriteUInt8(1);
                    for (std::uint32_t c : {2u, 0u, 7u})
                        s.WriteUInt8(c);
                    Gimbrel::WriteNetVector(s, D3DXVECTOR3(0, 0, 0));
                    Gimbrel::WriteNetVector(s, D3DXVECTOR3(0, 50, 0));
                }),
         0, none, [&] { return beamLines; }},
        {"chat",
         Packet(APacketChat::s_Type, false,
                [](ANetworkBitStream& s) {
                    s.WriteUInt8(2);
                    s.WriteUInt8(2);
                    s.WriteBytes("hi", 2);
                }),
         0, none, [&] { return std::to_string(m_pChat->m_Lines); }},
        {"load map", Packet(APacketLoadMap::s_Type, true, [&](ANetworkBitStream& s) { WriteMap(s); }), 0,
         [&] { m_pClientMap->OnUnloadMap(AMapAreaCoord{}); },
         [&] { return std::to_string(m_pClientMap->IsMapAreaReady(AMapAreaCoord{})); }},
        {"unload map", Packet(APacketUnloadMap::s_Type, true, [](ANetworkBitStream&) {}), 0,
         [&] { EnsureClientMap(); },
         [&] { return std::to_string(m_pClientMap->IsMapAreaReady(AMapAreaCoord{})); }},
        {"create ghost",
         Packet(APacketCreateGhost::s_Type, true,
                [&](ANetworkBitStream& s) {
                    // Sent with the server's ghost id; the row then looks for the unit under
                    // ClientId(5).
                    s.WriteInt32(std::int32_t(GhostId(5).GetValue()));
                    s.WriteUInt16(std::uint32_t(m_pGhostType->GetTypeIndex()));
                    s.WriteUInt8(1);
                    s.WriteUInt8(0xAB);
                }),
         0, [&] { EnsureClientMap(); }, [&] { return std::to_string(FindUnit(ClientId(5)) != nullptr); }},
        {"destroy ghost",
         Packet(APacketDestroyGhost::s_Type, true,
                [](ANetworkBitStream& s) { s.WriteInt32(std::int32_t(GhostId(6).GetValue())); }),
         0, [&] { ASSERT_NE(EnsureGhost(6), nullptr); },
         [&] { return std::to_string(FindUnit(ClientId(6))->IsMarkedRemoved()); }},
        {"update ghost",
         Packet(APacketUpdateGhost::s_Type, true,
                [](ANetworkBitStream& s) {
                    s.WriteInt32(std::int32_t(GhostId(7).GetValue()));
                    s.WriteUInt8(1);
                    s.WriteUInt8(0xCD);
                }),
         0, [&] { ASSERT_NE(EnsureGhost(7), nullptr); },
         [&] { return std::to_string(static_cast<ACLCountingGhost*>(FindUnit(ClientId(7)))->m_Reads); }},
        {"network event",
         Packet(APacketNetworkEvent::s_Type, true,
                [](ANetworkBitStream& s) {
                    for (std::uint32_t field : {0u, 1u, 1u, 2u})
                        s.WriteUInt8(field);
                    // The id that FindId looks for afterwards, among live clients here and among
                    // playback clients in the next row.
                    s.WriteInt32(0x4242);
                }),
         0, none, [&] { return std::to_string(FindId(0x4242, false)); }},
        {"playback start",
         Packet(APacketNetworkPlaybackStart::s_Type, true,
                [](ANetworkBitStream& s) {
                    s.WriteUInt8(0);
                    s.WriteUInt8(1);
                    s.WriteInt32(0x5151);
                }),
         1, none, [&] { return std::to_string(FindId(0x5151, true)); }},
        {"player counts",
         Packet(AClientPlayerManager::s_PlayerCountsType, true,
                [](ANetworkBitStream& s) {
                    s.WriteUInt8(1);
                    s.WriteUInt8(2);
                }),
         0, [&] { m_Players.ClearAll(); },
         [&] { return std::to_string(m_Players.GetPlayerCount(0)) + "/" + std::to_string(m_Players.GetAICount(0)); }},
        {"computer player removed",
         Packet(AClientPlayerManager::s_AIRemovedType, true, [](ANetworkBitStream& s) { s.WriteUInt8(0); }), 0,
         [&] {
             // Leaves exactly one computer player, in the slot that the packet names, so there is
             // something to remove.
             m_Players.ClearAll();
             ASSERT_TRUE(m_Players.AddAISlot(0, 0));
         },
         [&] { return std::to_string(m_Players.GetAICount(0)); }},
        {"player update",
         Packet(AClientPlayerManager::s_PlayerUpdateType, true,
                [&](ANetworkBitStream& s) {
                    // Like the map, the record is written apart first because its length precedes
                    // it.
                    std::uint8_t record[256];
                    ANetworkBitStream recordStream(s, record, sizeof record, 1);
                    EXPECT_TRUE(source.Write(recordStream, true, false));
                    s.WriteUInt8(0);
                    s.WriteUInt16(std::uint32_t(recordStream.GetWriteBytePosition()));
                    s.WriteBytes(record, recordStream.GetWriteBytePosition());
                }),
         0,
         [&] {
             // The slot has to exist before its name can be set. "Before" differs from the "Rowan"
             // in the packet, so the name tells whether the update was applied.
             m_Players.ClearAll();
             m_Players.EnsureHumanSlots(1, 0);
             m_Players.GetPlayer(0, 0)->GetCharacterInfo()->SetName("Before");
         },
         [&] { return std::string(m_Players.GetPlayer(0, 0)->GetCharacterInfo()->GetName()); }},
        {"rules state",
         Packet(AClientGameRulesManager::s_RulesStateType, true,
                [&](ANetworkBitStream& s) { EXPECT_TRUE(rules.Write(s, true)); }),
         0, [&] { m_Rules.ResetStates(); },
         [&] {
             const AGameRulesState* state = m_Rules.GetState(0);
             return std::to_string(state->GetPhase()) + "/" + std::to_string(state->GetCount()) + "/" +
                    std::to_string(m_Rules.GetDeltaCount(0));
         }},
    };

    // The bytes are taken by value, so a dispatch works on its own copy and row.packet stays whole
    // for the next one. Mode 0 goes through the live path, other modes through DispatchPackets
    // with that mode.
    const auto dispatch = [](Bytes bytes, int mode) {
        ANetworkBitStream stream;
        stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
        if (mode == 0)
            DispatchReceived(stream, -1);
        else
            DispatchPackets(stream, -1, mode);
        // The stream lets go of the buffer that the vector owns, and the global mode is put back
        // so that a playback row does not affect the live row after it.
        stream.DetachBuffer();
        g_PacketDispatchMode = 0;
    };
    for (const ARow& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Moves past the one-second window of the line limit, so lines from earlier rows do not
        // use up this row's share.
        s_Now += std::chrono::seconds(2);
        row.prepare();
        // An ASSERT that fails inside prepare returns from that lambda only, so the failure has to
        // be looked for here.
        if (HasFatalFailure())
            return;
        // Emptied before the first observation, so the beam row starts from "" and a single
        // handled beam would show as "x".
        beamLines.clear();
        const std::string before = row.observe();
        // The mask drops the flag bit, leaving the type number that the expected line names.
        const int type = row.packet[0] & kPacketTypeMask;
        {
            QuillTest::LogCapture log;
            dispatch(Damaged(row.packet), row.mode);
            beamLines = std::string(std::size_t(log.CountContaining(LOG_LEVEL_WARNING, "Ignoring beam")), 'x');
            EXPECT_EQ(row.observe(), before) << "changed by the damaged packet";
            std::string lines;
            for (const QuillTest::LogLine& line : log.GetLines())
                lines += line.text;
            // One line for two packets: the damaged one is named and the copy behind it was never
            // reached.
            ASSERT_EQ(log.GetLines().size(), 1u) << lines;
            EXPECT_EQ(log.GetLines()[0].text, std::string("Packet end failed for type ") + std::to_string(type) +
                                                  " (" + GetPacketTypeName(type) + ") from " +
                                                  (row.mode == 0 ? "the server" : "the demo") +
                                                  "; the rest of the message is dropped\n");
        }
        // The whole packet does change it.
        {
            // A fresh capture, so the warnings counted here come from the whole packet alone.
            QuillTest::LogCapture log;
            dispatch(row.packet, row.mode);
            beamLines = std::string(std::size_t(log.CountContaining(LOG_LEVEL_WARNING, "Ignoring beam")), 'x');
        }
        // Proves that the row watches the right thing. Without this, an observation that can never
        // change would pass the damaged check for nothing.
        EXPECT_NE(row.observe(), before) << "the whole packet changed nothing";
    }

    // A flood of them within one second: five lines, then one that tells
    // how many more were held back.
    QuillTest::LogCapture log;
    s_Now += std::chrono::seconds(2);
    int sent = 0;
    // Twelve of the thirteen rows are live, so four rounds send 48 packets while the clock stands
    // still. Five are logged and 43 held back. prepare is not needed, since these packets change
    // nothing.
    for (int i = 0; i < 4; ++i)
        for (const ARow& row : rows)
            if (row.mode == 0)
            {
                dispatch(Damaged(row.packet), 0);
                ++sent;
            }
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "Packet end failed"), 5);
    // The held lines are summed up once the window has passed, so the clock moves on before
    // TellHeldPeerLines is called.
    s_Now += std::chrono::seconds(2);
    TellHeldPeerLines();
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, std::to_string(sent - 5) +
                                               " more log lines about messages from the server held back\n"),
              1);
    // The five lines and the summary, with nothing else logged by the flood.
    EXPECT_EQ(log.GetLines().size(), 6u);
}
