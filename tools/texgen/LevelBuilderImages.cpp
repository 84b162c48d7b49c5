/*
 * Packs one picture per listed piece, plus a drawn question mark, into a grid atlas and describes
 * the cells in an XML imageset. The table is read first because the number of pieces sets the
 * atlas height. A piece's position in that list then fixes both where its pixels go and which
 * coordinates its XML entry gets, so the two must use the same index. The files are written only
 * after the last piece has loaded, so a bad picture leaves earlier output untouched.
 */
#include "LevelBuilderImages.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Each picture's cell in the atlas; the panel draws it at 32 x 32.
constexpr int kCell = 64;
constexpr int kColumns = 8;

struct Colour
{
    float r, g, b, a;
};

// The names of the palette rows of the table ("-" in the palette column is
// left out).
bool ReadPieces(const std::string& path, std::vector<std::string>& pieces)
{
    std::ifstream in(path);
    if (!in)
    {
        std::fprintf(stderr, "texgen: cannot read the piece table %s\n", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream row(line);
        std::string field;
        while (std::getline(row, field, '\t'))
            fields.push_back(field);
        // getline yields no field after a trailing tab, so a row whose last column is empty counts
        // one field fewer than it has columns.
        if (fields.size() < 9)
        {
            std::fprintf(stderr, "texgen: short row in %s: %s\n", path.c_str(), line.c_str());
            return false;
        }
        if (fields[1] != "-")
            pieces.push_back(fields[0]);
    }
    return true;
}

// An RGBA pixel buffer, stored row by row from the top. It starts at zero, so cells that nothing
// is drawn into stay transparent. Coordinates must lie within the size given to the constructor.
class Canvas
{
public:
    Canvas(int width, int height) : m_Width(width), m_Pixels(std::size_t(width) * height * 4, 0) {}

    void Put(int x, int y, Colour c)
    {
        uint8_t* out = &m_Pixels[(std::size_t(y) * m_Width + x) * 4];
        // Blends c over what is there, with colours stored unmultiplied: they are weighted by
        // alpha, added, and divided by the resulting alpha. An opaque c simply replaces the pixel.
        const float a = c.a + out[3] / 255.0f * (1.0f - c.a);
        auto mix = [&](int i, float v) {
            // Reads the old alpha from out[3], so the three colours must be mixed before the new
            // alpha is stored.
            const float below = out[i] / 255.0f * out[3] / 255.0f * (1.0f - c.a);
            out[i] = uint8_t(std::lround(std::clamp(a > 0.0f ? (v * c.a + below) / a : 0.0f, 0.0f, 1.0f) * 255.0f));
        };
        mix(0, c.r);
        mix(1, c.g);
        mix(2, c.b);
        out[3] = uint8_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
    }
    // The picture (RGBA rows) box-filtered into the cell at (cellX, cellY).
    void Paste(int cellX, int cellY, const uint8_t* picture, int width, int height)
    {
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
            {
                // The source block that one cell pixel covers. A 128 pixel wide picture gives 2
                // columns per pixel; at 100 wide, pixel 0 covers column 0 and pixel 1 covers
                // columns 1 and 2. The max keeps a block at least one pixel wide, so n below is
                // not zero.
                const int x0 = x * width / kCell, x1 = std::max(x0 + 1, (x + 1) * width / kCell);
                const int y0 = y * height / kCell, y1 = std::max(y0 + 1, (y + 1) * height / kCell);
                unsigned sum[3] = {0, 0, 0};
                for (int sy = y0; sy < y1; ++sy)
                    for (int sx = x0; sx < x1; ++sx)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += picture[(std::size_t(sy) * width + sx) * 4 + c];
                const unsigned n = unsigned((x1 - x0) * (y1 - y0));
                uint8_t* out = &m_Pixels[(std::size_t(cellY + y) * m_Width + cellX + x) * 4];
                // Adding n / 2 rounds to nearest instead of down. The picture's own alpha is
                // ignored and the cell becomes opaque.
                for (int c = 0; c < 3; ++c)
                    out[c] = uint8_t((sum[c] + n / 2) / n);
                out[3] = 255;
            }
    }
    const std::vector<uint8_t>& Pixels() const { return m_Pixels; }

private:
    int m_Width;
    std::vector<uint8_t> m_Pixels;
};

const Colour kMark = {0.95f, 0.95f, 0.95f, 1.0f};

// A grey square with a question mark's dot and hook.
void DrawUnknown(Canvas& canvas, int cellX, int cellY)
{
    // The shape is laid out in 32 x 32 units; k converts pixels to them, 2 pixels per unit for a
    // 64 pixel cell.
    const float k = kCell / 32.0f;
    for (int y = 2; y < kCell - 2; ++y)
        for (int x = 2; x < kCell - 2; ++x)
        {
            const float px = (x + 0.5f) / k, py = (y + 0.5f) / k;
            // Distance from a circle of radius 6 around (16, 12). Pixels within 1.6 of it form the
            // hook, except in the lower left quarter, which is cut out to open it. The stem starts
            // at 17, inside the stroke at the circle's bottom, so the two join.
            const float hook = std::fabs(std::hypot(px - 16.0f, py - 12.0f) - 6.0f);
            const bool mark = (hook < 1.6f && !(py > 12.0f && px < 16.0f)) ||
                              (std::fabs(px - 16.0f) < 1.6f && py > 17.0f && py < 22.0f) ||
                              std::hypot(px - 16.0f, py - 26.0f) < 1.8f;
            canvas.Put(cellX + x, cellY + y, mark ? kMark : Colour{0.35f, 0.35f, 0.38f, 1.0f});
        }
}

} // namespace

