// The shots of the attract arena and the shipped levels on the real device:
// no pixel keeps the clear colour, every seam between joined pieces shows
// floor, each jeep shows its tint, the power-up outshines the floor, smoke
// and explosions add light, and looking up shows the zenith of the sky each
// scene is given.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Layout/RMManager.h"
#include "Render/Effect.h"
#include "Render/ModelManager.h"
#include "Render/RenderConVars.h"
#include "Render/RenderDimensions.h"
#include "Render/SkyShader.h"
#include "Render/TextureImage.h"
#include "Source/Render/SceneFrameTest.h"
#include "ShotPixels.h"
#include "tools/scene/SceneShot.h"

namespace
{

using ShotPixels::Brightness;
using ShotPixels::ShowsTint;
using ShotPixels::ZenithColour;

constexpr uint32_t kClear = 0x282828;
const char* const kScenes[] = {"attract", "map_race01", "map_arena01", "map_puzzle01"};

class LevelShotTest : public ShotPixels::ShotSceneTest
{
protected:
    void TearDown() override
    {
        m_shot.reset();
        if (g_pSkyShader)
            g_pSkyShader->SetEnabled(true);
        ShotSceneTest::TearDown();
    }

    ASceneShot& Build(const char* scene, const ASceneShotOptions& options, float seconds)
    {
        m_shot = std::make_unique<ASceneShot>();
        EXPECT_TRUE(m_shot->Build(*m_models, scene, options)) << m_shot->GetError();
        m_shot->RunTo(seconds);
        return *m_shot;
    }

    std::vector<uint32_t> Frame(const D3DXVECTOR3& eye, const D3DXVECTOR3& target)
    {
        D3DXVECTOR3 d = target - eye;
        D3DXVec3Normalize(&d, &d);
        m_eye = eye;
        m_cameras->GetActiveCamera()->SetLookDirection(eye, d);
        for (int i = 0; i < 2; ++i)
        {
            m_render->UpdateShaders(0.02f);
            m_render->RenderFrame();
        }
        return Front();
    }

    // The shot seen from its camera, 40 out and 30 up; the camera's eye and
    // target stay for the frames after.
    std::vector<uint32_t> CameraFrame(const ASceneShot& shot)
    {
        shot.GetCamera(40.0f, 30.0f, &m_cameraEye, &m_cameraTarget);
        return Frame(m_cameraEye, m_cameraTarget);
    }

    // Where a world point shows in the back buffer; false off the frame or
    // behind the eye.
    bool Project(const D3DXVECTOR3& point, int* x, int* y) const
    {
        D3DXVECTOR2 p;
        if (!g_pRenderDimensions->WorldToScreen(point - m_eye, &p))
            return false;
        g_pRenderDimensions->ClientToBackBuffer(&p);
        *x = int(p.x);
        *y = int(p.y);
        return *x >= 0 && *y >= 0 && *x < Width() && *y < Height();
    }

    // Pixels within half of (x, y) brighter by more than by in the first
    // frame than in the second.
    int Lighter(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x, int y, int half, int by) const
    {
        int n = 0;
        for (int py = std::max(y - half, 0); py <= std::min(y + half, Height() - 1); ++py)
            for (int px = std::max(x - half, 0); px <= std::min(x + half, Width() - 1); ++px)
                n += Brightness(At(a, px, py)) > Brightness(At(b, px, py)) + by ? 1 : 0;
        return n;
    }

    void Save(const std::string& name)
    {
        const std::filesystem::path folder = std::filesystem::path(QUILL_TEST_TMP) / "LevelShots";
        std::filesystem::create_directories(folder);
        m_render->SaveScreenshot((folder / name).string().c_str(), 0, -1, -1);
    }

