/*
 * Reads the item categories into a flat list in which a category is known by its position. A child
 * names its parent, takes over the parent's size and properties, and may then change the size and
 * add properties. Parents are looked up among the categories already read, so a parent must stand
 * before its children in the document. Item types and equipment slots keep these positions as
 * plain numbers, so the order must not change once they have been read.
 */
#include "Inventory/ItemCategoryManager.h"

#include <cstdint>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Root/FileManager.h"
#include "Root/XmlFileReader.h"

AItemCategoryManager* g_pItemCategoryManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AItemCategoryManager, ACommonManager, GIMBREL_FACTORY(AItemCategoryManager), 1, 0,
                          &g_pItemCategoryManager, nullptr)

int AItemCategory::FindProperty(int property) const
{
    for (int i = 0; i < m_PropertyCount; ++i)
    {
        if (m_Properties[i] == property)
            return i;
    }
    return -1;
}

AItemCategoryManager::AItemCategoryManager()
{
    g_pItemCategoryManager = this;
    // Without a file manager (a test's own managers) there is no file to read.
    if (!g_pFileManager)
        return;
    AXmlFileReader reader;
    if (reader.Open("item", "itemcategories", "xml"))
        Read(reader);
    else
        LogWarning("Item categories: 'item/itemcategories.xml' could not be read\n");
    // With no categories every item type is refused too, since a type must name a category that
    // exists.
    if (m_Categories.empty())
        LogWarning("Item categories: none read; no item can be made\n");
}

AItemCategoryManager::~AItemCategoryManager()
{
    if (g_pItemCategoryManager == this)
        g_pItemCategoryManager = nullptr;
}

void AItemCategoryManager::Read(Gimbrel::TXmlReader& reader)
{
    // A rejected category may leave the reader in the middle of its element. Its remaining
    // Property elements are then passed over here by the name test.
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("ItemCategory"))
            continue;
        AItemCategory category;
        if (ReadCategory(reader, category))
            m_Categories.push_back(category);
    }
}

bool AItemCategoryManager::ReadCategory(Gimbrel::TXmlReader& reader, AItemCategory& category) const
{
    if (!ReadRecordName(reader, category.m_Name, kItemNameLength))
        return false;
    char parentName[kItemReferenceLength + 1];
    if (reader.ReadString(parentName, sizeof parentName, "Parent", false))
    {
        const int parent = FindCategory(parentName);
        if (parent < 0)
        {
            reader.ReportError("Invalid item parent category '%s'\n", parentName);
            return false;
        }
        const AItemCategory& from = m_Categories[std::size_t(parent)];
        category.m_Parents[0] = parent;
        category.m_XSize = from.m_XSize;
        category.m_YSize = from.m_YSize;
        category.m_PropertyCount = from.m_PropertyCount;
        // The parent's properties keep their positions in the child, and the child's own are
        // appended after them.
        std::memcpy(category.m_Properties, from.m_Properties, sizeof category.m_Properties);
    }
    // The size is checked as a full integer before it is narrowed to a byte: 257 would otherwise
    // become 1 and pass. Starting from the present values leaves the inherited size, or 1 x 1
    // without a parent, in force when the attributes are absent.
    std::int32_t width = category.m_XSize;
    std::int32_t height = category.m_YSize;
    reader.ReadOptionalInt(width, "XSize", INT32_MIN);
    reader.ReadOptionalInt(height, "YSize", INT32_MIN);
    if (!CheckItemSize(reader, width, height))
        return false;
    category.m_XSize = std::uint8_t(width);
    category.m_YSize = std::uint8_t(height);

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
            reader.ReportWarning("Failed to find property '%s'\n", name);
            return false;
        }
        // Inherited properties count towards the limit of 8: a parent with 6 leaves room for 2
        // more.
        if (category.m_PropertyCount >= kMaxItemProperties)
        {
            reader.ReportError("Item category '%s' lists more than %i properties\n", category.m_Name,
                               kMaxItemProperties);
            return false;
        }
        category.m_Properties[category.m_PropertyCount++] = std::uint16_t(property);
    }
    return true;
}

int AItemCategoryManager::FindCategory(const char* name) const
{
    for (std::size_t i = 0; name && i < m_Categories.size(); ++i)
    {
        if (std::strcmp(m_Categories[i].m_Name, name) == 0)
            return int(i);
    }
    return -1;
}

bool AItemCategoryManager::IsKindOf(int category, int ancestor) const
{
    // The range test comes before the comparison, so a category of -1 is of no kind, not even when
    // the ancestor is -1 too.
    if (category < 0 || category >= GetCategoryCount())
        return false;
    if (category == ancestor)
        return true;
    // Parents always come earlier in the list, so the walk ends.
    for (std::int32_t parent : m_Categories[std::size_t(category)].m_Parents)
    {
        if (parent >= 0 && parent < category && IsKindOf(parent, ancestor))
            return true;
    }
    return false;
}

// The pointer leads into the vector itself, so it holds only until the list next grows or is
// cleared; keep the index instead.
const AItemCategory* AItemCategoryManager::GetCategory(int index) const
{
    return index >= 0 && index < GetCategoryCount() ? &m_Categories[std::size_t(index)] : nullptr;
}
