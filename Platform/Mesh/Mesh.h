// A triangle mesh in main memory, built from a text .x file: every mesh of
// the file merged into one (each transformed by its frames), n-gons split
// into fans, vertices split per (position, normal) pair, one attribute id
// per face, materials with their texture file names, and adjacency.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Graphics/GraphicsTypes.h"

namespace Mesh
{

class XFile;

struct XMaterial
{
    Gfx::Material material; // ambient is zero
    std::string textureFilename;
};

struct AttributeRange
{
    uint32_t attribId;
    uint32_t faceStart;
    uint32_t faceCount;
    uint32_t vertexStart;
    uint32_t vertexCount;
};

// Vertices of the mesh: position, then the normal, then one texture pair.
enum : uint32_t
{
    kFvfPosition = Gfx::FVF::XYZ,
    kFvfNormal = Gfx::FVF::Normal,
    kFvfTex1 = Gfx::FVF::Tex1,
};

class MeshData
{
public:
    // Most vertices a mesh may have after splitting.
    static constexpr size_t kMaxVertices = 65535;
    // No adjacent face.
    static constexpr uint32_t kNoFace = 0xFFFFFFFFu;

    // Builds the mesh from a parsed file. False with a reason (and the mesh
    // left empty) when a count, an index or a face is out of range.
    bool Build(const XFile& file, std::string* error);
    // Parses the text and builds.
    bool LoadFromMemory(const char* text, size_t size, std::string* error);
    void Clear();

    // Faces sorted by attribute (stable), vertices regrouped per attribute
    // (duplicated where two attributes share one), and the attribute table
    // rebuilt. False (the mesh unchanged) when the duplicated vertices
    // would pass kMaxVertices.
    bool OptimizeInPlace();

    uint32_t GetFVF() const { return m_fvf; }
    uint32_t GetVertexSize() const { return m_vertexSize; }
    size_t GetVertexCount() const { return m_vertexSize ? m_vertices.size() / m_vertexSize : 0; }
    size_t GetFaceCount() const { return m_attributes.size(); }
    const std::vector<uint8_t>& GetVertices() const { return m_vertices; }
    // Three per face.
    const std::vector<uint32_t>& GetIndices() const { return m_indices; }
    const std::vector<uint32_t>& GetAttributes() const { return m_attributes; }
    // Three per face: the face across each edge (corner i to i + 1), or
    // kNoFace.
    const std::vector<uint32_t>& GetAdjacency() const { return m_adjacency; }
    const std::vector<XMaterial>& GetMaterials() const { return m_materials; }
    // Empty until OptimizeInPlace.
    const std::vector<AttributeRange>& GetAttributeTable() const { return m_attributeTable; }

    const float* GetPosition(size_t vertex) const
    {
        return reinterpret_cast<const float*>(m_vertices.data() + vertex * m_vertexSize);
    }

private:
    friend class MeshBuilder;

    uint32_t m_fvf = 0;
    uint32_t m_vertexSize = 0;
    std::vector<uint8_t> m_vertices;
    std::vector<uint32_t> m_indices;
    std::vector<uint32_t> m_attributes;
    std::vector<uint32_t> m_adjacency;
    std::vector<XMaterial> m_materials;
    std::vector<AttributeRange> m_attributeTable;
};

} // namespace Mesh
