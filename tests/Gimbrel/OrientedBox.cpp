/*
 * Exercises the box, frustum and sphere overlap tests and the point-to-frustum distance, first on
 * hand-worked cases and then on random input against slower references. For overlap, both shapes
 * become a Solid, and SolidsMeet decides by clipping the edges of each against the planes of the
 * other. CheckAgainstReference asks that question for a slightly shrunk and a slightly grown box
 * and demands an answer only where rounding cannot matter. The distance is compared with a dense
 * grid of points on the frustum's surface. The generators have fixed seeds, so the case number in
 * a failure message leads back to the same input.
 */
#include "Gimbrel/OrientedBox.h"
#include "Support/RandomGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

// ---------------------------------------------------------------------------
// Brute-force reference: two convex solids meet exactly when an edge of one
// meets the other solid. Solids are half-spaces n.x <= d plus edge lists;
// arithmetic in double.

struct DVec
{
    double x, y, z;
};

DVec D(const GeomVector3& v) { return {v.x, v.y, v.z}; }
double Dot(const DVec& a, const DVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
DVec Sub(const DVec& a, const DVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

struct HalfSpace
{
    DVec n;
    double d;
};

struct Solid
{
    std::vector<HalfSpace> planes;
    std::vector<std::pair<DVec, DVec>> edges;
};

// Clips the range 0..1 of t in p0 + t * dir against one half-space after another; what is left
// lies inside all of them. For a segment from x = -3 to x = 0 and the slab -1 <= x <= 1, the plane
// x <= 1 gives t = 4/3 and leaves the end at 1, the plane -x <= 1 gives t = 2/3 and raises the
// start, so 2/3..1 remains and they meet.
bool SegmentMeetsSolid(const DVec& p0, const DVec& p1, const Solid& s)
{
    double t0 = 0.0, t1 = 1.0;
    const DVec dir = Sub(p1, p0);
    for (const HalfSpace& h : s.planes)
    {
        const double a = Dot(h.n, p0) - h.d;
        const double b = Dot(h.n, dir);
        // A segment parallel to the plane is wholly on one side of it, so the sign of a decides,
        // and the division below never sees a zero b.
        if (b == 0.0)
        {
            if (a > 0.0)
                return false;
            continue;
        }
        const double t = -a / b;
        // With b > 0 the segment runs out of the half-space, so the crossing caps the end of the
        // range; with b < 0 it runs in and the crossing raises the start.
        if (b > 0.0)
            t1 = std::min(t1, t);
        else
            t0 = std::max(t0, t);
        // The comparison is strict, so a range shrunk to one point, a mere touch, still counts as
        // meeting.
        if (t0 > t1)
            return false;
    }
    return true;
}

// Both directions are needed: when b lies inside a, or pokes through the middle of one of its
// faces, no edge of a reaches b, but edges of b meet a.
bool SolidsMeet(const Solid& a, const Solid& b)
{
    for (const auto& e : a.edges)
        if (SegmentMeetsSolid(e.first, e.second, b))
            return true;
    for (const auto& e : b.edges)
        if (SegmentMeetsSolid(e.first, e.second, a))
            return true;
    return false;
}

// Bit k of i picks the side along axis k, so i = 5 (binary 101) is plus on axis 0, minus on axis 1
// and plus on axis 2. A negative grow shrinks the box and has to stay smaller than the extents, or
// opposite corners would swap places.
GeomVector3 Corner(const GeomBox& b, int i, float grow)
{
    GeomVector3 c = b.Centre;
    for (int k = 0; k < 3; ++k)
        c += b.Axis[k] * (((i >> k) & 1) ? b.Extent[k] + grow : -(b.Extent[k] + grow));
    return c;
}

// Each axis gives two planes, a.p <= c + e and -a.p <= -c + e, which together say that p is within
// e of the centre along a. Planes and corners agree only for axes of unit length.
Solid BoxSolid(const GeomBox& b, float grow)
{
    Solid s;
    for (int k = 0; k < 3; ++k)
    {
        const DVec a = D(b.Axis[k]);
        const double c = Dot(a, D(b.Centre));
        const double e = b.Extent[k] + grow;
        s.planes.push_back({a, c + e});
        s.planes.push_back({{-a.x, -a.y, -a.z}, -c + e});
    }
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            if (!((i >> k) & 1))
                s.edges.push_back({D(Corner(b, i, grow)), D(Corner(b, i | (1 << k), grow))});
    return s;
}

// The side planes pass through the frustum's origin and are written without a division: n * x - l
// * z <= 0 stands for x <= z * l / n. With near 1 and bound 1 that allows x up to 2 at depth 2.
// Their normals are not of unit length, which does not disturb the clipping but matters to
// InsideSolid.
Solid FrustumSolid(const GeomFrustum& f)
{
    Solid s;
    const DVec o = D(f.Origin), L = D(f.Left), U = D(f.Up), Dir = D(f.Direction);
    const double n = f.Near, l = f.LeftBound, u = f.UpBound;
    auto plane = [&](double lx, double uy, double dz, double rhs) {
        DVec nrm = {lx * L.x + uy * U.x + dz * Dir.x, lx * L.y + uy * U.y + dz * Dir.y,
                    lx * L.z + uy * U.z + dz * Dir.z};
        // The plane is given relative to the frustum's origin; adding nrm.o moves it into world
        // space.
        s.planes.push_back({nrm, rhs + Dot(nrm, o)});
    };
    plane(0, 0, -1, -n);
    plane(0, 0, 1, f.Far);
    plane(n, 0, -l, 0);
    plane(-n, 0, -l, 0);
    plane(0, n, -u, 0);
    plane(0, -n, -u, 0);
    GeomVector3 c[8];
    f.ComputeCorners(c);
    // Corners 0 to 3 go round the near face and 4 to 7 round the far face in the same order, so i
    // and i + 4 are the two ends of a side edge.
    for (int i = 0; i < 4; ++i)
    {
        s.edges.push_back({D(c[i]), D(c[(i + 1) % 4])});
        s.edges.push_back({D(c[4 + i]), D(c[4 + (i + 1) % 4])});
        s.edges.push_back({D(c[i]), D(c[i + 4])});
    }
    return s;
}

bool InsideSolid(const DVec& p, const Solid& s, double eps)
{
    // Scaling eps by the length of the normal keeps it a true distance for planes whose normals
    // are not of unit length.
    for (const HalfSpace& h : s.planes)
        if (Dot(h.n, p) - h.d > eps * std::sqrt(Dot(h.n, h.n)))
            return false;
    return true;
}

// Compares a test's answer with the reference for box b grown and shrunk by
// a small margin, where floating-point noise cannot change the answer.
// Counts the cases the reference decides and those the test calls hits.
struct ReferenceTally
{
    // The tests put a lower bound on this count, since a reference that left most cases open would
    // let wrong answers through.
    int decided = 0;
    int hits = 0;
};

// The shrunk box lies inside b and b inside the grown one. So if the shrunk box meets the other
// solid the test must say yes, and if the grown one misses it the test must say no. In between,
// such as a gap of 0.0005 that the margin of 0.001 closes, either answer is accepted.
void CheckAgainstReference(bool exact, const Solid& other, const GeomBox& b, ReferenceTally& tally, int index)
{
    const bool meetsShrunk = SolidsMeet(other, BoxSolid(b, -1e-3f));
    const bool meetsGrown = SolidsMeet(other, BoxSolid(b, 1e-3f));
    if (meetsShrunk)
    {
        EXPECT_TRUE(exact) << "case " << index;
    }
    if (!meetsGrown)
    {
        EXPECT_FALSE(exact) << "case " << index;
    }
    tally.decided += meetsShrunk == meetsGrown;
    tally.hits += exact;
}

// ---------------------------------------------------------------------------
// Random inputs

using TestSupport::RandomBox;

GeomFrustum RandomFrustum(std::mt19937& rng)
{
    return TestSupport::RandomFrustum(rng, {1.0f, 2.0f, 1.0f, 4.0f, 1.0f});
}

// Extents are half lengths: centre 0 with extent 1 spans -1 to 1.
GeomBox WorldBox(float cx, float cy, float cz, float ex, float ey, float ez)
{
    GeomBox b;
    b.Centre = GeomVector3(cx, cy, cz);
    b.Axis[0] = GeomVector3::UnitX;
    b.Axis[1] = GeomVector3::UnitY;
    b.Axis[2] = GeomVector3::UnitZ;
    b.Extent[0] = ex;
    b.Extent[1] = ey;
    b.Extent[2] = ez;
    return b;
}

} // namespace

TEST(OrientedBox, BoxBoxTouchingAndSeparated)
{
    const GeomBox a = WorldBox(0, 0, 0, 1, 1, 1);
    // The first box ends at x = 1 and the second begins at 2 - 1 = 1, so they share a face, and
    // touching counts as overlap.
    EXPECT_TRUE(TestBoxBox(a, WorldBox(2.0f, 0, 0, 1, 1, 1)));
    EXPECT_FALSE(TestBoxBox(a, WorldBox(2.001f, 0, 0, 1, 1, 1)));
    EXPECT_FALSE(TestBoxBox(a, WorldBox(0, -2.001f, 0, 1, 1, 1)));
    EXPECT_TRUE(TestBoxBox(a, WorldBox(0.5f, 0.5f, 0.5f, 1, 1, 1))); // parallel, overlapping
    EXPECT_TRUE(TestBoxBox(a, WorldBox(0, 0, 0, 0.1f, 0.1f, 0.1f))); // contained

    // Edge against edge: a turned 45 degrees about Z has a vertical edge at
    // x = sqrt 2; b turned 45 degrees about Y and moved d along X has an edge
    // along Y at x = d - sqrt 2. They touch at d = 2 sqrt 2 (2.828). Only the
    // cross axis Z x Y separates them until d = sqrt 2 (1 + 1/2 + 1/sqrt 2 + 1/2)
    // (3.83), where the face axes begin to.
    GeomBox ta = WorldBox(0, 0, 0, 1, 1, 1), tb = WorldBox(0, 0, 0, 1, 1, 1);
    D3DXMATRIX rz, ry;
    D3DXMatrixRotationZ(&rz, D3DXToRadian(45.0f));
    D3DXMatrixRotationY(&ry, D3DXToRadian(45.0f));
    for (int k = 0; k < 3; ++k)
    {
        // D3DX multiplies row vectors from the left, so row k of a rotation matrix is the
        // direction to which axis k is turned.
        ta.Axis[k] = GeomVector3(rz.m[k][0], rz.m[k][1], rz.m[k][2]);
        tb.Axis[k] = GeomVector3(ry.m[k][0], ry.m[k][1], ry.m[k][2]);
    }
    for (float d : {2.7f, 2.82f})
    {
        tb.Centre = GeomVector3(d, 0, 0);
        EXPECT_TRUE(TestBoxBox(ta, tb)) << d;
    }
    // Up to 3.8 only the edge-cross axis can tell the boxes apart, so a test that tried face axes
    // alone would fail here; at 4.0 a face axis separates them as well.
    for (float d : {2.84f, 3.0f, 3.8f, 4.0f})
    {
        tb.Centre = GeomVector3(d, 0, 0);
        EXPECT_FALSE(TestBoxBox(ta, tb)) << d;
    }
}

TEST(OrientedBox, BoxBoxAgainstBruteForce)
{
    std::mt19937 rng(2024);
    ReferenceTally tally;
    for (int i = 0; i < 4000; ++i)
    {
        const bool zOnly = (i % 4) == 0; // a share of pairs with one common axis
        const GeomBox a = RandomBox(rng, 2.5f, zOnly), b = RandomBox(rng, 2.5f, zOnly);
        const bool exact = TestBoxBox(a, b);
        // Swapping the boxes must not change the answer, even for pairs the reference leaves open.
        EXPECT_EQ(exact, TestBoxBox(b, a));
        CheckAgainstReference(exact, BoxSolid(a, 0), b, tally, i);
    }
    EXPECT_GT(tally.decided, 3900);
    // Between a fifth and four fifths of the 4000 pairs must overlap, so neither a constant yes
    // nor a constant no could pass.
    EXPECT_GT(tally.hits, 800);
    EXPECT_LT(tally.hits, 3200);
}

TEST(OrientedBox, FrustumCorners)
{
    GeomFrustum f;
    GeomVector3 c[8];
    f.ComputeCorners(c);
    EXPECT_EQ(c[0].x, -1.0f);
    EXPECT_EQ(c[0].y, -1.0f);
    EXPECT_EQ(c[0].z, 1.0f);
    EXPECT_EQ(c[2].x, 1.0f);
    EXPECT_EQ(c[2].y, 1.0f);
    EXPECT_EQ(c[3].y, -1.0f);
    EXPECT_EQ(c[6].x, 2.0f);
    EXPECT_EQ(c[6].z, 2.0f);
    EXPECT_EQ(f.FarOverNear, 2.0f);
    f.Far = 10.0f;
    f.LeftBound = 0.5f;
    f.Update();
    // Update recomputes the derived values from the new bounds with near still 1: 10 / 1 = 10, -2
    // * 0.5 * 10 = -10 and -2 * 1 * 10 = -20.
    EXPECT_EQ(f.FarOverNear, 10.0f);
    EXPECT_EQ(f.NegTwoLeftFar, -10.0f);
    EXPECT_EQ(f.NegTwoUpFar, -20.0f);
}

TEST(OrientedBox, PointFrustumDistanceHandWorked)
{
    const GeomFrustum f; // near 1, far 2, bounds 1
    struct Case
    {
        GeomVector3 p;
        float dsq;
        GeomVector3 closest;
    };
    // With near 1 and bounds 1 the side faces are the planes |x| = z and |y| = z. The point (0, 2,
    // 1) drops onto y = z at (0, 1.5, 1.5), at 0.25 + 0.25 = 0.5. The point (-5, 0, 1.5) would
    // land at depth 3.25, past the far plane, so the far edge at (-2, 0, 2) is nearest, at 9 +
    // 0.25 = 9.25.
    const Case cases[] = {
        {{0, 0, 1.5f}, 0.0f, {0, 0, 1.5f}},
        {{0, 0, 3}, 1.0f, {0, 0, 2}},
        {{0, 0, 0}, 1.0f, {0, 0, 1}},
        {{-5, 0, 1.5f}, 9.25f, {-2, 0, 2}},           // beyond the side face, past the far edge
        {{-3, 0, 1}, 2.0f, {-2, 0, 2}},               // onto the left far edge
        {{0, 2, 1}, 0.5f, {0, 1.5f, 1.5f}},           // onto the top face
        {{3, -3, 3}, 3.0f, {2, -2, 2}},               // far corner
        {{0.5f, 0.5f, 0.9f}, 0.01f, {0.5f, 0.5f, 1}}, // onto the near face
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z);
        // The odd start value shows whether the closest point is written, including for a point
        // inside, which is its own closest point.
        GeomVector3 closest(99, 99, 99);
        EXPECT_NEAR(PointFrustumDistanceSquared(c.p, f, &closest), c.dsq, 1e-5f);
        EXPECT_NEAR(closest.x, c.closest.x, 1e-5f);
        EXPECT_NEAR(closest.y, c.closest.y, 1e-5f);
        EXPECT_NEAR(closest.z, c.closest.z, 1e-5f);
        EXPECT_NEAR(PointFrustumDistanceSquared(c.p, f, nullptr), c.dsq, 1e-5f);
    }

    // The far plane is at depth 2, exactly 1 from the centre, so radius 1 touches and counts while
    // 0.99 falls short. A sphere of radius 0 acts as a point.
    EXPECT_TRUE(TestSphereFrustum(GeomSphere(GeomVector3(0, 0, 3), 1.0f), f));
    EXPECT_FALSE(TestSphereFrustum(GeomSphere(GeomVector3(0, 0, 3), 0.99f), f));
    EXPECT_TRUE(TestSphereFrustum(GeomSphere(GeomVector3(0, 0, 1.5f), 0.0f), f));
}

