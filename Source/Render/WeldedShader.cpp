/*
 * Draws many model pieces as a few shared triangle strips, with vertices baked into world space
 * and the borders of touching pieces joined. Creating an instance assigns each of its drawn
 * subsets to a batch of equal material and reserves room there, which marks the batch dirty.
 * Update then rebuilds dirty batches from the shader's instance list. Draw only flags items as
 * visible, and Render draws the flagged ones and clears the flags. Since a rebuild clears them
 * too, Update has to run before the frame's Draw calls, and Render after them.
 */
#include "Render/WeldedShader.h"

#include <algorithm>
#include <cstring>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Render/RenderConVars.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Gimbrel/Random.h"
#include "Root/SystemManager.h"

AWeldedShader* g_pWeldedShader = nullptr;

GIMBREL_REGISTER_CLASS(AWeldedShaderModel, AShaderModel)
GIMBREL_REGISTER_CLASS(AWeldedShaderModelInstance, AShaderModelInstance)
GIMBREL_REGISTER_CLASS_EX(AWeldedShader, AShader, GIMBREL_FACTORY(AWeldedShader), 1, 0, &g_pWeldedShader, nullptr)

// --- models -------------------------------------------------------------------

AWeldedShaderModel::AWeldedShaderModel() = default;
AWeldedShaderModel::~AWeldedShaderModel() = default;

AMaterial* AWeldedShaderModel::GetMaterial(int index)
{
    return (index >= 0 && index < m_SubsetCount) ? &m_Subsets[index].m_Material : nullptr;
}

void AWeldedShaderModel::Release()
{
    delete this;
}

bool AWeldedShaderModel::Load(const char* lodName, ABoundingBox* bounds)
{
    m_Bounds.SetEmpty();
    std::unique_ptr<AModelLoader> own;
    AModelLoader& loader = RendererModelLoader(&own);
    if (!loader.Load(lodName, AModelLoader::FLAG_MATERIAL_NAMES) || !loader.Optimize() || !loader.ReadAttributeTable())
    {
        loader.Release();
        return false;
    }
    const int ranges = loader.GetAttributeRangeCount();
    // Above the limit no range is read: the loop condition fails at once and the model loads
    // without subsets.
    if (ranges > MAX_SUBSETS)
        LogWarning("Model '%s' has too many materials\n", lodName);
    for (int r = 0; ranges <= MAX_SUBSETS && r < ranges; ++r)
    {
        const int attribute = int(loader.GetAttributeRange(r).attribId);
        // The count goes up only at the end of a pass, so a skipped range leaves its slot to the
        // next one and subset numbers stay dense. Subset 2 need not be range 2.
        AWeldedSubset& subset = m_Subsets[m_SubsetCount];
        uint8_t* vertices = nullptr;
        uint16_t* indices = nullptr;
        int vertexCount = 0, indexCount = 0;
        if (!loader.GetSubsetStrip(attribute, AWeldedBatch::VERTEX_FORMAT, AWeldedBatch::VERTEX_STRIDE, &vertices,
                                   &vertexCount, &indices, &indexCount))
            continue;
        // A subset must fit an empty batch, join included, because FindOrCreateBatch hands out a
        // fresh batch without asking Fits.
        if (uint32_t(vertexCount) > AWeldedBatch::CAPACITY_VERTICES ||
            uint32_t(indexCount) + AWeldedBatch::MAX_JOIN > AWeldedBatch::CAPACITY_INDICES)
        {
            LogWarning("Subset %i of '%s' is too large for a welded batch\n", r, lodName);
            delete[] vertices;
            delete[] indices;
            continue;
        }
        loader.GetMaterial(attribute, &subset.m_Material);
        subset.m_Material.SetTexture(0, loader.GetTexture(attribute));
        subset.m_Vertices.resize(size_t(vertexCount));
        // The raw copy holds only while AWeldedVertex has exactly the layout of VERTEX_FORMAT and
        // VERTEX_STRIDE, which the loader was asked for.
        std::memcpy(subset.m_Vertices.data(), vertices, size_t(vertexCount) * sizeof(AWeldedVertex));
        subset.m_Indices.assign(indices, indices + indexCount);
        delete[] vertices;
        delete[] indices;
        // Without tags both masks stay zero, and the subset is drawn whatever tag mask the
        // instance has.
        subset.m_RequiredTags = subset.m_ExcludedTags = 0;
        if (attribute < loader.GetMaterialInfoCount())
        {
            const AModelMaterialInfo& info = loader.GetMaterialInfo(attribute);
            for (int t = 0; t < info.m_TagCount && t < AModelMaterialInfo::MAX_TAGS; ++t)
            {
                const int tag = m_Tags.FindOrAdd(info.m_Tags[t].m_Name);
                if (tag < 0)
                {
                    LogWarning("Model '%s': no room for tag '%s'; it is ignored\n", lodName, info.m_Tags[t].m_Name);
                    continue;
                }
                // Tag 5 becomes bit 0x20; the modulo keeps the shift below 32. A positive tag has
                // to be in the instance's mask, a negative one must be absent from it.
                const uint32_t bit = 1u << (tag % 32);
                (info.m_Tags[t].m_Positive ? subset.m_RequiredTags : subset.m_ExcludedTags) |= bit;
            }
        }
        for (const AWeldedVertex& v : subset.m_Vertices)
            BoundingBoxAddPoint(&m_Bounds, v.m_Position);
        ++m_SubsetCount;
    }
    loader.Release();
    // Only the subsets that were kept have grown the bounds. The caller's box is left untouched
    // when loading fails.
    if (bounds)
        *bounds = m_Bounds;

    // Edge vertices: those not inside the bounds shrunk by the margin.
    ABoundingBox inner(m_Bounds.Min + D3DXVECTOR3(EDGE_MARGIN, EDGE_MARGIN, EDGE_MARGIN),
                       m_Bounds.Max - D3DXVECTOR3(EDGE_MARGIN, EDGE_MARGIN, EDGE_MARGIN));
    // This needs the bounds of all subsets, hence a second loop. Vertex numbers are stored in
    // rising order, which AddSubset relies on.
    for (int s = 0; s < m_SubsetCount; ++s)
    {
        AWeldedSubset& subset = m_Subsets[s];
        subset.m_EdgeVertices.clear();
        for (size_t v = 0; v < subset.m_Vertices.size(); ++v)
            if (!PointInBox(subset.m_Vertices[v].m_Position, inner))
                subset.m_EdgeVertices.push_back(uint16_t(v));
    }
    return true;
}

