/*
 * Calls small formatting, vector, scalar, colour, box and string functions with fixed inputs and
 * compares the results with values worked out by hand. Each test keeps its inputs in local
 * variables, so no test depends on another having run. Most of the cases sit on limits: text
 * longer than its buffer, an output that is also an input, values outside a range, halves that
 * must round, and null strings.
 */
#include "Gimbrel/Helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

TEST(Helpers, FormatStringCutsAndTerminates)
{
    // The fill with 'x' makes a missing terminator visible: "perlin3" would then run on into the
    // x's and the comparison would fail.
    char b30[30];
    std::memset(b30, 'x', sizeof(b30));
    FormatString30(b30, "perlin%i", 3);
    EXPECT_STREQ(b30, "perlin3");
    // 40 characters go into 30 bytes: 29 are kept and the last byte holds the terminator.
    FormatString30(b30, "%s", "0123456789012345678901234567890123456789");
    EXPECT_EQ(std::strlen(b30), 29u);
    EXPECT_EQ(std::string(b30), "01234567890123456789012345678");

    char b100[100];
    FormatString100(b100, "%f %f %f", 1.0, 2.5, -3.0);
    EXPECT_STREQ(b100, "1.000000 2.500000 -3.000000");
    FormatString100(b100, "%s", std::string(300, 'a').c_str());
    EXPECT_EQ(std::strlen(b100), 99u);

    char b256[256];
    FormatString256(b256, "demos/%s.dmo", "race");
    EXPECT_STREQ(b256, "demos/race.dmo");
    FormatString256(b256, "%s", std::string(400, 'b').c_str());
    EXPECT_EQ(std::strlen(b256), 255u);
}

TEST(Helpers, VectorShortcuts)
{
    D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0), out;
    Vec3Cross(&out, a, b);
    EXPECT_EQ(out, D3DXVECTOR3(0, 0, 1));
    // Storing x before z is computed would fail here: a.x would already be 0, and z = a.x * b.y -
    // a.y * b.x would give 0 instead of 1.
    Vec3Cross(&a, a, b); // out is an input
    EXPECT_EQ(a, D3DXVECTOR3(0, 0, 1));
    Vec3Cross(&b, D3DXVECTOR3(0, 0, 1), b); // z x y = -x
    EXPECT_EQ(b, D3DXVECTOR3(-1, 0, 0));

    D3DXVECTOR3 v(1, 2, 3);
    // Per component: 1 + 1 * 2 = 3, 2 - 1 * 2 = 0, 3 + 2 * 2 = 7.
    Vec3AddScaled(&v, D3DXVECTOR3(1, -1, 2), 2.0f);
    EXPECT_EQ(v, D3DXVECTOR3(3, 0, 7));

    Vec3Lerp(&out, D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(4, 0, 8), 0.25f);
    EXPECT_EQ(out, D3DXVECTOR3(1, 7.5f, 2));
    EXPECT_FLOAT_EQ(Vec3Length(D3DXVECTOR3(2, 3, 6)), 7.0f);

    // The position is read from the start of the record, so pos has to stay the first member. The
    // distance is that of (3, 4, 0), which is 5.
    struct Record
    {
        float pos[3];
        int other;
    } record = {{1, 2, 3}, 42};
    EXPECT_FLOAT_EQ(DistanceToPosition(D3DXVECTOR3(4, 6, 3), &record), 5.0f);
}

