/*
 * Runs a burst of camera-facing sprites that fly apart while stepping through a 4 by 4 texture
 * atlas. Init reserves sprites for the largest burst, and Start uses a share of them chosen by the
 * start scale. Update moves and ages them, improves their depth order by one pass and rebuilds the
 * bounds; Render derives each sprite's frame from its age. The helpers for storage, order and
 * bounds are free functions that work on a plain sprite array.
 */
#include "Particle/ParticleExplosion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Render/ParticleShader.h"
#include "Render/RenderConVars.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Render/TextureManager.h"
#include "Root/SystemManager.h"
#include "State/CameraManager.h"

GIMBREL_REGISTER_CLASS_EX(AParticleSystemExplosion, AParticleSystem, GIMBREL_FACTORY(AParticleSystemExplosion), 1, 0,
                          nullptr, nullptr)

namespace
{
const uint32_t kOpaqueWhite = 0xFFFFFFFFu;
} // namespace

Gimbrel::TRandom& ParticleRandom()
{
    return g_pParticleSystemManager ? g_pParticleSystemManager->GetRandom() : g_Random;
}

bool AllocateSprites(const AParticleSystemType* type, AExplosionParticle** particles, int* capacity)
{
    // A negative count is treated as 0, which succeeds without storage and leaves the caller's
    // pointer unchanged.
    const int count = std::max(type->GetParticleCount(), 0);
    if (count > 0)
    {
        void* memory = AllocateParticleArray(type, count, sizeof(AExplosionParticle),
                                             AParticleSystemExplosion::MAX_PARTICLE_BYTES, "sprites");
        if (!memory)
            return false;
        *particles = static_cast<AExplosionParticle*>(memory);
    }
    *capacity = count;
    return true;
}

void FreeSprites(AExplosionParticle* particles)
{
    if (particles)
        Gimbrel::GetAllocator(kParticleMemoryGroup)->Free(particles);
}

// One pass is not a full sort: squared distances 1, 4, 9 become 4, 9, 1. The nearest sprite ends
// up last, but a far one moves forward by one place per call, so the order settles over several
// updates.
void BubbleBackToFront(AExplosionParticle* particles, int count, const D3DXVECTOR3& eye)
{
    for (int i = 1; i < count; ++i)
    {
        const D3DXVECTOR3 a = particles[i - 1].m_Position - eye, b = particles[i].m_Position - eye;
        if (D3DXVec3LengthSq(&b) > D3DXVec3LengthSq(&a))
            std::swap(particles[i - 1], particles[i]);
    }
}

bool ParticleBounds(const AExplosionParticle* particles, int count, float margin, ABoundingBox* box)
{
    box->SetEmpty();
    for (int i = 0; i < count; ++i)
        box->ExtendByPoint(particles[i].m_Position, margin);
    return count > 0;
}

D3DXVECTOR3 ActiveCameraPosition()
{
    D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f);
    if (const ACamera* camera = GetCurrentCamera())
        camera->GetPosition(&eye);
    return eye;
}

AParticleSystemExplosion::AParticleSystemExplosion()
    : m_Position(0.0f, 0.0f, 0.0f), m_Direction(0.0f, 0.0f, 0.0f), m_pParticles(nullptr), m_Capacity(0),
      m_Scale(1.0f), m_pAnimation(nullptr), m_ParticleCount(0), m_Age(0.0f), m_Lifetime(0.0f)
{
}

AParticleSystemExplosion::~AParticleSystemExplosion()
{
    FreeSprites(m_pParticles);
}

bool AParticleSystemExplosion::Init()
{
    return AllocateSprites(m_pType, &m_pParticles, &m_Capacity);
}

// Two linear pieces that meet at scale 1 with 0.666, 1 and 5. Scale 0.5 gives about 0.458, 0.5 and
// 5, scale 1.5 gives 0.833, 3 and 6, and from 2 upwards the shape stays at 1, 5 and 7.
AExplosionShape AParticleSystemExplosion::ShapeForScale(float s)
{
    if (s <= 1.0f)
        return {MapRangeClamped(0.0f, 1.0f, s, 0.25f, 0.666f), std::clamp(s, 0.0f, 1.0f), 5.0f};
    return {MapRangeClamped(1.0f, 2.0f, s, 0.666f, 1.0f), MapRangeClamped(1.0f, 2.0f, s, 1.0f, 5.0f),
            MapRangeClamped(1.0f, 2.0f, s, 5.0f, 7.0f)};
}

// Rises to 15 at scale 1, then more slowly to 20 at scale 3; scale 2 gives 15 + 5 * 1 * 0.5 =
// 17.5.
float AParticleSystemExplosion::SpriteSize(float s)
{
    if (s <= 0.0f)
        return 0.01f;
    if (s <= 1.0f)
        return 0.01f + s * 14.99f;
    if (s < 3.0f)
        return 15.0f + 5.0f * (s - 1.0f) * 0.5f;
    return 20.0f;
}

int AParticleSystemExplosion::AtlasVariantCount()
{
    const float density = std::clamp(r_ParticleDensity.GetFloat() * 0.01f, 0.0f, 1.0f);
    // Rounds to the nearest count: density 25 gives 1.5 + 0.5, so 2. Density 0 gives 0, which the
    // clamp raises to 1 so that Start still has a variant to name.
    const int k = int(std::floor(float(ATLAS_VARIANTS) * density + 0.5f));
    return std::clamp(k, 1, ATLAS_VARIANTS);
}

