// The mesh shader against a recording device: models into shared buffers,
// draws grouped into batches by state, passes drawn, full queues and buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Gimbrel/Geometry.h"
#include "Physics/CollisionModelManager.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/MeshShader.h"
#include "Render/RenderItem.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/TextureEffectKinds.h"
#include "Render/TextureManager.h"
#include "ModelText.h"
#include "RenderTestSupport.h"
#include "Root/FileManager.h"

namespace
{


// Runs AMeshShader on a recording device and checks the batches, device calls and log lines that
// come out, with no pixels involved. The usual path is CreateModel, one CreateModelInstance per
// transform, Draw to queue a draw per material, then Render, which issues the queue and empties
// it. Two tests leave models out and pass hand-made subsets through AddGeometry and QueueDraw to
// check the drawing order. The base fixture holds the device, log, effect pool and temporary
// folder, while each test gets a shader of its own.
class MeshShaderTest : public ModelText::RecordingShaderTest
{
protected:
    // Each pair is a model file and its material count: two.x loads with 2, while the 17 of many.x
    // are more than the shader accepts.
    MeshShaderTest() : RecordingShaderTest("MeshShader", {{"two.x", 2}, {"many.x", 17}}) {}
    void TearDown() override
    {
        // The shader goes first, while everything the base fixture set up is still there.
        delete m_shader;
        RecordingShaderTest::TearDown();
    }

    std::vector<uint32_t> RenderFirstIndices() { return RenderIndexedDraws(m_shader, true); }

    AMeshShaderModel* Load(const char* name)
    {
        ABoundingBox bounds;
        // A null model stays null through the cast, so callers can test the result for failure.
        // The bounds are dropped.
        return static_cast<AMeshShaderModel*>(m_shader->CreateModel(name, &bounds));
    }

    // Made after the base constructor has run and anew for each test, so no queue or geometry
    // buffer carries over from one test to the next.
    AMeshShader* m_shader = new AMeshShader();
};

TEST_F(MeshShaderTest, EqualInstancesShareABatchAndATintSeparatesThem)
{
    ABoundingBox bounds;
    AShaderModel* model = m_shader->CreateModel("two", &bounds);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetMaterialCount(), 2);
    EXPECT_EQ(bounds.Max.x, 1.0f);
    EXPECT_EQ(bounds.Min.x, 0.0f);
    D3DXMATRIX a = g_IdentityMatrix, b = g_IdentityMatrix;
    // Moves the second instance 5 units along x, which shows that differing transforms do not
    // split a batch.
    b._41 = 5.0f;
    AShaderModelInstanceCreateData dataA, dataB;
    dataA.m_Words[0] = &a;
    dataB.m_Words[0] = &b;
    AShaderModelInstance* first = m_shader->CreateModelInstance(model, &dataA);
    AShaderModelInstance* second = m_shader->CreateModelInstance(model, &dataB);

    AModelRenderItem plain, tinted;
    tinted.m_TintColour = 0xFFFF0000u;
    struct Case
    {
        const char* what;
        AModelRenderItem* second;
        std::vector<int> drawsPerBatch;
    } cases[] = {
        {"equal items", &plain, {2, 2}},
        {"a tint apart", &tinted, {1, 1, 1, 1}},
    };
    // Each instance queues one draw per material, so two instances make four draws. Equal items
    // meet in two batches of two; a tint on the second item gives four batches of one.
    for (const Case& c : cases)
    {
        first->Draw(&plain);
        second->Draw(c.second);
        std::vector<int> draws;
        for (int i = 0; i < m_shader->GetBatchCount(); ++i)
            draws.push_back(m_shader->GetBatchDrawCount(i));
        EXPECT_EQ(draws, c.drawsPerBatch) << c.what;
        // Calls made while loading and queueing are cleared away, so the counts below belong to
        // Render alone.
        m_device.ClearCalls();
        ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
        m_shader->Render(&event);
        EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::DrawIndexedPrimitive), 4u) << c.what;
        // Both materials lie in the same shared vertex buffer, so one stream binding serves even
        // four batches.
        EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::SetStreamSource), 1u) << c.what;
        // Render must leave the queue empty, or the second case would count the first one's
        // batches too.
        EXPECT_EQ(m_shader->GetBatchCount(), 0) << c.what;
    }
    first->Release();
    second->Release();
    model->Release();
}

