// The welded shader against a recording device: tag masks, batch choice and
// space, strips joined into one index list, welding of neighbouring pieces,
// bent pieces, removal and compaction, and grouped strip draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "Gimbrel/Deform.h"
#include "Gimbrel/Geometry.h"
#include "Platform/Mesh/Strip.h"
#include "Render/RenderScene.h"
#include "Render/TextureEffectKinds.h"
#include "Render/WeldedShader.h"
#include "ModelText.h"
#include "WeldedText.h"

namespace
{

using WeldedText::Plate;
using WeldedText::Triangle;

// The constructor writes small text models into a scratch folder; a test loads them by name,
// places instances and then calls Update or RebuildBatch, which writes the pieces into the
// batches' buffers. Until then a piece has merely reserved space. The fixture owns the instances,
// the models and the shader, so the pointers its helpers return are borrowed.
class WeldedShaderTest : public ModelText::RecordingShaderTest
{
protected:
    WeldedShaderTest() : RecordingShaderTest("WeldedShader", {{"many.x", 17}})
    {
        // Plate takes a corner, a size and the number of quads along x and y. "plate" has vertex
        // columns at x = -2, 0 and 2, and "tile" has 5 x 5 = 25 vertices; the welding and
        // compaction tests count on these numbers.
        Write("plate", Plate(-2, -2, 4, 4, 2, 2, {"Plate"}));
        Write("tile", Plate(-2, -2, 4, 4, 4, 4, {"Plate"}));
        Write("quad", Plate(0, 0, 1, 1, 1, 1, {"Plate"}));
        Write("tri", Triangle({"Plate"}));
        Write("other", Triangle({"Other"}));
        Write("big", Plate(0, 0, 60, 60, 90, 90, {"Plate"}));
        Write("wide", Plate(0, 0, 40, 40, 40, 40, {"Plate"}));
        Write("road", Plate(-2, 0, 4, 16, 2, 16, {"Plate"}));
        // The function maps a quad to its material, so each of the four quads becomes a subset of
        // its own. Tags follow the name after double underscores, and a leading exclamation mark
        // excludes: the lamp needs Lit and must not have Open.
        Write("tagged", Plate(0, 0, 4, 1, 4, 1, {"Plain", "Door__Open", "Wall__!Open", "Lamp__Lit__!Open"},
                              [](int q) { return q; }));
        // Three materials with seven tags each, numbered m * 7 + t, give T0 to T20. That is 21
        // names, one more than the tag table takes.
        std::vector<std::string> tagged;
        for (int m = 0; m < 3; ++m)
        {
            std::string name = "Flag" + std::to_string(m);
            for (int t = 0; t < 7; ++t)
                name += "__T" + std::to_string(m * 7 + t);
            tagged.push_back(name);
        }
        Write("manytags", Plate(0, 0, 3, 1, 3, 1, tagged, [](int q) { return q; }));
    }
    void TearDown() override
    {
        // Instances go first, then the models they were made from, then the shader that made both.
        // The base class comes last.
        m_instances.clear();
        for (AShaderModel* model : m_models)
            model->Release();
        delete m_shader;
        RecordingShaderTest::TearDown();
    }

    void Write(const char* name, const WeldedText::TextMesh& mesh)
    {
        std::ofstream(m_folder.Path() / "art" / (std::string(name) + ".x")) << WeldedText::MeshText(mesh);
    }

    // Each successful call is paired with one Release in TearDown, also when the same name is
    // loaded twice. A failed load returns null and is not recorded.
    AWeldedShaderModel* Load(const char* name)
    {
        ABoundingBox bounds;
        auto* model = static_cast<AWeldedShaderModel*>(m_shader->CreateModel(name, &bounds));
        if (model)
            m_models.push_back(model);
        return model;
    }

    // Holds the matrix beside the instance because the creation data passes its address.
    // Destroying the entry releases the instance, so clearing m_instances removes the pieces from
    // the shader.
    struct Placed
    {
        D3DXMATRIX transform;
        AWeldedShaderModelInstance* instance = nullptr;
        ~Placed()
        {
            if (instance)
                instance->Release();
        }
    };

