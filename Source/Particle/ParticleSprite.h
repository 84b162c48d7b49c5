// A cone of coloured sprites sent along a direction, each leaving smoke
// behind it through the shared smoke trail.
#pragma once

#include <cstdint>

#include "Particle/ParticleExplosion.h"

class AParticleSystemSprite : public AParticleSystem
{
    GIMBREL_CLASS(AParticleSystemSprite)
public:
    static constexpr float HALF_SIZE = 3.0f;
    static constexpr float CULL_RADIUS = 0.7071f;
    static constexpr float BOUNDS_MARGIN = 0.5f;
    // A smoke segment each time a sprite has moved this far (squared).
    static constexpr float SMOKE_STEP_SQ = 4.0f;
    static constexpr float SMOKE_LIFE = 3.0f;
    static constexpr float SMOKE_WIDTH = 0.5f;
    static constexpr uint32_t SMOKE_COLOUR = 0xC8323232u;
    static constexpr uint32_t START_COLOUR = 0x64FAC800u;
    static constexpr uint32_t END_COLOUR = 0x0A323200u;

    AParticleSystemSprite();
    ~AParticleSystemSprite() override;

    bool Init() override;
    bool Start(const AParticleSystemCreateData& data) override;
    void Update(float dt) override;
    bool GetBounds(ABoundingBox& box) override;
    void Render(ARenderSceneEvent* event) override;

    int GetCapacity() const { return m_Capacity; }
    int GetParticleCount() const { return m_ParticleCount; }
    const AExplosionParticle& GetParticle(int index) const { return m_pParticles[index]; }
    float GetLifetime() const { return m_Lifetime; }

private:
    ABoundingBox m_Bounds;
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Direction;
    AExplosionParticle* m_pParticles;
    int m_Capacity;
    int m_ParticleCount;
    float m_Age;
    float m_Lifetime;
};
