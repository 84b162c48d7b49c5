// Level conversion on small fixture levels: file names and the layout
// fallback, checkpoints, sections, portal masks, link jumps, spawn
// candidates and the track trigger.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "LogCapture.h"
#include "Root/FileManager.h"
#include "Root/Manager.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitPowerUp.h"
#include "Unit/UnitSpawn.h"
#include "Unit/UnitType.h"
#include "Unit/UnitTypeData.h"
#include "Support/LayoutDefinitions.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapAreaGenerator.h"
#include "World/WorldMapManager.h"
#include "WorldTestSupport.h"

namespace
{

namespace fs = std::filesystem;

// The room types share a 40 x 40 box with portals on its faces, so two rooms 40 apart meet
// exactly. The exceptions serve single tests: t_huge is too wide for one cell, t_small has its
// portal outside its box, and t_closed has none. The boxes run from z -2 to 14 in most types,
// which puts the centre 6 above portals at z 0.
const char* const kDefinitions = R"(<Definitions>
  <EntityType Name="model" UserType="model"><UserDataInfo Name="Model"/></EntityType>
  <VolumeType Name="tracktrigger" UserType="tracktrigger"/>
  <EntityType Name="spawn_powerup_superjump" UserType="spawn_powerup_superjump">
    <UserDataInfo Name="SpawnCount"/><UserDataInfo Name="SpawnDelay"/>
    <UserDataInfo Name="InitialDelay"/><UserDataInfo Name="RandomRange"/>
  </EntityType>
  <EntityType Name="spawn_box" UserType="spawn_box"><UserDataInfo Name="SpawnCount"/></EntityType>
  <EntityType Name="spawn_none" UserType="spawn_none"/>
  <EntityType Name="powerup_dumbmissile" UserType="powerup_dumbmissile"/>
  <RoomType Name="t_straight">
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
    <Portal Pos="0 20 0" Dir="0 1 0" Up="0 0 1" Type="road"/>
  </RoomType>
  <RoomType Name="t_rail">
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
    <Portal Pos="0 20 0" Dir="0 1 0" Up="0 0 1" Type="rail"/>
  </RoomType>
  <RoomType Name="t_west">
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
    <Portal Pos="-20 0 0" Dir="-1 0 0" Up="0 0 1" Type="road"/>
  </RoomType>
  <RoomType Name="t_cross">
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
    <Portal Pos="0 20 0" Dir="0 1 0" Up="0 0 1" Type="road"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
    <Portal Pos="20 0 0" Dir="1 0 0" Up="0 0 1" Type="road"/>
    <Portal Pos="-20 0 0" Dir="-1 0 0" Up="0 0 1" Type="road"/>
    <UserData Type="PortalRemap1" Value="40"/>
    <UserData Type="PortalRemap2" Value="4"/>
  </RoomType>
  <RoomType Name="t_start">
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
    <UserData Type="CheckPoint" Value="1"/>
  </RoomType>
  <RoomType Name="t_check">
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
    <UserData Type="CheckPoint" Value="2"/>
  </RoomType>
  <RoomType Name="t_huge">
    <Obstruction Type="AABox" Min="-1100 -20 -2" Max="1100 20 14"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
  </RoomType>
  <RoomType Name="t_small">
    <Obstruction Type="AABox" Min="-7.5 -7.5 -2" Max="7.5 7.5 8"/>
    <Portal Pos="0 -12 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
  </RoomType>
  <RoomType Name="t_closed">
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
  </RoomType>
  <Layout Name="t_layout" Class="RMSimpleLayout" MinRooms="2" MaxRooms="4" RoomTypes="t_straight"/>
</Definitions>
)";

// A room record of a fixture level: its type, offset and joined portals
// ("own:room:theirs", rooms by space id), then any children.
std::string Room(int id, const char* type, const char* offset, const std::vector<std::string>& joins = {},
                 const std::string& extra = "")
{
    // Parent 1 is the root space that LevelText writes, so room ids start at 2.
    std::string text = "<Space Class=\"RMRoom\" Parent=\"1\" SpaceId=\"" + std::to_string(id) + "\" Type=\"" + type +
                       "\" OffsetPos=\"" + offset + "\" AttachedLink=\"0\" AttachedRoomId=\"0\">";
    for (const std::string& join : joins)
    {
        // Splits at the first and the last colon: "1:3:0" joins this room's portal 1 to portal 0
        // of the room with space id 3.
        const size_t a = join.find(':'), b = join.rfind(':');
        text += "<Portal Index=\"" + join.substr(0, a) + "\" Room=\"" + join.substr(a + 1, b - a - 1) +
                "\" Portal=\"" + join.substr(b + 1) + "\"/>";
    }
    // The extra text goes inside the room's element, so user data passed here belongs to the room.
    return text + extra + "</Space>\n";
}