    AWeldedShaderModelInstance* Place(AShaderModel* model, const D3DXMATRIX& transform, uint32_t tags = 0,
                                      const ADeformer* deformer = nullptr)
    {
        // Entries are allocated one by one so that the address of the matrix stays the same when
        // the vector grows.
        m_instances.push_back(std::make_unique<Placed>());
        Placed& placed = *m_instances.back();
        placed.transform = transform;
        AShaderModelInstanceCreateData data;
        data.m_Words[0] = &placed.transform;
        data.m_Words[AWeldedInstanceWords::DEFORMER] = const_cast<ADeformer*>(deformer);
        // The mask itself travels in the pointer-sized word; it is not an address.
        data.m_Words[AWeldedInstanceWords::TAG_MASK] = reinterpret_cast<void*>(uintptr_t(tags));
        placed.instance = static_cast<AWeldedShaderModelInstance*>(m_shader->CreateModelInstance(model, &data));
        return placed.instance;
    }
    // The pointer is cleared after the release, or the destructor of the entry would release the
    // instance a second time. The entry stays in the list with a null instance.
    void Remove(AWeldedShaderModelInstance* instance)
    {
        for (auto& placed : m_instances)
            if (placed->instance == instance)
            {
                instance->Release();
                placed->instance = nullptr;
            }
    }

    static D3DXMATRIX At(float x, float y, float z = 0.0f)
    {
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, x, y, z);
        return m;
    }

    // The batch's vertices as written.
    static std::vector<AWeldedVertex> Vertices(AWeldedBatch* batch)
    {
        uint8_t* data = nullptr;
        // Sized by the used vertices, since the buffer is larger than what the pieces fill. If the
        // lock fails, the result still has this many entries, with nothing copied into them.
        std::vector<AWeldedVertex> out(batch->GetUsedVertices());
        if (batch->GetVertexBuffer()->Lock(0, 0, &data, 0) == Gfx::Ok)
        {
            std::memcpy(out.data(), data, out.size() * sizeof(AWeldedVertex));
            batch->GetVertexBuffer()->Unlock();
        }
        return out;
    }
    static std::vector<uint32_t> Indices(AWeldedBatch* batch)
    {
        uint8_t* data = nullptr;
        std::vector<uint32_t> out;
        if (batch->GetIndexBuffer()->Lock(0, 0, &data, 0) == Gfx::Ok)
        {
            const uint16_t* indices = reinterpret_cast<const uint16_t*>(data);
            // The 16-bit indices are widened here because StripTriangles works on 32-bit ones.
            out.assign(indices, indices + batch->GetUsedIndices());
            batch->GetIndexBuffer()->Unlock();
        }
        return out;
    }
    // The instance's vertices of subset 0 in its batch.
    static std::vector<AWeldedVertex> InstanceVertices(AWeldedShaderModelInstance* instance)
    {
        // The item number and base vertex are looked up on each call, since a rebuild may move a
        // piece within its batch. The batch must have been rebuilt after the piece was placed, or
        // there is no item to read.
        AWeldedBatch* batch = instance->GetBatch(0);
        const AWeldedBatchItem& item = batch->GetItem(instance->GetBatchItem(0));
        const std::vector<AWeldedVertex> all = Vertices(batch);
        return std::vector<AWeldedVertex>(all.begin() + item.m_BaseVertex,
                                          all.begin() + item.m_BaseVertex + item.m_VertexCount);
    }

    int IndexOf(AWeldedBatch* batch) const
    {
        for (int i = 0; i < m_shader->GetBatchCount(); ++i)
            if (m_shader->GetBatch(i) == batch)
                return i;
        return -1;
    }

    // Counts the draws of a single main pass. The calls are cleared first so that earlier passes
    // do not add up. Pieces are queued by their Draw for one pass, so a test has to call Draw
    // again before it counts again.
    size_t DrawsOfOnePass()
    {
        m_device.ClearCalls();
        ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
        m_shader->Render(&event);
        return m_device.CountCalls(Gfx::DeviceCall::DrawIndexedPrimitive);
    }

    AWeldedShader* m_shader = new AWeldedShader();
    std::vector<AShaderModel*> m_models;
    std::vector<std::unique_ptr<Placed>> m_instances;
};

