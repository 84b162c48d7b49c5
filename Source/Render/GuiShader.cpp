/*
 * Draws the CEGUI interface into a texture of its own and then lays the used parts of that texture
 * over the frame. OnRenderStart makes the GUI renderer and the layer, and Render fills the layer,
 * works out which rectangles can hold pixels and composites each of them. The layer and its quad
 * go at every render stop, while the renderer stays for the next start. Render leaves the
 * interface out when the renderer, the layer or the CEGUI system is missing.
 */
#include "Render/GuiShader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <CEGUI/Exceptions.h>
#include <CEGUI/GUIContext.h>
#include <CEGUI/Image.h>
#include <CEGUI/MouseCursor.h>
#include <CEGUI/Window.h>
#include <CEGUI/Renderer.h>
#include <CEGUI/System.h>

#include "Gimbrel/Log.h"
#include "Gui/GuiManager.h"
#include "Platform/Graphics/Resources.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Render/RenderConVars.h"
#include "Render/RenderDimensions.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/ShaderResources.h"

AGuiShader* g_pGuiShader = nullptr;

GIMBREL_REGISTER_CLASS_EX(AGuiShader, AShader, GIMBREL_FACTORY(AGuiShader), 1, 0, nullptr, nullptr)

void ReleaseGuiPileAllocator()
{
}

