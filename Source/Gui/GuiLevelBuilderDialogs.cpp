/*
 * Runs the level builder's dialogs as passive views: user input ends up in latches, button states
 * and list selections, which the builder reads through the view interfaces. Each constructor calls
 * LoadDialog first and looks up its own widgets only if that succeeds, so without a started GUI
 * the widget pointers stay null and the queries give false, -1 or empty text. List items carry
 * their table index or level number as id, and selections are translated back through it. The end
 * of the file holds the screenshot view and the factory methods that create these objects.
 */
#include "Gui/GuiLevelBuilderDialogs.h"

#include <CEGUI/CEGUI.h>

#include <cstring>

#include "Gui/GuiManager.h"
#include "Locale/LocaleManager.h"
#include "Render/DebugShader.h"
#include "Render/GuiShader.h"
#include "Render/RenderManager.h"

GIMBREL_REGISTER_CLASS(AGuiLevelBuilderOpen, AGuiElement)
GIMBREL_REGISTER_CLASS(AGuiLevelBuilderProps, AGuiElement)
GIMBREL_REGISTER_CLASS(AGuiLevelBuilderSaveAs, AGuiElement)

namespace
{

// A null window or one that is no button counts as not pushed, so the polling methods need no null
// test of their own.
bool IsPushed(CEGUI::Window* window)
{
    auto* button = dynamic_cast<CEGUI::ButtonBase*>(window);
    return button && button->isPushed();
}

const char* Localised(const char* key)
{
    // A key without a text is shown as itself, so the list item never ends up with a null string.
    const char* text = GetLocalisedText(key);
    return text ? text : key;
}

// The list item of that id, or null.
CEGUI::ListboxItem* ItemWithId(const CEGUI::Listbox* list, int id)
{
    // The list is tested before its count is read, so a null list ends the loop at once and gives
    // null.
    for (size_t i = 0; list && i < list->getItemCount(); ++i)
        if (int(list->getListboxItemFromIndex(i)->getID()) == id)
            return list->getListboxItemFromIndex(i);
    return nullptr;
}

} // namespace

// Shared frame.

template <class View>
bool AGuiLevelBuilderDialog<View>::LoadDialog(const char* layout)
{
    // On false the caller has to return too, since the widgets it would look up next do not exist.
    if (!g_pGuiManager || !g_pGuiManager->IsStarted())
        return false;
    this->m_pRootWindow = g_pGuiManager->LoadLayout(layout, nullptr);
    // Widget names carry the layout's name: "LvlBld_Open" gives "LvlBld_Open/Cancel" and
    // "LvlBld_Open/Open".
    const std::string prefix = std::string(layout) + "/";
    m_pCancel = FindGuiWidget(this->m_pRootWindow, (prefix + "Cancel").c_str());
    m_pOpen = FindGuiWidget(this->m_pRootWindow, (prefix + "Open").c_str());
    this->m_pRootWindow->setPosition(
        CEGUI::UVector2(CEGUI::UDim(kPosition, 0.0f), CEGUI::UDim(kPosition, 0.0f)));
    this->m_pRootWindow->hide();
    this->m_pRootWindow->subscribeEvent(CEGUI::FrameWindow::EventCloseClicked,
                                        CEGUI::Event::Subscriber(&AGuiLevelBuilderDialog::OnCloseClicked, this));
    return true;
}

template <class View>
bool AGuiLevelBuilderDialog<View>::OnCloseClicked(const CEGUI::EventArgs&)
{
    // Only remembers the click; the window stays as it is until Show is called.
    m_bClosed = true;
    return true;
}

template <class View>
void AGuiLevelBuilderDialog<View>::Show(bool visible)
{
    // Lowered on showing and on hiding alike, and before the window test, so an old close click
    // can't cancel the next use of the dialog.
    m_bClosed = false;
    if (!this->m_pRootWindow)
        return;
    this->m_pRootWindow->setVisible(visible);
    if (visible)
        this->m_pRootWindow->moveToFront();
}

template <class View>
bool AGuiLevelBuilderDialog<View>::IsVisible() const
{
    return this->m_pRootWindow && this->m_pRootWindow->isVisible();
}

template <class View>
bool AGuiLevelBuilderDialog<View>::WasCancelled() const
{
    // The two halves differ: the close click is kept until the next Show, while Cancel counts only
    // while it is held down during the poll.
    return m_bClosed || IsPushed(m_pCancel);
}

template <class View>
bool AGuiLevelBuilderDialog<View>::WasOpenPushed() const
{
    return IsPushed(m_pOpen);
}

// The template's members are defined in this file, so each view type needs its instantiation here
// for other files to link against them. A dialog over a new view type needs another such line.
template class AGuiLevelBuilderDialog<ALevelBuilderOpenView>;
template class AGuiLevelBuilderDialog<ALevelBuilderPropsView>;
template class AGuiLevelBuilderDialog<ALevelBuilderSaveAsView>;

// Open.

