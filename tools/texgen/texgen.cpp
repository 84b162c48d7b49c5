// texgen: writes the generated pictures of the game folder's "art" area.
//
//     texgen OUTPUT_FOLDER
//     texgen --gui GUI_IMAGESET_FOLDER   (GuiImages.cpp)
//     texgen --levels LEVEL_FOLDER       (dummymap.jpg, the fallback level picture)
//
// Sky pictures (1024 x 512 JPEG): the zenith colour on the top row, the
// horizon colour on the bottom row, noise clouds between, tileable from left
// to right. Cursors (32 x 32 TGA with alpha, hot spot at the centre).
// Particle pictures (TGA with alpha): beam strips (u across the beam, v
// along it), a four-pointed star card, the spark and halo sheet and the
// smoke puff.
// The glow strip and the test checker of the texture effects; the blob
// shadows (black, the shape in alpha).
// The models' surface pictures (Surfaces.cpp).
// The launcher's icons (LauncherIcons.cpp).
// The output depends on nothing but this file.
#include "LauncherIcons.h"
#include "GuiImages.h"
#include "LevelBuilderImages.h"
#include "Surfaces.h"

#include <stb/stb_image_write.h>
#include <stb/stb_perlin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

struct Colour
{
    float r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint8_t Byte(float value)
{
    return uint8_t(std::clamp(int(std::lround(value * 255.0f)), 0, 255));
}

// --- skies ------------------------------------------------------------------

struct Sky
{
    const char* name;
    Colour zenith;
    Colour horizon;
    Colour cloud;
    float cover;    // 0..1, how much of the sky the clouds take
    float softness; // edge width of the clouds
    int seed;
};

const Sky kSkies[] = {
    {"sky1.jpg", {0.16f, 0.34f, 0.72f}, {0.70f, 0.82f, 0.94f}, {1.00f, 1.00f, 1.00f}, 0.45f, 0.25f, 1},
    {"sky_11.jpg", {0.05f, 0.08f, 0.25f}, {0.95f, 0.55f, 0.30f}, {0.85f, 0.45f, 0.40f}, 0.40f, 0.20f, 2},
    {"sky_12.jpg", {0.40f, 0.45f, 0.50f}, {0.75f, 0.76f, 0.78f}, {0.55f, 0.56f, 0.60f}, 0.80f, 0.40f, 3},
    {"sky_15.jpg", {0.02f, 0.02f, 0.08f}, {0.12f, 0.16f, 0.30f}, {0.20f, 0.22f, 0.35f}, 0.30f, 0.30f, 4},
    {"sky_17.jpg", {0.30f, 0.10f, 0.45f}, {0.95f, 0.70f, 0.55f}, {1.00f, 0.85f, 0.75f}, 0.50f, 0.20f, 5},
    {"sky_18.jpg", {0.10f, 0.45f, 0.85f}, {0.85f, 0.92f, 1.00f}, {1.00f, 1.00f, 1.00f}, 0.25f, 0.15f, 6},
    {"sky_5a.jpg", {0.25f, 0.12f, 0.05f}, {0.90f, 0.60f, 0.25f}, {0.70f, 0.40f, 0.20f}, 0.55f, 0.35f, 7},
    {"sky_5b.jpg", {0.05f, 0.25f, 0.20f}, {0.60f, 0.85f, 0.70f}, {0.80f, 0.95f, 0.85f}, 0.45f, 0.25f, 8},
    {"sky_7.jpg", {0.55f, 0.05f, 0.05f}, {0.95f, 0.45f, 0.15f}, {0.35f, 0.10f, 0.08f}, 0.60f, 0.30f, 9},
    {"sky_8.jpg", {0.08f, 0.20f, 0.45f}, {0.55f, 0.65f, 0.80f}, {0.90f, 0.92f, 0.95f}, 0.65f, 0.30f, 10},
    {"sky_9.jpg", {0.35f, 0.60f, 0.90f}, {0.95f, 0.95f, 0.85f}, {1.00f, 0.98f, 0.90f}, 0.35f, 0.20f, 11},
};

const int kSkyWidth = 1024;
const int kSkyHeight = 512;
const int kSkyQuality = 92;
// Rows at the top kept clear of clouds, so the zenith row is the zenith
// colour.
const int kClearTopRows = 24;

// Octaves of wrapping noise: the period in x is a whole number of cells, so
// the left and right edges meet.
float CloudNoise(float u, float v, int seed)
{
    float sum = 0.0f, amplitude = 0.5f;
    int cells = 8;
    for (int octave = 0; octave < 5; ++octave)
    {
        sum += amplitude * stb_perlin_noise3_seed(u * float(cells), v * float(cells) * 0.5f, float(seed) * 1.7f, cells,
                                                  0, 0, seed);
        amplitude *= 0.5f;
        cells *= 2;
    }
    return sum;
}

bool WriteSky(const std::string& folder, const Sky& sky)
{
    std::vector<uint8_t> pixels(size_t(kSkyWidth) * kSkyHeight * 3);
    for (int y = 0; y < kSkyHeight; ++y)
    {
        const float v = float(y) / float(kSkyHeight - 1);
        const Colour base = Mix(sky.zenith, sky.horizon, std::pow(v, 1.6f));
        // Clouds grow from nothing below the clear rows to full near the
        // horizon band, and thin out again at the very bottom.
        float weight = std::clamp((float(y) - kClearTopRows) / float(kSkyHeight / 3), 0.0f, 1.0f);
        weight *= 1.0f - 0.5f * std::clamp((v - 0.85f) / 0.15f, 0.0f, 1.0f);
        for (int x = 0; x < kSkyWidth; ++x)
        {
            const float u = float(x) / float(kSkyWidth);
            const float n = CloudNoise(u, v, sky.seed) * 0.5f + 0.5f;
            const float edge = 1.0f - sky.cover;
            const float cloud = std::clamp((n - edge) / sky.softness, 0.0f, 1.0f) * weight;
            const Colour c = Mix(base, sky.cloud, cloud);
            uint8_t* out = &pixels[(size_t(y) * kSkyWidth + x) * 3];
            out[0] = Byte(c.r);
            out[1] = Byte(c.g);
            out[2] = Byte(c.b);
        }
    }
    const std::string path = folder + "/" + sky.name;
    return stbi_write_jpg(path.c_str(), kSkyWidth, kSkyHeight, 3, pixels.data(), kSkyQuality) != 0;
}

// --- cursors ----------------------------------------------------------------

const int kCursorSize = 32;
const float kCentre = 15.5f;

// Coverage of a shape given by its signed distance (negative inside).
float Cover(float distance)
{
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A cursor picture: the shape's distance at a pixel centre (negative
// inside), drawn in its colour over a dark outline.
struct Cursor
{
    const char* name;
    Colour colour;
    float (*shape)(float x, float y);
};

float TargetCross(float x, float y)
{
    const float ring = std::fabs(std::hypot(x - kCentre, y - kCentre) - 9.0f) - 1.0f;
    float cross = 1e9f;
    cross = std::min(cross, SegmentDistance(x, y, kCentre, 2.0f, kCentre, 11.0f));
    cross = std::min(cross, SegmentDistance(x, y, kCentre, 20.0f, kCentre, 29.0f));
    cross = std::min(cross, SegmentDistance(x, y, 2.0f, kCentre, 11.0f, kCentre));
    cross = std::min(cross, SegmentDistance(x, y, 20.0f, kCentre, 29.0f, kCentre));
    return std::min(ring, cross - 1.0f);
}

float PickupHand(float x, float y)
{
    // Palm and four fingers, thumb to the left.
    float d = std::max(std::fabs(x - kCentre) - 7.0f, std::fabs(y - 20.0f) - 6.0f);
    for (int f = 0; f < 4; ++f)
    {
        const float fx = 10.0f + float(f) * 3.7f;
        d = std::min(d, SegmentDistance(x, y, fx, 6.0f + float(f % 2), fx, 16.0f) - 1.6f);
    }
    d = std::min(d, SegmentDistance(x, y, 6.0f, 14.0f, 9.5f, 20.0f) - 1.6f);
    return d;
}

float RollArrow(float x, float y)
{
    const float angle = std::atan2(y - kCentre, x - kCentre);
    float d = std::fabs(std::hypot(x - kCentre, y - kCentre) - 10.0f) - 1.5f;
    // Gap in the ring at the upper right, an arrow head at its end.
    if (angle > -1.2f && angle < -0.2f)
        d = 1e9f;
    d = std::min(d, SegmentDistance(x, y, 24.5f, 13.0f, 28.0f, 8.0f) - 1.5f);
    d = std::min(d, SegmentDistance(x, y, 24.5f, 13.0f, 19.5f, 11.0f) - 1.5f);
    return d;
}

float VerticalArrow(float x, float y, bool down)
{
    const float tip = down ? 27.0f : 4.0f, tail = down ? 4.0f : 27.0f, back = down ? -8.0f : 8.0f;
    float d = SegmentDistance(x, y, kCentre, tail, kCentre, tip) - 1.5f;
    d = std::min(d, SegmentDistance(x, y, kCentre, tip, kCentre - 7.0f, tip + back) - 1.5f);
    d = std::min(d, SegmentDistance(x, y, kCentre, tip, kCentre + 7.0f, tip + back) - 1.5f);
    return d;
}

float MountArrow(float x, float y)
{
    return VerticalArrow(x, y, true);
}

float DismountArrow(float x, float y)
{
    return VerticalArrow(x, y, false);
}

const Cursor kCursors[] = {
    {"mtarget.tga", {1.00f, 1.00f, 1.00f}, TargetCross},   {"mtargete.tga", {1.00f, 0.25f, 0.20f}, TargetCross},
    {"mtargetf.tga", {0.30f, 1.00f, 0.35f}, TargetCross},  {"mipickup.tga", {1.00f, 0.90f, 0.40f}, PickupHand},
    {"mvroll.tga", {0.40f, 0.80f, 1.00f}, RollArrow},      {"mvmount.tga", {0.40f, 1.00f, 0.60f}, MountArrow},
    {"mvdismount.tga", {1.00f, 0.60f, 0.30f}, DismountArrow},
};

bool WriteCursor(const std::string& folder, const Cursor& cursor)
{
    std::vector<uint8_t> pixels(size_t(kCursorSize) * kCursorSize * 4);
    for (int y = 0; y < kCursorSize; ++y)
        for (int x = 0; x < kCursorSize; ++x)
        {
            const float d = cursor.shape(float(x) + 0.5f, float(y) + 0.5f);
            const float inner = Cover(d), outline = Cover(d - 1.2f);
            const Colour c = Mix({0.05f, 0.05f, 0.05f}, cursor.colour, outline > 0.0f ? inner / outline : 0.0f);
            uint8_t* out = &pixels[(size_t(y) * kCursorSize + x) * 4];
            out[0] = Byte(c.r);
            out[1] = Byte(c.g);
            out[2] = Byte(c.b);
            out[3] = Byte(outline);
        }
    const std::string path = folder + "/" + cursor.name;
    return stbi_write_tga(path.c_str(), kCursorSize, kCursorSize, 4, pixels.data()) != 0;
}

// --- particles ----------------------------------------------------------------

const int kBeamWidth = 64;
const int kBeamLength = 128;
const int kStarSize = 64;

struct Beam
{
    const char* name;
    Colour edge; // colour of the soft rim; the core goes to white
};

const Beam kBeams[] = {
    {"beam_mgun.tga", {1.00f, 0.85f, 0.20f}},
    {"beam_laser.tga", {1.00f, 0.15f, 0.10f}},
};

bool WriteTga(const std::string& folder, const char* name, int width, int height, const std::vector<uint8_t>& rgba)
{
    const std::string path = folder + "/" + name;
    return stbi_write_tga(path.c_str(), width, height, 4, rgba.data()) != 0;
}

void PutPixel(std::vector<uint8_t>& pixels, int width, int x, int y, const Colour& c, float alpha)
{
    uint8_t* out = &pixels[(size_t(y) * width + x) * 4];
    out[0] = Byte(c.r);
    out[1] = Byte(c.g);
    out[2] = Byte(c.b);
    out[3] = Byte(alpha);
}

// Across the strip: transparent at both edges, a bright white core in the
// middle; the pointed ends of a segment sample the first and last rows.
bool WriteBeam(const std::string& folder, const Beam& beam)
{
    std::vector<uint8_t> pixels(size_t(kBeamWidth) * kBeamLength * 4);
    for (int y = 0; y < kBeamLength; ++y)
        for (int x = 0; x < kBeamWidth; ++x)
        {
            const float across = std::fabs((float(x) + 0.5f) / float(kBeamWidth) * 2.0f - 1.0f);
            const float glow = std::pow(std::max(0.0f, 1.0f - across), 1.5f);
            const float core = std::pow(std::max(0.0f, 1.0f - across * 4.0f), 2.0f);
            const float pulse = 0.9f + 0.1f * std::sin(float(y) / float(kBeamLength) * 6.2831853f * 4.0f);
            PutPixel(pixels, kBeamWidth, x, y, Mix(beam.edge, {1.0f, 1.0f, 1.0f}, core),
                     std::min(1.0f, glow * pulse + core));
        }
    return WriteTga(folder, beam.name, kBeamWidth, kBeamLength, pixels);
}

// Four points along the axes and a round glow at the centre, white, the
// shape in alpha (the particle colour tints it).
bool WriteStar(const std::string& folder)
{
    std::vector<uint8_t> pixels(size_t(kStarSize) * kStarSize * 4);
    const float half = float(kStarSize) / 2.0f;
    for (int y = 0; y < kStarSize; ++y)
        for (int x = 0; x < kStarSize; ++x)
        {
            const float dx = std::fabs((float(x) + 0.5f - half) / half);
            const float dy = std::fabs((float(y) + 0.5f - half) / half);
            // Points: thin where far from the centre along an axis.
            const float points = std::max(std::max(0.0f, 1.0f - dx - 6.0f * dy), std::max(0.0f, 1.0f - dy - 6.0f * dx));
            const float glow = std::max(0.0f, 1.0f - std::hypot(dx, dy) * 2.5f);
            PutPixel(pixels, kStarSize, x, y, {1.0f, 1.0f, 1.0f}, std::min(1.0f, points + glow * glow));
        }
    return WriteTga(folder, "star.tga", kStarSize, kStarSize, pixels);
}

// Fireball atlases: 4 x 4 frames of 64 x 64 on black, drawn additively; the
// ball grows and cools from white-yellow to dark red over the frames.
const int kFireFrame = 64, kFireFrames = 4, kFireVariants = 6, kFireQuality = 90;

bool WriteFireball(const std::string& folder, int variant)
{
    const int size = kFireFrame * kFireFrames;
    std::vector<uint8_t> pixels(size_t(size) * size * 3, 0);
    for (int frame = 0; frame < kFireFrames * kFireFrames; ++frame)
    {
        const float t = float(frame) / float(kFireFrames * kFireFrames - 1);
        const float radius = 0.35f + 0.6f * std::sqrt(t);
        const float brightness = 1.0f - 0.85f * t;
        const Colour hot = Mix({1.0f, 0.95f, 0.7f}, {0.9f, 0.25f, 0.05f}, t);
        const int ox = (frame % kFireFrames) * kFireFrame, oy = (frame / kFireFrames) * kFireFrame;
        for (int y = 0; y < kFireFrame; ++y)
            for (int x = 0; x < kFireFrame; ++x)
            {
                const float dx = (float(x) + 0.5f) / float(kFireFrame) * 2.0f - 1.0f;
                const float dy = (float(y) + 0.5f) / float(kFireFrame) * 2.0f - 1.0f;
                // Each variant its own lumpy edge.
                const float angle = std::atan2(dy, dx);
                const float lumps = 1.0f + 0.12f * std::sin(angle * float(3 + variant) + float(variant) + t * 4.0f);
                const float d = std::hypot(dx, dy) / (radius * lumps);
                const float glow = std::pow(std::max(0.0f, 1.0f - d), 0.7f) * brightness;
                uint8_t* out = &pixels[(size_t(oy + y) * size + ox + x) * 3];
                out[0] = Byte(hot.r * glow);
                out[1] = Byte(hot.g * glow);
                out[2] = Byte(hot.b * glow);
            }
    }
    char name[16];
    std::snprintf(name, sizeof(name), "ani%d.jpg", variant);
    const std::string path = folder + "/" + name;
    return stbi_write_jpg(path.c_str(), size, size, 3, pixels.data(), kFireQuality) != 0;
}

// The area-glow sheet, white with the shape in alpha: the band on the left
// half (strongest at the bottom, soft at the top) and a round card on the
// right half.
bool WriteAreaGlow(const std::string& folder)
{
    const int size = 64, half = size / 2;
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float alpha;
            if (x < half)
            {
                const float v = (float(y) + 0.5f) / float(size);
                const float wave = 0.85f + 0.15f * std::sin(float(x) / float(half) * 6.2831853f);
                alpha = std::pow(v, 1.5f) * wave;
            }
            else
            {
                const float dx = (float(x - half) + 0.5f) / float(half) * 2.0f - 1.0f;
                const float dy = (float(y) + 0.5f) / float(half) * 2.0f - 1.0f;
                alpha = y < half ? std::max(0.0f, 1.0f - std::hypot(dx, dy)) : 0.0f;
            }
            PutPixel(pixels, size, x, y, {1.0f, 1.0f, 1.0f}, std::min(1.0f, alpha));
        }
    return WriteTga(folder, "areaglow.tga", size, size, pixels);
}

// The spark and halo sheet, white with the shape in alpha: a soft round
// halo on the left half and a bright spark with a short cross on the right.
bool WriteSparkHalo(const std::string& folder)
{
    const int height = 32, width = 2 * height;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float dx = (float(x % height) + 0.5f) / float(height) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(height) * 2.0f - 1.0f;
            const float r = std::hypot(dx, dy);
            float alpha;
            if (x < height)
                alpha = std::pow(std::max(0.0f, 1.0f - r), 1.6f);
            else
            {
                const float core = std::max(0.0f, 1.0f - r * 3.0f);
                const float cross = std::max(std::max(0.0f, 1.0f - std::fabs(dx) - 8.0f * std::fabs(dy)),
                                             std::max(0.0f, 1.0f - std::fabs(dy) - 8.0f * std::fabs(dx)));
                alpha = core + 0.8f * cross + 0.3f * std::max(0.0f, 1.0f - r);
            }
            PutPixel(pixels, width, x, y, {1.0f, 1.0f, 1.0f}, std::min(1.0f, alpha));
        }
    return WriteTga(folder, "sparkhalo.tga", width, height, pixels);
}

