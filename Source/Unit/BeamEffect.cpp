/*
 * Turns a beam kind into a particle type and creates a system of that type between two points. The
 * types are looked up by name on the first call and kept for later ones.
 */
#include "Unit/BeamEffect.h"

#include <cstdint>

#include "Particle/ParticleSystem.h"
#include "Particle/ParticleSystemManager.h"

namespace
{

const char* const kBeamTypeNames[BEAM_KIND_COUNT] = {"beam_mgun", "beam_laser"};

struct ABeamTypes
{
    bool m_bLookedUp = false;
    std::uint16_t m_Types[BEAM_KIND_COUNT] = {};
};

ABeamTypes s_BeamTypes;

} // namespace

AParticleSystem* CreateBeamEffect(int kind, AMapArea* area, const D3DXVECTOR3& start, const D3DXVECTOR3& end)
{
    if (kind < 0 || kind >= BEAM_KIND_COUNT || !g_pParticleSystemManager)
        return nullptr;
    // A name that was not found is kept as well, so that kind gives null until
    // ResetBeamEffectTypes clears the table and the next call looks again.
    if (!s_BeamTypes.m_bLookedUp)
    {
        for (int i = 0; i < BEAM_KIND_COUNT; ++i)
            s_BeamTypes.m_Types[i] = g_pParticleSystemManager->FindType(kBeamTypeNames[i]);
        s_BeamTypes.m_bLookedUp = true;
    }
    const std::uint16_t type = s_BeamTypes.m_Types[kind];
    if (type == AParticleSystemManager::NO_TYPE)
        return nullptr;
    AParticleSystemCreateData data;
    data.SetPosition(start);
    data.SetTarget(end);
    data.SetMapArea(area);
    return g_pParticleSystemManager->CreateSystem(type, &data);
}

void ResetBeamEffectTypes()
{
    s_BeamTypes = ABeamTypes();
}
