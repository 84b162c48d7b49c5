#include "LevelBuilderImages.h"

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

constexpr int kCell = 32;
constexpr int kColumns = 8;

struct Colour
{
    float r, g, b, a;
};

struct Piece
{
    std::string name;
    int width = 1;
    int length = 1;
    // Faces with a portal ("S", "N", "E", "W") and the floor height there.
    std::vector<std::pair<char, float>> portals;
    int checkPoint = 0;
    bool end = false;
    bool meld = false;
    std::string openFaces;
};

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// The palette rows of the table ("-" in the palette column is left out).
bool ReadPieces(const std::string& path, std::vector<Piece>& pieces)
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
        if (fields.size() < 9)
        {
            std::fprintf(stderr, "texgen: short row in %s: %s\n", path.c_str(), line.c_str());
            return false;
        }
        if (fields[1] == "-")
            continue;
        Piece piece;
        piece.name = fields[0];
        piece.width = std::max(1, std::atoi(fields[2].c_str()));
        piece.length = std::max(1, std::atoi(fields[3].c_str()));
        for (const std::string& portal : Split(fields[5], ' '))
        {
            const std::size_t at = portal.find('@');
            piece.portals.push_back({portal[0], at == std::string::npos ? 0.0f : float(std::atof(portal.c_str() + at + 1))});
        }
        for (const std::string& extra : Split(fields[8], ' '))
        {
            if (extra.rfind("CheckPoint=", 0) == 0)
                piece.checkPoint = std::atoi(extra.c_str() + 11);
            else if (extra == "EndPiece=1")
                piece.end = true;
            else if (extra == "meld")
                piece.meld = true;
            else if (extra.rfind("open=", 0) == 0)
                piece.openFaces = extra.substr(5);
        }
        pieces.push_back(piece);
    }
    return true;
}

class Canvas
{
public:
    Canvas(int width, int height) : m_Width(width), m_Pixels(std::size_t(width) * height * 4, 0) {}

    void Put(int x, int y, Colour c)
    {
        uint8_t* out = &m_Pixels[(std::size_t(y) * m_Width + x) * 4];
        const float a = c.a + out[3] / 255.0f * (1.0f - c.a);
        auto mix = [&](int i, float v) {
            const float below = out[i] / 255.0f * out[3] / 255.0f * (1.0f - c.a);
            out[i] = uint8_t(std::lround(std::clamp(a > 0.0f ? (v * c.a + below) / a : 0.0f, 0.0f, 1.0f) * 255.0f));
        };
        mix(0, c.r);
        mix(1, c.g);
        mix(2, c.b);
        out[3] = uint8_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
    }
    const std::vector<uint8_t>& Pixels() const { return m_Pixels; }

private:
    int m_Width;
    std::vector<uint8_t> m_Pixels;
};

const Colour kFloor = {0.42f, 0.43f, 0.46f, 1.0f};
const Colour kKerbRed = {0.80f, 0.15f, 0.12f, 1.0f};
const Colour kKerbWhite = {0.95f, 0.95f, 0.95f, 1.0f};
const Colour kNotch = {0.10f, 0.55f, 0.85f, 1.0f};
const Colour kCheck = {0.95f, 0.80f, 0.10f, 1.0f};
const Colour kDrop = {0.05f, 0.05f, 0.08f, 1.0f};

