// Image files of textures: only the kinds the game ships (PNG, TGA, and
// JPEG for skies), recognised by their first bytes and sized before any
// decoding, so a file larger than a texture may be is never decoded.
#pragma once

#include <cstdint>
#include <memory>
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
    // width x height pixels, R, G, B, A bytes, rows top first; null when
    // nothing was decoded.
    const uint8_t* Pixels() const { return resized.empty() ? decoded.get() : resized.data(); }

    struct FreeDecoded
    {
        void operator()(uint8_t* pixels) const;
    };

    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    // The decoder's own buffer, kept to save a copy; resampled pixels
    // replace it.
    std::unique_ptr<uint8_t, FreeDecoded> decoded;
    std::vector<uint8_t> resized;
};

// The kind the bytes begin like; for PNG the chunk lengths must also fit
// in the data.
ETextureFileKind DetectTextureFileKind(const uint8_t* data, int size);

// Decodes an accepted image of at most Gfx::MaxTextureSize on each side.
// False with a short reason ("unknown format", "too large", ...) otherwise.
bool DecodeTextureImage(const void* data, int size, ATextureImage* out, const char** reason);

// Resamples the image to the size.
bool ResizeTextureImage(ATextureImage* image, int width, int height);
