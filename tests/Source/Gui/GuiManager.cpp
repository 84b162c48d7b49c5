// The GUI manager on the null renderer with the game folder's GUI data:
// start, layouts from a package, the click latch and its sound, keyboard
// and mouse input, the widget finder, the drag icon, the context menu, the
// resource provider's names and the text conversion.
#include "GuiTestSupport.h"

#include <fstream>
#include <sstream>

#include "Gui/GuiContextMenu.h"
#include "Gui/GuiElement.h"
#include "Gui/GuiMap.h"
#include "Gui/GuiResourceProvider.h"
#include "Source/Root/FileManagerFixture.h"
#include "Support/TestFolder.h"

namespace
{

namespace fs = std::filesystem;

// Runs the GUI manager through its public calls and checks what comes out in CEGUI's windows, the
// scripted input's results and the mixed sound. Each fixture test starts a fresh game whose
// package holds the layout below, loads it as a dialog through Check(), then moves the scripted
// mouse or keys, steps the game and reads the state. The step between input and check matters,
// because the manager sees the scripted source through it. The cases outside the fixture need no
// started GUI: name splitting, text decoding, the scan-code tables, and the calls that must answer
// null or false before a start.
const char kCheckLayout[] = R"(<?xml version="1.0" ?>
<GUILayout version="4">
    <Window type="TaharezLook/FrameWindow" name="GuiCheck">
        <Property name="Position" value="{{0,100},{0,100}}" />
        <Property name="Size" value="{{0,400},{0,300}}" />
        <Property name="Text" value="loading_ready" />
        <Property name="TooltipText" value="loading_ready" />
        <Window type="TaharezLook/Button" name="Press">
            <Property name="Position" value="{{0,100},{0,100}}" />
            <Property name="Size" value="{{0,120},{0,40}}" />
            <Property name="Text" value="no_such_key_here" />
        </Window>
        <Window type="DefaultWindow" name="Panel">
            <Property name="MousePassThroughEnabled" value="true" />
            <Window type="TaharezLook/Editbox" name="Name">
                <Property name="Position" value="{{0,20},{0,200}}" />
                <Property name="Size" value="{{0,200},{0,30}}" />
            </Window>
            <Window type="DefaultWindow" name="Deep">
                <Property name="Size" value="{{0,4},{0,4}}" />
                <Window type="DefaultWindow" name="Twin" />
            </Window>
        </Window>
        <Window type="DefaultWindow" name="Twin">
            <Property name="Size" value="{{0,4},{0,4}}" />
        </Window>
    </Window>
</GUILayout>
)";

class GuiManagerTest : public ::testing::Test
{
protected:
    // The layout package and the log name have to be in place before StartHeadless(). A fatal
    // failure here makes GoogleTest skip the test body, so the tests can use m_game->m_gui without
    // asking again whether it started.
    void SetUp() override
    {
        m_game = std::make_unique<GuiTest::GuiGame>();
        m_package = TestFolders::TestFolder("Gui_GuiManager") / "guicheck.zip";
        fs::create_directories(m_package.parent_path());
        // The entry is stored in lower case while the tests ask for "GuiCheck"; the resource
        // provider lower-cases a name before it looks it up, so the two meet.
        fixture::WritePackage(m_package, {{"gui/layouts/guicheck.xml", kCheckLayout}});
        ASSERT_TRUE(m_game->m_files->LoadPackage(m_package.c_str()));
        // Other GUI tests running beside this one write the game folder's log.
        m_log = m_package.parent_path() / "CEGUI.log";
        m_game->m_gui->SetLogFileName(m_log.string());
        m_game->StartHeadless();
        ASSERT_TRUE(m_game->m_gui->IsStarted());
    }
    // Ends the game here, while the fixture's paths still exist, so the GUI and its log are closed
    // before the next test starts a GUI of its own.
    void TearDown() override { m_game.reset(); }

    // The null parent puts the dialog under the root window. Its outer rectangle is then x 100 to
    // 500 and y 100 to 400, which the mouse positions in the tests rely on.
    CEGUI::Window* Check() { return m_game->m_gui->LoadLayout("GuiCheck", nullptr); }

    std::unique_ptr<GuiTest::GuiGame> m_game;
    fs::path m_package;
    fs::path m_log;
};

