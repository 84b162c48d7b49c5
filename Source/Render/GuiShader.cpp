#include "Render/GuiShader.h"

#include <CEGUI/Exceptions.h>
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
int BackBufferWidth()
{
    return g_pRenderDimensions ? g_pRenderDimensions->m_BackBufferWidth : 0;
}

int BackBufferHeight()
{
    return g_pRenderDimensions ? g_pRenderDimensions->m_BackBufferHeight : 0;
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
    if (m_pRenderer && !CEGUI::System::getSingletonPtr())
        Platform::DestroyGuiRenderer(m_pRenderer);
    m_pRenderer = nullptr;
    if (g_pGuiShader == this)
        g_pGuiShader = nullptr;
}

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
    ReleaseLayer();
    Gfx::Device* device = RenderState::GetDevice();
    if (!device || width <= 0 || height <= 0)
        return false;
    if (device->CreateTexture(uint32_t(width), uint32_t(height), 1, Gfx::Usage::RenderTarget, Gfx::Format::A8R8G8B8,
                              Gfx::Pool::Default, &m_pLayer) != Gfx::Ok)
    {
        m_pLayer = nullptr;
        LogWarning("Gui layer of %i x %i could not be made\n", width, height);
        return false;
    }
    if (!CreateScreenQuad(&m_pVertices, &m_pIndices))
    {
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
    ReleaseLayer();
    if (m_pRenderer && !m_bResetPending)
        m_bResetPending = true;
}

void AGuiShader::SetDisplaySize(float width, float height)
{
    if (!m_pRenderer)
        return;
    Platform::SetGuiRendererSize(m_pRenderer, width, height);
    if (m_pLayer && (m_pLayer->GetWidth() != uint32_t(width) || m_pLayer->GetHeight() != uint32_t(height)))
        CreateLayer(int(width), int(height));
}

void AGuiShader::CompositeLayer()
{
    // The layer holds the GUI bottom row first and premultiplied: v flips,
    // and ONE / INVSRCALPHA gives the pixels of a direct draw.
    const float rect[4] = {-0.5f, -0.5f, float(m_pLayer->GetWidth()) - 0.5f, float(m_pLayer->GetHeight()) - 0.5f};
    const float texTopLeft[2] = {0.0f, 1.0f}, texBottomRight[2] = {1.0f, 0.0f};
    if (!FillScreenQuad(m_pVertices, rect, texTopLeft, texBottomRight))
        return;
    RenderState::SetRawTexture(0, m_pLayer);
    RenderState::SetRenderState(Gfx::RS::CullMode, Gfx::Cull::None);
    RenderState::SetRenderState(Gfx::RS::SrcBlend, Gfx::Blend::One);
    RenderState::SetTextureStageState(0, Gfx::TSS::MinFilter, Gfx::Filter::Point);
    RenderState::SetTextureStageState(0, Gfx::TSS::MagFilter, Gfx::Filter::Point);
    DrawScreenQuad(m_pVertices, m_pIndices);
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
    if (m_pRenderer && m_pLayer && system && m_pGuiLayer->Begin(m_pLayer))
    {
        bool failed = false;
        try
        {
            system->renderAllGUIContexts();
        }
        catch (const CEGUI::Exception& e)
        {
            LogWarning("Rending gui exception: %s\n", e.getMessage().c_str());
            failed = true;
        }
        m_pGuiLayer->End(failed);
        device->InvalidateState();
        CompositeLayer();
    }

    RenderState::SetRenderState(Gfx::RS::CullMode, Gfx::Cull::CW);
    RenderState::SetRenderState(Gfx::RS::ZEnable, 1);
    RenderState::SetRenderState(Gfx::RS::AlphaTestEnable, 1);
    RenderState::SetRenderState(Gfx::RS::ZWriteEnable, 1);
    RenderState::SetRawTexture(0, nullptr);
    if (g_pGuiManager)
        g_pGuiManager->HideDragIcon();
}
