/*
 * Provides string helpers for bounded copying, case-blind comparison, UTF-8 checking and
 * conversion, and moving values to and from text. The buffer functions take a size in characters,
 * including the terminator, and cut off what does not fit. UTF-8 work rests on TrailingBytes for
 * the length and IsLegalUtf8 for the bytes, used both by the validating functions and by the
 * UTF-16 converter. The parsers share two cursor-based converters and write their result only on
 * success, so a caller can preset a default.
 */
#include "Gimbrel/String.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Math/D3DXMath.h"

namespace Gimbrel
{

void StringToLower(char* text)
{
    if (!text)
        return;
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 0x7F may have.
    for (; *text; ++text)
        *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

void CopyWideToNarrow(char* buffer, std::size_t size, const char16_t* text)
{
    if (!buffer || size == 0)
        return;
    std::size_t i = 0;
    // Keeps only the low byte of each unit, so 0x0141 becomes 0x41, the letter A. Stopping at i +
    // 1 < size reserves room for the terminator.
    if (text)
        for (; text[i] != 0 && i + 1 < size; ++i)
            buffer[i] = static_cast<char>(text[i] & 0xFF);
    buffer[i] = '\0';
}

void CopyNarrowToWide(char16_t* buffer, std::size_t size, const char* text)
{
    if (!buffer || size == 0)
        return;
    std::size_t i = 0;
    // Bytes above 0x7F are sign-extended: 0xE9 becomes 0xFFE9. CopyWideToNarrow masks with 0xFF
    // and so gets the original byte back.
    if (text)
        for (; text[i] != 0 && i + 1 < size; ++i)
            buffer[i] = static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(text[i])));
    buffer[i] = 0;
}

void AppendChar(char* buffer, std::size_t size, char character)
{
    if (!buffer || size == 0)
        return;
    // The search is bounded by size, so a buffer without a terminator gives length == size and is
    // left alone. With size 4, "ab" can still take a character, but "abc" cannot.
    const std::size_t length = strnlen(buffer, size);
    if (length + 2 > size)
        return;
    buffer[length] = character;
    buffer[length + 1] = '\0';
}

bool CopyString(char* buffer, std::size_t size, const char* text)
{
    if (!buffer || size == 0)
        return false;
    if (!text)
        text = "";
    std::size_t i = 0;
    for (; text[i] != '\0' && i + 1 < size; ++i)
        buffer[i] = text[i];
    buffer[i] = '\0';
    // True only if the whole text was copied. With size 4, "abcd" leaves "abc" in the buffer and
    // returns false.
    return text[i] == '\0';
}

int CompareNoCase(const char* a, const char* b)
{
    // The largest size_t serves as no limit; the comparison then ends at a difference or a
    // terminator.
    return CompareNoCase(a, b, static_cast<std::size_t>(-1));
}

int CompareNoCase(const char* a, const char* b, std::size_t count)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (std::size_t i = 0; i < count; ++i)
    {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
        // Both characters are equal here, so a zero means both strings ended together. Without
        // this the loop would read past their ends.
        if (ca == 0)
            return 0;
    }
    return 0;
}

// UTF-8 ---------------------------------------------------------------------

namespace
{

// Continuation bytes announced by a lead byte.
int TrailingBytes(unsigned char lead)
{
    // Stray continuation bytes, 0x80 to 0xBF, also land here and count as single bytes;
    // IsLegalUtf8 then rejects them by their lead value.
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Subtracted after summing the bytes of a sequence of 1 to 4 bytes (removes
// the lead and continuation markers).
const std::uint32_t SEQUENCE_OFFSETS[4] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u};

} // namespace

bool IsLegalUtf8(int length, const unsigned char* bytes)
{
    // The length should be the one the lead byte announces, as it is not compared with the lead
    // here, and that many bytes must be readable.
    if (length < 1 || length > 4 || !bytes)
        return false;
    for (int i = length - 1; i >= 2; --i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return false;
    const unsigned char lead = bytes[0];
    if (length >= 2)
    {
        const unsigned char second = bytes[1];
        if (second > 0xBF)
            return false;
        // The second byte has tighter limits after some leads. After 0xE0 or 0xF0 a lower value
        // would encode a character that fits a shorter sequence, and after 0xF4 anything above
        // 0x8F would exceed 0x10FFFF. Surrogates, lead 0xED, are not rejected here; callers decide
        // about them.
        unsigned char lowest = 0x80;
        if (lead == 0xE0)
            lowest = 0xA0;
        else if (lead == 0xF0)
            lowest = 0x90;
        if (second < lowest)
            return false;
        if (lead == 0xF4 && second > 0x8F)
            return false;
    }
    // 0xC0 and 0xC1 are excluded because they could only encode values below 0x80, which need a
    // single byte.
    return lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4);
}

namespace
{

// Length of the well-formed sequence at text (encoded surrogates are none),
// or 0 when none starts there.
int ValidSequenceLength(const unsigned char* text)
{
    const int extra = TrailingBytes(*text);
    if (extra > 3)
        return 0;
    // Looks for the terminator before the sequence is examined, so a character cut off at the end
    // of the string is never read past it.
    for (int i = 1; i <= extra; ++i)
        if (!text[i])
            return 0;
    if (extra == 2 && text[0] == 0xED && text[1] >= 0xA0)
        return 0;
    return IsLegalUtf8(extra + 1, text) ? extra + 1 : 0;
}

} // namespace

bool IsValidUtf8(const char* text)
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*in)
    {
        const int length = ValidSequenceLength(in);
        if (length == 0)
            return false;
        in += length;
    }
    return true;
}

