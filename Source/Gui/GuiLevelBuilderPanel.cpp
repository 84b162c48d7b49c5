/*
 * Drives the level builder's main panel and supplies the views the builder works through. Update
 * has to run once per step: it moves the spin boxes on, brings the user data list, its model and
 * the edit fields into line, and notes an opened menu. Mouse events on the piece grid only change
 * the selection or raise a request. The builder then polls the Was... methods, some of which lower
 * their flag when read. The last part wraps the context menu, target picker and GUI manager as
 * views and hands them out through a replaceable factory.
 */
#include "Gui/GuiLevelBuilderPanel.h"

#include <CEGUI/CEGUI.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Gui/GuiContextMenu.h"
#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "Locale/LocaleManager.h"
#include "State/TargetHelper.h"

GIMBREL_REGISTER_CLASS_EX(AGuiLevelBuilderPanel, AGuiElement, nullptr, 1, 0, nullptr, nullptr)

const char* const AGuiLevelBuilderPanel::kMenuItemNames[LEVELBUILDER_MENU_COUNT] = {
    "LevelBuilder/MenuOpen",         "LevelBuilder/MenuNew",       "LevelBuilder/MenuSave",
    "LevelBuilder/MenuSaveAs",       "LevelBuilder/MenuQuit",      "LevelBuilder/MenuProps",
    "LevelBuilder/MenuRun",          "LevelBuilder/MenuLevelShot", "LevelBuilder/MenuAddCameraNode",
    "LevelBuilder/MenuRemoveCameraNode", "LevelBuilder/MenuRunFlyby"};

namespace
{

const char kLayoutName[] = "LevelBuilder";
const char kImageset[] = "LevelBuilder";
// The order counts: boxes 0 to 2 are read and written as offsets x, y, z, and boxes 3 to 5 as
// rotations x, y, z.
const char* const kSpinBoxNames[AGuiLevelBuilderPanel::kSpinBoxCount] = {"OffX", "OffY", "OffZ",
                                                                         "RotX", "RotY", "RotZ"};
// Indexed by the builder's button numbers, so the order has to follow them.
const char* const kButtonNames[LEVELBUILDER_BUTTON_COUNT] = {
    "LevelBuilder/DelSection", "LevelBuilder/MeldSection", "LevelBuilder/NextPortal",
    "LevelBuilder/NextParentPortal", "LevelBuilder/AddUserData"};
constexpr float kCellSize = 32.0f;
// From one cell's left edge to the next: 32 pixels of image and 10 of gap. Column 2 starts at 10 +
// 2 * 42 = 94.
constexpr float kCellSpacing = 42.0f;
constexpr float kCellMargin = 10.0f;
constexpr std::uint32_t kLabelColour = 0xff141432u;

// Every widget is looked up by its own name anywhere below the panel (the
// tab control moves its pages into a pane of its own).
CEGUI::Window* Widget(CEGUI::Window* root, const char* name)
{
    // Cuts the layout's name off first, since the search goes by the widget's own name:
    // "LevelBuilder/OffXUp" is looked up as "OffXUp". A name without that prefix is used as it is.
    const std::size_t prefix = std::strlen(kLayoutName);
    if (std::strncmp(name, kLayoutName, prefix) == 0 && name[prefix] == '/')
        name += prefix + 1;
    return FindGuiWidgetRecursive(root, name);
}

bool IsPushed(CEGUI::Window* window)
{
    auto* button = dynamic_cast<CEGUI::ButtonBase*>(window);
    return button && button->isPushed();
}

bool ShiftHeld()
{
    // Without an input manager shift counts as not held, so a click then only selects.
    if (!g_pInputManager)
        return false;
    const uint8_t* snapshot = g_pInputManager->GetCurrentSnapshot();
    return g_pInputManager->IsDown(KEY_LSHIFT, snapshot) || g_pInputManager->IsDown(KEY_RSHIFT, snapshot);
}

std::string Formatted(float value)
{
    char text[64];
    // Three decimals is also the precision the boxes keep, because their values are read back from
    // this text.
    std::snprintf(text, sizeof(text), "%0.3f", double(value));
    return text;
}

} // namespace