int AParticleSystemExplosion::FrameForAge(float age, float lifetime)
{
    // The frames span the lifetime less the second that Start adds. With a lifetime of 3, age 1
    // gives t = 0.5 and 0.49 * 16 = 7.84, so frame 7. Negative ages hold frame 0.
    const float t = std::clamp(age / std::max(lifetime - 1.0f, 0.01f), 0.0f, 1.0f);
    return std::clamp(int((t - 0.01f) * 16.0f), 0, 15);
}

bool AParticleSystemExplosion::Start(const AParticleSystemCreateData& data)
{
    m_Position = data.m_Position;
    m_Direction = data.m_Direction;
    // A direction shorter than 0.1 refuses the start; the sprites' own directions below do not
    // depend on it.
    if (D3DXVec3LengthSq(&m_Direction) < 0.01f)
        return false;
    m_Scale = data.m_Scale;
    const AExplosionShape shape = ShapeForScale(m_Scale);
    const int n = std::min(int(std::floor(float(m_Capacity) * shape.m_Fraction + 0.5f)), m_Capacity);
    m_ParticleCount = 0;
    m_Age = 0.0f;
    m_Lifetime = 1.0f + m_pType->GetSystemLifetime();
    Gimbrel::TRandom& random = ParticleRandom();
    for (int i = 0; i < n; ++i)
    {
        const float x = random.GetSignedFloat(), y = random.GetSignedFloat(), f = random.GetFloat();
        // z stays between 0 and 1, and squaring f favours values near 1, so the burst leans
        // upwards.
        D3DXVECTOR3 v(x, y, 1.0f - f * f);
        D3DXVec3Normalize(&v, &v);
        AExplosionParticle& p = m_pParticles[i];
        p.m_StartPoint = m_Position;
        p.m_Position = m_Position + v * shape.m_Spread;
        p.m_Velocity = v * shape.m_Speed;
        // Ages begin between -0.5 and 1 to put the sprites out of step. The added second of
        // lifetime lets even the latest one reach the last frame.
        p.m_Age = -0.5f + 1.5f * random.GetFloat();
    }
    m_ParticleCount = n;
    char name[16];
    std::snprintf(name, sizeof(name), "ani%i.jpg", g_Random.GetInt(1, AtlasVariantCount()));
    // A missing texture does not fail the start; the first Update releases the system instead.
    m_pAnimation = g_pTextureManager ? g_pTextureManager->GetTexture(name) : nullptr;
    ParticleBounds(m_pParticles, m_ParticleCount, BOUNDS_MARGIN, &m_Bounds);
    return true;
}

void AParticleSystemExplosion::Update(float dt)
{
    if (!m_pAnimation)
    {
        Release();
        return;
    }
    m_Age += dt;
    for (int i = 0; i < m_ParticleCount; ++i)
    {
        AExplosionParticle& p = m_pParticles[i];
        p.m_Position += p.m_Velocity * dt;
        p.m_Age += dt;
    }
    BubbleBackToFront(m_pParticles, m_ParticleCount, ActiveCameraPosition());
    ParticleBounds(m_pParticles, m_ParticleCount, BOUNDS_MARGIN, &m_Bounds);
    if (m_Age > m_Lifetime)
        Release();
}

bool AParticleSystemExplosion::GetBounds(ABoundingBox& box)
{
    box = m_Bounds;
    return m_ParticleCount > 0;
}

void AParticleSystemExplosion::Render(ARenderSceneEvent* event)
{
    if (!g_pParticleShader || !event || !event->m_pFrustum || m_ParticleCount == 0)
        return;
    g_pParticleShader->SetBatch(m_pAnimation, AParticleShader::BLEND_ADDITIVE);
    D3DXVECTOR4 right4, up4;
    event->m_pFrustum->GetRight(&right4);
    event->m_pFrustum->GetUp(&up4);
    const float half = 0.5f * SpriteSize(m_Scale);
    const D3DXVECTOR3 a(right4.x * half, right4.y * half, right4.z * half);
    const D3DXVECTOR3 b(up4.x * half, up4.y * half, up4.z * half);
    const D3DXVECTOR3 offset(event->m_ReferencePosition[0], event->m_ReferencePosition[1],
                             event->m_ReferencePosition[2]);
    // Half an atlas cell is 0.125; the slightly smaller half axis keeps the sampled area off the
    // neighbouring frames.
    const D3DXVECTOR2 du(UV_HALF_AXIS, 0.0f), dv(0.0f, UV_HALF_AXIS);
    for (int i = 0; i < m_ParticleCount; ++i)
    {
        const AExplosionParticle& p = m_pParticles[i];
        const int frame = FrameForAge(p.m_Age, m_Lifetime);
        // The centre of the frame's cell: frame 6 is column 2, row 1, which gives (0.625, 0.375).
        const D3DXVECTOR2 t((float(frame % 4) + 0.5f) * 0.25f, (float(frame / 4) + 0.5f) * 0.25f);
        g_pParticleShader->AddQuad(p.m_Position + offset, a, b, t, du, dv, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite,
                                   kOpaqueWhite);
    }
}
