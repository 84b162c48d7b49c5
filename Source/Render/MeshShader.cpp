/*
 * Loads models as triangle strips into shared geometry buffers and draws their instances in
 * state-sorted batches. A model's Load passes each strip to AddGeometry, which records its place
 * in the subset. An instance's Draw then calls QueueDraw per subset, which only stores pointers
 * and links the draw into a batch. Render sorts the opaque batches, draws everything and empties
 * the queue, so the transforms and subsets queued must stay valid until then. Instances and models
 * reach the shader through g_pMeshShader, which must exist before either is used.
 */
#include "Render/MeshShader.h"

#include <algorithm>
#include <cstring>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Physics/CollisionModelManager.h"
#include "Physics/PhysicsNames.h"
#include "Render/ModelLoader.h"
#include "Render/RenderConVars.h"
#include "Render/RenderManager.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"

AMeshShader* g_pMeshShader = nullptr;

GIMBREL_REGISTER_CLASS(AMeshShaderModel, AShaderModel)
GIMBREL_REGISTER_CLASS(AMeshShaderModelInstance, AShaderModelInstance)
GIMBREL_REGISTER_CLASS_EX(AMeshShader, AShader, GIMBREL_FACTORY(AMeshShader), 1, 0, &g_pMeshShader, nullptr)

// --- models -------------------------------------------------------------------

AMeshShaderModel::AMeshShaderModel() = default;
AMeshShaderModel::~AMeshShaderModel() = default;

AMaterial* AMeshShaderModel::GetMaterial(int index)
{
    return (index >= 0 && index < m_SubsetCount) ? &m_Subsets[index].m_Material : nullptr;
}

void AMeshShaderModel::Release()
{
    delete this;
}

bool AMeshShaderModel::Load(const char* lodName, ABoundingBox* bounds)
{
    bounds->SetEmpty();
    std::unique_ptr<AModelLoader> own;
    AModelLoader& loader = RendererModelLoader(&own);
    // Each step runs only if the one before it succeeded.
    bool ok = loader.Load(lodName, AModelLoader::FLAG_MATERIAL_NAMES) && loader.Optimize() &&
              loader.ReadAttributeTable();
    // Checked before the loop because m_Subsets is a fixed array indexed by range number.
    if (ok && loader.GetAttributeRangeCount() > MAX_SUBSETS)
    {
        LogWarning("Model '%s' has too many materials\n", lodName);
        ok = false;
    }
    for (int r = 0; ok && r < loader.GetAttributeRangeCount(); ++r)
    {
        // The range number r picks the subset, while the attribute id picks the material and
        // strip; the two need not match.
        const int attribute = int(loader.GetAttributeRange(r).attribId);
        AMeshSubset& subset = m_Subsets[r];
        loader.GetMaterial(attribute, &subset.m_Material);
        uint8_t* vertices = nullptr;
        uint16_t* indices = nullptr;
        int vertexCount = 0, indexCount = 0;
        ok = loader.GetSubsetStrip(attribute, AMeshShader::VERTEX_FORMAT, AMeshShader::VERTEX_STRIDE, &vertices,
                                   &vertexCount, &indices, &indexCount);
        if (!ok)
            break;
        ABoundingBox subsetBounds;
        subsetBounds.SetEmpty();
        for (int v = 0; v < vertexCount; ++v)
        {
            D3DXVECTOR3 p;
            // The position is the first 12 bytes of each 32-byte vertex; copying it avoids reading
            // floats through a byte pointer.
            std::memcpy(&p, vertices + size_t(v) * AMeshShader::VERTEX_STRIDE, sizeof(p));
            BoundingBoxAddPoint(bounds, p);
            BoundingBoxAddPoint(&subsetBounds, p);
        }
        if (vertexCount > 0)
        {
            // The sphere surrounds the subset's box, with half the diagonal as radius: a box from
            // (0, 0, 0) to (2, 4, 4) gives centre (1, 2, 2) and radius 3.
            subset.m_Centre = (subsetBounds.Min + subsetBounds.Max) * 0.5f;
            const D3DXVECTOR3 half = subsetBounds.Max - subset.m_Centre;
            subset.m_Radius = D3DXVec3Length(&half);
        }
        ok = g_pMeshShader && g_pMeshShader->AddGeometry(vertices, vertexCount, indices, indexCount, &subset);
        // An attribute beyond the loader's material table gets surface kind 0.
        subset.m_SurfaceKind = attribute < loader.GetMaterialInfoCount()
                                   ? GetSurfaceMaterialIndex(loader.GetMaterialInfo(attribute).m_Name, 0)
                                   : 0;
        delete[] vertices;
        delete[] indices;
        // The count grows only once the geometry is stored, so GetSubsetCount never covers a
        // subset that failed to load.
        if (ok)
            m_SubsetCount = r + 1;
    }
    // The loader holds what the collision model of the same file reads.
    if (ok && g_pCollisionModelManager)
    {
        // Must come before loader.Release(). A collision model already loaded or marked as failed
        // is not tried again.
        ACollisionModel* collision = g_pCollisionModelManager->GetModel(lodName);
        if (!collision->IsLoaded() && !collision->IsFailed())
            collision->Load(loader);
    }
    loader.Release();
    return ok;
}

