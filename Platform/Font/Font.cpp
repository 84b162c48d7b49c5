/*
 * Opens outline fonts through FreeType, renders single glyphs to 8-bit coverage and packs a set of
 * them into one image. Each Font owns its own library instance and face, and RenderGlyph copies
 * pixels out of the face's single glyph slot, which the next load overwrites. BuildFontAtlas
 * renders its code points in sorted order, tries growing widths until the rows fit, then copies
 * the pixels; FontAtlas::Find relies on that order for its binary search. Failures to open leave
 * their reason in one string shared by all fonts.
 */
#include "Platform/Font/Font.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Platform/System/FileSystem.h"

namespace Platform
{

namespace
{
// Liberation Sans has the metrics of the classic sans-serif screen face;
// the others are fallbacks of other distributions.
const char* const kDefaultFontFiles[] = {
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/liberation-sans/LiberationSans-Regular.ttf",
    "/usr/share/fonts/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/TTF/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
};

std::string g_FontError;

int CeilPixels(long value26_6)
{
    // FreeType's 26.6 values count 64ths of a pixel. Adding 63 rounds up: 833 (just over 13
    // pixels) gives 896 >> 6 = 14.
    return int((value26_6 + 63) >> 6);
}
} // namespace

int PointsToPixels(int points, int dpi)
{
    // Rounded like a 64-bit multiply-divide: halves away from zero.
    const long long product = (long long)points * dpi;
    // Half of 72. Division cuts toward zero, so a negative product has it subtracted: -20 points
    // at 96 dpi give -1956 / 72 = -27.
    const long long half = 36;
    return int(product >= 0 ? (product + half) / 72 : (product - half) / 72);
}

const char* GetFontError()
{
    return g_FontError.c_str();
}

Font* Font::Open(const char* path, int emPixels)
{
    if (!path || emPixels <= 0)
    {
        g_FontError = "no font file or bad size";
        return nullptr;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        g_FontError = "the font library could not start";
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, path, 0, &face) != 0)
    {
        g_FontError = std::string("cannot open font '") + path + "'";
        FT_Done_FreeType(library);
        return nullptr;
    }
    // A width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(emPixels)) != 0)
    {
        g_FontError = std::string("font '") + path + "' has no scalable outlines";
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return nullptr;
    }
    // The caller owns the font. The failure paths above each release what had been opened by then.
    Font* font = new Font();
    font->m_pLibrary = library;
    font->m_pFace = face;
    font->m_EmPixels = emPixels;
    font->m_Ascent = CeilPixels(face->size->metrics.ascender);
    // The descender is negative below the baseline, so it is negated before rounding up. Rounding
    // both parts up keeps partly covered rows inside the cell.
    font->m_Descent = CeilPixels(-face->size->metrics.descender);
    return font;
}

const char* Font::FindDefaultFontFile()
{
    for (const char* path : kDefaultFontFiles)
    {
        if (PathExists(path))
            return path;
    }
    return nullptr;
}

Font* Font::OpenDefault(int emPixels)
{
    for (const char* path : kDefaultFontFiles)
    {
        if (!PathExists(path))
            continue;
        // A file that exists but does not open is passed over for the next in the list.
        if (Font* font = Open(path, emPixels))
            return font;
    }
    if (g_FontError.empty())
        g_FontError = "no sans-serif font file found";
    return nullptr;
}

Font::~Font()
{
    // The face goes first: FT_Done_FreeType frees the library's faces too, and the pointer would
    // be dead afterwards.
    if (m_pFace)
        FT_Done_Face(static_cast<FT_Face>(m_pFace));
    if (m_pLibrary)
        FT_Done_FreeType(static_cast<FT_Library>(m_pLibrary));
}

bool Font::HasGlyph(uint32_t codePoint) const
{
    return FT_Get_Char_Index(static_cast<FT_Face>(m_pFace), codePoint) != 0;
}

