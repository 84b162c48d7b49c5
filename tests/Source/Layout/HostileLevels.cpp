// Hostile level files: nesting that would exhaust the parser's stack, trees
// and attach chains that would exhaust the loader's, ids that wrap or are
// used twice, and placements that are not numbers. Each is refused with a
// clear line by the loader, the level list and rmtool check, and nothing
// crashes.
#include "Gimbrel/FileUtil.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMDefinitions.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMSpace.h"
#include "LayoutTestSupport.h"
#include "Root/FileManager.h"
#include "Root/LevelList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using LayoutTest::LogCapture;
using LayoutTest::ManagerTest;

// Cap has a single portal, index 0, which is the AttachedLink the room cases use.
const char* const kDefinitions = R"(<Root>
  <EntityType Name="Lamp"/>
  <RoomType Name="Cap">
    <Obstruction Type="AABox" Min="-5 -5 0" Max="5 5 4"/>
    <Portal Pos="0 5 2" Dir="0 1 0" Type="door"/>
  </RoomType>
</Root>
)";

// The root is written here with id 1, so the spaces passed in start at 2 and name 1 as their
// parent. The default next id of 100 lies above the ids written by hand; the chain builders pass
// their own first free id.
std::string Level(const std::string& spaces, const std::string& nextId = "100")
{
    return "<?xml version=\"1.0\" ?>\n<Root><Level GameTypes=\"race*\" DefaultGameType=\"race\" NextSpaceId=\"" +
           nextId + "\">\n<Space Class=\"RMSpace\" Parent=\"0\" SpaceId=\"1\"/>\n" + spaces + "</Level></Root>\n";
}

// The elements are well formed and balanced, so depth is the one thing wrong with the file.
std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<UserData>";
    for (int i = 0; i < depth; ++i)
        text += "</UserData>";
    return Level(text);
}

// Rooms 2 .. count + 1, each hung on the next; the leaf end comes first.
std::string AttachChain(int count)
{
    // For a count of 3 the rooms attach 2 to 3, 3 to 4 and 4 to 0, so each but the last names a
    // room that comes later in the file. All are children of the root, which keeps both the XML
    // and the space tree shallow and leaves just the attach chain long.
    std::string text;
    for (int i = 2; i < count + 2; ++i)
        text += "<Space Class=\"RMRoom\" Parent=\"1\" SpaceId=\"" + std::to_string(i) +
                "\" Type=\"Cap\" IsMeld=\"false\" AttachedLink=\"0\" AttachedRoomId=\"" +
                std::to_string(i + 1 < count + 2 ? i + 1 : 0) + "\"/>\n";
    return Level(text, std::to_string(count + 2));
}

// Spaces 2 .. count + 1, each the child of the one before.
std::string ParentChain(int count)
{
    // The depth lies in the Parent ids alone. The XML elements are siblings, so the file passes
    // the parser's nesting limit and reaches the loader's check on the tree.
    std::string text;
    for (int i = 2; i < count + 2; ++i)
        text += "<Space Class=\"RMSpace\" Parent=\"" + std::to_string(i - 1) + "\" SpaceId=\"" + std::to_string(i) +
                "\"/>\n";
    return Level(text, std::to_string(count + 2));
}

// Position and rotation are passed as text, so that a case can hold words such as nan.
std::string Entity(const char* localPos, const char* localR)
{
    return Level(std::string("<Space Class=\"RMEntity\" Parent=\"1\" SpaceId=\"2\" Type=\"Lamp\" LocalPos=\"") +
                 localPos + "\" LocalR=\"" + localR + "\" LocalExt=\"1 1 1\"/>\n");
}

// A lamp under the root.
std::string Lamp(int id)
{
    return "<Space Class=\"RMEntity\" Parent=\"1\" SpaceId=\"" + std::to_string(id) +
           "\" Type=\"Lamp\" LocalPos=\"1 2 3\" LocalR=\"0 0 0 1\" LocalExt=\"1 1 1\"/>\n";
}

struct Hostile
{
    const char* name;     // the level is "levels/map_<name>.rlvl"
    std::string text;
    bool loads;           // the loader still gives a level (repaired)
    // This can be true while loads is false: the long chains are well-formed XML with a readable
    // header and fail when the spaces are built. The nested files fail in the parser and give
    // neither.
    bool header;          // the level list has a header for it
    std::string line;     // the loader's reason, logged at warning level or above
};