TEST(OrientedBox, PointFrustumDistanceAgainstSampling)
{
    std::mt19937 rng(99);
    const int kGrid = 120;
    for (int fi = 0; fi < 6; ++fi)
    {
        const GeomFrustum f = RandomFrustum(rng);
        const Solid solid = FrustumSolid(f);
        GeomVector3 c[8];
        f.ComputeCorners(c);
        // Dense samples of the frustum's surface: its six quadrilateral faces.
        const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        std::vector<DVec> samples;
        double spacing = 0.0;
        for (const auto& q : faces)
        {
            const DVec p0 = D(c[q[0]]), p1 = D(c[q[1]]), p2 = D(c[q[2]]), p3 = D(c[q[3]]);
            for (int i = 0; i <= kGrid; ++i)
                for (int j = 0; j <= kGrid; ++j)
                {
                    const double s = double(i) / kGrid, t = double(j) / kGrid;
                    // a runs along p0-p1 and b along p3-p2 with the same s, and t blends between
                    // them, so the corners of each face must be listed going round it.
                    DVec a = {p0.x + (p1.x - p0.x) * s, p0.y + (p1.y - p0.y) * s, p0.z + (p1.z - p0.z) * s};
                    DVec b = {p3.x + (p2.x - p3.x) * s, p3.y + (p2.y - p3.y) * s, p3.z + (p2.z - p3.z) * s};
                    samples.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
                }
            const DVec e1 = Sub(p1, p0), e2 = Sub(p3, p0), e3 = Sub(p2, p3), e4 = Sub(p2, p1);
            // The longest grid step over all faces bounds how far a surface point can be from its
            // nearest sample: half a step in each of two directions.
            for (const DVec& e : {e1, e2, e3, e4})
                spacing = std::max(spacing, std::sqrt(Dot(e, e)) / kGrid);
        }

        std::uniform_real_distribution<float> u(-8.0f, 8.0f);
        for (int pi = 0; pi < 60; ++pi)
        {
            const GeomVector3 p = f.Origin + GeomVector3(u(rng), u(rng), u(rng));
            GeomVector3 closest;
            const float dsq = PointFrustumDistanceSquared(p, f, &closest);
            const DVec dp = D(p);
            // The samples cover the surface only, so inside the frustum their distance means
            // nothing and exactly zero is expected instead.
            const bool inside = InsideSolid(dp, solid, 0.0);
            if (inside)
            {
                EXPECT_EQ(dsq, 0.0f);
                continue;
            }
            double best = 1e30;
            for (const DVec& s : samples)
            {
                const DVec d = Sub(s, dp);
                best = std::min(best, Dot(d, d));
            }
            const double exact = std::sqrt(double(dsq)), sampled = std::sqrt(best);
            // Samples are points of the frustum, so none can be nearer than the true distance; the
            // next check bounds the error the other way by the grid spacing.
            EXPECT_LE(exact, sampled + 1e-4) << "frustum " << fi << " point " << pi;
            EXPECT_LE(sampled, exact + spacing) << "frustum " << fi << " point " << pi;
            // The closest point lies in the frustum at the reported distance.
            EXPECT_TRUE(InsideSolid(D(closest), solid, 1e-4));
            EXPECT_NEAR((closest - p).LengthSquared(), dsq, 1e-4f * (1.0f + dsq));
        }
    }
}

