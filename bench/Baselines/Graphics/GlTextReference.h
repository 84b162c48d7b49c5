// Text straight through OpenGL: the atlas of a font drawn as immediate-mode
// quads into the current context's window. Benchmarks compare the game's
// device path with it; the game itself does not use it.
#pragma once

#include <cstdint>

#include "Platform/Font/Font.h"

namespace Platform
{

class GlTextReference
{
public:
    GlTextReference() = default;
    ~GlTextReference();
    GlTextReference(const GlTextReference&) = delete;
    GlTextReference& operator=(const GlTextReference&) = delete;

    // Uploads the atlas into a texture of the current context.
    bool Create(const FontAtlas& atlas);
    void Release();

    // Window framebuffer, pixel projection of width x height, cleared.
    void BeginFrame(int width, int height, uint32_t clearColour);
    // ASCII text with its cell's top-left corner at (x, y).
    void DrawText(int x, int y, const char* text, uint32_t colour);

private:
    FontAtlas m_Atlas;
    uint32_t m_Texture = 0;
};

} // namespace Platform
