// Shadows on the real device: a test car held above the welded test grid,
// seen from 45 degrees, darkens the ground inside its footprint (through the
// shadow texture, or a blob decal when the level is set to 1 after the
// start), on the side it stands.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Render/Effect.h"
#include "Render/ModelManager.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderState.h"
#include "Render/ShadowMapRenderer.h"
#include "Render/TextureEffect.h"
#include "Render/TextureEffectKinds.h"
#include "SceneFrameTest.h"
#include "tools/scene/SceneLevel.h"
#include "tools/scene/SceneUnit.h"

namespace
{

// The ground lies at z = 0 and the car hangs 3 above it, which leaves room to see the shadow under
// it. The camera stands at (0, -14, 14), so its sight line to the ground point (0, -1.4) passes z
// = 3 at y = -1.4 - 3 * 12.6 / 14 = -4.1, well in front of a car over the origin.
const float kCarHeight = 3.0f;

class ShadowPixelTest : public RenderTest::SceneFrameTest
{
protected:
    void SetUp() override
    {
        // Both settings are read before anything changes them, and TearDown writes them back, so a
        // test may set either one freely. Level 2 goes in ahead of the base SetUp, because a start
        // treats the level it finds: the last test shows a restart turning 1 into 0.
        m_Shadows = r_Shadows.GetInt();
        m_EnvMap = r_EnvMap.GetInt();
        r_Shadows.SetInt(2);
        RenderTest::SceneFrameTest::SetUp();
        // The pointers below stay null in this case, which TearDown can handle, since delete and
        // reset accept null.
        if (!m_render)
            return;
        // The sky is found by class name and switched off, which leaves the grid and the car as
        // what the frames show.
        for (AShader* s = m_render->GetShaders().GetFirst(); s; s = m_render->GetShaders().GetNext(s))
            if (std::strcmp(s->GetClassInfo()->GetName(), "ASkyShader") == 0)
                s->SetEnabled(false);
        m_effects = new AEffectManager();
        m_models = new AModelManager();
        m_level = std::make_unique<ASceneLevel>();
        m_level->BuildTestGrid(*m_models, 4, 4);
        // The middle of the view is 14 * sqrt(2), about 19.8, from the camera, well between the
        // planes at 1 and 60.
        m_cameras->GetActiveCamera()->SetPlanes(1.0f, 60.0f);
        // From (0, -14, 14) this direction falls 14 while moving 14 along +y, so the view centre
        // meets the ground at the origin.
        D3DXVECTOR3 direction(0.0f, 1.0f, -1.0f);
        D3DXVec3Normalize(&direction, &direction);
        m_cameras->GetActiveCamera()->SetLookDirection(D3DXVECTOR3(0.0f, -14.0f, 14.0f), direction);
    }
    void TearDown() override
    {
        // The car and the level were built from the managers' models, so they go first. The
        // settings are restored last, once the base class has finished its own teardown.
        m_car.reset();
        m_level.reset();
        delete m_models;
        delete m_effects;
        m_models = nullptr;
        m_effects = nullptr;
        RenderTest::SceneFrameTest::TearDown();
        r_Shadows.SetInt(m_Shadows);
        r_EnvMap.SetInt(m_EnvMap);
    }

    void PlaceCar(float x, float y)
    {
        // The new car is complete before the assignment destroys the old one, so a second call
        // briefly has two cars alive.
        m_car = std::make_unique<ASceneVehicle>(m_models->GetModel("testcar", 0), m_models->GetModel("testwheel", 0),
                                                ASceneVehicle::kTestCarWheels);
        m_car->SetPlacement(ScenePlacement(D3DXVECTOR3(x, y, kCarHeight)));
    }

    // Two frames: the welded batches are built at the first update.
    std::vector<uint32_t> Frame()
    {
        for (int i = 0; i < 2; ++i)
        {
            m_render->UpdateShaders(0.02f);
            m_render->RenderFrame();
        }
        return Front();
    }

