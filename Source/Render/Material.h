// The material record of draw items: a device material (68 bytes) and four
// texture slots, slot i bound to texture stage i.
#pragma once

#include "Platform/Graphics/GraphicsTypes.h"

class ATexture;

namespace Gfx
{
class Texture;
}

class AMaterial
{
public:
    enum { TEXTURE_SLOTS = 4 };

    // Every slot empty, every colour and the power zero, diffuse (1, 1, 1, 1).
    AMaterial();

    void Assign(const AMaterial& source);
    void SetTexture(int stage, ATexture* texture);
    ATexture* GetTexture(int stage) const;
    // The device texture of a slot, loaded on first use; null when empty.
    Gfx::Texture* GetD3DTexture(int stage) const;

    static bool EqualsD3DMaterial(const Gfx::Material& a, const Gfx::Material& b);
    // Device material and all four slots equal.
    bool Equals(const AMaterial& other) const;

    Gfx::Material m_D3DMaterial;
    ATexture* m_pTextures[TEXTURE_SLOTS];
};
