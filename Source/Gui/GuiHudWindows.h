// The HUD's window helpers: places and sizes in pixels, and windows without
// frame or background that let the mouse through.
#pragma once

#include <CEGUI/CEGUI.h>

#include "Gui/GuiManager.h"

inline bool IsGuiStarted()
{
    return g_pGuiManager && g_pGuiManager->IsStarted();
}

inline CEGUI::UVector2 HudPixels(float x, float y)
{
    return CEGUI::UVector2(CEGUI::UDim(0.0f, x), CEGUI::UDim(0.0f, y));
}

inline CEGUI::USize HudPixelSize(float w, float h)
{
    return CEGUI::USize(CEGUI::UDim(0.0f, w), CEGUI::UDim(0.0f, h));
}

// Only with a started GUI.
inline CEGUI::Window* CreateHudWindow(const char* type, CEGUI::Window* parent)
{
    CEGUI::Window* window = g_pGuiManager->CreateWindow(type, nullptr, parent);
    window->setProperty("FrameEnabled", "false");
    window->setProperty("BackgroundEnabled", "false");
    window->setMousePassThroughEnabled(true);
    return window;
}
