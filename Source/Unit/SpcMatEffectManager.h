// The special-material effects that model units show and sound: one entry
// per surface in use. Until the manager exists every call answers none.
#pragma once

#include "Platform/Math/D3DXMath.h"

class AModelTextureEffect;
class ASoundType;

struct ASpcMatEffectEntry
{
    AModelTextureEffect* m_pEffect = nullptr;
};

class ASpcMatEffectManager
{
public:
    // The entry for a surface of that type, data and contact, replacing
    // held; null for none (type 0, "ice", "rubber", or no free entry).
    static ASpcMatEffectEntry* RenewEffect(int type, int data, bool contact, const D3DXMATRIX& transform,
                                           int part, ASpcMatEffectEntry* held);
    static void ReleaseEffect(ASpcMatEffectEntry* entry);
    static ASoundType* GetLoopSound(int type);
    static ASoundType* GetOnSound(int type);
    static ASoundType* GetOffSound(int type);
};
