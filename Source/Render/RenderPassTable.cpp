/*
 * Collects the passes and stages of one draw and puts a chosen pass on the device. Reset leaves a
 * single pass with an effect-less base stage; AddTextureEffectPass then replaces that base, joins
 * the last pass or opens another, so the order of the calls shapes the result. ApplyPass turns one
 * pass into states, textures and a material through RenderState. The table is shared through
 * g_RenderPassTable, so stages pile up until Reset is called again.
 */
#include "Render/RenderPassTable.h"

#include "Render/Effect.h"
#include "Render/Material.h"
#include "Render/RenderConVars.h"
#include "Render/RenderItem.h"
#include "Render/RenderManager.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/TextureEffect.h"

ARenderPassTable g_RenderPassTable;

namespace
{
// The renderer uses at most this many blend stages.
const int kDefaultBlendStages = 4;
} // namespace

int ARenderPassTable::GetBlendStageCount() const
{
    if (m_BlendStageLimit > 0)
        return m_BlendStageLimit;
    return g_pRenderManager ? g_pRenderManager->GetBlendStagesUsed() : kDefaultBlendStages;
}

void ARenderPassTable::Reset()
{
    // Only the first record is cleared. Older records lie beyond the counts and are overwritten
    // before a count reaches them.
    m_pActiveEffect = nullptr;
    m_PassCount = 1;
    m_Passes[0].m_StageCount = 1;
    m_Passes[0].m_Stages[0] = ARenderPassStage();
}

void ARenderPassTable::AddTextureEffectPass(AModelTextureEffect* effect, ARenderItem* item)
{
    if (!effect)
        return;
    ATextureEffectPassInfo info;
    effect->BuildPass(item, m_PassCount - 1, &info);
    if (info.m_StageCount <= 0 || info.m_StageCount > ATextureEffectPassInfo::MAX_STAGES)
        return;
    if (info.m_bReplacesBase)
    {
        // A replacement goes to pass 0 even when later passes exist, and the stage counts stay as
        // they are.
        ARenderPassStage& base = m_Passes[0].m_Stages[0];
        base.m_pEffect = effect;
        base.m_Info = info;
        base.m_SubStage = 0;
        return;
    }

    ARenderPass* pass = &m_Passes[m_PassCount - 1];
    ARenderPassStage& first = pass->m_Stages[0];
    const ARenderPassStage& last = pass->m_Stages[pass->m_StageCount - 1];
    // One pass has one blend function and one texture factor, so a conflict in either forces a new
    // pass. The stage test is >=, so a joined pass stays below the limit: with a limit of 4 and 2
    // stages present, 1 more joins, while 2 more open a new pass.
    bool newPass = info.m_bOwnPass || (m_PassCount == 1 && !info.m_bJoinsFirstPass) || last.m_Info.m_bOwnPass ||
                   pass->m_StageCount + info.m_StageCount >= GetBlendStageCount() ||
                   (info.m_bAlphaBlend && first.m_Info.m_bAlphaBlend &&
                    (info.m_SrcBlend != first.m_Info.m_SrcBlend || info.m_DestBlend != first.m_Info.m_DestBlend)) ||
                   (info.m_bSetsTextureFactor && last.m_Info.m_bSetsTextureFactor &&
                    info.m_TextureFactor != last.m_Info.m_TextureFactor);
    if (newPass)
    {
        // Nothing in the table has changed yet, so the effect can be dropped by just returning.
        if (!info.m_bMayOpenPass || m_PassCount >= MAX_PASSES)
            return;
        pass = &m_Passes[m_PassCount++];
        pass->m_StageCount = 0;
    }
    else
    {
        // The blend-stage count may exceed the record array, so the array's own size is checked as
        // well.
        if (pass->m_StageCount + info.m_StageCount > ARenderPass::MAX_STAGES)
            return;
        // ApplyPass takes the pass states from stage 0 alone, so a joining effect's blending is
        // copied there. In the first pass the base stage keeps its own blending.
        if (info.m_bAlphaBlend && m_PassCount > 1)
        {
            first.m_Info.m_bAlphaBlend = 1;
            first.m_Info.m_SrcBlend = info.m_SrcBlend;
            first.m_Info.m_DestBlend = info.m_DestBlend;
        }
        if (info.m_bSetsTextureFactor)
        {
            first.m_Info.m_bSetsTextureFactor = 1;
            first.m_Info.m_TextureFactor = info.m_TextureFactor;
        }
    }
    // Every stage holds a full copy of the info; m_SubStage tells which of the effect's stages it
    // is.
    for (int i = 0; i < info.m_StageCount; ++i)
    {
        ARenderPassStage& record = pass->m_Stages[pass->m_StageCount++];
        record.m_pEffect = effect;
        record.m_Info = info;
        record.m_SubStage = i;
    }
}

