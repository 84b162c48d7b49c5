/*
 * Sets up the scene shared by the front-end states and owns the start settings on their way
 * through. A state gets the settings in its constructor and gives them away through
 * TakeStartSettings; its destructor deletes them only if that has not happened. The camera, GUI,
 * sky and particle managers are optional and skipped when null.
 */
#include "State/FrontEndStates.h"

#include "Gimbrel/Geometry.h"
#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "Particle/ParticleSystemManager.h"
#include "Render/SkyShader.h"
#include "Root/GameLoader.h"
#include "Root/SystemManager.h"
#include "Sound/MusicManager.h"
#include "State/CameraManager.h"

GIMBREL_REGISTER_CREATABLE(AFrontEndBaseState, AGameState)

const D3DXVECTOR3 AFrontEndBaseState::kFallingStarsHalfExtents(20.0f, 1.0f, 20.0f);

AFrontEndBaseState::AFrontEndBaseState(AGameStartSettings* settings, bool withSky, bool withFallingStars)
    : m_pSettings(settings)
{
    if (g_pCameraManager)
        g_pCameraManager->GetActiveCamera()->LookAt(D3DXVECTOR3(0.0f, -20.0f, 10.0f),
                                                    D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    if (g_pGuiManager)
        g_pGuiManager->SetCursorMode(AGuiManager::CURSOR_SHOWN);
    if (!withSky)
        return;
    if (g_pSkyShader)
        g_pSkyShader->SetMenuSky();
    if (withFallingStars && g_pParticleSystemManager)
    {
        // Half extents of 20, 1 and 20 give a flat box around the origin, 40 by 2 by 40 units.
        AOrientedBox box;
        box.SetFromBoundingBox(ABoundingBox(-kFallingStarsHalfExtents, kFallingStarsHalfExtents));
        AParticleSystemCreateData data;
        data.SetOrientedBox(box);
        m_FallingStars.Set(
            g_pParticleSystemManager->CreateSystem(g_pParticleSystemManager->FindType("fallingstars"), &data));
    }
}

AFrontEndBaseState::~AFrontEndBaseState()
{
    m_FallingStars.Kill();
    // Every way on takes the settings out first (TakeStartSettings), so
    // what is still held here was handed on to nobody.
    delete m_pSettings;
}

void AFrontEndBaseState::Update(float)
{
    HandleDebugKeys();
}

bool AFrontEndBaseState::IsSceneVisible()
{
    return true;
}

AMapArea* AFrontEndBaseState::GetSceneArea()
{
    return nullptr;
}

// The settings are taken only after all the checks pass, so a false result leaves them with the
// state.
bool ReturnToDemoOnEscape(AFrontEndBaseState* state)
{
    if (!g_pInputManager || !g_pInputManager->WasKeyPressed(KEY_ESCAPE) || !g_pGameLoader)
        return false;
    g_pGameLoader->ReturnToDemo(state->TakeStartSettings());
    return true;
}

// Clearing the member makes the receiver the sole owner; a second call gives null.
AGameStartSettings* AFrontEndBaseState::TakeStartSettings()
{
    AGameStartSettings* settings = m_pSettings;
    m_pSettings = nullptr;
    return settings;
}

// The null keeps the destructor from deleting the settings again.
void AFrontEndBaseState::DeleteStartSettings()
{
    delete m_pSettings;
    m_pSettings = nullptr;
}
