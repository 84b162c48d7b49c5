/*
 * Builds one hidden frame with a list inside and reuses it for each menu shown. Show places the
 * frame, clears the closed flag and empties the list, so AddItem calls must come after it. The
 * owner then polls GetSelectedUserData for a choice and IsOpen for the close button. Without a
 * started GUI both window pointers stay null and the methods fall through to harmless defaults.
 */
#include "Gui/GuiContextMenu.h"

#include <CEGUI/CEGUI.h>

#include "Gui/GuiManager.h"

GIMBREL_REGISTER_CLASS_EX(AGuiContextMenu, AGuiElement, GIMBREL_FACTORY(AGuiContextMenu), 1, 0, nullptr, nullptr)

namespace
{
const char kMenuFont[] = "Straight-10";
}

AGuiContextMenu::AGuiContextMenu() : m_pList(nullptr), m_bClosed(false)
{
    if (!g_pGuiManager || !g_pGuiManager->IsStarted())
        return;
    m_pRootWindow = g_pGuiManager->CreateWindow("TaharezLook/FrameWindow", nullptr, nullptr);
    m_pRootWindow->hide();
    m_pList = static_cast<CEGUI::Listbox*>(g_pGuiManager->CreateWindow("TaharezLook/Listbox", nullptr, m_pRootWindow));
    m_pRootWindow->subscribeEvent(CEGUI::FrameWindow::EventCloseClicked,
                                  CEGUI::Event::Subscriber(&AGuiContextMenu::OnCloseClicked, this));
}

AGuiContextMenu::~AGuiContextMenu()
{
}

bool AGuiContextMenu::OnCloseClicked(const CEGUI::EventArgs&)
{
    // Raises the flag without hiding the frame: IsOpen turns false at once, but the window stays
    // visible until Hide is called.
    m_bClosed = true;
    return true;
}

void AGuiContextMenu::Show(const char* title, const float position[2])
{
    if (!m_pRootWindow)
        return;
    float display[2];
    g_pGuiManager->GetDisplaySize(display);
    float x = position[0], y = position[1];
    // Overruns at the right and bottom are pulled back. On a 1920 x 1080 display, (1800, 700)
    // becomes (1620, 530), since 1800 + 300 and 700 + 550 both exceed it.
    if (x + kWidth > display[0])
        x = display[0] - kWidth;
    if (y + kHeight > display[1])
        y = display[1] - kHeight;
    auto* frame = static_cast<CEGUI::FrameWindow*>(m_pRootWindow);
    m_bClosed = false;
    frame->show();
    frame->setText(GuiText(title));
    frame->setPosition(CEGUI::UVector2(CEGUI::UDim(0.0f, x), CEGUI::UDim(0.0f, y)));
    frame->setSize(CEGUI::USize(CEGUI::UDim(0.0f, kWidth), CEGUI::UDim(0.0f, kHeight)));
    frame->setCloseButtonEnabled(true);
    frame->setAlwaysOnTop(true);
    frame->setRollupEnabled(false);
    frame->setFont(kMenuFont);
    // Drops the previous menu's items, so the indices AddItem returns start at 0 again.
    m_pList->resetList();
    m_pList->setPosition(CEGUI::UVector2(CEGUI::UDim(0.01f, 0.0f), CEGUI::UDim(0.1f, 0.0f)));
    m_pList->setSize(CEGUI::USize(CEGUI::UDim(0.98f, 0.0f), CEGUI::UDim(0.85f, 0.0f)));
    m_pList->setFont(kMenuFont);
}

void AGuiContextMenu::ShowAtCursor(const char* title)
{
    if (!m_pRootWindow)
        return;
    float cursor[2];
    g_pGuiManager->GetCursorPosition(cursor);
    Show(title, cursor);
}

void AGuiContextMenu::Hide()
{
    if (m_pRootWindow)
        m_pRootWindow->hide();
}

int AGuiContextMenu::AddItem(const char* text, void* userData)
{
    if (!m_pList)
        return -1;
    // The count before the insert is the new item's index, and it doubles as the item's id.
    const int index = int(m_pList->getItemCount());
    m_pList->addItem(MakeGuiListItem(text, unsigned(index), userData));
    return index;
}

void* AGuiContextMenu::GetSelectedUserData() const
{
    // Null means no selection, but also a selected item that was added with null user data.
    const CEGUI::ListboxItem* item = m_pList ? m_pList->getFirstSelectedItem() : nullptr;
    return item ? item->getUserData() : nullptr;
}

bool AGuiContextMenu::IsOpen() const
{
    return m_pRootWindow && m_pRootWindow->isVisible() && !m_bClosed;
}

void AGuiContextMenu::GetPosition(float out[2]) const
{
    out[0] = out[1] = 0.0f;
    if (!m_pRootWindow)
        return;
    const CEGUI::Vector2f at = m_pRootWindow->getPixelPosition();
    out[0] = at.d_x;
    out[1] = at.d_y;
}