TEST_F(MeshShaderTest, TooManyMaterialsFailTheModel)
{
    EXPECT_EQ(Load("many"), nullptr);
    EXPECT_GE(m_log.Find("Model 'many' has too many materials"), 0);
    EXPECT_EQ(Load("nothere"), nullptr);
}

TEST_F(MeshShaderTest, GeometryThatDoesNotFitOpensTheNextBufferUpToTen)
{
    // A vertex takes 32 bytes. The contents stay zero because just the counts decide where a
    // subset is placed.
    std::vector<uint8_t> vertices(size_t(40000) * 32, 0);
    std::vector<uint16_t> indices(40000, 0);
    AMeshSubset first, second, third;
    ASSERT_TRUE(m_shader->AddGeometry(vertices.data(), 40000, indices.data(), 30000, &first));
    ASSERT_TRUE(m_shader->AddGeometry(vertices.data(), 20000, indices.data(), 20000, &second));
    // The first two subsets bring buffer 0 to 60000 vertices and 50000 indices. Another 25535
    // vertices would make 85535, more than a 16-bit index can reach, so the third subset starts
    // buffer 1 at vertex 0.
    ASSERT_TRUE(m_shader->AddGeometry(vertices.data(), 25535, indices.data(), 10, &third));
    EXPECT_EQ(first.m_Buffer, 0);
    EXPECT_EQ(second.m_Buffer, 0);
    EXPECT_EQ(second.m_BaseVertex, 40000);
    EXPECT_EQ(second.m_FirstIndex, 30000);
    EXPECT_EQ(third.m_Buffer, 1) << "the subset never straddles two buffers";
    EXPECT_EQ(third.m_BaseVertex, 0);
    // Eight more subsets must each open a buffer, 2 to 9. Even the first finds no room in buffer
    // 1, where 25535 + 40000 = 65535 vertices already count as too many.
    for (int i = 2; i < 10; ++i)
        ASSERT_TRUE(m_shader->AddGeometry(vertices.data(), 40000, indices.data(), 10, &third));
    EXPECT_EQ(m_shader->GetGeometryBufferCount(), 10);
    // All ten buffers hold at least 40000 vertices by now or, for buffer 1, 25535, so nothing
    // takes 40000 more and the call fails with a log line.
    EXPECT_FALSE(m_shader->AddGeometry(vertices.data(), 40000, indices.data(), 10, &third));
    EXPECT_GE(m_log.Find("Mesh geometry space exhausted"), 0);
}

TEST_F(MeshShaderTest, AFullQueueDropsFurtherDrawsWithOneWarningAndNodesComeBack)
{
    AShaderModel* model = Load("two");
    ASSERT_NE(model, nullptr);
    AModelTextureEffect_Test effect;
    const int freeBefore = m_pool.GetFreeCount();
    // Two draws per instance make MAX_DRAWS + 16 in the first frame, 16 more than the queue holds.
    // The vector is sized once, so the matrix addresses given to the instances stay valid.
    std::vector<D3DXMATRIX> transforms(AMeshShader::MAX_DRAWS / 2 + 8, g_IdentityMatrix);
    std::vector<AShaderModelInstance*> instances;
    for (D3DXMATRIX& t : transforms)
    {
        AShaderModelInstanceCreateData data;
        data.m_Words[0] = &t;
        instances.push_back(m_shader->CreateModelInstance(model, &data));
    }
    for (int frame = 0; frame < 100; ++frame)
    {
        // A new item with the effect each frame takes nodes from the pool. A node lost in a
        // refused draw or in Render would show in the free count after 100 frames.
        AModelRenderItem item;
        item.AddTextureEffect(&effect, ATextureEffectState::FLAG_ONE_FRAME, 1);
        // The first frame overfills the queue; the later ones queue 3 x 2 = 6 draws, which also
        // shows that the queue works again after overflowing.
        const int draws = frame == 0 ? int(instances.size()) : 3;
        for (int i = 0; i < draws; ++i)
            instances[size_t(i)]->Draw(&item);
        ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
        m_device.ClearCalls();
        m_shader->Render(&event);
        if (frame == 0)
        {
            EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::DrawIndexedPrimitive), size_t(AMeshShader::MAX_DRAWS));
        }
    }
    int warnings = 0;
    for (const std::string& line : m_log.Lines())
        warnings += line.rfind("Mesh shader: no room", 0) == 0 ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(m_pool.GetFreeCount(), freeBefore);
    for (AShaderModelInstance* instance : instances)
        instance->Release();
    model->Release();
}

