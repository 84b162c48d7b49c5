// A server world map sent to its client through the load-map packet, in an
// in-process session and over the transport on loopback: a hand-built tree
// with a six-room graph arrives with the same indices, boxes within the
// quantisation step, links and reduced graph; a level that does not fit is
// retried each step; units in sections follow the players that join and
// leave; clearing the map reaches the client.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "LogCapture.h"
#include "Support/LoopbackSettings.h"
#include "Network/DirectPlayAddress.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacketBuffers.h"
#include "Network/NetworkSettings.h"
#include "Network/Packets.h"
#include "Network/ServerNetworkInterface.h"
#include "Root/EventHook.h"
#include "Platform/Net/Session.h"
#include "Support/MapFixture.h"
#include "WorldTestSupport.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

using WorldTest::AProbeUnit;
using WorldTest::MakeManager;

namespace
{

void Step(ANetworkManager& network, AWorldMapManager& server, int steps = 3)
{
    for (int i = 0; i < steps; ++i)
    {
        network.RunEarly(1.0f / 30);
        server.Run(1.0f / 30);
        network.RunLate(1.0f / 30);
    }
}

// Both sides' world maps, each with an empty area.
struct AMapSides
{
    AWorldMapManager* server = MakeManager(kCreatingServerSide);
    AWorldMapManager* client = MakeManager(kCreatingClientSide);

