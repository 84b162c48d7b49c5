/*
 * Loads a folder of small hand-written definition files through a real file manager and checks the
 * space types, layouts and log lines that result. The fixture writes the files, makes their folder
 * current, loads them under a log capture and then numbers the types, so each test starts from the
 * same loaded manager. The tests query g_pRMManager by name, number, class and pattern, or count
 * the captured messages. The XML texts and the expected totals of 6 types and 8 layouts belong
 * together, so adding an element usually means updating several tests.
 */
#include "Layout/RMDefinitions.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLayout.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoomType.h"
#include "Layout/RMSimpleLayout.h"
#include "Layout/RMSpaceTypeCollection.h"
#include "Layout/RMStringPattern.h"
#include "Layout/RMVolume.h"
#include "LayoutTestSupport.h"

#include "Platform/System/System.h"
#include "Root/FileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// A layout whose own reading fails.
class RMTestFailingLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMTestFailingLayout)

    explicit RMTestFailingLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}
    // Fails without touching the reader, so the nested elements of the failed layout are still
    // unread when the caller carries on.
    bool ReadXml(Gimbrel::TXmlReader*) override { return false; }
};
RM_REGISTER_CREATABLE(RMTestFailingLayout, RMLayout)

// Layouts that read only the common fields.
class RMTestPlainLayout : public RMLayout
{
public:
    GIMBREL_CLASS(RMTestPlainLayout)

    explicit RMTestPlainLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}
};
RM_REGISTER_CREATABLE(RMTestPlainLayout, RMLayout)

class RMTestOtherLayout : public RMTestPlainLayout
{
public:
    // Derives from the plain layout rather than from RMLayout, so a check on class info can tell
    // the exact class from its base.
    GIMBREL_CLASS(RMTestOtherLayout)

    explicit RMTestOtherLayout(Gimbrel::TAllocator* allocator) : RMTestPlainLayout(allocator) {}
};
RM_REGISTER_CREATABLE(RMTestOtherLayout, RMTestPlainLayout)

namespace
{

using LayoutTest::LogCapture;

// Mixes accepted elements with one example of each rejection. Door, door, Lower, B, a and C become
// types; the other SpaceType elements lack a field, name an unsuitable class or sit inside the
// skipped Level. An element may give its class in a Class field or be named after the class
// without "RM", and case does not matter there: "roomtype" and "rmvolumetype" both work.
const char* const kFirstFile = R"(<Root>
  <SpaceType Name="Door" Class="RMRoomType" UserType="door_unit">
    <Chance Value="2.5"/>
    <UserData Type="Model" Value="door"/>
  </SpaceType>
  <RoomType Name="door"/>
  <roomtype Name="Lower"/>
  <SpaceType Name="B" Class="RMEntityType"/>
  <SpaceType Name="a" Class="RMEntityType"/>
  <Group><Deeper><SpaceType Name="C" Class="rmvolumetype"/></Deeper></Group>
  <SpaceType Name="NoClass"/>
  <SpaceType Class="RMRoomType"/>
  <SpaceType Name="Bad" Class="RMNoSuchType"/>
  <SpaceType Name="Abstract" Class="RMSpaceType"/>
  <SpaceType Name="Mgr" Class="RMManager"/>
  <SpaceType Name="Lvl" Class="RMLevel"/>
  <SpaceType Name="Room" Class="RMRoom"/>
  <Layout Name="default" Class="RMSimpleLayout"/>
  <Layout Name="Top" Class="RMTestPlainLayout" GameTypes="race*;arena*">
    <Layout Class="rmtestplainlayout">
      <TestPlainLayout/>
    </Layout>
    <TestOtherLayout Name="Ground"/>
    <Layout Class="RMTestOtherLayout"/>
    <Mystery/>
  </Layout>
  <Layout Name="Race" Class="RMRaceLayout"/>
  <Layout Name="Base" Class="RMLayout"/>
  <Layout Name="Sys" Class="AFileManager"/>
  <Layout Name="Info" Class="RMLayoutInfo"/>
  <Layout Class="RMSimpleLayout"/>
  <Layout Name="NoClassLayout"/>
  <Layout Name="Failing" Class="RMTestFailingLayout">
    <Layout Name="Inner" Class="RMTestPlainLayout"/>
  </Layout>
  <Manager/>
  <FileManager/>
  <Unknown/>
  <Level GameTypes="race*">
    <Space Class="RMSpace" SpaceId="1"/>
    <SpaceType Name="InLevel" Class="RMRoomType"/>
  </Level>
</Root>
)";

