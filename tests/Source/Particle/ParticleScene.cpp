// A scripted scene on the test display with the shipped particle types:
// test units moved along paths, a toy car that explodes and smokes, every
// kind started, timed screenshots of the moments that show each one
// (written to the test folder), and pixel counts against the empty frame.
// The scene runs in a folder that links the game folder's files and adds
// the car.
#include "Source/Render/SceneFrameTest.h"
#include "MeshModelSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "Particle/ParticleAreaGlow.h"
#include "Particle/ParticleMeshExploder.h"
#include "Particle/ParticleMeshTrail.h"
#include "Particle/ParticlePowerSphere.h"
#include "Particle/ParticlePowerUp.h"
#include "Particle/ParticleSmokeTrail.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Render/ParticleShader.h"
#include "Render/SkyShader.h"
#include "Render/RenderItem.h"
#include "Root/EventHook.h"
#include "Root/SystemManager.h"

using namespace RenderTest;
using ParticleTest::ACLTrackedUnit;

namespace
{

// What differs from the empty frame at one pixel.
using PixelTest = std::function<bool(int r, int g, int b, int r0, int g0, int b0)>;

class ParticleSceneTest : public SceneFrameTest
{
protected:
    void SetUp() override
    {
        LinkGameFolder();
        SceneFrameTest::SetUp();
        ASSERT_NE(g_pParticleShader, nullptr);
        m_collision = new ACollisionModelManager();
        m_units = new UnitTest::Managers();
        m_particles = new AParticleSystemManager();
        m_particles->SeedRandom(5);
        g_Random.Seed(5);
        m_particles->LoadLevelParticles("general");
        g_pSkyShader->SetEnabled(false);
        Look(D3DXVECTOR3(0.0f, -70.0f, 20.0f), D3DXVECTOR3(0.0f, 0.0f, 5.0f));
        m_empty = Frame(0.0f, 1, nullptr);
        ASSERT_FALSE(m_empty.empty());
    }

    void TearDown() override
    {
        m_carHook.DetachRenderScene();
        delete m_particles;
        delete m_units;
        m_carInstance.reset();
        m_car.reset();
        delete m_collision;
        SceneFrameTest::TearDown();
        std::filesystem::current_path(QUILL_GAME_DIR);
    }

