// Level files: the text fixpoint of save and load, a golden file pinning the
// attribute order and omission rules, faulty files, headers and atomic saves.
#include "DiskFaults.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMEntity.h"
#include "Layout/RMEntityChain.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMRoom.h"
#include "Layout/RMVolume.h"
#include "Platform/System/FileSystem.h"
#include "RoomTestSupport.h"

#include <gtest/gtest.h>

#include "Gimbrel/FileUtil.h"

#include <cstring>
#include <functional>
#include <string>

namespace
{

using LayoutTest::LevelTest;
using LayoutTest::LogCapture;
using LayoutTest::ReadWholeFile;

// Box: a 10 x 10 room with doors north (0), south (1) and east (2).
// Tube: a meld piece with two ends.
const char* const kDefinitions = R"(<Root>
  <EntityType Name="Lamp"/>
  <VolumeType Name="tracktrigger"/>
  <EntityChainType Name="Fence" SegmentLength="2"/>
  <RoomType Name="Box">
    <Obstruction Type="AABox" Min="-5 -5 0" Max="5 5 4"/>
    <Portal Pos="0 5 2" Dir="0 1 0" Type="door"/>
    <Portal Pos="0 -5 2" Dir="0 -1 0" Type="door"/>
    <Portal Pos="5 0 2" Dir="1 0 0" Type="door"/>
  </RoomType>
  <RoomType Name="Tube">
    <Meld Axis="0 1 0" Dist="10"/>
    <Obstruction Type="AABox" Min="-1 -5 0" Max="1 5 2"/>
    <Portal Pos="0 -5 1" Dir="0 -1 0"/>
    <Portal Pos="0 5 1" Dir="0 1 0"/>
  </RoomType>
</Root>)";

// Creates the folder on demand, so any test can be the first to need it. It is shared and not
// emptied here, so each test uses file names of its own.
std::string TempFolder()
{
    const std::string folder = std::string(QUILL_TEST_TMP) + "/Layout_LevelFile";
    Platform::MakeFolders(folder.c_str());
    return folder;
}

// Adds to the level under test a set of levels read back from text. LoadText hands them to
// m_Loaded, and they live until TearDown.
class LevelFileTest : public LevelTest
{
protected:
    void SetUp() override
    {
        // The base goes first, since it sets up what the definitions are read into.
        LevelTest::SetUp();
        LogCapture quiet;
        ASSERT_TRUE(LayoutTest::ReadDefinitionText(kDefinitions));
    }
    void TearDown() override
    {
        // Loaded levels are destroyed before the base teardown, while the allocator and the
        // definitions they were built with are still in place.
        for (RMLevel* level : m_Loaded)
            DestroyRMLevel(level);
        LevelTest::TearDown();
    }

    RMSpaceType* Type(const char* name) { return g_pRMManager->FindSpaceType(name, nullptr, false); }

    // A null type makes a plain space without one. The checks here are EXPECTs because an ASSERT
    // cannot be used in a function that returns a value.
    RMSpace* Make(const Gimbrel::TClassInfo* spaceClass, const char* type, RMSpace* parent)
    {
        RMSpace* space = m_pLevel->CreateSpace(spaceClass, type ? Type(type) : nullptr, parent);
        EXPECT_NE(space, nullptr);
        return space;
    }

    // Unlike the other spaces made here, a room also goes through InitialiseSpace before it is
    // used. The cast is valid because the class passed to Make is RMRoom.
    RMRoom* MakeRoom(const char* type, RMSpace* parent = nullptr)
    {
        RMSpace* room = Make(RMRoom::StaticClassInfo(), type, parent);
        EXPECT_TRUE(m_pLevel->InitialiseSpace(room));
        return static_cast<RMRoom*>(room);
    }