// Read after the first file. Door comes back with another class to show that the earlier
// definition wins, and Choke shows that a layout too can take its class from the element name.
const char* const kSecondFile = R"(<Root>
  <SpaceType Name="Door" Class="RMEntityType"/>
  <ChokePatternLayout Name="Choke"/>
</Root>
)";

// Binary mode keeps the bytes as written, with no newline translation. The stream closes when the
// function returns, so the file is complete before the loader opens it.
void WriteText(const std::filesystem::path& path, const char* text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Keeps the loader's log lines in m_Log, because the load happens in SetUp, before a test body
// could start its own capture.
class DefinitionsTest : public LayoutTest::ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // One folder per test name keeps the tests from sharing files. It is emptied first, since
        // files left by an earlier run would be picked up by the folder load.
        m_Folder = std::filesystem::path(QUILL_TEST_TMP) / "Layout_Definitions" / info->name();
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder / "levels");
        WriteText(m_Folder / "levels" / "a.rdef", kFirstFile);
        WriteText(m_Folder / "levels" / "b.rcfg", kSecondFile);
        // The Unclosed element makes this file malformed, while the next one is well formed but
        // has an extension the loader does not pick up.
        WriteText(m_Folder / "levels" / "c.rmap", "<Root><Unclosed></Root>");
        WriteText(m_Folder / "levels" / "d.xml", "<Root><SpaceType Name=\"Ignored\" Class=\"RMRoomType\"/></Root>");
        // The old folder is saved before the switch so that TearDown can go back to it. The switch
        // must come before the load, which is given the relative path "levels".
        ASSERT_TRUE(Platform::GetCurrentFolder(m_Previous, sizeof(m_Previous)));
        ASSERT_TRUE(Platform::SetCurrentFolder(m_Folder.string().c_str()));
        m_pFileManager = new AFileManager();
        {
            LogCapture capture;
            // The result is true even though c.rmap cannot be parsed: one bad file does not fail
            // the whole load.
            EXPECT_TRUE(LoadRMDefinitionFiles("levels"));
            // The lines are copied out before the capture goes out of scope, and the scope ends
            // before numbering, so m_Log holds just what the load and nothing later reported.
            m_Log = capture.GetLines();
        }
        // Numbering is a separate step after loading; the test of type numbers relies on it.
        g_pRMManager->NumberSpaceTypes();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the file manager goes first, then the folder, then the base
        // fixture. If SetUp stopped early the pointer is still null and the delete does nothing.
        delete m_pFileManager;
        Platform::SetCurrentFolder(m_Previous);
        ManagerTest::TearDown();
    }

    // Compares the whole text, so a trailing newline counts. Some messages end in "\n" and others
    // do not, and the expected strings must follow that exactly.
    int Count(int level, const std::string& text) const
    {
        int count = 0;
        for (const LayoutTest::LogLine& line : m_Log)
            if (line.level == level && line.text == text)
                ++count;
        return count;
    }
    // Reader errors end in ": <message>".
    int CountReaderError(const std::string& message) const
    {
        int count = 0;
        // Including the "): " that precedes the message stops a longer message with the same
        // ending from matching. The size test in the loop must come before the compare, or the
        // unsigned subtraction would wrap for short lines. The rfind at position 0 is a prefix
        // test.
        const std::string tail = "): " + message;
        for (const LayoutTest::LogLine& line : m_Log)
            if (line.level == LOG_LEVEL_ERROR && line.text.size() >= tail.size() &&
                line.text.compare(line.text.size() - tail.size(), tail.size(), tail) == 0 &&
                line.text.rfind("Xml file '", 0) == 0)
                ++count;
        return count;
    }
    // A null class accepts a type of any class, and the false flag keeps a failed lookup out of
    // the log.
    RMSpaceType* Type(const char* name) const { return g_pRMManager->FindSpaceType(name, nullptr, false); }

    std::filesystem::path m_Folder;
    char m_Previous[1024];
    AFileManager* m_pFileManager = nullptr;
    std::vector<LayoutTest::LogLine> m_Log;
};

