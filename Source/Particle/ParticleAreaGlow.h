// A glowing band on each side of a rectangle on the ground, with small cards
// rising from random points along the sides; "Die" turns it red and ends it.
#pragma once

#include <cstdint>

#include "Particle/ParticleSystem.h"

// A card is in at most one side's list, linked through m_pPrev and m_pNext.
struct AAreaGlowParticle
{
    AAreaGlowParticle* m_pPrev;
    AAreaGlowParticle* m_pNext;
    float m_Offset;
    // Grows from 0 to MAX_AGE and is also the height above the side's corner.
    float m_Age;
    int16_t m_Side; // -1: hidden
    // Selects entry 0 or 1 of the card colours in Render.
    uint8_t m_ColourFlag;
};

struct AAreaGlowSide
{
    D3DXVECTOR3 m_Corner;
    D3DXVECTOR3 m_Direction;
    // Unit length, or zero for a vertical side.
    D3DXVECTOR3 m_Normal;
    float m_Length;
    AAreaGlowParticle* m_pHead;
    AAreaGlowParticle* m_pTail;
};

class AParticleSystemAreaGlow : public AParticleSystem
{
    GIMBREL_CLASS(AParticleSystemAreaGlow)
public:
    enum
    {
        // Room in m_Sides; Start fills four at most.
        MAX_SIDES = 8,
        MIN_PARTICLES = 10,
    };
    static constexpr float MAX_AGE = 15.0f;
    // Age gained per second, so a visible card lasts 15 / 5 = 3 seconds.
    static constexpr float AGE_RATE = 5.0f;
    static constexpr float DIE_TIME = 1.0f;
    // A card reaches one unit either way from its centre, so on a side at least two units long
    // this keeps it between the corners.
    static constexpr float CORNER_MARGIN = 1.0f;
    static constexpr float MIN_PERIMETER = 0.01f;
    // The cosine of 45 degrees.
    static constexpr float HIDDEN_SIDE_DOT = 0.70710677f;
    static constexpr float BAND_HALF_HEIGHT = 2.5f;
    static constexpr float BAND_CENTRE_HEIGHT = 2.4f;
    static constexpr uint32_t DIE_FADED = 0x0AFF9614u;
    static constexpr uint32_t DIE_BAND_TOP = 0x64FF0A0Au;
    static constexpr uint32_t DIE_BAND_BOTTOM = 0x0AFF0A0Au;
    static constexpr uint32_t DIE_CARD_START = 0xFFFF0A0Au;
    static constexpr uint32_t DIE_CARD_END = 0x0AFF0A0Au;

    AParticleSystemAreaGlow();
    ~AParticleSystemAreaGlow() override;

    bool Init() override;
    bool Start(const AParticleSystemCreateData& data) override;
    void Stop() override;
    void Update(float dt) override;
    bool GetBounds(ABoundingBox& box) override;
    void Render(ARenderSceneEvent* event) override;
    void Command(const char* command) override;

    void PlaceParticle(AAreaGlowParticle& particle, bool hidden);
    // Band top and bottom colours now.
    void GetBandColours(uint32_t* top, uint32_t* bottom) const;

    int GetSideCount() const { return m_SideCount; }
    const AAreaGlowSide& GetSide(int index) const { return m_Sides[index]; }
    float GetPerimeter() const { return m_Perimeter; }
    int GetParticleCount() const { return m_ParticleCount; }
    AAreaGlowParticle& GetParticle(int index) { return m_pParticles[index]; }
    bool IsDying() const { return m_EndTime >= 0.0f; }

private:
    void Unlink(AAreaGlowParticle& particle);

    ABoundingBox m_Bounds;
    int m_SideCount;
    AAreaGlowSide m_Sides[MAX_SIDES];
    // Owned: allocated in Init from the particle memory group and freed in the destructor.
    AAreaGlowParticle* m_pParticles;
    int m_ParticleCount;
    float m_Time;
    // Negative until "Die" arrives; measured on the same clock as m_Time.
    float m_EndTime;
    uint32_t m_Colour;
    uint32_t m_Colour2;
    uint8_t m_NextColourFlag;
    // Sum of the side lengths, the range from which a placement is drawn.
    float m_Perimeter;
};