TEST_F(GuiManagerTest, StartsOnceWithTheSchemeFontsAndImagesAndLogsToCeguiLog)
{
    CEGUI::GUIContext& ctx = CEGUI::System::getSingleton().getDefaultGUIContext();
    EXPECT_EQ(ctx.getRootWindow(), m_game->m_gui->GetRootWindow());
    EXPECT_EQ(ctx.getRootWindow()->getName(), "root_wnd");
    EXPECT_EQ(ctx.getDefaultFont()->getName(), "Normal-18");
    // Walks the program's own font table, so a font added there is checked here without a change
    // to the test.
    for (const char* font : g_GuiFontNames)
        EXPECT_TRUE(CEGUI::FontManager::getSingleton().isDefined(font)) << font;
    // Names from three imagesets, one of them a pre-turned picture, so an imageset that failed to
    // load shows up by name.
    for (const char* image : {"TaharezLook/MouseArrow", "GameIcons/Rank", "GameIcons/RoundPlayPushed270", "Title/Title"})
        EXPECT_TRUE(CEGUI::ImageManager::getSingleton().isDefined(image)) << image;
    // A second start changes nothing.
    CEGUI::System* system = CEGUI::System::getSingletonPtr();
    m_game->StartHeadless();
    EXPECT_EQ(CEGUI::System::getSingletonPtr(), system);

    // The log is read while the GUI is still running, so this also needs the lines to have reached
    // the disk by now.
    std::ifstream in(m_log);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("TaharezLook"), std::string::npos);
    EXPECT_NE(log.str().find("GameIcons"), std::string::npos);
    // CEGUI writes its exceptions to the log as they are raised, so even one that was caught
    // during the start would be found here.
    EXPECT_EQ(log.str().find("Exception"), std::string::npos);
}

// The same key stands in the dialog's Text and in its TooltipText. Only Text goes through the
// localised texts and becomes "Ready"; the tooltip keeps the raw key. A text without a matching
// key, as on the button, stays as written.
TEST_F(GuiManagerTest, LayoutTranslatesOnlyTextAndNamelessWindowsCountOn)
{
    CEGUI::Window* dialog = Check();
    EXPECT_EQ(dialog->getParent(), m_game->m_gui->GetRootWindow());
    EXPECT_EQ(dialog->getText(), "Ready");
    EXPECT_EQ(dialog->getTooltipText(), "loading_ready");
    EXPECT_EQ(FindGuiWidget(dialog, "Press")->getText(), "no_such_key_here");

    CEGUI::Window* a = m_game->m_gui->CreateWindow("DefaultWindow", nullptr, nullptr);
    CEGUI::Window* b = m_game->m_gui->CreateWindow("TaharezLook/Button", nullptr, dialog);
    // Skips the leading 'W' to read the counter. Only the difference between the two names is
    // checked, since windows made earlier may have used up numbers: after "W5" comes "W6",
    // whatever the type or the parent.
    const int first = std::atoi(a->getName().c_str() + 1);
    EXPECT_EQ(a->getName()[0], 'W');
    EXPECT_EQ(b->getName(), "W" + std::to_string(first + 1));
    EXPECT_EQ(b->getParent(), dialog);
    // Null is accepted and null comes back, so a caller can store the result in its own pointer
    // without testing it first.
    EXPECT_EQ(m_game->m_gui->DestroyWindow(nullptr), nullptr);
}

TEST_F(GuiManagerTest, AClickLatchesOnceAndPlaysTheClickAClickBesideDoesNeither)
{
    // The path may start with the dialog's own name; the finder drops it and looks for "Press"
    // below the dialog.
    CEGUI::Window* press = FindGuiWidget(Check(), "GuiCheck/Press");
    m_game->Step();
    // Establishes silence before any click, so that sound measured later can only come from the
    // click on the button.
    EXPECT_EQ(m_game->MixPeak(2048), 0.0f);

    // Beside the button, on the frame.
    m_game->MoveTo(120, 260);
    // The point (120, 260) lies on the frame but left of the button, which starts 100 pixels into
    // the dialog, at x 200 or beyond.
    m_game->Click();
    EXPECT_FALSE(WasGuiButtonClicked(press));
    EXPECT_EQ(m_game->MixPeak(2048), 0.0f);

    m_game->ClickAt(press);
    // The first read reports the click and clears the latch, so the second is false. Two owners
    // asking about the same button would therefore take clicks from each other.
    EXPECT_TRUE(WasGuiButtonClicked(press));
    EXPECT_FALSE(WasGuiButtonClicked(press));
    EXPECT_GT(m_game->MixPeak(2048), 0.05f);
}

