/*
 * Keeps a list of named text values and converts them to and from numbers on access. Reading XML,
 * the typed setters and copying all end in SetString, which changes an existing entry or appends a
 * new one; the typed getters look up the text and parse it each time. The object owns its entries
 * and deletes them in Clear, which the destructor also calls.
 */
#include "Layout/RMUserData.h"

#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Gimbrel/XmlWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

RM_REGISTER_CLASS(RMUserData, Gimbrel::TObject)

RMUserData::RMUserData(Gimbrel::TAllocator* allocator)
    : m_pListAllocator(allocator), m_Entries(RMStdAllocator<RMUserDataEntry*>(allocator)),
      m_pEntryAllocator(allocator)
{
}

RMUserData::~RMUserData() { Clear(); }

bool RMUserData::ReadXml(Gimbrel::TXmlReader* reader)
{
    // "Type" wins over "Name", which is only a fallback. An element without a name or value adds
    // nothing, yet the read still succeeds.
    const char* name = reader->GetAttribute("Type");
    if (!name)
        name = reader->GetAttribute("Name");
    const char* value = reader->GetAttribute("Value");
    if (name && value)
        SetString(name, value);
    return true;
}

bool RMUserData::WriteXml(Gimbrel::TXmlElement element)
{
    for (const RMUserDataEntry* entry : m_Entries)
    {
        Gimbrel::TXmlElement child = element.AddChild("UserData");
        // An entry whose element can't be created is left out and the rest are still written.
        if (child.IsNull())
            continue;
        child.SetString("Type", entry->name.c_str());
        child.SetString("Value", entry->value.c_str());
    }
    return true;
}

// A linear search with an exact match, so case matters. SetString relies on it to keep each name
// once.
RMUserDataEntry* RMUserData::Find(const char* name) const
{
    if (!name)
        return nullptr;
    for (RMUserDataEntry* entry : m_Entries)
    {
        if (entry->name == name)
            return entry;
    }
    return nullptr;
}

// The pointer is into the entry's own text, so it must not be kept across a change of that entry
// or a Clear.
const char* RMUserData::GetString(const char* name) const
{
    const RMUserDataEntry* entry = Find(name);
    return entry ? entry->value.c_str() : nullptr;
}

// Handy for direct use as text, but a missing name and an empty value look the same here.
const char* RMUserData::GetStringOrEmpty(const char* name) const
{
    const char* value = GetString(name);
    return value ? value : "";
}

const char* RMUserData::FindValue(const char* name, bool report) const
{
    const char* value = GetString(name);
    if (!value && report)
        LogError("Missing field '%s' in userdata\n", name ? name : "");
    return value;
}

bool RMUserData::GetBool(bool* value, const char* name, bool report) const
{
    const char* text = FindValue(name, report);
    if (!text)
        return false;
    // Only a leading '0', 'F' or 'f' is false; anything else, even an empty
    // value, is true.
    *value = !(text[0] == '0' || text[0] == 'F' || text[0] == 'f');
    return true;
}

bool RMUserData::GetInt(int* value, const char* name, bool report) const
{
    // Only a missing field fails, and value is then left alone. Text that isn't a number succeeds
    // with 0, and "12abc" gives 12.
    const char* text = FindValue(name, report);
    if (!text)
        return false;
    *value = std::atoi(text);
    return true;
}

bool RMUserData::GetFloat(float* value, const char* name, bool report) const
{
    const char* text = FindValue(name, report);
    if (!text)
        return false;
    *value = static_cast<float>(std::atof(text));
    return true;
}

bool RMUserData::GetVector(D3DXVECTOR3* value, const char* name, bool report) const
{
    const char* text = GetString(name);
    // Parsed into locals first, so value stays whole on failure: "1 2" yields two numbers and is
    // refused. Bad text is reported in the same way as a missing field.
    float x, y, z;
    if (!text || std::sscanf(text, "%f %f %f", &x, &y, &z) != 3)
    {
        if (report)
            LogError("Missing field '%s' in userdata\n", name ? name : "");
        return false;
    }
    value->x = x;
    value->y = y;
    value->z = z;
    return true;
}

void RMUserData::SetString(const char* name, const char* value)
{
    if (!name)
        return;
    // A null value is stored as empty text, so the name still counts as present.
    if (!value)
        value = "";
    if (RMUserDataEntry* entry = Find(name))
    {
        entry->value = value;
        return;
    }
    RMUserDataEntry* entry = RMNew<RMUserDataEntry>(m_pEntryAllocator, m_pEntryAllocator);
    // When memory runs out the value is dropped without word to the caller.
    if (!entry)
        return;
    entry->name = name;
    entry->value = value;
    m_Entries.push_back(entry);
}

void RMUserData::SetInt(const char* name, int value)
{
    char text[30];
    std::snprintf(text, sizeof(text), "%i", value);
    SetString(name, text);
}

void RMUserData::SetFloat(const char* name, float value)
{
    char text[30];
    // Six decimals are kept, so 0.1234567 is stored as "0.123457".
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    SetString(name, text);
}

// This merges: names in both take the other's value, and names found only here stay. Call Clear
// first for an exact copy.
void RMUserData::CopyFrom(const RMUserData& other)
{
    if (&other == this)
        return;
    for (const RMUserDataEntry* entry : other.m_Entries)
        SetString(entry->name.c_str(), entry->value.c_str());
}

void RMUserData::Clear()
{
    for (RMUserDataEntry* entry : m_Entries)
        RMDelete(m_pEntryAllocator, entry);
    // The list holds plain pointers, now dangling. Swapping with a fresh list drops them, and the
    // old storage goes with the temporary.
    decltype(m_Entries)(RMStdAllocator<RMUserDataEntry*>(m_pListAllocator)).swap(m_Entries);
}
