// Terrain heights: noise layers, affectors and their hardening, the stream
// form and the height image.
#include "DiskFaults.h"
#include "Gimbrel/BitStream.h"
#include "LayoutTestSupport.h"
#include "Layout/RMOOBoxSet.h"
#include "Layout/RMTerrain.h"
#include "Layout/RMTerrainImage.h"
#include "Layout/RMTransform.h"
#include "Platform/System/FileSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using LayoutTest::CountingAllocator;

namespace
{

// The values are the seed, the height, the x and y scales and the x and y offsets, in that order.
const RMTerrainLayer kHills = {7, 12.0f, 0.05f, 0.04f, 3.0f, -2.0f};
const RMTerrainLayer kRidges = {123, 4.0f, 0.2f, 0.25f, 0.0f, 0.0f};
const RMTerrainLayer kSwell = {-9, 30.0f, 0.01f, 0.01f, 100.0f, 50.0f};

// Fixture that owns one terrain and the counting allocator behind it. The allocator is declared
// first, so it outlives the terrain when the fixture is destroyed.
class TerrainTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The terrain has to be gone before the count, since the blocks it holds would otherwise
        // be reported as live.
        m_pTerrain.reset();
        EXPECT_EQ(m_Allocator.GetLiveCount(), 0);
    }

    RMTerrain& MakeTerrain()
    {
        // Replaces the terrain of an earlier call, so references from that call must not be used
        // afterwards. The tests work inside x 0 to 100 and y 0 to 50.
        m_pTerrain = std::make_unique<RMTerrain>(&m_Allocator);
        m_pTerrain->SetExtent(0.0f, 0.0f, 100.0f, 50.0f, -10.0f, 40.0f);
        return *m_pTerrain;
    }

    static RMTerrainAffector* AddBox(RMTerrain& terrain, std::int32_t action, float height, float range)
    {
        // The affector belongs to the terrain; the pointer is returned so that a test can change
        // single settings afterwards. The box covers x 40 to 60 and y 20 to 30.
        RMTerrainAffector* affector = terrain.AddAffector();
        affector->SetAction(action);
        affector->SetHeight(height);
        affector->SetRange(range);
        affector->SetBox(D3DXVECTOR2(40.0f, 20.0f), D3DXVECTOR2(60.0f, 30.0f));
        return affector;
    }

    // A ChainList path with 3DR nodes (x, y, height, radius).
    static void AddPath(RMTerrain& terrain, std::int32_t action, float range,
                        const std::vector<RMTerrainAffectorNode>& nodes,
                        std::int32_t style = RM_AFFECTOR_CHAINLIST)
    {
        RMTerrainAffector* affector = terrain.AddAffector();
        affector->SetAction(action);
        affector->SetRange(range);
        // The node count has to be set before the nodes, because SetNode refuses an index outside
        // it.
        affector->SetShape(style, RM_AFFECTOR_NODE_3DR, static_cast<int>(nodes.size()));
        for (int i = 0; i < static_cast<int>(nodes.size()); ++i)
            affector->SetNode(i, D3DXVECTOR2(nodes[i].x, nodes[i].y), nodes[i].height, nodes[i].radius);
    }

    CountingAllocator m_Allocator;
    std::unique_ptr<RMTerrain> m_pTerrain;
};

// The points include the origin, negative coordinates and places far outside the terrain, since
// heights are not limited to its extent.
const float kSamplePoints[][2] = {{0.0f, 0.0f}, {13.7f, 2.2f}, {-55.5f, 31.25f}, {99.9f, 49.9f}, {1e6f, -3e5f}};

} // namespace

TEST_F(TerrainTest, FlatWithoutHeightsAndConstantWithZeroScales)
{
    RMTerrain& terrain = MakeTerrain();
    for (const auto& p : kSamplePoints)
        EXPECT_EQ(terrain.GetHeight(p[0], p[1]), 0.0f);

    // Zero scales put every point on the lattice origin, whose value is 0.
    terrain.SetLayer(0, RMTerrainLayer{5, 20.0f, 0.0f, 0.0f, 17.3f, -4.1f});
    for (const auto& p : kSamplePoints)
        EXPECT_EQ(terrain.GetHeight(p[0], p[1]), 0.0f);
}

