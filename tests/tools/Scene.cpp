// The test scene against a recording device: scene units take part in
// passes (culling, classification, slots, counters, one-frame states), the
// test cars choose their LODs by distance, and equal instances share one
// mesh-shader batch per subset.
#include <algorithm>

#include "Render/ModelInstance.h"
#include "Render/Texture.h"
#include "Render/TextureEffectKinds.h"
#include "SceneSupport.h"
#include "tools/scene/SceneLevel.h"

namespace
{

using SceneTest::CarPosition;
using SceneTest::kCarCount;

// Answers a fixed pass value and keeps what it was told.
class CountingRenderer : public ABaseSceneRenderer
{
public:
    // Gives the same answer for each unit and remembers the last one. The cast is unchecked, so
    // this renderer only suits passes whose units hand over an ASceneUnitInfo.
    int ClassifyUnit(AUnit* unit, ARenderSceneEventUnitInfo* info) override
    {
        ++m_Calls;
        m_pLastUnit = unit;
        m_pLastInfo = static_cast<ASceneUnitInfo*>(info);
        return m_Answer;
    }
    // Zero leaves the unit out of the pass; other answers end up as the item's pass value.
    int m_Answer = 1;
    int m_Calls = 0;
    AUnit* m_pLastUnit = nullptr;
    ASceneUnitInfo* m_pLastInfo = nullptr;
};

// Sorting makes the comparison independent of the order in which batches were created.
std::vector<int> SortedBatchDraws(const AMeshShader& shader)
{
    std::vector<int> draws;
    for (int i = 0; i < shader.GetBatchCount(); ++i)
        draws.push_back(shader.GetBatchDrawCount(i));
    std::sort(draws.begin(), draws.end());
    return draws;
}

class SceneRecordingTest : public SceneTest::RecordingScene
{
};

TEST_F(SceneRecordingTest, TestCarsSwitchLodsAtTheListedDistancesAsTheCameraBacksAway)
{
    AModel* car = m_models->Find("testcar");
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(car->GetLodCount(), 3);
    // The limits are squared distances: 30 * 30 = 900 and 60 * 60 = 3600.
    EXPECT_EQ(car->GetLod(1).m_SquaredDistance, 900.0f);
    EXPECT_EQ(car->GetLod(2).m_SquaredDistance, 3600.0f);
    for (int i = 0; i < kCarCount; ++i)
        AddCar(CarPosition(i));
    // Nothing here loads the model explicitly; adding the cars has to have done it.
    ASSERT_TRUE(car->IsLoaded());
    const float backs[] = {0.0f, 10.0f, 20.0f, 35.0f, 50.0f};
    for (float back : backs)
    {
        Look(D3DXVECTOR3(0.0f, -back, 3.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
        Pass(RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE, &m_renderer);
        for (int i = 0; i < kCarCount; ++i)
        {
            // Units are kept in the order they were added, so index i is the car placed at
            // CarPosition(i).
            EXPECT_EQ(m_units[size_t(i)]->GetPart(0).GetLastLod(0), SceneTest::ExpectedCarLod(i, back))
                << "car " << i << " back " << back;
        }
        EXPECT_EQ(m_lastCounts[0], kCarCount) << "active units raise the first counter";
        // These draws are never rendered, so they are dropped before the next distance queues its
        // own.
        m_mesh.ClearQueue();
    }
}

TEST_F(SceneRecordingTest, EqualCarsShareOneBatchPerSubsetAndTintsSeparateThem)
{
    // With 20 cars the row runs from x -19 to 19 in steps of 2, evenly about the camera's axis.
    for (int i = 0; i < kCarCount; ++i)
        AddCar(D3DXVECTOR3(float(i) * 2.0f - 19.0f, 20.0f, 0.0f));
    // The row is 80 units ahead, beyond the last LOD limit of 60, so all cars share one LOD and
    // only tints can split the batches.
    Look(D3DXVECTOR3(0.0f, -60.0f, 10.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    struct Case
    {
        const char* what;
        uint32_t tints[2];
        // Listed in ascending order to match SortedBatchDraws.
        std::vector<int> draws;
    } cases[] = {
        // Paint and glass of 20 bodies, 80 wheels.
        {"equal cars", {0, 0}, {20, 20, 80}},
        {"two tinted cars", {0xFFFF0000u, 0xFF0000FFu}, {1, 1, 1, 1, 4, 4, 18, 18, 72}},
    };
    for (const Case& c : cases)
    {
        m_units[0]->m_Item.m_TintColour = c.tints[0];
        m_units[1]->m_Item.m_TintColour = c.tints[1];
        Pass(RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE, &m_renderer);
        // Each tinted car leaves the shared batches with 1 paint, 1 glass and 4 wheel draws. For
        // two cars that leaves 18, 18 and 72 shared, and both rows still add up to 120 draws.
        EXPECT_EQ(SortedBatchDraws(m_mesh), c.draws) << c.what;
        // Drops the calls made so far, so that only those of Render are counted.
        m_device.ClearCalls();
        ARenderSceneEvent event(&m_frustum, nullptr, RENDER_PASS_MAIN, &m_renderer);
        m_mesh.Render(&event);
        // Sharing a batch does not merge draws: each car still costs six, for paint, glass and
        // four wheels.
        EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::DrawIndexedPrimitive), size_t(6 * kCarCount)) << c.what;
    }
}

TEST_F(SceneRecordingTest, UnitsAreCulledClassifiedAndDrawnInTheSlotOfThePass)
{
    ASceneVehicle* seen = AddCar(D3DXVECTOR3(0.0f, 20.0f, 0.0f));
    ASceneVehicle* behind = AddCar(D3DXVECTOR3(0.0f, -20.0f, 0.0f));
    auto prop = std::make_unique<ASceneUnit>(ASceneUnit::KIND_MODEL);
    prop->AddPart(m_models->GetModel("testcar", 0), g_IdentityMatrix);
    prop->SetPlacement(ScenePlacement(D3DXVECTOR3(5.0f, 20.0f, 0.0f)));
    // The plain pointer is taken before the unit moves into m_units, which owns it from then on.
    ASceneUnit* model = prop.get();
    m_units.push_back(std::move(prop));
    Look(D3DXVECTOR3(0.0f, 0.0f, 2.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));

    CountingRenderer renderer;
    struct Case
    {
        const char* what;
        int flags;
        int answer;
        int slot;      // the slot whose memory holds the draw, -1: none
        int lod;
        // Active units are counted at index 0 and model units at index 2; index 1 is not checked.
        int drawn[3];
    } cases[] = {
        // In this order: slot 1 shares slot 0's memory.
        {"classified out", RENDER_PASS_MAIN, 0, -1, -1, {0, 0, 0}},
        {"shadow pass", RENDER_PASS_SHADOW, 1, AModelInstance::SLOT_SHADOW, 2, {1, 0, 1}},
        {"close-up pass", RENDER_PASS_MAIN | RENDER_PASS_CLOSE_UP, 2, AModelInstance::SLOT_MAIN, 0, {1, 0, 1}},
        {"main pass", RENDER_PASS_MAIN, 3, AModelInstance::SLOT_MAIN, 0, {1, 0, 1}},
    };
    for (const Case& c : cases)
    {
        renderer.m_Answer = c.answer;
        renderer.m_Calls = 0;
        ARenderSceneEvent event(&m_frustum, nullptr, c.flags, &renderer);
        SendRenderSceneEvent(&event);
        // Two calls for three units, because culling comes before classification.
        EXPECT_EQ(renderer.m_Calls, 2) << c.what << ": the unit behind the camera is culled first";
        EXPECT_EQ(event.m_DrawnCounts[0], c.drawn[0]) << c.what;
        EXPECT_EQ(event.m_DrawnCounts[2], c.drawn[2]) << c.what;
        // -1 means the slot has never held a draw, so the car behind the camera must keep it
        // through all four rows.
        EXPECT_EQ(behind->GetPart(0).GetLastLod(0), -1) << c.what;
        if (c.slot >= 0)
        {
            EXPECT_EQ(seen->GetPart(0).GetLastLod(c.slot), c.lod) << c.what;
            // The close-up and main rows expect the same slot and LOD, so the pass value, 2 and
            // then 3, shows that the later pass really wrote the item.
            EXPECT_EQ(seen->m_Item.m_PassValue, c.answer) << c.what;
        }
        else
            EXPECT_EQ(seen->GetPart(0).GetLastLod(0), -1) << c.what;
        // The queue is emptied without rendering, so one row's draws do not carry over into the
        // next.
        m_mesh.ClearQueue();
    }
    ASSERT_NE(renderer.m_pLastInfo, nullptr);
    EXPECT_EQ(renderer.m_pLastInfo->m_pOwner, renderer.m_pLastUnit);
    EXPECT_EQ(model->GetLastInfo().m_Kind, ASceneUnit::KIND_MODEL);
    EXPECT_EQ(seen->GetLastInfo().m_Kind, ASceneUnit::KIND_ACTIVE);
    // The fourth number of the sphere is its radius.
    EXPECT_EQ(model->GetLastInfo().m_pSphere[3], model->GetPosition()->Radius);
}

TEST_F(SceneRecordingTest, OneFrameStatesGoAfterTheMainPassButStayThroughShadowPasses)
{
    ASceneVehicle* car = AddCar(D3DXVECTOR3(0.0f, 20.0f, 0.0f));
    AModel* body = m_models->Find("testcar");
    AModelTextureEffect_Ghost* ghost = new AModelTextureEffect_Ghost();
    ASSERT_TRUE(body->AddTextureEffect(ghost));
    Look(D3DXVECTOR3(0.0f, 0.0f, 2.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    // The baseline is taken once the scene is set up but before any pass has run.
    const int free = m_pool.GetFreeCount();
    Pass(RENDER_PASS_SHADOW, &m_renderer);
    EXPECT_EQ(car->m_Item.GetTextureEffectCount(), 1) << "kept through the shadow pass";
    // The shadow pass's draws are discarded here, so the first frame below renders only its own.
    m_mesh.ClearQueue();
    // Repeated so that a small loss adds up: one pool entry lost per frame would leave the final
    // count 100 short.
    for (int frame = 0; frame < 100; ++frame)
    {
        Pass(RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE, &m_renderer);
        // The item has already let go of the state when the pass ends, before the queued draws are
        // rendered below.
        EXPECT_EQ(car->m_Item.GetTextureEffectCount(), 0);
        ARenderSceneEvent event(&m_frustum, nullptr, RENDER_PASS_MAIN, &m_renderer);
        m_mesh.Render(&event);
    }
    // All that the shadow pass and the 100 frames took from the pool has to be back.
    EXPECT_EQ(m_pool.GetFreeCount(), free);
}

TEST_F(SceneRecordingTest, GeneratedFixturesLoadAsTheShadersExpect)
{
    // Listed models load on first use.
    EXPECT_FALSE(m_models->GetModel("test17", 0)->Load());
    EXPECT_GE(m_log.Find("Model 'test17' has too many materials"), 0);
    AModel* dynamic = m_models->GetModel("testdyn", 0);
    // Unlike the model above, this one still loads after its complaint is logged, and falls back
    // to its first material.
    ASSERT_TRUE(dynamic->Load());
    EXPECT_GE(m_log.Find("Dynamic model 'testdyn' fails to have exactly one material"), 0);
    ATexture* texture = dynamic->GetLod(0).m_pShaderModel->GetMaterial(0)->GetTexture(0);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "testdyn_a.tga") << "drawn with material 0";
    AModel* wheel = m_models->GetModel("testwheel", 0);
    ASSERT_TRUE(wheel->Load());
    EXPECT_NEAR(wheel->GetBounds().Max.y, 0.4f, 1e-5f);
    EXPECT_NEAR(wheel->GetBounds().Max.x, 0.15f, 1e-5f);
    // The shader models are read below, so the car has to be loaded first.
    ASSERT_TRUE(m_models->Find("testcar")->Load());
    int subsets[3];
    for (int lod = 0; lod < 3; ++lod)
        subsets[lod] = static_cast<AMeshShaderModel*>(m_models->Find("testcar")->GetLod(lod).m_pShaderModel)
                           ->GetSubsetCount();
    // Two subsets at each LOD, paint and glass, which is why equal cars make one batch of each
    // besides the wheels.
    EXPECT_EQ(subsets[0], 2);
    EXPECT_EQ(subsets[1], 2);
    EXPECT_EQ(subsets[2], 2);
}

TEST_F(SceneRecordingTest, TheWeldedTestGridDrawsOneStripPerBatchAndPass)
{
    ASceneLevel level;
    level.BuildTestGrid(*m_models, 5, 5);
    // The 5 by 5 grid gives 25 pieces, and the ramp, road and wall pieces add 3.
    ASSERT_EQ(level.GetPieceCount(), 25 + 3);
    // Pieces whose instances cannot move are the ones that can be welded into shared batches.
    for (int i = 0; i < level.GetPieceCount(); ++i)
        EXPECT_FALSE(level.GetPiece(i)->GetPart(0).GetModel()->CanMoveInstances());
    // Batches are counted and drawn only after this update.
    m_welded.Update(0.0f);
    // Floor, ramp slope and road share one material, the wall and the
    // ramp's back the other.
    ASSERT_EQ(m_welded.GetBatchCount(), 2);
    // Looks down from 60 units up, tilted slightly off the vertical, so that all 28 pieces are in
    // view.
    Look(D3DXVECTOR3(0.0f, 0.0f, 60.0f), D3DXVECTOR3(0.0f, 0.02f, -1.0f));
    // The second round shows that rendering does not use the batches up: the same two are drawn
    // again without another Update.
    for (int pass = 0; pass < 2; ++pass)
    {
        Pass(RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE, &m_renderer);
        EXPECT_EQ(m_lastCounts[2], 28) << "model units raise the third counter";
        m_device.ClearCalls();
        ARenderSceneEvent event(&m_frustum, nullptr, RENDER_PASS_MAIN, &m_renderer);
        m_welded.Render(&event);
        // One call per batch, however many pieces were welded into it: 28 pieces, 2 draws.
        EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::DrawIndexedPrimitive), 2u);
    }
}

} // namespace
