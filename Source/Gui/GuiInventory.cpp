/*
 * Builds and frees the CEGUI windows behind the HUD's item overlay, inventory holders and player
 * bars. The overlay and the bars make their windows in their constructors, and only with a started
 * GUI; otherwise their pointers stay null. The box, equip and equip set constructors make nothing,
 * while their destructors release what was put into their public fields. Windows go back through
 * g_pGuiManager, which may be gone by then, so the destructors written out here test it first.
 */
#include "Gui/GuiInventory.h"

#include <CEGUI/CEGUI.h>

#include "Gui/GuiManager.h"

GIMBREL_REGISTER_CLASS_EX(AGuiElementItemInfoOverlay, AGuiElement, nullptr, 1, 0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiElementInventoryBox, AGuiElement, GIMBREL_FACTORY(AGuiElementInventoryBox), 1, 0,
                          nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiElementInventoryEquip, AGuiElement, GIMBREL_FACTORY(AGuiElementInventoryEquip), 1,
                          0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiElementInventoryEquipSet, AGuiElement,
                          GIMBREL_FACTORY(AGuiElementInventoryEquipSet), 1, 0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiElementPlayerHealth, AGuiElement, GIMBREL_FACTORY(AGuiElementPlayerHealth), 1, 0,
                          nullptr, nullptr)

namespace
{

void DestroyWindows(std::vector<CEGUI::Window*>& windows)
{
    // With the manager gone the windows are left alone, yet the list is still emptied, so no stale
    // pointer stays behind.
    if (g_pGuiManager)
        for (CEGUI::Window* window : windows)
            g_pGuiManager->DestroyWindow(window);
    windows.clear();
}

} // namespace

AGuiElementItemInfoOverlay::AGuiElementItemInfoOverlay()
{
    if (!g_pGuiManager || !g_pGuiManager->IsStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout("ItemInfoOverlay", g_pGuiManager->GetRootWindow());
    m_pTitle = FindGuiWidget(m_pRootWindow, "Title");
    m_pInfo = FindGuiWidget(m_pRootWindow, "Info");
    // Item names and texts are shown as written.
    m_pTitle->setTextParsingEnabled(false);
    m_pInfo->setTextParsingEnabled(false);
    m_pRootWindow->hide();
}

// The base destroys the root window with its children.
AGuiElementItemInfoOverlay::~AGuiElementItemInfoOverlay() = default;

void AGuiElementItemInfoOverlay::Hide()
{
    // Cleared before the window test, so GetItem() gives null afterwards even when no layout was
    // loaded.
    m_pItem = nullptr;
    if (m_pRootWindow)
        m_pRootWindow->hide();
}

AGuiElementInventoryBox::AGuiElementInventoryBox() = default;

AGuiElementInventoryBox::~AGuiElementInventoryBox()
{
    // Runs before the base destructor, so the cells go before the root window does.
    DestroyWindows(m_Cells);
}

AGuiElementInventoryEquip::AGuiElementInventoryEquip() = default;

AGuiElementInventoryEquip::~AGuiElementInventoryEquip()
{
    DestroyWindows(m_Slots);
}

AGuiElementInventoryEquipSet::AGuiElementInventoryEquipSet() = default;

AGuiElementInventoryEquipSet::~AGuiElementInventoryEquipSet()
{
    delete m_pObject;
    m_pObject = nullptr;
    // Taken by reference so that the array entry itself becomes null; deleting an entry that is
    // already null does nothing.
    for (AGuiElementInventoryEquip*& equip : m_pEquips)
    {
        delete equip;
        equip = nullptr;
    }
    m_Count = 0;
    if (g_pGuiManager)
        for (CEGUI::Window*& window : m_pWindows)
        {
            g_pGuiManager->DestroyWindow(window);
            window = nullptr;
        }
}

const AGuiElementPlayerHealth::ABar AGuiElementPlayerHealth::s_Bars[kBarCount] = {
    {"PlayerHealth/Health", 0.04f, 0.76f, 0.2f, 0.02f, 0.3f},
    {"PlayerHealth/Armour", 0.04f, 0.73f, 0.2f, 0.02f, 0.5f},
    {"PlayerHealth/Shields", 0.04f, 0.7f, 0.2f, 0.02f, 0.7f},
};

AGuiElementPlayerHealth::AGuiElementPlayerHealth()
{
    if (!g_pGuiManager || !g_pGuiManager->IsStarted())
        return;
    for (int i = 0; i < kBarCount; ++i)
    {
        const ABar& bar = s_Bars[i];
        CEGUI::Window* window =
            g_pGuiManager->CreateWindow("TaharezLook/ProgressBar", bar.Name, g_pGuiManager->GetRootWindow());
        // Fractions of the parent: the bars start at 0.76, 0.73 and 0.7 and are 0.02 high, so 0.01
        // stays free between them.
        window->setPosition(CEGUI::UVector2(CEGUI::UDim(bar.X, 0.0f), CEGUI::UDim(bar.Y, 0.0f)));
        window->setSize(CEGUI::USize(CEGUI::UDim(bar.Width, 0.0f), CEGUI::UDim(bar.Height, 0.0f)));
        // The cast is unchecked and relies on the window type named in the call above.
        static_cast<CEGUI::ProgressBar*>(window)->setProgress(bar.Progress);
        m_pBars[i] = window;
    }
}

AGuiElementPlayerHealth::~AGuiElementPlayerHealth()
{
    for (CEGUI::Window*& bar : m_pBars)
    {
        if (g_pGuiManager)
            g_pGuiManager->DestroyWindow(bar);
        bar = nullptr;
    }
}
