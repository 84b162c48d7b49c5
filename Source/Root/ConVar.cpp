/*
 * Maintains the global list of console entries and the values of console variables. Entries link
 * themselves in on construction and out on destruction, without any allocation. A numeric value is
 * kept both as a float and as a rounded integer; SetInt and numeric text end in SetFloat, which
 * updates the two together. String variables own a heap buffer that is reused while the text fits.
 */
#include "Root/ConVar.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"

GIMBREL_REGISTER_CLASS(AConBase, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS(AConVar, AConBase)

// Constant-initialised, so entries built by any static initialiser find it.
constinit AConBase* g_pConsoleList = nullptr;

namespace
{

// The kind bits and the reserved bit are the constructors' own.
constexpr std::uint32_t kConstructorMask = ~std::uint32_t(0x17);

} // namespace

int RoundHalfUp(float value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::floor(double(value) + 0.5);
    // Saturation comes before the cast because converting an out-of-range double to int is
    // undefined. The sum is made in double since 0.49999997 + 0.5 in float would already be 1.
    // Halves go upward: 2.5 gives 3, -2.5 gives -2.
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}

AConBase::AConBase(const char* name) : m_pName(name), m_pNext(g_pConsoleList)
{
    g_pConsoleList = this;
}

AConBase::~AConBase()
{
    // Walks the links rather than the entries, so removing the head needs no special case.
    for (AConBase** link = &g_pConsoleList; *link; link = &(*link)->m_pNext)
    {
        if (*link == this)
        {
            *link = m_pNext;
            break;
        }
    }
}

void AConBase::ReleaseBuffers()
{
}

bool AConBase::GetValueText(char*, int)
{
    return false;
}

// The mask strips the kind, range and reserved bits from the caller's flags before the constructor
// adds its own. Passing 0x9 here leaves 0x8, and the result is 0x1A.
AConVar::AConVar(const char* name, bool defaultValue, std::uint32_t flags)
    : AConBase(name), m_Flags((flags & kConstructorMask) | FLAG_INTEGER | FLAG_RANGED),
      m_Value(defaultValue ? 1.0f : 0.0f), m_IntValue(defaultValue ? 1 : 0), m_pText(nullptr),
      m_TextCapacity(0), m_Default(m_Value), m_Minimum(0.0f), m_Maximum(1.0f)
{
}

AConVar::AConVar(const char* name, int defaultValue, std::uint32_t flags)
    : AConBase(name), m_Flags((flags & kConstructorMask) | FLAG_INTEGER), m_Value(0.0f),
      m_IntValue(0), m_pText(nullptr), m_TextCapacity(0), m_Default(float(defaultValue)),
      m_Minimum(0.0f), m_Maximum(0.0f)
{
    SetInt(defaultValue);
}

AConVar::AConVar(const char* name, int defaultValue, int, int minimum, int maximum,
                 std::uint32_t flags)
    : AConBase(name), m_Flags((flags & kConstructorMask) | FLAG_INTEGER | FLAG_RANGED),
      m_Value(0.0f), m_IntValue(0), m_pText(nullptr), m_TextCapacity(0),
      m_Default(float(defaultValue)), m_Minimum(float(minimum)), m_Maximum(float(maximum))
{
    // SetInt clamps against the range, so minimum and maximum must already be set by the
    // initialisers.
    SetInt(defaultValue);
}

AConVar::AConVar(const char* name, const char* defaultText, std::uint32_t flags)
    : AConBase(name), m_Flags((flags & kConstructorMask) | FLAG_STRING), m_Value(0.0f),
      m_IntValue(0), m_pText(nullptr), m_TextCapacity(0), m_Default(0.0f), m_Minimum(0.0f),
      m_Maximum(0.0f)
{
    SetFromString(defaultText);
}

AConVar::~AConVar()
{
    delete[] m_pText;
}

void AConVar::ReleaseBuffers()
{
    // With the pointer null, GetString returns empty text and the next SetFromString allocates
    // afresh, so the variable stays usable.
    delete[] m_pText;
    m_pText = nullptr;
    m_TextCapacity = 0;
}

bool AConVar::GetValueText(char* buffer, int size)
{
    if ((m_Flags & FLAG_NO_SAVE) || !buffer || size <= 0)
        return false;
    if (IsString())
    {
        // A text that does not fit is cut before a whole character.
        const char* text = GetString();
        std::size_t length = std::strlen(text);
        if (length >= std::size_t(size))
        {
            length = std::size_t(size) - 1;
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to its
            // first byte. With size 4 and "ab" followed by a two-byte character, length goes from
            // 3 to 2 and only "ab" is copied.
            while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
                --length;
        }
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
        return true;
    }
    // A number at its default is not reported, which keeps it out of the settings file. Strings
    // have no such test and are reported even when unchanged.
    if (m_Value == m_Default)
        return false;
    std::snprintf(buffer, std::size_t(size), "%g", double(m_Value));
    return true;
}

void AConVar::SetBool(bool value)
{
    m_Value = value ? 1.0f : 0.0f;
    m_IntValue = value ? 1 : 0;
}

void AConVar::SetInt(int value)
{
    float converted = float(value);
    if (IsRanged())
        converted = Clamp(converted, m_Minimum, m_Maximum);
    SetFloat(converted);
}

void AConVar::SetFloat(float value)
{
    // A NaN would slip through the clamp and never compare equal again.
    if (std::isnan(value))
        value = 0.0f;
    // Clamping comes before both stores so that the float and integer forms agree. In a range of
    // 0..4, 2.5 is stored as 2.5 and 3, and 9 as 4 and 4.
    if (IsRanged())
        value = Clamp(value, m_Minimum, m_Maximum);
    m_Value = value;
    m_IntValue = RoundHalfUp(value);
}

void AConVar::SetFromString(const char* text)
{
    if (!text)
        text = "";
    if (IsString())
    {
        // Saved settings must parse again: only well-formed UTF-8 is kept.
        std::string valid;
        if (!Gimbrel::CopyValidUtf8(valid, text))
        {
            LogWarning("Console variable '%s': the text is not valid UTF-8, bad bytes replaced\n",
                       m_pName ? m_pName : "");
            text = valid.c_str();
        }
        const std::size_t length = std::strlen(text);
        if (length >= std::size_t(INT_MAX))
            return;
        if (!m_pText || std::size_t(m_TextCapacity) < length + 1)
        {
            const std::size_t capacity = length + 1 < 8 ? 8 : length + 1;
            // The new buffer is obtained before the old one is freed, so a failed allocation
            // leaves the previous text in place.
            char* buffer = new (std::nothrow) char[capacity];
            if (!buffer)
                return;
            delete[] m_pText;
            m_pText = buffer;
            m_TextCapacity = std::int32_t(capacity);
        }
        std::memcpy(m_pText, text, length + 1);
        return;
    }
    double parsed = std::strtod(text, nullptr);
    // Converting a double beyond float range is undefined, so it is made infinite first. A ranged
    // variable given "1e60" then clamps to its maximum.
    if (parsed > FLT_MAX)
        parsed = HUGE_VAL;
    else if (parsed < -FLT_MAX)
        parsed = -HUGE_VAL;
    SetFloat(float(parsed));
}