    // Rooms joined and linked, a meld room with offsets, an entity, a
    // volume, a chain and a plain group, with user data on several.
    void BuildFixture()
    {
        // The patterns separated by semicolons are what SupportsGameType is tested against after
        // the reload.
        m_pLevel->SetGameTypes("puzzle*;arena*;race*");
        m_pLevel->SetDefaultGameType("race01");
        m_pLevel->GetUserData().SetString("Music", "track2");

        RMRoom* a = MakeRoom("Box");
        RMRoom* b = MakeRoom("Box");
        // North door of a to south door of b. The attached link is the portal index plus one, with
        // 0 for none, so b ends up with 2. The ids follow the order of creation: the root has 1, a
        // has 2 and b has 3.
        ConnectRoomPortals(a, 0, b, 1, true);
        RMRoom* c = MakeRoom("Box");
        c->SetOffsetPos(D3DXVECTOR3(40.0f, 0.0f, 0.0f));
        c->SetAbsOrientation(true);
        // With -1 for both portals no doors are joined; c is placed relative to a by its offset
        // alone.
        ConnectRoomPortals(a, -1, c, -1, true);
        // A link is recorded per room, so each side is set by its own call.
        a->SetLinked(c, true);
        c->SetLinked(a, true);
        RMRoom* meld = MakeRoom("Tube");
        // East door of b to the first end of the tube. This is the second join of b, which the
        // save and load test counts.
        ConnectRoomPortals(b, 2, meld, 0, true);
        // Offsets that are not zero, because the writer leaves out zero ones and they would not be
        // exercised.
        meld->SetOffsetPos(D3DXVECTOR3(0.0f, 0.5f, 0.25f));
        meld->SetOffsetAngles(D3DXVECTOR3(0.1f, 0.0f, -0.2f));

        RMSpace* lamp = Make(RMEntity::StaticClassInfo(), "Lamp", a);
        lamp->SetUserName("lamp one");
        // The quaternion is a quarter turn about z: the sine and cosine of 45 degrees are both
        // 0.70710677.
        lamp->SetLocalPlacement(a, D3DXVECTOR3(1.0f, 2.0f, 3.0f), D3DXQUATERNION(0.0f, 0.0f, 0.70710677f, 0.70710677f),
                                D3DXVECTOR3(0.5f, 0.5f, 1.0f));
        lamp->GetUserData().SetString("Model", "lamp.x");
        RMSpace* trigger = Make(RMVolume::StaticClassInfo(), "tracktrigger", b);
        // The last vector holds half sizes: 4, 4 and 2 come back as the half extents of the
        // volume's bounds.
        trigger->SetLocalPlacement(b, D3DXVECTOR3(0.0f, 0.0f, 2.0f), D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f),
                                   D3DXVECTOR3(4.0f, 4.0f, 2.0f));
        Make(RMEntityChain::StaticClassInfo(), "Fence", c);
        // Neither type nor parent is given, which covers the plain space that carries nothing but
        // user data.
        RMSpace* group = Make(RMSpace::StaticClassInfo(), nullptr, nullptr);
        group->GetUserData().SetInt("Group", 7);
        // Comes after all the edits, so that transforms and bounds match them before a test writes
        // the level.
        m_pLevel->UpdateAndComputeBounds();
    }

    // Reads a level from memory. The result is null when the reader gives up; otherwise the
    // fixture owns it, and a caller must not destroy it.
    RMLevel* LoadText(const std::string& text, const char* name = "case.rlvl")
    {
        Gimbrel::TXmlReader reader;
        // The length counts the terminating zero of c_str, hence the + 1.
        EXPECT_TRUE(reader.Parse(text.c_str(), static_cast<std::int32_t>(text.size()) + 1));
        // Text parsed from memory has no file behind it, so the reader is given a name here. The
        // fault cases expect 'case.rlvl' in a message.
        reader.SetFileName(name);
        RMLevel* level = ReadRMLevel(&reader, name, &m_LevelAllocator);
        if (level)
            m_Loaded.push_back(level);
        return level;
    }

    std::vector<RMLevel*> m_Loaded;
};

// Levels are compared through this text, so a difference the writer does not record needs a check
// of its own.
std::string Text(RMLevel* level)
{
    std::string text;
    EXPECT_TRUE(WriteRMLevelText(level, text));
    return text;
}

