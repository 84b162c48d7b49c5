// The game's title image at the top of the screen.
#pragma once

#include "Gimbrel/Object.h"

namespace CEGUI
{
class Window;
}

// The banner's place and size in pixels on a screen of w x h: 0.7 of the
// width at the image's 4:1, no taller than 0.2 h + 32, centred on x and
// on 0.1 h.
struct ATitleBannerRect
{
    float X, Y, Width, Height;
};
ATitleBannerRect GetTitleBannerRect(float screenWidth, float screenHeight);

class ATitleBanner : public Gimbrel::TObject
{
    GIMBREL_CLASS(ATitleBanner)
public:
    ATitleBanner();
    ~ATitleBanner() override;
    ATitleBanner(const ATitleBanner&) = delete;
    ATitleBanner& operator=(const ATitleBanner&) = delete;

    CEGUI::Window* GetWindow() const { return m_pWindow; }

private:
    CEGUI::Window* m_pWindow = nullptr;
};
