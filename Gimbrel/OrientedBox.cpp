/*
 * Decides whether boxes, spheres and a perspective view volume overlap, and maintains the stored
 * box that feeds those tests. Both box tests search for a separating axis: they project the two
 * shapes onto one candidate direction after another and answer false at the first gap, so true
 * means that no tried direction showed one. The sphere test instead compares a squared distance to
 * the volume with the squared radius. AOrientedBox is filled, transformed and grown on its own
 * data and reaches the tests through ToGeomBox. The frustum code reads the cached FarOverNear, so
 * a stale value would give wrong far corners and intervals.
 */
#include "Gimbrel/OrientedBox.h"

#include "Gimbrel/Geometry.h"

#include <cmath>

// The class is incomplete inside its own body, so constants of its own type can only be declared
// there and are defined here. Being constexpr, they have their values before any dynamic
// initialiser runs.
constexpr GeomVector3 GeomVector3::Zero{0.0f, 0.0f, 0.0f};
constexpr GeomVector3 GeomVector3::UnitX{1.0f, 0.0f, 0.0f};
constexpr GeomVector3 GeomVector3::UnitY{0.0f, 1.0f, 0.0f};
constexpr GeomVector3 GeomVector3::UnitZ{0.0f, 0.0f, 1.0f};

namespace
{

// Above this |cos| two box axes count as parallel and the cross-product axes
// are not trusted.
constexpr float kParallelCutoff = 0.999999f;

} // namespace

// ---------------------------------------------------------------------------
// Box against box

bool TestBoxBox(const GeomBox& a, const GeomBox& b)
{
    // Everything is measured against the axes of a: c[i][j] is the cosine between axis i of a and
    // axis j of b, and ad[i] is the centre offset along axis i of a. The first loop fills both
    // completely, and the later loops reuse them.
    const GeomVector3 t = b.Centre - a.Centre;
    float c[3][3], absC[3][3], ad[3];
    bool parallel = false;

    for (int i = 0; i < 3; ++i)
    {
        const GeomVector3& ai = a.Axis[i];
        for (int j = 0; j < 3; ++j)
        {
            c[i][j] = ai.Dot(b.Axis[j]);
            absC[i][j] = std::fabs(c[i][j]);
            if (absC[i][j] > kParallelCutoff)
                parallel = true;
        }
        ad[i] = t.Dot(ai);
        // Half the length of b's projection on this axis. With extents 1, 2, 3 and cosines 0, 1, 0
        // it is 2. The comparison below is strict, so boxes that just touch are not separated.
        float rb = b.Extent[0] * absC[i][0] + b.Extent[1] * absC[i][1] + b.Extent[2] * absC[i][2];
        if (std::fabs(ad[i]) > a.Extent[i] + rb)
            return false;
    }

    for (int j = 0; j < 3; ++j)
    {
        float r = std::fabs(t.Dot(b.Axis[j]));
        float ra = a.Extent[0] * absC[0][j] + a.Extent[1] * absC[1][j] + a.Extent[2] * absC[2][j];
        if (r > ra + b.Extent[j])
            return false;
    }

    // With a shared axis direction the problem reduces to two rectangles and an interval, which
    // the six face normals already decide. The cross product of near-parallel axes is almost zero,
    // and rounding noise on it could report a gap that does not exist.
    if (parallel)
        return true;

    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // Offset along the cross product of axis i of a and axis j of b, expanded so that only
            // stored cosines are needed. For i = 0 and j = 0 it is |ad[2] * c[1][0] - ad[1] *
            // c[2][0]|. The cross product is not normalised, which is harmless because r, ra and
            // rb all carry the same factor.
            float r = std::fabs(ad[i2] * c[i1][j] - ad[i1] * c[i2][j]);
            float ra = a.Extent[i1] * absC[i2][j] + a.Extent[i2] * absC[i1][j];
            float rb = b.Extent[j1] * absC[i][j2] + b.Extent[j2] * absC[i][j1];
            if (r > ra + rb)
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Frustum

void GeomFrustum::Update()
{
    // Near must not be zero here. With Near 1, Far 2 and both bounds 1 the results are 2, -4 and
    // -4, matching the member defaults.
    FarOverNear = Far / Near;
    NegTwoLeftFar = -2.0f * LeftBound * Far;
    NegTwoUpFar = -2.0f * UpBound * Far;
}

// The side edges all pass through Origin, so a far corner is its near offset scaled by f / n.
// Corners i and i + 4 are therefore the two ends of one side edge.
void GeomFrustum::ComputeCorners(GeomVector3 corners[8]) const
{
    const GeomVector3 d = Direction * Near;
    const GeomVector3 l = Left * LeftBound;
    const GeomVector3 u = Up * UpBound;
    const GeomVector3 offsets[4] = {d - l - u, d - l + u, d + l + u, d + l - u};
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = Origin + offsets[i];
        corners[i + 4] = Origin + offsets[i] * FarOverNear;
    }
}

