/*
 * Takes a game from its start settings to the play state, one step per Update, with a message box
 * showing the current step. With m_bServer set the path runs through creating the map; otherwise
 * it goes straight to receiving it. Both then wait for map content and for a rules phase other
 * than 0. SetStep makes each change of step and restarts the clock that the time limits read. A
 * quit or a failed step leads to STEP_FAILED, which shows its text briefly and then returns to the
 * demo.
 */
#include "State/LoadGameState.h"

#include "Gimbrel/Log.h"
#include "Gimbrel/Timer.h"
#include "Gui/GuiManager.h"
#include "Gui/GuiMessageBox.h"
#include "Input/InputManager.h"
#include "Locale/LocaleManager.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkRecorder.h"
#include "Player/PlayerManager.h"
#include "Render/SkyShader.h"
#include "Root/GameLoader.h"
#include "Root/WinMain.h"
#include "Root/SystemManager.h"
#include "Rules/GameRules.h"
#include "Rules/GameRulesManager.h"
#include "State/GameStates.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CLASS(ALoadGameState, AFrontEndBaseState)

float ALoadGameState::s_StepSeconds[STEP_COUNT] = {};

namespace
{

// Indexed by the STEP_ values, so the order must match the enum: entry 3, "loading_waiting",
// belongs to STEP_WAITING.
constexpr const char* kStepTextIds[ALoadGameState::STEP_COUNT] = {
    "loading_initial", "loading_creatingmap", "loading_receivingmap",
    "loading_waiting", "loading_ready",       "loading_failed",
};

// A key without a text is shown as itself. The returned pointer can be key, so key has to outlive
// its use; the callers here pass literals or table entries.
const char* Localised(const char* key)
{
    const char* text = GetLocalisedText(key);
    return text ? text : key;
}

bool EscapePressed()
{
    return g_pInputManager && g_pInputManager->WasKeyPressed(KEY_ESCAPE);
}

} // namespace

const char* ALoadGameState::GetStepTextId(int step)
{
    return step >= 0 && step < STEP_COUNT ? kStepTextIds[step] : "";
}

ALoadGameState::ALoadGameState(AGameStartSettings* settings, bool withSky)
    : AFrontEndBaseState(settings, withSky, false), m_Step(STEP_INITIAL), m_TimeInStep(0.0f),
      m_pMessageBox(new AGuiMessageBox)
{
    m_pMessageBox->Create(Localised("loading_title"), "");
    m_pMessageBox->AddChoice(Localised("loading_quit"));
    m_pMessageBox->ArrangeChoices();
    m_pMessageBox->SetText(Localised(kStepTextIds[STEP_INITIAL]));
    if (g_pGuiManager)
        g_pGuiManager->SetCursorMode(AGuiManager::CURSOR_SHOWN);
    // The sums are static and outlast the state that gathered them, so each new load starts again
    // from zero.
    for (float& seconds : s_StepSeconds)
        seconds = 0.0f;
}

ALoadGameState::~ALoadGameState()
{
    delete m_pMessageBox;
    for (int step = 0; step < STEP_COUNT; ++step)
        LogInfo("Load state '%s' = %f\n", kStepTextIds[step], double(s_StepSeconds[step]));
}

bool ALoadGameState::IsSceneVisible()
{
    return true;
}

// Restarting the clock here makes the time limits count from entry into the step, not from the
// start of loading.
void ALoadGameState::SetStep(int step)
{
    m_Step = step;
    m_TimeInStep = 0.0f;
    m_pMessageBox->SetText(Localised(GetStepTextId(step)));
}

void ALoadGameState::Update(float dt)
{
    m_TimeInStep += dt;
    // Quit is choice 0 because it is the only choice the constructor adds. An Update that aborts a
    // load returns before DoFailedStep, so the failure text gets its own time on screen.
    const bool quit = m_pMessageBox->GetClickedChoice() == 0 || EscapePressed();
    if (m_Step != STEP_FAILED && quit)
    {
        SetStep(STEP_FAILED);
        return;
    }

    // Step 4 deletes this state: only the timer and the statics are used
    // after the work.
    const int step = m_Step;
    // Measures the work of this Update only, not the time between Updates, so a polling step adds
    // a little on each pass.
    Gimbrel::TTimer timer;
    switch (step)
    {
    case STEP_INITIAL:
        DoInitialStep();
        break;
    case STEP_CREATING_MAP:
        DoCreateMapStep();
        break;
    case STEP_RECEIVING_MAP:
        if (g_pClientWorldMapManager && g_pClientWorldMapManager->GetMapArea() &&
            g_pClientWorldMapManager->GetMapArea()->HasContent())
            SetStep(STEP_WAITING);
        break;
    case STEP_WAITING:
        DoWaitingStep();
        break;
    case STEP_READY:
        HandOver();
        break;
    default:
        DoFailedStep(quit);
        break;
    }
    // STEP_FAILED is left out, so its logged time stays zero. The local copy is tested because
    // m_Step may have changed or gone with the state.
    if (step < STEP_FAILED)
    {
        timer.Sample();
        s_StepSeconds[step] += timer.GetElapsedSeconds();
    }
}

