/*
 * Checks box sets under rigid placements: overlap with another set or a single box, point
 * containment, and world and oriented bounds. Animated supplies a transform with two placements,
 * and the tests expect both to count. The allocator is declared ahead of the sets so that it
 * outlives them.
 */
#include "Gimbrel/Helpers.h"
#include "Layout/RMOOBoxSet.h"
#include "Layout/RMTransform.h"
#include "LayoutTestSupport.h"
#include "RoomTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{

using LayoutTest::CountingAllocator;

ABoundingBox Cube(float x, float y, float z)
{
    return ABoundingBox(D3DXVECTOR3(x - 0.5f, y - 0.5f, z - 0.5f), D3DXVECTOR3(x + 0.5f, y + 0.5f, z + 0.5f));
}

RMTransform Moved(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    RMTransform t;
    t.SetFromMatrix(m);
    return t;
}

// Start at the origin, end moved along x by 10 and turned a quarter about z.
RMTransform Animated()
{
    D3DXMATRIX start, end, turn;
    D3DXMatrixIdentity(&start);
    D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
    D3DXMatrixTranslation(&end, 10.0f, 0.0f, 0.0f);
    // Row vectors meet the left matrix first, so the turn comes before the shift: (2, 1, 1) goes
    // to (-1, 2, 1), then to (9, 2, 1). Swapped factors would swing the shift round to y.
    D3DXMatrixMultiply(&end, &turn, &end);
    RMTransformPlane a, b;
    a.normal = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    b.point = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    b.normal = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    RMTransform t;
    t.SetAnimated(start, end, a, b);
    return t;
}

TEST(OOBoxSet, TouchingCubesDoNotIntersectOverlappingOnesDo)
{
    CountingAllocator allocator;
    {
        RMOOBoxSet a(&allocator), b(&allocator);
        a.AddBox(Cube(0, 0, 0));
        b.AddBox(Cube(0, 0, 0));
        const RMTransform here;
        // At 0.85 the unit cubes share 0.15 and are still expected apart, so a shallow overlap is
        // tolerated; at 0.7 they share 0.3, which counts.
        struct Case
        {
            float x;
            bool overlap;
        } cases[] = {{1.0f, false}, {0.85f, false}, {0.7f, true}, {2.0f, false}};
        for (const Case& c : cases)
        {
            EXPECT_EQ(OOBoxSetsIntersect(a, here, b, Moved(c.x, 0, 0)), c.overlap) << c.x;
            EXPECT_EQ(OOBoxSetIntersectsBox(a, here, Cube(c.x, 0, 0)), c.overlap) << c.x;
        }
        // The second placement of an animated set counts too.
        EXPECT_TRUE(OOBoxSetsIntersect(a, Moved(10.0f, 0, 0), b, Animated()));
        // The start placement is 10 away, so only the end placement can meet the cube; there they
        // share 0.3 along y.
        EXPECT_TRUE(OOBoxSetsIntersect(b, Animated(), a, Moved(10.0f, 0.7f, 0)));
    }
    // The inner scope has destroyed both sets, so anything still live is memory they kept.
    EXPECT_EQ(allocator.GetLiveCount(), 0);
}

TEST(OOBoxSet, ContainsPointOnTheFaceButNotJustOutside)
{
    CountingAllocator allocator;
    RMOOBoxSet set(&allocator);
    EXPECT_FALSE(set.ContainsPoint(g_ZeroVector));
    set.AddBox(Cube(0, 0, 0));
    set.AddBox(Cube(5, 0, 0));
    EXPECT_TRUE(set.ContainsPoint(D3DXVECTOR3(0.5f, 0.0f, 0.0f)));
    EXPECT_FALSE(set.ContainsPoint(D3DXVECTOR3(0.51f, 0.0f, 0.0f)));
    EXPECT_TRUE(set.ContainsPoint(D3DXVECTOR3(5.2f, 0.3f, -0.5f)));
    EXPECT_EQ(set.GetCount(), 2);
}

TEST(OOBoxSet, EmptySetGivesInvertedBoundsAndIntersectsNothing)
{
    CountingAllocator allocator;
    RMOOBoxSet empty(&allocator), cube(&allocator);
    cube.AddBox(Cube(0, 0, 0));
    const RMTransform here;
    ABoundingBox bounds;
    empty.GetWorldBounds(&bounds, here);
    // Inverted limits suit a min/max merge: the first real box replaces them entirely.
    EXPECT_EQ(bounds.Min.x, FLT_MAX);
    EXPECT_EQ(bounds.Max.z, -FLT_MAX);
    EXPECT_FALSE(OOBoxSetsIntersect(empty, here, cube, here));
    EXPECT_FALSE(OOBoxSetsIntersect(cube, here, empty, here));
    EXPECT_FALSE(OOBoxSetIntersectsBox(empty, here, Cube(0, 0, 0)));
    AOrientedBox untouched;
    // The marker centre must survive: an empty set leaves it alone, so a caller cannot count on
    // getting one back.
    untouched.Centre = D3DXVECTOR3(7.0f, 7.0f, 7.0f);
    empty.GetOrientedBound(&untouched, here);
    LayoutTest::ExpectVector(untouched.Centre, 7, 7, 7);
}

TEST(OOBoxSet, AnimatedBoundsEncloseBothPlacements)
{
    CountingAllocator allocator;
    RMOOBoxSet set(&allocator);
    // 4 long along x, 2 deep along y: turned a quarter it is 2 along x.
    set.AddBox(ABoundingBox(D3DXVECTOR3(-2.0f, -1.0f, 0.0f), D3DXVECTOR3(2.0f, 1.0f, 1.0f)));
    ABoundingBox bounds;
    // The start covers x -2..2 and y -1..1, the end x 9..11 and y -2..2; the result is their
    // union.
    set.GetWorldBounds(&bounds, Animated());
    LayoutTest::ExpectVector(bounds.Min, -2, -2, 0);
    LayoutTest::ExpectVector(bounds.Max, 11, 2, 1);

    AOrientedBox bound;
    set.GetOrientedBound(&bound, Animated());
    const D3DXVECTOR3 inside[] = {{-2, -1, 0}, {2, 1, 1}, {9, -2, 0}, {11, 2, 1}};
    for (const D3DXVECTOR3& p : inside)
        EXPECT_TRUE(PointInOrientedBox(p, bound)) << p.x << " " << p.y;
    // Axes stay those of the first placement.
    LayoutTest::ExpectVector(bound.GetAxis(0), 1, 0, 0);

    // A plain transform places by the start matrix alone.
    set.GetWorldBounds(&bounds, Moved(0, 0, 3));
    LayoutTest::ExpectVector(bounds.Min, -2, -1, 3);
    LayoutTest::ExpectVector(bounds.Max, 2, 1, 4);
}

} // namespace
