// Layouts: named recipes that build spaces into a level, declared in the
// definition files and owned by the RM manager; and the layout info that
// says which layouts run for one generation.
#pragma once

#include "Gimbrel/Object.h"
#include "Layout/RMAlloc.h"
#include "Layout/RMSpaceType.h"
#include "Layout/RMStringPattern.h"

#include <cstdint>
#include <vector>

namespace Gimbrel
{
class TXmlElement;
class TXmlReader;
}
class RMLayoutInfoEntry;
class RMLevel;
class RMSpace;

// What a layout's Generate works on; copied whenever it is handed on.
struct RMLayoutContext
{
    RMLevel* level;
    // The space under which the layout builds; null at top level.
    RMSpace* space;
    RMLayoutInfoEntry* entry;
    std::int32_t value;
};

class RMLayout : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMLayout)

    // Storage comes from the allocator, the RM manager's.
    explicit RMLayout(Gimbrel::TAllocator* allocator);
    ~RMLayout() override;

    RMLayout(const RMLayout&) = delete;
    RMLayout& operator=(const RMLayout&) = delete;

    // Appends a static child; kinds that take none return false.
    virtual bool AddChild(RMLayout* child);
    // Reads "GameTypes".
    virtual bool ReadXml(Gimbrel::TXmlReader* reader);
    virtual bool WriteXml(Gimbrel::TXmlElement element);
    // Builds spaces into the context's level; the base builds nothing and
    // fails.
    virtual bool Generate(RMLayoutContext* context);

    // Runs the static children under the space, then, when this layout is
    // the one the context's entry names, the entry's child entries.
    bool GenerateChildren(RMLayoutContext* context, RMSpace* space, std::int32_t value);

    // Cut to 29 characters.
    void SetName(const char* name);
    const char* GetName() const { return m_Name; }
    RMStringPattern& GetGameTypes() { return m_GameTypes; }
    const RMStringPattern& GetGameTypes() const { return m_GameTypes; }
    RMLayout* GetParentLayout() const { return m_pParentLayout; }
    int GetChildCount() const { return static_cast<int>(m_Children.size()); }
    RMLayout* GetChild(int index) const { return m_Children[index]; }

protected:
    char m_Name[kRMNameSize];
    RMStringPattern m_GameTypes;
    RMLayout* m_pParentLayout;
    std::vector<RMLayout*, RMStdAllocator<RMLayout*>> m_Children;
};

struct RMLayoutParameter
{
    char name[20];
    float value;
};

class RMLayoutInfoEntry
{
public:
    explicit RMLayoutInfoEntry(Gimbrel::TAllocator* allocator);

    RMLayoutInfoEntry(const RMLayoutInfoEntry&) = delete;
    RMLayoutInfoEntry& operator=(const RMLayoutInfoEntry&) = delete;

    // The first parameter of exactly that name; false leaves value as it
    // was.
    bool GetParameter(const char* name, float* value) const;
    // Appends a parameter (name cut to 19 characters).
    void AddParameter(const char* name, float value);

    RMLayout* GetLayout() const { return m_pLayout; }
    void SetLayout(RMLayout* layout) { m_pLayout = layout; }
    int GetChildCount() const { return static_cast<int>(m_Children.size()); }
    RMLayoutInfoEntry* GetChild(int index) const { return m_Children[index]; }
    void AddChildEntry(RMLayoutInfoEntry* child) { m_Children.push_back(child); }
    int GetParameterCount() const { return static_cast<int>(m_Parameters.size()); }

    // Destroys the child entries depth-first, then frees this entry's lists.
    void DestroyChildren(Gimbrel::TAllocator* allocator);

private:
    RMLayout* m_pLayout;
    std::vector<RMLayoutInfoEntry*, RMStdAllocator<RMLayoutInfoEntry*>> m_Children;
    std::vector<RMLayoutParameter, RMStdAllocator<RMLayoutParameter>> m_Parameters;
};

class RMLayoutInfo : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMLayoutInfo)

    // Entries come from the allocator.
    explicit RMLayoutInfo(Gimbrel::TAllocator* allocator);
    ~RMLayoutInfo() override;

    RMLayoutInfo(const RMLayoutInfo&) = delete;
    RMLayoutInfo& operator=(const RMLayoutInfo&) = delete;

    // A new entry for the registered layout of that name under the parent
    // (null: top level); null, and nothing added, when there is no such
    // layout.
    RMLayoutInfoEntry* AddLayout(const char* name, RMLayoutInfoEntry* parent);

    RMLayoutInfoEntry* GetRootEntry() { return &m_RootEntry; }
    std::int32_t GetSeed() const { return m_Seed; }
    void SetSeed(std::int32_t seed) { m_Seed = seed; }

private:
    Gimbrel::TAllocator* m_pAllocator;
    RMLayoutInfoEntry m_RootEntry;
    std::int32_t m_Seed;
};

// Runs the top-level entries on the level; false when one fails.
bool GenerateFromLayoutInfo(RMLevel* level, RMLayoutInfoEntry* rootEntry);
// Runs each child entry of the context's entry under the space.
bool GenerateEntryChildren(RMLayoutContext* context, RMSpace* space, std::int32_t value);

// Builds nothing: succeeds only under a terrain space, so its place in a
// layout tree must lie under a terrain.
class RMChokePatternLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMChokePatternLayout)

    explicit RMChokePatternLayout(Gimbrel::TAllocator* allocator);

    bool AddChild(RMLayout* child) override;
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    bool Generate(RMLayoutContext* context) override;
};
