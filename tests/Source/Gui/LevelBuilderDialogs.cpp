// The level builder's open, properties and save-as dialogs on the started
// GUI, driven by scripted input: their place, the close and held-button
// latches, the ShowBase latch, the level list, the default-variant box that
// shows exactly while puzzle is selected, and the default found by key.
#include "GuiTestSupport.h"

#include <memory>
#include <string>

#include "Gui/GuiLevelBuilderDialogs.h"
#include "Gui/GuiManager.h"
#include "Locale/LocaleManager.h"

namespace
{

// One fixture serves the three dialogs. A test creates the ones it needs into the members below,
// and the template helpers take the owning pointer itself, so the same checks run on types that
// share method names but need no common base class.
class LevelBuilderDialogsTest : public GuiTest::StartedGuiTest
{
protected:
    LevelBuilderDialogsTest() : StartedGuiTest(false) {}
    void TearDown() override
    {
        // Without these resets the dialogs would live until the fixture object is destroyed, which
        // is after TearDown. They go first, ahead of the base class's teardown, because their
        // windows belong to the GUI it started. Resetting a pointer the test left null does
        // nothing.
        m_open.reset();
        m_props.reset();
        m_saveAs.reset();
        StartedGuiTest::TearDown();
    }
    // Dialog is deduced as the unique_ptr type, hence the arrow. Callers static_cast the result to
    // the widget class they expect, so a widget whose type changes in the layout must be changed
    // here too.
    template <class Dialog>
    CEGUI::Window* Widget(const Dialog& dialog, const char* name)
    {
        return FindChildWindowRecursive(dialog->GetRootWindow(), name);
    }
    // The left button held on (or released over) the window's centre.
    void Hold(CEGUI::Window* window, bool down)
    {
        // The rectangle is in screen pixels: a window from 100 to 180 is pressed at 100 + 80 * 0.5
        // = 140. The pointer moves before the button changes so that the press lands on this
        // window. Follow a hold with a release, or the button stays down for the input that comes
        // next.
        const CEGUI::Rectf rect = window->getUnclippedOuterRect().get();
        m_game->MoveTo(rect.left() + rect.getWidth() * 0.5f, rect.top() + rect.getHeight() * 0.5f);
        m_game->m_source.SetButton(0, down);
        m_game->Step();
    }
    // The dialog's Cancel and Open read as held; the close button latches.
    template <class Dialog>
    void ExpectButtons(Dialog& dialog, const char* name)
    {
        SCOPED_TRACE(name);
        CEGUI::Window* root = dialog->GetRootWindow();
        EXPECT_FALSE(dialog->IsVisible());
        // The expected size is read back from the root, so one helper serves dialogs of any size;
        // the fixed numbers are the place, 0.2 of the parent's width and height.
        GuiTest::ExpectRelativeArea(root, 0.2f, 0.2f, root->getSize().d_width.d_scale,
                                    root->getSize().d_height.d_scale);
        dialog->Show(true);
        EXPECT_TRUE(dialog->IsVisible());
        // A step with no button down gives the idle reading that the held readings below are
        // compared with.
        m_game->Step();
        EXPECT_FALSE(dialog->WasCancelled());
        // Cancel and Open report the button's present state: true while it is down and false after
        // the release, with no Show in between. Each is also told apart from the other, since
        // holding Cancel must not read as Open.
        Hold(Widget(dialog, "Cancel"), true);
        EXPECT_TRUE(dialog->WasCancelled());
        EXPECT_FALSE(dialog->WasOpenPushed());
        Hold(Widget(dialog, "Cancel"), false);
        EXPECT_FALSE(dialog->WasCancelled());
        Hold(Widget(dialog, "Open"), true);
        EXPECT_TRUE(dialog->WasOpenPushed());
        Hold(Widget(dialog, "Open"), false);
        EXPECT_FALSE(dialog->WasOpenPushed());
        // The click has already released the button, yet WasCancelled still reads true afterwards,
        // so this one is remembered. The cast needs the dialog's root to be a FrameWindow.
        m_game->ClickAt(static_cast<CEGUI::FrameWindow*>(root)->getCloseButton());
        EXPECT_TRUE(dialog->WasCancelled()) << "the close latch";
        EXPECT_TRUE(dialog->IsVisible()) << "the builder hides it";
        // Hiding is what drops the remembered close; without that the next showing would begin as
        // cancelled.
        dialog->Show(false);
        EXPECT_FALSE(dialog->WasCancelled());
        EXPECT_FALSE(dialog->IsVisible());
    }

