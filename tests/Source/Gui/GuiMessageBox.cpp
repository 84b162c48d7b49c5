// The message box on the started GUI: its rectangle by the message's
// character count, the choice places, the click latches, the window names,
// plain texts, the box without a GUI, and the loading state's box.
#include "GuiTestSupport.h"

#include <string>

#include "Gui/GuiMessageBox.h"
#include "Root/GameLoader.h"
#include "State/LoadGameState.h"

namespace
{

using GuiMessageBoxTest = GuiTest::StartedGuiTest;
// Checks the message box through the windows it creates and the choices it reports. A test creates
// a box, adds choices, arranges them, then steps the game and clicks with the scripted mouse
// before asking for the clicked choice. The box window is always named "MessageBox" under the
// root, so one box has to be gone before the next is looked up by that name. The last tests use
// the box without a started GUI and inside the loading state, which owns its box.
constexpr float kWidth = GuiTest::StartedGuiTest::kWidth;
constexpr float kHeight = GuiTest::StartedGuiTest::kHeight;

// Counts pieces, not bytes: a two-byte character repeated 119 times is 238 bytes long.
std::string Repeat(const char* piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

TEST_F(GuiMessageBoxTest, RectangleGrowsFrom120CharactersAndTheFrameIsDrawnInsideIt)
{
    // The two-byte rows separate characters from bytes: 119 of them take 238 bytes and must still
    // get the small box.
    const struct
    {
        const char* name;
        std::string text;
        bool large;
    } rows[] = {
        {"empty", "", false},
        {"119", Repeat("x", 119), false},
        {"120", Repeat("x", 120), true},
        {"119 two-byte", Repeat("\xC3\xA9", 119), false},
        {"120 two-byte", Repeat("\xC3\xA9", 120), true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Local to the loop, so each row's box is destroyed before the next one creates a window
        // of the same name.
        AGuiMessageBox box;
        box.Create("title", row.text.c_str());
        CEGUI::Window* frame = box.GetRootWindow();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getName(), "MessageBox");
        EXPECT_EQ(frame->getParent(), Root());
        // The small box covers 0.2 to 0.8 across and 0.3 to 0.7 down, the large one 0.1 to 0.9 and
        // 0.25 to 0.85; both are centred across the screen only, the large one sitting slightly
        // low.
        const float x = row.large ? 0.1f : 0.2f, y = row.large ? 0.25f : 0.3f;
        const float w = row.large ? 0.8f : 0.6f, h = row.large ? 0.6f : 0.4f;
        GuiTest::ExpectRelativeArea(frame, x, y, w, h);
        // Checks the pixels as well as the relative area, since a wrong parent size would leave
        // the fractions right and the box in the wrong place.
        const CEGUI::Rectf rect = frame->getUnclippedOuterRect().get();
        EXPECT_NEAR(rect.left(), x * kWidth, 0.5f);
        EXPECT_NEAR(rect.top(), y * kHeight, 0.5f);
        EXPECT_NEAR(rect.getWidth(), w * kWidth, 0.5f);
        EXPECT_NEAR(rect.getHeight(), h * kHeight, 0.5f);
        auto* frameWindow = static_cast<CEGUI::FrameWindow*>(frame);
        EXPECT_FALSE(frameWindow->isCloseButtonEnabled());
        EXPECT_FALSE(frameWindow->isRollupEnabled());
        EXPECT_TRUE(frame->isAlwaysOnTop());
        // The text sits inside the frame.
        const CEGUI::Rectf text = box.GetTextWindow()->getUnclippedOuterRect().get();
        EXPECT_GE(text.left(), rect.left());
        EXPECT_LE(text.right(), rect.right());
        EXPECT_GE(text.top(), rect.top());
        EXPECT_LE(text.bottom(), rect.bottom());
    }
}

TEST_F(GuiMessageBoxTest, TextWindowHoldsThePlainMessage)
{
    AGuiMessageBox box;
    // Both strings contain what CEGUI would read as a formatting tag, and the message ends in a
    // cut UTF-8 sequence. With parsing off the tags stay visible characters, so a name typed by a
    // player can't change the font, and the cut bytes become one U+FFFD.
    box.Create("Level [font='x']", "Host [font='Title-48'] left \xE2\x82");
    ASSERT_TRUE(Root()->isChild("MessageBox/Text"));
    CEGUI::Window* text = Root()->getChild("MessageBox/Text");
    EXPECT_EQ(text, box.GetTextWindow());
    EXPECT_EQ(text->getType(), "TaharezLook/StaticText");
    EXPECT_FALSE(text->isTextParsingEnabled());
    EXPECT_EQ(text->getProperty("HorzFormatting"), "WordWrapLeftAligned");
    EXPECT_EQ(text->getProperty("FrameEnabled"), "false");
    EXPECT_EQ(text->getProperty("BackgroundEnabled"), "false");
    EXPECT_EQ(text->getTextVisual(), GuiText("Host [font='Title-48'] left \xE2\x82"));
    EXPECT_EQ(text->getTextVisual()[text->getTextVisual().length() - 1], CEGUI::utf32(0xFFFD));
    EXPECT_EQ(box.GetRootWindow()->getTextVisual(), "Level [font='x']");
    // SetText() must reach the window already made as well as the box's own copy, and it must keep
    // the tags plain too.
    box.SetText("Now [b]");
    EXPECT_EQ(text->getTextVisual(), "Now [b]");
    EXPECT_EQ(box.GetText(), "Now [b]");
    m_game->Step(); // drawn without a throw
}

TEST_F(GuiMessageBoxTest, ChoicesArePlacedAcrossTheFootAndAFifthIsIgnored)
{
    // With two or more choices, choice i starts at 0.1 + 0.8 * i / count, so the second of three
    // is at about 0.367. A single choice is the exception and goes to the right at 0.7.
    const struct
    {
        int count;
        float x[4];
    } rows[] = {{1, {0.7f}}, {2, {0.1f, 0.5f}}, {3, {0.1f, 0.1f + 0.8f / 3, 0.1f + 1.6f / 3}}, {4, {0.1f, 0.3f, 0.5f, 0.7f}}};
    for (const auto& row : rows)
    {
        AGuiMessageBox box;
        box.Create("t", "m");
        // AddChoice() returns the number of choices after the call, not the index of the new one,
        // hence i + 1.
        for (int i = 0; i < row.count; ++i)
            EXPECT_EQ(box.AddChoice(("c" + std::to_string(i)).c_str()), i + 1);
        box.ArrangeChoices();
        for (int i = 0; i < row.count; ++i)
        {
            SCOPED_TRACE(std::to_string(row.count) + " " + std::to_string(i));
            CEGUI::Window* button = box.GetChoiceButton(i);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->getParent(), box.GetRootWindow());
            EXPECT_EQ(button->getType(), "TaharezLook/Button");
            EXPECT_EQ(button->getText(), ("c" + std::to_string(i)).c_str());
            GuiTest::ExpectRelativeArea(button, row.x[i], 0.8f, 0.25f, 0.18f);
        }
    }

    AGuiMessageBox full;
    full.Create("t", "m");
    std::string names[4];
    for (int i = 0; i < 4; ++i)
    {
        full.AddChoice("c");
        names[i] = full.GetChoiceButton(i)->getName().c_str();
    }
    const size_t children = full.GetRootWindow()->getChildCount();
    // The refused fifth returns the unchanged count of 4, and the child count below shows that no
    // stray button was created for it.
    EXPECT_EQ(full.AddChoice("fifth"), 4);
    EXPECT_EQ(full.GetRootWindow()->getChildCount(), children);
    // Names never repeat across boxes.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(names[i], names[j]);
    EXPECT_EQ(names[0].rfind("Choice", 0), 0u);
}

TEST_F(GuiMessageBoxTest, ClickedChoicesComeBackLowerFirst)
{
    AGuiMessageBox box;
    box.Create("t", "m");
    for (const char* text : {"a", "b", "c"})
        box.AddChoice(text);
    box.ArrangeChoices();
    // Gives the arranged buttons a step before the first click, and shows that no choice reads as
    // clicked until then.
    m_game->Step();
    EXPECT_EQ(box.GetClickedChoice(), -1);

    // Two clicks before the owner reads.
    m_game->ClickAt(box.GetChoiceButton(2));
    m_game->ClickAt(box.GetChoiceButton(0));
    // Choice 2 was clicked first, but the read goes by index. Each call clears just the latch it
    // reports, so the other click waits for the next call.
    EXPECT_EQ(box.GetClickedChoice(), 0);
    EXPECT_EQ(box.GetClickedChoice(), 2);
    EXPECT_EQ(box.GetClickedChoice(), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(WasGuiButtonClicked(box.GetChoiceButton(i))) << i;
    EXPECT_GT(m_game->MixPeak(4096), 0.0f) << "the click sound";
}

TEST(GuiMessageBox, WithoutAStartedGuiKeepsItsTexts)
{
    // With no GUI the box has no windows, but titles, texts and choice counts are kept in the box
    // itself and must still be right.
    GuiTest::GuiGame game(false);
    AGuiMessageBox box;
    box.Create("Loading", "Receiving");
    EXPECT_EQ(box.AddChoice("Quit"), 1);
    box.ArrangeChoices();
    box.SetText("Ready");
    EXPECT_EQ(box.GetRootWindow(), nullptr);
    EXPECT_EQ(box.GetTextWindow(), nullptr);
    EXPECT_EQ(box.GetTitle(), "Loading");
    EXPECT_EQ(box.GetText(), "Ready");
    EXPECT_EQ(box.GetChoiceCount(), 1);
    EXPECT_EQ(box.GetChoiceText(0), "Quit");
    EXPECT_EQ(box.GetClickedChoice(), -1);
}

// A hosted game without a rules variant fails in its second step.
// Host settings for a loading state, which owns them.
AGameStartSettings* HostSettings()
{
    auto* settings = new AGameStartSettings();
    settings->m_bServer = true;
    settings->m_bClient = true;
    // No variant is chosen, which is what makes the second Update() below fail.
    settings->m_RulesVariant = -1;
    return settings;
}

TEST_F(GuiMessageBoxTest, LoadingStateShowsItsStepsAndQuitsOnTheChoice)
{
    // The expected texts are looked up by key, so a key without a text would spoil the comparisons
    // below.
    ASSERT_NE(GetLocalisedText("loading_failed"), nullptr);
    {
        ALoadGameState state(HostSettings());
        // Fetched by name from the root, which shows that the state's constructor already put its
        // box on screen.
        CEGUI::Window* frame = Root()->getChild("MessageBox");
        EXPECT_EQ(frame, state.GetMessageBox()->GetRootWindow());
        EXPECT_EQ(frame->getText(), GetLocalisedText("loading_title"));
        ASSERT_EQ(state.GetMessageBox()->GetChoiceCount(), 1);
        EXPECT_EQ(state.GetMessageBox()->GetChoiceButton(0)->getText(), GetLocalisedText("loading_quit"));
        EXPECT_EQ(Root()->getChild("MessageBox/Text")->getText(), GetLocalisedText("loading_initial"));
        state.Update(1.0f / 30);
        state.Update(1.0f / 30);
        EXPECT_EQ(state.GetStep(), ALoadGameState::STEP_FAILED);
        EXPECT_EQ(Root()->getChild("MessageBox/Text")->getText(), GetLocalisedText("loading_failed"));
    }
    EXPECT_FALSE(Root()->isChild("MessageBox")) << "destroyed with the state";

    ALoadGameState state(HostSettings());
    m_game->Step();
    m_game->ClickAt(state.GetMessageBox()->GetChoiceButton(0));
    // One update is enough here, against two in the block above, because the clicked choice ends
    // the loading.
    state.Update(1.0f / 30);
    EXPECT_EQ(state.GetStep(), ALoadGameState::STEP_FAILED);
    EXPECT_EQ(Root()->getChild("MessageBox/Text")->getText(), GetLocalisedText("loading_failed"));
}

} // namespace