// --- instances ----------------------------------------------------------------

AWeldedShaderModelInstance::AWeldedShaderModelInstance()
{
    for (int& item : m_BatchItems)
        item = -1;
}

AWeldedShaderModelInstance::~AWeldedShaderModelInstance()
{
    if (AWeldedInstanceList::Node::IsLinked())
        AWeldedInstanceList::Remove(this);
    for (int s = 0; s < m_SubsetCount; ++s)
    {
        AWeldedBatch* batch = m_pBatches[s];
        if (!batch)
            continue;
        // A baked subset has an item to forget. Without one, its room can still be reserved only
        // while the batch is dirty, because BeginRebuild drops all reservations.
        if (m_BatchItems[s] >= 0)
            batch->ForgetItem(m_BatchItems[s]);
        else if (batch->IsDirty())
            batch->Unreserve(m_pModel->GetSubset(s));
    }
}

// Places the instance and picks its batches; nothing is baked until a later Update. The transform
// and the deformer are kept as pointers and read again at every rebuild, while the inverse and the
// box are computed only here. Both objects must therefore outlive the instance's use and stay
// unchanged.
void AWeldedShaderModelInstance::Init(AWeldedShaderModel* model, AShaderModelInstanceCreateData* data, uint32_t order)
{
    m_pModel = model;
    m_Order = order;
    if (data)
    {
        m_pTransform = static_cast<const D3DXMATRIX*>(data->m_Words[0]);
        m_pDeformer = static_cast<const ADeformer*>(data->m_Words[AWeldedInstanceWords::DEFORMER]);
        m_Group = reinterpret_cast<uintptr_t>(data->m_Words[AWeldedInstanceWords::GROUP]);
        m_TagMask = uint32_t(reinterpret_cast<uintptr_t>(data->m_Words[AWeldedInstanceWords::TAG_MASK]));
    }
    m_Inverse = g_IdentityMatrix;
    if (m_pTransform)
        D3DXMatrixInverse(&m_Inverse, nullptr, m_pTransform);
    if (m_pDeformer)
    {
        m_pDeformer->BuildPath(&m_Path);
        m_pDeformer->GetBounds(model->GetBounds(), &m_Box);
    }
    else
    {
        AOrientedBox local;
        local.SetFromBoundingBox(model->GetBounds());
        m_Box.SetTransformed(local, m_pTransform ? *m_pTransform : g_IdentityMatrix);
    }
    // The extra size lets pieces that merely touch pass the overlap test in RebuildBatch and the
    // point test in WeldVertex.
    m_Box.Inflate(AWeldedShader::BOX_INFLATION, AWeldedShader::BOX_INFLATION, AWeldedShader::BOX_INFLATION);

    m_SubsetCount = model->GetSubsetCount();
    for (int s = 0; s < m_SubsetCount; ++s)
    {
        const AWeldedSubset& subset = model->GetSubset(s);
        // With required 0x1 and excluded 0x4, a mask of 0x3 draws the subset, while 0x5 and 0x2 do
        // not.
        const bool drawn = (m_TagMask & subset.m_RequiredTags) == subset.m_RequiredTags &&
                           (m_TagMask & subset.m_ExcludedTags) == 0;
        m_pBatches[s] = nullptr;
        m_BatchItems[s] = -1;
        if (!drawn || !g_pWeldedShader)
            continue;
        AWeldedBatch* batch = g_pWeldedShader->FindOrCreateBatch(subset);
        if (!batch)
            continue;
        // Reserved at once, so that the next subset looking for a batch sees this room as taken.
        batch->Reserve(subset);
        m_pBatches[s] = batch;
    }
}

