/*
 * Shared helpers that keep no state: results go to the return value or to memory the caller passes
 * in. The three formatting functions differ only in the size they hand to one bounded formatter.
 * Colour blending and brightening split a packed colour into float channels, change them and pack
 * them again, with one rounding function deciding each byte.
 */
#include "Gimbrel/Helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{

// A size of 30 leaves room for 29 characters and the terminator. A null buffer is left alone; a
// null format gives an empty text.
void FormatInto(char* buffer, size_t size, const char* format, va_list args)
{
    if (!buffer)
        return;
    if (!format)
    {
        buffer[0] = '\0';
        return;
    }
    int written = std::vsnprintf(buffer, size, format, args);
    if (written < 0)
        buffer[0] = '\0';
}

// Channel value 0..1 to a byte: nearest integer, half up, limited to 0..255.
uint32_t ChannelByte(float v)
{
    const float s = std::floor(v * 255.0f + 0.5f);
    // The negated test sends NaN to 0 as well. Both limits come before the cast, which is
    // undefined for values out of range.
    if (!(s > 0.0f))
        return 0;
    if (s >= 255.0f)
        return 255;
    return static_cast<uint32_t>(s);
}

} // namespace

void FormatString30(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatInto(buffer, 30, format, args);
    va_end(args);
}

void FormatString100(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatInto(buffer, 100, format, args);
    va_end(args);
}

void FormatString256(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatInto(buffer, 256, format, args);
    va_end(args);
}

void Vec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVec3Cross(out, &a, &b);
}

void Vec3AddScaled(D3DXVECTOR3* v, const D3DXVECTOR3& w, float s)
{
    v->x += s * w.x;
    v->y += s * w.y;
    v->z += s * w.z;
}

void Vec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t)
{
    D3DXVec3Lerp(out, &a, &b, t);
}

float Vec3Length(const D3DXVECTOR3& v)
{
    return D3DXVec3Length(&v);
}

float Sign(float x)
{
    if (x > 0.0f)
        return 1.0f;
    if (x < 0.0f)
        return -1.0f;
    return 0.0f;
}

float Clamp(float value, float min, float max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

void ClampFloat(float* value, float min, float max)
{
    *value = Clamp(*value, min, max);
}

float MapRangeClamped(float inMin, float inMax, float x, float outMin, float outMax)
{
    // With inMin equal to inMax, every x except NaN leaves by these two returns, so the division
    // never sees a zero range. outMin may exceed outMax: 2.5 in 0..10 mapped to 1..0 gives 1 +
    // 0.25 * -1 = 0.75.
    if (x <= inMin)
        return outMin;
    if (x >= inMax)
        return outMax;
    return outMin + (x - inMin) / (inMax - inMin) * (outMax - outMin);
}

uint32_t PackColour(float a, float r, float g, float b)
{
    return (ChannelByte(a) << 24) | (ChannelByte(r) << 16) | (ChannelByte(g) << 8) | ChannelByte(b);
}

uint32_t PackColourOpaque(float r, float g, float b)
{
    return PackColour(1.0f, r, g, b);
}

void UnpackColour(uint32_t colour, float* a, float* r, float* g, float* b)
{
    *a = static_cast<float>((colour >> 24) & 0xFF) / 255.0f;
    *r = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    *g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    *b = static_cast<float>(colour & 0xFF) / 255.0f;
}

uint32_t LerpColour(uint32_t a, uint32_t b, float t)
{
    float ca[4], cb[4];
    UnpackColour(a, &ca[0], &ca[1], &ca[2], &ca[3]);
    UnpackColour(b, &cb[0], &cb[1], &cb[2], &cb[3]);
    float c[4];
    // t is not limited here: outside 0..1 the channels extrapolate, and packing cuts them to
    // 0..255.
    for (int i = 0; i < 4; ++i)
        c[i] = ca[i] + (cb[i] - ca[i]) * t;
    return PackColour(c[0], c[1], c[2], c[3]);
}

uint32_t SetColourAlpha(uint32_t colour, float alpha)
{
    return (colour & 0x00FFFFFFu) | (ChannelByte(alpha) << 24);
}

uint32_t EnsureColourBrightness(uint32_t colour)
{
    constexpr float kMinimum = 0.45f, kFloor = 0.05f;
    float a, r, g, b;
    UnpackColour(colour, &a, &r, &g, &b);
    const float brightest = std::max(r, std::max(g, b));
    if (brightest < kMinimum)
    {
        r = std::max(r, kFloor);
        g = std::max(g, kFloor);
        b = std::max(b, kFloor);
        // The raised channels keep this divisor at 0.05 or more, so black turns grey: 0.45 / 0.05
        // = 9 brings each channel to 0.45, byte 115.
        const float scale = kMinimum / std::max(r, std::max(g, b));
        r *= scale;
        g *= scale;
        b *= scale;
    }
    return PackColour(1.0f, r, g, b);
}

bool PointInOrientedBox(const D3DXVECTOR3& point, const AOrientedBox& box)
{
    return SphereOverlapsOrientedBox(ABoundingSphere(point, 0.0f), box);
}

void BoundingBoxAddPoint(ABoundingBox* box, const D3DXVECTOR3& point)
{
    box->ExtendByPoint(point, 0.0f);
}

float DistanceToPosition(const D3DXVECTOR3& point, const void* record)
{
    float position[3];
    // Copied as bytes, so the record may have any type and alignment.
    std::memcpy(position, record, sizeof(position));
    const D3DXVECTOR3 d(point.x - position[0], point.y - position[1], point.z - position[2]);
    return Vec3Length(d);
}

bool StringsEqual(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

bool NameKeyLess::operator()(const char* a, const char* b) const
{
    // Null sorts as an empty name, so both are the same key here, while StringsEqual tells them
    // apart.
    return std::strcmp(a ? a : "", b ? b : "") < 0;
}
