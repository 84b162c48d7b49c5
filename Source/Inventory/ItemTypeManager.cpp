/*
 * Reads the item types and picks one at random for a level. Each type belongs to a category, which
 * supplies its default size and decides which properties it can hold, so the category manager must
 * be filled before any type is read. Values are stored by their position in the category's
 * property list, and reading a value goes through that same list. For a pick, the distance of the
 * level from the type's rank range is turned into a factor on the type's weight.
 */
#include "Inventory/ItemTypeManager.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Gimbrel/Xml.h"
#include "Inventory/ItemCategoryManager.h"
#include "Root/FileManager.h"
#include "Root/SystemManager.h"
#include "Root/XmlFileReader.h"

AItemTypeManager* g_pItemTypeManager = nullptr;

GIMBREL_REGISTER_CLASS(AItemType, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS_EX(AItemTypeManager, ACommonManager, GIMBREL_FACTORY(AItemTypeManager), 1, -1,
                          &g_pItemTypeManager, nullptr)

int AItemType::GetRankDistance(int level) const
{
    // Ranks come from the file: the difference may pass the int range.
    std::int64_t distance = 0;
    if (level < m_RankMin)
        distance = std::int64_t(level) - m_RankMin;
    else if (level > m_RankMax)
        distance = std::int64_t(level) - m_RankMax;
    // The sign tells the side: with ranks 5..8, level 3 gives -2, level 10 gives 2 and level 6
    // gives 0. Falloff treats the two sides differently, so the sign must survive the clamp.
    return int(std::clamp<std::int64_t>(distance, INT32_MIN, INT32_MAX));
}

int AItemType::GetPropertyValue(int property) const
{
    const AItemCategory* category = g_pItemCategoryManager ? g_pItemCategoryManager->GetCategory(m_Category) : nullptr;
    const int position = category ? category->FindProperty(property) : -1;
    // Values lie parallel to the category's list: if that holds MinDamage then MaxDamage,
    // MaxDamage is read from position 1. A property the category does not list gives 0.
    return position >= 0 && position < m_PropertyCount ? m_PropertyValues[position] : 0;
}

namespace
{
// Two whole numbers; one that is present but holds other text is told.
bool ReadPair(Gimbrel::TXmlReader& reader, std::int32_t* values, const char* name, bool required)
{
    const char* text = reader.GetAttribute(name);
    // The attribute is passed as required only when it is absent; text that is present but
    // malformed gets the warning below, which can quote it.
    if (reader.ReadIntPair(values, name, required && !text))
        return true;
    if (text)
        reader.ReportWarning("<%s> attribute '%s' is '%s': not two whole numbers; keeping the default\n",
                             reader.GetElementName(), name, text);
    return false;
}
} // namespace

bool AItemType::Read(Gimbrel::TXmlReader& reader)
{
    if (!ReadRecordName(reader, m_Name, kItemNameLength))
        return false;
    char categoryName[kItemReferenceLength + 1];
    if (!reader.ReadString(categoryName, sizeof categoryName, "Category", true))
        return false;
    const AItemCategory* category = nullptr;
    if (g_pItemCategoryManager)
    {
        m_Category = g_pItemCategoryManager->FindCategory(categoryName);
        category = g_pItemCategoryManager->GetCategory(m_Category);
    }
    if (!category)
    {
        reader.ReportWarning("<ItemType> attribute 'Category' is '%s': no such item category; item type '%s' "
                             "skipped\n",
                             categoryName, m_Name);
        return false;
    }
    // The category's size is the default; a valid Size attribute replaces both numbers further
    // down, and the check after it covers either source.
    m_XSize = category->m_XSize;
    m_YSize = category->m_YSize;
    std::int32_t rank[2];
    if (ReadPair(reader, rank, "Rank", true))
    {
        // A reversed range is dropped as a whole and the type is still loaded with its default
        // ranks.
        if (rank[0] > rank[1])
            reader.ReportWarning("<ItemType> attribute 'Rank' is '%s': minimum above maximum; keeping %i %i\n",
                                 reader.GetAttribute("Rank"), m_RankMin, m_RankMax);
        else
        {
            m_RankMin = rank[0];
            m_RankMax = rank[1];
        }
    }
    std::int32_t size[2];
    if (ReadPair(reader, size, "Size", false))
    {
        m_XSize = size[0];
        m_YSize = size[1];
    }
    if (!CheckItemSize(reader, m_XSize, m_YSize))
        return false;
    // The count comes from the category, not from the elements that follow, so a property the type
    // does not mention reads as 0.
    m_PropertyCount = category->m_PropertyCount;
    std::fill(std::begin(m_PropertyValues), std::end(m_PropertyValues), std::uint16_t(0));

    const std::int32_t depth = reader.GetDepth();
    while (reader.NextNodeBelow(depth))
    {
        if (!reader.IsElementNamed("Property"))
            continue;
        char name[kItemReferenceLength + 1];
        if (!reader.ReadString(name, sizeof name, "Name", true))
            return false;
        const int property = LookUpItemProperty(name);
        if (property < 0)
        {
            reader.ReportWarning("Invalid property '%s'\n", name);
            // A name missing from the property table rejects the whole type, while a known
            // property that the category does not list is merely skipped below.
            return false;
        }
        const int position = category->FindProperty(property);
        if (position < 0)
        {
            reader.ReportWarning("Ignoring property '%s', not relevant for item type '%s'\n", name, m_Name);
            continue;
        }
        float value = 0.0f;
        // A property given twice keeps the later value. Negative values are stored as 0, because
        // EncodeItemProperty has no negative range.
        if (reader.ReadOptionalFloat(value, "Value", -FLT_MAX))
            m_PropertyValues[position] = std::uint16_t(EncodeItemProperty(value, property));
    }
    return true;
}

AItemTypeManager::AItemTypeManager()
{
    g_pItemTypeManager = this;
    if (!g_pFileManager)
        return;
    AXmlFileReader reader;
    if (reader.Open("item", "itemtypes", "xml"))
        Read(reader);
    else
        LogWarning("Item types: 'item/itemtypes.xml' could not be read\n");
    if (m_Types.empty())
        LogWarning("Item types: none read; no item can be made\n");
}

AItemTypeManager::~AItemTypeManager()
{
    if (g_pItemTypeManager == this)
        g_pItemTypeManager = nullptr;
}

void AItemTypeManager::Read(Gimbrel::TXmlReader& reader)
{
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("ItemType"))
            continue;
        // The type is built apart and appended only when it was read in full, so a rejected record
        // takes up no index and later types move down by one.
        auto type = std::make_unique<AItemType>();
        if (type->Read(reader))
            m_Types.push_back(std::move(type));
    }
}