TEST_F(TerrainTest, EqualLayersDoubleAndSetLayerRebuildsTheTables)
{
    RMTerrain& terrain = MakeTerrain();
    terrain.SetLayer(0, kHills);
    std::vector<float> single;
    for (const auto& p : kSamplePoints)
        single.push_back(terrain.GetHeight(p[0], p[1]));
    // Index 1 is the point (13.7, 2.2). Without this check the doubling below would also hold for
    // a layer that gives 0 everywhere.
    EXPECT_NE(single[1], 0.0f);

    terrain.SetLayer(1, kHills);
    // Exact comparison works here because both layers give the same float, and adding a float to
    // itself rounds nothing.
    for (std::size_t i = 0; i < single.size(); ++i)
        EXPECT_EQ(terrain.GetHeight(kSamplePoints[i][0], kSamplePoints[i][1]), 2.0f * single[i]);

    // Heights survive a freed cache; they follow a changed layer at once.
    terrain.FreeCache();
    EXPECT_EQ(terrain.GetHeight(13.7f, 2.2f), 2.0f * single[1]);
    terrain.SetLayer(1, RMTerrainLayer{});
    EXPECT_EQ(terrain.GetHeight(13.7f, 2.2f), single[1]);

    // The z value starts far from any expected height, so a query that left it unwritten would
    // show. The position's x must come back unchanged.
    D3DXVECTOR3 position(13.7f, 2.2f, 999.0f);
    terrain.QueryHeight(&position);
    EXPECT_EQ(position.z, single[1]);
    EXPECT_EQ(position.x, 13.7f);
}

TEST(TerrainNoise, TablesRepeatBySeed)
{
    RMNoiseTable a, b, c;
    // The tables start with different bytes, so the equal results below show that building depends
    // on the seed and not on what the memory held.
    std::memset(&a, 0, sizeof(a));
    std::memset(&b, 0xFF, sizeof(b));
    std::memset(&c, 0, sizeof(c));
    BuildNoiseTable(&a, 42);
    BuildNoiseTable(&b, 42);
    BuildNoiseTable(&c, 43);
    EXPECT_EQ(a.built, 1);
    EXPECT_EQ(std::memcmp(a.permutation, b.permutation, sizeof(a.permutation)), 0);
    EXPECT_EQ(std::memcmp(a.gradients, b.gradients, sizeof(a.gradients)), 0);
    EXPECT_NE(std::memcmp(a.permutation, c.permutation, sizeof(a.permutation)), 0);

    // 256 entries without a repeat make a true permutation of the table's indices. The gradients
    // must have length 1, so that no direction weighs more than another.
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_FALSE(seen[a.permutation[i]]) << "entry " << i;
        seen[a.permutation[i]] = true;
        const float length = std::sqrt(a.gradients[i].x * a.gradients[i].x + a.gradients[i].y * a.gradients[i].y);
        EXPECT_NEAR(length, 1.0f, 1e-6f);
    }
}

// Heights computed independently from the noise formulas in single
// precision by tools/terrain_noise_golden.py: the stream form relies on this
// arithmetic, step for step.
TEST(TerrainNoise, LayerValuesMatchTheIndependentReference)
{
    RMNoiseTable table;
    SetUpNoiseTable(&table, RMTerrainLayer{20061, 12.5f, 0.0625f, 0.09375f, 3.5f, -7.25f});
    struct Point
    {
        float x, y, height;
    };
    // Hexadecimal literals state the exact bits of each float, which the exact comparison below
    // needs. The first one is about -1.777.
    const Point points[] = {
        {0.0f, 0.0f, -0x1.c6fe24p+0f},         {1.0f, 2.0f, -0x1.ad856p+1f},
        {17.25f, -3.5f, 0x1.dc3bap-2f},        {-40.0f, 12.75f, 0x1.8372b8p-6f},
        {100.5f, 250.25f, 0x1.15fb28p+2f},     {-1234.0f, -987.5f, 0x1.c93294p-1f},
    };
    for (const Point& p : points)
        EXPECT_EQ(EvaluateNoiseLayer(&table, p.x, p.y), p.height) << p.x << ", " << p.y;
}

TEST_F(TerrainTest, NoiseStaysFiniteFarFromTheOrigin)
{
    RMTerrain& terrain = MakeTerrain();
    // Noise has to find a lattice cell for coordinates that fit no integer: 3e9 is beyond 32 bits,
    // and 1e20 times the second layer's scale of 1e30 overflows a float to infinity. Infinity and
    // NaN are also passed in directly.
    terrain.SetLayer(0, RMTerrainLayer{1, 5.0f, 1.0f, 1.0f, 0.0f, 0.0f});
    terrain.SetLayer(1, RMTerrainLayer{2, 5.0f, 1e30f, 1e30f, 0.0f, 0.0f});
    const float points[][2] = {{3e9f, -3e9f}, {1e20f, 1e20f}, {-1e38f, 2.5e12f}, {INFINITY, 1.0f}, {NAN, NAN}};
    for (const auto& p : points)
        EXPECT_TRUE(std::isfinite(terrain.GetHeight(p[0], p[1]))) << p[0] << ", " << p[1];
}

