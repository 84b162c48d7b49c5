// Terrain layouts read from definitions and run through level generation;
// the choke-pattern layout that needs a terrain above it.
#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMRoom.h"
#include "Layout/RMTerrain.h"
#include "Layout/RMTerrainLayout.h"
#include "LayoutTestSupport.h"
#include "RoomTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using LayoutTest::CountingAllocator;
using LayoutTest::LogCapture;

namespace
{

using Parameters = std::vector<std::pair<const char*, float>>;

// Fixture that turns definition text into layouts, generates a level from them and hands the test
// its terrain. Levels use an allocator of their own, so that a block left over from generation
// shows up as a live count in TearDown. The fixture holds one level at a time in m_pLevel.
class TerrainLayoutTest : public LayoutTest::ManagerTest
{
protected:
    // The level has to go before the count is taken, and before the base class tears down what it
    // set up. A test that destroys its level and ends there must set m_pLevel to null, or the
    // level would be destroyed a second time here.
    void TearDown() override
    {
        if (m_pLevel)
            DestroyRMLevel(m_pLevel);
        EXPECT_EQ(m_LevelAllocator.GetLiveCount(), 0);
        LayoutTest::ManagerTest::TearDown();
    }

    bool ReadDefinitions(const std::string& text) { return LayoutTest::ReadDefinitionText(text.c_str()); }

    // Gives null both for an unknown name and for a layout of another class. The class check comes
    // first because static_cast itself checks nothing.
    template <class T>
    T* Find(const char* name)
    {
        RMLayout* layout = g_pRMManager->FindLayout(name);
        return layout && layout->IsKindOf(T::StaticClassInfo()) ? static_cast<T*>(layout) : nullptr;
    }

    // Generates from one top-level entry with the parameters; the level's
    // first terrain, or null.
    RMTerrain* Generate(const char* layout, const Parameters& parameters = {})
    {
        RMLayoutInfo info(&m_LevelAllocator);
        // The seed is fixed, so two calls with the same layout and parameters start from the same
        // input.
        info.SetSeed(5);
        RMLayoutInfoEntry* entry = info.AddLayout(layout, nullptr);
        if (!entry)
            return nullptr;
        for (const auto& parameter : parameters)
            entry->AddParameter(parameter.first, parameter.second);
        // Stores the new level without releasing an earlier one, so a test that generates
        // repeatedly has to destroy the previous level first. The info is local and gives its
        // memory back on return, while the level stays until the test or TearDown destroys it.
        m_pLevel = g_pRMManager->GenerateLevel(info, &m_LevelAllocator);
        if (!m_pLevel)
            return nullptr;
        // Looks at the direct children of the root and no deeper. A null result can therefore also
        // mean a level without a terrain; m_pLevel tells that apart from a failed generation.
        for (RMSpace* space = m_pLevel->GetRoot()->GetFirstChild(); space; space = space->GetNextSibling())
            if (space->IsKindOf(RMTerrain::StaticClassInfo()))
                return static_cast<RMTerrain*>(space);
        return nullptr;
    }

    CountingAllocator m_LevelAllocator;
    RMLevel* m_pLevel = nullptr;
};

// The terrain spans x -50 to 50 and y 0 to 50. The three nested layouts add their affectors in the
// order written, which makes the border affector 0, the box 1 and the road 2. The box carries an
// unknown node type and a node on purpose: a box uses neither, so the text must still read.
const char* const kLand = R"(<Defs>
  <Layout Name="Land" Class="RMTerrainLayout" Offset="-50 0" Size="100 50" MinHeight="-5" HeightRange="30">
    <TerrainBorderLayout Height="6" Range="8"/>
    <TerrainAffectorLayout Style="box" NodeType="nonsense" Action="Add" Height="10" Range="5" Min="-10 2" Max="10 12">
      <Node Position="0 0"/>
    </TerrainAffectorLayout>
    <TerrainRoadLayout Width="3" Range="6"/>
  </Layout>
</Defs>)";

} // namespace

