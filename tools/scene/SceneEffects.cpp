/*
 * Keeps the smoke and explosions of an arena going on a private particle manager. Each step moves
 * the jeeps first, since smoke is laid to where their exhausts end up, then restarts finished
 * explosions and lastly advances the particles.
 */
#include "tools/scene/SceneEffects.h"

#include "Particle/ParticleSmokeTrail.h"
#include "Particle/ParticleSystemManager.h"
#include "tools/scene/SceneArena.h"

const D3DXVECTOR3 ASceneEffects::kExhaust(0.4f, 2.1f, -0.2f);

ASceneEffects::ASceneEffects() : m_pParticles(std::make_unique<AParticleSystemManager>())
{
    m_pParticles->SeedRandom(1);
    m_pParticles->LoadLevelParticles("general");
}

ASceneEffects::~ASceneEffects() = default;

void ASceneEffects::AddExplosion(const D3DXVECTOR3& position, float scale)
{
    // Stored before it starts, so the handle that Start sets lives in the list where Step checks
    // it.
    m_Explosions.push_back({position, scale, {}});
    Start(m_Explosions.back());
}

void ASceneEffects::Start(Explosion& explosion)
{
    AParticleSystemCreateData data;
    data.SetPosition(explosion.position);
    data.SetDirection(D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    data.SetScale(explosion.scale);
    // Only the cloud's handle is kept: the restart follows the cloud, not the burst.
    explosion.cloud.Set(m_pParticles->CreateSystem(m_pParticles->FindType("explosion_cloud"), &data));
    data.SetDirection(D3DXVECTOR3(0.0f, 0.0f, 12.0f));
    m_pParticles->CreateSystem(m_pParticles->FindType("explosion_burst"), &data);
    ++m_Starts;
}

void ASceneEffects::Step(ASceneArena& arena, float seconds, float dt)
{
    arena.Drive(seconds);
    // The far-down z marks a jeep with no exhaust point yet; its first step records one and lays
    // nothing.
    m_LastExhaust.resize(size_t(arena.GetJeepCount()), D3DXVECTOR3(0.0f, 0.0f, -1e9f));
    AParticleSystemSmokeTrail* smoke = m_bSmoke ? AParticleSystemSmokeTrail::Find() : nullptr;
    for (int i = 0; i < arena.GetJeepCount(); ++i)
    {
        D3DXVECTOR3 exhaust;
        D3DXVec3TransformCoord(&exhaust, &kExhaust, &arena.GetJeep(i).GetPlacement());
        D3DXVECTOR3& last = m_LastExhaust[size_t(i)];
        if (last.z < -1e8f)
        {
            last = exhaust;
            continue;
        }
        const D3DXVECTOR3 moved = exhaust - last;
        if (D3DXVec3LengthSq(&moved) < kSmokeStep * kSmokeStep)
            continue;
        if (smoke)
            smoke->AddSegment(last, exhaust, AParticleSystemSmokeTrail::UNIT_LIFE, kSmokeWidth, kSmokeColour);
        // Moves on with smoke off too, so switching it on draws no long streak from an old point.
        last = exhaust;
    }
    for (Explosion& explosion : m_Explosions)
        if (!explosion.cloud.IsValid())
            Start(explosion);
    m_pParticles->Run(dt);
}
