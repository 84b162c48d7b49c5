// The dynamic shader against a recording device: models with their first
// material, instances transformed into one buffer per frame, groups by
// state, overflow, and user meshes that move or leave.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Gimbrel/Geometry.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/DynamicShader.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Render/TextureEffect.h"
#include "Render/TextureManager.h"
#include "ModelText.h"
#include "RenderTestSupport.h"
#include "Root/FileManager.h"

namespace
{


// Writes one triangle of its own when asked, and counts the calls.
class TriangleMesh : public ADynamicShaderUserMesh
{
public:
    // Appends at the shared counters, so the indices point at this mesh's own vertices wherever it
    // starts: with 6 vertices already in the buffer it writes indices 6, 7 and 8. It returns
    // without touching the counters when told not to write or when fewer than three vertices are
    // left.
    void BuildGeometry(ADynamicShaderOutput* out) override
    {
        ++m_Builds;
        if (!m_Write || *out->m_pVertexCount + 3 > out->m_VertexCapacity)
            return;
        const uint32_t first = *out->m_pVertexCount;
        for (int i = 0; i < 3; ++i)
        {
            out->m_pVertices[first + uint32_t(i)] = {float(i), 0, 0, 0, 0, 1, 0, 0};
            out->m_pIndices[*out->m_pIndexCount + uint32_t(i)] = uint16_t(first + uint32_t(i));
        }
        *out->m_pVertexCount += 3;
        *out->m_pIndexCount += 3;
    }
    // When false, BuildGeometry still counts the call but adds nothing, which leaves a group
    // holding only this mesh with nothing to draw.
    bool m_Write = true;
    int m_Builds = 0;
};

class DynamicShaderTest : public ModelText::RecordingShaderTest
{
protected:
    // The number beside each model sets its size: "two" yields 6 indices and "seven" 21, three for
    // each unit.
    DynamicShaderTest() : RecordingShaderTest("DynamicShader", {{"two.x", 2}, {"one.x", 1}, {"seven.x", 7}}) {}
    void SetUp() override
    {
        RecordingShaderTest::SetUp();
        m_shader = new ADynamicShader();
        m_shader->OnRenderStart(nullptr);
        ASSERT_TRUE(m_shader->HasBuffers());
    }
    void TearDown() override
    {
        // The shader goes before the base fixture is torn down, the reverse of the order in SetUp.
        delete m_shader;
        RecordingShaderTest::TearDown();
    }

    ADynamicShader* m_shader = nullptr;
};

TEST_F(DynamicShaderTest, ATwoMaterialModelWarnsAndDrawsWithMaterialZero)
{
    ABoundingBox bounds;
    AShaderModel* model = m_shader->CreateModel("two", &bounds);
    ASSERT_NE(model, nullptr);
    EXPECT_GE(m_log.Find("Dynamic model 'two' fails to have exactly one material per object"), 0);
    EXPECT_EQ(model->GetMaterialCount(), 1);
    EXPECT_STREQ(model->GetMaterial(0)->GetTexture(0)->GetName(), "m0.tga");
    EXPECT_EQ(bounds.Max.y, 1.0f);
    // Both triangles stay, 2 * 3 = 6 indices, although only the first of the two materials is
    // kept.
    EXPECT_EQ(static_cast<ADynamicShaderModel*>(model)->m_Indices.size(), 6u);

    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 10.0f, 0.0f, 0.0f);
    AShaderModelInstanceCreateData data;
    // The instance's matrix travels as a pointer in the first word, so it has to be alive when the
    // instance is created.
    data.m_Words[0] = &moved;
    AShaderModelInstance* instance = m_shader->CreateModelInstance(model, &data);
    AModelRenderItem item;
    // Draw only queues the instance in a group; the device sees nothing until Render.
    instance->Draw(&item);
    ASSERT_EQ(m_shader->GetGroupCount(), 1);
    EXPECT_EQ(m_shader->GetGroup(0).m_Item.m_Material.GetTexture(0), model->GetMaterial(0)->GetTexture(0));
    m_device.ClearCalls();
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
    m_shader->Render(&event);
    EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::DrawIndexedPrimitive), 1u);
    // Render uses up the groups, so each frame has to queue its instances again.
    EXPECT_EQ(m_shader->GetGroupCount(), 0);
    instance->Release();
    model->Release();
    EXPECT_EQ(m_shader->CreateModel("nothere", &bounds), nullptr);
}

