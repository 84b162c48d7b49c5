// The arena scene's particles: smoke trailing behind every jeep and
// explosions that start again as they end, on the shipped particle types
// ("smoketrail", "explosion_cloud", "explosion_burst").
#pragma once

#include <memory>
#include <vector>

#include "Particle/ParticleSystem.h"
#include "Platform/Math/D3DXMath.h"

class AParticleSystemManager;
class ASceneArena;

class ASceneEffects
{
public:
    // Where the smoke leaves a jeep, in its body's frame (forward is -y).
    static const D3DXVECTOR3 kExhaust;
    // A warm grey: smoke over a dark pixel never reads as the clear grey.
    static constexpr uint32_t kSmokeColour = 0xFFB8AE9Eu;
    static constexpr float kSmokeWidth = 0.8f;
    // A jeep lays its next smoke segment once its exhaust has moved this far.
    static constexpr float kSmokeStep = 1.0f;

    // A particle manager of its own with the "general" set, seeded.
    ASceneEffects();
    ~ASceneEffects();

    void AddExplosion(const D3DXVECTOR3& position, float scale = 1.0f);
    // Whether the jeeps smoke (on at first).
    void SetSmoke(bool on) { m_bSmoke = on; }
    // The arena's jeeps driven to the time, a smoke segment from each one's
    // last exhaust point to its new one once that is kSmokeStep away, ended
    // explosions started again, then the particles run dt.
    void Step(ASceneArena& arena, float seconds, float dt);

    int GetExplosionCount() const { return int(m_Explosions.size()); }
    const D3DXVECTOR3& GetExplosion(int i) const { return m_Explosions[size_t(i)].position; }
    // Explosions started, the first ones included.
    int GetStartCount() const { return m_Starts; }
    AParticleSystemManager& GetParticles() { return *m_pParticles; }

private:
    struct Explosion
    {
        D3DXVECTOR3 position;
        float scale;
        AParticleSystemHandle cloud;
    };
    void Start(Explosion& explosion);

    std::unique_ptr<AParticleSystemManager> m_pParticles;
    std::vector<Explosion> m_Explosions;
    std::vector<D3DXVECTOR3> m_LastExhaust;
    int m_Starts = 0;
    bool m_bSmoke = true;
};