TEST_F(TerrainTest, BoxAddFallsOffOverItsRange)
{
    RMTerrain& terrain = MakeTerrain();
    AddBox(terrain, RM_AFFECTOR_ADD, 10.0f, 5.0f);
    // The 0.75 comes from squared distances: 1 - 2.5 x 2.5 / (5 x 5) = 0.75, and 0.75 x 0.75 x (3
    // - 1.5) = 0.84375. A weight on the plain distance would be 0.5 and give a height of 5
    // instead.
    const struct
    {
        float x, y, expected;
    } cases[] = {
        {50.0f, 25.0f, 10.0f}, {40.0f, 20.0f, 10.0f},     // inside, on the corner
        {37.5f, 25.0f, 8.4375f}, {50.0f, 32.5f, 8.4375f}, // 2.5 outside: 10 x smoothstep(0.75)
        {35.0f, 25.0f, 0.0f}, {65.0f, 25.0f, 0.0f},       // 5 outside
        {50.0f, 40.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(terrain.GetHeight(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST_F(TerrainTest, SetWithFullWeightIsExact)
{
    RMTerrain& terrain = MakeTerrain();
    terrain.SetLayer(0, kHills);
    terrain.SetLayer(2, kSwell);
    AddBox(terrain, RM_AFFECTOR_SET, 7.25f, 5.0f);
    // The edges at 40 and 60 count as inside. The result must be 7.25 to the last bit, with no
    // rounding remainder from the two noise layers beneath.
    for (float x : {40.0f, 47.3f, 60.0f})
        EXPECT_EQ(terrain.GetHeight(x, 22.0f), 7.25f);
    // Outside the box the layers show through in part.
    const float outside = terrain.GetHeight(38.0f, 22.0f);
    // The point is 2 outside with a range of 5, so its weight is smoothstep(1 - 4 / 25), about
    // 0.93, and some of the noise remains.
    EXPECT_NE(outside, 7.25f);
}

TEST_F(TerrainTest, ChainListRampKeepsEndHeightsForThreeRadii)
{
    RMTerrain& terrain = MakeTerrain();
    terrain.SetLayer(0, kHills);
    AddPath(terrain, RM_AFFECTOR_SET, 10.0f, {{0.0f, 0.0f, 0.0f, 2.0f}, {100.0f, 0.0f, 10.0f, 2.0f}});

    // lo = (3 x 2)^2 / 100^2 = 0.0036, hi = 1 - 0.0036.
    EXPECT_EQ(SegmentRamp(std::sqrt(0.0035f), 10000.0f, 2.0f, 2.0f), 0.0f);
    // The first argument is squared before it meets the limits, which is why the tests pass square
    // roots. 0.0035 lies just below lo and 0.9965 just above hi, while 0.5 is halfway: (0.5 -
    // 0.0036) / 0.9928 = 0.5.
    EXPECT_EQ(SegmentRamp(std::sqrt(0.9965f), 10000.0f, 2.0f, 2.0f), 1.0f);
    EXPECT_NEAR(SegmentRamp(std::sqrt(0.5f), 10000.0f, 2.0f, 2.0f), 0.5f, 1e-4f);

    // On the path the weight is 1, so the path's height is the height.
    EXPECT_EQ(terrain.GetHeight(0.3f, 0.0f), 0.0f);
    // The path is 100 long, so this point is at 0.997 of it, above hi = 0.9964, and the one before
    // at 0.003 is below lo. Both therefore give the end heights exactly, although hills lie
    // underneath.
    EXPECT_EQ(terrain.GetHeight(99.7f, 0.0f), 10.0f);
    EXPECT_NEAR(terrain.GetHeight(50.0f, 1.0f), 5.0f, 1e-3f);
    // Beyond radius + range the path does not reach.
    RMTerrain layersOnly(&m_Allocator);
    layersOnly.SetLayer(0, kHills);
    // The path reaches 2 + 10 = 12, and the point is 12.5 away. The second terrain has the same
    // layer and no affector, so equality means that the path changed nothing.
    EXPECT_EQ(terrain.GetHeight(50.0f, 12.5f), layersOnly.GetHeight(50.0f, 12.5f));

    // A ramp too short for its radii meets in the middle.
    EXPECT_EQ(SegmentRamp(0.4f, 1.0f, 1.0f, 1.0f), 0.0f);
    EXPECT_EQ(SegmentRamp(0.8f, 1.0f, 1.0f, 1.0f), 1.0f);
}

TEST_F(TerrainTest, NodeListTakesTheNearestNode)
{
    RMTerrain& terrain = MakeTerrain();
    RMTerrainAffector* affector = terrain.AddAffector();
    affector->SetAction(RM_AFFECTOR_SET);
    affector->SetRange(4.0f);
    affector->SetShape(RM_AFFECTOR_NODELIST, RM_AFFECTOR_NODE_3DR, 2);
    affector->SetNode(0, D3DXVECTOR2(10.0f, 10.0f), 5.0f, 2.0f);
    affector->SetNode(1, D3DXVECTOR2(30.0f, 10.0f), 8.0f, 2.0f);
    const RMRect2D& bounds = affector->GetBounds();
    // The bounds include the nodes' radius but not the range: 10 - 2 = 8 and 30 + 2 = 32.
    EXPECT_EQ(bounds.minx, 8.0f);
    EXPECT_EQ(bounds.maxx, 32.0f);
    EXPECT_EQ(bounds.maxy, 12.0f);

    EXPECT_EQ(terrain.GetHeight(11.0f, 10.0f), 5.0f);
    EXPECT_EQ(terrain.GetHeight(29.0f, 11.0f), 8.0f);
    // d = 16, r^2 = 4, (r + Range)^2 = 36: w = 12 / 32, weight = e^2 (3 - 2e)
    // with e = 0.625.
    EXPECT_FLOAT_EQ(terrain.GetHeight(34.0f, 10.0f), 8.0f * 0.68359375f);
    // The midpoint is 10 from both nodes, past radius plus range, which is 6.
    EXPECT_EQ(terrain.GetHeight(20.0f, 10.0f), 0.0f);
}

// Zero-length segments, incomplete segments and a box without range give
// finite heights and keep later affectors working.
TEST_F(TerrainTest, DegenerateAffectorsGiveNoNaN)
{
    RMTerrain& terrain = MakeTerrain();
    // Two equal nodes: a point, at the start node's height.
    AddPath(terrain, RM_AFFECTOR_SET, 5.0f, {{20.0f, 20.0f, 3.0f, 0.0f}, {20.0f, 20.0f, 9.0f, 0.0f}});
    // A ChainList of one node and a SegmentList's odd last node make no
    // segment.
    AddPath(terrain, RM_AFFECTOR_SET, 5.0f, {{70.0f, 10.0f, 50.0f, 1.0f}});
    AddPath(terrain, RM_AFFECTOR_ADD, 5.0f,
            {{70.0f, 40.0f, 1.0f, 1.0f}, {80.0f, 40.0f, 1.0f, 1.0f}, {90.0f, 10.0f, 50.0f, 1.0f}},
            RM_AFFECTOR_SEGMENTLIST);
    // A box without range: full weight inside, nothing outside.
    AddBox(terrain, RM_AFFECTOR_ADD, 2.0f, 0.0f);

    // At this point the distance and the segment's length are both zero, which would divide by
    // zero without a special case.
    EXPECT_EQ(terrain.GetHeight(20.0f, 20.0f), 3.0f);
    EXPECT_TRUE(std::isfinite(terrain.GetHeight(21.0f, 20.5f)));
    EXPECT_EQ(terrain.GetHeight(70.0f, 10.0f), 0.0f);
    // The stray nodes have a height of 50, so any share they contributed would stand out against
    // the expected 0.
    EXPECT_EQ(terrain.GetHeight(90.0f, 10.0f), 0.0f);
    EXPECT_EQ(terrain.GetHeight(75.0f, 40.0f), 1.0f);
    EXPECT_EQ(terrain.GetHeight(50.0f, 25.0f), 2.0f);
    EXPECT_EQ(terrain.GetHeight(60.0f, 20.0f), 2.0f);
    // With a range of 0 the falloff has no width. The corner at (60, 20) still counts as inside,
    // and half a unit further on the height is back to 0.
    EXPECT_EQ(terrain.GetHeight(60.5f, 20.0f), 0.0f);
    // The half-unit grid also lands exactly on nodes, corners and box edges, where distances are
    // zero.
    for (float x = 0.0f; x <= 100.0f; x += 0.5f)
        for (float y = 0.0f; y <= 50.0f; y += 0.5f)
            ASSERT_TRUE(std::isfinite(terrain.GetHeight(x, y))) << x << ", " << y;

    // An affector never given a shape, or without an action, changes
    // nothing.
    RMTerrain& other = MakeTerrain();
    // The range is large enough to reach the queried point, so it is the missing shape that keeps
    // this affector from acting.
    other.AddAffector()->SetRange(1000.0f);
    RMTerrainAffector* noAction = AddBox(other, RM_AFFECTOR_ADD, 5.0f, 1.0f);
    noAction->SetAction(RM_AFFECTOR_ACTION_NONE);
    EXPECT_EQ(other.GetHeight(50.0f, 25.0f), 0.0f);
}

TEST_F(TerrainTest, SetNodeOutsideTheNodesIsRefused)
{
    RMTerrain& terrain = MakeTerrain();
    RMTerrainAffector* affector = terrain.AddAffector();
    affector->SetShape(RM_AFFECTOR_NODELIST, RM_AFFECTOR_NODE_2D, 1);
    LayoutTest::LogCapture log;
    EXPECT_TRUE(affector->SetNode(0, D3DXVECTOR2(1.0f, 1.0f)));
    // The index equals the node count, which makes it the first invalid one. Both refusals must
    // return false and log a warning.
    EXPECT_FALSE(affector->SetNode(1, D3DXVECTOR2(1.0f, 1.0f)));
    EXPECT_FALSE(affector->SetNode(-1, D3DXVECTOR2(1.0f, 1.0f)));
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "out of range"), 2);
}

// ---------------------------------------------------------------------------
// Stream form

namespace
{

// One fixed buffer serves for writing and for reading, and each start points the stream at its
// beginning again. Writing therefore destroys the previous bytes, and a test that needs them later
// has to copy them out. StartReading takes the size, so a test can offer less than was written.
struct StreamBuffer
{
    std::uint8_t data[8192];
    Gimbrel::TBitStream stream;

    void StartWriting() { stream.SetBuffer(data, sizeof(data), 1); }
    int Written() const { return stream.GetWriteBytePosition(); }
    void StartReading(int size) { stream.SetBuffer(data, size, 0); }
};

} // namespace

// Adds a stream buffer and a terrain that exercises the different affector records to the terrain
// fixture.
class TerrainStreamTest : public TerrainTest
{
protected:
    // Layers and one affector of every style, on values the stream carries
    // closely.
    RMTerrain& MakeFullTerrain()
    {
        RMTerrain& terrain = MakeTerrain();
        terrain.SetLayer(0, kHills);
        terrain.SetLayer(1, kRidges);
        terrain.SetLayer(2, kSwell);
        AddBox(terrain, RM_AFFECTOR_ADD, 10.0f, 5.0f);
        AddPath(terrain, RM_AFFECTOR_SET, 6.0f, {{0.0f, 25.0f, 2.0f, 3.0f}, {50.0f, 30.0f, 4.0f, 3.0f},
                                                 {100.0f, 25.0f, 6.0f, 2.0f}});
        RMTerrainAffector* segments = terrain.AddAffector();
        segments->SetAction(RM_AFFECTOR_ADD);
        segments->SetHeight(3.0f);
        segments->SetRadius(1.5f);
        segments->SetRange(4.0f);
        // The nodes are 3D and bring their own height, while their radius is the 1.5 set above.
        // The affector's values are set before the shape and nodes that depend on them.
        segments->SetShape(RM_AFFECTOR_SEGMENTLIST, RM_AFFECTOR_NODE_3D, 2);
        segments->SetNode(0, D3DXVECTOR2(10.0f, 5.0f), 6.0f);
        segments->SetNode(1, D3DXVECTOR2(30.0f, 15.0f), 1.0f);
        RMTerrainAffector* nodes = terrain.AddAffector();
        nodes->SetAction(RM_AFFECTOR_ADD);
        nodes->SetHeight(2.0f);
        nodes->SetRadius(2.0f);
        nodes->SetRange(3.0f);
        // 2D nodes are given a position alone and take both height and radius from the affector.
        nodes->SetShape(RM_AFFECTOR_NODELIST, RM_AFFECTOR_NODE_2D, 1);
        nodes->SetNode(0, D3DXVECTOR2(80.0f, 40.0f));
        return terrain;
    }

    StreamBuffer m_Buffer;
};

TEST_F(TerrainStreamTest, RoundTripKeepsHeights)
{
    RMTerrain& source = MakeFullTerrain();
    m_Buffer.StartWriting();
    ASSERT_TRUE(source.WriteToStream(&m_Buffer.stream));
    const int size = m_Buffer.Written();
    // The bytes are copied out because the second write below goes to the same buffer.
    std::vector<std::uint8_t> first(m_Buffer.data, m_Buffer.data + size);

    RMTerrain copy(&m_Allocator);
    m_Buffer.StartReading(size);
    ASSERT_TRUE(copy.ReadFromStream(&m_Buffer.stream));
    ASSERT_EQ(copy.GetAffectorCount(), 4);
    // Layers are compared byte for byte because the stream must keep them exactly. Bounds and
    // affector values are quantised, so the checks after this one allow a tolerance.
    EXPECT_EQ(std::memcmp(&copy.GetLayer(1), &kRidges, sizeof(kRidges)), 0);
    EXPECT_NEAR(copy.GetBounds().Max.x, 100.0f, 0.07f);
    EXPECT_NEAR(copy.GetBounds().Min.z, -10.0f, 0.07f);
    EXPECT_EQ(copy.GetAffector(2).GetNodeType(), RM_AFFECTOR_NODE_3D);
    EXPECT_NEAR(copy.GetAffector(2).GetNode(0).radius, 1.5f, 0.02f);
    EXPECT_NEAR(copy.GetAffector(3).GetNode(0).height, 2.0f, 0.02f);
    // The node at x = 80 has a radius of 2, so 78 is right only if the reader works the bounds out
    // with the inherited radius.
    EXPECT_NEAR(copy.GetAffector(3).GetBounds().minx, 78.0f, 0.2f);

    // Streamed corners move by up to 0.08, which shifts the steep edges of
    // the falloffs by a few tenths.
    for (float x = 0.0f; x <= 100.0f; x += 2.5f)
        for (float y = 0.0f; y <= 50.0f; y += 2.5f)
            ASSERT_NEAR(copy.GetHeight(x, y), source.GetHeight(x, y), 0.5f) << x << ", " << y;

    // Written again, the copy gives the same bytes and the same heights.
    m_Buffer.StartWriting();
    ASSERT_TRUE(copy.WriteToStream(&m_Buffer.stream));
    // The copy's values already lie on steps the stream can carry, so a second write must not move
    // them again. If it did, a terrain would drift each time it was passed on.
    ASSERT_EQ(m_Buffer.Written(), size);
    EXPECT_EQ(std::memcmp(first.data(), m_Buffer.data, first.size()), 0);
    RMTerrain again(&m_Allocator);
    m_Buffer.StartReading(size);
    ASSERT_TRUE(again.ReadFromStream(&m_Buffer.stream));
    for (const auto& p : kSamplePoints)
        EXPECT_EQ(again.GetHeight(p[0], p[1]), copy.GetHeight(p[0], p[1]));
}

TEST_F(TerrainStreamTest, QuantisedValuesAreClamped)
{
    RMTerrain& source = MakeTerrain();
    RMTerrainAffector* below = AddBox(source, RM_AFFECTOR_ADD, -5.0f, 2000.0f);
    // Together with the height of -5 and the range of 2000, the box goes past the limits that the
    // stream can carry.
    below->SetBox(D3DXVECTOR2(-9000.0f, 10.0f), D3DXVECTOR2(9000.0f, 20.0f));
    m_Buffer.StartWriting();
    ASSERT_TRUE(source.WriteToStream(&m_Buffer.stream));
    RMTerrain copy(&m_Allocator);
    // The argument is evaluated before StartReading resets the stream, so it still gives the
    // number of bytes written.
    m_Buffer.StartReading(m_Buffer.Written());
    ASSERT_TRUE(copy.ReadFromStream(&m_Buffer.stream));
    const RMTerrainAffector& affector = copy.GetAffector(0);
    // Each value comes back as the nearest limit: 0 for the height, 1000 for the range and -5000
    // and 5000 for the box. A value that wrapped around instead would land somewhere inside the
    // limits.
    EXPECT_EQ(affector.GetHeight(), 0.0f);
    EXPECT_EQ(affector.GetRange(), 1000.0f);
    EXPECT_EQ(affector.GetBounds().minx, -5000.0f);
    EXPECT_EQ(affector.GetBounds().maxx, 5000.0f);
}

// Offsets in the stream of the first affector's header byte and of its node
// count, for a terrain with one ChainList affector.
constexpr int kFirstAffectorHeader = 12 + 72 + 1;
// With the header at 12 + 72 + 1 = 85, the node count is at 85 + 11 = 96. Both offsets have to
// follow any change to the stream layout.
constexpr int kFirstAffectorNodeCount = kFirstAffectorHeader + 1 + 6 + 2 + 2;

TEST_F(TerrainStreamTest, BadRecordsFailAndChangeNothing)
{
    RMTerrain& source = MakeTerrain();
    AddPath(source, RM_AFFECTOR_SET, 6.0f, {{0.0f, 25.0f, 2.0f, 3.0f}, {50.0f, 30.0f, 4.0f, 3.0f}});
    m_Buffer.StartWriting();
    ASSERT_TRUE(source.WriteToStream(&m_Buffer.stream));
    const int size = m_Buffer.Written();
    const std::vector<std::uint8_t> good(m_Buffer.data, m_Buffer.data + size);
    // The header packs the node type into bits 0 to 2, the style from bit 3 and the action from
    // bit 6. These two checks make sure that the offsets still hit the intended bytes before the
    // cases damage them.
    ASSERT_EQ(good[kFirstAffectorHeader], RM_AFFECTOR_NODE_3DR | (RM_AFFECTOR_CHAINLIST << 3) | (RM_AFFECTOR_SET << 6));
    ASSERT_EQ(good[kFirstAffectorNodeCount], 2);

    const struct
    {
        const char* what;
        int offset;
        std::uint8_t value;
        int size;
        // An offset of -1 means that one changed byte is enough. The NaN needs two, as the source
        // layer's height is 0 and its lower bytes are zero already.
        int offset2 = -1;
        std::uint8_t value2 = 0;
    } cases[] = {
        {"header bit 7", kFirstAffectorHeader, static_cast<std::uint8_t>(good[kFirstAffectorHeader] | 0x80), size},
        {"header bit 5", kFirstAffectorHeader, static_cast<std::uint8_t>(good[kFirstAffectorHeader] | 0x20), size},
        {"node type 3", kFirstAffectorHeader, static_cast<std::uint8_t>((good[kFirstAffectorHeader] & ~7) | 3), size},
        {"no nodes", kFirstAffectorNodeCount, 0, size},
        {"more affectors than written", 12 + 72, 2, size},
        {"cut short", 0, good[0], size - 1},
        // Bytes 4..7 of layer 0 (its height) made 0x7FC00000, a NaN.
        {"layer height NaN", 12 + 7, 0x7F, size, 12 + 6, 0xC0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from the good bytes, so one kind of damage is tested at a time. The
        // case that is cut short rewrites byte 0 with its own value and differs in size alone.
        std::memcpy(m_Buffer.data, good.data(), good.size());
        m_Buffer.data[c.offset] = c.value;
        if (c.offset2 >= 0)
            m_Buffer.data[c.offset2] = c.value2;
        // The target has content of its own, unlike the source, so a reader that stored values
        // before it had checked the whole record would be noticed.
        RMTerrain target(&m_Allocator);
        target.SetLayer(0, kHills);
        AddBox(target, RM_AFFECTOR_ADD, 10.0f, 5.0f);
        const float before = target.GetHeight(45.0f, 22.0f);
        LayoutTest::LogCapture log;
        m_Buffer.StartReading(c.size);
        EXPECT_FALSE(target.ReadFromStream(&m_Buffer.stream));
        EXPECT_EQ(target.GetAffectorCount(), 1);
        EXPECT_EQ(target.GetAffector(0).GetStyle(), RM_AFFECTOR_BOX);
        // The point is inside the target's box on top of its hills, so exact equality covers the
        // layer and the affector together.
        EXPECT_EQ(target.GetHeight(45.0f, 22.0f), before);
    }
}

TEST_F(TerrainStreamTest, WriterRefusesWhatTheReaderWouldReject)
{
    const struct
    {
        const char* what;
        std::int32_t style, nodeType, action;
        int nodes;
    } cases[] = {
        {"style not set", RM_AFFECTOR_STYLE_NONE, RM_AFFECTOR_NODE_2D, RM_AFFECTOR_ADD, 2},
        {"action not set", RM_AFFECTOR_CHAINLIST, RM_AFFECTOR_NODE_2D, RM_AFFECTOR_ACTION_NONE, 2},
        {"node type not set", RM_AFFECTOR_CHAINLIST, RM_AFFECTOR_NODE_NONE, RM_AFFECTOR_ADD, 2},
        {"no nodes", RM_AFFECTOR_NODELIST, RM_AFFECTOR_NODE_2D, RM_AFFECTOR_ADD, 0},
        {"256 nodes", RM_AFFECTOR_NODELIST, RM_AFFECTOR_NODE_2D, RM_AFFECTOR_ADD, 256},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RMTerrain& terrain = MakeTerrain();
        RMTerrainAffector* affector = terrain.AddAffector();
        // The node count is a single byte in the stream, so 256 can't be stored, and a cut-down 0
        // would be a record the reader rejects.
        affector->SetShape(c.style, c.nodeType, c.nodes);
        affector->SetAction(c.action);
        LayoutTest::LogCapture log;
        m_Buffer.StartWriting();
        EXPECT_FALSE(affector->WriteToStream(&m_Buffer.stream));
        // The refusal has to come before the first byte, or the stream would be left with part of
        // a record.
        EXPECT_EQ(m_Buffer.Written(), 0);
        EXPECT_FALSE(terrain.WriteToStream(&m_Buffer.stream));
        EXPECT_GE(log.GetLines().size(), 1u);
    }

    // The affector count travels in one byte.
    RMTerrain& many = MakeTerrain();
    // Each box is valid by itself, so the number of affectors is the one reason for the refusal.
    // 255 is the most that one byte can hold.
    for (int i = 0; i < 256; ++i)
        AddBox(many, RM_AFFECTOR_ADD, 1.0f, 1.0f);
    LayoutTest::LogCapture log;
    m_Buffer.StartWriting();
    EXPECT_FALSE(many.WriteToStream(&m_Buffer.stream));
    EXPECT_EQ(m_Buffer.Written(), 0);
}

// ---------------------------------------------------------------------------
// Box sets and height images

TEST_F(TerrainTest, IntersectsTestsTheBounds)
{
    RMTerrain& terrain = MakeTerrain();
    RMOOBoxSet boxes(&m_Allocator);
    ASSERT_TRUE(boxes.AddBox(ABoundingBox(D3DXVECTOR3(-1.0f, -1.0f, -1.0f), D3DXVECTOR3(1.0f, 1.0f, 1.0f))));
    RMTransform inside, outside;
    D3DXMATRIX matrix;
    D3DXMatrixTranslation(&matrix, 50.0f, 25.0f, 0.0f);
    inside.SetFromMatrix(matrix);
    D3DXMatrixTranslation(&matrix, 150.0f, 25.0f, 0.0f);
    outside.SetFromMatrix(matrix);
    // The box reaches 1 unit around the transform's position. At x = 50 it is well within the
    // terrain, and at x = 150 it spans 149 to 151, past the edge at 100. A null box set counts as
    // no intersection.
    EXPECT_TRUE(terrain.Intersects(&boxes, &inside));
    EXPECT_FALSE(terrain.Intersects(&boxes, &outside));
    EXPECT_FALSE(terrain.Intersects(nullptr, &inside));
}

TEST_F(TerrainTest, HeightImageShowsTheAffectors)
{
    RMTerrain& terrain = MakeTerrain();
    AddBox(terrain, RM_AFFECTOR_ADD, 10.0f, 2.0f);

    const std::string folder = std::string(QUILL_TEST_TMP) + "/Layout_TerrainSpace";
    ASSERT_TRUE(Platform::MakeFolders(folder.c_str()));
    const std::string path = folder + "/box.pgm";
    ASSERT_TRUE(WriteRMTerrainHeightImage(terrain, path.c_str(), 20, 10));
    // A successful write must leave the image alone in the folder, with no temporary beside it.
    EXPECT_EQ(Temporaries(folder), 0);

    const std::string image = LayoutTest::ReadWholeFile(path);
    const std::string header = "P5\n20 10\n255\n";
    // The format stores one byte per pixel after the text header, so 20 x 10 pixels add 200 bytes.
    // The size is asserted first because the lambda below indexes without a check.
    ASSERT_EQ(image.size(), header.size() + 200);
    EXPECT_EQ(image.compare(0, header.size(), header), 0);
    auto pixel = [&](int column, int row) {
        // The cast matters where char is signed, since 255 would otherwise compare as -1.
        return static_cast<unsigned char>(image[header.size() + static_cast<std::size_t>(row * 20 + column)]);
    };
    // Pixels are 5 units wide: the box (40..60, 20..30) covers columns 8-11
    // of rows 4-5 (row 0 is the north edge).
    EXPECT_EQ(pixel(9, 4), 255);
    EXPECT_EQ(pixel(11, 5), 255);
    EXPECT_EQ(pixel(0, 0), 0);
    EXPECT_EQ(pixel(19, 9), 0);

    LayoutTest::LogCapture log;
    // A width of 0 and a folder that doesn't exist must both return false, and neither failure may
    // leave a temporary behind.
    EXPECT_FALSE(WriteRMTerrainHeightImage(terrain, path.c_str(), 0, 10));
    EXPECT_FALSE(WriteRMTerrainHeightImage(terrain, (folder + "/missing/x.pgm").c_str(), 4, 4));
    EXPECT_EQ(Temporaries(folder), 0);
}