    std::unique_ptr<ASceneShot> m_shot;
    D3DXVECTOR3 m_eye{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_cameraEye{0.0f, 0.0f, 0.0f}, m_cameraTarget{0.0f, 0.0f, 0.0f};
};

// The shot's jeeps and power-ups without smoke or explosions.
ASceneShotOptions WithoutEffects()
{
    ASceneShotOptions options;
    options.explosions = 0;
    options.smoke = false;
    return options;
}

int Cleared(const std::vector<uint32_t>& frame)
{
    int cleared = 0;
    for (uint32_t pixel : frame)
        cleared += (pixel & 0xFFFFFF) == kClear ? 1 : 0;
    return cleared;
}

TEST_F(LevelShotTest, EveryShotIsCoveredWithItsJeepsInTheirColoursAndAGlowingPowerUp)
{
    for (const char* scene : kScenes)
    {
        SCOPED_TRACE(scene);
        const ASceneShotOptions options = WithoutEffects();
        ASceneShot& shot = Build(scene, options, 2.0f);
        const std::vector<uint32_t> frame = CameraFrame(shot);
        Save(std::string(scene) + "_plain");
        EXPECT_EQ(Cleared(frame), 0) << "the sky and the level cover the frame";
        int seen = 0;
        for (int i = 0; i < shot.GetArena().GetJeepCount(); ++i)
        {
            int x = 0, y = 0;
            const D3DXVECTOR3 tub = shot.GetArena().JeepPosition(i, 2.0f) + D3DXVECTOR3(0.0f, 0.0f, 0.4f);
            if (!Project(tub, &x, &y))
                continue;
            ++seen;
            EXPECT_TRUE(ShowsTint(At(frame, x, y), ASceneArena::JeepColour(i))) << "jeep " << i;
        }
        EXPECT_GE(seen, 3);
        int x = 0, y = 0, gx = 0, gy = 0;
        ASSERT_TRUE(Project(shot.GetCentre() + D3DXVECTOR3(0.0f, 0.0f, 1.5f), &x, &y));
        ASSERT_TRUE(Project(shot.GetCentre() + D3DXVECTOR3(4.0f, -4.0f, 0.0f), &gx, &gy));
        EXPECT_GT(Brightness(At(frame, x, y)), Brightness(At(frame, gx, gy))) << "the power-up outshines the floor";
    }
}

TEST_F(LevelShotTest, SmokeAndExplosionsLightTheShotAndExplosionsStartAgainAsTheyEnd)
{
    for (const char* scene : kScenes)
    {
        SCOPED_TRACE(scene);
        const ASceneShotOptions plain = WithoutEffects();
        const std::vector<uint32_t> without = CameraFrame(Build(scene, plain, 2.0f));

        ASceneShot& shot = Build(scene, ASceneShotOptions(), 2.0f);
        const std::vector<uint32_t> with = Frame(m_cameraEye, m_cameraTarget);
        Save(scene);
        EXPECT_EQ(Cleared(with), 0);
        // The fireball rises over its start: pixels there light up.
        int x = 0, y = 0;
        ASSERT_TRUE(Project(shot.GetEffects()->GetExplosion(0) + D3DXVECTOR3(0.0f, 0.0f, 3.0f), &x, &y));
        EXPECT_GT(Lighter(with, without, x, y, 60, 60), 1000) << "the explosion glows";
        // Smoke along every jeep's path just behind it lightens the floor.
        int smoky = 0, seen = 0;
        for (int i = 0; i < shot.GetArena().GetJeepCount(); ++i)
        {
            const D3DXVECTOR3 trail = shot.GetArena().JeepPosition(i, 2.0f - 0.8f) + D3DXVECTOR3(0.0f, 0.0f, -0.2f);
            if (!Project(trail, &x, &y))
                continue;
            ++seen;
            smoky += Lighter(with, without, x, y, 3, 12) > 0 ? 1 : 0;
        }
        EXPECT_GE(seen, 3);
        EXPECT_GE(smoky, seen - 1) << "smoke trails behind the jeeps";
        // Past the explosion's life it has started again.
        const int starts = shot.GetEffects()->GetStartCount();
        shot.RunTo(6.0f);
        EXPECT_GT(shot.GetEffects()->GetStartCount(), starts);
    }
}

TEST_F(LevelShotTest, EverySeamBetweenJoinedPiecesShowsFloor)
{
    ASSERT_NE(g_pSkyShader, nullptr);
    // Without the sky, a gap shows the clear colour.
    g_pSkyShader->SetEnabled(false);
    for (const char* scene : kScenes)
    {
        SCOPED_TRACE(scene);
        ASceneShotOptions empty;
        empty.jeeps = 0;
        empty.powerUps = 0;
        empty.explosions = 0;
        empty.smoke = false;
        ASceneShot& shot = Build(scene, empty, 0.0f);
        ASceneLevel& level = shot.GetArena().GetLevel();
        const size_t before = level.GetSeams().size();
        ASSERT_GT(level.AddLevelSeams(shot.GetLevel()), 3);
        for (size_t s = before; s < level.GetSeams().size(); ++s)
        {
            const auto& [from, to] = level.GetSeams()[s];
            const D3DXVECTOR3 middle = (from + to) * 0.5f;
            const std::vector<uint32_t> frame = Frame(middle + D3DXVECTOR3(2.0f, -6.0f, 30.0f), middle);
            for (int k = 1; k < 8; ++k)
            {
                // Along the seam, a little above the floor it joins.
                const D3DXVECTOR3 p = from + (to - from) * (float(k) / 8.0f) + D3DXVECTOR3(0.0f, 0.0f, 0.01f);
                int x = 0, y = 0;
                ASSERT_TRUE(Project(p, &x, &y));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        EXPECT_NE(At(frame, x + dx, y + dy) & 0xFFFFFF, kClear)
                            << "seam " << s << " point " << k << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(LevelShotTest, LookingUpTheTopRowsShowTheZenithOfTheScenesSky)
{
    ASSERT_NE(g_pSkyShader, nullptr);
    for (const char* scene : kScenes)
    {
        SCOPED_TRACE(scene);
        const int sky = g_pSkyShader->ChooseSkyForLevel(scene);
        ASSERT_GE(sky, 0);
        const uint32_t zenith = ZenithColour(ASkyShader::SKY_PICTURES[sky]);
        const ASceneShotOptions plain = WithoutEffects();
        ASceneShot& shot = Build(scene, plain, 0.0f);
        // Tipped past the vertical: the top rows look straight up.
        const D3DXVECTOR3 eye = shot.GetCentre() + D3DXVECTOR3(0.0f, 0.0f, 5.0f);
        const float tip = 0.3926991f; // half the field of view
        const std::vector<uint32_t> frame = Frame(eye, eye + D3DXVECTOR3(0.0f, -std::sin(tip), std::cos(tip)));
        for (int row = 0; row < 4; ++row)
        {
            const uint32_t top = At(frame, Width() / 2, row);
            EXPECT_TRUE(RenderTest::Near(top, zenith, 12)) << std::hex << top << " against " << zenith << " row " << row;
        }
    }
}

} // namespace
