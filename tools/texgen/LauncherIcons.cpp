/*
 * Draws a round badge by evaluating a colour function over the unit square, so one shape serves
 * both icon sizes. Each pixel averages a grid of samples, which gives smooth edges against a
 * transparent background. A failed write does not stop the next one; the failures are only
 * counted.
 */
#include "LauncherIcons.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

constexpr int kSamples = 4;  // per side and pixel, for smooth edges

struct Rgba
{
    float r, g, b, a;
};

// The badge at a point of the unit square (0..1 each way).
Rgba Badge(float x, float y)
{
    const float dx = x - 0.5f, dy = y - 0.5f;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d > 0.48f)
        return {0, 0, 0, 0};
    // Deep blue disc, lighter towards the upper left, with a dark rim.
    const float light = std::clamp(1.0f - (x + y) * 0.6f, 0.0f, 1.0f);
    Rgba c{0.08f + 0.15f * light, 0.18f + 0.25f * light, 0.45f + 0.35f * light, 1.0f};
    if (d > 0.43f)
        c = {0.05f, 0.08f, 0.2f, 1.0f};
    // The "Q": a golden ring with a tail to the lower right.
    const bool ring = d > 0.2f && d < 0.31f;
    // Turns the offset by 45 degrees (0.7071 is 1 / sqrt 2). As y points down, along grows to the
    // lower right and across is the distance from that diagonal. The lower bound on along keeps
    // the tail to one side of the centre.
    const float along = (dx + dy) * 0.70710678f, across = (dx - dy) * 0.70710678f;
    const bool tail = along > 0.12f && along < 0.4f && std::fabs(across) < 0.055f;
    if (ring || tail)
        c = {0.98f, 0.78f - 0.25f * (y - 0.2f), 0.2f, 1.0f};
    return c;
}

bool WriteIcon(const std::string& folder, const char* name, int size)
{
    std::vector<uint8_t> pixels(std::size_t(size) * size * 4);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
        {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                {
                    Rgba s = Badge((px + (sx + 0.5f) / kSamples) / size, (py + (sy + 0.5f) / kSamples) / size);
                    r += s.r * s.a;
                    g += s.g * s.a;
                    b += s.b * s.a;
                    a += s.a;
                }
            uint8_t* p = &pixels[(std::size_t(py) * size + px) * 4];
            const float n = kSamples * kSamples;
            // Divides by the summed alpha, not the sample count, so transparent samples do not
            // darken the edge. With 4 of 16 samples inside the disc, the colour is the mean of
            // those 4 and alpha is 4 / 16 * 255, rounded to 64.
            p[0] = uint8_t(std::lround(a > 0 ? r / a * 255 : 0));
            p[1] = uint8_t(std::lround(a > 0 ? g / a * 255 : 0));
            p[2] = uint8_t(std::lround(a > 0 ? b / a * 255 : 0));
            p[3] = uint8_t(std::lround(a / n * 255));
        }
    const std::string path = folder + "/" + name;
    return stbi_write_png(path.c_str(), size, size, 4, pixels.data(), size * 4) != 0;
}

} // namespace

int WriteLauncherIcons(const std::string& folder)
{
    int failures = 0;
    failures += WriteIcon(folder, "launcher48.png", 48) ? 0 : 1;
    failures += WriteIcon(folder, "launcher16.png", 16) ? 0 : 1;
    return failures;
}
