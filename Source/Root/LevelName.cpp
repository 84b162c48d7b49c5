/*
 * Checks level names and builds file names and paths from them. Both formatters run CheckLevelName
 * before they write to the buffer, so a refused name leaves it untouched, and both report a result
 * that was cut short as failure.
 */
#include "Root/LevelName.h"

#include <cstdio>
#include <cstring>

#include "Gimbrel/Log.h"

bool IsValidLevelName(const char* name)
{
    if (!name || !*name)
        return false;
    std::size_t length = 0;
    for (const char* c = name; *c; ++c, ++length)
    {
        const char ch = *c;
        const bool allowed = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                             ch == '_' || ch == '-';
        // length counts the characters before this one, so the 64th passes with 63 and a 65th is
        // refused with 64.
        if (!allowed || length >= kMaxLevelNameLength)
            return false;
    }
    return true;
}

bool CheckLevelName(const char* name)
{
    if (IsValidLevelName(name))
        return true;
    // Only the safe start of the name goes to the log.
    char shown[kMaxLevelNameLength + 1];
    std::size_t count = 0;
    // A null name is logged as empty, and unprintable bytes become '?' so they cannot disturb the
    // log.
    for (const char* c = name ? name : ""; *c && count < kMaxLevelNameLength; ++c)
        shown[count++] = (*c >= 0x20 && *c < 0x7f) ? *c : '?';
    shown[count] = 0;
    LogWarning("Refused level name '%s'\n", shown);
    return false;
}

namespace
{
// snprintf returns the length without the terminator, or a negative value on error. "map_ab.rlvl"
// has 11 characters, so it needs a size of at least 12.
bool Fits(int length, std::size_t size) { return length >= 0 && static_cast<std::size_t>(length) < size; }
} // namespace

bool FormatLevelFileName(char* buffer, std::size_t size, const char* name)
{
    if (!CheckLevelName(name))
        return false;
    if (!Fits(std::snprintf(buffer, size, "map_%s.rlvl", name), size))
    {
        LogWarning("Level name '%s' is too long\n", name);
        return false;
    }
    return true;
}

bool FormatLevelFilePath(char* buffer, std::size_t size, const char* folder, const char* name)
{
    if (!CheckLevelName(name))
        return false;
    if (!Fits(std::snprintf(buffer, size, "%s/map_%s.rlvl", folder ? folder : "", name), size))
    {
        LogWarning("Level name '%s' is too long\n", name);
        return false;
    }
    return true;
}
