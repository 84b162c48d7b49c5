/*
 * Builds a whole bitmap file in memory, headers first and then the rows in reverse order, and
 * hands it to the file helper in one write.
 */
#include "Render/BmpWriter.h"

#include <utility>
#include <vector>

#include "Gimbrel/FileUtil.h"

namespace
{
// Low byte first, whatever the machine's own order: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}
} // namespace

bool WriteBmpFile(const char* path, const uint8_t* rows, int width, int height, int pitch)
{
    // The size limits keep the 32-bit sums below from wrapping: 32768 * 3 * 32768 is 3221225472,
    // which still fits with the headers added.
    if (!path || !*path || !rows || width <= 0 || height <= 0 || width > 32768 || height > 32768)
        return false;
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 and takes 16.
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * uint32_t(height);
    const uint32_t headerBytes = 14 + 40;

    std::vector<uint8_t> header;
    header.reserve(headerBytes);
    header.push_back('B');
    header.push_back('M');
    Put32(header, headerBytes + imageBytes);
    Put32(header, 0);
    Put32(header, headerBytes);
    Put32(header, 40);
    Put32(header, uint32_t(width));
    Put32(header, uint32_t(height)); // positive: rows bottom first
    Put16(header, 1);
    Put16(header, 24);
    Put32(header, 0); // no compression
    Put32(header, imageBytes);
    Put32(header, 3780); // 96 dpi in pixels per metre
    Put32(header, 3780);
    Put32(header, 0);
    Put32(header, 0);

    std::vector<uint8_t> file = std::move(header);
    // The zero fill also supplies the padding bytes, which the pixel loop skips.
    file.resize(size_t(headerBytes) + imageBytes, 0);
    uint8_t* row = file.data() + headerBytes;
    for (int y = height - 1; y >= 0; --y, row += rowBytes)
    {
        const uint8_t* source = rows + size_t(y) * size_t(pitch);
        for (int x = 0; x < width; ++x)
        {
            // A8R8G8B8 in memory: blue, green, red, alpha.
            row[size_t(x) * 3] = source[x * 4];
            row[size_t(x) * 3 + 1] = source[x * 4 + 1];
            row[size_t(x) * 3 + 2] = source[x * 4 + 2];
        }
    }
    return Gimbrel::WriteFileAtomically(path, file.data(), file.size());
}