TEST(Helpers, Scalars)
{
    EXPECT_EQ(Sign(3.5f), 1.0f);
    EXPECT_EQ(Sign(-0.1f), -1.0f);
    EXPECT_EQ(Sign(0.0f), 0.0f);
    EXPECT_EQ(Sign(-0.0f), 0.0f);
    // NaN is neither above nor below zero, so it must end in the zero case.
    EXPECT_EQ(Sign(NAN), 0.0f);

    EXPECT_EQ(Clamp(5, 0, 1), 1.0f);
    EXPECT_EQ(Clamp(-5, 0, 1), 0.0f);
    EXPECT_EQ(Clamp(0.5f, 0, 1), 0.5f);
    EXPECT_EQ(Clamp(0.5f, 2, 1), 2.0f); // the minimum is tested first
    float f = 7.0f;
    ClampFloat(&f, -1.0f, 2.0f);
    EXPECT_EQ(f, 2.0f);

    struct Case
    {
        float x, result;
    };
    // An x outside 0..2 takes the nearer end of the output range. Inside it, 0.5 is a quarter of
    // the way: 10 + 0.25 * 10 = 12.5.
    const Case cases[] = {{0, 10}, {-1, 10}, {2, 20}, {5, 20}, {1, 15}, {0.5f, 12.5f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MapRangeClamped(0, 2, c.x, 10, 20), c.result) << c.x;
    // Reversed output range.
    EXPECT_FLOAT_EQ(MapRangeClamped(0, 1, 0.25f, 1, 0), 0.75f);
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{0.5f, 0.25f}, Case{2, 1}, Case{3, 1}})
        EXPECT_FLOAT_EQ(LinearStep(0, 2, c.x), c.result) << c.x;

    uint32_t word = 0;
    SetBitFlag(&word, 0, true);
    SetBitFlag(&word, 31, true);
    EXPECT_EQ(word, 0x80000001u);
    SetBitFlag(&word, 0, false);
    EXPECT_EQ(word, 0x80000000u);
    int32_t signedWord = -1;
    // Clearing bit 3 of a word with all bits set takes 8 away: -1 - 8 = -9.
    SetBitFlag(&signedWord, 3, false);
    EXPECT_EQ(signedWord, -9);
}

