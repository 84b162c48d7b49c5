// Outline fonts rasterised to 8-bit coverage, and a glyph atlas built from
// them. The screen is taken to have 96 pixels per inch.
#pragma once

#include <cstdint>
#include <vector>

namespace Platform
{

constexpr int kScreenDpi = 96;

// Em height in pixels of a size in points: points x dpi / 72, rounded to
// the nearest integer (20 pt at 96 dpi: 27 px).
int PointsToPixels(int points, int dpi = kScreenDpi);

struct FontGlyph
{
    int width = 0;     // bitmap size in pixels
    int height = 0;
    int bearingX = 0;  // pen position to the bitmap's left edge
    int bearingY = 0;  // baseline to the bitmap's top edge (up is positive)
    int advance = 0;   // pen movement in whole pixels
    std::vector<uint8_t> coverage; // width x height, rows top first
};

class Font
{
public:
    // Opens a font file at the em height; null on failure (GetFontError).
    static Font* Open(const char* path, int emPixels);
    // The sans-serif text face of the system (Liberation Sans, or the first
    // of a list of fallbacks that exists); null when none opens.
    static Font* OpenDefault(int emPixels);
    // The first existing file of the default face's list, or null.
    static const char* FindDefaultFontFile();

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    int GetEmPixels() const { return m_EmPixels; }
    // Whole pixels above and below the baseline; their sum is the cell height.
    int GetAscent() const { return m_Ascent; }
    int GetDescent() const { return m_Descent; }
    int GetLineHeight() const { return m_Ascent + m_Descent; }
    bool HasGlyph(uint32_t codePoint) const;
    // False when the face has no outline for the code point.
    bool RenderGlyph(uint32_t codePoint, FontGlyph* out) const;

private:
    Font() = default;

    void* m_pLibrary = nullptr;
    void* m_pFace = nullptr;
    int m_EmPixels = 0;
    int m_Ascent = 0;
    int m_Descent = 0;
};

// Why the last Open failed.
const char* GetFontError();

// A set of glyphs packed into one 8-bit coverage image.
struct FontAtlasEntry
{
    uint32_t codePoint = 0;
    int x = 0, y = 0;  // place in the atlas
    int width = 0, height = 0;
    int bearingX = 0, bearingY = 0;
    int advance = 0;
};

struct FontAtlas
{
    int width = 0;   // a power of two
    int height = 0;  // a power of two
    int ascent = 0;
    int lineHeight = 0;
    std::vector<uint8_t> coverage; // width x height
    std::vector<FontAtlasEntry> entries; // in code-point order

    // The entry of a code point, or null.
    const FontAtlasEntry* Find(uint32_t codePoint) const;
};

// Packs the glyphs of the code points (those the face has) in rows with a
// pixel of space around each. False when nothing fits in 2048 x 2048.
bool BuildFontAtlas(const Font& font, const uint32_t* codePoints, int count, FontAtlas* out);

} // namespace Platform
