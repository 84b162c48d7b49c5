// Named free-form data of levels, spaces and space types: an ordered list of
// name/value pairs stored as text and read back as text, bool, int, float
// or 3-vector.
#pragma once

#include "Gimbrel/Object.h"
#include "Layout/RMAlloc.h"
#include "Platform/Math/D3DXMath.h"

#include <string>
#include <vector>

namespace Gimbrel
{
class TXmlElement;
class TXmlReader;
}

using RMString = std::basic_string<char, std::char_traits<char>, RMStdAllocator<char>>;

struct RMUserDataEntry
{
    explicit RMUserDataEntry(Gimbrel::TAllocator* allocator)
        : name(RMStdAllocator<char>(allocator)), value(RMStdAllocator<char>(allocator))
    {
    }

    RMString name;
    RMString value;
};

class RMUserData : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMUserData)

    explicit RMUserData(Gimbrel::TAllocator* allocator);
    ~RMUserData() override;

    RMUserData(const RMUserData&) = delete;
    RMUserData& operator=(const RMUserData&) = delete;

    // Reads one "UserData" element: "Type" (or "Name") and "Value".
    virtual bool ReadXml(Gimbrel::TXmlReader* reader);
    // Adds one "UserData" child per entry to the element.
    virtual bool WriteXml(Gimbrel::TXmlElement element);

    // The first entry whose name equals the name exactly.
    RMUserDataEntry* Find(const char* name) const;
    const char* GetString(const char* name) const;
    const char* GetStringOrEmpty(const char* name) const;

    // Typed getters: write the out value and return true only when the entry
    // exists and converts; with report set, a missing value is logged.
    bool GetBool(bool* value, const char* name, bool report) const;
    bool GetInt(int* value, const char* name, bool report) const;
    bool GetFloat(float* value, const char* name, bool report) const;
    bool GetVector(D3DXVECTOR3* value, const char* name, bool report) const;

    void SetString(const char* name, const char* value);
    void SetInt(const char* name, int value);
    void SetFloat(const char* name, float value);
    // SetString for every entry of the other, in its order.
    void CopyFrom(const RMUserData& other);
    void Clear();

    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }
    const char* GetEntryName(int index) const { return m_Entries[index]->name.c_str(); }
    const char* GetEntryValue(int index) const { return m_Entries[index]->value.c_str(); }

    Gimbrel::TAllocator* GetAllocator() const { return m_pEntryAllocator; }

private:
    const char* FindValue(const char* name, bool report) const;

    Gimbrel::TAllocator* m_pListAllocator;
    std::vector<RMUserDataEntry*, RMStdAllocator<RMUserDataEntry*>> m_Entries;
    Gimbrel::TAllocator* m_pEntryAllocator;
};
