// Small helpers shared by every area: bounded formatting, 3-vector shortcuts,
// scalar clamps and signs, flag bits, packed ARGB colours and name ordering.
// Outputs and values changed in place are passed by pointer.
#pragma once

#include "Gimbrel/Geometry.h"
#include "Platform/Math/D3DXMath.h"

#include <cstdint>
#include <string_view>

// printf-style formatting into a caller's buffer of 30, 100 or 256
// characters; longer text is cut and the buffer is always terminated.
void FormatString30(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatString100(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatString256(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// out = a x b; out may be a or b.
void Vec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// v += w * s.
void Vec3AddScaled(D3DXVECTOR3* v, const D3DXVECTOR3& w, float s);
// out = a + (b - a) * t, per component.
void Vec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t);
float Vec3Length(const D3DXVECTOR3& v);

// 1, -1 or 0 (also for NaN).
float Sign(float x);
// min when value < min, else max when value > max, else value.
float Clamp(float value, float min, float max);
// The same, in place.
void ClampFloat(float* value, float min, float max);
// outMin when x <= inMin, outMax when x >= inMax, else linear between.
float MapRangeClamped(float inMin, float inMax, float x, float outMin, float outMax);
// 0 when x <= edge0, 1 when x >= edge1, else linear between.
inline float LinearStep(float edge0, float edge1, float x)
{
    return MapRangeClamped(edge0, edge1, x, 0.0f, 1.0f);
}

// Sets (or clears) bit n of the word.
template <typename T>
void SetBitFlag(T* word, int bit, bool set)
{
    const T mask = static_cast<T>(T(1) << bit);
    *word = set ? static_cast<T>(*word | mask) : static_cast<T>(*word & ~mask);
}

// Stores the value and sets the bits in the dirty word when it differs from
// the field.
template <typename T>
void SetIfChanged(T* field, T value, uint32_t* dirty, uint32_t bits)
{
    if (*field != value)
    {
        *field = value;
        *dirty |= bits;
    }
}

// Packed ARGB colours: alpha in bits 24-31, then red, green, blue in bits
// 0-7. Packing takes each channel x 255 to the nearest integer (half up),
// limited to 0..255.
uint32_t PackColour(float a, float r, float g, float b);
uint32_t PackColourOpaque(float r, float g, float b);
// The four channel bytes (0..255 each) packed.
constexpr uint32_t PackColourBytes(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
// Each byte / 255.
void UnpackColour(uint32_t colour, float* a, float* r, float* g, float* b);
// Each channel a + (b - a) t, packed again.
uint32_t LerpColour(uint32_t a, uint32_t b, float t);
// The alpha byte replaced by alpha x 255 to the nearest integer.
uint32_t SetColourAlpha(uint32_t colour, float alpha);
// The colour with alpha 255, bright enough to read: when its brightest of
// red, green and blue is below 0.45, each channel (first raised to at least
// 0.05) is scaled so that the brightest becomes 0.45.
uint32_t EnsureColourBrightness(uint32_t colour);

// The point lies in the oriented box (a sphere of radius 0 at the point).
bool PointInOrientedBox(const D3DXVECTOR3& point, const AOrientedBox& box);
// Grows the box to contain the point.
void BoundingBoxAddPoint(ABoundingBox* box, const D3DXVECTOR3& point);
// Distance from the point to the position held in the record's first three
// floats.
float DistanceToPosition(const D3DXVECTOR3& point, const void* record);

// Byte-for-byte equality of two terminated texts (case counts); two null
// texts are equal, a null text equals no other.
bool StringsEqual(const char* a, const char* b);

// Ordering of name-keyed trees: byte by byte, strcmp order.
struct NameKeyLess
{
    using is_transparent = void;
    bool operator()(const char* a, const char* b) const;
    bool operator()(std::string_view a, std::string_view b) const { return a.compare(b) < 0; }
};
