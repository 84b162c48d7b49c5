/*
 * Indexes console entries by name, loads and saves them as XML settings, and manages the option
 * groups with their pending values. The constructor gathers the entries already on the global
 * list, and both lookups and saves use that sorted set. Options change in two stages:
 * ResetPendingOptions copies the variables into the pending arrays, edits and presets alter only
 * those arrays, and ApplyPendingOptions writes them back. Pending values are therefore meaningful
 * only after a reset, and applying them does not save the settings file.
 */
#include "Root/ConsoleManager.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <iterator>
#include <string>

#include "Gimbrel/FileUtil.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Gimbrel/Xml.h"
#include "Platform/System/FileSystem.h"
#include "Render/RenderConVars.h"
#include "Root/ConVar.h"
#include "Root/XmlFileReader.h"
#include "Sound/SoundConVars.h"
#include "State/StateConVars.h"

GIMBREL_REGISTER_CLASS_EX(AConsoleManager, Gimbrel::TObject, GIMBREL_FACTORY(AConsoleManager), 1, 0,
                          &g_pConsoleManager, nullptr)

AConsoleManager* g_pConsoleManager = nullptr;

namespace
{

constexpr int kGeneralGroup = 5;
// Counts the terminator, so a saved string holds at most 499 bytes.
constexpr int kValueTextSize = 500;

} // namespace

// Names differing only in case count as equal here. The overloads taking plain text must order
// names the same way, since they let the set be searched without building an entry.
bool AConsoleManager::NameLess::operator()(const AConBase* a, const AConBase* b) const
{
    return Gimbrel::CompareNoCase(a->GetName(), b->GetName()) < 0;
}

bool AConsoleManager::NameLess::operator()(const AConBase* a, const char* b) const
{
    return Gimbrel::CompareNoCase(a->GetName(), b) < 0;
}

bool AConsoleManager::NameLess::operator()(const char* a, const AConBase* b) const
{
    return Gimbrel::CompareNoCase(a, b->GetName()) < 0;
}

AConsoleManager::AConsoleManager()
    : m_Entries(NameLess(), Gimbrel::TStdAllocator<AConBase*>(Gimbrel::GetAllocator(kGeneralGroup)))
{
    g_pConsoleManager = this;
    for (AConBase* entry = g_pConsoleList; entry; entry = entry->GetNext())
    {
        // The comparison reads the name of each entry, so nameless ones stay out of the set.
        if (entry->GetName())
            m_Entries.insert(entry);
    }
}

AConsoleManager::~AConsoleManager()
{
    // Only the text buffers are freed. The set holds plain pointers to entries it does not delete,
    // and a string variable reads as empty afterwards.
    for (AConBase* entry : m_Entries)
        entry->ReleaseBuffers();
    m_Entries.clear();
    // Leaves the global pointer alone if another manager has taken it over since.
    if (g_pConsoleManager == this)
        g_pConsoleManager = nullptr;
}

AConBase* AConsoleManager::FindEntry(const char* name) const
{
    if (!name)
        return nullptr;
    auto found = m_Entries.find(name);
    return found != m_Entries.end() ? *found : nullptr;
}

AConVar* AConsoleManager::FindConVar(const char* name) const
{
    AConBase* entry = FindEntry(name);
    // The set may hold entries that are not variables, so the class is checked before the
    // downcast; such a name gives null.
    if (!entry || !entry->IsKindOf(AConVar::StaticClassInfo()))
        return nullptr;
    return static_cast<AConVar*>(entry);
}