// The entity is tied to its room by the parent id, not by nesting, so its record stands beside the
// room's in the text.
std::string ModelIn(int id, int room)
{
    return "<Space Class=\"RMEntity\" Parent=\"" + std::to_string(room) + "\" SpaceId=\"" + std::to_string(id) +
           "\" Type=\"model\" UserName=\"m\" LocalPos=\"0 0 0\" LocalR=\"0 0 0 1\" LocalExt=\"1 1 1\">"
           "<UserData Type=\"Model\" Value=\"piece\"/></Space>\n";
}

std::string LevelText(const std::string& spaces)
{
    return "<?xml version=\"1.0\" ?>\n<Root><Level GameTypes=\"race*\" NextSpaceId=\"100\">\n"
           "<Space Class=\"RMSpace\" Parent=\"0\" SpaceId=\"1\"/>\n" +
           spaces + "</Level></Root>\n";
}

// Gives each test its own folder, file manager and layout manager, plus a generator and an empty
// area. Setup is in SetUp and not in a constructor because the fatal assertions need a function
// returning void.
class GeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Folder = fs::path(QUILL_TEST_TMP) / "WorldMapAreaGenerator" / info->name();
        // Clears what an earlier run left, so a stale level file can't satisfy a lookup that
        // should fail.
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "levels");
        m_Previous = fs::current_path();
        fs::current_path(m_Folder);
        m_pFiles = new AFileManager();
        ASSERT_NE(CreateRMManager(Gimbrel::GetAllocator(13)), nullptr);
        ASSERT_TRUE(TestSupport::ReadDefinitionText(kDefinitions));
        g_pRMManager->NumberSpaceTypes();
    }
    void TearDown() override
    {
        // The levels are destroyed while the manager that holds their types still exists.
        for (RMLevel* level : m_Levels)
            DestroyRMLevel(level);
        DestroyRMManager();
        delete m_pFiles;
        // The seed source is static and would otherwise carry over into the next test.
        AWorldMapAreaGenerator::SetSeedSource(nullptr);
        fs::current_path(m_Previous);
    }

    // Parses level text straight from memory. The fixture keeps the level and destroys it in
    // TearDown, so tests must not. On failure it records a non-fatal error and returns null, as a
    // fatal assertion can't be used in a function that returns a value.
    RMLevel* Read(const std::string& spaces)
    {
        const std::string text = LevelText(spaces);
        Gimbrel::TXmlReader reader;
        reader.SetFileName("fixture.rlvl");
        // The length passed includes the terminating zero that c_str provides.
        EXPECT_TRUE(reader.Parse(text.c_str(), std::int32_t(text.size()) + 1));
        RMLevel* level = ReadRMLevel(&reader, "fixture.rlvl", Gimbrel::GetAllocator(13));
        EXPECT_NE(level, nullptr);
        if (level)
            m_Levels.push_back(level);
        return level;
    }
    // Finds a room by its position among the root's children. The index advances for rooms alone,
    // because the && skips the increment for other spaces. Past the last room the result is null.
    RMRoom* RoomAt(RMLevel* level, int index)
    {
        int i = 0;
        for (RMSpace* s = level->GetRoot()->GetFirstChild(); s; s = level->GetRoot()->GetNextChild(s))
            if (s->IsKindOf<RMRoom>() && i++ == index)
                return static_cast<RMRoom*>(s);
        return nullptr;
    }
    void WriteLevel(const std::string& file, const std::string& spaces)
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the generator opens it.
        std::ofstream(m_Folder / "levels" / file) << LevelText(spaces);
    }

    QuillTest::LogCapture m_Log;
    AWorldMapAreaGenerator m_Generator;
    AMapArea m_Area{AMapAreaCoord{}, true};
    fs::path m_Folder, m_Previous;
    AFileManager* m_pFiles = nullptr;
    std::vector<RMLevel*> m_Levels;
};