void ARenderPassTable::ApplyPass(int pass, ARenderSceneEvent* event, ARenderItem* item)
{
    if (m_pActiveEffect || (event && event->HasPassFlag(RENDER_PASS_SHADOW)))
        return;
    if (pass < 0 || pass >= m_PassCount || !item)
        return;
    const ARenderPass& p = m_Passes[pass];
    // Textures are swapped in a copy, so the item's own material keeps its slots.
    AMaterial working;
    working.Assign(item->m_Material);
    for (int i = 0; i < p.m_StageCount; ++i)
    {
        const ARenderPassStage& record = p.m_Stages[i];
        if (i == 0)
        {
            ApplyPassStates(record.m_Info);
            if (!record.m_pEffect)
                ApplyBaseStageStates();
        }
        if (!record.m_pEffect)
            continue;
        // The texture is picked by the effect's own stage and stored by the stage in the pass: a
        // two-stage effect placed at stages 1 and 2 puts its textures 0 and 1 into slots 1 and 2.
        ATexture* texture = record.m_Info.m_pTextures[record.m_SubStage];
        if (texture && i < AMaterial::TEXTURE_SLOTS)
            working.m_pTextures[i] = texture;
        // Called once for each run of stages, with the first stage and the stage count.
        if (record.m_SubStage == 0)
            record.m_pEffect->ApplyStageStates(item, event, pass, i, record.m_Info.m_StageCount);
    }
    // The fixed-function pipeline stops at the first disabled stage, so leftovers of an earlier,
    // longer pass have no influence.
    if (p.m_StageCount < GetBlendStageCount())
        RenderState::SetTextureStageState(uint32_t(p.m_StageCount), Gfx::TSS::ColourOp, Gfx::TOP::Disable);
    RenderState::SetMaterial(working, p.m_StageCount);
}

void ARenderPassTable::ApplyPassStates(const ATextureEffectPassInfo& info)
{
    RenderState::SetFog(info.m_bFog != 0);
    RenderState::SetLighting(info.m_bLighting != 0);
    if (r_Specular.GetInt() != 0)
        RenderState::SetRenderState(Gfx::RS::SpecularEnable, 1);
    RenderState::SetRenderState(Gfx::RS::AlphaBlendEnable, info.m_bAlphaBlend ? 1u : 0u);
    RenderState::SetRenderState(Gfx::RS::SrcBlend, info.m_SrcBlend);
    RenderState::SetRenderState(Gfx::RS::DestBlend, info.m_DestBlend);
    if (info.m_bSetsTextureFactor)
        RenderState::SetRenderState(Gfx::RS::TextureFactor, info.m_TextureFactor);
}

void ARenderPassTable::ApplyBaseStageStates()
{
    RenderState::SetRenderState(Gfx::RS::Wrap0, 0);
    RenderState::SetTextureStageState(0, Gfx::TSS::MinFilter, Gfx::Filter::Linear);
    RenderState::SetTextureStageState(0, Gfx::TSS::MagFilter, Gfx::Filter::Linear);
    RenderState::SetTextureStageState(0, Gfx::TSS::AddressU, Gfx::Address::Wrap);
    RenderState::SetTextureStageState(0, Gfx::TSS::AddressV, Gfx::Address::Wrap);
    RenderState::SetTextureStageState(0, Gfx::TSS::TexCoordIndex, 0);
    RenderState::SetTextureStageState(0, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Disable);
    RenderState::SetColourOp(0, Gfx::TOP::Modulate, Gfx::TA::Texture, Gfx::TA::Diffuse);
    RenderState::SetAlphaOp(0, Gfx::TOP::SelectArg1, Gfx::TA::Texture, 0);
}
