/*
 * Fills one list with vehicle entries and turns the entry the player picks into button states and
 * click answers. The sign of an item's id carries its kind and the magnitude its index, so one
 * integer, m_Selection, is the whole selection state. Update copies the selected id into it and
 * enables the matching buttons; the click queries and GetSelectedIndex then work from that copy,
 * so Update has to run before they are asked.
 */
#include "Gui/TradeVehicleMenu.h"

#include <CEGUI/CEGUI.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Gui/GuiManager.h"

GIMBREL_REGISTER_CLASS_EX(AGuiTradeVehicleMenu, AGuiElement, GIMBREL_FACTORY(AGuiTradeVehicleMenu), 1, 0, nullptr,
                          nullptr)

AGuiTradeVehicleMenu::AGuiTradeVehicleMenu()
    : m_pList(nullptr), m_pChoose(nullptr), m_pRespawn(nullptr), m_pBuy(nullptr), m_pSell(nullptr), m_pQuit(nullptr),
      m_pCash(nullptr), m_Selection(0)
{
    // Without a started GUI the widget pointers stay null, and the methods that fill or enable
    // widgets test for that.
    if (!g_pGuiManager || !g_pGuiManager->IsStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout("TradeVehicle", nullptr);
    m_pList = static_cast<CEGUI::Listbox*>(FindGuiWidget(m_pRootWindow, "TradeVehicle/List"));
    m_pChoose = FindGuiWidget(m_pRootWindow, "TradeVehicle/Choose");
    m_pRespawn = FindGuiWidget(m_pRootWindow, "TradeVehicle/Respawn");
    m_pBuy = FindGuiWidget(m_pRootWindow, "TradeVehicle/Buy");
    m_pSell = FindGuiWidget(m_pRootWindow, "TradeVehicle/Sell");
    m_pQuit = FindGuiWidget(m_pRootWindow, "TradeVehicle/Quit");
    m_pCash = FindGuiWidget(m_pRootWindow, "TradeVehicle/PlayerCash");
    m_pList->setMultiselectEnabled(false);
    // Starts with the four action buttons disabled; Update enables them once something is
    // selected.
    ClearList();
}

AGuiTradeVehicleMenu::~AGuiTradeVehicleMenu() = default;

CEGUI::Window* AGuiTradeVehicleMenu::GetButton(const char* name) const
{
    if (!std::strcmp(name, "Choose"))
        return m_pChoose;
    if (!std::strcmp(name, "Respawn"))
        return m_pRespawn;
    if (!std::strcmp(name, "Buy"))
        return m_pBuy;
    if (!std::strcmp(name, "Sell"))
        return m_pSell;
    if (!std::strcmp(name, "Quit"))
        return m_pQuit;
    return nullptr;
}

void AGuiTradeVehicleMenu::EnableActions(bool existing, bool buy)
{
    // The widgets are looked up together in the constructor, so the list pointer stands for the
    // buttons too.
    if (!m_pList)
        return;
    m_pChoose->setEnabled(existing);
    m_pRespawn->setEnabled(existing);
    m_pSell->setEnabled(existing);
    m_pBuy->setEnabled(buy);
}

void AGuiTradeVehicleMenu::ClearList()
{
    if (m_pList)
        m_pList->resetList();
    // Forgets the selection together with the items, or HasSelection would still report a removed
    // one until the next Update.
    m_Selection = 0;
    EnableActions(false, false);
}

void AGuiTradeVehicleMenu::AddItem(bool existing, const char* name, int number, bool selectable, int value)
{
    if (!m_pList)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "%s %s (%i)", existing ? "Existing" : "New", name ? name : "", number);
    // A blocked item gets id 0, so highlighting it leaves the action buttons disabled. A negative
    // value survives the unsigned id because Update converts it back: -1 is stored as 0xFFFFFFFF.
    CEGUI::ListboxTextItem* item = MakeGuiListItem(text, unsigned(selectable ? value : 0), nullptr);
    if (!selectable)
        item->setSelectionColours(CEGUI::Colour(kBlockedColour));
    m_pList->addItem(item);
}

void AGuiTradeVehicleMenu::AddExistingVehicle(const char* name, int number, bool selectable, int index)
{
    // ~index equals -(index + 1), so index 0 gives -1 and index 2 gives -3; even the first vehicle
    // stays apart from 0.
    AddItem(true, name, number, selectable, ~index);
}

void AGuiTradeVehicleMenu::AddNewVehicle(const char* name, int number, bool selectable, int index)
{
    AddItem(false, name, number, selectable, index + 1);
}

void AGuiTradeVehicleMenu::SetCash(int cash)
{
    if (!m_pCash)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "$%i", cash);
    m_pCash->setText(text);
}

void AGuiTradeVehicleMenu::Update()
{
    const CEGUI::ListboxItem* item = m_pList ? m_pList->getFirstSelectedItem() : nullptr;
    m_Selection = item ? std::int32_t(item->getID()) : 0;
    EnableActions(m_Selection < 0, m_Selection > 0);
}

int AGuiTradeVehicleMenu::GetSelectedIndex() const
{
    // Undoes both encodings: -3 and 3 both give 2. With no selection the result is -1.
    return std::abs(m_Selection) - 1;
}

bool AGuiTradeVehicleMenu::WasQuitClicked()
{
    return WasGuiButtonClicked(m_pQuit);
}

bool AGuiTradeVehicleMenu::WasChooseClicked()
{
    // The button is asked before the selection is tested, so that call runs whatever is selected.
    return WasGuiButtonClicked(m_pChoose) && m_Selection < 0;
}

bool AGuiTradeVehicleMenu::WasRespawnClicked()
{
    return WasGuiButtonClicked(m_pRespawn) && m_Selection < 0;
}

bool AGuiTradeVehicleMenu::WasSellClicked()
{
    return WasGuiButtonClicked(m_pSell) && m_Selection < 0;
}

bool AGuiTradeVehicleMenu::WasBuyClicked()
{
    return WasGuiButtonClicked(m_pBuy) && m_Selection > 0;
}
