// Three small particle kinds: a weapon beam drawn for a fixed time, falling
// star cards in a box, and a development kind that random-walks points.
#pragma once

#include <cstdint>

#include "Particle/ParticleSystem.h"

class AParticleSystemBeam : public AParticleSystem
{
    GIMBREL_CLASS(AParticleSystemBeam)
public:
    static constexpr float RAISE = 1.0f;
    static constexpr float WIDTH = 2.0f;

    AParticleSystemBeam();

    bool Start(const AParticleSystemCreateData& data) override;
    void Update(float dt) override;
    bool GetBounds(ABoundingBox& box) override;
    void Render(ARenderSceneEvent* event) override;

    const D3DXVECTOR3& GetStart() const { return m_Start; }
    const D3DXVECTOR3& GetEnd() const { return m_End; }
    float GetAge() const { return m_Age; }

private:
    D3DXVECTOR3 m_Start;
    D3DXVECTOR3 m_End;
    float m_Age;
};

struct AFallingStar
{
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Velocity;
    D3DXQUATERNION m_Orientation;
    D3DXQUATERNION m_Spin;
    uint32_t m_StartColour;
    uint32_t m_EndColour;
};

class AParticleSystemFallingStars : public AParticleSystem
{
    GIMBREL_CLASS(AParticleSystemFallingStars)
public:
    static constexpr int MIN_STARS = 5;
    // Star storage one system may ask for (a refused Init leaves the pool).
    static constexpr uint64_t MAX_STAR_BYTES = 64u << 20;

    AParticleSystemFallingStars();
    ~AParticleSystemFallingStars() override;

    bool Init() override;
    bool Start(const AParticleSystemCreateData& data) override;
    void Update(float dt) override;
    bool GetBounds(ABoundingBox& box) override;
    void Render(ARenderSceneEvent* event) override;

    // Places a star anew in the spawn box; the first placement also spreads
    // it along its path.
    void RespawnStar(AFallingStar& star, bool initial);
    // How far a star at height z has gone towards its end colour.
    float ColourProgress(float z) const;

    int GetStarCount() const { return m_StarCount; }
    AFallingStar& GetStar(int index) { return m_pStars[index]; }
    const ABoundingBox& GetVolume() const { return m_Bounds; }
    const ABoundingBox& GetSpawnBox() const { return m_SpawnBox; }

private:
    ABoundingBox m_Bounds;
    ABoundingBox m_SpawnBox;
    D3DXVECTOR3 m_LowVelocity;
    D3DXVECTOR3 m_HighVelocity;
    AFallingStar* m_pStars;
    int m_StarCount;
};

class AParticleSystemTest : public AParticleSystem
{
    GIMBREL_CLASS(AParticleSystemTest)
public:
    enum
    {
        MAX_POINTS = 100
    };

    AParticleSystemTest();

    bool Start(const AParticleSystemCreateData& data) override;
    void Update(float dt) override;
    void Render(ARenderSceneEvent* event) override;

    int GetPointCount() const { return m_PointCount; }
    const D3DXVECTOR3& GetPoint(int index) const { return m_Points[index]; }

private:
    D3DXVECTOR3 m_Points[MAX_POINTS];
    int m_PointCount;
};
