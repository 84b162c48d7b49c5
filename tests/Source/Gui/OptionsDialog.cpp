// The options dialog on the started GUI: the settings list with its two
// columns and colours, the id-carrying combo boxes, and the value editor in
// its combo and slider modes.
#include "GuiTestSupport.h"

#include "Gui/OptionsDialog.h"

namespace
{

// Checks the options dialog both through its own methods and through the CEGUI windows it hands
// out, so that what it answers and what the player sees are compared. The fixture creates a fresh
// dialog once the base class has set up the GUI, and destroys it before the base tears down. Rows,
// combo entries and value choices are added by each test itself, since the dialog starts without
// them. The value editor is one widget area with two modes, and the last Show call decides which
// of them answers for the new value.
class OptionsDialogTest : public GuiTest::StartedGuiTest
{
protected:
    OptionsDialogTest() : StartedGuiTest(false) {}

    // A column width has a relative and a pixel part. This turns both into pixels and divides by
    // the list's width: 0.49 of a 400 pixel list is 196 pixels, and 196 / 400 gives 0.49 again.
    // The result does not depend on how the dialog stored the width.
    float ColumnFraction(int column)
    {
        CEGUI::MultiColumnList* list = m_dialog->GetSettingsList();
        const float width = list->getPixelSize().d_width;
        return CEGUI::CoordConverter::asAbsolute(list->getColumnHeaderWidth(unsigned(column)), width) / width;
    }

    void SetUp() override
    {
        StartedGuiTest::SetUp();
        m_dialog = std::make_unique<AGuiFrontEndOptions>();
    }
    void TearDown() override
    {
        // Left to the member's destructor, the dialog would be destroyed only after the base
        // TearDown had run.
        m_dialog.reset();
        StartedGuiTest::TearDown();
    }

    std::unique_ptr<AGuiFrontEndOptions> m_dialog;
};

TEST_F(OptionsDialogTest, SettingRowsCarryTheirIdAndShowChangesInCyan)
{
    CEGUI::MultiColumnList* list = m_dialog->GetSettingsList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getColumnCount(), 2u);
    EXPECT_EQ(list->getColumnHeaderWidth(0), CEGUI::UDim(0.7f, 0.0f));
    // 0.7 and 0.29 leave 0.01 of the list's width free. The comparison has a tolerance because a
    // float difference such as 0.99 - 0.7 need not be exactly 0.29.
    EXPECT_NEAR(list->getColumnHeaderWidth(1).d_scale, 0.29f, 1e-6f);
    EXPECT_EQ(list->getSelectionMode(), CEGUI::MultiColumnList::RowSingle);

    m_dialog->AddSettingRow(0, "Fog", "On", false);
    m_dialog->AddSettingRow(1, "Shadows", "All objects", true);
    EXPECT_EQ(m_dialog->GetSettingCount(), 2);
    EXPECT_EQ(m_dialog->GetSelectedSetting(), -1);
    // The cast is unchecked, so the lambda may be used only on cells that hold a text item. The
    // grid reference takes the row first, then the column.
    auto cell = [&](unsigned row, unsigned column) {
        return static_cast<CEGUI::ListboxTextItem*>(list->getItemAtGridReference(CEGUI::MCLGridRef(row, column)));
    };
    EXPECT_EQ(cell(1, 0)->getText(), "Shadows");
    EXPECT_EQ(cell(1, 1)->getID(), 1u);
    EXPECT_EQ(cell(0, 1)->getTextColours().d_top_left.getARGB(), AGuiFrontEndOptions::kTextColour);
    EXPECT_EQ(cell(1, 1)->getTextColours().d_top_left.getARGB(), AGuiFrontEndOptions::kChangedColour);
    // Only the value cell of a changed setting is coloured; its name keeps the normal colour.
    EXPECT_EQ(cell(1, 0)->getTextColours().d_top_left.getARGB(), AGuiFrontEndOptions::kTextColour);
    EXPECT_EQ(cell(1, 0)->getSelectionBrushImage()->getName(), "TaharezLook/ListboxSelectionBrush");

