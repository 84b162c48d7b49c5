// A sphere that beams meet, placed by its create data in the start section
// and counting the hits it gets; for the beam tests and benchmark.
#pragma once

#include "Gimbrel/Object.h"
#include "Unit/Unit.h"
#include "WorldTestSupport.h"

namespace BeamTest
{

class ASVBeamTarget : public ASVUnit
{
    GIMBREL_CLASS(ASVBeamTarget)
public:
    bool Create(AUnitCreateData* data) override
    {
        m_Probe.m_Sphere = ABoundingSphere(data->m_Position, 1.0f);
        SetQueryable(true);
        data->m_pStartSection->InsertUnitBySphere(this, m_Probe.m_Sphere);
        return true;
    }
    const ABoundingSphere* GetPosition() override { return &m_Probe.m_Sphere; }
    bool RayTest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, float* distance,
                 ARayTestSurface* surface) override
    {
        return m_Probe.RayTest(origin, direction, length, distance, surface);
    }
    void ApplyForce(const AHitRecord& hit) override
    {
        ++m_HitCount;
        m_LastHit = hit;
    }

    WorldTest::AProbeUnit m_Probe;
    int m_HitCount = 0;
    AHitRecord m_LastHit;
};
GIMBREL_REGISTER_CREATABLE(ASVBeamTarget, ASVUnit)

} // namespace BeamTest