namespace
{

// Everything below works in the frustum's frame: L = X, U = Y, D = Z.
struct LocalBox
{
    GeomVector3 centre;
    GeomVector3 axis[3];
    float extent[3];
};

// Three dot products are enough because the frustum's axes are orthonormal, which also leaves
// lengths unchanged. A position must have Origin subtracted first; a direction is passed as it is.
inline GeomVector3 ToFrame(const GeomVector3& v, const GeomFrustum& f)
{
    return GeomVector3(v.Dot(f.Left), v.Dot(f.Up), v.Dot(f.Direction));
}

// Whether the axis m (frustum frame) separates the box from the frustum. The
// frustum's interval is spanned by its corners: a near-corner value p stands
// for the far corner p f / n, so a negative minimum and a positive maximum
// of the near rectangle are scaled by f / n.
inline bool Separates(const GeomVector3& m, const LocalBox& box, const GeomFrustum& f)
{
    const float centre = m.Dot(box.centre);
    const float radius = box.extent[0] * std::fabs(m.Dot(box.axis[0])) +
                         box.extent[1] * std::fabs(m.Dot(box.axis[1])) +
                         box.extent[2] * std::fabs(m.Dot(box.axis[2]));
    // Interval of the near rectangle along m. If it is [-1, 3] and f / n is 10, the whole frustum
    // spans [-10, 30]; if it is [2, 3], the minimum stays at the near value and the span is [2,
    // 30].
    const float mid = f.Near * m.z;
    const float spread = f.LeftBound * std::fabs(m.x) + f.UpBound * std::fabs(m.y);
    float fmin = mid - spread;
    float fmax = mid + spread;
    if (fmin < 0.0f)
        fmin *= f.FarOverNear;
    if (fmax > 0.0f)
        fmax *= f.FarOverNear;
    return centre + radius < fmin || centre - radius > fmax;
}

} // namespace

