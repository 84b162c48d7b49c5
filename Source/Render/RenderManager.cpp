/*
 * Owns the graphics device, the ordered shader list and the helpers a frame needs, and draws
 * loading screens and game frames with them. The font and 2D shaders exist from construction so
 * that a loading screen can be drawn; CreateRenderObjects adds the rest. RenderFrame first
 * recovers a lost device and applies a pending resize, then updates the frustum, draws the shadow
 * scene and the main scene and presents. A failed frame clears m_bDeviceValid and stops the
 * renderers, because their device resources must be gone before a reset; the next successful
 * recovery starts them again.
 */
#include "Render/RenderManager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Timer.h"
#include "Locale/LocaleManager.h"
#include "Platform/System/System.h"
#include "Platform/Window/Window.h"
#include "Render/BmpWriter.h"
#include "Render/FontShader.h"
#include "Render/Material.h"
#include "Render/ModelLoader.h"
#include "Render/RenderConVars.h"
#include "Render/RenderDimensions.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/ShadowMapRenderer.h"
#include "Render/Simple2DShader.h"
#include "Render/Texture.h"
#include "Render/TextureManager.h"
#include "Root/GameState.h"
#include "Root/RootConVars.h"
#include "State/CameraManager.h"
#include "World/WorldMapManager.h"

ARenderManager* g_pRenderManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ARenderManager, AClientManagerTask, GIMBREL_FACTORY(ARenderManager), 1, 5000,
                          &g_pRenderManager, nullptr)