TEST_F(GeneratorTest, NamesFormTheFileStemAndMissingLevelsFallBackToTheLayout)
{
    // The three files hold one, two and three rooms, so the room count tells which of them was
    // loaded.
    WriteLevel("map_one.rlvl", Room(2, "t_straight", "0 0 0"));
    WriteLevel("map_two.rlvl", Room(2, "t_straight", "0 0 0") + Room(3, "t_straight", "100 0 0"));
    WriteLevel("Map_Three.rlvl", Room(2, "t_straight", "0 0 0") + Room(3, "t_straight", "100 0 0") +
                                     Room(4, "t_straight", "200 0 0"));
    const struct
    {
        const char* name;
        int rooms; // -1: nothing loads
    } cases[] = {
        // The file manager finds files without regard to case.
        {"one", 1}, {"map_one", 1}, {"MAP_one", 1}, {"two", 2}, {"Map_Three", 3}, {"three", 3},
        {"../one", -1}, {"", -1}, {"one.rlvl", -1},
    };
    for (const auto& c : cases)
    {
        // Starts each case from an empty area, so the count can't come from the case before.
        m_Generator.Clear(&m_Area);
        m_Log.Clear();
        const bool loaded = m_Generator.Generate(&m_Area, c.name);
        // A bare name may leave out the "map_" prefix. Names with a path step or an extension, and
        // the empty name, must load nothing.
        EXPECT_EQ(loaded, c.rooms > 0) << c.name;
        if (loaded)
        {
            EXPECT_EQ(m_Area.GetRoomGraph()->GetRoomCount(), c.rooms) << c.name;
        }
    }
    // A plain name without file or layout: both warnings; a refused one: neither.
    m_Log.Clear();
    EXPECT_FALSE(m_Generator.Generate(&m_Area, "nowhere"));
    EXPECT_EQ(m_Log.Count(0, "Failed to load level 'nowhere' directly, searching for layout\n"), 1);
    EXPECT_EQ(m_Log.Count(0, "Failed to create level\n"), 1);
    m_Log.Clear();
    EXPECT_FALSE(m_Generator.Generate(&m_Area, "a/b"));
    EXPECT_EQ(m_Log.CountContaining(0, "searching for layout"), 0);
    EXPECT_EQ(m_Log.CountContaining(0, "Refused level name"), 1);
}

TEST_F(GeneratorTest, TheLayoutFallbackTakesItsSeedFromTheSource)
{
    // Static, so the lambda can count its calls without capturing anything.
    static int calls = 0;
    AWorldMapAreaGenerator::SetSeedSource([] {
        ++calls;
        return std::int32_t(7);
    });
    ASSERT_TRUE(m_Generator.Generate(&m_Area, "t_layout"));
    const int rooms = m_Area.GetRoomGraph()->GetRoomCount();
    EXPECT_GE(rooms, 2);
    m_Generator.Clear(&m_Area);
    ASSERT_TRUE(m_Generator.Generate(&m_Area, "t_layout"));
    // The fixed seed must give the same number of rooms again. The call count then shows that each
    // conversion asked the source once, instead of reusing the first seed.
    EXPECT_EQ(m_Area.GetRoomGraph()->GetRoomCount(), rooms);
    EXPECT_EQ(calls, 2);
}

TEST_F(GeneratorTest, CheckpointsDefaultToTheFirstRoomAndHalfWay)
{
    const std::string ordered = "<UserData Type=\"CheckPointOrder\" Value=\"3\"/>";
    const std::string late = "<UserData Type=\"CheckPointOrder\" Value=\"-9996\"/>";
    // Expected pairs are in visiting order. A single room gets one checkpoint, while three
    // unmarked rooms get room 0 and room 3 / 2 = 1, the latter with order 10000. A start line has
    // 10000 taken off its order: 3 becomes -9997 and still comes before the ordinary checkpoint at
    // -9996. One marked room keeps the lead, and room 0 is added as the second.
    const struct
    {
        const char* what;
        std::string spaces;
        std::vector<std::pair<int, int>> checkpoints; // room, order
    } cases[] = {
        {"one room", Room(2, "t_straight", "0 0 0"), {{0, 0}}},
        {"three rooms",
         Room(2, "t_straight", "0 0 0") + Room(3, "t_straight", "100 0 0") + Room(4, "t_straight", "200 0 0"),
         {{0, 0}, {1, 10000}}},
        {"a start line of order 3 first",
         Room(2, "t_straight", "0 0 0") + Room(3, "t_check", "100 0 0", {}, late) +
             Room(4, "t_start", "200 0 0", {}, ordered),
         {{2, -9997}, {1, -9996}}},
        {"one marked room, not the first",
         Room(2, "t_straight", "0 0 0") + Room(3, "t_check", "100 0 0") + Room(4, "t_straight", "200 0 0"),
         {{1, 0}, {0, 10000}}},
    };
    for (const auto& c : cases)
    {
        m_Generator.Clear(&m_Area);
        ASSERT_TRUE(m_Generator.ConvertLevel(&m_Area, Read(c.spaces))) << c.what;
        const AMapRoomGraph* graph = m_Area.GetRoomGraph();
        // Comparing whole vectors checks the sequence and the number of checkpoints along with the
        // pairs.
        std::vector<std::pair<int, int>> found;
        for (int i = 0; i < graph->GetCheckpointCount(); ++i)
            found.push_back({graph->GetCheckpointRoomIndex(i), graph->GetCheckpointOrder(i)});
        EXPECT_EQ(found, c.checkpoints) << c.what;
    }
}