    m_dialog->SetSettingRow(1, "Shadows", "None", false);
    m_dialog->SetSettingRow(5, "Nothing", "x", true); // out of range: nothing
    m_dialog->RefreshSettings();
    EXPECT_EQ(cell(1, 1)->getText(), "None");
    EXPECT_EQ(cell(1, 1)->getTextColours().d_top_left.getARGB(), AGuiFrontEndOptions::kTextColour);

    m_dialog->SelectSetting(1);
    EXPECT_EQ(m_dialog->GetSelectedSetting(), 1);
    // Two rows have the indices 0 and 1, so 2 is out of range and must leave the selection alone.
    m_dialog->SelectSetting(2);
    EXPECT_EQ(m_dialog->GetSelectedSetting(), 1);
    m_dialog->ClearSettings();
    EXPECT_EQ(m_dialog->GetSettingCount(), 0);
    EXPECT_EQ(m_dialog->GetSelectedSetting(), -1);
}

TEST_F(OptionsDialogTest, ResizingTheSettingColumnFitsTheValueColumnUnlessNothingIsLeft)
{
    CEGUI::MultiColumnList* list = m_dialog->GetSettingsList();
    list->setColumnHeaderWidth(0, CEGUI::UDim(0.5f, 0.0f));
    // The value column gets what the setting column leaves of 0.99: 0.99 - 0.5 = 0.49.
    EXPECT_NEAR(ColumnFraction(1), 0.49f, 1e-4f);
    // Here 0.99 - 0.995 is negative and no usable width, so the 0.49 of the previous step has to
    // remain.
    list->setColumnHeaderWidth(0, CEGUI::UDim(0.995f, 0.0f));
    EXPECT_NEAR(ColumnFraction(1), 0.49f, 1e-4f) << "past 0.99 the value column stays";
}

TEST_F(OptionsDialogTest, CategoryAndQualityAnswerTheIdOfTheShownText)
{
    for (const char* text : {"Graphics", "Controls", "Sound"})
        m_dialog->AddCategory(text);
    for (const char* text : {"Low", "High", "Custom"})
        m_dialog->AddQuality(text);
    // Adding entries selects none of them, and -1 stands for that.
    EXPECT_EQ(m_dialog->GetCategory(), -1);
    m_dialog->SetCategory(2);
    // Ids follow the order of adding: Graphics 0, Controls 1, Sound 2.
    EXPECT_EQ(m_dialog->GetCategoryBox()->getText(), "Sound");
    EXPECT_EQ(m_dialog->GetCategory(), 2);
    m_dialog->SetQuality(1);
    EXPECT_EQ(m_dialog->GetQuality(), 1);
    // The answer comes from the text in the box, so a text that matches no entry gives -1 even
    // though High was chosen before.
    m_dialog->GetQualityBox()->setText("Medium");
    EXPECT_EQ(m_dialog->GetQuality(), -1);
    m_dialog->SetQualityVisible(false);
    EXPECT_FALSE(m_dialog->GetQualityBox()->isVisible());
}

