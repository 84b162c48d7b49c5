// The one shared smoke system: camera-facing strips between two points
// (segments) from a fixed pool, recycled closest-to-dying first, fed by the
// units registered with it and by loose segments of other systems.
#pragma once

#include <cstdint>

#include "Particle/ParticleSystem.h"
#include "Unit/UnitId.h"

struct ASmokeSegment
{
    D3DXVECTOR3 m_From;
    D3DXVECTOR3 m_To;
    float m_Life; // seconds left; 0: free
    float m_Width;
    uint32_t m_Colour;
};

// A unit the trail follows.
struct ASmokeUnitEntry
{
    D3DXVECTOR3 m_LastPosition; // where its last segment ended
    AUnitId m_UnitId;
    int m_Segment; // assigned this update; -1: none
    float m_Key;   // the life of that segment
    float m_Life;
    float m_Width; // the unit's radius
    uint32_t m_Colour;
};

class AParticleSystemSmokeTrail : public AParticleSystem
{
    GIMBREL_CLASS(AParticleSystemSmokeTrail)
public:
    enum
    {
        MIN_SEGMENTS = 10,
        MAX_UNITS = 100,
    };
    static constexpr float UNIT_LIFE = 6.0f;
    // Below this many seconds of life a segment fades out.
    static constexpr float FADE_LIFE = 3.0f;
    // Segment storage one system may ask for (a refused Init leaves the pool).
    static constexpr uint64_t MAX_SEGMENT_BYTES = 16u << 20;

    AParticleSystemSmokeTrail();
    ~AParticleSystemSmokeTrail() override;

    bool Init() override;
    bool Start(const AParticleSystemCreateData& data) override;
    void Update(float dt) override;
    bool GetBounds(ABoundingBox& box) override;
    void Render(ARenderSceneEvent* event) override;

    // The first free segment, else the one with the least life left (the
    // first of equals), filled.
    void AddSegment(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float life, float width, uint32_t colour);
    // Replaces the unit's entry; false (and no entry) when the list is full
    // or the unit has no position.
    bool AddUnit(AUnit* unit, uint32_t colour);
    void RemoveUnit(AUnit* unit);
    // Drops the entries whose unit is gone, keeping the order of the rest.
    void RemoveDeadUnits();

    // The trail of the manager's "smoketrail" type: its first running
    // system when that is a smoke trail, else null.
    static AParticleSystemSmokeTrail* Find();

    int GetSegmentCount() const { return m_SegmentCount; }
    const ASmokeSegment& GetSegment(int index) const { return m_pSegments[index]; }
    int GetUnitCount() const { return m_UnitCount; }
    const ASmokeUnitEntry& GetUnit(int index) const { return m_Units[index]; }
    bool HasContent() const { return m_bContent; }

private:
    // Gives entry j the segment of the (j + 1)-th smallest life.
    void AssignSegments();

    ABoundingBox m_Bounds;
    ASmokeSegment* m_pSegments;
    float* m_pDistances; // of the bubble pass, one per segment
    int m_SegmentCount;
    ASmokeUnitEntry m_Units[MAX_UNITS];
    int m_UnitCount;
    bool m_bContent;
};
