// Draw items: the material, texture effects, named effect and pass value a
// subset is drawn with, and the per-owner item that builds one per subset.
#pragma once

#include <cstdint>

#include "Render/Material.h"

class AEffect;
class AModelTextureEffect;
class ARenderSceneEvent;
class ATexture;

// A texture effect lent to one item by the pool.
struct ATextureEffectState
{
    enum : uint8_t
    {
        FLAG_ONE_FRAME = 1, // removed by the owner after the frame's ordinary pass
    };

    ATextureEffectState* m_pPrev = nullptr;
    ATextureEffectState* m_pNext = nullptr;
    AModelTextureEffect* m_pEffect = nullptr;
    uint8_t m_Flags = 0;
};

class ARenderItem
{
public:
    // A new material, no texture effects, no effect, pass value 0.
    ARenderItem();
    // Every state goes back to the pool.
    virtual ~ARenderItem();

    ARenderItem(const ARenderItem&) = delete;
    ARenderItem& operator=(const ARenderItem&) = delete;

    // Material, effect and pass value copied; the own states go back and
    // one is borrowed per source state (same effect, flag and order), as
    // far as the pool has nodes.
    void Assign(const ARenderItem& source);
    void SetPassValue(int value) { m_PassValue = value; }

    // The state of an effect already listed, unchanged; else a new state
    // at the front (position < 0) or the end. Null when the pool is empty.
    ATextureEffectState* AddTextureEffect(AModelTextureEffect* effect, uint8_t flags, int position);
    void RemoveTextureEffect(AModelTextureEffect* effect);
    void RemoveFlaggedTextureEffects();
    void RemoveAllTextureEffects();
    ATextureEffectState* GetFirstTextureEffect() const { return m_pFirstState; }
    int GetTextureEffectCount() const;

    // Diffuse := the colour, ambient (0, 0, 0, 1), specular min(4 c, 1)
    // with alpha 0.
    void SetTintColour(float r, float g, float b, float a);
    // The item one subset of a model draws with: this item's state with the
    // subset's material.
    virtual void BuildSubsetItem(ARenderItem* out, int subset, const AMaterial& subsetMaterial) const;

    // The first pass may blend or test alpha: the item has texture effects of
    // its own or a loaded effect. Items that may not are drawn in any order.
    bool MayBlend() const;

    // The pass count of this item in the event's pass.
    int BeginPasses(ARenderSceneEvent* event);
    void ApplyPass(int pass, ARenderSceneEvent* event);
    void EndPass() {}
    void EndPasses();

    AMaterial m_Material;
    AEffect* m_pEffect = nullptr;
    int m_PassValue = 0;

private:
    ATextureEffectState* m_pFirstState = nullptr;
    ATextureEffectState* m_pLastState = nullptr;

    void Unlink(ATextureEffectState* state);
};

// What owners keep per drawn object.
class AModelRenderItem : public ARenderItem
{
public:
    enum { VARIANT_SUBSETS = 4 };

    AModelRenderItem();
    ~AModelRenderItem() override;

    // subset < 0: all four; subsets above 3 are ignored.
    void SetTextureVariant(int variant, int subset);
    // With the override, tint and variant of this item applied.
    void BuildSubsetItem(ARenderItem* out, int subset, const AMaterial& subsetMaterial) const override;

    int m_OverrideSubset = 0; // -1: every subset
    ATexture* m_pOverrideTexture = nullptr;
    uint32_t m_TintColour = 0; // packed ARGB; 0: no tint
    int m_TintSubset = -1;     // -1: every subset
    int m_TextureVariants[VARIANT_SUBSETS] = {};
};

// Raised while the shadow-map renderer draws into its shadow surface.
extern bool g_DrawingShadowTexture;

// How much changing from one item's state to the other's costs; 0 while the
// shadow surface is drawn.
int GetStateChangeCost(const ARenderItem& a, const ARenderItem& b);