bool TestBoxFrustum(const GeomBox& box, const GeomFrustum& frustum)
{
    LocalBox b;
    b.centre = ToFrame(box.Centre - frustum.Origin, frustum);
    for (int i = 0; i < 3; ++i)
    {
        b.axis[i] = ToFrame(box.Axis[i], frustum);
        b.extent[i] = box.Extent[i];
    }

    const float n = frustum.Near, l = frustum.LeftBound, u = frustum.UpBound;

    // Direction: the box against [n, f].
    if (Separates(GeomVector3(0.0f, 0.0f, 1.0f), b, frustum))
        return false;

    // Side face normals.
    const GeomVector3 faces[4] = {GeomVector3(n, 0.0f, -l), GeomVector3(-n, 0.0f, -l),
                                  GeomVector3(0.0f, n, -u), GeomVector3(0.0f, -n, -u)};
    // The side plane x = l z / n can be written n x - l z = 0, which gives the normal (n, 0, -l);
    // the others follow by symmetry. They need no normalising, since Separates scales both
    // intervals by the same length.
    for (const GeomVector3& m : faces)
        if (Separates(m, b, frustum))
            return false;

    // Box faces.
    for (int i = 0; i < 3; ++i)
        if (Separates(b.axis[i], b, frustum))
            return false;

    // L x ai and U x ai.
    for (int i = 0; i < 3; ++i)
    {
        // These are the cross products written out. If the axis is parallel to L or U the result
        // is zero, both intervals shrink to the single value 0, and the strict comparisons in
        // Separates find no gap, so no parallel check is needed as in TestBoxBox.
        const GeomVector3& a = b.axis[i];
        if (Separates(GeomVector3(0.0f, -a.z, a.y), b, frustum))
            return false;
        if (Separates(GeomVector3(a.z, 0.0f, -a.x), b, frustum))
            return false;
    }

    // Side edges (n D +- l L +- u U) x ai.
    const GeomVector3 edges[4] = {GeomVector3(-l, -u, n), GeomVector3(-l, u, n), GeomVector3(l, u, n),
                                  GeomVector3(l, -u, n)};
    // Each e runs along one side edge, from the origin through a near corner. The bounds differ in
    // sign, so the four directions are distinct and none can be dropped.
    for (const GeomVector3& e : edges)
        for (int i = 0; i < 3; ++i)
            if (Separates(e.Cross(b.axis[i]), b, frustum))
                return false;

    return true;
}

