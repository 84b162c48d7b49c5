// The passes and stages texture effects ask for, rebuilt for each subset
// draw, and how a pass is put on the device.
#pragma once

#include "Render/TextureEffect.h"

class AEffect;
class AModelTextureEffect;
class ARenderItem;
class ARenderSceneEvent;

struct ARenderPassStage
{
    AModelTextureEffect* m_pEffect = nullptr; // null: the material's own stage
    ATextureEffectPassInfo m_Info;
    int m_SubStage = 0;
};

struct ARenderPass
{
    enum { MAX_STAGES = 16 };
    int m_StageCount = 0;
    ARenderPassStage m_Stages[MAX_STAGES];
};

class ARenderPassTable
{
public:
    enum { MAX_PASSES = 16 };

    // No active effect, one pass holding the base stage.
    void Reset();
    // Adds the stages the effect asks for, in the last pass or a new one;
    // an effect that cannot get them is dropped.
    void AddTextureEffectPass(AModelTextureEffect* effect, ARenderItem* item);
    void ApplyPass(int pass, ARenderSceneEvent* event, ARenderItem* item);
    static void ApplyPassStates(const ATextureEffectPassInfo& info);
    static void ApplyBaseStageStates();

    // The renderer's blend-stage count, or the test limit when set.
    int GetBlendStageCount() const;

    AEffect* m_pActiveEffect = nullptr;
    int m_PassCount = 1;
    ARenderPass m_Passes[MAX_PASSES];
    // Above 0: used instead of the renderer's count (tests).
    int m_BlendStageLimit = 0;
};

extern ARenderPassTable g_RenderPassTable;