TEST_F(DefinitionsTest, SpaceTypesAtAnyDepthByClassOrElementName)
{
    ASSERT_NE(Type("Door"), nullptr);
    EXPECT_EQ(Type("Door")->GetClassInfo(), RMRoomType::StaticClassInfo()); // the first file's stays
    EXPECT_STREQ(Type("Door")->GetUserType(), "door_unit");
    EXPECT_EQ(Type("Door")->GetChance(), 2.5f);
    EXPECT_STREQ(Type("Door")->GetUserData().GetString("Model"), "door");
    // Type names are case-sensitive, class names are not.
    ASSERT_NE(Type("door"), nullptr);
    EXPECT_NE(Type("door"), Type("Door"));
    EXPECT_EQ(Type("door")->GetClassInfo(), RMRoomType::StaticClassInfo());
    // No UserType or Chance is given for this type, so the user type equals the name and the
    // chance is 1.
    EXPECT_STREQ(Type("door")->GetUserType(), "door");
    EXPECT_EQ(Type("door")->GetChance(), 1.0f);
    ASSERT_NE(Type("Lower"), nullptr);
    EXPECT_EQ(Type("Lower")->GetClassInfo(), RMRoomType::StaticClassInfo());
    // C sits two levels down in Group and Deeper, elements the reader does not know but still
    // walks through.
    ASSERT_NE(Type("C"), nullptr);
    EXPECT_EQ(Type("C")->GetClassInfo(), RMVolumeType::StaticClassInfo());
    EXPECT_EQ(Type("B")->GetClassInfo(), RMEntityType::StaticClassInfo());

    for (const char* missing : {"NoClass", "Bad", "Abstract", "Mgr", "Lvl", "Room", "InLevel", "Ignored"})
        EXPECT_EQ(Type(missing), nullptr) << missing;
    // B, C, Door, Lower, a and door: the second Door adds nothing.
    EXPECT_EQ(g_pRMManager->GetSpaceTypes().size(), 6u);
}

TEST_F(DefinitionsTest, ReaderErrorsAndLogLines)
{
    // One duplicate gives two log lines: this one names the type, and the reader error below gives
    // the place in the file.
    EXPECT_EQ(Count(LOG_LEVEL_ERROR, "Duplicate space type 'Door' found\n"), 1);
    EXPECT_EQ(CountReaderError("Duplicate space type found"), 1);
    EXPECT_EQ(CountReaderError("Missing class field for space type"), 1);
    EXPECT_EQ(CountReaderError("Space type has missing name field"), 1);
    EXPECT_EQ(CountReaderError("Failed to find space type class 'RMNoSuchType'"), 1);
    // Classes outside the space-type subtree are never found, even when
    // they exist.
    EXPECT_EQ(CountReaderError("Failed to find space type class 'RMManager'"), 1);
    EXPECT_EQ(CountReaderError("Failed to find space type class 'RMLevel'"), 1);
    EXPECT_EQ(CountReaderError("Failed to find space type class 'RMRoom'"), 1);
    EXPECT_EQ(CountReaderError("Space type class 'RMSpaceType' cannot be instantiated"), 1);

    // The files define "default" once, so the error shows that a layout of that name was there
    // before loading.
    EXPECT_EQ(CountReaderError("Duplicate layout 'default'"), 1);
    // "Cannot be instantiated" means the class was found among the layouts but cannot be created.
    // "Failed to find" is for classes outside them, such as AFileManager.
    EXPECT_EQ(CountReaderError("Layout class 'RMRaceLayout' cannot be instantiated"), 1);
    EXPECT_EQ(CountReaderError("Layout class 'RMLayout' cannot be instantiated"), 1);
    EXPECT_EQ(CountReaderError("Failed to find layout class 'AFileManager'"), 1);
    EXPECT_EQ(CountReaderError("Failed to find layout class 'RMLayoutInfo'"), 1);
    EXPECT_EQ(CountReaderError("Missing name field for layout"), 1);
    EXPECT_EQ(CountReaderError("Missing class field for layout"), 1);

    EXPECT_EQ(Count(LOG_LEVEL_WARNING, "Ignoring unknown object 'Mystery' in file\n"), 1);
    EXPECT_EQ(Count(LOG_LEVEL_WARNING, "Ignoring level, not asked to load it specifically"), 1);
    // A file that does not parse is reported with the same words as one that does not open.
    EXPECT_EQ(Count(LOG_LEVEL_WARNING, "Failed to open xml file 'c.rmap'"), 1);
    // Unknown elements at top level, the manager's name among them, pass
    // silently.
    for (const LayoutTest::LogLine& line : m_Log)
        for (const char* quiet : {"'Manager'", "'FileManager'", "'Unknown'", "'Group'", "'Deeper'"})
            EXPECT_EQ(line.text.find(quiet), std::string::npos) << line.text;
}

