/*
 * Holds what one draw needs and turns it into passes. Texture effects hang on a doubly linked list
 * of states borrowed from g_pModelTextureEffectPool and given back through Unlink. BuildSubsetItem
 * makes the item a subset is drawn with; then BeginPasses fills g_RenderPassTable, ApplyPass sets
 * up one pass of it and EndPasses clears the effect. As that table is shared, one item's passes
 * have to be finished before the next item begins.
 */
#include "Render/RenderItem.h"

#include <algorithm>

#include "Gimbrel/Helpers.h"
#include "Render/Effect.h"
#include "Render/RenderPassTable.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Render/TextureEffect.h"
#include "Render/TextureManager.h"
#include "Root/SystemManager.h"

bool g_DrawingShadowTexture = false;

ARenderItem::ARenderItem() = default;

ARenderItem::~ARenderItem()
{
    RemoveAllTextureEffects();
}

void ARenderItem::Assign(const ARenderItem& source)
{
    // Without this check an item assigned to itself would give back its own states before copying
    // them.
    if (&source == this)
        return;
    m_Material.Assign(source.m_Material);
    m_pEffect = source.m_pEffect;
    m_PassValue = source.m_PassValue;
    RemoveAllTextureEffects();
    // Appending keeps the source's order. The copy stops at the first state the pool can't supply,
    // so a shortened list is a leading part of the source's.
    for (ATextureEffectState* s = source.m_pFirstState; s; s = s->m_pNext)
        if (!AddTextureEffect(s->m_pEffect, s->m_Flags, 1))
            break;
}

ATextureEffectState* ARenderItem::AddTextureEffect(AModelTextureEffect* effect, uint8_t flags, int position)
{
    // An effect is listed once. A second request leaves the flags alone: added with 0 and asked
    // for again with FLAG_ONE_FRAME, it still survives RemoveFlaggedTextureEffects.
    for (ATextureEffectState* s = m_pFirstState; s; s = s->m_pNext)
        if (s->m_pEffect == effect)
            return s;
    if (!g_pModelTextureEffectPool)
        return nullptr;
    ATextureEffectState* state = g_pModelTextureEffectPool->Allocate(effect, flags);
    if (!state)
    {
        g_pModelTextureEffectPool->WarnEmpty();
        return nullptr;
    }
    if (position < 0)
    {
        state->m_pNext = m_pFirstState;
        if (m_pFirstState)
            m_pFirstState->m_pPrev = state;
        else
            m_pLastState = state;
        m_pFirstState = state;
    }
    else
    {
        state->m_pPrev = m_pLastState;
        if (m_pLastState)
            m_pLastState->m_pNext = state;
        else
            m_pFirstState = state;
        m_pLastState = state;
    }
    return state;
}

// The state goes back to the pool here, so a caller must not read it afterwards;
// RemoveFlaggedTextureEffects takes the next pointer first for that reason.
void ARenderItem::Unlink(ATextureEffectState* state)
{
    if (state->m_pPrev)
        state->m_pPrev->m_pNext = state->m_pNext;
    else
        m_pFirstState = state->m_pNext;
    if (state->m_pNext)
        state->m_pNext->m_pPrev = state->m_pPrev;
    else
        m_pLastState = state->m_pPrev;
    if (g_pModelTextureEffectPool)
        g_pModelTextureEffectPool->Free(state);
}

void ARenderItem::RemoveTextureEffect(AModelTextureEffect* effect)
{
    for (ATextureEffectState* s = m_pFirstState; s; s = s->m_pNext)
        if (s->m_pEffect == effect)
        {
            Unlink(s);
            return;
        }
}

void ARenderItem::RemoveFlaggedTextureEffects()
{
    for (ATextureEffectState* s = m_pFirstState; s;)
    {
        ATextureEffectState* next = s->m_pNext;
        if (s->m_Flags != 0)
            Unlink(s);
        s = next;
    }
}

void ARenderItem::RemoveAllTextureEffects()
{
    while (m_pFirstState)
        Unlink(m_pFirstState);
}

int ARenderItem::GetTextureEffectCount() const
{
    int count = 0;
    for (ATextureEffectState* s = m_pFirstState; s; s = s->m_pNext)
        ++count;
    return count;
}

void ARenderItem::SetTintColour(float r, float g, float b, float a)
{
    m_Material.m_D3DMaterial.diffuse = {r, g, b, a};
    m_Material.m_D3DMaterial.ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    m_Material.m_D3DMaterial.specular = {std::min(4.0f * r, 1.0f), std::min(4.0f * g, 1.0f),
                                         std::min(4.0f * b, 1.0f), 0.0f};
}

void ARenderItem::BuildSubsetItem(ARenderItem* out, int, const AMaterial& subsetMaterial) const
{
    out->Assign(*this);
    out->m_Material.Assign(subsetMaterial);
}

bool ARenderItem::MayBlend() const
{
    return m_pFirstState || (m_pEffect && m_pEffect->IsLoaded());
}