TEST_F(WeldedShaderTest, TagMasksChooseTheSubsetsDrawnAndOnlyThoseTakeBatchSpace)
{
    AWeldedShaderModel* model = Load("tagged");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetSubsetCount(), 4);
    // A tag's place in the model's table is its bit in the mask. Masks are therefore built from
    // the model and not from fixed numbers.
    const uint32_t open = 1u << model->GetTags().Find("Open");
    const uint32_t lit = 1u << model->GetTags().Find("Lit");
    ASSERT_NE(open, lit);
    EXPECT_EQ(model->GetSubset(1).m_RequiredTags, open);
    EXPECT_EQ(model->GetSubset(2).m_ExcludedTags, open);
    // The last row carries both tags: the lamp has its required Lit, but the excluded Open wins.
    struct Case
    {
        const char* what;
        uint32_t mask;
        std::vector<bool> drawn; // plain, door (Open), wall (!Open), lamp (Lit, !Open)
    } cases[] = {
        {"no tags", 0, {true, false, true, false}},
        {"required present", open, {true, true, false, false}},
        {"required present, excluded missing", lit, {true, false, true, true}},
        {"excluded present", open | lit, {true, true, false, false}},
    };
    for (const Case& c : cases)
    {
        // Instances of the earlier cases stay placed, so the reserved vertices are compared with
        // those before this case.
        std::vector<uint32_t> pendingBefore;
        for (int b = 0; b < m_shader->GetBatchCount(); ++b)
            pendingBefore.push_back(m_shader->GetBatch(b)->GetPendingVertices());
        AWeldedShaderModelInstance* instance = Place(model, g_IdentityMatrix, c.mask);
        uint32_t pendingGrowth = 0, expectedGrowth = 0;
        for (int s = 0; s < 4; ++s)
        {
            EXPECT_EQ(instance->GetBatch(s) != nullptr, c.drawn[size_t(s)]) << c.what << " subset " << s;
            if (c.drawn[size_t(s)])
                expectedGrowth += uint32_t(model->GetSubset(s).m_Vertices.size());
        }
        // A batch opened by this case has no earlier figure and counts from 0. The sum over the
        // batches is compared, so it does not matter which batch took a subset.
        for (int b = 0; b < m_shader->GetBatchCount(); ++b)
            pendingGrowth += m_shader->GetBatch(b)->GetPendingVertices() -
                             (size_t(b) < pendingBefore.size() ? pendingBefore[size_t(b)] : 0);
        EXPECT_EQ(pendingGrowth, expectedGrowth) << c.what << ": undrawn subsets take no space";
    }
}

TEST_F(WeldedShaderTest, EdgesWithinTheWeldingDistanceMeetAndAgreeingNormalsAverage)
{
    AWeldedShaderModel* plate = Load("plate");
    ASSERT_NE(plate, nullptr);
    // A flat plate has no inside: every vertex is an edge vertex.
    EXPECT_EQ(plate->GetSubset(0).m_EdgeVertices.size(), plate->GetSubset(0).m_Vertices.size());
    D3DXMATRIX tilted, flipped;
    // The plate's near edge moves to x = 4 - 2 cos 10° = 2.03 and 0.35 up or down. With the shift
    // of 0.5 it is about 0.61 from the other edge, still within reach, while 0.7 in the row before
    // is not.
    D3DXMatrixRotationY(&tilted, D3DXToRadian(10.0f));
    tilted._41 = 4.0f;
    tilted._42 = 0.5f;
    // Half a turn about y brings an edge to the same seam but points the normals down.
    D3DXMatrixRotationY(&flipped, D3DXToRadian(180.0f));
    flipped._41 = 4.0f;
    flipped._42 = 0.5f;
    const D3DXVECTOR3 up(0, 0, 1);
    // In the first row the normals agree already, so their average is unchanged and nothing can be
    // seen to turn. Upside down, the positions meet, but opposed normals are left alone; averaging
    // them would give no direction.
    struct Case
    {
        const char* what;
        D3DXMATRIX second;
        bool welded;
        bool averaged; // the earlier piece's seam normals turn toward the other's
    } cases[] = {
        {"0.5 apart", At(4.0f, 0.5f), true, false},
        {"0.7 apart", At(4.0f, 0.7f), false, false},
        {"tilted 10 degrees, 0.5 along the seam", tilted, true, true},
        {"upside down", flipped, true, false},
    };
    for (const Case& c : cases)
    {
        // The pieces of the previous case must go, or the new pair would weld to them.
        m_instances.clear();
        AWeldedShaderModelInstance* first = Place(plate, g_IdentityMatrix);
        AWeldedShaderModelInstance* second = Place(plate, c.second);
        // The second round rebuilds pieces that have already been welded once. It must find the
        // same three meeting points, so the result may not drift from one rebuild to the next.
        for (int rebuild = 0; rebuild < 2; ++rebuild)
        {
            m_shader->RebuildBatch(first->GetBatch(0));
            const std::vector<AWeldedVertex> a = InstanceVertices(first);
            const std::vector<AWeldedVertex> b = InstanceVertices(second);
            std::set<std::tuple<float, float, float>> met;
            for (size_t v = 0; v < a.size(); ++v)
            {
                const AWeldedVertex& source = plate->GetSubset(0).m_Vertices[v];
                EXPECT_EQ(a[v].m_Position, source.m_Position) << c.what << ": the earlier piece never moves";
                // The columns lie at x = -2, 0 and 2, so this leaves just the seam at x = 2. The
                // other vertices must keep their normals.
                if (source.m_Position.x < 1.5f)
                {
                    EXPECT_EQ(a[v].m_Normal, up) << c.what;
                    continue;
                }
                // Positions are compared exactly, because a welded vertex takes over the earlier
                // piece's position instead of coming close to it. The set counts a meeting point
                // once however many vertices share it.
                for (const AWeldedVertex& w : b)
                    if (w.m_Position == a[v].m_Position)
                        met.insert({w.m_Position.x, w.m_Position.y, w.m_Position.z});
                const D3DXVECTOR3 n = a[v].m_Normal;
                EXPECT_EQ(n != up, c.averaged) << c.what;
                EXPECT_NEAR(D3DXVec3Length(&n), 1.0f, 1e-5f) << c.what;
            }
            // The seam has three vertices, at y = -2, 0 and 2. Each has one partner 0.5 further
            // along, and the next nearest is 1.5 away.
            EXPECT_EQ(met.size(), c.welded ? 3u : 0u) << c.what << " rebuild " << rebuild;
        }
    }
}

