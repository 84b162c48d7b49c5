// The character dialogs and the campaign-level dialog on the library's null
// renderer: the select list's create item and captions, item values, the
// create form's name rules, colour bars, look choosers and named buttons,
// and the campaign chooser's arrows.
#include <CEGUI/CEGUI.h>

#include <string>

#include "Gui/CampaignLevelDialog.h"
#include "Gui/CharacterDialogs.h"
#include "GuiTestSupport.h"
#include "Locale/LocaleManager.h"
#include "Player/Character/CharacterInfo.h"

namespace
{

// Gives the dialog tests a started GUI and two shorthands: captions as std::string, and a button
// press made by latching. A press is latched first and the dialog asked or updated afterwards,
// with no mouse input involved.
class CharacterDialogs : public GuiTest::StartedGuiTest
{
protected:
    CharacterDialogs() : StartedGuiTest(false) {}
    static std::string Text(const CEGUI::Window* window) { return window->getText().c_str(); }
    void Latch(CEGUI::Window* button) { LatchGuiButton(button); }
};

} // namespace

TEST_F(CharacterDialogs, TheSelectListStartsWithTheCreateItemAndCaptionsStartByTheSelection)
{
    AGuiFrontEndSelectCharacter dialog;
    CEGUI::Listbox* list = dialog.GetList();
    ASSERT_EQ(list->getItemCount(), 1u);
    EXPECT_EQ(std::string(list->getListboxItemFromIndex(0)->getText().c_str()), GetLocalisedText("create_character"));
    EXPECT_TRUE(list->getListboxItemFromIndex(0)->isSelected());
    // The create item is selected but is no character, so the answer is -1.
    EXPECT_EQ(dialog.GetSelectedCharacter(), -1);
    // Captions and disabled states are read after an Update throughout, since a change of the
    // selection is followed by one before its effect is checked.
    dialog.Update(0.0f);
    EXPECT_EQ(Text(dialog.GetStart()), GetLocalisedText("newcharacter"));
    EXPECT_TRUE(dialog.GetDelete()->isDisabled());
    EXPECT_FALSE(dialog.GetStart()->isDisabled());
    Latch(dialog.GetDelete());
    EXPECT_FALSE(dialog.WasDeleteClicked()) << "the create item cannot be deleted";

    ACharacterInfo wren;
    wren.InitNew("Wren [b]");
    // The number belongs to the caller and is not the place in the list: the second item added
    // carries 0 but stands at index 2, after the create item and number 4. The last argument
    // selects the new item, so 0 is the answer below.
    dialog.AddCharacter(wren, 4, false);
    dialog.AddCharacter(wren, 0, true);
    dialog.Update(0.0f);
    EXPECT_EQ(dialog.GetSelectedCharacter(), 0);
    EXPECT_EQ(Text(dialog.GetStart()), GetLocalisedText("selectcharacter"));
    EXPECT_FALSE(dialog.GetDelete()->isDisabled());
    Latch(dialog.GetDelete());
    EXPECT_TRUE(dialog.WasDeleteClicked());
    EXPECT_FALSE(dialog.WasStartClicked());
    Latch(dialog.GetStart());
    EXPECT_TRUE(dialog.WasStartClicked());
    // CEGUI reads square brackets in a text as formatting tags, so a name with "[b]" shows whether
    // it survives unchanged.
    EXPECT_EQ(std::string(list->getListboxItemFromIndex(1)->getText().c_str()), "Wren [b]") << "names as typed";

    // With no selection at all Start is disabled as well, unlike with the create item, and a
    // latched press on it does not count.
    list->clearAllSelections();
    dialog.Update(0.0f);
    EXPECT_TRUE(dialog.GetStart()->isDisabled());
    Latch(dialog.GetStart());
    EXPECT_FALSE(dialog.WasStartClicked()) << "nothing selected";
    dialog.ResetList();
    EXPECT_EQ(list->getItemCount(), 1u);
    EXPECT_EQ(dialog.GetSelectedCharacter(), -1);
}

