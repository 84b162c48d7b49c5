// The particle pools of play hold a full arena: the attract scene with 8
// jeeps trailing smoke, 10 power-up glows and 4 explosions started again as
// they end never takes a running system for a new one, never recycles a
// live smoke segment, and its frames fit the particle buffer and draw list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "Gimbrel/Allocator.h"
#include "Layout/RMManager.h"
#include "Particle/ParticleSmokeTrail.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Render/Effect.h"
#include "Render/ModelManager.h"
#include "Render/ParticleShader.h"
#include "Source/Render/RenderTestSupport.h"
#include "Source/Render/SceneFrameTest.h"
#include "tools/scene/SceneShot.h"
#include "ShotPixels.h"

namespace
{

class ScenePoolTest : public ShotPixels::ShotSceneTest
{
protected:
    void TearDown() override
    {
        m_shot.reset();
        ShotSceneTest::TearDown();
    }

    // Triangles the particle shader drew in the last frame.
    static int DrawnParticleTriangles()
    {
        int triangles = 0;
        for (int i = 0; i < g_pParticleShader->GetDrawnRunCount(); ++i)
            triangles += g_pParticleShader->GetDrawnRun(i).m_TriangleCount;
        return triangles;
    }

    std::unique_ptr<ASceneShot> m_shot;
};

TEST_F(ScenePoolTest, AFullArenaNeverRunsOutOfAPool)
{
    ASSERT_NE(m_render, nullptr) << "no display";
    ASSERT_NE(g_pParticleShader, nullptr);
    ASceneShotOptions options;
    options.jeeps = 8;
    options.powerUps = 10;
    options.explosions = 4;
    m_shot = std::make_unique<ASceneShot>();
    ASSERT_TRUE(m_shot->Build(*m_models, "attract", options)) << m_shot->GetError();
    AParticleSystemManager& particles = m_shot->GetEffects()->GetParticles();
    // The glow the client starts on every power-up.
    const uint16_t glow = particles.FindType("powerup");
    ASSERT_NE(glow, AParticleSystemManager::NO_TYPE);
    for (int i = 0; i < m_shot->GetArena().GetPowerUpCount(); ++i)
    {
        AParticleSystemCreateData data;
        data.SetPosition(m_shot->GetArena().GetPowerUp(i).GetPosition()->Centre);
        ASSERT_NE(particles.CreateSystem(glow, &data), nullptr) << "glow " << i;
    }
    AParticleSystemSmokeTrail* smoke = AParticleSystemSmokeTrail::Find();
    ASSERT_NE(smoke, nullptr);

    D3DXVECTOR3 eye, target;
    m_shot->GetCamera(40.0f, 30.0f, &eye, &target);
    D3DXVECTOR3 look = target - eye;
    D3DXVec3Normalize(&look, &look);
    m_cameras->GetActiveCamera()->SetLookDirection(eye, look);

    RenderTest::LogCapture log;
    std::map<std::string, int> peak; // type -> most systems running at once
    int peakSegments = 0, peakTriangles = 0;
    // Two smoke lifetimes: the trails are full and every explosion has
    // started again several times.
    const int steps = int(2.0f * AParticleSystemSmokeTrail::UNIT_LIFE / ASceneShot::kStep);
    for (int step = 1; step <= steps; ++step)
    {
        m_shot->RunTo(float(step) * ASceneShot::kStep);
        for (int t = 0; t < particles.GetTypeCount(); ++t)
        {
            AParticleSystemType* type = particles.GetType(t);
            int running = 0;
            for (AParticleSystem* system : type->GetActiveList())
                running += system ? 1 : 0;
            int& most = peak[type->GetName()];
            most = std::max(most, running);
            // The one auto-run smoke system holds its whole pool by design.
            if (running > 0 && !type->IsAutoRun())
            {
                ASSERT_NE(type->GetFreeList().GetFirst(), nullptr)
                    << type->GetName() << " used up at step " << step << " (" << running << " running)";
            }
        }
        int live = 0;
        for (int s = 0; s < smoke->GetSegmentCount(); ++s)
            live += smoke->GetSegment(s).m_Life > 0.0f ? 1 : 0;
        peakSegments = std::max(peakSegments, live);
        ASSERT_LT(live, smoke->GetSegmentCount()) << "smoke segments used up at step " << step;
        if (step % 15 == 0)
        {
            m_render->UpdateShaders(ASceneShot::kStep);
            m_render->RenderFrame();
            const int triangles = DrawnParticleTriangles();
            peakTriangles = std::max(peakTriangles, triangles);
            // A segment is the largest shape: room for one more means none was refused.
            ASSERT_LT(triangles + 4, int(AParticleShader::TRIANGLE_CAPACITY)) << "step " << step;
        }
    }
    EXPECT_EQ(log.Find("Particle draw list full"), -1);
    EXPECT_GT(peakTriangles, 0) << "the particles were drawn";
    EXPECT_GE(peak["explosion_cloud"], 4);
    EXPECT_EQ(peak["powerup"], 10);
    std::printf("peak running:");
    for (const auto& [name, most] : peak)
        std::printf(" %s %i", name.c_str(), most);
    std::printf("; smoke segments %i of %i; particle triangles %i of %i\n", peakSegments,
                smoke->GetSegmentCount(), peakTriangles, int(AParticleShader::TRIANGLE_CAPACITY));
}

} // namespace