    // The working folder: links to every file of the game folder, and the
    // toy car in "art".
    static void LinkGameFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path game(QUILL_GAME_DIR),
            folder = std::filesystem::path(QUILL_TEST_TMP) / "ParticleScene" / info->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const auto& entry : std::filesystem::directory_iterator(game))
        {
            const std::filesystem::path to = folder / entry.path().filename();
            if (!entry.is_directory())
                std::filesystem::create_symlink(entry.path(), to);
            else if (entry.path().filename() == "art")
            {
                std::filesystem::create_directory(to);
                for (const auto& file : std::filesystem::directory_iterator(entry.path()))
                    std::filesystem::create_symlink(file.path(), to / file.path().filename());
            }
            else
                std::filesystem::create_directory_symlink(entry.path(), to);
        }
        // The game folder's own test car is linked in: replace the link, not
        // the file it names.
        std::filesystem::remove(folder / "art" / "testcar.x");
        std::ofstream(folder / "art" / "testcar.x", std::ios::binary) << ParticleTest::CarX();
        std::filesystem::current_path(folder);
    }

    // The toy car drawn by the dynamic shader in every scene pass while it
    // is shown, placed by the transform.
    AModelInstance* PlaceCar(const D3DXMATRIX& transform)
    {
        m_car = std::make_unique<AModel>();
        m_car->SetName("testcar");
        m_car->AddLod("testcar", "ADynamicShader", -1.0f);
        m_carInstance = std::make_unique<AModelInstance>();
        m_carInstance->CreateDefault(m_car.get(), transform);
        m_carItem.m_TintColour = 0xFFD03020u;
        m_carHook.AttachRenderScene(this, &DrawCar, 0);
        return m_carInstance.get();
    }
    static void DrawCar(void* owner, void*)
    {
        auto* self = static_cast<ParticleSceneTest*>(owner);
        if (self->m_bShowCar)
            self->m_carInstance->Draw(&self->m_carItem, 0.0f, AModelInstance::SLOT_MAIN, false);
    }

    void Look(const D3DXVECTOR3& eye, const D3DXVECTOR3& target)
    {
        D3DXVECTOR3 direction = target - eye;
        D3DXVec3Normalize(&direction, &direction);
        m_cameras->GetActiveCamera()->SetLookDirection(eye, direction);
    }

    AParticleSystem* Start(const char* type, const AParticleSystemCreateData& data)
    {
        return m_particles->CreateSystem(m_particles->FindType(type), &data);
    }

    // Steps the particles (and the script) count times by dt, then draws
    // one frame; with a shot name it is saved as a screenshot.
    std::vector<uint32_t> Frame(float dt, int count, const char* shot,
                                const std::function<void(float)>& script = nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            if (script)
                script(dt);
            m_particles->Run(dt);
        }
        m_render->UpdateShaders(dt);
        m_render->RenderFrame();
        if (shot)
            m_render->SaveScreenshot((std::string(QUILL_TEST_TMP) + "/particle_scene_" + shot).c_str(), 0, -1, -1);
        return Front();
    }

    // Pixels of the columns [x0, x1) and rows [y0, y1) that pass the test
    // against the empty frame (-1: to the edge).
    int Count(const std::vector<uint32_t>& p, const PixelTest& test, int x0 = 0, int x1 = -1, int y0 = 0,
              int y1 = -1) const
    {
        if (x1 < 0)
            x1 = Width();
        if (y1 < 0)
            y1 = Height();
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const uint32_t c = At(p, x, y), c0 = At(m_empty, x, y);
                n += test(Channel(c, 16), Channel(c, 8), Channel(c, 0), Channel(c0, 16), Channel(c0, 8),
                          Channel(c0, 0))
                         ? 1
                         : 0;
            }
        return n;
    }

    ACLTrackedUnit* AddUnit(const D3DXVECTOR3& position, float radius)
    {
        AUnitCreateData data;
        auto* unit = static_cast<ACLTrackedUnit*>(
            g_pClientUnitManager->CreateUnitOfClass(nullptr, ACLTrackedUnit::StaticClassInfo(), &data));
        unit->m_Sphere = ABoundingSphere(position, radius);
        return unit;
    }

    ACollisionModelManager* m_collision = nullptr;
    std::unique_ptr<AModel> m_car;
    std::unique_ptr<AModelInstance> m_carInstance;
    AModelRenderItem m_carItem;
    AEventHook m_carHook;
    bool m_bShowCar = true;
    UnitTest::Managers* m_units = nullptr;
    AParticleSystemManager* m_particles = nullptr;
    std::vector<uint32_t> m_empty;
};

const PixelTest kBrighter = [](int r, int g, int b, int r0, int g0, int b0) {
    return r + g + b > r0 + g0 + b0 + 60;
};
const PixelTest kChanged = [](int r, int g, int b, int r0, int g0, int b0) {
    return std::abs(r - r0) + std::abs(g - g0) + std::abs(b - b0) > 30;
};

TEST_F(ParticleSceneTest, ExplosionsAtScaleOneAndThree)
{
    // As a missile hit starts them: the reversed flight direction.
    const float scales[2] = {1.0f, 3.0f};
    for (int i = 0; i < 2; ++i)
    {
        AParticleSystemCreateData data;
        data.SetPosition(D3DXVECTOR3(i == 0 ? -22.0f : 22.0f, 0.0f, 5.0f));
        data.SetDirection(D3DXVECTOR3(0.0f, 0.0f, 1.0f));
        data.SetScale(scales[i]);
        ASSERT_NE(Start("explosion_cloud", data), nullptr);
        data.SetDirection(D3DXVECTOR3(0.0f, 0.0f, 12.0f));
        ASSERT_NE(Start("explosion_burst", data), nullptr);
    }
    const std::vector<uint32_t> early = Frame(0.02f, 20, "explosions_0_4s");
    const int left = Count(early, kBrighter, 0, Width() / 2), right = Count(early, kBrighter, Width() / 2);
    EXPECT_GT(left, 500);
    EXPECT_GT(right, left * 3 / 2) << "the scale-3 fireball is the larger";
    // Later: the fireballs have spread out and cooled from white to red.
    const PixelTest whiteHot = [](int r, int g, int b, int, int, int) { return r > 235 && g > 225 && b > 180; };
    const std::vector<uint32_t> late = Frame(0.02f, 40, "explosions_1_2s");
    EXPECT_GT(Count(late, kBrighter), left + right);
    EXPECT_LT(Count(late, whiteHot), Count(early, whiteHot) / 4);
    // Past their lifetime nothing is left.
    const std::vector<uint32_t> gone = Frame(0.05f, 40, nullptr);
    EXPECT_LT(Count(gone, kChanged), 50);
}

