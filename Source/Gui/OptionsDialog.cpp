/*
 * Wraps the options layout: a two-column settings list, category and quality boxes, and one value
 * editor that is either a combo box or a slider. The caller fills the lists, chooses the editor
 * with ShowValueCombo or ShowValueSlider and reads the result through HasValidValue and
 * GetNewValue; the editor mode decides which widget those two consult. Nothing is applied to the
 * settings themselves here. Without a started GUI the widgets stay null, and the calls do nothing
 * to them or return defaults.
 */
#include "Gui/OptionsDialog.h"

#include <CEGUI/CEGUI.h>

#include <cmath>

#include "Gui/GuiManager.h"
#include "Root/ConVar.h"

GIMBREL_REGISTER_CLASS_EX(AGuiFrontEndOptions, AGuiElement, GIMBREL_FACTORY(AGuiFrontEndOptions), 1, 0, nullptr,
                          nullptr)

namespace
{

const char kLayout[] = "FrontEndOptions";

CEGUI::ListboxTextItem* MakeCell(const char* text, int id, std::uint32_t colour)
{
    CEGUI::ListboxTextItem* item = MakeGuiListItem(text, unsigned(id), nullptr);
    item->setTextColours(CEGUI::Colour(colour));
    return item;
}

// The item whose text is the box's text; null when none.
CEGUI::ListboxItem* ChosenItem(CEGUI::Combobox* box)
{
    // The choice is found by text, which also covers typed entries. Of two entries with the same
    // text the first is found, so the texts in one box should differ.
    return box ? box->findItemWithText(box->getText(), nullptr) : nullptr;
}

int ChosenId(CEGUI::Combobox* box)
{
    const CEGUI::ListboxItem* item = ChosenItem(box);
    return item ? int(item->getID()) : -1;
}

void AddPositionedItem(CEGUI::Combobox* box, const char* text)
{
    // The id is the count before adding, so entries get 0, 1, 2 in the order added. SetCategory,
    // GetCategory and the quality pair exchange these numbers.
    if (box)
        box->addItem(MakeGuiListItem(text, unsigned(box->getItemCount()), nullptr));
}

void ShowItemWithId(CEGUI::Combobox* box, int id)
{
    if (!box)
        return;
    for (size_t i = 0; i < box->getItemCount(); ++i)
    {
        const CEGUI::ListboxItem* item = box->getListboxItemFromIndex(i);
        if (int(item->getID()) == id)
        {
            // Setting the text is enough to choose the entry, because ChosenItem reads the choice
            // back by text. An id that is not in the box leaves its text as it was.
            box->setText(item->getText());
            return;
        }
    }
}

} // namespace

