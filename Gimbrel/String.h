// Text helpers: bounded copies between 8-bit and 16-bit text, UTF-8 to
// UTF-16 conversion, lower-casing, and parsing and formatting of the value
// forms used in XML attributes and settings.
//
// Every operation that writes into a caller buffer of a given size always
// terminates it (when size > 0) and cuts what does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct D3DXVECTOR3;
struct D3DXQUATERNION;

namespace Gimbrel
{

// Lower-cases every byte in place (C tolower); null is ignored.
void StringToLower(char* text);

// Low byte of each 16-bit character; at most size - 1 characters.
void CopyWideToNarrow(char* buffer, std::size_t size, const char16_t* text);

// Each byte sign-extended to 16 bits (0x80..0xFF become 0xFF80..0xFFFF), so
// that CopyWideToNarrow gives the same bytes back; at most size - 1
// characters.
void CopyNarrowToWide(char16_t* buffer, std::size_t size, const char* text);

// Appends one character when there is room for it and the terminator.
void AppendChar(char* buffer, std::size_t size, char character);

// Results of ConvertUtf8ToUtf16.
enum EUtf8Result
{
    UTF8_OK = 0,              // everything converted
    UTF8_SOURCE_EXHAUSTED = 1, // the source ends inside a sequence
    UTF8_TARGET_EXHAUSTED = 2, // no room left in the target
    UTF8_SOURCE_ILLEGAL = 3,   // a malformed sequence
};

// Whether the length bytes (1 to 4) form a well-formed sequence.
bool IsLegalUtf8(int length, const unsigned char* bytes);

// Converts [*source, sourceEnd) into [*target, targetEnd). Both cursors are
// left after the last whole sequence converted. In lenient mode encoded
// surrogates (0xD800..0xDFFF) are stored unchanged; strict mode rejects them.
EUtf8Result ConvertUtf8ToUtf16(const unsigned char** source, const unsigned char* sourceEnd,
                               char16_t** target, char16_t* targetEnd, bool lenient);

// Copies the terminated text into out as well-formed UTF-8: each byte that
// starts no well-formed sequence (encoded surrogates included) becomes
// U+FFFD. True when the text was well-formed already.
bool CopyValidUtf8(std::string& out, const char* text);
// Whether the terminated text is well-formed UTF-8 in the same sense.
bool IsValidUtf8(const char* text);

// Converts the whole terminated UTF-8 text (lenient) into at most size - 1
// characters and terminates where the output stopped. False only when the
// text holds a malformed sequence; running out of room or a sequence cut
// short at the end of the text still gives true.
bool Utf8ToUtf16(char16_t* buffer, std::size_t size, const char* text);

// Leading-number conversions: skip white space, convert the number that
// starts there and move the cursor past it. False (cursor and value
// unchanged) when no number starts there or it does not fit: an integer
// outside the 32-bit range, a float beyond the largest float. Base 10 reads
// like "%d", base 0 like "%i" (0x10 and 010 too).
bool ConvertLeadingInt(const char*& cursor, int base, std::int32_t& value);
bool ConvertLeadingFloat(const char*& cursor, float& value);

// Parsers: false when the text is null or does not convert; the destination
// is then unchanged.
bool ParseBool(const char* text, bool& value);        // '0'/'f' false, '1'/'t' true (either case)
bool ParseInt(const char* text, int& value);          // "%d"
bool ParseFloat(const char* text, float& value);      // "%f"
bool ParseVector3(const char* text, D3DXVECTOR3& value);       // "%f %f %f"
bool ParseQuaternion(const char* text, D3DXQUATERNION& value); // "%f %f %f %f" (x y z w), normalised

// Formatters into a buffer of the given size.
void FormatInt(char* buffer, std::size_t size, int value);         // "%i"
void FormatFloat(char* buffer, std::size_t size, float value);     // "%f"
void FormatVector3(char* buffer, std::size_t size, const D3DXVECTOR3& value); // "%f %f %f"

// Bounded copy: at most size - 1 characters, always terminated. Returns
// false when the text was cut.
bool CopyString(char* buffer, std::size_t size, const char* text);

// Case-insensitive comparisons (ASCII letters), like strcmp / strncmp.
int CompareNoCase(const char* a, const char* b);
int CompareNoCase(const char* a, const char* b, std::size_t count);

} // namespace Gimbrel
