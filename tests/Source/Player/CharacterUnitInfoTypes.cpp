// Character unit info types read by the character manager: the shipped
// file, the equip types they add, a missing file, defaults and the fatal
// refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Inventory/InventoryEquipType.h"
#include "Inventory/ItemCategoryManager.h"
#include "LogCapture.h"
#include "Player/Character/CharacterManager.h"
#include "Player/Character/CharacterUnitInfoType.h"
#include "Root/FileManager.h"
#include "Support/TestFolder.h"

namespace fs = std::filesystem;

namespace
{

// A game folder of the test's own with the shipped item categories; the
// unit info file is the test's.
class UnitInfoTypes : public ::testing::Test
{
protected:
    // Makes only the folder, no managers. The character manager reads the unit info file in its
    // constructor, so each test first decides what that file holds.
    void SetUp() override
    {
        m_OldFolder = fs::current_path();
        m_Folder = TestFolders::TestFolder("Player_CharacterUnitInfoTypes");
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "item");
        fs::create_directories(m_Folder / "game");
        // Equip slots are named after item categories, so a file with slots can only be read when
        // the categories are there.
        fs::copy_file(fs::path(QUILL_GAME_DIR) / "item/itemcategories.xml", m_Folder / "item/itemcategories.xml");
        fs::current_path(m_Folder);
    }
    void TearDown() override
    {
        // Reverse order of creation. A test may have made only some of the managers; deleting a
        // null pointer does nothing.
        delete m_pCharacters;
        delete m_pEquipTypes;
        delete m_pCategories;
        delete m_pFiles;
        fs::current_path(m_OldFolder);
    }
    void WriteTypes(const std::string& text)
    {
        // The stream is a temporary, closed at the end of the statement, so the whole text is on
        // disk before a manager opens the file. An existing file is replaced.
        std::ofstream(m_Folder / "game/characterunitinfotypes.xml", std::ios::binary) << text;
    }
    void UseShipped()
    {
        fs::copy_file(fs::path(QUILL_GAME_DIR) / "game/characterunitinfotypes.xml",
                      m_Folder / "game/characterunitinfotypes.xml");
    }
    // Leaves the character manager to the test, which makes it once the file and, where needed,
    // the log capture are in place. With false, m_pEquipTypes stays null and no equip type manager
    // exists.
    void MakeManagers(bool equipTypes = true)
    {
        m_pFiles = new AFileManager();
        m_pCategories = new AItemCategoryManager();
        if (equipTypes)
            m_pEquipTypes = new AInventoryEquipTypeManager();
    }

    fs::path m_OldFolder;
    fs::path m_Folder;
    AFileManager* m_pFiles = nullptr;
    AItemCategoryManager* m_pCategories = nullptr;
    AInventoryEquipTypeManager* m_pEquipTypes = nullptr;
    ACharacterManager* m_pCharacters = nullptr;
};

