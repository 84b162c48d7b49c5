/*
 * Paints the surface textures from formulas. Each table entry pairs a file name and size with a
 * function from (u, v) to a colour; the writer calls it once per pixel, at the pixel's centre, and
 * stores the bytes as a TGA. The functions are built from a few shared helpers: wrapping noise for
 * grain, and fmod or integer cells for repeating patterns. Some are fixed, while others come from
 * a factory that captures colours or counts, so variants share one formula. Since there is a
 * single sample per pixel, details thinner than a pixel can vanish when a size changes.
 */
#include "Surfaces.h"

#include <stb/stb_image_write.h>
#include <stb/stb_perlin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{

struct Rgb
{
    float r, g, b;
};

Rgb Lerp(const Rgb& a, const Rgb& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(const Rgb& c, float s)
{
    return {c.r * s, c.g * s, c.b * s};
}

// Noise in -1..1 that wraps at u, v = 0 and 1 (cells across the picture).
float Noise(float u, float v, int cells, int seed)
{
    // The wrap arguments equal the cell count, which makes opposite edges match when the full 0..1
    // range is passed. stb_perlin needs them to be powers of two, so cells must be one too; the 0
    // leaves z unwrapped.
    return stb_perlin_noise3_seed(u * float(cells), v * float(cells), float(seed) * 0.37f, cells, cells, 0, seed);
}

float Grain(float u, float v, int seed)
{
    // The weights add up to 1, so the sum keeps the range of a single noise and callers can read
    // their factor as the largest change in brightness.
    return 0.5f * Noise(u, v, 16, seed) + 0.3f * Noise(u, v, 32, seed + 1) + 0.2f * Noise(u, v, 8, seed + 2);
}

bool Inside(float value, float low, float high)
{
    return value >= low && value < high;
}

using Shade = std::function<Rgb(float u, float v)>;

struct Picture
{
    const char* name;
    int width, height;
    Shade shade;
};

// The floor surfaces keep a tint, lit or in shadow, so none of their pixels
// reads as the frame's neutral clear grey.

// Asphalt with a dashed centre line along v.
Rgb Asphalt(float u, float v)
{
    Rgb c = Scale({0.30f, 0.30f, 0.35f}, 1.0f + 0.25f * Grain(u, v, 1));
    // Two dashes over the picture, each 0.3 long with a gap of 0.2. The blend of 0.9 lets a tenth
    // of the asphalt's grain show through the paint.
    if (std::fabs(u - 0.5f) < 0.025f && std::fmod(v, 0.5f) < 0.3f)
        c = Lerp(c, {0.96f, 0.94f, 0.82f}, 0.9f);
    if (u < 0.02f || u > 0.98f)
        c = Lerp(c, {0.96f, 0.94f, 0.82f}, 0.8f);
    return c;
}

Rgb Kerb(float u, float v)
{
    const Rgb red{0.80f, 0.12f, 0.10f}, white{0.95f, 0.93f, 0.82f};
    // Red and white alternate every quarter, beginning red and ending white, so the bands carry on
    // when the texture repeats along v.
    return Scale(std::fmod(v, 0.5f) < 0.25f ? red : white, 1.0f + 0.08f * Grain(u, v, 2));
}

// Concrete slabs with dark joints every quarter.
Rgb ArenaFloor(float u, float v)
{
    Rgb c = Scale({0.60f, 0.56f, 0.47f}, 1.0f + 0.15f * Grain(u, v, 3));
    const float fu = std::fmod(u * 4.0f, 1.0f), fv = std::fmod(v * 4.0f, 1.0f);
    if (fu < 0.03f || fv < 0.03f)
        c = Scale(c, 0.6f);
    return c;
}

Rgb StartLine(float u, float v)
{
    const bool dark = (int(u * 8.0f) + int(v * 8.0f)) % 2 == 0;
    return dark ? Rgb{0.05f, 0.05f, 0.10f} : Rgb{0.96f, 0.95f, 0.84f};
}

Rgb CheckpointLine(float u, float v)
{
    // Lines of equal u + v are diagonals. The period of 0.25 fits a whole number of times into 1,
    // so the stripes meet across both edges.
    const bool dark = std::fmod(u + v, 0.25f) < 0.125f;
    return dark ? Rgb{0.12f, 0.09f, 0.04f} : Rgb{0.95f, 0.80f, 0.10f};
}

Shade Prop(Rgb colour, int seed)
{
    // Captured by value, because the returned function outlives this call. The grain moves the
    // factor between about 0.84 and 1, so the given colour is the brightest tone.
    return [colour, seed](float u, float v) { return Scale(colour, 0.92f + 0.08f * Grain(u, v, seed)); };
}

// Paint is near white: the player's colour tints it. Variants add stripes,
// a second tone and a band of squares.
Rgb PaintBase(float u, float v)
{
    Rgb c = Scale({0.92f, 0.92f, 0.92f}, 1.0f + 0.03f * Grain(u, v, 5));
    // A seam every quarter. At 128 pixels a quarter is 32 rows, and only the first row's centre,
    // at 0.5 / 32 = 0.016, is below 0.02. At 64 pixels it would be 0.031 and the seams would
    // disappear.
    if (std::fmod(v * 4.0f, 1.0f) < 0.02f)
        c = Scale(c, 0.7f);
    return c;
}

Rgb PaintStripes(float u, float v)
{
    Rgb c = PaintBase(u, v);
    if (Inside(u, 0.38f, 0.46f) || Inside(u, 0.54f, 0.62f))
        c = {0.15f, 0.15f, 0.15f};
    return c;
}

Rgb PaintTwoTone(float u, float v)
{
    return v < 0.5f ? PaintBase(u, v) : Scale(PaintBase(u, v), 0.45f);
}

Rgb PaintSquares(float u, float v)
{
    Rgb c = PaintBase(u, v);
    // Squares are a sixteenth wide. The band's limits fall inside squares, so its first and last
    // rows of squares are cut.
    if (Inside(v, 0.4f, 0.6f) && (int(u * 16.0f) + int(v * 16.0f)) % 2 == 0)
        c = {0.10f, 0.10f, 0.10f};
    return c;
}

Rgb Frame(float u, float v)
{
    Rgb c = Scale({0.22f, 0.23f, 0.25f}, 1.0f + 0.12f * Noise(u, v * 0.25f, 32, 6));
    const float fu = std::fmod(u * 8.0f, 1.0f) - 0.5f, fv = std::fmod(v * 8.0f, 1.0f) - 0.5f;
    // A round spot in the middle of each of 8 x 8 cells. At 64 pixels a cell is 8 wide, and just
    // the 2 x 2 pixels around its centre fall within the radius.
    if (fu * fu + fv * fv < 0.02f)
        c = {0.55f, 0.56f, 0.58f};
    return c;
}

// Tread blocks across u (around the wheel), the side wall at both ends of v.
// Dark colours here keep a tint, so no lit pixel of theirs reads as the
// frame's neutral clear grey.
Shade Tyre(int blocks, Rgb wall)
{
    return [blocks, wall](float u, float v) {
        Rgb c = Scale({0.09f, 0.08f, 0.12f}, 1.0f + 0.2f * Grain(u, v, 7));
        // Darkens 35% of each block's length as the groove. The half with v from 0.5 up is shifted
        // by half a block, which staggers the tread. blocks is an integer, so the pattern closes
        // where u wraps around the wheel.
        if (std::fmod(u * float(blocks) + (v < 0.5f ? 0.0f : 0.5f), 1.0f) < 0.35f)
            c = Scale(c, 0.5f);
        // Comes last so that the wall covers the tread. On a 32 pixel high picture it takes 4 rows
        // at either end.
        if (v < 0.12f || v > 0.88f)
            c = wall;
        return c;
    };
}

Rgb PowerUp(float u, float v)
{
    // Four full sine waves along v, mapped to 0..1; a whole number of waves keeps the glow
    // continuous across the edge.
    const float ring = std::sin(v * 6.2831853f * 4.0f) * 0.5f + 0.5f;
    return Lerp({0.15f, 0.85f, 0.30f}, {0.85f, 1.0f, 0.75f}, ring * (0.8f + 0.2f * Noise(u, v, 8, 8)));
}

Shade Missile(Rgb body, Rgb band)
{
    return [body, band](float u, float v) {
        Rgb c = Scale(body, 1.0f + 0.06f * Grain(u, v, 9));
        if (Inside(v, 0.0f, 0.15f) || Inside(v, 0.55f, 0.65f))
            c = band;
        return c;
    };
}

// A pickup: its colour with a light border and a centre mark.
Shade Pickup(Rgb colour, Rgb mark)
{
    return [colour, mark](float u, float v) {
        if (u < 0.08f || u > 0.92f || v < 0.08f || v > 0.92f)
            return Rgb{0.95f, 0.95f, 0.90f};
        const float du = u - 0.5f, dv = v - 0.5f;
        const float d = std::sqrt(du * du + dv * dv);
        return Inside(d, 0.15f, 0.25f) ? mark : colour;
    };
}

// Planks along u with grain and dark gaps.
Rgb CrateWood(float u, float v)
{
    const float plank = std::fmod(v * 4.0f, 1.0f);
    const int index = int(v * 4.0f);
    // Shrinking u and stretching v draws the noise out into long fibres along the plank. The index
    // in the seed gives each of the four planks its own grain.
    const float grain = Noise(u * 0.25f, v * 2.0f, 16, 10 + index) * 0.5f + 0.5f;
    Rgb c = Lerp({0.55f, 0.38f, 0.20f}, {0.72f, 0.52f, 0.30f}, grain);
    if (plank < 0.05f || u < 0.04f || u > 0.96f)
        c = Scale(c, 0.45f);
    return c;
}

// Tread plate: raised diagonal bars on steel.
Rgb TreadPlate(float u, float v)
{
    Rgb c = Scale({0.55f, 0.57f, 0.60f}, 1.0f + 0.06f * Grain(u, v, 11));
    const int cu = int(u * 8.0f), cv = int(v * 8.0f);
    const float fu = std::fmod(u * 8.0f, 1.0f) - 0.5f, fv = std::fmod(v * 8.0f, 1.0f) - 0.5f;
    // Neighbouring cells swap the two diagonals, so the bars alternate in direction like a
    // checkerboard. along is limited to 0.5 either way, which makes a bar span half its cell in u
    // and in v.
    const float along = (cu + cv) % 2 ? fu + fv : fu - fv;
    const float across = (cu + cv) % 2 ? fu - fv : fu + fv;
    if (std::fabs(along) < 0.5f && std::fabs(across) < 0.1f)
        c = Scale(c, 1.3f);
    return c;
}

uint8_t Byte(float value)
{
    // Clamps while still an int, since shading may exceed 1: the kerb's white, 0.95 * 1.08, gives
    // about 262, which would wrap to a dark value in a byte.
    return uint8_t(std::clamp(int(std::lround(value * 255.0f)), 0, 255));
}

bool Write(const std::string& folder, const Picture& picture)
{
    std::vector<uint8_t> pixels(size_t(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const Rgb c = picture.shade((float(x) + 0.5f) / float(picture.width),
                                        (float(y) + 0.5f) / float(picture.height));
            uint8_t* out = &pixels[(size_t(y) * picture.width + x) * 3];
            out[0] = Byte(c.r);
            out[1] = Byte(c.g);
            out[2] = Byte(c.b);
        }
    const std::string path = folder + "/" + picture.name;
    return stbi_write_tga(path.c_str(), picture.width, picture.height, 3, pixels.data()) != 0;
}

} // namespace

int WriteSurfacePictures(const std::string& folder)
{
    const Rgb whiteWall{0.85f, 0.85f, 0.82f}, redWall{0.70f, 0.12f, 0.10f}, blueWall{0.15f, 0.30f, 0.75f};
    const Picture pictures[] = {
        {"asphalt.tga", 128, 128, Asphalt},
        {"kerb.tga", 64, 64, Kerb},
        {"arenafloor.tga", 128, 128, ArenaFloor},
        {"startline.tga", 64, 64, StartLine},
        {"checkline.tga", 64, 64, CheckpointLine},
        {"prop_red.tga", 32, 32, Prop({0.85f, 0.20f, 0.15f}, 12)},
        {"prop_blue.tga", 32, 32, Prop({0.20f, 0.35f, 0.85f}, 13)},
        {"prop_yellow.tga", 32, 32, Prop({0.95f, 0.80f, 0.15f}, 14)},
        {"prop_green.tga", 32, 32, Prop({0.25f, 0.70f, 0.25f}, 15)},
        {"prop_white.tga", 32, 32, Prop({0.90f, 0.90f, 0.88f}, 16)},
        {"jeep_paint.tga", 128, 128, PaintBase},
        {"jeep_paint1.tga", 128, 128, PaintStripes},
        {"jeep_paint2.tga", 128, 128, PaintTwoTone},
        {"jeep_paint3.tga", 128, 128, PaintSquares},
        {"jeep_frame.tga", 64, 64, Frame},
        {"jeep_tyre.tga", 64, 32, Tyre(12, {0.09f, 0.08f, 0.12f})},
        {"jeep_tyre1.tga", 64, 32, Tyre(16, whiteWall)},
        {"jeep_tyre2.tga", 64, 32, Tyre(8, redWall)},
        {"jeep_tyre3.tga", 64, 32, Tyre(20, blueWall)},
        {"powerup.tga", 64, 64, PowerUp},
        {"hmissile.tga", 64, 32, Missile({0.85f, 0.85f, 0.82f}, {0.85f, 0.10f, 0.10f})},
        {"dmissile.tga", 64, 32, Missile({0.35f, 0.38f, 0.32f}, {0.95f, 0.80f, 0.10f})},
        {"item.tga", 32, 32, Pickup({0.20f, 0.40f, 0.90f}, {0.95f, 0.95f, 0.95f})},
        {"cash.tga", 32, 32, Pickup({0.20f, 0.65f, 0.25f}, {0.95f, 0.85f, 0.20f})},
        {"cratewood.tga", 64, 64, CrateWood},
        {"treadplate.tga", 64, 64, TreadPlate},
    };
    // A failed picture is counted and the rest are still written; 0 means that every file was
    // saved.
    int failures = 0;
    for (const Picture& picture : pictures)
        failures += Write(folder, picture) ? 0 : 1;
    return failures;
}
