// Equip types: the item category each equipment slot accepts. The character
// manager adds one per unit info type while it reads them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Root/Manager.h"

class AInventoryItem;

class AInventoryEquipType : public Gimbrel::TObject
{
    GIMBREL_CLASS(AInventoryEquipType)
public:
    static constexpr int kNameLength = 20;

    // The item has a type whose category is of the kind of the slot's.
    bool Accepts(int slot, const AInventoryItem* item) const;

    int GetSlotCount() const { return int(m_SlotCategories.size()); }
    int GetSlotCategory(int slot) const;
    int GetIndex() const { return m_Index; }
    const char* GetName() const { return m_Name; }

private:
    friend class AInventoryEquipTypeManager;

    std::vector<std::int32_t> m_SlotCategories;
    std::int32_t m_Index = -1;
    char m_Name[kNameLength + 1] = "";
};

class AInventoryEquipTypeManager : public ACommonManager
{
    GIMBREL_CLASS(AInventoryEquipTypeManager)
public:
    // The equip form holds the index in a byte.
    static constexpr int kMaxEquipTypes = 255;

    AInventoryEquipTypeManager();
    ~AInventoryEquipTypeManager() override;

    // A new type appended, its index its position; null (logged) for a name
    // longer than kNameLength or when the list is full.
    AInventoryEquipType* AddEquipType(const char* name);
    // Appends a slot of the named category; false when it is unknown.
    bool AddSlot(AInventoryEquipType* type, const char* categoryName);
    AInventoryEquipType* GetEquipType(int index) const;
    AInventoryEquipType* FindEquipType(const char* name) const;
    int GetEquipTypeCount() const { return int(m_Types.size()); }

private:
    std::vector<std::unique_ptr<AInventoryEquipType>> m_Types;
};

extern AInventoryEquipTypeManager* g_pInventoryEquipTypeManager;
