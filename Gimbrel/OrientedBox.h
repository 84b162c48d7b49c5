// Oriented boxes and exact convex tests: box against box, box and sphere
// against a perspective view frustum, and the distance from a point to the
// frustum. The tests work on small records of their own (GeomBox,
// GeomFrustum, GeomSphere over GeomVector3); AOrientedBox is the value type
// the rest of the game stores and converts with ToGeomBox.
#pragma once

#include "Platform/Math/D3DXMath.h"

struct ABoundingBox;

// ---------------------------------------------------------------------------
// Records of the convex tests

struct GeomVector3
{
    float x, y, z;

    GeomVector3() = default;
    constexpr GeomVector3(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}
    explicit constexpr GeomVector3(const D3DXVECTOR3& v) : x(v.x), y(v.y), z(v.z) {}

    void Set(float fx, float fy, float fz) { x = fx; y = fy; z = fz; }
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    GeomVector3 operator+(const GeomVector3& v) const { return GeomVector3(x + v.x, y + v.y, z + v.z); }
    GeomVector3 operator-(const GeomVector3& v) const { return GeomVector3(x - v.x, y - v.y, z - v.z); }
    GeomVector3 operator*(float s) const { return GeomVector3(x * s, y * s, z * s); }
    GeomVector3& operator+=(const GeomVector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    GeomVector3& operator-=(const GeomVector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    float Dot(const GeomVector3& v) const { return x * v.x + y * v.y + z * v.z; }
    float LengthSquared() const { return x * x + y * y + z * z; }
    GeomVector3 Cross(const GeomVector3& v) const
    {
        return GeomVector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    D3DXVECTOR3 ToD3DX() const { return D3DXVECTOR3(x, y, z); }

    static const GeomVector3 Zero;
    static const GeomVector3 UnitX;
    static const GeomVector3 UnitY;
    static const GeomVector3 UnitZ;
};

// Oriented box: centre, orthonormal axes a0..a2 and half extents e0..e2.
// A new box is uninitialised.
struct GeomBox
{
    GeomVector3 Centre;
    GeomVector3 Axis[3];
    float Extent[3];

    const GeomVector3& GetAxis(int i) const { return Axis[i]; }
    float GetExtent(int i) const { return Extent[i]; }
};

struct GeomSphere
{
    GeomVector3 Centre{0.0f, 0.0f, 0.0f};
    float Radius = 0.0f;

    GeomSphere() = default;
    GeomSphere(const GeomVector3& centre, float radius) : Centre(centre), Radius(radius) {}
};

// Perspective view volume: the points O + x L + y U + z D with
// n <= z <= f, |x| <= l z / n and |y| <= u z / n (L, U, D orthonormal).
// Update must follow any change of l, u, n or f.
struct GeomFrustum
{
    GeomVector3 Origin{0.0f, 0.0f, 0.0f};
    GeomVector3 Left{1.0f, 0.0f, 0.0f};
    GeomVector3 Up{0.0f, 1.0f, 0.0f};
    GeomVector3 Direction{0.0f, 0.0f, 1.0f};
    float LeftBound = 1.0f;
    float UpBound = 1.0f;
    float Near = 1.0f;
    float Far = 2.0f;
    // Derived by Update: f / n, -2 l f and -2 u f.
    float FarOverNear = 2.0f;
    float NegTwoLeftFar = -4.0f;
    float NegTwoUpFar = -4.0f;

    void Update();
    // Near corners (-l,-u), (-l,+u), (+l,+u), (+l,-u) in L and U, then the far
    // corners in the same order.
    void ComputeCorners(GeomVector3 corners[8]) const;
};

// True when the boxes intersect; touching counts.
bool TestBoxBox(const GeomBox& a, const GeomBox& b);
// True when the box and the solid frustum intersect.
bool TestBoxFrustum(const GeomBox& box, const GeomFrustum& frustum);
// Squared distance from the point to the solid frustum, 0 inside. The
// closest point of the frustum goes to pClosest when it is given.
float PointFrustumDistanceSquared(const GeomVector3& point, const GeomFrustum& frustum, GeomVector3* pClosest);
// True when the centre lies within the radius of the frustum.
bool TestSphereFrustum(const GeomSphere& sphere, const GeomFrustum& frustum);

// ---------------------------------------------------------------------------
// Stored oriented box

struct AOrientedBoxAxis
{
    D3DXVECTOR3 Dir;  // unit direction
    float Extent;     // half extent along Dir
};

// Four rows of four floats: the centre (fourth component carried along),
// then each axis with its half extent. The axes are orthonormal.
// A new box sits at the origin on the world axes with zero extents.
struct AOrientedBox
{
    D3DXVECTOR3 Centre;
    float CentreW;
    AOrientedBoxAxis Axes[3];

    AOrientedBox();

    const D3DXVECTOR3& GetAxis(int i) const { return Axes[i].Dir; }
    float GetExtent(int i) const { return Axes[i].Extent; }

    // Centre and half extents of the box, axes along the world axes.
    void SetFromBoundingBox(const ABoundingBox& box);
    // centre + s0 e0 a0 + s1 e1 a1 + s2 e2 a2, sk = +1 when bit k of i is set.
    void GetCorner(int i, D3DXVECTOR3* out) const;
    // Widens min and max componentwise to contain all eight corners.
    void ExtendBounds(D3DXVECTOR3* min, D3DXVECTOR3* max) const;
    // Axes through the matrix without translation (not renormalised), extents
    // copied, centre through the whole matrix.
    void SetTransformed(const AOrientedBox& source, const D3DXMATRIX& matrix);
    void Inflate(float dx, float dy, float dz);
    // Grow with fixed axes until the point (each corner of the other box, in
    // corner order) is reached, keeping the far faces.
    void ExtendToPoint(const D3DXVECTOR3& point);
    void ExtendToBox(const AOrientedBox& other);

    void ToGeomBox(GeomBox* out) const;
};
