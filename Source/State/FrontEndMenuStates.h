// The small menu screens of the front end: the title banner, a column of
// up to six buttons and the character panel.
#pragma once

#include "State/FrontEndStates.h"

class AGuiElementFrontEndMainMenu;
class AGuiFrontEndCharacterInfo;
class ATitleBanner;

class AFrontEndMenuState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndMenuState)
public:
    // Shows the settings' character in the panel when there are settings.
    explicit AFrontEndMenuState(AGameStartSettings* settings = nullptr);
    ~AFrontEndMenuState() override;

    void Update(float dt) override;
    // Deletes the banner, the menu and the panel.
    void DestroyGui();

    AGuiElementFrontEndMainMenu* GetMenu() const { return m_pMenu; }
    AGuiFrontEndCharacterInfo* GetCharacterPanel() const { return m_pCharacterPanel; }
    ATitleBanner* GetTitleBanner() const { return m_pTitleBanner; }

protected:
    AGuiElementFrontEndMainMenu* m_pMenu;
    AGuiFrontEndCharacterInfo* m_pCharacterPanel;
    ATitleBanner* m_pTitleBanner;
};

// Registered kinds of menu that nothing creates.
class AFrontEndMainMenuState : public AFrontEndMenuState
{
    GIMBREL_CLASS(AFrontEndMainMenuState)
};

class AFrontEndExtraMenuState : public AFrontEndMenuState
{
    GIMBREL_CLASS(AFrontEndExtraMenuState)
};

// Host a game, join a game, or back to the attract mode.
class AFrontEndMultiplayerMenuState : public AFrontEndMenuState
{
    GIMBREL_CLASS(AFrontEndMultiplayerMenuState)
public:
    static constexpr int kChoiceCount = 3;
    static const char* kChoices[kChoiceCount];

    explicit AFrontEndMultiplayerMenuState(AGameStartSettings* settings = nullptr);

    // Escape or "mpmenu_return" first, then host or join (or the test
    // switches g_TestAutoServer and g_TestAutoClient).
    void Update(float dt) override;
    // Takes the settings out of the state (fresh ones when it holds none):
    // client and host as given, no local session, no campaign, the local
    // session address.
    AGameStartSettings* PrepareSessionSettings(bool client, bool host);
};
