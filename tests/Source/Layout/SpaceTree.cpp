/*
 * Exercises the tree of spaces a level owns: ids and links, destruction, placement and neighbour
 * passes, walks, box queries, bounds, random picks and XML, and also animated transforms. The
 * fixture makes one level per test on a counting allocator and checks at the end that nothing is
 * left allocated. Many trees are built through Track or Make, whose spaces stay owned by the
 * level. RMTestTrackingSpace logs its passes in static state shared by its instances, so SetUp has
 * to reset it before each test.
 */
#include "Gimbrel/XmlWriter.h"
#include "Layout/RMEntity.h"
#include "Layout/RMEntityChain.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMSpace.h"
#include "Layout/RMVolume.h"
#include "LayoutTestSupport.h"

#include "Gimbrel/Xml.h"


#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

// A space that records its placement and neighbour passes; its placement
// may ask for another space's first.
class RMTestTrackingSpace : public RMSpace
{
public:
    GIMBREL_CLASS(RMTestTrackingSpace)

    explicit RMTestTrackingSpace(Gimbrel::TAllocator* allocator) : RMSpace(allocator) {}

    // The flag is read when InitialiseSpace runs, so a test can create the space first and then
    // make its initialisation fail.
    bool Initialise() override { return !s_bFailInitialise; }
    // Records itself before asking for the other space. When two spaces ask for each other this
    // ends only because a space is marked as done before its UpdatePlacement runs; marking it
    // afterwards would recurse without end.
    void UpdatePlacement() override
    {
        ++m_Updates;
        s_Events.push_back('U');
        if (m_pDependsOn)
            m_pDependsOn->UpdateIfStale();
    }
    void ConnectNeighbours() override
    {
        ++m_Connects;
        s_Events.push_back('C');
    }

    RMSpace* m_pDependsOn = nullptr;
    int m_Updates = 0;
    int m_Connects = 0;

    // One letter per call from any instance: U for a placement, C for a connection. It shows the
    // order of the two passes, but not which space made a call.
    static inline std::string s_Events;
    static inline bool s_bFailInitialise = false;
};
// Registration lets CreateSpace make this class; for a class that is not creatable it returns
// null.
RM_REGISTER_CREATABLE(RMTestTrackingSpace, RMSpace)

namespace
{

using LayoutTest::CountingAllocator;
using LayoutTest::ManagerTest;

// A cube with the same range on each axis, so two boxes overlap exactly when their ranges do.
ABoundingBox Box(float minX, float maxX)
{
    return ABoundingBox(D3DXVECTOR3(minX, minX, minX), D3DXVECTOR3(maxX, maxX, maxX));
}

class SpaceTreeTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        m_pLevel = CreateRMLevel(&m_LevelAllocator);
        ASSERT_NE(m_pLevel, nullptr);
        RMTestTrackingSpace::s_Events.clear();
        RMTestTrackingSpace::s_bFailInitialise = false;
    }
    void TearDown() override
    {
        DestroyRMLevel(m_pLevel);
        EXPECT_EQ(m_LevelAllocator.GetLiveCount(), 0);
        ManagerTest::TearDown();
    }

    // A null parent means the root. The space is not initialised; a test that needs that calls
    // InitialiseSpace.
    RMTestTrackingSpace* Track(RMSpace* parent)
    {
        return static_cast<RMTestTrackingSpace*>(
            m_pLevel->CreateSpace(RMTestTrackingSpace::StaticClassInfo(), nullptr, parent));
    }
    // Bounds are set straight away because a new space starts with a box of half-extent 10000,
    // which would overlap every box used here. The result of CreateSpace is used unchecked, so
    // spaceClass must be a creatable one.
    RMSpace* Make(const Gimbrel::TClassInfo* spaceClass, RMSpace* parent, const ABoundingBox& bounds)
    {
        RMSpace* space = m_pLevel->CreateSpace(spaceClass, nullptr, parent);
        space->SetBounds(bounds);
        return space;
    }

    CountingAllocator m_LevelAllocator;
    RMLevel* m_pLevel = nullptr;
};