AGuiLevelBuilderOpen::AGuiLevelBuilderOpen()
{
    if (!LoadDialog("LvlBld_Open"))
        return;
    m_pLevels = static_cast<CEGUI::Listbox*>(FindGuiWidget(m_pRootWindow, "LvlBld_Open/Levels"));
    m_pShowBase = static_cast<CEGUI::ToggleButton*>(FindGuiWidget(m_pRootWindow, "LvlBld_Open/ShowBase"));
    m_pLevels->setMultiselectEnabled(false);
    // Keeps the levels in the order in which AddLevel was called.
    m_pLevels->setSortingEnabled(false);
    m_pShowBase->subscribeEvent(CEGUI::ToggleButton::EventSelectStateChanged,
                                CEGUI::Event::Subscriber(&AGuiLevelBuilderOpen::OnShowBaseChanged, this));
}

void AGuiLevelBuilderOpen::Show(bool visible)
{
    // Only Show lowers this flag; reading it through WasShowBaseChanged leaves it set.
    m_bShowBaseChanged = false;
    AGuiLevelBuilderDialog::Show(visible);
}

bool AGuiLevelBuilderOpen::OnShowBaseChanged(const CEGUI::EventArgs&)
{
    m_bShowBaseChanged = true;
    return true;
}

bool AGuiLevelBuilderOpen::IsShowBaseChecked() const
{
    return m_pShowBase && m_pShowBase->isSelected();
}

void AGuiLevelBuilderOpen::ClearLevels()
{
    if (m_pLevels)
        m_pLevels->resetList();
}

void AGuiLevelBuilderOpen::AddLevel(int id, const char* text)
{
    // Negative ids are refused because GetSelectedLevel returns -1 for no selection.
    if (m_pLevels && id >= 0)
        m_pLevels->addItem(MakeGuiListItem(text, unsigned(id), nullptr));
}

int AGuiLevelBuilderOpen::GetSelectedLevel() const
{
    const CEGUI::ListboxItem* item = m_pLevels ? m_pLevels->getFirstSelectedItem() : nullptr;
    return item ? int(item->getID()) : -1;
}

// Properties.

AGuiLevelBuilderProps::AGuiLevelBuilderProps()
{
    if (!LoadDialog("LvlBld_Props"))
        return;
    m_pGameTypes = static_cast<CEGUI::Listbox*>(FindGuiWidget(m_pRootWindow, "LvlBld_Props/GameType"));
    m_pDefaultGameType =
        static_cast<CEGUI::Combobox*>(FindGuiWidget(m_pRootWindow, "LvlBld_Props/DefaultGameType"));
    m_pGameTypes->setMultiselectEnabled(true);
    m_pGameTypes->setSortingEnabled(false);
    // The id is the index into the key table, so the LEVELBUILDER_GAMETYPE_ values can be used
    // directly to find an item.
    for (int id = 0; id < LEVELBUILDER_GAMETYPE_COUNT; ++id)
        m_pGameTypes->addItem(MakeGuiListItem(Localised(kLevelBuilderGameTypeKeys[id]), unsigned(id), nullptr));
    m_pDefaultGameType->setReadOnly(true);
    m_pDefaultGameType->setSortingEnabled(false);
    for (int id = 0; id < kLevelBuilderDefaultGameTypeCount; ++id)
        m_pDefaultGameType->addItem(
            MakeGuiListItem(Localised(kLevelBuilderDefaultGameTypes[id]), unsigned(id), nullptr));
    m_pDefaultGameTypeLabel = FindGuiWidget(m_pRootWindow, "LvlBld_Props/DefaultGameTypeLabel");
    // No game type is selected yet, so the default variant starts hidden; from here on it follows
    // the puzzle type.
    ShowDefaultGameType(false);
    m_pGameTypes->subscribeEvent(CEGUI::Listbox::EventSelectionChanged,
                                 CEGUI::Event::Subscriber(&AGuiLevelBuilderProps::OnGameTypeChanged, this));
}

void AGuiLevelBuilderProps::Show(bool visible)
{
    AGuiLevelBuilderDialog::Show(visible);
    // A window the user has dragged away goes back to its starting place with every call, hiding
    // included.
    if (m_pRootWindow)
        m_pRootWindow->setPosition(CEGUI::UVector2(CEGUI::UDim(kPosition, 0.0f), CEGUI::UDim(kPosition, 0.0f)));
}

void AGuiLevelBuilderProps::SetGameTypeSelected(int id, bool selected)
{
    if (CEGUI::ListboxItem* item = ItemWithId(m_pGameTypes, id))
        m_pGameTypes->setItemSelectState(item, selected);
    // Sets the visibility directly instead of relying on the list's selection event to do it.
    if (id == LEVELBUILDER_GAMETYPE_PUZZLE)
        ShowDefaultGameType(selected);
}

bool AGuiLevelBuilderProps::IsGameTypeSelected(int id) const
{
    const CEGUI::ListboxItem* item = ItemWithId(m_pGameTypes, id);
    return item && item->isSelected();
}

