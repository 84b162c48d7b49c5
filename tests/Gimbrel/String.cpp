/*
 * Checks the string helpers: UTF-8 decoding, copies between narrow and wide text, bounded editing
 * and formatting, and parsing of values. Two rules run through the cases. Buffer sizes count the
 * terminator, so a size of 4 holds three characters, and longer output is cut. The parsers return
 * whether they succeeded and change the caller's variable only on success.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Gimbrel/String.h"
#include "Platform/Math/D3DXMath.h"

using namespace Gimbrel;

namespace
{

std::u16string Convert(const std::string& bytes, std::size_t size, bool* ok)
{
    // The # fill shows up in the result if the terminator is written too late.
    std::vector<char16_t> buffer(size + 1, u'#');
    *ok = Utf8ToUtf16(buffer.data(), size, bytes.c_str());
    return std::u16string(buffer.data());
}

} // namespace

TEST(String, Utf8Decoding)
{
    struct Case
    {
        const char* bytes;
        std::size_t size;
        bool ok;
        std::u16string units;
    };
    // Illegal bytes give false, while running out of text or room still gives true with the whole
    // characters so far. F0 9F 98 80 is U+1F600; less 0x10000 that is 0xF600, whose upper ten bits
    // 0x3D give D83D and whose lower ten bits 0x200 give DE00. With size 4, "ab" leaves one unit
    // free, so this pair is dropped whole instead of being split.
    const Case cases[] = {
        {"abc", 16, true, u"abc"},
        {"\xC3\xA9", 16, true, {0x00E9}},
        {"\xE2\x82\xAC", 16, true, {0x20AC}},
        {"\xF0\x9F\x98\x80", 16, true, {0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", 16, true, {0xDBFF, 0xDFFF}},
        {"\xED\xA0\x80", 16, true, {0xD800}},          // encoded surrogate kept (lenient)
        {"\xC0\x80", 16, false, u""},                   // overlong
        {"a\xC1\xBF", 16, false, u"a"},                 // overlong, output so far kept
        {"\x80", 16, false, u""},                        // lone continuation byte
        {"\xE0\x9F\xBF", 16, false, u""},               // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", 16, false, u""},           // overlong four-byte form
        {"\xF4\x90\x80\x80", 16, false, u""},           // above U+10FFFF
        {"\xF5\x80\x80\x80", 16, false, u""},           // lead beyond F4
        {"\xF8\x88\x80\x80\x80", 16, false, u""},       // five-byte form
        {"\xE2\x28\xA1", 16, false, u""},               // bad continuation
        {"x\xE2\x82", 16, true, u"x"},                  // cut short at the end
        {"\xE2\x82\xAC", 1, true, u""},                 // no room: terminator only
        {"ab\xF0\x9F\x98\x80", 4, true, u"ab"},         // the pair does not fit in one unit
        {"abcdef", 4, true, u"abc"},
        {"", 4, true, u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        bool ok = false;
        EXPECT_EQ(Convert(c.bytes, c.size, &ok), c.units);
        EXPECT_EQ(ok, c.ok);
    }
}

// The converter moves both cursors as it goes and leaves them at the first sequence it did not
// convert, so a caller can go on from there.
TEST(String, ConvertReportsWhereItStopped)
{
    const unsigned char text[] = {'a', 0xE2, 0x82, 0xAC, 0xE2, 0x82};
    char16_t out[8];
    const unsigned char* in = text;
    char16_t* cursor = out;
    // The text ends in the middle of a second three-byte sequence: "a" and the first sequence make
    // two units, and the source stays at offset 4.
    EXPECT_EQ(ConvertUtf8ToUtf16(&in, text + sizeof(text), &cursor, out + 8, true), UTF8_SOURCE_EXHAUSTED);
    EXPECT_EQ(in, text + 4);
    EXPECT_EQ(cursor, out + 2);

    in = text;
    cursor = out;
    EXPECT_EQ(ConvertUtf8ToUtf16(&in, text + 4, &cursor, out + 1, true), UTF8_TARGET_EXHAUSTED);
    EXPECT_EQ(in, text + 1); // at the sequence that did not fit
    EXPECT_EQ(cursor, out + 1);

    const unsigned char surrogate[] = {0xED, 0xA0, 0x80};
    in = surrogate;
    cursor = out;
    // The last argument selects lenient decoding. Strict mode refuses the encoded surrogate and
    // moves neither cursor, so the lenient call below starts from the same place.
    EXPECT_EQ(ConvertUtf8ToUtf16(&in, surrogate + 3, &cursor, out + 8, false), UTF8_SOURCE_ILLEGAL);
    EXPECT_EQ(in, surrogate);
    EXPECT_EQ(ConvertUtf8ToUtf16(&in, surrogate + 3, &cursor, out + 8, true), UTF8_OK);
    EXPECT_EQ(out[0], 0xD800);

    const unsigned char legal[] = {0xF4, 0x8F, 0x80, 0x80};
    EXPECT_TRUE(IsLegalUtf8(4, legal));
    // Sequences are one to four bytes long; other lengths are refused whatever the bytes.
    EXPECT_FALSE(IsLegalUtf8(5, legal));
    EXPECT_FALSE(IsLegalUtf8(0, legal));
}

TEST(String, NarrowAndWideCopies)
{
    char16_t wide[8];
    // The literal is split because a hex escape takes in all hex digits that follow, and "a" is
    // one.
    CopyNarrowToWide(wide, 8, "\xE9" "a");
    // The byte is widened with its sign: 0xE9 is -23 as a signed char, which becomes 0xFFE9. Code
    // that compares wide text with characters above 0x7F has to expect this.
    EXPECT_EQ(wide[0], 0xFFE9);
    EXPECT_EQ(wide[1], u'a');
    EXPECT_EQ(wide[2], 0);
    char narrow[8];
    CopyWideToNarrow(narrow, 8, wide);
    EXPECT_STREQ(narrow, "\xE9" "a");

    // Every byte survives the round trip.
    char all[256];
    // Starts at 1 because a zero byte would end the string; 255 bytes and the terminator fill the
    // array.
    for (int i = 1; i < 256; ++i)
        all[i - 1] = static_cast<char>(i);
    all[255] = '\0';
    char16_t wideAll[256];
    char back[256];
    CopyNarrowToWide(wideAll, 256, all);
    CopyWideToNarrow(back, 256, wideAll);
    EXPECT_STREQ(back, all);

    CopyNarrowToWide(wide, 3, "abcdef");
    EXPECT_EQ(std::u16string(wide), u"ab");
    const char16_t source[] = {0x0141, u'b', u'c', 0};
    // Narrowing keeps the low byte alone, so 0x0141 becomes 0x41; size 3 leaves room for two
    // characters.
    CopyWideToNarrow(narrow, 3, source);
    EXPECT_STREQ(narrow, "\x41" "b");
}

TEST(String, BoundedTextOperations)
{
    char buffer[4] = "ab";
    AppendChar(buffer, sizeof(buffer), 'c');
    EXPECT_STREQ(buffer, "abc");
    AppendChar(buffer, sizeof(buffer), 'd'); // no room for it and the terminator
    EXPECT_STREQ(buffer, "abc");

    char copy[5];
    EXPECT_TRUE(CopyString(copy, sizeof(copy), "abcd"));
    EXPECT_FALSE(CopyString(copy, sizeof(copy), "abcdef"));
    EXPECT_STREQ(copy, "abcd");

    char lower[] = "MiXeD_Case.XML";
    StringToLower(lower);
    EXPECT_STREQ(lower, "mixed_case.xml");

    EXPECT_EQ(CompareNoCase("Map_A", "map_a"), 0);
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(CompareNoCase("abcd", "ABC"), 0);
    // Only the first 7 characters, "english", are compared, so the different endings do not
    // matter.
    EXPECT_EQ(CompareNoCase("english.xml", "ENGLISH_x", 7), 0);

    char formatted[6];
    // Five characters and the terminator fit, so the number loses its last digits and does not
    // overrun the buffer.
    FormatInt(formatted, sizeof(formatted), -1234567);
    EXPECT_STREQ(formatted, "-1234");
    FormatFloat(formatted, sizeof(formatted), 1.5f);
    EXPECT_STREQ(formatted, "1.500");
    char vector[64];
    FormatVector3(vector, sizeof(vector), D3DXVECTOR3(1.0f, -2.5f, 0.0f));
    EXPECT_STREQ(vector, "1.000000 -2.500000 0.000000");
}

TEST(String, ParseValues)
{
    struct BoolCase
    {
        const char* text;
        bool ok;
        bool value;
    };
    const BoolCase bools[] = {
        {"0", true, false}, {"false", true, false}, {"F", true, false}, {"1", true, true},
        {"true", true, true}, {"T", true, true},    {"yes", false, false}, {"", false, false},
    };
    for (const BoolCase& c : bools)
    {
        SCOPED_TRACE(c.text);
        // Starts at the opposite of the expected value, so a parser that forgot to store its
        // result would be caught.
        bool value = !c.value;
        EXPECT_EQ(ParseBool(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : !c.value); // unchanged on failure
    }
    bool untouched = true;
    EXPECT_FALSE(ParseBool(nullptr, untouched));
    EXPECT_TRUE(untouched);

    int number = 7;
    EXPECT_TRUE(ParseInt(" -42", number));
    EXPECT_EQ(number, -42);
    EXPECT_FALSE(ParseInt("x", number));
    EXPECT_FALSE(ParseInt(nullptr, number));
    EXPECT_EQ(number, -42);
    // Numbers that do not fit fail instead of giving some value.
    EXPECT_FALSE(ParseInt("99999999999", number));
    EXPECT_FALSE(ParseInt("-2147483649", number));
    EXPECT_EQ(number, -42);
    EXPECT_TRUE(ParseInt("2147483647", number));
    EXPECT_EQ(number, 2147483647);
    EXPECT_TRUE(ParseInt("+12abc", number)); // a leading number, like "%d"
    EXPECT_EQ(number, 12);

    float value = 3.0f;
    EXPECT_TRUE(ParseFloat("0.25", value));
    EXPECT_EQ(value, 0.25f);
    EXPECT_FALSE(ParseFloat("abc", value));
    // Beyond the largest float, about 3.4e38, so it fails instead of giving infinity.
    EXPECT_FALSE(ParseFloat("1e39", value));
    EXPECT_EQ(value, 0.25f);

    D3DXVECTOR3 vector(9.0f, 9.0f, 9.0f);
    EXPECT_TRUE(ParseVector3("1 -2 3.5", vector));
    EXPECT_EQ(vector, D3DXVECTOR3(1.0f, -2.0f, 3.5f));
    EXPECT_FALSE(ParseVector3("1 2", vector));
    // The third number fails after two good ones, and still none of the components is stored.
    EXPECT_FALSE(ParseVector3("1 2 -1e40", vector));
    EXPECT_EQ(vector, D3DXVECTOR3(1.0f, -2.0f, 3.5f));

    D3DXQUATERNION rotation(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(ParseQuaternion("0 0 0 2", rotation));
    EXPECT_EQ(rotation.x, 0.0f);
    EXPECT_EQ(rotation.y, 0.0f);
    EXPECT_EQ(rotation.z, 0.0f);
    EXPECT_FLOAT_EQ(rotation.w, 1.0f);
    // The result is scaled to unit length: 0 3 0 4 has length 5 and becomes 0.6 and 0.8. A
    // quaternion of length zero cannot be scaled, so it is refused below.
    EXPECT_TRUE(ParseQuaternion("0 3 0 4", rotation));
    EXPECT_FLOAT_EQ(rotation.y, 0.6f);
    EXPECT_FLOAT_EQ(rotation.w, 0.8f);
    EXPECT_FALSE(ParseQuaternion("1 2 3", rotation));
    EXPECT_FALSE(ParseQuaternion("0 0 0 0", rotation)); // no direction
    EXPECT_FLOAT_EQ(rotation.w, 0.8f);
}
