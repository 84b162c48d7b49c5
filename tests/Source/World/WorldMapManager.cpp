/*
 * Drives the server and client instances of the world map manager through their life with
 * googletest. Each case makes its managers with MakeManager, creates a map area, fills it with
 * empty content and then works on the root section. The first content test also writes the
 * server's area into a byte buffer and reads it back on the client. An AProbeUnit placed in the
 * root section records the updates and player calls that reach it. The managers register
 * themselves in globals, so each test deletes what it made before it ends.
 */
#include <gtest/gtest.h>

#include "Gimbrel/BitStream.h"
#include "LogCapture.h"
#include "Network/NetworkEvents.h"
#include "Root/EventHook.h"
#include "WorldTestSupport.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapAreaGenerator.h"
#include "World/WorldMapManager.h"

using WorldTest::AProbeUnit;
using WorldTest::MakeManager;

namespace
{

TEST(WorldMapManager, BothInstancesAndTheirTasks)
{
    AWorldMapManager* server = MakeManager(kCreatingServerSide);
    AWorldMapManager* client = MakeManager(kCreatingClientSide);
    EXPECT_EQ(g_pServerWorldMapManager, server);
    EXPECT_EQ(g_pClientWorldMapManager, client);
    EXPECT_TRUE(server->IsServer());
    EXPECT_FALSE(client->IsServer());
    // The task priority depends on the side: 3500 for the server's task and 5500 for the client's.
    EXPECT_EQ(server->GetTask(0)->GetPriority(), 3500);
    EXPECT_EQ(client->GetTask(0)->GetPriority(), 5500);
    delete server;
    delete client;
    // Deleting a manager must reset its side's global, or later code would follow a pointer to a
    // deleted object.
    EXPECT_EQ(g_pServerWorldMapManager, nullptr);
    EXPECT_EQ(g_pClientWorldMapManager, nullptr);
}

TEST(WorldMapManager, EmptyContentStreamsToTheClient)
{
    AWorldMapManager* server = MakeManager(kCreatingServerSide);
    AWorldMapManager* client = MakeManager(kCreatingClientSide);
    const AMapAreaCoord origin;
    EXPECT_EQ(server->GetMapArea(), nullptr);
    EXPECT_FALSE(server->IsMapAreaReady(origin));
    server->CreateMapArea();
    client->CreateMapArea();
    // Creating the area is not enough: it counts as ready only once it has content.
    EXPECT_FALSE(server->IsMapAreaReady(origin));
    ASSERT_TRUE(server->CreateEmptyContent());
    EXPECT_TRUE(server->IsMapAreaReady(origin));
    AMapArea* area = server->GetMapArea();
    EXPECT_EQ(server->GetMapAreaAt(AMapAreaCoord{0, 1, 0}), nullptr);
    EXPECT_EQ(server->GetMapAreaAt(origin), area);
    AMapAreaSection* root = area->GetRootSection();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetIndex(), 0);
    EXPECT_TRUE(root->IsActive());
    // The root section reaches 2000 from the origin on each axis, the room graph's box only 1000.
    EXPECT_EQ(root->GetBounds().Max, D3DXVECTOR3(2000, 2000, 2000));
    EXPECT_EQ(area->GetRoomGraph()->GetBounds().Min, D3DXVECTOR3(-1000, -1000, -1000));
    EXPECT_EQ(server->GetGenerator()->GetSectionCounter(), 0);

    // With no player connected the root stays active and its units update.
    AProbeUnit unit;
    root->AddUnit(&unit);
    server->Run(0.1f);
    EXPECT_EQ(unit.m_Updates, 1);
    // The probe lives on the stack, so it leaves the section before the area is cleared.
    root->RemoveUnit(&unit);

