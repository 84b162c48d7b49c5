// Entity chains: the nodes BuildChain lays along a rectangle, its rounding
// and refusals, the layout's definition and generation.
#include "Layout/RMEntityChain.h"
#include "Layout/RMEntityChainLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "RoomTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

using LayoutTest::ExpectVector;
using LayoutTest::LevelTest;
using LayoutTest::LogCapture;
using LayoutTest::Translation;

// FenceRing covers 10 by 4 with segments of 2, so its sides take 5 and 2 steps and the ring has 2
// * 5 + 2 * 2 + 1 = 15 nodes. Post is an entity type, there to be given where a chain type is
// wanted.
const char* const kDefinitions = R"(<Root>
  <EntityType Name="Post"/>
  <EntityChainType Name="Fence" SegmentLength="2"/>
  <EntityChainType Name="Rail" SegmentLength="1"/>
  <EntityChainLayout Name="FenceRing" EntityChain="Fence" Min="0 0" Max="10 4" Height="1.5"/>
</Root>)";

class EntityChainTest : public LevelTest
{
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        LogCapture quiet;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on definitions
        // that were not read.
        ASSERT_TRUE(LayoutTest::ReadDefinitionText(kDefinitions));
    }

    RMEntityChainType* ChainType(const char* name)
    {
        return static_cast<RMEntityChainType*>(
            g_pRMManager->FindSpaceType(name, RMEntityChainType::StaticClassInfo(), false));
    }

    // The chain is created but not initialised. ASSERT cannot be used in a function that returns a
    // value, so a failed creation is reported here and the null still reaches the caller.
    RMEntityChain* MakeChain(const char* type = "Fence")
    {
        RMSpace* space = m_pLevel->CreateSpace(RMEntityChain::StaticClassInfo(), ChainType(type), nullptr);
        EXPECT_NE(space, nullptr);
        return static_cast<RMEntityChain*>(space);
    }

    RMEntityChainLayout* Layout() { return static_cast<RMEntityChainLayout*>(g_pRMManager->FindLayout("FenceRing")); }
};

TEST_F(EntityChainTest, BuildChainWalksTheRectangleAnticlockwise)
{
    RMEntityChainLayout* layout = Layout();
    ASSERT_NE(layout, nullptr);
    layout->SetRectangle(0.0f, 0.0f, 10.0f, 4.0f, 0.0f);
    RMEntityChain* chain = MakeChain();
    ASSERT_TRUE(layout->BuildChain(chain));
    ASSERT_EQ(chain->GetNodeCount(), 15);

    // Each side lists its starting corner and leaves its end to the next side: nodes 0 to 4 run
    // along the bottom, 5 and 6 up the right, 7 to 11 back along the top, 12 and 13 down the left.
    // Node 14 closes the ring at the start point.
    const float expected[15][2] = {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0},  {10, 0}, {10, 2}, {10, 4},
                                   {8, 4}, {6, 4}, {4, 4}, {2, 4}, {0, 4}, {0, 2},  {0, 0}};
    // These are the z parts of the rotation quaternions, the sine of half the heading: 0 for 0
    // degrees, 0.7071 for 90 and 1 for 180. Magnitudes are compared because q and -q are the same
    // rotation.
    const float turns[15] = {0, 0, 0, 0, 0, 0.70710677f, 0.70710677f, 1, 1, 1, 1, 1, -0.70710677f, -0.70710677f, 0};
    for (int i = 0; i < 15; ++i)
    {
        SCOPED_TRACE(i);
        const RMEntityChainNode& node = chain->GetNode(i);
        ExpectVector(Translation(node.Placement.GetStartMatrix()), expected[i][0], expected[i][1], 0.0f);
        EXPECT_FALSE(node.Placement.IsAnimated());
        D3DXQUATERNION rotation;
        node.Placement.GetOrientation(&rotation);
        EXPECT_NEAR(std::fabs(rotation.z), std::fabs(turns[i]), 1e-4f);
    }
    // The side of five steps, then the closing node.
    const int zone[6] = {1, 1, 0, 1, 1, 1};
    // The corner flag falls on the first and last node of the side, 0 and 4. The zone reaches one
    // node further in, to 1 and 3, so node 2 alone has neither.
    const int corner[6] = {1, 0, 0, 0, 1, 0};
    for (int j = 0; j < 5; ++j)
    {
        EXPECT_EQ(chain->GetNode(j).CornerZone, zone[j]) << j;
        EXPECT_EQ(chain->GetNode(j).Corner, corner[j]) << j;
    }
    // The closing node lies where node 0 does. It is in the corner zone but is not flagged as a
    // corner, so that corner is marked once.
    EXPECT_EQ(chain->GetNode(14).CornerZone, 1);
    EXPECT_EQ(chain->GetNode(14).Corner, 0);
}

