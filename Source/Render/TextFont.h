// A font on the device: the glyphs of one face in an atlas texture, drawn
// as pre-transformed quads through the render-state cache.
#pragma once

#include <cstdint>

#include "Platform/Font/Font.h"

namespace Gfx
{
class Texture;
class VertexBuffer;
class IndexBuffer;
} // namespace Gfx

class ATextFont
{
public:
    enum { BATCH_QUADS = 256 };

    ATextFont() = default;
    ~ATextFont();
    ATextFont(const ATextFont&) = delete;
    ATextFont& operator=(const ATextFont&) = delete;

    // Builds the atlas of the font's glyphs and the device resources; false
    // (nothing kept) when the device refuses them.
    bool Create(const Platform::Font& font);
    void Release();
    bool IsCreated() const { return m_pTexture != nullptr; }

    // Draws UTF-8 text (bytes that are no UTF-8 count as Latin-1) with its
    // cell's top-left corner at (x, y) in back-buffer pixels, no clipping.
    // Answers the width drawn.
    int DrawText(int x, int y, const char* text, uint32_t colour);
    int MeasureText(const char* text) const;

    const Platform::FontAtlas& GetAtlas() const { return m_Atlas; }
    int GetLineHeight() const { return m_Atlas.lineHeight; }

private:
    const Platform::FontAtlasEntry* Glyph(uint32_t codePoint) const;
    void Flush(int quads);

    Platform::FontAtlas m_Atlas;
    Gfx::Texture* m_pTexture = nullptr;
    Gfx::VertexBuffer* m_pVertices = nullptr;
    Gfx::IndexBuffer* m_pIndices = nullptr;
    const Platform::FontAtlasEntry* m_pFallback = nullptr;
};

// Next code point of UTF-8 text; a byte that starts no valid sequence is
// taken as Latin-1. Advances text.
uint32_t NextTextCodePoint(const char*& text);
