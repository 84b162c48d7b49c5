// The client's state of a running game: controls to the server, the chase
// camera, the fly-by of a single-player start, the HUD, the cheat codes and
// the popup menu, and the way out (lobby or level choice with the result,
// the attract mode, or a restart).
#pragma once

#include "Root/GameState.h"
#include "Rules/GameResult.h"
#include "State/CameraHelpers.h"
#include "State/CheatHelper.h"
#include "State/GameControls.h"
#include "State/GameHudSet.h"
#include "State/PopupStates.h"

class AThirdPersonGameState : public AGameState
{
    GIMBREL_CLASS(AThirdPersonGameState)
public:
    AThirdPersonGameState();
    ~AThirdPersonGameState() override;

    void Update(float dt) override;
    void EarlyUpdate(float dt) override;
    void OnChildPushed(AGameState* pushed) override;
    void OnChildPopped(AGameState* popped) override;
    void OnChatMessage(const char* text, int playerIndex) override;
    void OnRenderScene(ARenderSceneEvent* event) override;
    bool IsSceneVisible() override;
    bool WantsCloseUpDetail() override;
    AMapArea* GetSceneArea() override;

    void ResetCameraToStartView();
    void UpdateMouseCamera(float dt);

    AThirdPersonCameraHelper& GetCamera() { return m_Camera; }
    AFlybyCameraHelper& GetFlyby() { return m_Flyby; }
    AGameHudSet& GetHud() { return m_Hud; }
    const AGameStatePopupMenuHelper& GetPopupHelper() const { return m_Popup; }
    int GetRestartCount() const { return m_RestartCount; }
    bool AreResultsShown() const { return m_bResultsShown; }
    bool IsLeaveRequested() const { return m_bLeaveRequested; }
    const AGameResult& GetGameResult() const { return m_Result; }

private:
    // False when the loader replaced this state (the tick must end at once).
    bool UpdateFlyby(float dt);
    void PlayOn(float dt);

    AThirdPersonCameraHelper m_Camera;
    AFlybyCameraHelper m_Flyby;
    AGameControlsHelper m_Controls;
    AGameHudSet m_Hud;
    AGameResult m_Result;
    AGameStatePopupMenuHelper m_Popup;
    ACheatHelper m_Cheats;
    int m_RestartCount;
    bool m_bResultsShown;
    bool m_bInVehicle;
    bool m_bVehicleCameraEnabled;
    bool m_bLeaveRequested;
    bool m_bStartViewWarned;
};