// Compares the triangles of the joined index list with those of the source strips, shifted to
// where each piece's vertices lie.
TEST_F(WeldedShaderTest, JoinedStripsGiveEverySourceTriangleOnceWithItsWinding)
{
    AWeldedShaderModel* tri = Load("tri");
    AWeldedShaderModel* quad = Load("quad");
    AWeldedShaderModel* tile = Load("tile");
    ASSERT_TRUE(tri && quad && tile);
    // Winding alternates along a strip, so a piece that starts at an odd place in the joined list
    // would be turned over. Odd and even lengths are both needed to reach that case, and these two
    // checks make sure the models still supply them.
    ASSERT_EQ(tri->GetSubset(0).m_Indices.size() % 2, 1u);
    ASSERT_EQ(quad->GetSubset(0).m_Indices.size() % 2, 0u);
    const std::vector<std::vector<AWeldedShaderModel*>> orders = {
        {tri, tri, quad}, {quad, tri, quad, tri}, {tri, quad, quad, tile, tri}, {tile, tri, tile}};
    for (size_t o = 0; o < orders.size(); ++o)
    {
        m_instances.clear();
        // Far apart: nothing welds.
        for (size_t i = 0; i < orders[o].size(); ++i)
            Place(orders[o][i], At(float(i) * 20.0f, 0.0f));
        m_shader->Update(0.0f);
        AWeldedBatch* batch = m_instances[0]->instance->GetBatch(0);
        ASSERT_EQ(m_shader->GetBatchCount(), 1);
        // Multisets keep repeats, so a triangle drawn twice is noticed as well as one that is
        // missing.
        std::multiset<std::tuple<uint32_t, uint32_t, uint32_t>> expected, drawn;
        for (auto& placed : m_instances)
        {
            const AWeldedBatchItem& item = batch->GetItem(placed->instance->GetBatchItem(0));
            const std::vector<uint16_t>& strip = placed->instance->GetModel()->GetSubset(0).m_Indices;
            const std::vector<uint32_t> wide(strip.begin(), strip.end());
            const std::vector<uint32_t> triangles = Mesh::StripTriangles(wide.data(), wide.size());
            for (size_t t = 0; t < triangles.size(); t += 3)
            {
                // Rotated so the smallest index leads: the winding stays.
                uint32_t v[3] = {triangles[t] + item.m_BaseVertex, triangles[t + 1] + item.m_BaseVertex,
                                 triangles[t + 2] + item.m_BaseVertex};
                // For example 7, 5, 6 becomes 5, 6, 7, while the reversed 7, 6, 5 becomes 5, 7, 6,
                // so a turned triangle does not match. Sorting the three would hide the
                // difference.
                std::rotate(v, std::min_element(v, v + 3), v + 3);
                expected.insert({v[0], v[1], v[2]});
            }
        }
        const std::vector<uint32_t> indices = Indices(batch);
        // The joins add triangles with a repeated index, which cover no area. They have to drop
        // out here for the two sets to be equal.
        const std::vector<uint32_t> triangles = Mesh::StripTriangles(indices.data(), indices.size());
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            uint32_t v[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
            std::rotate(v, std::min_element(v, v + 3), v + 3);
            drawn.insert({v[0], v[1], v[2]});
        }
        EXPECT_EQ(drawn, expected) << "order " << o;
        for (auto& placed : m_instances)
        {
            AModelRenderItem item;
            placed->instance->Draw(&item);
        }
        EXPECT_EQ(DrawsOfOnePass(), 1u) << "order " << o << ": one strip for the whole batch";
    }
}

