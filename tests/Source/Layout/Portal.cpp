/*
 * Checks the geometry that hangs one room on another through their portals, then the interning of
 * portal types and the list that stores portals. The alignment tests share one parent and child
 * pair and compare the resulting matrix with positions worked out by hand, first plain, then with
 * offsets, angles and a meld. PortalsCoincide is probed on both sides of its limits. The geometry
 * tests need no manager; the type tests get theirs from the fixture.
 */
#include "Layout/RMPortal.h"
#include "LayoutTestSupport.h"
#include "RoomTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using LayoutTest::ExpectVector;
using LayoutTest::ManagerTest;
using LayoutTest::Translation;

// The type is left unset, which SectionListOwnsCopies relies on when it expects a null type.
RMPortalSection MakePortal(const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                           const D3DXVECTOR3& up = D3DXVECTOR3(0.0f, 0.0f, 1.0f))
{
    RMPortalSection portal;
    portal.Set(position, direction, up, 10.0f, 10.0f);
    return portal;
}

RMTransform Placed(const D3DXMATRIX& m)
{
    RMTransform t;
    t.SetFromMatrix(m);
    return t;
}

// The child of the worked example: its portal at (0, -5, 0) facing -y, hung
// on a parent portal at (0, 5, 0) facing +y.
struct AlignExample
{
    RMPortalSection parent = MakePortal(D3DXVECTOR3(0, 5, 0), D3DXVECTOR3(0, 1, 0));
    RMPortalSection child = MakePortal(D3DXVECTOR3(0, -5, 0), D3DXVECTOR3(0, -1, 0));
    RMTransform parentTransform;
};

TEST(PortalAlign, ChildPortalMeetsParentPortal)
{
    AlignExample ex;
    D3DXMATRIX m;
    // The child portal must land on the parent's with the directions opposed. They already are, so
    // no turn is needed, and moving (0, -5, 0) onto (0, 5, 0) takes a shift of 10 along y.
    AlignPortals(&m, ex.parent, ex.parentTransform, ex.child, nullptr, nullptr, nullptr);
    ExpectVector(Translation(m), 0, 10, 0);
    ExpectVector(D3DXVECTOR3(m._11, m._22, m._33), 1, 1, 1);
    ExpectVector(D3DXVECTOR3(m._12, m._13, m._21), 0, 0, 0);

    struct Case
    {
        D3DXVECTOR3 offset;
        D3DXVECTOR3 translation;
    } cases[] = {
        {{0, 2, 0}, {0, 12, 0}},  // further along the parent portal's direction
        {{1, 0, 0}, {1, 10, 0}},  // across the opening: direction x up = +x
        {{0, 0, 3}, {0, 10, 3}},  // along the up
    };
    for (const Case& c : cases)
    {
        RMTransform t;
        AlignPortalTransform(&t, ex.parent, ex.parentTransform, ex.child, &c.offset, nullptr);
        EXPECT_FALSE(t.IsAnimated());
        const D3DXVECTOR3 got = Translation(t.GetStartMatrix());
        ExpectVector(got, c.translation.x, c.translation.y, c.translation.z);
    }
}

TEST(PortalAlign, FollowsATurnedParentAndTurnsByTheAngles)
{
    AlignExample ex;
    // Parent turned a quarter about z: its portal faces -x at (-5, 0, 0).
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
    D3DXMATRIX m;
    AlignPortals(&m, ex.parent, Placed(turn), ex.child, nullptr, nullptr, nullptr);
    D3DXVECTOR3 childPortal;
    D3DXVec3TransformCoord(&childPortal, &ex.child.GetPosition(), &m);
    ExpectVector(childPortal, -5, 0, 0);
    D3DXVECTOR3 childDirection;
    // TransformNormal leaves out the translation, since a direction has no position. The parent
    // portal now faces -x, so the child's must face +x.
    D3DXVec3TransformNormal(&childDirection, &ex.child.GetDirection(), &m);
    ExpectVector(childDirection, 1, 0, 0);

    // Roll (third angle) turns about the portal's up, here the vertical:
    // the child portal stays put, the child's far end swings.
    const D3DXVECTOR3 angles(0.0f, 0.0f, D3DX_PI / 2);
    AlignPortals(&m, ex.parent, ex.parentTransform, ex.child, nullptr, &angles, nullptr);
    D3DXVec3TransformCoord(&childPortal, &ex.child.GetPosition(), &m);
    ExpectVector(childPortal, 0, 5, 0);
    D3DXVECTOR3 centre;
    // Without the roll the child's origin is at (0, 10, 0), 5 beyond the joined portals. A quarter
    // turn about (0, 5, 0) swings that arm from +y to -x, giving (-5, 5, 0).
    D3DXVec3TransformCoord(&centre, &g_ZeroVector, &m);
    ExpectVector(centre, -5, 5, 0);

    // A turned offset moves along the turned axes.
    const D3DXVECTOR3 along(0.0f, 2.0f, 0.0f);
    AlignPortals(&m, ex.parent, ex.parentTransform, ex.child, nullptr, &angles, &along);
    // The roll turns (0, 2, 0) into (-2, 0, 0), so the portal moves from (0, 5, 0) to (-2, 5, 0)
    // and no longer touches the parent's.
    D3DXVec3TransformCoord(&childPortal, &ex.child.GetPosition(), &m);
    ExpectVector(childPortal, -2, 5, 0);
}

