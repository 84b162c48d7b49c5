// Triangle meshes that level geometry and model units collide as, read from
// the model files on first use. Each part (one subset of the mesh) carries a
// surface material and tags that switch it on or off per use; an instance
// is one use of a model with its own tag mask and material override.
#pragma once

#include <cstdint>
#include <vector>

#include <ode/ode.h>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Object.h"
#include "Platform/Math/D3DXMath.h"
#include "Render/Material.h"
#include "Render/ModelLoader.h"

class ADeformer;

// One subset of a collision model.
struct ACollisionModelPart
{
    AMaterial m_Material;
    uint32_t m_uRequiredTags = 0;
    uint32_t m_uForbiddenTags = 0;
    int32_t m_iFirstTriangle = 0;
    int32_t m_iTriangleCount = 0;
    int32_t m_iSurfaceMaterial = 0;
};

// The world-space data of one triangle.
struct ACollisionTriangle
{
    int32_t m_iTriangle = -1;
    D3DXVECTOR3 m_Normal{0.0f, 0.0f, 1.0f};
    D3DXVECTOR3 m_Centroid{0.0f, 0.0f, 0.0f};
};

class ACollisionModel : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACollisionModel)
public:
    enum
    {
        NAME_SIZE = 32,
        // Vertex format the model files must have: position, normal, one
        // texture pair.
        SOURCE_FVF = 274,
        SOURCE_STRIDE = 32,
    };

    ACollisionModel();
    ~ACollisionModel() override;
    ACollisionModel(const ACollisionModel&) = delete;
    ACollisionModel& operator=(const ACollisionModel&) = delete;

    // Cut to 31 characters.
    void SetName(const char* name);
    const char* GetName() const { return m_Name; }

    // Loads the model file of the name on first use; a failure is final.
    bool EnsureLoaded();
    // Geometry, parts and trimesh data from a loader holding the optimised
    // mesh and its attribute table.
    bool Load(const AModelLoader& loader);
    // A copy of a loaded base with every vertex moved through the deformer.
    bool CloneDeformed(ACollisionModel* base, const ADeformer& deformer);

    bool IsLoaded() const { return m_bLoaded; }
    bool IsFailed() const { return m_bFailed; }
    bool HasTags() const { return m_bHasTags; }

    // Face normal (by the transform's rotation) and centroid (of the
    // transformed corners) of a triangle; (0, 0, 1) for a degenerate one.
    void GetTriangleInfo(int triangle, const D3DXMATRIX& transform, D3DXVECTOR3* normal,
                         D3DXVECTOR3* centroid) const;
    // The part whose running total of triangles first exceeds the index; -1
    // past the last part.
    int GetPartOfTriangle(int triangle) const;
    // True outside every part, else when the mask has every required tag of
    // the triangle's part and none of its forbidden ones.
    bool IsTriangleEnabled(int triangle, uint32_t mask) const;
    // Position (bit) of a tag, without regard to case; -1 when absent.
    int FindTag(const char* name) const { return m_Tags.Find(name); }
    const ModelNameTable& GetTags() const { return m_Tags; }
    int GetPartCount() const { return int(m_Parts.size()); }
    const ACollisionModelPart* GetPart(int index) const
    {
        return index >= 0 && index < GetPartCount() ? &m_Parts[size_t(index)] : nullptr;
    }

    int GetVertexCount() const { return int(m_Vertices.size() / 3); }
    // Three floats per vertex.
    const float* GetVertices() const { return m_Vertices.data(); }
    int GetIndexCount() const { return int(m_Indices.size()); }
    const uint16_t* GetIndices() const { return m_Indices.data(); }
    int GetTriangleCount() const { return GetIndexCount() / 3; }
    // The indices as ODE takes them, three per triangle.
    const std::vector<dTriIndex>& GetTrimeshIndices() const { return m_TrimeshIndices; }
    // The vertices as the model file gave them (SOURCE_FVF); empty for a
    // deformed copy.
    const std::vector<uint8_t>& GetSourceVertices() const { return m_SourceVertices; }
    dTriMeshDataID GetTrimeshData() const { return m_TrimeshData; }

private:
    void Clear();
    void BuildTrimeshData(bool preprocess);
    // Enters a part's tags; the 21st and later distinct tags are dropped.
    void AddPartTags(ACollisionModelPart* part, const AModelMaterialInfo& info);

    char m_Name[NAME_SIZE];
    bool m_bLoaded;
    bool m_bFailed;
    bool m_bHasTags;
    std::vector<uint8_t> m_SourceVertices;
    std::vector<float> m_Vertices;
    std::vector<uint16_t> m_Indices;
    std::vector<ACollisionModelPart, Gimbrel::TStdAllocator<ACollisionModelPart>> m_Parts;
    ModelNameTable m_Tags;
    // ODE keeps pointers to the vertices and these indices.
    std::vector<dTriIndex> m_TrimeshIndices;
    dTriMeshDataID m_TrimeshData;
};

// One use of a collision model by a physics object.
class ACollisionModelInstance : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACollisionModelInstance)
public:
    enum : int32_t
    {
        OVERRIDE_NONE = -2,
        OVERRIDE_ALL = -1,
    };

    explicit ACollisionModelInstance(ACollisionModel* model = nullptr);

    ACollisionModel* GetModel() const { return m_pModel; }
    void SetModel(ACollisionModel* model) { m_pModel = model; }
    uint32_t GetTagMask() const { return m_uTagMask; }
    void SetTagMask(uint32_t mask) { m_uTagMask = mask; }

    // The override material for the override part (every part with
    // OVERRIDE_ALL), else the part's own.
    int GetSurfaceMaterial(int part) const;
    void SetOverride(int part, int material)
    {
        m_iOverridePart = part;
        m_iOverrideMaterial = material;
    }
    void ClearOverride() { SetOverride(OVERRIDE_NONE, 0); }
    // Sets the tag's bit when the model has the tag.
    void AddTag(const char* name);
    bool HasTags() const { return m_pModel && m_pModel->HasTags(); }
    bool IsTriangleEnabled(int triangle) const
    {
        return !m_pModel || m_pModel->IsTriangleEnabled(triangle, m_uTagMask);
    }

private:
    ACollisionModel* m_pModel;
    uint32_t m_uTagMask;
    int32_t m_iOverridePart;
    int32_t m_iOverrideMaterial;
};
