/*
 * Packs four-byte pixels into three-byte RGB, has stb_image_write encode them into memory through
 * the Append callback, then hands the finished bytes to WriteFileAtomically. An encoding failure
 * therefore returns before the target path is touched.
 */
#include "Render/JpegWriter.h"

#include <vector>

#include "Gimbrel/FileUtil.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace
{
// stb delivers the encoded file in pieces, so each call extends the vector passed as context.
void Append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
} // namespace

bool WriteJpegFile(const char* path, const uint8_t* rows, int width, int height, int pitch, int quality)
{
    if (!path || !*path || !rows || width <= 0 || height <= 0 || width > 32768 || height > 32768 || quality < 1 ||
        quality > 100)
        return false;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* source = rows + size_t(y) * size_t(pitch);
        uint8_t* target = rgb.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x)
        {
            // Red and blue trade places and alpha is dropped: bytes 10, 20, 30, 255 become 30, 20,
            // 10.
            target[x * 3] = source[x * 4 + 2];
            target[x * 3 + 1] = source[x * 4 + 1];
            target[x * 3 + 2] = source[x * 4];
        }
    }
    std::vector<uint8_t> file;
    if (!stbi_write_jpg_to_func(&Append, &file, width, height, 3, rgb.data(), quality) || file.empty())
        return false;
    return Gimbrel::WriteFileAtomically(path, file.data(), file.size());
}
