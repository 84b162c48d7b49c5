/*
 * Builds ODE triangle mesh data from a model file or from a deformed copy of another model.
 * Alongside it keeps parts, which are runs of triangles with a surface material and two tag masks.
 * Loading happens on the first EnsureLoaded, and a failure is remembered until Clear. An instance
 * adds its own tag mask and material override to a shared model; its mask bits come from the
 * model's tag table, the same one the part masks are built from.
 */
#include "Physics/CollisionModel.h"

#include <cstring>

#include "Gimbrel/Deform.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Physics/PhysicsNames.h"

GIMBREL_REGISTER_CREATABLE(ACollisionModel, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(ACollisionModelInstance, Gimbrel::TObject)

namespace
{
constexpr int kCollisionPartGroup = 11;
} // namespace

ACollisionModel::ACollisionModel()
    : m_bLoaded(false), m_bFailed(false), m_bHasTags(false),
      m_Parts(Gimbrel::TStdAllocator<ACollisionModelPart>(Gimbrel::GetAllocator(kCollisionPartGroup))),
      m_TrimeshData(nullptr)
{
    m_Name[0] = '\0';
}

ACollisionModel::~ACollisionModel()
{
    Clear();
}

void ACollisionModel::Clear()
{
    // ODE's mesh data refers to the vertex and index arrays without copying them, so it goes
    // before they are emptied. The name is kept, so the model can be loaded again.
    if (m_TrimeshData)
        dGeomTriMeshDataDestroy(m_TrimeshData);
    m_TrimeshData = nullptr;
    m_SourceVertices.clear();
    m_Vertices.clear();
    m_Indices.clear();
    m_TrimeshIndices.clear();
    m_Parts.clear();
    m_Tags = ModelNameTable();
    m_bLoaded = false;
    m_bFailed = false;
    m_bHasTags = false;
}

void ACollisionModel::SetName(const char* name)
{
    Gimbrel::CopyString(m_Name, sizeof(m_Name), name ? name : "");
}

bool ACollisionModel::EnsureLoaded()
{
    if (m_bLoaded)
        return true;
    // A model that failed once is not read again on each call.
    if (m_bFailed)
        return false;
    // A loader of its own: a server without a renderer loads these too.
    AModelLoader loader;
    // The steps run in this order and stop at the first failure. Load's result needs no check here
    // because it sets m_bFailed itself.
    if (loader.Load(m_Name, AModelLoader::FLAG_MATERIAL_NAMES) && loader.Optimize() && loader.ReadAttributeTable())
        Load(loader);
    else
        m_bFailed = true;
    loader.Release();
    return !m_bFailed;
}

bool ACollisionModel::Load(const AModelLoader& loader)
{
    Clear();
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertexCount = 0;
    int indexCount = 0;
    if (loader.CopyGeometry(SOURCE_FVF, SOURCE_STRIDE, &vertices, &vertexCount, &indices, &indexCount))
    {
        // A mesh without vertices or indices counts as a failed load. The copied arrays belong to
        // this method and are deleted either way.
        if (vertexCount > 0 && indexCount > 0)
        {
            m_SourceVertices.assign(vertices, vertices + size_t(vertexCount) * SOURCE_STRIDE);
            m_Vertices.resize(size_t(vertexCount) * 3);
            // Takes the first three floats of each source vertex, its position, into a tightly
            // packed array for ODE.
            for (int v = 0; v < vertexCount; ++v)
                std::memcpy(&m_Vertices[size_t(v) * 3], vertices + size_t(v) * SOURCE_STRIDE, 3 * sizeof(float));
            m_Indices.assign(indices, indices + indexCount);
            m_bLoaded = true;
        }
        delete[] vertices;
        delete[] indices;
    }
    if (!m_bLoaded)
    {
        LogInfo("Failed to load collision model '%s'\n", m_Name);
        m_bFailed = true;
        return false;
    }

    // Parts follow the order of the attribute ranges. GetPartOfTriangle only adds up triangle
    // counts, so the ranges must follow one another without gaps from triangle 0.
    for (int r = 0; r < loader.GetAttributeRangeCount(); ++r)
    {
        const Mesh::AttributeRange& range = loader.GetAttributeRange(r);
        const int attribute = int(range.attribId);
        ACollisionModelPart part;
        loader.GetMaterial(attribute, &part.m_Material);
        part.m_iFirstTriangle = int32_t(range.faceStart);
        part.m_iTriangleCount = int32_t(range.faceCount);
        // A range without material info keeps the part's initial surface material and has no tags.
        if (attribute >= 0 && attribute < loader.GetMaterialInfoCount())
        {
            const AModelMaterialInfo& info = loader.GetMaterialInfo(attribute);
            part.m_iSurfaceMaterial = GetSurfaceMaterialIndex(info.m_Name, 0);
            AddPartTags(&part, info);
        }
        m_Parts.push_back(part);
    }
    BuildTrimeshData(true);
    return true;
}

void ACollisionModel::AddPartTags(ACollisionModelPart* part, const AModelMaterialInfo& info)
{
    for (int t = 0; t < info.m_TagCount; ++t)
    {
        const AModelMaterialInfo::Tag& tag = info.m_Tags[t];
        // Parts share one table, so the same tag name has the same bit in all of them. A negative
        // result means the table is full.
        const int bit = m_Tags.FindOrAdd(tag.m_Name);
        if (bit < 0)
        {
            LogWarning("Collision model '%s' has more than %d tags; tag '%s' is ignored\n", m_Name,
                       int(ModelNameTable::MAX_NAMES), tag.m_Name);
            continue;
        }
        const uint32_t mask = 1u << bit;
        // Setting a bit in one mask clears it in the other, so a tag is never both required and
        // forbidden; if a material lists it both ways, the last one counts. Bit 3 gives mask 8.
        if (tag.m_Positive)
        {
            part->m_uRequiredTags |= mask;
            part->m_uForbiddenTags &= ~mask;
        }
        else
        {
            part->m_uForbiddenTags |= mask;
            part->m_uRequiredTags &= ~mask;
        }
        m_bHasTags = true;
    }
}

void ACollisionModel::BuildTrimeshData(bool preprocess)
{
    // ODE reads indices as dTriIndex and keeps the pointer, so this copy is a member. Neither it
    // nor m_Vertices may be resized while the mesh data exists.
    m_TrimeshIndices.assign(m_Indices.begin(), m_Indices.end());
    m_TrimeshData = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(m_TrimeshData, m_Vertices.data(), 3 * sizeof(float), GetVertexCount(),
                                m_TrimeshIndices.data(), int(m_TrimeshIndices.size()), 3 * sizeof(dTriIndex));
    if (preprocess)
        dGeomTriMeshDataPreprocess2(m_TrimeshData, 1u << dTRIDATAPREPROCESS_BUILD_CONCAVE_EDGES, nullptr);
}

bool ACollisionModel::CloneDeformed(ACollisionModel* base, const ADeformer& deformer)
{
    // The old contents go first, so a failed clone leaves this model empty.
    Clear();
    if (!base || !base->EnsureLoaded())
    {
        LogError("Failed to clone collision model, base model is not loaded\n");
        return false;
    }
    m_Indices = base->m_Indices;
    m_Parts = base->m_Parts;
    // With the table copied, tag bits mean the same in the clone as in the base.
    m_Tags = base->m_Tags;
    m_bHasTags = base->m_bHasTags;
    m_Vertices = base->m_Vertices;
    ADeformPath path;
    // The path is built once and used for all vertices.
    deformer.BuildPath(&path);
    for (size_t v = 0; v + 2 < m_Vertices.size(); v += 3)
    {
        D3DXVECTOR3 p(m_Vertices[v], m_Vertices[v + 1], m_Vertices[v + 2]);
        deformer.MapPosition(&p, path);
        m_Vertices[v] = p.x;
        m_Vertices[v + 1] = p.y;
        m_Vertices[v + 2] = p.z;
    }
    m_bLoaded = true;
    // Must come after the vertices have been moved, since ODE builds its data from them. The clone
    // goes without the concave edge step that a loaded model gets.
    BuildTrimeshData(false);
    return true;
}

void ACollisionModel::GetTriangleInfo(int triangle, const D3DXMATRIX& transform, D3DXVECTOR3* normal,
                                      D3DXVECTOR3* centroid) const
{
    // A triangle out of range keeps three zero corners, which leads to the fallback normal below
    // and a centroid at the transformed origin.
    D3DXVECTOR3 corners[3] = {};
    if (triangle >= 0 && triangle < GetTriangleCount())
        for (int k = 0; k < 3; ++k)
        {
            const float* p = &m_Vertices[size_t(m_Indices[size_t(triangle) * 3 + size_t(k)]) * 3];
            corners[k] = D3DXVECTOR3(p[0], p[1], p[2]);
        }
    const D3DXVECTOR3 ab = corners[1] - corners[0];
    const D3DXVECTOR3 ac = corners[2] - corners[0];
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &ab, &ac);
    const float length = D3DXVec3Length(&n);
    // The cross product's length is twice the triangle's area. Perpendicular edges of 0.05 and 0.1
    // give 0.005, below the limit, so the normal becomes +Z instead of a division by almost
    // nothing.
    n = length < 0.01f ? D3DXVECTOR3(0.0f, 0.0f, 1.0f) : n / length;
    if (normal)
        D3DXVec3TransformNormal(normal, &n, &transform);
    if (centroid)
    {
        D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
        for (const D3DXVECTOR3& corner : corners)
        {
            D3DXVECTOR3 placed;
            D3DXVec3TransformCoord(&placed, &corner, &transform);
            sum += placed;
        }
        *centroid = sum / 3.0f;
    }
}

