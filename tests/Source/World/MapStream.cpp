/*
 * Checks how a map area's section tree and optional room graph are written to a bit stream and
 * rebuilt from it. Write and Read wrap the two directions, and Root gives an area its top section.
 * Indices are part of the stream, so each test calls AssignIndices once the tree is complete and
 * before writing. Reading either rebuilds the whole content or fails and leaves the area without
 * any.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Gimbrel/BitStream.h"
#include "WorldTestSupport.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

using WorldTest::Box;

namespace
{

// Section bounds are stored in 16 bits over -5000 to 5000, so one step is about 0.153 units.
constexpr float kStep = 10000.0f / 65535.0f;

std::vector<std::uint8_t> Write(AMapArea& area, bool* ok, int capacity = 65536)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(capacity));
    Gimbrel::TBitStream stream;
    stream.SetBuffer(bytes.data(), capacity, 1);
    *ok = area.Serialise(stream);
    // Trimming to the written length matters to the callers that compare the bytes or cut them at
    // each position.
    bytes.resize(std::size_t(stream.GetWriteBytePosition()));
    return bytes;
}

// The bytes are taken by value because the stream needs a writable buffer that outlives the call
// to Deserialise.
bool Read(AMapArea& area, std::vector<std::uint8_t> bytes)
{
    Gimbrel::TBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    return area.Deserialise(stream);
}

AMapAreaSection* Root(AMapArea& area, const ABoundingBox& box)
{
    AMapAreaSection* root = new AMapAreaSection(box);
    root->SetActive(true);
    area.SetRootSection(root);
    return root;
}

TEST(MapStream, GoldenBytesOfATwoSectionTree)
{
    AMapArea area(AMapAreaCoord{}, true);
    const ABoundingBox all = Box(-5000, -5000, -5000, 5000, 5000, 5000);
    AMapAreaSection* root = Root(area, all);
    // The root already fills the whole range that can be stored, so the child, reaching out to
    // -9000 and 9000, ends up with the same stored bounds.
    root->CreateChild(Box(-9000, -5000, -5000, 5000, 5000, 9000)); // clamped
    int counter = 0;
    root->AssignIndices(counter);
    bool ok = false;
    const std::vector<std::uint8_t> bytes = Write(area, &ok);
    ASSERT_TRUE(ok);
    const std::vector<std::uint8_t> golden = {
        0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0x00, // no room graph
    };
    EXPECT_EQ(bytes, golden);
}

TEST(MapStream, TreeRoundTripsWithIndicesBoxesAndLinks)
{
    AMapArea server(AMapAreaCoord{}, true);
    AMapAreaSection* root = Root(server, Box(-100, -100, -100, 100, 100, 100));
    // The tiles are 70 wide but placed 66.6 apart, so neighbours overlap by 3.4 and BuildLinks has
    // something to connect. The small box added below makes the tree three levels deep.
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            root->CreateChild(Box(-100 + x * 66.6f, -100 + y * 66.6f, -100, -30 + x * 66.6f, -30 + y * 66.6f, 100));
    root->GetChildren().GetFirst()->CreateChild(Box(-90, -90, -90, -80, -80, -80));
    int counter = 0;
    root->AssignIndices(counter);
    root->BuildLinks();
    // Even an empty graph must arrive as a graph, not as null.
    server.SetRoomGraph(new AMapRoomGraph);
    bool ok = false;
    const std::vector<std::uint8_t> bytes = Write(server, &ok);
    ASSERT_TRUE(ok);

    AMapArea client(AMapAreaCoord{}, false);
    ASSERT_TRUE(Read(client, bytes));
    EXPECT_TRUE(client.HasContent());
    ASSERT_NE(client.GetRoomGraph(), nullptr);
    // AssignIndices leaves the counter one past the last index, so this visits each section by the
    // index both sides share.
    for (int i = 0; i < counter; ++i)
    {
        AMapAreaSection* a = root->FindByIndex(i, true);
        AMapAreaSection* b = client.GetRootSection()->FindByIndex(i, true);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_TRUE(b->IsActive());
        EXPECT_EQ(b->GetArea(), &client);
        // The test does not call BuildLinks on the client, so reading alone has to restore the
        // links.
        EXPECT_EQ(b->GetLinks().size(), a->GetLinks().size()) << i;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR((&b->GetBounds().Min.x)[k], (&a->GetBounds().Min.x)[k], kStep) << i;
            EXPECT_NEAR((&b->GetBounds().Max.x)[k], (&a->GetBounds().Max.x)[k], kStep) << i;
        }
    }
}

TEST(MapStream, ChildCountAndIndexLimits)
{
    struct Case
    {
        int children;
        int rootIndex;
        bool writes;
    };
    // Each pair lies on either side of a limit: 255 children or index 32767 can be written, and
    // one more makes Serialise fail.
    const Case cases[] = {{255, 0, true}, {256, 0, false}, {1, 32767, true}, {1, 32768, false}};
    for (const Case& c : cases)
    {
        AMapArea server(AMapAreaCoord{}, true);
        AMapAreaSection* root = Root(server, Box(-10, -10, -10, 10, 10, 10));
        for (int i = 0; i < c.children; ++i)
            root->CreateChild(Box(-1, -1, -1, 1, 1, 1));
        int counter = 0;
        root->AssignIndices(counter);
        // This has to follow AssignIndices, which would overwrite it.
        root->SetIndex(c.rootIndex);
        bool ok = false;
        const std::vector<std::uint8_t> bytes = Write(server, &ok);
        EXPECT_EQ(ok, c.writes) << c.children << " " << c.rootIndex;
        if (!ok)
            continue;
        AMapArea client(AMapAreaCoord{}, false);
        ASSERT_TRUE(Read(client, bytes));
        int count = 0;
        for (AMapAreaSection* child : client.GetRootSection()->GetChildren())
        {
            (void)child;
            ++count;
        }
        EXPECT_EQ(count, c.children);
        EXPECT_EQ(client.GetRootSection()->GetIndex(), c.rootIndex);
    }
}

TEST(MapStream, CutOffStreamsLeaveNoContent)
{
    AMapArea server(AMapAreaCoord{}, true);
    AMapAreaSection* root = Root(server, Box(-10, -10, -10, 10, 10, 10));
    root->CreateChild(Box(-1, -1, -1, 1, 1, 1));
    int counter = 0;
    root->AssignIndices(counter);
    // With a room and a checkpoint in the graph, the cuts below also fall inside the graph's part
    // of the stream.
    AMapRoomGraph* graph = new AMapRoomGraph;
    graph->AddRoom();
    graph->AddCheckpoint(0, 0);
    server.SetRoomGraph(graph);
    bool ok = false;
    const std::vector<std::uint8_t> bytes = Write(server, &ok);
    ASSERT_TRUE(ok);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    {
        // A new area for each cut keeps one failed read from hiding what another leaves behind.
        AMapArea client(AMapAreaCoord{}, false);
        EXPECT_FALSE(Read(client, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + long(cut)))) << cut;
        EXPECT_FALSE(client.HasContent());
        EXPECT_EQ(client.GetRootSection(), nullptr);
        EXPECT_EQ(client.GetRoomGraph(), nullptr);
    }
    // A writer without room fails instead of truncating.
    EXPECT_FALSE((Write(server, &ok, int(bytes.size()) - 1), ok));
}

} // namespace
