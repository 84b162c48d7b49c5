#include "Render/Material.h"

#include <cstring>

#include "Render/Texture.h"

AMaterial::AMaterial()
{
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
    if (stage >= 0 && stage < TEXTURE_SLOTS)
        m_pTextures[stage] = texture;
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
