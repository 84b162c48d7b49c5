// Coloured lines and triangles straight through OpenGL: the vertices of a
// frame uploaded into one buffer and drawn with one call per primitive kind,
// unlit and untextured, over the window's framebuffer. Benchmarks compare
// the debug drawing with it; the game itself does not use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform
{

class GlLineReference
{
public:
    struct Vertex
    {
        float x, y, z;
        uint32_t colour; // packed ARGB
    };

    GlLineReference() = default;
    ~GlLineReference();
    GlLineReference(const GlLineReference&) = delete;
    GlLineReference& operator=(const GlLineReference&) = delete;

    // lineVertices (two a line) then triangleVertices (three a triangle),
    // uploaded and drawn; view and projection as row-vector matrices. False
    // on a GL error.
    bool Draw(int width, int height, const float view[16], const float projection[16], uint32_t clearColour,
              const Vertex* vertices, size_t lineVertices, size_t triangleVertices);
    void Release();

private:
    uint32_t m_Buffer = 0;
};

} // namespace Platform