void AWeldedShaderModelInstance::Release()
{
    delete this;
}

void AWeldedShaderModelInstance::PlaceVertex(const AWeldedVertex& in, D3DXVECTOR3* position,
                                             D3DXVECTOR3* normal) const
{
    *position = in.m_Position;
    *normal = in.m_Normal;
    // A deformer wins over the transform; with neither, the vertex stays where the model has it.
    if (m_pDeformer)
        m_pDeformer->DeformVertex(position, normal, m_Path);
    else if (m_pTransform)
    {
        D3DXVec3TransformCoord(position, &in.m_Position, m_pTransform);
        D3DXVec3TransformNormal(normal, &in.m_Normal, m_pTransform);
    }
}

// Submits nothing itself: it prepares the render item of each baked subset and marks it for the
// batch's next Render. A subset still waiting for its rebuild has item -1 and is passed over.
void AWeldedShaderModelInstance::Draw(ARenderItem* item)
{
    if (!item || !m_pModel)
        return;
    for (int s = 0; s < m_SubsetCount; ++s)
    {
        AWeldedBatch* batch = m_pBatches[s];
        if (!batch || m_BatchItems[s] < 0)
            continue;
        item->BuildSubsetItem(&m_RenderItems[s], s, batch->GetMaterial());
        batch->m_Items[size_t(m_BatchItems[s])].m_Flags |= AWeldedBatchItem::FLAG_VISIBLE;
        batch->m_bVisible = true;
    }
}

// --- batches ------------------------------------------------------------------

AWeldedBatch::AWeldedBatch() : m_Items(new AWeldedBatchItem[MAX_ITEMS])
{
    // A group holds at most one entry per item, so Render does not have to grow this list.
    m_GroupScratch.reserve(MAX_ITEMS);
}

AWeldedBatch::~AWeldedBatch()
{
    if (m_pVertices)
        m_pVertices->Release();
    if (m_pIndices)
        m_pIndices->Release();
}

// If only the index buffer fails, the vertex buffer is already held, and the destructor releases
// it when the caller drops the batch.
bool AWeldedBatch::Create(const AMaterial& material)
{
    m_Material = material;
    if (RenderState::CreateVertexBuffer(CAPACITY_VERTICES * VERTEX_STRIDE, Gfx::Usage::WriteOnly, VERTEX_FORMAT,
                                        Gfx::Pool::Managed, &m_pVertices) != Gfx::Ok ||
        RenderState::CreateIndexBuffer(CAPACITY_INDICES * 2, Gfx::Usage::WriteOnly, Gfx::Format::Index16,
                                       Gfx::Pool::Managed, &m_pIndices) != Gfx::Ok)
    {
        LogWarning("Welded batch buffers could not be created\n");
        return false;
    }
    return true;
}

// Leaves the pending counts alone, because ForgetItem also comes here, at a time when reservations
// for the next rebuild may be open.
void AWeldedBatch::Reset()
{
    m_ItemCount = 0;
    m_UsedVertices = m_UsedIndices = 0;
    m_LastIndex = -1;
    m_bOdd = true;
    m_LiveItems = 0;
    m_FreedVertices = 0;
    m_bVisible = false;
}

// Room already written and room promised to waiting subsets both count. With a capacity of 1000
// vertices, 600 used and 300 pending, a subset of 100 fits and one of 101 does not. The index test
// charges the largest join, since the parity of the strip before it is not known yet.
bool AWeldedBatch::Fits(const AWeldedSubset& subset) const
{
    return CAPACITY_VERTICES - m_PendingVertices - m_UsedVertices >= subset.m_Vertices.size() &&
           CAPACITY_INDICES - m_PendingIndices - m_UsedIndices >= subset.m_Indices.size() + MAX_JOIN &&
           uint32_t(m_ItemCount) + m_PendingItems < MAX_ITEMS;
}

