// The scene event of one pass and the scene renderers that classify units
// per pass.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Object.h"
#include "Platform/Math/D3DXMath.h"

class ARenderFrustum;
class AMapArea;
class AUnit;
class AEffect;
class ATexture;
class AMaterial;
class AModelInstance;
class AModelTextureEffect;
class AModelTextureEffect_EnvMap;
class ABaseSceneRenderer;

enum : int
{
    RENDER_PASS_SCENE_VISIBLE = 1, // the top game state shows the 3D scene
    RENDER_PASS_SHADOW = 2,
    RENDER_PASS_MAIN = 4,
    RENDER_PASS_CLOSE_UP = 8,      // draw slot 1
};

class ARenderSceneEvent : public Gimbrel::TObject
{
    GIMBREL_CLASS(ARenderSceneEvent)
public:
    ARenderSceneEvent();
    ARenderSceneEvent(ARenderFrustum* frustum, AMapArea* area, int passFlags, ABaseSceneRenderer* renderer);
    ~ARenderSceneEvent() override;

    bool HasPassFlag(int flag) const { return (m_PassFlags & flag) != 0; }
    int GetDrawnCount() const { return m_DrawnCounts[0] + m_DrawnCounts[1] + m_DrawnCounts[2]; }

    // Always the origin.
    float m_ReferencePosition[3];
    ARenderFrustum* m_pFrustum;
    AMapArea* m_pArea;
    int m_PassFlags;
    int m_DrawnCounts[3];
    ABaseSceneRenderer* m_pSceneRenderer;
    // Every event made numbers a new pass; work a shader finds queued under
    // another number was left by a pass that never rendered.
    uint32_t m_PassNumber;
};

// The number of the pass whose event was made last.
extern uint32_t g_RenderPassNumber;

class ARenderSceneEventUnitInfo : public Gimbrel::TObject
{
    GIMBREL_CLASS(ARenderSceneEventUnitInfo)
public:
};

// An int count followed by texture-effect pointers.
struct ATextureEffectList
{
    enum { CAPACITY = 8 };
    int m_Count = 0;
    AModelTextureEffect* m_pEffects[CAPACITY] = {};

    // False when the list is full.
    bool Append(AModelTextureEffect* effect);
};

class ABaseSceneRenderer : public Gimbrel::TObject
{
    GIMBREL_CLASS(ABaseSceneRenderer)
public:
    ABaseSceneRenderer();
    ~ABaseSceneRenderer() override;

    // 0: not drawn in this pass.
    virtual int ClassifyUnit(AUnit* unit, ARenderSceneEventUnitInfo* info);
    virtual void AddPassTextureEffects(int passValue, ATextureEffectList* effects);
};

class AMainSceneRenderer : public ABaseSceneRenderer
{
    GIMBREL_CLASS(AMainSceneRenderer)
public:
    // The pass value of shadow receivers.
    enum { PASS_VALUE_RECEIVER = 2 };

    // Creates the environment map.
    AMainSceneRenderer();
    ~AMainSceneRenderer() override;

    // PASS_VALUE_RECEIVER for shadow receivers, else 1.
    int ClassifyUnit(AUnit* unit, ARenderSceneEventUnitInfo* info) override;
    // The environment map when r_EnvMap is on; the shadow receiver effect
    // for receivers.
    void AddPassTextureEffects(int passValue, ATextureEffectList* effects) override;
    // The scene effect current, transforms refreshed, the environment map
    // given the sky's texture.
    void BeginPass();

    AEffect* m_pSceneEffect;
    AModelTextureEffect_EnvMap* m_pEnvironmentMap;
};

class ATopModelRenderer : public ABaseSceneRenderer
{
    GIMBREL_CLASS(ATopModelRenderer)
public:
    ATopModelRenderer();
    ~ATopModelRenderer() override;

    int ClassifyUnit(AUnit* unit, ARenderSceneEventUnitInfo* info) override;
    void AddPassTextureEffects(int passValue, ATextureEffectList* effects) override;
    // Clears the depth buffer; true.
    bool BeginPass();

    std::vector<AModelInstance*> m_Instances;
};

extern ATopModelRenderer* g_pTopModelRenderer;

// Every hook of g_RenderSceneHooks, head to tail, with (owner, event).
void SendRenderSceneEvent(ARenderSceneEvent* event);

// Per-item texture override of draw items.
struct TextureOverride
{
    int m_StageFilter = -1;
    ATexture* m_pTexture = nullptr;

    // With a texture and a filter of -1 or the stage: the texture goes into
    // the material's first slot; true.
    bool Apply(int stage, AMaterial* material) const;
};
