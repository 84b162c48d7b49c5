/*
 * The client state for playing a game or watching a demo. The constructor asks for a spawn, sets
 * the start view and may begin a paused fly-by; after that Update runs a fixed sequence each tick.
 * It picks the camera target, updates the HUD and results, collects reasons to leave, and only
 * when there are none goes on to PlayOn, which sends the controls and moves the camera. Leaving
 * goes through the game loader, which deletes this state, so Update returns straight after such a
 * call. Popups report back through OnChildPopped.
 */
#include "State/ThirdPersonState.h"

#include "Gimbrel/Log.h"
#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkRecorder.h"
#include "Network/Packets.h"
#include "Particle/ParticleSystemManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/GameLoader.h"
#include "Root/SystemManager.h"
#include "Rules/GameRulesState.h"
#include "Sound/MusicManager.h"
#include "State/CameraManager.h"
#include "State/StateConVars.h"
#include "Unit/PlayerControl.h"
#include "Unit/Unit.h"
#include "Unit/UnitActiveGhost.h"
#include "Unit/UnitControllable.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CREATABLE(AThirdPersonGameState, AGameState)

namespace
{

// The particle types a new game stops: leftovers of the game before.
const char* const kStoppedParticleTypes[] = {"meshexploder", "powerup"};
constexpr int kMusicInGame = 4;

bool Pressed(int code)
{
    return g_pInputManager && g_pInputManager->WasKeyPressed(code);
}

bool Down(int code)
{
    return g_pInputManager && g_pInputManager->IsDown(code, g_pInputManager->GetCurrentSnapshot());
}

// Space, Enter or either mouse button pressed this tick.
bool ConfirmPressed()
{
    return Pressed(KEY_SPACE) || Pressed(KEY_ENTER) || Pressed(MOUSE_LEFT) || Pressed(MOUSE_RIGHT);
}

bool Hosting()
{
    return g_pNetworkManager && g_pNetworkManager->GetServerInterface();
}

// A demo watched (not played alongside, which keeps the level).
bool WatchingDemo()
{
    if (!g_pNetworkManager || !g_pNetworkManager->IsPlayingBack())
        return false;
    // Playback without a recorder counts as watched; a recorder that skips map packets means the
    // demo runs alongside play.
    const ANetworkRecorder* recorder = g_pNetworkManager->GetRecorder();
    return !recorder || !(recorder->GetFlags() & ANetworkRecorder::kSkipMapPackets);
}

bool WatchedDemoEnded()
{
    if (!WatchingDemo())
        return false;
    const ANetworkRecorder* recorder = g_pNetworkManager->GetRecorder();
    // The end can be seen only through a recorder, so playback without one never counts as ended
    // here.
    return recorder && (recorder->GetFlags() & ANetworkRecorder::kEndReached);
}

void SetPaused(bool paused)
{
    if (g_pSystemManager)
        g_pSystemManager->SetPaused(paused);
}

} // namespace

AThirdPersonGameState::AThirdPersonGameState()
    : m_RestartCount(0), m_bResultsShown(false), m_bInVehicle(false), m_bVehicleCameraEnabled(true),
      m_bLeaveRequested(false), m_bStartViewWarned(false)
{
    if (g_pParticleSystemManager)
        for (const char* name : kStoppedParticleTypes)
            g_pParticleSystemManager->StopType(g_pParticleSystemManager->FindType(name));
    APacketRequestSpawn::Send();
    ResetCameraToStartView();
    // The baseline that Update compares with: a different count later means the rules have
    // restarted and this state must go. It stays 0 when there is no rules state yet.
    if (const AGameRulesState* state = GetLocalRulesState())
        m_RestartCount = state->GetRestartCount();
    if (g_pGuiManager)
        g_pGuiManager->SetCursorMode(AGuiManager::CURSOR_HIDDEN);
    if (WatchingDemo())
    {
        if (g_pClientPlayerManager && g_pClientPlayerManager->GetPlayerCount(1) > 0)
            g_pClientPlayerManager->SetLocalPlayer(0, 1);
    }
    else if (g_pNetworkManager && g_pNetworkManager->IsLocalSession() && m_Flyby.Start())
    {
        // The zero step runs the fly-by once before the first tick. The pause set next lasts until
        // UpdateFlyby lifts it.
        m_Flyby.Update(0.0f);
        SetPaused(true);
    }
    if (g_pMusicManager)
        g_pMusicManager->SetContext(kMusicInGame);
}

