// Random boxes and frustums for the geometry tests and benchmarks.
#pragma once

#include <cmath>
#include <random>

#include "Gimbrel/OrientedBox.h"

namespace TestSupport
{

inline GeomVector3 RandomUnit(std::mt19937& rng)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    GeomVector3 v(n(rng), n(rng), n(rng));
    return v * (1.0f / std::sqrt(v.LengthSquared()));
}

inline void SetAxesFromQuaternion(GeomVector3 axes[3], const D3DXQUATERNION& q)
{
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    for (int k = 0; k < 3; ++k)
        axes[k] = GeomVector3(m.m[k][0], m.m[k][1], m.m[k][2]);
}

// Axes turned by a random angle about a random axis (or about z only).
inline void RandomAxes(std::mt19937& rng, GeomVector3 axes[3], bool turnAboutZOnly = false)
{
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
    D3DXVECTOR3 a(0, 0, 1);
    if (!turnAboutZOnly)
    {
        const GeomVector3 axis = RandomUnit(rng);
        a = D3DXVECTOR3(axis.x, axis.y, axis.z);
    }
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &a, angle(rng));
    SetAxesFromQuaternion(axes, q);
}

// Centre within spread of the origin, extents 0.1 to 2.
inline GeomBox RandomBox(std::mt19937& rng, float spread, bool turnAboutZOnly = false)
{
    std::uniform_real_distribution<float> pos(-spread, spread), ext(0.1f, 2.0f);
    GeomBox b;
    b.Centre = GeomVector3(pos(rng), pos(rng), pos(rng));
    RandomAxes(rng, b.Axis, turnAboutZOnly);
    for (float& e : b.Extent)
        e = ext(rng);
    return b;
}

struct FrustumRanges
{
    float nearMin, nearMax;   // near distance
    float depthMin, depthMax; // far minus near
    float originSpread;       // 0: at the origin
};

// Bounds 0.5 to 1.5, any orientation.
inline GeomFrustum RandomFrustum(std::mt19937& rng, const FrustumRanges& ranges)
{
    std::uniform_real_distribution<float> bound(0.5f, 1.5f), nearD(ranges.nearMin, ranges.nearMax),
        depth(ranges.depthMin, ranges.depthMax), pos(-ranges.originSpread, ranges.originSpread);
    GeomFrustum f;
    if (ranges.originSpread > 0.0f)
        f.Origin = GeomVector3(pos(rng), pos(rng), pos(rng));
    GeomVector3 axes[3];
    RandomAxes(rng, axes);
    f.Left = axes[0];
    f.Up = axes[1];
    f.Direction = axes[2];
    f.LeftBound = bound(rng);
    f.UpBound = bound(rng);
    f.Near = nearD(rng);
    f.Far = f.Near + depth(rng);
    f.Update();
    return f;
}

} // namespace TestSupport