TEST(OrientedBox, BoxFrustumHandWorked)
{
    const GeomFrustum f;
    EXPECT_TRUE(TestBoxFrustum(WorldBox(0, 0, 1.5f, 0.1f, 0.1f, 0.1f), f));
    // Wholly behind the near plane.
    EXPECT_FALSE(TestBoxFrustum(WorldBox(0, 0, 0.5f, 0.4f, 0.4f, 0.4f), f));
    // Touching the near plane from behind counts.
    EXPECT_TRUE(TestBoxFrustum(WorldBox(0, 0, 0.5f, 0.5f, 0.5f, 0.5f), f));
    // Beside a side face, and just reaching it.
    EXPECT_FALSE(TestBoxFrustum(WorldBox(3.0f, 0, 1.5f, 0.5f, 0.5f, 0.5f), f));
    // The box covers x from 2 to 3 and depth 1 to 2, so it touches the side face x = z only at x =
    // 2, depth 2. Half a unit further out, as above, it misses.
    EXPECT_TRUE(TestBoxFrustum(WorldBox(2.5f, 0, 1.5f, 0.5f, 0.5f, 0.5f), f));
    // A huge box around everything.
    EXPECT_TRUE(TestBoxFrustum(WorldBox(0, 0, 0, 50, 50, 50), f));
}