TEST_F(LevelFileTest, SaveLoadSaveGivesTheSameText)
{
    BuildFixture();
    const std::string first = Text(m_pLevel);
    RMLevel* loaded = LoadText(first);
    ASSERT_NE(loaded, nullptr);
    // Compares the second save with the first, which catches a value that is dropped or changed in
    // reading.
    EXPECT_EQ(Text(loaded), first);

    // The tree itself came back, not only its text.
    EXPECT_EQ(loaded->GetNextSpaceId(), m_pLevel->GetNextSpaceId());
    EXPECT_EQ(loaded->GetSpaceIdCount(), m_pLevel->GetSpaceIdCount());
    // "arena3" fits "arena*", and "race" fits "race*" with nothing left for the star. "deathmatch"
    // fits none of the three patterns.
    EXPECT_TRUE(loaded->SupportsGameType("arena3"));
    EXPECT_TRUE(loaded->SupportsGameType("race"));
    EXPECT_FALSE(loaded->SupportsGameType("deathmatch"));
    EXPECT_STREQ(loaded->GetDefaultGameType(), "race01");
    // Id 3 is b, the second room made after the root. The cast result is used only after the test
    // below has confirmed the class.
    const RMRoom* b = static_cast<const RMRoom*>(loaded->FindSpace(3));
    ASSERT_TRUE(b && b->IsKindOf(RMRoom::StaticClassInfo()));
    // Attached by door 1, stored as 1 + 1 = 2.
    EXPECT_EQ(b->GetAttachedLink(), 2);
    // One join to a through door 1 and one to the tube through door 2. The plain link between a
    // and c is no part of it.
    EXPECT_EQ(b->GetConnectedCount(), 2);
    const RMVolume* trigger = nullptr;
    for (RMSpace* child = b->GetFirstChild(); child; child = b->GetNextChild(child))
        if (child->GetClassInfo() == RMVolume::StaticClassInfo())
            trigger = static_cast<const RMVolume*>(child);
    ASSERT_NE(trigger, nullptr);
    D3DXVECTOR3 half;
    trigger->GetBounds().GetHalfExtents(&half);
    EXPECT_NEAR(half.x, 4.0f, 1e-4f);
    EXPECT_NEAR(half.z, 2.0f, 1e-4f);
}

// Pins the form: declaration, attribute order, omitted zero offsets and
// false AbsOrientation, the flat pre-order list of spaces.
TEST_F(LevelFileTest, GoldenFile)
{
    m_pLevel->SetGameTypes("race*");
    m_pLevel->GetUserData().SetString("Sky", "dusk");
    RMRoom* a = MakeRoom("Box");
    // Three rooms cover the forms of placement: a has no offset, b hangs on a door of a with a
    // turn, and c is placed by offset only.
    RMRoom* b = MakeRoom("Box");
    ConnectRoomPortals(a, 0, b, 1, true);
    b->SetOffsetAngles(D3DXVECTOR3(0.5f, 0.0f, 0.0f));
    a->GetUserData().SetString("Light", "warm");
    RMRoom* c = MakeRoom("Box");
    ConnectRoomPortals(a, -1, c, -1, true);
    c->SetOffsetPos(D3DXVECTOR3(30.0f, 0.0f, 0.0f));
    c->SetAbsOrientation(true);
    // Set on one side only, unlike in BuildFixture, so that a has one link in the file and c gets
    // none from this call.
    a->SetLinked(c, true);
    RMSpace* lamp = Make(RMEntity::StaticClassInfo(), "Lamp", b);
    lamp->SetLocalPlacement(b, D3DXVECTOR3(1.0f, 0.0f, 0.5f), D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f),
                            D3DXVECTOR3(0.25f, 0.25f, 0.25f));
    m_pLevel->UpdateAndComputeBounds();

    // The file is read in binary, so line ends count as well. A change to the writer, to the
    // definitions or to the order of the steps above needs a matching change in the golden file.
    const std::string golden = ReadWholeFile(std::string(QUILL_SOURCE_DIR) + "/tests/Source/Layout/LevelFileGolden.rlvl");
    // An unreadable file comes back as an empty string; stopping here keeps that apart from a real
    // difference in the text.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(Text(m_pLevel), golden);

    RMLevel* loaded = LoadText(golden);
    ASSERT_NE(loaded, nullptr);
    // Id 2 is a, whose zero offset and false orientation are absent from the file. The checks show
    // that the reader fills in those same values.
    const RMRoom* room = static_cast<const RMRoom*>(loaded->FindSpace(2));
    EXPECT_FALSE(room->GetAbsOrientation());
    EXPECT_EQ(room->GetOffsetPos(), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(room->GetLinkCount(), 1);
    // Id 4 is c, where the attribute is present.
    EXPECT_TRUE(static_cast<const RMRoom*>(loaded->FindSpace(4))->GetAbsOrientation());
}

// The level text with the given spaces (and NextSpaceId 20).
std::string LevelWith(const std::string& spaces, const char* levelAttributes = "NextSpaceId=\"20\"")
{
    // The attributes are pasted in as they are, so a caller that passes its own replaces the
    // default NextSpaceId altogether.
    return std::string("<?xml version=\"1.0\" ?>\n<Root><Level ") + levelAttributes + ">" + spaces + "</Level></Root>";
}

// Parent 0 stands for no parent, and this first space becomes the root. The spaces put after it
// refer to it as Parent 1.
const char kRoot[] = "<Space Class=\"RMSpace\" Parent=\"0\" SpaceId=\"1\"/>";