TEST_F(GuiManagerTest, CursorModesFollowTheWindowUnderTheMouse)
{
    Check();
    AGuiManager& gui = *m_game->m_gui;
    // The point (150, 150) is inside the dialog and (900, 700) is over the bare root.
    // CURSOR_OVER_GUI thus gives a different answer at each, while the other two modes are tried
    // where that mode would answer the opposite.
    const struct
    {
        int mode;
        float x, y;
        bool visible;
    } cases[] = {
        {AGuiManager::CURSOR_OVER_GUI, 150, 150, true}, {AGuiManager::CURSOR_OVER_GUI, 900, 700, false},
        {AGuiManager::CURSOR_SHOWN, 900, 700, true},    {AGuiManager::CURSOR_HIDDEN, 150, 150, false},
    };
    for (const auto& c : cases)
    {
        gui.SetCursorMode(c.mode);
        m_game->MoveTo(c.x, c.y);
        EXPECT_EQ(gui.IsCursorVisible(), c.visible) << c.mode << " at " << c.x;
        // The manager's answer and CEGUI's own cursor must agree; otherwise the arrow would be
        // drawn in a mode that reports it hidden.
        EXPECT_EQ(CEGUI::System::getSingleton().getDefaultGUIContext().getMouseCursor().isVisible(), c.visible);
    }
}

TEST_F(GuiManagerTest, KeyboardTypesOncePerPressAndOnlyIntoAnEditableBox)
{
    CEGUI::Window* dialog = Check();
    auto* edit = static_cast<CEGUI::Editbox*>(FindGuiWidget(dialog, "Panel/Name"));
    AGuiManager& gui = *m_game->m_gui;
    // A button keeps the focus after a click: no typing.
    m_game->ClickAt(FindGuiWidget(dialog, "Press"));
    // IsActiveChild() is about a box that takes typing, not about focus in general: the clicked
    // button has the focus and the answer is still false.
    EXPECT_FALSE(gui.IsActiveChild());

    m_game->ClickAt(edit);
    EXPECT_TRUE(gui.IsActiveChild());
    // Each row is the whole set of keys held in that step, and a character is typed only for a key
    // that was up in the row before. That is why the second row types nothing, and why the empty
    // row is needed before 0x1E can type again with shift.
    const struct
    {
        std::vector<int> keys;
        bool consumed;
        const char* text;
    } steps[] = {
        {{0x1E}, true, "a"},                  // a
        {{0x1E}, false, "a"},                 // held: nothing more
        {{}, false, "a"},                     // released
        {{KEY_LSHIFT, 0x1E}, true, "aA"},     // shift a
        {{KEY_RSHIFT, 0x02}, true, "aA!"},    // shift 1
        {{KEY_UP}, false, "aA!"},             // arrows type nothing
        {{KEY_F1}, false, "aA!"},             // nor function keys
        {{0x10, 0x11}, true, "aA!qw"},        // two at once, in scan-code order
    };
    for (const auto& s : steps)
    {
        // Clearing first releases the keys of the previous row; without it they would count as
        // still held.
        m_game->m_source.Clear();
        for (int key : s.keys)
            m_game->m_source.SetKey(key, true);
        m_game->Step();
        // The return value says whether a key was used. Arrows and function keys give false even
        // though the box has the focus.
        EXPECT_EQ(gui.InjectKeyboard(), s.consumed) << s.text;
        EXPECT_EQ(edit->getText(), s.text);
    }

    // A source that keeps the order: what is typed within one step arrives
    // as typed, shift and doubled letters included.
    edit->setText("");
    m_game->m_source.m_bKeepsOrder = true;
    m_game->m_source.Clear();
    m_game->m_source.SetKey(0x26, true);
    // Adding INPUT_KEY_RELEASE to a code marks the key going up. Traced: shift and 0x23 give 'H',
    // shift goes up, 0x12 gives 'e', 0x26 pressed twice with a release between gives "ll", and
    // 0x18 gives 'o'. The key state set above has only 0x26 down, so it could not produce this
    // word.
    m_game->m_source.m_Events = {KEY_LSHIFT, 0x23, KEY_LSHIFT + INPUT_KEY_RELEASE, 0x12, 0x26,
                                 0x26 + INPUT_KEY_RELEASE, 0x26, 0x18, 0x18 + INPUT_KEY_RELEASE};
    m_game->Step();
    EXPECT_TRUE(gui.InjectKeyboard());
    EXPECT_EQ(edit->getText(), "Hello");
    // The release of 0x26 types nothing; then 0x11 gives 'w' and 0x10 gives 'q'. Sorting by code
    // would have put 0x10 first and typed "qw".
    m_game->m_source.m_Events = {0x26 + INPUT_KEY_RELEASE, 0x11, 0x11 + INPUT_KEY_RELEASE, 0x10};
    m_game->Step();
    EXPECT_TRUE(gui.InjectKeyboard());
    EXPECT_EQ(edit->getText(), "Hellowq"); // not in scan-code order
    // Back to the key state alone, which the read-only part below uses to press its key.
    m_game->m_source.m_bKeepsOrder = false;

    // The box was never left, so it is the read-only flag that turns IsActiveChild() and with it
    // the typing off.
    edit->setReadOnly(true);
    m_game->Step();
    EXPECT_FALSE(gui.IsActiveChild());
    m_game->m_source.Clear();
    m_game->m_source.SetKey(0x1E, true);
    m_game->Step();
    EXPECT_FALSE(gui.InjectKeyboard());
}