const std::vector<Hostile>& Cases()
{
    // The table is built once and shared, as some of its texts are very large. In the last case
    // 1e39 is beyond the largest float, about 3.4e38, so the angle cannot be held as a finite
    // number.
    static const std::vector<Hostile> cases = {
        {"nested20k", Nested(20000), false, false, "Elements nested deeper than 256 levels"},
        {"nested50k", Nested(50000), false, false, "Elements nested deeper than 256 levels"},
        {"attach20k", AttachChain(20000), false, true, "hangs on a chain of more than 4096 rooms\n"},
        {"parents300k", ParentChain(300000), false, true, "Space tree is deeper than 256 levels\n"},
        {"idminus1", Level("<Space Class=\"RMSpace\" Parent=\"1\" SpaceId=\"-1\"/>\n"), true, true,
         "SpaceId -1 is outside 1..2147483647, ignored\n"},
        {"idzero", Level("<Space Class=\"RMSpace\" Parent=\"1\" SpaceId=\"0\"/>\n"), true, true,
         "SpaceId 0 is outside 1..2147483647, ignored\n"},
        {"sharedid", Level(Lamp(2) + Lamp(2)), true, true,
         "SpaceId 2 is taken by an earlier space; this one gets a new id\n"},
        {"nanpos", Entity("nan inf -inf", "0 0 0 1"), true, true, "Space 2: LocalPos is not finite, keeping its default\n"},
        {"zerorotation", Entity("1 2 3", "0 0 0 0"), true, true, "Space 2: LocalR is no rotation, keeping its default\n"},
        {"tinyrotation", Entity("1 2 3", "0 0 0.0000001 0"), true, true, "Space 2: LocalR is no rotation, keeping its default\n"},
        {"hugeangles",
         Level("<Space Class=\"RMRoom\" Parent=\"1\" SpaceId=\"2\" Type=\"Cap\" IsMeld=\"false\" AttachedLink=\"0\" "
               "OffsetAngles=\"1e39 0 -1e39\"/>\n"),
         true, true, "Space 2: OffsetAngles is not three numbers, keeping its default\n"},
    };
    return cases;
}

// A game folder of the running test's own (tests run in parallel) with the
// definitions in it.
fs::path GameFolder()
{
    // The name comes from the running test, so this must be called from a test body or SetUp;
    // outside a test there is no current test info.
    const fs::path folder = fs::path(QUILL_TEST_TMP) / "Layout_HostileLevels" /
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Files left by an earlier run would otherwise be counted among the levels.
    fs::remove_all(folder);
    fs::create_directories(folder / "levels");
    std::ofstream(folder / "levels" / "rooms.rdef") << kDefinitions;
    return folder;
}

class HostileLevels : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // The working folder belongs to the whole process, so it is saved here for TearDown to
        // restore.
        m_Previous = fs::current_path();
        const fs::path game = GameFolder();
        for (const Hostile& c : Cases())
            std::ofstream(game / "levels" / ("map_" + std::string(c.name) + ".rlvl"), std::ios::binary) << c.text;
        // The folder has to change before the definitions are loaded, because "levels" is a
        // relative path.
        fs::current_path(game);
        m_pFiles = std::make_unique<AFileManager>();
        LogCapture quiet;
        LoadRMDefinitionFiles("levels");
        g_pRMManager->NumberSpaceTypes();
    }
    void TearDown() override
    {
        // This undoes SetUp in reverse: the file manager goes while its folder is still the
        // current one, and the base fixture comes last.
        m_pFiles.reset();
        fs::current_path(m_Previous);
        ManagerTest::TearDown();
    }

    fs::path m_Previous;
    std::unique_ptr<AFileManager> m_pFiles;
};

} // namespace

TEST_F(HostileLevels, TheLoaderRefusesOrRepairsEachWithItsLine)
{
    LayoutTest::CountingAllocator allocator;
    for (const Hostile& c : Cases())
    {
        SCOPED_TRACE(c.name);
        const std::string file = "map_" + std::string(c.name) + ".rlvl";
        LogCapture log;
        RMLevel* level = LoadRMLevel("levels", file.c_str(), &allocator);
        EXPECT_EQ(level != nullptr, c.loads);
        // A repair may be logged as a warning and a refusal as an error, so the line is accepted
        // at either level.
        EXPECT_GE(log.CountContaining(LOG_LEVEL_WARNING, c.line) + log.CountContaining(LOG_LEVEL_ERROR, c.line), 1);
        // A file that parses but cannot be built gets a second line saying that the level failed.
        // The nested files stop in the parser and are not held to it.
        if (!c.loads && c.header)
        {
            EXPECT_EQ(log.Count(0, "Level '" + file + "' failed to create\n"), 1);
        }
        if (!level)
            continue;
        // Repaired: every space has an id of its own, and placements are numbers.
        EXPECT_EQ(level->FindSpace(0), nullptr);
        // In the cases that load, the spaces hang directly under the root, so children plus one is
        // the number of spaces. For the shared id that is 2 + 1 = 3 ids, which fails if two lamps
        // keep the same one.
        EXPECT_EQ(level->GetSpaceIdCount(), level->GetRoot()->GetChildCount() + 1);
        const D3DXMATRIX& placed = level->GetRoot()->GetFirstChild()->GetTransform().GetStartMatrix();
        // The values are two of the rotation's diagonal and the translation, which D3DX matrices
        // keep in the fourth row.
        for (float value : {placed._11, placed._22, placed._41, placed._42, placed._43})
            EXPECT_TRUE(std::isfinite(value));
        DestroyRMLevel(level);
    }
    // Refused levels count too: whatever was allocated before the refusal must have been released.
    EXPECT_EQ(allocator.GetLiveCount(), 0);
}

