// The particle shader: camera-facing quads and beam strips that particle
// systems emit while the scene renders, gathered into one dynamic vertex and
// index buffer in runs of equal texture and blend mode, drawn after the solid
// geometry without depth writes.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Platform/Math/D3DXMath.h"
#include "Render/Shader.h"

class ATexture;

namespace Gfx
{
class VertexBuffer;
class IndexBuffer;
} // namespace Gfx

// Position, packed ARGB colour, one texture-coordinate pair.
struct AParticleVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(AParticleVertex) == 24, "particle vertices are 24 bytes");

// Consecutive triangles of one texture and blend mode.
struct AParticleRun
{
    ATexture* m_pTexture;
    int m_BlendMode;
    int m_FirstIndex;
    int m_BaseVertex;
    int m_TriangleCount;
};

class AParticleShader : public AShader
{
    GIMBREL_CLASS(AParticleShader)
public:
    enum
    {
        BLEND_ALPHA = 0,
        BLEND_ADDITIVE = 1,
        TRIANGLE_CAPACITY = 4000,
        VERTEX_CAPACITY = TRIANGLE_CAPACITY * 3,
        INDEX_CAPACITY = TRIANGLE_CAPACITY * 3,
        INITIAL_RUNS = 50,
    };
    // Below this length of the segment's side vector the fallback is used.
    static constexpr float MIN_SIDE_LENGTH = 0.01f;

    AParticleShader();
    ~AParticleShader() override;

    void Update(float dt) override;
    bool CanMoveInstances() override { return true; }
    void OnRenderStart(ARenderStartEvent* event) override;
    void OnRenderStop(ARenderStopEvent* event) override;
    void Render(ARenderSceneEvent* event) override;

    // Continues the last run when texture and mode match, else starts one.
    void SetBatch(ATexture* texture, int blendMode);
    void SetTexture(ATexture* texture) { SetBatch(texture, BLEND_ALPHA); }

    // Corners c + a + b (uv t + du + dv, colour2), c + a - b (colour0),
    // c - a + b (colour3), c - a - b (colour1).
    void AddQuad(const D3DXVECTOR3& c, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR2& t,
                 const D3DXVECTOR2& du, const D3DXVECTOR2& dv, uint32_t colour0, uint32_t colour1,
                 uint32_t colour2, uint32_t colour3);
    // The whole texture, corner c - a + b at texel (0, 0).
    void AddQuadSimple(const D3DXVECTOR3& c, const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t colour);
    void AddQuadRect(const D3DXVECTOR3& c, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const float uvMin[2],
                     const float uvMax[2], uint32_t colour0, uint32_t colour1, uint32_t colour2, uint32_t colour3);
    // Facing the current camera, world up z.
    void AddBillboard(const D3DXVECTOR3& c, float halfWidth, float halfHeight, uint32_t colour);
    void AddBillboardRect(const D3DXVECTOR3& c, float halfWidth, float halfHeight, const float uvMin[2],
                          const float uvMax[2], uint32_t colour0, uint32_t colour1, uint32_t colour2,
                          uint32_t colour3);
    // A six-vertex strip with pointed ends from one point to another.
    void AddSegment(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& eye,
                    const D3DXVECTOR3& viewDirection, const D3DXVECTOR3& fallbackSide, float width,
                    const float uvMin[2], const float uvMax[2], uint32_t colourFrom, uint32_t colourTo);

    // What the frame holds so far (tests, statistics).
    int GetQueuedTriangles() const { return m_QueuedTriangles; }
    int GetRunCount() const { return int(m_Runs.size()); }
    const AParticleRun& GetRun(int index) const { return m_Runs[size_t(index)]; }
    int GetVerticesWritten() const { return m_VerticesWritten; }
    int GetIndicesWritten() const { return m_IndicesWritten; }
    // The locked vertices of this frame (null while unlocked).
    const AParticleVertex* GetLockedVertices() const { return m_pLockedVertices; }
    const uint16_t* GetLockedIndices() const { return m_pLockedIndices; }
    bool HasDeviceResources() const { return m_pVertices != nullptr && m_pIndices != nullptr; }
    // The runs the last Render drew and the buffers they are in, whose
    // memory copies a benchmark reads back until the next Update.
    int GetDrawnRunCount() const { return int(m_DrawnRuns.size()); }
    const AParticleRun& GetDrawnRun(int index) const { return m_DrawnRuns[size_t(index)]; }
    Gfx::VertexBuffer* GetVertexBuffer() const { return m_pVertices; }
    Gfx::IndexBuffer* GetIndexBuffer() const { return m_pIndices; }
    // Draw calls since the last Update (benchmarks).
    int GetLastDrawCount() const { return m_LastDrawCount; }
    // Puts triangles on the queue (tests of the capacity limits).
    void SetQueuedTrianglesForTest(int count) { m_QueuedTriangles = count; }

private:
    bool Lock();
    void Unlock();
    // Room for the vertices and indices of one more shape in a run.
    bool HasRoom(int triangles, int vertices, int indices) const;

    std::vector<AParticleRun, Gimbrel::TStdAllocator<AParticleRun>> m_Runs;
    std::vector<AParticleRun, Gimbrel::TStdAllocator<AParticleRun>> m_DrawnRuns;
    int m_QueuedTriangles;
    int m_TriangleCapacity;
    Gfx::VertexBuffer* m_pVertices;
    Gfx::IndexBuffer* m_pIndices;
    AParticleVertex* m_pLockedVertices;
    uint16_t* m_pLockedIndices;
    int m_VerticesWritten;
    int m_IndicesWritten;
    int m_LastDrawCount;
};

extern AParticleShader* g_pParticleShader;

// Adds v to the translation row of the matrix; that row.
D3DXVECTOR3* MatrixAddTranslation(D3DXMATRIX* matrix, const D3DXVECTOR3& v);
