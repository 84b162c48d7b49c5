/*
 * Builds levels as chains of rooms, either from a written list of sections or by random growth. In
 * the fixed case ReadXml turns section elements into records owned by the layout, and Generate
 * walks them in order, creating a room, hanging it on the room of an earlier record and keeping it
 * in pRoom for later records to use. Parents and links are given as positions in that list, so its
 * order matters. The random case keeps no list: it reads room counts and types, then hangs each
 * new room on the last one placed.
 */
#include "Layout/RMRaceLayout.h"

#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomGrowth.h"
#include "Layout/RMRoomType.h"
#include "Layout/RMSimpleLayout.h"
#include "Layout/RMSpaceTypeCollection.h"
#include "Gimbrel/XmlWriter.h"

// The race base has no factory: a definition cannot name it.
RM_REGISTER_CLASS(RMRaceLayout, RMLayout)
RM_REGISTER_CREATABLE(RMFixedRaceLayout, RMRaceLayout)
RM_REGISTER_CREATABLE(RMRandomRaceLayout, RMRaceLayout)

namespace
{

constexpr float kDegreesToRadians = 0.017453292f;

bool IsZero(const D3DXVECTOR3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

} // namespace

RMRaceLayout::RMRaceLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}

// In Parent, OurPortal and ParentPortal, -1 means not given: Generate then picks a value itself
// and WriteXml leaves the attribute out.
RMRaceSection::RMRaceSection(Gimbrel::TAllocator* allocator)
    : pRoomType(nullptr), Offset(0.0f, 0.0f, 0.0f), Angles(0.0f, 0.0f, 0.0f), LinkCount(0), Links(), Parent(-1),
      OurPortal(-1), ParentPortal(-1), Meld(false), BlockSpawn(false), Contents(allocator), UserData(allocator),
      pRoom(nullptr)
{
}

RMFixedRaceLayout::RMFixedRaceLayout(Gimbrel::TAllocator* allocator)
    : RMRaceLayout(allocator), m_pAllocator(allocator), m_Sections(RMStdAllocator<RMRaceSection*>(allocator))
{
}

// The layout owns its sections, so pointers got from AddSection or GetSection end here or at an
// earlier ClearSections.
RMFixedRaceLayout::~RMFixedRaceLayout() { ClearSections(); }

RMRaceSection* RMFixedRaceLayout::AddSection(RMRoomType* type)
{
    // The first argument provides the storage, the second goes to the constructor for the
    // section's contents and user data. ClearSections must free through the same allocator.
    RMRaceSection* section = RMNew<RMRaceSection>(m_pAllocator, m_pAllocator);
    if (!section)
        return nullptr;
    section->pRoomType = type;
    m_Sections.push_back(section);
    return section;
}

void RMFixedRaceLayout::ClearSections()
{
    for (RMRaceSection* section : m_Sections)
        RMDelete(m_pAllocator, section);
    m_Sections.clear();
}

bool RMFixedRaceLayout::ReadXml(Gimbrel::TXmlReader* reader)
{
    // The result is the base class's alone: sections are read even if it failed, and a dropped
    // section does not turn it to false.
    const bool ok = RMLayout::ReadXml(reader);
    const int depth = reader->GetDepth();
    while (reader->NextNodeBelow(depth))
    {
        if (reader->IsElementNamed("Section"))
            ReadSection(reader);
    }
    return ok;
}

void RMFixedRaceLayout::ReadSection(Gimbrel::TXmlReader* reader)
{
    char name[kRMNameSize];
    if (!reader->ReadString(name, sizeof(name), "Name", true))
        return;
    // Asking for the room type class is what allows the static_cast below.
    RMSpaceType* type = g_pRMManager ? g_pRMManager->FindSpaceType(name, RMRoomType::StaticClassInfo(), true)
                                     : nullptr;
    if (!type)
        return;
    RMRaceSection* section = AddSection(static_cast<RMRoomType*>(type));
    if (!section)
        return;
    reader->ReadBool(section->Meld, "Meld", false);
    reader->ReadBool(section->BlockSpawn, "BlockSpawn", false);
    reader->ReadVector3(section->Offset, "Offset", false);
    reader->ReadVector3(section->Angles, "Angles", false);
    reader->ReadInt(section->Parent, "Parent", false);
    reader->ReadInt(section->OurPortal, "OurPortal", false);
    reader->ReadInt(section->ParentPortal, "ParentPortal", false);

    // The attributes are read before this loop, because moving to the child nodes leaves the
    // section element.
    const int depth = reader->GetDepth();
    while (reader->NextNodeBelow(depth))
    {
        if (reader->IsElementNamed("UserData"))
            section->UserData.ReadXml(reader);
        else if (reader->IsElementNamed("Contents"))
            section->Contents.ReadXml(reader);
        else if (reader->IsElementNamed("Link"))
        {
            std::int32_t room = 0;
            std::int32_t flags = 0;
            const bool hasRoom = reader->ReadInt(room, "Room", true);
            const bool hasType = reader->ReadInt(flags, "Type", true);
            // A link needs both attributes, and links past the eighth are dropped. A Room of -1
            // becomes 65535 in 16 bits, which Generate skips as a section not yet built.
            if (hasRoom && hasType && section->LinkCount < kRMMaxSectionLinks)
            {
                section->Links[section->LinkCount].section = static_cast<std::uint16_t>(room);
                section->Links[section->LinkCount].flags = static_cast<std::uint16_t>(flags);
                ++section->LinkCount;
            }
        }
    }
}