TEST_F(WeldedShaderTest, ASubsetThatDoesNotFitOpensANewBatchRightBeforeTheFullOne)
{
    AWeldedShaderModel* other = Load("other");
    AWeldedShaderModel* wide = Load("wide");
    ASSERT_TRUE(other && wide);
    // A strip takes room for its own indices and for the longest join that may precede it.
    const size_t indices = wide->GetSubset(0).m_Indices.size() + AWeldedBatch::MAX_JOIN;
    // These two conditions hold the test together: two strips must fit and a third must not. If
    // the capacity or the model changes, they fail here and not in the placing below.
    ASSERT_LE(2 * indices, AWeldedBatch::CAPACITY_INDICES);
    ASSERT_GT(3 * indices, AWeldedBatch::CAPACITY_INDICES);
    // Its other material gives it a batch of its own. That makes three batches in the end and
    // leaves room for a wrong insertion position to show.
    Place(other, g_IdentityMatrix);
    AWeldedShaderModelInstance* a = Place(wide, At(0, 0));
    AWeldedShaderModelInstance* b = Place(wide, At(100, 0));
    ASSERT_EQ(a->GetBatch(0), b->GetBatch(0));
    AWeldedBatch* full = a->GetBatch(0);
    AWeldedShaderModelInstance* c = Place(wide, At(200, 0));
    ASSERT_NE(c->GetBatch(0), full) << "a third strip does not fit";
    ASSERT_EQ(m_shader->GetBatchCount(), 3);
    EXPECT_EQ(IndexOf(c->GetBatch(0)) + 1, IndexOf(full)) << "just before the full batch";
    // Items are made by the update; before it the pieces are merely assigned to their batches.
    m_shader->Update(0.0f);
    EXPECT_EQ(full->GetItemCount(), 2);
    EXPECT_EQ(c->GetBatch(0)->GetItemCount(), 1);
}

TEST_F(WeldedShaderTest, TheThousandAndFirstItemOpensTheNextBatch)
{
    AWeldedShaderModel* tri = Load("tri");
    ASSERT_NE(tri, nullptr);
    AWeldedBatch* first = nullptr;
    // Single triangles take so little space that the limit on items is reached first. The rows at
    // y = 50 and 80 are far enough apart not to weld.
    for (int i = 0; i < 1000; ++i)
    {
        AWeldedShaderModelInstance* instance = Place(tri, At(float(i) * 3.0f, 50.0f));
        if (!first)
            first = instance->GetBatch(0);
        // Stops at the first piece that lands elsewhere, and gives its number.
        ASSERT_EQ(instance->GetBatch(0), first) << i;
    }
    AWeldedShaderModelInstance* extra = Place(tri, At(0, 80.0f));
    EXPECT_NE(extra->GetBatch(0), first) << "the 1001st item";
    EXPECT_EQ(IndexOf(extra->GetBatch(0)) + 1, IndexOf(first)) << "right before the full batch";
    m_shader->Update(0.0f);
    EXPECT_EQ(first->GetItemCount(), 1000);
}

