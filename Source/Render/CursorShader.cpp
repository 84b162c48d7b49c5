/*
 * Drives the device's hardware cursor from the input manager's state. Each Render compares the
 * wanted picture and visibility with what was last set and calls the device for the differences,
 * then moves the cursor while it is shown. OnRenderStop forgets that setup, so the next Render
 * applies both again.
 */
#include "Render/CursorShader.h"

#include <cmath>

#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "Render/RenderState.h"
#include "Render/ShaderResources.h"
#include "Render/Texture.h"

ACursorShader* g_pCursorShader = nullptr;

GIMBREL_REGISTER_CLASS_EX(ACursorShader, AShader, GIMBREL_FACTORY(ACursorShader), 1, 0, nullptr, nullptr)

const char* const ACursorShader::PICTURES[PICTURE_COUNT] = {
    "mtarget.tga", "mtargete.tga", "mtargetf.tga", "mipickup.tga", "mvroll.tga", "mvmount.tga", "mvdismount.tga",
};

namespace
{
// Level 0 of the picture's device texture, with a reference; null when the
// picture has none.
Gfx::Surface* CursorSurface(ATexture* texture)
{
    Gfx::Texture* device = texture ? texture->GetD3DTexture() : nullptr;
    Gfx::Surface* surface = nullptr;
    if (!device || device->GetSurfaceLevel(0, &surface) != Gfx::Ok)
        return nullptr;
    return surface;
}
} // namespace

ACursorShader::ACursorShader() : m_pTexture(nullptr), m_CursorInUse(NO_CURSOR), m_bShown(false), m_bSetUp(false)
{
    g_pCursorShader = this;
}

ACursorShader::~ACursorShader()
{
    if (m_pTexture)
        DropNamedTexture(m_pTexture);
    m_pTexture = nullptr;
    // A newer instance may have taken over the global, which must then stay.
    if (g_pCursorShader == this)
        g_pCursorShader = nullptr;
}

void ACursorShader::OnRenderStop(ARenderStopEvent*)
{
    m_CursorInUse = NO_CURSOR;
    m_bSetUp = false;
}

void ACursorShader::ChangePicture(int number)
{
    // Recorded before the checks, so a number without a usable picture is not tried again on each
    // frame.
    m_CursorInUse = number;
    Gfx::Device* device = RenderState::GetDevice();
    if (number < 0 || number >= PICTURE_COUNT || !device)
        return;
    ATexture* texture = UseNamedTexture(PICTURES[number]);
    Gfx::Surface* surface = CursorSurface(texture);
    if (!surface)
    {
        // Without a picture the previous cursor stays.
        DropNamedTexture(texture);
        return;
    }
    // The old texture is dropped after the new one has yielded a surface, so a failure leaves
    // m_pTexture unchanged.
    if (m_pTexture)
        DropNamedTexture(m_pTexture);
    m_pTexture = texture;
    device->SetCursorProperties(HOT_SPOT, HOT_SPOT, surface);
    surface->Release();
}

void ACursorShader::Render(ARenderSceneEvent*)
{
    Gfx::Device* device = RenderState::GetDevice();
    if (!g_pInputManager || !device)
        return;
    // The GUI's own visible cursor takes precedence, so two are not drawn together.
    const bool wanted = g_pInputManager->GetShowCursor() && !(g_pGuiManager && g_pGuiManager->IsCursorVisible());
    const int number = g_pInputManager->GetCursorImageIndex();
    if (number != m_CursorInUse || !m_bSetUp)
        ChangePicture(number);
    if (wanted != m_bShown || !m_bSetUp)
    {
        m_bShown = wanted;
        device->ShowCursor(wanted);
    }
    if (m_bShown)
    {
        float position[2];
        g_pInputManager->GetCursorScreenPosition(position);
        device->SetCursorPosition(int(std::lround(position[0])), int(std::lround(position[1])), 0);
    }
    // Set last, because both tests above use the cleared flag to force a full setup.
    m_bSetUp = true;
}
