// Single-strip conversion: over every fixture each triangle comes out of the
// strip exactly once with its winding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Mesh/Strip.h"

namespace
{

using Triangles = std::vector<uint32_t>;

// Each triangle rotated to start at its lowest index (winding kept),
// degenerate ones left out, sorted.
std::vector<std::vector<uint32_t>> Canonical(const Triangles& t)
{
    std::vector<std::vector<uint32_t>> out;
    for (size_t i = 0; i + 2 < t.size(); i += 3)
    {
        uint32_t a = t[i], b = t[i + 1], c = t[i + 2];
        if (a == b || b == c || a == c)
            continue;
        while (a > b || a > c)
        {
            const uint32_t first = a;
            a = b;
            b = c;
            c = first;
        }
        out.push_back({a, b, c});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A w x h grid of quads, alternating diagonals when mixed.
Triangles Grid(uint32_t w, uint32_t h, bool mixed)
{
    Triangles t;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
            if (mixed && (x + y) % 2)
                t.insert(t.end(), {a, b, d, a, d, c});
            else
                t.insert(t.end(), {a, b, c, b, d, c});
        }
    return t;
}

Triangles Fan(uint32_t n)
{
    Triangles t;
    for (uint32_t i = 1; i <= n; ++i)
        t.insert(t.end(), {0, i, i % n + 1});
    return t;
}

// Triangles of a cube, 8 shared corners, outward winding.
Triangles Cube()
{
    return {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
            1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
}

// Deterministic soup: indices from a small linear congruential sequence.
Triangles Soup(uint32_t count, uint32_t vertices)
{
    Triangles t;
    uint32_t s = 12345;
    for (uint32_t i = 0; i < count * 3; ++i)
    {
        s = s * 1103515245u + 12345u;
        t.push_back((s >> 16) % vertices);
    }
    return t;
}

TEST(MeshStrip, EveryTriangleComesOutOnceWithItsWinding)
{
    Triangles nonManifold = {0, 1, 2, 1, 0, 3, 0, 1, 4, 1, 0, 5};
    Triangles withDegenerate = {0, 1, 2, 2, 2, 3, 1, 3, 2};
    Triangles twoIslands = {0, 1, 2, 10, 11, 12, 12, 11, 13};
    const struct
    {
        const char* what;
        Triangles triangles;
    } cases[] = {
        {"one triangle", {0, 1, 2}},
        {"a quad", {0, 1, 2, 2, 1, 3}},
        {"a quad of the other winding", {0, 2, 1, 1, 2, 3}},
        {"grid 10 x 10", Grid(10, 10, false)},
        {"grid 7 x 3 with mixed diagonals", Grid(7, 3, true)},
        {"fan of 9", Fan(9)},
        {"cube", Cube()},
        {"two islands", twoIslands},
        {"three faces on one edge", nonManifold},
        {"a degenerate face", withDegenerate},
        {"soup of 300", Soup(300, 60)},
        {"the same triangle twice", {0, 1, 2, 0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        const std::vector<uint32_t> strip = Mesh::BuildSingleStrip(c.triangles.data(), c.triangles.size() / 3);
        const Triangles drawn = Mesh::StripTriangles(strip.data(), strip.size());
        EXPECT_EQ(Canonical(drawn), Canonical(c.triangles)) << c.what;
    }
    EXPECT_TRUE(Mesh::BuildSingleStrip(nullptr, 0).empty());
}

TEST(MeshStrip, ConnectedMeshesMakeLongStrips)
{
    const Triangles grid = Grid(10, 1, false);
    const std::vector<uint32_t> strip = Mesh::BuildSingleStrip(grid.data(), grid.size() / 3);
    // One row of quads is one strip: an index per triangle, two more to
    // start and at most one of padding.
    EXPECT_LE(strip.size(), grid.size() / 3 + 3);
}

} // namespace