namespace
{

// Closest point of segment p0-p1 to q; updates the best candidate.
inline void ConsiderSegment(const GeomVector3& q, const GeomVector3& p0, const GeomVector3& p1, float& bestSq,
                            GeomVector3& best)
{
    const GeomVector3 d = p1 - p0;
    const float lenSq = d.LengthSquared();
    float t = 0.0f;
    // A segment of zero length keeps t = 0 and yields p0, which avoids a division by zero.
    // Otherwise the projection is clamped to [0, 1] so that the result stays between the end
    // points.
    if (lenSq > 0.0f)
    {
        t = (q - p0).Dot(d) / lenSq;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const GeomVector3 c = p0 + d * t;
    const float dsq = (q - c).LengthSquared();
    // Strict, so on a tie the earlier candidate stays. bestSq and best must change together,
    // because the caller returns one and builds the closest point from the other.
    if (dsq < bestSq)
    {
        bestSq = dsq;
        best = c;
    }
}

inline void ConsiderPoint(const GeomVector3& q, const GeomVector3& c, float& bestSq, GeomVector3& best)
{
    const float dsq = (q - c).LengthSquared();
    if (dsq < bestSq)
    {
        bestSq = dsq;
        best = c;
    }
}

} // namespace

float PointFrustumDistanceSquared(const GeomVector3& point, const GeomFrustum& frustum, GeomVector3* pClosest)
{
    // The point in the frustum's frame, folded into the quadrant x, y >= 0.
    const GeomVector3 rel = point - frustum.Origin;
    // The frustum is symmetric in L and U, so folding by absolute value leaves only one quadrant
    // to examine. The signs of lx and ly are kept to unfold the result at the end.
    const float lx = rel.Dot(frustum.Left);
    const float ly = rel.Dot(frustum.Up);
    const float z = rel.Dot(frustum.Direction);
    const float x = std::fabs(lx), y = std::fabs(ly);

    const float n = frustum.Near, f = frustum.Far, l = frustum.LeftBound, u = frustum.UpBound;
    const float r = frustum.FarOverNear;
    const float lf = l * r, uf = u * r;

    GeomVector3 best(x, y, z);
    float bestSq = 0.0f;

    // The side conditions are multiplied through by n to avoid dividing. An inside point keeps the
    // initial values: itself as closest point and distance 0.
    const bool inside = z >= n && z <= f && x * n <= l * z && y * n <= u * z;
    if (!inside)
    {
        const GeomVector3 q(x, y, z);
        // Starts at the largest finite float so that candidates can replace it. Each candidate is
        // a point of the frustum, so trying more than strictly necessary cannot give too small a
        // distance.
        bestSq = 3.4028235e38f;

        // Near and far faces.
        if (x <= l && y <= u)
            ConsiderPoint(q, GeomVector3(x, y, n), bestSq, best);
        if (x <= lf && y <= uf)
            ConsiderPoint(q, GeomVector3(x, y, f), bestSq, best);

        // Side faces x = l z / n and y = u z / n: the projection onto the
        // plane through the origin, when it falls within the face.
        {
            const float nx = n, nz = -l;
            // Steps back along the unnormalised normal by s, hence the division by its squared
            // length. With n = l = 1 and the point (2, 0, 1), s is 0.5 and the projection is (1.5,
            // 0, 1.5), at squared distance 0.5.
            const float s = (x * nx + z * nz) / (nx * nx + nz * nz);
            const GeomVector3 c(x - s * nx, y, z - s * nz);
            if (c.z >= n && c.z <= f && c.y * n <= u * c.z)
                ConsiderPoint(q, c, bestSq, best);
        }
        {
            const float ny = n, nz = -u;
            const float s = (y * ny + z * nz) / (ny * ny + nz * nz);
            const GeomVector3 c(x, y - s * ny, z - s * nz);
            if (c.z >= n && c.z <= f && c.x * n <= l * c.z)
                ConsiderPoint(q, c, bestSq, best);
        }

        // Edges of the quadrant: near and far rectangle edges, and the side
        // edge through the corner (l, u).
        ConsiderSegment(q, GeomVector3(l, 0.0f, n), GeomVector3(l, u, n), bestSq, best);
        ConsiderSegment(q, GeomVector3(0.0f, u, n), GeomVector3(l, u, n), bestSq, best);
        ConsiderSegment(q, GeomVector3(lf, 0.0f, f), GeomVector3(lf, uf, f), bestSq, best);
        ConsiderSegment(q, GeomVector3(0.0f, uf, f), GeomVector3(lf, uf, f), bestSq, best);
        ConsiderSegment(q, GeomVector3(l, u, n), GeomVector3(lf, uf, f), bestSq, best);
    }

    if (pClosest)
    {
        // Undoes the folding: the closest point lies on the same side of each symmetry plane as
        // the original point.
        const float cx = lx < 0.0f ? -best.x : best.x;
        const float cy = ly < 0.0f ? -best.y : best.y;
        *pClosest = frustum.Origin + frustum.Left * cx + frustum.Up * cy + frustum.Direction * best.z;
    }
    return bestSq;
}

bool TestSphereFrustum(const GeomSphere& sphere, const GeomFrustum& frustum)
{
    // Comparing squares avoids a square root, and a sphere that just touches the frustum counts as
    // intersecting.
    return PointFrustumDistanceSquared(sphere.Centre, frustum, nullptr) <= sphere.Radius * sphere.Radius;
}

// ---------------------------------------------------------------------------
// AOrientedBox

AOrientedBox::AOrientedBox() : Centre(0.0f, 0.0f, 0.0f), CentreW(0.0f)
{
    Axes[0] = {D3DXVECTOR3(1.0f, 0.0f, 0.0f), 0.0f};
    Axes[1] = {D3DXVECTOR3(0.0f, 1.0f, 0.0f), 0.0f};
    Axes[2] = {D3DXVECTOR3(0.0f, 0.0f, 1.0f), 0.0f};
}

void AOrientedBox::SetFromBoundingBox(const ABoundingBox& box)
{
    // The axes are reset to the world axes as well, so any earlier orientation is lost.
    D3DXVECTOR3 half;
    box.GetCentre(&Centre);
    box.GetHalfExtents(&half);
    CentreW = 0.0f;
    Axes[0] = {g_UnitX, half.x};
    Axes[1] = {g_UnitY, half.y};
    Axes[2] = {g_UnitZ, half.z};
}

void AOrientedBox::GetCorner(int i, D3DXVECTOR3* out) const
{
    D3DXVECTOR3 c = Centre;
    for (int k = 0; k < 3; ++k)
    {
        // Bit k of i picks the side along axis k. For i = 5, binary 101, the corner lies on the
        // plus side of axes 0 and 2 and the minus side of axis 1.
        const float s = (i & (1 << k)) ? Axes[k].Extent : -Axes[k].Extent;
        c += Axes[k].Dir * s;
    }
    *out = c;
}

void AOrientedBox::ExtendBounds(D3DXVECTOR3* min, D3DXVECTOR3* max) const
{
    for (int i = 0; i < 8; ++i)
    {
        D3DXVECTOR3 c;
        GetCorner(i, &c);
        // min and max are read as well as written, so the caller must set them beforehand, either
        // to existing bounds or to an inverted range.
        D3DXVec3Minimize(min, min, &c);
        D3DXVec3Maximize(max, max, &c);
    }
}

void AOrientedBox::SetTransformed(const AOrientedBox& source, const D3DXMATRIX& matrix)
{
    // Copied first so that a box can be transformed in place; otherwise the writes below could
    // change a source that is this same box.
    const AOrientedBox src = source;
    for (int k = 0; k < 3; ++k)
    {
        // Any scale in the matrix ends up in the length of Dir while the extent stays as it was.
        // GetCorner multiplies the two and so still reflects the scale, but code that expects unit
        // axes needs a matrix without scale.
        D3DXVec3TransformNormal(&Axes[k].Dir, &src.Axes[k].Dir, &matrix);
        Axes[k].Extent = src.Axes[k].Extent;
    }
    D3DXVECTOR4 c;
    D3DXVec3Transform(&c, &src.Centre, &matrix);
    Centre = D3DXVECTOR3(c.x, c.y, c.z);
    CentreW = src.CentreW;
}

void AOrientedBox::Inflate(float dx, float dy, float dz)
{
    // The amounts are added to half extents with the centre fixed, so adding 1 widens the box by 2
    // along that axis.
    Axes[0].Extent += dx;
    Axes[1].Extent += dy;
    Axes[2].Extent += dz;
}

void AOrientedBox::ExtendToPoint(const D3DXVECTOR3& point)
{
    // Computed once, before the centre moves. This is sound because the axes are orthogonal: a
    // shift along one does not change the projection on the others.
    const D3DXVECTOR3 d = point - Centre;
    for (int k = 0; k < 3; ++k)
    {
        const float proj = D3DXVec3Dot(&d, &Axes[k].Dir);
        const float absProj = std::fabs(proj);
        const float e = Axes[k].Extent;
        if (absProj > e)
        {
            // Half the overshoot goes to the centre and half to the extent, which holds the
            // opposite face in place. With extent 2 and projection 6 the centre moves by 2 and the
            // extent becomes 4, so the old span [-2, 2] becomes [-2, 6].
            const float move = (absProj - e) * 0.5f;
            Centre += Axes[k].Dir * (proj < 0.0f ? -move : move);
            Axes[k].Extent = (e + absProj) * 0.5f;
        }
    }
}

void AOrientedBox::ExtendToBox(const AOrientedBox& other)
{
    D3DXVECTOR3 corners[8];
    // All corners are read before any growth, so they stay fixed even if other is this box.
    for (int i = 0; i < 8; ++i)
        other.GetCorner(i, &corners[i]);
    for (const D3DXVECTOR3& c : corners)
        ExtendToPoint(c);
}

void AOrientedBox::ToGeomBox(GeomBox* out) const
{
    // CentreW has no counterpart in GeomBox and is dropped. Axes are copied without normalising,
    // so they must already be orthonormal for the tests.
    out->Centre = GeomVector3(Centre);
    for (int k = 0; k < 3; ++k)
    {
        out->Axis[k] = GeomVector3(Axes[k].Dir);
        out->Extent[k] = Axes[k].Extent;
    }
}