    AMapSides()
    {
        server->CreateMapArea();
        client->CreateMapArea();
    }
    ~AMapSides()
    {
        delete server;
        delete client;
    }
    AMapSides(const AMapSides&) = delete;
    AMapSides& operator=(const AMapSides&) = delete;
};

TEST(MapSession, FixtureReachesTheClientAfterASendThatDidNotFit)
{
    ANetworkManager network;
    AMapSides sides;
    AWorldMapManager* server = sides.server;
    AWorldMapManager* client = sides.client;
    ASSERT_TRUE(network.StartLocalSession());
    const AMapAreaCoord origin;
    AMapArea* area = server->GetMapArea();

    // 400 rooms do not fit the packet: nothing is sent, and every step tries again.
    MapFixture::Build(*area, 400);
    {
        QuillTest::LogCapture log;
        Step(network, *server);
        EXPECT_EQ(area->GetSentMask(), 0u);
        EXPECT_FALSE(client->IsMapAreaReady(origin));
        EXPECT_EQ(log.Count(0, "The map area could not be sent to player 0\n"), 1) << "logged once";
    }

    area->SetRoomGraph(nullptr);
    delete area->GetRootSection();
    area->SetRootSection(nullptr);
    MapFixture::Build(*area, 6);
    Step(network, *server);
    EXPECT_EQ(area->GetSentMask(), 1u);
    ASSERT_TRUE(client->IsMapAreaReady(origin));
    EXPECT_EQ(MapFixture::Difference(*area, *client->GetMapArea(), Gimbrel::TVectorEncoding::Raw), "")
        << "raw vectors in a local session";

    // Sent once: a client that drops its content is not sent it again.
    client->OnUnloadMap(origin);
    Step(network, *server);
    EXPECT_FALSE(client->IsMapAreaReady(origin));

    network.StopServer();
}

// The fixture with plain rooms (4 bytes each in the stream, one more with a
// tutorial) added until the raw map stream is `bytes` long.
void BuildMapOfSize(AMapArea& area, int bytes)
{
    MapFixture::Build(area, 6);
    auto size = [&area] {
        std::uint8_t buffer[2 * APacketLoadMap::kMaxMapBytes];
        ANetworkBitStream stream(ANetworkBitStream{}, buffer, sizeof buffer, 1);
        EXPECT_TRUE(area.Serialise(stream));
        return int(stream.GetWriteBytePosition());
    };
    // missing = 4 plain + 5 tutorial bytes per room, tutorials = missing mod 4.
    const int missing = bytes - size();
    const int tutorials = missing % 4;
    ASSERT_GE(missing, 5 * tutorials);
    for (int i = 0; i < tutorials + (missing - 5 * tutorials) / 4; ++i)
    {
        AMapRoomNode* room = area.GetRoomGraph()->AddRoom();
        room->SetSectionIndex(1);
        room->SetTutorial(i < tutorials ? 1 : 0);
    }
    ASSERT_EQ(size(), bytes);
}

// Maps up to the packet's limit arrive whole, even behind a packet already
// in the step's guaranteed stream (which is flushed first), and the packet's
// head is its type byte with the flag and the 16-bit length.
TEST(MapSession, MapsUpToTheLimitArriveBehindOtherPackets)
{
    for (const int bytes : {4094, 4095, 4096})
    {
        SCOPED_TRACE(bytes);
        QuillTest::LogCapture log;
        ANetworkManager network;
        AMapSides sides;
        AWorldMapManager* server = sides.server;
        AWorldMapManager* client = sides.client;
        ASSERT_TRUE(network.StartLocalSession());
        // The player joins before there is a map, so the map goes out in a
        // step of the server's map, behind the unload packet.
        Step(network, *server, 1);
        BuildMapOfSize(*server->GetMapArea(), bytes);
        network.RunEarly(1.0f / 30);
        APacketUnloadMap::Send(0);
        server->Run(1.0f / 30);
        std::uint8_t* data = nullptr;
        std::int32_t size = 0;
        g_pPacketBuffers->GetClientStream(0, true, 0)->GetWrittenData(data, size);
        // The unload packet (type, end byte) stays in front where both fit.
        const int start = size >= 2 && data[0] == 0x87 ? 2 : 0;
        const std::vector<std::uint8_t> head(data + start, data + std::min(size, start + 3));
        network.RunLate(1.0f / 30);
        Step(network, *server);
        EXPECT_EQ(head, (std::vector<std::uint8_t>{0x86, std::uint8_t(bytes & 0xFF), std::uint8_t(bytes >> 8)}));
        EXPECT_EQ(log.CountContaining(0, "Discarding overflowed"), 0);
        EXPECT_EQ(log.CountContaining(0, "could not be sent"), 0);
        EXPECT_EQ(server->GetMapArea()->GetSentMask(), 1u);
        EXPECT_EQ(MapFixture::Difference(*server->GetMapArea(), *client->GetMapArea(), Gimbrel::TVectorEncoding::Raw),
                  "");
        network.StopServer();
    }
}

// Steps the session and the server map until the condition holds (about 10 s at most).
bool StepUntil(ANetworkManager& network, AWorldMapManager& server, const std::function<bool()>& done)
{
    for (int i = 0; i < 2000; ++i)
    {
        Step(network, server, 1);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// How many hooks of the list the owner has attached.
int HooksOf(Gimbrel::TGenericDList& list, const void* owner)
{
    int count = 0;
    for (Gimbrel::TGenericDList::GenericNode* node = list.GetFirstNode(); node != list.GetHead(); node = node->m_pNext)
        count += static_cast<AEventHook*>(node)->GetOwner() == owner ? 1 : 0;
    return count;
}

bool Called(const AProbeUnit& unit, const std::string& call)
{
    return std::find(unit.m_Calls.begin(), unit.m_Calls.end(), call) != unit.m_Calls.end();
}

TEST(MapSession, OverTheTransportUnitsFollowThePlayersAndClearingReachesTheClient)
{
    QuillTest::LoopbackSettings settings;
    ANetworkManager network;
    AWorldMapManager* server = MakeManager(kCreatingServerSide);
    AWorldMapManager* client = MakeManager(kCreatingClientSide);
    server->CreateMapArea();
    client->CreateMapArea();
    AMapArea* area = server->GetMapArea();
    const std::vector<AMapAreaSection*> rooms = MapFixture::Build(*area, 6);
    AProbeUnit centre, corner;
    rooms[0]->AddUnit(&centre);
    rooms[5]->AddUnit(&corner);
    centre.m_Calls.clear();
    corner.m_Calls.clear();

    // The hosting player's own client joins over the transport: compact vectors.
    ASSERT_TRUE(network.Host("map"));
    GetNetworkSettings().SessionPort = network.GetServerInterface()->GetSessionPort();
    ADirectPlayAddress own;
    ASSERT_TRUE(own.Create() && own.SetLocalHost() && own.SetDefaultPort());
    ASSERT_TRUE(network.StartClient());
    ASSERT_TRUE(network.Connect(own));
    const AMapAreaCoord origin;
    ASSERT_TRUE(StepUntil(network, *server, [&] { return client->IsMapAreaReady(origin); }));
    EXPECT_EQ(MapFixture::Difference(*area, *client->GetMapArea(), Gimbrel::TVectorEncoding::Compact), "");
    for (const AProbeUnit* unit : {&centre, &corner})
        EXPECT_EQ(unit->m_Calls, (std::vector<std::string>{"scope 0 on"}));

    // Two more players join, one after the other: every unit comes into their scope.
    std::vector<std::unique_ptr<Platform::Net::ClientSession>> players;
    for (int slot = 1; slot <= 2; ++slot)
    {
        players.push_back(Platform::Net::ClientSession::Create(GetNetworkSettings().MakeOptions()));
        ASSERT_TRUE(players.back()->Initialize(
            [](const Platform::Net::Message&) { return Platform::Net::HandlerAnswer::Done; }));
        ASSERT_EQ(Platform::Net::Result::Ok, players.back()->Connect(GetNetworkSettings().ApplicationGuid, *own.Get()));
        const std::string scope = "scope " + std::to_string(slot) + " on";
        ASSERT_TRUE(StepUntil(network, *server, [&] {
            return network.GetPlayerCount() == slot + 1 && Called(centre, scope) && Called(corner, scope);
        }));
    }
    EXPECT_EQ(area->GetSentMask(), 7u);
    for (const AProbeUnit* unit : {&centre, &corner})
        EXPECT_EQ(unit->m_Calls, (std::vector<std::string>{"scope 0 on", "scope 1 on", "scope 2 on"}));

    // The player in slot 1 leaves: the last moves into its slot and the
    // units lose the slot that is no longer there.
    centre.m_Calls.clear();
    corner.m_Calls.clear();
    players[0]->Close();
    ASSERT_TRUE(StepUntil(network, *server, [&] { return network.GetPlayerCount() == 2 && !centre.m_Calls.empty(); }));
    Step(network, *server);
    for (const AProbeUnit* unit : {&centre, &corner})
        EXPECT_EQ(unit->m_Calls, (std::vector<std::string>{"swap 1 2", "scope 2 off"}));

    // Clearing the map sends unload-map: the client drops its content.
    rooms[0]->RemoveUnit(&centre);
    rooms[5]->RemoveUnit(&corner);
    server->ClearMapArea();
    EXPECT_FALSE(server->IsMapAreaReady(origin));
    ASSERT_TRUE(StepUntil(network, *server, [&] { return !client->IsMapAreaReady(origin); }));
    EXPECT_EQ(client->GetMapArea()->GetRootSection(), nullptr);
    EXPECT_EQ(client->GetMapArea()->GetRoomGraph(), nullptr);

    // After Unload the server's player hooks are gone: a later leave changes nothing.
    for (Gimbrel::TGenericDList* hooks : {&g_PlayerJoinedHooks, &g_PlayerLeftHooks, &g_PlayersSwappedHooks})
        EXPECT_EQ(HooksOf(*hooks, server), 1);
    server->Unload();
    for (Gimbrel::TGenericDList* hooks : {&g_PlayerJoinedHooks, &g_PlayerLeftHooks, &g_PlayersSwappedHooks})
        EXPECT_EQ(HooksOf(*hooks, server), 0);
    players[1]->Close();
    ASSERT_TRUE(StepUntil(network, *server, [&] { return network.GetPlayerCount() == 1; }));
    EXPECT_EQ(server->GetMapArea(), nullptr);

    network.Disconnect();
    network.StopServer();
    delete server;
    delete client;
}

} // namespace