TEST(Helpers, Colours)
{
    // The first argument is the alpha byte.
    EXPECT_EQ(PackColour(1.0f, 0.0f, 0.0f, 0.0f), 0xFF000000u);
    EXPECT_EQ(PackColour(0.0f, 1.0f, 0.5f, 0.25f), 0x00FF8040u); // 127.5 -> 128, 63.75 -> 64
    EXPECT_EQ(PackColour(0.5f, 0.0f, 0.0f, 1.0f), 0x800000FFu);
    EXPECT_EQ(PackColour(1.0f, 1.0f, 1.0f, 1.0f), 0xFFFFFFFFu);
    // Out of range values are limited, not wrapped.
    EXPECT_EQ(PackColour(2.0f, -1.0f, 1.5f, 0.0f), 0xFF00FF00u);
    EXPECT_EQ(PackColourOpaque(1.0f, 0.0f, 0.0f), 0xFFFF0000u);
    // 0.2 * 255 = 51, which is 0x33.
    EXPECT_EQ(PackColourOpaque(0.0f, 0.2f, 0.0f), 0xFF003300u);

    float a, r, g, b;
    UnpackColour(0x80FF4000u, &a, &r, &g, &b);
    EXPECT_FLOAT_EQ(a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    // Packing what was unpacked gives the same word.
    for (uint32_t c : {0x00000000u, 0x12345678u, 0xFFFFFFFFu, 0x80FF4000u, 0x01FE7F80u})
    {
        // Each byte n becomes n / 255, so packing has to round to the nearest step; cutting off
        // the fraction could lose one.
        UnpackColour(c, &a, &r, &g, &b);
        EXPECT_EQ(PackColour(a, r, g, b), c);
    }

    EXPECT_EQ(LerpColour(0x00000000u, 0xFFFFFFFFu, 0.0f), 0x00000000u);
    EXPECT_EQ(LerpColour(0x00000000u, 0xFFFFFFFFu, 1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(LerpColour(0xFF0000FFu, 0x00FF0000u, 0.5f), 0x80800080u); // 127.5 rounds up
    // Alpha goes from 10 to 100: 10 + 90 * 0.25 = 32.5, rounded to 33 (0x21). Blue goes from 20 to
    // 10: 17.5, rounded to 18 (0x12).
    EXPECT_EQ(LerpColour(0x0AFF9614u, 0x64FF0A0Au, 0.25f), 0x21FF7312u); // 32.5, 255, 115, 17.5

    EXPECT_EQ(SetColourAlpha(0xFF123456u, 0.0f), 0x00123456u);
    EXPECT_EQ(SetColourAlpha(0x00123456u, 0.7f), 0xB3123456u); // 178.5 -> 179

    const struct
    {
        // Second row: the brightest channel is 48 and 0.45 * 255 = 114.75, a factor of about 2.39,
        // so 16, 32, 48 become 38, 77, 115 (0x26, 0x4D, 0x73).
        uint32_t in, out;
    } bright[] = {
        {0x80FF4000u, 0xFFFF4000u}, // bright enough: only the alpha changes
        {0x00102030u, 0xFF264D73u}, // the brightest channel to 0.45, the rest in proportion
        {0xFF000000u, 0xFF737373u}, // black: every channel floored at 0.05 first
        {0xFF003C00u, 0xFF187318u}, // a dark green keeps its hue over the floor
        {0xFF737373u, 0xFF737373u}, // exactly 0.45 stays
    };
    for (const auto& row : bright)
        EXPECT_EQ(EnsureColourBrightness(row.in), row.out) << std::hex << row.in;
}

TEST(Helpers, BoxesAndPoints)
{
    AOrientedBox box;
    box.SetFromBoundingBox(ABoundingBox(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1)));
    EXPECT_TRUE(PointInOrientedBox(D3DXVECTOR3(0.5f, -0.5f, 1.0f), box));
    EXPECT_TRUE(PointInOrientedBox(D3DXVECTOR3(1, 1, 1), box)); // corner counts
    EXPECT_FALSE(PointInOrientedBox(D3DXVECTOR3(1.01f, 0, 0), box));

    // A new box must count as empty: if it started as a point at the origin, Min.y would end at 0
    // and not at 2.
    ABoundingBox b;
    BoundingBoxAddPoint(&b, D3DXVECTOR3(1, 2, 3));
    BoundingBoxAddPoint(&b, D3DXVECTOR3(-1, 5, 0));
    EXPECT_EQ(b.Min, D3DXVECTOR3(-1, 2, 0));
    EXPECT_EQ(b.Max, D3DXVECTOR3(1, 5, 3));
}

TEST(Helpers, Strings)
{
    EXPECT_TRUE(StringsEqual("abc", "abc"));
    EXPECT_FALSE(StringsEqual("abc", "ABC"));
    EXPECT_FALSE(StringsEqual("abc", "abcd"));
    EXPECT_TRUE(StringsEqual("", ""));
    EXPECT_TRUE(StringsEqual(nullptr, nullptr));
    EXPECT_FALSE(StringsEqual("a", nullptr));

    NameKeyLess less;
    EXPECT_TRUE(less("Jeep", "jeep")); // byte order: upper case first
    EXPECT_FALSE(less("b", "a"));
    EXPECT_FALSE(less("a", "a"));
    EXPECT_TRUE(less("a", "ab"));
    // Where char is signed, 0xC3 is negative and a plain char comparison would put it before 'z'.
    EXPECT_TRUE(less("z", "\xC3\xA9")); // bytes above 127 sort after ASCII
    EXPECT_TRUE(less(std::string("z"), std::string("\xC3\xA9")));

    // The map stores just the pointers, so the key texts must outlive it. String literals do;
    // key.c_str() is used for a lookup only.
    std::map<const char*, int, NameKeyLess> names;
    std::string key = "jeep";
    names["jeep"] = 1;
    names["Buggy"] = 2;
    EXPECT_EQ(names.count(key.c_str()), 1u); // found by content, not address
    EXPECT_STREQ(names.begin()->first, "Buggy");
}
