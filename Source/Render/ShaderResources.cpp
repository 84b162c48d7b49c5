#include "Render/ShaderResources.h"

#include "Platform/Graphics/Resources.h"
#include "Render/TextureManager.h"

ATexture* UseNamedTexture(const char* name)
{
    if (!g_pTextureManager)
        return nullptr;
    ATexture* texture = g_pTextureManager->GetTexture(name);
    g_pTextureManager->LoadTexture(texture, true);
    return texture;
}

void DropNamedTexture(ATexture*)
{
}

void ReleaseGeometry(Gfx::VertexBuffer** vertices, Gfx::IndexBuffer** indices)
{
    if (*vertices)
        (*vertices)->Release();
    if (*indices)
        (*indices)->Release();
    *vertices = nullptr;
    *indices = nullptr;
}
