#include "Render/RenderManager.h"

#include "Gimbrel/Log.h"
#include "Platform/Window/FrameClear.h"
#include "Platform/Window/Window.h"
#include "Render/RenderConVars.h"
#include "Render/RenderFrustum.h"

ARenderManager* g_pRenderManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ARenderManager, AClientManagerTask, GIMBREL_FACTORY(ARenderManager), 1, 5000,
                          &g_pRenderManager, nullptr)

namespace
{
const unsigned int kLoadingColour = 0xFFD6CEBB;
const unsigned int kFrameColour = 0xFF000000;
} // namespace

ARenderManager::ARenderManager()
    : AClientManagerTask(6600, false), m_bWindowed(r_WindowedMode.GetInt() != 0), m_bDeviceValid(false),
      m_bRenderObjectsCreated(false), m_ViewMode(0), m_pFrustum(nullptr)
{
    g_pRenderManager = this;
}

ARenderManager::~ARenderManager()
{
    m_ResizeHook.DetachWindowsResize();
    delete m_pFrustum;
    m_pFrustum = nullptr;
    g_pRenderManager = nullptr;
}

void ARenderManager::Run(float) {}

bool ARenderManager::CreateDevice()
{
    Platform::Window* window = Platform::Window::GetMain();
    if (!window || !window->MakeCurrent())
        return false;
    LogInfo("Created D3DDevice\n");
    m_bDeviceValid = true;
    return true;
}

void ARenderManager::ClearAndPresent(unsigned int colour)
{
    if (!m_bDeviceValid)
        return;
    m_bDeviceValid = Platform::ClearAndPresent(Platform::Window::GetMain(), colour);
}

void ARenderManager::DrawLoadingScreen()
{
    ClearAndPresent(kLoadingColour);
}

void ARenderManager::CreateRenderObjects()
{
    if (!m_pFrustum)
        m_pFrustum = new ARenderFrustum();
    m_bRenderObjectsCreated = true;
}

void ARenderManager::Shutdown()
{
    m_bDeviceValid = false;
}

void ARenderManager::UpdateShaders(float) {}

void ARenderManager::RenderFrame()
{
    ClearAndPresent(kFrameColour);
}

void ARenderManager::TakeScreenshot(int, int, int) {}

void ARenderManager::CycleViewMode()
{
    m_ViewMode = (m_ViewMode + 1) % 5;
}