// The extra text goes inside the opening tag as attributes, and the children go between the tags.
std::string Room(int id, int parent, const char* extra = "", const char* children = "")
{
    // Anything beyond 511 characters would be cut off. The longest use, nine links of 16
    // characters, adds 144 to a frame of about 100.
    char text[512];
    std::snprintf(text, sizeof(text),
                  "<Space Class=\"RMRoom\" Parent=\"%d\" SpaceId=\"%d\" Type=\"Box\" IsMeld=\"false\" "
                  "AttachedLink=\"0\" %s>%s</Space>",
                  parent, id, extra, children);
    return text;
}

// One faulty text with what should come of it: whether a level results, which lines are logged and
// what the level then looks like. The check may be null and runs only when a level was read.
struct FaultCase
{
    const char* name;
    std::string text;
    bool loads;
    std::vector<std::string> logs; // each expected at least once
    std::function<void(RMLevel*)> check;
};

TEST_F(LevelFileTest, FaultyFiles)
{
    const std::vector<FaultCase> cases = {
        {"missing class", LevelWith(std::string(kRoot) + "<Space Parent=\"1\" SpaceId=\"2\"/>"), true,
         {"Missing or invalid space class ''\n"},
         [](RMLevel* level) { EXPECT_EQ(level->FindSpace(2), nullptr); }},
        {"lower-case class", LevelWith(std::string(kRoot) +
                                       "<Space Class=\"rmroom\" Parent=\"1\" SpaceId=\"2\" Type=\"Box\" "
                                       "IsMeld=\"false\" AttachedLink=\"0\"/>"),
         true, {},
         [](RMLevel* level) {
             // An ASSERT inside a lambda leaves only the lambda; the loop goes on with the next
             // case. This case shows that class names are matched without regard to case.
             ASSERT_NE(level->FindSpace(2), nullptr);
             EXPECT_EQ(level->FindSpace(2)->GetClassInfo(), RMRoom::StaticClassInfo());
         }},
        {"class RMLevel, its user data goes to the level",
         LevelWith(std::string(kRoot) +
                   "<Space Class=\"RMLevel\" Parent=\"1\" SpaceId=\"2\"><UserData Type=\"Lost\" Value=\"1\"/></Space>"),
         true, {"Missing or invalid space class 'RMLevel'\n"},
         [](RMLevel* level) {
             // The space is refused but its child element is still read, and with no space to take
             // it the user data lands on the level.
             EXPECT_EQ(level->FindSpace(2), nullptr);
             EXPECT_STREQ(level->GetUserData().GetString("Lost"), "1");
         }},
        {"forward parent reference",
         LevelWith("<Space Class=\"RMSpace\" Parent=\"5\" SpaceId=\"1\"/>"
                   "<Space Class=\"RMSpace\" Parent=\"0\" SpaceId=\"5\"/>"),
         true, {"Space has no parent, putting under root\n"},
         [](RMLevel* level) {
             // Space 1 asks for parent 5, which has not been read yet. As the first space it
             // becomes the root anyway, and space 5, which names no parent, is put under it.
             EXPECT_EQ(level->GetRoot()->GetSpaceId(), 1u);
             EXPECT_EQ(level->FindSpace(5)->GetParent(), level->GetRoot());
         }},
        {"duplicate ids",
         LevelWith(std::string(kRoot) + "<Space Class=\"RMSpace\" Parent=\"1\" SpaceId=\"4\"/>" +
                   "<Space Class=\"RMEntity\" Parent=\"1\" SpaceId=\"4\" LocalPos=\"0 0 0\" LocalR=\"0 0 0 1\" "
                   "LocalExt=\"1 1 1\"/>"),
         true, {}, // the line is checked with the hostile files
         [](RMLevel* level) {
             // The first space keeps the id; the later one gets a fresh id.
             EXPECT_EQ(level->GetRoot()->GetChildCount(), 2);
             EXPECT_EQ(level->FindSpace(4)->GetClassInfo(), RMSpace::StaticClassInfo());
             // The two spaces keep their file order, so the second child is the entity that lost
             // the contested id.
             const RMSpace* first = level->GetRoot()->GetFirstChild();
             ASSERT_NE(first, nullptr);
             const RMSpace* entity = level->GetRoot()->GetNextChild(first);
             ASSERT_NE(entity, nullptr);
             EXPECT_EQ(entity->GetClassInfo(), RMEntity::StaticClassInfo());
             EXPECT_NE(entity->GetSpaceId(), 4u);
             EXPECT_EQ(level->FindSpace(entity->GetSpaceId()), entity);
         }},
        {"first level fails, the second is used",
         "<Root><Level NextSpaceId=\"3\">" + std::string(kRoot) +
             "<Space Class=\"RMRoom\" Parent=\"1\" SpaceId=\"2\" IsMeld=\"false\" AttachedLink=\"0\"/></Level>"
             "<Level NextSpaceId=\"9\" DefaultGameType=\"second\">" +
             kRoot + "</Level></Root>",
         true,
         {"Room with missing type\n", "Space failed to read fields\n", "Level 'case.rlvl' failed to create\n"},
         [](RMLevel* level) { EXPECT_STREQ(level->GetDefaultGameType(), "second"); }},
        {"room without type",
         LevelWith(std::string(kRoot) +
                   "<Space Class=\"RMRoom\" Parent=\"1\" SpaceId=\"2\" IsMeld=\"false\" AttachedLink=\"0\"/>"),
         false, {"Room with missing type\n", "Space failed to read fields\n"}, nullptr},
        {"nine links keep eight",
         LevelWith(std::string(kRoot) + Room(2, 1) +
                   Room(3, 1, "",
                        "<Link Room=\"2\"/><Link Room=\"2\"/><Link Room=\"2\"/><Link Room=\"2\"/><Link Room=\"2\"/>"
                        "<Link Room=\"2\"/><Link Room=\"2\"/><Link Room=\"2\"/><Link Room=\"2\"/>")),
         true, {},
         [](RMLevel* level) { EXPECT_EQ(static_cast<RMRoom*>(level->FindSpace(3))->GetLinkCount(), 8); }},
        {"portal index equal to the count",
         LevelWith(std::string(kRoot) + Room(2, 1) +
                   Room(3, 1, "", "<Portal Index=\"3\" Room=\"2\" Portal=\"0\"/><Portal Index=\"2\" Room=\"0\" "
                                  "Portal=\"-1\"/>")),
         true, {},
         [](RMLevel* level) { EXPECT_EQ(static_cast<RMRoom*>(level->FindSpace(3))->GetConnectedCount(), 0); }},
        {"attached link beyond the portals",
         LevelWith(std::string(kRoot) + Room(2, 1) +
                   "<Space Class=\"RMRoom\" Parent=\"1\" SpaceId=\"3\" Type=\"Box\" IsMeld=\"false\" "
                   "AttachedLink=\"4\" AttachedRoomId=\"2\" OffsetPos=\"0 30 0\"/>"),
         true, {"Room 3 has attached link 4 beyond its 3 portals, not attaching\n"},
         [](RMLevel* level) {
             const RMRoom* room = static_cast<RMRoom*>(level->FindSpace(3));
             // Only doors 1 to 3 exist for a box, so link 4 is dropped to 0. The attached room is
             // kept, and the offset still counts from it.
             EXPECT_EQ(room->GetAttachedLink(), 0);
             EXPECT_EQ(room->GetAttachedRoomId(), 2u);
             // Row 4 of a Direct3D matrix holds the translation, and _42 is its y part: 0 from
             // room 2 plus the offset of 30.
             EXPECT_NEAR(room->GetTransform().GetStartMatrix()._42, 30.0f, 1e-4f);
         }},
        {"a joined room that does not exist",
         LevelWith(std::string(kRoot) + Room(2, 1, "", "<Portal Index=\"1\" Room=\"17\" Portal=\"0\"/>")), true,
         {"Room has invalid joined neighbour id 17\n"},
         [](RMLevel* level) { EXPECT_EQ(static_cast<RMRoom*>(level->FindSpace(2))->GetConnectedCount(), 0); }},
        {"no space at all", LevelWith("<UserData Type=\"A\" Value=\"b\"/>"), false, {"Level has no spaces\n"}, nullptr},
        {"NextSpaceId below an id in use", LevelWith(std::string(kRoot) + Room(7, 1), "NextSpaceId=\"3\""), true,
         {"Level's NextSpaceId 3 is not above its highest SpaceId 7, using 8\n"},
         [](RMLevel* level) { EXPECT_EQ(level->GetNextSpaceId(), 8); }},
        {"NextSpaceId below the largest id there is",
         LevelWith(std::string(kRoot) + Room(2147483647, 1) + "<Space Class=\"RMSpace\" Parent=\"1\" SpaceId=\"2\"/>",
                   "NextSpaceId=\"-1\""),
         true, {"Level's NextSpaceId -1 is not above its highest SpaceId 2147483647, using free ids\n"},
         [](RMLevel* level) {
             // New spaces never get 0 ("no space") nor an id in use.
             EXPECT_EQ(level->TakeNextSpaceId(), 3u);
             // Ids 1, 2 and 2147483647 are taken, so 3 is the first free one. Asking for it does
             // not reserve it: the space made here gets 3 as well, and only then does the next
             // request give 4.
             RMSpace* added = level->CreateSpace(RMSpace::StaticClassInfo(), nullptr, nullptr);
             ASSERT_NE(added, nullptr);
             EXPECT_EQ(added->GetSpaceId(), 3u);
             EXPECT_EQ(level->TakeNextSpaceId(), 4u);
         }},
        {"a space without a valid id gets a fresh one",
         LevelWith(std::string(kRoot) + "<Space Class=\"RMSpace\" Parent=\"1\" SpaceId=\"-1\"/>" +
                       "<Space Class=\"RMSpace\" Parent=\"1\" SpaceId=\"4294967295\"/>",
                   "NextSpaceId=\"5\""),
         true, {}, // the lines are checked with the hostile files
         [](RMLevel* level) {
             // Neither -1 nor 4294967295 is accepted as an id. The two spaces take 5 and 6 from
             // NextSpaceId, which leaves it at 7.
             EXPECT_EQ(level->FindSpace(0), nullptr);
             EXPECT_NE(level->FindSpace(5), nullptr);
             EXPECT_NE(level->FindSpace(6), nullptr);
             EXPECT_EQ(level->GetNextSpaceId(), 7);
         }},
    };
    for (const FaultCase& fault : cases)
    {
        // Adds the case name to any failure below, including those raised inside the checks.
        SCOPED_TRACE(fault.name);
        // A new capture per case, so that a line logged by one case cannot satisfy the next.
        LogCapture log;
        RMLevel* level = LoadText(fault.text);
        EXPECT_EQ(level != nullptr, fault.loads);
        for (const std::string& line : fault.logs)
            EXPECT_GE(log.Count(0, line), 1) << line;
        // Cases that should not load have a null check, and a case that unexpectedly fails to load
        // has no level to pass on.
        if (level && fault.check)
            fault.check(level);
    }
}