TEST_F(HostileLevels, TheLevelListListsEveryFileAndParsesTheHeadersItCan)
{
    ALevelListManager list;
    // Headers may still be waiting to be parsed, so the list is brought up to date before it is
    // checked.
    list.FinishPendingParses();
    // Files without a readable header are still listed, so the count covers all the cases.
    ASSERT_EQ(list.GetLevelCount(), int(Cases().size()));
    for (const Hostile& c : Cases())
        EXPECT_EQ(list.FindLevelInfo(c.name) != nullptr, c.header) << c.name;
}

TEST_F(HostileLevels, RmtoolCheckReportsEachWithoutCrashing)
{
    for (const Hostile& c : Cases())
    {
        SCOPED_TRACE(c.name);
        const fs::path output = fs::current_path() / (std::string(c.name) + ".out");
        // The tool runs as a process of its own, so a crash there does not end the tests. It
        // inherits the working folder and finds the levels through it. Both output streams go to
        // one file.
        const std::string command = std::string("'") + QUILL_RMTOOL + "' check " + c.name + " > '" + output.string() +
                                    "' 2>&1";
        // On POSIX, system returns a wait status with the exit code in its second byte, so exit
        // code 1 reads as 256.
        const int status = std::system(command.c_str());
        // Exit code 1: problems found; a crash would show as a signal.
        EXPECT_EQ(status, 1 << 8);
        std::ifstream in(output);
        std::stringstream text;
        text << in.rdbuf();
        // Where the expected text ends in a newline, this also checks that nothing follows the
        // message on its line.
        EXPECT_NE(text.str().find(c.line), std::string::npos) << text.str();
        EXPECT_NE(text.str().find("problems"), std::string::npos) << text.str();
        // Each message is a line of its own, also where its text has no
        // closing newline.
        for (const std::string start : {"Xml file '", "Failed to open xml file", "Level '"})
            for (std::size_t at = text.str().find(start); at != std::string::npos; at = text.str().find(start, at + 1))
                EXPECT_TRUE(at == 0 || text.str()[at - 1] == '\n') << start << " in\n" << text.str();
        // A line from the XML reader names the file, and comes once.
        const std::string named = "Xml file 'map_" + std::string(c.name) + ".rlvl' (Line ";
        const std::size_t first = text.str().find(named);
        EXPECT_EQ(text.str().find("Xml file ''"), std::string::npos);
        // Files that are well-formed XML have no such line, and then there is nothing to count.
        if (first != std::string::npos)
        {
            EXPECT_EQ(text.str().find(named, first + 1), std::string::npos);
        }
    }
}

// No fixture is needed: the tool is told its folder with --game, so neither a manager nor a change
// of working folder is involved.
TEST(HostileLevelsDump, TheIndentOfADeepTreeIsCapped)
{
    const fs::path game = GameFolder();
    // A depth of 200 stays below the loader's limit of 256, so the level loads and can be dumped.
    std::ofstream(game / "levels" / "map_deep.rlvl") << ParentChain(200);
    const fs::path output = game / "dump.out";
    const std::string command = std::string("'") + QUILL_RMTOOL + "' --game '" + game.string() + "' dump deep > '" +
                                output.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(output);
    std::string line;
    std::size_t widest = 0;
    int spaces = 0;
    while (std::getline(in, line))
        if (line.find("RMSpace #") != std::string::npos)
        {
            ++spaces;
            // The position of the first character that is not a space equals the width of the
            // indent. The line is known to contain text, so the search finds one.
            widest = std::max(widest, line.find_first_not_of(' '));
        }
    // These are the 200 chained spaces and the root.
    EXPECT_EQ(spaces, 201);
    // The indent stops at 64 columns although the tree goes about three times as deep.
    EXPECT_EQ(widest, 64u);
}