namespace
{
const uint32_t kFrameClearColour = 0xFF282828;
const uint32_t kLoadingClearColour = 0xFFD6CEBB;
const uint32_t kLoadingTextColour = 0xFF453E38;
const char* const kSplashTexture = "splashtitle.png";
const int kFallbackRefreshRate = 60;
const uint32_t kClearTargetAndDepth = Gfx::ClearFlag::Target | Gfx::ClearFlag::ZBuffer;

// Frame-time statistics of the overlay (seconds).
float s_SmoothedFrameTime = 0.0f;
float s_WorstFrameTime = 0.0f;
float s_StatisticsTimer = 0.0f;

// The shader list behind the font and 2D shaders, by class name; kinds not
// built into the program are left out.
const char* const kSceneShaderClasses[] = {
    "ASettingsShader", "ASkyShader",   "AWeldedShader",  "AMeshShader",
    "ADynamicShader",  "ADebugShader", "ACursorShader", "AParticleShader",
};
const char* const kGuiShaderClass = "AGuiShader";
const char* const kSkyShaderClass = "ASkyShader";

AShader* CreateShaderByName(const char* name)
{
    // Gives null for a class that is unknown, has no factory or doesn't match the name exactly,
    // and callers skip it. An object that turns out not to be a shader is deleted again here;
    // otherwise the caller owns it.
    Gimbrel::TClassInfo* info = AShader::StaticClassInfo()->FindByName(name);
    if (!info || !info->GetFactory() || std::strcmp(info->GetName(), name) != 0)
        return nullptr;
    Gimbrel::TObject* object = info->GetFactory()(nullptr);
    if (!object)
        return nullptr;
    if (!object->IsKindOf(AShader::StaticClassInfo()))
    {
        delete object;
        return nullptr;
    }
    return static_cast<AShader*>(object);
}

bool IsShaderClass(AShader* shader, const char* name);

// The part of the frame a shader draws in the main pass.
const char* PassOfShader(AShader* shader)
{
    if (IsShaderClass(shader, "AParticleShader"))
        return RenderState::PASS_PARTICLES;
    for (const char* name : {kGuiShaderClass, "AFontShader", "ASimple2DShader", "ACursorShader"})
        if (IsShaderClass(shader, name))
            return RenderState::PASS_GUI;
    return RenderState::PASS_SCENE;
}

bool IsShaderClass(AShader* shader, const char* name)
{
    // Compares the exact class name, so a class derived from the named one does not match.
    return std::strcmp(shader->GetClassInfo()->GetName(), name) == 0;
}

// Profiling of the frame steps while g_DumpSystemProfile is set.
class StepProfiler
{
public:
    // The variable is read once, so Begin and End agree even if it is switched in between.
    StepProfiler() : m_bOn(g_DumpSystemProfile.GetInt() != 0), m_Timer(m_bOn) {}
    void Begin()
    {
        if (m_bOn)
            m_Timer.Sample();
    }
    void End(const char* label)
    {
        if (!m_bOn)
            return;
        // One timer serves one step at a time: a nested Begin would move the outer step's starting
        // sample, so RenderMainScene uses a profiler of its own.
        m_Timer.Sample();
        LogInfo("%06.3f [%s]\n", m_Timer.GetElapsedSeconds() * 1000.0f, label);
    }

private:
    // Has to stay declared before m_Timer: members are initialised in declaration order, and the
    // timer's initialiser reads it.
    bool m_bOn;
    Gimbrel::TTimer m_Timer;
};

AGameState* TopClientState()
{
    return g_pClientStateManager ? g_pClientStateManager->GetTopState() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and device

ARenderManager::ARenderManager()
    : AClientManagerTask(6600, false), m_bWindowed(false), m_bDeviceValid(false), m_bRenderObjectsCreated(false),
      m_ViewMode(VIEW_MODE_NORMAL), m_pDimensions(nullptr), m_pModelLoader(nullptr), m_pFrustum(nullptr),
      m_pShadowRenderer(nullptr), m_pMainSceneRenderer(nullptr), m_pTopModelRenderer(nullptr),
      m_BlendStagesUsed(kMaxBlendStages), m_bSunLightSet(false), m_pDirect3D(nullptr), m_pDevice(nullptr),
      m_pModes(nullptr), m_ScreenshotCounter(1), m_bBackBufferResizePending(false)
{
    // Set first, so that the objects constructed below can already reach the manager through the
    // global.
    g_pRenderManager = this;
    m_pDimensions = new ARenderDimensions();
    m_pModes = new DisplayModeEnumerator();
    m_ResizeHook.AttachWindowsResize(this, &ARenderManager::OnWindowsResize, 0);

    m_bWindowed = r_WindowedMode.GetInt() != 0;
    if (!m_pModes->Create())
    {
        GIMBREL_CRITICAL_ERROR("Failed to create %s", DisplayModeEnumerator::GetApiName());
    }
    // Borrowed from the mode enumerator, so it is set to null and not released when the enumerator
    // goes.
    m_pDirect3D = m_pModes->GetApi();
    m_pModes->ClearCurrentMode();
    if (!m_bWindowed)
        ChooseDisplayMode();

    m_pDevice = nullptr;
    // These two are made here and not in CreateShaders because DrawLoadingScreen needs them before
    // the other shaders exist.
    if (AShader* font = new AFontShader())
        m_Shaders.Append(font);
    if (AShader* image = new ASimple2DShader())
        m_Shaders.Append(image);
}

ARenderManager::~ARenderManager()
{
    // Stops first, while the shaders, the shadow renderer and the device still exist. The device
    // is released after the objects that may hold resources of it.
    OnRenderStop();
    DeleteShaders();
    delete m_pModelLoader;
    m_pModelLoader = nullptr;
    delete m_pFrustum;
    m_pFrustum = nullptr;
    delete m_pShadowRenderer;
    m_pShadowRenderer = nullptr;
    delete m_pMainSceneRenderer;
    m_pMainSceneRenderer = nullptr;
    delete m_pTopModelRenderer;
    m_pTopModelRenderer = nullptr;
    if (m_pDevice)
    {
        m_pDevice->Release();
        m_pDevice = nullptr;
        // RenderState was given the device pointer and would otherwise keep it after the release.
        RenderState::Init(nullptr);
    }
    delete m_pDimensions;
    m_pDimensions = nullptr;
    delete m_pModes;
    m_pModes = nullptr;
    m_pDirect3D = nullptr;
    if (g_pRenderManager == this)
        g_pRenderManager = nullptr;
    // A resize arriving before this finds m_pDevice null, so OnWindowsResize leaves the deleted
    // m_pDimensions alone.
    m_ResizeHook.DetachWindowsResize();
}

void ARenderManager::Run(float) {}

Gfx::Device* ARenderManager::InterposeDevice(Gfx::Device* front)
{
    // The pointers are swapped without touching reference counts. Later calls, including the
    // Release in Shutdown, go to the new device, so the caller has to look after the returned one.
    Gfx::Device* previous = m_pDevice;
    m_pDevice = front;
    RenderState::SwapDevice(front);
    return previous;
}

void ARenderManager::OnWindowsResize(void* owner, void*)
{
    ARenderManager* self = static_cast<ARenderManager*>(owner);
    // Before the device exists there is nothing to adapt; CreateDevice reads the window size
    // itself.
    if (self->m_pDevice)
        self->UpdateWindowSize();
}

bool ARenderManager::ChooseDisplayMode()
{
    const int adapterCount = m_pModes->GetAdapterCount();
    LogInfo("Found %i adapters\n", adapterCount);
    int adapter = r_DisplayAdapter.GetInt();
    if (adapter < 0 || adapter >= adapterCount)
        adapter = 0;

    if (r_DisplayWidth.GetInt() == 0)
        r_DisplayWidth.SetInt(800);
    if (r_DisplayHeight.GetInt() == 0)
        r_DisplayHeight.SetInt(600);
    if (r_DisplayRefreshRate.GetInt() == 0)
        r_DisplayRefreshRate.SetInt(75);

    // The lower limits apply to the search and are not stored: a setting of 50 Hz stays as it is
    // while the search asks for 60.
    const int width = std::max(r_DisplayWidth.GetInt(), 640);
    int height = r_DisplayHeight.GetInt();
    if (height != 0 && height < 480)
        height = 480;
    const int refresh = std::max(r_DisplayRefreshRate.GetInt(), 60);
    const bool want32 = r_DisplayFormat32.GetInt() != 0;

    DisplayModeList modes;
    m_pModes->EnumerateModes(modes, adapter);
    DisplayModeList sizes;
    DisplayModeEnumerator::GetResolutions(modes, sizes);
    std::string listed;
    for (const DisplayMode& size : sizes)
        listed += " " + std::to_string(size.Width) + "x" + std::to_string(size.Height);
    LogInfo("Display sizes:%s\n", listed.c_str());
    // Only a size the display has changes its mode; any other is shown at
    // the desktop's size.
    const bool sizeListed = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) {
        return m.Width == r_DisplayWidth.GetInt() && m.Height == r_DisplayHeight.GetInt();
    });
    // The size test uses the settings as they stand, not the clamped values. For an unlisted size
    // SelectBestMode isn't called, so the mode stays as ClearCurrentMode left it.
    if (!sizeListed || !m_pModes->SelectBestMode(modes, width, height, refresh, want32))
    {
        LogInfo("Display mode: the desktop's (the display has no %i x %i mode)\n", r_DisplayWidth.GetInt(),
                r_DisplayHeight.GetInt());
        return false;
    }
    const DisplayMode& chosen = m_pModes->GetCurrentMode();
    LogInfo("Display mode: %i x %i at %i Hz, %s (closest to %i x %i at %i Hz of the display's modes)\n", chosen.Width,
            chosen.Height, chosen.RefreshRate, chosen.Is32Bit ? "32-bit" : "16-bit", r_DisplayWidth.GetInt(),
            r_DisplayHeight.GetInt(), r_DisplayRefreshRate.GetInt());
    // Written back so that the settings name the mode in use, which may differ from the request,
    // for example 60 Hz where 75 was asked for.
    r_DisplayWidth.SetInt(chosen.Width);
    r_DisplayHeight.SetInt(chosen.Height);
    r_DisplayRefreshRate.SetInt(chosen.RefreshRate);
    r_DisplayFormat32.SetInt(chosen.Is32Bit ? 1 : 0);
    return true;
}

