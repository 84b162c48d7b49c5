// The item managers over the shipped item files of the game folder, or over
// texts of a test, and readers of XML texts.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Gimbrel/Xml.h"
#include "Inventory/InventoryEquipType.h"
#include "Inventory/ItemCategoryManager.h"
#include "Inventory/ItemTypeManager.h"

namespace InventoryTest
{

inline std::string ReadGameFile(const char* path)
{
    std::ifstream file(std::string(QUILL_GAME_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs read (reader) over the parsed text.
template <typename Read>
void ReadText(const std::string& text, Read read)
{
    Gimbrel::TXmlReader reader;
    ASSERT_TRUE(reader.Parse(text.c_str(), std::int32_t(text.size()) + 1)) << text;
    read(reader);
}

// The three managers, empty or with the shipped categories and types.
class ItemManagers
{
public:
    explicit ItemManagers(bool shipped = true)
        : m_pCategories(new AItemCategoryManager()), m_pTypes(new AItemTypeManager()),
          m_pEquipTypes(new AInventoryEquipTypeManager())
    {
        if (!shipped)
            return;
        LoadCategories(ReadGameFile("item/itemcategories.xml"));
        LoadTypes(ReadGameFile("item/itemtypes.xml"));
    }
    ~ItemManagers()
    {
        delete m_pEquipTypes;
        delete m_pTypes;
        delete m_pCategories;
    }
    ItemManagers(const ItemManagers&) = delete;
    ItemManagers& operator=(const ItemManagers&) = delete;

    void LoadCategories(const std::string& text)
    {
        ReadText(text, [&](Gimbrel::TXmlReader& reader) { m_pCategories->Read(reader); });
    }
    void LoadTypes(const std::string& text)
    {
        ReadText(text, [&](Gimbrel::TXmlReader& reader) { m_pTypes->Read(reader); });
    }
    int Type(const char* name) const
    {
        const int index = m_pTypes->FindType(name);
        EXPECT_GE(index, 0) << name;
        return index;
    }

    AItemCategoryManager* m_pCategories;
    AItemTypeManager* m_pTypes;
    AInventoryEquipTypeManager* m_pEquipTypes;
};

} // namespace InventoryTest
