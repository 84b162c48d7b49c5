/*
 * Turns a terrain into a grid of heights and that grid into a greyscale picture. The image writer
 * calls the sampler first, which also checks the size, then scans the samples for their range and
 * scales each one to a byte behind a text header. The whole picture is built in memory before it
 * is saved in one write.
 */
#include "Layout/RMTerrainImage.h"

#include "Gimbrel/FileUtil.h"
#include "Gimbrel/Log.h"
#include "Layout/RMTerrain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

namespace
{

constexpr int kMaxImageSize = 8192;

} // namespace

bool SampleRMTerrainHeights(RMTerrain& terrain, int width, int height, std::vector<float>& samples)
{
    if (width < 1 || height < 1 || width > kMaxImageSize || height > kMaxImageSize)
    {
        LogWarning("Terrain image size %i x %i outside 1..%i\n", width, height, kMaxImageSize);
        return false;
    }
    const ABoundingBox& bounds = terrain.GetBounds();
    const float stepX = (bounds.Max.x - bounds.Min.x) / static_cast<float>(width);
    const float stepY = (bounds.Max.y - bounds.Min.y) / static_cast<float>(height);
    samples.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::size_t index = 0;
    for (int row = 0; row < height; ++row)
    {
        // Row 0 is the top of the picture, so y counts down from Max.y. The half step hits pixel
        // centres: 4 rows over y 0..8 give 7, 5, 3, 1.
        const float y = bounds.Max.y - (static_cast<float>(row) + 0.5f) * stepY;
        for (int column = 0; column < width; ++column)
        {
            const float x = bounds.Min.x + (static_cast<float>(column) + 0.5f) * stepX;
            samples[index++] = terrain.GetHeight(x, y);
        }
    }
    return true;
}

bool WriteRMTerrainHeightImage(RMTerrain& terrain, const char* path, int width, int height)
{
    std::vector<float> samples;
    if (!path || !SampleRMTerrainHeights(terrain, width, height, samples))
        return false;
    float low = FLT_MAX, high = -FLT_MAX;
    for (float h : samples)
    {
        // One NaN or infinity would spoil the range for every pixel; such samples are painted
        // black below.
        if (!std::isfinite(h))
            continue;
        low = std::min(low, h);
        high = std::max(high, h);
    }
    // With no finite sample low stays above high, so the span is 0 and no division takes place.
    const float span = high > low ? high - low : 0.0f;

    std::string image = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const std::size_t header = image.size();
    image.resize(header + samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const float h = samples[i];
        const float t = span > 0.0f && std::isfinite(h) ? (h - low) / span : 0.0f;
        // With heights from 10 to 30, a height of 15 gives t 0.25, then 63.75, rounded to 64.
        image[header + i] = static_cast<char>(static_cast<std::uint8_t>(std::lround(std::clamp(t, 0.0f, 1.0f) * 255.0f)));
    }

    if (!Gimbrel::WriteFileAtomically(path, image.data(), image.size()))
    {
        LogWarning("Failed to write terrain image '%s'\n", path);
        return false;
    }
    return true;
}
