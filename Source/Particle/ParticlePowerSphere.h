// A sphere of rotating rings of cards around a unit, such as the unit that
// is about to be eliminated; it follows the unit and keeps its last place.
#pragma once

#include <cstdint>

#include "Particle/ParticleSystem.h"
#include "Unit/UnitId.h"

struct APowerSphereRing
{
    D3DXQUATERNION m_Orientation;
    float m_Angle;
    float m_Time;
};

class AParticleSystemPowerSphere : public AParticleSystem
{
    GIMBREL_CLASS(AParticleSystemPowerSphere)
public:
    enum
    {
        RING_ROOM = 20,
        MAX_RINGS = 10,
    };
    static constexpr float CARD_HALF_SIZE = 2.0f;
    static constexpr float TURN_RATE = 0.15915494f; // radians per second: 1 / 2 pi
    static constexpr uint32_t DEFAULT_COLOUR = 0x64C8C800u;
    static constexpr uint32_t DEFAULT_BACK_COLOUR = 0x50329600u;

    AParticleSystemPowerSphere();

    bool Init() override;
    bool Start(const AParticleSystemCreateData& data) override;
    void Stop() override;
    void Update(float dt) override;
    bool GetBounds(ABoundingBox& box) override;
    void Render(ARenderSceneEvent* event) override;

    // The unit to follow (null: none).
    void SetUnit(AUnit* unit);
    void SetRadius(float radius) { m_Radius = radius; }
    // How strongly a ring shows at that age: rising over the first second,
    // then pulsing between 0.5 and 1.
    static float RingAlpha(float time);

    int GetRingCount() const { return m_RingCount; }
    int GetRingsInUse() const { return m_RingsInUse; }
    int GetCardsPerRing() const { return m_CardsPerRing; }
    const APowerSphereRing& GetRing(int index) const { return m_Rings[index]; }
    const D3DXVECTOR3& GetCentre() const { return m_Centre; }
    float GetRadius() const { return m_Radius; }
    AUnitId GetUnitId() const { return m_UnitId; }

private:
    int m_RingCount;
    APowerSphereRing m_Rings[RING_ROOM];
    D3DXVECTOR3 m_Centre;
    int m_RingsInUse;
    int m_CardsPerRing;
    AUnitId m_UnitId;
    float m_Radius;
    uint32_t m_Colour;
    uint32_t m_BackColour;
};
