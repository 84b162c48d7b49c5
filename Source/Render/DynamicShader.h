// The dynamic shader: small models and code-built meshes whose vertices are
// written anew every frame, transformed on the processor into one dynamic
// vertex and index buffer, grouped by draw state.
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

class ADynamicShader;
struct ADynamicShaderGroup;

// Vertex of the dynamic buffers: position, normal, one texture pair.
struct ADynamicVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

class ADynamicShaderModel : public AShaderModel
{
    GIMBREL_CLASS(ADynamicShaderModel)
public:
    ADynamicShaderModel();
    ~ADynamicShaderModel() override;

    // The model file of that name in the 32-byte format; a model without
    // exactly one material warns and draws with material 0.
    bool Load(const char* lodName, ABoundingBox* bounds);

    int GetMaterialCount() override { return 1; }
    AMaterial* GetMaterial(int) override { return &m_Material; }
    void Release() override;

    std::vector<ADynamicVertex> m_Vertices;
    std::vector<uint16_t> m_Indices;
    AMaterial m_Material;
};

class ADynamicShaderModelInstance : public AShaderModelInstance
{
    GIMBREL_CLASS(ADynamicShaderModelInstance)
public:
    ADynamicShaderModelInstance(ADynamicShaderModel* model = nullptr, const D3DXMATRIX* transform = nullptr);
    ~ADynamicShaderModelInstance() override;

    void Release() override;
    void OnTransformChanged() override {}
    void Draw(ARenderItem* item) override;

    ADynamicShaderModel* m_pModel;
    const D3DXMATRIX* m_pTransform;
    ADynamicShaderGroup* m_pGroup = nullptr; // queued in this frame
};

// What a user mesh writes into.
struct ADynamicShaderOutput
{
    ADynamicShader* m_pShader;
    ADynamicVertex* m_pVertices;
    uint16_t* m_pIndices;
    uint32_t* m_pVertexCount;
    uint32_t* m_pIndexCount;
    const ARenderItem* m_pItem;
    uint32_t m_BaseVertex;
    uint32_t m_FirstIndex;
    uint32_t m_VertexCapacity;
    uint32_t m_IndexCapacity;
};

class ADynamicShaderUserMesh : public Gimbrel::TObject
{
    GIMBREL_CLASS(ADynamicShaderUserMesh)
public:
    ADynamicShaderUserMesh();
    // Leaves the group it is queued in.
    ~ADynamicShaderUserMesh() override;

    // Writes vertices from *m_pVertexCount on and indices (counted from the
    // buffer start) from *m_pIndexCount on, advancing both within their
    // capacities.
    virtual void BuildGeometry(ADynamicShaderOutput* output) = 0;

    ADynamicShaderGroup* m_pGroup = nullptr;
};

struct ADynamicShaderGroup
{
    ARenderItem m_Item;
    std::vector<ADynamicShaderModelInstance*> m_Instances;
    std::vector<ADynamicShaderUserMesh*> m_UserMeshes;
    uint32_t m_BaseVertex = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_FirstIndex = 0;
    uint32_t m_IndexCount = 0;
};

class ADynamicShader : public AShader
{
    GIMBREL_CLASS(ADynamicShader)
public:
    enum : uint32_t
    {
        VERTEX_CAPACITY = 10000,
        INDEX_CAPACITY = 20000,
        VERTEX_FORMAT = 0x112,
    };

    ADynamicShader();
    ~ADynamicShader() override;

    void Update(float dt) override;
    void OnRenderStart(ARenderStartEvent* event) override;
    void OnRenderStop(ARenderStopEvent* event) override;
    void Render(ARenderSceneEvent* event) override;
    AShaderModel* CreateModel(const char* lodName, ABoundingBox* bounds) override;
    AShaderModelInstance* CreateModelInstance(AShaderModel* model, AShaderModelInstanceCreateData* data) override;

    // Queued at the end of the group of that draw state (moved there when
    // it was queued elsewhere this pass).
    void AddInstance(ADynamicShaderModelInstance* instance, const ARenderItem& item);
    void AddUserMesh(const ARenderItem& item, ADynamicShaderUserMesh* mesh);
    void RemoveUserMesh(ADynamicShaderUserMesh* mesh);
    void RemoveInstance(ADynamicShaderModelInstance* instance);
    // Every group dropped, their texture-effect states given back.
    void ClearGroups();

    int GetGroupCount() const { return int(m_Order.size()); }
    const ADynamicShaderGroup& GetGroup(int i) const { return *m_Groups[size_t(m_Order[size_t(i)])]; }
    bool HasBuffers() const { return m_pVertices && m_pIndices; }

private:
    ADynamicShaderGroup* GroupFor(const ARenderItem& item);
    void DropStaleWork();

    std::vector<std::unique_ptr<ADynamicShaderGroup>> m_Groups; // reused from frame to frame
    std::vector<int> m_Order;
    Gfx::VertexBuffer* m_pVertices = nullptr;
    Gfx::IndexBuffer* m_pIndices = nullptr;
    uint32_t m_QueuePass = 0;
};

extern ADynamicShader* g_pDynamicShader;