TEST_F(SpaceTreeTest, NewLevelHoldsOnlyTheRoot)
{
    RMSpace* root = m_pLevel->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetClassInfo(), RMSpace::StaticClassInfo());
    EXPECT_EQ(root->GetSpaceId(), 1u);
    EXPECT_EQ(root->GetSpaceType(), nullptr);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(root->GetFirstChild(), nullptr);
    EXPECT_EQ(m_pLevel->GetNextSpaceId(), 2);
    EXPECT_EQ(m_pLevel->FindSpace(1), root);
    EXPECT_EQ(m_pLevel->FindSpace(0), nullptr);
    EXPECT_EQ(m_pLevel->FindSpace(2), nullptr);
    EXPECT_EQ(m_pLevel->GetSpaceIdCount(), 1);
    EXPECT_FALSE(m_pLevel->SupportsGameType("race"));
    // A new space's box is centred on the origin with half-extent 10000.
    EXPECT_EQ(root->GetBounds().Min.x, -10000.0f);
    EXPECT_EQ(root->GetBounds().Max.z, 10000.0f);
}

TEST_F(SpaceTreeTest, CreateAndDestroyKeepIdsChildrenAndMemory)
{
    RMSpaceType* type = g_pRMManager->GetOrCreateSpaceType("Spawn", RMEntityType::StaticClassInfo());
    ASSERT_NE(type, nullptr);
    // Set before b is created, so that b can show the type's data through its own GetUserData.
    type->GetUserData().SetString("Model", "flag");

    RMSpace* a = m_pLevel->CreateSpace(RMSpace::StaticClassInfo(), nullptr, nullptr);
    RMSpace* b = m_pLevel->CreateSpace(RMEntity::StaticClassInfo(), type, a);
    RMSpace* c = m_pLevel->CreateSpace(RMSpace::StaticClassInfo(), nullptr, a);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->GetParent(), m_pLevel->GetRoot());
    EXPECT_EQ(a->GetSpaceId(), 2u);
    EXPECT_EQ(b->GetSpaceId(), 3u);
    EXPECT_EQ(a->GetFirstChild(), b);
    EXPECT_EQ(b->GetNextSibling(), c);
    EXPECT_EQ(c->GetNextSibling(), nullptr);
    EXPECT_EQ(b->GetSpaceType(), type);
    EXPECT_STREQ(b->GetUserData().GetString("Model"), "flag");
    EXPECT_EQ(m_pLevel->FindSpace(3), b);

    // Only creatable space classes can be made.
    EXPECT_EQ(m_pLevel->CreateSpace(RMEntityType::StaticClassInfo(), nullptr, nullptr), nullptr);
    EXPECT_EQ(m_pLevel->CreateSpace(RMLevel::StaticClassInfo(), nullptr, nullptr), nullptr);

    // Takes b and c with it, so only the root's id stays registered.
    m_pLevel->DestroySpace(a);
    EXPECT_EQ(m_pLevel->GetRoot()->GetFirstChild(), nullptr);
    EXPECT_EQ(m_pLevel->FindSpace(2), nullptr);
    EXPECT_EQ(m_pLevel->FindSpace(3), nullptr);
    EXPECT_EQ(m_pLevel->GetSpaceIdCount(), 1);
    m_pLevel->DestroySpace(nullptr);
}

TEST_F(SpaceTreeTest, AVeryDeepTreeIsDestroyedWithoutRecursion)
{
    // Deep enough to overflow any stack if destruction recursed.
    RMSpace* top = m_pLevel->CreateSpace(RMSpace::StaticClassInfo(), nullptr, nullptr);
    RMSpace* parent = top;
    // Each space is the child of the one before, RMEntity at even steps and RMSpace at odd ones,
    // so the chain mixes classes.
    for (int i = 0; i < 300000; ++i)
        parent = m_pLevel->CreateSpace(i % 2 ? RMSpace::StaticClassInfo() : RMEntity::StaticClassInfo(), nullptr,
                                       parent);
    m_pLevel->CreateSpace(RMSpace::StaticClassInfo(), nullptr, top); // a second branch
    // The root, top, 300000 in the chain and the second branch make 300003.
    EXPECT_EQ(m_pLevel->GetSpaceIdCount(), 300003);
    m_pLevel->DestroySpace(top);
    EXPECT_EQ(m_pLevel->GetSpaceIdCount(), 1);
    EXPECT_EQ(m_pLevel->GetRoot()->GetFirstChild(), nullptr);

    // The level's own destruction takes a deep tree the same way.
    parent = m_pLevel->GetRoot();
    // Left in place for TearDown, which destroys the level and then checks that its allocator has
    // nothing live.
    for (int i = 0; i < 300000; ++i)
        parent = m_pLevel->CreateSpace(RMSpace::StaticClassInfo(), nullptr, parent);
}

