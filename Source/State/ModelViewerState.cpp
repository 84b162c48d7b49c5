#include "State/ModelViewerState.h"

#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "Render/SkyShader.h"
#include "Root/GameLoader.h"

GIMBREL_REGISTER_CREATABLE(AModelViewerState, AGameState)

AModelViewerState::AModelViewerState()
{
    if (g_pSkyShader)
        g_pSkyShader->SetMenuSky();
    if (g_pGuiManager)
        g_pGuiManager->SetCursorMode(AGuiManager::CURSOR_OVER_GUI);
}

AModelViewerState::~AModelViewerState() = default;

void AModelViewerState::Update(float)
{
    if (g_pInputManager && g_pInputManager->WasKeyPressed(KEY_ESCAPE) && g_pGameLoader)
    {
        g_pGameLoader->ReturnToDemo(nullptr);
        return;
    }
    HandleDebugKeys();
}

bool AModelViewerState::IsSceneVisible()
{
    return true;
}
