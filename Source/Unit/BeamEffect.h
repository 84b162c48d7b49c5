// The client's drawing of a beam: a particle system from the muzzle to the
// point hit.
#pragma once

#include "Platform/Math/D3DXMath.h"

class AMapArea;
class AParticleSystem;

enum : int
{
    BEAM_MACHINE_GUN = 0,
    BEAM_LASER = 1,
    BEAM_KIND_COUNT = 2,
};

// Null for a kind outside the table or a particle type the particle list
// lacks; the system lives on by itself.
AParticleSystem* CreateBeamEffect(int kind, AMapArea* area, const D3DXVECTOR3& start, const D3DXVECTOR3& end);
// Forgets the looked-up particle types (a new particle manager).
void ResetBeamEffectTypes();
