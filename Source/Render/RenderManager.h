// The render manager: the graphics object and device for the whole process.
// It chooses the display mode, creates the device with a fallback chain,
// derives quality settings from the device once, owns the scene renderers
// and the shader list, tells shaders and subscribers when rendering starts
// and stops, survives device loss, draws the loading screen and every frame.
#pragma once

#include <climits>
#include <cstdint>

#include "Platform/Graphics/Device.h"
#include "Render/Shader.h"
#include "Root/EventHook.h"
#include "Root/Manager.h"

class ARenderDimensions;
class ARenderFrustum;
class ARenderSceneEvent;
class AModelLoader;
class AShadowMapRenderer;
class AMainSceneRenderer;
class ATopModelRenderer;
class DisplayModeEnumerator;
struct DisplayMode;

class ARenderManager : public AClientManagerTask
{
    GIMBREL_CLASS(ARenderManager)
public:
    enum
    {
        VIEW_MODE_NORMAL = 0,
        VIEW_MODE_TEXT_ONLY = 1,
        VIEW_MODE_NO_SUBSCRIBERS = 2,
        VIEW_MODE_NO_SKY = 3,
        VIEW_MODE_NO_GUI = 4,
        VIEW_MODE_COUNT = 5,
    };

    // Creates the graphics object, chooses the full-screen mode and makes
    // the font and 2D-image shaders.
    ARenderManager();
    ~ARenderManager() override;

    // The task does nothing: the main loop drives the frames.
    void Run(float dt) override;

    bool ChooseDisplayMode();
    // False when no device could be made with any vertex processing.
    bool CreateDevice();
    void BuildPresentParameters(const DisplayMode& mode, Gfx::PresentParameters* out) const;
    void LogDeviceCaps(const Gfx::Caps& caps);
    // Once (r_AutoDetectSettings): quality settings from the device caps.
    static void AutoDetectSettings(const Gfx::Caps& caps);
    void CreateRenderObjects();
    void CreateShaders();
    void OnRenderStart();
    void OnRenderStop();
    void RestartRender();
    bool TryResetDevice();
    bool EndFrame();
    void DrawLoadingScreen();
    void Shutdown();
    bool IsDisplay16Bit() const;
    Gfx::Format::Type GetDisplayFormat() const;
    void UpdateWindowSize();
    // Refreshes a second of the display mode in use; 60 when it reports none.
    int GetRefreshRate() const;

    // The frame.
    void UpdateShaders(float dt);
    void RenderFrame();
    void RenderShadowScene();
    void RenderMainScene();
    void ApplyProjection();
    void GetProjectionMatrix(D3DXMATRIX* out) const;
    // A TakeScreenshot argument that asks for no file.
    static constexpr int NoScreenshot = INT_MAX;
    // One file per argument that is not NoScreenshot.
    void TakeScreenshot(int a, int b, int c);
    // The format that writes "<baseName>.jpg"; every other writes
    // "<baseName>.bmp".
    static constexpr int JpegScreenshot = 2;
    // Width and height -1: the back-buffer size. True when the file was
    // written.
    bool SaveScreenshot(const char* baseName, int format, int width, int height);
    void CycleViewMode();
    void SetViewMode(int mode) { m_ViewMode = mode; }

    bool IsWindowed() const { return m_bWindowed; }
    bool IsDeviceValid() const { return m_bDeviceValid; }
    int GetViewMode() const { return m_ViewMode; }
    AModelLoader* GetModelLoader() const { return m_pModelLoader; }
    AMainSceneRenderer* GetMainSceneRenderer() const { return m_pMainSceneRenderer; }
    AShadowMapRenderer* GetShadowRenderer() const { return m_pShadowRenderer; }
    int GetBlendStagesUsed() const { return m_BlendStagesUsed; }
    ARenderFrustum* GetFrustum() const { return m_pFrustum; }
    Gfx::Device* GetDevice() const { return m_pDevice; }
    // Draws through a device in front of the current one (which it must
    // forward to) until called again with the device it answered.
    Gfx::Device* InterposeDevice(Gfx::Device* front);
    AShaderList& GetShaders() { return m_Shaders; }
    DisplayModeEnumerator* GetModes() const { return m_pModes; }
    int GetScreenshotCounter() const { return m_ScreenshotCounter; }

private:
    static void OnWindowsResize(void* owner, void* event);
    void StartLoadingShaders();
    void StopShaders();
    void DeleteShaders();
    Gfx::Result CreateDeviceWith(uint32_t behaviour, Gfx::PresentParameters* params);
    // A window whose client area changed: the back buffer takes its size.
    void ResizeBackBuffer();

    static constexpr int kMaxBlendStages = 4;

    bool m_bWindowed;
    bool m_bDeviceValid;
    bool m_bRenderObjectsCreated;
    int m_ViewMode;
    AShaderList m_Shaders;
    ARenderDimensions* m_pDimensions;
    AModelLoader* m_pModelLoader;
    ARenderFrustum* m_pFrustum;
    AShadowMapRenderer* m_pShadowRenderer;
    AMainSceneRenderer* m_pMainSceneRenderer;
    ATopModelRenderer* m_pTopModelRenderer;
    int m_BlendStagesUsed;
    bool m_bSunLightSet;
    AEventHook m_ResizeHook;
    Gfx::Api* m_pDirect3D;
    Gfx::Device* m_pDevice;
    DisplayModeEnumerator* m_pModes;
    int m_ScreenshotCounter;
    bool m_bBackBufferResizePending;
};

extern ARenderManager* g_pRenderManager;

// Device capability words kept for the texture-effect kinds.
extern uint32_t g_DeviceTextureOpCaps;
extern uint32_t g_DeviceSrcBlendCaps;
extern uint32_t g_DeviceDestBlendCaps;
