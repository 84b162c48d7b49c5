// The mesh shader: models that move. Geometry is loaded once into shared
// vertex and index buffers as one triangle strip per subset; each frame the
// instances queue one draw per subset, grouped by draw state into batches
// that are drawn in as many passes as their texture effects need.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Math/D3DXMath.h"
#include "Render/Material.h"
#include "Render/RenderItem.h"
#include "Render/Shader.h"

namespace Gfx
{
class VertexBuffer;
class IndexBuffer;
} // namespace Gfx

struct AMeshSubset
{
    uint16_t m_Buffer = 0;
    uint16_t m_BaseVertex = 0;
    uint16_t m_FirstIndex = 0;
    uint16_t m_VertexCount = 0;
    uint16_t m_IndexCount = 0;
    int m_SurfaceKind = 0;
    AMaterial m_Material;
    // Bounding sphere of the vertices, in model space.
    D3DXVECTOR3 m_Centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    float m_Radius = 0.0f;
};

class AMeshShaderModel : public AShaderModel
{
    GIMBREL_CLASS(AMeshShaderModel)
public:
    enum { MAX_SUBSETS = 16 };

    AMeshShaderModel();
    ~AMeshShaderModel() override;

    // The model file of that name, its subsets added to the shader's
    // buffers; the bounds become those of its vertices. False, logged, on
    // any failure.
    bool Load(const char* lodName, ABoundingBox* bounds);

    int GetMaterialCount() override { return m_SubsetCount; }
    AMaterial* GetMaterial(int index) override;
    void Release() override;

    int GetSubsetCount() const { return m_SubsetCount; }
    const AMeshSubset& GetSubset(int i) const { return m_Subsets[i]; }

private:
    int m_SubsetCount = 0;
    AMeshSubset m_Subsets[MAX_SUBSETS];
};

class AMeshShaderModelInstance : public AShaderModelInstance
{
    GIMBREL_CLASS(AMeshShaderModelInstance)
public:
    AMeshShaderModelInstance(AMeshShaderModel* model = nullptr, const D3DXMATRIX* transform = nullptr);
    ~AMeshShaderModelInstance() override;

    void Release() override;
    void OnTransformChanged() override {}
    // One queued draw per subset.
    void Draw(ARenderItem* item) override;

private:
    AMeshShaderModel* m_pModel;
    const D3DXMATRIX* m_pTransform;
};

class AMeshShader : public AShader
{
    GIMBREL_CLASS(AMeshShader)
public:
    enum : uint32_t
    {
        MAX_GEOMETRY_BUFFERS = 10,
        BUFFER_VERTICES = 65534,
        BUFFER_INDICES = 65534,
        VERTEX_STRIDE = 32,
        VERTEX_FORMAT = 0x112, // position, normal, one texture pair
        // Per-pass storage of batches and draws.
        MAX_BATCHES = 128,
        MAX_DRAWS = 2048,
    };

    AMeshShader();
    ~AMeshShader() override;

    void Update(float dt) override;
    void Render(ARenderSceneEvent* event) override;
    AShaderModel* CreateModel(const char* lodName, ABoundingBox* bounds) override;
    AShaderModelInstance* CreateModelInstance(AShaderModel* model, AShaderModelInstanceCreateData* data) override;

    // Copies the subset into the last buffer with room, or the next one.
    // False, with a warning, when all buffers are full or cannot be made.
    bool AddGeometry(const uint8_t* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                     AMeshSubset* out);
    // The draw joins the batch of equal state, or a new batch placed after
    // the one of the lowest change score. Work queued in an earlier pass
    // that never rendered is dropped first.
    void QueueDraw(const AMeshSubset* subset, const D3DXMATRIX* transform, const ARenderItem& item);
    // Drops every queued batch, giving their texture-effect states back.
    void ClearQueue();

    int GetGeometryBufferCount() const { return int(m_BufferCount); }
    int GetBatchCount() const { return int(m_Order.size()); }
    // Draws of the i-th batch in drawing order.
    int GetBatchDrawCount(int i) const { return m_Batches[size_t(m_Order[size_t(i)])].m_DrawCount; }
    uint32_t GetBufferVerticesUsed(int buffer) const { return m_Buffers[buffer].m_VerticesUsed; }

private:
    struct GeometryBuffer
    {
        Gfx::VertexBuffer* m_pVertices = nullptr;
        Gfx::IndexBuffer* m_pIndices = nullptr;
        uint32_t m_VerticesUsed = 0;
        uint32_t m_IndicesUsed = 0;
    };
    struct QueuedDraw
    {
        const D3DXMATRIX* m_pTransform;
        const AMeshSubset* m_pSubset;
        int m_Next;
        float m_Depth = 0.0f; // view depth of the bounding sphere's centre
    };
    struct Batch
    {
        ARenderItem m_Item;
        int m_FirstDraw = -1;
        int m_LastDraw = -1;
        int m_DrawCount = 0;
    };

    bool OpenBuffer();
    void WarnFull(const char* what);
    // Opaque batches and their draws go nearest first (by the view depth of
    // the subsets' bounding spheres, ties in queue order), so hidden
    // fragments fail the depth test early; blended batches keep their
    // places in the order.
    void SortOpaqueFrontToBack();

    uint32_t m_BufferCount = 0;
    GeometryBuffer m_Buffers[MAX_GEOMETRY_BUFFERS];
    std::unique_ptr<Batch[]> m_Batches;
    std::vector<int> m_Order; // batch numbers in drawing order
    std::vector<QueuedDraw> m_Draws;
    std::vector<int> m_SortScratch;
    std::vector<int> m_DrawScratch;
    std::vector<float> m_BatchDepths;
    uint32_t m_QueuePass = 0; // pass number the queued work belongs to
    bool m_bWarnedFull = false;
};

extern AMeshShader* g_pMeshShader;
