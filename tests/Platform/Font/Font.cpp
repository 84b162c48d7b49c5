/*
 * Checks that glyphs without pixels pass through rendering and atlas packing like any others. A
 * small bitmap font is opened, its glyphs are rendered one by one, and then the same font is
 * packed into an atlas that is searched by character code. Empty glyphs must keep their advance,
 * since text still moves on past them.
 */
#include "Platform/Font/Font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

const char* const kEmptyGlyphs = QUILL_SOURCE_DIR "/tests/Platform/Font/empty_glyphs.bdf";

// A bitmap font whose "B" is 0 pixels wide and 4 high and whose "C" is 3
// wide and 0 high: such glyphs have no bitmap memory at all.
TEST(Font, EmptyGlyphsRenderAndPack)
{
    Platform::Font* font = Platform::Font::Open(kEmptyGlyphs, 10);
    ASSERT_NE(font, nullptr) << Platform::GetFontError();
    const struct
    {
        std::uint32_t code;
        int width;
        int height;
    } cases[] = {{'A', 4, 3}, {'B', 0, 0}, {'C', 0, 0}};
    for (const auto& c : cases)
    {
        Platform::FontGlyph glyph;
        ASSERT_TRUE(font->RenderGlyph(c.code, &glyph)) << char(c.code);
        EXPECT_EQ(glyph.width, c.width) << char(c.code);
        EXPECT_EQ(glyph.height, c.height) << char(c.code);
        EXPECT_EQ(glyph.coverage.size(), std::size_t(c.width * c.height)) << char(c.code);
        EXPECT_EQ(glyph.advance, 6) << char(c.code);
    }
    Platform::FontGlyph a;
    ASSERT_TRUE(font->RenderGlyph('A', &a));
    // Three rows of four pixels, top row first: 255 is set, 0 is clear.
    EXPECT_EQ(a.coverage, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 255, 0, 255, 255, 255, 255}));

    // Empty glyphs stand before and after the visible one, so they must not disturb its placement.
    const std::uint32_t codes[] = {'B', 'A', 'C'};
    Platform::FontAtlas atlas;
    ASSERT_TRUE(Platform::BuildFontAtlas(*font, codes, 3, &atlas));
    ASSERT_EQ(atlas.entries.size(), 3u);
    const Platform::FontAtlasEntry* b = atlas.Find('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 0);
    EXPECT_EQ(b->advance, 6);
    const Platform::FontAtlasEntry* entryA = atlas.Find('A');
    ASSERT_NE(entryA, nullptr);
    EXPECT_EQ(atlas.coverage[std::size_t(entryA->y) * atlas.width + entryA->x], 255);
    delete font;
}

} // namespace