TEST_F(OptionsDialogTest, ValueComboAcceptsOnlyItsChoices)
{
    m_dialog->ShowValueCombo();
    EXPECT_EQ(m_dialog->GetEditorMode(), AGuiFrontEndOptions::EDITOR_COMBO);
    EXPECT_TRUE(m_dialog->GetValueCombo()->isVisible());
    EXPECT_FALSE(m_dialog->GetValueScroll()->isVisible());
    EXPECT_FALSE(m_dialog->HasValidValue()) << "empty";
    for (int v : {256, 512, 1024})
        m_dialog->AddValueChoice(std::to_string(v).c_str(), v);
    // CEGUI keeps item ids unsigned, so -3 is stored as a huge number and has to be converted back
    // to int when read.
    m_dialog->AddValueChoice("minus", -3);
    m_dialog->SelectValueChoice(512);
    EXPECT_EQ(m_dialog->GetValueCombo()->getText(), "512");
    EXPECT_TRUE(m_dialog->HasValidValue());
    EXPECT_EQ(m_dialog->GetNewValue(), 512);
    m_dialog->SelectValueChoice(-3);
    EXPECT_EQ(m_dialog->GetNewValue(), -3) << "negative ids round-trip";

    m_dialog->GetValueCombo()->setText("700");
    EXPECT_FALSE(m_dialog->HasValidValue());
    // As choices may be negative, -1 alone does not prove that the value is invalid; HasValidValue
    // is the call that decides.
    EXPECT_EQ(m_dialog->GetNewValue(), -1);

    // Showing the combo again starts it afresh, so choices of the setting edited before cannot mix
    // with those of the next.
    m_dialog->ShowValueCombo();
    EXPECT_EQ(m_dialog->GetValueCombo()->getItemCount(), 0u);
    EXPECT_EQ(m_dialog->GetValueCombo()->getText(), "");
}

TEST_F(OptionsDialogTest, SliderGivesTheRoundedValueOfItsPosition)
{
    m_dialog->ShowValueSlider(0, 100, 30);
    EXPECT_EQ(m_dialog->GetEditorMode(), AGuiFrontEndOptions::EDITOR_SLIDER);
    EXPECT_FALSE(m_dialog->GetValueCombo()->isVisible());
    EXPECT_TRUE(m_dialog->GetValueScroll()->isVisible());
    EXPECT_TRUE(m_dialog->HasValidValue());
    EXPECT_EQ(m_dialog->GetNewValue(), 30);
    // One step is one whole value: 1 / (100 - 0) = 0.01.
    EXPECT_FLOAT_EQ(m_dialog->GetValueScroll()->getStepSize(), 0.01f);
    m_dialog->GetValueScroll()->setScrollPosition(0.456f);
    // 0.456 * 100 = 45.6, which rounds to 46, and 46 / 100 is the 0.46 expected of the scroll bar.
    EXPECT_EQ(m_dialog->GetNewValue(), 46);
    EXPECT_NEAR(m_dialog->GetValueScroll()->getScrollPosition(), 0.46f, 1e-5f) << "lands on a step";

    // A minimum other than 0 checks the offset: 100 lies at (100 - 25) / 175, about 0.43, and must
    // read back as 100.
    m_dialog->ShowValueSlider(25, 200, 100);
    EXPECT_EQ(m_dialog->GetNewValue(), 100);
    m_dialog->SelectValueChoice(5); // the slider ignores choices
    EXPECT_EQ(m_dialog->GetNewValue(), 100);
}

TEST_F(OptionsDialogTest, ButtonsLatchAndNameLabelWraps)
{
    EXPECT_FALSE(m_dialog->WasSaveClicked());
    m_game->ClickAt(m_dialog->GetQuitButton());
    // Reading a click clears it, so one click is reported once and a second read gives false.
    EXPECT_TRUE(m_dialog->WasQuitClicked());
    EXPECT_FALSE(m_dialog->WasQuitClicked());
    m_dialog->SetSaveEnabled(false);
    EXPECT_TRUE(m_dialog->GetSaveButton()->isDisabled());
    m_dialog->SetQuitText("Discard changes");
    EXPECT_EQ(m_dialog->GetQuitButton()->getText(), "Discard changes");
    m_dialog->SetNameLabel("How far");
    EXPECT_EQ(m_dialog->GetNameLabel()->getText(), "How far");
    EXPECT_EQ(m_dialog->GetNameLabel()->getProperty("HorzFormatting"), "WordWrapLeftAligned");
    EXPECT_EQ(m_dialog->GetNameLabel()->getProperty("VertFormatting"), "TopAligned");
}

} // namespace