void ARenderManager::BuildPresentParameters(const DisplayMode& mode, Gfx::PresentParameters* out) const
{
    std::memset(out, 0, sizeof(*out));
    out->backBufferWidth = uint32_t(std::max(mode.Width, 0));
    out->backBufferHeight = uint32_t(std::max(mode.Height, 0));
    // In a window the back buffer is the client area, so that a present
    // copies it pixel for pixel.
    Platform::Window* window = Platform::Window::GetMain();
    int clientW = 0, clientH = 0;
    if (m_bWindowed && window)
        window->GetClientSize(clientW, clientH);
    // With a mode of 1920 x 1080 and a client area of 1024 x 768 the back buffer becomes 1024 x
    // 768. An empty client area, as of a minimised window, leaves the mode's size.
    if (clientW > 0 && clientH > 0)
    {
        out->backBufferWidth = uint32_t(clientW);
        out->backBufferHeight = uint32_t(clientH);
    }
    out->backBufferFormat = mode.Format;
    out->backBufferCount = 1;
    out->multiSampleType = 0;
    // Discard leaves the back buffer's content undefined after a present, so a frame can't build
    // on the picture of the one before.
    out->swapEffect = Gfx::SwapEffect::Discard;
    out->deviceWindow = Platform::Window::GetMain();
    out->windowed = m_bWindowed;
    out->enableAutoDepthStencil = true;
    out->autoDepthStencilFormat = Gfx::Format::D16;
    out->flags = 0;
    out->fullScreenRefreshRateInHz = m_bWindowed ? 0u : uint32_t(std::max(mode.RefreshRate, 0));
    out->presentationInterval = Gfx::PresentInterval::Default;
}

Gfx::Result ARenderManager::CreateDeviceWith(uint32_t behaviour, Gfx::PresentParameters* params)
{
    Gfx::Device* device = nullptr;
    const Gfx::Result result =
        m_pDirect3D->CreateDevice(0, Gfx::DeviceType::Hal, Platform::Window::GetMain(), behaviour, params, &device);
    // The result is judged by m_pDevice, so a call means something only if that was null before
    // it. Success without a device comes back as ErrFail.
    if (Gfx::Succeeded(result) && device)
        m_pDevice = device;
    else if (device)
        device->Release();
    return m_pDevice ? Gfx::Ok : (Gfx::Failed(result) ? result : Gfx::ErrFail);
}

bool ARenderManager::CreateDevice()
{
    if (!m_pDirect3D)
        return false;
    m_pModes->RefreshCurrentMode();
    const DisplayMode mode = m_pModes->GetCurrentMode();
    Gfx::PresentParameters params;
    BuildPresentParameters(mode, &params);

    Gfx::Caps caps;
    std::memset(&caps, 0, sizeof(caps));
    const bool capsRead = Gfx::Succeeded(m_pDirect3D->GetDeviceCaps(0, Gfx::DeviceType::Hal, &caps));
    if (capsRead)
    {
        LogDeviceCaps(caps);
        // Runs after params was built, so a changed r_DisplayFormat32 doesn't touch this device.
        AutoDetectSettings(caps);
    }

    const uint32_t pureCaps = Gfx::DevCaps::HwTransformAndLight | Gfx::DevCaps::PureDevice;
    // Both capability bits are needed. If this attempt fails, m_pDevice stays null and the next
    // block goes on to hardware and then software processing.
    if (r_PureDevice.GetInt() != 0 && capsRead && (caps.devCaps & pureCaps) == pureCaps)
    {
        LogInfo("Trying to create Pure Hardware Vertex Processing device\n");
        CreateDeviceWith(Gfx::CreateFlag::HardwareVertexProcessing | Gfx::CreateFlag::PureDevice, &params);
    }
    if (!m_pDevice)
    {
        LogInfo("Creating Hardware Vertex Processing device\n");
        if (Gfx::Failed(CreateDeviceWith(Gfx::CreateFlag::HardwareVertexProcessing, &params)))
        {
            LogInfo("Failed to create Hardware Vertex Processing device, falling back to software\n");
            CreateDeviceWith(Gfx::CreateFlag::SoftwareVertexProcessing, &params);
        }
    }

    RenderState::Init(m_pDevice);

    // The device may have taken another size than asked (a full-screen
    // window the display would not size to the mode).
    const int backW = params.backBufferWidth > 0 ? int(params.backBufferWidth) : mode.Width;
    const int backH = params.backBufferHeight > 0 ? int(params.backBufferHeight) : mode.Height;
    m_pDimensions->m_BackBufferWidth = backW;
    m_pDimensions->m_BackBufferHeight = backH;
    m_pDimensions->m_OuterWidth = m_pDimensions->m_ClientWidth = backW;
    m_pDimensions->m_OuterHeight = m_pDimensions->m_ClientHeight = backH;
    // Replaces the client and outer sizes set above with the window's own. It has to come after
    // the back-buffer size, which it compares with the client area to decide on a resize.
    if (m_bWindowed)
        UpdateWindowSize();

    if (!m_pDevice)
        return false;
    LogInfo("Created D3DDevice\n");
    LogInfo("Back buffer %i x %i, %s\n", backW, backH,
            m_bWindowed ? "windowed (the client area)" : "full screen");
    m_bDeviceValid = true;
    // With the render objects already there everything is started; during loading just the font
    // and 2D shaders are.
    if (m_bRenderObjectsCreated)
        OnRenderStart();
    else
        StartLoadingShaders();
    return true;
}

