/*
 * Drives two dialogs that their owner fills, updates and polls. Each constructor loads a layout
 * and keeps pointers to its widgets; if the GUI is not started these stay null, and the filling
 * and selection methods then do nothing or report no selection. List items carry the caller's
 * number as their item ID, which is how a selection is turned back into a rules variant or host.
 * Update must run regularly, because it alone re-enables Start after a selection. Level tiles are
 * left to the embedded level list, and an entered comment waits until ClearComment.
 */
#include "Gui/GuiFrontEndSelectLevel.h"

#include <CEGUI/CEGUI.h>

#include "Gui/GuiManager.h"
#include "Locale/LocaleManager.h"

GIMBREL_REGISTER_CLASS_EX(AGuiFrontEndSelectLevel, AGuiElement, GIMBREL_FACTORY(AGuiFrontEndSelectLevel), 1, 0,
                          nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiFrontEndSelectHost, AGuiElement, GIMBREL_FACTORY(AGuiFrontEndSelectHost), 1, 0,
                          nullptr, nullptr)

const char* const AGuiFrontEndSelectLevel::kTitleKeys[3] = {"selectlevel_title_sp", "selectlevel_title_mp_host",
                                                            "selectlevel_title_mp_client"};

namespace
{
// The order is fixed by the indices in the WasAdd...Clicked and WasRemoveAIClicked methods.
const char* const kAIButtonNames[4] = {"SelectLevel/AddEasyAI", "SelectLevel/AddMediumAI",
                                       "SelectLevel/AddHardAI", "SelectLevel/RemoveAI"};

bool GuiStarted()
{
    return g_pGuiManager && g_pGuiManager->IsStarted();
}

// The cast is unchecked: the name must belong to a Listbox in the layout.
CEGUI::Listbox* FindList(CEGUI::Window* dialog, const char* name)
{
    return static_cast<CEGUI::Listbox*>(FindGuiWidget(dialog, name));
}

// Returns the first match, so of several items with the same ID the later ones cannot be reached
// this way.
CEGUI::ListboxItem* FindItem(CEGUI::Listbox* list, unsigned id)
{
    for (size_t i = 0; i < list->getItemCount(); ++i)
        if (list->getListboxItemFromIndex(i)->getID() == id)
            return list->getListboxItemFromIndex(i);
    return nullptr;
}

// The colour is ARGB, so its top byte must be FF for opaque text: 0xFF32C832 is an opaque green.
void AddColouredItem(CEGUI::Listbox* list, const char* text, unsigned id, std::uint32_t colour)
{
    CEGUI::ListboxTextItem* item = MakeGuiListItem(text, id, nullptr);
    item->setTextColours(CEGUI::Colour(CEGUI::argb_t(colour)));
    list->addItem(item);
}
} // namespace

