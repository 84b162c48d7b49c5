/*
 * Holds items in two kinds of container that own them and delete what is still inside when cleared
 * or destroyed. A box keeps two views of its contents, a grid of cells for lookup by position and
 * a linked list for walking the items, and Place and RemoveAt change both together. An equip
 * container is a row of slots whose number and accepted items come from its type. Adding passes
 * ownership in only on success, removing hands it back to the caller, and both kinds can be
 * deep-copied and streamed.
 */
#include "Inventory/InventoryContainer.h"

#include <algorithm>

#include "Gimbrel/BitStream.h"
#include "Inventory/InventoryEquipType.h"

GIMBREL_REGISTER_CLASS(AInventoryContainer, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS(AInventoryBox, AInventoryContainer)
GIMBREL_REGISTER_CLASS(AInventoryEquip, AInventoryContainer)

// ---------------------------------------------------------------------------
// Box

AInventoryBox::~AInventoryBox()
{
    Free();
}

void AInventoryBox::AllocateGrid(int width, int height)
{
    m_GridWidth = std::max(width, 0);
    m_GridHeight = std::max(height, 0);
    // Negative sizes were clamped to 0 above, giving an empty grid. The product is taken in size_t
    // so that large sizes do not overflow int.
    m_Cells.assign(std::size_t(m_GridWidth) * std::size_t(m_GridHeight), Cell());
}

void AInventoryBox::FreeGrid()
{
    m_Cells.clear();
    m_Cells.shrink_to_fit();
    m_GridWidth = 0;
    m_GridHeight = 0;
}

const AInventoryBox::Cell* AInventoryBox::GetCell(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_GridWidth || y >= m_GridHeight)
        return nullptr;
    // Cells lie row after row: in a grid 10 wide, (3, 2) is cell 3 + 2 * 10 = 23.
    return &m_Cells[std::size_t(x) + std::size_t(y) * std::size_t(m_GridWidth)];
}

void AInventoryBox::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    // Replaces the cells with empty ones without touching m_Items, so the box has to be empty
    // beforehand for grid and list to agree.
    AllocateGrid(width, height);
    CountChange();
}

void AInventoryBox::Free()
{
    Clear();
    FreeGrid();
    m_Width = 0;
    m_Height = 0;
}

void AInventoryBox::Clear()
{
    // Empties the cells first, so none points to an item deleted below.
    std::fill(m_Cells.begin(), m_Cells.end(), Cell());
    while (AInventoryItem* item = m_Items.GetFirst())
    {
        // Unlinks before deleting, which also makes GetFirst return the next item until the list
        // is empty.
        Gimbrel::TDList<AInventoryItem>::Remove(item);
        delete item;
    }
    CountChange();
}

bool AInventoryBox::Contains(const AInventoryItem* item) const
{
    return item && m_Items.Contains(const_cast<AInventoryItem*>(item));
}

int AInventoryBox::GetItemCount() const
{
    int count = 0;
    for (AInventoryItem* item = m_Items.GetFirst(); item; item = m_Items.GetNext(item))
        ++count;
    return count;
}

AInventoryItem* AInventoryBox::GetItemAt(int x, int y) const
{
    const Cell* cell = GetCell(x, y);
    return cell ? cell->m_pItem : nullptr;
}

bool AInventoryBox::CanPlace(const AInventoryItem* item, int x, int y) const
{
    if (!item || item->GetWidth() < 1 || item->GetHeight() < 1 || x < 0 || y < 0)
        return false;
    // Adds in 64 bits so that a huge x or y cannot wrap round and pass. In a grid 10 wide, an item
    // 3 wide fits at x = 7 (sum 10) but not at x = 8 (sum 11).
    if (std::int64_t(x) + item->GetWidth() > m_GridWidth || std::int64_t(y) + item->GetHeight() > m_GridHeight)
        return false;
    for (int row = y; row < y + item->GetHeight(); ++row)
    {
        for (int column = x; column < x + item->GetWidth(); ++column)
        {
            // GetCell cannot return null here, as the whole rectangle was found to lie inside the
            // grid.
            if (GetCell(column, row)->m_pItem)
                return false;
        }
    }
    return true;
}

bool AInventoryBox::Place(AInventoryItem* item, int x, int y)
{
    // An item already linked into a list is refused, since it can be in one list at a time. On
    // false the caller still owns the item.
    if (!CanPlace(item, x, y) || item->IsLinked())
        return false;
    for (int row = y; row < y + item->GetHeight(); ++row)
    {
        // Each covered cell stores its offset from the item's top left corner. For a 2 by 2 item
        // placed at (3, 1), cell (4, 2) stores 1, 1.
        for (int column = x; column < x + item->GetWidth(); ++column)
            m_Cells[std::size_t(column) + std::size_t(row) * std::size_t(m_GridWidth)] = {item, column - x, row - y};
    }
    m_Items.Append(item);
    CountChange();
    return true;
}