TEST_F(TerrainLayoutTest, TerrainNeedsAllFourAttributes)
{
    LogCapture log;
    EXPECT_FALSE(ReadDefinitions(R"(<Layout Name="T" Class="RMTerrainLayout" Offset="0 0" Size="10 10" MinHeight="0"/>)"));
    EXPECT_EQ(g_pRMManager->FindLayout("T"), nullptr);
    // The other three attributes are present, so the one message names the field that is absent.
    EXPECT_EQ(log.CountContaining(0, "Missing field 'HeightRange'"), 1);

    // The short element name creates the same class as a Layout element with a Class attribute;
    // Find would return null otherwise.
    ASSERT_TRUE(ReadDefinitions(R"(<TerrainLayout Name="T" Offset="1 2" Size="10 20" MinHeight="-3" HeightRange="6"/>)"));
    RMTerrainLayout* layout = Find<RMTerrainLayout>("T");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->GetOffset()[1], 2.0f);
    EXPECT_EQ(layout->GetSize()[0], 10.0f);
    EXPECT_EQ(layout->GetMinHeight(), -3.0f);
    EXPECT_EQ(layout->GetHeightRange(), 6.0f);
}

TEST_F(TerrainLayoutTest, WithoutParametersTheTerrainIsFlat)
{
    ASSERT_TRUE(ReadDefinitions(R"(<TerrainLayout Name="T" Offset="1 2" Size="10 20" MinHeight="-3" HeightRange="6"/>)"));
    RMTerrain* terrain = Generate("T");
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->GetParent(), m_pLevel->GetRoot());
    EXPECT_EQ(terrain->GetSpaceType(), nullptr);
    const ABoundingBox& bounds = terrain->GetBounds();
    // The upper corner is the offset plus the size, and in z the minimum height plus the range: 1
    // + 10 = 11, 2 + 20 = 22 and -3 + 6 = 3.
    EXPECT_EQ(bounds.Min, D3DXVECTOR3(1.0f, 2.0f, -3.0f));
    EXPECT_EQ(bounds.Max, D3DXVECTOR3(11.0f, 22.0f, 3.0f));
    for (int i = 0; i < RMTerrain::LAYER_COUNT; ++i)
    {
        // Layers without parameters keep a scale of 1, not 0; it is the height of 0 that makes
        // them add nothing.
        const RMTerrainLayer& layer = terrain->GetLayer(i);
        EXPECT_EQ(layer.seed, 0);
        EXPECT_EQ(layer.height, 0.0f);
        EXPECT_EQ(layer.scalex, 1.0f);
        EXPECT_EQ(layer.scaley, 1.0f);
    }
    EXPECT_EQ(terrain->GetHeight(5.3f, 7.7f), 0.0f);
}

TEST_F(TerrainLayoutTest, LayersComeFromTheEntryParameters)
{
    ASSERT_TRUE(ReadDefinitions(R"(<TerrainLayout Name="T" Offset="0 0" Size="10 10" MinHeight="0" HeightRange="6"/>)"));
    // Parameter names count layers from 1 and GetLayer from 0, so "perlin1height" sets layer 0.
    // Names are case-sensitive: the last parameter, with its capital P, must not replace the
    // height of 4 by 9.
    RMTerrain* terrain = Generate("T", {{"perlin1seed", 2.6f}, {"perlin1height", 4.0f}, {"perlin2scalex", 0.5f},
                                        {"perlin3offsety", -7.0f}, {"perlin3seed", -1.5f}, {"Perlin1height", 9.0f}});
    ASSERT_NE(terrain, nullptr);
    // Seeds arrive as floats and are rounded to the nearest integer, 2.6 to 3 and -1.5 to -2.
    // Truncation would give 2 and -1.
    EXPECT_EQ(terrain->GetLayer(0).seed, 3);
    EXPECT_EQ(terrain->GetLayer(0).height, 4.0f);
    EXPECT_EQ(terrain->GetLayer(1).scalex, 0.5f);
    EXPECT_EQ(terrain->GetLayer(1).scaley, 1.0f);
    EXPECT_EQ(terrain->GetLayer(2).offsety, -7.0f);
    EXPECT_EQ(terrain->GetLayer(2).seed, -2);
    // The point lies off the whole-number lattice, where noise at scale 1 would be 0 whatever its
    // height.
    EXPECT_NE(terrain->GetHeight(3.3f, 4.4f), 0.0f);
}