AMeshShaderModelInstance::AMeshShaderModelInstance(AMeshShaderModel* model, const D3DXMATRIX* transform)
    : m_pModel(model), m_pTransform(transform)
{
}

AMeshShaderModelInstance::~AMeshShaderModelInstance() = default;

void AMeshShaderModelInstance::Release()
{
    delete this;
}

void AMeshShaderModelInstance::Draw(ARenderItem* item)
{
    if (!m_pModel || !item || !g_pMeshShader)
        return;
    // The queue keeps this pointer rather than a copy of the matrix, so the fallback has to be a
    // global, not a local.
    const D3DXMATRIX* transform = m_pTransform ? m_pTransform : &g_IdentityMatrix;
    for (int i = 0; i < m_pModel->GetSubsetCount(); ++i)
    {
        // A temporary is enough here, as QueueDraw copies the item when it opens a new batch.
        ARenderItem subsetItem;
        item->BuildSubsetItem(&subsetItem, i, m_pModel->GetSubset(i).m_Material);
        g_pMeshShader->QueueDraw(&m_pModel->GetSubset(i), transform, subsetItem);
    }
}

// --- the shader ---------------------------------------------------------------

AMeshShader::AMeshShader() : m_Batches(new Batch[MAX_BATCHES])
{
    // QueueDraw stops at these same limits, so neither vector has to reallocate while a pass is
    // being queued.
    m_Order.reserve(MAX_BATCHES);
    m_Draws.reserve(MAX_DRAWS);
    g_pMeshShader = this;
}

AMeshShader::~AMeshShader()
{
    // Gives the texture-effect states back while the batches still exist.
    ClearQueue();
    for (GeometryBuffer& buffer : m_Buffers)
    {
        if (buffer.m_pVertices)
            buffer.m_pVertices->Release();
        if (buffer.m_pIndices)
            buffer.m_pIndices->Release();
    }
    // Another shader may have taken over the global since; its pointer is then left alone.
    if (g_pMeshShader == this)
        g_pMeshShader = nullptr;
}

void AMeshShader::Update(float)
{
    m_bEnabled = !g_TestNoMeshShader.GetBool();
}

AShaderModel* AMeshShader::CreateModel(const char* lodName, ABoundingBox* bounds)
{
    return CreateLoadedShaderModel<AMeshShaderModel>(lodName, bounds);
}

AShaderModelInstance* AMeshShader::CreateModelInstance(AShaderModel* model, AShaderModelInstanceCreateData* data)
{
    return CreateShaderModelInstanceOf<AMeshShaderModelInstance, AMeshShaderModel>(model, data);
}

