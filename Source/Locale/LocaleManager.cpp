/*
 * Loads one set of key and text pairs from XML files and answers lookups from it, next to helpers
 * that format numbers and messages. The constructor publishes the manager in g_pLocaleManager and
 * fills m_Entries; the free lookup functions go through that pointer and fall back to null or the
 * key while it is unset. Most formatters write to the caller's buffer, but SubstituteText and
 * FormatLocalisedText return one shared static buffer, so use or copy the result before the next
 * call, and from one thread at a time.
 */
#include "Locale/LocaleManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Root/ConVar.h"
#include "Root/FileManager.h"
#include "Root/XmlFileReader.h"

GIMBREL_REGISTER_CLASS_EX(ALocaleManager, ACommonManager, GIMBREL_FACTORY(ALocaleManager), 1, 3000,
                          &g_pLocaleManager, nullptr)

AConVar g_ActiveLocale("g_ActiveLocale", "english");

ALocaleManager* g_pLocaleManager = nullptr;

namespace
{

constexpr int kLocaleGroup = 21;
constexpr int kKeySize = 100;
constexpr int kResultSize = 500;

const char* const kDefaultSet = "english";

// Set names come from the settings file and the command line and end up in
// a file pattern: only plain names are taken.
bool IsPlainSetName(const char* set)
{
    if (!set || !*set)
        return false;
    for (const char* c = set; *c; ++c)
    {
        // ASCII ranges are compared by hand, so the answer does not change with the C locale.
        const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
        const bool digit = *c >= '0' && *c <= '9';
        if (!letter && !digit && *c != '_' && *c != '-')
            return false;
    }
    return true;
}

char* CopyText(const char* text, char* buffer, int size)
{
    if (size > 0)
        Gimbrel::CopyString(buffer, std::size_t(size), text);
    return buffer;
}

} // namespace

// The three overloads must keep the same byte order, or lookups would miss entries the set holds.
// The two that take plain text let find() work from a char pointer without building an
// ALocaleEntry. Keys are case-sensitive.
bool ALocaleManager::KeyLess::operator()(const ALocaleEntry& a, const ALocaleEntry& b) const
{
    return std::strcmp(a.m_Key.c_str(), b.m_Key.c_str()) < 0;
}

bool ALocaleManager::KeyLess::operator()(const ALocaleEntry& a, const char* b) const
{
    return std::strcmp(a.m_Key.c_str(), b) < 0;
}

bool ALocaleManager::KeyLess::operator()(const char* a, const ALocaleEntry& b) const
{
    return std::strcmp(a, b.m_Key.c_str()) < 0;
}

ALocaleManager::ALocaleManager()
    : m_Entries(KeyLess(), Gimbrel::TStdAllocator<ALocaleEntry>(Gimbrel::GetAllocator(kLocaleGroup)))
{
    g_pLocaleManager = this;
    const char* set = g_ActiveLocale.GetString();
    if (LoadSet(set))
        return;
    LogError("Failed to load any locale files for set '%s', loading default set\n", set);
    // LoadSet fails only when it added nothing, so the default set starts from an empty list and
    // never mixes with the chosen one.
    if (LoadSet(kDefaultSet))
        return;
    LogError("Failed to load any locale files for set '%s'\n", kDefaultSet);
    SetCriticalErrorLocation("Source\\Locale\\ALocaleManager", 33);
    CriticalError("Failed to load locale");
}

ALocaleManager::~ALocaleManager()
{
    m_Entries.clear();
    // Cleared only while it still points here, so another manager published since then stays
    // reachable.
    if (g_pLocaleManager == this)
        g_pLocaleManager = nullptr;
}

bool ALocaleManager::LoadSet(const char* set)
{
    if (!IsPlainSetName(set))
    {
        LogWarning("Locale set name '%s' is not a plain name\n", set ? set : "");
        return false;
    }
    if (!g_pFileManager)
        return false;
    char pattern[kKeySize];
    // The set name is a prefix: "english" gives "english*.xml", which also takes in a file such as
    // english_menu.xml.
    std::snprintf(pattern, sizeof(pattern), "%s*.xml", set);
    // The file manager's list is shared; keep a copy while the files are read.
    const std::vector<AFileListEntry> files = g_pFileManager->ListFiles("locale", pattern, true);
    bool added = false;
    for (const AFileListEntry& file : files)
    {
        AXmlFileReader reader(Gimbrel::GetAllocator(kLocaleGroup));
        if (!reader.OpenListed("locale", file))
            continue;
        // One file that adds an entry makes the set count as loaded. A file whose entries were all
        // invalid or already present is reported as failed, though it parsed.
        if (ReadFile(reader))
            added = true;
        else
            LogError("Failed to read '%s'\n", file.m_Name);
    }
    return added;
}

bool ALocaleManager::ReadFile(Gimbrel::TXmlReader& reader)
{
    if (!reader.NextNode() || !reader.IsElement())
        return false;
    const char* prefix = reader.GetAttribute("NamePrefix");
    const Gimbrel::TStdAllocator<char> allocator(Gimbrel::GetAllocator(kLocaleGroup));
    // The root may have any name; only its NamePrefix is used, and its depth bounds the walk
    // below.
    const int rootDepth = reader.GetDepth();
    bool added = false;
    while (reader.NextNodeBelow(rootDepth))
    {
        if (!reader.IsElementNamed("Locale"))
            continue;
        const char* name = reader.GetAttribute("Name");
        const char* value = reader.GetAttribute("Value");
        // An empty Value is accepted, so a text can be blank on purpose; an empty Name is not.
        if (!name || !value || !*name)
        {
            LogWarning("Invalid entry in locale file\n");
            continue;
        }
        // Prefix "menu_" and name "ok" give "menu_ok". Keys are cut to 99 characters before the
        // duplicate test, so names that differ only later count as the same key.
        char key[kKeySize];
        if (prefix)
            std::snprintf(key, sizeof(key), "%s%s", prefix, name);
        else
            std::snprintf(key, sizeof(key), "%s", name);
        // The first entry for a key wins, so the order in which the files are listed decides
        // between duplicates.
        if (m_Entries.find(key) != m_Entries.end())
        {
            LogWarning("Multiple locale entries for '%s'\n", key);
            continue;
        }
        m_Entries.insert(ALocaleEntry{ALocaleString(key, allocator), ALocaleString(value, allocator)});
        added = true;
    }
    return added;
}

