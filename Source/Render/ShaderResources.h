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
