/*
 * Surrounds a point with rings of textured cards lying on a sphere. Init takes the number of rings
 * and cards from the particle type, Start gives each ring a random tilt, and Update turns and ages
 * the rings and moves the centre to the followed unit. Render works out each card afresh from its
 * ring's tilt, angle and age. Start resets the radius, so SetRadius has to be called after it.
 */
#include "Particle/ParticlePowerSphere.h"

#include <algorithm>
#include <cmath>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Random.h"
#include "Particle/ParticleSystemType.h"
#include "Render/ParticleShader.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Root/SystemManager.h"
#include "Unit/Unit.h"

GIMBREL_REGISTER_CLASS_EX(AParticleSystemPowerSphere, AParticleSystem, GIMBREL_FACTORY(AParticleSystemPowerSphere), 1,
                          0, nullptr, nullptr)

AParticleSystemPowerSphere::AParticleSystemPowerSphere()
    : m_RingCount(0), m_Rings(), m_Centre(0.0f, 0.0f, 0.0f), m_RingsInUse(0), m_CardsPerRing(1), m_Radius(1.0f),
      m_Colour(DEFAULT_COLOUR), m_BackColour(DEFAULT_BACK_COLOUR)
{
}

bool AParticleSystemPowerSphere::Init()
{
    m_CardsPerRing = m_pType->GetScaledParticleCount(1);
    // The same count sets rings and cards, but the cap is on the rings: 6 gives 6 rings of 6
    // cards, 16 gives 10 rings of 16.
    m_RingCount = std::clamp(m_CardsPerRing, 1, int(MAX_RINGS));
    return true;
}

bool AParticleSystemPowerSphere::Start(const AParticleSystemCreateData& data)
{
    m_UnitId = StartFollowing(data, &m_Centre);
    m_Radius = 1.0f;
    m_RingsInUse = m_RingCount;
    for (int i = 0; i < m_RingsInUse; ++i)
    {
        APowerSphereRing& ring = m_Rings[i];
        // A near-zero quaternion cannot be normalised to a usable rotation, so it is drawn again.
        do
        {
            const float x = g_Random.GetFloat(), y = g_Random.GetFloat(), z = g_Random.GetFloat();
            ring.m_Orientation = D3DXQUATERNION(x, y, z, g_Random.GetFloat());
        } while (D3DXQuaternionLengthSq(&ring.m_Orientation) < 0.01f);
        D3DXQuaternionNormalize(&ring.m_Orientation, &ring.m_Orientation);
        ring.m_Angle = 0.0f;
        ring.m_Time = 0.0f;
    }
    m_Colour = DEFAULT_COLOUR;
    m_BackColour = DEFAULT_BACK_COLOUR;
    return true;
}

void AParticleSystemPowerSphere::Stop()
{
    m_UnitId = AUnitId();
    m_RingsInUse = 0;
    AParticleSystem::Stop();
}

void AParticleSystemPowerSphere::SetUnit(AUnit* unit)
{
    m_UnitId = unit ? unit->GetId() : AUnitId();
}

void AParticleSystemPowerSphere::Update(float dt)
{
    for (int i = 0; i < m_RingsInUse; ++i)
    {
        APowerSphereRing& ring = m_Rings[i];
        ring.m_Angle += TURN_RATE * dt;
        ring.m_Time += dt;
        // Going back to just past 1 repeats the pulse without the first fade-in, and the random
        // part lets the rings drift out of step.
        if (ring.m_Time > 2.0f)
            ring.m_Time = 1.0f + 0.25f * g_Random.GetFloat();
    }
    if (const ABoundingSphere* position = FindUnitPosition(m_UnitId))
        m_Centre = position->Centre;
}

bool AParticleSystemPowerSphere::GetBounds(ABoundingBox& box)
{
    box.SetCentreHalfExtents(m_Centre, D3DXVECTOR3(m_Radius, m_Radius, m_Radius));
    return true;
}

float AParticleSystemPowerSphere::RingAlpha(float time)
{
    // An age of 0.4 gives 0.4, 1.2 gives (0.2 + 1) * 0.5 = 0.6 and 1.8 gives 0.9.
    return time > 1.0f ? (std::fmod(time, 1.0f) + 1.0f) * 0.5f : time;
}

void AParticleSystemPowerSphere::Render(ARenderSceneEvent* event)
{
    if (!g_pParticleShader || !event || !event->m_pFrustum || m_RingsInUse == 0)
        return;
    g_pParticleShader->SetTexture(m_pType->GetTexture());
    float uvMin[2], uvMax[2];
    m_pType->GetTextureSection(0, uvMin, uvMax);
    D3DXVECTOR4 view4;
    event->m_pFrustum->GetViewDirection(&view4);
    const D3DXVECTOR3 view(view4.x, view4.y, view4.z), z(0.0f, 0.0f, 1.0f);
    const float step = 6.2831853f / float(m_CardsPerRing);
    D3DXMATRIX turn;
    D3DXMatrixRotationAxis(&turn, &z, step);
    // Back cards first, then the front ones over them.
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool back = pass == 0;
        const uint32_t passColour = back ? m_BackColour : m_Colour;
        if (back && passColour == 0)
            continue;
        for (int i = 0; i < m_RingsInUse; ++i)
        {
            const APowerSphereRing& ring = m_Rings[i];
            const uint32_t colour = SetColourAlpha(passColour, std::clamp(RingAlpha(ring.m_Time), 0.0f, 1.0f));
            D3DXMATRIX m;
            D3DXMatrixRotationQuaternion(&m, &ring.m_Orientation);
            // The ring is worked out in its own plane, with z as its axis, and m then tilts it
            // into the world; n is the tilted axis.
            D3DXVECTOR3 n, current(std::cos(ring.m_Angle), std::sin(ring.m_Angle), 0.0f);
            D3DXVec3TransformNormal(&n, &z, &m);
            for (int c = 0; c < m_CardsPerRing; ++c)
            {
                D3DXVECTOR3 d;
                D3DXVec3TransformNormal(&d, &current, &m);
                // Advanced before the test below, as a skipped card must still move the ring on to
                // the next position.
                D3DXVec3TransformNormal(&current, &current, &turn);
                // A direction that points along the view lies on the far side of the sphere, so a
                // card belongs to exactly one pass.
                const bool isBack = D3DXVec3Dot(&d, &view) > 0.0f;
                if (isBack != back)
                    continue;
                const D3DXVECTOR3 centre = m_Centre + d * m_Radius;
                // Far cards are turned inwards so that they too face the viewer. n and facing are
                // perpendicular unit vectors, so side needs no normalising.
                const D3DXVECTOR3 facing = isBack ? -d : d;
                D3DXVECTOR3 side;
                D3DXVec3Cross(&side, &n, &facing);
                g_pParticleShader->AddQuadRect(centre, side * CARD_HALF_SIZE, n * CARD_HALF_SIZE, uvMin, uvMax,
                                               colour, colour, colour, colour);
            }
        }
    }
}
