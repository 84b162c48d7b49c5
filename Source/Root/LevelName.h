// Level names become parts of paths ("map_%s.rlvl"): only names made of
// letters, digits, '_' and '-' are accepted wherever a name from a file, the
// GUI, the command line or a peer is turned into a path.
#pragma once

#include <cstddef>

// Longest accepted level name.
constexpr std::size_t kMaxLevelNameLength = 64;

// Non-empty, at most kMaxLevelNameLength characters, only [A-Za-z0-9_-].
bool IsValidLevelName(const char* name);
// IsValidLevelName, logging "Refused level name '%s'\n" when it is not.
bool CheckLevelName(const char* name);
// "map_<name>.rlvl" into the buffer; false (logged) for a refused name or
// one that does not fit.
bool FormatLevelFileName(char* buffer, std::size_t size, const char* name);
// "<folder>/map_<name>.rlvl" into the buffer; false (logged) as above.
bool FormatLevelFilePath(char* buffer, std::size_t size, const char* folder, const char* name);