TEST_F(DefinitionsTest, LayoutsNestedAndNamed)
{
    RMLayout* top = g_pRMManager->FindLayout("Top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetClassInfo(), RMTestPlainLayout::StaticClassInfo());
    // The list is split at the semicolon, and either pattern is enough. "Arena" matches "arena*",
    // so case is ignored.
    EXPECT_TRUE(top->GetGameTypes().Matches("race_1"));
    EXPECT_TRUE(top->GetGameTypes().Matches("Arena"));

    // An unnamed nested layout is called Z_, its parent's name, _Child and a number. The numbers
    // run through the nested layouts in document order: Child1, its own child 2, Ground 3, then
    // Child4. Ground uses up a number although it has a name.
    RMLayout* child1 = g_pRMManager->FindLayout("Z_Top_Child1");
    RMLayout* grandchild = g_pRMManager->FindLayout("Z_Z_Top_Child1_Child2");
    RMLayout* ground = g_pRMManager->FindLayout("Ground");
    RMLayout* child4 = g_pRMManager->FindLayout("Z_Top_Child4");
    ASSERT_TRUE(child1 && grandchild && ground && child4);
    EXPECT_EQ(child1->GetClassInfo(), RMTestPlainLayout::StaticClassInfo());
    EXPECT_EQ(grandchild->GetClassInfo(), RMTestPlainLayout::StaticClassInfo());
    EXPECT_EQ(ground->GetClassInfo(), RMTestOtherLayout::StaticClassInfo());
    EXPECT_EQ(child4->GetClassInfo(), RMTestOtherLayout::StaticClassInfo());
    // Mystery is skipped with a warning and takes no place, and the grandchild belongs to child1.
    ASSERT_EQ(top->GetChildCount(), 3);
    EXPECT_EQ(top->GetChild(0), child1);
    EXPECT_EQ(top->GetChild(1), ground);
    EXPECT_EQ(top->GetChild(2), child4);
    ASSERT_EQ(child1->GetChildCount(), 1);
    EXPECT_EQ(child1->GetChild(0), grandchild);
    EXPECT_EQ(grandchild->GetParentLayout(), child1);
    EXPECT_EQ(child1->GetParentLayout(), top);

    ASSERT_NE(g_pRMManager->FindLayout("default"), nullptr);
    EXPECT_EQ(g_pRMManager->FindLayout("default")->GetClassInfo(), RMSimpleLayout::StaticClassInfo());
    for (const char* missing : {"Race", "Base", "Sys", "Info", "NoClassLayout", "Failing"})
        EXPECT_EQ(g_pRMManager->FindLayout(missing), nullptr) << missing;
    // The failed layout's nested element is met by the file's walk as a
    // top-level layout.
    RMLayout* inner = g_pRMManager->FindLayout("Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetParentLayout(), nullptr);
    ASSERT_NE(g_pRMManager->FindLayout("Choke"), nullptr);
    // default, Top, its four nested layouts, Inner and Choke.
    EXPECT_EQ(g_pRMManager->GetLayouts().size(), 8u);
}

TEST_F(DefinitionsTest, TypesNumberedInByteOrderAndFoundByExactClass)
{
    // Uppercase letters sort before lowercase ones in byte order, so "a" comes after "Lower".
    // Numbers start at 1, which leaves 0 and 7 without a type.
    const char* order[] = {"B", "C", "Door", "Lower", "a", "door"};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(Type(order[i])->GetNumber(), i + 1) << order[i];
        EXPECT_EQ(g_pRMManager->GetSpaceTypeByNumber(i + 1), Type(order[i]));
    }
    EXPECT_EQ(g_pRMManager->GetSpaceTypeByNumber(0), nullptr);
    EXPECT_EQ(g_pRMManager->GetSpaceTypeByNumber(7), nullptr);

    LogCapture log;
    EXPECT_EQ(g_pRMManager->FindSpaceType("Door", RMRoomType::StaticClassInfo(), true), Type("Door"));
    EXPECT_EQ(g_pRMManager->FindSpaceType("Door", RMEntityType::StaticClassInfo(), true), nullptr);
    // C is a volume type: the class must match exactly.
    EXPECT_EQ(g_pRMManager->FindSpaceType("C", RMEntityType::StaticClassInfo(), false), nullptr);
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "Failed to find room type 'Door'\n"), 1);
    // Three lookups, two of them failing, but one line: the lookup of C passed false and so stayed
    // silent.
    EXPECT_EQ(log.GetLines().size(), 1u);
    // Lookups cut names to 29 characters.
    RMSpaceType* longType =
        g_pRMManager->GetOrCreateSpaceType("abcdefghijklmnopqrstuvwxyz0123", RMRoomType::StaticClassInfo());
    ASSERT_NE(longType, nullptr);
    // 26 letters and four digits make 30 characters, so the final "3" is lost.
    EXPECT_STREQ(longType->GetName(), "abcdefghijklmnopqrstuvwxyz012");
    // This longer name is cut to the same 29 characters, so names that differ only after that
    // point mean the same type.
    EXPECT_EQ(g_pRMManager->FindSpaceType("abcdefghijklmnopqrstuvwxyz012-other", nullptr, false), longType);
}

