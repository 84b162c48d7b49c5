// A missile hit's fireball: a burst of camera-facing sprites from an animated
// atlas, sized by the start scale, that fly for a fixed time.
#pragma once

#include <cstdint>

#include "Particle/ParticleSystem.h"

class ATexture;
namespace Gimbrel
{
class TRandom;
}

struct AExplosionParticle
{
    D3DXVECTOR3 m_StartPoint;
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Velocity;
    float m_Age;
};

// How a start scale shapes an explosion.
struct AExplosionShape
{
    float m_Fraction; // of the capacity
    float m_Spread;
    float m_Speed;
};

class AParticleSystemExplosion : public AParticleSystem
{
    GIMBREL_CLASS(AParticleSystemExplosion)
public:
    static constexpr int ATLAS_VARIANTS = 6;
    static constexpr float UV_HALF_AXIS = 0.1225f;
    static constexpr float BOUNDS_MARGIN = 10.0f;
    // Particle storage one system may ask for (a refused Init leaves the pool).
    static constexpr uint64_t MAX_PARTICLE_BYTES = 64u << 20;

    AParticleSystemExplosion();
    ~AParticleSystemExplosion() override;

    bool Init() override;
    bool Start(const AParticleSystemCreateData& data) override;
    void Update(float dt) override;
    bool GetBounds(ABoundingBox& box) override;
    void Render(ARenderSceneEvent* event) override;

    static AExplosionShape ShapeForScale(float scale);
    // Full width of a sprite at that scale.
    static float SpriteSize(float scale);
    // How many atlas variants the current density uses (1..6).
    static int AtlasVariantCount();
    // Atlas frame (0..15) of a particle of that age in a run of that lifetime.
    static int FrameForAge(float age, float lifetime);

    int GetCapacity() const { return m_Capacity; }
    int GetParticleCount() const { return m_ParticleCount; }
    const AExplosionParticle& GetParticle(int index) const { return m_pParticles[index]; }
    ATexture* GetAnimationTexture() const { return m_pAnimation; }
    float GetLifetime() const { return m_Lifetime; }

private:
    ABoundingBox m_Bounds;
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Direction;
    AExplosionParticle* m_pParticles;
    int m_Capacity;
    float m_Scale;
    ATexture* m_pAnimation;
    int m_ParticleCount;
    float m_Age;
    float m_Lifetime;
};

// Room for the type's ParticleCount sprites (none for a count of 0); false
// when that is refused.
bool AllocateSprites(const AParticleSystemType* type, AExplosionParticle** particles, int* capacity);
// Their storage given back.
void FreeSprites(AExplosionParticle* particles);
// The manager's generator (the global one without a manager).
Gimbrel::TRandom& ParticleRandom();

// Walks the particles once, swapping each one that is farther from the eye
// than the one before it towards the front.
void BubbleBackToFront(AExplosionParticle* particles, int count, const D3DXVECTOR3& eye);
// The box of the particle positions widened by margin; false when empty.
bool ParticleBounds(const AExplosionParticle* particles, int count, float margin, ABoundingBox* box);
// The active camera's position (the origin without one).
D3DXVECTOR3 ActiveCameraPosition();