// An entity whose type has gone stays in the level, typeless, and a save
// writes its type name back.
TEST_F(LevelFileTest, EntityOfAVanishedTypeIsKept)
{
    const std::string text = LevelWith(std::string(kRoot) +
                                       "<Space Class=\"RMEntity\" Parent=\"1\" SpaceId=\"2\" Type=\"Gone\" "
                                       "UserName=\"ghost\" LocalPos=\"1 2 3\" LocalR=\"0 0 0 1\" LocalExt=\"1 1 1\"/>");
    LogCapture log;
    RMLevel* level = LoadText(text);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(log.Count(2, "Failed to find space type 'Gone'\n"), 1);
    RMSpace* entity = level->FindSpace(2);
    ASSERT_NE(entity, nullptr);
    // The entity survives with a null type, so code that walks a level has to allow for that.
    EXPECT_EQ(entity->GetSpaceType(), nullptr);
    // This call also logs the "has no type" line that is counted next, so the two must stay in
    // this order.
    EXPECT_FALSE(RMSpaceHasType(entity));
    EXPECT_EQ(log.CountContaining(2, "has no type"), 1);
    // The name from the file is kept beside the null type, so a load and save without the
    // definition does not lose it. The search also pins the order of the three attributes.
    EXPECT_NE(Text(level).find("SpaceId=\"2\" Type=\"Gone\" UserName=\"ghost\""), std::string::npos);
}

