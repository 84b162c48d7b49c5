/*
 * Provides shared constants, overlap and distance tests for spheres and boxes, and small vector,
 * quaternion and matrix helpers built on D3DX calls. Sphere tests mostly compare squared
 * distances, which saves the square root. An axis-aligned box is turned into an oriented one to be
 * tested against another, and oriented pairs go through TestBoxBox. An empty box has its corners
 * inverted, and the extending methods rely on that. The functions keep no state between calls.
 */
#include "Gimbrel/Geometry.h"

#include <cmath>

namespace
{

constexpr float kFloatMax = 3.4028235e38f;
// Sine and cosine of 45 degrees. A quaternion stores half its angle, so this value makes a 90
// degree turn.
constexpr float kHalfSqrt2 = 0.70710677f;

inline float Min(float a, float b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a > b ? a : b; }

} // namespace

// constinit has these constants set at compile time, so static constructors in other files can use
// them whatever the start-up order.
constinit const D3DXVECTOR3 g_ZeroVector(0.0f, 0.0f, 0.0f);
constinit const D3DXVECTOR3 g_UnitX(1.0f, 0.0f, 0.0f);
constinit const D3DXVECTOR3 g_UnitY(0.0f, 1.0f, 0.0f);
constinit const D3DXVECTOR3 g_UnitZ(0.0f, 0.0f, 1.0f);
constinit const D3DXVECTOR3 g_NegUnitY(0.0f, -1.0f, 0.0f);
constinit const D3DXVECTOR3 g_NegUnitZ(0.0f, 0.0f, -1.0f);
constinit const D3DXVECTOR3 g_MaxVector(kFloatMax, kFloatMax, kFloatMax);
constinit const D3DXVECTOR3 g_MinVector(-kFloatMax, -kFloatMax, -kFloatMax);
constinit const D3DXQUATERNION g_IdentityQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
constinit const D3DXMATRIX g_IdentityMatrix(1.0f, 0.0f, 0.0f, 0.0f,
                                            0.0f, 1.0f, 0.0f, 0.0f,
                                            0.0f, 0.0f, 1.0f, 0.0f,
                                            0.0f, 0.0f, 0.0f, 1.0f);
// Rows go with the powers of t, columns with the four weights. At t = 0 only the last row counts
// and gives (1, 0, 0, 0), the start point; at t = 1 the columns sum to (0, 1, 0, 0), the end
// point.
constinit const D3DXMATRIX g_HermiteBasis(2.0f, -2.0f, 1.0f, 1.0f,
                                          -3.0f, 3.0f, -2.0f, -1.0f,
                                          0.0f, 0.0f, 1.0f, 0.0f,
                                          1.0f, 0.0f, 0.0f, 0.0f);
constinit const D3DXQUATERNION g_QuarterTurnZ(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2);
constinit const D3DXQUATERNION g_QuarterTurnNegZ(0.0f, 0.0f, -kHalfSqrt2, kHalfSqrt2);

// This is a single point at the origin, not an empty box: extending it keeps the origin inside.
constinit const ABoundingBox g_ZeroBox(D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));

// ---------------------------------------------------------------------------
// Spheres and boxes

bool ABoundingSphere::GrowToContain(const ABoundingSphere& other)
{
    const D3DXVECTOR3 d = other.Centre - Centre;
    const float distance = D3DXVec3Length(&d);
    // Leaving early keeps the radius from shrinking. Otherwise, radius 1 with a sphere of radius 2
    // at distance 5 grows to 7.
    if (Radius - other.Radius > distance)
        return false;
    Radius = distance + other.Radius;
    return true;
}

ABoundingBox::ABoundingBox() : Min(g_MaxVector), MinW(kFloatMax), Max(g_MinVector), MaxW(-kFloatMax) {}

void ABoundingBox::SetEmpty()
{
    *this = ABoundingBox();
}

