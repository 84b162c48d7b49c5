// The level-builder panel on the started GUI, driven by scripted input:
// the spin boxes' repeat, the menu latch, the piece cells' clicks and
// images, and the user-data editor's list, selection, delete and clone.
#include "GuiTestSupport.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "Gui/GuiLevelBuilderPanel.h"
#include "Gui/GuiLevelBuilderUserData.h"
#include "Gui/GuiManager.h"
#include "Locale/LocaleManager.h"

namespace
{

// The panel is created for each test after its images are loaded, and then driven in two halves:
// m_game->Step() feeds input to the GUI, and the panel's Update reacts to what the GUI shows.
// Tests that care about what happens between the two use Hold or ClickAt and call Update
// themselves.
class LevelBuilderPanelTest : public GuiTest::StartedGuiTest
{
protected:
    LevelBuilderPanelTest() : StartedGuiTest(false) {}
    void SetUp() override
    {
        StartedGuiTest::SetUp();
        // The palette cells name their pictures in this imageset, so it is loaded ahead of the
        // panel. The image given second is the one a cell shows when its piece has no picture of
        // its own.
        m_game->m_gui->LoadImageset("gui/imagesets/LevelBuilder.imageset", "LevelBuilder/piece_unk");
        m_panel = std::make_unique<AGuiLevelBuilderPanel>();
    }
    void TearDown() override
    {
        // The panel goes before the GUI its windows belong to, as it would otherwise outlive
        // TearDown as a member.
        m_panel.reset();
        StartedGuiTest::TearDown();
    }
    CEGUI::Window* Widget(const char* name) { return FindChildWindowRecursive(m_panel->GetRootWindow(), name); }
    // The GUI and the panel each take a step.
    void Step(int count = 1)
    {
        // Input first, then the panel, so that an update sees the input of its own step. Each
        // round is 1/30 s on the panel's clock: 15 rounds make half a second.
        for (int i = 0; i < count; ++i)
        {
            m_game->Step();
            m_panel->Update(1.0f / 30.0f);
        }
    }
    // Moves to the window's centre and presses or releases there. The panel's Update is left out
    // on purpose of the timing tests: the caller decides how much time passes before the panel
    // notices the button.
    void Hold(CEGUI::Window* window, bool down)
    {
        const CEGUI::Rectf rect = window->getUnclippedOuterRect().get();
        m_game->MoveTo(rect.left() + rect.getWidth() * 0.5f, rect.top() + rect.getHeight() * 0.5f);
        m_game->m_source.SetButton(0, down);
        m_game->Step();
    }
    CEGUI::Listbox* List() { return static_cast<CEGUI::Listbox*>(Widget("UserDataList")); }
    // Selects by item id, not by row. The old selection is cleared first so that one line at most
    // ends up selected; an id that is not in the list leaves none.
    void SelectListItem(unsigned id)
    {
        CEGUI::Listbox* list = List();
        list->clearAllSelections();
        for (size_t i = 0; i < list->getItemCount(); ++i)
            if (list->getListboxItemFromIndex(i)->getID() == id)
                list->setItemSelectState(i, true);
    }

