// Triangles straight through OpenGL: world-space triangles grouped by
// texture, uploaded once into static vertex buffers and drawn with one call
// per texture under one fixed-function lit and textured state. Benchmarks
// compare the game's scene drawing with it; the game itself does not use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform
{

class GlSceneReference
{
public:
    struct Vertex
    {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };

    GlSceneReference() = default;
    ~GlSceneReference();
    GlSceneReference(const GlSceneReference&) = delete;
    GlSceneReference& operator=(const GlSceneReference&) = delete;

    // A texture of width x height ARGB pixels (rows top first); its number.
    int AddTexture(const uint32_t* argb, int width, int height);
    // Three vertices per triangle, in world space.
    void AddTriangles(int texture, const Vertex* vertices, size_t count);

    // Unlit triangles with packed ARGB vertex colours, drawn after the lit
    // ones blended (additive, or by source alpha) without depth writes.
    struct ColourVertex
    {
        float x, y, z;
        uint32_t argb;
        float u, v;
    };
    void AddBlendedTriangles(int texture, bool additive, const ColourVertex* vertices, size_t count);
    // Uploads everything added into the current context; false on a GL error.
    bool Build();
    void Release();

    // Window framebuffer, cleared, depth test and back faces culled, one
    // directional light; view and projection as row-vector matrices.
    void Draw(int width, int height, const float view[16], const float projection[16], uint32_t clearColour);
    int GetDrawCalls() const { return int(m_Groups.size() + m_Blended.size()); }
    size_t GetTriangleCount() const;

private:
    struct Group
    {
        uint32_t m_Texture = 0;
        uint32_t m_Buffer = 0;
        std::vector<Vertex> m_Vertices;
        size_t m_Count = 0;
    };
    struct BlendedGroup
    {
        int m_Texture = 0; // a group's texture
        bool m_Additive = false;
        uint32_t m_Buffer = 0;
        std::vector<ColourVertex> m_Vertices; // colours as RGBA bytes
        size_t m_Count = 0;
    };
    std::vector<Group> m_Groups;
    std::vector<BlendedGroup> m_Blended;
};

} // namespace Platform
