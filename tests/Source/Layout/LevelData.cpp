// The shipped level data in the game folder: it loads without a warning,
// keeps the rules the world and the attract mode rely on, and the checks
// find the faults they are meant to find.
#include "Layout/RMDataCheck.h"

#include "GrowthTestSupport.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevelFile.h"
#include "Gimbrel/Xml.h"
#include "Platform/System/System.h"
#include "Root/FileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>

using namespace LayoutTest;

namespace
{

// Both level loops run over this list. ShippedLevelsLoad treats a name with "race" in it as a
// track that must close, so the spelling of a new entry decides how strictly it is checked.
const char* const kShippedLevels[] = {"map_race01.rlvl", "map_arena01.rlvl", "map_puzzle01.rlvl",
                                      "map_puzzle02.rlvl"};

// Runs with the game folder as the current folder, which is why the tests can use bare names such
// as "levels" and "locale". The definitions are loaded afresh for each test and the log of that
// load is kept for inspection.
class ShippedDataTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        // The manager comes first: the definitions are loaded into it and the last step calls it
        // through g_pRMManager.
        ManagerTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(QUILL_GAME_DIR) / "levels" / "layouts.rmap"));
        // The old folder is saved before the change, so that TearDown can go back to it and later
        // tests do not inherit the game folder.
        ASSERT_TRUE(Platform::GetCurrentFolder(m_Previous, sizeof(m_Previous)));
        ASSERT_TRUE(Platform::SetCurrentFolder(QUILL_GAME_DIR));
        m_pFileManager = new AFileManager();
        {
            // The capture has its own block, so it covers the load and nothing after it. Its lines
            // are copied out because it is gone by the time a test looks at them.
            LogCapture capture;
            LoadRMDefinitionFiles("levels");
            m_LoadLog = capture.GetLines();
        }
        // Numbering waits until the definition files are loaded, so that it sees the types they
        // define.
        g_pRMManager->NumberSpaceTypes();
    }
    // Undoes SetUp in reverse. The base goes last because it destroys the manager and then expects
    // no block of its allocator to be left.
    void TearDown() override
    {
        delete m_pFileManager;
        Platform::SetCurrentFolder(m_Previous);
        ManagerTest::TearDown();
    }

    RMRoomType* Room(const char* name) { return FindRoomType(name); }

    AFileManager* m_pFileManager = nullptr;
    char m_Previous[1024] = {};
    std::vector<LogLine> m_LoadLog;
};

} // namespace

TEST_F(ShippedDataTest, DefinitionsLoadWithoutWarnings)
{
    // Levels 0 and 1 pass. Level 2 is where the reader reports, for example, a space type it
    // cannot find, so such a line in the shipped data fails here with its text.
    for (const LogLine& line : m_LoadLog)
        EXPECT_LT(line.level, 2) << line.text;
    EXPECT_EQ(RMCheckDefinitions(), 0);
    for (const char* layout : {"race01", "race02", "arena01", "puzzle01", "race_random", "basick_simple"})
        EXPECT_NE(g_pRMManager->FindLayout(layout), nullptr) << layout;
}

TEST_F(ShippedDataTest, GeneratedFilesAreReadableByEveryone)
{
    namespace fs = std::filesystem;
    for (const char* folder : {"levels", "locale"})
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        {
            // The iterator does not descend, so files inside subfolders are not looked at and the
            // subfolders themselves are skipped.
            if (!entry.is_regular_file())
                continue;
            const fs::perms perms = entry.status().permissions();
            // The mask keeps three bits and wants them all set. Mode 0644 leaves 0244 and passes;
            // mode 0600 leaves 0200 and fails, since group and others cannot read the file.
            EXPECT_EQ(perms & (fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read),
                      fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read)
                << entry.path();
        }
}

TEST_F(ShippedDataTest, AttractSetAndRacePieces)
{
    // An ASSERT, because the next line uses the pointer.
    ASSERT_NE(Room("basick_intc"), nullptr);
    EXPECT_GE(Room("basick_intc")->GetPortalCount(), 4);
    // One variable serves three reads, so the return values are checked as well. EndPiece and the
    // first CheckPoint both expect 1, and the number alone could not tell a fresh read from a
    // left-over one.
    int value = 0;
    EXPECT_TRUE(Room("basick_endc")->GetUserData().GetInt(&value, "EndPiece", false));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(Room("race_start")->GetUserData().GetInt(&value, "CheckPoint", false));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(Room("race_check")->GetUserData().GetInt(&value, "CheckPoint", false));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(Room("race_meld")->IsMeld());
    EXPECT_GT(Room("arena_floor")->GetRegion().GetCount(), 0);
    // Obstructions reach at least 10 above the floor.
    for (const auto& [key, type] : g_pRMManager->GetSpaceTypes())
    {
        // The map also holds types that are not rooms; the cast below is valid only after this
        // test.
        if (!type->IsKindOf(RMRoomType::StaticClassInfo()))
            continue;
        ABoundingBox box;
        static_cast<RMRoomType*>(type)->GetObstruction().GetWorldBounds(&box, RMTransform());
        // The limit applies to the full height of the box, not to its top alone: a box from -2 to
        // 10 gives 12 and passes, and one from 0 to 10 fails.
        EXPECT_GE(box.Max.z - box.Min.z, 12.0f) << type->GetName();
    }
}