TEST_F(DefinitionsTest, CollectByKindAndPattern)
{
    // Left without a Parse call, this pattern matches every name.
    RMStringPattern all(g_pRMManager->GetAllocator());
    RMStringPattern dPattern(g_pRMManager->GetAllocator());
    dPattern.Parse("D*");
    auto names = [](const RMSpaceTypeCollection& collection) {
        std::string text;
        for (int i = 0; i < collection.GetCount(); ++i)
            text += std::string(collection.GetCandidate(i).type->GetName()) + " ";
        return text;
    };
    {
        RMSpaceTypeCollection collection;
        g_pRMManager->CollectSpaceTypes(&collection, all, RMEntityType::StaticClassInfo());
        // C is a volume type yet is collected as an entity type: collecting accepts derived
        // classes, unlike the exact match in FindSpaceType.
        EXPECT_EQ(names(collection), "B C a ");
        g_pRMManager->CollectSpaceTypes(&collection, dPattern, RMRoomType::StaticClassInfo());
        // The second call appends to the collection instead of replacing it. "D*" also takes
        // "door", as patterns ignore case.
        EXPECT_EQ(names(collection), "B C a Door door ");
        EXPECT_EQ(collection.GetCandidate(3).chance, 2.5f);
    }
    {
        RMSpaceTypeCollection collection;
        // A null class puts no limit on the kind, so all six types come back.
        g_pRMManager->CollectSpaceTypes(&collection, all, nullptr);
        EXPECT_EQ(collection.GetCount(), 6);
    }
}

} // namespace