AThirdPersonGameState::~AThirdPersonGameState() = default;

void AThirdPersonGameState::ResetCameraToStartView()
{
    // The constructor calls this too; there the virtual GetSceneArea resolves to this class's own
    // version.
    AMapArea* area = GetSceneArea();
    const AMapRoomGraph* graph = area ? area->GetRoomGraph() : nullptr;
    if (!graph)
        return;
    const D3DXVECTOR3& position = graph->GetLevelShotPosition();
    // The warning is given once per state, as the HUD can ask for the start view again and again.
    // Without a camera manager a failure says nothing about the level, so none is given.
    if (!PlaceCamera(position, graph->GetLevelShotDirection()) && !m_bStartViewWarned && g_pCameraManager)
    {
        m_bStartViewWarned = true;
        LogWarning("The level's start view has no usable direction\n");
    }
}

// Returns true when the rest of the tick may run: with no fly-by, and also on the tick in which it
// ends or is skipped.
bool AThirdPersonGameState::UpdateFlyby(float dt)
{
    if (!m_Flyby.IsActive())
        return true;
    const bool skipped = Pressed(KEY_SPACE) || Pressed(KEY_ENTER) || Pressed(KEY_ESCAPE) || Pressed(MOUSE_LEFT) ||
                         Pressed(MOUSE_RIGHT);
    if (!m_Flyby.IsFinished() && !skipped)
    {
        m_Flyby.Update(dt);
        return false;
    }
    m_Flyby.Stop();
    // Undoes the pause set in the constructor; without it the game would stay paused after the
    // fly-by.
    SetPaused(false);
    return true;
}

void AThirdPersonGameState::Update(float dt)
{
    // 1. The fly-by holds the tick until it ends or is skipped.
    if (!UpdateFlyby(dt))
        return;

    // 2. The local player, its unit and the camera's target.
    APlayerInfo* player = GetLocalPlayerInfo();
    AUnit* unit = player ? player->GetUnit() : nullptr;
    AUnit* target = nullptr;
    // Stays true without a unit or with one that is not controllable; only a controllable unit can
    // clear it. UpdateMouseCamera uses it to decide whether the camera follows the heading.
    m_bInVehicle = true;
    if (unit)
    {
        target = unit;
        if (unit->IsKindOf<ACLUnitControllable>())
        {
            ACLUnitControllable* controllable = static_cast<ACLUnitControllable*>(unit);
            m_bInVehicle = controllable->IsInVehicle();
            if (AUnit* mounted = controllable->GetMountedUnit())
                target = mounted;
        }
        // Tested after the switch to the mount, so for a mounted player it is the mount's fade
        // that counts. A target that fades out is dropped and the camera gets null.
        if (target->IsKindOf<ACLUnitActive>() && static_cast<ACLUnitActive*>(target)->GetFadeMode() == GHOST_FADE_OUT)
            target = nullptr;
    }
    m_Camera.SetTarget(target);

    // 3, 4. HUD and cheats.
    m_Hud.SetScoreboardKey(Down(KEY_TAB));
    m_Hud.Update(dt);
    m_Cheats.Update(dt);

    // 5. Results.
    const int result = player && player->GetRaceInfo() ? player->GetRaceInfo()->GetResult() : 0;
    // A result of 0 means none yet, which is also what a player without race info gives.
    const bool shown = m_Hud.IsResultFinal() && player && result != 0;
    // Filled as the results come; kept when they go (the rules' end resets
    // the flags and the limit that a lost game's result is stored with).
    if (shown && !m_bResultsShown && player)
    {
        m_Result = AGameResult{};
        if (player->GetRaceInfo())
            player->GetRaceInfo()->FillGameResult(&m_Result);
        m_Hud.ShowResult(m_Result);
    }
    m_bResultsShown = shown;

    // 6. Escape: leave the results on a host, else the popup menu.
    if (Pressed(KEY_ESCAPE))
    {
        if (m_bResultsShown && Hosting())
            m_bLeaveRequested = true;
        else
            m_Popup.OpenPopupMenu();
    }

    // 7. Leaving the results.
    if (m_bResultsShown && m_Hud.CanLeaveResults() && ConfirmPressed())
        m_bLeaveRequested = true;

    // 8, 9. The way out; each loader call deletes this state.
    bool toLobby = false, toAttract = false;
    // The conditional picks which of the two flags is set: a host goes back to the lobby, a client
    // to the attract mode.
    if (m_bLeaveRequested)
        (Hosting() ? toLobby : toAttract) = true;
    // A changed restart count or phase 0 sends clients to the lobby as well. If both flags end up
    // set, the lobby wins because it is tested first.
    if (const AGameRulesState* state = GetLocalRulesState())
        if (state->GetRestartCount() != m_RestartCount || state->GetPhase() == 0)
            toLobby = true;
    if (WatchedDemoEnded() || toLobby)
    {
        // Passes on the result stored when the results were shown, or the one the state started
        // with if they never were.
        if (g_pGameLoader)
            g_pGameLoader->ReturnFromGame(m_Result);
        return;
    }
    if (toAttract)
    {
        if (g_pGameLoader)
            g_pGameLoader->ReturnToDemo(nullptr);
        return;
    }
    // Looked at only when no way out was taken, so leaving has priority over a restart.
    if (m_Popup.WantsRestart())
    {
        if (g_pGameLoader)
            g_pGameLoader->RestartGame();
        return;
    }

    // 10. Play on.
    PlayOn(dt);
}