namespace
{

// A settings file that is there but cannot be read or parsed is moved to
// "<path>.bad" ("<path>.bad.1" and up when that is taken) before any save
// can write over it.
void KeepBadSettings(const char* path, const char* why)
{
    std::string kept = std::string(path) + ".bad";
    for (int number = 1; Platform::PathExists(kept.c_str()); ++number)
    {
        // Names run from ".bad" through ".bad.1" to ".bad.999". When all are taken the file stays
        // where it is.
        if (number > 999)
        {
            LogWarning("Settings file '%s' cannot be read (%s); no name is left to keep it\n", path, why);
            return;
        }
        kept = std::string(path) + ".bad." + std::to_string(number);
    }
    if (Platform::RenameFile(path, kept.c_str()))
        LogWarning("Settings file '%s' cannot be read (%s); kept as '%s'\n", path, why, kept.c_str());
    else
        LogWarning("Settings file '%s' cannot be read (%s) nor kept as '%s'\n", path, why, kept.c_str());
}

// The whole text (blanks around it aside) as a finite number of float range.
bool ParseSettingNumber(const char* text, double& out)
{
    const char* start = text;
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r')
        ++start;
    if (!*start)
        return false;
    char* end = nullptr;
    const double parsed = std::strtod(start, &end);
    if (end == start)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    // Trailing text is refused, so "12abc" fails while " 3.5 " passes. strtod also accepts "inf"
    // and "nan", which are rejected here, and the FLT_MAX limit keeps the caller's cast to float
    // defined. The output is written only on success.
    if (*end || !std::isfinite(parsed) || std::fabs(parsed) > double(FLT_MAX))
        return false;
    out = parsed;
    return true;
}

// A file's value: text for a string variable; for a numeric one only a
// number, clamped to the range with a note.
void ApplySettingValue(const char* path, AConVar* var, const char* value)
{
    if (var->IsString())
    {
        var->SetFromString(value);
        return;
    }
    double number = 0.0;
    if (!ParseSettingNumber(value, number))
    {
        LogWarning("Settings file '%s': %s = '%s' is not a number; kept %g\n", path, var->GetName(), value,
                   double(var->GetFloat()));
        return;
    }
    var->SetFloat(float(number));
    // Tests the number as read, not the stored value, which SetFloat has already clamped. For a
    // range of 0..1, "3" stores 1 and the note reports both numbers.
    if (var->IsRanged() && (number < double(var->GetMinimum()) || number > double(var->GetMaximum())))
        LogWarning("Settings file '%s': %s = %g is outside %g..%g; clamped to %g\n", path, var->GetName(), number,
                   double(var->GetMinimum()), double(var->GetMaximum()), double(var->GetFloat()));
}

} // namespace

bool AConsoleManager::LoadSettings(const char* path)
{
    AXmlFileReader reader(Gimbrel::GetAllocator(kGeneralGroup));
    // A file there that does not read gets one line, from KeepBadSettings.
    reader.HoldReports(true);
    if (!path || !reader.Open("", path, ""))
    {
        // An existing file that fails to open is moved aside with the reader's reason, while an
        // absent file or null path only gets a warning. Either way no variable has been changed.
        if (path && Platform::PathExists(path))
        {
            const std::string& why = reader.GetHeldReport();
            KeepBadSettings(path, why.empty() ? "empty or unreadable" : why.c_str());
        }
        else
            LogWarning("Failed to open settings file '%s'\n", path ? path : "");
        return false;
    }
    reader.HoldReports(false);
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("Var"))
            continue;
        const char* name = reader.GetAttribute("Name");
        const char* value = reader.GetAttribute("Value");
        if (!name || !value)
            continue;
        // Unknown names are skipped silently, and variables the file does not mention keep their
        // current value. Because saving omits numbers at their default, loading does not by itself
        // bring a changed variable back to its default.
        if (AConVar* var = FindConVar(name))
            ApplySettingValue(path, var, value);
    }
    return true;
}

bool AConsoleManager::SaveSettingsFile(const char* path)
{
    // Written by hand: every value is escaped so that it reads back exactly.
    std::string text = "<?xml version=\"1.0\" ?>\n<Root>\n";
    char value[kValueTextSize];
    for (AConBase* entry : m_Entries)
    {
        // False means there is nothing to save: the variable is marked as not saved, or its number
        // equals the default.
        if (!entry->GetValueText(value, kValueTextSize))
            continue;
        text += "    <Var Name=\"";
        text += Gimbrel::EscapeXmlAttribute(entry->GetName());
        text += "\" Value=\"";
        text += Gimbrel::EscapeXmlAttribute(value);
        text += "\" />\n";
    }
    text += "</Root>\n";

    // The complete document is built in memory first, so the file is written in a single call.
    if (!path || !Gimbrel::WriteFileAtomically(path, text.data(), text.size()))
    {
        LogWarning("Failed to save settings to '%s'\n", path ? path : "");
        return false;
    }
    return true;
}

