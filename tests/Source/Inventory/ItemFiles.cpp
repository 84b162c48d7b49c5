// The item files read through the file manager: a missing or empty file, or
// one without records, leaves no categories or types and says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Inventory/ItemCategoryManager.h"
#include "Inventory/ItemTypeManager.h"
#include "LogCapture.h"
#include "Root/FileManager.h"
#include "Support/TestFolder.h"

namespace fs = std::filesystem;

namespace
{

// The managers load in their constructors, since nothing here calls a read. The file manager must
// therefore be alive first, and the categories must be there before the types that name them.
TEST(ItemFiles, MissingOrEmptyFilesAreTold)
{
    const char* const categories = "<ItemCategories><ItemCategory Name='Item'/></ItemCategories>";
    const char* const types = "<ItemTypes><ItemType Name='a' Category='Item' Rank='1 2'/></ItemTypes>";
    const struct
    {
        const char* what;
        const char* categories; // null: no file
        const char* types;
        const char* line;       // null: none about the files
    } cases[] = {
        {"both whole", categories, types, nullptr},
        {"categories missing", nullptr, types, "'item/itemcategories.xml' could not be read"},
        {"categories empty", "", types, "'item/itemcategories.xml' could not be read"},
        {"no categories", "<ItemCategories/>", types, "Item categories: none read"},
        {"types missing", categories, nullptr, "'item/itemtypes.xml' could not be read"},
        {"types empty", categories, "", "'item/itemtypes.xml' could not be read"},
        {"no types", categories, "<ItemTypes/>", "Item types: none read"},
    };
    const fs::path before = fs::current_path();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path folder = TestFolders::TestFolder("Inventory_ItemFiles") / c.what;
        // A file left over from an earlier run would turn a "missing" case into a whole one.
        fs::remove_all(folder);
        fs::create_directories(folder / "item");
        // Null writes no file, while an empty string still creates one of zero length. Both must
        // give the same "could not be read" line.
        if (c.categories)
            std::ofstream(folder / "item/itemcategories.xml") << c.categories;
        if (c.types)
            std::ofstream(folder / "item/itemtypes.xml") << c.types;
        fs::current_path(folder);
        // The capture has to start before the managers are built, because their constructors log
        // the lines counted below.
        QuillTest::LogCapture log;
        // Declared outside the block because the managers are gone before the checks run.
        int typeCount = 0;
        {
            AFileManager files;
            AItemCategoryManager categoryManager;
            AItemTypeManager typeManager;
            typeCount = typeManager.GetTypeCount();
        }
        fs::current_path(before);
        if (c.line)
        {
            EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, c.line), 1);
            // Faulty categories also leave no types: type 'a' names the category 'Item', which was
            // then never loaded.
            EXPECT_EQ(typeCount, 0);
        }
        else
        {
            EXPECT_EQ(log.CountContaining(0, "item/"), 0);
            EXPECT_EQ(typeCount, 1);
        }
    }
}

} // namespace