bool Font::RenderGlyph(uint32_t codePoint, FontGlyph* out) const
{
    FT_Face face = static_cast<FT_Face>(m_pFace);
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    // Index 0 is the face's missing-glyph entry. It counts as a failure for all code points but
    // the space.
    if (index == 0 && codePoint != ' ')
        return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0)
        return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // A glyph without pixels (a space, or a bitmap 0 wide or high) has no
    // bitmap memory: it is 0 x 0 and only moves the pen.
    const bool empty = bitmap.width == 0 || bitmap.rows == 0 || !bitmap.buffer;
    out->width = empty ? 0 : int(bitmap.width);
    out->height = empty ? 0 : int(bitmap.rows);
    out->bearingX = face->glyph->bitmap_left;
    out->bearingY = face->glyph->bitmap_top;
    // Adding 32 rounds to the nearest pixel: an advance of 600 (9.375 pixels) gives 632 >> 6 = 9.
    out->advance = int((face->glyph->advance.x + 32) >> 6);
    out->coverage.assign(size_t(out->width) * size_t(out->height), 0);
    for (int y = 0; y < out->height; ++y)
    {
        // The pitch is the byte distance between rows and may exceed the width, so rows are copied
        // singly. A negative pitch has the bottom row first: in a 10-row bitmap the top row starts
        // 9 strides in.
        const unsigned char* row = bitmap.buffer + (bitmap.pitch >= 0 ? y * bitmap.pitch
                                                                      : (out->height - 1 - y) * -bitmap.pitch);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
            std::memcpy(&out->coverage[size_t(y) * out->width], row, size_t(out->width));
        else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        {
            // One bit per pixel, leftmost in the highest bit: x = 10 tests byte 1 with 0x80 >> 2 =
            // 0x20.
            for (int x = 0; x < out->width; ++x)
                out->coverage[size_t(y) * out->width + x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
    }
    return true;
}

const FontAtlasEntry* FontAtlas::Find(uint32_t codePoint) const
{
    auto it = std::lower_bound(entries.begin(), entries.end(), codePoint,
                               [](const FontAtlasEntry& e, uint32_t c) { return e.codePoint < c; });
    if (it == entries.end() || it->codePoint != codePoint)
        return nullptr;
    return &*it;
}

bool BuildFontAtlas(const Font& font, const uint32_t* codePoints, int count, FontAtlas* out)
{
    std::vector<uint32_t> codes(codePoints, codePoints + std::max(count, 0));
    std::sort(codes.begin(), codes.end());
    // Sorting has put duplicates side by side, so each code point gets one entry.
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());

    std::vector<FontGlyph> glyphs;
    std::vector<FontAtlasEntry> entries;
    glyphs.reserve(codes.size());
    for (uint32_t code : codes)
    {
        FontGlyph glyph;
        // A skipped code point adds to neither vector; the copy loop below needs entries and
        // glyphs to match index by index.
        if (!font.RenderGlyph(code, &glyph))
            continue;
        FontAtlasEntry entry;
        entry.codePoint = code;
        entry.width = glyph.width;
        entry.height = glyph.height;
        entry.bearingX = glyph.bearingX;
        entry.bearingY = glyph.bearingY;
        entry.advance = glyph.advance;
        entries.push_back(entry);
        glyphs.push_back(std::move(glyph));
    }

    // Rows of glyphs, one pixel apart, in the narrowest power-of-two width
    // whose height does not exceed twice the width.
    for (int width = 64; width <= 2048; width *= 2)
    {
        // Each width starts afresh and overwrites the positions of the attempt before.
        int x = 1, y = 1, rowHeight = 0;
        bool fits = true;
        for (FontAtlasEntry& e : entries)
        {
            // A glyph needs a free pixel on both sides: at width 64 the widest that fits is 62.
            if (e.width + 2 > width)
            {
                fits = false;
                break;
            }
            // Three glyphs 20 wide fill a 64-pixel row at x = 1, 22 and 43; a fourth starts the
            // next row.
            if (x + e.width + 1 > width)
            {
                x = 1;
                y += rowHeight + 1;
                rowHeight = 0;
            }
            e.x = x;
            e.y = y;
            x += e.width + 1;
            rowHeight = std::max(rowHeight, e.height);
        }
        const int used = y + rowHeight + 1;
        if (!fits || used > 2 * width)
            continue;
        // Twice the width is itself a power of two, so rounding up stays within that limit. With
        // no glyphs at all, used is 2 and the atlas is 64 x 2.
        int height = 1;
        while (height < used)
            height *= 2;
        out->width = width;
        out->height = height;
        out->ascent = font.GetAscent();
        out->lineHeight = font.GetLineHeight();
        out->coverage.assign(size_t(width) * size_t(height), 0);
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const FontAtlasEntry& e = entries[i];
            // The width test keeps empty glyphs from indexing their empty coverage.
            for (int row = 0; e.width > 0 && row < e.height; ++row)
                std::memcpy(&out->coverage[size_t(e.y + row) * width + e.x],
                            &glyphs[i].coverage[size_t(row) * e.width], size_t(e.width));
        }
        out->entries = std::move(entries);
        return true;
    }
    return false;
}

} // namespace Platform
