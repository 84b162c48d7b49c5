// The character panel of the front-end menus: its fifteen windows, where
// its placements put it, the name shown as typed in the character's colour
// kept bright enough, and the campaign record: medals counted (outside 0..3
// as the nearest), times summed without negatives, the rank.
#include "GuiTestSupport.h"

#include "Gimbrel/Helpers.h"
#include "Gui/GuiFrontEndCharacterInfo.h"
#include "Gui/GuiWidgetNames.h"
#include "Locale/LocaleManager.h"
#include "Player/Character/CharacterInfo.h"

namespace
{

class CharacterInfoPanelTest : public GuiTest::StartedGuiTest
{
protected:
    CharacterInfoPanelTest() : StartedGuiTest(false) {}

    // CEGUI's c_str() gives UTF-8, so the checks compare std::string with std::string.
    static std::string Text(CEGUI::Window* window) { return window->getText().c_str(); }
};

TEST_F(CharacterInfoPanelTest, ItsWindowsAreTheTablesAndItsPlacementsSetItsHeight)
{
    // The panel's windows are the widget table's rows of its layout.
    int rows = 0;
    // The comparison is a bool: a matching row adds 1, another adds 0.
    for (const AGuiWidgetName& row : g_GuiWidgetNames)
        rows += std::string(row.layout) == "CharacterInfo";
    // With the seven values this is 1 + 2 x 7 = 15. A value added to the class without its two
    // table rows fails here.
    EXPECT_EQ(rows, 1 + 2 * AGuiFrontEndCharacterInfo::VALUE_COUNT);

    const struct
    {
        int placement;
        float y;
    } placements[] = {{0, 0.2f}, {1, 0.05f}};
    for (const auto& p : placements)
    {
        // The panel lives for one turn of the loop, so its windows are gone before the next
        // placement makes its own.
        AGuiFrontEndCharacterInfo panel(p.placement, nullptr);
        ASSERT_NE(panel.GetRootWindow(), nullptr);
        EXPECT_EQ(panel.GetRootWindow()->getParent(), Root());
        EXPECT_FLOAT_EQ(panel.GetRootWindow()->getPosition().d_y.d_scale, p.y);
        EXPECT_EQ(panel.GetValue(AGuiFrontEndCharacterInfo::VALUE_GOLD)->getProperty("HorzFormatting"),
                  "RightAligned");
        EXPECT_EQ(panel.GetValue(AGuiFrontEndCharacterInfo::VALUE_GOLD)->getProperty("FrameEnabled"), "false");
    }
    // Another placement keeps the layout's place; a parent takes it in.
    CEGUI::Window* parent = m_game->m_gui->CreateWindow("DefaultWindow", "PanelParent", nullptr);
    {
        // 5 is in neither row above and lands at 0.2, the height of placement 0. The braces end
        // the panel before its parent, so the child count can be read while the parent still
        // exists.
        AGuiFrontEndCharacterInfo panel(5, parent);
        EXPECT_EQ(panel.GetRootWindow()->getParent(), parent);
        EXPECT_FLOAT_EQ(panel.GetRootWindow()->getPosition().d_y.d_scale, 0.2f);
    }
    EXPECT_EQ(parent->getChildCount(), 0u) << "the panel goes with its element";
    m_game->m_gui->DestroyWindow(parent);
}

TEST_F(CharacterInfoPanelTest, TheNameShowsAsTypedInABrightEnoughColourAndNoRecordWithoutACampaign)
{
    AGuiFrontEndCharacterInfo panel(0, nullptr);
    ACharacterInfo character;
    // The name is itself CEGUI markup. With text parsing on, the window would draw an image in
    // place of the characters typed.
    character.SetName("[image='Title/Title'] Wren");
    character.SetColour(0xFF000010);
    // The null arrays go with a count of 0, so there is nothing to read from them. "Old" must not
    // be left in a value once the character is set.
    panel.SetCampaignRecord("Old", nullptr, nullptr, 0);
    panel.SetCharacter(character);
    EXPECT_EQ(Text(panel.GetNameText()), "[image='Title/Title'] Wren");
    EXPECT_FALSE(panel.GetNameText()->isTextParsingEnabled());
    // Blue 0x10 is 16/255 = 0.06, below the minimum of 0.45. The expected colour comes from the
    // same helper, so this checks that the panel applies it; the helper's numbers are checked in
    // ColourBrightness below.
    const std::uint32_t colour = EnsureColourBrightness(0xFF000010);
    EXPECT_EQ(panel.GetNameText()->getProperty("TextColours"), GuiTest::ColourRectText(colour, colour));
    for (int i = 0; i < AGuiFrontEndCharacterInfo::VALUE_COUNT; ++i)
        EXPECT_EQ(Text(panel.GetValue(i)), "") << i;
}

TEST_F(CharacterInfoPanelTest, TheRecordCountsMedalsSumsTimesAndGivesTheRank)
{
    AGuiFrontEndCharacterInfo panel(0, nullptr);
    // Medal 3 counts as gold, 2 as silver, 1 as bronze, 0 as none. In the second row the -1 adds
    // nothing, 60 + 10 = 70, and two medals on three levels leave the rank at playing. With a
    // medal on each level the lowest names the rank, so {2, 3, 3} is silver.
    const struct
    {
        std::vector<int> medals;
        std::vector<float> times;
        const char *gold, *silver, *bronze, *total, *rank;
        float time;
    } rows[] = {
        {{3, 3, 3}, {60.0f, 30.0f, 30.0f}, "3", "0", "0", "3", "rank_gold", 120.0f},
        {{3, 2, 0}, {60.0f, -1.0f, 10.0f}, "1", "1", "0", "2", "rank_playing", 70.0f},
        {{3, 2, 1}, {1.0f, 1.0f, 1.0f}, "1", "1", "1", "3", "rank_bronze", 3.0f},
        {{2, 3, 3}, {0.0f, 0.0f, 0.0f}, "2", "1", "0", "3", "rank_silver", 0.0f},
        // Outside 0..3: the nearest of them.
        {{9, -4, 3}, {5.0f, 5.0f, 5.0f}, "2", "0", "0", "2", "rank_playing", 15.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.rank);
        panel.SetCampaignRecord("Moor Cup", row.medals.data(), row.times.data(), int(row.medals.size()));
        EXPECT_EQ(Text(panel.GetValue(AGuiFrontEndCharacterInfo::VALUE_CAMPAIGN)), "Moor Cup");
        EXPECT_EQ(Text(panel.GetValue(AGuiFrontEndCharacterInfo::VALUE_GOLD)), row.gold);
        EXPECT_EQ(Text(panel.GetValue(AGuiFrontEndCharacterInfo::VALUE_SILVER)), row.silver);
        EXPECT_EQ(Text(panel.GetValue(AGuiFrontEndCharacterInfo::VALUE_BRONZE)), row.bronze);
        EXPECT_EQ(Text(panel.GetValue(AGuiFrontEndCharacterInfo::VALUE_TOTAL)), row.total);
        char time[32];
        EXPECT_EQ(Text(panel.GetValue(AGuiFrontEndCharacterInfo::VALUE_TIME)), FormatTimeText(row.time, time, 32));
        EXPECT_EQ(Text(panel.GetValue(AGuiFrontEndCharacterInfo::VALUE_STATUS)), GetLocalisedText(row.rank));
    }
}

TEST(ColourBrightness, DarkColoursAreRaisedToTheMinimumBrightness)
{
    EXPECT_EQ(EnsureColourBrightness(0x00FF8000), 0xFFFF8000u) << "bright enough: only opaque";
    // The brightest channel becomes 0.45 (115); black is raised evenly.
    EXPECT_EQ(EnsureColourBrightness(0xFF000000), 0xFF737373u);
    // Red is 32/255 = 0.125, so the factor is 0.45 / 0.125 = 3.59. The zero channels count as 0.05
    // before scaling and come out at 0.05 x 3.59 = 0.18; the alpha 0x80 becomes opaque.
    EXPECT_EQ(EnsureColourBrightness(0x80200000), PackColour(1.0f, 0.45f, 0.05f * 0.45f / (32.0f / 255.0f), 0.05f * 0.45f / (32.0f / 255.0f)));
}

} // namespace
