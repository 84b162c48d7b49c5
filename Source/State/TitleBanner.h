// The game's title image at the top of the screen.
#pragma once

#include "Gimbrel/Object.h"

namespace CEGUI
{
class Window;
}

class ATitleBanner : public Gimbrel::TObject
{
    GIMBREL_CLASS(ATitleBanner)
public:
    // 0.7 of the screen width at the image's 4:1 aspect, no taller than
    // 0.2 of the screen height + 32, centred on 0.1 of the height.
    ATitleBanner();
    ~ATitleBanner() override;

    // Null without a started GUI.
    CEGUI::Window* GetWindow() const { return m_pWindow; }

private:
    CEGUI::Window* m_pWindow;
};
