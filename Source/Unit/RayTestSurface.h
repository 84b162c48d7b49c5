// What a unit's ray test reports of the surface it hit.
#pragma once

#include "Platform/Math/D3DXMath.h"

struct ARayTestSurface
{
    // World normal of the surface at the hit.
    D3DXVECTOR3 m_Normal = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    // Collision-model part of the hit, -1 when none.
    int m_Part = -1;
};