void ABoundingBox::GetCentre(D3DXVECTOR3* out) const
{
    *out = D3DXVECTOR3((Min.x + Max.x) * 0.5f, (Min.y + Max.y) * 0.5f, (Min.z + Max.z) * 0.5f);
}

// An empty box gives negative half extents, so callers have to deal with emptiness first.
void ABoundingBox::GetHalfExtents(D3DXVECTOR3* out) const
{
    *out = D3DXVECTOR3((Max.x - Min.x) * 0.5f, (Max.y - Min.y) * 0.5f, (Max.z - Min.z) * 0.5f);
}

void ABoundingBox::SetCentreHalfExtents(const D3DXVECTOR3& centre, const D3DXVECTOR3& halfExtents)
{
    Min = centre - halfExtents;
    Max = centre + halfExtents;
}

void ABoundingBox::SetCentreRadius(const D3DXVECTOR3& centre, float radius)
{
    const D3DXVECTOR3 r(radius, radius, radius);
    Min = centre - r;
    Max = centre + r;
}

// The sphere passes through the corners: half extents (1, 1, 1) give a radius of about 1.73.
void ABoundingBox::GetBoundingSphere(ABoundingSphere* out) const
{
    D3DXVECTOR3 half;
    GetCentre(&out->Centre);
    GetHalfExtents(&half);
    out->Radius = D3DXVec3Length(&half);
}

void ABoundingBox::ExtendByPoint(const D3DXVECTOR3& point, float margin)
{
    // The :: is needed because the members Min and Max hide the helper functions of the same
    // names.
    Min = D3DXVECTOR3(::Min(Min.x, point.x - margin), ::Min(Min.y, point.y - margin), ::Min(Min.z, point.z - margin));
    Max = D3DXVECTOR3(::Max(Max.x, point.x + margin), ::Max(Max.y, point.y + margin), ::Max(Max.z, point.z + margin));
}

void ABoundingBox::ExtendBySphere(const ABoundingSphere& sphere)
{
    ExtendByPoint(sphere.Centre, sphere.Radius);
}

void ABoundingBox::Merge(const ABoundingBox& other)
{
    // Merging an empty box changes nothing, as its corners lose each comparison.
    D3DXVec3Minimize(&Min, &Min, &other.Min);
    D3DXVec3Maximize(&Max, &Max, &other.Max);
}

// ---------------------------------------------------------------------------
// Tests

bool PointInBox(const D3DXVECTOR3& p, const ABoundingBox& box)
{
    return p.x >= box.Min.x && p.y >= box.Min.y && p.z >= box.Min.z &&
           p.x <= box.Max.x && p.y <= box.Max.y && p.z <= box.Max.z;
}

bool BoxInsideBox(const ABoundingBox& a, const ABoundingBox& b)
{
    // An empty a counts as inside any b with finite corners, because its min is the largest float
    // and its max the lowest.
    return a.Min.x >= b.Min.x && a.Min.y >= b.Min.y && a.Min.z >= b.Min.z &&
           a.Max.x <= b.Max.x && a.Max.y <= b.Max.y && a.Max.z <= b.Max.z;
}

bool BoxesOverlap(const ABoundingBox& a, const ABoundingBox& b)
{
    return a.Min.x <= b.Max.x && a.Min.y <= b.Max.y && a.Min.z <= b.Max.z &&
           a.Max.x >= b.Min.x && a.Max.y >= b.Min.y && a.Max.z >= b.Min.z;
}

bool BoxesOverlapStrict(const ABoundingBox& a, const ABoundingBox& b)
{
    // Boxes spanning 0 to 1 and 1 to 2 on an axis overlap in BoxesOverlap but not here.
    return a.Min.x < b.Max.x && a.Min.y < b.Max.y && a.Min.z < b.Max.z &&
           a.Max.x > b.Min.x && a.Max.y > b.Min.y && a.Max.z > b.Min.z;
}