int ACollisionModel::GetPartOfTriangle(int triangle) const
{
    int total = 0;
    for (int i = 0; i < GetPartCount(); ++i)
    {
        // With parts of 10 and 5 triangles, triangle 12 is not below 10 but is below 15, so it
        // belongs to part 1. Triangle 15 is past the end and gives -1.
        total += m_Parts[size_t(i)].m_iTriangleCount;
        if (triangle < total)
            return i;
    }
    return -1;
}

bool ACollisionModel::IsTriangleEnabled(int triangle, uint32_t mask) const
{
    const ACollisionModelPart* part = GetPart(GetPartOfTriangle(triangle));
    // Without a part there are no tags to test, so the triangle counts as enabled.
    if (!part)
        return true;
    // All required bits must be set and no forbidden one. With required 1 and forbidden 4, mask 3
    // passes, mask 2 lacks the required bit and mask 5 has the forbidden one.
    return (mask & part->m_uRequiredTags) == part->m_uRequiredTags && (mask & part->m_uForbiddenTags) == 0;
}

ACollisionModelInstance::ACollisionModelInstance(ACollisionModel* model)
    : m_pModel(model), m_uTagMask(0), m_iOverridePart(OVERRIDE_NONE), m_iOverrideMaterial(0)
{
}

int ACollisionModelInstance::GetSurfaceMaterial(int part) const
{
    // The override comes before the model's own material, for all parts or for the one chosen.
    if (m_iOverridePart == OVERRIDE_ALL || part == m_iOverridePart)
        return m_iOverrideMaterial;
    const ACollisionModelPart* record = m_pModel ? m_pModel->GetPart(part) : nullptr;
    return record ? record->m_iSurfaceMaterial : 0;
}

void ACollisionModelInstance::AddTag(const char* name)
{
    // Looks the name up without adding it, so a tag that no part of the model uses changes
    // nothing.
    const int bit = m_pModel ? m_pModel->FindTag(name) : -1;
    if (bit >= 0)
        m_uTagMask |= 1u << bit;
}