TEST(PortalAlign, MeldTransformKeepsTheNearEndAndCarriesTheFarEnd)
{
    AlignExample ex;
    RMMeldEnd a{D3DXVECTOR3(0, -5, 0), D3DXVECTOR3(0, 10, 0)};
    RMMeldEnd b{D3DXVECTOR3(0, 5, 0), D3DXVECTOR3(0, 10, 0)};
    const D3DXVECTOR3 offset(1.0f, 0.0f, 0.0f);
    RMTransform t;
    // The offset goes into the end matrix only. The start matrix stays the plain alignment, so the
    // near end remains joined to the parent while the far end moves.
    MeldPortalTransform(&t, ex.parent, ex.parentTransform, ex.child, &offset, nullptr, a, b);
    ASSERT_TRUE(t.IsAnimated());
    ExpectVector(Translation(t.GetStartMatrix()), 0, 10, 0);
    // End: the offset (1, 0, 0) plus the two half-length shifts, which
    // cancel for a straight piece.
    ExpectVector(Translation(t.GetEndMatrix()), 1, 10, 0);
    // The planes hold the meld ends as given, in the child's own space: the point is not shifted
    // by the placement, and the normal keeps its length of 10.
    ExpectVector(t.GetStartPlane().point, 0, -5, 0);
    ExpectVector(t.GetEndPlane().normal, 0, 10, 0);
}

TEST(PortalCoincide, Thresholds)
{
    const RMPortalSection own = MakePortal(g_ZeroVector, D3DXVECTOR3(0, 1, 0));
    const RMPortalSection facing = MakePortal(g_ZeroVector, D3DXVECTOR3(0, -1, 0));
    // The cases place the distance limit between 0.05 and 0.2 and the limit for both angles
    // between 0.5 and 2 degrees.
    struct Case
    {
        const char* name;
        float apart;       // along x
        float turnDegrees; // of the second portal about z
        float upDegrees;   // of the second portal about y
        bool coincide;
    } cases[] = {
        {"same place", 0.0f, 0.0f, 0.0f, true},
        {"0.05 apart", 0.05f, 0.0f, 0.0f, true},
        {"0.05 apart turned 0.5 degrees", 0.05f, 0.5f, 0.0f, true},
        {"0.2 apart", 0.2f, 0.0f, 0.0f, false},
        {"turned 2 degrees", 0.0f, 2.0f, 0.0f, false},
        {"up rolled 0.5 degrees", 0.0f, 0.0f, 0.5f, true},
        {"up rolled 2 degrees", 0.0f, 0.0f, 2.0f, false},
    };
    for (const Case& c : cases)
    {
        D3DXMATRIX turn, roll, m;
        D3DXMatrixRotationZ(&turn, D3DXToRadian(c.turnDegrees));
        D3DXMatrixRotationY(&roll, D3DXToRadian(c.upDegrees));
        // The facing direction lies along y, so the roll about y tilts only the up vector, and the
        // turn about z swings the direction. The portal sits at the origin, so neither moves it,
        // and writing _41 afterwards sets the distance exactly.
        D3DXMatrixMultiply(&m, &roll, &turn);
        m._41 = c.apart;
        EXPECT_EQ(PortalsCoincide(own, RMTransform(), facing, Placed(m)), c.coincide) << c.name;
        // The answer must not depend on which portal comes first.
        EXPECT_EQ(PortalsCoincide(facing, Placed(m), own, RMTransform()), c.coincide) << c.name;
    }
    // Facing the same way is no join.
    EXPECT_FALSE(PortalsCoincide(own, RMTransform(), own, RMTransform()));
}

class PortalTypes : public ManagerTest
{
};

TEST_F(PortalTypes, InternedByExactNameCutTo29Characters)
{
    ASSERT_NE(g_pRMPortalTypeManager, nullptr);
    RMPortalType door = g_pRMPortalTypeManager->FindOrAddType("door");
    // Equal names give the same pointer, so types can be compared without comparing text.
    EXPECT_EQ(g_pRMPortalTypeManager->FindOrAddType("door"), door);
    EXPECT_NE(g_pRMPortalTypeManager->FindOrAddType("Door"), door);
    EXPECT_STREQ(door, "door");
    RMPortalType longName = g_pRMPortalTypeManager->FindOrAddType("abcdefghijklmnopqrstuvwxyz123-first");
    // The 26 letters and "123" make exactly 29 characters, so both suffixes are cut off and the
    // two names become one type.
    EXPECT_EQ(g_pRMPortalTypeManager->FindOrAddType("abcdefghijklmnopqrstuvwxyz123-second"), longName);
    EXPECT_EQ(g_pRMPortalTypeManager->GetTypeCount(), 3);
}

TEST_F(PortalTypes, SectionListOwnsCopies)
{
    RMPortalSectionList list(&m_ManagerAllocator);
    RMPortalSection portal = MakePortal(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 0, 0));
    portal.SetType(g_pRMPortalTypeManager->FindOrAddType("window"));
    list.Add(portal);
    // This temporary is gone after the statement, so the reads below work only if the list holds
    // its own copy.
    list.Add(MakePortal(g_ZeroVector, D3DXVECTOR3(0, 1, 0)));
    ASSERT_EQ(list.GetCount(), 2);
    ExpectVector(list.GetSection(0).GetPosition(), 1, 2, 3);
    EXPECT_STREQ(list.GetSection(0).GetType(), "window");
    EXPECT_EQ(list.GetSection(1).GetType(), nullptr);
    EXPECT_FLOAT_EQ(list.GetSection(1).GetHalfHeight(), 10.0f);
}

} // namespace
