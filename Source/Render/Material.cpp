/*
 * Holds the colours and texture slots that draw items are compared by. Filling slot 0 also derives
 * the specular colour, ambient and power from that texture, while the comparison methods tell
 * callers how far two records differ. Slots are plain pointers, copied without taking a reference
 * or freeing anything.
 */
#include "Render/Material.h"

#include <cstring>

#include "Gimbrel/Helpers.h"
#include "Render/Texture.h"
#include "Render/TextureManager.h"

AMaterial::AMaterial()
{
    // EqualsD3DMaterial compares raw bytes, so every field needs a defined value from the start.
    std::memset(&m_D3DMaterial, 0, sizeof(m_D3DMaterial));
    m_D3DMaterial.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    for (ATexture*& slot : m_pTextures)
        slot = nullptr;
}

void AMaterial::Assign(const AMaterial& source)
{
    m_D3DMaterial = source.m_D3DMaterial;
    for (int i = 0; i < TEXTURE_SLOTS; ++i)
        m_pTextures[i] = source.m_pTextures[i];
}

void AMaterial::SetTexture(int stage, ATexture* texture)
{
    if (stage < 0 || stage >= TEXTURE_SLOTS)
        return;
    m_pTextures[stage] = texture;
    // Emptying slot 0 or filling slots 1 to 3 leaves the colours and power as they were.
    if (texture && stage == 0)
        ApplyTextureProperties();
}

void AMaterial::SetTextureByName(int stage, const char* name)
{
    SetTexture(stage, g_pTextureManager ? g_pTextureManager->GetTexture(name) : nullptr);
}

void AMaterial::ApplyTextureProperties()
{
    ATexture* texture = m_pTextures[0];
    Gfx::ColourValue& specular = m_D3DMaterial.specular;
    // Without the flag the present specular colour stays and still decides the power below.
    if (texture && texture->HasFlag(ATexture::FLAG_SPECULAR))
        UnpackColour(texture->m_SpecularColour, &specular.a, &specular.r, &specular.g, &specular.b);
    // Ambient is a copy taken now; a later SetDiffuse does not carry over to it.
    m_D3DMaterial.ambient = m_D3DMaterial.diffuse;
    bool shiny = specular.r != 0.0f || specular.g != 0.0f || specular.b != 0.0f;
    m_D3DMaterial.power = shiny ? 8.0f : 0.0f;
}

float AMaterial::GetEnvSpecular() const
{
    return m_pTextures[0] ? m_pTextures[0]->m_EnvSpecular : 0.0f;
}

void AMaterial::SetDiffuse(float r, float g, float b, float a)
{
    m_D3DMaterial.diffuse = {r, g, b, a};
}

ATexture* AMaterial::GetTexture(int stage) const
{
    return (stage >= 0 && stage < TEXTURE_SLOTS) ? m_pTextures[stage] : nullptr;
}

Gfx::Texture* AMaterial::GetD3DTexture(int stage) const
{
    ATexture* texture = GetTexture(stage);
    return texture ? texture->GetD3DTexture() : nullptr;
}

bool AMaterial::EqualsD3DMaterial(const Gfx::Material& a, const Gfx::Material& b)
{
    // Bitwise equality: 0.0 and -0.0 count as different.
    return std::memcmp(&a, &b, sizeof(Gfx::Material)) == 0;
}

bool AMaterial::Equals(const AMaterial& other) const
{
    if (!EqualsD3DMaterial(m_D3DMaterial, other.m_D3DMaterial))
        return false;
    for (int i = 0; i < TEXTURE_SLOTS; ++i)
        if (m_pTextures[i] != other.m_pTextures[i])
            return false;
    return true;
}

int AMaterial::Compare(const AMaterial& a, const AMaterial& b, int costMaterial, int costTextures)
{
    // The costs are not added: when both material and textures differ, only costMaterial is
    // returned.
    if (!EqualsD3DMaterial(a.m_D3DMaterial, b.m_D3DMaterial))
        return costMaterial;
    for (int i = 0; i < TEXTURE_SLOTS; ++i)
        if (a.m_pTextures[i] != b.m_pTextures[i])
            return costTextures;
    return 0;
}
