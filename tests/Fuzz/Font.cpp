// Font files: any file opens or is refused, and a font that opens renders
// its glyphs and packs them into an atlas.
#include <cstdint>

#include "FuzzSupport.h"
#include "Platform/Font/Font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!Fuzz::WriteFile("fuzz.font", data, size))
        return 0;
    Platform::Font* font = Platform::Font::Open("fuzz.font", 12);
    if (!font)
        return 0;
    const std::uint32_t codes[] = {' ', 'A', 'B', 'C', 'g', '0', 0xE9, 0x20AC, 0x4E00, 0xFFFD};
    for (std::uint32_t code : codes)
    {
        Platform::FontGlyph glyph;
        if (font->RenderGlyph(code, &glyph) &&
            glyph.coverage.size() != std::size_t(glyph.width) * std::size_t(glyph.height))
            Fuzz::Fail("glyph coverage does not match its size");
    }
    Platform::FontAtlas atlas;
    Platform::BuildFontAtlas(*font, codes, int(sizeof codes / sizeof codes[0]), &atlas);
    delete font;
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    Fuzz::EnterWorkFolder();
    return 0;
}