void AWeldedBatch::Reserve(const AWeldedSubset& subset)
{
    m_PendingVertices += uint32_t(subset.m_Vertices.size());
    m_PendingIndices += uint32_t(subset.m_Indices.size()) + MAX_JOIN;
    ++m_PendingItems;
    m_bDirty = true;
}

void AWeldedBatch::Unreserve(const AWeldedSubset& subset)
{
    const uint32_t vertices = uint32_t(subset.m_Vertices.size());
    const uint32_t indices = uint32_t(subset.m_Indices.size()) + MAX_JOIN;
    // Clamped so that the unsigned counts cannot wrap below zero. The batch stays dirty and is
    // rebuilt anyway.
    m_PendingVertices -= std::min(m_PendingVertices, vertices);
    m_PendingIndices -= std::min(m_PendingIndices, indices);
    m_PendingItems -= std::min(m_PendingItems, 1u);
}

// Drops the old contents, so the caller has to add every instance again. Reservations end here
// because AddSubset now counts the real use. Either both buffers end up locked or neither, and the
// locked pointers are set only on success; AddSubset refuses to work without them.
bool AWeldedBatch::BeginRebuild()
{
    Reset();
    m_PendingVertices = m_PendingIndices = m_PendingItems = 0;
    m_bDirty = false;
    uint8_t* vertices = nullptr;
    uint8_t* indices = nullptr;
    if (!m_pVertices || !m_pIndices ||
        m_pVertices->Lock(0, CAPACITY_VERTICES * VERTEX_STRIDE, &vertices, 0) != Gfx::Ok)
        return false;
    if (m_pIndices->Lock(0, CAPACITY_INDICES * 2, &indices, 0) != Gfx::Ok)
    {
        m_pVertices->Unlock();
        return false;
    }
    m_pLockedVertices = reinterpret_cast<AWeldedVertex*>(vertices);
    m_pLockedIndices = reinterpret_cast<uint16_t*>(indices);
    return true;
}

void AWeldedBatch::EndRebuild()
{
    if (m_pLockedVertices)
        m_pVertices->Unlock();
    if (m_pLockedIndices)
        m_pIndices->Unlock();
    m_pLockedVertices = nullptr;
    m_pLockedIndices = nullptr;
}

bool AWeldedBatch::AddSubset(AWeldedShaderModelInstance* instance, int subsetNumber,
                             const std::vector<AWeldedShaderModelInstance*>& neighbours)
{
    const AWeldedSubset& subset = instance->GetModel()->GetSubset(subsetNumber);
    // Two extra indices after an even count, or three after an odd one, make each subset start at
    // an even index, where the alternating winding of a strip faces the right way. If the first
    // subset has 5 indices, the join is 3 and the next starts at 8; if it has 4, the join is 2 and
    // the next starts at 6.
    const uint32_t join = m_UsedIndices == 0 ? 0u : 2u + (m_bOdd ? 1u : 0u);
    const uint32_t vertexCount = uint32_t(subset.m_Vertices.size());
    const uint32_t indexCount = uint32_t(subset.m_Indices.size());
    // Checked before anything is written, so a refused subset leaves the batch as it was.
    if (!m_pLockedVertices || !m_pLockedIndices || m_ItemCount >= int(MAX_ITEMS) ||
        m_UsedVertices + vertexCount > CAPACITY_VERTICES || m_UsedIndices + join + indexCount > CAPACITY_INDICES)
        return false;

    AWeldedBatchItem& item = m_Items[size_t(m_ItemCount)];
    item.m_FirstIndex = uint16_t(m_UsedIndices + join);
    item.m_IndexCount = uint16_t(indexCount);
    item.m_BaseVertex = uint16_t(m_UsedVertices);
    item.m_VertexCount = uint16_t(vertexCount);
    item.m_Flags = 0;
    item.m_Subset = uint16_t(subsetNumber);
    item.m_pInstance = instance;
    instance->m_BatchItems[subsetNumber] = m_ItemCount;
    ++m_ItemCount;
    ++m_LiveItems;

    size_t nextEdge = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const AWeldedVertex& source = subset.m_Vertices[v];
        AWeldedVertex& out = m_pLockedVertices[m_UsedVertices + v];
        D3DXVECTOR3 position, normal;
        instance->PlaceVertex(source, &position, &normal);
        // One cursor is enough, since the edge vertex numbers rise along with v. Inner vertices
        // skip the costly neighbour search.
        if (nextEdge < subset.m_EdgeVertices.size() && subset.m_EdgeVertices[nextEdge] == v)
        {
            WeldVertex(instance, &position, &normal, neighbours);
            ++nextEdge;
        }
        out.m_Position = position;
        out.m_Normal = normal;
        out.m_U = source.m_U;
        out.m_V = source.m_V;
    }

    uint16_t* indices = m_pLockedIndices + m_UsedIndices;
    const uint16_t first = uint16_t(subset.m_Indices.empty() ? m_UsedVertices : subset.m_Indices[0] + m_UsedVertices);
    // From a strip ending on 7 to one starting at 20, the short join gives 7, 7, 20, 20, so each
    // triangle across the gap repeats an index and covers no area. The -1 set by Reset is not
    // written, because a join follows only when indices exist.
    if (join > 0)
    {
        *indices++ = uint16_t(m_LastIndex);
        *indices++ = first;
        if (join == 3)
            *indices++ = first;
    }
    for (uint32_t i = 0; i < indexCount; ++i)
        indices[i] = uint16_t(subset.m_Indices[i] + m_UsedVertices);
    // An empty subset leaves the last index of the earlier strip in place for the next join.
    if (indexCount > 0)
        m_LastIndex = indices[indexCount - 1];
    m_bOdd = (indexCount % 2) != 0;
    m_UsedVertices += vertexCount;
    m_UsedIndices += join + indexCount;
    return true;
}

