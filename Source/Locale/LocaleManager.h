// Locale texts: every text the player reads, looked up by key in the set
// chosen by g_ActiveLocale, and the helpers that format numbers, times,
// ordinals and messages with %1..%9 places.
#pragma once

#include <set>
#include <string>

#include "Gimbrel/Allocator.h"
#include "Root/Manager.h"

class AConVar;

namespace Gimbrel
{
class TXmlReader;
}

// The locale set to load ("english" by default).
extern AConVar g_ActiveLocale;

typedef std::basic_string<char, std::char_traits<char>, Gimbrel::TStdAllocator<char>> ALocaleString;

struct ALocaleEntry
{
    ALocaleString m_Key;
    ALocaleString m_Text;
};

class ALocaleManager : public ACommonManager
{
    GIMBREL_CLASS(ALocaleManager)
public:
    // Loads the set of g_ActiveLocale, else "english"; without either the
    // program cannot run ("Failed to load locale").
    ALocaleManager();
    ~ALocaleManager() override;

    // Reads every "<set>*.xml" of folder "locale"; true when any entry was
    // added.
    bool LoadSet(const char* set);
    // Adds the "Locale" elements of one parsed file; true when any was added.
    bool ReadFile(Gimbrel::TXmlReader& reader);

    // The text of the key, or null.
    const char* FindText(const char* key) const;
    // The text of the key, or the key itself.
    const char* GetText(const char* key) const;

    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }

    ALocaleManager(const ALocaleManager&) = delete;
    ALocaleManager& operator=(const ALocaleManager&) = delete;

private:
    struct KeyLess
    {
        typedef void is_transparent;
        bool operator()(const ALocaleEntry& a, const ALocaleEntry& b) const;
        bool operator()(const ALocaleEntry& a, const char* b) const;
        bool operator()(const char* a, const ALocaleEntry& b) const;
    };
    std::set<ALocaleEntry, KeyLess, Gimbrel::TStdAllocator<ALocaleEntry>> m_Entries;
};

extern ALocaleManager* g_pLocaleManager;

// Null for a null key (or without locale manager), else FindText / GetText.
const char* FindLocalisedText(const char* key);
const char* GetLocalisedText(const char* key);
// Marks text put into localised messages as it is (level and file names).
const char* UnlocalisedText(const char* text);

// Formatting into caller buffers; cut to size and always terminated. Each
// returns the buffer.
char* FormatIntText(int value, char* buffer, int size);            // "%i"
char* FormatFloatText(float value, char* buffer, int size);        // "%g"
char* FormatTwoDigitText(float value, char* buffer, int size);     // "%02i", rounded
char* FormatTimeText(float seconds, char* buffer, int size);       // "m:ss"
char* FormatLetterText(int n, char* buffer);                       // "a".."z"; buffer of 2
char* FormatOrdinalText(int n, char* buffer, int size);            // "xth_<n>", else "xth_num"

// Copies the pattern with %1..%9 replaced by strings[digit - 1] (a missing or
// null string leaves nothing). The result is a shared 500-character buffer
// that the next call overwrites; passing an earlier result back is safe.
const char* SubstituteText(const char* pattern, const char* const* strings, int count);
// The strings that are not null become %1, %2, ... in order.
const char* FormatLocalisedText(const char* pattern, const char* s1 = nullptr,
                                const char* s2 = nullptr, const char* s3 = nullptr,
                                const char* s4 = nullptr, const char* s5 = nullptr);