// Accepts any cell the item covers, not just its corner, and passes the item to the caller.
AInventoryItem* AInventoryBox::RemoveAt(int x, int y)
{
    const Cell* cell = GetCell(x, y);
    if (!cell || !cell->m_pItem)
        return nullptr;
    // Item and corner are copied out first, because the loop below also resets the cell they come
    // from. Asking for (4, 2) with offsets 1, 1 leads back to the corner (3, 1). The item's size
    // must be the same as when it was placed, or the wrong cells are emptied.
    AInventoryItem* item = cell->m_pItem;
    const int left = x - cell->m_Dx;
    const int top = y - cell->m_Dy;
    for (int row = top; row < top + item->GetHeight(); ++row)
    {
        for (int column = left; column < left + item->GetWidth(); ++column)
            m_Cells[std::size_t(column) + std::size_t(row) * std::size_t(m_GridWidth)] = Cell();
    }
    Gimbrel::TDList<AInventoryItem>::Remove(item);
    CountChange();
    return item;
}

bool AInventoryBox::FindItemPosition(const AInventoryItem* item, int& x, int& y) const
{
    for (int column = 0; column < m_GridWidth; ++column)
    {
        for (int row = 0; row < m_GridHeight; ++row)
        {
            const Cell* cell = GetCell(column, row);
            // Only the top left cell has both offsets 0, so a match gives the position to pass to
            // Place. When the item is not found, x and y are left as they were.
            if (cell->m_pItem == item && cell->m_Dx == 0 && cell->m_Dy == 0)
            {
                x = column;
                y = row;
                return true;
            }
        }
    }
    return false;
}

void AInventoryBox::CopyFrom(const AInventoryBox& other)
{
    // Copying onto itself would delete the items before they could be copied.
    if (&other == this)
        return;
    Clear();
    FreeGrid();
    m_Width = other.m_Width;
    m_Height = other.m_Height;
    if (m_Width <= 0 || m_Height <= 0)
        return;
    AllocateGrid(m_Width, m_Height);
    for (AInventoryItem* item = other.m_Items.GetFirst(); item; item = other.m_Items.GetNext(item))
    {
        int x = 0;
        int y = 0;
        AInventoryItem* copy = new AInventoryItem(*item);
        // Place takes ownership only when it succeeds, so a copy that found no position is deleted
        // here.
        if (!other.FindItemPosition(item, x, y) || !Place(copy, x, y))
            delete copy;
    }
}

bool AInventoryBox::Write(Gimbrel::TBitStream& stream) const
{
    // Sizes and positions travel as one byte each, so the format covers values from 0 to 255. Read
    // expects the same order: width, height, count, then x, y and item for each entry.
    stream.WriteUInt8(std::uint32_t(m_Width) & 0xFF);
    stream.WriteUInt8(std::uint32_t(m_Height) & 0xFF);
    stream.WriteUInt16(std::uint32_t(GetItemCount()));
    for (AInventoryItem* item = m_Items.GetFirst(); item; item = m_Items.GetNext(item))
    {
        int x = 0;
        int y = 0;
        FindItemPosition(item, x, y);
        stream.WriteUInt8(std::uint32_t(x));
        stream.WriteUInt8(std::uint32_t(y));
        if (!WriteOptionalItem(item, stream))
            return false;
    }
    return !stream.HasOverflowed();
}