// Searches the neighbours' source vertices, not their baked ones, so the result does not depend on
// which batch is rebuilt first. Each neighbour works on the position and normal left by the one
// before it in the list. Of two instances with orders 3 and 7, number 7 moves its vertex and
// number 3 keeps its own.
void AWeldedBatch::WeldVertex(AWeldedShaderModelInstance* instance, D3DXVECTOR3* position, D3DXVECTOR3* normal,
                              const std::vector<AWeldedShaderModelInstance*>& neighbours) const
{
    for (AWeldedShaderModelInstance* other : neighbours)
    {
        if (!PointInOrientedBox(*position, other->GetBox()))
            continue;
        // A rigid neighbour is searched in its own space, a bent one along
        // its path.
        D3DXVECTOR3 p = *position, n = *normal;
        // Taking the one vertex through the inverse spares placing every candidate of a rigid
        // neighbour.
        const bool rigid = !other->GetDeformer();
        if (rigid)
        {
            D3DXVec3TransformCoord(&p, position, &other->m_Inverse);
            D3DXVec3TransformNormal(&n, normal, &other->m_Inverse);
        }
        float bestCost = 0.0f;
        const AWeldedVertex* best = nullptr;
        AWeldedShaderModel* model = other->GetModel();
        for (int s = 0; s < model->GetSubsetCount(); ++s)
        {
            // Subsets without a batch are not drawn, so nothing should be pulled towards them.
            if (!other->GetBatch(s))
                continue;
            const AWeldedSubset& subset = model->GetSubset(s);
            for (uint16_t e : subset.m_EdgeVertices)
            {
                const AWeldedVertex& candidate = subset.m_Vertices[e];
                D3DXVECTOR3 cp = candidate.m_Position, cn = candidate.m_Normal;
                if (!rigid)
                    other->PlaceVertex(candidate, &cp, &cn);
                const D3DXVECTOR3 d = cp - p;
                const float distanceSq = D3DXVec3LengthSq(&d);
                if (distanceSq >= AWeldedShader::WELD_DISTANCE_SQ)
                    continue;
                const D3DXVECTOR3 dn = cn - n;
                // Distance alone decides whether a candidate qualifies. The normal then helps to
                // choose between vertices at the same spot, such as the two sides of a hard edge.
                // On equal cost the first one found stays.
                const float cost = distanceSq + AWeldedShader::NORMAL_WEIGHT *
                                                    (dn.x * dn.x + dn.y * dn.y + AWeldedShader::NORMAL_WEIGHT_Z * dn.z * dn.z);
                if (!best || cost < bestCost)
                {
                    best = &candidate;
                    bestCost = cost;
                }
            }
        }
        if (!best)
            continue;
        // Where the neighbour bakes that vertex.
        D3DXVECTOR3 bestPosition, bestNormal;
        other->PlaceVertex(*best, &bestPosition, &bestNormal);
        // The later of the two moves onto the earlier, so both meet.
        if (instance->GetOrder() > other->GetOrder())
            *position = bestPosition;
        // Only normals less than 90 degrees apart are blended, so hard corners stay hard. (0, 0,
        // 1) and (0.6, 0, 0.8) sum to (0.6, 0, 1.8) and become about (0.32, 0, 0.95); (0, 0, 1)
        // and (1, 0, 0) have a dot product of 0 and are left alone.
        if (D3DXVec3Dot(&bestNormal, normal) > 0.0f)
        {
            const D3DXVECTOR3 sum = *normal + bestNormal;
            D3DXVec3Normalize(normal, &sum);
        }
    }
}