TEST(OrientedBox, BoxFrustumAgainstBruteForce)
{
    std::mt19937 rng(5);
    ReferenceTally tally;
    const int kCases = 3000;
    for (int i = 0; i < kCases; ++i)
    {
        const GeomFrustum f = RandomFrustum(rng);
        GeomBox b = RandomBox(rng, 4.0f, false);
        // Moves the box to around a point 2 ahead of the frustum's origin, so that a fair share of
        // the cases overlap.
        b.Centre += f.Origin + f.Direction * 2.0f;
        CheckAgainstReference(TestBoxFrustum(b, f), FrustumSolid(f), b, tally, i);
    }
    EXPECT_GT(tally.decided, kCases * 95 / 100);
    EXPECT_GT(tally.hits, kCases / 5);
    EXPECT_LT(tally.hits, kCases * 4 / 5);
}

TEST(OrientedBox, SphereFrustumAgainstDistance)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-6.0f, 6.0f), r(0.0f, 3.0f);
    for (int i = 0; i < 500; ++i)
    {
        const GeomFrustum f = RandomFrustum(rng);
        const GeomSphere s(f.Origin + GeomVector3(u(rng), u(rng), u(rng)), r(rng));
        const float dsq = PointFrustumDistanceSquared(s.Centre, f, nullptr);
        // The test must match the distance function bit for bit, so exact equality is asked for
        // without a margin.
        EXPECT_EQ(TestSphereFrustum(s, f), dsq <= s.Radius * s.Radius);
    }
}
