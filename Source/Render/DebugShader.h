// The debug shader: coloured lines and flat triangles that any code queues
// with a lifetime, and the shapes built from them (rays, axes, circles,
// boxes, spheres, capsules), drawn over the scene in one buffer and two draw
// calls. Shapes out of the current view are rejected before they are queued.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Platform/Math/D3DXMath.h"
#include "Render/Shader.h"

struct ABoundingBox;
struct ABoundingSphere;
struct AOrientedBox;

namespace Gfx
{
class VertexBuffer;
}

// Position, normal and packed ARGB colour.
struct ADebugVertex
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
};
static_assert(sizeof(ADebugVertex) == 28, "debug vertices are 28 bytes");

class ADebugShader : public AShader
{
    GIMBREL_CLASS(ADebugShader)
public:
    enum
    {
        MAX_LINES = 1000,
        MAX_TRIANGLES = 100,
        VERTEX_CAPACITY = MAX_TRIANGLES * 3 + MAX_LINES * 2,
        VERTEX_FORMAT = 0x052, // position, normal, diffuse colour
    };

    struct Line
    {
        D3DXVECTOR3 m_From;
        D3DXVECTOR3 m_To;
        uint32_t m_FromColour;
        uint32_t m_ToColour;
        float m_Lifetime;
    };
    struct Triangle
    {
        D3DXVECTOR3 m_Corners[3];
        D3DXVECTOR3 m_Normal;
        uint32_t m_Colour;
        float m_Lifetime;
    };

    // Installs itself as the frozen frustum's line sink.
    ADebugShader();
    ~ADebugShader() override;

    // Ages the queues; g_TestNoDebugShader switches the shader off.
    void Update(float dt) override;
    void OnRenderStart(ARenderStartEvent* event) override;
    void OnRenderStop(ARenderStopEvent* event) override;
    void Render(ARenderSceneEvent* event) override;

    // Colours are packed ARGB; a lifetime of 0 draws in the next frame only.
    void AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, uint32_t fromColour, uint32_t toColour,
                 float lifetime);
    void AddLineSingleColour(const D3DXVECTOR3& from, const D3DXVECTOR3& to, uint32_t colour, float lifetime);
    void AddRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, uint32_t colour,
                float lifetime);
    // Red, green and blue along the rotated x, y and z axes.
    void AddAxes(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation, float length, float lifetime);
    void AddCircle(const D3DXVECTOR3& centre, float radius, const D3DXVECTOR3& axis, uint32_t colour, int segments,
                   float lifetime);
    // Circles around z, x and y.
    void AddSphereCircles(const D3DXVECTOR3& centre, float radius, uint32_t colour, int segments, float lifetime);
    void AddBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& halfExtents, const D3DXQUATERNION& rotation,
                uint32_t colour, float lifetime);
    void AddBoundingBox(const ABoundingBox& box, uint32_t colour, float lifetime);
    void AddOrientedBox(const AOrientedBox& box, uint32_t colour, float lifetime);
    void AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, uint32_t colour,
                     float lifetime);
    // (c + u + v, c - u + v, c + u - v) and (c + u - v, c - u + v, c - u - v).
    void AddQuad(const D3DXVECTOR3& centre, const D3DXVECTOR3& u, const D3DXVECTOR3& v, uint32_t colour,
                 float lifetime);
    void AddSolidBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& halfExtents, const D3DXQUATERNION& rotation,
                     uint32_t colour, float lifetime);
    // The side along the rotated z axis, -length/2 to +length/2.
    void AddCylinder(const D3DXVECTOR3& centre, float radius, float length, const D3DXQUATERNION& rotation,
                     uint32_t colour, int segments, float lifetime);
    // A dome over the rotated +z axis; nothing below 4 segments.
    void AddHemisphere(const D3DXVECTOR3& centre, float radius, const D3DXQUATERNION& rotation, uint32_t colour,
                       int segments, float lifetime);
    void AddCapsule(const D3DXVECTOR3& centre, float radius, float length, const D3DXQUATERNION& rotation,
                    uint32_t colour, int segments, float lifetime);
    void AddSphere(const D3DXVECTOR3& centre, float radius, uint32_t colour, int segments, float lifetime);
    void AddBoundingSphere(const ABoundingSphere& sphere, uint32_t colour, int segments, float lifetime);
    void Clear();

    int GetLineCount() const { return int(m_Lines.size()); }
    int GetTriangleCount() const { return int(m_Triangles.size()); }
    const Line& GetLine(int i) const { return m_Lines[size_t(i)]; }
    const Triangle& GetTriangle(int i) const { return m_Triangles[size_t(i)]; }
    bool HasVertexBuffer() const { return m_pVertices != nullptr; }

private:
    static void FrustumLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, uint32_t fromColour, uint32_t toColour);
    // False when the current view frustum rejects the box.
    static bool InView(const ABoundingBox& box);

    int m_MaxLines;
    int m_MaxTriangles;
    std::vector<Line, Gimbrel::TStdAllocator<Line>> m_Lines;
    std::vector<Triangle, Gimbrel::TStdAllocator<Triangle>> m_Triangles;
    Gfx::VertexBuffer* m_pVertices;
};

extern ADebugShader* g_pDebugShader;