    std::unique_ptr<AGuiLevelBuilderPanel> m_panel;
};

TEST_F(LevelBuilderPanelTest, AHeldArrowStepsAtOnceThenEveryHalfSecondAndReleaseResets)
{
    D3DXVECTOR3 offsets;
    m_panel->SetOffsets(D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(std::string(Widget("OffYBox")->getText().c_str()), "2.000");
    // SetValue starts the repeat clock: the first hold waits for it.
    Hold(Widget("OffXUp"), true);
    // One update of 0.6 s passes the half-second wait and gives a single step of 5, from 1 to 6.
    m_panel->Update(0.6f);
    m_panel->GetOffsets(&offsets);
    EXPECT_FLOAT_EQ(offsets.x, 6.0f);
    EXPECT_TRUE(m_panel->WasOffsetStepped());
    // 14 / 30 = 0.467 s is short of the repeat time, so the value stays at 6 and the flag reads
    // false. The two rounds further down bring it to 16 / 30 = 0.533 s, which gives the next step,
    // 6 + 5 = 11.
    Step(14);
    m_panel->GetOffsets(&offsets);
    EXPECT_FLOAT_EQ(offsets.x, 6.0f) << "0.47 s later";
    EXPECT_FALSE(m_panel->WasOffsetStepped());
    Step(2);
    m_panel->GetOffsets(&offsets);
    EXPECT_FLOAT_EQ(offsets.x, 11.0f);
    Hold(Widget("OffXUp"), false);
    // Hold does not update the panel, so this step is what lets it see the arrow released.
    Step();
    Hold(Widget("RotZDown"), true);
    // A thirtieth of a second is enough this time, against the 0.6 s needed above: the wait
    // applies to repeats and after SetValue, not to a fresh press.
    m_panel->Update(1.0f / 30.0f);
    D3DXVECTOR3 rotations;
    m_panel->GetRotations(&rotations);
    EXPECT_FLOAT_EQ(rotations.z, -5.0f) << "after a release the next press steps at once";
    EXPECT_TRUE(m_panel->WasRotationStepped());
    Hold(Widget("RotZDown"), false);

    // Typed text is taken as it reads; junk reads as 0.
    Widget("OffZBox")->setText("12.5");
    Step();
    m_panel->GetOffsets(&offsets);
    EXPECT_FLOAT_EQ(offsets.z, 12.5f);
    Widget("OffZBox")->setText("abc");
    Step();
    m_panel->GetOffsets(&offsets);
    EXPECT_FLOAT_EQ(offsets.z, 0.0f);
}

TEST_F(LevelBuilderPanelTest, MenuItemsButPropsCountOnlyAfterAPopupWasOpen)
{
    auto* open = static_cast<CEGUI::MenuItem*>(Widget("MenuOpen"));
    auto* props = static_cast<CEGUI::MenuItem*>(Widget("MenuProps"));
    // The pop-up opens before the panel's update has seen it.
    m_game->ClickAt(Widget("MenuLevel"));
    ASSERT_TRUE(open->isEffectiveVisible());
    // The item is held down while the panel still has had no update, so the expectation below
    // fails to see a choice because of the missing latch and not because of a missing press.
    Hold(open, true);
    ASSERT_TRUE(open->isPushed());
    EXPECT_FALSE(m_panel->WasMenuItemChosen(LEVELBUILDER_MENU_OPEN)) << "no pop-up seen open yet";
    // This update sees the pop-up open and sets the latch; the press that was already there now
    // counts. New stays false, since the latch alone chooses nothing without the item being
    // pushed.
    m_panel->Update(1.0f / 30.0f);
    EXPECT_TRUE(m_panel->IsMenuOpenLatched());
    EXPECT_TRUE(m_panel->WasMenuItemChosen(LEVELBUILDER_MENU_OPEN));
    EXPECT_FALSE(m_panel->WasMenuItemChosen(LEVELBUILDER_MENU_NEW));
    // The mouse button is still down here. Dropping the latch stops the same press from being
    // reported again after the menu has been dealt with.
    m_panel->CloseMenu();
    EXPECT_FALSE(m_panel->IsMenuOpenLatched());
    EXPECT_FALSE(m_panel->WasMenuItemChosen(LEVELBUILDER_MENU_OPEN));
    Hold(open, false);

    // Props needs no latch.
    m_game->ClickAt(Widget("MenuLevel"));
    // No update runs between opening the pop-up and this press, so the latch is still off and the
    // true result below can come from the push alone.
    Hold(props, true);
    ASSERT_TRUE(props->isPushed());
    EXPECT_FALSE(m_panel->IsMenuOpenLatched());
    EXPECT_TRUE(m_panel->WasMenuItemChosen(LEVELBUILDER_MENU_PROPS));
    Hold(props, false);
}

// Every palette entry's label of the shipped level definitions, in its
// cell's font, is no wider than the cell.
TEST_F(LevelBuilderPanelTest, EveryPaletteLabelFitsItsCell)
{
    // A set, because the same key may occur in several files and need be measured once.
    std::set<std::string> keys;
    // Matching anything but a closing bracket keeps the search inside one Piece tag, so the Text
    // of a later element is not taken. At least one character is needed between the quotes, which
    // skips an empty Text.
    const std::regex text("<Piece [^>]*Text=\"([^\"]+)\"");
    // The path is relative: the test needs a working directory that holds the levels folder, and
    // the iterator throws if there is none.
    for (const auto& entry : std::filesystem::directory_iterator("levels"))
    {
        if (entry.path().extension() != ".rcfg" && entry.path().extension() != ".rdef")
            continue;
        std::ifstream in(entry.path());
        // The whole file is kept in a named string because the regex iterator below points into it
        // for as long as the loop runs.
        const std::string file((std::istreambuf_iterator<char>(in)), {});
        for (std::sregex_iterator at(file.begin(), file.end(), text), end; at != end; ++at)
            keys.insert((*at)[1]);
    }
    // With no keys the loop below would pass without measuring anything; this keeps a moved folder
    // or a changed tag from going unnoticed.
    ASSERT_GE(keys.size(), 10u);
    CEGUI::Window* image = m_panel->GetCellImage(0, 0);
    for (const std::string& key : keys)
    {
        // One cell is refilled for each key. Its label is the first child of the image window, an
        // order the next line depends on.
        m_panel->SetPieceCell(0, 0, "basick_s", GetLocalisedText(key.c_str()), "", nullptr, true);
        CEGUI::Window* label = image->getChildAtIdx(0);
        // What of the label is drawn: its area as its parent clips it.
        const float shown = label->getOuterRectClipper().getWidth();
        EXPECT_LE(label->getFont()->getTextExtent(label->getText()), shown)
            << key << ": \"" << label->getText() << "\"";
        // Guards the measure itself: a label area narrower than the cell would make the comparison
        // above stricter than the cell calls for.
        EXPECT_EQ(shown, image->getPixelSize().d_width) << "the whole cell";
    }
}

TEST_F(LevelBuilderPanelTest, CellsShowTheirPieceAndShiftClickOrADoubleClickRequestsASection)
{
    // These addresses are stored and compared, not read through. Panel code that dereferenced a
    // piece while filling or selecting a cell would crash here.
    ALevelBuilderPiece* first = reinterpret_cast<ALevelBuilderPiece*>(0x10);
    ALevelBuilderPiece* second = reinterpret_cast<ALevelBuilderPiece*>(0x20);
    m_panel->SetPieceCell(0, 0, "basick_s", "straight", "basick_s", first, true);
    m_panel->SetPieceCell(1, 0, "no_such_piece", "", "tip", second, false);
    m_panel->SetPieceCell(8, 0, "basick_s", "", "", first, true);
    CEGUI::Window* a = m_panel->GetCellImage(0, 0);
    CEGUI::Window* b = m_panel->GetCellImage(1, 0);
    EXPECT_EQ(a->getProperty("Image"), "LevelBuilder/piece_basick_s");
    EXPECT_EQ(b->getProperty("Image"), "LevelBuilder/piece_unk");
    // Colours are alpha, red, green, blue. The last argument of SetPieceCell picks the tint: true
    // gives an even grey of 200, false the same red with green and blue lowered to 150. Selection
    // changes both to a green, again one for each kind.
    EXPECT_EQ(a->getProperty("ImageColours"), GuiTest::ColourRectText(0xffc8c8c8u, 0xffc8c8c8u));
    EXPECT_EQ(b->getProperty("ImageColours"), GuiTest::ColourRectText(0xffc89696u, 0xffc89696u));
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(m_panel->GetCellImage(2, 0)->isVisible());

    // A plain click selects.
    m_game->ClickAt(a);
    EXPECT_EQ(m_panel->GetSelectedPiece(), first);
    EXPECT_EQ(a->getProperty("ImageColours"), GuiTest::ColourRectText(0xff32ff32u, 0xff32ff32u));
    EXPECT_FALSE(m_panel->WasAddSectionRequested());
    // Shift-click on the other: selected and requested.
    m_game->m_source.SetKey(KEY_LSHIFT, true);
    m_game->ClickAt(b);
    m_game->m_source.SetKey(KEY_LSHIFT, false);
    EXPECT_EQ(m_panel->GetSelectedPiece(), second);
    EXPECT_EQ(b->getProperty("ImageColours"), GuiTest::ColourRectText(0xff96ff32u, 0xff96ff32u));
    // Selecting another cell must give the former one its unselected colour back, or two cells
    // would look chosen.
    EXPECT_EQ(a->getProperty("ImageColours"), GuiTest::ColourRectText(0xffc8c8c8u, 0xffc8c8c8u));
    EXPECT_TRUE(m_panel->WasAddSectionRequested());
    EXPECT_FALSE(m_panel->WasAddSectionRequested()) << "read once";
    // A double-click asks only on the selected cell.
    CEGUI::WindowEventArgs onA(a), onB(b);
    m_panel->OnPieceDoubleClicked(onA);
    EXPECT_FALSE(m_panel->WasAddSectionRequested());
    m_panel->OnPieceDoubleClicked(onB);
    EXPECT_TRUE(m_panel->WasAddSectionRequested());
    // An empty cell cannot be selected; clearing hides every cell.
    m_panel->SelectPieceCell(2, 0);
    EXPECT_EQ(m_panel->GetSelectedPiece(), nullptr);
    m_panel->ClearPieceGrid();
    EXPECT_FALSE(a->isVisible());
}

TEST_F(LevelBuilderPanelTest, TheUserDataListNumbersGroupsAndEntriesAndEditsTheSelectedValue)
{
    AGuiLevelBuilderUserData* section = m_panel->AddUserData("race_start");
    section->SetValue("CheckPoint", "1", true);
    AGuiLevelBuilderUserData* entity = m_panel->AddUserData("model");
    entity->SetValue("Pos", "0 0 1", false);
    entity->SetValue("Model", "race_start", true);
    m_panel->SelectUserDataEntry(1, 1);
    CEGUI::Listbox* list = List();
    ASSERT_EQ(list->getItemCount(), 5u);
    // An id is group * 65536 plus the line within the group, where 0 is the header and entries
    // count from 1. The second entry of group 1 is 65536 + 2 = 65538, although SelectUserDataEntry
    // counts it from 0 as (1, 1). More than 65535 entries in a group would run into the next
    // group's ids.
    const unsigned ids[] = {0, 1, 65536, 65537, 65538};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(list->getListboxItemFromIndex(i)->getID(), ids[i]) << i;
    EXPECT_EQ(std::string(list->getListboxItemFromIndex(4)->getText().c_str()), "  Model = \"race_start\"");
    EXPECT_EQ(list->getFirstSelectedItem()->getID(), 65538u);
    EXPECT_EQ(std::string(Widget("UserDataName")->getText().c_str()), "Model");

    // An edit of the value box changes the entry and its line.
    Widget("UserDataValue")->setText("jeep");
    // The panel carries the box's text to the entry in its update, so nothing is read before this
    // step.
    Step();
    EXPECT_EQ(entity->GetEntry(1).value, "jeep");
    EXPECT_TRUE(m_panel->WasUserDataChanged());
    EXPECT_EQ(std::string(list->getListboxItemFromIndex(4)->getText().c_str()), "  Model = \"jeep\"");

    // The header selects the group alone; the boxes empty and edits do nothing.
    SelectListItem(65536);
    Step();
    EXPECT_EQ(m_panel->GetSelectedUserDataGroup(), 1);
    EXPECT_EQ(m_panel->GetSelectedUserDataEntry(), -1);
    EXPECT_TRUE(Widget("UserDataValue")->getText().empty());
    Widget("UserDataValue")->setText("x");
    Step();
    EXPECT_FALSE(m_panel->WasUserDataChanged());
    Widget("UserDataValue")->setText("");

    // Clone the selected group; group 0 cannot be deleted, others can.
    LatchGuiButton(Widget("CloneUserData"));
    Step();
    ASSERT_EQ(m_panel->GetUserDataCount(), 3);
    EXPECT_STREQ(m_panel->GetUserData(2)->GetName(), "model");
    // Entry 0 is Pos, which was set with false above, so the true read here comes from the cloning
    // and not from the source.
    EXPECT_TRUE(m_panel->GetUserData(2)->GetEntry(0).userData) << "clones flag every entry";
    EXPECT_TRUE(m_panel->WasUserDataChanged());
    // Id 1 is the first entry of group 0. The delete is refused and must not report a change
    // either, as nothing was altered.
    SelectListItem(1);
    LatchGuiButton(Widget("DelUserData"));
    Step();
    EXPECT_EQ(m_panel->GetUserDataCount(), 3);
    EXPECT_FALSE(m_panel->WasUserDataChanged());
    // 2 * 65536 + 1 is the first entry of the clone. Deleting with an entry selected removes its
    // whole group, not the single line.
    SelectListItem(2 * 65536 + 1);
    LatchGuiButton(Widget("DelUserData"));
    Step();
    EXPECT_EQ(m_panel->GetUserDataCount(), 2);
    EXPECT_TRUE(m_panel->WasUserDataChanged());
    // Nothing selected in the list: no selection.
    List()->clearAllSelections();
    Step();
    EXPECT_EQ(m_panel->GetSelectedUserDataGroup(), -1);
}

TEST_F(LevelBuilderPanelTest, TheTitleShowsReadOnlyAndChangedLevels)
{
    m_panel->SetTitle("race01", false, false);
    EXPECT_EQ(std::string(m_panel->GetRootWindow()->getText().c_str()), "race01");
    m_panel->SetTitle("race01", false, true);
    EXPECT_EQ(std::string(m_panel->GetRootWindow()->getText().c_str()), "race01 *");
    // Read only wins over changed: with both set the star is left out.
    m_panel->SetTitle("baserace", true, true);
    EXPECT_EQ(std::string(m_panel->GetRootWindow()->getText().c_str()), "baserace (read only)");
    LatchGuiButton(Widget("TrackGroupNext"));
    EXPECT_EQ(m_panel->GetTrackGroupStep(), 1);
    // The arrows count +1 and -1, so with both latched the step is 1 - 1 = 0.
    LatchGuiButton(Widget("TrackGroupNext"));
    LatchGuiButton(Widget("TrackGroupPrev"));
    EXPECT_EQ(m_panel->GetTrackGroupStep(), 0) << "both arrows";
    EXPECT_EQ(m_panel->GetTrackGroupStep(), 0);
}

TEST_F(LevelBuilderPanelTest, AMissingImagesetIsACriticalErrorNamingTheFile)
{
    // SetUp has loaded this imageset already. Loading it again must pass quietly, which also shows
    // that the exit below comes from the missing file.
    m_game->m_gui->LoadImageset("gui/imagesets/LevelBuilder.imageset", "LevelBuilder/piece_unk");
    // The statement runs in a child process, so its exit leaves this test's GUI alive for
    // TearDown. The error text must reach stderr with the file's name in it, and the exit code
    // must be 1.
    EXPECT_EXIT(m_game->m_gui->LoadImageset("gui/imagesets/NoSuchPieces.imageset", "NoSuchPieces/piece_unk"),
                testing::ExitedWithCode(1), "NoSuchPieces.imageset");
}

} // namespace