void AThirdPersonGameState::PlayOn(float dt)
{
    if (g_TestAutoClient.GetBool())
        g_Random.GetFloat();
    if (g_TestAutoServer.GetBool())
        g_Random.GetFloat();
    APlayerControl control;
    m_Controls.UpdateControls(dt, &control);
    // Mouse turns and zoom go in before the camera's own update below, so they take effect in the
    // same tick.
    UpdateMouseCamera(dt);
    APacketPlayerControl::Send(control);
    m_Camera.Update(dt);
    // Comes after the camera's update, which would otherwise move the camera away from the start
    // view within this tick.
    if (m_Hud.WantsStartView())
        ResetCameraToStartView();
    // Without a network manager there is no connection to lose, and the debug keys stay available.
    if (g_pNetworkManager && g_pNetworkManager->GetClientState() != AClientNetworkInterface::STATE_CONNECTED)
        m_Popup.ShowDisconnectMessage();
    else
        HandleDebugKeys();
}

void AThirdPersonGameState::UpdateMouseCamera(float)
{
    if (!g_pInputManager)
        return;
    const int wheel = g_pInputManager->GetWheelDelta();
    // The sign is turned round: a wheel delta of 120 becomes Zoom(-120).
    if (wheel != 0)
        m_Camera.Zoom(float(-wheel));
    if (Down(MOUSE_RIGHT))
    {
        // Heading follow is off while the right button is held, so it does not work against the
        // manual turn. On the first tick after release the else branch decides it anew, and it
        // comes back only in a vehicle with the vehicle camera enabled.
        m_Camera.SetFollowHeading(false);
        float move[2];
        g_pInputManager->GetMouseMove(move);
        m_Camera.Yaw(move[0]);
        m_Camera.Pitch(move[1]);
    }
    else
        m_Camera.SetFollowHeading(m_bInVehicle && m_bVehicleCameraEnabled);
}

void AThirdPersonGameState::EarlyUpdate(float) {}

void AThirdPersonGameState::OnChildPushed(AGameState* pushed)
{
    m_Popup.OnChildPushed(pushed);
}

void AThirdPersonGameState::OnChildPopped(AGameState* popped)
{
    // The popup helper must handle the pop first, since WantsQuit is read from it next.
    m_Popup.OnChildPopped(popped);
    // This assigns and does not add to the flag, so a popup closed without quitting also clears an
    // earlier request to leave.
    m_bLeaveRequested = m_Popup.WantsQuit();
}

void AThirdPersonGameState::OnChatMessage(const char*, int) {}

void AThirdPersonGameState::OnRenderScene(ARenderSceneEvent* event)
{
    m_Hud.RenderScene(event);
}

bool AThirdPersonGameState::IsSceneVisible()
{
    return true;
}

bool AThirdPersonGameState::WantsCloseUpDetail()
{
    return false;
}

AMapArea* AThirdPersonGameState::GetSceneArea()
{
    // The area of the local player's unit comes first; the client world map's area serves while
    // there is no local player or it has no unit. A unit that returns a null area gives null,
    // without that fallback.
    if (g_pClientPlayerManager && g_pClientPlayerManager->GetLocalPlayerIndex() != -1)
    {
        if (APlayerInfo* player = GetLocalPlayerInfo())
            if (AUnit* unit = player->GetUnit())
                return unit->GetMapArea();
    }
    return g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
}