TEST_F(WeldedShaderTest, RemovedPiecesFreeTheirVerticesUntilARecheckCompactsTheBatch)
{
    AWeldedShaderModel* tile = Load("tile");
    ASSERT_NE(tile, nullptr);
    AWeldedShaderModelInstance* early = Place(tile, At(-50.0f, 0.0f));
    AWeldedBatch* reserved = early->GetBatch(0);
    // The vertices are counted as soon as the piece is placed, before any buffer is written.
    EXPECT_EQ(reserved->GetPendingVertices(), 25u);
    // The piece was not yet written to the buffer, so its reservation is taken back and there is
    // nothing to mark as freed.
    Remove(early);
    EXPECT_EQ(reserved->GetPendingVertices(), 0u) << "a piece removed before the rebuild gives its space back";
    std::vector<AWeldedShaderModelInstance*> pieces;
    // The tiles are 4 wide and 10 apart, so none weld, and the batch holds 6 x 25 = 150 vertices.
    for (int i = 0; i < 6; ++i)
        pieces.push_back(Place(tile, At(float(i) * 10.0f, 0.0f)));
    AModelRenderItem item;
    pieces[0]->Draw(&item);
    EXPECT_EQ(DrawsOfOnePass(), 0u) << "a new piece draws only after the next update";
    m_shader->Update(0.0f);
    pieces[0]->Draw(&item);
    EXPECT_EQ(DrawsOfOnePass(), 1u);
    AWeldedBatch* batch = pieces[0]->GetBatch(0);
    EXPECT_EQ(batch->GetUsedVertices(), 150u);

    for (int i = 1; i <= 3; ++i)
        Remove(pieces[size_t(i)]);
    // Removing a written piece just counts its vertices as freed, 3 x 25 = 75. The buffer is not
    // touched yet.
    EXPECT_EQ(batch->GetFreedVertices(), 75u);
    // The re-check runs but finds too little to gain at 75 of 150. At 125 of 150 it does compact,
    // so the threshold lies between the two.
    m_shader->Update(2.0f);
    EXPECT_EQ(batch->GetUsedVertices(), 150u) << "75 freed vertices stay";
    Remove(pieces[4]);
    Remove(pieces[5]);
    m_shader->Update(2.0f);
    EXPECT_EQ(batch->GetUsedVertices(), 25u) << "125 freed: the re-check compacts";
    // Compaction rewrites the batch with the one remaining piece and starts the freed count again
    // from 0.
    EXPECT_EQ(batch->GetFreedVertices(), 0u);
    pieces[0]->Draw(&item);
    EXPECT_EQ(DrawsOfOnePass(), 1u);

    // No update follows: an empty batch is reset by the removal itself and does not wait for a
    // re-check.
    Remove(pieces[0]);
    EXPECT_EQ(batch->GetItemCount(), 0) << "the last piece empties the batch at once";
    EXPECT_EQ(batch->GetUsedVertices(), 0u);
    EXPECT_EQ(DrawsOfOnePass(), 0u);
}

TEST_F(WeldedShaderTest, VisiblePiecesOfEqualStateDrawOneStripPerRun)
{
    AWeldedShaderModel* tile = Load("tile");
    for (int i = 0; i < 4; ++i)
        Place(tile, At(float(i) * 10.0f, 0.0f));
    m_shader->Update(0.0f);
    // Items are in list order, newest first.
    AModelRenderItem plain, tinted;
    tinted.m_TintColour = 0xFFFF0000u;
    // A run is a stretch of neighbouring items with equal state. The tinted row splits into item
    // 0, item 1 and items 2 to 3, so three draws. In the gap row the missing item 2 would lie
    // inside the strip, so items 0 to 1 and item 3 are drawn apart.
    struct Case
    {
        const char* what;
        std::vector<AModelRenderItem*> items; // per item number; null: not drawn
        size_t draws;
    } cases[] = {
        {"all equal", {&plain, &plain, &plain, &plain}, 1},
        {"a gap", {&plain, &plain, nullptr, &plain}, 2},
        {"one tinted", {&plain, &tinted, &plain, &plain}, 3},
        {"none", {nullptr, nullptr, nullptr, nullptr}, 0},
    };
    AWeldedBatch* batch = m_instances[0]->instance->GetBatch(0);
    for (const Case& c : cases)
    {
        // Goes by item number and not by order of placing, so that the rows of the table describe
        // neighbours in the batch.
        for (int i = 0; i < 4; ++i)
            if (AModelRenderItem* item = c.items[size_t(i)])
                batch->GetItem(i).m_pInstance->Draw(item);
        // The last row queues nothing after three rows that did, which also shows that a pass
        // leaves no pieces behind.
        EXPECT_EQ(DrawsOfOnePass(), c.draws) << c.what;
    }
}