bool RMFixedRaceLayout::WriteXml(Gimbrel::TXmlElement element)
{
    for (RMRaceSection* section : m_Sections)
    {
        Gimbrel::TXmlElement child = element.AddChild("Section");
        if (child.IsNull())
            return false;
        child.SetString("Name", section->pRoomType ? section->pRoomType->GetName() : "");
        if (!IsZero(section->Offset))
            child.SetVector3("Offset", section->Offset);
        if (!IsZero(section->Angles))
            child.SetVector3("Angles", section->Angles);
        if (section->Meld)
            child.SetBool("Meld", true);
        if (section->BlockSpawn)
            child.SetBool("BlockSpawn", true);
        if (section->Parent != -1)
            child.SetInt("Parent", section->Parent);
        if (section->OurPortal != -1)
            child.SetInt("OurPortal", section->OurPortal);
        if (section->ParentPortal != -1)
            child.SetInt("ParentPortal", section->ParentPortal);
        // User data writes into the section element itself, while the contents get an element of
        // their own, and only when there are entries.
        section->UserData.WriteXml(child);
        if (section->Contents.GetEntryCount() > 0)
        {
            Gimbrel::TXmlElement contents = child.AddChild("Contents");
            if (contents.IsNull())
                return false;
            section->Contents.WriteXml(contents);
        }
        for (int i = 0; i < section->LinkCount; ++i)
        {
            Gimbrel::TXmlElement link = child.AddChild("Link");
            if (link.IsNull())
                return false;
            link.SetInt("Room", section->Links[i].section);
            // Only the low byte is written; both link flags, 1 and 2, lie within it.
            link.SetInt("Type", section->Links[i].flags & 0xff);
        }
    }
    return true;
}