TEST_F(MeshShaderTest, WorkLeftByAPassThatNeverRenderedIsDropped)
{
    AShaderModel* model = Load("two");
    ASSERT_NE(model, nullptr);
    AModelTextureEffect_Test effect;
    const int freeBefore = m_pool.GetFreeCount();
    D3DXMATRIX transform = g_IdentityMatrix;
    AShaderModelInstanceCreateData data;
    data.m_Words[0] = &transform;
    AShaderModelInstance* instance = m_shader->CreateModelInstance(model, &data);
    AModelRenderItem item;
    item.AddTextureEffect(&effect, 0, 1);
    {
        // The inner scope ends the shadow pass with its two batches still queued.
        ARenderSceneEvent shadow(nullptr, nullptr, RENDER_PASS_SHADOW, nullptr);
        instance->Draw(&item);
        EXPECT_EQ(m_shader->GetBatchCount(), 2);
        // The pass ends without the shader rendering it.
    }
    ARenderSceneEvent main(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
    instance->Draw(&item);
    EXPECT_EQ(m_shader->GetBatchCount(), 2);
    // Had the shadow pass's draws been kept, the equal state would have put them in the same
    // batches, giving two draws here with the batch count still 2.
    EXPECT_EQ(m_shader->GetBatchDrawCount(0), 1);
    m_device.ClearCalls();
    m_shader->Render(&main);
    EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::DrawIndexedPrimitive), 2u);
    // The item holds on to its effect, added without the one-frame flag, until this call, so the
    // free count can match just after it.
    item.RemoveAllTextureEffects();
    EXPECT_EQ(m_pool.GetFreeCount(), freeBefore);
    instance->Release();
    model->Release();
}

TEST_F(MeshShaderTest, OpaqueBatchesDrawNearestFirstAndABlendedBatchKeepsItsPlace)
{
    std::vector<uint8_t> vertices(size_t(8) * 32, 0);
    std::vector<uint16_t> indices(100, 0);
    AMeshSubset geometry;
    ASSERT_TRUE(m_shader->AddGeometry(vertices.data(), 8, indices.data(), 100, &geometry));
    AModelTextureEffect_Test effect;
    // Four batches (their own tints), told apart by their first index; the
    // one with a texture effect of its own may blend.
    const struct
    {
        uint16_t firstIndex;
        float depth;
        bool blended;
    } batches[] = {{30, 30.0f, false}, {40, 15.0f, true}, {10, 10.0f, false}, {20, 20.0f, false}};
    AMeshSubset subsets[4];
    D3DXMATRIX transforms[4];
    ARenderItem items[4];
    for (int i = 0; i < 4; ++i)
    {
        // The four subsets share the same vertices and differ in their first index, which then
        // names the batch in the recorded draws.
        subsets[i] = geometry;
        subsets[i].m_FirstIndex = batches[i].firstIndex;
        subsets[i].m_IndexCount = 5;
        items[i].SetTintColour(0.2f * float(i + 1), 0.5f, 0.5f, 1.0f);
        if (batches[i].blended)
            items[i].AddTextureEffect(&effect, 0, 1);
    }
    // The first indices drawn, once with every batch at one depth (the
    // queue's own order) and once at their depths.
    auto drawOrder = [&](bool atDepths) {
        for (int i = 0; i < 4; ++i)
        {
            // The z translation sets the depth. In the first run all four sit at 10, so depth
            // gives no reason to reorder them.
            D3DXMatrixTranslation(&transforms[i], 0.0f, 0.0f, atDepths ? batches[i].depth : 10.0f);
            m_shader->QueueDraw(&subsets[i], &transforms[i], items[i]);
        }
        return RenderFirstIndices();
    };
    const std::vector<uint32_t> queued = drawOrder(false);
    const std::vector<uint32_t> sorted = drawOrder(true);
    ASSERT_EQ(queued.size(), sorted.size());
    std::vector<uint32_t> opaque;
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        // Fails at a position where one run drew the blended batch and the other did not. By depth
        // alone, 15 would place it between the batches at 10 and 20.
        EXPECT_EQ(sorted[i] == 40, queued[i] == 40) << "the blended batch's draws stay at " << i;
        if (sorted[i] != 40)
            opaque.push_back(sorted[i]);
    }
    // The opaque batches were queued as 30, 10, 20 and come out by depth 10, 20, 30, filling the
    // places around the blended one.
    EXPECT_EQ(opaque, (std::vector<uint32_t>{10, 20, 30}));
    items[1].RemoveAllTextureEffects();
}