TEST_F(WeldedShaderTest, OpaqueBatchesDrawNearestFirstAndABlendedBatchKeepsItsPlace)
{
    // Four materials, four batches, told apart by their triangle counts.
    const struct
    {
        const char* name;
        int quads;
        float depth;
        bool blended;
    } pieces[] = {{"near", 1, 30.0f, false}, {"blend", 2, 15.0f, true}, {"mid", 3, 10.0f, false},
                  {"far", 4, 20.0f, false}};
    // Two pieces per material: the one at index 2 * i stands at depth 10 and the next at the depth
    // in the table. The names do not tell the depth; "near" is the farthest, at 30.
    std::vector<AWeldedShaderModelInstance*> placed;
    for (const auto& p : pieces)
    {
        // The number of quads differs between the materials, so the primitive count of a draw
        // tells which piece it belongs to.
        Write(p.name, Plate(0, 0, float(p.quads), 1, p.quads, 1, {std::string("Mat_") + p.name}));
        for (float z : {10.0f, p.depth})
            placed.push_back(Place(Load(p.name), At(0.0f, 0.0f, z)));
    }
    m_shader->Update(0.0f);
    ASSERT_EQ(m_shader->GetBatchCount(), 4);
    AModelTextureEffect_Test effect;
    AModelRenderItem plain, blended;
    blended.AddTextureEffect(&effect, 0, 1);
    // The pieces drawn, told by their primitive counts, with the pieces at
    // depth 10 (the batches' own order) and at their depths.
    auto drawOrder = [&](int atDepths, int only) {
        // A negative number draws the four materials together; otherwise the one given is drawn
        // alone.
        for (int i = 0; i < 4; ++i)
            if (only < 0 || only == i)
                placed[size_t(i * 2 + atDepths)]->Draw(pieces[i].blended ? &blended : &plain);
        return RenderIndexedDraws(m_shader, false);
    };
    std::map<uint32_t, std::string> pieceOf;
    for (int i = 0; i < 4; ++i)
    {
        // Drawn alone first, so that its counts can be tied to its name. The ASSERT on the size of
        // the map then makes sure no two pieces share a count.
        const std::vector<uint32_t> alone = drawOrder(0, i);
        ASSERT_FALSE(alone.empty());
        for (uint32_t count : alone)
            pieceOf[count] = pieces[i].name;
    }
    ASSERT_EQ(pieceOf.size(), 4u) << "the draws of each piece have a count of their own";
    auto names = [&](const std::vector<uint32_t>& counts) {
        std::vector<std::string> out;
        for (uint32_t c : counts)
            out.push_back(pieceOf[c]);
        return out;
    };
    // At equal depths there is nothing to sort, so this is the batches' own order, against which
    // the blended batch's place is measured.
    const std::vector<std::string> queued = names(drawOrder(0, -1));
    const std::vector<std::string> sorted = names(drawOrder(1, -1));
    ASSERT_EQ(queued.size(), sorted.size());
    std::vector<std::string> opaque;
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        EXPECT_EQ(sorted[i] == "blend", queued[i] == "blend") << "the blended batch's draws stay at " << i;
        // Several draws in a row from one piece count once, so the comparison is about order and
        // not about how many draws a piece needs.
        if (sorted[i] != "blend" && (opaque.empty() || opaque.back() != sorted[i]))
            opaque.push_back(sorted[i]);
    }
    EXPECT_EQ(opaque, (std::vector<std::string>{"mid", "far", "near"})) << "depths 10, 20, 30";
    // The effect is a local object, so the item lets go of it before both leave scope.
    blended.RemoveAllTextureEffects();
}

