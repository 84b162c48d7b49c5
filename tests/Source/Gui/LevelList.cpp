// The level tiles on the library's null renderer: the grid on panes of two
// widths, headings after a partial row, clicks, double clicks and Select on
// enabled and disabled tiles, the pictures (own, fallback, blank) and a
// Clear that leaves nothing of the fill defined. The level and host dialogs:
// comments off, the accepted comment line, the rules list and host lines
// that cannot be joined.
#include "GuiTestSupport.h"

#include <filesystem>
#include <fstream>

#include "Gui/GuiFrontEndLevelList.h"
#include "Gui/GuiFrontEndSelectLevel.h"
#include "LogCapture.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <set>

namespace
{

namespace fs = std::filesystem;

// Adds a pane of known pixel size to the started GUI. The tests attach a local list to it, and
// call Detach before that list goes out of scope, since the pane stays behind in the GUI.
class LevelListTest : public GuiTest::StartedGuiTest
{
protected:
    LevelListTest() : StartedGuiTest(false) {}

    CEGUI::ScrollablePane* MakePane(float width, float height = 300.0f)
    {
        auto* pane = static_cast<CEGUI::ScrollablePane*>(
            m_game->m_gui->CreateWindow("TaharezLook/ScrollablePane", nullptr, Root()));
        // Position and size are pure pixel offsets with no relative part, so the tile positions
        // expected below do not depend on the screen size.
        pane->setPosition(CEGUI::UVector2(CEGUI::UDim(0, 20), CEGUI::UDim(0, 30)));
        pane->setSize(CEGUI::USize(CEGUI::UDim(0, width), CEGUI::UDim(0, height)));
        return pane;
    }

    static CEGUI::Vector2f TopLeft(CEGUI::Window* window)
    {
        // Relative to the parent and not to the screen. The offset part alone is read, which is
        // enough as long as tiles are placed in pixels.
        return CEGUI::Vector2f(window->getPosition().d_x.d_offset, window->getPosition().d_y.d_offset);
    }

