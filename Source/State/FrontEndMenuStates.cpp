/*
 * Shows a button menu with title banner and character panel, and turns a click into the next
 * front-end state or a session start. The base state builds and frees the GUI, while the
 * multiplayer menu fills in the choices and polls them in Update. Whichever way it is left, the
 * start settings are first taken out of the state, so they outlive it.
 */
#include "State/FrontEndMenuStates.h"

#include "Gui/FrontEndMenus.h"
#include "Gui/GuiFrontEndCharacterInfo.h"
#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "Root/GameLoader.h"
#include "State/FrontEndDemoState.h"
#include "State/SessionStart.h"
#include "State/StateConVars.h"
#include "State/TitleBanner.h"

GIMBREL_REGISTER_CLASS(AFrontEndMenuState, AFrontEndBaseState)
GIMBREL_REGISTER_CLASS(AFrontEndMainMenuState, AFrontEndMenuState)
GIMBREL_REGISTER_CLASS(AFrontEndExtraMenuState, AFrontEndMenuState)
GIMBREL_REGISTER_CLASS(AFrontEndMultiplayerMenuState, AFrontEndMenuState)

const char* AFrontEndMultiplayerMenuState::kChoices[kChoiceCount] = {"mpmenu_hostrace", "mpmenu_joingame",
                                                                     "mpmenu_return"};

AFrontEndMenuState::AFrontEndMenuState(AGameStartSettings* settings)
    : AFrontEndBaseState(settings, true), m_pMenu(nullptr), m_pCharacterPanel(nullptr), m_pTitleBanner(nullptr)
{
    m_pTitleBanner = new ATitleBanner();
    m_pMenu = new AGuiElementFrontEndMainMenu();
    m_pCharacterPanel = new AGuiFrontEndCharacterInfo(0, nullptr);
    if (m_pSettings)
        m_pCharacterPanel->SetCharacter(m_pSettings->m_Character);
    if (g_pGuiManager)
        g_pGuiManager->SetCursorMode(AGuiManager::CURSOR_SHOWN);
}

AFrontEndMenuState::~AFrontEndMenuState()
{
    // Harmless after an earlier DestroyGui, which leaves all three pointers null.
    DestroyGui();
}

void AFrontEndMenuState::Update(float) {}

void AFrontEndMenuState::DestroyGui()
{
    delete m_pTitleBanner;
    m_pTitleBanner = nullptr;
    delete m_pMenu;
    m_pMenu = nullptr;
    delete m_pCharacterPanel;
    m_pCharacterPanel = nullptr;
}

AFrontEndMultiplayerMenuState::AFrontEndMultiplayerMenuState(AGameStartSettings* settings)
    : AFrontEndMenuState(settings)
{
    // The base constructor has already created the menu. The positions in kChoices are the button
    // numbers tested in Update: 0 hosts, 1 joins, 2 returns.
    m_pMenu->SetChoices(kChoices, kChoiceCount);
}

void AFrontEndMultiplayerMenuState::Update(float)
{
    // The menu is null once DestroyGui has run, and there is nothing left to poll.
    if (!m_pMenu)
        return;
    const bool escape = g_pInputManager && g_pInputManager->WasKeyPressed(KEY_ESCAPE);
    // Read the return latch even when Escape decides, so it cannot linger.
    const bool back = m_pMenu->WasButtonClicked(2);
    if (escape || back)
    {
        DestroyGui();
        // From here the settings belong to this function: the new state takes them, or they are
        // deleted when there is no manager.
        AGameStartSettings* settings = TakeStartSettings();
        if (g_pClientStateManager)
            g_pClientStateManager->SetState(new AFrontEndDemoState(settings));
        else
            delete settings;
        return;
    }
    // Hosting is tested first, so it wins if both test variables are set.
    bool host;
    if (m_pMenu->WasButtonClicked(0) || g_TestAutoServer.GetInt())
        host = true;
    else if (m_pMenu->WasButtonClicked(1) || g_TestAutoClient.GetInt())
        host = false;
    else
        return;
    // The state is deleted on the way.
    StartSession(PrepareSessionSettings(true, host));
}

AGameStartSettings* AFrontEndMultiplayerMenuState::PrepareSessionSettings(bool client, bool host)
{
    // Takes the settings out of the state, so it is meant to be called once, just before
    // StartSession.
    return PrepareLocalHostSettings(TakeStartSettings(), client, host, false);
}
