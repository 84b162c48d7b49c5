// The level builder's user-data groups: group 0 holds the selected
// section's user data, the others its entities' (placement entries "Pos",
// "Rot", "Ext" without the user-data flag). Plain data; the panel shows it.
#pragma once

#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Geometry.h"

class AGuiLevelBuilderUserData
{
public:
    struct Entry
    {
        std::string key;
        std::string value;
        bool userData = true;
    };

    explicit AGuiLevelBuilderUserData(const char* name);

    const char* GetName() const { return m_Name.c_str(); }
    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }
    Entry& GetEntry(int index) { return m_Entries[static_cast<std::size_t>(index)]; }
    const Entry& GetEntry(int index) const { return m_Entries[static_cast<std::size_t>(index)]; }

    // Case-insensitive; null (index -1) when missing.
    const char* FindValue(const char* key, int* index) const;
    // Appended with an empty value and the user-data flag when missing.
    Entry& FindOrAdd(const char* key);
    void SetValue(const char* key, const char* value, bool userData);
    // The numbers separated by one blank: "%0.3f" for a non-zero magnitude
    // below 0.01, else "%g".
    void SetFloats(const char* key, const float* values, int count, bool userData);
    void SetVector3(const char* key, const D3DXVECTOR3& value, bool userData);
    void SetVector4(const char* key, const D3DXQUATERNION& value, bool userData);
    // True when the entry holds count numbers; out is left as it was otherwise.
    bool GetFloats(const char* key, float* out, int count) const;

private:
    std::string m_Name;
    std::vector<Entry, Gimbrel::TStdAllocator<Entry>> m_Entries;
};

// "%0.3f" or "%g" per number, separated by blanks.
std::string FormatLevelBuilderFloats(const float* values, int count);

// The groups in order with the editor's selection (group, entry; -1 none).
class AGuiLevelBuilderUserDataList
{
public:
    AGuiLevelBuilderUserDataList();
    ~AGuiLevelBuilderUserDataList();
    AGuiLevelBuilderUserDataList(const AGuiLevelBuilderUserDataList&) = delete;
    AGuiLevelBuilderUserDataList& operator=(const AGuiLevelBuilderUserDataList&) = delete;

    AGuiLevelBuilderUserData* Add(const char* name);
    // Every group goes; the selection becomes (-1, -1).
    void Clear();
    int GetCount() const { return static_cast<int>(m_Groups.size()); }
    AGuiLevelBuilderUserData* Get(int index) const;

    // A group out of range makes both -1, an entry out of range the entry.
    void Select(int group, int entry);
    void Normalise() { Select(m_SelectedGroup, m_SelectedEntry); }
    int GetSelectedGroup() const { return m_SelectedGroup; }
    int GetSelectedEntry() const { return m_SelectedEntry; }
    AGuiLevelBuilderUserData::Entry* GetSelectedEntryData() const;

    // Groups after the first only; true when one went.
    bool DeleteGroup(int index);
    // A copy appended with every entry flagged as user data; false for a
    // missing or empty group.
    bool CloneGroup(int index);

    // List items: a group's header is group x 65536, its entries follow.
    static unsigned ItemId(int group, int entry) { return unsigned(group) * 65536u + unsigned(entry + 1); }
    static int ItemGroup(unsigned id) { return int(id / 65536u); }
    static int ItemEntry(unsigned id) { return int(id % 65536u) - 1; }
    // The header's text is the group's name; an entry reads
    // "  key = "value"".
    std::string ItemText(int group, int entry) const;

private:
    std::vector<AGuiLevelBuilderUserData*, Gimbrel::TStdAllocator<AGuiLevelBuilderUserData*>> m_Groups;
    int m_SelectedGroup;
    int m_SelectedEntry;
};

// Memory group of the builder's vectors ("AMEMORY_GROUP_GUI").
constexpr int kLevelBuilderMemoryGroup = 17;
