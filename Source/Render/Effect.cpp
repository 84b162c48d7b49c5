#include "Render/Effect.h"

#include <cstring>

AEffect::AEffect(const char* name)
{
    m_Name[0] = '\0';
    if (name)
    {
        std::strncpy(m_Name, name, sizeof(m_Name) - 1);
        m_Name[sizeof(m_Name) - 1] = '\0';
    }
}

bool AEffect::Load()
{
    if (m_pCompiled)
        return true;
    m_bLoadAttempted = true;
    return false;
}

void AEffect::SetMatrix(const char*, const D3DXMATRIX&) {}
void AEffect::SetVector(const char*, const D3DXVECTOR4&) {}
void AEffect::SetFloat(const char*, float) {}

AEffect* AEffect::GetDefault()
{
    static AEffect s_default;
    return &s_default;
}
