/*
 * Hands out slots of a fixed-size table and the unit ids that name them. The item array and the
 * serial array run in parallel, and the index in an id picks the same place in both. Init has to
 * come before use, since a capacity of zero makes the index checks refuse everything. Units from
 * Add carry the id themselves and are found by it, while AllocateId leaves the item's own id
 * alone, so such ids are looked up through the slot's serial.
 */
#include "Unit/UnitMap.h"

#include <cstring>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Unit/Unit.h"
#include "Unit/UnitMemory.h"

GIMBREL_REGISTER_CREATABLE(AUnitMap, Gimbrel::TObject)

AUnitMap::AUnitMap()
    : m_Side(0), m_Capacity(0), m_Cursor(0), m_Count(0), m_ppItems(nullptr), m_pSerials(nullptr)
{
}

AUnitMap::~AUnitMap()
{
    Destroy();
}

void AUnitMap::FreeArrays()
{
    Gimbrel::TAllocator* allocator = Gimbrel::GetAllocator(kUnitMemoryGroup);
    if (m_ppItems)
        allocator->Free(m_ppItems);
    if (m_pSerials)
        allocator->Free(m_pSerials);
    m_ppItems = nullptr;
    m_pSerials = nullptr;
}

void AUnitMap::Init(int side, int capacity)
{
    FreeArrays();
    m_Side = side;
    m_Capacity = 0;
    m_Cursor = 0;
    m_Count = 0;
    if (capacity <= 0)
        return;
    Gimbrel::TAllocator* allocator = Gimbrel::GetAllocator(kUnitMemoryGroup);
    m_ppItems = static_cast<AUnit**>(allocator->Allocate(std::uint32_t(capacity * sizeof(AUnit*))));
    m_pSerials = static_cast<std::uint8_t*>(allocator->Allocate(std::uint32_t(capacity)));
    // The capacity is still 0 here, so after a failed allocation the map stays empty and refuses
    // every index.
    if (!m_ppItems || !m_pSerials)
    {
        LogWarning("AUnitMap::Init: no memory for %i slots\n", capacity);
        FreeArrays();
        return;
    }
    m_Capacity = capacity;
    std::memset(m_ppItems, 0, capacity * sizeof(AUnit*));
    std::memset(m_pSerials, 0, std::size_t(capacity));
}

void AUnitMap::Clear()
{
    if (m_Capacity > 0)
    {
        std::memset(m_ppItems, 0, m_Capacity * sizeof(AUnit*));
        std::memset(m_pSerials, 0, std::size_t(m_Capacity));
    }
    m_Cursor = 0;
    m_Count = 0;
}

void AUnitMap::Destroy()
{
    // Only the arrays go; units still in them are not deleted.
    if (m_Count > 0)
        LogWarning("AUnitMap::Destroy: unit count = %i\n", m_Count);
    FreeArrays();
    m_Side = 0;
    m_Capacity = 0;
    m_Cursor = 0;
    m_Count = 0;
}

AUnit* AUnitMap::Find(AUnitId id) const
{
    const int index = id.GetIndex();
    if (!IsInside(index))
        return nullptr;
    AUnit* item = m_ppItems[index];
    return item && item->GetId().IsSameUnit(id) ? item : nullptr;
}

int AUnitMap::FindFreeIndex(int start, int count)
{
    int end = m_Capacity;
    // With 1100 slots, start 1000 and count 100 the search covers 1000 to 1099; a range past the
    // end is cut to the capacity.
    if (count != -1 && start + count < end)
        end = start + count;
    if (start < 0 || start >= end)
        return -1;
    if (m_Cursor < start || m_Cursor >= end)
        m_Cursor = start;
    // At most one lap: a full range has no free slot.
    for (int tries = end - start; tries > 0; --tries)
    {
        // The cursor stays on the slot it returns, so if that slot is freed before the next search
        // of the range, it is offered again first.
        if (!m_ppItems[m_Cursor])
            return m_Cursor;
        if (++m_Cursor >= end)
            m_Cursor = start;
    }
    return -1;
}

bool AUnitMap::Add(AUnit* unit, AUnitId id, int start, int count)
{
    int index;
    int serial;
    if (id.HasSerial())
    {
        index = id.GetIndex();
        if (!IsInside(index))
            return false;
        serial = id.GetSerial();
    }
    else
    {
        index = FindFreeIndex(start, count);
        if (index < 0)
            return false;
        serial = NextSerial(m_pSerials[index]);
    }
    // An explicit id may land on a taken slot: the new unit then replaces the old one and the
    // count stays.
    if (!m_ppItems[index])
        ++m_Count;
    m_ppItems[index] = unit;
    m_pSerials[index] = std::uint8_t(serial);
    AUnitId newId;
    newId.Set(m_Side, serial, index, false);
    unit->SetId(newId);
    return true;
}

void AUnitMap::Remove(AUnit* unit)
{
    const int index = unit->GetId().GetIndex();
    // A unit whose slot has since gone to another must not empty it, but its own id is cleared
    // either way.
    if (IsInside(index) && m_ppItems[index] == unit)
    {
        m_ppItems[index] = nullptr;
        --m_Count;
    }
    unit->SetId(AUnitId());
}

AUnitId AUnitMap::AllocateId(AUnit* item)
{
    AUnitId id;
    const int index = FindFreeIndex(0, -1);
    if (index < 0)
        return id;
    const int serial = NextSerial(m_pSerials[index]);
    m_ppItems[index] = item;
    m_pSerials[index] = std::uint8_t(serial);
    ++m_Count;
    id.Set(m_Side, serial, index, false);
    return id;
}

void AUnitMap::FreeId(AUnitId id)
{
    const int index = id.GetIndex();
    if (!IsInside(index) || !m_ppItems[index])
        return;
    m_ppItems[index] = nullptr;
    --m_Count;
}

AUnit* AUnitMap::FindBySerial(AUnitId id) const
{
    const int index = id.GetIndex();
    // Compares the slot's serial, not the item's own id, because a server unit in a ghost map
    // carries its server id.
    if (!id.HasSerial() || !IsInside(index) || m_pSerials[index] != id.GetSerial())
        return nullptr;
    return m_ppItems[index];
}