TEST_F(ParticleSceneTest, SmokeBehindMovingUnits)
{
    AParticleSystemSmokeTrail* trail = AParticleSystemSmokeTrail::Find();
    ASSERT_NE(trail, nullptr) << "the general set starts the trail";
    // Two units driving across, one climbing, one standing.
    ACLTrackedUnit* runner = AddUnit(D3DXVECTOR3(-35.0f, 0.0f, 2.0f), 2.0f);
    ACLTrackedUnit* climber = AddUnit(D3DXVECTOR3(-35.0f, 10.0f, 0.0f), 2.0f);
    ACLTrackedUnit* still = AddUnit(D3DXVECTOR3(30.0f, 0.0f, 20.0f), 2.0f);
    const uint32_t smoke = 0xB4B4B4B4u;
    ASSERT_TRUE(trail->AddUnit(runner, smoke));
    ASSERT_TRUE(trail->AddUnit(climber, smoke));
    ASSERT_TRUE(trail->AddUnit(still, smoke));
    runner->m_Velocity = D3DXVECTOR3(30.0f, 0.0f, 0.0f);
    climber->m_Velocity = D3DXVECTOR3(25.0f, 0.0f, 8.0f);
    const auto drive = [&](float dt) {
        for (ACLTrackedUnit* unit : {runner, climber})
            unit->m_Sphere.Centre += unit->m_Velocity * dt;
    };
    const std::vector<uint32_t> p = Frame(0.02f, 100, "smoke_trails", drive);
    // Light smoke along the paths (x from -35 to +25), on both halves.
    const int lit = Count(p, kBrighter);
    EXPECT_GT(Count(p, kBrighter, 0, Width() / 2), 2000);
    EXPECT_GT(Count(p, kBrighter, Width() / 2), 1000);
    // The runners leave the view and their old smoke fades out.
    const std::vector<uint32_t> later = Frame(0.05f, 140, "smoke_faded", drive);
    EXPECT_LT(Count(later, kBrighter), lit / 10);
}

TEST_F(ParticleSceneTest, CheckpointGlowTurnsRedAfterDie)
{
    AOrientedBox box;
    box.SetFromBoundingBox(ABoundingBox(D3DXVECTOR3(-15.0f, -10.0f, 0.0f), D3DXVECTOR3(15.0f, 10.0f, 6.0f)));
    AParticleSystemCreateData data;
    data.SetOrientedBox(box);
    data.SetColour(0x6400FF00u);
    data.SetColour2(0x6400FFFFu);
    AParticleSystem* glow = Start("areaglow_checkpoint", data);
    ASSERT_NE(glow, nullptr);
    const PixelTest greener = [](int r, int g, int, int r0, int g0, int) { return g - g0 > r - r0 + 20; };
    const PixelTest redder = [](int r, int g, int, int r0, int g0, int) { return r - r0 > g - g0 + 20; };
    const std::vector<uint32_t> before = Frame(0.05f, 40, "glow_checkpoint");
    const int green = Count(before, greener);
    EXPECT_GT(green, 3000);
    EXPECT_LT(Count(before, redder), green / 10);
    glow->Command("Die");
    const std::vector<uint32_t> dying = Frame(0.05f, 2, "glow_die");
    EXPECT_GT(Count(dying, redder), 2000);
    EXPECT_LT(Count(dying, greener), green / 10);
    const std::vector<uint32_t> gone = Frame(0.05f, 20, nullptr);
    EXPECT_LT(Count(gone, kChanged), 50);
}

