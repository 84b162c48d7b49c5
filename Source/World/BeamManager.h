// Instant-hit shots: queued by the units that fire them, resolved once per
// server step by a ray cast through the world, and sent to every player as a
// beam packet.
#pragma once

#include "Platform/Math/D3DXMath.h"
#include "Root/Manager.h"
#include "Unit/UnitId.h"
#include "World/MapArea.h"

class ABeamManager : public AServerManagerTask
{
    GIMBREL_CLASS(ABeamManager)
public:
    static constexpr int kMaxBeams = 200;
    static constexpr float kBeamLength = 500.0f;
    static constexpr float kBeamStrength = 10.0f;

    ABeamManager();
    ~ABeamManager() override;

    // Dropped without a message when the step's queue is full.
    void QueueBeam(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, AMapArea* area, AUnitId firing,
                   AUnitId target, int kind);
    void Run(float dt) override;

    int GetQueuedCount() const { return m_BeamCount; }

protected:
    // The player slots and the packet to one of them; the network's unless
    // replaced.
    virtual int GetPlayerSlotCount();
    virtual void SendBeam(int slot, int kind, const AMapAreaCoord& coord, const D3DXVECTOR3& start,
                          const D3DXVECTOR3& end);

private:
    struct ABeam
    {
        D3DXVECTOR4 m_Start;
        D3DXVECTOR4 m_Direction;
        AMapAreaCoord m_Coord;
        AUnitId m_Firing;
        AUnitId m_Target;
        int m_Kind = 0;
    };

    int m_BeamCount = 0;
    ABeam m_Beams[kMaxBeams];
};

extern ABeamManager* g_pBeamManager;
