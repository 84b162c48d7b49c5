// Shared geometry: axis-aligned boxes, spheres, oriented boxes, rectangles,
// overlap and containment tests, and small vector, quaternion and matrix
// helpers. Row-vector convention (point * matrix, translation in the fourth
// row); Z is up.
#pragma once

#include "Gimbrel/OrientedBox.h"
#include "Platform/Math/D3DXMath.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Constants

extern const D3DXVECTOR3 g_ZeroVector;
extern const D3DXVECTOR3 g_UnitX;
extern const D3DXVECTOR3 g_UnitY;
extern const D3DXVECTOR3 g_UnitZ;
extern const D3DXVECTOR3 g_NegUnitY;
extern const D3DXVECTOR3 g_NegUnitZ;
// Every component the largest float: the minimum of an empty box, and the
// marker of a position not set yet.
extern const D3DXVECTOR3 g_MaxVector;
// Every component the lowest float: the maximum of an empty box.
extern const D3DXVECTOR3 g_MinVector;
extern const D3DXQUATERNION g_IdentityQuaternion;
extern const D3DXMATRIX g_IdentityMatrix;
// (t^3, t^2, t, 1) * g_HermiteBasis = weights of start point, end point,
// start tangent and end tangent.
extern const D3DXMATRIX g_HermiteBasis;
// +90 and -90 degrees about Z.
extern const D3DXQUATERNION g_QuarterTurnZ;
extern const D3DXQUATERNION g_QuarterTurnNegZ;

// ---------------------------------------------------------------------------
// Value types

struct ABoundingSphere
{
    D3DXVECTOR3 Centre;
    float Radius;

    ABoundingSphere() : Centre(0.0f, 0.0f, 0.0f), Radius(0.0f) {}
    ABoundingSphere(const D3DXVECTOR3& centre, float radius) : Centre(centre), Radius(radius) {}

    // Keeps the centre; grows the radius until the other sphere is inside.
    // False when it already was.
    bool GrowToContain(const ABoundingSphere& other);
};

// Axis-aligned box; each corner is four floats, the fourth carried along but
// unused. A new box is empty (min = g_MaxVector, max = g_MinVector) so that
// the first extension sets it.
struct ABoundingBox
{
    D3DXVECTOR3 Min;
    float MinW;
    D3DXVECTOR3 Max;
    float MaxW;

    ABoundingBox();
    constexpr ABoundingBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max)
        : Min(min), MinW(0.0f), Max(max), MaxW(0.0f) {}

    void SetEmpty();
    void GetCentre(D3DXVECTOR3* out) const;
    void GetHalfExtents(D3DXVECTOR3* out) const;
    void SetCentreHalfExtents(const D3DXVECTOR3& centre, const D3DXVECTOR3& halfExtents);
    void SetCentreRadius(const D3DXVECTOR3& centre, float radius);
    // Centre of the box, radius the length of the half extents.
    void GetBoundingSphere(ABoundingSphere* out) const;
    // min = min(min, point - margin), max = max(max, point + margin).
    void ExtendByPoint(const D3DXVECTOR3& point, float margin);
    void ExtendBySphere(const ABoundingSphere& sphere);
    // Grows this box to enclose the other (an empty box becomes the other).
    void Merge(const ABoundingBox& other);
};

// The level-layout code names the axis-aligned box AABox.
using AABox = ABoundingBox;

extern const ABoundingBox g_ZeroBox;

namespace Gimbrel
{

struct TRect
{
    int32_t left, top, right, bottom;

    void SetEdges(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetPositionSize(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        left = x;
        top = y;
        right = x + width;
        bottom = y + height;
    }
};

} // namespace Gimbrel

// ---------------------------------------------------------------------------
// Tests (inclusive unless said otherwise)

bool PointInBox(const D3DXVECTOR3& point, const ABoundingBox& box);
// a lies within b (faces may touch).
bool BoxInsideBox(const ABoundingBox& a, const ABoundingBox& b);
// Touching counts.
bool BoxesOverlap(const ABoundingBox& a, const ABoundingBox& b);
// Touching does not count.
bool BoxesOverlapStrict(const ABoundingBox& a, const ABoundingBox& b);
bool SpheresOverlap(const ABoundingSphere& a, const ABoundingSphere& b);
// -1 sphere wholly inside the box, 1 wholly outside, 0 crossing or touching.
int ClassifySphereBox(const ABoundingSphere& sphere, const ABoundingBox& box);
bool SphereOverlapsOrientedBox(const ABoundingSphere& sphere, const AOrientedBox& box);
bool OrientedBoxesOverlap(const AOrientedBox& a, const AOrientedBox& b);
bool BoxOverlapsOrientedBox(const ABoundingBox& box, const AOrientedBox& orientedBox);
// Whether the point of origin + direction t (t in [0, length]) closest to the
// centre lies within the sphere; then t goes to pT. direction is of unit
// length.
bool SegmentTouchesSphere(const ABoundingSphere& sphere, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                          float length, float* pT);

// In the XY plane only: t = the clamped parameter of the nearest point of
// segment a-b (written to pT); returns the squared distance to it.
float PointSegmentDistanceSquaredXY(const D3DXVECTOR3& point, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float* pT);

// ---------------------------------------------------------------------------
// Vector, quaternion and matrix helpers

// Turns (x, y) counter-clockwise by the angle in radians.
void Vec2Rotate(D3DXVECTOR2* v, float angle);
// out = b x (a x b).
void Vec3TripleCross(D3DXVECTOR3* out, const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// Normalised v x X, or v x Y when v is (nearly) along X. v must not be zero.
void Vec3Perpendicular(D3DXVECTOR3* out, const D3DXVECTOR3& v);
// (t^3, t^2, t, 1).
void Vec4CubicPowers(D3DXVECTOR4* out, float t);

// Rotation part of the matrix (translation ignored).
void QuatFromMatrix(D3DXQUATERNION* out, const D3DXMATRIX& matrix);
void QuatSetAxisAngle(D3DXQUATERNION* out, const D3DXVECTOR3& axis, float angle);
// q := q's rotation followed by the rotation about the world axis.
void QuatRotateX(D3DXQUATERNION* q, float angle);
void QuatRotateY(D3DXQUATERNION* q, float angle);
void QuatRotateZ(D3DXQUATERNION* q, float angle);
void QuatRotateAxis(D3DXQUATERNION* q, const D3DXVECTOR3& axis, float angle);
// v rotated by q; four components (x, y, z, 1).
void QuatRotateVector(D3DXVECTOR4* out, const D3DXQUATERNION& q, const D3DXVECTOR3& v);

// v times the 3x3 part of the matrix.
void MatrixTransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3& v, const D3DXMATRIX& matrix);
// Inverts a rotation-plus-translation matrix in place.
void MatrixInvertRigid(D3DXMATRIX* matrix);