TEST_F(ShippedDataTest, EveryLayoutGeneratesConsistentLevels)
{
    EXPECT_EQ(RMCheckLayouts(10), 0);
}

TEST_F(ShippedDataTest, ShippedLevelsLoad)
{
    for (const char* name : kShippedLevels)
    {
        // The first missing file ends the whole test as skipped, and the names after it are not
        // tried.
        if (!std::filesystem::exists(std::filesystem::path(QUILL_GAME_DIR) / "levels" / name))
            GTEST_SKIP() << "levels not baked in this build";
        // A fresh allocator for each level, declared before both levels so that it outlives them.
        // If an ASSERT leaves the loop early, its destructor gives back the blocks still out.
        CountingAllocator allocator;
        RMLevel* level = LoadRMLevel("levels", name, &allocator);
        ASSERT_NE(level, nullptr) << name;
        // The last argument asks for a closed track, so that open track ends count as faults. It
        // is true for "map_race01.rlvl" and false for the arena and puzzle names.
        EXPECT_EQ(RMCheckLevel(level, name, std::string(name).find("race") != std::string::npos), 0);
        EXPECT_FALSE(std::string(level->GetDefaultGameType()).empty());
        D3DXVECTOR3 shot;
        // Both reads go into the same vector because only their presence matters, not the values.
        EXPECT_TRUE(level->GetUserData().GetVector(&shot, "LevelShotPos", false));
        EXPECT_TRUE(level->GetUserData().GetVector(&shot, "LevelShotDir", false));

        // Read, write, read and write again: the second text is the first.
        std::string first;
        ASSERT_TRUE(WriteRMLevelText(level, first));
        Gimbrel::TXmlReader reader;
        // The length includes the terminating zero, so a text of 100 characters is passed as 101.
        ASSERT_TRUE(reader.Parse(first.c_str(), std::int32_t(first.size()) + 1));
        RMLevel* again = ReadRMLevel(&reader, name, &allocator);
        ASSERT_NE(again, nullptr);
        std::string second;
        ASSERT_TRUE(WriteRMLevelText(again, second));
        EXPECT_EQ(second, first) << name;
        DestroyRMLevel(again);
        DestroyRMLevel(level);
    }
}

// The tour campaign opens on puzzle01, whose rooms carry tutorial hints 1-3
// (its texts "tour_lvl1_tut<n>" show them in campaign games).
TEST_F(ShippedDataTest, FirstCampaignLevelHasTutorialRooms)
{
    if (!std::filesystem::exists(std::filesystem::path(QUILL_GAME_DIR) / "levels" / "map_puzzle01.rlvl"))
        GTEST_SKIP() << "levels not baked in this build";
    CountingAllocator allocator;
    RMLevel* level = LoadRMLevel("levels", "map_puzzle01.rlvl", &allocator);
    ASSERT_NE(level, nullptr);
    std::string text;
    ASSERT_TRUE(WriteRMLevelText(level, text));
    // The level can go as soon as its text is written; the searches below need only the string.
    DestroyRMLevel(level);
    for (int n = 1; n <= 3; ++n)
    {
        // The closing quote is part of the search, so a value of 10 does not pass for 1. The match
        // also depends on the writer putting Type before Value.
        const std::string entry = "<UserData Type=\"Tutorial\" Value=\"" + std::to_string(n) + "\"";
        EXPECT_NE(text.find(entry), std::string::npos) << entry;
    }
    EXPECT_EQ(text.find("<UserData Type=\"Tutorial\" Value=\"4\""), std::string::npos);
}