    // A double click needs the two clicks within the library's timeout.
    void ClickTile(CEGUI::Window* tile)
    {
        m_game->ClickAt(tile);
    }
};

TEST_F(LevelListTest, TilesFillRowsOfThreeAndHeadingsStartRows)
{
    // The side is a third of the width less 50: (400 - 50) / 3 = 116.67. For the pane of 90 that
    // sum would give 13.33, and the expected 16 shows the lower limit taking over.
    const struct
    {
        float width;
        float side;
    } rows[] = {{400.0f, 350.0f / 3.0f}, {90.0f, 16.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.width);
        AGuiFrontEndLevelList list;
        list.SetPane(MakePane(row.width));
        EXPECT_NEAR(list.GetTileSide(), row.side, 0.01f);
        // Four tiles make one full row and one partial row, the state the heading is then added
        // to.
        for (int i = 0; i < 4; ++i)
            list.AddLevel(i, "nosuchlevel", "x", true);
        const auto& tiles = list.GetTiles();
        ASSERT_EQ(tiles.size(), 4u);
        // The distance between neighbours, a gap of 10 plus the side. On the wide pane it is
        // 126.67, so the third tile stands at x 10 + 253.33 = 263.33 and the fourth at y 136.67.
        const float step = 10.0f + row.side;
        if (row.width == 400.0f)
        {
            EXPECT_EQ(TopLeft(tiles[0]), CEGUI::Vector2f(10, 10));
            EXPECT_NEAR(TopLeft(tiles[2]).d_x, 10 + 2 * step, 0.01f);
            EXPECT_EQ(TopLeft(tiles[2]).d_y, 10.0f);
            EXPECT_EQ(TopLeft(tiles[3]).d_x, 10.0f) << "three to a row";
            EXPECT_NEAR(TopLeft(tiles[3]).d_y, 10 + step, 0.01f);
            EXPECT_NEAR(tiles[0]->getWidth().d_offset, 116.67f, 0.01f);
        }
        // A heading after the partial row starts a row; the next tile sits
        // at x 10 below the divider.
        list.AddHeading("Next");
        list.AddLevel(9, "nosuchlevel", "y", true);
        // The fourth tile is alone in the second row, so that row ends one step below its top. On
        // the wide pane this is 136.67 + 126.67 = 263.33, and 34 more pixels for heading and
        // divider put the new tile at 297.33. On the narrow pane it is 36 + 26 = 62, giving 96.
        const float rowEnd = TopLeft(tiles[3]).d_y + step;
        EXPECT_NEAR(TopLeft(list.GetTiles().back()).d_y, rowEnd + 30 + 4, 0.01f);
        EXPECT_EQ(TopLeft(list.GetTiles().back()).d_x, 10.0f);
        // Runs once per width, before the list of this round is destroyed.
        list.Detach();
    }
}

TEST_F(LevelListTest, ClicksSelectEnabledTilesAndDoubleClicksLatchOnlyTheSelectedOne)
{
    AGuiFrontEndLevelList list;
    list.SetPane(MakePane(400.0f));
    list.AddLevel(0, "nosuchlevel", "a", true);
    // The disabled tile sits between two enabled ones, so the clicks on either side show that it
    // is skipped by its state and not by its place.
    list.AddLevel(1, "nosuchlevel", "b", false);
    list.AddLevel(2, "nosuchlevel", "c", true);
    CEGUI::Window* a = list.GetTiles()[0];
    CEGUI::Window* b = list.GetTiles()[1];
    CEGUI::Window* c = list.GetTiles()[2];
    EXPECT_EQ(b->getProperty("ImageColours"), GuiTest::ColourRectText(0xFFFF0000, 0xFFFF0000).c_str());
    EXPECT_EQ(list.GetSelected(), -1);

    ClickTile(b);
    EXPECT_EQ(list.GetSelected(), -1) << "a disabled tile takes no click";
    EXPECT_FALSE(list.Select(1));
    // Has answers for levels that can be chosen: the tile of level 1 exists, but being disabled it
    // counts as absent.
    EXPECT_FALSE(list.Has(1));

    ClickTile(c);
    EXPECT_EQ(list.GetSelected(), 2);
    // Yellow marks the selected tile, red the disabled one, and white an enabled tile that is not
    // selected, as the check on c further down shows.
    EXPECT_EQ(c->getProperty("ImageColours"), GuiTest::ColourRectText(0xFFFFFF00, 0xFFFFFF00).c_str());
    EXPECT_FALSE(list.WasDoubleClicked());
    // The first click of a double click on another tile selects it; the
    // second latches.
    // Double clicks are timed by wall clock: a generous timeout.
    CEGUI::System::getSingleton().getDefaultGUIContext().setMouseButtonMultiClickTimeout(1.0);
    const CEGUI::Rectf rect = a->getUnclippedOuterRect().get();
    // One move serves both clicks. They land on the same pixel, 5 inside the tile's corner, as a
    // double click needs the pointer to stay put.
    m_game->MoveTo(rect.left() + 5, rect.top() + 5);
    m_game->Click();
    m_game->Click();
    EXPECT_EQ(list.GetSelected(), 0);
    EXPECT_TRUE(list.WasDoubleClicked());
    EXPECT_FALSE(list.WasDoubleClicked()) << "read and cleared";
    EXPECT_EQ(c->getProperty("ImageColours"), GuiTest::ColourRectText(0xFFFFFFFF, 0xFFFFFFFF).c_str());

    EXPECT_TRUE(list.SelectFirst());
    EXPECT_EQ(list.GetSelected(), 0);
    // The false result means that no tile is selected now; here it is the wanted outcome and not a
    // refusal.
    EXPECT_FALSE(list.Select(-1));
    EXPECT_EQ(list.GetSelected(), -1) << "Select (-1) clears";
    list.Detach();
}

TEST_F(LevelListTest, PicturesOwnFallbackOrBlankAndClearUndefinesThem)
{
    AGuiFrontEndLevelList list;
    list.SetPane(MakePane(400.0f));
    // The capture must be in place before the tiles are added, because the failure message is
    // logged while the second one is being filled.
    QuillTest::LogCapture log;
    list.AddLevel(0, "map_race01", "race", true);
    list.AddLevel(1, "map_nosuchlevel", "none", true);
    const auto& tiles = list.GetTiles();
    const bool shipped = fs::exists(fs::path(QUILL_GAME_DIR) / "levels" / "map_race01.jpg");
    const bool fallback = fs::exists(fs::path(QUILL_GAME_DIR) / "levels" / "dummymap.jpg");
    // Checked before the image names, so that a game folder without pictures fails with a plain
    // reason.
    ASSERT_TRUE(shipped && fallback) << "the game folder ships the pictures";
    // The part of the image name before the slash is left open; the test relies on the picture's
    // file name after it.
    EXPECT_NE(tiles[0]->getProperty("Image").find("/map_race01"), CEGUI::String::npos);
    EXPECT_NE(tiles[1]->getProperty("Image").find("/dummymap"), CEGUI::String::npos);
    EXPECT_EQ(log.CountContaining(0, "Failed to load level picture for 'map_nosuchlevel'"), 1);
    // A copy, since Clear empties the list's own record and the names are needed afterwards to
    // look for leftovers. The two are the level's own picture and the fallback.
    const std::vector<std::string> names = list.GetDefinedPictureNames();
    EXPECT_EQ(names.size(), 2u) << "the fallback is loaded once per fill";
    const CEGUI::Image* image = list.LoadLevelPicture("map_race01");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getRenderedSize(), CEGUI::Sizef(256, 256));

