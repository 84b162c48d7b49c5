// The front-end menus on the started GUI, clicked at their buttons' centres
// by scripted input: the main menu's choices and arrangement, the footer's
// choices, player box, one-time hint and version text, and the go panel.
#include "GuiTestSupport.h"

#include "Gimbrel/Helpers.h"
#include "Gui/FrontEndMenus.h"
#include "Player/Character/CharacterInfo.h"
#include "Root/CommandLine.h"

namespace
{

constexpr float kWidth = GuiTest::StartedGuiTest::kWidth;
constexpr float kHeight = GuiTest::StartedGuiTest::kHeight;
// Seven keys are more than the main menu's six buttons and the footer's five, so the same array
// also serves the cases with too many choices.
const char* kKeys[] = {"loading_title", "loading_quit", "loading_ready", "gopanel_start", "gopanel_back",
                       "loading_failed", "loading_waiting"};

// Each case starts as a run's first front end: its first footer has the hint.
class FrontEndMenusTest : public GuiTest::StartedGuiTest
{
protected:
    void SetUp() override
    {
        // That the hint was shown is remembered beyond the life of a footer, so without this reset
        // a case would depend on the cases run before it.
        AGuiFooterMenu::ShowHintAgain();
        StartedGuiTest::SetUp();
    }
};

CEGUI::Rectf PixelRect(CEGUI::Window* window)
{
    // The unclipped rectangle is the window's full place in pixels, even where a parent would cut
    // it off.
    return window->getUnclippedOuterRect().get();
}

std::string Uniform(std::uint32_t colour)
{
    return GuiTest::ColourRectText(colour, colour);
}

TEST_F(FrontEndMenusTest, FooterHintIsShownOnceAndFadesOutInThreeSeconds)
{
    {
        // The inner braces end this footer before the second one is made, which then has to come
        // up without a hint.
        AGuiFooterMenu footer;
        CEGUI::Window* hint = footer.GetHint();
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_EQ(hint->getText(), "") << "empty until a character is set";
        EXPECT_EQ(hint->getProperty("TextColours"), Uniform(PackColour(1.0f, 0.7f, 1.0f, 0.6f)).c_str());
        const CEGUI::Rectf rect = PixelRect(hint);
        // The hint is 500 x 48 px, and its lower edge is 8 px above the 96 px footer bar.
        EXPECT_EQ(rect, CEGUI::Rectf(448, kHeight - 96 - 56, 948, kHeight - 96 - 8));
        footer.SetCharacter(ACharacterInfo());
        EXPECT_EQ(hint->getText(), "<- Click to create character");

        footer.Update(2.5f);
        EXPECT_TRUE(hint->isVisible());
        // The property text starts with "tl:", so characters 3 and 4 are the alpha digits of the
        // top left corner. At 2.5 s half of the last second is left: 0.5 x 255 = 127.5, rounded to
        // 0x80.
        EXPECT_EQ(hint->getProperty("TextColours").substr(3, 2), "80") << "half-way through the last second";
        // Quarters are exact in binary, so 2.5 + 0.25 + 0.25 is exactly 3 and the end does not
        // hang on rounding.
        footer.Update(0.25f);
        footer.Update(0.25f);
        EXPECT_FALSE(hint->isVisible()) << "gone 3 s later";
        footer.Update(1.0f); // nothing more
        EXPECT_FALSE(hint->isVisible());
    }
    AGuiFooterMenu second;
    EXPECT_EQ(second.GetHint(), nullptr);
    // With no hint window, setting a character and updating must still work.
    second.SetCharacter(ACharacterInfo());
    second.Update(1.0f);
}

TEST_F(FrontEndMenusTest, MainMenuShowsItsChoicesAndArrangesThem)
{
    AGuiElementFrontEndMainMenu menu;
    ASSERT_NE(menu.GetRootWindow(), nullptr);
    EXPECT_EQ(menu.GetRootWindow()->getName(), "FrontEndMenu");
    menu.SetChoices(kKeys, 3);
    for (int i = 0; i < AGuiElementFrontEndMainMenu::kChoiceCount; ++i)
    {
        // Buttons past the count still exist and are just hidden, so GetButton can be asked for
        // all of them.
        EXPECT_EQ(menu.GetButton(i)->isVisible(), i < 3) << i;
        if (i < 3)
        {
            EXPECT_EQ(menu.GetButton(i)->getText(), GetLocalisedText(kKeys[i])) << i;
            EXPECT_FALSE(menu.GetButton(i)->isTextParsingEnabled()) << i;
        }
    }

    // Shown counts 1-6: even steps down the root, 0.1 apart.
    const CEGUI::UDim x = menu.GetButton(0)->getXPosition(), width = menu.GetButton(0)->getWidth();
    for (int n = 1; n <= 6; ++n)
    {
        // ArrangeChoices works on the count that SetChoices left behind, so the two are called in
        // this order.
        menu.SetChoices(kKeys, n);
        menu.ArrangeChoices();
        GuiTest::ExpectRelativeArea(menu.GetRootWindow(), 0.3f, 0.3f, 0.4f, 0.3f);
        // The step is 0.9 of the root shared by the shown choices, and each button is 0.1 shorter
        // than its step. For n = 6 the step is 0.15 and the height 0.05; the position across and
        // the width stay as the layout set them.
        const float step = 0.9f / float(n);
        for (int i = 0; i < n; ++i)
        {
            SCOPED_TRACE(std::to_string(n) + " " + std::to_string(i));
            EXPECT_NEAR(menu.GetButton(i)->getYPosition().d_scale, float(i) * step + 0.1f, 1e-5f);
            EXPECT_NEAR(menu.GetButton(i)->getHeight().d_scale, step - 0.1f, 1e-5f);
            EXPECT_EQ(menu.GetButton(i)->getXPosition(), x);
            EXPECT_EQ(menu.GetButton(i)->getWidth(), width);
        }
    }
    menu.SetChoices(kKeys, 2);
    menu.ArrangeChoices();
    // Two choices give a step of 0.45: the tops are at 0.1 and 0.45 + 0.1 = 0.55, the heights 0.45
    // - 0.1 = 0.35.
    EXPECT_FLOAT_EQ(menu.GetButton(0)->getYPosition().d_scale, 0.1f);
    EXPECT_FLOAT_EQ(menu.GetButton(1)->getYPosition().d_scale, 0.55f);
    EXPECT_FLOAT_EQ(menu.GetButton(1)->getHeight().d_scale, 0.35f);
    // Centred across the root.
    const CEGUI::Rectf root = PixelRect(menu.GetRootWindow()), button = PixelRect(menu.GetButton(1));
    // Equal margins left and right mean centred; half a pixel is allowed for rounding.
    EXPECT_NEAR(button.left() - root.left(), root.right() - button.right(), 0.5f);

    // A click on the second latches it alone, once, with the click sound.
    m_game->MixPeak(4096);
    m_game->ClickAt(menu.GetButton(1));
    // Reading a latch clears it, so the second read of button 1 below is false although nothing
    // else happened.
    EXPECT_FALSE(menu.WasButtonClicked(0));
    EXPECT_TRUE(menu.WasButtonClicked(1));
    EXPECT_FALSE(menu.WasButtonClicked(1));
    EXPECT_GT(m_game->MixPeak(4096), 0.0f);
    // The valid indices are 0 to 5; one step outside at either end must give false.
    EXPECT_FALSE(menu.WasButtonClicked(-1));
    EXPECT_FALSE(menu.WasButtonClicked(6));

    // More keys than buttons: six shown, the arrangement stays on them.
    menu.SetChoices(kKeys, 7);
    EXPECT_EQ(menu.GetShownCount(), 6);
    menu.ArrangeChoices();
    // Seven keys are cut to six, so the step is 0.9 / 6 = 0.15. Counting the seventh would give
    // 0.129 and move this button.
    EXPECT_NEAR(menu.GetButton(5)->getYPosition().d_scale, 5 * 0.15f + 0.1f, 1e-5f);
}

TEST_F(FrontEndMenusTest, FooterChoicesShareTheWidthAtTheBottomEdge)
{
    AGuiFooterMenu footer;
    const CEGUI::Rectf bar = PixelRect(footer.GetRootWindow());
    EXPECT_EQ(bar.top(), kHeight - 96);
    EXPECT_EQ(bar.bottom(), kHeight);
    // Before any SetChoices the five buttons already share the width, a fifth each.
    for (int i = 0; i < AGuiFooterMenu::kChoiceCount; ++i)
    {
        EXPECT_FLOAT_EQ(footer.GetButton(i)->getXPosition().d_scale, 0.2f * float(i)) << i;
        EXPECT_FLOAT_EQ(footer.GetButton(i)->getWidth().d_scale, 0.2f) << i;
    }

    for (int count = 0; count <= 6; ++count)
    {
        SCOPED_TRACE(count);
        footer.SetChoices(kKeys, count);
        // Six keys are cut to the five buttons there are.
        const int shown = std::min(count, 5);
        EXPECT_EQ(footer.GetShownCount(), shown);
        // The guard keeps a count of 0 from dividing by zero. The value is then not used, since
        // the loop below skips every hidden button.
        const float width = shown ? 1.0f / float(shown) : 1.0f;
        for (int i = 0; i < AGuiFooterMenu::kChoiceCount; ++i)
        {
            EXPECT_EQ(footer.GetButton(i)->isVisible(), i < shown) << i;
            if (i >= shown)
                continue;
            EXPECT_FLOAT_EQ(footer.GetButton(i)->getXPosition().d_scale, float(i) * width) << i;
            EXPECT_FLOAT_EQ(footer.GetButton(i)->getWidth().d_scale, width) << i;
            EXPECT_EQ(footer.GetButton(i)->getText(), GetLocalisedText(kKeys[i])) << i;
        }
    }

    footer.SetChoices(kKeys, 4);
    EXPECT_NEAR(PixelRect(footer.GetButton(3)).left(), kWidth * 0.75f, 0.5f);
    // One long update counts as a single short step and so does not settle the page by itself; the
    // six short steps after it do.
    footer.Update(AGuiFooterMenu::kSettleSeconds);
    for (int i = 0; i < 6; ++i)
        footer.Update(AGuiFooterMenu::kSettleStep);
    m_game->ClickAt(footer.GetButton(3));
    // This loop reads and so clears each latch, which is why button 3 answers false right after
    // it.
    for (int i = 0; i < AGuiFooterMenu::kChoiceCount; ++i)
        EXPECT_EQ(footer.WasButtonClicked(i), i == 3) << i;
    EXPECT_FALSE(footer.WasButtonClicked(3));
    EXPECT_FALSE(footer.WasPlayerBoxClicked());
}

// A click that lands while a page is new (a long loading step counts as one
// short one) or that was pressed before the page settled is not taken.
TEST_F(FrontEndMenusTest, FooterChoicesTakeClicksOnlyOnceSettled)
{
    // Each click here is a single click, however fast they come.
    CEGUI::GUIContext& context = CEGUI::System::getSingleton().getDefaultGUIContext();
    // CEGUI counts presses that follow each other within this time as double or triple clicks. The
    // old value is put back at the end of the case; the checks between are EXPECTs, so a failed
    // one does not skip that.
    const float multiClick = context.getMouseButtonMultiClickTimeout();
    context.setMouseButtonMultiClickTimeout(1e-6f);
    AGuiFooterMenu footer;
    footer.SetChoices(kKeys, 5);
    m_game->ClickAt(footer.GetButton(4));
    EXPECT_FALSE(footer.WasButtonClicked(4));

    footer.Update(5.0f);
    m_game->ClickAt(footer.GetButton(4));
    EXPECT_FALSE(footer.WasButtonClicked(4)) << "one long step settled the page";

    // Five more short steps, with the long one counted as one, make the six that settle a page in
    // the other cases.
    for (int i = 0; i < 5; ++i)
        footer.Update(AGuiFooterMenu::kSettleStep);
    m_game->ClickAt(footer.GetButton(4));
    EXPECT_TRUE(footer.WasButtonClicked(4));

    // Pressed on the new page, released once it has settled.
    footer.SetChoices(kKeys, 5);
    const CEGUI::Rectf rect = PixelRect(footer.GetButton(4));
    m_game->MoveTo(rect.left() + rect.getWidth() * 0.5f, rect.top() + rect.getHeight() * 0.5f);
    // Press and release are sent one by one so that the settling steps fall between them. The
    // press counts: it came while the page was new, so the late release must not latch the button.
    m_game->Press(0, true);
    for (int i = 0; i < 6; ++i)
        footer.Update(AGuiFooterMenu::kSettleStep);
    m_game->Press(0, false);
    EXPECT_FALSE(footer.WasButtonClicked(4));

    // A latch left from the old page goes with it.
    m_game->ClickAt(footer.GetButton(4));
    // The click just made is left unread on purpose. The page of four hides button 4 and the page
    // of five brings it back, and its latch must be gone by then.
    footer.SetChoices(kKeys, 4);
    footer.SetChoices(kKeys, 5);
    for (int i = 0; i < 6; ++i)
        footer.Update(AGuiFooterMenu::kSettleStep);
    // The page has settled again, so false here means that the latch was dropped, not that the
    // page is still new.
    EXPECT_FALSE(footer.WasButtonClicked(4));
    context.setMouseButtonMultiClickTimeout(multiClick);
}

TEST_F(FrontEndMenusTest, FooterPlayerBoxNamesTheCharacterAndTakesClicks)
{
    AGuiFooterMenu footer;
    CEGUI::Window* box = footer.GetPlayerBox();
    EXPECT_EQ(box->getType(), "Quillmoor/SysAreaText");
    EXPECT_EQ(PixelRect(box), CEGUI::Rectf(0, kHeight - 96 - 48, 400, kHeight - 96));
    EXPECT_EQ(box->getText(), "DefaultPlayer");
    EXPECT_EQ(box->getProperty("BackgroundColours"), Uniform(0xFFCCCCCC).c_str());
    EXPECT_EQ(box->getProperty("FrameColours"), Uniform(0xFFCCCCCC).c_str());

    ACharacterInfo character;
    // A default character brings up the prompt to create one; the character below, with a file
    // name and a name, is shown by its name.
    footer.SetCharacter(character);
    EXPECT_EQ(box->getText(), "Create character");
    character.SetFileName("zoe.chr");
    // C3 AB is the UTF-8 form of one letter, while the last C3 starts a letter that never ends.
    // The broken byte must come out as U+FFFD, and the font tag must stay plain text.
    character.SetName("[font='Title-48']Zo\xC3\xAB \xC3");
    footer.SetCharacter(character);
    EXPECT_EQ(box->getTextVisual(), GuiText("[font='Title-48']Zo\xC3\xAB \xC3"));
    EXPECT_EQ(box->getTextVisual()[box->getTextVisual().length() - 1], CEGUI::utf32(0xFFFD));

    const CEGUI::Rectf rect = PixelRect(box);
    // 200 and 24 are half of the box's 400 x 48 px, so the pointer is at its centre. Both colours
    // lighten under it and go back once it has left.
    m_game->MoveTo(rect.left() + 200, rect.top() + 24);
    EXPECT_EQ(box->getProperty("BackgroundColours"), Uniform(0xFFFFFFCC).c_str());
    EXPECT_EQ(box->getProperty("FrameColours"), Uniform(0xFFFFFFCC).c_str());
    m_game->MoveTo(700, 200);
    EXPECT_EQ(box->getProperty("BackgroundColours"), Uniform(0xFFCCCCCC).c_str());
    EXPECT_EQ(box->getProperty("FrameColours"), Uniform(0xFFCCCCCC).c_str());

    m_game->ClickAt(box);
    EXPECT_TRUE(footer.WasPlayerBoxClicked());
    EXPECT_FALSE(footer.WasPlayerBoxClicked());
    m_game->Step(); // drawn without a throw
}

TEST_F(FrontEndMenusTest, FooterVersionTextSitsAtTheRightAboveTheFooter)
{
    AGuiFooterMenu footer;
    EXPECT_EQ(footer.GetVersionText(), nullptr);
    footer.CreateVersionText();
    CEGUI::Window* version = footer.GetVersionText();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->getText(), GetVersionText(false));
    // The text area is 500 x 48 px at the right edge, with its lower edge 1 px above the bar.
    EXPECT_EQ(PixelRect(version), CEGUI::Rectf(kWidth - 500, kHeight - 96 - 1 - 48, kWidth, kHeight - 96 - 1));
    EXPECT_EQ(version->getFont()->getName(), "Straight-10");
    // Alpha BF is 191/255, about three quarters opaque.
    EXPECT_EQ(version->getProperty("TextColours"), Uniform(0xBFFFFFFF).c_str());
    EXPECT_EQ(version->getProperty("HorzFormatting"), "RightAligned");
    EXPECT_EQ(version->getProperty("VertFormatting"), "BottomAligned");
    EXPECT_EQ(version->getProperty("FrameEnabled"), "false");
    EXPECT_EQ(version->getProperty("BackgroundEnabled"), "false");
    EXPECT_TRUE(version->isDisabled());

}