bool AMeshShader::OpenBuffer()
{
    if (m_BufferCount >= MAX_GEOMETRY_BUFFERS)
    {
        LogWarning("Mesh geometry space exhausted (%u buffers)\n", unsigned(MAX_GEOMETRY_BUFFERS));
        return false;
    }
    GeometryBuffer& buffer = m_Buffers[m_BufferCount];
    if (RenderState::CreateVertexBuffer(BUFFER_VERTICES * VERTEX_STRIDE, Gfx::Usage::WriteOnly, VERTEX_FORMAT,
                                        Gfx::Pool::Managed, &buffer.m_pVertices) != Gfx::Ok ||
        RenderState::CreateIndexBuffer(BUFFER_INDICES * 2, Gfx::Usage::WriteOnly, Gfx::Format::Index16,
                                       Gfx::Pool::Managed, &buffer.m_pIndices) != Gfx::Ok)
    {
        // A vertex buffer made before the index buffer failed is released and the slot reset. The
        // count stays unchanged, so the next attempt uses the same slot.
        LogWarning("Mesh geometry buffer %u could not be created\n", unsigned(m_BufferCount));
        if (buffer.m_pVertices)
            buffer.m_pVertices->Release();
        buffer = GeometryBuffer();
        return false;
    }
    ++m_BufferCount;
    return true;
}

bool AMeshShader::AddGeometry(const uint8_t* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                              AMeshSubset* out)
{
    // A subset cannot be split over buffers, so one larger than an empty buffer is refused
    // outright. The vertex limit of 65534 also keeps every rebased index within 16 bits.
    if (vertexCount <= 0 || indexCount <= 0 || uint32_t(vertexCount) > BUFFER_VERTICES ||
        uint32_t(indexCount) > BUFFER_INDICES)
        return false;
    // Comparing against the remaining room cannot wrap, because the used counts never exceed the
    // buffer sizes.
    auto fits = [&](const GeometryBuffer& b) {
        return BUFFER_VERTICES - b.m_VerticesUsed >= uint32_t(vertexCount) &&
               BUFFER_INDICES - b.m_IndicesUsed >= uint32_t(indexCount);
    };
    // Only the newest buffer is tried; room left at the end of earlier ones stays unused.
    if ((m_BufferCount == 0 || !fits(m_Buffers[m_BufferCount - 1])) && !OpenBuffer())
        return false;
    const uint32_t number = m_BufferCount - 1;
    GeometryBuffer& buffer = m_Buffers[number];
    uint8_t* vertexData = nullptr;
    uint8_t* indexData = nullptr;
    if (buffer.m_pVertices->Lock(buffer.m_VerticesUsed * VERTEX_STRIDE, uint32_t(vertexCount) * VERTEX_STRIDE,
                                 &vertexData, 0) != Gfx::Ok)
        return false;
    std::memcpy(vertexData, vertices, size_t(vertexCount) * VERTEX_STRIDE);
    buffer.m_pVertices->Unlock();
    if (buffer.m_pIndices->Lock(buffer.m_IndicesUsed * 2, uint32_t(indexCount) * 2, &indexData, 0) != Gfx::Ok)
        return false;
    uint16_t* written = reinterpret_cast<uint16_t*>(indexData);
    // Indices become absolute within the shared buffer: with 100 vertices already used, index 3 is
    // written as 103.
    for (int i = 0; i < indexCount; ++i)
        written[i] = uint16_t(indices[i] + buffer.m_VerticesUsed);
    buffer.m_pIndices->Unlock();
    out->m_Buffer = uint16_t(number);
    out->m_BaseVertex = uint16_t(buffer.m_VerticesUsed);
    out->m_FirstIndex = uint16_t(buffer.m_IndicesUsed);
    out->m_VertexCount = uint16_t(vertexCount);
    out->m_IndexCount = uint16_t(indexCount);
    // The space is claimed only after both copies succeed. After a failed lock, the next subset
    // writes over the same range.
    buffer.m_VerticesUsed += uint32_t(vertexCount);
    buffer.m_IndicesUsed += uint32_t(indexCount);
    return true;
}

