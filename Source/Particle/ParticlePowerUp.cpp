/*
 * Draws a glow that follows a unit: sparks that are born again and again, and cards turning around
 * the centre. Start resets the pooled object, Update steps the sparks and then moves the centre,
 * and Render builds quads from that state without changing it. The sign of a spark's timer picks
 * its phase. One fade timer, set by Command, dims the whole glow and makes Update end the run.
 */
#include "Particle/ParticlePowerUp.h"

#include <algorithm>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Random.h"
#include "Gimbrel/String.h"
#include "Particle/ParticleSystemType.h"
#include "Render/ParticleShader.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Root/SystemManager.h"
#include "Unit/Unit.h"

GIMBREL_REGISTER_CLASS_EX(AParticleSystemPowerUp, AParticleSystem, GIMBREL_FACTORY(AParticleSystemPowerUp), 1, 0,
                          nullptr, nullptr)

const APowerUpHalo AParticleSystemPowerUp::HALOS[HALO_COUNT] = {
    {0.0f, 1.5f, 0.5f}, {0.1f, 1.0f, 0.0f}, {0.5f, 0.8660254f, 1.2f}, {0.7f, 0.71414286f, 1.4f}};

namespace
{

// The colour's red, green and blue times the brightness (clamped), with
// that alpha.
uint32_t ScaleColour(uint32_t colour, float brightness, float alpha)
{
    float a, r, g, b;
    UnpackColour(colour, &a, &r, &g, &b);
    const auto channel = [brightness](float c) { return std::clamp(c * brightness, 0.0f, 1.0f); };
    return PackColour(alpha, channel(r), channel(g), channel(b));
}

} // namespace

AParticleSystemPowerUp::AParticleSystemPowerUp()
    : m_Sparks(), m_Centre(0.0f, 0.0f, 0.0f), m_Velocity(0.0f, 0.0f, 0.0f), m_Size(SIZE), m_TurnAngle(0.0f),
      m_Colour(DEFAULT_COLOUR), m_FadeTimer(-1.0f)
{
}

// Sets the run state again, since a pooled system is constructed once but started many times. The
// colour goes back to the default too, so SetColour has to come after Start.
bool AParticleSystemPowerUp::Start(const AParticleSystemCreateData& data)
{
    // Has to come before the spark loop, which copies m_Centre.
    m_UnitId = StartFollowing(data, &m_Centre);
    m_Velocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    m_Size = SIZE;
    m_TurnAngle = 0.0f;
    m_FadeTimer = -1.0f;
    m_Colour = DEFAULT_COLOUR;
    for (APowerUpSpark& spark : m_Sparks)
    {
        spark.m_Position = m_Centre;
        spark.m_Velocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        spark.m_Timer = -2.0f * g_Random.GetFloat();
    }
    return true;
}

void AParticleSystemPowerUp::Stop()
{
    m_UnitId = AUnitId();
    AParticleSystem::Stop();
}

void AParticleSystemPowerUp::Update(float dt)
{
    m_TurnAngle += 0.1f * dt;
    if (m_FadeTimer >= 0.0f)
    {
        m_FadeTimer -= dt;
        // Release puts the system on the free list, so the update stops here.
        if (m_FadeTimer <= 0.0f)
        {
            Release();
            return;
        }
    }
    for (APowerUpSpark& spark : m_Sparks)
    {
        // A negative timer counts up to 0, then jumps to SPARK_LIFE and counts down. At -0.5 with
        // steps of 0.1 the spark is born after about five updates, at the centre the previous
        // update left.
        if (spark.m_Timer < 0.0f)
        {
            spark.m_Timer += dt;
            if (spark.m_Timer >= 0.0f)
            {
                spark.m_Position = m_Centre;
                const float s1 = g_Random.GetSignedFloat(), s2 = g_Random.GetSignedFloat();
                spark.m_Velocity = D3DXVECTOR3(3.0f * s1, 3.0f * s2, 4.0f);
                spark.m_Timer = SPARK_LIFE;
            }
            continue;
        }
        spark.m_Timer -= dt;
        if (spark.m_Timer <= 0.0f)
        {
            // The extra 0.1 keeps the timer below 0 even for a random value of 0, so the spark
            // goes back to waiting.
            spark.m_Timer = -0.1f - g_Random.GetFloat();
            continue;
        }
        spark.m_Position += spark.m_Velocity * dt;
        spark.m_Velocity.z += -10.0f * dt;
        spark.m_Velocity *= 0.99f;
    }
    AUnit* unit = nullptr;
    // The velocity is stored while the unit is found, so once it is gone the glow coasts on at
    // 0.85 of that speed.
    if (const ABoundingSphere* position = FindUnitPosition(m_UnitId, &unit))
    {
        m_Centre = position->Centre;
        m_Velocity = unit->GetVelocity();
    }
    else
        m_Centre += m_Velocity * (DRIFT * dt);
}

