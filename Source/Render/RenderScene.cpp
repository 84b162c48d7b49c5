/*
 * Numbers the render passes and lets scene renderers decide how units are drawn in them.
 * Constructing an ARenderSceneEvent takes the next pass number, and SendRenderSceneEvent hands the
 * event to the registered hooks. AMainSceneRenderer marks shadow receivers in ClassifyUnit with
 * the value its AddPassTextureEffects tests to add the receiver effect. ATopModelRenderer adds no
 * effects and starts its pass on a cleared depth buffer.
 */
#include "Render/RenderScene.h"

#include "Render/Material.h"
#include "Render/RenderConVars.h"
#include "Render/RenderState.h"
#include "Render/ShadowMapRenderer.h"
#include "Render/TextureEffect.h"
#include "Render/TextureEffectKinds.h"
#include "Root/EventHook.h"

GIMBREL_REGISTER_CLASS(ARenderSceneEvent, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS(ARenderSceneEventUnitInfo, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS(ABaseSceneRenderer, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(AMainSceneRenderer, ABaseSceneRenderer)
GIMBREL_REGISTER_CLASS_EX(ATopModelRenderer, ABaseSceneRenderer, GIMBREL_FACTORY(ATopModelRenderer), 1, 0,
                          &g_pTopModelRenderer, nullptr)

ATopModelRenderer* g_pTopModelRenderer = nullptr;
// Incremented before use, so the first event gets 1.
uint32_t g_RenderPassNumber = 0;

// Delegating means that a default-constructed event uses up a pass number too.
ARenderSceneEvent::ARenderSceneEvent() : ARenderSceneEvent(nullptr, nullptr, 0, nullptr) {}

ARenderSceneEvent::ARenderSceneEvent(ARenderFrustum* frustum, AMapArea* area, int passFlags,
                                     ABaseSceneRenderer* renderer)
    : m_ReferencePosition{0.0f, 0.0f, 0.0f}, m_pFrustum(frustum), m_pArea(area), m_PassFlags(passFlags),
      m_DrawnCounts{0, 0, 0}, m_pSceneRenderer(renderer), m_PassNumber(++g_RenderPassNumber)
{
}

ARenderSceneEvent::~ARenderSceneEvent() = default;

bool ATextureEffectList::Append(AModelTextureEffect* effect)
{
    // A negative count is refused as well, since it would index before the array.
    if (m_Count < 0 || m_Count >= CAPACITY)
        return false;
    m_pEffects[m_Count++] = effect;
    return true;
}

ABaseSceneRenderer::ABaseSceneRenderer() = default;
ABaseSceneRenderer::~ABaseSceneRenderer() = default;

int ABaseSceneRenderer::ClassifyUnit(AUnit*, ARenderSceneEventUnitInfo*)
{
    return 1;
}

void ABaseSceneRenderer::AddPassTextureEffects(int, ATextureEffectList* effects)
{
    (void)effects;
}

AMainSceneRenderer::AMainSceneRenderer()
    : m_pSceneEffect(nullptr), m_pEnvironmentMap(new AModelTextureEffect_EnvMap())
{
}

AMainSceneRenderer::~AMainSceneRenderer()
{
    delete m_pEnvironmentMap;
}

int AMainSceneRenderer::ClassifyUnit(AUnit* unit, ARenderSceneEventUnitInfo* info)
{
    return g_pShadowMapRenderer && g_pShadowMapRenderer->IsReceiver(unit, info) ? PASS_VALUE_RECEIVER : 1;
}

void AMainSceneRenderer::AddPassTextureEffects(int passValue, ATextureEffectList* effects)
{
    ABaseSceneRenderer::AddPassTextureEffects(passValue, effects);
    // Appended before the receiver effect, so it comes earlier in the list. When the list is full,
    // Append refuses it and the pass goes on without it.
    if (r_EnvMap.GetInt() != 0 && m_pEnvironmentMap)
        effects->Append(m_pEnvironmentMap);
    if (passValue == PASS_VALUE_RECEIVER && g_pShadowMapRenderer)
        g_pShadowMapRenderer->AddReceiverEffect(effects);
}

void AMainSceneRenderer::BeginPass()
{
    // With no scene effect set, this selects the default effect.
    RenderState::SetSceneEffect(m_pSceneEffect);
    RenderState::RefreshTransforms(false);
    if (m_pEnvironmentMap)
        m_pEnvironmentMap->UpdateTexture();
    // One pool warning per frame at most.
    if (g_pModelTextureEffectPool)
        g_pModelTextureEffectPool->NewFrame();
}

ATopModelRenderer::ATopModelRenderer()
{
    // The renderer constructed last becomes the global one.
    g_pTopModelRenderer = this;
}

ATopModelRenderer::~ATopModelRenderer()
{
    // Destroying an older renderer must not unregister a newer one.
    if (g_pTopModelRenderer == this)
        g_pTopModelRenderer = nullptr;
}

int ATopModelRenderer::ClassifyUnit(AUnit*, ARenderSceneEventUnitInfo*)
{
    return 1;
}

void ATopModelRenderer::AddPassTextureEffects(int, ATextureEffectList*) {}

bool ATopModelRenderer::BeginPass()
{
    // Resetting depth to the far value of 1.0 keeps what was drawn before from hiding the top
    // models; colour is left alone.
    if (Gfx::Device* device = RenderState::GetDevice())
        device->Clear(0, nullptr, Gfx::ClearFlag::ZBuffer, 0, 1.0f, 0);
    return true;
}

void SendRenderSceneEvent(ARenderSceneEvent* event)
{
    BroadcastEvent(g_RenderSceneHooks, event);
}

bool TextureOverride::Apply(int stage, AMaterial* material) const
{
    // The filter decides whether the override applies, not where it goes: with a filter of 2, only
    // stage 2 matches, yet the texture still lands in slot 0. The material must not be null once
    // both tests pass.
    if (!m_pTexture || (m_StageFilter != -1 && m_StageFilter != stage))
        return false;
    material->SetTexture(0, m_pTexture);
    return true;
}
