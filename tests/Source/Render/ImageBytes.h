// Image files in memory for texture tests and benchmarks, written with the
// system's stb image writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

namespace ImageBytes
{

enum class Kind
{
    Png,
    Jpeg,
    Tga,
};

inline void Append(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// A width x height image of channels 3 (RGB) or 4 (RGBA), a gradient with
// alpha falling from left to right.
inline std::string Make(Kind kind, int width, int height, int channels)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)];
            p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = uint8_t((x + y) & 0xFF);
            if (channels == 4)
                p[3] = uint8_t(255 - p[0]);
        }
    std::string out;
    switch (kind)
    {
    case Kind::Png:
        stbi_write_png_to_func(&Append, &out, width, height, channels, pixels.data(), width * channels);
        break;
    case Kind::Jpeg:
        stbi_write_jpg_to_func(&Append, &out, width, height, channels, pixels.data(), 90);
        break;
    case Kind::Tga:
        stbi_write_tga_to_func(&Append, &out, width, height, channels, pixels.data());
        break;
    }
    return out;
}

} // namespace ImageBytes
