// Smoke from five random points of a unit's model: every 0.4 to 0.5 s a
// segment from where each point was at the start to where it is now.
#pragma once

#include <cstdint>

#include "Particle/ParticleSystem.h"
#include "Unit/UnitId.h"

class ACollisionModel;

struct AMeshTrailPoint
{
    D3DXVECTOR3 m_Position; // in the world at the start
    int m_Vertex;
};

class AParticleSystemMeshTrail : public AParticleSystem
{
    GIMBREL_CLASS(AParticleSystemMeshTrail)
public:
    enum
    {
        POINT_COUNT = 5,
        MIN_VERTICES = 5,
    };
    static constexpr float EMIT_PERIOD = 0.5f;
    static constexpr float SEGMENT_LIFE = 2.0f;
    static constexpr float SEGMENT_WIDTH = 0.5f;

    AParticleSystemMeshTrail();

    bool Start(const AParticleSystemCreateData& data) override;
    void Stop() override;
    void Update(float dt) override;
    float GetReuseWeight() override { return m_Age - 1.0f; }

    int GetPointCount() const { return m_PointCount; }
    const AMeshTrailPoint& GetPoint(int index) const { return m_Points[index]; }
    ACollisionModel* GetCollisionModel() const { return m_pCollisionModel; }
    // The stored colour with the alpha it has at the current age.
    uint32_t GetSegmentColour() const;

private:
    int m_PointCount;
    AMeshTrailPoint m_Points[POINT_COUNT];
    AUnitId m_UnitId;
    // The unit's model, whose transform the points follow while the unit
    // lives.
    const AModelInstance* m_pModelInstance;
    ACollisionModel* m_pCollisionModel;
    float m_Age;
    float m_Timer;
    uint32_t m_Colour;
};

// The collision model of a model instance's model: the one named by its
// second level of detail (the first when it has only one), loaded; null
// without one or when it cannot load.
ACollisionModel* GetLoadedCollisionModel(const AModelInstance* instance);
// Position i of a collision model's source vertices (three floats at the
// start of each record).
D3DXVECTOR3 SourceVertexPosition(const ACollisionModel* model, int vertex);
