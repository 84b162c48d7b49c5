/*
 * Resolves queued shots on the server. QueueBeam copies each shot into a fixed array, and Run
 * empties that array, casting a ray from the firing unit's section and applying a force to the
 * unit it hits. Only a shot that hits something is then sent to the player slots, as a start and
 * an end point.
 */
#include "World/BeamManager.h"

#include "Gimbrel/Log.h"
#include "Network/NetworkManager.h"
#include "Network/Packets.h"
#include "Unit/Unit.h"

ABeamManager* g_pBeamManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ABeamManager, AServerManagerTask, GIMBREL_FACTORY(ABeamManager), 1, 0, &g_pBeamManager,
                          nullptr)

ABeamManager::ABeamManager() : AServerManagerTask(3500, false)
{
    g_pBeamManager = this;
}

ABeamManager::~ABeamManager()
{
    // A newer manager may already hold the pointer, so only the current holder clears it.
    if (g_pBeamManager == this)
        g_pBeamManager = nullptr;
}

void ABeamManager::QueueBeam(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, AMapArea* area,
                             AUnitId firing, AUnitId target, int kind)
{
    if (m_BeamCount >= kMaxBeams)
        return;
    ABeam& beam = m_Beams[m_BeamCount++];
    beam.m_Start = D3DXVECTOR4(start, 1.0f);
    beam.m_Direction = D3DXVECTOR4(direction, 0.0f);
    beam.m_Coord = area ? area->GetCoord() : AMapAreaCoord{};
    beam.m_Firing = firing;
    beam.m_Target = target;
    beam.m_Kind = kind;
}

void ABeamManager::Run(float)
{
    const int count = m_BeamCount;
    m_BeamCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const ABeam& beam = m_Beams[i];
        // Shots keep ids, not pointers, so a firing unit that no longer exists is noticed here.
        AUnit* firing = FindUnit(beam.m_Firing);
        if (!firing)
        {
            LogWarning("Cannot display beam, no unit to tie it to\n");
            continue;
        }
        const D3DXVECTOR3 start(beam.m_Start.x, beam.m_Start.y, beam.m_Start.z);
        const D3DXVECTOR3 direction(beam.m_Direction.x, beam.m_Direction.y, beam.m_Direction.z);
        float distance = kBeamLength;
        AUnit* hit = RayCastUnits(firing->GetSection(), start, direction, kBeamLength, &distance, firing);
        if (!hit)
            continue;
        AHitRecord record;
        record.m_pSource = firing;
        record.m_Strength = kBeamStrength;
        record.m_Kind = beam.m_Kind;
        hit->ApplyForce(record);
        // The distance counts in lengths of direction: start (10, 0, 0), direction (1, 0, 0) and
        // distance 120 end at (130, 0, 0).
        const D3DXVECTOR3 end = start + direction * distance;
        const int slots = GetPlayerSlotCount();
        for (int slot = 0; slot < slots; ++slot)
            SendBeam(slot, beam.m_Kind, beam.m_Coord, start, end);
    }
}

int ABeamManager::GetPlayerSlotCount()
{
    // Without a network manager a hit still applies its force, but no packet goes out.
    return g_pNetworkManager ? g_pNetworkManager->GetPlayerCount() : 0;
}

void ABeamManager::SendBeam(int slot, int kind, const AMapAreaCoord& coord, const D3DXVECTOR3& start,
                            const D3DXVECTOR3& end)
{
    APacketBeam::Send(slot, kind, coord, start, end);
}