void ARenderManager::StartLoadingShaders()
{
    ARenderStartEvent event;
    if (g_pFontShader)
        g_pFontShader->OnRenderStart(&event);
    if (g_pSimple2DShader)
        g_pSimple2DShader->OnRenderStart(&event);
}

void ARenderManager::AutoDetectSettings(const Gfx::Caps& caps)
{
    if (r_AutoDetectSettings.GetInt() == 0)
        return;
    const bool hwTnL = (caps.devCaps & Gfx::DevCaps::HwTransformAndLight) != 0;
    // The low word holds the major and minor version, so 0xFFFF0101 becomes 0x0101, which is 1.1
    // and passes; no pixel shader support gives 0.
    const bool ps1 = (caps.pixelShaderVersion & 0xFFFF) >= 0x100;

    LogInfo("Auto detect settings:\n");
    // Cleared so that a later CreateDevice keeps whatever the settings have become since.
    r_AutoDetectSettings.SetInt(0);
    r_Specular.SetInt(hwTnL);
    r_EnvMap.SetInt(hwTnL && ps1);
    r_UnitTextureEffects.SetInt(hwTnL);
    r_DisplayFormat32.SetInt(hwTnL);
    const int bestModels = int(r_ModelQuality.GetMaximum());
    if (hwTnL)
    {
        r_Shadows.SetInt(ps1 ? 3 : 2);
        r_ModelQuality.SetInt(bestModels);
        r_ParticleDensity.SetInt(100);
    }
    else
    {
        r_Shadows.SetInt(1);
        r_ModelQuality.SetInt(bestModels - 1);
        r_ParticleDensity.SetInt(50);
    }
    const AConVar* const logged[] = {&r_SkyQuality, &r_TextureQuality, &r_ModelQuality, &r_Specular,
                                     &r_EnvMap,     &r_UnitTextureEffects, &r_Shadows, &r_ShadowTexSize,
                                     &r_DisplayFormat32, &r_Fog, &r_ParticleDensity};
    for (const AConVar* variable : logged)
        LogInfo(" %s = %i\n", variable->GetName(), variable->GetInt());
}

void ARenderManager::CreateRenderObjects()
{
    if (g_pSimple2DShader)
        g_pSimple2DShader->ClearImage();
    // The checks keep helpers that exist already, but CreateShaders appends new shaders on each
    // call, so this method is to be called once.
    if (!m_pModelLoader)
        m_pModelLoader = new AModelLoader();
    if (!m_pFrustum)
        m_pFrustum = new ARenderFrustum();
    if (!m_pShadowRenderer)
        m_pShadowRenderer = new AShadowMapRenderer();
    if (!m_pMainSceneRenderer)
        m_pMainSceneRenderer = new AMainSceneRenderer();
    if (!m_pTopModelRenderer)
        m_pTopModelRenderer = new ATopModelRenderer();
    CreateShaders();

    // Set even without a device, so that a later CreateDevice runs the full OnRenderStart.
    m_bRenderObjectsCreated = true;
    if (!m_pDevice)
        return;
    OnRenderStart();
    // With the device lost, the new objects are stopped again; RenderFrame starts them once the
    // device is back.
    if (!m_bDeviceValid)
        OnRenderStop();
}

void ARenderManager::CreateShaders()
{
    for (const char* name : kSceneShaderClasses)
    {
        if (AShader* shader = CreateShaderByName(name))
            m_Shaders.Append(shader);
    }
    // List order is drawing order. Font and 2D were appended in the constructor, ahead of the
    // scene shaders, and are moved back here: the scene shaders come first, then font, GUI and
    // finally 2D.
    if (g_pFontShader && m_Shaders.Contains(g_pFontShader))
    {
        AShaderList::Remove(g_pFontShader);
        m_Shaders.Append(g_pFontShader);
    }
    if (AShader* gui = CreateShaderByName(kGuiShaderClass))
        m_Shaders.Append(gui);
    if (g_pSimple2DShader && m_Shaders.Contains(g_pSimple2DShader))
    {
        AShaderList::Remove(g_pSimple2DShader);
        m_Shaders.Append(g_pSimple2DShader);
    }
}