TEST_F(CharacterDialogs, TheCreateFormChecksTheNameAfterItsLeadingBlanks)
{
    AGuiFrontEndCreateCharacter dialog;
    // The limit is 20 characters and is applied after the leading blanks are dropped: 3 blanks and
    // 20 digits pass, 21 digits fail. Blanks inside a name stay. A name of nothing but blanks is
    // null, not an empty string.
    const struct
    {
        const char* typed;
        const char* name; // null: blank
        bool valid;
    } rows[] = {
        {"   12345678901234567890", "12345678901234567890", true},
        {"123456789012345678901", "123456789012345678901", false},
        {"    ", nullptr, false},
        {"", nullptr, false},
        {" Rosa Quill 7", "Rosa Quill 7", true},
    };
    std::string last;
    for (const auto& row : rows)
    {
        dialog.GetNameBox()->setText(row.typed);
        const std::string name = row.name ? row.name : "";
        EXPECT_EQ(dialog.GetName() ? std::string(dialog.GetName()) : std::string("(null)"),
                  row.name ? row.name : "(null)")
            << row.typed;
        EXPECT_EQ(dialog.IsNameValid(), row.valid) << row.typed;
        // The change is measured against the name at the last Update, not against the typed text.
        // The fourth row goes from four blanks to an empty box, both without a name, so it counts
        // as unchanged.
        EXPECT_EQ(dialog.HasNameChanged(), name != last) << row.typed;
        last = name;
        dialog.Update(0.0f);
        EXPECT_FALSE(dialog.HasNameChanged()) << row.typed;
        EXPECT_EQ(!dialog.GetStart()->isDisabled(), row.valid) << row.typed;
    }
    // The last row left a valid name in the box, so the taken mark alone must disable Start.
    dialog.SetNameTaken(true);
    dialog.Update(0.0f);
    EXPECT_TRUE(dialog.GetStart()->isDisabled()) << "a taken name";
    // The box takes far more than the 20 allowed characters, so a long name can be typed and is
    // then refused, not silently cut.
    EXPECT_EQ(static_cast<CEGUI::Editbox*>(dialog.GetNameBox())->getMaxTextLength(), 199u);
}

TEST_F(CharacterDialogs, ColourBarsKeepTheColourAndLookChoosersStopAtTheirEnds)
{
    AGuiFrontEndCreateCharacter dialog;
    // The middle channel is 0xC8, 200 of 255 or about 0.78 of the full range. That is no multiple
    // of the bars' 0.1 step, so the value must come back without being rounded to a step.
    dialog.SetColour(0xFF00C800);
    EXPECT_EQ(dialog.GetColour(), 0xFF00C800u);
    for (int channel = 0; channel < 3; ++channel)
    {
        EXPECT_FLOAT_EQ(dialog.GetColourBar(channel)->getStepSize(), 0.1f);
        EXPECT_FLOAT_EQ(dialog.GetColourBar(channel)->getDocumentSize(), 1.0f);
    }
    // The top byte comes back as 0xFF although 0 was given: three bars carry the colour, and the
    // result is opaque.
    dialog.SetColour(0);
    EXPECT_EQ(dialog.GetColour(), 0xFF000000u);

    // A reference into the dialog, so the fields read after the presses show the new state.
    const AGuiFrontEndCreateCharacter::ALookChooser& main = dialog.GetMainChooser();
    EXPECT_EQ(main.Current, 0);
    EXPECT_EQ(Text(main.Text), GetLocalisedText("mainlook_0"));
    EXPECT_TRUE(main.Left->isDisabled());
    EXPECT_FALSE(main.Right->isDisabled());
    // Five presses from look 0, with 3 as the last: the two extra ones must neither wrap round nor
    // run past the end. An Update after each press lets the dialog act on it before the next.
    for (int i = 0; i < 5; ++i)
    {
        Latch(main.Right);
        dialog.Update(0.0f);
    }
    EXPECT_EQ(dialog.GetMainLook(), 3);
    EXPECT_EQ(Text(main.Text), GetLocalisedText("mainlook_3"));
    EXPECT_FALSE(main.Left->isDisabled());
    EXPECT_TRUE(main.Right->isDisabled());
    // The choosers are independent: moving the main look leaves the wheel look at 0.
    EXPECT_EQ(dialog.GetWheelLook(), 0);

    // The buttons made by code carry the names the GUI map shows.
    EXPECT_EQ(std::string(main.Left->getName().c_str()), "MainTypePrev");
    EXPECT_EQ(std::string(dialog.GetWheelChooser().Right->getName().c_str()), "WheelTypeNext");
    // The rotate buttons hang on the root window and not inside the dialog's own.
    EXPECT_EQ(dialog.GetRotateLeft()->getParent(), Root());
    EXPECT_EQ(std::string(dialog.GetRotateRight()->getName().c_str()), "RotateRight");
    EXPECT_FALSE(dialog.IsRotateLeftPushed() || dialog.IsRotateRightPushed());
}