bool SpheresOverlap(const ABoundingSphere& a, const ABoundingSphere& b)
{
    const D3DXVECTOR3 d = b.Centre - a.Centre;
    const float r = a.Radius + b.Radius;
    return D3DXVec3LengthSq(&d) <= r * r;
}

int ClassifySphereBox(const ABoundingSphere& sphere, const ABoundingBox& box)
{
    const float c[3] = {sphere.Centre.x, sphere.Centre.y, sphere.Centre.z};
    const float lo[3] = {box.Min.x, box.Min.y, box.Min.z};
    const float hi[3] = {box.Max.x, box.Max.y, box.Max.z};
    float largest = -1e10f;
    float outsideSq = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        // Signed distance past the nearer face on this axis: positive outside the slab, negative
        // inside it.
        const float s = Max(c[k] - hi[k], lo[k] - c[k]);
        largest = Max(largest, s);
        if (s > 0.0f)
            outsideSq += s * s;
    }
    const float r = sphere.Radius;
    // The centre is in the box, and -largest is its distance to the nearest face. In a box from 0
    // to 10, centre (5, 5, 2) gives 2: radius 2 still counts as inside, radius 3 crosses.
    if (largest <= 0.0f)
        return -largest >= r ? -1 : 0;
    // Only axes on which the centre lies outside add to the sum. Centre (13, 14, 5) with the same
    // box gives 9 + 16 = 25, so radius 5 touches and radius 4 is outside.
    return outsideSq > r * r ? 1 : 0;
}

bool SphereOverlapsOrientedBox(const ABoundingSphere& sphere, const AOrientedBox& box)
{
    const D3DXVECTOR3 d = sphere.Centre - box.Centre;
    float distanceSq = 0.0f;
    bool outside = false;
    for (int k = 0; k < 3; ++k)
    {
        // The centre's offset along a box axis, less the extent on that side. Dir must be of unit
        // length for this to be a distance.
        const float e = std::fabs(D3DXVec3Dot(&d, &box.Axes[k].Dir)) - box.Axes[k].Extent;
        if (e > 0.0f)
        {
            outside = true;
            distanceSq += e * e;
        }
    }
    return !outside || distanceSq <= sphere.Radius * sphere.Radius;
}

bool OrientedBoxesOverlap(const AOrientedBox& a, const AOrientedBox& b)
{
    GeomBox ga, gb;
    a.ToGeomBox(&ga);
    b.ToGeomBox(&gb);
    return TestBoxBox(ga, gb);
}

bool BoxOverlapsOrientedBox(const ABoundingBox& box, const AOrientedBox& orientedBox)
{
    // The axis-aligned box is rewritten as an oriented one so that a single test serves both
    // kinds.
    AOrientedBox a;
    a.SetFromBoundingBox(box);
    return OrientedBoxesOverlap(a, orientedBox);
}

bool SegmentTouchesSphere(const ABoundingSphere& sphere, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                          float length, float* pT)
{
    const D3DXVECTOR3 toCentre = sphere.Centre - origin;
    // The projection is a distance along the segment only because direction has unit length. With
    // origin 0, direction X, length 10 and centre (12, 1, 0), t is 12, clamped to 10; the offset
    // (2, 1, 0) has squared length 5, a hit for radius 3. On a miss pT is left unwritten.
    float t = D3DXVec3Dot(&toCentre, &direction);
    t = t < 0.0f ? 0.0f : (t > length ? length : t);
    const D3DXVECTOR3 off = toCentre - direction * t;
    if (D3DXVec3LengthSq(&off) > sphere.Radius * sphere.Radius)
        return false;
    if (pT)
        *pT = t;
    return true;
}

