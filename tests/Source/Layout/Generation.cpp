/*
 * Tests how a level is generated from a tree of layout entries, and how space types are picked by
 * chance. Two test layouts do the building: one records its calls in a shared trace, the other
 * grows a random tree from the manager's random generator. The tests queue layouts in an
 * RMLayoutInfo, call GenerateLevel and compare the trace, the space count or a text of the tree.
 * Levels and infos use separate counting allocators, so anything left alive shows up at TearDown.
 * The last fixture calls PickRandom directly and checks both its choices and how far it moves the
 * generator.
 */
#include "Layout/RMEntity.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoomType.h"
#include "Layout/RMSpace.h"
#include "Layout/RMSpaceTypeCollection.h"
#include "Layout/RMTerrain.h"
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Creates one space of a chosen class under the context's space, notes its
// name in the trace, and runs its children under the new space; it can be
// told to fail after building.
class RMTestRecordLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMTestRecordLayout)

    explicit RMTestRecordLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}

    bool Generate(RMLayoutContext* context) override
    {
        // The entry is written before anything can fail, so a failing layout appears in the trace
        // as well. It reads name@id with the id of the space the layout was run under, or 0 when
        // the context has none.
        s_Trace += std::string(GetName()) + "@" +
                   std::to_string(context->space ? context->space->GetSpaceId() : 0) + " ";
        RMSpace* space = context->level->CreateSpace(m_pSpaceClass, nullptr, context->space);
        if (!space || !context->level->InitialiseSpace(space))
            return false;
        // The user data is set before the failure check, so a layout told to fail leaves a
        // finished space with data of its own for the level's destruction to release.
        space->GetUserData().SetString("BuiltBy", GetName());
        if (m_bFail)
            return false;
        // The new space takes the place of the context's space, which is why children show this
        // layout's space id in the trace.
        return GenerateChildren(context, space, 0);
    }

    const Gimbrel::TClassInfo* m_pSpaceClass = RMSpace::StaticClassInfo();
    bool m_bFail = false;
    // One string is shared by all record layouts, which makes the order between them visible. It
    // outlives a test, so the fixture clears it in SetUp.
    static inline std::string s_Trace;
};
RM_REGISTER_CREATABLE(RMTestRecordLayout, RMLayout)

// Grows a tree at random: each new space goes under a random plain space
// with a type picked by chance.
class RMTestGrowLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMTestGrowLayout)

    explicit RMTestGrowLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}

    bool Generate(RMLayoutContext* context) override
    {
        RMSpaceTypeCollection types;
        RMStringPattern any;
        g_pRMManager->CollectSpaceTypes(&types, any, RMRoomType::StaticClassInfo());
        for (int i = 0; i < 30; ++i)
        {
            // The parent is chosen in a statement of its own, before the type. Were both picked
            // among the arguments of one call, C++ would leave their order open, and one seed
            // could give different trees on different compilers.
            RMSpace* parent = context->level->GetRandomSpace(RMSpace::StaticClassInfo());
            // The types are room types but the spaces are plain ones, so a space made here can
            // become a parent in a later round.
            if (!context->level->CreateSpace(RMSpace::StaticClassInfo(), types.PickRandom(), parent))
                return false;
        }
        return true;
    }
};
RM_REGISTER_CREATABLE(RMTestGrowLayout, RMLayout)

namespace
{

using LayoutTest::CountingAllocator;
using LayoutTest::ManagerTest;

class GenerationTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        RMTestRecordLayout::s_Trace.clear();
    }
    void TearDown() override
    {
        // The counts are taken while the manager still exists. Infos are locals of the test bodies
        // and are gone by now, so a count above 0 means something was not released.
        EXPECT_EQ(m_LevelAllocator.GetLiveCount(), 0);
        EXPECT_EQ(m_InfoAllocator.GetLiveCount(), 0);
        ManagerTest::TearDown();
    }

    // The cast is unchecked, so the name must not already belong to a layout of another class.
    RMTestRecordLayout* Record(const char* name)
    {
        return static_cast<RMTestRecordLayout*>(
            g_pRMManager->GetOrCreateLayout(name, RMTestRecordLayout::StaticClassInfo()));
    }

    CountingAllocator m_LevelAllocator;
    CountingAllocator m_InfoAllocator;
};