    // Mean brightness (r + g + b) around the ground point's pixel.
    int Brightness(const std::vector<uint32_t>& frame, float x, float y) const
    {
        // The point goes through the same camera and projection as the frame, so the camera must
        // not move between Frame and this call. The point must also lie in front of the camera,
        // because the result is divided by w.
        D3DXMATRIX view, projection, viewProjection;
        D3DXMatrixInverseRigid(&view, &GetCurrentCamera()->GetMatrix());
        m_render->GetProjectionMatrix(&projection);
        D3DXMatrixMultiply(&viewProjection, &view, &projection);
        const D3DXVECTOR3 p(x, y, 0.0f);
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &p, &viewProjection);
        // Clip x / w runs from -1 at the left to 1 at the right, so 0 lands on Width() / 2. For y
        // the sign turns, since pixel rows count downwards.
        const int px = int((clip.x / clip.w + 1.0f) * 0.5f * float(Width()));
        const int py = int((1.0f - clip.y / clip.w) * 0.5f * float(Height()));
        int sum = 0, count = 0;
        // A block of 5 by 5 pixels evens out texture detail. Each pixel adds 0 to 765, and the
        // mean is cut to a whole number.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const uint32_t c = At(frame, px + dx, py + dy);
                sum += RenderTest::Channel(c, 0) + RenderTest::Channel(c, 8) + RenderTest::Channel(c, 16);
                ++count;
            }
        return sum / count;
    }

    // Ground points inside the footprint of a car at (x, y) that the car
    // does not hide from the camera, and points well beside it.
    void ExpectShadowUnder(const std::vector<uint32_t>& frame, float x, float y, const char* what) const
    {
        // Both samples share the same y, so distance and viewing angle hardly differ and the
        // shadow is the main difference. With 400 beside the car, the inside must be below 300.
        const int inside = Brightness(frame, x, y - 1.4f);
        const int beside = Brightness(frame, x + 3.0f, y - 1.4f);
        EXPECT_LT(inside, beside * 3 / 4) << what << ": inside " << inside << ", beside " << beside;
    }

    AModelTextureEffectPool m_pool;
    int m_Shadows = 0;
    int m_EnvMap = 0;
    // The fixture owns both managers through plain pointers and deletes them in TearDown.
    AEffectManager* m_effects = nullptr;
    AModelManager* m_models = nullptr;
    std::unique_ptr<ASceneLevel> m_level;
    std::unique_ptr<ASceneVehicle> m_car;
};

TEST_F(ShadowPixelTest, TheShadowTextureDarkensTheFootprintOnTheCastersSide)
{
    // If the start had lowered the level, the cases below would measure something other than the
    // shadow texture.
    ASSERT_EQ(r_Shadows.GetInt(), 2);
    // The mirror point is where a shadow thrown to the wrong side would fall. The mirror image of
    // the origin is the origin itself, so the first case takes (0, -4) instead.
    struct Case
    {
        const char* what;
        float x, y;
        float mirrorX, mirrorY;
    };
    const Case cases[] = {
        {"car over the middle", 0.0f, 0.0f, 0.0f, -4.0f},
        {"car moved along +x", 4.0f, 0.0f, -4.0f, 0.0f},
        {"car moved along +y", 0.0f, 3.8f, 0.0f, -3.8f},
    };
    for (const Case& c : cases)
    {
        PlaceCar(c.x, c.y);
        const std::vector<uint32_t> frame = Frame();
        EXPECT_TRUE(m_render->GetShadowRenderer()->IsPassBegun()) << c.what;
        ExpectShadowUnder(frame, c.x, c.y, c.what);
        // Nothing on the mirrored side.
        const int mirror = Brightness(frame, c.mirrorX, c.mirrorY - 1.4f);
        // The lit side is compared with its own neighbour 3 units away: with 400 there, the mirror
        // point must be above 360.
        const int beside = Brightness(frame, c.mirrorX + 3.0f, c.mirrorY - 1.4f);
        EXPECT_GT(mirror, beside * 9 / 10) << c.what << ": the mirrored side stays lit";
    }
}