bool AConsoleManager::SaveSettings()
{
    return SaveSettingsFile("settings.xml");
}

// Quality option groups.

namespace
{

// An option's position in its table is the index used by the functions below and by the pending
// array. Reordering entries changes which option an index selects.
AOptionEntry s_RenderOptions[] = {
    {&r_SkyQuality, 0x21},
    {&r_TextureQuality, 0x21},
    {&r_ModelQuality, 0x21},
    {&r_Specular, 0x9},
    {&r_EnvMap, 0x9},
    {&r_UnitTextureEffects, 0x21},
    {&r_Shadows, 0x41},
    {&r_ShadowTexSize, 0x5},
    {&r_DisplayFormat32, 0x9},
    {&r_Fog, 0x9},
    {&r_ParticleDensity, 0x5},
    {&r_WindowedMode, 0xA},
    {&r_PureDevice, 0xA},
    {&r_ShadowTrapezoid, 0xA},
    {&r_ShadowTrapezoidCap, 0x2},
};

AOptionEntry s_ControlOptions[] = {
    {&g_InvertLook, 0x8},
    {&g_CamVersion, 0x40},
};

AOptionEntry s_SoundOptions[] = {
    {&g_SoundEnabled, 0x8},
    {&g_SoundVolume, 0x0},
    {&g_MusicEnabled, 0x8},
    {&g_MusicEnabledInGame, 0x8},
    {&g_MusicVolume, 0x0},
};

// One slot per option, sized from its table so the two cannot drift apart. The slots start at
// zero, so applying before a reset would write zeros into the variables.
float s_RenderPending[std::size(s_RenderOptions)];
float s_ControlPending[std::size(s_ControlOptions)];
float s_SoundPending[std::size(s_SoundOptions)];

// Ties an option table to its pending array; both have m_Count elements and share the same index.
struct AOptionGroup
{
    const char* m_pKey;
    AOptionEntry* m_pEntries;
    float* m_pPending;
    int m_Count;
};

// Indexed directly by group number, so the rows must stay in the order of those numbers.
const AOptionGroup g_OptionGroups[OPTION_GROUP_COUNT] = {
    {"render", s_RenderOptions, s_RenderPending, int(std::size(s_RenderOptions))},
    {"options", s_ControlOptions, s_ControlPending, int(std::size(s_ControlOptions))},
    {"sound", s_SoundOptions, s_SoundPending, int(std::size(s_SoundOptions))},
};

// Returned by reference for an invalid group or index. Its variable is null, so callers must test
// that before using it.
const AOptionEntry s_NoEntry = {nullptr, 0};

const AOptionGroup* FindGroup(int group)
{
    return group >= 0 && group < OPTION_GROUP_COUNT ? &g_OptionGroups[group] : nullptr;
}

bool IsValidEntry(int group, int index)
{
    const AOptionGroup* found = FindGroup(group);
    return found && index >= 0 && index < found->m_Count;
}

bool TakesPartInPresets(const AOptionEntry& entry)
{
    // The range is required because an unranged variable has minimum and maximum 0, and a preset
    // would force it to 0.
    return (entry.m_Flags & OPTION_PRESET) && entry.m_pVar->IsRanged();
}

float PresetValue(const AOptionEntry& entry, bool high)
{
    if (!high)
        return entry.m_pVar->GetMinimum();
    // Some options have their high setting below the maximum. With a range of 0..4 and a default
    // of 2, high gives 2 when this flag is set and 4 otherwise; low gives 0.
    if (entry.m_Flags & OPTION_HIGH_IS_DEFAULT)
        return entry.m_pVar->GetDefault();
    return entry.m_pVar->GetMaximum();
}

} // namespace

const char* GetOptionGroupKey(int group)
{
    const AOptionGroup* found = FindGroup(group);
    return found ? found->m_pKey : nullptr;
}

const char* GetOptionGroupLevelKey(int level)
{
    switch (level)
    {
    case OPTION_LEVEL_LOW:
        return "quality_low";
    case OPTION_LEVEL_HIGH:
        return "quality_high";
    default:
        return "quality_user";
    }
}