bool RMFixedRaceLayout::Generate(RMLayoutContext* context)
{
    if (m_Sections.empty())
        return false;
    // Drops the pointers of an earlier run, so that a section never refers to a room of a previous
    // level.
    for (RMRaceSection* section : m_Sections)
        section->pRoom = nullptr;
    RMLevel* level = context->level;

    RMRaceSection* first = m_Sections[0];
    // The first room has nothing to hang on, so its section's offset, angles, meld flag, portals
    // and links are not used.
    RMSpace* firstSpace = level->CreateSpace(RMRoom::StaticClassInfo(), first->pRoomType, nullptr);
    // The variant must be set before InitialiseSpace, since RMRoom::Initialise hands it to the
    // type when creating the contents.
    if (firstSpace)
        static_cast<RMRoom*>(firstSpace)->SetContentsVariant(&first->Contents);
    if (!firstSpace || !level->InitialiseSpace(firstSpace))
    {
        LogWarning("Failed Race layout, cannot create first room\n");
        return false;
    }
    firstSpace->CopyUserData(first->UserData);
    first->Contents.Instantiate(level, firstSpace, nullptr);
    first->pRoom = static_cast<RMRoom*>(firstSpace);

    const int count = static_cast<int>(m_Sections.size());
    for (int i = 1; i < count; ++i)
    {
        RMRaceSection* section = m_Sections[i];
        // Only an earlier section can be a parent, otherwise the previous one is taken: section 5
        // with Parent 2 hangs on 2, with Parent -1 or 7 it hangs on 4. The parent's pRoom is set,
        // because a section that fails ends the whole generation.
        const int parentIndex = section->Parent >= 0 && section->Parent < i ? section->Parent : i - 1;
        RMRoom* parent = m_Sections[parentIndex]->pRoom;
        // This test must come before GetLastFreePortal, which returns 0 and not an error when no
        // portal is free.
        if (parent->GetConnectedCount() >= parent->GetPortalCount())
        {
            LogWarning("Failed Race layout, cannot find free portal for section %i to %i\n", i - 1, i);
            return false;
        }
        RMRoomType* type = section->pRoomType;
        if (type->GetPortalCount() == 0)
        {
            LogWarning("Failed Race layout, cannot create section %i\n", i);
            return false;
        }
        const int ownPortal =
            section->OurPortal >= 0 && section->OurPortal < type->GetPortalCount() ? section->OurPortal : 0;
        const RMRoomType* parentType = parent->GetRoomType();
        // With neither portal given, a room with two portals is entered through 0, which leaves 1
        // as the last free portal for the next section, so the chain runs straight through.
        const int parentPortal =
            parentType && section->ParentPortal >= 0 && section->ParentPortal < parentType->GetPortalCount()
                ? section->ParentPortal
                : parent->GetLastFreePortal();
        const D3DXVECTOR3 angles = section->Angles * kDegreesToRadians;
        // Without any offset or angle there is nothing to bend, so even a meld type is then
        // aligned rigidly to the parent portal.
        const bool meld = (type->IsMeld() || section->Meld) && !(IsZero(section->Offset) && IsZero(angles));

        RMSpace* space = level->CreateSpace(RMRoom::StaticClassInfo(), type, nullptr);
        if (!space)
        {
            LogWarning("Failed Race layout, cannot create section %i\n", i);
            return false;
        }
        RMRoom* room = static_cast<RMRoom*>(space);
        room->SetContentsVariant(&section->Contents);
        room->SetOffsetPos(section->Offset);
        room->SetOffsetAngles(angles);
        if (!level->InitialiseSpace(room))
        {
            LogWarning("Failed Race layout, cannot create section %i\n", i);
            return false;
        }
        // Initialise takes the type's meld flag; the section decides.
        room->SetIsMeld(meld);
        // The new room becomes the attached side: its placement follows from the parent's portal
        // and the offsets set above.
        ConnectRoomPortals(parent, parentPortal, room, ownPortal, true);

        for (int l = 0; l < section->LinkCount; ++l)
        {
            const RMRaceSectionLink& link = section->Links[l];
            // Only rooms already built can be linked, so a link between sections 2 and 6 has to be
            // written on section 6. Flags of 3 make both rooms list each other.
            if (link.section >= i)
                continue;
            RMRoom* linked = m_Sections[link.section]->pRoom;
            if (link.flags & RM_RACE_LINK_FROM_NEW)
                room->SetLinked(linked, true);
            if (link.flags & RM_RACE_LINK_TO_NEW)
                linked->SetLinked(room, true);
        }

        room->CopyUserData(section->UserData);
        section->Contents.Instantiate(level, room, nullptr);
        GenerateChildren(context, room, 0);
        // Set last, once the room is connected and filled; later sections reach it through Parent
        // and Link.
        section->pRoom = room;
    }
    return true;
}

RMRandomRaceLayout::RMRandomRaceLayout(Gimbrel::TAllocator* allocator)
    : RMRaceLayout(allocator), RMRoomGrowthSettings(allocator)
{
}

bool RMRandomRaceLayout::ReadXml(Gimbrel::TXmlReader* reader)
{
    const bool ok = RMLayout::ReadXml(reader);
    ReadRoomCountAttributes(reader);
    return ok;
}

bool RMRandomRaceLayout::Generate(RMLayoutContext* context)
{
    RMLevel* level = context->level;
    RMSpaceTypeCollection collection;
    CollectRoomTypes(&collection, m_RoomTypes);
    if (collection.GetCount() == 0)
    {
        LogWarning("Failed Race layout, no valid room types\n");
        return false;
    }
    RMRoom* last = CreateFirstRoom(level, &collection);
    if (!last)
        return false;
    // The first room counts, and it is placed even if the maximum is below 1.
    int placed = 1;
    while (placed < m_MaxRooms)
    {
        RMRoom* created = AttachRoom(level, last, collection);
        if (!created)
            break;
        last = created;
        ++placed;
    }
    // Stopping early is no failure as long as the minimum is met: with limits of 3 and 8, a chain
    // stuck at 5 rooms succeeds and one stuck at 2 fails.
    return placed >= m_MinRooms;
}