TEST_F(TerrainLayoutTest, AffectorNodesTakeTheLayoutDefaults)
{
    ASSERT_TRUE(ReadDefinitions(R"(<Layout Name="Land" Class="RMTerrainLayout" Offset="0 0" Size="100 50" MinHeight="0" HeightRange="10">
      <TerrainAffectorLayout Style="NodeList" NodeType="3D" Action="Set" Height="5" Radius="2" Range="3">
        <Node Position="10 10"/>
        <Node Position="30 10" Height="8" Radius="7"/>
      </TerrainAffectorLayout>
    </Layout>)"));
    RMTerrain* terrain = Generate("Land");
    ASSERT_NE(terrain, nullptr);
    ASSERT_EQ(terrain->GetAffectorCount(), 1);
    const RMTerrainAffector& affector = terrain->GetAffector(0);
    EXPECT_EQ(affector.GetStyle(), RM_AFFECTOR_NODELIST);
    EXPECT_EQ(affector.GetAction(), RM_AFFECTOR_SET);
    ASSERT_EQ(affector.GetNodeCount(), 2);
    // The first node names no height and takes the 5 of its layout; the second keeps its own 8.
    EXPECT_EQ(affector.GetNode(0).height, 5.0f);
    EXPECT_EQ(affector.GetNode(1).height, 8.0f);
    EXPECT_EQ(affector.GetNode(0).radius, 2.0f);
    EXPECT_EQ(affector.GetNode(1).radius, 2.0f); // 3D nodes take the affector's radius
    // The point is 1 from the second node, inside its radius of 2, so the Set action applies in
    // full and gives exactly 8.
    EXPECT_EQ(terrain->GetHeight(30.0f, 11.0f), 8.0f);
}

TEST_F(TerrainLayoutTest, AffectorReadingRules)
{
    // Style, node type and action are read without regard to case. A box may leave out the node
    // type, the node list may not, and a missing or unknown style or action refuses the whole
    // layout.
    const struct
    {
        const char* attributes;
        bool reads;
    } cases[] = {
        {R"(Style="ChainList" NodeType="2D" Action="Add")", true},
        {R"(Style="SEGMENTLIST" NodeType="3dr" Action="set")", true},
        {R"(Style="Box" Action="Set")", true},
        {R"(NodeType="2D" Action="Add")", false},
        {R"(Style="Circle" NodeType="2D" Action="Add")", false},
        {R"(Style="NodeList" Action="Add")", false},
        {R"(Style="NodeList" NodeType="4D" Action="Add")", false},
        {R"(Style="NodeList" NodeType="2D")", false},
        {R"(Style="NodeList" NodeType="2D" Action="Multiply")", false},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // Every case gets a name of its own, so that the lookup below can't find a layout left by
        // an earlier case.
        const std::string name = "A" + std::to_string(index++);
        LogCapture log;
        EXPECT_EQ(ReadDefinitions("<TerrainAffectorLayout Name=\"" + name + "\" " + c.attributes + "/>"), c.reads);
        EXPECT_EQ(g_pRMManager->FindLayout(name.c_str()) != nullptr, c.reads);
        if (!c.reads)
        {
            // A refused definition has to say so in the log. The capture is created inside the
            // loop, so lines from earlier cases don't count.
            EXPECT_GE(log.GetLines().size(), 1u);
        }
    }
}

TEST_F(TerrainLayoutTest, NodeLimitsAndRequiredNodeFields)
{
    // Builds 21 nodes at x = 0 to 20; the definition appends one more that has no position. With a
    // limit of 20 the nodes up to x = 19 stay, and the last two each give a warning. The one
    // without a position is reported as over the limit too.
    std::string nodes;
    for (int i = 0; i < 21; ++i)
        nodes += "<Node Position=\"" + std::to_string(i) + " 0\" Height=\"1\"/>";
    LogCapture log;
    ASSERT_TRUE(ReadDefinitions("<Defs><TerrainAffectorLayout Name=\"Many\" Style=\"NodeList\" NodeType=\"2D\" "
                                "Action=\"Add\">" + nodes + "<Node Height=\"3\"/></TerrainAffectorLayout>" +
                                "<TerrainRoadLayout Name=\"Road\" Width=\"4\"><Node Position=\"0 0\" Height=\"1\"/>"
                                "<Node Position=\"5 0\"/><Node Position=\"9 0\" Height=\"2\" Width=\"6\"/>"
                                "</TerrainRoadLayout></Defs>"));
    RMTerrainAffectorLayout* many = Find<RMTerrainAffectorLayout>("Many");
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->GetNodeCount(), 20);
    EXPECT_EQ(many->GetNode(19).x, 19.0f);
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "More than 20 nodes"), 2);

    RMTerrainRoadLayout* road = Find<RMTerrainRoadLayout>("Road");
    ASSERT_NE(road, nullptr);
    // The middle node has no height and is dropped alone, so the node at x = 9 moves up to index
    // 1. A road's width becomes the radius of its nodes unless a node gives its own, here 6
    // instead of 4.
    ASSERT_EQ(road->GetNodeCount(), 2);
    EXPECT_EQ(road->GetNode(0).radius, 4.0f);
    EXPECT_EQ(road->GetNode(1).x, 9.0f);
    EXPECT_EQ(road->GetNode(1).radius, 6.0f);
    EXPECT_EQ(log.CountContaining(0, "Missing field 'Height'"), 1);
}