int GetOptionGroupSize(int group)
{
    const AOptionGroup* found = FindGroup(group);
    return found ? found->m_Count : 0;
}

const AOptionEntry& GetOptionEntry(int group, int index)
{
    if (!IsValidEntry(group, index))
        return s_NoEntry;
    return g_OptionGroups[group].m_pEntries[index];
}

float GetPendingOptionValue(int group, int index)
{
    if (!IsValidEntry(group, index))
        return 0.0f;
    return g_OptionGroups[group].m_pPending[index];
}

bool SetPendingOptionValue(int group, int index, float value)
{
    if (!IsValidEntry(group, index))
        return false;
    const AConVar* var = g_OptionGroups[group].m_pEntries[index].m_pVar;
    // The request is cleaned of NaN, clamped and rounded before the comparison, so the result
    // tells whether the pending value really moved. Asking for 7 in a range of 0..4 when 4 is
    // pending returns false.
    if (std::isnan(value))
        value = 0.0f;
    if (var->IsRanged())
        value = Clamp(value, var->GetMinimum(), var->GetMaximum());
    if (var->IsInteger())
        value = float(RoundHalfUp(value));
    float& pending = g_OptionGroups[group].m_pPending[index];
    const bool changed = pending != value;
    pending = value;
    return changed;
}

bool IsPendingOptionChanged(int group, int index)
{
    if (!IsValidEntry(group, index))
        return false;
    return g_OptionGroups[group].m_pPending[index] !=
           g_OptionGroups[group].m_pEntries[index].m_pVar->GetFloat();
}

void ResetPendingOptions()
{
    // Goes through SetPendingOptionValue, so values copied from the variables get the same
    // clamping and rounding as edited ones.
    for (int group = 0; group < OPTION_GROUP_COUNT; ++group)
        for (int index = 0; index < g_OptionGroups[group].m_Count; ++index)
            SetPendingOptionValue(group, index, g_OptionGroups[group].m_pEntries[index].m_pVar->GetFloat());
}

void ApplyPendingOptions()
{
    // Writes each option whether it changed or not, so every pending slot must hold a valid value
    // by now.
    for (const AOptionGroup& group : g_OptionGroups)
        for (int index = 0; index < group.m_Count; ++index)
            group.m_pEntries[index].m_pVar->SetFloat(group.m_pPending[index]);
}

void ApplyQualityPresetToGroup(int group, bool high)
{
    const AOptionGroup* found = FindGroup(group);
    if (!found)
        return;
    for (int index = 0; index < found->m_Count; ++index)
    {
        const AOptionEntry& entry = found->m_pEntries[index];
        // Options outside the presets keep their pending value, and no variable changes until
        // ApplyPendingOptions runs.
        if (TakesPartInPresets(entry))
            SetPendingOptionValue(group, index, PresetValue(entry, high));
    }
}

void ApplyQualityPreset(bool high)
{
    for (int group = 0; group < OPTION_GROUP_COUNT; ++group)
        ApplyQualityPresetToGroup(group, high);
}

int GetOptionGroupLevel(int group)
{
    const AOptionGroup* found = FindGroup(group);
    // An unknown or empty group counts as high, the same answer a group without preset options
    // gets from the loop below.
    if (!found || found->m_Count == 0)
        return OPTION_LEVEL_HIGH;
    // Both start true and each option can only disprove them. One option at its high value and
    // another at its low value, where these differ, clear both flags and give the user level. The
    // pending values are judged, not the applied ones.
    bool allHigh = true;
    bool allLow = true;
    for (int index = 0; index < found->m_Count; ++index)
    {
        const AOptionEntry& entry = found->m_pEntries[index];
        if (!TakesPartInPresets(entry))
            continue;
        const float pending = found->m_pPending[index];
        if (pending != PresetValue(entry, true))
            allHigh = false;
        if (pending != PresetValue(entry, false))
            allLow = false;
    }
    // High is tested first, so it wins when each preset option has equal low and high values and
    // both flags survive.
    if (allHigh)
        return OPTION_LEVEL_HIGH;
    return allLow ? OPTION_LEVEL_LOW : OPTION_LEVEL_USER;
}
