// The welded shader: static level geometry baked into world space. Every
// instance's subsets are copied, transformed (or bent along a deformer's
// path), into shared batches grouped by material, their strips joined into
// one index list per batch, and the seams between neighbouring pieces closed
// by welding their edge vertices together. Visible pieces of a batch that
// share a draw state are drawn with one strip call per run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Gimbrel/Deform.h"
#include "Gimbrel/Geometry.h"
#include "Gimbrel/List.h"
#include "Platform/Math/D3DXMath.h"
#include "Render/Material.h"
#include "Render/ModelLoader.h"
#include "Render/RenderItem.h"
#include "Render/Shader.h"

namespace Gfx
{
class VertexBuffer;
class IndexBuffer;
} // namespace Gfx

class ARenderSceneEvent;
class AWeldedBatch;
class AWeldedShaderModelInstance;

// Position, normal, one texture pair.
struct AWeldedVertex
{
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Normal;
    float m_U, m_V;
};
static_assert(sizeof(AWeldedVertex) == 32, "welded vertices are 32 bytes");

struct AWeldedSubset
{
    std::vector<AWeldedVertex> m_Vertices; // model space
    std::vector<uint16_t> m_Indices;       // strip, relative to the first vertex
    std::vector<uint16_t> m_EdgeVertices;  // ascending vertex numbers
    AMaterial m_Material;
    uint32_t m_RequiredTags = 0;
    uint32_t m_ExcludedTags = 0;
};

class AWeldedShaderModel : public AShaderModel
{
    GIMBREL_CLASS(AWeldedShaderModel)
public:
    enum { MAX_SUBSETS = 16 };
    // Vertices on the bounds shrunk by this much on every side are edges.
    static constexpr float EDGE_MARGIN = 1.0f;

    AWeldedShaderModel();
    ~AWeldedShaderModel() override;

    // The model file of that name: its subsets, tag masks, bounds and edge
    // vertices. More than 16 materials load with no subsets; false, logged,
    // when the file cannot be read.
    bool Load(const char* lodName, ABoundingBox* bounds);

    int GetMaterialCount() override { return m_SubsetCount; }
    AMaterial* GetMaterial(int index) override;
    void Release() override;

    int GetSubsetCount() const { return m_SubsetCount; }
    const AWeldedSubset& GetSubset(int i) const { return m_Subsets[i]; }
    const ABoundingBox& GetBounds() const { return m_Bounds; }
    const ModelNameTable& GetTags() const { return m_Tags; }

private:
    ABoundingBox m_Bounds;
    int m_SubsetCount = 0;
    AWeldedSubset m_Subsets[MAX_SUBSETS];
    ModelNameTable m_Tags;
};

// Creation words of a welded instance, after the transform: the deformer
// (null: rigid), a group word and the instance tag mask.
struct AWeldedInstanceWords
{
    enum { DEFORMER = 1, GROUP = 2, TAG_MASK = 3 };
};

class AWeldedShaderModelInstance : public AShaderModelInstance, public Gimbrel::TDList<AWeldedShaderModelInstance>::Node
{
    GIMBREL_CLASS(AWeldedShaderModelInstance)
public:
    AWeldedShaderModelInstance();
    // Gives its batch items back.
    ~AWeldedShaderModelInstance() override;

    // Box, tag mask and batch space of each subset drawn.
    void Init(AWeldedShaderModel* model, AShaderModelInstanceCreateData* data, uint32_t order);

    void Release() override;
    void OnTransformChanged() override {}
    // Marks its batch items and batches visible this frame.
    void Draw(ARenderItem* item) override;

    const AOrientedBox& GetBox() const { return m_Box; }
    AWeldedShaderModel* GetModel() const { return m_pModel; }
    AWeldedBatch* GetBatch(int subset) const { return m_pBatches[subset]; }
    int GetBatchItem(int subset) const { return m_BatchItems[subset]; }
    const ARenderItem& GetRenderItem(int subset) const { return m_RenderItems[subset]; }
    uint32_t GetOrder() const { return m_Order; }
    const ADeformer* GetDeformer() const { return m_pDeformer; }

