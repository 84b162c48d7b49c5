// The render manager. This first slice only keeps the window's GL context:
// it clears and presents the loading frames and each frame.
#pragma once

#include "Root/EventHook.h"
#include "Root/Manager.h"

class ARenderFrustum;

class ARenderManager : public AClientManagerTask
{
    GIMBREL_CLASS(ARenderManager)
public:
    ARenderManager();
    ~ARenderManager() override;

    void Run(float dt) override;

    // Makes the window's context current and ready to draw; false when the
    // context cannot be used.
    bool CreateDevice();
    void DrawLoadingScreen();
    void CreateRenderObjects();
    void Shutdown();
    void UpdateShaders(float dt);
    void RenderFrame();
    void TakeScreenshot(int a, int b, int c);
    void CycleViewMode();

    bool IsWindowed() const { return m_bWindowed; }
    bool IsDeviceValid() const { return m_bDeviceValid; }
    int GetViewMode() const { return m_ViewMode; }
    ARenderFrustum* GetFrustum() const { return m_pFrustum; }

    // Read directly by the critical-error handler.
    bool m_bWindowed;
    bool m_bDeviceValid;
    bool m_bRenderObjectsCreated;
    int m_ViewMode;
    ARenderFrustum* m_pFrustum;

private:
    void ClearAndPresent(unsigned int colour);

    AEventHook m_ResizeHook;
};

extern ARenderManager* g_pRenderManager;
