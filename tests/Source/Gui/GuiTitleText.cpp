// The title text on the started GUI: the colours of a row through its
// fades, the no-restart rule, the time limit, fonts by style, the row
// places and the sign.
#include "GuiTestSupport.h"

#include "Gimbrel/Helpers.h"
#include "Gui/GuiTitleText.h"

namespace
{

// SetUp starts the GUI before each test body and TearDown drops it afterwards. A title text local
// to a test is therefore destroyed while the GUI manager still exists.
class GuiTitleTextTest : public GuiTest::StartedGuiTest
{
protected:
    // Without sound no sound manager is made, so m_game->m_sounds stays null and MixPeak cannot be
    // called in these tests.
    GuiTitleTextTest() : StartedGuiTest(false) {}
};

std::string Colours(std::uint32_t top, std::uint32_t bottom)
{
    return GuiTest::ColourRectText(top, bottom);
}

TEST_F(GuiTitleTextTest, RowColoursFollowTheFades)
{
    // Style 0 fades in over 0.5 s, so 0.25 s is half-way, and fades out over the last second, so
    // 4.5 s of 5 is half-way again. The fades start and end at alpha 00 with colours of their own,
    // so the colour shifts along with the opacity. A fixed value of 0 means the style's colours;
    // any other value here replaces both top and bottom and holds through the fades.
    const struct
    {
        const char* name;
        int style;
        float duration;
        std::uint32_t fixed;
        float elapsed;
        std::uint32_t top, bottom;
    } rows[] = {
        {"start of fade-in", 0, 5.0f, 0, 0.0f, 0x00804000, 0x00402000},
        {"half-way in", 0, 5.0f, 0, 0.25f, LerpColour(0x00804000, 0xFF800000, 0.5f),
         LerpColour(0x00402000, 0xFF400000, 0.5f)},
        {"steady", 0, 5.0f, 0, 2.0f, 0xFF800000, 0xFF400000},
        {"half-way out", 0, 5.0f, 0, 4.5f, LerpColour(0x00800080, 0xFF800000, 0.5f),
         LerpColour(0x00400040, 0xFF400000, 0.5f)},
        {"the end", 0, 5.0f, 0, 5.0f, 0x00800080, 0x00400040},
        {"style 3 has no fade-in", 3, 5.0f, 0, 0.0f, 0xFF408000, 0xFF408C00},
        {"style 3 fades out in half a second", 3, 5.0f, 0, 4.75f, LerpColour(0x00408000, 0xFF408000, 0.5f),
         LerpColour(0x00408C00, 0xFF408C00, 0.5f)},
        {"no limit stays steady", 1, -1.0f, 0, 1000.0f, 0xFFFF780A, 0xFFE6640A},
        {"fixed at the start", 0, 5.0f, 0xFF123456, 0.0f, 0xFF123456, 0xFF123456},
        {"fixed steady", 0, 5.0f, 0xFF123456, 2.0f, 0xFF123456, 0xFF123456},
        {"fixed at the end", 0, 5.0f, 0xFF123456, 5.0f, 0xFF123456, 0xFF123456},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new title for each case, because a row still showing "Lap 2" would ignore the next
        // ShowText with the same text.
        AGuiTitleText title;
        title.ShowText(3, "Lap 2", row.style, row.duration, row.fixed);
        // The cases at 0 s are read without any Update, so ShowText itself must set the first
        // colours.
        if (row.elapsed > 0.0f)
            title.Update(row.elapsed);
        // At exactly 5 s of 5 the row is faded out but still active; only a step past the limit
        // hides it.
        ASSERT_TRUE(title.IsRowActive(3));
        EXPECT_EQ(title.GetRowWindow(3)->getProperty("TextColours"), Colours(row.top, row.bottom).c_str());
    }
}

TEST_F(GuiTitleTextTest, SameTextDoesNotRestartAndTheTimeLimitHides)
{
    AGuiTitleText title;
    title.ShowText(0, "Go!", 0, 5.0f, 0);
    title.Update(2.0f);
    // Style, duration and fixed colour are all ignored along with the restart. Had they been
    // taken, the 2.5 s step below would have run past the 1 s limit and hidden the row.
    title.ShowText(0, "Go!", 3, 1.0f, 0xFF00FF00);
    title.Update(2.5f); // 4.5 s of 5: half-way out in style 0
    ASSERT_TRUE(title.IsRowActive(0));
    EXPECT_EQ(title.GetRowWindow(0)->getFont()->getName(), "Title-48");
    EXPECT_EQ(title.GetRowWindow(0)->getProperty("TextColours"),
              Colours(LerpColour(0x00800080, 0xFF800000, 0.5f), LerpColour(0x00400040, 0xFF400000, 0.5f)).c_str());

    // Duration 2: shown at exactly 2 s, gone in the first step past it.
    title.ShowText(1, "Ready", 2, 2.0f, 0);
    // Two steps of 1.0 add up to exactly 2.0 in a float, so the limit itself is tested without
    // rounding.
    title.Update(1.0f);
    title.Update(1.0f);
    EXPECT_TRUE(title.IsRowActive(1));
    EXPECT_TRUE(title.GetRowWindow(1)->isVisible());
    title.Update(0.01f);
    EXPECT_FALSE(title.IsRowActive(1));
    EXPECT_FALSE(title.GetRowWindow(1)->isVisible());
    EXPECT_EQ(title.GetRowWindow(1)->getText(), "");
    // Hidden, the same text shows again from the start.
    title.ShowText(1, "Ready", 2, 2.0f, 0);
    EXPECT_TRUE(title.IsRowActive(1));
    EXPECT_EQ(title.GetRowWindow(1)->getProperty("TextColours"), Colours(0x00804000, 0x00402000).c_str());

    // -1: never hidden.
    title.ShowText(2, "Forever", 2, -1.0f, 0);
    // 1000 s in all, in steps far longer than any fade.
    for (int i = 0; i < 100; ++i)
        title.Update(10.0f);
    EXPECT_TRUE(title.IsRowActive(2));
    // HideRow takes effect at once: the checks below follow with no Update between.
    title.HideRow(2);
    EXPECT_FALSE(title.IsRowActive(2));
    EXPECT_FALSE(title.GetRowWindow(2)->isVisible());
}

TEST_F(GuiTitleTextTest, FontsPlacesAndThePlainText)
{
    // One entry per style. A style added without a name here would leave a null pointer at the
    // end, which std::string cannot be built from.
    const char* const fonts[kTitleTextStyleCount] = {"Title-48", "Title-48", "Title-32",
                                                      "Title-32", "Title-32", "Title-32"};
    AGuiTitleText title;
    for (int style = 0; style < kTitleTextStyleCount; ++style)
    {
        // The style number makes each text different; with one text for all, row 4 would keep the
        // font of style 0.
        title.ShowText(4, ("Style " + std::to_string(style)).c_str(), style, -1.0f, 0);
        EXPECT_EQ(title.GetRowWindow(4)->getFont()->getName(), fonts[style]) << style;
        EXPECT_EQ(g_GuiFontNames[g_TitleTextStyles[style].Font], std::string(fonts[style])) << style;
    }
    for (int i = 0; i < AGuiTitleText::kRowCount; ++i)
    {
        SCOPED_TRACE(i);
        // The text holds a font tag and ends in the first two bytes of a four-byte UTF-8 sequence.
        // The window must hold what GuiText makes of the same bytes.
        title.ShowText(i, "[font='Normal-14']Player \xF0\x9F", 2, -1.0f, 0);
        CEGUI::Window* window = title.GetRowWindow(i);
        EXPECT_EQ(window->getType(), "TaharezLook/StaticText");
        EXPECT_EQ(window->getParent(), m_game->m_gui->GetRootWindow());
        EXPECT_EQ(window->getName().substr(0, 1), "W");
        const ATitleTextRow& row = AGuiTitleText::s_Rows[i];
        GuiTest::ExpectRelativeArea(window, row.X, row.Y, row.Width, row.Height);
        EXPECT_EQ(window->getProperty("HorzFormatting"), row.HorzFormatting);
        EXPECT_EQ(window->getProperty("VertFormatting"), row.VertFormatting);
        EXPECT_EQ(window->getTextVisual(), GuiText("[font='Normal-14']Player \xF0\x9F"));
    }
    // The loop compares windows with the row table, so it follows any edit of that table; these
    // two literals do not.
    EXPECT_EQ(AGuiTitleText::s_Rows[5].HorzFormatting, std::string("WordWrapLeftAligned"));
    EXPECT_EQ(AGuiTitleText::s_Rows[6].VertFormatting, std::string("CentreAligned"));
    m_game->Step(); // drawn without a throw
}

TEST_F(GuiTitleTextTest, SignIsShownAndHiddenAndTheWindowsGoWithTheText)
{
    CEGUI::Window* root = Root();
    const size_t before = GuiTest::ChildCountWithoutTooltip(root);
    {
        AGuiTitleText title;
        // The constructor makes all eight windows under the root, before any ShowText.
        EXPECT_EQ(GuiTest::ChildCountWithoutTooltip(root), before + 8);
        CEGUI::Window* sign = title.GetSignWindow();
        EXPECT_EQ(sign->getType(), "TaharezLook/StaticImage");
        EXPECT_EQ(sign->getProperty("Image"), "GameIcons/PopupSign");
        EXPECT_EQ(sign->getProperty("FrameEnabled"), "false");
        EXPECT_EQ(sign->getProperty("BackgroundEnabled"), "false");
        GuiTest::ExpectRelativeArea(sign, 0.1f, 0.725f, 0.15f, 0.25f);
        EXPECT_FALSE(sign->isVisible());
        title.SetSignVisible(true);
        EXPECT_TRUE(sign->isVisible());
        title.SetSignVisible(false);
        EXPECT_FALSE(sign->isVisible());
    }
    // The title's destructor ran at the end of the block above, so the root must be back to its
    // first count. The sign pointer was confined to that block because its window is gone by now.
    EXPECT_EQ(GuiTest::ChildCountWithoutTooltip(root), before);
}

// Plain TEST, since the fixture's SetUp would start the GUI.
TEST(GuiTitleText, WithoutAStartedGuiKeepsItsTimers)
{
    GuiTest::GuiGame game(false);
    AGuiTitleText title;
    title.ShowText(0, "Go!", 0, 1.0f, 0);
    title.SetSignVisible(true);
    // There is no window to return, yet the row counts as active and its 1 s limit still ends it
    // in the 1.5 s step.
    EXPECT_EQ(title.GetRowWindow(0), nullptr);
    EXPECT_TRUE(title.IsRowActive(0));
    title.Update(1.5f);
    EXPECT_FALSE(title.IsRowActive(0));
}

} // namespace
