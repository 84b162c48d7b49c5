#include "Render/BmpWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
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
    if (!path || !*path || !rows || width <= 0 || height <= 0 || width > 32768 || height > 32768)
        return false;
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

    const std::string temporary = std::string(path) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    std::vector<uint8_t> row(rowBytes, 0);
    for (int y = height - 1; ok && y >= 0; --y)
    {
        const uint8_t* source = rows + size_t(y) * size_t(pitch);
        for (int x = 0; x < width; ++x)
        {
            const uint32_t argb = uint32_t(source[x * 4]) | (uint32_t(source[x * 4 + 1]) << 8) |
                                  (uint32_t(source[x * 4 + 2]) << 16) | (uint32_t(source[x * 4 + 3]) << 24);
            row[size_t(x) * 3] = uint8_t(argb);           // blue
            row[size_t(x) * 3 + 1] = uint8_t(argb >> 8);  // green
            row[size_t(x) * 3 + 2] = uint8_t(argb >> 16); // red
        }
        ok = std::fwrite(row.data(), 1, rowBytes, file) == rowBytes;
    }
    if (std::fclose(file) != 0)
        ok = false;
    if (ok && std::rename(temporary.c_str(), path) != 0)
        ok = false;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}