int ARenderItem::BeginPasses(ARenderSceneEvent* event)
{
    ARenderPassTable& table = g_RenderPassTable;
    AEffect* effect = m_pEffect ? m_pEffect : AEffect::GetDefault();
    // A loaded effect, the item's own or the default, draws in a single pass, and the texture
    // effects are not added to the table.
    if (effect && effect->IsLoaded())
    {
        // Puts each stage back on its own coordinate set with no texture transform, so that
        // settings from earlier passes don't reach the effect.
        for (uint32_t stage = 0; stage < Gfx::MaxTextureStages; ++stage)
        {
            RenderState::SetTextureStageState(stage, Gfx::TSS::TexCoordIndex, stage);
            RenderState::SetTextureStageState(stage, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Disable);
        }
        table.Reset();
        table.m_pActiveEffect = effect;
        RenderState::SetEffect(effect);
        RenderState::SetMaterial(m_Material, int(RenderState::MATERIAL_STAGES));
        effect->SetFloat("g_fCyclicTime", g_CyclicWave);
        return 1;
    }
    ATextureEffectList passEffects;
    if (event && event->m_pSceneRenderer)
        event->m_pSceneRenderer->AddPassTextureEffects(m_PassValue, &passEffects);
    table.Reset();
    // Shadow passes stop at what Reset left in the table, so neither the scene renderer's effects
    // nor the item's own add passes to them.
    if (event && event->HasPassFlag(RENDER_PASS_SHADOW))
        return table.m_PassCount;
    for (int i = 0; i < passEffects.m_Count && i < ATextureEffectList::CAPACITY; ++i)
        table.AddTextureEffectPass(passEffects.m_pEffects[i], this);
    for (ATextureEffectState* s = m_pFirstState; s; s = s->m_pNext)
        table.AddTextureEffectPass(s->m_pEffect, this);
    return table.m_PassCount;
}

void ARenderItem::ApplyPass(int pass, ARenderSceneEvent* event)
{
    RenderState::MarkTextureEffectPass(pass > 0);
    g_RenderPassTable.ApplyPass(pass, event, this);
}

void ARenderItem::EndPasses()
{
    RenderState::SetEffect(nullptr);
}

AModelRenderItem::AModelRenderItem() = default;
AModelRenderItem::~AModelRenderItem() = default;

void AModelRenderItem::SetTextureVariant(int variant, int subset)
{
    if (subset < 0)
    {
        for (int& v : m_TextureVariants)
            v = variant;
    }
    else if (subset < VARIANT_SUBSETS)
        m_TextureVariants[subset] = variant;
}

void AModelRenderItem::BuildSubsetItem(ARenderItem* out, int subset, const AMaterial& subsetMaterial) const
{
    // Order matters: the material is settled first, then tinted, and the variant is looked up last
    // by the name of whatever texture ended up in stage 0.
    out->Assign(*this);
    if (m_pOverrideTexture && (m_OverrideSubset == -1 || m_OverrideSubset == subset))
    {
        // A fresh material drops what the subset's own one had; the override then fills in texture
        // 0.
        out->m_Material.Assign(AMaterial());
        out->m_Material.SetTexture(0, m_pOverrideTexture);
    }
    else
        out->m_Material.Assign(subsetMaterial);

    bool loadedEffect = out->m_pEffect && out->m_pEffect->IsLoaded();
    if (m_TintColour != 0 && (m_TintSubset == -1 || m_TintSubset == subset) && !loadedEffect)
    {
        float a, r, g, b;
        UnpackColour(m_TintColour, &a, &r, &g, &b);
        out->SetTintColour(r, g, b, a);
    }

    ATexture* base = out->m_Material.GetTexture(0);
    if (subset >= 0 && subset < VARIANT_SUBSETS && m_TextureVariants[subset] != 0 && base && g_pTextureManager)
        out->m_Material.m_pTextures[0] = g_pTextureManager->GetTextureVariant(base->GetName(), m_TextureVariants[subset]);
}

int GetStateChangeCost(const ARenderItem& a, const ARenderItem& b)
{
    if (g_DrawingShadowTexture)
        return 0;
    // An item with another effect and another pass value costs 1100 before material and texture
    // effects are counted.
    int cost = 0;
    if (a.m_pEffect != b.m_pEffect)
        cost += 1000;
    if (a.m_PassValue != b.m_PassValue)
        cost += 100;
    cost += AMaterial::Compare(a.m_Material, b.m_Material, 5, 10);
    // Walks both lists while the effects match. Anything left over on either side costs 100,
    // whether one list is longer or the order differs: A, B against A costs the same as A, B
    // against B, A.
    const ATextureEffectState* sa = a.GetFirstTextureEffect();
    const ATextureEffectState* sb = b.GetFirstTextureEffect();
    while (sa && sb && sa->m_pEffect == sb->m_pEffect)
    {
        sa = sa->m_pNext;
        sb = sb->m_pNext;
    }
    if (sa || sb)
        cost += 100;
    return cost;
}
