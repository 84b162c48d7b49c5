// What the small shaders share: textures used by name and the release of
// their geometry buffers.
#pragma once

class ATexture;

namespace Gfx
{
class VertexBuffer;
class IndexBuffer;
} // namespace Gfx

// The texture manager's texture of that name, loaded when it is not yet,
// held until DropNamedTexture; null without a texture manager.
ATexture* UseNamedTexture(const char* name);
void DropNamedTexture(ATexture* texture);

// Releases both buffers (either may be null) and clears the pointers.
void ReleaseGeometry(Gfx::VertexBuffer** vertices, Gfx::IndexBuffer** indices);

// A screen quad: four dynamic pre-transformed vertices (default pool) and
// their strip indices 0..3 (managed). False, with nothing held, when the
// device refuses.
bool CreateScreenQuad(Gfx::VertexBuffer** vertices, Gfx::IndexBuffer** indices);
// Writes the quad in strip order (left-top, left-bottom, right-top,
// right-bottom) in back-buffer pixels at z 0.5, opaque white, with the
// texture coordinates of its top-left and bottom-right corners. False when
// the buffer cannot be locked.
bool FillScreenQuad(Gfx::VertexBuffer* vertices, const float rect[4], const float texTopLeft[2],
                    const float texBottomRight[2]);
// Draws the filled quad as a two-triangle strip.
void DrawScreenQuad(Gfx::VertexBuffer* vertices, Gfx::IndexBuffer* indices);