TEST_F(GeneratorTest, SectionsAreThreeByThreeCellsWithARoomSectionEach)
{
    // The first room's portal 1 lies at y 20 and the second's portal 0 at 40 - 20 = 20, so the two
    // meet. Each record names the other side of the join.
    RMLevel* level = Read(Room(2, "t_straight", "0 0 0", {"1:3:0"}) + Room(3, "t_straight", "0 40 0", {"0:2:1"}));
    ASSERT_TRUE(m_Generator.ConvertLevel(&m_Area, level));
    AMapAreaSection* root = m_Area.GetRootSection();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(m_Area.HasContent());
    int cells = 0;
    for (AMapAreaSection* cell : root->GetChildren())
        cells += cell ? 1 : 0;
    EXPECT_EQ(cells, 9);
    // Level bounds (-20 -20 -2)..(20 60 14), grown by 1 and by 2000.
    EXPECT_FLOAT_EQ(root->GetBounds().Min.x, -2021.0f);
    // 60 + 1 + 2000 = 2061 at the top of y, and -2 - 1 - 2000 = -2003 at the bottom of z.
    EXPECT_FLOAT_EQ(root->GetBounds().Max.y, 2061.0f);
    EXPECT_FLOAT_EQ(root->GetBounds().Min.z, -2003.0f);
    const AMapRoomGraph* graph = m_Area.GetRoomGraph();
    for (int i = 0; i < 2; ++i)
    {
        // The section is looked up from the root by the index the room node stores, so this also
        // checks that graph and section tree agree.
        AMapAreaSection* section = root->FindByIndex(graph->GetRoom(i)->GetSectionIndex(), true);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->GetParent()->GetParent(), root) << "rooms sit in the middle cell";
    }
    EXPECT_EQ(m_Log.CountContaining(0, "under root"), 0);
    // Joined portals give one link each way, centre to portal to centre
    // (the centres 6 above the floor), no jump.
    ASSERT_EQ(graph->GetRoom(0)->GetLinks().size(), 1u);
    EXPECT_EQ(graph->GetRoom(0)->GetLinks()[0].m_pTarget, graph->GetRoom(1));
    // Each half runs 20 across and 6 down or up, about 20.88, which makes 41.76 in all.
    EXPECT_FLOAT_EQ(graph->GetRoom(0)->GetLinks()[0].m_Length, 2.0f * std::sqrt(20.0f * 20.0f + 6.0f * 6.0f));
    EXPECT_EQ(graph->GetRoom(1)->GetLinks()[0].m_Flags, 0u);
    // The counter must be back at 0 once a conversion has finished.
    EXPECT_EQ(m_Generator.GetSectionCounter(), 0);
}

// An entity of a room: its type, position and user values ("name=value").
std::string EntityIn(int id, int room, const char* type, const char* position,
                     const std::vector<std::string>& values = {})
{
    std::string text = "<Space Class=\"RMEntity\" Parent=\"" + std::to_string(room) + "\" SpaceId=\"" +
                       std::to_string(id) + "\" Type=\"" + type + "\" UserName=\"e\" LocalPos=\"" + position +
                       "\" LocalR=\"0 0 0 1\" LocalExt=\"1 1 1\">";
    for (const std::string& value : values)
    {
        // Splits at the first '=', so "SpawnDelay=fast" becomes type SpawnDelay with the value
        // fast.
        const size_t at = value.find('=');
        text += "<UserData Type=\"" + value.substr(0, at) + "\" Value=\"" + value.substr(at + 1) + "\"/>";
    }
    return text + "</Space>\n";
}

