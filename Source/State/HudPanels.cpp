/*
 * Two registered holders that own what they are given by raw pointer. The info set gathers
 * elements up to its limit and deletes them with itself. The panel keeps one overlay for its whole
 * life and at most one shown item, which it deletes when another replaces it.
 */
#include "State/HudPanels.h"

#include <CEGUI/CEGUI.h>

#include "Gui/GuiElement.h"
#include "Gui/GuiInventory.h"
#include "Gui/GuiManager.h"
#include "Inventory/InventoryItem.h"

GIMBREL_REGISTER_CLASS_EX(AHudPlayerInfoSet, Gimbrel::TObject, GIMBREL_FACTORY(AHudPlayerInfoSet), 1, 0, nullptr,
                          nullptr)
GIMBREL_REGISTER_CLASS_EX(AInventoryPanel, Gimbrel::TObject, GIMBREL_FACTORY(AInventoryPanel), 1, 0, nullptr,
                          nullptr)

AHudPlayerInfoSet::AHudPlayerInfoSet() = default;

AHudPlayerInfoSet::~AHudPlayerInfoSet()
{
    for (int i = 0; i < m_Count; ++i)
    {
        delete m_pElements[i];
        m_pElements[i] = nullptr;
    }
    m_Count = 0;
}

bool AHudPlayerInfoSet::AddElement(AGuiElement* element)
{
    // On false the caller still owns the element.
    if (!element || m_Count >= kMaxElements)
        return false;
    m_pElements[m_Count++] = element;
    return true;
}

AInventoryPanel::AInventoryPanel() : m_pOverlay(new AGuiElementItemInfoOverlay)
{
}

AInventoryPanel::~AInventoryPanel()
{
    if (m_bDragging)
    {
        m_bDragging = false;
        // The GUI manager outlives this drag, so its icon is taken away here.
        if (g_pGuiManager)
            g_pGuiManager->SetDragIcon(nullptr, nullptr);
    }
    if (m_bOverlayShown)
    {
        m_bOverlayShown = false;
        m_pOverlay->Hide();
        delete m_pShownItem;
        m_pShownItem = nullptr;
    }
    // Already null if the overlay was shown, and deleting null does nothing.
    delete m_pShownItem;
    delete m_pOverlay;
}

void AInventoryPanel::ShowItem(AInventoryItem* item)
{
    // Showing the same item again must not delete it, as it is kept below. Null deletes the old
    // item and hides the overlay.
    if (item != m_pShownItem)
        delete m_pShownItem;
    m_pShownItem = item;
    m_bOverlayShown = item != nullptr;
    if (!item)
        m_pOverlay->Hide();
    else if (CEGUI::Window* root = m_pOverlay->GetRootWindow())
        root->show();
}