AGuiFrontEndSelectLevel::AGuiFrontEndSelectLevel(int mode)
    : m_pGameTypes(nullptr), m_pPlayers(nullptr), m_pComments(nullptr), m_pCommentLine(nullptr),
      m_pStart(nullptr), m_pQuit(nullptr), m_pAIButtons{}, m_bCommentsEnabled(true), m_bCommentEntered(false)
{
    if (!GuiStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout("SelectLevel", nullptr);
    auto* pane = static_cast<CEGUI::ScrollablePane*>(FindGuiWidget(m_pRootWindow, "SelectLevel/LevelList"));
    m_pGameTypes = FindList(m_pRootWindow, "SelectLevel/GameTypeList");
    m_pPlayers = FindList(m_pRootWindow, "SelectLevel/PlayerList");
    m_pComments = FindList(m_pRootWindow, "SelectLevel/CommentList");
    m_pCommentLine = FindGuiWidget(m_pRootWindow, "SelectLevel/CommentLine");
    m_pStart = FindGuiWidget(m_pRootWindow, "SelectLevel/Start");
    m_pQuit = FindGuiWidget(m_pRootWindow, "SelectLevel/Quit");
    for (int i = 0; i < 4; ++i)
        m_pAIButtons[i] = FindGuiWidget(m_pRootWindow, kAIButtonNames[i]);

    CEGUI::Window* title = FindGuiWidget(m_pRootWindow, "SelectLevel/Title");
    // The mode affects just the title here; one outside 0 to 2 gets the first title instead of
    // reading past the table.
    title->setText(GuiText(GetLocalisedText(kTitleKeys[mode >= 0 && mode < 3 ? mode : 0])));
    if (CEGUI::FontManager::getSingleton().isDefined("Title-24"))
        title->setFont("Title-24");
    title->setProperty("HorzFormatting", "CentreAligned");
    title->setProperty("VertFormatting", "CentreAligned");
    // Nothing is selected yet; Update enables the button once a level is.
    m_pStart->setEnabled(false);

    // Turns the layout's window into a fixed background: no frame, title bar or dragging, and a
    // size of 1.0 of the parent in both directions. The layout's root must be a FrameWindow.
    auto* frame = static_cast<CEGUI::FrameWindow*>(m_pRootWindow);
    frame->setFrameEnabled(false);
    frame->setTitleBarEnabled(false);
    frame->setCloseButtonEnabled(false);
    frame->setRollupEnabled(false);
    frame->setSizingEnabled(false);
    frame->setDragMovingEnabled(false);
    frame->setPosition(CEGUI::UVector2(CEGUI::UDim(0.0f, 0.0f), CEGUI::UDim(0.0f, 0.0f)));
    frame->setSize(CEGUI::USize(CEGUI::UDim(1.0f, 0.0f), CEGUI::UDim(1.0f, 0.0f)));

    // The tile side follows the pane's width as the frame changes left it.
    frame->notifyScreenAreaChanged(true);
    // Must follow the frame changes, because the tile side is computed once from the pane's
    // current width.
    m_LevelList.SetPane(pane);
    m_LevelList.SetCaptionsEnabled(true);
    m_LevelList.Clear();
    m_pCommentLine->subscribeEvent(CEGUI::Editbox::EventTextAccepted,
                                   CEGUI::Event::Subscriber(&AGuiFrontEndSelectLevel::OnCommentAccepted, this));
}

AGuiFrontEndSelectLevel::~AGuiFrontEndSelectLevel()
{
    // The tiles and pictures go before the windows that hold them.
    m_LevelList.Detach();
}

CEGUI::Window* AGuiFrontEndSelectLevel::GetWidget(const char* name) const
{
    return m_pRootWindow ? FindGuiWidget(m_pRootWindow, name) : nullptr;
}

void AGuiFrontEndSelectLevel::ClearGameTypes()
{
    if (m_pGameTypes)
        m_pGameTypes->resetList();
}

// The variant becomes the item ID. It should not be negative, since GetSelectedGameType uses -1
// for no selection.
void AGuiFrontEndSelectLevel::AddGameType(const char* text, int variant)
{
    if (m_pGameTypes)
        m_pGameTypes->addItem(MakeGuiListItem(text, unsigned(variant), nullptr));
}

int AGuiFrontEndSelectLevel::GetSelectedGameType() const
{
    CEGUI::ListboxItem* item = m_pGameTypes ? m_pGameTypes->getFirstSelectedItem() : nullptr;
    return item ? int(item->getID()) : -1;
}

bool AGuiFrontEndSelectLevel::SelectGameType(int variant)
{
    if (!m_pGameTypes)
        return false;
    // Cleared before the search, so that an unknown variant leaves nothing selected rather than
    // the old choice.
    m_pGameTypes->clearAllSelections();
    // A negative variant is not searched for, as the conversion to unsigned would turn -1 into a
    // huge ID.
    CEGUI::ListboxItem* item = variant >= 0 ? FindItem(m_pGameTypes, unsigned(variant)) : nullptr;
    if (!item)
        return false;
    m_pGameTypes->setItemSelectState(item, true);
    m_pGameTypes->ensureItemIsVisible(item);
    return true;
}

bool AGuiFrontEndSelectLevel::SelectFirstGameType()
{
    if (!m_pGameTypes)
        return false;
    m_pGameTypes->clearAllSelections();
    if (m_pGameTypes->getItemCount() == 0)
        return false;
    // The cast picks the overload that takes an index; a plain 0 could also mean a null item
    // pointer and would be ambiguous.
    m_pGameTypes->setItemSelectState(size_t(0), true);
    return true;
}

void AGuiFrontEndSelectLevel::ClearPlayers()
{
    if (m_pPlayers)
        m_pPlayers->resetList();
}

// Players all get ID 0, because their lines are for display and are not looked up.
void AGuiFrontEndSelectLevel::AddPlayer(const char* text, std::uint32_t colour)
{
    if (m_pPlayers)
        AddColouredItem(m_pPlayers, text, 0, colour);
}

// The level list changes its selection inside its own click handler without telling the dialog, so
// the button's state is recomputed at each call.
void AGuiFrontEndSelectLevel::Update()
{
    if (m_pStart)
        m_pStart->setEnabled(GetSelectedLevel() >= 0);
}

bool AGuiFrontEndSelectLevel::WasStartClicked()
{
    // Both latches are read before they are combined. Inside a single || expression a button click
    // would skip WasDoubleClicked, and the latch left behind would report a second start at the
    // next poll.
    const bool start = WasGuiButtonClicked(m_pStart);
    const bool doubleClicked = m_LevelList.WasDoubleClicked();
    return (start || doubleClicked) && GetSelectedLevel() >= 0;
}

bool AGuiFrontEndSelectLevel::WasQuitClicked()
{
    return WasGuiButtonClicked(m_pQuit);
}

// This and the next three methods each read one button, by its place in kAIButtonNames.
bool AGuiFrontEndSelectLevel::WasAddEasyAIClicked()
{
    return WasGuiButtonClicked(m_pAIButtons[0]);
}

bool AGuiFrontEndSelectLevel::WasAddMediumAIClicked()
{
    return WasGuiButtonClicked(m_pAIButtons[1]);
}

bool AGuiFrontEndSelectLevel::WasAddHardAIClicked()
{
    return WasGuiButtonClicked(m_pAIButtons[2]);
}

bool AGuiFrontEndSelectLevel::WasRemoveAIClicked()
{
    return WasGuiButtonClicked(m_pAIButtons[3]);
}

// The pointers are null when the GUI was not started, hence the check for each button.
void AGuiFrontEndSelectLevel::SetAIButtonsVisible(bool visible)
{
    for (CEGUI::Window* button : m_pAIButtons)
        if (button)
            button->setVisible(visible);
}

void AGuiFrontEndSelectLevel::SetStartVisible(bool visible)
{
    if (m_pStart)
        m_pStart->setVisible(visible);
}

void AGuiFrontEndSelectLevel::SetCommentsEnabled(bool on)
{
    // Repeated calls must not measure and resize the pane again.
    if (on == m_bCommentsEnabled)
        return;
    m_bCommentsEnabled = on;
    if (on || !m_pRootWindow)
        return;
    m_pComments->setVisible(false);
    m_pCommentLine->setVisible(false);
    CEGUI::Window* pane = m_LevelList.GetPane();
    // Areas are cached: measure after the dialog's own changes took effect.
    m_pRootWindow->notifyScreenAreaChanged(true);
    // Hiding the comment line leaves its area in place, so it can still be measured. With its
    // bottom at 700 and the pane's top at 100, the pane becomes 600 pixels high, and tiles of side
    // 100 give a scroll step of 110 / 600, about 0.18.
    const float bottom = m_pCommentLine->getUnclippedOuterRect().get().bottom();
    const float top = pane->getUnclippedOuterRect().get().top();
    // Rules out a zero or negative height, which would also spoil the division below.
    if (bottom > top)
    {
        pane->setHeight(CEGUI::UDim(0.0f, bottom - top));
        // The tiles keep their side; the scroll step follows the new height.
        static_cast<CEGUI::ScrollablePane*>(pane)->setVerticalStepSize(
            (AGuiFrontEndLevelList::kGap + m_LevelList.GetTileSide()) / (bottom - top));
    }
}

void AGuiFrontEndSelectLevel::AddComment(int kind, const char* text, const char* sender)
{
    if (!m_bCommentsEnabled || !m_pComments)
        return;
    std::string line;
    // Kinds other than chat are shown as system lines without the sender. Null texts are replaced
    // by empty ones, since a std::string must not be built from a null pointer.
    if (kind == COMMENT_CHAT)
        line = std::string(sender ? sender : "") + ": " + (text ? text : "");
    else
        line = text ? text : "";
    AddColouredItem(m_pComments, line.c_str(), 0, kind == COMMENT_CHAT ? kChatColour : kSystemColour);
    // Scrolls to the end so that the new line shows. The list has at least one item here, so the
    // subtraction cannot wrap.
    m_pComments->ensureItemIsVisible(m_pComments->getItemCount() - 1);
}

// Reading does not consume the comment: the same line is returned at every poll until
// ClearComment. The pointer refers to m_Comment and holds until the next call that refills it, so
// copy the text to keep it longer.
const char* AGuiFrontEndSelectLevel::GetComment()
{
    if (!m_bCommentEntered || !m_pCommentLine)
        return nullptr;
    m_Comment = m_pCommentLine->getText().c_str();
    return m_Comment.c_str();
}

// Call this once the comment has been handled. It also empties the edit line, discarding whatever
// was typed there after Enter.
void AGuiFrontEndSelectLevel::ClearComment()
{
    m_bCommentEntered = false;
    if (m_pCommentLine)
        m_pCommentLine->setText("");
}

// Stores just the fact that Enter was pressed; GetComment fetches the text later. Enter on an
// empty line is ignored, so it does not produce a blank comment.
bool AGuiFrontEndSelectLevel::OnCommentAccepted(const CEGUI::EventArgs&)
{
    if (!m_pCommentLine->getText().empty())
        m_bCommentEntered = true;
    return true;
}

// Unlike the level dialog, this one keeps the frame, size and position its layout gives it.
AGuiFrontEndSelectHost::AGuiFrontEndSelectHost() : m_pHosts(nullptr), m_pStart(nullptr), m_pQuit(nullptr)
{
    if (!GuiStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout("SelectHost", nullptr);
    m_pHosts = FindList(m_pRootWindow, "SelectHost/HostList");
    m_pStart = FindGuiWidget(m_pRootWindow, "SelectHost/Start");
    m_pQuit = FindGuiWidget(m_pRootWindow, "SelectHost/Quit");
    m_pStart->setEnabled(false);
}

AGuiFrontEndSelectHost::~AGuiFrontEndSelectHost() = default;

void AGuiFrontEndSelectHost::ClearHosts()
{
    if (m_pHosts)
        m_pHosts->resetList();
}

// The value comes back from GetSelectedHost as the item ID, so -1 must stay reserved for no
// selection.
void AGuiFrontEndSelectHost::AddHost(const char* text, int value, bool available)
{
    if (!m_pHosts)
        return;
    CEGUI::ListboxTextItem* item = MakeGuiListItem(text, unsigned(value), nullptr);
    item->setDisabled(!available);
    m_pHosts->addItem(item);
}

void AGuiFrontEndSelectHost::Update(float)
{
    if (!m_pHosts)
        return;
    CEGUI::ListboxItem* item = m_pHosts->getFirstSelectedItem();
    // A disabled line can still be the selected one, so having a selection is not enough to enable
    // Start.
    m_pStart->setEnabled(item && !item->isDisabled());
}

bool AGuiFrontEndSelectHost::WasStartClicked()
{
    // The click is read first, so one made without a selected line is used up and does not take
    // effect later.
    return WasGuiButtonClicked(m_pStart) && m_pHosts->getFirstSelectedItem();
}

bool AGuiFrontEndSelectHost::WasQuitClicked()
{
    return WasGuiButtonClicked(m_pQuit);
}

// Also returns the value of a disabled line; whether the host can be joined shows in the state of
// Start.
int AGuiFrontEndSelectHost::GetSelectedHost() const
{
    CEGUI::ListboxItem* item = m_pHosts ? m_pHosts->getFirstSelectedItem() : nullptr;
    return item ? int(item->getID()) : -1;
}
