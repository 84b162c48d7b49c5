// Item categories from "item/itemcategories.xml": a tree of categories, each
// with a size for its items and the properties that matter for them.
#pragma once

#include <cstdint>
#include <vector>

#include "Inventory/InventoryItem.h"
#include "Root/Manager.h"

struct AItemCategory
{
    std::int32_t m_Parents[2] = {-1, -1};
    char m_Name[kItemNameLength + 1] = "";
    std::uint8_t m_XSize = 1;
    std::uint8_t m_YSize = 1;
    std::int32_t m_PropertyCount = 0;
    std::uint16_t m_Properties[kMaxItemProperties] = {};

    // The position of the property in the list, or -1.
    int FindProperty(int property) const;
};

class AItemCategoryManager : public ACommonManager
{
    GIMBREL_CLASS(AItemCategoryManager)
public:
    // Reads the shipped file through the file manager, when there is one.
    AItemCategoryManager();
    ~AItemCategoryManager() override;

    // Appends every valid "ItemCategory" element of the document.
    void Read(Gimbrel::TXmlReader& reader);
    void Clear() { m_Categories.clear(); }

    int FindCategory(const char* name) const;
    // Equal, or the ancestor reached through the parent slots.
    bool IsKindOf(int category, int ancestor) const;
    const AItemCategory* GetCategory(int index) const;
    int GetCategoryCount() const { return int(m_Categories.size()); }

private:
    bool ReadCategory(Gimbrel::TXmlReader& reader, AItemCategory& category) const;

    std::vector<AItemCategory> m_Categories;
};

extern AItemCategoryManager* g_pItemCategoryManager;