float PointSegmentDistanceSquaredXY(const D3DXVECTOR3& point, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float* pT)
{
    const float px = point.x - a.x, py = point.y - a.y;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lenSq = dx * dx + dy * dy;
    // A segment without length in XY is its start point.
    float t = lenSq > 0.0f ? (px * dx + py * dy) / lenSq : 0.0f;
    // For a = (0, 0), b = (4, 0) and point (6, 3), t is 24 / 16 = 1.5, clamped to 1, and the
    // result is 4 + 9 = 13.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    if (pT)
        *pT = t;
    const float ex = px - t * dx, ey = py - t * dy;
    return ex * ex + ey * ey;
}

// ---------------------------------------------------------------------------
// Vector, quaternion and matrix helpers

void Vec2Rotate(D3DXVECTOR2* v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *v = D3DXVECTOR2(v->x * c - v->y * s, v->x * s + v->y * c);
}

void Vec3TripleCross(D3DXVECTOR3* out, const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    // The result is the part of a at right angles to b, scaled by b's squared length: a = (1, 1,
    // 0) and b = (0, 2, 0) give (4, 0, 0).
    D3DXVECTOR3 axb;
    D3DXVec3Cross(&axb, &a, &b);
    D3DXVec3Cross(out, &b, &axb);
}

void Vec3Perpendicular(D3DXVECTOR3* out, const D3DXVECTOR3& v)
{
    D3DXVECTOR3 p;
    D3DXVec3Cross(&p, &v, &g_UnitX);
    // The cross product with X vanishes as v nears X, and normalising it would be unstable. The
    // limit is absolute, so a very short v takes the Y branch whatever its direction.
    if (D3DXVec3LengthSq(&p) < 1.1920929e-7f)
        D3DXVec3Cross(&p, &v, &g_UnitY);
    D3DXVec3Normalize(out, &p);
}

void Vec4CubicPowers(D3DXVECTOR4* out, float t)
{
    const float t2 = t * t;
    *out = D3DXVECTOR4(t2 * t, t2, t, 1.0f);
}

void QuatFromMatrix(D3DXQUATERNION* out, const D3DXMATRIX& matrix)
{
    // Works on a copy so the caller's matrix keeps its translation. The 3x3 part should be a pure
    // rotation, without scale.
    D3DXMATRIX rotation = matrix;
    rotation._41 = rotation._42 = rotation._43 = 0.0f;
    D3DXQuaternionRotationMatrix(out, &rotation);
}

void QuatSetAxisAngle(D3DXQUATERNION* out, const D3DXVECTOR3& axis, float angle)
{
    D3DXQuaternionRotationAxis(out, &axis, angle);
}

void QuatRotateAxis(D3DXQUATERNION* q, const D3DXVECTOR3& axis, float angle)
{
    D3DXQUATERNION r;
    D3DXQuaternionRotationAxis(&r, &axis, angle);
    // D3DXQuaternionMultiply applies its second argument first-to-last, so r acts after q and
    // turns about the world axis. Swapping the two would turn about q's own axis.
    D3DXQuaternionMultiply(q, q, &r);
}

void QuatRotateX(D3DXQUATERNION* q, float angle) { QuatRotateAxis(q, g_UnitX, angle); }
void QuatRotateY(D3DXQUATERNION* q, float angle) { QuatRotateAxis(q, g_UnitY, angle); }
void QuatRotateZ(D3DXQUATERNION* q, float angle) { QuatRotateAxis(q, g_UnitZ, angle); }

void QuatRotateVector(D3DXVECTOR4* out, const D3DXQUATERNION& q, const D3DXVECTOR3& v)
{
    // The matrix is built anew on each call; to rotate many vectors by one quaternion, build it
    // once outside.
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    D3DXVec3Transform(out, &v, &m);
}

void MatrixTransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3& v, const D3DXMATRIX& matrix)
{
    // The translation row is left out, as a direction has no position. The result is not
    // normalised, so any scale in the matrix shows in its length.
    D3DXVec3TransformNormal(out, &v, &matrix);
}

void MatrixInvertRigid(D3DXMATRIX* matrix)
{
    D3DXMatrixInverseRigid(matrix, matrix);
}
