/*
 * Decides whether an item may go into a numbered equipment slot by testing the item's category
 * against the one stored for the slot. AddEquipType appends an empty type and AddSlot then fills
 * it, each successful call making the next slot number, so the item categories must be loaded
 * before slots are added. The manager owns the types and publishes itself through the global
 * pointer.
 */
#include "Inventory/InventoryEquipType.h"

#include <cstring>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Inventory/InventoryItem.h"
#include "Inventory/ItemCategoryManager.h"
#include "Inventory/ItemTypeManager.h"

AInventoryEquipTypeManager* g_pInventoryEquipTypeManager = nullptr;

GIMBREL_REGISTER_CLASS(AInventoryEquipType, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS_EX(AInventoryEquipTypeManager, ACommonManager, GIMBREL_FACTORY(AInventoryEquipTypeManager),
                          1, -3, &g_pInventoryEquipTypeManager, nullptr)

bool AInventoryEquipType::Accepts(int slot, const AInventoryItem* item) const
{
    const AItemType* type = item ? item->GetItemType() : nullptr;
    const int category = GetSlotCategory(slot);
    // A slot takes its own category and the kinds below it: a slot of category 2 accepts an item
    // of category 5 whose parent is 2, but a slot of category 5 refuses an item of category 2. A
    // null or untyped item, or a slot out of range, gives false.
    return type && category >= 0 && g_pItemCategoryManager &&
           g_pItemCategoryManager->IsKindOf(type->GetCategory(), category);
}

int AInventoryEquipType::GetSlotCategory(int slot) const
{
    return slot >= 0 && slot < GetSlotCount() ? m_SlotCategories[std::size_t(slot)] : -1;
}

AInventoryEquipTypeManager::AInventoryEquipTypeManager()
{
    g_pInventoryEquipTypeManager = this;
}

AInventoryEquipTypeManager::~AInventoryEquipTypeManager()
{
    if (g_pInventoryEquipTypeManager == this)
        g_pInventoryEquipTypeManager = nullptr;
}

AInventoryEquipType* AInventoryEquipTypeManager::AddEquipType(const char* name)
{
    if (!name || std::strlen(name) > std::size_t(AInventoryEquipType::kNameLength))
    {
        LogError("Equip type name '%s' is longer than %i characters\n", name ? name : "",
                 AInventoryEquipType::kNameLength);
        return nullptr;
    }
    if (GetEquipTypeCount() >= kMaxEquipTypes)
    {
        LogError("More than %i equip types\n", kMaxEquipTypes);
        return nullptr;
    }
    auto type = std::make_unique<AInventoryEquipType>();
    Gimbrel::CopyString(type->m_Name, sizeof type->m_Name, name);
    // The count before the append is the new position: the third type gets 2, and GetEquipType(2)
    // returns it.
    type->m_Index = GetEquipTypeCount();
    m_Types.push_back(std::move(type));
    return m_Types.back().get();
}

bool AInventoryEquipTypeManager::AddSlot(AInventoryEquipType* type, const char* categoryName)
{
    const int category = g_pItemCategoryManager ? g_pItemCategoryManager->FindCategory(categoryName) : -1;
    if (!type || category < 0)
        return false;
    type->m_SlotCategories.push_back(category);
    return true;
}

AInventoryEquipType* AInventoryEquipTypeManager::GetEquipType(int index) const
{
    return index >= 0 && index < GetEquipTypeCount() ? m_Types[std::size_t(index)].get() : nullptr;
}

AInventoryEquipType* AInventoryEquipTypeManager::FindEquipType(const char* name) const
{
    for (const auto& type : m_Types)
    {
        if (name && std::strcmp(type->GetName(), name) == 0)
            return type.get();
    }
    return nullptr;
}
