/*
 * Checks the vector, quaternion, matrix, box, sphere and rectangle helpers against results worked
 * out by hand. Many cases sit exactly on a limit, such as a shared face or a tangent sphere,
 * because they fix whether touching counts, and that answer differs between functions. Tables of
 * cases cover the tests with several regions, and exact comparison is used where the values come
 * out exact in float. Some tests carry one object through several steps, so their order matters.
 */
#include "Gimbrel/Geometry.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{

// Tolerance for results that pass through sines, cosines or square roots, where rounding rules out
// exact comparison.
constexpr float kEps = 1e-5f;

ABoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return ABoundingBox(D3DXVECTOR3(x0, y0, z0), D3DXVECTOR3(x1, y1, z1));
}

} // namespace

TEST(Geometry, Constants)
{
    EXPECT_EQ(g_MaxVector.x, FLT_MAX);
    EXPECT_EQ(g_MinVector.z, -FLT_MAX);
    EXPECT_EQ(g_UnitZ, D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(g_NegUnitY, D3DXVECTOR3(0, -1, 0));
    EXPECT_TRUE(D3DXMatrixIsIdentity(&g_IdentityMatrix));
    EXPECT_TRUE(D3DXQuaternionIsIdentity(&g_IdentityQuaternion));
    // A quaternion holds the sine of half the angle: for 90 degrees that is sin 45 = sqrt(0.5).
    EXPECT_EQ(g_QuarterTurnZ.z, std::sqrt(0.5f));

    // g_QuarterTurnZ turns X to Y, the negative one X to -Y.
    D3DXVECTOR4 out;
    QuatRotateVector(&out, g_QuarterTurnZ, g_UnitX);
    EXPECT_NEAR(out.y, 1.0f, kEps);
    EXPECT_EQ(out.w, 1.0f);
    QuatRotateVector(&out, g_QuarterTurnNegZ, g_UnitX);
    EXPECT_NEAR(out.y, -1.0f, kEps);

    // Hermite weights at t = 0 and t = 1 pick the two end points.
    D3DXVECTOR4 powers, weights;
    // The powers are ordered t^3, t^2, t, 1, so t = 0.5 gives 0.125, 0.25, 0.5, 1. The rows of the
    // basis matrix must follow the same order, since the powers are multiplied in as a row vector.
    Vec4CubicPowers(&powers, 0.5f);
    EXPECT_EQ(powers, D3DXVECTOR4(0.125f, 0.25f, 0.5f, 1.0f));
    Vec4CubicPowers(&powers, 1.0f);
    D3DXVec4Transform(&weights, &powers, &g_HermiteBasis);
    EXPECT_EQ(weights, D3DXVECTOR4(0, 1, 0, 0));
    Vec4CubicPowers(&powers, 0.0f);
    D3DXVec4Transform(&weights, &powers, &g_HermiteBasis);
    EXPECT_EQ(weights, D3DXVECTOR4(1, 0, 0, 0));
}

TEST(Geometry, BoxBasics)
{
    // An empty box is inside out, with Min at the largest value and Max at the lowest. Taking the
    // minimum and maximum with a first point then puts both corners on that point.
    ABoundingBox empty;
    EXPECT_EQ(empty.Min, g_MaxVector);
    EXPECT_EQ(empty.Max, g_MinVector);
    empty.ExtendByPoint(D3DXVECTOR3(1, 2, 3), 0.0f);
    EXPECT_EQ(empty.Min, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(empty.Max, D3DXVECTOR3(1, 2, 3));

    ABoundingBox b;
    // Centre minus half extents gives Min: (1-1, 1-2, 1-3) = (0, -1, -2).
    b.SetCentreHalfExtents(D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(b.Min, D3DXVECTOR3(0, -1, -2));
    D3DXVECTOR3 c, h;
    b.GetCentre(&c);
    b.GetHalfExtents(&h);
    EXPECT_EQ(c, D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(h, D3DXVECTOR3(1, 2, 3));
    ABoundingSphere s;
    b.GetBoundingSphere(&s);
    // The sphere passes through the corners, so its radius is the length of the half extents:
    // sqrt(1 + 4 + 9).
    EXPECT_FLOAT_EQ(s.Radius, std::sqrt(14.0f));

    b.SetCentreRadius(D3DXVECTOR3(0, 0, 0), 2.0f);
    EXPECT_EQ(b.Max, D3DXVECTOR3(2, 2, 2));
    // The radius widens the point on every axis. X reaches 5 + 1 = 6, while Y and Z reach only 1
    // and stay at 2. The sphere below likewise moves Min.z to -5 - 1 = -6.
    b.ExtendByPoint(D3DXVECTOR3(5, 0, 0), 1.0f);
    EXPECT_EQ(b.Max, D3DXVECTOR3(6, 2, 2));
    b.ExtendBySphere(ABoundingSphere(D3DXVECTOR3(0, 0, -5), 1.0f));
    EXPECT_EQ(b.Min, D3DXVECTOR3(-2, -2, -6));

    // Merge: an empty box becomes the other; otherwise componentwise.
    AABox m;
    m.Merge(Box(0, 0, 0, 1, 1, 1));
    EXPECT_EQ(m.Min, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(m.Max, D3DXVECTOR3(1, 1, 1));
    m.Merge(Box(-1, 0.5f, 0.5f, 0.5f, 3, 0.5f));
    EXPECT_EQ(m.Min, D3DXVECTOR3(-1, 0, 0));
    EXPECT_EQ(m.Max, D3DXVECTOR3(1, 3, 1));
}

TEST(Geometry, GrowToContain)
{
    // Here grows is the expected return value and result the radius afterwards.
    struct Case
    {
        D3DXVECTOR3 centre;
        float radius;
        bool grows;
        float result;
    };
    const Case cases[] = {
        {{3, 4, 0}, 1, false, 10},   // already inside
        {{30, 40, 0}, 1, true, 51},  // far away: distance + radius
        {{0, 0, 0}, 20, true, 20},   // bigger, same centre
        {{0, 0, 0}, 10, true, 10},   // equal: difference not strictly greater
        {{5, 0, 0}, 5, true, 10},    // touching from inside
    };
    // Each case starts from a new sphere of radius 10, whose centre must stay put. The needed
    // radius is distance plus the other radius: 50 + 1 = 51 for the far sphere, 5 + 1 = 6 for the
    // first, which is too small to matter. When both are equal the function returns true although
    // the radius stays 10, so true does not prove a change.
    for (const Case& c : cases)
    {
        ABoundingSphere s(D3DXVECTOR3(0, 0, 0), 10.0f);
        EXPECT_EQ(s.GrowToContain(ABoundingSphere(c.centre, c.radius)), c.grows);
        EXPECT_FLOAT_EQ(s.Radius, c.result);
        EXPECT_EQ(s.Centre, D3DXVECTOR3(0, 0, 0));
    }
}

TEST(Geometry, ClassifySphereBox)
{
    const ABoundingBox box = Box(0, 0, 0, 10, 10, 10);
    struct Case
    {
        D3DXVECTOR3 centre;
        float radius;
        // -1 means inside, 0 crossing and 1 outside.
        int result;
    };
    // Touching is not symmetric: from inside it still counts as inside, from outside it counts as
    // crossing. The centre (15, 15, 5) lies 5 beyond two faces, so a radius of 5.5 passes each
    // face taken alone, yet the nearest point of the box is sqrt(50), about 7.07, away. Radii 7
    // and 7.1 lie on either side of that.
    const Case cases[] = {
        {{5, 5, 5}, 5, -1},   // touches the faces from inside
        {{5, 5, 5}, 6, 0},    // crosses
        {{20, 5, 5}, 5, 1},   // wholly outside
        {{20, 5, 5}, 10, 0},  // touches from outside
        {{15, 15, 5}, 7, 1},  // corner region: sqrt(50) > 7
        {{15, 15, 5}, 7.1f, 0},
        {{15, 15, 5}, 5.5f, 1}, // beyond both faces, short of the corner
        {{1, 5, 5}, 0.5f, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.centre.x << "," << c.centre.y << " r " << c.radius);
        EXPECT_EQ(ClassifySphereBox(ABoundingSphere(c.centre, c.radius), box), c.result);
    }
}

TEST(Geometry, BoxAndSphereTests)
{
    const ABoundingBox a = Box(0, 0, 0, 1, 1, 1);
    struct Case
    {
        ABoundingBox b;
        // In these flags, overlap counts touching faces, strict does not, and inside asks whether
        // a lies within b, not the reverse.
        bool overlap, strict, inside;
    };
    const Case cases[] = {
        {Box(1, 0, 0, 2, 1, 1), true, false, false},          // shared face
        {Box(0.5f, 0.5f, 0.5f, 2, 2, 2), true, true, false},  // proper overlap
        {Box(1.01f, 0, 0, 2, 1, 1), false, false, false},     // apart
        {Box(-1, -1, -1, 2, 2, 2), true, true, true},         // a inside b
        {Box(0, 0, 0, 1, 1, 1), true, true, true},            // equal: faces touch
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(BoxesOverlap(a, c.b), c.overlap);
        EXPECT_EQ(BoxesOverlapStrict(a, c.b), c.strict);
        EXPECT_EQ(BoxInsideBox(a, c.b), c.inside);
    }
    // Points on the surface belong to the box, so the corner itself is in.
    EXPECT_TRUE(PointInBox(D3DXVECTOR3(1, 1, 1), a));
    EXPECT_FALSE(PointInBox(D3DXVECTOR3(1, 1, 1.001f), a));

    // Spheres that just touch overlap: the distance 3 equals 1 + 2.
    EXPECT_TRUE(SpheresOverlap(ABoundingSphere(D3DXVECTOR3(0, 0, 0), 1), ABoundingSphere(D3DXVECTOR3(3, 0, 0), 2)));
    EXPECT_FALSE(SpheresOverlap(ABoundingSphere(D3DXVECTOR3(0, 0, 0), 1), ABoundingSphere(D3DXVECTOR3(3, 0, 0), 1.9f)));
}

TEST(Geometry, SphereOverlapsOrientedBox)
{
    AOrientedBox box;
    box.SetFromBoundingBox(Box(-1, -1, -1, 1, 1, 1));
    // Centre inside: true for any radius, zero included.
    EXPECT_TRUE(SphereOverlapsOrientedBox(ABoundingSphere(D3DXVECTOR3(0.5f, 0, 0), 0.0f), box));
    // Face region: distance 1.
    EXPECT_TRUE(SphereOverlapsOrientedBox(ABoundingSphere(D3DXVECTOR3(2, 0, 0), 1.0f), box));
    EXPECT_FALSE(SphereOverlapsOrientedBox(ABoundingSphere(D3DXVECTOR3(2, 0, 0), 0.99f), box));
    // Corner region: distance sqrt(3).
    EXPECT_TRUE(SphereOverlapsOrientedBox(ABoundingSphere(D3DXVECTOR3(2, 2, 2), 1.7321f), box));
    EXPECT_FALSE(SphereOverlapsOrientedBox(ABoundingSphere(D3DXVECTOR3(2, 2, 2), 1.73f), box));

    // A box turned 45 degrees about Z: its corner reaches sqrt(2) along X.
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, D3DXToRadian(45.0f));
    AOrientedBox turned;
    turned.SetTransformed(box, turn);
    // The corner is at 1.4142, so the gap to the centre at 1.5 is about 0.0858, between the two
    // radii.
    EXPECT_TRUE(SphereOverlapsOrientedBox(ABoundingSphere(D3DXVECTOR3(1.5f, 0, 0), 0.09f), turned));
    EXPECT_FALSE(SphereOverlapsOrientedBox(ABoundingSphere(D3DXVECTOR3(1.5f, 0, 0), 0.08f), turned));
}

TEST(Geometry, SegmentAndXYDistance)
{
    // The ray along X passes this sphere at distance 1, exactly its radius, and that counts as a
    // touch. With length 3 the nearest point is (3, 0, 0), sqrt(5) away, so the test fails.
    const ABoundingSphere s(D3DXVECTOR3(5, 1, 0), 1.0f);
    float t = -1.0f;
    EXPECT_TRUE(SegmentTouchesSphere(s, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 10.0f, &t));
    EXPECT_FLOAT_EQ(t, 5.0f);
    t = -1.0f;
    EXPECT_FALSE(SegmentTouchesSphere(s, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 3.0f, &t));
    EXPECT_EQ(t, -1.0f); // untouched on failure
    // Clamped to the end point (4, 0, 0), sqrt(2) from the centre.
    const ABoundingSphere wide(D3DXVECTOR3(5, 1, 0), 1.5f);
    // The value in t belongs to the nearest point, not to the entry point. The segment enters this
    // sphere at about 3.88, but 4 is returned.
    EXPECT_TRUE(SegmentTouchesSphere(wide, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 4.0f, &t));
    EXPECT_FLOAT_EQ(t, 4.0f);
    // Behind the origin: clamped to t = 0.
    EXPECT_TRUE(SegmentTouchesSphere(ABoundingSphere(D3DXVECTOR3(-1, 0, 0), 1.0f), D3DXVECTOR3(0, 0, 0),
                                     D3DXVECTOR3(1, 0, 0), 4.0f, &t));
    EXPECT_EQ(t, 0.0f);
}

TEST(Geometry, PointSegmentDistanceSquaredXY)
{
    struct Case
    {
        D3DXVECTOR3 p;
        float t, dsq;
    };
    // The ends differ in Z on purpose, to show that only X and Y count. In this function t is a
    // fraction of the segment, not a length: for the point (4, 3) it is 4 / 10 = 0.4, and the
    // squared distance is 3 * 3 = 9.
    const D3DXVECTOR3 a(0, 0, 5), b(10, 0, -5);
    const Case cases[] = {
        {{13, 4, 100}, 1.0f, 25.0f},  // beyond b, Z ignored
        {{-3, -4, 0}, 0.0f, 25.0f},   // before a
        {{4, 3, -7}, 0.4f, 9.0f},     // beside the segment
    };
    for (const Case& c : cases)
    {
        float t = -1;
        EXPECT_FLOAT_EQ(PointSegmentDistanceSquaredXY(c.p, a, b, &t), c.dsq);
        EXPECT_FLOAT_EQ(t, c.t);
    }
    // A segment without XY length: its start point, no NaN.
    float t = -1;
    // Both ends share the same X and Y, so dividing by the squared XY length would divide by zero.
    EXPECT_FLOAT_EQ(PointSegmentDistanceSquaredXY(D3DXVECTOR3(3, 4, 0), a, D3DXVECTOR3(0, 0, 9), &t), 25.0f);
    EXPECT_EQ(t, 0.0f);
}

TEST(Geometry, OrientedBoxOperations)
{
    AOrientedBox box;
    box.Centre = D3DXVECTOR3(10, 0, 0);
    box.Axes[0].Extent = 1;
    box.Axes[1].Extent = 2;
    box.Axes[2].Extent = 3;
    D3DXVECTOR3 c;
    box.GetCorner(0, &c);
    EXPECT_EQ(c, D3DXVECTOR3(9, -2, -3));
    box.GetCorner(7, &c);
    EXPECT_EQ(c, D3DXVECTOR3(11, 2, 3));
    // Each bit of the index picks the positive side of one axis. Index 5 sets X and Z, giving (10
    // + 1, -2, 3).
    box.GetCorner(5, &c); // bits 0 and 2
    EXPECT_EQ(c, D3DXVECTOR3(11, -2, 3));

    // The bounds start inside out, like an empty box, so the corners alone decide the result.
    D3DXVECTOR3 mn = g_MaxVector, mx = g_MinVector;
    box.ExtendBounds(&mn, &mx);
    EXPECT_EQ(mn, D3DXVECTOR3(9, -2, -3));
    EXPECT_EQ(mx, D3DXVECTOR3(11, 2, 3));

    // The amounts are added to the half extents, and a negative one shrinks: 1 + 1 = 2 on X, 3 - 1
    // = 2 on Z. The box keeps these sizes for the transform further down.
    box.Inflate(1, 0, -1);
    EXPECT_EQ(box.GetExtent(0), 2.0f);
    EXPECT_EQ(box.GetExtent(2), 2.0f);

    // ExtendToPoint: centre 0, half extent 1 on X, point (3,0,0).
    AOrientedBox e;
    e.Axes[0].Extent = e.Axes[1].Extent = e.Axes[2].Extent = 1.0f;
    // Only the near face moves. X ran from -1 to 1 and now runs to 3, so the centre becomes 1 and
    // the half extent 2.
    e.ExtendToPoint(D3DXVECTOR3(3, 0, 0));
    EXPECT_EQ(e.Centre, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(e.GetExtent(0), 2.0f);
    EXPECT_EQ(e.GetExtent(1), 1.0f);
    // Negative side and two axes at once; a point inside changes nothing.
    e.ExtendToPoint(D3DXVECTOR3(-3, -3, 0.5f));
    EXPECT_EQ(e.Centre, D3DXVECTOR3(0, -1, 0));
    EXPECT_EQ(e.GetExtent(0), 3.0f);
    EXPECT_EQ(e.GetExtent(1), 2.0f);
    e.ExtendToPoint(D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(e.Centre, D3DXVECTOR3(0, -1, 0));

    AOrientedBox unit, grown;
    unit.Axes[0].Extent = unit.Axes[1].Extent = unit.Axes[2].Extent = 1.0f;
    AOrientedBox other = unit;
    other.Centre = D3DXVECTOR3(4, 0, 0);
    grown = unit;
    // The other box covers 3 to 5 on X, so the union is -1 to 5: centre 2, half extent 3.
    grown.ExtendToBox(other);
    EXPECT_EQ(grown.Centre, D3DXVECTOR3(2, 0, 0));
    EXPECT_EQ(grown.GetExtent(0), 3.0f);
    EXPECT_EQ(grown.GetExtent(1), 1.0f);

    // SetTransformed: axes turn, extents stay, centre moves; scaling scales axes.
    D3DXMATRIX m, s, t;
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixTranslation(&t, 0, 0, 5);
    // Vectors are rows here, so the left matrix applies first. The centre is scaled from 10 to 20
    // and then moved by 5 in Z; the move itself is not scaled.
    D3DXMatrixMultiply(&m, &s, &t);
    AOrientedBox moved;
    moved.SetTransformed(box, m);
    EXPECT_EQ(moved.Centre, D3DXVECTOR3(20, 0, 5));
    // After scaling, the axes no longer have length 1. The true half size is axis length times
    // extent, here 2 * 2 = 4, so code that reads only the extent would get it wrong.
    EXPECT_EQ(moved.GetAxis(1), D3DXVECTOR3(0, 2, 0));
    EXPECT_EQ(moved.GetExtent(1), 2.0f);
    // Source and destination are the same object, so its fields must not be overwritten while they
    // are still needed.
    moved.SetTransformed(moved, t); // in place
    EXPECT_EQ(moved.Centre, D3DXVECTOR3(20, 0, 10));
}

TEST(Geometry, OrientedBoxOverlapWrappers)
{
    AOrientedBox a, b;
    a.SetFromBoundingBox(Box(-1, -1, -1, 1, 1, 1));
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, D3DXToRadian(45.0f));
    b.SetTransformed(a, turn);
    // The turned box reaches sqrt(2) along X.
    b.Centre = D3DXVECTOR3(2.4f, 0, 0);
    EXPECT_TRUE(OrientedBoxesOverlap(a, b));
    b.Centre = D3DXVECTOR3(2.42f, 0, 0);
    EXPECT_FALSE(OrientedBoxesOverlap(a, b));
    EXPECT_TRUE(BoxOverlapsOrientedBox(Box(-1, -1, -1, 1, 1, 1.0f), a));
    EXPECT_FALSE(BoxOverlapsOrientedBox(Box(1.1f, -1, -1, 2, 1, 1), a));
}

TEST(Geometry, VectorAndQuaternionHelpers)
{
    D3DXVECTOR2 v(1, 0);
    Vec2Rotate(&v, D3DXToRadian(90.0f));
    EXPECT_NEAR(v.x, 0.0f, kEps);
    EXPECT_NEAR(v.y, 1.0f, kEps);

    D3DXVECTOR3 out;
    Vec3Perpendicular(&out, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(out, D3DXVECTOR3(0, 0, 1));
    Vec3Perpendicular(&out, D3DXVECTOR3(0, 0, 3));
    // The input lies along Z and has length 3, yet the result has length 1.
    EXPECT_EQ(out, D3DXVECTOR3(0, 1, 0)); // (0,0,3) x X = (0,3,0)

    // b x (a x b): the part of a across b, times |b|^2.
    Vec3TripleCross(&out, D3DXVECTOR3(1, 1, 0), D3DXVECTOR3(0, 2, 0));
    EXPECT_EQ(out, D3DXVECTOR3(4, 0, 0));

    // QuatRotate*: q's rotation, then the world-axis rotation.
    D3DXQUATERNION q = g_IdentityQuaternion;
    QuatRotateZ(&q, D3DXToRadian(90.0f)); // X -> Y
    QuatRotateX(&q, D3DXToRadian(90.0f)); // Y -> Z
    D3DXVECTOR4 r;
    QuatRotateVector(&r, q, g_UnitX);
    EXPECT_NEAR(r.z, 1.0f, kEps);
    QuatRotateY(&q, D3DXToRadian(90.0f)); // Z -> X
    QuatRotateVector(&r, q, g_UnitX);
    EXPECT_NEAR(r.x, 1.0f, kEps);
    D3DXQUATERNION qa;
    // The axis has length 2 but the result equals the plain quarter turn, so the length of the
    // axis has no effect. Turning back by 90 degrees then leaves no rotation, with w = 1.
    QuatSetAxisAngle(&qa, D3DXVECTOR3(0, 0, 2), D3DXToRadian(90.0f));
    EXPECT_NEAR(qa.z, g_QuarterTurnZ.z, kEps);
    QuatRotateAxis(&qa, D3DXVECTOR3(0, 0, 1), D3DXToRadian(-90.0f));
    EXPECT_NEAR(qa.w, 1.0f, kEps);

    // QuatFromMatrix ignores the translation row.
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, D3DXToRadian(90.0f));
    // This translation stays in the matrix for the checks below as well: transforming a normal
    // must ignore it, while the inverse must undo it.
    m._41 = 100;
    m._42 = -50;
    D3DXQUATERNION fromM;
    QuatFromMatrix(&fromM, m);
    EXPECT_NEAR(fromM.z, g_QuarterTurnZ.z, kEps);
    EXPECT_NEAR(fromM.w, g_QuarterTurnZ.w, kEps);

    MatrixTransformNormal(&out, D3DXVECTOR3(1, 0, 0), m);
    EXPECT_NEAR(out.x, 0.0f, kEps);
    EXPECT_NEAR(out.y, 1.0f, kEps);

    D3DXMATRIX inv = m;
    // This matrix has only a rotation and a translation, with no scaling, which is what a rigid
    // inverse relies on. The product is compared with a looser tolerance because the offsets 100
    // and -50 enlarge rounding errors.
    MatrixInvertRigid(&inv);
    D3DXMATRIX product = m * inv;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-4f);
}

TEST(Geometry, Rect)
{
    Gimbrel::TRect r;
    // The last two arguments are width and height, so right is 10 + 30 = 40 and bottom 20 + 40 =
    // 60. SetEdges below stores its arguments as they are, in the order left, top, right, bottom.
    r.SetPositionSize(10, 20, 30, 40);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 60);
    r.SetEdges(-1, -2, 3, 4);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.bottom, 4);
}
