// The explosion kind: shape by scale, atlas variants by density, refusals,
// lifetime and the drawn quads.
#include "Source/Render/RenderTestSupport.h"

#include <cmath>
#include <fstream>
#include <set>
#include <string>

#include "Gimbrel/Random.h"
#include "Particle/ParticleExplosion.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/ParticleShader.h"
#include "Render/RenderConVars.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Render/TextureManager.h"
#include "Root/Manager.h"
#include "Root/SystemManager.h"

using namespace RenderTest;

namespace
{

// Starts explosions through the particle system manager and checks how scale, density and age turn
// into sprites, textures, frames and quads. The fixture writes two types, one with sprites and one
// without, and creates the managers afterwards. Tests add one system to a type's pool, start it
// from position, direction and scale, and either release it or let Run carry it past its lifetime.
// Shape, sprite size and frame choice are static functions, so they are also checked directly
// against tables.
const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="boom" Class="Explosion" ParticleCount="30" SystemLifetime="1.5"/>
  <Type Name="empty" Class="Explosion" ParticleCount="0" SystemLifetime="0.5"/>
</ParticleTypes>
)";

class ExplosionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = new ScratchGameFolder("ParticleExplosion");
        // The type file has to be written before the manager is built, since no load call follows
        // before types are looked up by name.
        std::ofstream(m_folder->Path() / "game" / "particletypes.xml", std::ios::binary) << kTypes;
        m_files = new AFileManager();
        m_textures = new ATextureManager();
        m_manager = new AParticleSystemManager();
        // The manager has a random source of its own beside g_Random, so both get a fixed seed to
        // make runs repeatable.
        m_manager->SeedRandom(7);
        g_Random.Seed(3);
    }

    void TearDown() override
    {
        // The density variable is global and outlives the test, so it goes back to 100 here, even
        // after a failed assertion has cut the test short.
        r_ParticleDensity.SetInt(100);
        // The manager goes before the texture manager because its explosions refer to animation
        // textures.
        delete m_manager;
        delete m_textures;
        delete m_files;
        delete m_folder;
    }

    // Starts one system at a fixed position, pointing straight down unless told otherwise. The
    // result is null when the system refuses its data, and the unchecked cast relies on both types
    // having the class Explosion.
    AParticleSystemExplosion* Start(const char* type, float scale,
                                    const D3DXVECTOR3& direction = D3DXVECTOR3(0.0f, 0.0f, -1.0f))
    {
        AParticleSystemCreateData data;
        data.SetPosition(D3DXVECTOR3(1.0f, 2.0f, 3.0f));
        data.SetDirection(direction);
        data.SetScale(scale);
        return static_cast<AParticleSystemExplosion*>(m_manager->CreateSystem(m_manager->FindType(type), &data));
    }

    AParticleSystemType* Type(const char* name) { return m_manager->GetType(m_manager->FindType(name)); }

    ScratchGameFolder* m_folder = nullptr;
    AFileManager* m_files = nullptr;
    ATextureManager* m_textures = nullptr;
    AParticleSystemManager* m_manager = nullptr;
};

TEST_F(ExplosionTest, ScaleSetsCountSpreadSpeedAndSpriteSize)
{
    struct Case
    {
        float scale;
        int count; // of 30
        // Size is linear in two pieces: from 0.01 to 15 for scales 0 to 1, so 0.5 gives 0.01 +
        // 14.99 / 2 = 7.505, then up to 20 at scale 3, so 2 gives 17.5. The count at 0.5 lies
        // midway between the fractions 0.25 and 0.666: 30 x 0.458 = 13.74 -> 14.
        float spread, speed, size;
    };
    // 30 x 0.666 = 19.98 -> 20; 30 x 0.25 = 7.5 -> 8.
    const Case cases[] = {{1.0f, 20, 1.0f, 5.0f, 15.0f}, {3.0f, 30, 5.0f, 7.0f, 20.0f},
                          {0.0f, 8, 0.0f, 5.0f, 0.01f},  {2.0f, 30, 5.0f, 7.0f, 17.5f},
                          {0.5f, 14, 0.5f, 5.0f, 7.505f}};
    // A single pooled system serves all the cases, as each pass releases it at the end.
    Type("boom")->AddToPool(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        const AExplosionShape shape = AParticleSystemExplosion::ShapeForScale(c.scale);
        EXPECT_NEAR(shape.m_Spread, c.spread, 1e-5f);
        EXPECT_NEAR(shape.m_Speed, c.speed, 1e-5f);
        EXPECT_NEAR(AParticleSystemExplosion::SpriteSize(c.scale), c.size, 1e-4f);
        AParticleSystemExplosion* boom = Start("boom", c.scale);
        ASSERT_NE(boom, nullptr);
        EXPECT_EQ(boom->GetParticleCount(), c.count);
        for (int i = 0; i < boom->GetParticleCount(); ++i)
        {
            const AExplosionParticle& p = boom->GetParticle(i);
            // No Run has happened yet, so the sprite is still at its starting distance from the
            // start point, which equals the spread.
            const D3DXVECTOR3 out = p.m_Position - p.m_StartPoint;
            EXPECT_NEAR(D3DXVec3Length(&out), c.spread, 1e-4f);
            EXPECT_NEAR(D3DXVec3Length(&p.m_Velocity), c.speed, 1e-4f);
            // The default direction is -z and the sprites fly to the opposite side, so z may be
            // zero but not negative.
            EXPECT_GE(p.m_Velocity.z, 0.0f) << "sprites never leave downwards";
            // Ages start between -0.5 and 1; a sprite with a negative age shows frame 0 until it
            // reaches zero.
            EXPECT_GE(p.m_Age, -0.5f);
            EXPECT_LT(p.m_Age, 1.0f);
        }
        boom->Release();
    }
}