// One piece in its cell: the footprint fitted into the square, kerbs round
// the floor, blue notches where the portals are, ramps shaded along their
// rise, start (chequered) and check (yellow) lines across the middle, an
// end piece's wall and a meld piece's dots.
void DrawPiece(Canvas& canvas, int cellX, int cellY, const Piece& piece)
{
    const float scale = 28.0f / float(std::max(piece.width, piece.length));
    const float w = piece.width * scale, h = piece.length * scale;
    const float x0 = cellX + (kCell - w) * 0.5f, y0 = cellY + (kCell - h) * 0.5f;
    float rise = 0.0f;
    for (const auto& portal : piece.portals)
        rise = portal.first == 'N' ? portal.second : rise;
    auto hasFace = [&](char face) {
        for (const auto& portal : piece.portals)
            if (portal.first == face)
                return true;
        return false;
    };
    for (int y = int(y0); y < int(y0 + h); ++y)
        for (int x = int(x0); x < int(x0 + w); ++x)
        {
            const float u = (x + 0.5f - x0) / w, v = (y + 0.5f - y0) / h; // v = 0 at the north face
            Colour c = kFloor;
            if (rise != 0.0f)
            {
                // Lighter where the floor is higher.
                const float height = (1.0f - v) * (rise > 0.0f ? 1.0f : -1.0f);
                c = {kFloor.r + 0.25f * height, kFloor.g + 0.25f * height, kFloor.b + 0.2f * height, 1.0f};
            }
            const float edge = std::min({u * w, (1.0f - u) * w, v * h, (1.0f - v) * h});
            if (edge < 2.5f)
            {
                const char face = edge == v * h ? 'N' : edge == (1.0f - v) * h ? 'S' : edge == u * w ? 'W' : 'E';
                const float along = (face == 'N' || face == 'S') ? u : v;
                const bool open = piece.openFaces.find(face) != std::string::npos;
                if (hasFace(face) && std::fabs(along - 0.5f) < 0.3f)
                    c = kNotch;
                else if (open)
                    c = kDrop;
                else
                    c = (int((x + y) / 3) % 2) ? kKerbRed : kKerbWhite;
            }
            else if (piece.checkPoint == 1 && std::fabs(v - 0.5f) * h < 2.0f)
                c = (int(u * w / 2.0f) + int(v * h)) % 2 ? Colour{0.05f, 0.05f, 0.05f, 1.0f} : kKerbWhite;
            else if (piece.checkPoint >= 2 && std::fabs(v - 0.5f) * h < 1.5f)
                c = kCheck;
            else if (piece.end && v * h < 5.0f)
                c = {0.25f, 0.2f, 0.18f, 1.0f};
            else if (piece.meld && std::fmod(std::floor(u * w / 4.0f) + std::floor(v * h / 4.0f), 2.0f) == 0.0f &&
                     std::fmod(u * w, 4.0f) < 1.5f && std::fmod(v * h, 4.0f) < 1.5f)
                c = {0.3f, 0.85f, 0.4f, 1.0f};
            canvas.Put(x, y, c);
        }
}

// A grey square with a question mark's dot and hook.
void DrawUnknown(Canvas& canvas, int cellX, int cellY)
{
    for (int y = 2; y < kCell - 2; ++y)
        for (int x = 2; x < kCell - 2; ++x)
        {
            const float px = x + 0.5f, py = y + 0.5f;
            const float hook = std::fabs(std::hypot(px - 16.0f, py - 12.0f) - 6.0f);
            const bool mark = (hook < 1.6f && !(py > 12.0f && px < 16.0f)) ||
                              (std::fabs(px - 16.0f) < 1.6f && py > 17.0f && py < 22.0f) ||
                              std::hypot(px - 16.0f, py - 26.0f) < 1.8f;
            canvas.Put(cellX + x, cellY + y, mark ? kKerbWhite : Colour{0.35f, 0.35f, 0.38f, 1.0f});
        }
}

} // namespace

bool WriteLevelBuilderImages(const std::string& piecesTable, const std::string& folder)
{
    std::vector<Piece> pieces;
    if (!ReadPieces(piecesTable, pieces))
        return false;
    const int cells = int(pieces.size()) + 1;
    const int rows = (cells + kColumns - 1) / kColumns;
    int height = kCell;
    while (height < rows * kCell)
        height *= 2;
    const int width = kColumns * kCell;
    Canvas canvas(width, height);
    std::string xml = "<?xml version=\"1.0\" ?>\n<Imageset version=\"2\" name=\"LevelBuilder\" "
                      "imagefile=\"LevelBuilder.png\" autoScaled=\"false\" nativeHorzRes=\"1024\" "
                      "nativeVertRes=\"768\">\n";
    auto entry = [&](const std::string& name, int index) {
        char line[200];
        std::snprintf(line, sizeof(line),
                      "    <Image name=\"piece_%s\" xPos=\"%d\" yPos=\"%d\" width=\"%d\" height=\"%d\" />\n",
                      name.c_str(), (index % kColumns) * kCell, (index / kColumns) * kCell, kCell, kCell);
        xml += line;
    };
    for (int i = 0; i < int(pieces.size()); ++i)
    {
        DrawPiece(canvas, (i % kColumns) * kCell, (i / kColumns) * kCell, pieces[std::size_t(i)]);
        entry(pieces[std::size_t(i)].name, i);
    }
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