bool WriteLevelBuilderImages(const std::string& piecesTable, const std::string& pictures, const std::string& folder)
{
    std::vector<std::string> pieces;
    if (!ReadPieces(piecesTable, pieces))
        return false;
    const int cells = int(pieces.size()) + 1;
    const int rows = (cells + kColumns - 1) / kColumns;
    // The height is doubled until the rows fit, so it stays a power of two. With 19 pieces there
    // are 20 cells and 3 rows, 192 pixels, and the height goes 64, 128, 256.
    int height = kCell;
    while (height < rows * kCell)
        height *= 2;
    const int width = kColumns * kCell;
    Canvas canvas(width, height);
    std::string xml = "<?xml version=\"1.0\" ?>\n<Imageset version=\"2\" name=\"LevelBuilder\" "
                      "imagefile=\"LevelBuilder.png\" autoScaled=\"false\" nativeHorzRes=\"1024\" "
                      "nativeVertRes=\"768\">\n";
    // Index 10 lies in column 2 of row 1, so its entry gets xPos 128 and yPos 64.
    auto entry = [&](const std::string& name, int index) {
        char line[200];
        std::snprintf(line, sizeof(line),
                      "    <Image name=\"piece_%s\" xPos=\"%d\" yPos=\"%d\" width=\"%d\" height=\"%d\" />\n",
                      name.c_str(), (index % kColumns) * kCell, (index / kColumns) * kCell, kCell, kCell);
        xml += line;
    };
    for (int i = 0; i < int(pieces.size()); ++i)
    {
        const std::string path = pictures + "/" + pieces[std::size_t(i)] + ".bmp";
        int w = 0, h = 0, channels = 0;
        unsigned char* picture = stbi_load(path.c_str(), &w, &h, &channels, 4);
        // Pictures smaller than a cell are refused as well as unreadable ones, so Paste only ever
        // shrinks or copies.
        if (!picture || w < kCell || h < kCell)
        {
            std::fprintf(stderr, "texgen: no picture of piece %s (%s)\n", pieces[std::size_t(i)].c_str(),
                         path.c_str());
            stbi_image_free(picture);
            return false;
        }
        canvas.Paste((i % kColumns) * kCell, (i / kColumns) * kCell, picture, w, h);
        stbi_image_free(picture);
        entry(pieces[std::size_t(i)], i);
    }
    // The question mark takes the index after the last piece, the extra cell counted in cells
    // above. With an empty table it is the only picture.
    const int unknown = int(pieces.size());
    DrawUnknown(canvas, (unknown % kColumns) * kCell, (unknown / kColumns) * kCell);
    entry("unk", unknown);
    xml += "</Imageset>\n";
    const std::string png = folder + "/LevelBuilder.png";
    if (!stbi_write_png(png.c_str(), width, height, 4, canvas.Pixels().data(), width * 4))
        return false;
    std::ofstream out(folder + "/LevelBuilder.imageset", std::ios::binary | std::ios::trunc);
    out << xml;
    return bool(out);
}