TEST_F(UnitInfoTypes, ShippedFileGivesThreeTypesWithTheirEquipTypes)
{
    UseShipped();
    MakeManagers();
    // The equip type manager must exist by now, because reading the unit info types adds their
    // equip types to it.
    m_pCharacters = new ACharacterManager();
    ASSERT_EQ(m_pCharacters->GetUnitInfoTypeCount(), 3);
    // With three types the valid indices are 0 to 2, so 3 and -1 are the nearest values outside on
    // either side. Both give null and no failure.
    EXPECT_EQ(m_pCharacters->GetUnitInfoType(3), nullptr);
    EXPECT_EQ(m_pCharacters->GetUnitInfoType(-1), nullptr);
    // Names are compared with case: "jeep" is found below, "Jeep" is not.
    EXPECT_EQ(m_pCharacters->FindUnitInfoType("Jeep"), nullptr);
    const char* names[] = {"jeep", "jeep_heavy", "driver"};
    for (int i = 0; i < 3; ++i)
    {
        ACharacterUnitInfoType* type = m_pCharacters->GetUnitInfoType(i);
        EXPECT_EQ(m_pCharacters->FindUnitInfoType(names[i]), type);
        ASSERT_NE(type->GetEquipType(), nullptr);
        // Each equip type carries the name of its unit info type. The equip type manager started
        // empty, so the indices 0, 1 and 2 follow the order of the file.
        EXPECT_EQ(type->GetEquipType(), m_pEquipTypes->FindEquipType(names[i]));
        EXPECT_EQ(type->GetEquipType()->GetIndex(), i);
    }
    const ACharacterUnitInfoType& jeep = *m_pCharacters->GetUnitInfoType(0);
    EXPECT_STREQ(jeep.GetUnit(), "porsche");
    EXPECT_TRUE(jeep.IsVehicle());
    EXPECT_EQ(jeep.GetCost(), 1000);
    EXPECT_EQ(jeep.GetBoxWidth(), 4);
    EXPECT_EQ(jeep.GetBoxHeight(), 3);
    ASSERT_EQ(jeep.GetEquipType()->GetSlotCount(), 2);
    // Slots keep the order of the file and point at the category objects themselves, so comparing
    // pointers is enough.
    EXPECT_EQ(jeep.GetEquipType()->GetSlotCategory(0), m_pCategories->FindCategory("Weapon"));
    EXPECT_EQ(jeep.GetEquipType()->GetSlotCategory(1), m_pCategories->FindCategory("Armour"));
    EXPECT_GT(jeep.GetHealth(), 0.0f);
    const ACharacterUnitInfoType& driver = *m_pCharacters->FindUnitInfoType("driver");
    EXPECT_FALSE(driver.IsVehicle());
    EXPECT_EQ(driver.GetCost(), 0);
    EXPECT_EQ(m_pCharacters->FindUnitInfoType("jeep_heavy")->GetEquipType()->GetSlotCount(), 3);
}

TEST_F(UnitInfoTypes, MissingFileOrManagerGivesNone)
{
    // The unit info file is absent in both halves of this test. The first half has no equip type
    // manager either and expects the warning about it; the second half has one and lacks only the
    // file.
    MakeManagers(false);
    QuillTest::LogCapture log;
    m_pCharacters = new ACharacterManager();
    EXPECT_EQ(m_pCharacters->GetUnitInfoTypeCount(), 0);
    EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "No equip type manager"), 1);
    // Deleted by hand because the pointer is used again below; TearDown deletes only the last
    // manager it holds.
    delete m_pCharacters;
    m_pEquipTypes = new AInventoryEquipTypeManager();
    m_pCharacters = new ACharacterManager();
    EXPECT_EQ(m_pCharacters->GetUnitInfoTypeCount(), 0) << "no file";
}

// Without usable types the game runs on, and the log says why.
TEST_F(UnitInfoTypes, AFileWithoutTypesIsTold)
{
    const struct
    {
        const char* what;
        const char* text; // null: no file
        const char* line;
    } cases[] = {
        {"missing", nullptr, "'game/characterunitinfotypes.xml' could not be read; none"},
        {"empty", "", "'game/characterunitinfotypes.xml' could not be read; none"},
        {"no types", "<CharacterUnitInfoTypes/>", "'game/characterunitinfotypes.xml' holds none"},
    };
    MakeManagers();
    for (const auto& c : cases)
    {
        // Clears what the previous case wrote. Removing a file that is not there is no error, so
        // the first case passes through here as well.
        fs::remove(m_Folder / "game/characterunitinfotypes.xml");
        // An empty string still makes a file, of zero bytes. It is reported like a missing file,
        // while a readable root without children has a line of its own.
        if (c.text)
            WriteTypes(c.text);
        // The capture starts before the manager is made, because the expected warning comes from
        // its constructor.
        QuillTest::LogCapture log;
        delete m_pCharacters;
        m_pCharacters = new ACharacterManager();
        EXPECT_EQ(m_pCharacters->GetUnitInfoTypeCount(), 0) << c.what;
        EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, c.line), 1) << c.what;
    }
}