const char* ALocaleManager::FindText(const char* key) const
{
    if (!key)
        return nullptr;
    // The pointer returned leads into the set's node. Nodes do not move on insertion and entries
    // are removed only by the destructor, so it stays valid as long as the manager.
    auto found = m_Entries.find(key);
    return found != m_Entries.end() ? found->m_Text.c_str() : nullptr;
}

const char* ALocaleManager::GetText(const char* key) const
{
    const char* text = FindText(key);
    // For an unknown key the result is the caller's own pointer, which lives no longer than the
    // caller's text.
    return text ? text : key;
}

const char* FindLocalisedText(const char* key)
{
    if (!key || !g_pLocaleManager)
        return nullptr;
    return g_pLocaleManager->FindText(key);
}

const char* GetLocalisedText(const char* key)
{
    if (!key)
        return nullptr;
    return g_pLocaleManager ? g_pLocaleManager->GetText(key) : key;
}

const char* UnlocalisedText(const char* text)
{
    return text;
}

char* FormatIntText(int value, char* buffer, int size)
{
    if (size > 0)
        Gimbrel::FormatInt(buffer, std::size_t(size), value);
    return buffer;
}

char* FormatFloatText(float value, char* buffer, int size)
{
    if (buffer && size > 0)
        std::snprintf(buffer, std::size_t(size), "%g", double(value));
    return buffer;
}

char* FormatTwoDigitText(float value, char* buffer, int size)
{
    if (buffer && size > 0)
        std::snprintf(buffer, std::size_t(size), "%02i", RoundHalfUp(value));
    return buffer;
}

char* FormatTimeText(float seconds, char* buffer, int size)
{
    // Rounded as a whole first, so that 59.6 s shows 1:00 rather than 0:60;
    // times before zero show as 0:00.
    int total = RoundHalfUp(seconds);
    if (total < 0)
        total = 0;
    // Minutes are not carried into hours: 3725 seconds shows as 62:05.
    if (buffer && size > 0)
        std::snprintf(buffer, std::size_t(size), "%i:%02i", total / 60, total % 60);
    return buffer;
}

char* FormatLetterText(int n, char* buffer)
{
    if (!buffer)
        return buffer;
    // Out-of-range numbers are clamped, so -3 gives "a" and 30 gives "z".
    if (n < 0)
        n = 0;
    if (n > 25)
        n = 25;
    buffer[0] = char('a' + n);
    buffer[1] = '\0';
    return buffer;
}

char* FormatOrdinalText(int n, char* buffer, int size)
{
    char key[kKeySize];
    // For 3 the key "xth_3" is tried first, which lets a language spell out irregular ordinals.
    // Otherwise "xth_num" is the pattern and the number its %1; if that is missing too, the key
    // itself comes out.
    std::snprintf(key, sizeof(key), "xth_%i", n);
    if (const char* text = FindLocalisedText(key))
        return CopyText(text, buffer, size);
    char number[16];
    std::snprintf(number, sizeof(number), "%i", n);
    const char* strings[1] = {number};
    return CopyText(SubstituteText(GetLocalisedText("xth_num"), strings, 1), buffer, size);
}

const char* SubstituteText(const char* pattern, const char* const* strings, int count)
{
    static char s_Result[kResultSize];
    // Built aside: a pattern or a string may be an earlier result.
    char result[kResultSize];
    int length = 0;
    // The last place is kept for the terminator; characters past 499 are dropped without notice.
    auto put = [&](char c) {
        if (length < kResultSize - 1)
            result[length++] = c;
    };
    for (const char* c = pattern ? pattern : ""; *c; ++c)
    {
        if (*c != '%')
        {
            put(*c);
            continue;
        }
        const char next = c[1];
        if (next >= '1' && next <= '9')
        {
            // Digit '1' is index 0, so "%1 of %2" with "3" and "10" gives "3 of 10". Only one
            // digit is read: "%12" is the first string followed by a 2. Inserted text is not
            // scanned again for places.
            const int index = next - '1';
            if (strings && index < count && strings[index])
                for (const char* s = strings[index]; *s; ++s)
                    put(*s);
            ++c;
        }
        else if (next == '\0')
        {
            // The position is not advanced here, because skipping a character would step over the
            // terminator.
            put('%');
        }
        else
        {
            // Other pairs are copied whole, so "%%" stays two signs and "%%1" is not a place.
            put('%');
            put(next);
            ++c;
        }
    }
    result[length] = '\0';
    std::memcpy(s_Result, result, std::size_t(length) + 1);
    return s_Result;
}

const char* FormatLocalisedText(const char* pattern, const char* s1, const char* s2,
                                const char* s3, const char* s4, const char* s5)
{
    const char* given[5] = {s1, s2, s3, s4, s5};
    const char* strings[5];
    int count = 0;
    // Null strings are closed up rather than left as gaps: with s1 null and s2 "a", "a" becomes
    // %1.
    for (const char* s : given)
        if (s)
            strings[count++] = s;
    return SubstituteText(pattern, strings, count);
}