// Two searches with different rules. FindGuiWidget() follows a path from the dialog, so "Twin"
// means the direct child. FindChildWindowRecursive() walks Panel with all below it before the
// dialog's next child, and so meets Panel/Deep/Twin first.
TEST_F(GuiManagerTest, FinderDropsTheDialogNameAndTheWalkIsDepthFirst)
{
    CEGUI::Window* dialog = Check();
    EXPECT_EQ(FindGuiWidget(dialog, "GuiCheck/Panel/Name")->getName(), "Name");
    EXPECT_EQ(FindGuiWidget(dialog, "Twin")->getParent(), dialog);
    // The deeper match under the first child comes before the shallow one.
    EXPECT_EQ(FindChildWindowRecursive(dialog, "Twin")->getParent()->getName(), "Deep");
    // The walk tests its starting window too, and its comparison is case-sensitive, as the next
    // check shows.
    EXPECT_EQ(FindChildWindowRecursive(dialog, "GuiCheck"), dialog);
    EXPECT_EQ(FindChildWindowRecursive(dialog, "twin"), nullptr);
}

TEST_F(GuiManagerTest, DragIconIsDrawnButNeverUnderTheMouseInRun)
{
    AGuiManager& gui = *m_game->m_gui;
    CEGUI::Window* icon = gui.CreateWindow("TaharezLook/StaticImage", "Icon", nullptr);
    icon->setSize(CEGUI::USize(CEGUI::UDim(0, 40), CEGUI::UDim(0, 40)));
    m_game->MoveTo(500, 400);
    // Half the icon's 40 by 40 size, negated, which centres it on the mouse.
    const float offset[2] = {-20, -20};
    gui.SetDragIcon(icon, offset);
    // Handing over the icon hides it at once; it is visible only between ShowDragIcon() and
    // HideDragIcon().
    EXPECT_FALSE(icon->isVisible());
    m_game->MoveTo(300, 200);
    // The mouse is where the centred icon belongs, yet the hidden icon is not hit. A visible one
    // would stand between the mouse and the window meant to receive the drop.
    EXPECT_NE(CEGUI::System::getSingleton().getDefaultGUIContext().getWindowContainingMouse(), icon);
    EXPECT_FALSE(gui.IsMouseOverGui());
    gui.ShowDragIcon();
    EXPECT_TRUE(icon->isVisible());
    // Mouse position plus offset: 300 - 20 and 200 - 20.
    EXPECT_EQ(icon->getPixelPosition(), CEGUI::Vector2f(280, 180));
    gui.HideDragIcon();
    EXPECT_FALSE(icon->isVisible());
    // Forgets the icon without destroying its window, so the following ShowDragIcon() has nothing
    // to show and the window stays hidden.
    gui.SetDragIcon(nullptr, nullptr);
    gui.ShowDragIcon();
    EXPECT_FALSE(icon->isVisible());
}