TEST_F(ParticleSceneTest, PowerUpFadesAfterDieAndAPowerSphere)
{
    ACLTrackedUnit* pickup = AddUnit(D3DXVECTOR3(-20.0f, 0.0f, 4.0f), 1.0f);
    AParticleSystemCreateData data;
    data.SetUnit(pickup);
    auto* powerUp = static_cast<AParticleSystemPowerUp*>(Start("powerup", data));
    ASSERT_NE(powerUp, nullptr);
    powerUp->SetColour(0xFFFFC020u);
    ACLTrackedUnit* marked = AddUnit(D3DXVECTOR3(20.0f, 0.0f, 6.0f), 2.0f);
    AParticleSystemCreateData sphereData;
    sphereData.SetUnit(marked);
    auto* sphere = static_cast<AParticleSystemPowerSphere*>(Start("powersphere_elimination", sphereData));
    ASSERT_NE(sphere, nullptr);
    sphere->SetRadius(8.0f);
    const std::vector<uint32_t> lit = Frame(0.05f, 40, "powerup_and_sphere");
    const int glow = Count(lit, kChanged, 0, Width() / 2);
    EXPECT_GT(glow, 1000);
    EXPECT_GT(Count(lit, kChanged, Width() / 2), 1000) << "the sphere";
    powerUp->Command("die");
    const std::vector<uint32_t> fading = Frame(0.05f, 50, "powerup_fading");
    EXPECT_LT(Count(fading, kChanged, 0, Width() / 2), glow * 2 / 3);
    const std::vector<uint32_t> gone = Frame(0.05f, 12, nullptr);
    EXPECT_LT(Count(gone, kChanged, 0, Width() / 2), 50);
}

TEST_F(ParticleSceneTest, AnExplodingTestCarTrailingSmoke)
{
    // The car drives along x; its death blows it apart with a push from
    // below, and a mesh trail smokes from five of its points as it goes.
    Look(D3DXVECTOR3(0.0f, -35.0f, 8.0f), D3DXVECTOR3(0.0f, 0.0f, 3.0f));
    ACLTrackedUnit* car = AddUnit(D3DXVECTOR3(-10.0f, 0.0f, 0.0f), 2.0f);
    D3DXMATRIX place;
    D3DXMatrixTranslation(&place, -10.0f, 0.0f, 0.0f);
    AModelInstance* instance = PlaceCar(place);
    AParticleSystemCreateData data;
    data.SetModelInstance(instance);
    data.SetUnit(car);
    data.SetColour(0xFFC0C0C0u);
    ASSERT_NE(Start("meshtrail", data), nullptr);
    const auto drive = [&](float dt) {
        car->m_Sphere.Centre.x += 12.0f * dt;
        D3DXMatrixTranslation(&instance->m_Transform, car->m_Sphere.Centre.x, 0.0f, 0.0f);
    };
    const std::vector<uint32_t> trail = Frame(0.05f, 30, "car_trail", drive);
    EXPECT_GT(Count(trail, kBrighter), 1000) << "smoke streaks from the car's points";
    EXPECT_GT(Count(trail, kChanged, Width() / 2), 500) << "the car, now right of the middle";

    AParticleSystemCreateData death;
    death.SetModelInstance(instance);
    death.SetDirection(D3DXVECTOR3(0.0f, 0.0f, 20.0f));
    death.SetScale(0.3f);
    death.SetColour(0xFFD03020u);
    auto* exploder = static_cast<AParticleSystemMeshExploder*>(Start("meshexploder", death));
    ASSERT_NE(exploder, nullptr);
    m_bShowCar = false;
    EXPECT_EQ(exploder->GetFragmentCount(), 36) << "two triangles per box face";
    const std::vector<uint32_t> burst = Frame(0.02f, 5, "car_exploding");
    const std::vector<uint32_t> flying = Frame(0.02f, 30, "car_fragments");
    // The fragments fly apart: up into the top part of the frame, where
    // nothing was before.
    EXPECT_GT(Count(burst, kChanged), 500);
    const auto high = [&](const std::vector<uint32_t>& p) { return Count(p, kChanged, 0, -1, 0, Height() * 2 / 5); };
    EXPECT_LT(high(burst), 50);
    EXPECT_GT(high(flying), 300);
}

} // namespace
