// The GUI's own pictures: the "GameIcons" atlas and the "Title" banner, each
// a PNG with its imageset. One table names every picture, its size and its
// drawing; the atlas places and the imageset entries come from it, so the
// two never disagree. The icons are white or light on transparent (drawn
// 1:1 and tinted by the windows that show them); the round arrows come
// pre-turned because the GUI library cannot turn imagery.
#include "GuiImages.h"

#include <stb/stb_image_write.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr float kPi = 3.14159265358979f;

struct Rgba
{
    float r, g, b, a;
};

// A picture's colour at a pixel centre (x, y in 0..w, 0..h), premultiplied
// nowhere: straight alpha.
using Painter = Rgba (*)(float x, float y, float w, float h);

// Turns a signed distance to an edge (negative inside) into coverage with a ramp one unit wide:
// -0.5 gives 1, 0 gives 0.5 and 0.5 gives 0. In pictures drawn in 32-unit coordinates the ramp is
// one pixel wide at 32 pixels and two at 64.
float Cover(float distance)
{
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

// Distance from p to the nearest point of the segment a-b. Callers subtract a radius to get a
// stroke of twice that width with round ends. The two ends must differ, since the squared length
// is a divisor.
float Segment(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    // t is the projection onto the segment, held between its ends. For the point (8, 20) and the
    // segment (6, 4)-(6, 29), t is 16 / 25 = 0.64 and the distance is 2.
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Signed distance to a triangle (negative inside).
float Triangle(float px, float py, const float (&p)[6])
{
    float d = 1e9f;
    bool inside = true;
    for (int i = 0; i < 3; ++i)
    {
        const float ax = p[i * 2], ay = p[i * 2 + 1], bx = p[(i * 2 + 2) % 6], by = p[(i * 2 + 3) % 6];
        d = std::min(d, Segment(px, py, ax, ay, bx, by));
        // Positive when the point lies to the right of the edge as seen on screen, where y points
        // down. The inside test therefore needs the corners listed clockwise on screen.
        const float cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        if (cross < 0.0f)
            inside = false;
    }
    return inside ? -d : d;
}

Rgba White(float cover)
{
    return {1.0f, 1.0f, 1.0f, cover};
}

// Coordinates scaled to a 32-unit square.
float U(float v, float size)
{
    // Lets a drawing use the same numbers at whatever size the table gives it: in a 64-pixel
    // picture the pixel centre 32.5 becomes 16.25.
    return v * 32.0f / size;
}

Rgba Rank(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    // Three podium steps.
    float d = 1e9f;
    // Adds a rectangle to the shape. The larger of the two axis distances is negative only inside,
    // and taking the minimum with d joins the boxes. The point (7.5, 23.5) in the first box gives
    // max(-3.5, -5.5) = -3.5, which is fully covered.
    auto box = [&](float x0, float y0, float x1, float y1) {
        const float dx = std::max(x0 - x, x - x1), dy = std::max(y0 - y, y - y1);
        d = std::min(d, std::max(dx, dy));
    };
    box(3, 18, 11, 29);
    box(12, 8, 20, 29);
    box(21, 14, 29, 29);
    return White(Cover(d));
}

Rgba Clock(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    // The absolute difference from a radius turns a circle into a ring: 12.5 with a half width of
    // 1.5 covers radii 11 to 14.
    const float ring = std::fabs(std::hypot(x - 16, y - 16) - 12.5f) - 1.5f;
    const float hands = std::min(Segment(x, y, 16, 16, 16, 7), Segment(x, y, 16, 16, 22, 19)) - 1.3f;
    return White(Cover(std::min(ring, hands)));
}

// The sum of the two axis distances is 12 along the diamond's outline. The factor 0.7071 turns the
// excess into the distance at right angles to the slanted edge, so the edge is as soft as those of
// the other icons.
Rgba Object(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    // A diamond.
    return White(Cover((std::fabs(x - 16) + std::fabs(y - 16) - 12.0f) * 0.7071f));
}

Rgba Lives(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    // A heart: two discs over a triangle.
    const float discs = std::min(std::hypot(x - 11, y - 12), std::hypot(x - 21, y - 12)) - 6.5f;
    // The upper corners sit at 4.5 and 27.5, the outermost reach of the two discs (11 - 6.5 and 21
    // + 6.5), so the outline runs on from the discs into the point.
    const float tri[6] = {4.5f, 14, 27.5f, 14, 16, 28};
    return White(Cover(std::min(discs, Triangle(x, y, tri))));
}

Rgba Laps(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    // A chequered flag on its pole.
    const float pole = Segment(x, y, 6, 4, 6, 29) - 1.2f;
    float flag = 1e9f;
    // Cells are 5 units wide, and the parity of column plus row picks the shade. At (13.5, 6.5)
    // the column is 6 / 5 = 1 and the row 0, so the sum is odd and the cell is a light one. The
    // values are markers, not distances.
    if (x >= 7 && x < 27 && y >= 5 && y < 19)
        flag = ((int(x - 7) / 5 + int(y - 5) / 5) % 2 == 0) ? -1.0f : 0.6f;
    // Decodes the markers: -1 is opaque, 0.6 gives a coverage of 0.35, and the starting 1e9
    // outside the cloth gives nothing.
    const float cover = std::max(Cover(pole), flag < 0 ? 1.0f : (flag < 1 ? 0.35f : 0.0f));
    return White(cover);
}

// A power-up icon: a ring round its kind's sign.
Rgba PowerUpRing(float x, float y, float sign)
{
    // The ring covers radii 11.8 to 14.2. sign is a signed distance in the same 32-unit
    // coordinates, and the larger coverage wins where the two meet.
    const float ring = std::fabs(std::hypot(x - 16, y - 16) - 13.0f) - 1.2f;
    return White(std::max(Cover(ring), Cover(sign)));
}

Rgba PuRandom(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    // Two dice pips.
    return PowerUpRing(x, y, std::min(std::hypot(x - 11, y - 11), std::hypot(x - 21, y - 21)) - 3.0f);
}

Rgba PuMystery(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    const float hook = std::fabs(std::hypot(x - 16, y - 12) - 5.0f) - 1.5f;
    // Removes the lower left quarter of the circle by making it infinitely far for practical
    // purposes. The remaining arc ends at (16, 17), just where the stem begins.
    const float hookCut = (y > 12 && x < 16) ? 1e9f : hook;
    const float stem = Segment(x, y, 16, 17, 16, 20) - 1.5f;
    const float dot = std::hypot(x - 16, y - 25) - 1.8f;
    return PowerUpRing(x, y, std::min({hookCut, stem, dot}));
}

Rgba PuSuperSpeed(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    // A lightning bolt.
    const float bolt =
        std::min({Segment(x, y, 19, 6, 12, 17), Segment(x, y, 12, 17, 20, 15), Segment(x, y, 20, 15, 13, 26)}) - 1.8f;
    return PowerUpRing(x, y, bolt);
}

Rgba PuSuperJump(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    const float tri[6] = {16, 6, 24, 15, 8, 15};
    return PowerUpRing(x, y, std::min(Triangle(x, y, tri), Segment(x, y, 16, 15, 16, 25) - 2.5f));
}

Rgba PuHomingMissile(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    const float body = Segment(x, y, 8, 24, 22, 10) - 2.5f;
    const float target = std::fabs(std::hypot(x - 23, y - 9) - 3.5f) - 1.0f;
    return PowerUpRing(x, y, std::min(body, target));
}

Rgba PuDumbMissile(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    const float tri[6] = {24, 16, 18, 11, 18, 21};
    return PowerUpRing(x, y, std::min(Segment(x, y, 7, 16, 19, 16) - 3.0f, Triangle(x, y, tri)));
}

Rgba PuSuperStrength(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    // A dumb-bell.
    const float bar = Segment(x, y, 10, 16, 22, 16) - 1.5f;
    const float weights = std::min(Segment(x, y, 9, 10, 9, 22), Segment(x, y, 23, 10, 23, 22)) - 2.5f;
    return PowerUpRing(x, y, std::min(bar, weights));
}

Rgba PuFreezeClock(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    // A snow star of three strokes.
    float d = 1e9f;
    for (int i = 0; i < 3; ++i)
    {
        // Each stroke runs 9 units both ways from the centre, so three angles of 0, 60 and 120
        // degrees give all six arms.
        const float a = float(i) * kPi / 3.0f;
        d = std::min(d, Segment(x, y, 16 - 9 * std::cos(a), 16 - 9 * std::sin(a), 16 + 9 * std::cos(a),
                                16 + 9 * std::sin(a)));
    }
    return PowerUpRing(x, y, d - 1.3f);
}

Rgba Radar(float x, float y, float w, float)
{
    // Works in pixels instead of the 32-unit square, so its lines keep their width at other sizes.
    // The height is ignored; the picture has to be square.
    const float c = w * 0.5f, r = std::hypot(x - c, y - c);
    // Beyond the disc only a black fringe is left, its alpha falling from 0.3 at half a pixel
    // inside the border to 0 at the border.
    if (r > c - 0.5f)
        return {0, 0, 0, Cover(r - c + 0.5f) * 0.6f};
    // Circles at about one and two thirds of the radius, each one pixel wide: radii 21.1 and 42.2
    // in the 128-pixel picture.
    const float rings = std::min(std::fabs(r - c * 0.33f), std::fabs(r - c * 0.66f)) - 0.5f;
    const float cross = std::min(std::fabs(x - c), std::fabs(y - c)) - 0.5f;
    const float rim = std::fabs(r - (c - 1.5f)) - 1.0f;
    const float line = Cover(std::min({rings, cross, rim}));
    // line blends both colour and alpha, from a see-through green (alpha 0.55) on the face to a
    // pale opaque green on the lines.
    return {0.2f + 0.6f * line, 0.6f + 0.4f * line, 0.3f + 0.5f * line, 0.55f + 0.45f * line};
}

Rgba RadarArrow(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    const float tri[6] = {16, 3, 26, 28, 6, 28};
    return White(Cover(Triangle(x, y, tri)));
}

// Opaque white: backdrops tinted by their windows.
Rgba Solid(float, float, float, float)
{
    return White(1.0f);
}

Rgba GameArrow(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    // Points down: a shaft over a head.
    const float tri[6] = {16, 30, 3, 16, 29, 16};
    // The larger of the side and end distances cuts the shaft to x 11..21 and y 2..17. It reaches
    // one unit below the head's upper edge at y 16, so no seam shows between them.
    const float shaft = std::max(std::fabs(x - 16) - 5.0f, std::max(2.0f - y, y - 17.0f));
    return White(Cover(std::min(Triangle(x, y, tri), shaft)));
}

Rgba PopupSign(float x, float y, float w, float h)
{
    x = U(x, w), y = U(y, h);
    // An exclamation mark in a disc, the mark cut out.
    const float disc = std::hypot(x - 16, y - 16) - 14.0f;
    const float mark = std::min(Segment(x, y, 16, 8, 16, 18) - 2.0f, std::hypot(x - 16, y - 24) - 2.2f);
    // Multiplying by the mark's missing coverage makes the mark transparent, so whatever lies
    // behind the picture shows through it.
    const float cover = Cover(disc) * (1.0f - Cover(mark));
    return {1.0f, 0.85f, 0.2f, cover};
}

Rgba Award(float x, float y, float w, float h, Rgba metal)
{
    x = U(x, w), y = U(y, h);
    const float medal = std::hypot(x - 16, y - 20) - 10.0f;
    const float ribbon = std::min(Segment(x, y, 10, 2, 14, 11), Segment(x, y, 22, 2, 18, 11)) - 2.0f;
    const float shine = std::hypot(x - 13, y - 17) - 3.0f;
    // 0.5 is the distance at which Cover reaches 0, so this branch takes each pixel the medal
    // touches and the ribbon appears only outside it.
    if (medal < 0.5f)
    {
        // Lightens a soft spot up and left of the medal's centre by at most 0.25. The alpha of
        // metal is not used; the shape alone decides it.
        const float lift = 0.25f * Cover(shine);
        return {std::min(1.0f, metal.r + lift), std::min(1.0f, metal.g + lift), std::min(1.0f, metal.b + lift),
                Cover(medal)};
    }
    return {0.2f, 0.3f, 0.8f, Cover(ribbon)};
}

Rgba AwardBronze(float x, float y, float w, float h)
{
    return Award(x, y, w, h, {0.72f, 0.45f, 0.2f, 1});
}

Rgba AwardSilver(float x, float y, float w, float h)
{
    return Award(x, y, w, h, {0.75f, 0.75f, 0.78f, 1});
}

Rgba AwardGold(float x, float y, float w, float h)
{
    return Award(x, y, w, h, {0.95f, 0.78f, 0.15f, 1});
}

// A round arrow button: a disc with a play triangle, pointing right before
// the turn; quarter turns clockwise on screen.
Rgba RoundPlay(float x, float y, float w, float h, int quarterTurns, Rgba face, Rgba arrow)
{
    x = U(x, w), y = U(y, h);
    // The sample point is turned back instead of the drawing being turned forward. With one turn
    // the point (16, 24) below the centre becomes (24, 16), the tip of the triangle, so the arrow
    // points down.
    for (int i = 0; i < quarterTurns; ++i)
    {
        // Undo one clockwise turn (screen y points down).
        const float nx = y, ny = 32.0f - x;
        x = nx, y = ny;
    }
    const float disc = std::hypot(x - 16, y - 16) - 14.5f;
    // A band just inside the edge of the disc, from radius 12.1 to 14.5.
    const float rim = std::fabs(disc + 1.2f) - 1.2f;
    const float tri[6] = {11, 8, 24, 16, 11, 24};
    const float a = Triangle(x, y, tri);
    // Where the arrow has coverage, its colour is mixed over the face by that amount. Alpha still
    // comes from the disc, so the arrow's soft edge does not make the button transparent.
    if (a < 0.5f)
    {
        const float t = Cover(a);
        return {arrow.r * t + face.r * (1 - t), arrow.g * t + face.g * (1 - t), arrow.b * t + face.b * (1 - t),
                Cover(disc)};
    }
    // The rim lightens the face by up to 0.4. This can pass 1, as in the highlighted blue of 0.75
    // + 0.4, and relies on Byte to clamp it.
    const float r = Cover(rim) * 0.4f;
    return {face.r + r, face.g + r, face.b + r, Cover(disc)};
}

// Painter is a plain function pointer with no room for a turn count, so the count is a template
// argument and each turn becomes a function of its own for the table. The highlighted and pushed
// faces do the same.
template <int Turns>
Rgba RoundPlayNormal(float x, float y, float w, float h)
{
    return RoundPlay(x, y, w, h, Turns, {0.15f, 0.3f, 0.55f, 1}, {0.9f, 0.9f, 0.95f, 1});
}

template <int Turns>
Rgba RoundPlayHighlight(float x, float y, float w, float h)
{
    return RoundPlay(x, y, w, h, Turns, {0.25f, 0.45f, 0.75f, 1}, {1, 1, 1, 1});
}

template <int Turns>
Rgba RoundPlayPushed(float x, float y, float w, float h)
{
    return RoundPlay(x, y, w, h, Turns, {0.08f, 0.18f, 0.35f, 1}, {0.7f, 0.8f, 0.9f, 1});
}

// The flanges of the player box: a rounded end in the frame colour.
Rgba Flange(float x, float y, float w, float h, bool left)
{
    // The circle is centred on the side that joins the box: the right edge for the left flange,
    // the left edge for the right one. At 16 x 32 pixels the half disc has a radius of 15, which
    // leaves a pixel free at the outer end.
    const float cx = left ? w : 0.0f, r = h * 0.5f;
    const float d = std::hypot(x - cx, y - r) - (r - 1.0f);
    return White(Cover(d));
}

Rgba SysAreaLeftFlange(float x, float y, float w, float h)
{
    return Flange(x, y, w, h, true);
}

Rgba SysAreaRightFlange(float x, float y, float w, float h)
{
    return Flange(x, y, w, h, false);
}

struct GuiPicture
{
    // Goes unescaped into an XML attribute, so it must not contain quotes, '<' or '&'.
    const char* name;
    // In pixels; both the room taken in the atlas and the size handed to paint.
    int width, height;
    Painter paint;
    // Stretched far beyond its size: the ring of padding around it takes
    // its edge colours, so that filtering at its border blends nothing in.
    bool bleed = false;
};

// Every picture of "GameIcons"; the atlas is packed in this order.
const GuiPicture kGameIcons[] = {
    {"Rank", 32, 32, Rank},
    {"Clock", 32, 32, Clock},
    {"Object", 32, 32, Object},
    {"Lives", 32, 32, Lives},
    {"Laps", 32, 32, Laps},
    {"PU_random", 32, 32, PuRandom},
    {"PU_mystery", 32, 32, PuMystery},
    {"PU_superspeed", 32, 32, PuSuperSpeed},
    {"PU_superjump", 32, 32, PuSuperJump},
    {"PU_homingmissile", 32, 32, PuHomingMissile},
    {"PU_dumbmissile", 32, 32, PuDumbMissile},
    {"PU_superstrength", 32, 32, PuSuperStrength},
    {"PU_freezeclock", 32, 32, PuFreezeClock},
    {"RadarArrow", 20, 20, RadarArrow},
    {"RoundPlay", 32, 32, RoundPlayNormal<0>},
    {"RoundPlay90", 32, 32, RoundPlayNormal<1>},
    {"RoundPlay180", 32, 32, RoundPlayNormal<2>},
    {"RoundPlay270", 32, 32, RoundPlayNormal<3>},
    {"RoundPlayHighlight", 32, 32, RoundPlayHighlight<0>},
    {"RoundPlayHighlight90", 32, 32, RoundPlayHighlight<1>},
    {"RoundPlayHighlight180", 32, 32, RoundPlayHighlight<2>},
    {"RoundPlayHighlight270", 32, 32, RoundPlayHighlight<3>},
    {"RoundPlayPushed", 32, 32, RoundPlayPushed<0>},
    {"RoundPlayPushed90", 32, 32, RoundPlayPushed<1>},
    {"RoundPlayPushed180", 32, 32, RoundPlayPushed<2>},
    {"RoundPlayPushed270", 32, 32, RoundPlayPushed<3>},
    {"SysAreaLeftFlange", 16, 32, SysAreaLeftFlange},
    {"SysAreaRightFlange", 16, 32, SysAreaRightFlange},
    {"GameArrow", 64, 64, GameArrow},
    {"PopupSign", 64, 64, PopupSign},
    {"AwardBronze", 64, 64, AwardBronze},
    {"AwardSilver", 64, 64, AwardSilver},
    {"AwardGold", 64, 64, AwardGold},
    {"Radar", 128, 128, Radar},
    {"White", 16, 16, Solid, true},
};

constexpr int kAtlasSize = 512;
// The gap between neighbours, and also the width of the ring round a bleeding picture. The ring
// therefore fills the gap but does not reach into the picture beside it.
constexpr int kPad = 1;

struct Placed
{
    // Points into kGameIcons, which lives as long as the program.
    const GuiPicture* picture;
    int x, y;
};

// Shelf packing in table order; false when the atlas is too small.
bool Pack(std::vector<Placed>& placed)
{
    int x = 0, y = 0, shelf = 0;
    for (const GuiPicture& p : kGameIcons)
    {
        // Starts a new shelf when the picture would pass the right edge. The thirteen 32-pixel
        // icons, RadarArrow and RoundPlay bring x to 483; RoundPlay90 would end at 515, so it
        // opens the second shelf at (0, 33).
        if (x + p.width > kAtlasSize)
        {
            x = 0;
            y += shelf + kPad;
            shelf = 0;
        }
        if (y + p.height > kAtlasSize)
            return false;
        placed.push_back({&p, x, y});
        x += p.width + kPad;
        // The tallest picture sets the shelf's height, so the next shelf clears them all. Mixed
        // heights waste room, which makes the table order matter for the fit.
        shelf = std::max(shelf, p.height);
    }
    return true;
}

uint8_t Byte(float v)
{
    // Painters may return values above 1, and without the clamp the conversion to 8 bits could
    // wrap. Rounding is to the nearest step: 0.5 gives 128.
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

void Paint(std::vector<uint8_t>& rgba, int stride, const Placed& at)
{
    const GuiPicture& p = *at.picture;
    // With a ring the loops run one pixel past each side: for the 16-pixel "White", px goes from
    // -1 to 16, sampling the centres 0.5 and 15.5 at the two ends.
    const int ring = p.bleed ? kPad : 0;
    for (int py = -ring; py < p.height + ring; ++py)
        for (int px = -ring; px < p.width + ring; ++px)
        {
            const int x = at.x + px, y = at.y + py;
            // The ring of a picture at the edge of the atlas falls outside the buffer, and those
            // pixels are dropped. stride counts pixels, not bytes.
            if (x < 0 || y < 0 || x >= stride || y >= kAtlasSize)
                continue;
            // The ring repeats the nearest edge pixel.
            const float sx = float(std::clamp(px, 0, p.width - 1)) + 0.5f;
            const float sy = float(std::clamp(py, 0, p.height - 1)) + 0.5f;
            const Rgba c = p.paint(sx, sy, float(p.width), float(p.height));
            // Pixels are overwritten, not blended, which is enough because the packed pictures do
            // not overlap.
            uint8_t* out = &rgba[(size_t(y) * stride + x) * 4];
            out[0] = Byte(c.r);
            out[1] = Byte(c.g);
            out[2] = Byte(c.b);
            out[3] = Byte(c.a);
        }
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

std::string ImageLine(const char* name, int x, int y, int w, int h)
{
    // snprintf cuts a longer line instead of overrunning the buffer, so a very long name would
    // lose the end of its element.
    char line[200];
    std::snprintf(line, sizeof(line), "    <Image name=\"%s\" xPos=\"%d\" yPos=\"%d\" width=\"%d\" height=\"%d\" />\n",
                  name, x, y, w, h);
    return line;
}

// Opens the root element; the caller appends the image lines and the closing tag.
std::string ImagesetHead(const char* name, const char* file)
{
    return std::string("<?xml version=\"1.0\" ?>\n<Imageset version=\"2\" name=\"") + name + "\" imagefile=\"" +
           file + "\" autoScaled=\"false\" nativeHorzRes=\"1024\" nativeVertRes=\"768\">\n";
}

bool WriteGameIcons(const std::string& folder)
{
    std::vector<Placed> placed;
    // Packing comes first, so a table that has outgrown the atlas fails before either file is
    // touched.
    if (!Pack(placed))
    {
        std::fprintf(stderr, "texgen: the game icons do not fit into %d x %d\n", kAtlasSize, kAtlasSize);
        return false;
    }
    // Starts out fully transparent, which is what the gaps and the unused part of the atlas
    // remain.
    std::vector<uint8_t> rgba(size_t(kAtlasSize) * kAtlasSize * 4, 0);
    std::string xml = ImagesetHead("GameIcons", "GameIcons.png");
    for (const Placed& at : placed)
    {
        Paint(rgba, kAtlasSize, at);
        xml += ImageLine(at.picture->name, at.x, at.y, at.picture->width, at.picture->height);
    }
    xml += "</Imageset>\n";
    const std::string png = folder + "/GameIcons.png";
    // The imageset is written only if the PNG was, because && stops at the first failure.
    return stbi_write_png(png.c_str(), kAtlasSize, kAtlasSize, 4, rgba.data(), kAtlasSize * 4) != 0 &&
           WriteText(folder + "/GameIcons.imageset", xml);
}

constexpr int kTitleWidth = 512, kTitleHeight = 128;
const char kTitleText[] = "QUILLMOOR";
const char kTitleFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The game's name in bold letters, light gold over a dark outline, centred.
bool WriteTitle(const std::string& folder)
{
    std::ifstream in(kTitleFont, std::ios::binary);
    // Has to outlive info: stb_truetype keeps a pointer to these bytes and does not copy them.
    std::vector<unsigned char> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    // The test for an empty buffer comes first because the calls after it read the font's header.
    if (font.empty() || !stbtt_InitFont(&info, font.data(), stbtt_GetFontOffsetForIndex(font.data(), 0)))
    {
        std::fprintf(stderr, "texgen: cannot read the title font %s\n", kTitleFont);
        return false;
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // As tall as 96 pixels allow while the name fits with a margin.
    const float spacing = 2.0f;
    // Sum of the advances in unscaled font units, so that the scale can be solved for below.
    // Kerning is left out here and when the letters are placed.
    int units = 0;
    for (const char* c = kTitleText; *c; ++c)
    {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, *c, &advance, &bearing);
        units += advance;
    }
    // sizeof counts the terminating null, so minus 2 gives the gaps between letters: 10 - 2 = 8
    // for nine letters. The room is 512 - 24 - 16 = 472 pixels.
    const float room = float(kTitleWidth - 24) - spacing * float(sizeof(kTitleText) - 2);
    const float scale = std::min(stbtt_ScaleForPixelHeight(&info, 96.0f), room / float(units));
    const float width = float(units) * scale + spacing * float(sizeof(kTitleText) - 2);
    // Coverage of the letters alone.
    std::vector<float> cover(size_t(kTitleWidth) * kTitleHeight, 0.0f);
    float pen = (float(kTitleWidth) - width) * 0.5f;
    // Centres the span from ascent to descent; descent is negative. With scaled values of 72 and
    // -24 the baseline lies at (128 + 48) / 2 = 88, leaving 16 pixels free above and below.
    const int baseline = int((float(kTitleHeight) + float(ascent + descent) * scale) * 0.5f);
    std::vector<unsigned char> glyph;
    for (const char* c = kTitleText; *c; ++c)
    {
        int x0, y0, x1, y1;
        // The box is relative to the pen on the baseline, so y0 is negative for the part of a
        // letter above it.
        stbtt_GetCodepointBitmapBox(&info, *c, scale, scale, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        // A glyph without an outline has an empty box; it then gets no bitmap and only moves the
        // pen.
        glyph.assign(size_t(std::max(gw, 0)) * std::max(gh, 0), 0);
        if (gw > 0 && gh > 0)
            stbtt_MakeCodepointBitmap(&info, glyph.data(), gw, gh, gw, scale, scale, *c);
        // Only the drawn position is rounded. The pen keeps its fraction, so rounding errors do
        // not add up along the word.
        const int ox = int(std::lround(pen)) + x0, oy = baseline + y0;
        for (int gy = 0; gy < gh; ++gy)
            for (int gx = 0; gx < gw; ++gx)
            {
                const int tx = ox + gx, ty = oy + gy;
                // Keeps letters inside the picture. Taking the maximum means that a box
                // overlapping its neighbour cannot erase coverage already there.
                if (tx >= 0 && tx < kTitleWidth && ty >= 0 && ty < kTitleHeight)
                    cover[size_t(ty) * kTitleWidth + tx] =
                        std::max(cover[size_t(ty) * kTitleWidth + tx], glyph[size_t(gy) * gw + gx] / 255.0f);
            }
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, *c, &advance, &bearing);
        pen += float(advance) * scale + spacing;
    }
    std::vector<uint8_t> rgba(size_t(kTitleWidth) * kTitleHeight * 4, 0);
    const int outline = 3;
    for (int y = 0; y < kTitleHeight; ++y)
        for (int x = 0; x < kTitleWidth; ++x)
        {
            // The strongest letter coverage within about three pixels, which is the letter shape
            // grown by the width of the outline.
            float around = 0.0f;
            for (int dy = -outline; dy <= outline; ++dy)
                for (int dx = -outline; dx <= outline; ++dx)
                {
                    const int sx = x + dx, sy = y + dy;
                    // The limit of 10 rounds the 7 x 7 square to a disc: the offset (3, 1) with 10
                    // is in, (3, 2) with 13 is out.
                    if (sx >= 0 && sx < kTitleWidth && sy >= 0 && sy < kTitleHeight && dx * dx + dy * dy <= 10)
                        around = std::max(around, cover[size_t(sy) * kTitleWidth + sx]);
                }
            const float letter = cover[size_t(y) * kTitleWidth + x];
            // Darkens the gold from 1.0 in the top row to about 0.75 in the bottom one.
            const float shade = 0.75f + 0.25f * (1.0f - float(y) / kTitleHeight);
            uint8_t* out = &rgba[(size_t(y) * kTitleWidth + x) * 4];
            // Letter coverage mixes the gold with the dark outline colour. Pixels far from a
            // letter get the dark colour too, at alpha 0, so filtering at the outline's edge
            // brings in no foreign tint.
            out[0] = Byte(letter * 1.0f * shade + (1 - letter) * 0.1f);
            out[1] = Byte(letter * 0.85f * shade + (1 - letter) * 0.07f);
            out[2] = Byte(letter * 0.4f * shade + (1 - letter) * 0.05f);
            out[3] = Byte(std::max(letter, around));
        }
    const std::string png = folder + "/Title.png";
    std::string xml = ImagesetHead("Title", "Title.png");
    xml += ImageLine("Title", 0, 0, kTitleWidth, kTitleHeight);
    xml += "</Imageset>\n";
    return stbi_write_png(png.c_str(), kTitleWidth, kTitleHeight, 4, rgba.data(), kTitleWidth * 4) != 0 &&
           WriteText(folder + "/Title.imageset", xml);
}

} // namespace

// Returns how many of the two pictures failed, 0 to 2. The title is attempted even when the icons
// fail. The folder must already exist, as it is not created here.
int WriteGuiImages(const std::string& folder)
{
    int failures = 0;
    failures += WriteGameIcons(folder) ? 0 : 1;
    failures += WriteTitle(folder) ? 0 : 1;
    return failures;
}