void ARenderManager::OnRenderStart()
{
    LogInfo("ARenderManager::OnRenderStart\n");
    // Shared state and transforms are set up first, then the shadow renderer, the shaders in list
    // order and last the outside hooks, so a hook can count on started shaders.
    RenderState::Reset();
    // Fog switched off since the last start: SetFog leaves it alone then,
    // so the device's fog goes off here once.
    if (r_Fog.GetInt() == 0)
        RenderState::ForceRenderState(Gfx::RS::FogEnable, 0);
    RenderState::RefreshTransforms(true);
    if (m_pShadowRenderer)
        m_pShadowRenderer->OnRenderStart();
    ARenderStartEvent event;
    for (AShader* shader = m_Shaders.GetFirst(); shader; shader = m_Shaders.GetNext(shader))
        shader->OnRenderStart(&event);
    BroadcastEvent(g_RenderStartHooks, &event);
    LogInfo("ARenderManager::OnRenderStart finished\n");
}

void ARenderManager::OnRenderStop()
{
    LogInfo("ARenderManager::OnRenderStop\n");
    const AMaterial defaultMaterial;
    // Takes the last item's textures off the stages: the device keeps a reference to a bound
    // texture, which would hold it alive past the stop.
    RenderState::SetMaterial(defaultMaterial, int(RenderState::MATERIAL_STAGES));
    if (m_pShadowRenderer)
        m_pShadowRenderer->OnRenderStop();
    StopShaders();
    m_bSunLightSet = false;
    RenderState::ClearSunLight();
}

void ARenderManager::StopShaders()
{
    ARenderStopEvent event;
    for (AShader* shader = m_Shaders.GetFirst(); shader; shader = m_Shaders.GetNext(shader))
        shader->OnRenderStop(&event);
    BroadcastEvent(g_RenderStopHooks, &event);
}

void ARenderManager::RestartRender()
{
    const AMaterial defaultMaterial;
    RenderState::SetMaterial(defaultMaterial, int(RenderState::MATERIAL_STAGES));
    OnRenderStop();
    OnRenderStart();
}

bool ARenderManager::EndFrame()
{
    if (!m_pDevice)
        return false;
    // A scene must be closed before Present. A lost device shows up there as a failed result, and
    // the callers answer false by stopping the renderers.
    m_pDevice->EndScene();
    const Gfx::Result result = m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    if (result == Gfx::ErrDriverInternal)
        LogWarning("Driver internal error occurred\n");
    return Gfx::Succeeded(result);
}

bool ARenderManager::TryResetDevice()
{
    if (!m_pDevice)
        return false;
    // Expects OnRenderStop to have run, as it has after a failed frame, since Reset is refused
    // while default-pool resources are held. RenderFrame runs OnRenderStart after a true result.
    const Gfx::Result level = m_pDevice->TestCooperativeLevel();
    if (level == Gfx::Ok)
    {
        // The frame failed without a loss: the device needs no reset.
        m_bDeviceValid = true;
        return true;
    }
    // Still lost, or failing otherwise: nothing can be done yet, and RenderFrame asks again at the
    // next frame.
    if (level != Gfx::ErrDeviceNotReset)
        return false;

    LogInfo("Attempting render reset\n");
    m_pModes->RefreshCurrentMode();
    const DisplayMode mode = m_pModes->GetCurrentMode();
    Gfx::PresentParameters params;
    BuildPresentParameters(mode, &params);
    const Gfx::Result result = m_pDevice->Reset(&params);
    LogInfo(" reset = %i\n", int(result));
    if (Gfx::Succeeded(result))
    {
        LogInfo("Render reset succeeded\n");
        // The desktop mode may have changed while the device was lost.
        m_pDimensions->m_BackBufferWidth = int(params.backBufferWidth);
        m_pDimensions->m_BackBufferHeight = int(params.backBufferHeight);
        // In a window these sizes belong to UpdateWindowSize and may differ from the back buffer.
        if (!m_bWindowed)
        {
            m_pDimensions->m_OuterWidth = m_pDimensions->m_ClientWidth = m_pDimensions->m_BackBufferWidth;
            m_pDimensions->m_OuterHeight = m_pDimensions->m_ClientHeight = m_pDimensions->m_BackBufferHeight;
        }
        m_bDeviceValid = true;
        return true;
    }
    switch (result)
    {
    case Gfx::ErrInvalidCall:
        GIMBREL_CRITICAL_ERROR("Driver reset failed");
    case Gfx::ErrOutOfVideoMemory:
        GIMBREL_CRITICAL_ERROR("Driver reset failed (out of Video Memory)");
    case Gfx::ErrOutOfMemory:
        GIMBREL_CRITICAL_ERROR("Driver reset failed (out of Memory)");
    case Gfx::ErrDriverInternal:
        LogWarning("Driver internal error\n");
        return false;
    case Gfx::ErrDeviceLost:
        // A short wait keeps the retry in each frame from spinning the processor while the device
        // is away.
        Platform::SleepMilliseconds(20);
        return false;
    default:
        return false;
    }
}

void ARenderManager::ResizeBackBuffer()
{
    // Cleared before anything can fail, so a refused reset isn't repeated every frame; a later
    // window resize can raise it again.
    m_bBackBufferResizePending = false;
    if (!m_pDevice || !m_bDeviceValid)
        return;
    Gfx::PresentParameters params;
    BuildPresentParameters(m_pModes->GetCurrentMode(), &params);
    // Skips the costly stop and reset when the window is back at its old size, for instance after
    // being enlarged and shrunk between two frames.
    if (int(params.backBufferWidth) == m_pDimensions->m_BackBufferWidth &&
        int(params.backBufferHeight) == m_pDimensions->m_BackBufferHeight)
        return;
    OnRenderStop();
    const Gfx::Result result = m_pDevice->Reset(&params);
    if (Gfx::Succeeded(result))
    {
        LogInfo("Back buffer resized to %u x %u\n", params.backBufferWidth, params.backBufferHeight);
        m_pDimensions->m_BackBufferWidth = int(params.backBufferWidth);
        m_pDimensions->m_BackBufferHeight = int(params.backBufferHeight);
    }
    else
        LogWarning("Back buffer not resized to %u x %u (reset = %i); it is stretched\n", params.backBufferWidth,
                   params.backBufferHeight, int(result));
    // Needed after a failed reset too, because OnRenderStop has run either way.
    OnRenderStart();
}

