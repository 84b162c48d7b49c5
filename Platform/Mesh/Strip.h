// One triangle strip from a triangle list: greedy strips along shared edges,
// joined by degenerate triangles so that each joined strip starts at an even
// position. A strip triangle at an odd position is read reversed, so every
// triangle of the list comes out exactly once with its winding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Mesh
{

// triangles: three indices per triangle.
std::vector<uint32_t> BuildSingleStrip(const uint32_t* triangles, size_t triangleCount);

// The non-degenerate triangles a strip draws, three indices each, in the
// winding the device sees.
std::vector<uint32_t> StripTriangles(const uint32_t* strip, size_t indexCount);

class MeshData;

// One subset (the faces of one attribute id) as a single strip: indices
// relative to the lowest vertex the strip uses, and the vertices from the
// lowest to the highest converted to fvf (XYZ with NORMAL and TEX1 or not)
// in records of stride bytes; a missing normal becomes (0, 0, 1), missing
// texture coordinates (0, 0). False with a reason when the subset has no
// faces, the format or stride cannot be written, or the span of vertices
// passes 65535.
struct SubsetStrip
{
    std::vector<uint8_t> vertices;
    uint32_t vertexCount = 0;
    std::vector<uint16_t> indices;
};
bool BuildSubsetStrip(const MeshData& mesh, uint32_t attributeId, uint32_t fvf, uint32_t stride, SubsetStrip* out,
                      std::string* error);

} // namespace Mesh