// "class:type:parent" for every space, pre-order.
std::string Describe(RMSpace* space)
{
    if (!space)
        return "";
    // A space's own id is not written, just its parent's. An untyped space under space 1 ends in
    // ":-:1 ", and a space without a parent shows 0.
    std::string text = std::string(space->GetClassInfo()->GetName()) + ":" +
                       (space->GetSpaceType() ? space->GetSpaceType()->GetName() : "-") + ":" +
                       std::to_string(space->GetParent() ? space->GetParent()->GetSpaceId() : 0) + " ";
    for (RMSpace* child = space->GetFirstChild(); child; child = space->GetNextChild(child))
        text += Describe(child);
    return text;
}

TEST_F(GenerationTest, EmptyInfoGivesRootOnlyLevel)
{
    RMLayoutInfo info(&m_InfoAllocator);
    RMLevel* level = g_pRMManager->GenerateLevel(info, &m_LevelAllocator);
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->GetRoot(), nullptr);
    EXPECT_EQ(level->GetRoot()->GetFirstChild(), nullptr);
    // The root takes an id itself. An info without layouts is a valid request, unlike one whose
    // layouts build nothing.
    EXPECT_EQ(level->GetSpaceIdCount(), 1);
    g_pRMManager->DestroyLevel(level);
    EXPECT_EQ(m_LevelAllocator.GetLiveCount(), 0);
}

TEST_F(GenerationTest, AddLayoutAndParameters)
{
    RMLayoutInfo info(&m_InfoAllocator);
    // An unknown name gives null and adds no entry, so the root entry's child count stays 0.
    EXPECT_EQ(info.AddLayout("NoSuchLayout", nullptr), nullptr);
    EXPECT_EQ(info.GetRootEntry()->GetChildCount(), 0);
    RMLayoutInfoEntry* entry = info.AddLayout("default", nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetLayout(), g_pRMManager->FindLayout("default"));
    // The second argument is the parent entry; with null, the new entry goes under the info's root
    // entry.
    ASSERT_NE(info.AddLayout("default", entry), nullptr);
    EXPECT_EQ(entry->GetChildCount(), 1);

    entry->AddParameter("Height", 2.0f);
    entry->AddParameter("Height", 3.0f);
    float value = -1.0f;
    // Parameter names are case-sensitive, and a miss leaves the output as it was, here -1.
    EXPECT_FALSE(entry->GetParameter("height", &value));
    EXPECT_EQ(value, -1.0f);
    EXPECT_TRUE(entry->GetParameter("Height", &value));
    // A repeated name does not replace the earlier value: the first one added, 2, is found.
    EXPECT_EQ(value, 2.0f);
}

TEST_F(GenerationTest, StaticChildrenRunFirstAndEntryChildrenOnlyUnderTheirLayout)
{
    RMTestRecordLayout* top = Record("Top");
    RMTestRecordLayout* staticChild = Record("Static");
    RMTestRecordLayout* nested = Record("Nested");
    ASSERT_TRUE(top->AddChild(staticChild));
    ASSERT_TRUE(staticChild->AddChild(nested));
    // These layouts need no handle here, but they must exist before AddLayout looks them up by
    // name.
    Record("X");
    Record("Y");
    Record("Second");

    RMLayoutInfo info(&m_InfoAllocator);
    RMLayoutInfoEntry* entry = info.AddLayout("Top", nullptr);
    info.AddLayout("X", entry);
    info.AddLayout("Y", entry);
    info.AddLayout("Second", nullptr);
    RMLevel* level = g_pRMManager->GenerateLevel(info, &m_LevelAllocator);
    ASSERT_NE(level, nullptr);
    // Top builds space 2 under the root; its static child and the static
    // grandchild run first, then the entry's children, all under space 2.
    EXPECT_EQ(RMTestRecordLayout::s_Trace, "Top@0 Static@2 Nested@3 X@2 Y@2 Second@0 ");
    // The trace has six layouts with one space each, and the root makes seven.
    EXPECT_EQ(level->GetSpaceIdCount(), 7);
    DestroyRMLevel(level);
    EXPECT_EQ(m_LevelAllocator.GetLiveCount(), 0);
}