TEST_F(SpaceTreeTest, FailedInitialiseDestroysTheSpace)
{
    RMTestTrackingSpace* ok = Track(nullptr);
    EXPECT_TRUE(m_pLevel->InitialiseSpace(ok));
    RMTestTrackingSpace::s_bFailInitialise = true;
    RMTestTrackingSpace* bad = Track(ok);
    // Saved now, because the failing InitialiseSpace destroys the space and it must not be read
    // afterwards.
    const std::uint32_t id = bad->GetSpaceId();
    EXPECT_FALSE(m_pLevel->InitialiseSpace(bad));
    EXPECT_EQ(m_pLevel->FindSpace(id), nullptr);
    EXPECT_EQ(ok->GetFirstChild(), nullptr);
}

TEST_F(SpaceTreeTest, StaleMarksRunEachPlacementOnce)
{
    RMTestTrackingSpace* a = Track(nullptr);
    EXPECT_TRUE(a->UpdateIfStale()); // stale in a level never updated
    EXPECT_FALSE(a->UpdateIfStale());
    EXPECT_EQ(a->m_Updates, 1);

    // A level update starts a new round of placement, so a space that was up to date runs once
    // more.
    m_pLevel->Update();
    EXPECT_EQ(a->m_Updates, 2);
    EXPECT_FALSE(a->UpdateIfStale());
    a->MarkStale();
    EXPECT_TRUE(a->UpdateIfStale());
    EXPECT_FALSE(a->UpdateIfStale());
    EXPECT_EQ(a->m_Updates, 3);
}

TEST_F(SpaceTreeTest, UpdateRunsEveryPlacementOnceThenConnectsAll)
{
    // root -> a -> b, root -> c -> d; a asks for c first, c asks for a (a
    // cycle) and d asks for b.
    RMTestTrackingSpace* a = Track(nullptr);
    RMTestTrackingSpace* b = Track(a);
    RMTestTrackingSpace* c = Track(nullptr);
    RMTestTrackingSpace* d = Track(c);
    // The cycle and the request across branches may change when a placement runs, but not how
    // often.
    a->m_pDependsOn = c;
    c->m_pDependsOn = a;
    d->m_pDependsOn = b;
    RMTestTrackingSpace* all[] = {a, b, c, d};

    for (int pass = 1; pass <= 2; ++pass)
    {
        RMTestTrackingSpace::s_Events.clear();
        m_pLevel->Update();
        for (RMTestTrackingSpace* space : all)
        {
            EXPECT_EQ(space->m_Updates, pass);
            EXPECT_EQ(space->m_Connects, pass);
            EXPECT_EQ(space->GetPlacementMark(), m_pLevel->GetPlacementRevision());
        }
        // All four placements come before the first connection, so a space can count on its
        // neighbours being placed when it connects.
        EXPECT_EQ(RMTestTrackingSpace::s_Events, "UUUUCCCC");
    }
}

// Zero continues the walk; any other value stops it and becomes its result. This one returns 5 on
// its third call, so a count still at 3 shows that no space was visited after the stop.
int CountVisit(RMSpace*, void* user)
{
    int* count = static_cast<int*>(user);
    return ++*count == 3 ? 5 : 0;
}

int CollectVisit(RMSpace* space, void* user)
{
    static_cast<std::vector<std::uint32_t>*>(user)->push_back(space->GetSpaceId());
    return 0;
}

TEST_F(SpaceTreeTest, VisitIsPreOrderExactClassAndStopsAtFirstResult)
{
    // The trailing numbers are the ids given. Space 5 goes under e after space 4 was made, so the
    // order of visiting differs from the order of creation.
    RMSpace* e = Make(RMEntity::StaticClassInfo(), nullptr, Box(0, 1));      // 2
    Make(RMEntityChain::StaticClassInfo(), e, Box(0, 1));                    // 3
    Make(RMVolume::StaticClassInfo(), nullptr, Box(0, 1));                   // 4
    Make(RMEntity::StaticClassInfo(), e, Box(0, 1));                         // 5

    std::vector<std::uint32_t> ids;
    EXPECT_EQ(VisitRMSpaces(m_pLevel->GetRoot(), CollectVisit, &ids, nullptr), 0);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3, 5, 4}));
    ids.clear();
    // The root does not match the class, yet its subtree is still walked.
    VisitRMSpaces(m_pLevel->GetRoot(), CollectVisit, &ids, RMEntity::StaticClassInfo());
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 5}));

    int count = 0;
    EXPECT_EQ(VisitRMSpaces(m_pLevel->GetRoot(), CountVisit, &count, nullptr), 5);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(VisitRMSpaces(nullptr, CountVisit, &count, nullptr), 0);
}