TEST_F(EntityChainTest, StepsAreRoundedHalfUpAndBadInputRefused)
{
    RMEntityChainLayout* layout = Layout();
    RMEntityChain* chain = MakeChain();
    // 2.5 segments give 3 steps, 2.4 give 2 (segment length 2).
    layout->SetRectangle(0.0f, 0.0f, 5.0f, 4.8f, 0.0f);
    ASSERT_TRUE(layout->BuildChain(chain));
    EXPECT_EQ(chain->GetNodeCount(), 2 * 3 + 2 * 2 + 1);

    LogCapture log;
    // The chain still holds 11 nodes from the build above, so the count of 0 shows that a refused
    // build empties the chain and does not leave the old nodes.
    ChainType("Fence")->SetSegmentLength(0.0f);
    EXPECT_FALSE(layout->BuildChain(chain));
    EXPECT_EQ(chain->GetNodeCount(), 0);
    ChainType("Fence")->SetSegmentLength(-2.0f);
    EXPECT_FALSE(layout->BuildChain(chain));
    // The length is made valid again so that the next two refusals can come from the rectangle
    // alone.
    ChainType("Fence")->SetSegmentLength(2.0f);
    layout->SetRectangle(0.0f, 0.0f, -10.0f, 4.0f, 0.0f);
    EXPECT_FALSE(layout->BuildChain(chain));
    // A side of 1e30 would need 5e29 steps, far more than an int can hold. It is refused with the
    // same message as the other three, not with the node limit's.
    layout->SetRectangle(0.0f, 0.0f, 1e30f, 4.0f, 0.0f);
    EXPECT_FALSE(layout->BuildChain(chain));
    EXPECT_EQ(chain->GetNodeCount(), 0);
    EXPECT_EQ(log.CountContaining(2, "unusable rectangle"), 4);
}

TEST_F(EntityChainTest, GenerateMakesOneInitialisedChainWithNodesAtTheHeight)
{
    RMSpace* group = m_pLevel->CreateSpace(RMSpace::StaticClassInfo(), nullptr, nullptr);
    RMLayoutContext context{m_pLevel, group, nullptr, 0};
    ASSERT_TRUE(Layout()->Generate(&context));
    // The group is passed as the context's space, and the chain has to appear as its child.
    ASSERT_EQ(group->GetChildCount(), 1);
    RMEntityChain* chain = static_cast<RMEntityChain*>(group->GetFirstChild());
    ASSERT_EQ(chain->GetClassInfo(), RMEntityChain::StaticClassInfo());
    ASSERT_EQ(chain->GetNodeCount(), 15);
    // Node 7 is the far corner (10, 4). Its z comes from the Height in the definition, as no
    // rectangle is set in this test.
    EXPECT_FLOAT_EQ(Translation(chain->GetNode(7).Placement.GetStartMatrix()).z, 1.5f);
    D3DXVECTOR3 half;
    // The half extents are 10 on all three axes, although the rectangle's own are 5 by 2.
    chain->GetBounds().GetHalfExtents(&half);
    ExpectVector(half, 10.0f, 10.0f, 10.0f);

    // The level file holds the chain but not its nodes.
    std::string text;
    ASSERT_TRUE(WriteRMLevelText(m_pLevel, text));
    EXPECT_NE(text.find("Class=\"RMEntityChain\""), std::string::npos);
    EXPECT_EQ(text.find("Node"), std::string::npos);
}

TEST_F(EntityChainTest, InitialisesOnlyWithAChainType)
{
    RMSpace* wrong = m_pLevel->CreateSpace(RMEntityChain::StaticClassInfo(),
                                           g_pRMManager->FindSpaceType("Post", nullptr, false), nullptr);
    // The mismatch has to surface at initialisation: an entity type is no use to a chain.
    EXPECT_FALSE(m_pLevel->InitialiseSpace(wrong));
    EXPECT_TRUE(m_pLevel->InitialiseSpace(MakeChain("Rail")));
}

