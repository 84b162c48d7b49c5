// Item types from "item/itemtypes.xml": name, category, rank range, size and
// property values. An item's type index is the type's position in the list,
// so the list keeps its file order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Inventory/InventoryItem.h"
#include "Root/Manager.h"

class AItemType : public Gimbrel::TObject
{
    GIMBREL_CLASS(AItemType)
public:
    // level - minimum below the range (negative), level - maximum above it
    // (positive), else 0.
    int GetRankDistance(int level) const;
    // The value at the property's position in the category's list; 0 when
    // the category does not list it.
    int GetPropertyValue(int property) const;

    const char* GetName() const { return m_Name; }
    int GetRankMin() const { return m_RankMin; }
    int GetRankMax() const { return m_RankMax; }
    int GetCategory() const { return m_Category; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    int GetXSize() const { return m_XSize; }
    int GetYSize() const { return m_YSize; }
    int GetPropertyCount() const { return m_PropertyCount; }

    // Reads the element at the reader; false (logged) skips it.
    bool Read(Gimbrel::TXmlReader& reader);

private:
    char m_Name[kItemNameLength + 1] = "";
    std::int32_t m_RankMin = 0;
    std::int32_t m_RankMax = 0;
    std::int32_t m_Category = -1;
    float m_Weight = 1.0f;
    std::int32_t m_XSize = 1;
    std::int32_t m_YSize = 1;
    std::int32_t m_PropertyCount = 0;
    std::uint16_t m_PropertyValues[kMaxItemProperties] = {};
};

class AItemTypeManager : public ACommonManager
{
    GIMBREL_CLASS(AItemTypeManager)
public:
    // Reads the shipped file through the file manager, when there is one.
    AItemTypeManager();
    ~AItemTypeManager() override;

    // Appends every valid "ItemType" element of the document.
    void Read(Gimbrel::TXmlReader& reader);
    void Clear() { m_Types.clear(); }

    AItemType* GetType(int index) const;
    int GetTypeCount() const { return int(m_Types.size()); }
    int FindType(const char* name) const;

    // A type index for the level, drawn on g_Random with each type's
    // weight times its falloff; 0 when no type has a weight.
    int PickRandomType(int level) const;
    // 0 from 5 ranks below the level on, rising to 1.133 just above that,
    // 1 within the range, fading to 0.1 at 30 ranks above it.
    static float Falloff(int distance);

private:
    std::vector<std::unique_ptr<AItemType>> m_Types;
};

extern AItemTypeManager* g_pItemTypeManager;