// The name is the file name up to its last dot: "map.v2.rlvl" gives "map.v2", and a name without a
// dot stays whole. The cases also show that a Level nested in another element is found, and that
// the first of two is used.
TEST_F(LevelFileTest, HeaderIsNamedByTheFileName)
{
    struct
    {
        const char* file;
        const char* text;
        const char* name;
        const char* defaultGameType;
        bool race;
    } cases[] = {
        {"map_alpha.rlvl", "<Root><Level GameTypes=\"race*;arena*\" DefaultGameType=\"race1\" NextSpaceId=\"2\"/></Root>",
         "map_alpha", "race1", true},
        {"map.v2.rlvl", "<Root><Other><Level/></Other></Root>", "map.v2", "", false},
        {"noextension", "<Root><Level GameTypes=\"race*\"/><Level GameTypes=\"puzzle*\"/></Root>", "noextension", "",
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        Gimbrel::TXmlReader reader;
        // strlen leaves out the terminating zero, which the parser's length includes.
        ASSERT_TRUE(reader.Parse(c.text, static_cast<std::int32_t>(std::strlen(c.text)) + 1));
        RMLevelHeader* header = ReadRMLevelHeader(&reader, c.file, &m_LevelAllocator);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->Name, c.name);
        EXPECT_EQ(header->DefaultGameType, c.defaultGameType);
        // "race2" fits "race*". In the second case the Level has no game types at all, so it
        // supports none.
        EXPECT_EQ(header->SupportsGameType("race2"), c.race);
        DestroyRMLevelHeader(header);
    }
    Gimbrel::TXmlReader reader;
    const char none[] = "<Root><Space/></Root>";
    // sizeof already counts the terminating zero, so nothing is added here.
    ASSERT_TRUE(reader.Parse(none, sizeof(none)));
    // Without a Level element there is no header, not an empty one.
    EXPECT_EQ(ReadRMLevelHeader(&reader, "x.rlvl", &m_LevelAllocator), nullptr);
}

