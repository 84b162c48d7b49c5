/*
 * Checks the section tree of a map area: its numbering and sibling links, where units land by
 * sphere or box, the calls they get as sections and visibility change, walks over units, ray casts
 * and the box helpers. Most tests build the same small tree, put probe units into it and compare
 * section indices, counts or the calls the probes recorded. The tree is made in a fixed order: the
 * root goes to the area, the children are created, and only then are indices assigned and links
 * built over the finished tree.
 */
#include <gtest/gtest.h>

#include "WorldTestSupport.h"
#include "World/MapArea.h"

using WorldTest::AProbeUnit;
using WorldTest::Box;

namespace
{

using Calls = std::vector<std::string>;

// Root 0..30 on x with children 0..10 and 10..20 (touching) and a third
// child 5..15 overlapping both.
struct ATree
{
    AMapArea area{AMapAreaCoord{}, true};
    AMapAreaSection* root;
    AMapAreaSection* left;
    AMapAreaSection* right;
    AMapAreaSection* middle;
    // Child of left, 0..4 on each axis.
    AMapAreaSection* inner;

    ATree()
    {
        root = new AMapAreaSection(Box(0, 0, 0, 30, 10, 10));
        root->SetActive(true);
        area.SetRootSection(root);
        left = root->CreateChild(Box(0, 0, 0, 10, 10, 10));
        right = root->CreateChild(Box(10, 0, 0, 20, 10, 10));
        middle = root->CreateChild(Box(5, 0, 0, 15, 10, 10));
        inner = left->CreateChild(Box(0, 0, 0, 4, 4, 4));
        // Numbering starts at 0 and goes down into left before moving to right, so inner gets 2
        // although it was created last.
        int counter = 0;
        root->AssignIndices(counter);
        root->BuildLinks();
    }
};

TEST(MapAreaSection, NumbersInPreOrderAndLinksOnlyOverlappingSiblings)
{
    ATree t;
    EXPECT_EQ(t.root->GetIndex(), 0);
    EXPECT_EQ(t.left->GetIndex(), 1);
    EXPECT_EQ(t.inner->GetIndex(), 2);
    EXPECT_EQ(t.right->GetIndex(), 3);
    EXPECT_EQ(t.middle->GetIndex(), 4);
    using Links = std::vector<AMapAreaSection*>;
    // Left and right share only the face at x = 10, which does not count as overlap; middle shares
    // 5..10 with one and 10..15 with the other.
    EXPECT_EQ(Links(t.left->GetLinks().begin(), t.left->GetLinks().end()), Links{t.middle});
    EXPECT_EQ(Links(t.right->GetLinks().begin(), t.right->GetLinks().end()), Links{t.middle});
    EXPECT_EQ(Links(t.middle->GetLinks().begin(), t.middle->GetLinks().end()), (Links{t.left, t.right}));
    EXPECT_TRUE(t.root->GetLinks().empty());
    EXPECT_TRUE(t.inner->IsActive());
    EXPECT_EQ(t.inner->GetArea(), &t.area);

    // The flag lets the search go below the direct children: inner (2) is a grandchild and needs
    // it, right (3) does not.
    EXPECT_EQ(t.root->FindByIndex(2, true), t.inner);
    EXPECT_EQ(t.root->FindByIndex(2, false), nullptr);
    EXPECT_EQ(t.root->FindByIndex(3, false), t.right);
    EXPECT_EQ(t.root->FindByIndex(99, true), nullptr);
    // The search climbs from inner until a section holds the box: 1..9 is too large for 0..4 but
    // fits left. The second box reaches 40, past the root's 30, and the root is still the answer,
    // so the result is not proof that the box fits.
    EXPECT_EQ(t.inner->FindEnclosing(Box(1, 1, 1, 9, 9, 9)), t.left);
    EXPECT_EQ(t.inner->FindEnclosing(Box(1, 1, 1, 40, 9, 9)), t.root);
}

TEST(MapAreaSection, InsertAndRelocate)
{
    struct Case
    {
        const char* what;
        D3DXVECTOR3 centre;
        float radius;
        int index; // expected section
    };
    // A unit goes to the deepest section that holds it whole, and to the first such child when
    // several do. At 7 with radius 1 it spans 6..8, which left and middle both hold, so left wins;
    // at 10 it spans 9..11, which only middle holds. What no child holds stays in the root, even
    // when it lies outside the root.
    const Case cases[] = {
        {"deep inside the inner child", {2, 2, 2}, 1, 2},
        {"first child that holds it", {7, 5, 5}, 1, 1},
        {"across the left/right boundary, inside middle", {10, 5, 5}, 1, 4},
        {"across every child", {12, 5, 5}, 6, 0},
        {"outside the root", {100, 5, 5}, 1, 0},
    };
    for (const Case& c : cases)
    {
        ATree t;
        AProbeUnit unit(c.centre, c.radius);
        t.root->InsertUnitBySphere(&unit, unit.m_Sphere);
        ASSERT_NE(unit.GetSection(), nullptr) << c.what;
        EXPECT_EQ(unit.GetSection()->GetIndex(), c.index) << c.what;
        EXPECT_EQ(unit.GetMapArea(), &t.area);

        // Moved from the inner child to the case's place.
        AProbeUnit moved(D3DXVECTOR3(2, 2, 2), 1);
        t.root->InsertUnitBySphere(&moved, moved.m_Sphere);
        moved.m_Sphere = ABoundingSphere(c.centre, c.radius);
        // Starts from inner, so the search has to climb before it can go down again, and must end
        // where an insert from the root does.
        moved.GetSection()->RelocateUnitBySphere(&moved, moved.m_Sphere);
        EXPECT_EQ(moved.GetSection()->GetIndex(), c.index) << c.what;

        AProbeUnit boxed;
        // The cube around the sphere has the same extent on each axis, so the same index is
        // expected.
        const ABoundingBox box(c.centre - D3DXVECTOR3(c.radius, c.radius, c.radius),
                               c.centre + D3DXVECTOR3(c.radius, c.radius, c.radius));
        t.root->InsertUnitByBox(&boxed, box);
        // Called on inner whichever section the unit is in by now: the section called is only
        // where the search starts.
        t.inner->RelocateUnitByBox(&boxed, box);
        EXPECT_EQ(boxed.GetSection()->GetIndex(), c.index) << c.what;
    }
}

TEST(MapAreaSection, AddingKeepsCountsAndTellsTheUnitWhatChanged)
{
    ATree t;
    t.left->SetPlayerVisible(0, true);
    t.left->SetPlayerVisible(2, true);
    t.right->SetPlayerVisible(2, true);
    AProbeUnit unit;
    unit.SetActive(true);

    t.left->AddUnit(&unit);
    // Players that see the section are reported in slot order, and the section's activity after
    // them.
    EXPECT_EQ(unit.m_Calls, (Calls{"scope 0 on", "scope 2 on", "active"}));
    EXPECT_EQ(t.left->GetUnitCount(), 1);
    EXPECT_EQ(t.left->GetActiveUnitCount(), 1);
    EXPECT_EQ(t.left->GetQueryableUnitCount(), 1);

    unit.m_Calls.clear();
    // Adding a unit to the section it is already in changes nothing and makes no calls.
    t.left->AddUnit(&unit);
    EXPECT_TRUE(unit.m_Calls.empty());

    // Adding also takes the unit out of its old section. Player 2 sees both sections and both are
    // active, so only the loss of player 0 is reported.
    t.right->AddUnit(&unit);
    EXPECT_EQ(unit.m_Calls, Calls{"scope 0 off"});
    EXPECT_EQ(t.left->GetUnitCount(), 0);
    EXPECT_EQ(t.left->GetQueryableUnitCount(), 0);
    EXPECT_EQ(t.right->GetUnitCount(), 1);

    {
        // Destroyed at the end of the block while still in the section; a dying unit takes itself
        // out, which brings the count back to 1.
        AProbeUnit leaving;
        t.right->AddUnit(&leaving);
        EXPECT_EQ(t.right->GetUnitCount(), 2);
    }
    EXPECT_EQ(t.right->GetUnitCount(), 1);
}

TEST(MapAreaSection, PlayerVisibilityDrivesActivityAndUpdates)
{
    ATree t;
    AProbeUnit unit;
    t.right->AddUnit(&unit);
    t.area.UpdateUnits(0.1f);
    EXPECT_EQ(unit.m_Updates, 1); // a fresh area with no player stays active

    unit.m_Calls.clear();
    // Visibility set on the root reaches the whole subtree, down to inner. The unit's section was
    // active already, so no activity call follows.
    t.root->SetPlayerVisible(3, true);
    EXPECT_EQ(unit.m_Calls, Calls{"scope 3 on"});
    EXPECT_EQ(t.inner->GetPlayerMask(), 1u << 3);

    unit.m_Calls.clear();
    // With the last player gone the sections turn inactive, and the area's update then passes over
    // their units: the update count stays at 1.
    t.root->SetPlayerVisible(3, false);
    EXPECT_EQ(unit.m_Calls, (Calls{"scope 3 off", "inactive"}));
    EXPECT_FALSE(t.right->IsActive());
    EXPECT_FALSE(t.root->IsActive());
    t.area.UpdateUnits(0.1f);
    EXPECT_EQ(unit.m_Updates, 1);

    // A section nobody saw before is left alone by a clear.
    unit.m_Calls.clear();
    t.right->SetPlayerVisible(5, false);
    EXPECT_TRUE(unit.m_Calls.empty());
}

// Walk callback; the context is the vector to fill, and returning true keeps the walk going.
bool Collect(AUnit* unit, void* context)
{
    static_cast<std::vector<AUnit*>*>(context)->push_back(unit);
    return true;
}

// Takes the current unit out of its section in the middle of the walk, which has to go on to the
// next unit all the same.
bool RemoveEach(AUnit* unit, void* context)
{
    unit->GetSection()->RemoveUnit(unit);
    ++*static_cast<int*>(context);
    return true;
}

// Returning false ends the walk at once, and the walk itself then returns false.
bool StopAtFirst(AUnit*, void* context)
{
    ++*static_cast<int*>(context);
    return false;
}

TEST(MapAreaSection, Walks)
{
    ATree t;
    AProbeUnit a(D3DXVECTOR3(2, 2, 2)), b(D3DXVECTOR3(7, 5, 5)), c(D3DXVECTOR3(17, 5, 5)),
        d(D3DXVECTOR3(10, 5, 5)), removed(D3DXVECTOR3(7, 6, 6));
    for (AProbeUnit* u : {&a, &b, &c, &d, &removed})
        t.root->InsertUnitBySphere(u, u->m_Sphere);
    // Marking does not take the unit out of its section; it stays in left, but walks skip it.
    removed.MarkRemoved();

    std::vector<AUnit*> seen;
    EXPECT_TRUE(t.root->ForEachUnit(&Collect, &seen, true, false));
    // A section's own units come before those of its children: b in left, then a in inner, then c
    // in right and d in middle.
    EXPECT_EQ(seen, (std::vector<AUnit*>{&b, &a, &c, &d}));

    seen.clear();
    // Without children and with links, so a in inner is left out.
    t.left->ForEachUnit(&Collect, &seen, false, true); // itself, then the linked middle
    EXPECT_EQ(seen, (std::vector<AUnit*>{&b, &d}));

    seen.clear();
    // Units a at 2 and b at 7 lie short of the box, while d at 10 sits on its edge and counts.
    t.root->ForEachUnitInBox(&Collect, &seen, Box(10, 0, 0, 30, 10, 10), true, false);
    EXPECT_EQ(seen, (std::vector<AUnit*>{&c, &d}));

    // A player has to come and go, since a section that no player has seen yet stays active. Walks
    // skip inactive sections, so c drops out below.
    t.right->SetPlayerVisible(1, true);
    t.right->SetPlayerVisible(1, false); // inactive now
    seen.clear();
    t.root->ForEachUnit(&Collect, &seen, true, false);
    EXPECT_EQ(seen, (std::vector<AUnit*>{&b, &a, &d}));

    int calls = 0;
    EXPECT_FALSE(t.root->ForEachUnit(&StopAtFirst, &calls, true, false));
    EXPECT_EQ(calls, 1);

    calls = 0;
    EXPECT_TRUE(t.root->ForEachUnit(&RemoveEach, &calls, true, false));
    // These are a, b and d; c is in the inactive section and the marked unit is not visited.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(t.left->GetUnitCount(), 1); // only the removed unit is left
}

TEST(MapAreaSection, RayCastFindsTheNearestOtherUnit)
{
    ATree t;
    AProbeUnit caster(D3DXVECTOR3(2, 2, 2), 1), near(D3DXVECTOR3(12, 2, 2), 1), far(D3DXVECTOR3(17, 2, 2), 1);
    // The far unit comes first in the lists.
    for (AProbeUnit* u : {&far, &caster, &near})
        t.root->InsertUnitBySphere(u, u->m_Sphere);
    const D3DXVECTOR3 origin(2, 2, 2), direction(1, 0, 0);
    float distance = 0;
    EXPECT_EQ(RayCastUnits(caster.GetSection(), origin, direction, 25, &distance, &caster), &near);
    // The near sphere starts at 12 - 1 = 11 and the ray at 2. The far one would give 14, so the
    // first unit in the list must not win. The cast starts in inner and still finds a unit in
    // right.
    EXPECT_FLOAT_EQ(distance, 9.0f);
    // With near ignored instead, the caster is hit itself, as the ray starts inside its sphere.
    EXPECT_EQ(RayCastUnits(caster.GetSection(), origin, direction, 25, &distance, &near), &caster);
    // Five units reach only x = 7, short of 11; on a miss the distance comes back as the full
    // length.
    EXPECT_EQ(RayCastUnits(caster.GetSection(), origin, direction, 5, &distance, &caster), nullptr);
    EXPECT_FLOAT_EQ(distance, 5.0f);
    EXPECT_EQ(RayCastUnits(nullptr, origin, direction, 25, &distance, &caster), nullptr);
}

TEST(MapAreaSection, SegmentBoxAndMinMax)
{
    ABoundingBox box;
    // The segment ends at start + direction * 2 = (-1, 2, 5). The direction is negative on x, so
    // the corners are sorted for each axis, and the box is flat on y.
    SetBoxFromSegment(&box, D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(-1, 0, 1), 2);
    EXPECT_EQ(box.Min, D3DXVECTOR3(-1, 2, 3));
    EXPECT_EQ(box.Max, D3DXVECTOR3(1, 2, 5));
    // Each corner is four floats; the fourth lands in the box's W member.
    const float min[4] = {1, 2, 3, 4}, max[4] = {5, 6, 7, 8};
    SetBoxMinMax(&box, min, max);
    EXPECT_EQ(box.Min, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(box.MaxW, 8.0f);
}

TEST(MapAreaSection, DestroyingASectionReleasesItsUnits)
{
    // Declared outside the block so that it outlives the section, which lets go of the unit and
    // marks it removed but does not delete it.
    AProbeUnit unit;
    {
        AMapAreaSection root(Box(0, 0, 0, 1, 1, 1));
        root.AddUnit(&unit);
    }
    EXPECT_EQ(unit.GetSection(), nullptr);
    EXPECT_TRUE(unit.IsMarkedRemoved());
}

} // namespace
