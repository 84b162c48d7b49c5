#include "State/TitleBanner.h"

#include <CEGUI/CEGUI.h>

#include "Gui/GuiElement.h"
#include "Gui/GuiManager.h"

GIMBREL_REGISTER_CREATABLE(ATitleBanner, Gimbrel::TObject)

ATitleBanner::ATitleBanner() : m_pWindow(nullptr)
{
    if (!g_pGuiManager || !g_pGuiManager->IsStarted())
        return;
    m_pWindow = g_pGuiManager->CreateWindow("TaharezLook/StaticImage", nullptr, nullptr);
    m_pWindow->setProperty("BackgroundEnabled", "false");
    m_pWindow->setProperty("FrameEnabled", "false");
    m_pWindow->setMousePassThroughEnabled(true);
    float screen[2];
    g_pGuiManager->GetDisplaySize(screen);
    const float band = 0.2f * screen[1] + 32.0f;
    float width = 0.7f * screen[0];
    float height = width * 128.0f / 512.0f;
    if (height > band)
    {
        width *= band / height;
        height = band;
    }
    m_pWindow->setPosition(CEGUI::UVector2(CEGUI::UDim(0.0f, screen[0] * 0.5f - width * 0.5f),
                                           CEGUI::UDim(0.0f, 0.1f * screen[1] - height * 0.5f)));
    m_pWindow->setSize(CEGUI::USize(CEGUI::UDim(0.0f, width), CEGUI::UDim(0.0f, height)));
    SetGuiImageProperty(m_pWindow, "Image", "Title/Title");
}

ATitleBanner::~ATitleBanner()
{
    if (g_pGuiManager)
        g_pGuiManager->DestroyWindow(m_pWindow);
}