bool CopyValidUtf8(std::string& out, const char* text)
{
    // Cleared before text is read, so text must not point into out.
    out.clear();
    bool valid = true;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*in)
    {
        const int length = ValidSequenceLength(in);
        if (length > 0)
        {
            out.append(reinterpret_cast<const char*>(in), std::size_t(length));
            in += length;
        }
        else
        {
            out += "\xEF\xBF\xBD";
            valid = false;
            // Skips one byte only, so that reading can resume at the next good character. The
            // bytes E2 82 41 give two replacement characters followed by A.
            ++in;
        }
    }
    return valid;
}

EUtf8Result ConvertUtf8ToUtf16(const unsigned char** source, const unsigned char* sourceEnd,
                               char16_t** target, char16_t* targetEnd, bool lenient)
{
    const unsigned char* in = *source;
    char16_t* out = *target;
    EUtf8Result result = UTF8_OK;
    while (in < sourceEnd)
    {
        const int extra = TrailingBytes(*in);
        // The lead and its extra bytes must all lie before sourceEnd, and this must be known
        // before IsLegalUtf8 reads them. On any stop, *source is left at the start of the sequence
        // that was not converted.
        if (extra >= sourceEnd - in)
        {
            result = UTF8_SOURCE_EXHAUSTED;
            break;
        }
        if (!IsLegalUtf8(extra + 1, in))
        {
            result = UTF8_SOURCE_ILLEGAL;
            break;
        }
        // Legal sequences are at most 4 bytes long.
        std::uint32_t value = 0;
        // Adds the bytes with their marker bits included and removes those in one subtraction. For
        // C3 A9 the sum is 0x30C0 + 0xA9 = 0x3169, and subtracting 0x3080 leaves 0xE9.
        for (int i = 0; i <= extra; ++i)
        {
            if (i > 0)
                value <<= 6;
            value += in[i];
        }
        value -= SEQUENCE_OFFSETS[extra];

        if (out >= targetEnd)
        {
            result = UTF8_TARGET_EXHAUSTED;
            break;
        }
        if (value <= 0xFFFF)
        {
            // Lenient mode lets an encoded surrogate through as a single unit.
            if (!lenient && value >= 0xD800 && value <= 0xDFFF)
            {
                result = UTF8_SOURCE_ILLEGAL;
                break;
            }
            *out++ = static_cast<char16_t>(value);
        }
        else if (value <= 0x10FFFF)
        {
            // Both halves must fit, or neither is written. U+1F600 becomes 0xD83D and 0xDE00; the
            // low half can use value directly, since subtracting 0x10000 does not touch the low
            // ten bits.
            if (out + 1 >= targetEnd)
            {
                result = UTF8_TARGET_EXHAUSTED;
                break;
            }
            *out++ = static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        }
        else
        {
            result = UTF8_SOURCE_ILLEGAL; // cannot happen for legal sequences
            break;
        }
        in += extra + 1;
    }
    *source = in;
    *target = out;
    return result;
}

bool Utf8ToUtf16(char16_t* buffer, std::size_t size, const char* text)
{
    if (!buffer || size == 0)
        return true;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text ? text : "");
    const unsigned char* end = in + std::strlen(reinterpret_cast<const char*>(in));
    char16_t* out = buffer;
    // One unit is held back for the terminator. Text that is too long, or that ends in the middle
    // of a sequence, is cut there and still counts as success; only an illegal sequence returns
    // false, with the part before it kept.
    const EUtf8Result result = ConvertUtf8ToUtf16(&in, end, &out, buffer + (size - 1), true);
    *out = 0;
    return result != UTF8_SOURCE_ILLEGAL;
}