TEST_F(SpaceTreeTest, QuerySpacesInBox)
{
    RMSpace* root = m_pLevel->GetRoot();
    RMSpace* entity = Make(RMEntity::StaticClassInfo(), nullptr, Box(0, 10));
    RMSpace* chain = Make(RMEntityChain::StaticClassInfo(), entity, Box(0, 5));
    RMSpace* volume = Make(RMVolume::StaticClassInfo(), entity, Box(5, 10));
    RMSpace* far = Make(RMEntity::StaticClassInfo(), nullptr, Box(100, 110));
    Make(RMEntity::StaticClassInfo(), far, Box(500, 510)); // outside its parent
    RMSpace* out[8];

    // Exact class: entity kinds are not entities here.
    int n = m_pLevel->QuerySpacesInBox(out, 8, Box(-1, 200), RMEntity::StaticClassInfo(), nullptr);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(out[0], entity);
    EXPECT_EQ(out[1], far);

    // Touching counts; the whole subtree of a missed parent is skipped.
    n = m_pLevel->QuerySpacesInBox(out, 8, Box(10, 20), nullptr, nullptr);
    // The entity and the volume end at 10, where the query begins; the chain ends at 5 and is
    // missed.
    ASSERT_EQ(n, 3);
    EXPECT_EQ(out[0], root);
    EXPECT_EQ(out[1], entity);
    EXPECT_EQ(out[2], volume);
    // The inner entity at 500 to 510 contains this box, but its parent ends at 110, so the query
    // never reaches it. A parent's bounds have to enclose its children for them to be found.
    ASSERT_EQ(m_pLevel->QuerySpacesInBox(out, 8, Box(505, 506), nullptr, nullptr), 1);
    EXPECT_EQ(out[0], root);

    // Capacity, and the excluded space's children are still visited.
    n = m_pLevel->QuerySpacesInBox(out, 2, Box(-1, 200), nullptr, nullptr);
    // Five spaces match, but the result is the number written, held to the capacity of 2.
    EXPECT_EQ(n, 2);
    n = m_pLevel->QuerySpacesInBox(out, 8, Box(1, 2), nullptr, entity);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(out[0], root);
    EXPECT_EQ(out[1], chain);
}

TEST_F(SpaceTreeTest, BoundsFromDirectChildrenOnly)
{
    RMSpace* parent = Make(RMSpace::StaticClassInfo(), nullptr, Box(0, 1));
    parent->ComputeBoundsFromChildren();
    // With no children the box is left inverted, so that the first child's box would replace it
    // whole.
    EXPECT_EQ(parent->GetBounds().Min.x, FLT_MAX);
    EXPECT_EQ(parent->GetBounds().Max.y, -FLT_MAX);

    RMSpace* a = Make(RMSpace::StaticClassInfo(), parent, Box(0, 1));
    Make(RMSpace::StaticClassInfo(), parent, Box(4, 5));
    // A grandchild far larger than its parent. It must not widen the result, which comes from the
    // direct children at 0 to 1 and 4 to 5.
    Make(RMSpace::StaticClassInfo(), a, Box(-50, 50));
    parent->ComputeBoundsFromChildren();
    EXPECT_EQ(parent->GetBounds().Min.x, 0.0f);
    EXPECT_EQ(parent->GetBounds().Max.x, 5.0f);

    // The root takes its box from its one child, 0 to 5. The boxes below are not recomputed first,
    // or a would have grown to -50 and carried the root with it.
    m_pLevel->UpdateAndComputeBounds();
    EXPECT_EQ(m_pLevel->GetRoot()->GetBounds().Min.z, 0.0f);
    EXPECT_EQ(m_pLevel->GetRoot()->GetBounds().Max.z, 5.0f);
}

