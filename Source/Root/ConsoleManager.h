// The console manager: every console variable in one set ordered by name
// (without regard to case), "settings.xml" loading and saving, and the
// quality option groups with their pending values and presets.
#pragma once

#include <cstdint>
#include <set>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Object.h"

class AConBase;
class AConVar;

class AConsoleManager : public Gimbrel::TObject
{
    GIMBREL_CLASS(AConsoleManager)
public:
    // Becomes g_pConsoleManager and gathers every entry of g_pConsoleList;
    // of entries whose names differ only in case the first listed is kept.
    AConsoleManager();
    // Releases every entry's buffers and clears g_pConsoleManager.
    ~AConsoleManager() override;

    AConsoleManager(const AConsoleManager&) = delete;
    AConsoleManager& operator=(const AConsoleManager&) = delete;

    // The entry of that name (without regard to case), or null.
    AConBase* FindEntry(const char* name) const;
    // FindEntry, null unless the entry is an AConVar.
    AConVar* FindConVar(const char* name) const;

    // Reads the "Var" elements of a settings file through the file manager.
    bool LoadSettings(const char* path);
    // Writes every variable that has a value text; the old file is replaced
    // only when the new one was written completely.
    bool SaveSettingsFile(const char* path);
    bool SaveSettings();

    // Orders by name without regard to case; also compares against a bare
    // name, so that lookups make no entry.
    struct NameLess
    {
        typedef void is_transparent;
        bool operator()(const AConBase* a, const AConBase* b) const;
        bool operator()(const AConBase* a, const char* b) const;
        bool operator()(const char* a, const AConBase* b) const;
    };
    typedef std::set<AConBase*, NameLess, Gimbrel::TStdAllocator<AConBase*>> EntrySet;

    const EntrySet& GetEntries() const { return m_Entries; }

private:
    EntrySet m_Entries;
};

extern AConsoleManager* g_pConsoleManager;

// Quality option groups.

// Entry flags.
enum : std::uint32_t
{
    OPTION_PRESET = 0x1,          // takes part in the quality presets
    OPTION_DISPLAY_2 = 0x2,       // display hint for the options screen
    OPTION_HIGH_IS_DEFAULT = 0x4, // the high preset uses the default, not the maximum
    OPTION_SHOW_ON_OFF = 0x8,
    OPTION_SHOW_TRUE_FALSE = 0x10,
    OPTION_SHOW_QUALITY = 0x20,   // quality words
    OPTION_SHOW_NAMED = 0x40,     // a named value
};

struct AOptionEntry
{
    AConVar* m_pVar;
    std::uint32_t m_Flags;
};

enum
{
    OPTION_GROUP_RENDER = 0,
    OPTION_GROUP_OPTIONS = 1,
    OPTION_GROUP_SOUND = 2,
    OPTION_GROUP_COUNT = 3,
};

// Levels of GetOptionGroupLevel.
enum
{
    OPTION_LEVEL_LOW = 0,
    OPTION_LEVEL_HIGH = 1,
    OPTION_LEVEL_USER = 2,
};

// "render", "options", "sound"; null for a group that does not exist.
const char* GetOptionGroupKey(int group);
// Locale key of a level: "quality_low", "quality_high", "quality_user".
const char* GetOptionGroupLevelKey(int level);

// Entry count (15, 2, 5); 0 for a group that does not exist.
int GetOptionGroupSize(int group);
// The entry; an entry without variable when group or index is out of range.
const AOptionEntry& GetOptionEntry(int group, int index);
float GetPendingOptionValue(int group, int index);
// Clamps (ranged) and rounds (integer kinds) the value, stores it as the
// pending value; true when it differs from the previous pending value.
bool SetPendingOptionValue(int group, int index, float value);
// The pending value differs from the variable's current value.
bool IsPendingOptionChanged(int group, int index);
// Every pending value from its variable's current value.
void ResetPendingOptions();
// Every variable from its pending value.
void ApplyPendingOptions();
// Low: ranged preset entries to their minimum. High: to their maximum, or
// to their default with OPTION_HIGH_IS_DEFAULT. Only pending values change.
void ApplyQualityPresetToGroup(int group, bool high);
void ApplyQualityPreset(bool high);
// OPTION_LEVEL_HIGH when every ranged preset entry's pending value is its
// high value (also when there is none), else OPTION_LEVEL_LOW when every one
// is its low value, else OPTION_LEVEL_USER.
int GetOptionGroupLevel(int group);
