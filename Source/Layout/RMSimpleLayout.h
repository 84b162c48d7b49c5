// The simple layout: a first room, then new rooms of random types hung on
// random free portals of rooms already placed, until the level holds the
// wanted number of rooms or no place is found. No overlap test is made.
#pragma once

#include "Layout/RMLayout.h"
#include "Layout/RMStringPattern.h"

#include <cstdint>

// Consecutive failed attempts after which growth stops.
constexpr int kRMSimpleLayoutAttempts = 500;

class RMSimpleLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMSimpleLayout)

    explicit RMSimpleLayout(Gimbrel::TAllocator* allocator);

    // "GameTypes", "NumRooms", then "MinRooms", "MaxRooms" and "RoomTypes".
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    bool Generate(RMLayoutContext* context) override;

    RMStringPattern& GetRoomTypes() { return m_RoomTypes; }
    std::int32_t GetMinRooms() const { return m_MinRooms; }
    std::int32_t GetMaxRooms() const { return m_MaxRooms; }
    void SetRoomCounts(std::int32_t minRooms, std::int32_t maxRooms)
    {
        m_MinRooms = minRooms;
        m_MaxRooms = maxRooms;
    }

private:
    RMStringPattern m_RoomTypes;
    std::int32_t m_MinRooms;
    std::int32_t m_MaxRooms;
};

// The room-count attributes of the growing layouts: "NumRooms" sets both
// counts, "MinRooms" and "MaxRooms" then override it; "RoomTypes" is
// appended to the pattern.
void ReadRoomCountAttributes(Gimbrel::TXmlReader* reader, RMStringPattern* roomTypes, std::int32_t* minRooms,
                             std::int32_t* maxRooms);