TEST_F(ShadowPixelTest, WithoutShadowsOrCastersTheGroundIsUntouched)
{
    // No car has been placed yet, so this frame is the reference for ground without shadows.
    const std::vector<uint32_t> plain = Frame();
    EXPECT_FALSE(m_render->GetShadowRenderer()->IsPassBegun()) << "no casters: nothing bound";
    ATextureEffectList effects;
    m_render->GetMainSceneRenderer()->AddPassTextureEffects(AMainSceneRenderer::PASS_VALUE_RECEIVER, &effects);
    for (int i = 0; i < effects.m_Count; ++i)
        EXPECT_NE(effects.m_pEffects[i], m_render->GetShadowRenderer()->GetReceiverEffect());
    // The level changes while the renderer runs, without a restart, and has to act on the next
    // frames.
    r_Shadows.SetInt(0);
    const std::vector<uint32_t> off = Frame();
    int different = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        different += RenderTest::Near(plain[i], off[i], 2) ? 0 : 1;
    EXPECT_EQ(different, 0);

    // Now a caster is present but the level is 0, so the footprint must stay as bright as the
    // ground beside it, within a tenth.
    PlaceCar(0.0f, 0.0f);
    const std::vector<uint32_t> frame = Frame();
    EXPECT_GT(Brightness(frame, 0.0f, -1.4f), Brightness(frame, 3.0f, -1.4f) * 9 / 10) << "r_Shadows 0";
}

TEST_F(ShadowPixelTest, ReceiversTakeTheEnvironmentMapAndTheShadow)
{
    r_EnvMap.SetInt(1);
    PlaceCar(0.0f, 0.0f);
    const std::vector<uint32_t> frame = Frame();
    ATextureEffectList effects;
    m_render->GetMainSceneRenderer()->AddPassTextureEffects(AMainSceneRenderer::PASS_VALUE_RECEIVER, &effects);
    // A shorter list has to stop the test here, before the entries are read. The order counts too:
    // environment map first, shadow second.
    ASSERT_EQ(effects.m_Count, 2);
    EXPECT_EQ(effects.m_pEffects[0], m_render->GetMainSceneRenderer()->m_pEnvironmentMap);
    EXPECT_EQ(effects.m_pEffects[1], m_render->GetShadowRenderer()->GetReceiverEffect());
    ExpectShadowUnder(frame, 0.0f, 0.0f, "with the environment map");
}

TEST_F(ShadowPixelTest, BlobsFromTheConsoleLastUntilTheNextStart)
{
    PlaceCar(0.0f, 0.0f);
    // The level drops from 2 to 1 only after the start, because a start would turn 1 into 0.
    r_Shadows.SetInt(1);
    const std::vector<uint32_t> frame = Frame();
    EXPECT_GE(m_render->GetShadowRenderer()->GetDecalsUsed(), 1);
    ExpectShadowUnder(frame, 0.0f, 0.0f, "blob");

    // Units not drawn in the main pass keep their states; the decal stays.
    m_render->SetViewMode(ARenderManager::VIEW_MODE_NO_SUBSCRIBERS);
    // Only the effect on the renderer's state matters here, so the pixels are dropped.
    Frame();
    m_render->SetViewMode(ARenderManager::VIEW_MODE_NORMAL);

    m_render->RestartRender();
    EXPECT_EQ(r_Shadows.GetInt(), 0);
    // The car still hangs in its place, so bright ground means that the blob is gone and not its
    // caster.
    const std::vector<uint32_t> after = Frame();
    EXPECT_GT(Brightness(after, 0.0f, -1.4f), Brightness(after, 3.0f, -1.4f) * 9 / 10) << "no blob after the start";
}

} // namespace