TEST_F(GuiManagerTest, ContextMenuStaysOnScreenAndOpensAtTheGuiCursor)
{
    AGuiContextMenu menu;
    const float corner[2] = {1000, 700};
    menu.Show("Menu", corner);
    float at[2];
    menu.GetPosition(at);
    // The menu is 300 by 550. Opened at (1000, 700) it would reach 1300 and 1250, so it is moved
    // back to (724, 218), where its far corner meets the screen's corner.
    EXPECT_EQ(at[0], 1024 - 300);
    EXPECT_EQ(at[1], 768 - 550);
    int x = 7;
    // AddItem() returns the new row's index, counting from zero.
    EXPECT_EQ(menu.AddItem("first", nullptr), 0);
    EXPECT_EQ(menu.AddItem("second", &x), 1);
    EXPECT_EQ(menu.GetSelectedUserData(), nullptr);
    EXPECT_TRUE(menu.IsOpen());
    menu.Hide();
    EXPECT_FALSE(menu.IsOpen());

    m_game->MoveTo(40, 50);
    menu.ShowAtCursor("Again");
    menu.GetPosition(at);
    // From (40, 50) the menu ends at 340 and 600, inside the screen, so the position is kept as it
    // is.
    EXPECT_EQ(at[0], 40);
    EXPECT_EQ(at[1], 50);
}

TEST_F(GuiManagerTest, RoundArrowsUsePreTurnedImages)
{
    // The first argument counts quarter turns: 3 selects the picture with the suffix 270, and 0
    // the one without a suffix.
    CEGUI::Window* arrow = CreateRoundArrowButton(3, 32, 32, 10, 10, nullptr);
    EXPECT_EQ(arrow->getType(), "TaharezLook/ImageButton");
    EXPECT_EQ(arrow->getProperty("NormalImage"), "GameIcons/RoundPlay270");
    EXPECT_EQ(arrow->getProperty("HoverImage"), "GameIcons/RoundPlayHighlight270");
    SetRoundArrowImagery(arrow, 0);
    EXPECT_EQ(arrow->getProperty("PushedImage"), "GameIcons/RoundPlayPushed");
    // A missing image is refused (it would throw at every draw).
    EXPECT_FALSE(SetGuiImageProperty(arrow, "NormalImage", "GameIcons/NoSuchImage"));
    // A refused image leaves the property alone, so this is still the value SetRoundArrowImagery()
    // gave it.
    EXPECT_EQ(arrow->getProperty("NormalImage"), "GameIcons/RoundPlay");
}

TEST_F(GuiManagerTest, GuiMapListsVisibleWindowsAndTheItemsOfVisibleLists)
{
    CEGUI::Window* dialog = Check();
    auto* list = static_cast<CEGUI::Listbox*>(m_game->m_gui->CreateWindow("TaharezLook/Listbox", "List", dialog));
    list->setPosition(CEGUI::UVector2(CEGUI::UDim(0, 250), CEGUI::UDim(0, 20)));
    list->setSize(CEGUI::USize(CEGUI::UDim(0, 120), CEGUI::UDim(0, 80)));
    // The tab in the text tests the map's format: tabs separate its fields, so the writer turns
    // this one into a space.
    list->addItem(MakeGuiListItem("first\tone", 7, nullptr));
    list->addItem(MakeGuiListItem("second", 8, nullptr));
    // Hides the dialog's own Twin only. The one under Panel/Deep stays visible, so the map must
    // tell the two apart by their paths.
    FindGuiWidget(dialog, "Twin")->hide();
    m_game->Step();
    const std::string map = AGuiMapWriter::Describe(m_game->m_gui->GetRootWindow());
    // Returns the whole line that begins with the given text, or an empty string. The newline in
    // front keeps a match inside a line from counting, and also means the map's first line can't
    // be found this way; the root is therefore checked with rfind at position 0.
    auto line = [&](const std::string& start) {
        const size_t at = map.find("\n" + start);
        return at == std::string::npos ? std::string() : map.substr(at + 1, map.find('\n', at + 1) - at - 1);
    };
    EXPECT_EQ(map.rfind("root_wnd\t0\t0\t1024\t768\t", 0), 0u) << map;
    EXPECT_NE(line("root_wnd/GuiCheck/Press\t").find("\tno_such_key_here"), std::string::npos) << map;
    // List rows are named by the list's path and the row index, followed later in the line by the
    // item's id, here 7, and its text.
    EXPECT_NE(line("root_wnd/GuiCheck/List#0\t").find("\t7\tfirst one"), std::string::npos) << map;
    EXPECT_NE(line("root_wnd/GuiCheck/List#1\t").find("\t8\tsecond"), std::string::npos) << map;
    EXPECT_EQ(line("root_wnd/GuiCheck/Twin\t"), "") << map;
    EXPECT_NE(line("root_wnd/GuiCheck/Panel/Deep/Twin\t"), "") << map;
    // The frame's own parts are listed too.
    EXPECT_NE(map.find("root_wnd/GuiCheck/__auto_titlebar__"), std::string::npos) << map;
}