bool AGuiLevelBuilderProps::OnGameTypeChanged(const CEGUI::EventArgs&)
{
    // Reads the puzzle item's state from the list again, so it doesn't matter which item the event
    // was about.
    ShowDefaultGameType(IsGameTypeSelected(LEVELBUILDER_GAMETYPE_PUZZLE));
    return true;
}

void AGuiLevelBuilderProps::ShowDefaultGameType(bool shown)
{
    if (m_pDefaultGameType)
        m_pDefaultGameType->setVisible(shown);
    if (m_pDefaultGameTypeLabel)
        m_pDefaultGameTypeLabel->setVisible(shown);
}

bool AGuiLevelBuilderProps::IsDefaultGameTypeShown() const
{
    return m_pDefaultGameType && m_pDefaultGameType->isVisible();
}

void AGuiLevelBuilderProps::ClearDefaultGameType()
{
    if (!m_pDefaultGameType)
        return;
    // The combo box keeps its edit text apart from the list selection, so both have to be cleared.
    m_pDefaultGameType->clearAllSelections();
    m_pDefaultGameType->setText("");
}

void AGuiLevelBuilderProps::SelectDefaultGameType(const char* key)
{
    if (!m_pDefaultGameType || !key)
        return;
    // Goes from key to table index to the item with that id: the key at index 2 selects item 2. An
    // unknown key leaves the present selection and text untouched.
    for (int id = 0; id < kLevelBuilderDefaultGameTypeCount; ++id)
        if (std::strcmp(key, kLevelBuilderDefaultGameTypes[id]) == 0)
            for (size_t i = 0; i < m_pDefaultGameType->getItemCount(); ++i)
            {
                CEGUI::ListboxItem* item = m_pDefaultGameType->getListboxItemFromIndex(i);
                if (int(item->getID()) == id)
                {
                    m_pDefaultGameType->clearAllSelections();
                    m_pDefaultGameType->setItemSelectState(item, true);
                    // Puts the item's localised label into the edit part, which is what the user
                    // sees while the list is closed.
                    m_pDefaultGameType->setText(item->getText());
                    return;
                }
            }
}

const char* AGuiLevelBuilderProps::GetDefaultGameType() const
{
    const CEGUI::ListboxItem* item = m_pDefaultGameType ? m_pDefaultGameType->getSelectedItem() : nullptr;
    const int id = item ? int(item->getID()) : -1;
    // Gives back the table's key and not the localised label, so the result can be passed to
    // SelectDefaultGameType again. No selection gives an empty string.
    return id >= 0 && id < kLevelBuilderDefaultGameTypeCount ? kLevelBuilderDefaultGameTypes[id] : "";
}

// Save as.

AGuiLevelBuilderSaveAs::AGuiLevelBuilderSaveAs()
{
    if (!LoadDialog("LvlBld_SaveAs"))
        return;
    m_pName = FindGuiWidget(m_pRootWindow, "LvlBld_SaveAs/Name");
    // The length limit needs an edit box; reading the name works with any window, so the pointer
    // is kept as the plain type.
    if (auto* box = dynamic_cast<CEGUI::Editbox*>(m_pName))
        box->setMaxTextLength(kMaxNameLength);
}

std::string AGuiLevelBuilderSaveAs::GetName() const
{
    return m_pName ? std::string(m_pName->getText().c_str()) : std::string();
}

// The game's level-shot view: the render manager and its two overlay shaders.

namespace
{

// Holds no state: every call looks at the global managers anew, so each of them may be missing and
// its part is then skipped.
class AGameShotView : public ALevelBuilderShotView
{
public:
    void SetOverlaysEnabled(bool enabled) override
    {
        if (g_pGuiShader)
            g_pGuiShader->SetEnabled(enabled);
        if (g_pDebugShader)
            g_pDebugShader->SetEnabled(enabled);
    }
    void RenderFrame() override
    {
        if (g_pRenderManager)
            g_pRenderManager->RenderFrame();
    }
    bool SaveShot(const char* baseName, int format, int width, int height) override
    {
        // Without a render manager the shot counts as failed.
        return g_pRenderManager && g_pRenderManager->SaveScreenshot(baseName, format, width, height);
    }
};

} // namespace

// This and the three methods below belong to the base factory, so a derived factory gets these
// views unless it overrides them. Nothing here keeps the new object; the caller has to free it.
ALevelBuilderPropsView* ALevelBuilderViewFactory::CreatePropsDialog()
{
    return new AGuiLevelBuilderProps();
}

ALevelBuilderSaveAsView* ALevelBuilderViewFactory::CreateSaveAsDialog()
{
    return new AGuiLevelBuilderSaveAs();
}

ALevelBuilderOpenView* ALevelBuilderViewFactory::CreateOpenDialog()
{
    return new AGuiLevelBuilderOpen();
}

ALevelBuilderShotView* ALevelBuilderViewFactory::CreateShotView()
{
    return new AGameShotView();
}
