/*
 * Computes the title image's rectangle from the display size and shows it as a CEGUI image window
 * that lives as long as its object. If the GUI is not started the constructor makes no window.
 */
#include "State/TitleBanner.h"

#include <CEGUI/CEGUI.h>

#include "Gui/GuiElement.h"
#include "Gui/GuiHudWindows.h"

GIMBREL_REGISTER_CLASS(ATitleBanner, Gimbrel::TObject)

namespace
{
// The image is 512 x 128.
constexpr float kImageAspect = 128.0f / 512.0f;
} // namespace

ATitleBannerRect GetTitleBannerRect(float screenWidth, float screenHeight)
{
    const float band = 0.2f * screenHeight + 32.0f;
    float w = 0.7f * screenWidth;
    float h = w * kImageAspect;
    // On 1920 x 1080 the band is 248 and the first height 336, so w drops from 1344 to 992 and
    // keeps the 4:1 shape.
    if (h > band)
    {
        w *= band / h;
        h = band;
    }
    return {screenWidth * 0.5f - w * 0.5f, 0.1f * screenHeight - h * 0.5f, w, h};
}

ATitleBanner::ATitleBanner()
{
    if (!IsGuiStarted())
        return;
    m_pWindow = CreateHudWindow("TaharezLook/StaticImage", nullptr);
    float screen[2];
    g_pGuiManager->GetDisplaySize(screen);
    const ATitleBannerRect rect = GetTitleBannerRect(screen[0], screen[1]);
    m_pWindow->setPosition(HudPixels(rect.X, rect.Y));
    m_pWindow->setSize(HudPixelSize(rect.Width, rect.Height));
    SetGuiImageProperty(m_pWindow, "Image", "Title/Title");
}

ATitleBanner::~ATitleBanner()
{
    if (g_pGuiManager)
        g_pGuiManager->DestroyWindow(m_pWindow);
    m_pWindow = nullptr;
}
