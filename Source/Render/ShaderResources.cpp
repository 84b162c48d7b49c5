/*
 * Gives shaders counted use of textures by name, and a textured rectangle drawn in screen pixels.
 * CreateScreenQuad makes both buffers but fills only the indices, so FillScreenQuad must write the
 * vertices before DrawScreenQuad, and again whenever the rectangle or its texture coordinates
 * change. The caller owns the buffers and gives them back through ReleaseGeometry.
 */
#include "Render/ShaderResources.h"

#include <cstdint>

#include "Platform/Graphics/Resources.h"
#include "Render/RenderState.h"
#include "Render/ScreenVertex.h"
#include "Render/Texture.h"
#include "Render/TextureManager.h"

ATexture* UseNamedTexture(const char* name)
{
    if (!g_pTextureManager)
        return nullptr;
    ATexture* texture = g_pTextureManager->GetTexture(name);
    if (texture)
        texture->AddUse();
    return texture;
}

void DropNamedTexture(ATexture* texture)
{
    if (texture)
        texture->ReleaseUse();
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

bool CreateScreenQuad(Gfx::VertexBuffer** vertices, Gfx::IndexBuffer** indices)
{
    *vertices = nullptr;
    *indices = nullptr;
    if (!RenderState::GetDevice())
        return false;
    if (RenderState::CreateVertexBuffer(4 * sizeof(AScreenVertex), Gfx::Usage::Dynamic | Gfx::Usage::WriteOnly,
                                        SCREEN_VERTEX_FVF, Gfx::Pool::Default, vertices) != Gfx::Ok)
        *vertices = nullptr;
    if (RenderState::CreateIndexBuffer(4 * sizeof(uint16_t), Gfx::Usage::WriteOnly, Gfx::Format::Index16,
                                       Gfx::Pool::Managed, indices) != Gfx::Ok)
        *indices = nullptr;
    uint8_t* data = nullptr;
    // A refused creation left its pointer null, so one test covers both creations and the lock;
    // ReleaseGeometry then frees whichever buffer was made.
    if (!*vertices || !*indices || (*indices)->Lock(0, 0, &data, 0) != Gfx::Ok)
    {
        ReleaseGeometry(vertices, indices);
        return false;
    }
    uint16_t* out = reinterpret_cast<uint16_t*>(data);
    for (uint16_t i = 0; i < 4; ++i)
        out[i] = i;
    (*indices)->Unlock();
    return true;
}

bool FillScreenQuad(Gfx::VertexBuffer* vertices, const float rect[4], const float texTopLeft[2],
                    const float texBottomRight[2])
{
    uint8_t* data = nullptr;
    // Discard gives up the old contents, so every call has to write all four vertices in full.
    if (!vertices || vertices->Lock(0, 0, &data, Gfx::LockFlag::Discard) != Gfx::Ok)
        return false;
    AScreenVertex* v = reinterpret_cast<AScreenVertex*>(data);
    // rect holds two corners, not a position and a size: {10, 20, 110, 70} spans 100 by 50 pixels.
    const float left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    const float u0 = texTopLeft[0], v0 = texTopLeft[1], u1 = texBottomRight[0], v1 = texBottomRight[1];
    v[0] = {left, top, 0.5f, 1.0f, 0xFFFFFFFF, u0, v0};
    v[1] = {left, bottom, 0.5f, 1.0f, 0xFFFFFFFF, u0, v1};
    v[2] = {right, top, 0.5f, 1.0f, 0xFFFFFFFF, u1, v0};
    v[3] = {right, bottom, 0.5f, 1.0f, 0xFFFFFFFF, u1, v1};
    vertices->Unlock();
    return true;
}

void DrawScreenQuad(Gfx::VertexBuffer* vertices, Gfx::IndexBuffer* indices)
{
    RenderState::SetGeometry(SCREEN_VERTEX_FVF, vertices, sizeof(AScreenVertex), indices);
    // The strip 0, 1, 2, 3 forms triangles from 0, 1, 2 and 1, 2, 3: four vertices, two
    // primitives.
    RenderState::DrawIndexedPrimitive(Gfx::Prim::TriangleStrip, 0, 4, 0, 2);
}