TEST_F(EntityChainTest, DefinitionErrors)
{
    LogCapture log;
    // Post does exist, but as an entity type, so the lookup for a chain type reports it as
    // unknown.
    EXPECT_FALSE(LayoutTest::ReadDefinitionText(
        R"(<Root><EntityChainLayout Name="Bad" EntityChain="Post" Min="0 0" Max="1 1"/></Root>)"));
    EXPECT_EQ(log.Count(3, "Have unknown entitychain type 'Post'\n"), 1);
    EXPECT_FALSE(LayoutTest::ReadDefinitionText(R"(<Root><EntityChainType Name="NoLength"/></Root>)"));
    EXPECT_EQ(log.CountContaining(0, "Missing field 'SegmentLength'"), 1);
    EXPECT_FALSE(LayoutTest::ReadDefinitionText(
        R"(<Root><EntityChainLayout Name="NoMax" EntityChain="Fence" Min="0 0"/></Root>)"));
    EXPECT_GE(log.CountContaining(0, "Max"), 1);
}

TEST_F(EntityChainTest, DefinitionsThatGiveNoCountsAreRefusedWhenRead)
{
    LogCapture log;
    EXPECT_FALSE(LayoutTest::ReadDefinitionText(R"(<Root><EntityChainType Name="Zero" SegmentLength="0"/></Root>)"));
    EXPECT_FALSE(
        LayoutTest::ReadDefinitionText(R"(<Root><EntityChainType Name="Back" SegmentLength="-2"/></Root>)"));
    EXPECT_EQ(log.CountContaining(3, "which is not above 0"), 2);
    // A type that fails to read stays registered; no chain is laid with it.
    ASSERT_NE(ChainType("Zero"), nullptr);
    // Setting the type directly goes round the reader, which shows that BuildChain checks the
    // length for itself.
    Layout()->SetChainType(ChainType("Zero"));
    EXPECT_FALSE(Layout()->BuildChain(MakeChain("Zero")));
    EXPECT_FALSE(LayoutTest::ReadDefinitionText(
        R"(<Root><EntityChainLayout Name="Inverted" EntityChain="Fence" Min="0 0" Max="10 -4"/></Root>)"));
    // One axis is enough for refusal: x runs from 0 to 10, and just y is below its minimum.
    EXPECT_EQ(log.CountContaining(3, "Entity chain layout 'Inverted' has Max (10.000000 -4.000000) below Min"), 1);
    // Unlike the chain type above, a refused layout cannot be found afterwards.
    EXPECT_EQ(g_pRMManager->FindLayout("Inverted"), nullptr);
    // A flat rectangle is fine: one side of steps out and back.
    EXPECT_TRUE(LayoutTest::ReadDefinitionText(
        R"(<Root><EntityChainLayout Name="Flat" EntityChain="Fence" Min="0 0" Max="10 0"/></Root>)"));
}

TEST_F(EntityChainTest, NodeCountIsCapped)
{
    RMEntityChainLayout* layout = Layout();
    RMEntityChain* chain = MakeChain("Rail");
    // Rail has segments of 1, so the side lengths below are also the step counts.
    layout->SetChainType(ChainType("Rail"));
    // 2 * 2000 + 2 * 47 + 1 nodes fit, two more do not.
    layout->SetRectangle(0.0f, 0.0f, 2000.0f, 47.0f, 0.0f);
    ASSERT_TRUE(layout->BuildChain(chain));
    EXPECT_EQ(chain->GetNodeCount(), 4095);
    LogCapture log;
    // One more unit of height adds a step to two sides: 4000 + 96 + 1 = 4097. The total is odd for
    // any rectangle, so 4096 itself is never reached.
    layout->SetRectangle(0.0f, 0.0f, 2000.0f, 48.0f, 0.0f);
    EXPECT_FALSE(layout->BuildChain(chain));
    EXPECT_EQ(chain->GetNodeCount(), 0);
    EXPECT_EQ(log.Count(2, "Entity chain layout 'FenceRing' would lay 4097 nodes, more than 4096\n"), 1);
    // SetNodeCount enforces the limit too, so a direct call cannot exceed it.
    EXPECT_FALSE(chain->SetNodeCount(kRMMaxChainNodes + 1));
}

} // namespace