void AMeshShader::WarnFull(const char* what)
{
    // One warning per queue; ClearQueue arms it again.
    if (m_bWarnedFull)
        return;
    m_bWarnedFull = true;
    LogWarning("Mesh shader: no room for more %s this pass; further draws are dropped\n", what);
}

void AMeshShader::QueueDraw(const AMeshSubset* subset, const D3DXMATRIX* transform, const ARenderItem& item)
{
    if (!subset || !transform)
        return;
    // Batches hold state for a single pass, so a new pass number discards whatever is still
    // queued.
    if (m_QueuePass != g_RenderPassNumber)
    {
        ClearQueue();
        m_QueuePass = g_RenderPassNumber;
    }
    int target = -1;
    int bestPosition = -1, bestScore = 0;
    for (size_t position = 0; position < m_Order.size(); ++position)
    {
        const Batch& batch = m_Batches[size_t(m_Order[position])];
        const int cost = GetStateChangeCost(batch.m_Item, item);
        if (cost == 0)
        {
            target = m_Order[position];
            break;
        }
        // State cost dominates and geometry breaks ties: cost 1 with a different buffer scores 14,
        // still better than cost 2 with the same subset at 20. Only the batch's first draw is
        // looked at.
        int score = cost * 10;
        if (batch.m_DrawCount > 0)
        {
            const AMeshSubset* first = m_Draws[size_t(batch.m_FirstDraw)].m_pSubset;
            if (first != subset)
                score += first->m_Buffer == subset->m_Buffer ? 2 : 4;
        }
        // The strict comparison keeps the earliest batch when scores are equal.
        if (bestPosition < 0 || score < bestScore)
        {
            bestPosition = int(position);
            bestScore = score;
        }
    }
    // Tested before a batch is opened, so a full draw list cannot leave an empty batch behind.
    if (m_Draws.size() >= MAX_DRAWS)
    {
        WarnFull("draws");
        return;
    }
    if (target < 0)
    {
        if (m_Order.size() >= MAX_BATCHES)
        {
            WarnFull("batches");
            return;
        }
        // Batch numbers are handed out from 0 upwards and all returned together by ClearQueue, so
        // the size of m_Order is the next free number.
        target = int(m_Order.size());
        m_Batches[size_t(target)].m_Item.Assign(item);
        // Insertion shifts only the drawing order; the batch itself keeps its number and storage.
        m_Order.insert(bestPosition < 0 ? m_Order.end() : m_Order.begin() + bestPosition + 1, target);
    }
    Batch& batch = m_Batches[size_t(target)];
    const int draw = int(m_Draws.size());
    m_Draws.push_back({transform, subset, -1});
    // Draws of all batches share one vector, so each batch chains its own by index, with -1 ending
    // the chain.
    if (batch.m_LastDraw >= 0)
        m_Draws[size_t(batch.m_LastDraw)].m_Next = draw;
    else
        batch.m_FirstDraw = draw;
    batch.m_LastDraw = draw;
    ++batch.m_DrawCount;
}

void AMeshShader::ClearQueue()
{
    // Only batches listed in m_Order were used, so resetting those returns all storage to its
    // initial state.
    for (int number : m_Order)
    {
        Batch& batch = m_Batches[size_t(number)];
        batch.m_Item.RemoveAllTextureEffects();
        batch.m_FirstDraw = batch.m_LastDraw = -1;
        batch.m_DrawCount = 0;
    }
    m_Order.clear();
    m_Draws.clear();
    m_bWarnedFull = false;
}