using GuiManagerDeathTest = GuiManagerTest;

TEST_F(GuiManagerDeathTest, AMissingWidgetLogsBothNamesAndIsFatal)
{
    // The threadsafe style runs the test again from its start in a new process for each death
    // check, so SetUp() and Check() run there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CEGUI::Window* dialog = Check();
    EXPECT_DEATH(FindGuiWidget(dialog, "Nowhere"), "Failed to find gui widget 'Nowhere' for dialog 'GuiCheck'");
    // One death check matches one pattern, so the second message needs its own run.
    EXPECT_DEATH(FindGuiWidget(dialog, "Nowhere"), "Gui widget missing from dialog");
    EXPECT_DEATH(m_game->m_gui->LoadLayout("NoSuchLayout", nullptr), "Failed to load gui file");
    EXPECT_DEATH(m_game->m_gui->CreateWindow("No/SuchType", "X", nullptr), "Could not create gui window");
}

TEST(GuiResourceProvider, NamesAreLowerCasedAndSplitAtTheLaterSeparator)
{
    // The split is at whichever of '/' and '\\' comes last: "gui\\a/b\\Img.PNG" splits before
    // "Img.PNG", and the separators left in the folder are not unified. A group adds its folder
    // under "gui/". An empty file part, as in "" or "gui/", is refused.
    const struct
    {
        const char* file;
        const char* group;
        bool ok;
        const char* folder;
        const char* name;
    } cases[] = {
        {"GUI/Schemes/TaharezLook.scheme", "", true, "gui/schemes", "taharezlook.scheme"},
        {"gui\\a/b\\Img.PNG", "", true, "gui\\a/b", "img.png"},
        {"gui/a\\b/Img.png", "", true, "gui/a\\b", "img.png"},
        {"DejaVuSans.ttf", "fonts", true, "gui/fonts", "dejavusans.ttf"},
        {"loose.xml", "", true, "", "loose.xml"},
        {"", "", false, "", ""},
        {"gui/", "", false, "", ""},
    };
    for (const auto& c : cases)
    {
        std::string folder, name;
        EXPECT_EQ(AGuiResourceProvider::Resolve(c.file, c.group, folder, name), c.ok) << c.file;
        if (c.ok)
        {
            EXPECT_EQ(folder, c.folder) << c.file;
            EXPECT_EQ(name, c.name) << c.file;
        }
    }
    // Tries both sides of the limit: a name of exactly kMaxNameLength characters passes and one
    // more is refused.
    const std::string longest(AGuiResourceProvider::kMaxNameLength, 'a');
    std::string folder, name;
    EXPECT_TRUE(AGuiResourceProvider::Resolve(longest.c_str(), "", folder, name));
    EXPECT_FALSE(AGuiResourceProvider::Resolve((longest + "b").c_str(), "", folder, name));
}