TEST_F(SpaceTreeTest, RandomSpaceIsUniformOneDrawPerCandidateAndRepeatsBySeed)
{
    EXPECT_EQ(m_pLevel->GetRandomSpace(RMEntity::StaticClassInfo()), nullptr);
    RMSpace* only = Make(RMEntity::StaticClassInfo(), nullptr, Box(0, 1));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_pLevel->GetRandomSpace(RMEntity::StaticClassInfo()), only);
    // Puts two entities under the root and two under the first one, so candidates sit at different
    // depths; their ids run from 2 to 6.
    for (int i = 0; i < 4; ++i)
        Make(RMEntity::StaticClassInfo(), i % 2 ? only : nullptr, Box(0, 1));
    Make(RMVolume::StaticClassInfo(), nullptr, Box(0, 1));

    // Five candidates: five draws whatever is picked.
    Gimbrel::TRandom expected = g_pRMManager->m_Random;
    m_pLevel->GetRandomSpace(RMEntity::StaticClassInfo());
    for (int i = 0; i < 5; ++i)
        expected.GetFloat();
    // Equal bits mean equal state: the pick cost one draw per candidate, not a single draw for an
    // index.
    EXPECT_EQ(expected.GetBits(), g_pRMManager->m_Random.GetBits());

    auto sequence = [&](std::uint32_t seed) {
        g_pRMManager->m_Random.Seed(seed);
        std::vector<std::uint32_t> picks;
        for (int i = 0; i < 200; ++i)
            picks.push_back(m_pLevel->GetRandomSpace(RMEntity::StaticClassInfo())->GetSpaceId());
        return picks;
    };
    const std::vector<std::uint32_t> first = sequence(77);
    EXPECT_EQ(sequence(77), first);
    EXPECT_NE(sequence(78), first);
    int counts[8] = {};
    for (std::uint32_t id : first)
        ++counts[id];
    // 200 picks over five spaces average 40 each. The bound of 15 is loose, and as the seed is
    // fixed the counts do not vary between runs.
    for (std::uint32_t id = 2; id <= 6; ++id)
        EXPECT_GT(counts[id], 15) << "space " << id;
}

TEST_F(SpaceTreeTest, LevelWithoutRootIsSafeToWalkAndDestroy)
{
    Make(RMEntity::StaticClassInfo(), nullptr, Box(0, 1));
    m_pLevel->DestroyRoot();
    EXPECT_EQ(m_pLevel->GetRoot(), nullptr);
    EXPECT_EQ(m_pLevel->GetSpaceIdCount(), 0);
    m_pLevel->Update();
    m_pLevel->UpdateAndComputeBounds();
    RMSpace* out[4];
    EXPECT_EQ(m_pLevel->QuerySpacesInBox(out, 4, Box(-1, 1), nullptr, nullptr), 0);
    EXPECT_EQ(m_pLevel->GetRandomSpace(RMEntity::StaticClassInfo()), nullptr);
    // CollectVisit would dereference the null user pointer, so this also shows that no space is
    // visited.
    EXPECT_EQ(VisitRMSpaces(m_pLevel->GetRoot(), CollectVisit, nullptr, nullptr), 0);
    // Destroying the root through DestroySpace also leaves no dangling root.
    RMLevel* other = CreateRMLevel(&m_LevelAllocator);
    other->DestroySpace(other->GetRoot());
    EXPECT_EQ(other->GetRoot(), nullptr);
    DestroyRMLevel(other);
    DestroyRMLevel(nullptr);
}

TEST_F(SpaceTreeTest, GameTypes)
{
    m_pLevel->SetGameTypes("puzzle*;arena*");
    // Replaces the earlier list rather than adding to it, so 'puzzle' is refused below. 'Race_1'
    // matches race* without regard to case.
    m_pLevel->SetGameTypes("race*");
    EXPECT_TRUE(m_pLevel->SupportsGameType("Race_1"));
    EXPECT_FALSE(m_pLevel->SupportsGameType("puzzle"));
    m_pLevel->SetDefaultGameType("race_open");
    EXPECT_STREQ(m_pLevel->GetDefaultGameType(), "race_open");
}