TEST_F(WeldedShaderTest, ABentRoadIsBakedAlongItsDeformer)
{
    AWeldedShaderModel* road = Load("road");
    ASSERT_NE(road, nullptr);
    ADeformer deformer;
    // The source ends describe the straight road along y from 0 to 16. The placements say where
    // those ends go: the first at (10, 0) unturned, the second at (22, 12) turned 90 degrees
    // clockwise, so that the road leaves along x.
    deformer.FirstEnd = ADeformEnd(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 16, 0));
    deformer.SecondEnd = ADeformEnd(D3DXVECTOR3(0, 16, 0), D3DXVECTOR3(0, 16, 0));
    D3DXQUATERNION quarter;
    D3DXQuaternionRotationAxis(&quarter, &g_UnitZ, D3DXToRadian(-90.0f));
    deformer.FirstPlacement = ADeformPlacement(D3DXVECTOR3(10, 0, 0), g_IdentityQuaternion);
    deformer.SecondPlacement = ADeformPlacement(D3DXVECTOR3(22, 12, 0), quarter);
    AWeldedShaderModelInstance* instance = Place(road, g_IdentityMatrix, 0, &deformer);
    m_shader->Update(0.0f);
    // The path is built again here, apart from the instance, and the source vertices are bent by
    // the same function. Identical steps on identical numbers allow an exact comparison.
    ADeformPath path;
    deformer.BuildPath(&path);
    const std::vector<AWeldedVertex> baked = InstanceVertices(instance);
    const AWeldedSubset& subset = road->GetSubset(0);
    ASSERT_EQ(baked.size(), subset.m_Vertices.size());
    int ends = 0;
    for (size_t v = 0; v < baked.size(); ++v)
    {
        D3DXVECTOR3 p = subset.m_Vertices[v].m_Position, n = subset.m_Vertices[v].m_Normal;
        deformer.DeformVertex(&p, &n, path);
        EXPECT_EQ(baked[v].m_Position, p) << v;
        EXPECT_EQ(baked[v].m_Normal, n) << v;
        const D3DXVECTOR3& source = subset.m_Vertices[v].m_Position;
        // The road's columns lie at x = -2, 0 and 2 and its rows at whole numbers, so comparing
        // for equality is sound. It picks the middle vertex of either end.
        if (source.x == 0.0f && (source.y == 0.0f || source.y == 16.0f))
        {
            D3DXVECTOR3 target;
            (source.y == 0.0f ? deformer.FirstPlacement : deformer.SecondPlacement).TransformPoint(&target, source);
            const D3DXVECTOR3 d = baked[v].m_Position - target;
            EXPECT_LT(D3DXVec3Length(&d), 1e-3f) << "the centre of each end sits on its placement";
            ++ends;
        }
    }
    // Makes sure the check inside the loop ran for both ends and was not skipped because no vertex
    // matched.
    EXPECT_EQ(ends, 2);
}

TEST_F(WeldedShaderTest, BadModelsLogOneLineAndDrawWhatTheyCan)
{
    AWeldedShaderModel* many = Load("many");
    ASSERT_NE(many, nullptr) << "17 materials load with no subsets";
    EXPECT_EQ(many->GetSubsetCount(), 0);
    EXPECT_GE(m_log.Find("Model 'many' has too many materials"), 0);

    // 90 x 90 quads have 91 x 91 = 8281 vertices, and the strip over them is longer than a batch
    // takes. The subset is dropped, but the model itself still loads.
    AWeldedShaderModel* big = Load("big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetSubsetCount(), 0);
    EXPECT_GE(m_log.Find("Subset 0 of 'big' is too large for a welded batch"), 0);
    // An instance of a model without subsets must be harmless: it can be placed, and it opens no
    // batch.
    Place(big, g_IdentityMatrix);
    EXPECT_EQ(m_shader->GetBatchCount(), 0);

    // The search for the tag message starts here, so lines from the earlier models are left out.
    const int before = int(m_log.Lines().size());
    AWeldedShaderModel* tags = Load("manytags");
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->GetSubsetCount(), 3);
    EXPECT_EQ(tags->GetTags().GetCount(), ModelNameTable::MAX_NAMES);
    // The line found must also be the last one, so nothing else is logged after the tag that did
    // not fit.
    EXPECT_EQ(m_log.Find("Model 'manytags': no room for tag 'T20'", before), int(m_log.Lines().size()) - 1);
    // The 20 names use bits 0 to 19. T20 belongs to the third material and must leave no bit
    // behind, neither bit 20 nor one above it.
    EXPECT_EQ(tags->GetSubset(2).m_RequiredTags & ~((1u << 20) - 1), 0u);

    EXPECT_EQ(Load("nothere"), nullptr);
}

} // namespace