// Collects the server's units of class T and of classes derived from it, in list order. The
// server's unit manager must exist when this is called.
template <class T>
std::vector<T*> ServerUnitsOf()
{
    std::vector<T*> units;
    for (AUnit* unit = g_pServerUnitManager->GetUnits().GetFirst(); unit;
         unit = g_pServerUnitManager->GetUnits().GetNext(unit))
        if (unit->IsKindOf<T>())
            units.push_back(static_cast<T*>(unit));
    return units;
}

TEST_F(GeneratorTest, SpawnerAndPowerUpEntitiesTakeTheirKindAndLevelValues)
{
    // The unit types by hand, the server's unit manager.
    AUnitTypeManager types;
    // The creation mode is set just around the constructor, so that this manager becomes the
    // server's. The type manager above is declared first and therefore outlives it.
    g_NetworkedCreationMode = kCreatingServerSide;
    AUnitManager units;
    g_NetworkedCreationMode = kCreatingNoSide;
    // The count stored with the type is the default that a level's own SpawnCount replaces, which
    // is why the types below use other numbers than the level.
    auto addType = [&](const char* name, Gimbrel::TClassInfo* unitClass, int count) {
        auto* type = new AUnitType();
        type->SetName(name);
        type->m_pClass = unitClass;
        auto* spawn = new AUnitSpawnTypeData;
        spawn->m_SpawnCount = count;
        type->AddTypeData(spawn);
        types.AddType(type);
    };
    // Two of the types have generic names, while the level asks for superjump and dumbmissile. The
    // conversion has to find the generic type and take the kind from the entity's name. The type
    // spawn_none is left out on purpose to get the warning.
    addType("spawn_powerup_generic", ASVUnitSpawnPowerUp::StaticClassInfo(), 1);
    addType("spawn_box", ASVUnitSpawn::StaticClassInfo(), 2);
    addType("powerup_generic", ASVUnitPowerUp::StaticClassInfo(), 0);
    // Drops messages from the setup, so the counts below cover the conversion alone.
    m_Log.Clear();

    RMLevel* level = Read(Room(2, "t_straight", "0 0 0") +
                          EntityIn(10, 2, "spawn_powerup_superjump", "1 2 3",
                                   {"SpawnCount=3", "SpawnDelay=fast", "InitialDelay=4", "RandomRange=7"}) +
                          EntityIn(11, 2, "spawn_box", "4 5 6", {"SpawnCount=-2"}) +
                          EntityIn(12, 2, "spawn_none", "0 0 0") + EntityIn(13, 2, "powerup_dumbmissile", "7 8 9"));
    ASSERT_TRUE(m_Generator.ConvertLevel(&m_Area, level));

    const std::vector<ASVUnitSpawnPowerUp*> powerUpSpawners = ServerUnitsOf<ASVUnitSpawnPowerUp>();
    ASSERT_EQ(powerUpSpawners.size(), 1u);
    ASVUnitSpawnPowerUp* jumps = powerUpSpawners[0];
    EXPECT_EQ(jumps->GetPowerUpKind(), 3) << "superjump";
    EXPECT_EQ(jumps->GetPosition()->Centre, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(jumps->GetSpawnCount(), 3);
    EXPECT_EQ(jumps->GetSpawnDelay(), ASVUnitSpawn::kDefaultDelay) << "a value that is no number";
    EXPECT_EQ(m_Log.Count(0, "Spawner 'spawn_powerup_superjump': SpawnDelay 'fast' is not a number\n"), 1);
    // InitialDelay sets the running timer, apart from the delay between spawns that fell back to
    // its default.
    EXPECT_EQ(jumps->GetSpawnTimer(), 4.0f);
    // The one number 7 is used for x and y, while z stays at 2.
    EXPECT_EQ(jumps->GetRandomRange(), D3DXVECTOR3(7, 7, 2));

    ASVUnitSpawn* boxes = nullptr;
    // The list also holds the power-up spawner, since its class derives from the plain one, so it
    // has to be filtered out.
    for (ASVUnitSpawn* spawn : ServerUnitsOf<ASVUnitSpawn>())
        if (!spawn->IsKindOf<ASVUnitSpawnPowerUp>())
            boxes = spawn;
    ASSERT_NE(boxes, nullptr);
    // The negative value becomes 0. It does not fall back to the type's count of 2.
    EXPECT_EQ(boxes->GetSpawnCount(), 0) << "a count below 0";
    EXPECT_EQ(m_Log.CountContaining(0, "Spawner 'spawn_box' at (4.0, 5.0, 6.0): SpawnCount -2 is below 0"), 1);
    EXPECT_EQ(m_Log.Count(0, "Unknown unit type 'spawn_none'\n"), 1);

    const std::vector<ASVUnitPowerUp*> powerUps = ServerUnitsOf<ASVUnitPowerUp>();
    ASSERT_EQ(powerUps.size(), 1u);
    EXPECT_EQ(powerUps[0]->GetPowerUpType(), 5) << "dumbmissile";
    EXPECT_EQ(powerUps[0]->GetPosition()->Centre, D3DXVECTOR3(7, 8, 9));
    // The units go first, while the unit types and the unit manager, both locals of this test,
    // still exist.
    units.DestroyAllUnits();
    units.RemoveMarkedUnits();
    m_Generator.Clear(&m_Area);
}

// The room spans x -1100 to 1100 and the grown bounds -3101 to 3101. An even third of that is
// about 2067 wide, so the middle cell would end near 1034 and the room sticks out on both sides.
TEST_F(GeneratorTest, ARoomStraddlingTwoCellsGoesUnderTheRoot)
{
    ASSERT_TRUE(m_Generator.ConvertLevel(&m_Area, Read(Room(2, "t_huge", "0 0 0"))));
    const AMapRoomNode* node = m_Area.GetRoomGraph()->GetRoom(0);
    AMapAreaSection* section = m_Area.GetRootSection()->FindByIndex(node->GetSectionIndex(), true);
    ASSERT_NE(section, nullptr);
    // The parent is the root itself here, where a room that fits a cell has the root as its
    // grandparent.
    EXPECT_EQ(section->GetParent(), m_Area.GetRootSection());
    EXPECT_EQ(m_Log.Count(0, "Creating room under root rather than subbound\n"), 1);
}

TEST_F(GeneratorTest, ARoomWithoutPortalsGetsNoSpawnPoints)
{
    // Candidates are laid out toward a portal, so a room with no portal has no direction to place
    // them in. The conversion still succeeds.
    ASSERT_TRUE(m_Generator.ConvertLevel(&m_Area, Read(Room(2, "t_closed", "0 0 0"))));
    EXPECT_EQ(m_Area.GetRoomGraph()->GetRoom(0)->GetSpawnPointCount(), 0);
    EXPECT_EQ(m_Log.Count(LOG_LEVEL_INFO, "Room 0 has no portal: no spawn points\n"), 1);
}

TEST_F(GeneratorTest, ALevelWhoseMapCannotReachClientsLoadsNothing)
{
    AWorldMapManager* server = WorldTest::MakeManager(kCreatingServerSide);
    server->CreateMapArea();
    std::string rooms;
    // A grid of 20 x 20 rooms, 50 apart so that the 40 wide boxes don't touch. Room 37 lands at x
    // 17 * 50 = 850 and y 1 * 50 = 50.
    for (int i = 0; i < 400; ++i)
    {
        const std::string offset = std::to_string(i % 20 * 50) + " " + std::to_string(i / 20 * 50) + " 0";
        rooms += Room(2 + i, "t_straight", offset.c_str());
    }
    // A refused level must leave the area empty, not half filled. The small level afterwards shows
    // that the same manager can still load.
    EXPECT_FALSE(server->LoadFromRMLevel(Read(rooms)));
    EXPECT_FALSE(server->GetMapArea()->HasContent());
    EXPECT_EQ(server->GetMapArea()->GetRootSection(), nullptr);
    EXPECT_EQ(m_Log.CountContaining(LOG_LEVEL_ERROR, "of 400 rooms does not fit the map packet"), 1);
    // A small level loads.
    EXPECT_TRUE(server->LoadFromRMLevel(Read(Room(2, "t_straight", "0 0 0"))));
    EXPECT_TRUE(server->GetMapArea()->HasContent());
    // Deleted before TearDown destroys the levels and the layout manager.
    delete server;
}

TEST_F(GeneratorTest, ALevelWithoutRoomsGivesNoSections)
{
    // The conversion reports failure yet still leaves a graph with no rooms, so a non-null graph
    // does not mean that the area has content.
    ASSERT_FALSE(m_Generator.ConvertLevel(&m_Area, Read("")));
    EXPECT_EQ(m_Area.GetRootSection(), nullptr);
    EXPECT_FALSE(m_Area.HasContent());
    ASSERT_NE(m_Area.GetRoomGraph(), nullptr);
    EXPECT_EQ(m_Area.GetRoomGraph()->GetRoomCount(), 0);
}

TEST_F(GeneratorTest, PortalMasksNeedMeetingPortalsOfModelRooms)
{
    // Room 0 is a cross: its portal 0 (north, remapped to 40: kept) meets a
    // straight room; portal 1 (south, remapped to bit 3) meets the rail end
    // of a room, another portal type; portal 2 (east) meets a room 0.02 too
    // far away.
    RMLevel* level = Read(Room(2, "t_cross", "0 0 0", {"0:3:0", "1:4:1", "2:5:0"}) + ModelIn(10, 2) +
                          Room(3, "t_straight", "0 40 0", {"0:2:0"}) + ModelIn(11, 3) +
                          Room(4, "t_rail", "0 -40 0", {"1:2:1"}) + ModelIn(12, 4) +
                          Room(5, "t_west", "40.02 0 0", {"0:2:2"}) + ModelIn(13, 5));
    ASSERT_NE(level, nullptr);
    RMRoom* cross = RoomAt(level, 0);
    ASSERT_NE(cross, nullptr);
    // Shows that the east portal is missing from the mask because of the mask's own distance
    // check, and not because the link was never made.
    ASSERT_EQ(cross->GetLinkedRoom(2), RoomAt(level, 3)) << "the fixture joins the far room";
    // The predicate stands for the question whether a room has a model, so the cases below can
    // change the answer without another level.
    const auto all = [](const RMRoom*) { return true; };
    const AWorldMapAreaGenerator::PortalMasks masks = AWorldMapAreaGenerator::ComputePortalMasks(cross, all);
    // Bit 0 is the north portal and bit 3 the south one after its remap. The west portal, whose
    // own bit would be 3, is joined to nothing and adds none.
    EXPECT_EQ(masks.m_Mask, 0x9u);
    // Only the north portal meets one of its own type, road to road, so the south portal's bit is
    // absent here.
    EXPECT_EQ(masks.m_Second, 0x1u);
    // Without a model on either side no portal counts.
    const RMRoom* north = RoomAt(level, 1);
    const auto notNorth = [north](const RMRoom* room) { return room != north; };
    // Refusing the north room clears bit 0 and leaves bit 3 alone.
    EXPECT_EQ(AWorldMapAreaGenerator::ComputePortalMasks(cross, notNorth).m_Mask, 0x8u);
    EXPECT_EQ(AWorldMapAreaGenerator::ComputePortalMasks(cross, [](const RMRoom*) { return false; }).m_Mask, 0u);
}

TEST_F(GeneratorTest, LinksNeedAJumpUpwardsOrAcrossAGap)
{
    // Joined rooms: portals of A and B placed by the offsets of B.
    const struct
    {
        const char* what;
        // A's portal is at (0, 20, 0) and B's at this offset less 20 in y. With "0 50 -10" B's
        // portal is 10 further on and 10 lower, a 45 degree drop that needs no jump. With "0 50
        // -5" it drops 5 over the same 10, which does.
        const char* offsetB;
        bool joined;
        // The expected answer for going from A to B, the direction in which the offset rises or
        // falls.
        std::uint32_t jump;
    } cases[] = {
        {"joined, rising 0.6", "0 40 0.6", true, 1},
        {"joined, level", "0 40 0", true, 0},
        {"joined, 45 degrees down", "0 50 -10", true, 0},
        {"joined, shallow drop", "0 50 -5", true, 1},
        {"boxes touching", "40 0 0", false, 0},
        {"boxes apart, B higher", "0 45 3", false, 1},
        {"boxes apart, B much lower", "0 45 -30", false, 0},
        {"boxes apart, B a little lower", "0 60 -10", false, 1},
    };
    // Unjoined rooms are judged by their boxes. At "0 45 3" they are 5 apart and B is higher, so a
    // jump is needed. At "0 45 -30" the same gap comes with a drop of 30 and needs none. At "0 60
    // -10" the gap of 20 is wider than the drop and needs one.
    for (const auto& c : cases)
    {
        RMLevel* level = Read(Room(2, "t_straight", "0 0 0") + Room(3, "t_straight", c.offsetB));
        ASSERT_NE(level, nullptr) << c.what;
        RMRoom* a = RoomAt(level, 0);
        RMRoom* b = RoomAt(level, 1);
        // Reading rejoins portals by place; joins across a step are made here.
        if (c.joined)
            ConnectRoomPortals(a, 1, b, 0, false);
        // Checks the case's premise, since reading could have joined or left apart the portals
        // against the table. A negative index means not joined.
        ASSERT_EQ(a->FindPortalToRoom(b) >= 0, c.joined) << c.what;
        EXPECT_EQ(AWorldMapAreaGenerator::ClassifyLink(a, b), c.jump) << c.what;
    }
}

TEST_F(GeneratorTest, SpawnCandidatesRunTowardTheAttachedPortal)
{
    RMLevel* level = Read(Room(2, "t_small", "0 0 0"));
    AMapVector<D3DXVECTOR3> candidates{Gimbrel::TStdAllocator<D3DXVECTOR3>(GetMapAllocator())};
    AWorldMapAreaGenerator::SpawnCandidates(RoomAt(level, 0), &candidates);
    // 15 x 15, portal 12 away: rows at 0 and 10, seven across each.
    ASSERT_EQ(candidates.size(), 14u);
    // The order matters as well as the places: the centre comes first, then the sides in turn,
    // moving outward by 7.
    const float across[] = {0, 7, -7, 14, -14, 21, -21};
    // Obstruction centre z 3, half height 5 (over 4: 3 once shrunk): start
    // z 3 + 6 = 9; the side vector of (0, -1) is (-1, 0).
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 7; ++k)
        {
            // Candidates are stored row by row. Index 8 is row 1, k 1, and lies at (-7, -10, 9).
            const D3DXVECTOR3& c = candidates[size_t(row * 7 + k)];
            EXPECT_FLOAT_EQ(c.x, -across[k]) << row << " " << k;
            EXPECT_FLOAT_EQ(c.y, -10.0f * float(row)) << row << " " << k;
            EXPECT_FLOAT_EQ(c.z, 9.0f);
        }
}

