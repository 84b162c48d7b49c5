#include "Render/Texture.h"

#include <cstring>

ATexture::ATexture(const char* name)
{
    m_Name[0] = '\0';
    if (name)
    {
        std::strncpy(m_Name, name, sizeof(m_Name) - 1);
        m_Name[sizeof(m_Name) - 1] = '\0';
    }
}

ATexture::~ATexture()
{
    ReleaseD3DTexture();
}

bool ATexture::Load(bool)
{
    return m_pTexture != nullptr;
}

void ATexture::ReleaseD3DTexture()
{
    if (m_pTexture)
        m_pTexture->Release();
    m_pTexture = nullptr;
}

Gfx::Texture* ATexture::GetD3DTexture()
{
    if (!m_pTexture)
        Load(true);
    return m_pTexture;
}

void ATexture::SetD3DTexture(Gfx::Texture* texture)
{
    if (texture)
        texture->AddRef();
    ReleaseD3DTexture();
    m_pTexture = texture;
}