    std::unique_ptr<AGuiLevelBuilderOpen> m_open;
    std::unique_ptr<AGuiLevelBuilderProps> m_props;
    std::unique_ptr<AGuiLevelBuilderSaveAs> m_saveAs;
};

TEST_F(LevelBuilderDialogsTest, EachStartsHiddenAtItsPlaceAndLatchesCloseCancelAndOpen)
{
    m_open = std::make_unique<AGuiLevelBuilderOpen>();
    m_props = std::make_unique<AGuiLevelBuilderProps>();
    m_saveAs = std::make_unique<AGuiLevelBuilderSaveAs>();
    ExpectButtons(m_open, "open");
    ExpectButtons(m_props, "properties");
    ExpectButtons(m_saveAs, "save as");

    // The name box: at most 29 characters, read as UTF-8, kept between showings.
    auto* name = static_cast<CEGUI::Editbox*>(Widget(m_saveAs, "Name"));
    EXPECT_EQ(name->getMaxTextLength(), size_t(AGuiLevelBuilderSaveAs::kMaxNameLength));
    m_saveAs->Show(true);
    // The two escaped bytes are one character in UTF-8, so this is 11 characters in 12 bytes, well
    // under the limit. A hex escape runs on as long as hex digits follow; the apostrophe ends it
    // here, where a letter from a to f would be swallowed.
    name->setText(GuiText("Zo\xc3\xab's track"));
    // Hiding and showing resets the close latch but must leave the typed name alone.
    m_saveAs->Show(false);
    m_saveAs->Show(true);
    EXPECT_EQ(m_saveAs->GetName(), "Zo\xc3\xab's track");
}

// Each label and button text of the three dialogs, in the font it is drawn
// with, fits its window.
TEST_F(LevelBuilderDialogsTest, EveryTextFitsItsWindow)
{
    m_open = std::make_unique<AGuiLevelBuilderOpen>();
    m_props = std::make_unique<AGuiLevelBuilderProps>();
    m_saveAs = std::make_unique<AGuiLevelBuilderSaveAs>();
    for (CEGUI::Window* root : {m_open->GetRootWindow(), m_props->GetRootWindow(), m_saveAs->GetRootWindow()})
    {
        // The dialogs start hidden, so the root is shown directly before its texts are measured.
        root->show();
        GuiTest::ExpectTextsFitTheirWindows(root);
    }
}

TEST_F(LevelBuilderDialogsTest, TheOpenDialogListsLevelsByIdAndLatchesShowBaseUntilShown)
{
    m_open = std::make_unique<AGuiLevelBuilderOpen>();
    m_open->Show(true);
    // The ids 3 and 7 differ from the rows 0 and 1, so the 7 read back below can only be the
    // level's id and not its row.
    m_open->AddLevel(3, "race01");
    m_open->AddLevel(7, "arena01");
    m_game->Step();
    EXPECT_EQ(m_open->GetSelectedLevel(), -1);
    auto* list = static_cast<CEGUI::Listbox*>(Widget(m_open, "Levels"));
    // An assertion and not an expectation, because the next lines index row 1.
    ASSERT_EQ(list->getItemCount(), 2u);
    EXPECT_EQ(std::string(list->getListboxItemFromIndex(1)->getText().c_str()), "arena01") << "in the order added";
    list->setItemSelectState(size_t(1), true);
    EXPECT_EQ(m_open->GetSelectedLevel(), 7);

    EXPECT_FALSE(m_open->IsShowBaseChecked());
    m_game->ClickAt(Widget(m_open, "ShowBase"));
    EXPECT_TRUE(m_open->IsShowBaseChecked());
    EXPECT_TRUE(m_open->WasShowBaseChanged());
    m_game->Step();
    EXPECT_TRUE(m_open->WasShowBaseChanged()) << "until the next Show";
    // Showing again clears the report of a change but keeps the tick itself: the box still reads
    // checked while WasShowBaseChanged is false.
    m_open->Show(false);
    m_open->Show(true);
    EXPECT_FALSE(m_open->WasShowBaseChanged());
    EXPECT_TRUE(m_open->IsShowBaseChecked());
    // Level 7 is still selected at this point; the selection goes with its row, back to -1.
    m_open->ClearLevels();
    EXPECT_EQ(list->getItemCount(), 0u);
    EXPECT_EQ(m_open->GetSelectedLevel(), -1);
}

TEST_F(LevelBuilderDialogsTest, TheDefaultVariantShowsWhilePuzzleIsSelectedAndIsFoundByKey)
{
    m_props = std::make_unique<AGuiLevelBuilderProps>();
    m_props->Show(true);
    auto* types = static_cast<CEGUI::Listbox*>(Widget(m_props, "GameType"));
    ASSERT_EQ(types->getItemCount(), size_t(LEVELBUILDER_GAMETYPE_COUNT));
    // Row number and game type id are the same thing here, which clickRow below relies on. The row
    // texts come from the key table in that order, so a new game type needs its key at the
    // matching index.
    for (int id = 0; id < LEVELBUILDER_GAMETYPE_COUNT; ++id)
        EXPECT_STREQ(types->getListboxItemFromIndex(size_t(id))->getText().c_str(),
                     GetLocalisedText(kLevelBuilderGameTypeKeys[id]));
    EXPECT_FALSE(m_props->IsDefaultGameTypeShown());

    m_props->SetGameTypeSelected(LEVELBUILDER_GAMETYPE_ARENA, true);
    EXPECT_FALSE(m_props->IsDefaultGameTypeShown());
    // Arena stays selected, so the box depends on puzzle being among the selected types and not on
    // it being the sole one.
    m_props->SetGameTypeSelected(LEVELBUILDER_GAMETYPE_PUZZLE, true);
    EXPECT_TRUE(m_props->IsDefaultGameTypeShown());
    EXPECT_TRUE(m_props->IsGameTypeSelected(LEVELBUILDER_GAMETYPE_ARENA)) << "several at once";
    // A plain click selects its row alone: the arena row hides the box, the
    // puzzle row shows it again.
    m_game->Step();
    // The render area is relative to the list, so the list's screen position is added to it. With
    // rows 16 pixels high, id 2 is clicked at 16 * 2.5 = 40 pixels below the area's top, the
    // middle of the third row. This holds while the list is unscrolled and its rows are as high as
    // row 0.
    const CEGUI::Rectf area = types->getListRenderArea();
    const CEGUI::Vector2f corner = types->getUnclippedOuterRect().get().getPosition();
    const float rowHeight = types->getListboxItemFromIndex(0)->getPixelSize().d_height;
    auto clickRow = [&](int id) {
        m_game->MoveTo(corner.d_x + area.left() + 10.0f, corner.d_y + area.top() + rowHeight * (float(id) + 0.5f));
        m_game->Click();
    };
    clickRow(LEVELBUILDER_GAMETYPE_ARENA);
    EXPECT_FALSE(m_props->IsGameTypeSelected(LEVELBUILDER_GAMETYPE_PUZZLE));
    EXPECT_TRUE(m_props->IsGameTypeSelected(LEVELBUILDER_GAMETYPE_ARENA));
    EXPECT_FALSE(m_props->IsDefaultGameTypeShown());
    clickRow(LEVELBUILDER_GAMETYPE_PUZZLE);
    EXPECT_TRUE(m_props->IsGameTypeSelected(LEVELBUILDER_GAMETYPE_PUZZLE));
    EXPECT_TRUE(m_props->IsDefaultGameTypeShown());

    // The default by its key; a displayed text is no key.
    auto* combo = static_cast<CEGUI::Combobox*>(Widget(m_props, "DefaultGameType"));
    EXPECT_STREQ(m_props->GetDefaultGameType(), "");
    m_props->SelectDefaultGameType("puzzle_disposal_3min");
    EXPECT_STREQ(m_props->GetDefaultGameType(), "puzzle_disposal_3min");
    EXPECT_STREQ(combo->getText().c_str(), GetLocalisedText("puzzle_disposal_3min"));
    // The displayed text matches no key, so the call leaves the earlier choice standing instead of
    // clearing it.
    m_props->SelectDefaultGameType(GetLocalisedText("puzzle_disposal_5min"));
    EXPECT_STREQ(m_props->GetDefaultGameType(), "puzzle_disposal_3min") << "unchanged";
    m_props->ClearDefaultGameType();
    EXPECT_STREQ(m_props->GetDefaultGameType(), "");
    EXPECT_STREQ(combo->getText().c_str(), "");
    // Hidden with puzzle unselected, the box still answers.
    m_props->SelectDefaultGameType("puzzle_disposal_1min");
    m_props->SetGameTypeSelected(LEVELBUILDER_GAMETYPE_PUZZLE, false);
    EXPECT_FALSE(m_props->IsDefaultGameTypeShown());
    EXPECT_STREQ(m_props->GetDefaultGameType(), "puzzle_disposal_1min");
}

} // namespace
