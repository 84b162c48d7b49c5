/*
 * Keeps named groups of key and value texts for the level builder's editor, together with the
 * selected group and entry. Numbers are stored as text only: the float setters format them and
 * pass through SetValue, and GetFloats parses them back. The list owns its groups as heap objects,
 * so a group's address holds until the group is deleted, while its index can change. The selection
 * is a pair of indices, checked again after a deletion.
 */
#include "Gui/GuiLevelBuilderUserData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

AGuiLevelBuilderUserData::AGuiLevelBuilderUserData(const char* name)
    : m_Name(name ? name : ""), m_Entries(Gimbrel::GetAllocator(kLevelBuilderMemoryGroup))
{
}

const char* AGuiLevelBuilderUserData::FindValue(const char* key, int* index) const
{
    // A null key skips the loop and counts as missing. The first match wins.
    for (std::size_t i = 0; key && i < m_Entries.size(); ++i)
        if (strcasecmp(m_Entries[i].key.c_str(), key) == 0)
        {
            if (index)
                *index = int(i);
            // This points into the entry's own string, so it holds only until the entry is changed
            // or the entries move.
            return m_Entries[i].value.c_str();
        }
    if (index)
        *index = -1;
    return nullptr;
}

AGuiLevelBuilderUserData::Entry& AGuiLevelBuilderUserData::FindOrAdd(const char* key)
{
    int index = -1;
    // An entry with an empty value is found too, since the test is on the pointer and not on the
    // text.
    if (FindValue(key, &index))
        return m_Entries[std::size_t(index)];
    Entry entry;
    entry.key = key ? key : "";
    m_Entries.push_back(entry);
    // The reference is good until the next entry is appended, which may move the vector's storage.
    return m_Entries.back();
}

void AGuiLevelBuilderUserData::SetValue(const char* key, const char* value, bool userData)
{
    Entry& entry = FindOrAdd(key);
    entry.value = value ? value : "";
    entry.userData = userData;
}

std::string FormatLevelBuilderFloats(const float* values, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        char number[64];
        const float v = values[i];
        // 0.004 becomes "0.004" and 0.00001 becomes "0.000", where "%g" would write "1e-05". Zero
        // takes "%g" and reads "0".
        std::snprintf(number, sizeof(number), v != 0.0f && std::fabs(v) < 0.01f ? "%0.3f" : "%g", double(v));
        if (i > 0)
            text += ' ';
        text += number;
    }
    return text;
}

void AGuiLevelBuilderUserData::SetFloats(const char* key, const float* values, int count, bool userData)
{
    SetValue(key, FormatLevelBuilderFloats(values, count).c_str(), userData);
}

void AGuiLevelBuilderUserData::SetVector3(const char* key, const D3DXVECTOR3& value, bool userData)
{
    const float values[3] = {value.x, value.y, value.z};
    SetFloats(key, values, 3, userData);
}

void AGuiLevelBuilderUserData::SetVector4(const char* key, const D3DXQUATERNION& value, bool userData)
{
    const float values[4] = {value.x, value.y, value.z, value.w};
    SetFloats(key, values, 4, userData);
}

bool AGuiLevelBuilderUserData::GetFloats(const char* key, float* out, int count) const
{
    const char* text = FindValue(key, nullptr);
    if (!text)
        return false;
    // Parsed into a local first, so a failure at a later number leaves out untouched. Four numbers
    // are the most it holds, enough for SetVector4.
    float read[4];
    if (count > 4)
        return false;
    const char* at = text;
    for (int i = 0; i < count; ++i)
    {
        char* end = nullptr;
        const double v = std::strtod(at, &end);
        // An unmoved end means no number was found. strtod skips the blanks between numbers
        // itself, and text after the last wanted number is not looked at.
        if (end == at || !std::isfinite(v))
            return false;
        read[i] = float(v);
        at = end;
    }
    for (int i = 0; i < count; ++i)
        out[i] = read[i];
    return true;
}

AGuiLevelBuilderUserDataList::AGuiLevelBuilderUserDataList()
    : m_Groups(Gimbrel::GetAllocator(kLevelBuilderMemoryGroup)), m_SelectedGroup(-1), m_SelectedEntry(-1)
{
}

AGuiLevelBuilderUserDataList::~AGuiLevelBuilderUserDataList()
{
    Clear();
}

AGuiLevelBuilderUserData* AGuiLevelBuilderUserDataList::Add(const char* name)
{
    m_Groups.push_back(new AGuiLevelBuilderUserData(name));
    return m_Groups.back();
}

void AGuiLevelBuilderUserDataList::Clear()
{
    for (AGuiLevelBuilderUserData* group : m_Groups)
        delete group;
    m_Groups.clear();
    m_SelectedGroup = -1;
    m_SelectedEntry = -1;
}

AGuiLevelBuilderUserData* AGuiLevelBuilderUserDataList::Get(int index) const
{
    return index >= 0 && index < GetCount() ? m_Groups[std::size_t(index)] : nullptr;
}

void AGuiLevelBuilderUserDataList::Select(int group, int entry)
{
    AGuiLevelBuilderUserData* data = Get(group);
    if (!data)
    {
        m_SelectedGroup = -1;
        m_SelectedEntry = -1;
        return;
    }
    m_SelectedGroup = group;
    // A valid group with entry -1 stands for the group's header.
    m_SelectedEntry = entry >= 0 && entry < data->GetEntryCount() ? entry : -1;
}

AGuiLevelBuilderUserData::Entry* AGuiLevelBuilderUserDataList::GetSelectedEntryData() const
{
    AGuiLevelBuilderUserData* data = Get(m_SelectedGroup);
    return data && m_SelectedEntry >= 0 && m_SelectedEntry < data->GetEntryCount() ? &data->GetEntry(m_SelectedEntry)
                                                                                     : nullptr;
}

bool AGuiLevelBuilderUserDataList::DeleteGroup(int index)
{
    // Group 0 is the section's own and stays; with one group left nothing can be deleted.
    if (index < 1 || index >= GetCount())
        return false;
    delete m_Groups[std::size_t(index)];
    m_Groups.erase(m_Groups.begin() + index);
    // The indices are kept where they still fit: with groups 0 to 3 and 2 selected, deleting 2
    // selects the former group 3, and deleting 3 leaves 2 selected.
    Normalise();
    return true;
}

bool AGuiLevelBuilderUserDataList::CloneGroup(int index)
{
    const AGuiLevelBuilderUserData* source = Get(index);
    if (!source || source->GetEntryCount() == 0)
        return false;
    // The source's name is copied before Add may move the vector.
    AGuiLevelBuilderUserData* copy = Add(std::string(source->GetName()).c_str());
    source = Get(index);
    for (int i = 0; i < source->GetEntryCount(); ++i)
        copy->SetValue(source->GetEntry(i).key.c_str(), source->GetEntry(i).value.c_str(), true);
    return true;
}

std::string AGuiLevelBuilderUserDataList::ItemText(int group, int entry) const
{
    const AGuiLevelBuilderUserData* data = Get(group);
    if (!data)
        return std::string();
    // Entry -1 is the header, matching what ItemEntry gives for a header's id.
    if (entry < 0 || entry >= data->GetEntryCount())
        return data->GetName();
    return "  " + data->GetEntry(entry).key + " = \"" + data->GetEntry(entry).value + "\"";
}