bool AInventoryBox::Read(Gimbrel::TBitStream& stream)
{
    Clear();
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t count = 0;
    if (!stream.ReadUInt8ToInt(width) || !stream.ReadUInt8ToInt(height))
        return false;
    m_Width = width;
    m_Height = height;
    // A grid of the right size is reused, since Clear has already emptied its cells.
    if (width != m_GridWidth || height != m_GridHeight)
    {
        FreeGrid();
        AllocateGrid(width, height);
    }
    if (!stream.ReadUInt16ToInt(count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
        AInventoryItem* item = nullptr;
        if (!stream.ReadUInt8ToInt(x) || !stream.ReadUInt8ToInt(y) || !ReadOptionalItem(item, stream))
            return false;
        // A null item is skipped although its position was read. One that overlaps another or
        // leaves the grid marks the stream as failed; the items placed before it stay in the box.
        if (item && !Place(item, x, y))
        {
            delete item;
            stream.MarkFailed();
            return false;
        }
    }
    CountChange();
    return !stream.HasOverflowed();
}

// ---------------------------------------------------------------------------
// Equip

AInventoryEquip::~AInventoryEquip()
{
    DeleteItems();
}

void AInventoryEquip::DeleteItems()
{
    // Iterates by reference so that the slots themselves become null; a second call then deletes
    // nothing. The number of slots stays.
    for (AInventoryItem*& item : m_Slots)
    {
        delete item;
        item = nullptr;
    }
}

void AInventoryEquip::Clear()
{
    DeleteItems();
    CountChange();
}

bool AInventoryEquip::Contains(const AInventoryItem* item) const
{
    return item && std::find(m_Slots.begin(), m_Slots.end(), item) != m_Slots.end();
}

void AInventoryEquip::SetEquipType(const AInventoryEquipType* type)
{
    m_pType = type;
    const std::size_t count = type ? std::size_t(type->GetSlotCount()) : 0;
    // Deletes the items in slots that the new type lacks before resize drops their pointers: going
    // from 6 slots to 4 deletes those in 4 and 5. A null type leaves no slots. Items in the
    // remaining slots stay where they are.
    for (std::size_t i = count; i < m_Slots.size(); ++i)
        delete m_Slots[i];
    m_Slots.resize(count, nullptr);
}

AInventoryItem* AInventoryEquip::GetItem(int slot) const
{
    return slot >= 0 && slot < GetSlotCount() ? m_Slots[std::size_t(slot)] : nullptr;
}

bool AInventoryEquip::CanEquip(const AInventoryItem* item, int slot) const
{
    // The range test has to precede the slot access. Contains keeps one item out of two slots,
    // where DeleteItems would delete it twice.
    return item && slot >= 0 && slot < GetSlotCount() && !m_Slots[std::size_t(slot)] && m_pType &&
           m_pType->Accepts(slot, item) && !Contains(item);
}

bool AInventoryEquip::Equip(AInventoryItem* item, int slot)
{
    if (!CanEquip(item, slot))
        return false;
    m_Slots[std::size_t(slot)] = item;
    CountChange();
    return true;
}

AInventoryItem* AInventoryEquip::Unequip(int slot)
{
    AInventoryItem* item = GetItem(slot);
    if (!item)
        return nullptr;
    m_Slots[std::size_t(slot)] = nullptr;
    CountChange();
    return item;
}

void AInventoryEquip::Reset()
{
    // Clear has to come first, as dropping the slots alone would lose the pointers to the items.
    Clear();
    m_Slots.clear();
    m_pType = nullptr;
}

void AInventoryEquip::CopyFrom(const AInventoryEquip& other)
{
    if (&other == this)
        return;
    Clear();
    m_Slots.clear();
    m_pType = other.m_pType;
    m_Slots.reserve(other.m_Slots.size());
    // Empty slots are copied as null, so each item keeps its slot number.
    for (const AInventoryItem* item : other.m_Slots)
        m_Slots.push_back(item ? new AInventoryItem(*item) : nullptr);
}

bool AInventoryEquip::Write(Gimbrel::TBitStream& stream) const
{
    if (!m_pType)
        return false;
    // The type's index is enough for Read to know how many slots follow, so no count is written.
    // Without a type nothing is written at all.
    stream.WriteUInt8(std::uint32_t(m_pType->GetIndex()) & 0xFF);
    for (const AInventoryItem* item : m_Slots)
    {
        if (!WriteOptionalItem(item, stream))
            return false;
    }
    return !stream.HasOverflowed();
}

bool AInventoryEquip::Read(Gimbrel::TBitStream& stream)
{
    Clear();
    std::int32_t index = 0;
    if (!stream.ReadUInt8ToInt(index))
        return false;
    const AInventoryEquipType* type =
        g_pInventoryEquipTypeManager ? g_pInventoryEquipTypeManager->GetEquipType(index) : nullptr;
    if (!type)
    {
        // Without the type the number of slots that follow is unknown, so reading cannot go on. A
        // missing type manager ends here as well.
        stream.MarkFailed();
        return false;
    }
    m_pType = type;
    // Clear has already emptied the slots, so they are rebuilt only when their number differs.
    if (std::size_t(type->GetSlotCount()) != m_Slots.size())
        m_Slots.assign(std::size_t(type->GetSlotCount()), nullptr);
    for (AInventoryItem*& slot : m_Slots)
    {
        if (!ReadOptionalItem(slot, stream))
            return false;
    }
    return !stream.HasOverflowed();
}