TEST_F(ExplosionTest, DensitySelectsHowManyAtlasVariantsAreUsed)
{
    struct Case
    {
        int density;
        int variants;
    };
    // Six variants scale with the density: 25 gives 1.5, which becomes 2, 50 gives 3, and 200
    // stays at the full 6.
    const Case cases[] = {{25, 2}, {50, 3}, {100, 6}, {200, 6}};
    Type("boom")->AddToPool(1);
    for (const Case& c : cases)
    {
        r_ParticleDensity.SetInt(c.density);
        EXPECT_EQ(AParticleSystemExplosion::AtlasVariantCount(), c.variants);
        std::set<std::string> names;
        // The variant is chosen anew at each start, so many starts are needed to see them all.
        // With six equally likely ones, 200 draws would practically never miss any.
        for (int i = 0; i < 200; ++i)
        {
            AParticleSystemExplosion* boom = Start("boom", 1.0f);
            ASSERT_NE(boom, nullptr);
            ASSERT_NE(boom->GetAnimationTexture(), nullptr);
            names.insert(boom->GetAnimationTexture()->GetName());
            boom->Release();
        }
        std::set<std::string> expected;
        for (int k = 1; k <= c.variants; ++k)
            expected.insert("ani" + std::to_string(k) + ".jpg");
        // Comparing whole sets catches both a variant beyond the count and one that is never
        // chosen. For density 25 the set is ani1.jpg and ani2.jpg.
        EXPECT_EQ(names, expected) << c.density;
    }
}

TEST_F(ExplosionTest, AZeroDirectionIsRefusedAndTheSystemStaysFree)
{
    Type("boom")->AddToPool(1);
    // The direction need not be exactly zero to be refused: this one has a length of about 0.07.
    EXPECT_EQ(Start("boom", 1.0f, D3DXVECTOR3(0.05f, 0.05f, 0.0f)), nullptr);
    EXPECT_EQ(m_manager->GetFirstActiveSystem(m_manager->FindType("boom")), nullptr);
    EXPECT_NE(Start("boom", 1.0f), nullptr) << "the refused system is still free";
}

TEST_F(ExplosionTest, WithoutSpritesItHasNoBoundsIsNeverDrawnAndEndsAfterItsLifetime)
{
    Type("empty")->AddToPool(1);
    AParticleSystemExplosion* boom = Start("empty", 1.0f);
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(boom->GetParticleCount(), 0);
    // The system lives one second longer than the type's SystemLifetime of 0.5.
    EXPECT_FLOAT_EQ(boom->GetLifetime(), 1.5f);
    ABoundingBox box;
    // With no sprites there is nothing to enclose, so GetBounds reports failure and the box must
    // not be used.
    EXPECT_FALSE(boom->GetBounds(box));
    const int type = m_manager->FindType("empty");
    // 14 steps of 0.1 reach 1.4 seconds, just short of 1.5; the further 0.2 makes 1.6 and ends the
    // system.
    for (int step = 0; step < 14; ++step)
        m_manager->Run(0.1f);
    EXPECT_EQ(m_manager->GetFirstActiveSystem(type), boom);
    m_manager->Run(0.2f);
    EXPECT_EQ(m_manager->GetFirstActiveSystem(type), nullptr);
}