// Level values reach the units in lower case, so a trigger text only finds a
// unit whose name is lower case: every unit name and trigger text of the
// shipped levels is, and each trigger names a unit of its level.
TEST_F(ShippedDataTest, TriggerTextsNameUnitsOfTheirLevelInLowerCase)
{
    // Accepts names that contain "Trigger" and the exact names "Set1" to "Set8". "Set9", "Set10"
    // and "SetA" are not trigger fields.
    const auto isTriggerField = [](const std::string& field) {
        return field.find("Trigger") != std::string::npos ||
               (field.size() == 4 && field.compare(0, 3, "Set") == 0 && field[3] >= '1' && field[3] <= '8');
    };
    const auto hasUpper = [](const std::string& text) {
        // The parameter is unsigned char because std::isupper is undefined for negative values,
        // which a plain char above 127 can give.
        return std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c) != 0; });
    };
    // Counted over all the levels, so that the test cannot pass merely because no trigger was
    // found.
    int triggers = 0;
    for (const char* name : kShippedLevels)
    {
        CountingAllocator allocator;
        RMLevel* level = LoadRMLevel("levels", name, &allocator);
        ASSERT_NE(level, nullptr) << name;
        // Names and targets are gathered first and compared after the walk, because a trigger may
        // name a unit that comes later in the tree.
        std::set<std::string> units;
        std::vector<std::pair<std::string, std::string>> targets; // field, text
        // Looks two levels deep: the children of the root and their children. Entities nested
        // further down are not seen.
        for (RMSpace* room = level->GetRoot()->GetFirstChild(); room; room = level->GetRoot()->GetNextChild(room))
            for (RMSpace* child = room->GetFirstChild(); child; child = room->GetNextChild(child))
            {
                const RMSpaceType* spaceType = child->GetSpaceType();
                // Both the space and its type are tested, as each is cast below. An entity whose
                // type is not defined has a null type and is passed over.
                if (!child->IsKindOf<RMEntity>() || !spaceType || !spaceType->IsKindOf<RMEntityType>())
                    continue;
                const RMEntityType* type = static_cast<const RMEntityType*>(spaceType);
                const RMUserData& values = static_cast<RMEntity*>(child)->GetUserData();
                // The type lists the fields and the entity holds the values, so a value under a
                // name the type does not declare is not examined.
                for (int i = 0; i < type->GetUserDataInfoCount(); ++i)
                {
                    const std::string field = type->GetUserDataInfo(i)->Name.c_str();
                    const char* value = values.GetString(field.c_str());
                    if (!value || !*value || (field != "UnitName" && !isTriggerField(field)))
                        continue;
                    EXPECT_FALSE(hasUpper(value)) << name << " " << field << " '" << value << "'";
                    if (field == "UnitName")
                        units.insert(value);
                    else
                        targets.emplace_back(field, value);
                }
            }
        for (const auto& [field, text] : targets)
        {
            ++triggers;
            // The unit name ends at the first '#': "door#open" gives "door". Without a '#', find
            // returns npos and substr keeps the whole text.
            std::string unit = text.substr(0, text.find('#'));
            // A trailing '*' asks for a prefix: "gate*" is met by "gate1" or "gate_left". A lone
            // "*" leaves an empty prefix, which is met by any unit but still fails in a level that
            // has none.
            const bool prefix = !unit.empty() && unit.back() == '*';
            if (prefix)
                unit.pop_back();
            const bool found = std::any_of(units.begin(), units.end(), [&](const std::string& known) {
                return prefix ? known.compare(0, unit.size(), unit) == 0 : known == unit;
            });
            EXPECT_TRUE(found) << name << " " << field << " '" << text << "' names no unit of the level";
        }
        DestroyRMLevel(level);
    }
    EXPECT_GT(triggers, 0) << "the mechanics room wires its pieces with triggers";
}

// The checks themselves, on a fixture with known faults.
class DataCheckTest : public LevelTest
{
};

TEST_F(DataCheckTest, FindsMissingModelsOpenTracksAndOneSidedJoins)
{
    ASSERT_TRUE(ReadDefinitionText(kGrowthDefinitions));
    LogCapture log;
    RMRoom* a = MakeRoom("g_straight");
    RMRoom* b = MakeRoom("g_straight");
    // Joins portal 1 of a to portal 0 of b. The outer ends, portal 0 of a and portal 1 of b, stay
    // open and are the two faults found when the track has to close.
    ConnectRoomPortals(a, 1, b, 0, true);
    m_pLevel->Update();
    EXPECT_EQ(RMCheckLevel(m_pLevel, "pair", false), 0);
    // Open ends of a track that should close.
    EXPECT_EQ(RMCheckLevel(m_pLevel, "pair", true), 2);
    // A join only one side records.
    b->GetPortalLink(0).SetFree();
    // The count is lowered along with the link, so b agrees with itself and the one fault left is
    // that a still records the join.
    b->SetConnectedCount(0);
    EXPECT_EQ(RMCheckLevel(m_pLevel, "pair", false), 1);
    // A room without a model.
    MakeRoom("g_left");
    // The one-sided join is still there, so the new room brings the total from 1 to 2.
    EXPECT_EQ(RMCheckLevel(m_pLevel, "pair", false), 2);
    // The capture spans all four checks. A count of 1 shows that the two g_straight rooms never
    // caused this message.
    EXPECT_EQ(log.CountContaining(3, "has no model"), 1);
}

TEST_F(DataCheckTest, FindsBrokenDefinitions)
{
    ASSERT_TRUE(ReadDefinitionText(kGrowthDefinitions));
    LogCapture log;
    // The fixture lacks the attract set and most entity types, its types
    // mostly lack models and g_cross mixes portal types.
    EXPECT_GT(RMCheckDefinitions(), 0);
    EXPECT_EQ(log.CountContaining(3, "Attract room type 'basick_intc' is missing"), 1);
    EXPECT_EQ(log.CountContaining(3, "Room type 'g_left' has no model content"), 1);
    // The counterpart of the line above: g_straight has a model, so the check must stay silent
    // about it.
    EXPECT_EQ(log.CountContaining(3, "Room type 'g_straight' has no model"), 0);
    EXPECT_EQ(log.CountContaining(3, "Room type 'g_cross' portal 3 has type 'rail'"), 1);
    EXPECT_EQ(log.CountContaining(3, "Volume type 'tracktrigger' is missing"), 1);
}