void AMeshShader::SortOpaqueFrontToBack()
{
    const D3DXMATRIX& view = RenderState::GetViewMatrix();
    std::vector<int>& opaque = m_SortScratch;
    opaque.clear();
    m_BatchDepths.assign(MAX_BATCHES, 0.0f);
    for (int number : m_Order)
    {
        Batch& batch = m_Batches[size_t(number)];
        // Blended batches depend on their drawing order, so neither they nor their draws are
        // moved.
        if (batch.m_DrawCount == 0 || batch.m_Item.MayBlend())
            continue;
        // Draws of the batch, relinked nearest first.
        std::vector<int>& draws = m_DrawScratch;
        draws.clear();
        for (int d = batch.m_FirstDraw; d >= 0; d = m_Draws[size_t(d)].m_Next)
        {
            QueuedDraw& draw = m_Draws[size_t(d)];
            D3DXVECTOR3 world;
            D3DXVec3TransformCoord(&world, &draw.m_pSubset->m_Centre, draw.m_pTransform);
            // Only the z component of the view transform is needed, hence the single matrix
            // column.
            draw.m_Depth = world.x * view._13 + world.y * view._23 + world.z * view._33 + view._43;
            draws.push_back(d);
        }
        std::stable_sort(draws.begin(), draws.end(),
                         [&](int a, int b) { return m_Draws[size_t(a)].m_Depth < m_Draws[size_t(b)].m_Depth; });
        for (size_t i = 0; i < draws.size(); ++i)
            m_Draws[size_t(draws[i])].m_Next = i + 1 < draws.size() ? draws[i + 1] : -1;
        batch.m_FirstDraw = draws.front();
        batch.m_LastDraw = draws.back();
        // A batch ranks by its nearest draw, now the first in its chain.
        m_BatchDepths[size_t(number)] = m_Draws[size_t(draws.front())].m_Depth;
        opaque.push_back(number);
    }
    if (opaque.size() < 2)
        return;
    std::vector<int> sorted = opaque;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int a, int b) { return m_BatchDepths[size_t(a)] < m_BatchDepths[size_t(b)]; });
    // The opaque batches take the places opaque batches had.
    size_t next = 0;
    // With order 0, 1, 2, batch 1 blended and depths 9 for batch 0 and 4 for batch 2, opaque is 0,
    // 2 and sorted is 2, 0, giving 2, 1, 0. The match is against the old sequence in opaque, so
    // entries already replaced do not disturb it.
    for (int& number : m_Order)
        if (next < opaque.size() && number == opaque[next])
        {
            number = sorted[next];
            ++next;
        }
}

void AMeshShader::Render(ARenderSceneEvent* event)
{
    SortOpaqueFrontToBack();
    // No buffer has number -1, so the first draw always binds geometry. The value carries over
    // between passes and batches, which relies on the pass calls leaving the geometry binding
    // alone.
    int lastBuffer = -1;
    for (int number : m_Order)
    {
        Batch& batch = m_Batches[size_t(number)];
        if (batch.m_DrawCount == 0)
            continue;
        const int passes = batch.m_Item.BeginPasses(event);
        for (int p = 0; p < passes; ++p)
        {
            batch.m_Item.ApplyPass(p, event);
            // The whole chain is drawn again for every pass, so each pass covers all draws of the
            // batch before the next begins.
            for (int d = batch.m_FirstDraw; d >= 0; d = m_Draws[size_t(d)].m_Next)
            {
                const QueuedDraw& draw = m_Draws[size_t(d)];
                const AMeshSubset& subset = *draw.m_pSubset;
                RenderState::SetWorldMatrix(*draw.m_pTransform);
                if (int(subset.m_Buffer) != lastBuffer)
                {
                    const GeometryBuffer& buffer = m_Buffers[subset.m_Buffer];
                    RenderState::SetGeometry(VERTEX_FORMAT, buffer.m_pVertices, VERTEX_STRIDE, buffer.m_pIndices);
                    lastBuffer = int(subset.m_Buffer);
                }
                // A strip of n indices makes n - 2 triangles, so 5 indices give 3. Below 3 there
                // is none, and the unsigned subtraction could wrap.
                if (subset.m_IndexCount >= 3)
                    RenderState::DrawIndexedPrimitive(Gfx::Prim::TriangleStrip, subset.m_BaseVertex,
                                                      subset.m_VertexCount, subset.m_FirstIndex,
                                                      uint32_t(subset.m_IndexCount) - 2);
            }
            batch.m_Item.EndPass();
        }
        batch.m_Item.EndPasses();
    }
    // The queued pointers are not kept beyond this point; the next pass starts with an empty
    // queue.
    ClearQueue();
}