    list.Clear();
    EXPECT_TRUE(list.GetTiles().empty());
    for (const std::string& name : names)
    {
        // Image and texture are defined under the same name and both have to go. A texture left
        // behind would make the next fill fail, as the renderer refuses to create a second one
        // with a name in use.
        EXPECT_FALSE(CEGUI::ImageManager::getSingleton().isDefined(name)) << name;
        EXPECT_FALSE(CEGUI::System::getSingleton().getRenderer()->isTextureDefined(name)) << name;
    }
    // A second fill raises nothing.
    list.AddLevel(0, "map_race01", "race", true);
    list.AddLevel(1, "map_race01", "again", true);
    // Two tiles with the same picture share one definition.
    EXPECT_EQ(list.GetDefinedPictureNames().size(), 1u);
    list.Detach();
}

// The game folder holds a picture for every shipped level and the fallback:
// 256 x 256 JPEG, 500 colours or more, no two alike.
TEST(LevelPictures, EveryShippedLevelAndTheFallbackHaveOne)
{
    const fs::path levels = fs::path(QUILL_GAME_DIR) / "levels";
    // The fallback is entered by hand because it has no level file for the search below to find.
    std::vector<std::string> names = {"dummymap"};
    for (const auto& entry : fs::directory_iterator(levels))
        if (entry.path().extension() == ".rlvl" && entry.path().stem().string().rfind("map_", 0) == 0)
            names.push_back(entry.path().stem().string());
    // The fallback and at least four levels; fewer would mean that the search looked in the wrong
    // place.
    ASSERT_GE(names.size(), 5u);
    std::set<std::vector<unsigned char>> seen;
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const fs::path path = levels / (name + ".jpg");
        int width = 0, height = 0, channels = 0;
        // The last argument asks for 3 bytes per pixel whatever the file holds, which the size and
        // colour sums below depend on; channels receives the file's own count.
        unsigned char* pixels = stbi_load(path.string().c_str(), &width, &height, &channels, 3);
        ASSERT_NE(pixels, nullptr) << path;
        std::ifstream file(path, std::ios::binary);
        // The loader accepts other formats too, whatever the extension, so the first two bytes are
        // checked for the JPEG start marker. Starting from zeros makes a file that is too short
        // fail the check.
        unsigned char magic[2] = {};
        file.read(reinterpret_cast<char*>(magic), 2);
        EXPECT_TRUE(magic[0] == 0xFF && magic[1] == 0xD8) << "JPEG";
        EXPECT_EQ(width, 256);
        EXPECT_EQ(height, 256);
        // The pixels are copied, 256 * 256 * 3 = 196608 bytes at the expected size, so that the
        // loader's buffer can be freed at once and the copy kept for comparison.
        std::vector<unsigned char> image(pixels, pixels + size_t(width) * size_t(height) * 3);
        stbi_image_free(pixels);
        std::set<unsigned> colours;
        // Three bytes are packed into one number to count distinct colours: 0x12, 0x34, 0x56
        // becomes 0x123456.
        for (size_t i = 0; i + 2 < image.size(); i += 3)
            colours.insert(unsigned(image[i]) << 16 | unsigned(image[i + 1]) << 8 | image[i + 2]);
        EXPECT_GE(colours.size(), 500u);
        // Decoded pixels are compared, so the same picture saved with different file headers still
        // counts as alike. The trace names the later of the two.
        EXPECT_TRUE(seen.insert(image).second) << "alike another picture";
    }
}