void AWeldedBatch::ForgetItem(int number)
{
    if (number < 0 || number >= m_ItemCount)
        return;
    // The item stays as a hole, since removing it would shift the numbers other instances hold.
    // Its room counts as used until a rebuild, or until the last live item goes and the whole
    // batch is emptied.
    AWeldedBatchItem& item = m_Items[size_t(number)];
    item.m_pInstance = nullptr;
    item.m_Flags = 0;
    --m_LiveItems;
    m_FreedVertices += item.m_VertexCount;
    if (m_LiveItems <= 0)
        Reset();
}

// Draws the visible items in groups that need no state change between them, each group through the
// passes of its first item. Returns the number of draw calls, which is 0 when no Draw marked the
// batch since the last Render.
int AWeldedBatch::Render(ARenderSceneEvent* event)
{
    if (!m_bVisible)
        return 0;
    int draws = 0;
    if (!event || !event->HasPassFlag(RENDER_PASS_SHADOW))
        RenderState::SetDefaultStates(false);
    // The vertices were baked in world space, so no instance matrix applies.
    RenderState::SetWorldMatrix(g_IdentityMatrix);
    RenderState::SetGeometry(VERTEX_FORMAT, m_pVertices, VERTEX_STRIDE, m_pIndices);
    for (int i = 0; i < m_ItemCount; ++i)
    {
        AWeldedBatchItem& lead = m_Items[size_t(i)];
        if (!lead.m_pInstance || (lead.m_Flags & AWeldedBatchItem::FLAG_VISIBLE) == 0 ||
            (lead.m_Flags & AWeldedBatchItem::FLAG_DRAWN) != 0)
            continue;
        ARenderItem& leadItem = lead.m_pInstance->m_RenderItems[lead.m_Subset];
        lead.m_Flags |= AWeldedBatchItem::FLAG_DRAWN;
        m_GroupScratch.clear();
        m_GroupScratch.push_back(uint16_t(i));
        // Items before i need no second look: they are forgotten, not visible or already drawn.
        for (int j = i + 1; j < m_ItemCount; ++j)
        {
            AWeldedBatchItem& other = m_Items[size_t(j)];
            if (!other.m_pInstance || (other.m_Flags & AWeldedBatchItem::FLAG_VISIBLE) == 0 ||
                (other.m_Flags & AWeldedBatchItem::FLAG_DRAWN) != 0)
                continue;
            if (GetStateChangeCost(leadItem, other.m_pInstance->m_RenderItems[other.m_Subset]) != 0)
                continue;
            other.m_Flags |= AWeldedBatchItem::FLAG_DRAWN;
            m_GroupScratch.push_back(uint16_t(j));
        }
        const int passes = leadItem.BeginPasses(event);
        for (int p = 0; p < passes; ++p)
        {
            leadItem.ApplyPass(p, event);
            size_t start = 0;
            while (start < m_GroupScratch.size())
            {
                size_t end = start;
                // Items with consecutive numbers lie back to back in the index buffer, joins
                // between them, so one call can cover them. A group of 2, 3, 4 and 7 takes two
                // calls in each pass.
                while (end + 1 < m_GroupScratch.size() && m_GroupScratch[end + 1] == m_GroupScratch[end] + 1)
                    ++end;
                const AWeldedBatchItem& first = m_Items[m_GroupScratch[start]];
                const AWeldedBatchItem& last = m_Items[m_GroupScratch[end]];
                // A strip of n indices makes n - 2 triangles. Items of 5 and 4 indices starting at
                // 0 and 8 give 8 + 4 - 0 - 2 = 10, of which five are the empty ones of the join.
                // An item without indices gives -2 on its own and is skipped.
                const int primitives = int(last.m_FirstIndex) + int(last.m_IndexCount) - int(first.m_FirstIndex) - 2;
                if (primitives > 0)
                {
                    RenderState::DrawIndexedPrimitive(
                        Gfx::Prim::TriangleStrip, first.m_BaseVertex,
                        uint32_t(last.m_BaseVertex) + last.m_VertexCount - first.m_BaseVertex, first.m_FirstIndex,
                        uint32_t(primitives));
                    ++draws;
                }
                start = end + 1;
            }
            leadItem.EndPass();
        }
        leadItem.EndPasses();
    }
    // Visibility lasts for one Render; the instances must call Draw again before the next.
    for (int i = 0; i < m_ItemCount; ++i)
        m_Items[size_t(i)].m_Flags = 0;
    m_bVisible = false;
    return draws;
}

// --- the shader ---------------------------------------------------------------

AWeldedShader::AWeldedShader()
{
    g_pWeldedShader = this;
}

