/*
 * Turns a ';'-separated text into fixed-size pattern records and tests names against them. Parse
 * adds records to the list, Matches tries them in order through MatchesOne, and ToString writes
 * them back in the same text form. Only Clear and assignment drop earlier patterns.
 */
#include "Layout/RMStringPattern.h"

#include "Gimbrel/String.h"
#include "Layout/RMManager.h"

#include <cstring>

RM_REGISTER_CLASS(RMStringPattern, Gimbrel::TObject)

RMStringPattern::RMStringPattern() : RMStringPattern(RMGetManagerAllocator()) {}

RMStringPattern::RMStringPattern(Gimbrel::TAllocator* allocator)
    : m_pAllocator(allocator), m_Patterns(RMStdAllocator<RMPatternText>(allocator))
{
}

RMStringPattern::RMStringPattern(const RMStringPattern& other)
    : Gimbrel::TObject(), m_pAllocator(other.m_pAllocator), m_Patterns(other.m_Patterns)
{
}

// Only the patterns are taken over; the target keeps its own allocator.
RMStringPattern& RMStringPattern::operator=(const RMStringPattern& other)
{
    if (this != &other)
        m_Patterns.assign(other.m_Patterns.begin(), other.m_Patterns.end());
    return *this;
}

RMStringPattern::~RMStringPattern() { Clear(); }

void RMStringPattern::Parse(const char* text)
{
    if (!text)
        return;
    const char* start = text;
    for (;;)
    {
        const char* end = std::strchr(start, ';');
        std::size_t length = end ? static_cast<std::size_t>(end - start) : std::strlen(start);
        if (length > 0)
        {
            RMPatternText pattern;
            if (length > sizeof(pattern.text) - 1)
            {
                // Cut before a whole character.
                length = sizeof(pattern.text) - 1;
                // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back
                // to that character's first byte. If a two-byte character fills bytes 28 and 29,
                // the length drops from 29 to 28.
                while (length > 0 && (static_cast<unsigned char>(start[length]) & 0xC0) == 0x80)
                    --length;
            }
            std::memcpy(pattern.text, start, length);
            pattern.text[length] = 0;
            m_Patterns.push_back(pattern);
        }
        // Without a further ';' this was the last part.
        if (!end)
            break;
        start = end + 1;
    }
}

bool RMStringPattern::MatchesOne(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return false;
    std::size_t nameLength = std::strlen(name);
    const char* star = std::strchr(pattern, '*');
    if (!star)
    {
        std::size_t patternLength = std::strlen(pattern);
        return patternLength == nameLength && Gimbrel::CompareNoCase(pattern, name, nameLength) == 0;
    }
    // Only the first '*' is a wildcard; a later one belongs to the suffix and is compared
    // literally.
    std::size_t prefixLength = static_cast<std::size_t>(star - pattern);
    const char* suffix = star + 1;
    std::size_t suffixLength = std::strlen(suffix);
    // Keeps prefix and suffix from sharing characters: "ab*ba" needs four, so "aba" does not
    // match.
    if (nameLength < prefixLength + suffixLength)
        return false;
    if (prefixLength > 0 && Gimbrel::CompareNoCase(pattern, name, prefixLength) != 0)
        return false;
    if (suffixLength == 0)
        return true;
    return Gimbrel::CompareNoCase(suffix, name + nameLength - suffixLength, suffixLength) == 0;
}

bool RMStringPattern::Matches(const char* name) const
{
    for (const RMPatternText& pattern : m_Patterns)
    {
        if (MatchesOne(pattern.text, name))
            return true;
    }
    return false;
}

void RMStringPattern::ToString(char* buffer, int bufferSize) const
{
    if (!buffer || bufferSize <= 0)
        return;
    // Whole patterns only: a cut one would match other names, and the text
    // would not read back as written.
    int used = 0;
    buffer[0] = 0;
    for (std::size_t i = 0; i < m_Patterns.size(); ++i)
    {
        const int length = static_cast<int>(std::strlen(m_Patterns[i].text));
        const int separator = used > 0 ? 1 : 0;
        // Stops at the first pattern that does not fit, even if a later one would. With 8 bytes,
        // "Cave*" fits, but adding ";Hall" would need 10 characters of the 7 available.
        if (used + separator + length > bufferSize - 1)
            break;
        if (separator)
            buffer[used++] = ';';
        std::memcpy(buffer + used, m_Patterns[i].text, std::size_t(length));
        used += length;
    }
    buffer[used] = 0;
}

void RMStringPattern::Clear()
{
    // Swapping with an empty temporary releases the storage as well, which vector::clear would not
    // do.
    decltype(m_Patterns)(RMStdAllocator<RMPatternText>(m_pAllocator)).swap(m_Patterns);
}