TEST_F(MeshShaderTest, DrawsOfOneBatchGoNearestFirstTiesInQueueOrder)
{
    std::vector<uint8_t> vertices(size_t(8) * 32, 0);
    std::vector<uint16_t> indices(100, 0);
    AMeshSubset geometry;
    ASSERT_TRUE(m_shader->AddGeometry(vertices.data(), 8, indices.data(), 100, &geometry));
    const float depths[] = {40.0f, 5.0f, 5.0f, 20.0f};
    AMeshSubset subsets[4];
    D3DXMATRIX transforms[4];
    ARenderItem item;
    for (int i = 0; i < 4; ++i)
    {
        subsets[i] = geometry;
        subsets[i].m_FirstIndex = uint16_t(i + 1);
        subsets[i].m_IndexCount = 5;
        D3DXMatrixTranslation(&transforms[i], 0.0f, 0.0f, depths[i]);
        m_shader->QueueDraw(&subsets[i], &transforms[i], item);
    }
    ASSERT_EQ(m_shader->GetBatchCount(), 1);
    // The first indices are 1 to 4 in queue order at depths 40, 5, 5, 20. Nearest first gives 2
    // and 3, tied at 5 and kept in queue order, then 4 and last 1.
    EXPECT_EQ(RenderFirstIndices(), (std::vector<uint32_t>{2, 3, 4, 1}));
}

} // namespace

namespace
{

TEST_F(MeshShaderTest, LoadingAModelFillsSurfaceKindsAndTheCollisionModelOfItsFile)
{
    std::string text = ModelText::TrianglePerMaterial(2);
    // The ending of a material's name picks its surface kind: ice gives 9 and rubber 7 below. If a
    // name were absent from the text, replace would throw on the failed find.
    for (auto [from, to] : {std::pair{"Material__1_M", "Material__1_ice"}, {"Material__2_M", "Material__2_rubber"}})
        text.replace(text.find(from), std::strlen(from), to);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // model loads.
    std::ofstream(m_folder.Path() / "art" / "kinds.x") << text;
    // Has to exist before the mesh loads, since that load is expected to fill the collision model
    // too.
    ACollisionModelManager collision;
    AMeshShaderModel* model = Load("kinds");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetSubsetCount(), 2);
    EXPECT_EQ(model->GetSubset(0).m_SurfaceKind, 9);
    EXPECT_EQ(model->GetSubset(1).m_SurfaceKind, 7);
    ACollisionModel* shape = collision.GetModel("kinds");
    ASSERT_TRUE(shape->IsLoaded());
    EXPECT_EQ(shape->GetPartCount(), 2);
    EXPECT_EQ(shape->GetPart(0)->m_iSurfaceMaterial, 9);
    model->Release();
}

} // namespace
