/*
 * Checks the room graph in memory and through its bit stream. Rooms are added first, then links
 * and checkpoints that refer to them, and ComputeRoutes turns these into one route per room and
 * checkpoint, so it has to run again after a checkpoint is added. The other tests cover how a room
 * picks AI nodes and facing directions, how the graph derives its level shot, and which graphs and
 * streams Write and Read refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Random.h"
#include "Network/NetworkBitStream.h"
#include "World/MapRoomGraph.h"

namespace
{

TEST(MapRoomGraph, CheckpointsSortByOrderWithLaterEqualsLast)
{
    struct Case
    {
        std::vector<std::pair<int, int>> added; // room, order
        std::vector<int> rooms;                 // checkpoint rooms in order
    };
    // Orders are signed and sort upwards, so -9995 comes before 5 whichever is added first. Equal
    // orders keep the order of adding: in the last case rooms 2 and 1 share order 10, and 2 was
    // added earlier.
    const Case cases[] = {
        {{{0, 5}, {1, -9995}}, {1, 0}},
        {{{1, -9995}, {0, 5}}, {1, 0}},
        {{{0, 3}, {1, 3}, {2, 3}}, {0, 1, 2}},
        {{{2, 10}, {0, 0}, {1, 10}}, {0, 2, 1}},
    };
    for (const Case& c : cases)
    {
        AMapRoomGraph graph;
        for (int i = 0; i < 3; ++i)
            graph.AddRoom();
        for (const auto& [room, order] : c.added)
            graph.AddCheckpoint(room, order);
        graph.ComputeRoutes();
        ASSERT_EQ(graph.GetCheckpointCount(), int(c.rooms.size()));
        for (int i = 0; i < graph.GetCheckpointCount(); ++i)
        {
            EXPECT_EQ(graph.GetCheckpointRoomIndex(i), c.rooms[std::size_t(i)]);
            EXPECT_EQ(graph.GetCheckpointRoom(i)->GetCheckpointIndex(), i);
        }
    }
    // An empty graph answers lookups with -1 or null, so callers can probe an index without
    // checking the count first.
    AMapRoomGraph graph;
    EXPECT_EQ(graph.GetCheckpointRoomIndex(0), -1);
    EXPECT_EQ(graph.GetCheckpointRoom(0), nullptr);
    EXPECT_EQ(graph.GetRoom(0), nullptr);
}

TEST(MapRoomGraph, RoutesFollowDirectedLinks)
{
    // 0 -> 1 -> 2 -> 0 with a shortcut 0 -> 2; room 3 only reaches 0.
    AMapRoomGraph graph;
    AMapRoomNode* r[4];
    for (AMapRoomNode*& room : r)
        room = graph.AddRoom();
    r[0]->AddLink(r[1], 10, 0);
    r[1]->AddLink(r[2], 10, 1);
    r[2]->AddLink(r[0], 10, 0);
    r[0]->AddLink(r[2], 25, 0);
    r[3]->AddLink(r[0], 1, 0);
    graph.AddCheckpoint(0, 0);
    graph.AddCheckpoint(2, 1);
    graph.ComputeRoutes();
    // Routes are indexed by checkpoint, not by room: entry 0 leads to room 0 and entry 1 to room
    // 2. From room 0 the way through room 1 costs 10 + 10 = 20 and beats the direct link of 25, so
    // the next room is 1. Room 3 adds its own link of 1 to that and gets 21.
    EXPECT_EQ(r[0]->GetRoutes()[1].m_pNext, r[1]);
    EXPECT_FLOAT_EQ(r[0]->GetRoutes()[1].m_Distance, 20.0f);
    EXPECT_EQ(r[1]->GetRoutes()[0].m_pNext, r[2]);
    EXPECT_FLOAT_EQ(r[1]->GetRoutes()[0].m_Distance, 20.0f);
    EXPECT_EQ(r[3]->GetRoutes()[1].m_pNext, r[0]);
    EXPECT_FLOAT_EQ(r[3]->GetRoutes()[1].m_Distance, 21.0f);
    // A leg runs from one checkpoint to the next and the last wraps round to the first: room 0 to
    // room 2 is 20, and room 2 back to room 0 is 10.
    EXPECT_FLOAT_EQ(graph.GetCheckpointLegLength(0), 20.0f);
    EXPECT_FLOAT_EQ(graph.GetCheckpointLegLength(1), 10.0f);
    // Nothing leads into room 3.
    r[3]->AddLink(r[3], 0, 0);
    // The self-link gives room 3 an incoming link that helps no other room. An unreachable
    // checkpoint shows as a null next room with the largest float as its distance, so callers must
    // test for null before following a route.
    graph.AddCheckpoint(3, 2);
    graph.ComputeRoutes();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(r[i]->GetRoutes()[2].m_pNext, nullptr);
        EXPECT_EQ(r[i]->GetRoutes()[2].m_Distance, 3.4028235e38f);
    }
    EXPECT_EQ(r[1]->GetLinkFlags(r[2]), 1u);
    // Zero is also the answer where no link exists, so flags alone cannot tell a missing link from
    // one without flags.
    EXPECT_EQ(r[1]->GetLinkFlags(r[0]), 0u);
    EXPECT_TRUE(r[0]->IsLinkedTo(r[2]));
    EXPECT_EQ(r[0]->FindLink(r[3]), -1);
}

TEST(MapRoomGraph, PickAINodeWeighsByDistance)
{
    AMapRoomNode room;
    AMapAINode nearNode, farNode, otherStage;
    nearNode.m_Position = D3DXVECTOR3(1, 0, 0);
    farNode.m_Position = D3DXVECTOR3(3, 0, 0);
    // This node lies exactly on the origin, where a weight based on distance would favour it most.
    // If the stage were not filtered first, its picks would be counted as far ones and pull the
    // ratio down.
    otherStage.m_Position = D3DXVECTOR3(0, 0, 0);
    otherStage.m_Stage = 4;
    room.AddAINode(nearNode);
    room.AddAINode(farNode);
    room.AddAINode(otherStage);
    // The fixed seed makes the counts the same on each run.
    Gimbrel::TRandom random(1234);
    const D3DXVECTOR3 origin(0, 0, 0);
    int nearCount = 0, farCount = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const AMapAINode* pick = room.PickAINode(random, 0, &origin, nullptr, nullptr);
        ASSERT_NE(pick, nullptr);
        (pick->m_Position.x == 1 ? nearCount : farCount)++;
    }
    ASSERT_GT(farCount, 0);
    // The nodes are 1 and 3 away, and 729 is 3 to the sixth power, so the weight falls with the
    // sixth power of distance. The far node is expected only about 274 times in 200000 picks,
    // which is why the tolerance is wide.
    EXPECT_NEAR(double(nearCount) / farCount, 729.0, 200.0);
    EXPECT_EQ(room.PickAINode(random, 7, &origin, nullptr, nullptr), nullptr);
    EXPECT_EQ(room.GetMaxAINodeStage(nullptr, nullptr), 4);

    // A node whose mask lacks the link to the given room is not admitted.
    AMapRoomNode target, gated;
    // The mask is tested against the link to the room passed in, so it matters only when a room is
    // given. With null the same node is admitted again.
    gated.AddLink(&target, 1, 0);
    AMapAINode masked;
    masked.m_LinkMask = 0;
    gated.AddAINode(masked);
    EXPECT_EQ(gated.PickAINode(random, 0, nullptr, &target, nullptr), nullptr);
    EXPECT_EQ(gated.GetMaxAINodeStage(&target, nullptr), -1);
    EXPECT_NE(gated.PickAINode(random, 0, nullptr, nullptr, nullptr), nullptr);
}

TEST(MapRoomGraph, FacingAndLevelShot)
{
    AMapRoomNode own, other;
    AOrientedBox box;
    // The direction is flattened: from the spawn at the origin the height of 5 is dropped, leaving
    // (0, 1, 0). The second spawn is almost level with the centre in x and y, too close to
    // normalise, and falls back to the same +y.
    box.Centre = D3DXVECTOR3(0, 10, 5);
    other.SetBox(box);
    AMapSpawnPoint spawn;
    spawn.m_Position = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 direction;
    own.GetFacingDirection(&other, spawn, &direction, 0);
    EXPECT_EQ(direction, D3DXVECTOR3(0, 1, 0));
    spawn.m_Position = D3DXVECTOR3(0.00001f, 10, -3);
    own.GetFacingDirection(&other, spawn, &direction, 0);
    EXPECT_EQ(direction, D3DXVECTOR3(0, 1, 0));
    spawn.m_Position = D3DXVECTOR3(-4, 10, 0);
    own.GetFacingDirection(&other, spawn, &direction, 0);
    EXPECT_EQ(direction, D3DXVECTOR3(1, 0, 0));
    D3DXQUATERNION rotation;
    // This room has no links, so the result is the identity rotation.
    own.GetFacingRotationToLastLink(spawn, &rotation);
    EXPECT_EQ(rotation, D3DXQUATERNION(0, 0, 0, 1));

    AMapRoomGraph graph;
    graph.SetDefaultLevelShot();
    EXPECT_EQ(graph.GetLevelShotPosition(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(graph.GetLevelShotDirection(), D3DXVECTOR3(0, 1, 0));
    graph.AddRoom();
    graph.SetBounds(ABoundingBox(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(4, 0, 6)));
    graph.SetDefaultLevelShot();
    // The shot is taken from the corner at minimum x and y and maximum z. Its direction here is
    // (4, 0, -3) divided by its length 5: across the full width and down half the height.
    EXPECT_EQ(graph.GetLevelShotPosition(), D3DXVECTOR3(0, 0, 6));
    EXPECT_NEAR(graph.GetLevelShotDirection().x, 0.8f, 1e-6f);
    EXPECT_NEAR(graph.GetLevelShotDirection().z, -0.6f, 1e-6f);
}

// Writes and reads a three-room graph in either vector encoding.
TEST(MapRoomGraph, ReducedStreamRoundTrip)
{
    for (Gimbrel::TVectorEncoding encoding : {Gimbrel::TVectorEncoding::Raw, Gimbrel::TVectorEncoding::Compact})
    {
        AMapRoomGraph graph;
        // Section indices are offset from room indices so that mixing up the two would show.
        for (int i = 0; i < 3; ++i)
            graph.AddRoom()->SetSectionIndex(i + 4);
        AOrientedBox box;
        box.Centre = D3DXVECTOR3(10.123f, -20.456f, 3.3f);
        box.Axes[0] = {D3DXVECTOR3(1, 0, 0), 5.5f};
        box.Axes[1] = {D3DXVECTOR3(0, 1, 0), 2.25f};
        box.Axes[2] = {D3DXVECTOR3(0, 0, 1), 1.0f};
        graph.GetRoom(2)->SetBox(box);
        graph.GetRoom(1)->SetTutorial(7);
        graph.AddCheckpoint(2, 0);
        graph.AddCheckpoint(0, 1);
        graph.ComputeRoutes();
        graph.SetBounds(ABoundingBox(D3DXVECTOR3(-100.3f, -50, -10), D3DXVECTOR3(100, 50.7f, 10)));
        graph.SetDefaultLevelShot();
        graph.AddCameraNode(D3DXVECTOR3(1.1f, 2.2f, 3.3f), D3DXVECTOR3(0, 0.6f, 0.8f));

        std::uint8_t bytes[512];
        Gimbrel::TBitStream out;
        out.SetVectorEncoding(encoding);
        out.SetBuffer(bytes, sizeof bytes, 1);
        ASSERT_TRUE(graph.Write(out));
        Gimbrel::TBitStream in;
        // The encoding is not taken from the stream, so the reader has to be set to the one the
        // writer used.
        in.SetVectorEncoding(encoding);
        in.SetBuffer(bytes, out.GetWriteBytePosition(), 0);
        AMapRoomGraph copy;
        ASSERT_TRUE(copy.Read(in));

        const bool raw = encoding == Gimbrel::TVectorEncoding::Raw;
        // Compact positions spread a range of 4000 over 16 bits, so one step is about 0.061. Raw
        // vectors must come back exactly.
        const float tolerance = raw ? 0.0f : 4000.0f / 65535.0f;
        // Directions travel as positions over +-2000 and are normalised again.
        const float directionTolerance = raw ? 1e-6f : 0.05f;
        ASSERT_EQ(copy.GetRoomCount(), 3);
        EXPECT_EQ(copy.GetCheckpointRoomIndex(0), 2);
        EXPECT_EQ(copy.GetCheckpointRoomIndex(1), 0);
        EXPECT_EQ(copy.GetRoom(2)->GetCheckpointIndex(), 0);
        EXPECT_EQ(copy.GetRoom(1)->GetCheckpointIndex(), -1);
        EXPECT_EQ(copy.GetRoom(1)->GetTutorial(), 7);
        EXPECT_EQ(copy.GetRoom(1)->GetSectionIndex(), 5);
        EXPECT_NEAR(copy.GetRoom(2)->GetBox().Centre.x, 10.123f, tolerance);
        EXPECT_NEAR(copy.GetRoom(2)->GetBox().GetExtent(0), 5.5f, tolerance);
        EXPECT_NEAR(copy.GetRoom(2)->GetBox().GetAxis(1).y, 1.0f, directionTolerance);
        EXPECT_EQ(copy.GetRoom(1)->GetBox().GetExtent(0), 0.0f); // no box off the checkpoints
        EXPECT_NEAR(copy.GetBounds().Min.x, -100.3f, tolerance);
        EXPECT_NEAR(copy.GetBounds().Max.y, 50.7f, tolerance);
        EXPECT_NEAR(copy.GetLevelShotDirection().x, graph.GetLevelShotDirection().x, 1e-3f);
        ASSERT_EQ(copy.GetCameraNodeCount(), 1);
        D3DXVECTOR4 position, direction;
        copy.GetCameraNode(0, &position, &direction);
        EXPECT_NEAR(position.y, 2.2f, tolerance);
        EXPECT_NEAR(direction.z, 0.8f, directionTolerance);
        EXPECT_TRUE(copy.GetRoom(0)->GetLinks().empty());
    }
}

TEST(MapRoomGraph, StreamLimits)
{
    std::vector<std::uint8_t> bytes(1 << 16);
    {
        AMapRoomGraph graph;
        for (int i = 0; i < 4001; ++i)
            graph.AddRoom();
        Gimbrel::TBitStream out;
        out.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
        // The buffer has 65536 bytes, so it is the room count that makes Write fail.
        EXPECT_FALSE(graph.Write(out));
    }
    struct Case
    {
        std::vector<std::uint8_t> stream;
        const char* what;
    };
    const Case cases[] = {
        {{0xA1, 0x0F}, "4001 rooms"},
        {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x00}, "checkpoint naming room 5 of 1"},
        {{0x01, 0x00, 0x00}, "cut off in a room"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> data = c.stream;
        Gimbrel::TBitStream in;
        in.SetBuffer(data.data(), std::int32_t(data.size()), 0);
        AMapRoomGraph graph;
        EXPECT_FALSE(graph.Read(in)) << c.what;
    }
    AMapRoomGraph graph;
    graph.AddRoom();
    // Write refuses this checkpoint index although the graph has only two rooms and ample buffer
    // space.
    graph.AddRoom()->SetCheckpointIndex(32767);
    Gimbrel::TBitStream out;
    out.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
    EXPECT_FALSE(graph.Write(out));
}

} // namespace