    // The model-space vertex placed in the world.
    void PlaceVertex(const AWeldedVertex& in, D3DXVECTOR3* position, D3DXVECTOR3* normal) const;

private:
    friend class AWeldedBatch;
    friend class AWeldedShader;

    AOrientedBox m_Box;
    int m_SubsetCount = 0;
    AWeldedBatch* m_pBatches[AWeldedShaderModel::MAX_SUBSETS] = {};
    int m_BatchItems[AWeldedShaderModel::MAX_SUBSETS] = {};
    ARenderItem m_RenderItems[AWeldedShaderModel::MAX_SUBSETS];
    uint32_t m_TagMask = 0;
    AWeldedShaderModel* m_pModel = nullptr;
    const D3DXMATRIX* m_pTransform = nullptr;
    const ADeformer* m_pDeformer = nullptr;
    uintptr_t m_Group = 0;
    uint32_t m_Order = 0;
    D3DXMATRIX m_Inverse; // of the transform: welding searches in this space
    ADeformPath m_Path;
};

using AWeldedInstanceList = Gimbrel::TDList<AWeldedShaderModelInstance>;

struct AWeldedBatchItem
{
    enum : uint16_t { FLAG_VISIBLE = 1, FLAG_DRAWN = 4 };

    uint16_t m_FirstIndex;
    uint16_t m_IndexCount;
    uint16_t m_BaseVertex;
    uint16_t m_VertexCount;
    uint16_t m_Flags;
    uint16_t m_Subset;
    AWeldedShaderModelInstance* m_pInstance; // null once the instance is gone
};

class AWeldedBatch
{
public:
    enum : uint32_t
    {
        CAPACITY_VERTICES = 8000,
        CAPACITY_INDICES = 8000,
        MAX_ITEMS = 1000,
        VERTEX_STRIDE = 32,
        VERTEX_FORMAT = 0x112,
        // Indices a join may add before a subset's strip.
        MAX_JOIN = 3,
    };

    AWeldedBatch();
    ~AWeldedBatch();
    AWeldedBatch(const AWeldedBatch&) = delete;
    AWeldedBatch& operator=(const AWeldedBatch&) = delete;

    // The buffers of a new batch; false, logged, when they cannot be made.
    bool Create(const AMaterial& material);
    // No items, nothing used; reservations stay.
    void Reset();
    // Room for the subset besides what is used and reserved.
    bool Fits(const AWeldedSubset& subset) const;
    void Reserve(const AWeldedSubset& subset);
    // The reservation of a piece removed before the batch was rebuilt.
    void Unreserve(const AWeldedSubset& subset);

    // Appends the instance's subset (placed, its edge vertices welded to the
    // neighbours); false, nothing written, when it does not fit. Between
    // BeginRebuild and EndRebuild.
    bool AddSubset(AWeldedShaderModelInstance* instance, int subset,
                   const std::vector<AWeldedShaderModelInstance*>& neighbours);
    bool BeginRebuild();
    void EndRebuild();
    // An item of a removed instance.
    void ForgetItem(int item);

    // The strip draws it made; 0 when not visible.
    int Render(ARenderSceneEvent* event);

    const AMaterial& GetMaterial() const { return m_Material; }
    int GetItemCount() const { return m_ItemCount; }
    const AWeldedBatchItem& GetItem(int i) const { return m_Items[size_t(i)]; }
    uint32_t GetUsedVertices() const { return m_UsedVertices; }
    uint32_t GetUsedIndices() const { return m_UsedIndices; }
    uint32_t GetPendingVertices() const { return m_PendingVertices; }
    int GetLiveItems() const { return m_LiveItems; }
    uint32_t GetFreedVertices() const { return m_FreedVertices; }
    bool IsDirty() const { return m_bDirty; }
    Gfx::VertexBuffer* GetVertexBuffer() const { return m_pVertices; }
    Gfx::IndexBuffer* GetIndexBuffer() const { return m_pIndices; }

private:
    friend class AWeldedShader;
    friend class AWeldedShaderModelInstance;