TEST_F(GuiManagerTest, ProviderReadsPackagesAndRefusesMissingFiles)
{
    CEGUI::RawDataContainer data;
    g_GuiResourceProvider.loadRawDataContainer("gui/layouts/GuiCheck.xml", data, "");
    // Equality of the whole strings also proves the size, so no terminator is counted among the
    // data.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getDataPtr()), data.getSize()), kCheckLayout);
    g_GuiResourceProvider.unloadRawDataContainer(data);
    // Unloading must clear the pointer, because the same container is used again below.
    EXPECT_EQ(data.getDataPtr(), nullptr);
    EXPECT_THROW(g_GuiResourceProvider.loadRawDataContainer("gui/layouts/missing.xml", data, ""),
                 CEGUI::InvalidRequestException);
    // A name of 316 characters ends in the same exception as a missing file, so callers have one
    // failure to handle.
    const std::string tooLong = "gui/layouts/" + std::string(300, 'x') + ".xml";
    EXPECT_THROW(g_GuiResourceProvider.loadRawDataContainer(tooLong, data, ""), CEGUI::InvalidRequestException);
}

TEST(GuiText, DecodesUtf8AndReplacesBadOrCutSequences)
{
    // Worked example: C3 A9 carries the bits 3 and 29 hex, and 3 * 40 + 29 hex is E9. A bad
    // sequence yields a single U+FFFD for all its bytes, and decoding goes on at the next byte
    // that can start a character, so the 'x' after E2 82 survives.
    const struct
    {
        const char* utf8;
        std::vector<CEGUI::utf32> expected;
    } cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC!", {0x20AC, '!'}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xC3", {0xFFFD}},              // cut at the end
        {"\xE2\x82x", {0xFFFD, 'x'}},    // cut before a plain byte
        {"\x80z", {0xFFFD, 'z'}},        // a lone continuation
        {"\xC0\xAF", {0xFFFD}},          // overlong
        {"\xED\xA0\x80", {0xFFFD}},      // a surrogate
    };
    for (const auto& c : cases)
    {
        const CEGUI::String s = GuiText(c.utf8);
        // Must be fatal, as the loop below indexes the expected values by the length of the
        // result.
        ASSERT_EQ(s.size(), c.expected.size()) << c.utf8;
        for (size_t i = 0; i < s.size(); ++i)
            EXPECT_EQ(s[i], c.expected[i]) << c.utf8 << " at " << i;
    }
    EXPECT_TRUE(GuiText(nullptr).empty());
}

TEST(GuiManagerShutdown, WithoutAStartWindowsAreNeverMadeAndLatchesReadFalse)
{
    // The argument leaves the GUI unstarted. Everything that would create a window then returns
    // null, so code that also runs without a GUI has to accept null windows.
    GuiTest::GuiGame game(false);
    EXPECT_FALSE(game.m_gui->IsStarted());
    EXPECT_EQ(game.m_gui->CreateWindow("DefaultWindow", nullptr, nullptr), nullptr);
    EXPECT_EQ(game.m_gui->LoadLayout("GuiCheck", nullptr), nullptr);
    EXPECT_FALSE(game.m_gui->InjectKeyboard());
    AGuiContextMenu menu;
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_EQ(CreateRoundArrowButton(0, 1, 1, 0, 0, nullptr), nullptr);
}

TEST(GuiKeyboardTables, HoldTheUsLayout)
{
    // The tables are indexed by scan code, and zero means the key types nothing. The shifted table
    // keeps letters in lower case, as 16 shows with 'q' twice, so the capitals seen in the
    // keyboard test are not taken from it.
    const struct
    {
        int code;
        char plain, shifted;
    } rows[] = {{2, '1', '!'}, {11, '0', ')'}, {13, '=', '+'}, {16, 'q', 'q'}, {40, '\'', '"'}, {43, '\\', '|'},
                {53, '/', '?'}, {57, ' ', ' '}, {82, '0', '0'}, {99, ':', ':'}, {116, '/', '/'}, {1, 0, 0},
                {200, 0, 0}, {239, 0, 0}};
    for (const auto& r : rows)
    {
        EXPECT_EQ(g_ScanCodeCharacters[r.code], r.plain) << r.code;
        EXPECT_EQ(g_ScanCodeShiftedCharacters[r.code], r.shifted) << r.code;
    }
}

} // namespace