TEST_F(GeneratorTest, ATrackTriggerKeepsItsBottomFace)
{
    AOrientedBox volume;
    volume.Centre = D3DXVECTOR3(5, 6, 7);
    volume.Axes[0] = {D3DXVECTOR3(0, 1, 0), 20.0f};
    volume.Axes[1] = {D3DXVECTOR3(-1, 0, 0), 2.0f};
    volume.Axes[2] = {D3DXVECTOR3(0, 0, 1), 3.0f};
    // The upright half extent grows from 3 to 10. The bottom is at 7 - 3 = 4, so the centre has to
    // rise to 14 to keep it there.
    const AOrientedBox box = AWorldMapAreaGenerator::TrackTriggerBox(volume);
    EXPECT_FLOAT_EQ(box.Axes[2].Extent, 10.0f);
    EXPECT_FLOAT_EQ(box.Centre.z - box.Axes[2].Extent, 4.0f) << "bottom face unchanged";
    EXPECT_FLOAT_EQ(box.Centre.x, 5.0f);
    // 12 is above the least extent of 10, so the centre must not move.
    volume.Axes[2].Extent = 12.0f;
    EXPECT_FLOAT_EQ(AWorldMapAreaGenerator::TrackTriggerBox(volume).Centre.z, 7.0f) << "tall enough already";

    // In a level the volume sets the room node's box.
    const std::string trigger =
        "<Space Class=\"RMVolume\" Parent=\"2\" SpaceId=\"3\" Type=\"tracktrigger\" UserName=\"\" "
        "LocalPos=\"0 0 5\" LocalR=\"0 0 0 1\" LocalExt=\"20 2 3\"/>";
    // The volume names the room as its parent by id and follows it in the text, as the entities
    // do.
    ASSERT_TRUE(m_Generator.ConvertLevel(&m_Area, Read(Room(2, "t_straight", "0 0 0", {}, "") + trigger)));
    const AOrientedBox& node = m_Area.GetRoomGraph()->GetRoom(0)->GetBox();
    EXPECT_FLOAT_EQ(node.Axes[2].Extent, 10.0f);
    // The volume's bottom is at 5 - 3 = 2, and with the extent raised to 10 the centre comes to
    // 12.
    EXPECT_FLOAT_EQ(node.Centre.z, 12.0f);
}

} // namespace
