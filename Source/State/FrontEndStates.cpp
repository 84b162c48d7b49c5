#include "State/FrontEndStates.h"

#include "Gui/GuiManager.h"
#include "Render/SkyShader.h"
#include "Root/GameLoader.h"
#include "Root/SystemManager.h"
#include "Sound/MusicManager.h"
#include "State/CameraManager.h"

ACampaignLobbyAnswers* g_pCampaignLobbyAnswers = nullptr;

GIMBREL_REGISTER_CREATABLE(AFrontEndBaseState, AGameState)
GIMBREL_REGISTER_CREATABLE(AFrontEndDemoState, AFrontEndBaseState)
GIMBREL_REGISTER_CREATABLE(AFrontEndSelectLevelState, AFrontEndBaseState)
GIMBREL_REGISTER_CREATABLE(AFrontEndCampaignLobbyState, AFrontEndBaseState)

AFrontEndBaseState::AFrontEndBaseState(AGameStartSettings* settings, bool withSky, bool)
    : m_pSettings(settings)
{
    if (g_pCameraManager)
        g_pCameraManager->GetActiveCamera()->LookAt(D3DXVECTOR3(0.0f, -20.0f, 10.0f),
                                                    D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    if (g_pGuiManager)
        g_pGuiManager->SetCursorMode(AGuiManager::CURSOR_SHOWN);
    // The falling stars come with the particle effects of the front end.
    if (withSky && g_pSkyShader)
        g_pSkyShader->SetMenuSky();
}

AFrontEndBaseState::~AFrontEndBaseState()
{
    if (g_bShuttingDown)
        delete m_pSettings;
}

void AFrontEndBaseState::Update(float)
{
    HandleDebugKeys();
}

AGameStartSettings* AFrontEndBaseState::TakeStartSettings()
{
    AGameStartSettings* settings = m_pSettings;
    m_pSettings = nullptr;
    return settings;
}

void AFrontEndBaseState::DeleteStartSettings()
{
    delete m_pSettings;
    m_pSettings = nullptr;
}

AFrontEndDemoState::AFrontEndDemoState(AGameStartSettings* settings) : AFrontEndBaseState(settings)
{
    if (g_pMusicManager)
        g_pMusicManager->SetContext(1);
}
AFrontEndDemoState::~AFrontEndDemoState() = default;

AFrontEndSelectLevelState::AFrontEndSelectLevelState(AGameStartSettings* settings)
    : AFrontEndBaseState(settings)
{
}
AFrontEndSelectLevelState::~AFrontEndSelectLevelState() = default;

AFrontEndCampaignLobbyState::AFrontEndCampaignLobbyState(AGameStartSettings* settings)
    : AFrontEndBaseState(settings)
{
    if (m_pSettings)
    {
        m_pSettings->m_bServer = true;
        m_pSettings->m_bWatchDemo = false;
        m_pSettings->m_bGhostDemo = false;
    }
}
AFrontEndCampaignLobbyState::~AFrontEndCampaignLobbyState() = default;

bool AFrontEndCampaignLobbyState::ApplyLevelResults(const AGameResult& result)
{
    return g_pCampaignLobbyAnswers && g_pCampaignLobbyAnswers->ApplyLevelResults(result);
}

bool AFrontEndCampaignLobbyState::GetLevelDemoName(char* buffer, int size, int levelIndex)
{
    if (buffer && size > 0)
        buffer[0] = '\0';
    return g_pCampaignLobbyAnswers && g_pCampaignLobbyAnswers->GetLevelDemoName(buffer, size, levelIndex);
}

void AFrontEndCampaignLobbyState::Refresh()
{
    if (g_pCampaignLobbyAnswers)
        g_pCampaignLobbyAnswers->Refresh();
}