    std::uint8_t bytes[4096];
    Gimbrel::TBitStream out;
    out.SetBuffer(bytes, sizeof bytes, 1);
    ASSERT_TRUE(server->SerialiseMapArea(origin, out));
    EXPECT_FALSE(server->SerialiseMapArea(AMapAreaCoord{1, 0, 0}, out));
    {
        QuillTest::LogCapture log;
        Gimbrel::TBitStream in;
        in.SetBuffer(bytes, out.GetWriteBytePosition(), 0);
        // A coordinate other than the origin is refused with one log line. The real read below
        // uses a new stream that starts at the first byte again.
        EXPECT_FALSE(client->DeserialiseMapArea(AMapAreaCoord{0, 0, 2}, in));
        EXPECT_EQ(log.Count(0, "Deserialise map area failed, invalid coord\n"), 1);
    }
    Gimbrel::TBitStream in;
    in.SetBuffer(bytes, out.GetWriteBytePosition(), 0);
    ASSERT_TRUE(client->DeserialiseMapArea(origin, in));
    EXPECT_TRUE(client->IsMapAreaReady(origin));
    // The bounds need not come back exactly: 10000 / 65535 allows a difference of about 0.153 from
    // -2000.
    EXPECT_NEAR(client->GetMapArea()->GetRootSection()->GetBounds().Min.x, -2000.0f, 10000.0f / 65535.0f);

    client->OnUnloadMap(origin);
    EXPECT_FALSE(client->IsMapAreaReady(origin));
    server->ClearMapArea();
    EXPECT_FALSE(server->IsMapAreaReady(origin));
    // Clearing empties the area but keeps the object, so the pointer taken earlier can still be
    // asked.
    EXPECT_EQ(area->GetRootSection(), nullptr);
    EXPECT_EQ(area->GetRoomGraph(), nullptr);
    EXPECT_FALSE(server->LoadLevel("nowhere"));

    server->Unload();
    EXPECT_EQ(server->GetMapArea(), nullptr);
    Gimbrel::TBitStream again;
    // These are the same bytes the client accepted above, so the refusal comes from its having
    // unloaded.
    again.SetBuffer(bytes, out.GetWriteBytePosition(), 0);
    client->Unload();
    EXPECT_FALSE(client->DeserialiseMapArea(origin, again));
    delete server;
    delete client;
}

TEST(WorldMapManager, PlayerHooksFollowTheSideAndStopAfterUnload)
{
    AWorldMapManager* server = MakeManager(kCreatingServerSide);
    server->CreateMapArea();
    server->CreateEmptyContent();
    AMapAreaSection* root = server->GetMapArea()->GetRootSection();
    root->SetPlayerVisible(1, true);
    root->SetPlayerVisible(2, true);
    AProbeUnit unit;
    root->AddUnit(&unit);
    // Drops whatever the set-up calls recorded, so that the checks below see only what the events
    // cause.
    unit.m_Calls.clear();

    APlayerEvent event;
    event.ServerSide = false;
    event.Slot = 1;
    BroadcastEvent(g_PlayerLeftHooks, &event); // the client side's leave
    EXPECT_TRUE(unit.m_Calls.empty());
    event.ServerSide = true;
    BroadcastEvent(g_PlayerLeftHooks, &event);
    EXPECT_EQ(unit.m_Calls, (std::vector<std::string>{"scope 1 off"}));

    unit.m_Calls.clear();
    event.Slot = 0;
    event.SecondSlot = 2;
    BroadcastEvent(g_PlayersSwappedHooks, &event);
    // A swap reaches the unit as one call with both slots, with no scope changes beside it.
    EXPECT_EQ(unit.m_Calls, (std::vector<std::string>{"swap 0 2"}));

    root->RemoveUnit(&unit);
    server->Unload();
    unit.m_Calls.clear();
    event.Slot = 2;
    BroadcastEvent(g_PlayerLeftHooks, &event);
    BroadcastEvent(g_PlayersSwappedHooks, &event);
    EXPECT_TRUE(unit.m_Calls.empty());
    delete server;
}

} // namespace