// Adds no members; it gives the dialog tests a suite name of their own on the same started GUI.
class SelectLevelDialogTest : public LevelListTest
{
};

TEST_F(SelectLevelDialogTest, CommentsOffGiveThePaneTheCommentAreaAndAddNothing)
{
    AGuiFrontEndSelectLevel dialog(AGuiFrontEndSelectLevel::MODE_SINGLE);
    CEGUI::Window* pane = dialog.GetWidget("SelectLevel/LevelList");
    CEGUI::Window* line = dialog.GetWidget("SelectLevel/CommentLine");
    CEGUI::Window* comments = dialog.GetWidget("SelectLevel/CommentList");
    EXPECT_EQ(dialog.GetRootWindow()->getUnclippedOuterRect().get(), CEGUI::Rectf(0, 0, kWidth, kHeight));
    EXPECT_EQ(dialog.GetWidget("SelectLevel/Title")->getText(), "Single race");
    dialog.AddComment(AGuiFrontEndSelectLevel::COMMENT_CHAT, "hello", "Wren");
    EXPECT_EQ(static_cast<CEGUI::Listbox*>(comments)->getItemCount(), 1u);
    EXPECT_EQ(static_cast<CEGUI::Listbox*>(comments)->getListboxItemFromIndex(0)->getText(), "Wren: hello");

    // Taken while comments are still on, since the pane is expected to grow down to where the
    // comment line used to end.
    const float lineBottom = line->getUnclippedOuterRect().get().bottom();
    dialog.SetCommentsEnabled(false);
    EXPECT_FALSE(line->isVisible());
    EXPECT_FALSE(comments->isVisible());
    // Within the pixel alignment of the frame's client area.
    EXPECT_NEAR(pane->getUnclippedOuterRect().get().bottom(), lineBottom, 5.0f);
    // The pane has to reach well into the comment list's former area, not merely touch its top
    // edge.
    EXPECT_GT(pane->getUnclippedOuterRect().get().bottom(), comments->getUnclippedOuterRect().get().top() + 100);
    // With comments off the line is dropped, while the one added earlier stays in the hidden list,
    // so the count remains 1.
    dialog.AddComment(AGuiFrontEndSelectLevel::COMMENT_SYSTEM, "ignored", nullptr);
    EXPECT_EQ(static_cast<CEGUI::Listbox*>(comments)->getItemCount(), 1u);
}

TEST_F(SelectLevelDialogTest, TheCommentLineGivesTextOnlyAfterEnterOnAFilledLine)
{
    AGuiFrontEndSelectLevel dialog(AGuiFrontEndSelectLevel::MODE_HOST);
    auto* line = static_cast<CEGUI::Editbox*>(dialog.GetWidget("SelectLevel/CommentLine"));
    // The keys go straight into the GUI context, which hands them to the active window, so the
    // line must have the focus first.
    line->activate();
    CEGUI::GUIContext& context = CEGUI::System::getSingleton().getDefaultGUIContext();
    context.injectKeyDown(CEGUI::Key::Return);
    context.injectKeyUp(CEGUI::Key::Return);
    EXPECT_EQ(dialog.GetComment(), nullptr) << "an empty line";
    for (char c : std::string("hi there"))
        context.injectChar(CEGUI::utf32(c));
    EXPECT_EQ(dialog.GetComment(), nullptr) << "not yet accepted";
    // Return is what turns the typed text into a comment. Until then GetComment gives null, which
    // lets a caller poll it without picking up half a line.
    context.injectKeyDown(CEGUI::Key::Return);
    context.injectKeyUp(CEGUI::Key::Return);
    ASSERT_NE(dialog.GetComment(), nullptr);
    EXPECT_STREQ(dialog.GetComment(), "hi there");
    // Drops the accepted comment and empties the box together, so the same text is neither read
    // twice nor left in front of the next one.
    dialog.ClearComment();
    EXPECT_EQ(dialog.GetComment(), nullptr);
    EXPECT_EQ(line->getText(), "");
}