bool AParticleSystemPowerUp::GetBounds(ABoundingBox& box)
{
    box.SetEmpty();
    box.ExtendByPoint(m_Centre, SPARK_SCALE * SIZE + m_Size);
    return true;
}

void AParticleSystemPowerUp::Command(const char* command)
{
    // A second "die" during a fade starts the three seconds over.
    if (command && Gimbrel::CompareNoCase(command, "die") == 0)
        m_FadeTimer = FADE_TIME;
}

float AParticleSystemPowerUp::GetFade() const
{
    // A timer of 2.5 still gives 1, 1.0 gives 0.5, and -1 (not fading) falls through to 1.
    if (m_FadeTimer >= 0.0f && m_FadeTimer < FADE_SPAN)
        return m_FadeTimer / FADE_SPAN;
    return 1.0f;
}

void AParticleSystemPowerUp::Render(ARenderSceneEvent* event)
{
    if (!g_pParticleShader || !event || !event->m_pFrustum)
        return;
    g_pParticleShader->SetTexture(m_pType->GetTexture());
    float uvMin[2], uvMax[2];
    m_pType->GetTextureSection(0, uvMin, uvMax);
    D3DXVECTOR4 right4, up4, view4;
    event->m_pFrustum->GetRight(&right4);
    event->m_pFrustum->GetUp(&up4);
    event->m_pFrustum->GetViewDirection(&view4);
    const D3DXVECTOR3 right = D3DXVECTOR3(right4.x, right4.y, right4.z) * m_Size;
    const D3DXVECTOR3 up = D3DXVECTOR3(up4.x, up4.y, up4.z) * m_Size;
    const D3DXVECTOR3 view(view4.x, view4.y, view4.z);
    const float fade = GetFade();

    for (const APowerUpSpark& spark : m_Sparks)
    {
        if (spark.m_Timer <= 0.0f)
            continue;
        // A fresh spark would get 2 / 5 = 0.4, so the cap holds it at 0.15 until 0.75 seconds are
        // left; at 0.5 seconds it is down to 0.1.
        const uint32_t colour = SetColourAlpha(m_Colour, std::min(spark.m_Timer / 5.0f, 0.15f) * fade);
        g_pParticleShader->AddQuadRect(spark.m_Position, right * SPARK_SCALE, up * SPARK_SCALE, uvMin, uvMax, colour,
                                       colour, colour, colour);
    }
    for (int k = 0; k < HALO_COUNT; ++k)
    {
        const APowerUpHalo& halo = HALOS[k];
        const float sign = (k % 2 == 0) ? -1.0f : 1.0f;
        D3DXMATRIX turn;
        // The factors are -3, 4, -5 and 6, so neighbouring cards turn opposite ways at different
        // speeds. Turning about the view direction keeps them facing the camera.
        D3DXMatrixRotationAxis(&turn, &view, sign * float(k + 3) * m_TurnAngle);
        D3DXVECTOR3 a = right * halo.m_Scale, b = up * halo.m_Scale;
        D3DXVec3TransformNormal(&a, &a, &turn);
        D3DXVec3TransformNormal(&b, &b, &turn);
        const D3DXVECTOR3 centre = m_Centre - view * (halo.m_Offset * m_Size);
        // A channel of 200 / 255 = 0.78 times 1.4 would be 1.1 and is held at 1; a brightness of 0
        // gives a black card.
        const uint32_t colour = ScaleColour(m_Colour, halo.m_Brightness, 0.1f * fade);
        g_pParticleShader->AddQuadRect(centre, a, b, uvMin, uvMax, colour, colour, colour, colour);
    }
}