TEST_F(TerrainLayoutTest, BorderBoxAndRoadShapeTheTerrain)
{
    ASSERT_TRUE(ReadDefinitions(kLand));
    // The affector and road layouts are static children of the terrain and
    // see its entry, so the road follows the entry's directions.
    RMTerrain* terrain = Generate("Land", {{"east", 1.0f}, {"west", 1.0f}, {"centreoffset", 0.0f},
                                           {"centreheight", 2.0f}, {"borderheight", 1.0f}});
    ASSERT_NE(terrain, nullptr);
    ASSERT_EQ(terrain->GetAffectorCount(), 3);

    const RMTerrainAffector& border = terrain->GetAffector(0);
    EXPECT_EQ(border.GetStyle(), RM_AFFECTOR_CHAINLIST);
    EXPECT_EQ(border.GetNodeType(), RM_AFFECTOR_NODE_2D);
    EXPECT_EQ(border.GetAction(), RM_AFFECTOR_ADD);
    ASSERT_EQ(border.GetNodeCount(), 4);
    // The corners run south-west, north-west, north-east, south-east. The chain isn't closed, so
    // its three segments cover the west, north and east edges and leave the south one open.
    const float corners[4][2] = {{-50.0f, 0.0f}, {-50.0f, 50.0f}, {50.0f, 50.0f}, {50.0f, 0.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(border.GetNode(i).x, corners[i][0]);
        EXPECT_EQ(border.GetNode(i).y, corners[i][1]);
        EXPECT_EQ(border.GetNode(i).height, 6.0f);
        EXPECT_EQ(border.GetNode(i).radius, 0.0f);
    }

    const RMTerrainAffector& box = terrain->GetAffector(1);
    EXPECT_EQ(box.GetStyle(), RM_AFFECTOR_BOX);
    EXPECT_EQ(box.GetNodeType(), RM_AFFECTOR_NODE_2D);
    EXPECT_EQ(box.GetNodeCount(), 0);
    EXPECT_EQ(box.GetBounds().minx, -10.0f);
    EXPECT_EQ(box.GetBounds().maxy, 12.0f);

    const RMTerrainAffector& road = terrain->GetAffector(2);
    EXPECT_EQ(road.GetAction(), RM_AFFECTOR_SET);
    EXPECT_EQ(road.GetNodeType(), RM_AFFECTOR_NODE_3DR);
    ASSERT_EQ(road.GetNodeCount(), 3);
    // The road runs from the middle of the east edge through the centre to the middle of the west
    // edge. Its ends take borderheight, the centre takes centreheight, and the radius is the Width
    // of 3.
    const float course[3][3] = {{50.0f, 25.0f, 1.0f}, {0.0f, 25.0f, 2.0f}, {-50.0f, 25.0f, 1.0f}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(road.GetNode(i).x, course[i][0]);
        EXPECT_EQ(road.GetNode(i).y, course[i][1]);
        EXPECT_EQ(road.GetNode(i).height, course[i][2]);
        EXPECT_EQ(road.GetNode(i).radius, 3.0f);
    }

    // The west edge is raised, the south edge not; the box is raised and
    // the road sets the middle.
    EXPECT_EQ(terrain->GetHeight(-50.0f, 40.0f), 6.0f);
    // This point is 20 from both the east edge and the box, beyond their ranges of 8 and 5, and 25
    // from the road.
    EXPECT_EQ(terrain->GetHeight(30.0f, 0.0f), 0.0f);
    EXPECT_EQ(terrain->GetHeight(0.0f, 7.0f), 10.0f);
    EXPECT_EQ(terrain->GetHeight(0.0f, 25.0f), 2.0f);
    // The west border reaches this point as well, but the road is a later affector with the Set
    // action, so it replaces the raised height instead of adding to it.
    EXPECT_EQ(terrain->GetHeight(-49.0f, 25.0f), 1.0f);
}

TEST_F(TerrainLayoutTest, RoadNodesByDirections)
{
    ASSERT_TRUE(ReadDefinitions(kLand));
    // A direction counts when its value is above zero. One direction gives an edge node and the
    // centre, which centreoffset moves here from y = 25 to 20. Three directions still give three
    // nodes: north, the centre and west, with south ignored.
    const struct
    {
        const char* what;
        Parameters parameters;
        int nodes;
        float firstX, firstY, secondX, secondY;
    } cases[] = {
        {"none", {}, 0, 0, 0, 0, 0},
        {"zero does not count", {{"north", 0.0f}}, 0, 0, 0, 0, 0},
        {"one", {{"south", 1.0f}, {"centreoffset", 5.0f}}, 2, 0.0f, 0.0f, 0.0f, 20.0f},
        {"three use two", {{"north", 1.0f}, {"west", 2.0f}, {"south", 1.0f}}, 3, 0.0f, 50.0f, 0.0f, 25.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RMTerrain* terrain = Generate("Land", c.parameters);
        ASSERT_NE(terrain, nullptr);
        // Without a direction the road adds no affector at all, so just the border and the box
        // remain and index 2 must not be read.
        ASSERT_EQ(terrain->GetAffectorCount(), c.nodes ? 3 : 2);
        if (c.nodes)
        {
            const RMTerrainAffector& road = terrain->GetAffector(2);
            ASSERT_EQ(road.GetNodeCount(), c.nodes);
            EXPECT_EQ(road.GetNode(0).x, c.firstX);
            EXPECT_EQ(road.GetNode(0).y, c.firstY);
            EXPECT_EQ(road.GetNode(1).x, c.secondX);
            EXPECT_EQ(road.GetNode(1).y, c.secondY);
            if (c.nodes == 3)
            {
                EXPECT_EQ(road.GetNode(2).x, -50.0f);
            }
        }
        // Generate overwrites m_pLevel, so each case releases its own level. The null keeps
        // TearDown from destroying the last one again.
        DestroyRMLevel(m_pLevel);
        m_pLevel = nullptr;
    }
}

TEST_F(TerrainLayoutTest, RoadWithoutEntryFollowsItsNodes)
{
    ASSERT_TRUE(ReadDefinitions(R"(<TerrainRoadLayout Name="Road" Width="4" Range="7">
        <Node Position="0 0" Height="1"/><Node Position="9 0" Height="2" Width="6"/></TerrainRoadLayout>)"));
    m_pLevel = CreateRMLevel(&m_LevelAllocator);
    RMSpace* terrain = m_pLevel->CreateSpace(RMTerrain::StaticClassInfo(), nullptr, nullptr);
    ASSERT_NE(terrain, nullptr);
    // The context is filled by hand with a null entry, so there are no direction parameters to
    // read and the road has to use the nodes from its definition.
    RMLayoutContext context{m_pLevel, terrain, nullptr, 0};
    ASSERT_TRUE(g_pRMManager->FindLayout("Road")->Generate(&context));
    // The cast is sound because the space was created above with the terrain's own class info.
    const RMTerrainAffector& road = static_cast<RMTerrain*>(terrain)->GetAffector(0);
    EXPECT_EQ(road.GetRange(), 7.0f);
    ASSERT_EQ(road.GetNodeCount(), 2);
    EXPECT_EQ(road.GetNode(1).height, 2.0f);
    EXPECT_EQ(road.GetNode(1).radius, 6.0f);
}

TEST_F(TerrainLayoutTest, AffectorLayoutsNeedATerrain)
{
    ASSERT_TRUE(ReadDefinitions(R"(<Defs>
      <TerrainAffectorLayout Name="Box" Style="Box" Action="Add"/>
      <TerrainBorderLayout Name="Border"/>
      <TerrainRoadLayout Name="Road"/>
      <Layout Name="Choke" Class="RMChokePatternLayout"/>
      <TerrainLayout Name="Land" Offset="0 0" Size="10 10" MinHeight="0" HeightRange="1"/>
    </Defs>)"));
    LogCapture log;
    // Each layout is tried below a space of the wrong class and then at top level. Both must fail
    // instead of treating the parent as a terrain.
    for (const char* name : {"Box", "Border", "Road", "Choke"})
    {
        SCOPED_TRACE(name);
        m_pLevel = CreateRMLevel(&m_LevelAllocator);
        RMSpace* room = m_pLevel->CreateSpace(RMRoom::StaticClassInfo(), nullptr, nullptr);
        ASSERT_NE(room, nullptr);
        RMLayoutContext underRoom{m_pLevel, room, nullptr, 0};
        EXPECT_FALSE(g_pRMManager->FindLayout(name)->Generate(&underRoom));
        DestroyRMLevel(m_pLevel);
        // At top level there is no space at all.
        EXPECT_EQ(Generate(name), nullptr);
        // Together with the null result this shows that generation itself failed, not that it made
        // a level without a terrain.
        EXPECT_EQ(m_pLevel, nullptr);
    }

    // Chosen below the terrain's entry, they run under it; the choke
    // pattern adds no space.
    RMLayoutInfo info(&m_LevelAllocator);
    RMLayoutInfoEntry* land = info.AddLayout("Land", nullptr);
    for (const char* name : {"Box", "Border", "Choke", "Road"})
        ASSERT_NE(info.AddLayout(name, land), nullptr);
    m_pLevel = g_pRMManager->GenerateLevel(info, &m_LevelAllocator);
    ASSERT_NE(m_pLevel, nullptr);
    RMSpace* terrain = m_pLevel->GetRoot()->GetFirstChild();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(m_pLevel->GetRoot()->GetChildCount(), 1);
    EXPECT_EQ(terrain->GetChildCount(), 0);
    // The box and the border add one affector each. The road has neither nodes nor directions and
    // the choke pattern adds no affector, which leaves 2.
    EXPECT_EQ(static_cast<RMTerrain*>(terrain)->GetAffectorCount(), 2);
}

TEST_F(TerrainLayoutTest, SameSeedAndDataGiveTheSameHeights)
{
    ASSERT_TRUE(ReadDefinitions(kLand));
    const Parameters parameters = {
        {"perlin1seed", 11.0f}, {"perlin1height", 5.0f}, {"perlin1scalex", 0.1f}, {"perlin1scaley", 0.1f},
        {"east", 1.0f}};
    std::vector<float> runs[2];
    // The grid is 14 by 11 points. Heights are compared exactly, because equal input has to repeat
    // the same float arithmetic.
    for (std::vector<float>& heights : runs)
    {
        RMTerrain* terrain = Generate("Land", parameters);
        ASSERT_NE(terrain, nullptr);
        for (float x = -50.0f; x <= 50.0f; x += 7.5f)
            for (float y = 0.0f; y <= 50.0f; y += 5.0f)
                heights.push_back(terrain->GetHeight(x, y));
        DestroyRMLevel(m_pLevel);
        m_pLevel = nullptr;
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Entry 3 is the point (-50, 15) on the raised west edge. It guards against two runs that
    // agree merely because they are flat.
    EXPECT_NE(runs[0][3], 0.0f);
}
