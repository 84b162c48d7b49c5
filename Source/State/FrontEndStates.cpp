#include "State/FrontEndStates.h"

#include "Root/GameLoader.h"
#include "Root/SystemManager.h"

bool g_bCheatsUsed = false;

GIMBREL_REGISTER_CREATABLE(AFrontEndBaseState, AGameState)
GIMBREL_REGISTER_CREATABLE(AFrontEndDemoState, AFrontEndBaseState)
GIMBREL_REGISTER_CREATABLE(AFrontEndSelectLevelState, AFrontEndBaseState)
GIMBREL_REGISTER_CREATABLE(AFrontEndCampaignLobbyState, AFrontEndBaseState)
GIMBREL_REGISTER_CREATABLE(ALevelBuilderGameState, AFrontEndBaseState)
GIMBREL_REGISTER_CREATABLE(ALoadGameState, AGameState)

AFrontEndBaseState::AFrontEndBaseState(AGameStartSettings* settings) : m_pSettings(settings) {}

AFrontEndBaseState::~AFrontEndBaseState()
{
    if (g_bShuttingDown)
        delete m_pSettings;
}

void AFrontEndBaseState::Update(float)
{
    HandleDebugKeys();
}

AGameStartSettings* AFrontEndBaseState::TakeSettings()
{
    AGameStartSettings* settings = m_pSettings;
    m_pSettings = nullptr;
    return settings;
}

AFrontEndDemoState::AFrontEndDemoState(AGameStartSettings* settings) : AFrontEndBaseState(settings) {}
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

bool AFrontEndCampaignLobbyState::ApplyLevelResults(const AGameResult&)
{
    return false;
}

bool AFrontEndCampaignLobbyState::GetLevelDemoName(char* buffer, int size, int)
{
    if (buffer && size > 0)
        buffer[0] = '\0';
    return false;
}

void AFrontEndCampaignLobbyState::Refresh() {}

ALevelBuilderGameState::ALevelBuilderGameState(AGameStartSettings* settings)
    : AFrontEndBaseState(settings)
{
}
ALevelBuilderGameState::~ALevelBuilderGameState() = default;

ALoadGameState::ALoadGameState(AGameStartSettings* settings, bool showSky)
    : m_pSettings(settings), m_bShowSky(showSky)
{
}

ALoadGameState::~ALoadGameState()
{
    // Until the game begins the state owns its settings.
    delete m_pSettings;
}