TEST_F(FrontEndMenusTest, FooterWindowsGoWithIt)
{
    CEGUI::Window* root = m_game->m_gui->GetRootWindow();
    const size_t before = GuiTest::ChildCountWithoutTooltip(root);
    {
        AGuiFooterMenu footer;
        footer.CreateVersionText();
        // The four windows are siblings under the GUI root, so destroying the bar would not take
        // the other three along; the footer has to remove each of them.
        EXPECT_EQ(GuiTest::ChildCountWithoutTooltip(root), before + 4) << "bar, player box, hint, version text";
    }
    EXPECT_EQ(GuiTest::ChildCountWithoutTooltip(root), before);
}

TEST_F(FrontEndMenusTest, GoPanelCaptionsAndADisabledButton)
{
    CEGUI::Window* parent = m_game->m_gui->CreateWindow("DefaultWindow", "Lobby", nullptr);
    AGuiFrontEndGoPanel panel(parent);
    ASSERT_NE(panel.GetRootWindow(), nullptr);
    EXPECT_EQ(panel.GetRootWindow()->getParent(), parent);
    EXPECT_EQ(panel.GetButton(0)->getText(), GetLocalisedText("gopanel_start"));
    EXPECT_EQ(panel.GetButton(1)->getText(), GetLocalisedText("gopanel_back"));
    EXPECT_FALSE(panel.GetButton(0)->isTextParsingEnabled());

    // A disabled button must not latch a click. Enabled again, the same button takes the next one,
    // so disabling leaves nothing behind.
    panel.SetButtonEnabled(0, false);
    m_game->ClickAt(panel.GetButton(0));
    EXPECT_FALSE(panel.WasButtonClicked(0));
    panel.SetButtonEnabled(0, true);
    m_game->ClickAt(panel.GetButton(0));
    EXPECT_TRUE(panel.WasButtonClicked(0));
    m_game->ClickAt(panel.GetButton(1));
    // The read two lines up has cleared button 0, so a click on the other button must leave it
    // false.
    EXPECT_FALSE(panel.WasButtonClicked(0));
    EXPECT_TRUE(panel.WasButtonClicked(1));
}

TEST(FrontEndMenus, WithoutAStartedGuiNothingIsMade)
{
    // The GUI is never started here, so the elements have no windows. Each call below has to do
    // nothing, and the clicks have to read as false.
    GuiTest::GuiGame game(false);
    AGuiElementFrontEndMainMenu menu;
    menu.SetChoices(kKeys, 3);
    menu.ArrangeChoices();
    EXPECT_FALSE(menu.WasButtonClicked(0));
    AGuiFooterMenu footer;
    footer.SetChoices(kKeys, 3);
    footer.SetCharacter(ACharacterInfo());
    footer.CreateVersionText();
    footer.Update(1.0f);
    EXPECT_EQ(footer.GetRootWindow(), nullptr);
    AGuiFrontEndGoPanel panel;
    panel.SetButtonEnabled(0, false);
    EXPECT_FALSE(panel.WasButtonClicked(0));
}

} // namespace