TEST_F(GenerationTest, FailureDestroysTheHalfBuiltLevel)
{
    RMTestRecordLayout* top = Record("Top");
    RMTestRecordLayout* failing = Record("Failing");
    failing->m_bFail = true;
    Record("After");
    top->AddChild(Record("Static"));

    RMLayoutInfo info(&m_InfoAllocator);
    RMLayoutInfoEntry* entry = info.AddLayout("Top", nullptr);
    info.AddLayout("Failing", entry);
    info.AddLayout("After", nullptr);
    EXPECT_EQ(g_pRMManager->GenerateLevel(info, &m_LevelAllocator), nullptr);
    // Failing is traced because it got as far as building its space. After is missing because the
    // first failure ends the whole run, including later entries at the top.
    EXPECT_EQ(RMTestRecordLayout::s_Trace, "Top@0 Static@2 Failing@2 ");
    // This shows that a good part of the level had been built, so the live count of 0 below is the
    // result of clean-up and not of an early exit.
    EXPECT_GT(m_LevelAllocator.GetAllocationCount(), 10);
    EXPECT_EQ(m_LevelAllocator.GetLiveCount(), 0);

    // Layouts that build nothing fail the generation too.
    RMLayoutInfo bare(&m_InfoAllocator);
    bare.AddLayout("default", nullptr);
    EXPECT_EQ(g_pRMManager->GenerateLevel(bare, &m_LevelAllocator), nullptr);
    EXPECT_EQ(m_LevelAllocator.GetLiveCount(), 0);
}

TEST_F(GenerationTest, ChokePatternOnlyUnderTerrain)
{
    g_pRMManager->GetOrCreateLayout("Choke", RMChokePatternLayout::StaticClassInfo());
    RMTestRecordLayout* terrain = Record("Terrain");
    // The record layout now builds a terrain, so an entry placed below it runs with a terrain as
    // the context's space.
    terrain->m_pSpaceClass = RMTerrain::StaticClassInfo();
    Record("Plain");

    RMLayoutInfo top(&m_InfoAllocator);
    top.AddLayout("Choke", nullptr);
    EXPECT_EQ(g_pRMManager->GenerateLevel(top, &m_LevelAllocator), nullptr);

    RMLayoutInfo underTerrain(&m_InfoAllocator);
    // The inner call returns the Terrain entry, which becomes the parent of Choke.
    underTerrain.AddLayout("Choke", underTerrain.AddLayout("Terrain", nullptr));
    RMLevel* level = g_pRMManager->GenerateLevel(underTerrain, &m_LevelAllocator);
    ASSERT_NE(level, nullptr);
    // The two ids are the root's and the terrain's; the choke layout succeeds without adding a
    // space.
    EXPECT_EQ(level->GetSpaceIdCount(), 2);
    DestroyRMLevel(level);

    RMLayoutInfo underPlain(&m_InfoAllocator);
    underPlain.AddLayout("Choke", underPlain.AddLayout("Plain", nullptr));
    EXPECT_EQ(g_pRMManager->GenerateLevel(underPlain, &m_LevelAllocator), nullptr);
}

TEST_F(GenerationTest, SameSeedSameLevel)
{
    const char* names[] = {"Hall", "Stair", "Pit", "Never"};
    // The chances are weights, not probabilities. They add up to 3.5, so Stair is picked about 57
    // times in 100 and Never not at all.
    const float chances[] = {1.0f, 2.0f, 0.5f, 0.0f};
    for (int i = 0; i < 4; ++i)
        g_pRMManager->GetOrCreateSpaceType(names[i], RMRoomType::StaticClassInfo())->SetChance(chances[i]);
    g_pRMManager->GetOrCreateLayout("Grow", RMTestGrowLayout::StaticClassInfo());

    auto generate = [&](std::int32_t seed) {
        RMLayoutInfo info(&m_InfoAllocator);
        info.SetSeed(seed);
        info.AddLayout("Grow", nullptr);
        g_pRMManager->m_Random.Seed(999); // generation re-seeds whatever came before
        RMLevel* level = g_pRMManager->GenerateLevel(info, &m_LevelAllocator);
        EXPECT_NE(level, nullptr);
        // The text is taken before the level is destroyed, so that levels from separate runs can
        // be compared. A failed generation gives an empty text.
        std::string text = level ? Describe(level->GetRoot()) : "";
        DestroyRMLevel(level);
        return text;
    };
    const std::string first = generate(12345);
    EXPECT_EQ(generate(12345), first);
    EXPECT_NE(generate(54321), first);
    // The colons on both sides make the search match a whole type field.
    EXPECT_EQ(first.find(":Never:"), std::string::npos);
    EXPECT_NE(first.find(":Stair:"), std::string::npos);
    EXPECT_EQ(m_LevelAllocator.GetLiveCount(), 0);
}