AWeldedShader::~AWeldedShader()
{
    // Instances outliving the shader keep no batch.
    for (AWeldedShaderModelInstance* instance = m_Instances.GetFirst(); instance;)
    {
        // Fetched first, because Remove takes the instance out of the list.
        AWeldedShaderModelInstance* next = m_Instances.GetNext(instance);
        AWeldedInstanceList::Remove(instance);
        for (int s = 0; s < instance->m_SubsetCount; ++s)
        {
            // With no batch set, the instance's destructor later skips the batches freed below.
            instance->m_pBatches[s] = nullptr;
            instance->m_BatchItems[s] = -1;
        }
        instance = next;
    }
    m_Batches.clear();
    if (g_pWeldedShader == this)
        g_pWeldedShader = nullptr;
}

AShaderModel* AWeldedShader::CreateModel(const char* lodName, ABoundingBox* bounds)
{
    return CreateLoadedShaderModel<AWeldedShaderModel>(lodName, bounds);
}

// The model must come from this shader's CreateModel, as the cast is unchecked. The rising order
// number decides which of two welded instances moves. The new instance goes to the front of the
// list, so a rebuild bakes the newest first.
AShaderModelInstance* AWeldedShader::CreateModelInstance(AShaderModel* model, AShaderModelInstanceCreateData* data)
{
    if (!model)
        return nullptr;
    auto* instance = new AWeldedShaderModelInstance();
    instance->Init(static_cast<AWeldedShaderModel*>(model), data, ++m_NextOrder);
    m_Instances.Prepend(instance);
    return instance;
}

int AWeldedShader::GetInstanceCount() const
{
    int count = 0;
    for (AWeldedShaderModelInstance* i = m_Instances.GetFirst(); i; i = m_Instances.GetNext(i))
        ++count;
    return count;
}

// Returns the first batch of equal material with room for the subset, else a new one, or null if
// its buffers cannot be made. A full batch of equal material costs 1, so it still attracts the new
// batch to its side.
AWeldedBatch* AWeldedShader::FindOrCreateBatch(const AWeldedSubset& subset)
{
    int cheapest = -1, cheapestCost = 0;
    for (size_t b = 0; b < m_Batches.size(); ++b)
    {
        AWeldedBatch& batch = *m_Batches[b];
        int cost = AMaterial::Compare(batch.GetMaterial(), subset.m_Material, 5, 10);
        if (cost == 0)
            cost = batch.Fits(subset) ? 0 : 1;
        if (cost == 0)
            return &batch;
        if (cheapest < 0 || cost < cheapestCost)
        {
            cheapest = int(b);
            cheapestCost = cost;
        }
    }
    auto batch = std::make_unique<AWeldedBatch>();
    if (!batch->Create(subset.m_Material))
        return nullptr;
    AWeldedBatch* made = batch.get();
    // Placed before the closest match, which keeps similar materials together in drawing order.
    // With costs 7, 1 and 4 the new batch takes index 1. Batches are held by pointer, so those the
    // instances refer to do not move when the vector shifts.
    m_Batches.insert(cheapest < 0 ? m_Batches.end() : m_Batches.begin() + cheapest, std::move(batch));
    return made;
}

void AWeldedShader::RebuildBatch(AWeldedBatch* batch)
{
    if (!batch->BeginRebuild())
    {
        LogWarning("Welded batch could not be locked for a rebuild\n");
        return;
    }
    bool warnedDeformed = false;
    for (AWeldedShaderModelInstance* instance = m_Instances.GetFirst(); instance;
         instance = m_Instances.GetNext(instance))
    {
        bool uses = false;
        for (int s = 0; s < instance->m_SubsetCount && !uses; ++s)
            uses = instance->m_pBatches[s] == batch;
        if (!uses)
            continue;
        m_Neighbours.clear();
        int deformed = 0;
        // Neighbours come from the whole list, whatever batch they use, so pieces of different
        // materials are welded too.
        for (AWeldedShaderModelInstance* other = m_Instances.GetFirst(); other; other = m_Instances.GetNext(other))
        {
            if (other == instance || !OrientedBoxesOverlap(instance->GetBox(), other->GetBox()))
                continue;
            // Every candidate vertex of a bent neighbour goes through its deformer for each vertex
            // searched, hence the limit. Rigid neighbours do not count towards it.
            if (other->GetDeformer() && ++deformed > MAX_DEFORMED_NEIGHBOURS)
            {
                if (!warnedDeformed)
                    LogWarning("Welded piece has more than %d bent neighbours; the rest are not welded\n",
                               int(MAX_DEFORMED_NEIGHBOURS));
                warnedDeformed = true;
                continue;
            }
            m_Neighbours.push_back(other);
        }
        for (int s = 0; s < instance->m_SubsetCount; ++s)
        {
            if (instance->m_pBatches[s] != batch)
                continue;
            // Cleared first, so that a subset refused by AddSubset is skipped by Draw and does not
            // keep a number from the old contents.
            instance->m_BatchItems[s] = -1;
            if (!batch->AddSubset(instance, s, m_Neighbours))
                LogWarning("Welded batch is full; a subset is not drawn\n");
        }
        m_Neighbours.clear();
    }
    batch->EndRebuild();
}

