/*
 * Collects small models and code-built meshes during a pass, merges them into one vertex and one
 * index buffer and draws them group by group. Drawing an instance leads through AddInstance to
 * GroupFor, which finds or makes the group for its draw state and gives it a place in m_Order.
 * Render fills the buffers in that order, draws the groups that hold triangles and empties the
 * queue. A queued object and its group refer to each other, so both links have to be set and cut
 * together. OnRenderStart must have made the buffers before Render can draw.
 */
#include "Render/DynamicShader.h"

#include <algorithm>
#include <cstring>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Render/ModelLoader.h"
#include "Render/RenderConVars.h"
#include "Render/RenderManager.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"

ADynamicShader* g_pDynamicShader = nullptr;

GIMBREL_REGISTER_CLASS(ADynamicShaderModel, AShaderModel)
GIMBREL_REGISTER_CLASS(ADynamicShaderModelInstance, AShaderModelInstance)
GIMBREL_REGISTER_CLASS(ADynamicShaderUserMesh, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS_EX(ADynamicShader, AShader, GIMBREL_FACTORY(ADynamicShader), 1, 0, &g_pDynamicShader,
                          nullptr)

namespace
{

// Keeps the order of the remaining items; an item that is not in the list changes nothing.
template <typename T>
void EraseOne(std::vector<T*>& list, T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

} // namespace

// --- models -------------------------------------------------------------------

ADynamicShaderModel::ADynamicShaderModel() = default;
ADynamicShaderModel::~ADynamicShaderModel() = default;

void ADynamicShaderModel::Release()
{
    delete this;
}

bool ADynamicShaderModel::Load(const char* lodName, ABoundingBox* bounds)
{
    // Emptied before loading, so a failed load leaves an empty box instead of the caller's old
    // values.
    bounds->SetEmpty();
    std::unique_ptr<AModelLoader> own;
    AModelLoader& loader = RendererModelLoader(&own);
    if (!loader.Load(lodName, 0) || !loader.Optimize())
    {
        loader.Release();
        return false;
    }
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertexCount = 0, indexCount = 0;
    if (!loader.CopyGeometry(ADynamicShader::VERTEX_FORMAT, sizeof(ADynamicVertex), &vertices, &vertexCount, &indices,
                             &indexCount))
    {
        LogWarning("Dynamic model '%s' failed to get data\n", lodName);
        loader.Release();
        return false;
    }
    m_Vertices.resize(size_t(vertexCount));
    // Copied as raw bytes, so the fields of ADynamicVertex have to match the layout named by
    // VERTEX_FORMAT.
    std::memcpy(m_Vertices.data(), vertices, m_Vertices.size() * sizeof(ADynamicVertex));
    m_Indices.assign(indices, indices + indexCount);
    // CopyGeometry hands over both arrays, and they are freed here once the vectors hold their own
    // copies.
    delete[] vertices;
    delete[] indices;
    for (const ADynamicVertex& v : m_Vertices)
        BoundingBoxAddPoint(bounds, D3DXVECTOR3(v.x, v.y, v.z));
    if (loader.GetMaterialCount() != 1)
        LogWarning("Dynamic model '%s' fails to have exactly one material per object\n", lodName);
    // A model with no material still loads; m_Material then stays as constructed.
    if (loader.GetMaterialCount() >= 1)
        loader.GetMaterial(0, &m_Material);
    loader.Release();
    return true;
}

// Neither pointer is owned. Render reads through both after Draw has returned, so model and matrix
// must live until the queue is drawn or cleared, and a matrix changed in between is drawn with its
// new values.
ADynamicShaderModelInstance::ADynamicShaderModelInstance(ADynamicShaderModel* model, const D3DXMATRIX* transform)
    : m_pModel(model), m_pTransform(transform)
{
}

ADynamicShaderModelInstance::~ADynamicShaderModelInstance()
{
    // A queued instance has to leave its group before it dies, or Render would follow a dangling
    // pointer.
    if (m_pGroup && g_pDynamicShader)
        g_pDynamicShader->RemoveInstance(this);
}

void ADynamicShaderModelInstance::Release()
{
    delete this;
}

void ADynamicShaderModelInstance::Draw(ARenderItem* item)
{
    if (!m_pModel || !item || !g_pDynamicShader)
        return;
    ARenderItem own;
    // This item lasts for the call alone; a new group fills its own m_Item from it in GroupFor.
    item->BuildSubsetItem(&own, 0, m_pModel->m_Material);
    g_pDynamicShader->AddInstance(this, own);
}

ADynamicShaderUserMesh::ADynamicShaderUserMesh() = default;

ADynamicShaderUserMesh::~ADynamicShaderUserMesh()
{
    if (m_pGroup && g_pDynamicShader)
        g_pDynamicShader->RemoveUserMesh(this);
}

// --- the shader ---------------------------------------------------------------

ADynamicShader::ADynamicShader()
{
    m_Groups.reserve(10);
    g_pDynamicShader = this;
}

ADynamicShader::~ADynamicShader()
{
    // Cuts the back links of objects that outlive the shader, so their destructors find no group
    // to leave.
    ClearGroups();
    OnRenderStop(nullptr);
    if (g_pDynamicShader == this)
        g_pDynamicShader = nullptr;
}

void ADynamicShader::Update(float)
{
    m_bEnabled = !g_TestNoDynamicShader.GetBool();
}

void ADynamicShader::OnRenderStart(ARenderStartEvent*)
{
    // A repeated start keeps the buffers it already has.
    if (HasBuffers())
        return;
    const uint32_t usage = Gfx::Usage::WriteOnly | Gfx::Usage::Dynamic;
    // With 32-byte vertices and 2-byte indices this asks for 320000 and 40000 bytes.
    if (RenderState::CreateVertexBuffer(VERTEX_CAPACITY * sizeof(ADynamicVertex), usage, VERTEX_FORMAT,
                                        Gfx::Pool::Default, &m_pVertices) != Gfx::Ok ||
        RenderState::CreateIndexBuffer(INDEX_CAPACITY * 2, usage, Gfx::Format::Index16, Gfx::Pool::Default,
                                       &m_pIndices) != Gfx::Ok)
    {
        LogWarning("Dynamic shader buffers could not be created\n");
        // Releases whichever buffer was made, so the shader ends up with both or neither.
        OnRenderStop(nullptr);
    }
}

void ADynamicShader::OnRenderStop(ARenderStopEvent*)
{
    if (m_pVertices)
        m_pVertices->Release();
    if (m_pIndices)
        m_pIndices->Release();
    m_pVertices = nullptr;
    m_pIndices = nullptr;
}

AShaderModel* ADynamicShader::CreateModel(const char* lodName, ABoundingBox* bounds)
{
    return CreateLoadedShaderModel<ADynamicShaderModel>(lodName, bounds);
}

AShaderModelInstance* ADynamicShader::CreateModelInstance(AShaderModel* model, AShaderModelInstanceCreateData* data)
{
    return CreateShaderModelInstanceOf<ADynamicShaderModelInstance, ADynamicShaderModel>(model, data);
}

// Work queued in an earlier pass that was never rendered is thrown away when the first object of a
// new pass arrives. Without this, old entries would be drawn along with the new ones.
void ADynamicShader::DropStaleWork()
{
    if (m_QueuePass == g_RenderPassNumber)
        return;
    ClearGroups();
    m_QueuePass = g_RenderPassNumber;
}

// Returns the group whose state change cost to the item is zero, or starts a new one directly
// behind the cheapest neighbour, which keeps similar states next to each other. With costs 5, 2
// and 7 for the order 0, 1, 2, the new group 3 goes in after position 1 and the order becomes 0,
// 1, 3, 2. On equal costs the earlier position wins.
ADynamicShaderGroup* ADynamicShader::GroupFor(const ARenderItem& item)
{
    int bestPosition = -1, bestCost = 0;
    for (size_t position = 0; position < m_Order.size(); ++position)
    {
        ADynamicShaderGroup& group = *m_Groups[size_t(m_Order[position])];
        const int cost = GetStateChangeCost(group.m_Item, item);
        if (cost == 0)
            return &group;
        if (bestPosition < 0 || cost < bestCost)
        {
            bestPosition = int(position);
            bestCost = cost;
        }
    }
    // Numbers in m_Order are handed out from 0 upwards and dropped all at once, so its size is the
    // next free group. Groups left from earlier frames are reused before another is allocated.
    // Each sits behind its own pointer, so m_pGroup links stay valid when m_Groups grows.
    const int number = int(m_Order.size());
    if (size_t(number) == m_Groups.size())
        m_Groups.push_back(std::make_unique<ADynamicShaderGroup>());
    ADynamicShaderGroup& group = *m_Groups[size_t(number)];
    group.m_Item.Assign(item);
    m_Order.insert(bestPosition < 0 ? m_Order.end() : m_Order.begin() + bestPosition + 1, number);
    return &group;
}

void ADynamicShader::AddInstance(ADynamicShaderModelInstance* instance, const ARenderItem& item)
{
    if (!instance)
        return;
    // Stale work goes first: that clears old m_pGroup links, and RemoveInstance then has to deal
    // with links of this pass alone. Removing before adding keeps an instance from being queued
    // twice. The instance needs a model, since Render reads it without a check.
    DropStaleWork();
    RemoveInstance(instance);
    ADynamicShaderGroup* group = GroupFor(item);
    group->m_Instances.push_back(instance);
    instance->m_pGroup = group;
}

void ADynamicShader::AddUserMesh(const ARenderItem& item, ADynamicShaderUserMesh* mesh)
{
    if (!mesh)
        return;
    DropStaleWork();
    RemoveUserMesh(mesh);
    ADynamicShaderGroup* group = GroupFor(item);
    group->m_UserMeshes.push_back(mesh);
    mesh->m_pGroup = group;
}

void ADynamicShader::RemoveUserMesh(ADynamicShaderUserMesh* mesh)
{
    if (!mesh || !mesh->m_pGroup)
        return;
    EraseOne(mesh->m_pGroup->m_UserMeshes, mesh);
    mesh->m_pGroup = nullptr;
}

void ADynamicShader::RemoveInstance(ADynamicShaderModelInstance* instance)
{
    if (!instance || !instance->m_pGroup)
        return;
    // The group keeps its place in m_Order even when this empties it; Render skips it for having
    // no triangles.
    EraseOne(instance->m_pGroup->m_Instances, instance);
    instance->m_pGroup = nullptr;
}

// Resets the groups in use but keeps their objects and vector storage for the next pass. The back
// links must be cut before the lists are emptied, as the lists are the way to reach the queued
// objects.
void ADynamicShader::ClearGroups()
{
    for (int number : m_Order)
    {
        ADynamicShaderGroup& group = *m_Groups[size_t(number)];
        for (ADynamicShaderModelInstance* instance : group.m_Instances)
            instance->m_pGroup = nullptr;
        for (ADynamicShaderUserMesh* mesh : group.m_UserMeshes)
            mesh->m_pGroup = nullptr;
        group.m_Instances.clear();
        group.m_UserMeshes.clear();
        group.m_Item.RemoveAllTextureEffects();
        group.m_BaseVertex = group.m_VertexCount = group.m_FirstIndex = group.m_IndexCount = 0;
    }
    m_Order.clear();
}

void ADynamicShader::Render(ARenderSceneEvent* event)
{
    if (m_Order.empty())
        return;
    uint8_t* vertexBytes = nullptr;
    uint8_t* indexBytes = nullptr;
    if (!HasBuffers() || m_pVertices->Lock(0, 0, &vertexBytes, Gfx::LockFlag::Discard) != Gfx::Ok)
    {
        // Without writable buffers this pass draws nothing, and its queue is dropped instead of
        // waiting for a later one.
        ClearGroups();
        return;
    }
    if (m_pIndices->Lock(0, 0, &indexBytes, Gfx::LockFlag::Discard) != Gfx::Ok)
    {
        // The vertex buffer is already locked at this point and has to be unlocked before leaving.
        m_pVertices->Unlock();
        ClearGroups();
        return;
    }
    ADynamicVertex* vertices = reinterpret_cast<ADynamicVertex*>(vertexBytes);
    uint16_t* indices = reinterpret_cast<uint16_t*>(indexBytes);
    // Both counters run on across all groups, so each group takes the range that starts where the
    // previous one ended.
    uint32_t vertexCount = 0, indexCount = 0;
    for (int number : m_Order)
    {
        ADynamicShaderGroup& group = *m_Groups[size_t(number)];
        group.m_BaseVertex = vertexCount;
        group.m_FirstIndex = indexCount;
        bool overflow = false;
        for (ADynamicShaderModelInstance* instance : group.m_Instances)
        {
            // Unlinked before the capacity test, so instances that are skipped also leave the
            // queue.
            instance->m_pGroup = nullptr;
            const ADynamicShaderModel& model = *instance->m_pModel;
            // The test is "greater or equal", so the last slot stays free: at 9900 vertices a
            // model of 99 still fits and one of 100 does not. After the first misfit the rest of
            // this group is skipped, but the next group starts with overflow cleared and may still
            // fit something smaller.
            if (overflow || vertexCount + model.m_Vertices.size() >= VERTEX_CAPACITY ||
                indexCount + model.m_Indices.size() >= INDEX_CAPACITY)
            {
                overflow = true;
                continue;
            }
            const D3DXMATRIX& m = instance->m_pTransform ? *instance->m_pTransform : g_IdentityMatrix;
            for (const ADynamicVertex& v : model.m_Vertices)
            {
                // The distance from the start of the model's array gives the vertex its offset in
                // the buffer.
                ADynamicVertex& out = vertices[vertexCount + uint32_t(&v - model.m_Vertices.data())];
                D3DXVECTOR3 p(v.x, v.y, v.z), n(v.nx, v.ny, v.nz), tp, tn;
                D3DXVec3TransformCoord(&tp, &p, &m);
                // Normals are turned without the translation that applies to positions.
                D3DXVec3TransformNormal(&tn, &n, &m);
                out = {tp.x, tp.y, tp.z, tn.x, tn.y, tn.z, v.u, v.v};
            }
            // Model indices start at 0 and are shifted to the buffer start: index 3 of a model
            // placed at vertex 500 becomes 503. Values stay below 10000 and so fit in 16 bits.
            for (size_t i = 0; i < model.m_Indices.size(); ++i)
                indices[indexCount + i] = uint16_t(model.m_Indices[i] + vertexCount);
            vertexCount += uint32_t(model.m_Vertices.size());
            indexCount += uint32_t(model.m_Indices.size());
        }
        group.m_Instances.clear();
        for (ADynamicShaderUserMesh* mesh : group.m_UserMeshes)
        {
            mesh->m_pGroup = nullptr;
            if (overflow)
                continue;
            // The mesh gets pointers to the running counters, so what it adds moves the start of
            // whatever follows.
            ADynamicShaderOutput output = {this,         vertices,         indices,          &vertexCount,
                                           &indexCount,  &group.m_Item,    group.m_BaseVertex, group.m_FirstIndex,
                                           VERTEX_CAPACITY, INDEX_CAPACITY};
            mesh->BuildGeometry(&output);
            // Clamped so that the ranges recorded for this and later groups end within the
            // buffers.
            vertexCount = std::min<uint32_t>(vertexCount, VERTEX_CAPACITY);
            indexCount = std::min<uint32_t>(indexCount, INDEX_CAPACITY);
        }
        group.m_UserMeshes.clear();
        group.m_VertexCount = vertexCount - group.m_BaseVertex;
        group.m_IndexCount = indexCount - group.m_FirstIndex;
    }
    // Both buffers must be unlocked before the draw calls below use them.
    m_pVertices->Unlock();
    m_pIndices->Unlock();

    RenderState::SetTextureStageState(0, Gfx::TSS::TexCoordIndex, 0);
    RenderState::SetTextureStageState(0, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Disable);
    RenderState::ResetColourStage(-1);
    RenderState::ResetAlphaStage(0);
    // Model vertices are already in world space, so a further world transform would move them
    // twice.
    RenderState::SetWorldMatrix(g_IdentityMatrix);
    RenderState::SetGeometry(VERTEX_FORMAT, m_pVertices, sizeof(ADynamicVertex), m_pIndices);
    for (int number : m_Order)
    {
        ADynamicShaderGroup& group = *m_Groups[size_t(number)];
        // Integer division leaves out an incomplete triangle: 37 indices give 12 triangles.
        const uint32_t triangles = group.m_IndexCount / 3;
        if (triangles == 0)
            continue;
        // The group's geometry is drawn once per pass of its material; BeginPasses and EndPasses
        // enclose the loop, ApplyPass and EndPass each draw.
        const int passes = group.m_Item.BeginPasses(event);
        for (int p = 0; p < passes; ++p)
        {
            group.m_Item.ApplyPass(p, event);
            RenderState::DrawIndexedPrimitive(Gfx::Prim::TriangleList, group.m_BaseVertex, group.m_VertexCount,
                                              group.m_FirstIndex, triangles);
            group.m_Item.EndPass();
        }
        group.m_Item.EndPasses();
    }
    ClearGroups();
}
