// A server world map sent to its client through the load-map packet in an
// in-process session: a hand-built tree with a six-room graph arrives with
// the same indices, boxes within the quantisation step, links and reduced
// graph; a level that does not fit is retried each step.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkManager.h"
#include "WorldTestSupport.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

using WorldTest::Box;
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

// Root, 3x3 cells, two overlapping room sections in the centre cell and one
// in each corner cell: six rooms.
void BuildFixture(AMapArea& area, int rooms)
{
    AMapAreaSection* root = new AMapAreaSection(Box(-300, -300, -50, 300, 300, 50));
    root->SetActive(true);
    AMapAreaSection* cells[9];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            cells[y * 3 + x] = root->CreateChild(
                Box(-300 + x * 200.0f, -300 + y * 200.0f, -50, -100 + x * 200.0f, -100 + y * 200.0f, 50));
    std::vector<AMapAreaSection*> roomSections = {
        cells[4]->CreateChild(Box(-90, -90, -10, 10, 90, 10)),
        cells[4]->CreateChild(Box(0, -90, -10, 90, 90, 10)),
        cells[0]->CreateChild(Box(-290, -290, -10, -110, -110, 10)),
        cells[2]->CreateChild(Box(110, -290, -10, 290, -110, 10)),
        cells[6]->CreateChild(Box(-290, 110, -10, -110, 290, 10)),
        cells[8]->CreateChild(Box(110.37f, 110.11f, -10, 290.5f, 290, 10)),
    };
    int counter = 0;
    root->AssignIndices(counter);
    root->BuildLinks();
    area.SetRootSection(root);

    AMapRoomGraph* graph = new AMapRoomGraph;
    for (int i = 0; i < rooms; ++i)
    {
        AMapRoomNode* room = graph->AddRoom();
        room->SetSectionIndex(roomSections[i % roomSections.size()]->GetIndex());
        AOrientedBox box;
        roomSections[i % roomSections.size()]->GetBounds().GetCentre(&box.Centre);
        box.Axes[0] = {D3DXVECTOR3(1, 0, 0), 40.3f};
        box.Axes[1] = {D3DXVECTOR3(0, 1, 0), 30.7f};
        box.Axes[2] = {D3DXVECTOR3(0, 0, 1), 9.0f};
        room->SetBox(box);
    }
    for (int i = 0; i < rooms; i += 2)
        graph->AddCheckpoint(i, rooms - i);
    graph->GetRoom(1)->SetTutorial(3);
    graph->SetBounds(Box(-300, -300, -50, 300, 300, 50));
    graph->SetDefaultLevelShot();
    graph->AddCameraNode(D3DXVECTOR3(12.5f, -7.25f, 30), D3DXVECTOR3(0, 0.6f, 0.8f));
    area.SetRoomGraph(graph);
    area.SetHasContent(true);
}

void ExpectSameTree(const AMapAreaSection* sent, const AMapAreaSection* got)
{
    ASSERT_NE(got, nullptr);
    const float step = 10000.0f / 65535.0f;
    EXPECT_EQ(got->GetIndex(), sent->GetIndex());
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(got->GetBounds().Min[axis], sent->GetBounds().Min[axis], step);
        EXPECT_NEAR(got->GetBounds().Max[axis], sent->GetBounds().Max[axis], step);
    }
    ASSERT_EQ(got->GetLinks().size(), sent->GetLinks().size()) << "section " << sent->GetIndex();
    for (std::size_t i = 0; i < sent->GetLinks().size(); ++i)
        EXPECT_EQ(got->GetLinks()[i]->GetIndex(), sent->GetLinks()[i]->GetIndex());
    std::vector<const AMapAreaSection*> sentChildren;
    std::vector<const AMapAreaSection*> gotChildren;
    for (AMapAreaSection* child : const_cast<AMapAreaSection*>(sent)->GetChildren())
        sentChildren.push_back(child);
    for (AMapAreaSection* child : const_cast<AMapAreaSection*>(got)->GetChildren())
        gotChildren.push_back(child);
    ASSERT_EQ(gotChildren.size(), sentChildren.size());
    for (std::size_t i = 0; i < sentChildren.size(); ++i)
        ExpectSameTree(sentChildren[i], gotChildren[i]);
}

TEST(MapSession, FixtureReachesTheClientAfterASendThatDidNotFit)
{
    ANetworkManager network;
    AWorldMapManager* server = MakeManager(kCreatingServerSide);
    AWorldMapManager* client = MakeManager(kCreatingClientSide);
    server->CreateMapArea();
    client->CreateMapArea();
    ASSERT_TRUE(network.StartLocalSession());
    const AMapAreaCoord origin;
    AMapArea* area = server->GetMapArea();

    // 400 rooms do not fit the packet: nothing is sent, and every step tries again.
    BuildFixture(*area, 400);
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
    BuildFixture(*area, 6);
    Step(network, *server);
    EXPECT_EQ(area->GetSentMask(), 1u);
    ASSERT_TRUE(client->IsMapAreaReady(origin));
    AMapArea* got = client->GetMapArea();
    ExpectSameTree(area->GetRootSection(), got->GetRootSection());

    const AMapRoomGraph* sentGraph = area->GetRoomGraph();
    const AMapRoomGraph* gotGraph = got->GetRoomGraph();
    ASSERT_NE(gotGraph, nullptr);
    ASSERT_EQ(gotGraph->GetRoomCount(), 6);
    ASSERT_EQ(gotGraph->GetCheckpointCount(), sentGraph->GetCheckpointCount());
    for (int i = 0; i < sentGraph->GetCheckpointCount(); ++i)
        EXPECT_EQ(gotGraph->GetCheckpointRoomIndex(i), sentGraph->GetCheckpointRoomIndex(i));
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const AMapRoomNode* sentRoom = sentGraph->GetRoom(i);
        const AMapRoomNode* gotRoom = gotGraph->GetRoom(i);
        EXPECT_EQ(gotRoom->GetSectionIndex(), sentRoom->GetSectionIndex());
        EXPECT_EQ(gotRoom->GetCheckpointIndex(), sentRoom->GetCheckpointIndex());
        EXPECT_EQ(gotRoom->GetTutorial(), sentRoom->GetTutorial());
        if (sentRoom->GetCheckpointIndex() >= 0)
        {
            EXPECT_EQ(gotRoom->GetBox().Centre, sentRoom->GetBox().Centre) << "raw vectors in a local session";
        }
    }
    EXPECT_EQ(gotGraph->GetCameraNodeCount(), 1);

    // Sent once: a client that drops its content is not sent it again.
    client->OnUnloadMap(origin);
    Step(network, *server);
    EXPECT_FALSE(client->IsMapAreaReady(origin));

    network.StopServer();
    delete server;
    delete client;
}

} // namespace
