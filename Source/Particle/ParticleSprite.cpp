/*
 * Throws a burst of sprites from one point along a direction and lets them fly straight at
 * constant speed until the system's lifetime is over. Init gets the sprite array once, Start
 * relaunches all of it, and Update moves, sorts and bounds the sprites for Render. The smoke goes
 * into the shared trail, so it can outlast the sprites.
 */
#include "Particle/ParticleSprite.h"

#include <algorithm>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Random.h"
#include "Particle/ParticleSmokeTrail.h"
#include "Particle/ParticleSystemType.h"
#include "Render/ParticleShader.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"

GIMBREL_REGISTER_CLASS_EX(AParticleSystemSprite, AParticleSystem, GIMBREL_FACTORY(AParticleSystemSprite), 1, 0,
                          nullptr, nullptr)

AParticleSystemSprite::AParticleSystemSprite()
    : m_Position(0.0f, 0.0f, 0.0f), m_Direction(0.0f, 0.0f, 0.0f), m_pParticles(nullptr), m_Capacity(0),
      m_ParticleCount(0), m_Age(0.0f), m_Lifetime(0.0f)
{
}

AParticleSystemSprite::~AParticleSystemSprite()
{
    FreeSprites(m_pParticles);
}

bool AParticleSystemSprite::Init()
{
    return AllocateSprites(m_pType, &m_pParticles, &m_Capacity);
}

bool AParticleSystemSprite::Start(const AParticleSystemCreateData& data)
{
    m_Position = data.m_Position;
    m_Direction = data.m_Direction;
    // Refuses a direction shorter than 0.1, as normalising a near-zero vector gives no usable
    // heading.
    if (D3DXVec3LengthSq(&m_Direction) < 0.01f)
        return false;
    const float speed = D3DXVec3Length(&m_Direction);
    D3DXVECTOR3 d, p, q;
    D3DXVec3Normalize(&d, &m_Direction);
    // d, p and q form a frame around the direction: a and b tilt a sprite along p and q, and a = b
    // = 0 flies straight along d. Normalising v before scaling gives all sprites the same speed,
    // the length of m_Direction.
    Vec3Perpendicular(&p, d);
    D3DXVec3Cross(&q, &d, &p);
    D3DXVec3Normalize(&q, &q);
    Gimbrel::TRandom& random = ParticleRandom();
    for (int i = 0; i < m_Capacity; ++i)
    {
        const float a = random.GetSignedFloat(), b = random.GetSignedFloat();
        D3DXVECTOR3 v = d + p * a + q * b;
        D3DXVec3Normalize(&v, &v);
        m_pParticles[i] = AExplosionParticle{m_Position, m_Position, v * speed, 0.0f};
    }
    m_ParticleCount = m_Capacity;
    m_Age = 0.0f;
    m_Lifetime = m_pType->GetSystemLifetime();
    ParticleBounds(m_pParticles, m_ParticleCount, BOUNDS_MARGIN, &m_Bounds);
    return true;
}

void AParticleSystemSprite::Update(float dt)
{
    AParticleSystemSmokeTrail* smoke = AParticleSystemSmokeTrail::Find();
    m_Age += dt;
    for (int i = 0; i < m_ParticleCount; ++i)
    {
        AExplosionParticle& p = m_pParticles[i];
        p.m_Position += p.m_Velocity * dt;
        p.m_Age += dt;
        const D3DXVECTOR3 moved = p.m_Position - p.m_StartPoint;
        // The limit is 2 units, squared. A sprite adds at most one strip per update, so a step of
        // 5 units gives one strip 5 long. While there is no trail the start point stays put, and
        // the next strip spans the whole gap.
        if (smoke && D3DXVec3LengthSq(&moved) >= SMOKE_STEP_SQ)
        {
            smoke->AddSegment(p.m_StartPoint, p.m_Position, SMOKE_LIFE, SMOKE_WIDTH, SMOKE_COLOUR);
            p.m_StartPoint = p.m_Position;
        }
    }
    BubbleBackToFront(m_pParticles, m_ParticleCount, ActiveCameraPosition());
    ParticleBounds(m_pParticles, m_ParticleCount, BOUNDS_MARGIN, &m_Bounds);
    // Stays last, because Release ends the run and hands the system to the free list.
    if (m_Age > m_Lifetime)
        Release();
}

bool AParticleSystemSprite::GetBounds(ABoundingBox& box)
{
    box = m_Bounds;
    return m_ParticleCount > 0;
}

void AParticleSystemSprite::Render(ARenderSceneEvent* event)
{
    if (!g_pParticleShader || !event || !event->m_pFrustum || m_ParticleCount == 0)
        return;
    g_pParticleShader->SetTexture(m_pType->GetTexture());
    float uvMin[2], uvMax[2];
    m_pType->GetTextureSection(0, uvMin, uvMax);
    D3DXVECTOR4 right4, up4;
    event->m_pFrustum->GetRight(&right4);
    event->m_pFrustum->GetUp(&up4);
    const D3DXVECTOR3 a = D3DXVECTOR3(right4.x, right4.y, right4.z) * HALF_SIZE;
    const D3DXVECTOR3 b = D3DXVECTOR3(up4.x, up4.y, up4.z) * HALF_SIZE;
    const D3DXVECTOR3 offset(event->m_ReferencePosition[0], event->m_ReferencePosition[1],
                             event->m_ReferencePosition[2]);
    // Replaces a lifetime of zero or less, which would spoil the division below.
    const float lifetime = m_Lifetime > 0.0f ? m_Lifetime : 1.0f;
    for (int i = 0; i < m_ParticleCount; ++i)
    {
        const AExplosionParticle& p = m_pParticles[i];
        if (!event->m_pFrustum->IsSphereVisible(ABoundingSphere(p.m_Position, CULL_RADIUS), offset))
            continue;
        // With a lifetime of 4, a sprite of age 1 is a quarter of the way from START_COLOUR to
        // END_COLOUR.
        const uint32_t colour = LerpColour(START_COLOUR, END_COLOUR, std::clamp(p.m_Age / lifetime, 0.0f, 1.0f));
        g_pParticleShader->AddQuadRect(p.m_Position + offset, a, b, uvMin, uvMax, colour, colour, colour, colour);
    }
}