// Values --------------------------------------------------------------------

bool ParseBool(const char* text, bool& value)
{
    if (!text)
        return false;
    // Only the first character counts, and leading blanks are not skipped: "true" and "10" both
    // give true, while " 1" fails.
    switch (text[0])
    {
    case '0':
    case 'f':
    case 'F':
        value = false;
        return true;
    case '1':
    case 't':
    case 'T':
        value = true;
        return true;
    default:
        return false;
    }
}

// Numbers are converted with strtol and strtof, which report values out of
// range (the scanf forms leave them undefined).
bool ConvertLeadingInt(const char*& cursor, int base, std::int32_t& value)
{
    if (!cursor)
        return false;
    char* end = nullptr;
    // strtol does not reset errno on success, so an old ERANGE would otherwise be mistaken for a
    // failure of this call.
    errno = 0;
    const long result = std::strtol(cursor, &end, base);
    // end == cursor means no digits were found. The explicit limits matter where long is wider
    // than 32 bits, as strtol then accepts values that do not fit.
    if (end == cursor || errno == ERANGE || result < INT32_MIN || result > INT32_MAX)
        return false;
    // Moved only on success, to the first character not used: "12abc" gives 12 and leaves the
    // cursor at "abc".
    cursor = end;
    value = std::int32_t(result);
    return true;
}

bool ConvertLeadingFloat(const char*& cursor, float& value)
{
    if (!cursor)
        return false;
    char* end = nullptr;
    errno = 0;
    const float result = std::strtof(cursor, &end);
    // Only overflow is refused. A value too small for a float may also set ERANGE, but its tiny or
    // zero result is kept.
    if (end == cursor || (errno == ERANGE && std::isinf(result)))
        return false;
    cursor = end;
    value = result;
    return true;
}

namespace
{

bool ConvertFloats(const char* text, float* values, int count)
{
    // Each conversion advances the local text pointer, so the next starts where the last stopped.
    // strtof skips white space but not commas, so "1 2 3" works and "1,2,3" fails at the second
    // number. Earlier entries of values are already written by then, which is why callers pass a
    // temporary array.
    for (int i = 0; i < count; ++i)
        if (!ConvertLeadingFloat(text, values[i]))
            return false;
    return true;
}

} // namespace

bool ParseInt(const char* text, int& value)
{
    // Text after the number is ignored, because the advanced cursor is only this function's own
    // copy.
    std::int32_t parsed;
    if (!ConvertLeadingInt(text, 10, parsed))
        return false;
    value = parsed;
    return true;
}

bool ParseFloat(const char* text, float& value)
{
    float parsed;
    if (!ConvertLeadingFloat(text, parsed))
        return false;
    value = parsed;
    return true;
}

bool ParseVector3(const char* text, D3DXVECTOR3& value)
{
    float parsed[3];
    if (!ConvertFloats(text, parsed, 3))
        return false;
    value.x = parsed[0];
    value.y = parsed[1];
    value.z = parsed[2];
    return true;
}

bool ParseQuaternion(const char* text, D3DXQUATERNION& value)
{
    float values[4];
    if (!ConvertFloats(text, values, 4))
        return false;
    // The components are read in the order x, y, z, w. Input need not have unit length: "0 0 0 2"
    // is stored as 0, 0, 0, 1.
    const D3DXQUATERNION parsed(values[0], values[1], values[2], values[3]);
    // A zero quaternion has no direction to normalise to.
    if (parsed.x == 0.0f && parsed.y == 0.0f && parsed.z == 0.0f && parsed.w == 0.0f)
        return false;
    D3DXQuaternionNormalize(&value, &parsed);
    return true;
}

void FormatInt(char* buffer, std::size_t size, int value)
{
    if (buffer && size > 0)
        std::snprintf(buffer, size, "%i", value);
}

void FormatFloat(char* buffer, std::size_t size, float value)
{
    // %f writes six decimals, so 0.1 gives "0.100000" and smaller differences are lost. snprintf
    // cuts off long output and still terminates it.
    if (buffer && size > 0)
        std::snprintf(buffer, size, "%f", static_cast<double>(value));
}

void FormatVector3(char* buffer, std::size_t size, const D3DXVECTOR3& value)
{
    // Uses the layout that ParseVector3 reads, so a vector survives the round trip to six
    // decimals, provided the buffer holds all three numbers.
    if (buffer && size > 0)
        std::snprintf(buffer, size, "%f %f %f", static_cast<double>(value.x),
                      static_cast<double>(value.y), static_cast<double>(value.z));
}

} // namespace Gimbrel