// Three rooms whose doors meet, with every combination of the portal links
// a file may hold for them (one-sided, claimed twice or none): whatever the
// file said, the level written after reading it reads and writes back the
// same, and its joins point both ways.
TEST_F(LevelFileTest, PortalLinksOfAnyFileReadAndWriteToAFixedPoint)
{
    // The same six choices serve all three rooms, so some files have a room that names itself as
    // its neighbour. Index 0 is the north door and 1 the south door.
    const char* const links[] = {
        "",
        R"(<Portal Index="0" Room="3" Portal="1" />)",
        R"(<Portal Index="0" Room="4" Portal="1" />)",
        R"(<Portal Index="1" Room="2" Portal="0" />)",
        R"(<Portal Index="1" Room="4" Portal="0" />)",
        R"(<Portal Index="1" Room="3" Portal="0" />)",
    };
    // Rooms 3 and 4 in one place north of room 2, or one north of the other.
    const char* const places[] = {"0 10 0", "0 20 0", "0 -10 0"};
    // Room 3 placed on its own or attached by its south door to room 2 (the
    // file's link there may name another room or none).
    const char* const attaches[] = {"", R"( AttachedLink="2" AttachedRoomId="2")"};
    // Covers the whole run, but its lines are not examined; what counts is the text that is
    // written.
    LogCapture log;
    int levels = 0;
    for (const char* linkA : links)
        for (const char* linkB : links)
            for (const char* linkC : links)
                for (const char* placeB : places)
                    for (const char* placeC : places)
                        for (const char* attachB : attaches)
                        {
                            // Room 2 sits at the origin. An offset of 0 10 0 brings the south door
                            // of a box to y = -5 + 10 = 5, right on the north door of room 2. With
                            // 0 -10 0 the north door meets the south door of room 2 at y = -5.
                            const std::string text =
                                std::string(R"(<Root><Level GameTypes="race*" NextSpaceId="5">)") +
                                R"(<Space Class="RMSpace" Parent="0" SpaceId="1"/>)" +
                                R"(<Space Class="RMRoom" Parent="1" SpaceId="2" Type="Box">)" + linkA + "</Space>" +
                                R"(<Space Class="RMRoom" Parent="1" SpaceId="3" Type="Box" OffsetPos=")" + placeB +
                                "\"" + attachB + ">" + linkB + "</Space>" +
                                R"(<Space Class="RMRoom" Parent="1" SpaceId="4" Type="Box" OffsetPos=")" + placeC +
                                "\">" + linkC + "</Space></Level></Root>";
                            RMLevel* level = LoadText(text);
                            ASSERT_NE(level, nullptr) << text;
                            // The reference is the first text written, not the input, because the
                            // reader may drop or complete links that do not agree.
                            const std::string first = Text(level);
                            RMLevel* again = LoadText(first);
                            ASSERT_NE(again, nullptr) << first;
                            // Stops at the first difference and prints the input that caused it.
                            ASSERT_EQ(Text(again), first) << text;
                            for (std::uint32_t id = 2; id <= 4; ++id)
                            {
                                const RMRoom* room = static_cast<const RMRoom*>(again->FindSpace(id));
                                for (int i = 0; i < room->GetPortalCount(); ++i)
                                {
                                    // Null means that the door is free, and then there is nothing
                                    // to compare.
                                    const RMRoom* other = room->GetLinkedRoom(i);
                                    if (other)
                                    {
                                        // Follows the link to the neighbour's door and back again,
                                        // which must lead to the starting room.
                                        EXPECT_EQ(other->GetLinkedRoom(room->GetPortalLink(i).portal), room) << first;
                                    }
                                }
                            }
                            ++levels;
                        }
    // 216 link choices times 9 placements times 2 attachments make 3888 files. The count fails if
    // one of the lists changes length without this line.
    EXPECT_EQ(levels, 6 * 6 * 6 * 3 * 3 * 2);
}