    void WeldVertex(AWeldedShaderModelInstance* instance, D3DXVECTOR3* position, D3DXVECTOR3* normal,
                    const std::vector<AWeldedShaderModelInstance*>& neighbours) const;

    Gfx::VertexBuffer* m_pVertices = nullptr;
    Gfx::IndexBuffer* m_pIndices = nullptr;
    AMaterial m_Material;
    uintptr_t m_Group = 0;
    bool m_bVisible = false;
    bool m_bDirty = false;
    int m_ItemCount = 0;
    std::unique_ptr<AWeldedBatchItem[]> m_Items;
    uint32_t m_UsedVertices = 0;
    uint32_t m_UsedIndices = 0;
    uint32_t m_PendingVertices = 0;
    uint32_t m_PendingIndices = 0;
    uint32_t m_PendingItems = 0;
    int m_LastIndex = -1;
    bool m_bOdd = true;
    int m_LiveItems = 0;
    uint32_t m_FreedVertices = 0;
    AWeldedVertex* m_pLockedVertices = nullptr;
    uint16_t* m_pLockedIndices = nullptr;
    std::vector<uint16_t> m_GroupScratch; // items of the group Render draws
};

class AWeldedShader : public AShader
{
    GIMBREL_CLASS(AWeldedShader)
public:
    // Squared distance below which edge vertices weld, the weight of the
    // normals' difference, the neighbour boxes' inflation, the re-check
    // interval and the freed vertices that make a re-check rebuild.
    static constexpr float WELD_DISTANCE_SQ = 0.4f;
    static constexpr float NORMAL_WEIGHT = 0.001f;
    static constexpr float NORMAL_WEIGHT_Z = 10.0f;
    static constexpr float BOX_INFLATION = 0.5f;
    static constexpr float RECHECK_INTERVAL = 0.1f;
    static constexpr uint32_t FREED_THRESHOLD = 100;
    enum { MAX_DEFORMED_NEIGHBOURS = 50 };

    AWeldedShader();
    ~AWeldedShader() override;

    void Update(float dt) override;
    bool CanMoveInstances() override { return false; }
    void Render(ARenderSceneEvent* event) override;
    AShaderModel* CreateModel(const char* lodName, ABoundingBox* bounds) override;
    AShaderModelInstance* CreateModelInstance(AShaderModel* model, AShaderModelInstanceCreateData* data) override;

    // The first batch of cost 0 for the subset, else a new one placed just
    // before the cheapest; null when no batch can be made.
    AWeldedBatch* FindOrCreateBatch(const AWeldedSubset& subset);
    void RebuildBatch(AWeldedBatch* batch);

    int GetBatchCount() const { return int(m_Batches.size()); }
    AWeldedBatch* GetBatch(int i) const { return m_Batches[size_t(i)].get(); }
    int GetInstanceCount() const;
    // Strip draws of the last Render, every pass counted.
    int GetLastDrawCount() const { return m_LastDrawCount; }

private:
    friend class AWeldedShaderModelInstance;

    // The order Render draws the batches in: batches whose visible pieces
    // never blend go nearest first (by the view depth of the nearest piece's
    // box centre, ties in batch order) in the places such batches have;
    // the others keep theirs.
    void SortOpaqueFrontToBack();

    std::vector<std::unique_ptr<AWeldedBatch>> m_Batches;
    std::vector<int> m_DrawOrder;
    std::vector<size_t> m_OpaqueSlots;
    std::vector<int> m_SortedOpaque;
    std::vector<float> m_Depths;
    AWeldedInstanceList m_Instances;
    size_t m_NextRecheck = 0;
    float m_RecheckTimer = 0.0f;
    uint32_t m_NextOrder = 0;
    int m_LastDrawCount = 0;
    std::vector<AWeldedShaderModelInstance*> m_Neighbours;
};

extern AWeldedShader* g_pWeldedShader;
