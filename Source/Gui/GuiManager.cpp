#include "Gui/GuiManager.h"

AGuiManager* g_pGuiManager = nullptr;

AGuiManager::AGuiManager() : m_CursorMode(CURSOR_OVER_GUI), m_bMouseOverGui(false)
{
    g_pGuiManager = this;
}

AGuiManager::~AGuiManager()
{
    if (g_pGuiManager == this)
        g_pGuiManager = nullptr;
}

bool AGuiManager::IsCursorVisible() const
{
    if (m_CursorMode == CURSOR_HIDDEN)
        return false;
    if (m_CursorMode == CURSOR_SHOWN)
        return true;
    return m_bMouseOverGui;
}