TEST_F(DynamicShaderTest, AnOverflowingGroupLosesItsRestWhileLaterGroupsDraw)
{
    ABoundingBox bounds;
    // Three vertices and 21 indices each: the indices run out first and
    // leave room for later groups.
    AShaderModel* model = m_shader->CreateModel("seven", &bounds);
    ASSERT_NE(model, nullptr);
    std::vector<AShaderModelInstance*> instances;
    // 1000 instances of 21 indices and 3 vertices ask for 21000 indices but only 3000 vertices.
    for (int i = 0; i < 1000; ++i) // 21000 indices
        instances.push_back(m_shader->CreateModelInstance(model, nullptr));
    AModelRenderItem plain, tinted;
    tinted.m_TintColour = 0xFF00FF00u;
    TriangleMesh lost, kept, empty;
    empty.m_Write = false;
    // Taken before anything is queued, so that the check after Render shows every pool entry used
    // by the draws has come back, those of the dropped instances included.
    const int freeBefore = m_pool.GetFreeCount();
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
    for (AShaderModelInstance* instance : instances)
        instance->Draw(&plain);
    // The user mesh joins the instances' group: the item they were built with.
    ARenderItem instancesItem;
    // Builds the same item that Draw makes for subset 0. Equal state is what puts the mesh in the
    // instances' group; a differing item would open a fourth one.
    plain.BuildSubsetItem(&instancesItem, 0, *model->GetMaterial(0));
    m_shader->AddUserMesh(instancesItem, &lost);
    m_shader->AddUserMesh(tinted, &kept);
    ARenderItem other;
    other.SetPassValue(5);
    m_shader->AddUserMesh(other, &empty);
    ASSERT_EQ(m_shader->GetGroupCount(), 3);
    m_device.ClearCalls();
    m_shader->Render(&event);
    // This mesh was added after the instances, so it belongs to the part of the group that is
    // dropped and is not even asked for its geometry.
    EXPECT_EQ(lost.m_Builds, 0);
    EXPECT_EQ(kept.m_Builds, 1);
    EXPECT_EQ(empty.m_Builds, 1);
    EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::DrawIndexedPrimitive), 2u) << "the empty group is skipped";
    EXPECT_EQ(m_pool.GetFreeCount(), freeBefore);
    for (AShaderModelInstance* instance : instances)
        instance->Release();
    model->Release();
}

TEST_F(DynamicShaderTest, UserMeshesMoveBetweenGroupsAndLeaveBeforeTheyGo)
{
    TriangleMesh moving, removed;
    auto* deleted = new TriangleMesh();
    ARenderItem first, second;
    second.SetPassValue(2);
    m_shader->AddUserMesh(first, &moving);
    // A user mesh sits in one group at a time: adding it again under another state takes it out of
    // the first group, which stays in the list, empty.
    m_shader->AddUserMesh(second, &moving);
    ASSERT_EQ(m_shader->GetGroupCount(), 2);
    EXPECT_TRUE(m_shader->GetGroup(0).m_UserMeshes.empty());
    EXPECT_EQ(m_shader->GetGroup(1).m_UserMeshes.size(), 1u);
    m_shader->AddUserMesh(first, &removed);
    m_shader->RemoveUserMesh(&removed);
    EXPECT_EQ(removed.m_pGroup, nullptr);
    m_shader->AddUserMesh(first, deleted);
    // Deleting a mesh that is still queued must take it out of its group, or the Render below
    // would call through a dangling pointer.
    delete deleted;
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
    m_shader->Render(&event);
    EXPECT_EQ(moving.m_Builds, 1);
    EXPECT_EQ(removed.m_Builds, 0);
}

TEST_F(DynamicShaderTest, BuffersLiveFromRenderStartToStopAndStaleWorkIsDropped)
{
    TriangleMesh mesh;
    ARenderItem item;
    {
        // This pass ends without a Render. The mesh queued in it must not leak into the next pass,
        // so once the next event exists and another mesh is added, its group pointer is null and
        // the group holds the new mesh alone.
        ARenderSceneEvent unrendered(nullptr, nullptr, RENDER_PASS_SHADOW, nullptr);
        m_shader->AddUserMesh(item, &mesh);
    }
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
    TriangleMesh fresh;
    m_shader->AddUserMesh(item, &fresh);
    EXPECT_EQ(mesh.m_pGroup, nullptr);
    ASSERT_EQ(m_shader->GetGroupCount(), 1);
    EXPECT_EQ(m_shader->GetGroup(0).m_UserMeshes.size(), 1u);
    m_shader->OnRenderStop(nullptr);
    EXPECT_FALSE(m_shader->HasBuffers());
    // Without buffers Render builds nothing but still clears the groups, so no mesh pointer waits
    // for the next render start.
    m_shader->Render(&event);
    EXPECT_EQ(fresh.m_Builds, 0);
    EXPECT_EQ(m_shader->GetGroupCount(), 0);
    m_shader->OnRenderStart(nullptr);
    EXPECT_TRUE(m_shader->HasBuffers());
}

} // namespace
