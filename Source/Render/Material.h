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
    // Stores the slot; a texture set on stage 0 applies its properties.
    void SetTexture(int stage, ATexture* texture);
    // The same with the texture manager's texture of that name.
    void SetTextureByName(int stage, const char* name);
    // Slot 0's specular colour when its texture has one, then ambient :=
    // diffuse, then power 8 when red, green or blue of the specular colour
    // is non-zero, else 0 (its alpha is no highlight).
    void ApplyTextureProperties();
    ATexture* GetTexture(int stage) const;
    // The device texture of a slot, loaded on first use; null when empty.
    Gfx::Texture* GetD3DTexture(int stage) const;

    // Slot 0's "EnvSpecular", 0 without a texture.
    float GetEnvSpecular() const;
    Gfx::ColourValue* GetAmbient() { return &m_D3DMaterial.ambient; }
    Gfx::ColourValue* GetSpecular() { return &m_D3DMaterial.specular; }
    void SetDiffuse(float r, float g, float b, float a);

    static bool EqualsD3DMaterial(const Gfx::Material& a, const Gfx::Material& b);
    // Device material and all four slots equal.
    bool Equals(const AMaterial& other) const;
    // costMaterial when the device materials differ, else costTextures when
    // a slot differs, else 0.
    static int Compare(const AMaterial& a, const AMaterial& b, int costMaterial, int costTextures);

    Gfx::Material m_D3DMaterial;
    ATexture* m_pTextures[TEXTURE_SLOTS];
};