void ARenderManager::DrawLoadingScreen()
{
    // This method doesn't try to recover the device: once a frame has failed, loading screens are
    // skipped until m_bDeviceValid is set again elsewhere.
    if (!m_bDeviceValid || !m_pDevice)
        return;
    if (Gfx::Failed(m_pDevice->BeginScene()))
    {
        m_bDeviceValid = false;
        // The loading shaders hold device resources that would refuse the
        // reset: stop them as a failed frame does.
        OnRenderStop();
        return;
    }
    if (m_pFrustum && m_pFrustum->IsFrozen())
        m_pFrustum->DrawDebug();
    m_pDevice->Clear(0, nullptr, kClearTargetAndDepth, kLoadingClearColour, 1.0f, 0);
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);

    if (g_pLocaleManager && g_pFontShader)
    {
        // A translation is text, never a format.
        const char* text = GetLocalisedText("splash_loading");
        g_pFontShader->PrintTimed(m_pDimensions->m_ClientWidth / 2 - 20, m_pDimensions->m_ClientHeight / 2 + 10,
                                  kLoadingTextColour, 0.0f, "%s", text ? text : "");
    }
    if (g_pTextureManager && g_pSimple2DShader)
    {
        ATexture* splash = g_pTextureManager->GetTexture(kSplashTexture);
        if (splash && splash->Load(true))
        {
            const float bbW = float(m_pDimensions->m_BackBufferWidth);
            const float bbH = float(std::max(m_pDimensions->m_BackBufferHeight, 1));
            // Keeps the picture's 384 : 95 shape at half the screen's width. At 800 x 600 it is
            // 400 pixels wide, h is 0.165, or 99 pixels, and the top edge lies at 0.135 of the
            // height.
            const float h = 0.5f * (bbW / bbH) * (95.0f / 384.0f);
            const float topLeft[2] = {0.25f, 0.3f - h};
            const float bottomRight[2] = {0.75f, 0.3f};
            g_pSimple2DShader->SetImage(splash, topLeft, bottomRight);
        }
    }
    if (g_pFontShader)
        g_pFontShader->Render(&event);
    if (g_pSimple2DShader)
        g_pSimple2DShader->Render(&event);
    m_bDeviceValid = EndFrame();
    if (!m_bDeviceValid)
        OnRenderStop();
}

void ARenderManager::DeleteShaders()
{
    while (AShader* shader = m_Shaders.GetFirst())
    {
        // Taken out of the list before deletion, so GetFirst moves on and the loop ends.
        AShaderList::Remove(shader);
        delete shader;
    }
}

void ARenderManager::Shutdown()
{
    // Does early what the destructor does, except that the model loader, frustum, dimensions and
    // mode enumerator object stay until then. Pointers are set to null so that the destructor
    // doesn't free them twice.
    OnRenderStop();
    DeleteShaders();
    RenderState::Reset();
    delete m_pShadowRenderer;
    m_pShadowRenderer = nullptr;
    delete m_pMainSceneRenderer;
    m_pMainSceneRenderer = nullptr;
    delete m_pTopModelRenderer;
    m_pTopModelRenderer = nullptr;
    if (m_pDevice)
    {
        const Gfx::Result level = m_pDevice->TestCooperativeLevel();
        if (level == Gfx::ErrDeviceLost)
            LogError("Render shutdown result = D3DERR_DEVICELOST\n");
        else if (level == Gfx::ErrDeviceNotReset)
            LogError("Render shutdown result = D3DERR_DEVICENOTRESET\n");
        else if (level == Gfx::ErrDriverInternal)
            LogError("Render shutdown result = D3DERR_DRIVERINTERNALERROR\n");
        else if (Gfx::Failed(level))
            LogError("Render shutdown result = FAILED(%i)", int(level));
        m_pDevice->Release();
        m_pDevice = nullptr;
        RenderState::Init(nullptr);
    }
    m_bDeviceValid = false;
    m_pModes->Release();
    m_pDirect3D = nullptr;
}

bool ARenderManager::IsDisplay16Bit() const
{
    return !m_pModes->GetCurrentMode().Is32Bit;
}

int ARenderManager::GetRefreshRate() const
{
    // A rate of 0, or no mode list, gives 60, so callers get a positive number they can divide by.
    const int rate = m_pModes ? m_pModes->GetCurrentMode().RefreshRate : 0;
    return rate > 0 ? rate : kFallbackRefreshRate;
}

Gfx::Format::Type ARenderManager::GetDisplayFormat() const
{
    return m_pModes->GetCurrentMode().Format;
}

