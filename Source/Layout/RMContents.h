// Contents: a list of things to put into a room, each a space type with a
// placement, a name and user data relative to the room. A room type's list
// is instantiated for every room of the type; a race section's list may add
// entries or override the type's entries for one room.
#pragma once

#include "Gimbrel/Object.h"
#include "Layout/RMUserData.h"
#include "Platform/Math/D3DXMath.h"

#include <vector>

namespace Gimbrel
{
class TXmlElement;
class TXmlReader;
}
class RMLevel;
class RMSpace;
class RMSpaceType;

struct RMContentEntry
{
    explicit RMContentEntry(Gimbrel::TAllocator* allocator);

    RMContentEntry(const RMContentEntry&) = delete;
    RMContentEntry& operator=(const RMContentEntry&) = delete;

    D3DXVECTOR3 Pos;
    D3DXVECTOR3 Extents;
    D3DXQUATERNION Quat;
    RMString Name;
    RMUserData UserData;
    bool Override;
    // Null only for an override entry.
    RMSpaceType* pType;
};

class RMContents : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMContents)

    // Entries come from the allocator (the RM manager's).
    explicit RMContents(Gimbrel::TAllocator* allocator);
    ~RMContents() override;

    RMContents(const RMContents&) = delete;
    RMContents& operator=(const RMContents&) = delete;

    // Appends one entry per "Content" element below the reader's element;
    // entries without a usable type are skipped with a warning. True.
    virtual bool ReadXml(Gimbrel::TXmlReader* reader);
    // One "Content" child per entry, in order. True.
    virtual bool WriteXml(Gimbrel::TXmlElement element);

    // One child space under the parent per entry that is not an override,
    // in order, with the user data of the matching override (when given)
    // merged last.
    void Instantiate(RMLevel* level, RMSpace* parent, const RMContents* overrides) const;
    // The first override entry whose Name is empty or equal to the entry's
    // and whose type is null or the entry's.
    const RMContentEntry* FindOverride(const RMContentEntry& entry) const;

    // A new entry with the defaults, appended; null without storage.
    RMContentEntry* AddEntry();
    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }
    RMContentEntry* GetEntry(int index) const { return m_Entries[index]; }
    void Clear();

private:
    Gimbrel::TAllocator* m_pAllocator;
    std::vector<RMContentEntry*, RMStdAllocator<RMContentEntry*>> m_Entries;
};

// The space for one entry under the parent, placed locally, named, given
// the entry's and then the override's user data, and initialised; null when
// the type creates no spaces or initialisation fails.
RMSpace* CreateContentSpace(const RMContentEntry& entry, const RMContentEntry* overrideEntry, RMLevel* level,
                            RMSpace* parent);