TEST_F(ExplosionTest, FramesFollowTheAgeAcrossTheRunAndSpritesAreSortedFarToNear)
{
    struct Case
    {
        float age;
        int frame;
    };
    // Lifetime 2.5: t = age / 1.5.
    const Case cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.75f, 7}, {1.5f, 15}, {3.0f, 15}};
    // The frame is t x 15 cut to a whole number: age 0.75 gives 0.5 x 15 = 7.5 -> 7. Ages below
    // zero stay at frame 0 and ages past 1.5 at frame 15.
    for (const Case& c : cases)
        EXPECT_EQ(AParticleSystemExplosion::FrameForAge(c.age, 2.5f), c.frame) << c.age;

    AExplosionParticle particles[4] = {};
    const float distances[4] = {1.0f, 3.0f, 2.0f, 4.0f};
    for (int i = 0; i < 4; ++i)
        particles[i].m_Position = D3DXVECTOR3(distances[i], 0.0f, 0.0f);
    // One call makes a single pass over neighbours and swaps a nearer sprite behind a farther one:
    // 1 3 2 4 -> 3 1 2 4 -> 3 2 1 4 -> 3 2 4 1. The nearest ends up last, but the rest may need
    // further calls to be in order.
    BubbleBackToFront(particles, 4, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    const float after[4] = {3.0f, 2.0f, 4.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(particles[i].m_Position.x, after[i]) << i;
}

TEST_F(ExplosionTest, SpritesAreAdditiveCameraFacingQuadsInsideOneAtlasCell)
{
    Gfx::RecordingDevice device;
    RenderState::Init(&device);
    RenderState::Reset();
    {
        // The block ends the shader's life before the render state is reset and loses its device.
        AParticleShader shader;
        shader.OnRenderStart(nullptr);
        Type("boom")->AddToPool(1);
        AParticleSystemExplosion* boom = Start("boom", 1.0f);
        ASSERT_NE(boom, nullptr);
        ABoundingBox box;
        ASSERT_TRUE(boom->GetBounds(box));
        ARenderFrustum frustum;
        // The camera stands at y = -50 and looks along +y with z up, so sprite planes lie along x
        // and z.
        frustum.SetBox(D3DXVECTOR3(0.0f, -50.0f, 0.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f),
                       100.0f, 100.0f, 0.0f, 200.0f);
        ARenderSceneEvent event(&frustum, nullptr, RENDER_PASS_SCENE_VISIBLE, nullptr);
        boom->Render(&event);
        D3DXVECTOR4 right4, up4;
        frustum.GetRight(&right4);
        frustum.GetUp(&up4);
        const D3DXVECTOR3 right(right4.x, right4.y, right4.z), up(up4.x, up4.y, up4.z);
        // The dot products below only measure lengths along these axes if both are unit vectors.
        ASSERT_NEAR(D3DXVec3Length(&right), 1.0f, 1e-4f);
        ASSERT_NEAR(D3DXVec3Length(&up), 1.0f, 1e-4f);
        ASSERT_EQ(shader.GetQueuedTriangles(), 2 * boom->GetParticleCount());
        // All sprites share one texture and one blend mode, so they must end up in a single run.
        ASSERT_EQ(shader.GetRunCount(), 1);
        EXPECT_EQ(shader.GetRun(0).m_BlendMode, int(AParticleShader::BLEND_ADDITIVE));
        EXPECT_EQ(shader.GetRun(0).m_pTexture, boom->GetAnimationTexture());
        const AParticleVertex* v = shader.GetLockedVertices();
        for (int i = 0; i < boom->GetParticleCount(); ++i)
        {
            const AExplosionParticle& p = boom->GetParticle(i);
            const AParticleVertex* q = v + 4 * i;
            // Corners 0 and 3 are opposite ones, so their mean is the sprite's centre.
            EXPECT_NEAR((q[0].x + q[3].x) / 2.0f, p.m_Position.x, 1e-4f);
            EXPECT_NEAR((q[0].z + q[3].z) / 2.0f, p.m_Position.z, 1e-4f);
            // Size 15 along the frustum's right and up: the diagonal is
            // (right -+ up) x 15.
            const D3DXVECTOR3 diagonal(q[0].x - q[3].x, q[0].y - q[3].y, q[0].z - q[3].z);
            EXPECT_NEAR(std::fabs(D3DXVec3Dot(&diagonal, &right)), 15.0f, 1e-3f);
            EXPECT_NEAR(std::fabs(D3DXVec3Dot(&diagonal, &up)), 15.0f, 1e-3f);
            EXPECT_EQ(q[0].colour, 0xFFFFFFFFu);
            const int frame = AParticleSystemExplosion::FrameForAge(p.m_Age, boom->GetLifetime());
            // The atlas is 4 by 4 cells of 0.25, filled row by row. Frame 7 is column 3, row 1,
            // with its centre at u = 0.875, v = 0.375.
            const float cu = (float(frame % 4) + 0.5f) * 0.25f, cv = (float(frame / 4) + 0.5f) * 0.25f;
            // Half a cell is 0.125, so 0.1225 keeps the corners 0.0025 inside the cell and away
            // from the neighbouring frames. For frame 7, u is 0.7525 or 0.9975.
            EXPECT_NEAR(std::fabs(q[0].u - cu), 0.1225f, 1e-5f);
            EXPECT_NEAR(std::fabs(q[0].v - cv), 0.1225f, 1e-5f);
        }
        shader.OnRenderStop(nullptr);
    }
    RenderState::Reset();
    RenderState::Init(nullptr);
}

} // namespace