void ARenderManager::UpdateWindowSize()
{
    if (!m_bWindowed)
        return;
    Platform::Window* window = Platform::Window::GetMain();
    if (!window)
        return;
    int clientW = 0, clientH = 0, outerW = 0, outerH = 0;
    window->GetClientSize(clientW, clientH);
    window->GetOuterSize(outerW, outerH);
    m_pDimensions->m_ClientWidth = clientW;
    m_pDimensions->m_ClientHeight = clientH;
    m_pDimensions->m_OuterWidth = outerW;
    m_pDimensions->m_OuterHeight = outerH;
    // The back buffer follows the client area at the next frame.
    if (clientW > 0 && clientH > 0 &&
        (clientW != m_pDimensions->m_BackBufferWidth || clientH != m_pDimensions->m_BackBufferHeight))
        m_bBackBufferResizePending = true;
    // A minimised window reports no size; count it as one pixel so that
    // nothing divides by zero.
    int* const sizes[][2] = {{&m_pDimensions->m_ClientWidth, &m_pDimensions->m_ClientHeight},
                             {&m_pDimensions->m_OuterWidth, &m_pDimensions->m_OuterHeight}};
    // Runs after the resize check above, which thus sees the raw zero sizes: a minimised window
    // keeps its back buffer and isn't given one of 1 x 1.
    for (auto& size : sizes)
    {
        for (int axis = 0; axis < 2; ++axis)
        {
            if (*size[axis] <= 0)
            {
                LogWarning("Invalid screen size (%i,%i)\n", *size[0], *size[1]);
                *size[axis] = 1;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The frame

void ARenderManager::UpdateShaders(float dt)
{
    for (AShader* shader = m_Shaders.GetFirst(); shader; shader = m_Shaders.GetNext(shader))
        shader->Update(dt);
    if (r_DisplayFps.GetInt() == 0 || !g_pFontShader)
        return;

    // Moving average: 20 ms so far and a new frame of 30 ms give 21 ms.
    s_SmoothedFrameTime = 0.1f * dt + 0.9f * s_SmoothedFrameTime;
    s_WorstFrameTime = std::max(s_WorstFrameTime, dt);
    s_StatisticsTimer -= dt;
    // The timer starts at 0, so the first counted frame sets the values outright; after that both
    // restart from the current frame about every five seconds.
    if (s_StatisticsTimer < 0.0f)
    {
        s_SmoothedFrameTime = dt;
        s_WorstFrameTime = dt;
        s_StatisticsTimer = 5.0f;
    }
    const char* suffix = (m_pFrustum && m_pFrustum->IsFrozen()) ? "FROZEN" : "";
    // Drops the text printed so far, so that the overlay below stands alone in this mode.
    if (m_ViewMode == VIEW_MODE_TEXT_ONLY)
        g_pFontShader->Clear();
    const int x = m_pDimensions->m_ClientWidth / 2;
    // The small addend avoids a division by zero at a frame time of 0; at 10 ms it shows 99.9
    // instead of 100.
    g_pFontShader->Print(x, 10, "FPS: %.1f (worst %.1f) %s", 1.0f / (s_SmoothedFrameTime + 0.00001f),
                         1.0f / (s_WorstFrameTime + 0.00001f), suffix);
    g_pFontShader->Print(x, 40, "Time: %.1f (worst %.1f) %s", s_SmoothedFrameTime * 1000.0f,
                         s_WorstFrameTime * 1000.0f, suffix);
}

void ARenderManager::RenderFrame()
{
    StepProfiler profile;
    profile.Begin();
    if (!m_bDeviceValid)
    {
        // Without a usable device the frame is skipped, and the next one tries again.
        // OnRenderStart makes up for the OnRenderStop of the failed frame.
        if (!TryResetDevice())
            return;
        OnRenderStart();
    }
    if (m_bBackBufferResizePending)
        ResizeBackBuffer();
    profile.End("IsRenderValid");

    // The shadow pass and the main scene both read this frustum, so it is brought up to date
    // before either.
    if (m_pFrustum)
        m_pFrustum->UpdateFromCamera();
    profile.Begin();
    // Drawn before the main clear and BeginScene, so the map is ready when the main scene uses it.
    if (m_pShadowRenderer && m_pShadowRenderer->IsActive() && g_TestNoShadows.GetInt() == 0)
    {
        RenderState::MarkPass(RenderState::PASS_SHADOW_MAP);
        RenderShadowScene();
    }
    profile.End("RenderShadowScene");

    profile.Begin();
    RenderState::MarkPass(RenderState::PASS_SCENE);
    m_pDevice->Clear(0, nullptr, kClearTargetAndDepth, kFrameClearColour, 1.0f, 0);
    // Stays false if BeginScene fails, which then ends in the same recovery as a failed present.
    bool presented = false;
    if (Gfx::Succeeded(m_pDevice->BeginScene()))
    {
        if (m_pFrustum && m_pFrustum->IsFrozen())
            m_pFrustum->DrawDebug();
        profile.End("BeginRender");

        profile.Begin();
        if (m_ViewMode != VIEW_MODE_TEXT_ONLY && m_bRenderObjectsCreated)
            RenderMainScene();
        else
        {
            m_pDevice->Clear(0, nullptr, kClearTargetAndDepth, kFrameClearColour, 1.0f, 0);
            ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, m_pMainSceneRenderer);
            if (g_pFontShader)
                g_pFontShader->Render(&event);
        }
        profile.End("RenderMainScene");

        profile.Begin();
        RenderState::MarkPass(RenderState::PASS_PRESENT);
        presented = EndFrame();
        profile.End("EndRender");
    }
    if (presented)
        return;
    // The next frame enters through TryResetDevice, and OnRenderStop frees the resources that
    // would make its Reset fail.
    m_bDeviceValid = false;
    OnRenderStop();
}

void ARenderManager::RenderShadowScene()
{
    AGameState* top = TopClientState();
    if (!top || !top->IsSceneVisible() || !m_pShadowRenderer)
        return;
    AMapArea* area = top->GetSceneArea();
    if (!area && g_pClientWorldMapManager)
        area = g_pClientWorldMapManager->GetMapArea();

    m_pShadowRenderer->SetLightDirection(D3DXVECTOR4(0.0f, 0.0f, -1.0f, 0.0f));
    // Lives on the stack: SetupPass fills it with the light's view and the event points to it, so
    // the event must not be kept past this method.
    ARenderFrustum light;
    if (!m_pFrustum || !m_pShadowRenderer->SetupPass(*m_pFrustum, &light))
        return;
    ARenderSceneEvent event(&light, area, RENDER_PASS_SCENE_VISIBLE | RENDER_PASS_SHADOW, m_pShadowRenderer);
    // Sent before BeginPass because that takes the event's drawn count.
    SendRenderSceneEvent(&event);
    if (m_pShadowRenderer->BeginPass(*m_pFrustum, light, event.GetDrawnCount()) && m_pShadowRenderer->UsesTexture())
    {
        for (AShader* shader = m_Shaders.GetFirst(); shader; shader = m_Shaders.GetNext(shader))
            if (shader->IsEnabled())
                shader->Render(&event);
    }
    // Called even when BeginPass returned false, so EndPass has to cope with a pass that never
    // began.
    m_pShadowRenderer->EndPass();
}

void ARenderManager::RenderMainScene()
{
    if (!m_pMainSceneRenderer)
        return;
    StepProfiler profile;
    AGameState* top = TopClientState();
    const bool visible = top && top->IsSceneVisible();
    const bool closeUp = top && top->WantsCloseUpDetail();
    AMapArea* area = top ? top->GetSceneArea() : nullptr;

    ARenderSceneEvent event(m_pFrustum, area,
                            RENDER_PASS_MAIN | (visible ? RENDER_PASS_SCENE_VISIBLE : 0) |
                                (closeUp ? RENDER_PASS_CLOSE_UP : 0),
                            m_pMainSceneRenderer);
    // The order of the view modes matters: from VIEW_MODE_NO_SUBSCRIBERS upwards the event isn't
    // sent, though the shaders below still run.
    if (m_ViewMode < VIEW_MODE_NO_SUBSCRIBERS)
    {
        profile.Begin();
        SendRenderSceneEvent(&event);
        profile.End("SceneEvent");
    }

    profile.Begin();
    ApplyProjection();
    m_pMainSceneRenderer->BeginPass();
    // Built from the current back-buffer size, so a resize done earlier in this frame already
    // counts.
    Gfx::Viewport viewport = {0, 0, uint32_t(std::max(m_pDimensions->m_BackBufferWidth, 0)),
                              uint32_t(std::max(m_pDimensions->m_BackBufferHeight, 0)), 0.0f, 1.0f};
    m_pDevice->SetViewport(&viewport);
    profile.End("Render setup");

    for (AShader* shader = m_Shaders.GetFirst(); shader; shader = m_Shaders.GetNext(shader))
    {
        if (!shader->IsEnabled())
            continue;
        if (m_ViewMode == VIEW_MODE_NO_SKY && IsShaderClass(shader, kSkyShaderClass))
            continue;
        if (m_ViewMode == VIEW_MODE_NO_GUI && IsShaderClass(shader, kGuiShaderClass))
            continue;
        profile.Begin();
        // Marked per shader because list order mixes the parts: the cursor counts as GUI but comes
        // before the particles.
        RenderState::MarkPass(PassOfShader(shader));
        shader->Render(&event);
        profile.End(shader->GetClassInfo()->GetName());
    }

    // A second round of the enabled shaders for the top models, after the rest of the scene.
    // BeginPass is asked only if there are instances, and a false from it skips the round.
    if (m_pTopModelRenderer && !m_pTopModelRenderer->m_Instances.empty() && m_pTopModelRenderer->BeginPass())
    {
        RenderState::MarkPass(RenderState::PASS_SCENE);
        for (AShader* shader = m_Shaders.GetFirst(); shader; shader = m_Shaders.GetNext(shader))
        {
            if (shader->IsEnabled())
                shader->Render(&event);
        }
    }
}

void ARenderManager::GetProjectionMatrix(D3DXMATRIX* out) const
{
    const ACamera* camera = GetCurrentCamera();
    // Width over height, as D3DX expects; ARenderFrustum uses the reverse. An outer size of 1600 x
    // 900 gives 1.78 here and 0.5625 there.
    const int w = m_pDimensions->m_OuterWidth, h = m_pDimensions->m_OuterHeight;
    const float aspect = (w > 0 && h > 0) ? float(w) / float(h) : 1.0f;
    D3DXMatrixPerspectiveFovRH(out, camera->GetFieldOfView(), aspect, camera->GetNearPlane(), camera->GetFarPlane());
}

void ARenderManager::ApplyProjection()
{
    D3DXMATRIX projection, view;
    GetProjectionMatrix(&projection);
    // The view matrix undoes the camera's world matrix. A rigid inverse is right for rotation and
    // translation only, so the camera matrix must carry no scale.
    D3DXMatrixInverseRigid(&view, &GetCurrentCamera()->GetMatrix());
    RenderState::SetViewMatrix(view);
    RenderState::SetWorldMatrix(g_IdentityMatrix);
    RenderState::SetProjectionMatrix(projection);
}

void ARenderManager::CycleViewMode()
{
    m_ViewMode = (m_ViewMode + 1) % VIEW_MODE_COUNT;
}