void AWeldedShader::Update(float dt)
{
    m_bEnabled = !g_TestNoWeldedShader.GetBool();
    // All reservations made since the last call are baked together, so a batch that gained many
    // instances is rebuilt once.
    for (auto& batch : m_Batches)
        if (batch->IsDirty())
            RebuildBatch(batch.get());
    m_RecheckTimer -= dt;
    if (m_RecheckTimer < 0.0f)
    {
        m_RecheckTimer = g_Random.GetFloat() + RECHECK_INTERVAL;
        if (!m_Batches.empty())
        {
            // One batch is looked at per interval, in turn, which spreads the cost of reclaiming
            // holes over time. Its holes count as used room in Fits until this rebuild closes
            // them.
            if (m_NextRecheck >= m_Batches.size())
                m_NextRecheck = 0;
            AWeldedBatch* batch = m_Batches[m_NextRecheck].get();
            if (batch->GetFreedVertices() > FREED_THRESHOLD)
                RebuildBatch(batch);
            ++m_NextRecheck;
        }
    }
}

// Starts from the batch order and lets only the visible opaque batches trade places among
// themselves, nearest first, so that the depth test can reject more hidden pixels. Batches that
// may blend keep their positions.
void AWeldedShader::SortOpaqueFrontToBack()
{
    const D3DXMATRIX& view = RenderState::GetViewMatrix();
    m_DrawOrder.clear();
    m_OpaqueSlots.clear();
    m_Depths.assign(m_Batches.size(), 0.0f);
    for (size_t b = 0; b < m_Batches.size(); ++b)
    {
        const AWeldedBatch& batch = *m_Batches[b];
        m_DrawOrder.push_back(int(b));
        if (!batch.m_bVisible)
            continue;
        bool opaque = true;
        float nearest = 0.0f;
        bool any = false;
        for (int i = 0; i < batch.m_ItemCount && opaque; ++i)
        {
            const AWeldedBatchItem& item = batch.m_Items[size_t(i)];
            if (!item.m_pInstance || (item.m_Flags & AWeldedBatchItem::FLAG_VISIBLE) == 0)
                continue;
            // One item that may blend is enough to keep the whole batch out of the sort, and the
            // loop ends there.
            opaque = !item.m_pInstance->m_RenderItems[item.m_Subset].MayBlend();
            const D3DXVECTOR3& c = item.m_pInstance->GetBox().Centre;
            // This is the third component of the box centre in view space, from the row vector
            // product with the view matrix; the smallest over the batch's visible items is its
            // depth.
            const float depth = c.x * view._13 + c.y * view._23 + c.z * view._33 + view._43;
            nearest = any ? std::min(nearest, depth) : depth;
            any = true;
        }
        if (opaque && any)
        {
            m_Depths[b] = nearest;
            m_OpaqueSlots.push_back(m_DrawOrder.size() - 1);
        }
    }
    if (m_OpaqueSlots.size() < 2)
        return;
    m_SortedOpaque.clear();
    for (size_t slot : m_OpaqueSlots)
        m_SortedOpaque.push_back(m_DrawOrder[slot]);
    // The stable sort keeps batches of equal depth in their material order.
    std::stable_sort(m_SortedOpaque.begin(), m_SortedOpaque.end(),
                     [&](int a, int b) { return m_Depths[size_t(a)] < m_Depths[size_t(b)]; });
    // With batches 0 to 3, batch 1 blending and the others at depths 30, 10 and 20, the slots 0, 2
    // and 3 receive 2, 3 and 0, and the order becomes 2, 1, 3, 0.
    for (size_t i = 0; i < m_OpaqueSlots.size(); ++i)
        m_DrawOrder[m_OpaqueSlots[i]] = m_SortedOpaque[i];
}

void AWeldedShader::Render(ARenderSceneEvent* event)
{
    m_LastDrawCount = 0;
    // Sorting reads the visible flags, so it has to come before the batches render and clear them.
    SortOpaqueFrontToBack();
    for (int b : m_DrawOrder)
        m_LastDrawCount += m_Batches[size_t(b)]->Render(event);
}