TEST_F(LevelFileTest, AnyTextReadsBackAsWritten)
{
    BuildFixture();
    // The first case looks like a character reference but is plain text: if the writer left its
    // '&' bare, it would come back as "aAb". In the last case each stray byte turns into the three
    // bytes of U+FFFD.
    const struct
    {
        const char* text;
        const char* readBack;
    } cases[] = {
        {"a&#x41;b", "a&#x41;b"},
        {"&amp; <q> \"x\" 'y'", "&amp; <q> \"x\" 'y'"},
        {"line\nbreak\ttab", "line\nbreak\ttab"},
        {"rac\xec\xec", "rac\xEF\xBF\xBD\xEF\xBF\xBD"}, // not UTF-8: replaced, so the file parses
    };
    for (const auto& c : cases)
    {
        // The default game type serves as the carrier, since it takes free text and is written as
        // an attribute.
        m_pLevel->SetDefaultGameType(c.text);
        const std::string first = Text(m_pLevel);
        RMLevel* loaded = LoadText(first);
        ASSERT_NE(loaded, nullptr) << c.text;
        EXPECT_STREQ(loaded->GetDefaultGameType(), c.readBack);
        // Holds for the replaced bytes too, since the replacement is already in the first text.
        EXPECT_EQ(Text(loaded), first) << c.text;
    }
}

TEST_F(LevelFileTest, SaveIsAtomic)
{
    BuildFixture();
    const std::string folder = TempFolder();

    // Saved and loaded back through the file manager's loose files.
    const std::string path = folder + "/map_saved.rlvl";
    ASSERT_TRUE(SaveRMLevel(m_pLevel, path.c_str()));
    EXPECT_EQ(ReadWholeFile(path), Text(m_pLevel));
    // Temporary files are counted in the shared folder, so one left behind by an earlier step
    // would show up here as well.
    EXPECT_EQ(Temporaries(folder), 0);

    // Starts after the successful save, so the count at the end covers the three failing ones.
    LogCapture log;
    // A folder that does not exist: false, nothing written.
    const std::string missing = folder + "/no/such/folder/map_x.rlvl";
    EXPECT_FALSE(SaveRMLevel(m_pLevel, missing.c_str()));
    EXPECT_FALSE(Platform::PathExists(missing.c_str()));

    // The temporary file cannot be written (the disk is full): the old file
    // stays as it was.
    const std::string blocked = folder + "/map_blocked.rlvl";
    // Gives the target known contents, so that an unchanged file can be told from an empty or
    // partly written one.
    ASSERT_TRUE(Gimbrel::WriteFileAtomically(blocked.c_str(), "old", 3));
    {
        // The limit has its own block, so that it ends before the file is read back and the next
        // save is tried.
        FileSizeLimit full;
        EXPECT_FALSE(SaveRMLevel(m_pLevel, blocked.c_str()));
    }
    EXPECT_EQ(ReadWholeFile(blocked), "old");
    EXPECT_EQ(Temporaries(folder), 0);

    // The rename fails (the target is a folder): no temporary file is left.
    const std::string target = folder + "/map_folder.rlvl";
    Platform::MakeFolder(target.c_str());
    // The inner folder keeps the target from being empty, and a rename cannot replace a folder
    // that has something in it.
    Platform::MakeFolder((target + "/keep").c_str());
    EXPECT_FALSE(SaveRMLevel(m_pLevel, target.c_str()));
    EXPECT_TRUE(Platform::IsFolder(target.c_str()));
    EXPECT_EQ(Temporaries(folder), 0);
    // At least one line for each failed save: the missing folder, the full disk and the target
    // that is a folder.
    EXPECT_GE(log.CountContaining(2, "Failed to"), 3);
}

// A file that is not there gives the reader's message, in its own words.
TEST_F(LevelFileTest, MissingFileIsReported)
{
    LogCapture log;
    EXPECT_EQ(LoadRMLevel(TempFolder().c_str(), "map_none.rlvl", &m_LevelAllocator), nullptr);
    // The message names the file as it was passed in, without its folder.
    EXPECT_EQ(log.Count(2, "Failed to open xml file 'map_none.rlvl'"), 1);
}

// A level whose writer fails writes no file at all.
TEST_F(LevelFileTest, NullLevelWritesNothing)
{
    const std::string path = TempFolder() + "/map_null.rlvl";
    // The failure has to come before the target is created, which is why the path is looked up
    // afterwards. No other test here uses this file name.
    EXPECT_FALSE(SaveRMLevel(nullptr, path.c_str()));
    EXPECT_FALSE(Platform::PathExists(path.c_str()));
}

} // namespace