// The smoke puff: light grey, a soft round cloud with lumpy noise in alpha
// (the particle colour tints and fades it).
bool WriteSmokePuff(const std::string& folder)
{
    const int size = 64;
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float dx = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
            const float noise = stb_perlin_fbm_noise3(dx * 2.5f, dy * 2.5f, 0.5f, 2.0f, 0.5f, 4);
            const float body = std::max(0.0f, 1.0f - std::hypot(dx, dy));
            const float alpha = body * body * (0.75f + 0.35f * noise);
            const float shade = 0.85f + 0.15f * noise;
            PutPixel(pixels, size, x, y, {shade, shade, shade}, std::clamp(alpha, 0.0f, 1.0f));
        }
    return WriteTga(folder, "smoke.tga", size, size, pixels);
}

// --- texture-effect pictures ----------------------------------------------

// The glow strip: white, alpha falling from 1 at u = 0 to 0 at u = 1.
bool WriteGlowStrip(const std::string& folder)
{
    const int width = 64, height = 4;
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[(size_t(y) * width + x) * 4 + 3] = Byte(1.0f - float(x) / float(width - 1));
    const std::string path = folder + "/strip1.tga";
    return stbi_write_tga(path.c_str(), width, height, 4, pixels.data()) != 0;
}

// The world-space test texture: a checker of four colours with a dark grid.
bool WriteTestChecker(const std::string& folder)
{
    const int size = 64, cell = 16;
    const Colour colours[4] = {{0.95f, 0.30f, 0.25f}, {0.30f, 0.85f, 0.35f}, {0.30f, 0.45f, 0.95f}, {0.95f, 0.90f, 0.30f}};
    std::vector<uint8_t> pixels(size_t(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const bool grid = x % cell == 0 || y % cell == 0;
            const Colour c = grid ? Colour{0.1f, 0.1f, 0.1f} : colours[((x / cell) + 2 * (y / cell)) % 4];
            uint8_t* out = &pixels[(size_t(y) * size + x) * 3];
            out[0] = Byte(c.r);
            out[1] = Byte(c.g);
            out[2] = Byte(c.b);
        }
    const std::string path = folder + "/tertest.tga";
    return stbi_write_tga(path.c_str(), size, size, 3, pixels.data()) != 0;
}

// --- blob shadows ------------------------------------------------------------

const int kShadowSize = 64;
// The darkest a blob gets, at its middle.
const float kShadowAlpha = 0.8f;

float SmoothFall(float edgeDistance)
{
    const float t = std::clamp(edgeDistance, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Round blob: alpha falls off from the middle to 0 at the edge circle.
bool WriteRoundShadow(const std::string& folder)
{
    std::vector<uint8_t> pixels(size_t(kShadowSize) * kShadowSize * 4);
    const float half = float(kShadowSize) / 2.0f;
    for (int y = 0; y < kShadowSize; ++y)
        for (int x = 0; x < kShadowSize; ++x)
        {
            const float r = std::hypot((float(x) + 0.5f - half) / half, (float(y) + 0.5f - half) / half);
            PutPixel(pixels, kShadowSize, x, y, {0.0f, 0.0f, 0.0f}, kShadowAlpha * SmoothFall(1.0f - r));
        }
    return WriteTga(folder, "shadow.tga", kShadowSize, kShadowSize, pixels);
}

// Box blob: alpha falls off towards the edge of a box with rounded corners
// that fills the picture.
bool WriteBoxShadow(const std::string& folder)
{
    const float corner = 0.35f, soft = 0.3f;
    std::vector<uint8_t> pixels(size_t(kShadowSize) * kShadowSize * 4);
    const float half = float(kShadowSize) / 2.0f;
    for (int y = 0; y < kShadowSize; ++y)
        for (int x = 0; x < kShadowSize; ++x)
        {
            // Distance outside the inner box, in units of the half size.
            const float dx = std::max(std::fabs((float(x) + 0.5f - half) / half) - (1.0f - corner), 0.0f);
            const float dy = std::max(std::fabs((float(y) + 0.5f - half) / half) - (1.0f - corner), 0.0f);
            const float outside = std::hypot(dx, dy) - (corner - soft);
            PutPixel(pixels, kShadowSize, x, y, {0.0f, 0.0f, 0.0f}, kShadowAlpha * SmoothFall(1.0f - outside / soft));
        }
    return WriteTga(folder, "shadowbox.tga", kShadowSize, kShadowSize, pixels);
}

} // namespace

// --- level picture fallback -------------------------------------------------

// "dummymap.jpg": the tile of a level without a picture of its own, a
// neutral grey-blue ground with a soft grid of pieces and a lighter ring
// (no text), 256 x 256.
bool WriteDummyMap(const std::string& folder)
{
    const int size = 256;
    std::vector<uint8_t> pixels(size_t(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float u = (float(x) + 0.5f) / size - 0.5f, v = (float(y) + 0.5f) / size - 0.5f;
            const float shade = 0.36f + 0.18f * (0.5f - v) + 0.04f * std::sin(float(x) * 0.21f + float(y) * 0.13f);
            const bool line = (x % 32) < 2 || (y % 32) < 2;
            const float ring = std::fabs(std::sqrt(u * u + v * v) - 0.3f);
            const float light = (line ? 0.06f : 0.0f) + (ring < 0.03f ? 0.14f * (1.0f - ring / 0.03f) : 0.0f);
            const float level = std::clamp(shade + light, 0.0f, 1.0f);
            uint8_t* p = &pixels[(size_t(y) * size + size_t(x)) * 3];
            p[0] = uint8_t(std::lround(level * 235.0f));
            p[1] = uint8_t(std::lround(level * 240.0f));
            p[2] = uint8_t(std::lround(std::min(1.0f, level * 1.08f) * 255.0f));
        }
    const std::string path = folder + "/dummymap.jpg";
    return stbi_write_jpg(path.c_str(), size, size, 3, pixels.data(), 90) != 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--levels")
        return WriteDummyMap(argv[2]) ? 0 : 1;
    if (argc == 3 && std::string(argv[1]) == "--gui")
        return WriteGuiImages(argv[2]) ? 1 : 0;
    if (argc == 5 && std::string(argv[1]) == "--builder")
        return WriteLevelBuilderImages(argv[2], argv[3], argv[4]) ? 0 : 1;
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: texgen OUTPUT_FOLDER | texgen --gui FOLDER | texgen --builder PIECES_TSV PICTURES FOLDER | "
                             "texgen --levels FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    int failures = 0;
    for (const Sky& sky : kSkies)
        failures += WriteSky(folder, sky) ? 0 : 1;
    for (const Cursor& cursor : kCursors)
        failures += WriteCursor(folder, cursor) ? 0 : 1;
    for (const Beam& beam : kBeams)
        failures += WriteBeam(folder, beam) ? 0 : 1;
    failures += WriteStar(folder) ? 0 : 1;
    for (int variant = 1; variant <= kFireVariants; ++variant)
        failures += WriteFireball(folder, variant) ? 0 : 1;
    failures += WriteAreaGlow(folder) ? 0 : 1;
    failures += WriteSparkHalo(folder) ? 0 : 1;
    failures += WriteSmokePuff(folder) ? 0 : 1;
    failures += WriteGlowStrip(folder) ? 0 : 1;
    failures += WriteTestChecker(folder) ? 0 : 1;
    failures += WriteSurfacePictures(folder);
    failures += WriteRoundShadow(folder) ? 0 : 1;
    failures += WriteBoxShadow(folder) ? 0 : 1;
    failures += WriteLauncherIcons(folder);
    if (failures)
        std::fprintf(stderr, "texgen: %d pictures could not be written to %s\n", failures, folder.c_str());
    return failures ? 1 : 0;
}