void ALoadGameState::DoInitialStep()
{
    if (g_pClientPlayerManager)
        g_pClientPlayerManager->SetLocalPlayer(g_pClientPlayerManager->GetOwnNetworkId(), 0);
    if (m_pSettings && g_pNetworkManager)
    {
        // Both kinds of demo start playback; for a ghost demo the recorder, if there is one, is
        // then told to skip map packets.
        if (m_pSettings->m_bWatchDemo || m_pSettings->m_bGhostDemo)
        {
            g_pNetworkManager->StartPlayback(m_pSettings->m_PlaybackDemoName.c_str());
            if (m_pSettings->m_bGhostDemo && g_pNetworkManager->GetRecorder())
                g_pNetworkManager->GetRecorder()->SetSkipMapPackets();
        }
        if (m_pSettings->m_bAutoRecord)
            g_pNetworkManager->StartRecording(m_pSettings->m_RecordDemoName.c_str());
    }
    if (g_pSkyShader && m_pSettings)
        g_pSkyShader->ChooseSkyForLevel(m_pSettings->m_LevelName);
    // Without settings the state behaves as a client. The next step's work waits for the next
    // Update, so the box already has its new text when the level load begins.
    SetStep(m_pSettings && m_pSettings->m_bServer ? STEP_CREATING_MAP : STEP_RECEIVING_MAP);
}

void ALoadGameState::DoCreateMapStep()
{
    ResetGlobalRandom();
    if (g_pServerWorldMapManager)
        g_pServerWorldMapManager->CreateMapArea();
    // A variant the registry does not hold (a stale index, a campaign
    // naming one that is gone) is refused as no choice is.
    const int variant = m_pSettings ? m_pSettings->m_RulesVariant : -1;
    // Missing settings give -1 and stop here, which is why the code below uses m_pSettings without
    // a null test.
    if (variant < 0 || variant >= AServerGameRulesManager::GetVariantCount())
    {
        LogWarning("Cannot enter game, failed to set game rules\n");
        SetStep(STEP_FAILED);
        return;
    }
    // The level loads before the server state and the rules are set, so a failure here leaves both
    // untouched.
    if (!g_pServerWorldMapManager || !g_pServerWorldMapManager->LoadLevel(m_pSettings->m_LevelName))
    {
        LogWarning("Cannot enter game, failed to create level\n");
        SetStep(STEP_FAILED);
        return;
    }
    if (g_pClientGameRulesManager)
        g_pClientGameRulesManager->ResetStates();
    if (g_pServerStateManager)
        g_pServerStateManager->SetState(new AServerGameState);
    AGameRulesCreateData data;
    if (m_pSettings->m_bCampaign)
    {
        data.m_bIsCampaign = true;
        data.m_CampaignIndex = m_pSettings->m_CampaignIndex;
        data.m_CampaignLevelIndex = m_pSettings->m_CampaignLevel;
    }
    if (g_pServerGameRulesManager)
        g_pServerGameRulesManager->SetRules(variant, &data);
    SetStep(STEP_RECEIVING_MAP);
}

bool ALoadGameState::DoWaitingStep()
{
    // Moves the local player to table 1 before the lookup below, which goes by the local player's
    // table.
    if (m_pSettings && m_pSettings->m_bWatchDemo && g_pClientPlayerManager &&
        g_pClientPlayerManager->GetPlayerCount(1) > 0)
        g_pClientPlayerManager->SetLocalPlayer(0, 1);
    const AGameRulesState* state =
        g_pClientGameRulesManager ? g_pClientGameRulesManager->GetState(GetLocalPlayerTable()) : nullptr;
    // The rules are tested before the clock, so a phase that arrives late still wins. With a dt of
    // 0.5 the tenth Update stands at exactly 5.0 and waits on; the eleventh, at 5.5, fails.
    if (state && state->GetPhase() != 0)
        SetStep(STEP_READY);
    else if (m_TimeInStep > kRulesWaitSeconds)
        SetStep(STEP_FAILED);
    return true;
}

// The settings are taken out of this state first, so that they outlive it; without a loader to
// receive them they are deleted here. SetState must stay last, since no member may be used after
// it.
void ALoadGameState::HandOver()
{
    AGameStartSettings* settings = TakeStartSettings();
    if (g_pGameLoader)
        g_pGameLoader->SetStartSettings(settings);
    else
        delete settings;
    if (g_pClientStateManager)
        g_pClientStateManager->SetState(new AThirdPersonGameState);
}

bool ALoadGameState::DoFailedStep(bool quit)
{
    // With a dt of 0.25, a quit is ignored at 0.25 and 0.5 and accepted from 0.75; without one the
    // text stays until 3.25.
    if (m_TimeInStep > kFailedSeconds || (m_TimeInStep > kFailedQuitSeconds && quit))
    {
        DeleteStartSettings();
        if (g_pGameLoader)
            g_pGameLoader->ReturnToDemo(nullptr);
        return false;
    }
    return true;
}
