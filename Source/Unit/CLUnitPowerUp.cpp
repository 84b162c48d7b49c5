/*
 * Shows a power-up on the client as a spinning model with a tint and a particle glow in the colour
 * of its type. A full ghost brings the type, which recolours model and glow together. A mystery
 * power-up shows the colour of a randomly picked type instead, picked anew whenever a timer runs
 * out in Update. The spin angle also advances in Update and is written to the model when a state
 * is applied and before drawing.
 */
#include <cmath>

#include "Gimbrel/Log.h"
#include "Network/NetworkBitStream.h"
#include "Particle/ParticlePowerUp.h"
#include "Particle/ParticleSystemManager.h"
#include "Render/ModelInstance.h"
#include "Gimbrel/Random.h"
#include "Root/SystemManager.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitPowerUp.h"

GIMBREL_REGISTER_CREATABLE(ACLUnitPowerUp, ACLUnitActive)

namespace
{

constexpr float kTwoPi = 2.0f * float(M_PI);

} // namespace

ACLUnitPowerUp::~ACLUnitPowerUp()
{
    if (AParticleSystem* glow = m_Glow.Get())
        glow->Command("die");
}

bool ACLUnitPowerUp::Create(AUnitCreateData* data)
{
    if (!ACLUnitActive::Create(data))
        return false;
    // Every buffered state: the buffer shifts toward the shown one.
    for (int i = 0; i < m_StateCount; ++i)
        m_pStates[i].m_Radius = kShownRadius;
    PickMysteryType();
    StartGlow();
    return true;
}

int ACLUnitPowerUp::GetShownType() const
{
    return m_PowerUpType == POWERUP_MYSTERY ? m_MysteryShownType : m_PowerUpType;
}

std::uint32_t ACLUnitPowerUp::GetShownColour() const
{
    const int shown = GetShownType();
    // A type outside the table, such as the negative one held before a ghost has brought a type,
    // gives colour 0.
    return shown >= 0 && shown < POWERUP_TYPE_COUNT ? PowerUpTypeTable[shown].Colour : 0u;
}

void ACLUnitPowerUp::StartGlow()
{
    if (g_pParticleSystemManager)
    {
        const std::uint16_t type = g_pParticleSystemManager->FindType("powerup");
        if (type != AParticleSystemManager::NO_TYPE)
        {
            AParticleSystemCreateData glow;
            glow.SetUnit(this);
            glow.SetPosition(Shown().m_Position);
            m_Glow.Set(g_pParticleSystemManager->CreateSystem(type, &glow));
        }
    }
    // Runs even when no glow was created, because it also sets the models' tint.
    RecolourGlow();
}

void ACLUnitPowerUp::PickMysteryType()
{
    m_CycleTimer = 0.0f;
    int next = m_MysteryShownType;
    // Draws until the result differs from the last one, so each change is visible. The range must
    // hold more than one value or the loop would not end.
    while (next == m_MysteryShownType)
        next = g_Random.GetInt(POWERUP_MYSTERY, POWERUP_FREEZECLOCK);
    m_MysteryShownType = next;
}

void ACLUnitPowerUp::RecolourGlow()
{
    UpdateColour();
    AParticleSystem* glow = m_Glow.Get();
    if (glow && glow->IsKindOf<AParticleSystemPowerUp>())
        static_cast<AParticleSystemPowerUp*>(glow)->SetColour(GetShownColour());
}

void ACLUnitPowerUp::Update(float dt)
{
    ACLUnitActive::Update(dt);
    m_SpinAngle += kSpinRate * dt;
    // Keeps the angle within one turn: 6.30 becomes about 0.017.
    if (m_SpinAngle > kTwoPi)
        m_SpinAngle -= kTwoPi;
    // A unit on its way out must not start a new glow.
    if (IsMarkedRemoved())
        return;
    // A glow that ran out starts again; the shown kind keeps its cycle.
    if (!m_Glow.IsValid())
        StartGlow();
    if (m_PowerUpType == POWERUP_MYSTERY)
    {
        m_CycleTimer += dt;
        if (m_CycleTimer >= kMysteryPeriod)
        {
            PickMysteryType();
            RecolourGlow();
        }
    }
}

void ACLUnitPowerUp::ReadGhost(ANetworkBitStream& stream, bool full, int extra)
{
    if (full)
    {
        std::uint8_t value = 0;
        stream.ReadUInt8(value);
        // The byte is the type plus one, so 1 means type 0 and a 0 byte is refused. On failure a
        // unit that already has a type keeps it, and one without is removed.
        if (stream.HasOverflowed() || value < 1 || value > POWERUP_TYPE_COUNT)
        {
            if (!stream.HasOverflowed())
                LogWarning("Power-up ghost: type byte %i out of range\n", int(value));
            stream.MarkFailed();
            if (m_PowerUpType < 0)
                Remove();
            return;
        }
        m_PowerUpType = int(value) - 1;
        RecolourGlow();
    }
    ACLUnitActive::ReadGhost(stream, full, extra);
}

void ACLUnitPowerUp::Render(ARenderSceneEvent* event)
{
    m_Models.m_TintColour = GetShownColour();
    ApplySpin();
    ACLUnitActive::Render(event);
}

void ACLUnitPowerUp::ApplyState(const AGhostState& state, const D3DXQUATERNION& rotation)
{
    ACLUnitActive::ApplyState(state, rotation);
    // Applied after the base class, so that the spin is what the model ends up with.
    ApplySpin();
}

void ACLUnitPowerUp::ApplySpin()
{
    if (!m_Models.HasItems())
        return;
    D3DXMATRIX& transform = m_Models[0].m_Transform;
    D3DXMATRIX spin;
    D3DXMatrixRotationZ(&spin, m_SpinAngle);
    // The fourth row holds the position; it is carried over so that only the rotation is replaced.
    spin._41 = transform._41;
    spin._42 = transform._42;
    spin._43 = transform._43;
    transform = spin;
    m_Models[0].OnTransformChanged();
}

void ACLUnitPowerUp::UpdateColour()
{
    m_Models.m_TintColour = GetShownColour();
    m_Models.m_TintStage = -1;
}

bool ACLUnitPowerUp::PrepareDeathEffect(AParticleSystemCreateData* data)
{
    data->SetScale(kDeathScale);
    return true;
}
