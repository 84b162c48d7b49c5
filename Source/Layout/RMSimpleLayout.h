// The simple layout: a first room, then new rooms of random types hung on
// random free portals of rooms already placed, until the level holds the
// wanted number of rooms or no place is found. No overlap test is made.
#pragma once

#include "Layout/RMLayout.h"
#include "Layout/RMStringPattern.h"

#include <cstdint>

// Room types and room counts of the growing layouts (the simple layout and
// the random race).
class RMRoomGrowthSettings
{
public:
    explicit RMRoomGrowthSettings(Gimbrel::TAllocator* allocator)
        : m_RoomTypes(allocator), m_MinRooms(5), m_MaxRooms(20)
    {
    }

    // "NumRooms" sets both counts, "MinRooms" and "MaxRooms" then override
    // it; "RoomTypes" is appended to the pattern.
    void ReadRoomCountAttributes(Gimbrel::TXmlReader* reader);

    RMStringPattern& GetRoomTypes() { return m_RoomTypes; }
    std::int32_t GetMinRooms() const { return m_MinRooms; }
    std::int32_t GetMaxRooms() const { return m_MaxRooms; }
    void SetRoomCounts(std::int32_t minRooms, std::int32_t maxRooms)
    {
        m_MinRooms = minRooms;
        m_MaxRooms = maxRooms;
    }

protected:
    RMStringPattern m_RoomTypes;
    std::int32_t m_MinRooms;
    std::int32_t m_MaxRooms;
};

// Consecutive failed attempts after which growth stops.
constexpr int kRMSimpleLayoutAttempts = 500;

class RMSimpleLayout : public RMLayout, public RMRoomGrowthSettings
{
public:
    GIMBREL_CLASS(RMSimpleLayout)

    explicit RMSimpleLayout(Gimbrel::TAllocator* allocator);

    // "GameTypes", "NumRooms", then "MinRooms", "MaxRooms" and "RoomTypes".
    bool ReadXml(Gimbrel::TXmlReader* reader) override;
    bool Generate(RMLayoutContext* context) override;
};