TEST_F(UnitInfoTypes, DefaultsWithoutHealthOrStash)
{
    // Gives only attributes and no child elements, so everything checked below is a default.
    // Armour protection is the one that is not zero, and without an Equip element there is no
    // equip type at all.
    WriteTypes("<T><CharacterUnitInfoType Name='bare' Unit='human' IsVehicle='false' Cost='5'/></T>");
    MakeManagers();
    m_pCharacters = new ACharacterManager();
    ASSERT_EQ(m_pCharacters->GetUnitInfoTypeCount(), 1);
    const ACharacterUnitInfoType& bare = *m_pCharacters->GetUnitInfoType(0);
    EXPECT_EQ(bare.GetArmourProtection(), 0.5f);
    EXPECT_EQ(bare.GetShields(), 0.0f);
    EXPECT_EQ(bare.GetArmour(), 0.0f);
    EXPECT_EQ(bare.GetHealth(), 0.0f);
    EXPECT_EQ(bare.GetBoxWidth(), 0);
    EXPECT_EQ(bare.GetEquipType(), nullptr);
}

// Elements that ReadXml refuses, each with its log line.
TEST_F(UnitInfoTypes, ReadXmlRefusals)
{
    MakeManagers();
    // The start tag is left open, so that a case can close it with ">" and add its own children.
    const std::string head = "<CharacterUnitInfoType Name='t' Unit='human' IsVehicle='true' Cost='1'";
    struct Case
    {
        const char* what;
        std::string xml;
        const char* log;
    };
    const Case cases[] = {
        {"no cost", "<CharacterUnitInfoType Name='t' Unit='human' IsVehicle='true'/>", "Missing field 'Cost'"},
        {"slot without a name", head + "><Equip><Slot/></Equip></CharacterUnitInfoType>",
         "Equip type slot missing a name"},
        {"slot of no category", head + "><Equip><Slot Name='Hat'/></Equip></CharacterUnitInfoType>",
         "Equip type slot has invalid name"},
        {"stash of 256", head + "><Stash XSize='256' YSize='1'/></CharacterUnitInfoType>", "outside 0..255"},
        {"stash without height", head + "><Stash XSize='2'/></CharacterUnitInfoType>", "Missing field 'YSize'"},
        {"21-character name",
         "<CharacterUnitInfoType Name='abcdefghijklmnopqrstu' Unit='human' IsVehicle='true' Cost='1'/>",
         "longer than 20"},
    };
    // Counts only the names replaced below: the first five cases become t0 to t4. The 21-character
    // name does not contain "Name='t'" and stays as it is, one character over the limit of 20.
    int index = 0;
    for (const Case& c : cases)
    {
        QuillTest::LogCapture log;
        // Each case gets a name of its own: an equip type must not exist.
        std::string xml = c.xml;
        const std::string name = "Name='t'";
        if (xml.find(name) != std::string::npos)
            xml.replace(xml.find(name), name.size(), "Name='t" + std::to_string(index++) + "'");
        Gimbrel::TXmlReader reader;
        ASSERT_TRUE(reader.Parse(xml.c_str(), std::int32_t(xml.size()) + 1));
        // ReadXml reads the element the reader stands on, so the reader has to be moved to the
        // first node beforehand.
        ASSERT_TRUE(reader.NextNode());
        ACharacterUnitInfoType type;
        // The refusal is only a return value and one error line here. It becomes fatal when the
        // character manager reads such an element from its file, as the next test shows for a
        // repeated name.
        EXPECT_FALSE(type.ReadXml(reader)) << c.what;
        EXPECT_EQ(log.CountContaining(LOG_LEVEL_ERROR, c.log), 1) << c.what;
    }
}

TEST_F(UnitInfoTypes, SecondEquipOfOneNameIsFatal)
{
    // Both elements need an Equip child, since an element without one adds no equip type and the
    // names would not clash there. An empty Equip is enough.
    WriteTypes("<T><CharacterUnitInfoType Name='jeep' Unit='porsche' IsVehicle='true' Cost='1'><Equip/>"
               "</CharacterUnitInfoType><CharacterUnitInfoType Name='jeep' Unit='porsche' IsVehicle='true' "
               "Cost='2'><Equip/></CharacterUnitInfoType></T>");
    MakeManagers();
    // The constructor ends the process, so it runs in a child process and the managers of this one
    // stay as they were. The pattern wants both messages in this order and lets line breaks stand
    // between them.
    EXPECT_EXIT(new ACharacterManager(), ::testing::ExitedWithCode(1),
                "Equip type 'jeep' already exists(.|\n)*Failed to create character unit info type");
}

} // namespace
