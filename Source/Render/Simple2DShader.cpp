/*
 * Draws one image as an alpha-blended screen quad. SetImage stores the texture and its corners as
 * fractions, OnRenderStart creates the quad's buffers, and Render scales the corners to the back
 * buffer each time and refills the quad. Until both image and buffers are there, Render does
 * nothing, so the two may come in either order.
 */
#include "Render/Simple2DShader.h"

#include "Gimbrel/Geometry.h"
#include "Render/RenderDimensions.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/ShaderResources.h"
#include "Render/Texture.h"

ASimple2DShader* g_pSimple2DShader = nullptr;

GIMBREL_REGISTER_CLASS_EX(ASimple2DShader, AShader, GIMBREL_FACTORY(ASimple2DShader), 1, 0, nullptr, nullptr)

namespace
{
// The image's texture coordinates stop short of its far edges.
const float kTexEnd = 0.99f;
} // namespace

ASimple2DShader::ASimple2DShader()
    : m_Rect{0.0f, 0.0f, 0.0f, 0.0f}, m_pImage(nullptr), m_pVertices(nullptr), m_pIndices(nullptr)
{
    g_pSimple2DShader = this;
}

ASimple2DShader::~ASimple2DShader()
{
    // Frees the buffers even if no stop event came before destruction; the handler does not look
    // at its event, so null will do.
    OnRenderStop(nullptr);
    if (g_pSimple2DShader == this)
        g_pSimple2DShader = nullptr;
}

// Stores the bare pointer and takes no reference, so the texture must stay alive until ClearImage
// or another SetImage.
void ASimple2DShader::SetImage(ATexture* image, const float topLeft[2], const float bottomRight[2])
{
    m_pImage = image;
    m_Rect[0] = topLeft[0];
    m_Rect[1] = topLeft[1];
    m_Rect[2] = bottomRight[0];
    m_Rect[3] = bottomRight[1];
}

void ASimple2DShader::ClearImage()
{
    m_pImage = nullptr;
}

void ASimple2DShader::OnRenderStart(ARenderStartEvent*)
{
    // Releases buffers left from an earlier start, which the new pointers would otherwise
    // overwrite.
    OnRenderStop(nullptr);
    CreateScreenQuad(&m_pVertices, &m_pIndices);
}

void ASimple2DShader::OnRenderStop(ARenderStopEvent*)
{
    ReleaseGeometry(&m_pVertices, &m_pIndices);
}

void ASimple2DShader::Render(ARenderSceneEvent* event)
{
    if (!event || !event->HasPassFlag(RENDER_PASS_MAIN) || !m_pImage || !m_pVertices || !m_pIndices)
        return;
    const float w = g_pRenderDimensions ? float(g_pRenderDimensions->m_BackBufferWidth) : 0.0f;
    const float h = g_pRenderDimensions ? float(g_pRenderDimensions->m_BackBufferHeight) : 0.0f;
    // On a 1024 x 768 back buffer, fractions {0.25, 0.5, 0.75, 1} become {256, 384, 768, 768}.
    // Without g_pRenderDimensions all four are 0 and the quad has no area.
    const float rect[4] = {w * m_Rect[0], h * m_Rect[1], w * m_Rect[2], h * m_Rect[3]};
    const float texTopLeft[2] = {0.0f, 0.0f}, texBottomRight[2] = {kTexEnd, kTexEnd};
    if (!FillScreenQuad(m_pVertices, rect, texTopLeft, texBottomRight))
        return;

    // The corners are already in screen pixels, so a world matrix left by an earlier draw must not
    // apply.
    RenderState::SetWorldMatrix(g_IdentityMatrix);
    RenderState::SetRenderState(Gfx::RS::CullMode, Gfx::Cull::CW);
    RenderState::SetLighting(false);
    RenderState::SetFog(false);
    RenderState::SetTexture(0, m_pImage);
    RenderState::SetRenderState(Gfx::RS::Wrap0, 0);
    RenderState::SetTextureStageState(0, Gfx::TSS::AddressU, Gfx::Address::Clamp);
    RenderState::SetTextureStageState(0, Gfx::TSS::AddressV, Gfx::Address::Clamp);
    RenderState::SetRenderState(Gfx::RS::AlphaBlendEnable, 1);
    // Mixes by the image's alpha: at 0.25 a pixel is a quarter image and three quarters what was
    // there before.
    RenderState::SetRenderState(Gfx::RS::SrcBlend, Gfx::Blend::SrcAlpha);
    RenderState::SetRenderState(Gfx::RS::DestBlend, Gfx::Blend::InvSrcAlpha);
    RenderState::SetTextureStageState(0, Gfx::TSS::TexCoordIndex, 0);
    RenderState::SetTextureStageState(0, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Disable);
    DrawScreenQuad(m_pVertices, m_pIndices);
}