AGuiFrontEndOptions::AGuiFrontEndOptions()
    : m_pSave(nullptr), m_pQuit(nullptr), m_pCategory(nullptr), m_pQuality(nullptr), m_pValueCombo(nullptr),
      m_pValueScroll(nullptr), m_pSettings(nullptr), m_pNameLabel(nullptr), m_EditorMode(EDITOR_SLIDER),
      m_SliderMin(0), m_SliderMax(0), m_bSizingColumn(false), m_bSnapping(false)
{
    if (!g_pGuiManager || !g_pGuiManager->IsStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout(kLayout, nullptr);
    m_pSave = FindGuiWidget(m_pRootWindow, "FrontEndOptions/Save");
    m_pQuit = FindGuiWidget(m_pRootWindow, "FrontEndOptions/Quit");
    m_pCategory = static_cast<CEGUI::Combobox*>(FindGuiWidget(m_pRootWindow, "FrontEndOptions/Category"));
    m_pQuality = static_cast<CEGUI::Combobox*>(FindGuiWidget(m_pRootWindow, "FrontEndOptions/Quality"));
    m_pValueCombo = static_cast<CEGUI::Combobox*>(FindGuiWidget(m_pRootWindow, "FrontEndOptions/NewValueCombo"));
    m_pValueScroll = static_cast<CEGUI::Scrollbar*>(FindGuiWidget(m_pRootWindow, "FrontEndOptions/NewValueScroll"));
    m_pSettings = static_cast<CEGUI::MultiColumnList*>(FindGuiWidget(m_pRootWindow, "FrontEndOptions/Settings"));
    m_pNameLabel = FindGuiWidget(m_pRootWindow, "FrontEndOptions/NameLabel");

    m_pCategory->setReadOnly(true);
    m_pQuality->setReadOnly(true);
    // This box takes typed text, so its content may match no entry; HasValidValue tests for that.
    m_pValueCombo->setReadOnly(false);

    m_pSettings->addColumn("Setting", 0, CEGUI::UDim(kSettingColumn, 0.0f));
    m_pSettings->addColumn("Value", 1, CEGUI::UDim(1.0f - kColumnGap - kSettingColumn, 0.0f));
    m_pSettings->setSelectionMode(CEGUI::MultiColumnList::RowSingle);
    // Subscribed after both columns exist, since the handler reads column 0 and resizes column 1.
    m_pSettings->subscribeEvent(CEGUI::MultiColumnList::EventListColumnSized,
                                CEGUI::Event::Subscriber(&AGuiFrontEndOptions::OnColumnSized, this));

    m_pNameLabel->setProperty("HorzFormatting", "WordWrapLeftAligned");
    m_pNameLabel->setProperty("VertFormatting", "TopAligned");

    // A document of 1 with a page of 0 makes the scroll position run from 0 to 1, so it can be
    // used directly as a fraction of the slider's range.
    m_pValueScroll->setDocumentSize(1.0f);
    m_pValueScroll->setPageSize(0.0f);
    m_pValueScroll->subscribeEvent(CEGUI::Scrollbar::EventScrollPositionChanged,
                                   CEGUI::Event::Subscriber(&AGuiFrontEndOptions::OnScrollMoved, this));
    m_pValueScroll->hide();
}

AGuiFrontEndOptions::~AGuiFrontEndOptions() = default;

bool AGuiFrontEndOptions::WasSaveClicked()
{
    return WasGuiButtonClicked(m_pSave);
}

bool AGuiFrontEndOptions::WasQuitClicked()
{
    return WasGuiButtonClicked(m_pQuit);
}

void AGuiFrontEndOptions::SetSaveEnabled(bool enabled)
{
    if (m_pSave)
        m_pSave->setEnabled(enabled);
}

void AGuiFrontEndOptions::SetQuitText(const char* text)
{
    if (m_pQuit)
        m_pQuit->setText(GuiText(text));
}

void AGuiFrontEndOptions::ClearSettings()
{
    if (m_pSettings)
        m_pSettings->resetList();
}

void AGuiFrontEndOptions::AddSettingRow(int id, const char* name, const char* value, bool changed)
{
    if (!m_pSettings)
        return;
    const unsigned row = m_pSettings->addRow();
    // Both cells carry the same id, so GetSelectedSetting gets it whichever cell of the row the
    // list reports first.
    m_pSettings->setItem(MakeCell(name, id, kTextColour), 0, row);
    m_pSettings->setItem(MakeCell(value, id, changed ? kChangedColour : kTextColour), 1, row);
}

int AGuiFrontEndOptions::GetSettingCount() const
{
    return m_pSettings ? int(m_pSettings->getRowCount()) : 0;
}

void AGuiFrontEndOptions::SetSettingRow(int row, const char* name, const char* value, bool changed)
{
    // The count is 0 without a list, so this check also guards the null pointer.
    if (row < 0 || row >= GetSettingCount())
        return;
    // Takes the row's position in the grid, not the id given to AddSettingRow. The cells are
    // edited in place and keep their ids; the list is not told, so call RefreshSettings after the
    // last edit.
    auto* nameCell =
        static_cast<CEGUI::ListboxTextItem*>(m_pSettings->getItemAtGridReference(CEGUI::MCLGridRef(unsigned(row), 0)));
    auto* valueCell =
        static_cast<CEGUI::ListboxTextItem*>(m_pSettings->getItemAtGridReference(CEGUI::MCLGridRef(unsigned(row), 1)));
    if (nameCell)
        nameCell->setText(GuiText(name));
    if (valueCell)
    {
        valueCell->setText(GuiText(value));
        valueCell->setTextColours(CEGUI::Colour(changed ? kChangedColour : kTextColour));
    }
}

void AGuiFrontEndOptions::RefreshSettings()
{
    if (m_pSettings)
        m_pSettings->handleUpdatedItemData();
}

int AGuiFrontEndOptions::GetSelectedSetting() const
{
    const CEGUI::ListboxItem* item = m_pSettings ? m_pSettings->getFirstSelectedItem() : nullptr;
    // Returns the id from AddSettingRow, while SelectSetting takes a row. The two agree only if
    // the ids were handed out in row order from 0.
    return item ? int(item->getID()) : -1;
}

void AGuiFrontEndOptions::SelectSetting(int row)
{
    if (row < 0 || row >= GetSettingCount())
        return;
    // In single-row mode, selecting this one cell selects the whole row and drops the earlier
    // selection.
    m_pSettings->setItemSelectState(CEGUI::MCLGridRef(unsigned(row), 0), true);
}

void AGuiFrontEndOptions::AddCategory(const char* text)
{
    AddPositionedItem(m_pCategory, text);
}

void AGuiFrontEndOptions::AddQuality(const char* text)
{
    AddPositionedItem(m_pQuality, text);
}

void AGuiFrontEndOptions::SetCategory(int index)
{
    ShowItemWithId(m_pCategory, index);
}

void AGuiFrontEndOptions::SetQuality(int index)
{
    ShowItemWithId(m_pQuality, index);
}

int AGuiFrontEndOptions::GetCategory() const
{
    return ChosenId(m_pCategory);
}

int AGuiFrontEndOptions::GetQuality() const
{
    return ChosenId(m_pQuality);
}

void AGuiFrontEndOptions::SetQualityVisible(bool visible)
{
    if (m_pQuality)
        m_pQuality->setVisible(visible);
}

void AGuiFrontEndOptions::ShowValueCombo()
{
    // Set before the widget check so that HasValidValue and GetNewValue follow the mode even
    // without a GUI.
    m_EditorMode = EDITOR_COMBO;
    if (!m_pValueCombo)
        return;
    m_pValueCombo->resetList();
    // Emptying the list does not empty the edit box, and leftover text could match one of the new
    // choices.
    m_pValueCombo->setText("");
    m_pValueCombo->show();
    m_pValueScroll->hide();
}

void AGuiFrontEndOptions::AddValueChoice(const char* text, int id)
{
    if (m_pValueCombo)
        m_pValueCombo->addItem(MakeGuiListItem(text, unsigned(id), nullptr));
}

void AGuiFrontEndOptions::SelectValueChoice(int id)
{
    if (m_EditorMode == EDITOR_COMBO)
        ShowItemWithId(m_pValueCombo, id);
}

void AGuiFrontEndOptions::ShowValueSlider(int min, int max, int value)
{
    m_EditorMode = EDITOR_SLIDER;
    m_SliderMin = min;
    m_SliderMax = max;
    if (!m_pValueScroll)
        return;
    m_pValueCombo->hide();
    m_pValueScroll->show();
    // An empty or reversed range would otherwise divide by zero or give a negative step.
    const float span = max > min ? float(max - min) : 1.0f;
    // The step has to be set before the position: moving the thumb raises the event that
    // OnScrollMoved answers by snapping to the current step. For a range of 0 to 4 the step is
    // 0.25, and value 3 goes to 0.75.
    m_pValueScroll->setStepSize(1.0f / span);
    m_pValueScroll->setScrollPosition(float(value - min) / span);
}

bool AGuiFrontEndOptions::HasValidValue() const
{
    // Any slider position maps to a number, so there is nothing to reject.
    if (m_EditorMode == EDITOR_SLIDER)
        return true;
    return ChosenItem(m_pValueCombo) != nullptr;
}

int AGuiFrontEndOptions::GetNewValue() const
{
    if (m_EditorMode == EDITOR_SLIDER)
    {
        const float position = m_pValueScroll ? m_pValueScroll->getScrollPosition() : 0.0f;
        // Rounding absorbs float error in the position: for 10 to 20, a position just under 0.3
        // still gives 13 where truncation would give 12.
        return RoundHalfUp(float(m_SliderMin) + float(m_SliderMax - m_SliderMin) * position);
    }
    // Gives -1 when the text matches no entry, so check HasValidValue first.
    return ChosenId(m_pValueCombo);
}

void AGuiFrontEndOptions::SetNameLabel(const char* text)
{
    if (m_pNameLabel)
        m_pNameLabel->setText(GuiText(text));
}

bool AGuiFrontEndOptions::OnColumnSized(const CEGUI::EventArgs&)
{
    // Setting the second column's width below raises this same event; the flag ends that nested
    // call.
    if (m_bSizingColumn)
        return true;
    m_bSizingColumn = true;
    const float listWidth = m_pSettings->getPixelSize().d_width;
    // A column width can hold a pixel part as well as a relative one, so it is turned into pixels
    // and divided by the list's width to get one fraction.
    const float setting =
        listWidth > 0.0f ? CEGUI::CoordConverter::asAbsolute(m_pSettings->getColumnHeaderWidth(0), listWidth) / listWidth
                         : 0.0f;
    const float value = 1.0f - kColumnGap - setting;
    // When the first column leaves no room, the second keeps its last width instead of getting a
    // zero or negative one.
    if (value > 0.0f)
        m_pSettings->setColumnHeaderWidth(1, CEGUI::UDim(value, 0.0f));
    m_bSizingColumn = false;
    return true;
}

bool AGuiFrontEndOptions::OnScrollMoved(const CEGUI::EventArgs&)
{
    // The library has no track snap: a dragged thumb lands on a step.
    if (m_bSnapping || m_EditorMode != EDITOR_SLIDER)
        return true;
    const float step = m_pValueScroll->getStepSize();
    if (step <= 0.0f)
        return true;
    const float position = m_pValueScroll->getScrollPosition();
    // Rounds to the nearest step. With a step of 0.25, position 0.65 gives floor(2.6 + 0.5) = 3
    // and lands on 0.75, while 0.6 gives floor(2.9) = 2 and lands on 0.5.
    const float snapped = std::floor(position / step + 0.5f) * step;
    if (snapped != position)
    {
        // Moving the thumb raises this event again, and the flag makes the nested call return at
        // once.
        m_bSnapping = true;
        m_pValueScroll->setScrollPosition(snapped);
        m_bSnapping = false;
    }
    return true;
}
