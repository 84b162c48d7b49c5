// Containers of a character's unit: the grid box (the stash), in which each
// item covers a rectangle of cells, and the equipment slots of an equip
// type. Containers own their items; a change counter tells owners that one
// changed. A read that returns false has marked the stream.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/List.h"
#include "Gimbrel/Object.h"
#include "Inventory/InventoryItem.h"

class AInventoryEquipType;

class AInventoryContainer : public Gimbrel::TObject
{
    GIMBREL_CLASS(AInventoryContainer)
public:
    // Empties the container and deletes its items.
    virtual void Clear() = 0;
    virtual bool Write(Gimbrel::TBitStream& stream) const = 0;
    virtual bool Read(Gimbrel::TBitStream& stream) = 0;
    virtual bool Contains(const AInventoryItem* item) const = 0;

    std::int32_t GetChangeCount() const { return m_ChangeCount; }

protected:
    void CountChange() { ++m_ChangeCount; }

private:
    std::int32_t m_ChangeCount = 0;
};

class AInventoryBox : public AInventoryContainer
{
    GIMBREL_CLASS(AInventoryBox)
public:
    struct Cell
    {
        AInventoryItem* m_pItem = nullptr;
        std::int32_t m_Dx = 0;
        std::int32_t m_Dy = 0;
    };

    AInventoryBox() = default;
    AInventoryBox(const AInventoryBox&) = delete;
    AInventoryBox& operator=(const AInventoryBox&) = delete;
    ~AInventoryBox() override;

    void Clear() override;
    // W, H, the 16-bit count, then per item its top-left cell and its
    // optional form, in the order the items were placed.
    bool Write(Gimbrel::TBitStream& stream) const override;
    bool Read(Gimbrel::TBitStream& stream) override;
    bool Contains(const AInventoryItem* item) const override;

    // A free grid of the size, for a new box.
    void SetSize(int width, int height);
    // Clear, no grid, size 0 x 0.
    void Free();
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

    // Null outside the grid or on a free cell.
    AInventoryItem* GetItemAt(int x, int y) const;
    // Every cell of the item's rectangle at (x, y) inside and free.
    bool CanPlace(const AInventoryItem* item, int x, int y) const;
    // The box takes the item when it can be placed; else false and the
    // caller keeps it.
    bool Place(AInventoryItem* item, int x, int y);
    // The item covering the cell, taken out (the caller owns it); null
    // outside the grid or on a free cell.
    AInventoryItem* RemoveAt(int x, int y);
    bool FindItemPosition(const AInventoryItem* item, int& x, int& y) const;
    // Copies of the other's items at the same cells.
    void CopyFrom(const AInventoryBox& other);

    const Gimbrel::TDList<AInventoryItem>& GetItems() const { return m_Items; }
    int GetItemCount() const;

private:
    void AllocateGrid(int width, int height);
    void FreeGrid();
    const Cell* GetCell(int x, int y) const;

    std::int32_t m_Width = 0;
    std::int32_t m_Height = 0;
    std::vector<Cell> m_Cells;
    std::int32_t m_GridWidth = 0;
    std::int32_t m_GridHeight = 0;
    Gimbrel::TDList<AInventoryItem> m_Items;
};

class AInventoryEquip : public AInventoryContainer
{
    GIMBREL_CLASS(AInventoryEquip)
public:
    AInventoryEquip() = default;
    AInventoryEquip(const AInventoryEquip&) = delete;
    AInventoryEquip& operator=(const AInventoryEquip&) = delete;
    ~AInventoryEquip() override;

    void Clear() override;
    // The equip type's index, then each slot's optional form. False for an
    // equip without a type: its form cannot say so.
    bool Write(Gimbrel::TBitStream& stream) const override;
    bool Read(Gimbrel::TBitStream& stream) override;
    bool Contains(const AInventoryItem* item) const override;

    // One slot per slot of the type: new ones empty, the items of dropped
    // ones deleted.
    void SetEquipType(const AInventoryEquipType* type);
    const AInventoryEquipType* GetEquipType() const { return m_pType; }
    int GetSlotCount() const { return int(m_Slots.size()); }

    // Null out of range or empty.
    AInventoryItem* GetItem(int slot) const;
    // The slot is in range and empty and its type accepts the item.
    bool CanEquip(const AInventoryItem* item, int slot) const;
    // The equip takes the item when it can.
    bool Equip(AInventoryItem* item, int slot);
    // The item taken out (the caller owns it), or null.
    AInventoryItem* Unequip(int slot);
    // Clear, no slots, no type.
    void Reset();
    void CopyFrom(const AInventoryEquip& other);

private:
    void DeleteItems();

    const AInventoryEquipType* m_pType = nullptr;
    std::vector<AInventoryItem*> m_Slots;
};