// Spin box.

void AGuiLevelBuilderSpinBox::Find(CEGUI::Window* root, const char* name)
{
    // "OffX" leads to the widgets "OffXBox", "OffXUp" and "OffXDown".
    char path[64];
    std::snprintf(path, sizeof(path), "LevelBuilder/%sBox", name);
    m_pBox = Widget(root, path);
    std::snprintf(path, sizeof(path), "LevelBuilder/%sUp", name);
    m_pUp = Widget(root, path);
    std::snprintf(path, sizeof(path), "LevelBuilder/%sDown", name);
    m_pDown = Widget(root, path);
}

// Steps the value while an arrow is held, at most once per repeat interval, and otherwise takes
// over what stands in the box. Find must have found the box before, as its text is read on every
// call.
void AGuiLevelBuilderSpinBox::Update(float dt)
{
    // A step is reported only until the next Update, so it has to be polled once per step.
    m_bStepped = false;
    m_RepeatClock -= dt;
    bool due = false;
    if (m_RepeatClock <= 0.0f)
    {
        // Held at zero so that waiting time doesn't build up. With an interval of 0.25 and a dt of
        // 0.1 the clock goes 0.15, 0.05, 0, so a held arrow steps on every third update.
        m_RepeatClock = 0.0f;
        due = true;
    }
    const bool up = IsPushed(m_pUp);
    const bool down = IsPushed(m_pDown);
    // With both arrows held the two steps cancel out, yet the update still counts as a step.
    if (due && (up || down))
    {
        if (up)
            m_Value += m_Step;
        if (down)
            m_Value -= m_Step;
        m_bStepped = true;
        m_RepeatClock = m_RepeatInterval;
        m_pBox->setText(Formatted(m_Value));
        // Reads the rounded text back so that the value is the one shown: 1.0004 is written as
        // "1.000" and becomes 1.
        m_Value = float(std::atof(m_pBox->getText().c_str()));
        return;
    }
    // Letting go clears the wait, so the next press steps at once, however soon it comes.
    if (!up && !down)
        m_RepeatClock = 0.0f;
    // Takes over typed text without raising m_bStepped. Text that doesn't start with a number
    // gives 0.
    m_Value = float(std::atof(m_pBox->getText().c_str()));
}

void AGuiLevelBuilderSpinBox::SetValue(float value)
{
    m_Value = value;
    // Makes an arrow that is still held wait a full interval before it steps on from the new
    // value. With no arrow held the next Update clears the clock.
    m_RepeatClock = m_RepeatInterval;
    if (m_pBox)
        m_pBox->setText(Formatted(value));
}

// Panel.

