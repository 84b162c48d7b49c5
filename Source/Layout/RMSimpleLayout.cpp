/*
 * Grows a level by hanging rooms of randomly picked types on free portals of rooms already there.
 * Generate gathers the candidate types and makes a starting room, then loops with one spare room,
 * which is retyped until it can be joined. The room counts bound the loop and decide the returned
 * result.
 */
#include "Layout/RMSimpleLayout.h"

#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMLevel.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomGrowth.h"
#include "Layout/RMRoomType.h"
#include "Layout/RMSpaceTypeCollection.h"

RM_REGISTER_CREATABLE(RMSimpleLayout, RMLayout)

void RMRoomGrowthSettings::ReadRoomCountAttributes(Gimbrel::TXmlReader* reader)
{
    // NumRooms is read first so that the other two can override it: NumRooms 8 with MaxRooms 12
    // gives 8 to 12. A minimum of 30 with a maximum of 20 cannot be met, since growth stops at 20.
    std::int32_t count = 0;
    if (reader->ReadInt(count, "NumRooms", false))
    {
        m_MinRooms = count;
        m_MaxRooms = count;
    }
    reader->ReadInt(m_MinRooms, "MinRooms", false);
    reader->ReadInt(m_MaxRooms, "MaxRooms", false);
    if (const char* pattern = reader->GetAttribute("RoomTypes"))
        m_RoomTypes.Parse(pattern);
}

RMSimpleLayout::RMSimpleLayout(Gimbrel::TAllocator* allocator)
    : RMLayout(allocator), RMRoomGrowthSettings(allocator)
{
}

bool RMSimpleLayout::ReadXml(Gimbrel::TXmlReader* reader)
{
    const bool ok = RMLayout::ReadXml(reader);
    ReadRoomCountAttributes(reader);
    return ok;
}

bool RMSimpleLayout::Generate(RMLayoutContext* context)
{
    RMLevel* level = context->level;
    RMSpaceTypeCollection collection;
    CollectRoomTypes(&collection, m_RoomTypes);
    if (collection.GetCount() == 0)
    {
        LogWarning("Failed simple layout, no valid room types\n");
        return false;
    }

    RMSpace* first = level->CreateSpace(RMRoom::StaticClassInfo(), collection.PickRandom(), nullptr);
    if (!first || !level->InitialiseSpace(first))
    {
        LogWarning("Failed simple layout, cannot create first room\n");
        return false;
    }

    int placed = 1;
    int attempts = 0;
    RMRoom* spare = nullptr;
    for (;;)
    {
        ++attempts;
        if (placed >= m_MaxRooms)
            break;
        // A spare left over from a failed attempt is used again, so failures create no further
        // rooms.
        if (!spare)
        {
            spare = static_cast<RMRoom*>(level->CreateSpace(RMRoom::StaticClassInfo(), nullptr, nullptr));
            if (!spare)
                break;
        }
        bool success = false;
        RMRoom* old = static_cast<RMRoom*>(level->GetRandomSpace(RMRoom::StaticClassInfo()));
        if (old && old->GetConnectedCount() < old->GetPortalCount())
        {
            RMSpaceType* picked = collection.PickRandom();
            // The pick is null when no candidate has a chance above zero, and it must be a room
            // type before the cast.
            RMRoomType* type = picked && picked->IsKindOf(RMRoomType::StaticClassInfo())
                                   ? static_cast<RMRoomType*>(picked)
                                   : nullptr;
            if (type && type->GetPortalCount() > 0)
            {
                const int newPortal = type->PickRandomPortal();
                const int oldPortal = old->PickFreePortal();
                spare->SetSpaceType(type);
                if (oldPortal >= 0 && spare->Initialise())
                {
                    ConnectRoomPortals(old, oldPortal, spare, newPortal, true);
                    ++placed;
                    GenerateChildren(context, spare, 0);
                    // Only failures in a row count: a success at attempt 500 resets the counter, a
                    // failure there ends the loop.
                    attempts = 0;
                    spare = nullptr;
                    success = true;
                }
            }
        }
        if (!success && attempts >= kRMSimpleLayoutAttempts)
            break;
    }
    // When the attempts run out, the spare is still unjoined and has to leave the level.
    level->DestroySpace(spare);
    return placed >= m_MinRooms;
}