AItemType* AItemTypeManager::GetType(int index) const
{
    return index >= 0 && index < GetTypeCount() ? m_Types[std::size_t(index)].get() : nullptr;
}

int AItemTypeManager::FindType(const char* name) const
{
    for (int i = 0; name && i < GetTypeCount(); ++i)
    {
        if (std::strcmp(m_Types[std::size_t(i)]->GetName(), name) == 0)
            return i;
    }
    return -1;
}

// A level 5 or more above the range rules the type out, while 1 to 4 above raises the factor
// slightly, up to about 1.13. Below the range it falls along a smooth curve from 1 to 0.1: 15
// below gives 0.55, and 30 or more below stays at 0.1.
float AItemTypeManager::Falloff(int distance)
{
    if (distance >= 5)
        return 0.0f;
    if (distance > 0)
        return 1.0f + float(distance) / 30.0f;
    if (distance == 0)
        return 1.0f;
    const float x = std::min(-float(distance) / 30.0f, 1.0f);
    return 1.0f - 0.9f * (x * x * (3.0f - 2.0f * x));
}

// Picks in one pass, without knowing the sum of the weights first. Each candidate replaces the
// current choice with probability w / (total + w), which leaves every type chosen in proportion to
// its weight. With weights 1 and 3, the second takes over when r is at least 0.25, so three times
// in four.
int AItemTypeManager::PickRandomType(int level) const
{
    float total = 0.0f;
    int result = 0;
    for (int i = 0; i < GetTypeCount(); ++i)
    {
        const AItemType& type = *m_Types[std::size_t(i)];
        const float w = Falloff(type.GetRankDistance(level)) * type.GetWeight();
        // Types without a positive weight are passed over before the draw; the first one left
        // always wins, as its threshold is 0. If none is left the result stays 0, so a caller must
        // make sure the list is not empty.
        if (!(w > 0.0f))
            continue;
        const float r = g_Random.GetFloat();
        if (r >= total / (total + w))
            result = i;
        total += w;
    }
    return result;
}
