// One id space: slots that hand out unit ids of one side. The items are the
// units themselves, or for a player's ghost-id map the server units whose
// ghost ids they are. Each slot keeps the last serial it handed out, so the
// ids of a freed slot go stale at once.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"
#include "Unit/UnitId.h"

class AUnit;

class AUnitMap : public Gimbrel::TObject
{
    GIMBREL_CLASS(AUnitMap)
public:
    AUnitMap();
    ~AUnitMap() override;
    AUnitMap(const AUnitMap&) = delete;
    AUnitMap& operator=(const AUnitMap&) = delete;

    // Frees the old arrays and makes capacity empty slots with serial 0.
    void Init(int side, int capacity);
    // Empties every slot and zeroes every serial.
    void Clear();
    // Frees the arrays (with a warning when items are left in them).
    void Destroy();

    // The item of the id's slot when it bears that id (the removal flag
    // aside); null for an index outside the map.
    AUnit* Find(AUnitId id) const;
    // The item of a slot within the map (no checks).
    AUnit* GetItem(int index) const { return m_ppItems[index]; }
    // The next free slot in [start, start + count) (count -1: to the end),
    // searched from the cursor; -1 when that range holds no free slot.
    int FindFreeIndex(int start, int count);
    // With a serial in id the unit takes exactly that slot and serial; else
    // a free slot of the range and the slot's next serial. The unit gets the
    // new id. False (the unit unchanged) when the id's index lies outside
    // the map or the range is full.
    bool Add(AUnit* unit, AUnitId id, int start, int count);
    // Empties the unit's slot and clears its id.
    void Remove(AUnit* unit);
    // A new id of this map for the item; the empty id when the map is full.
    AUnitId AllocateId(AUnit* item);
    // Empties the id's slot; its serial stays.
    void FreeId(AUnitId id);
    // The item of the id's slot when the slot's last serial is the id's.
    AUnit* FindBySerial(AUnitId id) const;

    int GetSide() const { return m_Side; }
    int GetCapacity() const { return m_Capacity; }
    int GetCount() const { return m_Count; }
    int GetCursor() const { return m_Cursor; }
    int GetSerial(int index) const { return m_pSerials[index]; }

private:
    void FreeArrays();
    bool IsInside(int index) const { return index >= 0 && index < m_Capacity; }

    int m_Side;
    int m_Capacity;
    int m_Cursor;
    int m_Count;
    AUnit** m_ppItems;
    std::uint8_t* m_pSerials;
};