TEST_F(SelectLevelDialogTest, RulesSelectionAndStart)
{
    AGuiFrontEndSelectLevel dialog(AGuiFrontEndSelectLevel::MODE_HOST);
    EXPECT_FALSE(dialog.SelectFirstGameType()) << "empty";
    dialog.AddGameType("one", 4);
    dialog.AddGameType("two", 7);
    EXPECT_TRUE(dialog.SelectGameType(7));
    EXPECT_EQ(dialog.GetSelectedGameType(), 7);
    // The ids are 4 and 7, so 5 finds nothing; the selection of 7 is given up and not kept, unlike
    // the default variant box of the properties dialog.
    EXPECT_FALSE(dialog.SelectGameType(5));
    EXPECT_EQ(dialog.GetSelectedGameType(), -1) << "an absent variant clears";
    EXPECT_TRUE(dialog.SelectFirstGameType());
    EXPECT_EQ(dialog.GetSelectedGameType(), 4);

    CEGUI::Window* start = dialog.GetWidget("SelectLevel/Start");
    dialog.Update();
    // Start is disabled here: the comparison is true for an enabled button, and false is expected.
    // Update is what brings the button in line with the selection.
    EXPECT_FALSE(start->isDisabled() == false);
    dialog.AddLevel(3, "nosuchlevel", "three", true);
    // The latch is set on the button directly, past its disabled state, so the refusal below comes
    // from the missing level.
    LatchGuiButton(start);
    EXPECT_FALSE(dialog.WasStartClicked()) << "no level selected";
    EXPECT_TRUE(dialog.SelectFirstLevel());
    // Selecting a level does not by itself have to enable Start; the update after it does.
    dialog.Update();
    EXPECT_TRUE(start->isDisabled() == false);
    LatchGuiButton(start);
    EXPECT_TRUE(dialog.WasStartClicked());
    // A start is handed out once, so a caller polling each frame launches a single race.
    EXPECT_FALSE(dialog.WasStartClicked());
}

TEST_F(SelectLevelDialogTest, AHostLineThatCannotBeJoinedIsSelectableButKeepsStartDisabled)
{
    AGuiFrontEndSelectHost dialog;
    dialog.AddHost("Wren (127.0.0.1:2609)", 0, true);
    dialog.AddHost("Searching", -1, false);
    CEGUI::Listbox* hosts = dialog.GetHostList();
    // First with nothing selected, which must leave Start disabled as well.
    dialog.Update(0.0f);
    EXPECT_FALSE(dialog.GetStart()->isDisabled() == false);
    hosts->setItemSelectState(size_t(1), true);
    dialog.Update(0.0f);
    EXPECT_FALSE(dialog.GetStart()->isDisabled() == false);
    // -1 is this line's own id and also means no host, so a caller cannot mistake it for host 0.
    EXPECT_EQ(dialog.GetSelectedHost(), -1);
    hosts->clearAllSelections();
    // The cast is needed: a plain 0 could also be taken as a null item pointer, and the call would
    // be ambiguous between the two overloads.
    hosts->setItemSelectState(size_t(0), true);
    dialog.Update(0.0f);
    EXPECT_TRUE(dialog.GetStart()->isDisabled() == false);
    // 0 is a valid host id, so callers must test for -1 and not for zero.
    EXPECT_EQ(dialog.GetSelectedHost(), 0);
    LatchGuiButton(dialog.GetStart());
    EXPECT_TRUE(dialog.WasStartClicked());
}

} // namespace