class PickRandomTest : public ManagerTest
{
protected:
    RMSpaceType* MakeType(int index, float chance)
    {
        std::string name = "T" + std::to_string(index);
        RMSpaceType* type = g_pRMManager->GetOrCreateSpaceType(name.c_str(), RMRoomType::StaticClassInfo());
        // The chance is set on an existing type too, so using an index again within a test would
        // change the earlier type.
        type->SetChance(chance);
        return type;
    }
};

TEST_F(PickRandomTest, OneDrawPerPositiveChance)
{
    struct Case
    {
        std::vector<float> chances;
        // This is the number of chances above 0: {1, 0, 3} costs two draws and {-1, 2} one. A
        // single candidate still costs its draw, although the result is certain.
        int draws;
        int alwaysPicked; // index, -1 when null, -2 when it varies
    } const cases[] = {
        {{0.5f}, 1, 0}, {{1.0f, 0.0f, 3.0f}, 2, -2}, {{}, 0, -1}, {{0.0f, 0.0f}, 0, -1}, {{-1.0f, 2.0f}, 1, 1},
    };
    int next = 0;
    for (const Case& c : cases)
    {
        RMSpaceTypeCollection collection;
        std::vector<RMSpaceType*> types;
        for (float chance : c.chances)
        {
            types.push_back(MakeType(next++, chance));
            collection.Add(types.back());
        }
        for (int round = 0; round < 20; ++round)
        {
            // The copy starts from the same state as the manager's generator. Moving it on by the
            // expected number of draws must bring both to equal bits; one draw more or less in
            // PickRandom would change everything generated after it.
            Gimbrel::TRandom expected = g_pRMManager->m_Random;
            RMSpaceType* pick = collection.PickRandom();
            for (int i = 0; i < c.draws; ++i)
                expected.GetFloat();
            EXPECT_EQ(expected.GetBits(), g_pRMManager->m_Random.GetBits()) << c.chances.size();
            if (c.alwaysPicked == -1)
            {
                EXPECT_EQ(pick, nullptr);
            }
            else if (c.alwaysPicked >= 0)
            {
                EXPECT_EQ(pick, types[c.alwaysPicked]);
            }
        }
    }
}

TEST_F(PickRandomTest, WeightsAndRepeatability)
{
    RMSpaceTypeCollection collection;
    RMSpaceType* one = MakeType(0, 1.0f);
    RMSpaceType* zero = MakeType(1, 0.0f);
    RMSpaceType* three = MakeType(2, 3.0f);
    collection.Add(one);
    collection.Add(zero);
    collection.Add(three);

    auto sequence = [&](std::uint32_t seed) {
        g_pRMManager->m_Random.Seed(seed);
        std::vector<RMSpaceType*> picks;
        for (int i = 0; i < 4000; ++i)
            picks.push_back(collection.PickRandom());
        return picks;
    };
    const std::vector<RMSpaceType*> picks = sequence(5);
    // Seeding again with the same value must repeat all 4000 picks in order, not just their
    // totals.
    EXPECT_EQ(sequence(5), picks);
    int ones = 0, zeros = 0, threes = 0;
    for (RMSpaceType* pick : picks)
    {
        ones += pick == one;
        zeros += pick == zero;
        threes += pick == three;
    }
    EXPECT_EQ(zeros, 0);
    EXPECT_EQ(ones + threes, 4000);
    // The weights are 1 and 3, so a quarter of 4000 picks, 1000, is expected. The standard
    // deviation is about 27, which puts the tolerance of 120 beyond four of them.
    EXPECT_NEAR(ones, 1000, 120);
}

} // namespace