TEST_F(CharacterDialogs, TheCampaignChooserEnablesItsArrowsByPlace)
{
    AGuiFrontEndSelectCampaignLevel dialog;
    EXPECT_EQ(dialog.GetSelectedCampaign(), -1);
    dialog.AddCampaign(7, "Tour");
    // A single campaign is both first and last, so both arrows are disabled.
    ASSERT_TRUE(dialog.SelectFirstCampaign());
    EXPECT_TRUE(dialog.GetPrevious()->isDisabled());
    EXPECT_TRUE(dialog.GetNext()->isDisabled()) << "one campaign";
    dialog.AddCampaign(8, "Cup");
    dialog.AddCampaign(9, "Fixture [x]");
    ASSERT_TRUE(dialog.SelectCampaign(7));
    EXPECT_TRUE(dialog.GetPrevious()->isDisabled());
    EXPECT_FALSE(dialog.GetNext()->isDisabled());
    // Campaigns are known by the caller's numbers 7, 8 and 9, and the arrow moves by place. Two
    // presses reach 9 and the other two must change nothing.
    for (int i = 0; i < 4; ++i)
    {
        Latch(dialog.GetNext());
        dialog.Update(0.0f);
    }
    EXPECT_EQ(dialog.GetSelectedCampaign(), 9) << "never past the end";
    EXPECT_EQ(Text(dialog.GetCampaignName()), "Fixture [x]");
    EXPECT_TRUE(dialog.GetNext()->isDisabled());
    // An unknown number does more than fail: it clears the selection, so the name goes empty and
    // the answer is -1 where it was 9.
    EXPECT_FALSE(dialog.SelectCampaign(3));
    EXPECT_EQ(Text(dialog.GetCampaignName()), "");
    EXPECT_EQ(dialog.GetSelectedCampaign(), -1);
    EXPECT_EQ(std::string(dialog.GetNext()->getName().c_str()), "CampaignNext");

    dialog.AddHeading("Stage 1");
    dialog.AddLevel(0, "map_puzzle01", "", true, 2, 12.5f, true);
    dialog.AddLevel(1, "map_race01", "", false, 0, -1.0f, false);
    // Level 0 is a real level and must be found, so its number has to stay distinct from the ID 0
    // that marks a disabled tile.
    EXPECT_TRUE(dialog.HasLevel(0));
    EXPECT_FALSE(dialog.HasLevel(1)) << "a disabled tile has ID 0";
    EXPECT_FALSE(dialog.SelectLevel(1));
    EXPECT_TRUE(dialog.SelectLevel(0));
    EXPECT_EQ(dialog.GetSelectedLevel(), 0);
    // Asking for -1 returns false like any failed choice, and it also drops the level selected
    // before.
    EXPECT_FALSE(dialog.SelectLevel(-1));
    EXPECT_EQ(dialog.GetSelectedLevel(), -1);
}