AGuiLevelBuilderPanel::AGuiLevelBuilderPanel()
    : m_pMenu(nullptr), m_pMenuItems{}, m_pTrackGroupPrev(nullptr), m_pTrackGroupNext(nullptr),
      m_pTrackGroupName(nullptr), m_pSectionGrid(nullptr), m_pSelectedCell(nullptr), m_pAddSection(nullptr),
      m_pButtons{}, m_pRestrictPortal(nullptr), m_pUserDataList(nullptr), m_pDelUserData(nullptr),
      m_pCloneUserData(nullptr), m_pUserDataName(nullptr), m_pUserDataValue(nullptr), m_bUserDataChanged(false),
      m_bAddSectionRequested(false), m_bMenuOpen(false)
{
    // Leaves the root window null, which Update, SetTitle and SetPieceCell take as the sign to do
    // nothing.
    if (!g_pGuiManager || !g_pGuiManager->IsStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout(kLayoutName, nullptr);
    m_pMenu = Widget(m_pRootWindow, "LevelBuilder/Menu");
    for (int i = 0; i < LEVELBUILDER_MENU_COUNT; ++i)
        m_pMenuItems[i] = Widget(m_pRootWindow, kMenuItemNames[i]);
    m_pTrackGroupPrev = Widget(m_pRootWindow, "LevelBuilder/TrackGroupPrev");
    m_pTrackGroupNext = Widget(m_pRootWindow, "LevelBuilder/TrackGroupNext");
    SetRoundArrowImagery(m_pTrackGroupPrev, 2);
    SetRoundArrowImagery(m_pTrackGroupNext, 0);
    m_pTrackGroupName = Widget(m_pRootWindow, "LevelBuilder/TrackGroupName");
    m_pSectionGrid = Widget(m_pRootWindow, "LevelBuilder/SectionGrid");
    for (int column = 0; column < kLevelBuilderGridColumns; ++column)
        for (int row = 0; row < kLevelBuilderGridRows; ++row)
        {
            // Cells are stored column by column: with 4 rows, column 2 and row 1 give index 9.
            // Every other access to the grid has to use the same formula.
            Cell& cell = m_Cells[column * kLevelBuilderGridRows + row];
            cell.image = g_pGuiManager->CreateWindow("TaharezLook/StaticImage", nullptr, m_pSectionGrid);
            cell.image->setSize(CEGUI::USize(CEGUI::UDim(0.0f, kCellSize), CEGUI::UDim(0.0f, kCellSize)));
            cell.image->setPosition(CEGUI::UVector2(CEGUI::UDim(0.0f, kCellMargin + kCellSpacing * float(column)),
                                                    CEGUI::UDim(0.0f, kCellMargin + kCellSpacing * float(row))));
            cell.image->setProperty("FrameEnabled", "false");
            cell.image->setProperty("BackgroundEnabled", "false");
            // Leads from the window back to its cell, which GetSelectedPiece relies on. The
            // pointer goes into this panel's own array, so the panel must stay where it is while
            // the windows live.
            cell.image->setUserData(&cell);
            cell.image->hide();
            cell.label = g_pGuiManager->CreateWindow("TaharezLook/StaticText", nullptr, cell.image);
            // Covers the whole image, so that the formatting below puts the text into the image's
            // lower right corner.
            cell.label->setSize(CEGUI::USize(CEGUI::UDim(1.0f, 0.0f), CEGUI::UDim(1.0f, 0.0f)));
            cell.label->setPosition(CEGUI::UVector2(CEGUI::UDim(0.0f, 0.0f), CEGUI::UDim(0.0f, 0.0f)));
            cell.label->setFont("Straight-10");
            cell.label->setProperty("TextColours", GuiColourRect(kLabelColour, kLabelColour));
            cell.label->setProperty("FrameEnabled", "false");
            cell.label->setProperty("BackgroundEnabled", "false");
            cell.label->setProperty("HorzFormatting", "RightAligned");
            cell.label->setProperty("VertFormatting", "BottomAligned");
            // Lets clicks on the text reach the image beneath, which is the window with the click
            // handlers.
            cell.label->setMousePassThroughEnabled(true);
            cell.label->setAlwaysOnTop(true);
            cell.label->setEnabled(false);
            cell.label->hide();
            cell.image->subscribeEvent(CEGUI::Window::EventMouseClick,
                                       CEGUI::Event::Subscriber(&AGuiLevelBuilderPanel::OnPieceClicked, this));
            cell.image->subscribeEvent(CEGUI::Window::EventMouseDoubleClick,
                                       CEGUI::Event::Subscriber(&AGuiLevelBuilderPanel::OnPieceDoubleClicked, this));
        }
    m_pAddSection = Widget(m_pRootWindow, "LevelBuilder/AddSection");
    for (int i = 0; i < LEVELBUILDER_BUTTON_COUNT; ++i)
        m_pButtons[i] = Widget(m_pRootWindow, kButtonNames[i]);
    m_pRestrictPortal = Widget(m_pRootWindow, "LevelBuilder/RestrictPortal");
    m_pUserDataList = Widget(m_pRootWindow, "LevelBuilder/UserDataList");
    m_pDelUserData = Widget(m_pRootWindow, "LevelBuilder/DelUserData");
    m_pCloneUserData = Widget(m_pRootWindow, "LevelBuilder/CloneUserData");
    m_pUserDataName = Widget(m_pRootWindow, "LevelBuilder/UserDataName");
    m_pUserDataValue = Widget(m_pRootWindow, "LevelBuilder/UserDataValue");
    for (int i = 0; i < kSpinBoxCount; ++i)
        m_SpinBoxes[i].Find(m_pRootWindow, kSpinBoxNames[i]);
}

AGuiLevelBuilderPanel::~AGuiLevelBuilderPanel()
{
    // Destroyed here while the cells still exist, as the windows hold pointers to them and to this
    // panel.
    if (g_pGuiManager)
        g_pGuiManager->DestroyWindow(m_pRootWindow);
    // The base destructor runs next and destroys the root window it finds, so the pointer must be
    // null by then.
    m_pRootWindow = nullptr;
}

void AGuiLevelBuilderPanel::Update(float dt)
{
    if (!m_pRootWindow)
        return;
    // Set again on every update, so disabling this button from elsewhere doesn't last.
    m_pAddSection->setEnabled(true);
    for (AGuiLevelBuilderSpinBox& box : m_SpinBoxes)
        box.Update(dt);
    UpdateUserData();
    // A latch: once a popup has been seen open it stays set until CloseMenu, even if the popup
    // closes by itself in the meantime.
    if (static_cast<CEGUI::Menubar*>(m_pMenu)->getPopupMenuItem() != nullptr)
        m_bMenuOpen = true;
}

void AGuiLevelBuilderPanel::SetTitle(const char* name, bool readOnly, bool changed)
{
    if (!m_pRootWindow)
        return;
    const char* text = name ? name : "";
    // Read-only wins over changed, so a level that is both shows only the read-only title.
    if (readOnly)
        text = FormatLocalisedText(GetLocalisedText("lvlbld_levelreadonly"), UnlocalisedText(text));
    else if (changed)
        text = FormatLocalisedText(GetLocalisedText("lvlbld_levelchanged"), UnlocalisedText(text));
    SetGuiPlainText(m_pRootWindow, text);
}

bool AGuiLevelBuilderPanel::WasMenuItemChosen(int item)
{
    if (item < 0 || item >= LEVELBUILDER_MENU_COUNT || !m_pMenuItems[item])
        return false;
    // Items other than Props count only after Update has seen a popup open since the last
    // CloseMenu. Props is accepted without that.
    if (item != LEVELBUILDER_MENU_PROPS && !m_bMenuOpen)
        return false;
    return static_cast<CEGUI::MenuItem*>(m_pMenuItems[item])->isPushed();
}

void AGuiLevelBuilderPanel::CloseMenu()
{
    if (m_pMenu)
        static_cast<CEGUI::Menubar*>(m_pMenu)->changePopupMenuItem(nullptr);
    // Lowers the latch as well, so a pushed state left over from this menu isn't taken as a new
    // choice.
    m_bMenuOpen = false;
}

bool AGuiLevelBuilderPanel::WasButtonClicked(int button)
{
    return button >= 0 && button < LEVELBUILDER_BUTTON_COUNT && WasGuiButtonClicked(m_pButtons[button]);
}

bool AGuiLevelBuilderPanel::WasAddSectionRequested()
{
    // The button is polled before the grid's request is looked at, so both sources are dealt with
    // in every call.
    const bool button = WasGuiButtonClicked(m_pAddSection);
    const bool cell = m_bAddSectionRequested && m_pSelectedCell;
    // Lowered even if no cell is selected any more, so an old request can't add a section later.
    m_bAddSectionRequested = false;
    return button || cell;
}

int AGuiLevelBuilderPanel::GetTrackGroupStep()
{
    const bool prev = WasGuiButtonClicked(m_pTrackGroupPrev);
    const bool next = WasGuiButtonClicked(m_pTrackGroupNext);
    // Both buttons are polled first; previous alone gives -1, next alone 1, and both or neither 0.
    return prev == next ? 0 : (prev ? -1 : 1);
}

bool AGuiLevelBuilderPanel::WasUserDataChanged()
{
    const bool changed = m_bUserDataChanged;
    // Reading lowers the flag, so each change is reported once and a second call in the same step
    // gives false.
    m_bUserDataChanged = false;
    return changed;
}

bool AGuiLevelBuilderPanel::WasOffsetStepped() const
{
    return m_SpinBoxes[0].m_bStepped || m_SpinBoxes[1].m_bStepped || m_SpinBoxes[2].m_bStepped;
}

bool AGuiLevelBuilderPanel::WasRotationStepped() const
{
    return m_SpinBoxes[3].m_bStepped || m_SpinBoxes[4].m_bStepped || m_SpinBoxes[5].m_bStepped;
}

void AGuiLevelBuilderPanel::GetOffsets(D3DXVECTOR3* out) const
{
    *out = D3DXVECTOR3(m_SpinBoxes[0].m_Value, m_SpinBoxes[1].m_Value, m_SpinBoxes[2].m_Value);
}

void AGuiLevelBuilderPanel::GetRotations(D3DXVECTOR3* out) const
{
    *out = D3DXVECTOR3(m_SpinBoxes[3].m_Value, m_SpinBoxes[4].m_Value, m_SpinBoxes[5].m_Value);
}

void AGuiLevelBuilderPanel::SetOffsets(const D3DXVECTOR3& values)
{
    m_SpinBoxes[0].SetValue(values.x);
    m_SpinBoxes[1].SetValue(values.y);
    m_SpinBoxes[2].SetValue(values.z);
}

void AGuiLevelBuilderPanel::SetRotations(const D3DXVECTOR3& values)
{
    m_SpinBoxes[3].SetValue(values.x);
    m_SpinBoxes[4].SetValue(values.y);
    m_SpinBoxes[5].SetValue(values.z);
}

// Track group and pieces.

void AGuiLevelBuilderPanel::SetTrackGroupName(const char* text)
{
    SetGuiPlainText(m_pTrackGroupName, text);
}

void AGuiLevelBuilderPanel::ClearPieceGrid()
{
    // Dropped before the cells are emptied, so GetSelectedPiece gives null from here on. The
    // pieces themselves are only forgotten, not deleted.
    m_pSelectedCell = nullptr;
    for (Cell& cell : m_Cells)
    {
        if (cell.image)
            cell.image->hide();
        // SetPieceCell shows a label but doesn't hide one, so the grid has to be cleared before
        // refilling or an old text could stay on a cell without a label.
        if (cell.label)
            cell.label->hide();
        cell.piece = nullptr;
    }
}

void AGuiLevelBuilderPanel::ColourCell(const Cell& cell, bool selected)
{
    // Selection and the enabled state each change the colour, so a disabled piece can still be
    // seen as selected.
    const std::uint32_t colour = selected ? (cell.enabled ? kPieceSelectedColour : kPieceSelectedDisabledColour)
                                          : (cell.enabled ? kPieceColour : kPieceDisabledColour);
    cell.image->setProperty("ImageColours", GuiColourRect(colour, colour));
}

void AGuiLevelBuilderPanel::SetPieceCell(int column, int row, const char* image, const char* label,
                                         const char* tooltip, ALevelBuilderPiece* piece, bool enabled)
{
    if (column < 0 || column >= kLevelBuilderGridColumns || row < 0 || row >= kLevelBuilderGridRows || !m_pRootWindow)
        return;
    Cell& cell = m_Cells[column * kLevelBuilderGridRows + row];
    // The image "tunnel", for example, becomes "LevelBuilder/piece_tunnel". A name that isn't
    // defined falls back to the picture for unknown pieces.
    CEGUI::String name = CEGUI::String(kImageset) + "/piece_" + GuiText(image);
    if (!CEGUI::ImageManager::getSingleton().isDefined(name))
        name = CEGUI::String(kImageset) + "/piece_unk";
    SetGuiImageProperty(cell.image, "Image", name);
    cell.image->setTooltipText(GuiText(tooltip));
    cell.image->show();
    // Only borrowed: the piece has to live until the cell is cleared or filled again.
    cell.piece = piece;
    cell.enabled = enabled;
    // Always drawn as unselected, while m_pSelectedCell isn't touched. After filling,
    // SelectPieceCell has to be called to mark a cell.
    ColourCell(cell, false);
    if (label && label[0])
    {
        SetGuiPlainText(cell.label, label);
        cell.label->show();
    }
}

void AGuiLevelBuilderPanel::SelectPieceCell(int column, int row)
{
    Cell* chosen = nullptr;
    if (column >= 0 && column < kLevelBuilderGridColumns && row >= 0 && row < kLevelBuilderGridRows)
    {
        Cell& cell = m_Cells[column * kLevelBuilderGridRows + row];
        // A hidden cell holds no piece, so choosing one, like choosing a place outside the grid,
        // clears the selection: (-1, -1) selects nothing.
        if (cell.image && cell.image->isVisible())
            chosen = &cell;
    }
    // The old cell is recoloured before the new one, so choosing the same cell again leaves it
    // marked.
    if (Cell* previous = CellOfWindow(m_pSelectedCell))
        ColourCell(*previous, false);
    m_pSelectedCell = chosen ? chosen->image : nullptr;
    if (chosen)
        ColourCell(*chosen, true);
}

ALevelBuilderPiece* AGuiLevelBuilderPanel::GetSelectedPiece() const
{
    const Cell* cell = m_pSelectedCell ? static_cast<const Cell*>(m_pSelectedCell->getUserData()) : nullptr;
    return cell ? cell->piece : nullptr;
}

AGuiLevelBuilderPanel::Cell* AGuiLevelBuilderPanel::CellOfWindow(CEGUI::Window* window)
{
    for (Cell& cell : m_Cells)
        if (window && (window == cell.image || window == cell.label))
            return &cell;
    return nullptr;
}

CEGUI::Window* AGuiLevelBuilderPanel::GetCellImage(int column, int row) const
{
    if (column < 0 || column >= kLevelBuilderGridColumns || row < 0 || row >= kLevelBuilderGridRows)
        return nullptr;
    return m_Cells[column * kLevelBuilderGridRows + row].image;
}

bool AGuiLevelBuilderPanel::OnPieceClicked(const CEGUI::EventArgs& args)
{
    Cell* cell = CellOfWindow(static_cast<const CEGUI::WindowEventArgs&>(args).window);
    if (!cell)
        return false;
    const int index = int(cell - m_Cells);
    // Undoes the column by column index: with 4 rows, index 9 is column 2 (9 / 4) and row 1 (9 %
    // 4).
    SelectPieceCell(index / kLevelBuilderGridRows, index % kLevelBuilderGridRows);
    if (ShiftHeld())
        m_bAddSectionRequested = true;
    return true;
}

bool AGuiLevelBuilderPanel::OnPieceDoubleClicked(const CEGUI::EventArgs& args)
{
    Cell* cell = CellOfWindow(static_cast<const CEGUI::WindowEventArgs&>(args).window);
    // Counts only on the cell that is already selected, so the request always concerns the piece
    // that GetSelectedPiece returns.
    if (cell && cell->image == m_pSelectedCell)
        m_bAddSectionRequested = true;
    return cell != nullptr;
}

// User data.

AGuiLevelBuilderUserData* AGuiLevelBuilderPanel::AddUserData(const char* name)
{
    // Changes only the data, as ClearUserData does. The list box shows it after
    // SelectUserDataEntry, which should follow before the next Update compares the two.
    return m_UserData.Add(name);
}

void AGuiLevelBuilderPanel::ClearUserData()
{
    m_UserData.Clear();
}

void AGuiLevelBuilderPanel::SelectUserDataEntry(int group, int entry)
{
    // Comes first because both refreshes read the selection from the data.
    m_UserData.Select(group, entry);
    RefreshUserDataList();
    RefreshUserDataFields(true, true);
}

void AGuiLevelBuilderPanel::RefreshUserDataList()
{
    auto* list = static_cast<CEGUI::Listbox*>(m_pUserDataList);
    if (!list)
        return;
    // Throws the items away together with their selection, which is why the loop below has to
    // select the matching item again.
    list->resetList();
    const int selectedGroup = m_UserData.GetSelectedGroup();
    const int selectedEntry = m_UserData.GetSelectedEntry();
    for (int i = 0; i < m_UserData.GetCount(); ++i)
    {
        const AGuiLevelBuilderUserData* group = m_UserData.Get(i);
        // Entry -1 is the line of the group itself: a group with two entries gives three items,
        // -1, 0 and 1.
        for (int j = -1; j < group->GetEntryCount(); ++j)
        {
            CEGUI::ListboxTextItem* item = MakeGuiListItem(m_UserData.ItemText(i, j).c_str(),
                                                           AGuiLevelBuilderUserDataList::ItemId(i, j), nullptr);
            list->addItem(item);
            if (i == selectedGroup && j == selectedEntry)
                list->setItemSelectState(item, true);
        }
    }
}

void AGuiLevelBuilderPanel::RefreshUserDataFields(bool name, bool value)
{
    // Without a selected entry both fields are emptied.
    const AGuiLevelBuilderUserData::Entry* entry = m_UserData.GetSelectedEntryData();
    if (name)
        SetGuiPlainText(m_pUserDataName, entry ? entry->key.c_str() : "");
    if (value)
        SetGuiPlainText(m_pUserDataValue, entry ? entry->value.c_str() : "");
}

// Handles the buttons first, then follows the list's selection, and only then takes over edited
// text. The order keeps text typed for one entry from ending up in another.
void AGuiLevelBuilderPanel::UpdateUserData()
{
    auto* list = static_cast<CEGUI::Listbox*>(m_pUserDataList);
    m_UserData.Normalise();
    if (WasGuiButtonClicked(m_pDelUserData))
    {
        const CEGUI::ListboxItem* item = list->getFirstSelectedItem();
        // Group 0 can't be deleted, nor is anything done without a selected item. The group is
        // taken from the list, which may be newer than the data's selection.
        if (item && AGuiLevelBuilderUserDataList::ItemGroup(item->getID()) > 0 &&
            m_UserData.DeleteGroup(AGuiLevelBuilderUserDataList::ItemGroup(item->getID())))
        {
            RefreshUserDataList();
            RefreshUserDataFields(true, true);
            m_bUserDataChanged = true;
        }
    }
    // Unlike deleting, cloning goes by the selection held in the data, as it stands after a
    // deletion in the same update.
    if (WasGuiButtonClicked(m_pCloneUserData) && m_UserData.CloneGroup(m_UserData.GetSelectedGroup()))
    {
        RefreshUserDataList();
        RefreshUserDataFields(true, true);
        m_bUserDataChanged = true;
    }
    // Fetched again because the rebuilds above replace the list's items, so a pointer taken
    // earlier may be dead.
    const CEGUI::ListboxItem* item = list->getFirstSelectedItem();
    const int group = item ? AGuiLevelBuilderUserDataList::ItemGroup(item->getID()) : -1;
    const int entry = item ? AGuiLevelBuilderUserDataList::ItemEntry(item->getID()) : -1;
    // No selected item counts as group -1 and entry -1, so losing the selection is noticed as a
    // change too.
    if (group != m_UserData.GetSelectedGroup() || entry != m_UserData.GetSelectedEntry())
    {
        m_UserData.Select(group, entry);
        // The field has to show the new entry before the comparison below; otherwise the previous
        // entry's text would be written into it.
        RefreshUserDataFields(true, true);
    }
    AGuiLevelBuilderUserData::Entry* selected = m_UserData.GetSelectedEntryData();
    if (selected)
    {
        const std::string text = m_pUserDataValue->getText().c_str();
        // Only the value is written back; the name field is filled from the entry but not read
        // here.
        if (text != selected->value)
        {
            selected->value = text;
            if (auto* textItem = dynamic_cast<CEGUI::ListboxTextItem*>(list->getFirstSelectedItem()))
            {
                // Changes the one item in place instead of rebuilding the list, so the selection
                // stays while the user types. The list then has to be told that its item data
                // changed.
                textItem->setText(GuiText(m_UserData.ItemText(group, entry).c_str()));
                list->handleUpdatedItemData();
            }
            m_bUserDataChanged = true;
        }
    }
}

// The game's views: the panel, the context menu and the scene helpers.

namespace
{

// The context menu with item indices: the menu's own user data is the
// index, the caller's is kept here.
class AContextMenuAdapter : public ALevelBuilderContextMenuView
{
public:
    void Show(const char* title, const float position[2]) override
    {
        // Emptied with every new menu, so its indices start at 0 again and no old pointer can be
        // returned.
        m_Data.clear();
        m_Menu.Show(title, position);
    }
    void ShowAtCursor(const char* title) override
    {
        m_Data.clear();
        m_Menu.ShowAtCursor(title);
    }
    void Hide() override { m_Menu.Hide(); }
    int AddItem(const char* text, void* userData) override
    {
        // Stores the index plus one, because index 0 would look like the null of a menu without a
        // selection. The third item is stored as 3 and read back as 2.
        const int index = m_Menu.AddItem(text, reinterpret_cast<void*>(std::intptr_t(m_Data.size()) + 1));
        if (index >= 0)
            m_Data.push_back(userData);
        return index;
    }
    int GetSelectedIndex() const override
    {
        // No selection is a null pointer and so becomes -1.
        return int(reinterpret_cast<std::intptr_t>(m_Menu.GetSelectedUserData())) - 1;
    }
    void* GetSelectedUserData() const override
    {
        const int index = GetSelectedIndex();
        return index >= 0 && index < int(m_Data.size()) ? m_Data[std::size_t(index)] : nullptr;
    }
    bool WasClosed() const override { return m_Menu.WasClosed(); }
    bool IsOpen() const override { return m_Menu.IsOpen(); }
    void GetPosition(float out[2]) const override { m_Menu.GetPosition(out); }

private:
    AGuiContextMenu m_Menu;
    std::vector<void*> m_Data;
};

// The GUI manager's flags and the target picker over the server's
// sections; the fly-by comes with its camera helper.
class AGameSceneView : public ALevelBuilderSceneView
{
public:
    AUnit* PickUnit(float dt, D3DXVECTOR3* hitPoint) override
    {
        // Has to come first: the hit point and the unit read below are the results of this update.
        // Callers that need only the unit may pass null.
        m_Picker.Update(dt, false, nullptr);
        if (hitPoint)
            m_Picker.GetHitPoint(hitPoint);
        return m_Picker.GetTargetUnit();
    }
    // Without a GUI manager neither the mouse nor the keyboard counts as taken by the GUI.
    bool IsMouseOverGui() const override { return g_pGuiManager && g_pGuiManager->IsMouseOverGui(); }
    bool IsGuiKeyboard() const override { return g_pGuiManager && g_pGuiManager->IsActiveChild(); }
    void InjectKeyboard() override
    {
        if (g_pGuiManager)
            g_pGuiManager->InjectKeyboard();
    }
    void DeactivateGuiKeyboard() override
    {
        if (g_pGuiManager)
            g_pGuiManager->DeactivateActiveChild();
    }

private:
    ATargetHelper m_Picker;
};

// Supplies the panel, context menu and scene; the dialogs and the shot view come from the base
// factory. Each Create call makes a new object that the caller has to free.
class AGameViewFactory : public ALevelBuilderViewFactory
{
public:
    void LoadPieceImages() override
    {
        // Must run before the grid is filled, as SetPieceCell looks for its images in this set.
        if (g_pGuiManager)
            g_pGuiManager->LoadImageset("gui/imagesets/LevelBuilder.imageset", "LevelBuilder/piece_unk");
    }
    ALevelBuilderPanelView* CreatePanel() override { return new AGuiLevelBuilderPanel(); }
    ALevelBuilderContextMenuView* CreateContextMenu() override { return new AContextMenuAdapter(); }
    ALevelBuilderSceneView* CreateScene() override { return new AGameSceneView(); }
};

AGameViewFactory g_GameViewFactory;
// Null means that the game's own factory above is used.
ALevelBuilderViewFactory* g_pViewFactory = nullptr;

} // namespace

ALevelBuilderViewFactory* GetLevelBuilderViewFactory()
{
    return g_pViewFactory ? g_pViewFactory : &g_GameViewFactory;
}

void SetLevelBuilderViewFactory(ALevelBuilderViewFactory* factory)
{
    // The factory is neither copied nor freed here, so it has to live as long as it is set. Null
    // brings the game's own back; views made earlier stay as they are.
    g_pViewFactory = factory;
}
