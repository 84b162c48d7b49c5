// Image files of textures: only the kinds the game ships (PNG, TGA, and
// JPEG for skies), recognised by their first bytes and sized before any
// decoding, so a file larger than a texture may be is never decoded.
#pragma once

#include <cstdint>
#include <vector>

enum class ETextureFileKind
{
    Unknown,
    Png,
    Jpeg,
    Tga,
};

struct ATextureImage
{
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    // width x height pixels, R, G, B, A bytes, rows top first.
    std::vector<uint8_t> rgba;
};

// The kind the bytes begin like; for PNG the chunk lengths must also fit
// in the data.
ETextureFileKind DetectTextureFileKind(const uint8_t* data, int size);

// Decodes an accepted image of at most Gfx::MaxTextureSize on each side.
// False with a short reason ("unknown format", "too large", ...) otherwise.
bool DecodeTextureImage(const void* data, int size, ATextureImage* out, const char** reason);

// Resamples the image to the size.
bool ResizeTextureImage(ATextureImage* image, int width, int height);