namespace
{
// left, top, right, bottom
using GuiArea = std::array<int, 4>;

// Gives 0 while no dimensions exist; CreateLayer refuses such a size.
int BackBufferWidth()
{
    return g_pRenderDimensions ? g_pRenderDimensions->m_BackBufferWidth : 0;
}

int BackBufferHeight()
{
    return g_pRenderDimensions ? g_pRenderDimensions->m_BackBufferHeight : 0;
}

// Grows the area to take in a rectangle and ignores those without width or height. The flag tells
// whether the area holds anything yet, so the first rectangle replaces the initial value; joining
// with it would stretch the bounds to the origin.
void Extend(CEGUI::Rectf* area, bool* any, const CEGUI::Rectf& r)
{
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;
    if (!*any)
        *area = r;
    else
        *area = CEGUI::Rectf(std::min(area->left(), r.left()), std::min(area->top(), r.top()),
                             std::max(area->right(), r.right()), std::max(area->bottom(), r.bottom()));
    *any = true;
}

// Every shown window that draws (plain containers draw nothing), whole. A
// rotated window turns itself and its children about its centre: they stay
// within the circle about it through their farthest corner.
void ExtendByWindows(const CEGUI::Window* window, CEGUI::Rectf* area, bool* any)
{
    // A hidden window ends the walk here, so its children are left out too.
    if (!window || !window->isVisible())
        return;
    CEGUI::Rectf own;
    bool drawn = false;
    // The unclipped rectangle may reach past the parent or the screen; PixelArea limits the result
    // to the layer later.
    const CEGUI::Rectf outer = window->getUnclippedOuterRect().get();
    if (window->getType() != "DefaultWindow")
        Extend(&own, &drawn, outer);
    // Children are gathered into this window's own bounds first, so that a rotation of the window
    // covers them as well.
    for (size_t i = 0; i < window->getChildCount(); ++i)
        ExtendByWindows(window->getChildAtIdx(i), &own, &drawn);
    if (!drawn)
        return;
    if (window->getRotation() != CEGUI::Quaternion::IDENTITY)
    {
        // For bounds 0 to 80 by 0 to 60 about the centre 40, 30, the distances are 40 and 30. The
        // corner lies 50 away and one pixel of margin makes the reach 51, giving -11 to 91 across
        // and -21 to 81 down.
        const float cx = 0.5f * (outer.left() + outer.right()), cy = 0.5f * (outer.top() + outer.bottom());
        const float dx = std::max(std::abs(own.left() - cx), std::abs(own.right() - cx));
        const float dy = std::max(std::abs(own.top() - cy), std::abs(own.bottom() - cy));
        const float reach = std::sqrt(dx * dx + dy * dy) + 1.0f;
        own = CEGUI::Rectf(cx - reach, cy - reach, cx + reach, cy + reach);
    }
    Extend(area, any, own);
}

// A rectangle of the GUI in whole pixels within the layer; false when
// nothing of it lies there.
bool PixelArea(const CEGUI::Rectf& r, int width, int height, GuiArea* area)
{
    (*area)[0] = std::clamp(int(std::floor(r.left())), 0, width);
    (*area)[1] = std::clamp(int(std::floor(r.top())), 0, height);
    (*area)[2] = std::clamp(int(std::ceil(r.right())), 0, width);
    (*area)[3] = std::clamp(int(std::ceil(r.bottom())), 0, height);
    // Edges are rounded outwards, so 10.2 to 20.1 covers pixels 10 to 21. A rectangle beyond the
    // layer collapses when clamped: -50 to -10 becomes 0 to 0 and is refused here.
    return (*area)[2] > (*area)[0] && (*area)[3] > (*area)[1];
}

// Right and bottom edges are exclusive: a rectangle ending at 100 and one starting at 100 touch
// but do not overlap, so they stay separate.
bool Overlap(const GuiArea& a, const GuiArea& b)
{
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// The pixels the GUI can have drawn into the layer, as rectangles that do
// not overlap (each is drawn over the frame once): one per shown window
// under the root, with its children, and the mouse cursor; a root that
// draws or turns gives one rectangle of everything.
std::vector<GuiArea> DrawnAreas(CEGUI::System* system, int width, int height)
{
    CEGUI::GUIContext& context = system->getDefaultGUIContext();
    std::vector<CEGUI::Rectf> drawn;
    const CEGUI::Window* root = context.getRootWindow();
    if (root && root->isVisible())
    {
        // A root that rotates moves all its children, so separate rectangles per child would be
        // wrong. A plain root is left out itself, which keeps its full-screen size from covering
        // the gaps between windows.
        if (root->getType() != "DefaultWindow" || root->getRotation() != CEGUI::Quaternion::IDENTITY)
        {
            CEGUI::Rectf all;
            bool any = false;
            ExtendByWindows(root, &all, &any);
            if (any)
                drawn.push_back(all);
        }
        else
            for (size_t i = 0; i < root->getChildCount(); ++i)
            {
                CEGUI::Rectf own;
                bool any = false;
                ExtendByWindows(root->getChildAtIdx(i), &own, &any);
                if (any)
                    drawn.push_back(own);
            }
    }
    const CEGUI::MouseCursor& cursor = context.getMouseCursor();
    if (cursor.isVisible())
        if (const CEGUI::Image* image = cursor.getImage())
        {
            // The image's offset may put it on either side of the position.
            const CEGUI::Vector2f at = cursor.getPosition();
            const CEGUI::Sizef size = image->getRenderedSize();
            const CEGUI::Vector2f offset = image->getRenderedOffset();
            // A generous square that holds for any sign of the offset: a 32 by 32 image with
            // offsets of -4 and -4 gives 32 + 4 + 4 = 40 pixels to each side.
            const float reach = std::max(size.d_width, size.d_height) + std::abs(offset.d_x) + std::abs(offset.d_y);
            drawn.emplace_back(at.d_x - reach, at.d_y - reach, at.d_x + reach, at.d_y + reach);
        }
    std::vector<GuiArea> areas;
    for (const CEGUI::Rectf& r : drawn)
    {
        GuiArea area;
        if (!PixelArea(r, width, height, &area))
            continue;
        // Overlapping rectangles join into their bounds until none overlap.
        for (bool joined = true; joined;)
        {
            // The search starts over after each join, because the grown rectangle may now reach
            // one that was passed before. With 0 to 10 and 30 to 40 stored on the same rows, a new
            // 8 to 32 first becomes 0 to 32 and then 0 to 40. Each join removes a stored
            // rectangle, so the loop ends.
            joined = false;
            for (size_t i = 0; i < areas.size(); ++i)
                if (Overlap(areas[i], area))
                {
                    area = {std::min(area[0], areas[i][0]), std::min(area[1], areas[i][1]),
                            std::max(area[2], areas[i][2]), std::max(area[3], areas[i][3])};
                    areas.erase(areas.begin() + std::ptrdiff_t(i));
                    joined = true;
                    break;
                }
        }
        areas.push_back(area);
    }
    return areas;
}
} // namespace

AGuiShader::AGuiShader()
    : m_pRenderer(nullptr), m_bResetPending(false), m_pGuiLayer(new Platform::GuiLayer()), m_pLayer(nullptr),
      m_pVertices(nullptr), m_pIndices(nullptr)
{
    m_bEnabled = !g_TestNoGuiShader.GetBool();
    g_pGuiShader = this;
}

AGuiShader::~AGuiShader()
{
    ReleaseLayer();
    delete m_pGuiLayer;
    // The CEGUI system draws through this renderer, so it is destroyed here only when that system
    // is already gone.
    if (m_pRenderer && !CEGUI::System::getSingletonPtr())
        Platform::DestroyGuiRenderer(m_pRenderer);
    m_pRenderer = nullptr;
    if (g_pGuiShader == this)
        g_pGuiShader = nullptr;
}

// Passes ownership to the caller, who then has to destroy the renderer. Render leaves the GUI out
// from here on, until a later OnRenderStart makes a new one.
CEGUI::Renderer* AGuiShader::ReleaseRenderer()
{
    CEGUI::Renderer* renderer = m_pRenderer;
    m_pRenderer = nullptr;
    return renderer;
}

void AGuiShader::Update(float)
{
    m_bEnabled = !g_TestNoGuiShader.GetBool();
}

bool AGuiShader::CreateLayer(int width, int height)
{
    // The old layer goes first, so this also serves for resizing. On failure no layer remains, and
    // Render checks for that.
    ReleaseLayer();
    Gfx::Device* device = RenderState::GetDevice();
    if (!device || width <= 0 || height <= 0)
        return false;
    // The format needs an alpha channel, as CompositeLayer blends the layer over the frame by its
    // alpha.
    if (device->CreateTexture(uint32_t(width), uint32_t(height), 1, Gfx::Usage::RenderTarget, Gfx::Format::A8R8G8B8,
                              Gfx::Pool::Default, &m_pLayer) != Gfx::Ok)
    {
        m_pLayer = nullptr;
        LogWarning("Gui layer of %i x %i could not be made\n", width, height);
        return false;
    }
    if (!CreateScreenQuad(&m_pVertices, &m_pIndices))
    {
        // A layer without its quad could not be composited, so the texture is given up too.
        ReleaseLayer();
        return false;
    }
    return true;
}

void AGuiShader::ReleaseLayer()
{
    if (m_pLayer)
        m_pLayer->Release();
    m_pLayer = nullptr;
    ReleaseGeometry(&m_pVertices, &m_pIndices);
}

void AGuiShader::OnRenderStart(ARenderStartEvent*)
{
    m_bResetPending = false;
    if (!RenderState::GetDevice())
        return;
    const int width = BackBufferWidth(), height = BackBufferHeight();
    // The GL context and the renderer's textures survive a reset: a renderer
    // made once serves every later start.
    if (!m_pRenderer)
    {
        m_pRenderer = Platform::CreateGuiRenderer(float(width), float(height));
        // Making the renderer leaves GL state of its own.
        RenderState::GetDevice()->InvalidateState();
    }
    else
        Platform::SetGuiRendererSize(m_pRenderer, float(width), float(height));
    CreateLayer(width, height);
}

void AGuiShader::OnRenderStop(ARenderStopEvent*)
{
    // The layer lives in the default pool, which Direct3D requires to be released before a device
    // reset.
    ReleaseLayer();
    if (m_pRenderer && !m_bResetPending)
        m_bResetPending = true;
}

void AGuiShader::SetDisplaySize(float width, float height)
{
    if (!m_pRenderer)
        return;
    Platform::SetGuiRendererSize(m_pRenderer, width, height);
    // The layer is rebuilt when its whole-pixel size differs. If there is none, as after a render
    // stop, it is left to the next start.
    if (m_pLayer && (m_pLayer->GetWidth() != uint32_t(width) || m_pLayer->GetHeight() != uint32_t(height)))
        CreateLayer(int(width), int(height));
}

// Expects the blend states set by Render, in particular the destination factor, and a layer that
// exists. The area is left, top, right, bottom in layer pixels.
void AGuiShader::CompositeLayer(const int area[4])
{
    // The layer holds the GUI bottom row first and premultiplied: v flips,
    // and ONE / INVSRCALPHA gives the pixels of a direct draw. Its pixels
    // outside the drawn area are clear and would leave the frame as it is.
    const float width = float(m_pLayer->GetWidth()), height = float(m_pLayer->GetHeight());
    // Direct3D 9 places pixel centres on whole coordinates, so the half-pixel shift lines texels
    // up with pixels and point filtering copies them one to one.
    const float rect[4] = {float(area[0]) - 0.5f, float(area[1]) - 0.5f, float(area[2]) - 0.5f,
                           float(area[3]) - 0.5f};
    // In a layer 600 high, an area from row 0 to row 150 reads v from 1.0 down to 0.75.
    const float texTopLeft[2] = {float(area[0]) / width, 1.0f - float(area[1]) / height};
    const float texBottomRight[2] = {float(area[2]) / width, 1.0f - float(area[3]) / height};
    if (!FillScreenQuad(m_pVertices, rect, texTopLeft, texBottomRight))
        return;
    RenderState::SetRawTexture(0, m_pLayer);
    RenderState::SetRenderState(Gfx::RS::CullMode, Gfx::Cull::None);
    RenderState::SetRenderState(Gfx::RS::SrcBlend, Gfx::Blend::One);
    RenderState::SetTextureStageState(0, Gfx::TSS::MinFilter, Gfx::Filter::Point);
    RenderState::SetTextureStageState(0, Gfx::TSS::MagFilter, Gfx::Filter::Point);
    DrawScreenQuad(m_pVertices, m_pIndices);
    // Puts back the filters and source factor that Render had set, so they do not carry over into
    // later drawing.
    RenderState::SetTextureStageState(0, Gfx::TSS::MinFilter, Gfx::Filter::Linear);
    RenderState::SetTextureStageState(0, Gfx::TSS::MagFilter, Gfx::Filter::Linear);
    RenderState::SetRenderState(Gfx::RS::SrcBlend, Gfx::Blend::SrcAlpha);
}

void AGuiShader::Render(ARenderSceneEvent* event)
{
    if (!event || !event->HasPassFlag(RENDER_PASS_MAIN))
        return;
    Gfx::Device* device = RenderState::GetDevice();
    if (!device)
        return;
    // Shown just for the time of this draw and hidden again at the end, so nothing between the two
    // may return early.
    if (g_pGuiManager)
        g_pGuiManager->ShowDragIcon();
    RenderState::SetLighting(false);
    RenderState::SetRenderState(Gfx::RS::ZEnable, 0);
    RenderState::SetRenderState(Gfx::RS::ZWriteEnable, 0);
    RenderState::SetRenderState(Gfx::RS::FillMode, Gfx::Fill::Solid);
    RenderState::SetRenderState(Gfx::RS::AlphaTestEnable, 0);
    RenderState::SetRenderState(Gfx::RS::AlphaBlendEnable, 1);
    RenderState::SetRenderState(Gfx::RS::SrcBlend, Gfx::Blend::SrcAlpha);
    RenderState::SetRenderState(Gfx::RS::DestBlend, Gfx::Blend::InvSrcAlpha);
    RenderState::SetRenderState(Gfx::RS::CullMode, Gfx::Cull::CCW);
    RenderState::SetRenderState(Gfx::RS::Wrap0, 0);
    RenderState::SetFog(false);
    RenderState::SetTextureStageState(0, Gfx::TSS::AddressU, Gfx::Address::Clamp);
    RenderState::SetTextureStageState(0, Gfx::TSS::AddressV, Gfx::Address::Clamp);
    RenderState::SetColourOp(0, Gfx::TOP::Modulate, Gfx::TA::Texture, Gfx::TA::Diffuse);
    RenderState::SetAlphaOp(0, Gfx::TOP::Modulate, Gfx::TA::Texture, Gfx::TA::Diffuse);
    RenderState::SetTextureStageState(1, Gfx::TSS::ColourOp, Gfx::TOP::Disable);
    RenderState::SetTextureStageState(0, Gfx::TSS::MinFilter, Gfx::Filter::Linear);
    RenderState::SetTextureStageState(0, Gfx::TSS::MagFilter, Gfx::Filter::Linear);
    RenderState::SetTextureStageState(0, Gfx::TSS::TexCoordIndex, 0);
    RenderState::SetTextureStageState(0, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Disable);
    device->FlushState();

    CEGUI::System* system = CEGUI::System::getSingletonPtr();
    // Begin comes last in the test, so it runs only when everything else is present, and a
    // successful Begin is always followed by End below.
    if (m_pRenderer && m_pLayer && system && m_pGuiLayer->Begin(m_pLayer))
    {
        bool failed = false;
        try
        {
            // An exception must not leave the function here, or the layer would stay open and the
            // states below would not be restored. What was drawn before the failure is still
            // composited.
            system->renderAllGUIContexts();
        }
        catch (const CEGUI::Exception& e)
        {
            LogWarning("Rending gui exception: %s\n", e.getMessage().c_str());
            failed = true;
        }
        m_pGuiLayer->End(failed);
        // The GUI renderer changes GL state without going through the device, so the device must
        // not rely on what it remembers when the layer is composited.
        device->InvalidateState();
        // Since the areas do not overlap, no half-transparent pixel is blended over the frame
        // twice.
        for (const GuiArea& area : DrawnAreas(system, int(m_pLayer->GetWidth()), int(m_pLayer->GetHeight())))
            CompositeLayer(area.data());
    }

    // Turns depth testing, depth writing, alpha testing and culling back on for whatever draws
    // next.
    RenderState::SetRenderState(Gfx::RS::CullMode, Gfx::Cull::CW);
    RenderState::SetRenderState(Gfx::RS::ZEnable, 1);
    RenderState::SetRenderState(Gfx::RS::AlphaTestEnable, 1);
    RenderState::SetRenderState(Gfx::RS::ZWriteEnable, 1);
    // The layer must not stay bound as a texture, since the next frame renders into it again.
    RenderState::SetRawTexture(0, nullptr);
    if (g_pGuiManager)
        g_pGuiManager->HideDragIcon();
}
