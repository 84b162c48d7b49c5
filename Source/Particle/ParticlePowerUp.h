// The glow of a power-up lying in the world: a fountain of small sparks and
// four layered halo cards turning against each other, following its unit.
#pragma once

#include <cstdint>

#include "Particle/ParticleSystem.h"
#include "Unit/UnitId.h"

struct APowerUpSpark
{
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Velocity;
    float m_Timer; // below 0: waiting to appear; above 0: life left
};

// One halo card: its offset towards the camera and its scale (both in
// sizes), and how bright it makes the glow colour.
struct APowerUpHalo
{
    float m_Offset;
    float m_Scale;
    float m_Brightness;
};

class AParticleSystemPowerUp : public AParticleSystem
{
    GIMBREL_CLASS(AParticleSystemPowerUp)
public:
    enum
    {
        SPARK_COUNT = 20,
        HALO_COUNT = 4,
    };
    static constexpr float SIZE = 3.0f;
    static constexpr float SPARK_LIFE = 2.0f;
    static constexpr float SPARK_SCALE = 0.8f;
    static constexpr float FADE_TIME = 3.0f;
    // The fade runs over the last FADE_SPAN seconds of FADE_TIME.
    static constexpr float FADE_SPAN = 2.0f;
    static constexpr float DRIFT = 0.85f;
    static constexpr uint32_t DEFAULT_COLOUR = 0x64C8C800u;
    static const APowerUpHalo HALOS[HALO_COUNT];

    AParticleSystemPowerUp();

    bool Start(const AParticleSystemCreateData& data) override;
    void Stop() override;
    void Update(float dt) override;
    bool GetBounds(ABoundingBox& box) override;
    void Render(ARenderSceneEvent* event) override;
    // "die" (any case) fades the glow out over FADE_TIME seconds.
    void Command(const char* command) override;

    // The glow colour; its alpha is replaced when drawing.
    void SetColour(uint32_t colour) { m_Colour = colour; }
    uint32_t GetColour() const { return m_Colour; }
    // 1 until the last FADE_SPAN seconds of a fade, then falling to 0.
    float GetFade() const;

    const APowerUpSpark& GetSpark(int index) const { return m_Sparks[index]; }
    const D3DXVECTOR3& GetCentre() const { return m_Centre; }
    const D3DXVECTOR3& GetGlowVelocity() const { return m_Velocity; }
    float GetTurnAngle() const { return m_TurnAngle; }
    float GetFadeTimer() const { return m_FadeTimer; }
    AUnitId GetUnitId() const { return m_UnitId; }

private:
    APowerUpSpark m_Sparks[SPARK_COUNT];
    D3DXVECTOR3 m_Centre;
    D3DXVECTOR3 m_Velocity;
    AUnitId m_UnitId;
    float m_Size;
    float m_TurnAngle;
    uint32_t m_Colour;
    float m_FadeTimer; // -1 while not fading
};