TEST_F(SpaceTreeTest, SpaceXmlReadsTypeAndUserData)
{
    RMSpaceType* type = g_pRMManager->GetOrCreateSpaceType("Spawn", RMEntityType::StaticClassInfo());
    const char* text = "<Level>"
                       "<Space SpaceId=\"7\" Type=\"Spawn\"><UserData Type=\"K\" Value=\"v\"/><Other/></Space>"
                       "<Space Type=\"Nothing\"/>"
                       "</Level>";
    Gimbrel::TXmlReader reader;
    ASSERT_TRUE(reader.Parse(text, static_cast<std::int32_t>(std::strlen(text))));
    ASSERT_TRUE(reader.NextNode());
    ASSERT_TRUE(reader.NextNode());
    ASSERT_TRUE(reader.IsElementNamed("Space"));
    RMSpace* space = m_pLevel->CreateSpaceInstance(RMSpace::StaticClassInfo());
    // The unknown Other element is passed over without failing the read, and the id comes from the
    // SpaceId attribute.
    EXPECT_TRUE(space->ReadXml(&reader));
    EXPECT_EQ(space->GetSpaceId(), 7u);
    EXPECT_EQ(space->GetSpaceType(), type);
    EXPECT_STREQ(space->GetUserData().GetString("K"), "v");

    Gimbrel::TXmlWriter writer("Space");
    const Gimbrel::TXmlElement element = writer.GetRoot();
    EXPECT_TRUE(space->WriteXml(element));
    EXPECT_STREQ(element.GetAttribute("SpaceId"), "7");
    EXPECT_STREQ(element.GetAttribute("Type"), "Spawn");
    ASSERT_FALSE(element.FindChild("UserData").IsNull());

    // The space's reading left the reader on its last node.
    LayoutTest::LogCapture log;
    ASSERT_TRUE(reader.NextNode());
    ASSERT_TRUE(reader.IsElementNamed("Space"));
    RMSpace* other = m_pLevel->CreateSpaceInstance(RMSpace::StaticClassInfo());
    // An unknown type name fails the read, leaves the type null and logs twice, once as an error
    // and once as a warning.
    EXPECT_FALSE(other->ReadXmlAttributes(&reader));
    EXPECT_EQ(other->GetSpaceType(), nullptr);
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "Failed to find room type 'Nothing'\n"), 1);
    EXPECT_EQ(log.Count(LOG_LEVEL_WARNING, "Failed to find space type 'Nothing'\n"), 1);
    m_pLevel->DestroySpace(space);
    m_pLevel->DestroySpace(other);
}

// Returns the point's x as the fraction of the way from start to end and ignores both planes, so
// expected values can be worked out by hand.
float HalfWay(const RMTransformPlane&, const RMTransformPlane&, const D3DXVECTOR3& point) { return point.x; }

TEST_F(SpaceTreeTest, TransformUsesStartMatrixUnlessAnimated)
{
    g_pRMManager->m_pInterpolationFunction = &HalfWay;
    D3DXMATRIX start, end;
    D3DXMatrixTranslation(&start, 10.0f, 0.0f, 0.0f);
    D3DXMatrixTranslation(&end, 20.0f, 0.0f, 0.0f);

    RMTransform plain;
    plain.SetFromMatrix(start);
    EXPECT_FALSE(plain.IsAnimated());
    D3DXMATRIX at;
    plain.GetMatrixAt(&at, D3DXVECTOR3(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(at._41, 10.0f);

    RMTransformPlane startPlane, endPlane;
    startPlane.normal = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    RMTransform animated;
    animated.SetAnimated(start, end, startPlane, endPlane);
    ASSERT_TRUE(animated.IsAnimated());
    const struct
    {
        float x;
        float translation;
    } cases[] = {{-1.0f, 10.0f}, {0.0f, 10.0f}, {0.25f, 12.5f}, {1.0f, 20.0f}, {3.0f, 20.0f}};
    // The fraction is held between 0 and 1, so x -1 gives 10 and x 3 gives 20; in between, 0.25
    // gives 10 + 0.25 * 10 = 12.5.
    for (const auto& c : cases)
    {
        animated.GetMatrixAt(&at, D3DXVECTOR3(c.x, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(at._41, c.translation) << c.x;
    }
    D3DXVECTOR3 point;
    // The point picks its own matrix: x 0.5 gives a shift of 15, and 0.5 + 15 = 15.5.
    animated.TransformPoint(&point, D3DXVECTOR3(0.5f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(point.x, 15.5f);
    g_pRMManager->m_pInterpolationFunction = nullptr;
}

} // namespace
