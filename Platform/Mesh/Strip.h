// One triangle strip from a triangle list: greedy strips along shared edges,
// joined by degenerate triangles so that each joined strip starts at an even
// position. A strip triangle at an odd position is read reversed, so every
// triangle of the list comes out exactly once with its winding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Mesh
{

// triangles: three indices per triangle.
std::vector<uint32_t> BuildSingleStrip(const uint32_t* triangles, size_t triangleCount);

// The non-degenerate triangles a strip draws, three indices each, in the
// winding the device sees.
std::vector<uint32_t> StripTriangles(const uint32_t* strip, size_t indexCount);

} // namespace Mesh
