// Texture effects: extra texture stages, and if need be extra passes, on a
// model's draw; and the pool that lends draw items their effect states.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Object.h"
#include "Root/Manager.h"

namespace Gimbrel
{
class TXmlReader;
}

class ARenderItem;
class ARenderSceneEvent;
class ATexture;
struct ATextureEffectState;

// What an effect asks of the pass it lands in.
struct ATextureEffectPassInfo
{
    enum { MAX_STAGES = 4 };

    int m_Reserved = 0;
    int m_StageCount = 0; // 0: the effect adds nothing this time
    ATexture* m_pTextures[MAX_STAGES] = {};
    uint8_t m_bJoinsFirstPass = 1;
    uint8_t m_bMayOpenPass = 1;
    uint8_t m_bOwnPass = 0;
    uint8_t m_bReplacesBase = 0;
    uint8_t m_bAlphaBlend = 0;
    uint8_t m_bLighting = 1;
    uint8_t m_bFog = 1;
    uint8_t m_bSetsTextureFactor = 0;
    uint32_t m_SrcBlend = 2;  // one
    uint32_t m_DestBlend = 1; // zero
    uint32_t m_TextureFactor = 0;
};

class AModelTextureEffect : public Gimbrel::TObject
{
    GIMBREL_CLASS(AModelTextureEffect)
public:
    AModelTextureEffect();
    ~AModelTextureEffect() override;

    // The attributes of a "TextureEffect" element; the base reads none.
    virtual bool Load(Gimbrel::TXmlReader& reader);
    // Fills the pass info for this item; a stage count of 0 adds nothing.
    virtual void BuildPass(ARenderItem* item, int lastPass, ATextureEffectPassInfo* info);
    // The stage and render states of its stages from firstStage on.
    virtual void ApplyStageStates(ARenderItem* item, ARenderSceneEvent* event, int pass, int firstStage,
                                  int stageCount);

    // The kind named "AModelTextureEffect_" + type, made through the class
    // registry; null when no kind has that name.
    static AModelTextureEffect* CreateByType(const char* type);
};

class AModelTextureEffectPool : public AClientManager
{
    GIMBREL_CLASS(AModelTextureEffectPool)
public:
    enum { NODE_COUNT = 512 };

    AModelTextureEffectPool();
    ~AModelTextureEffectPool() override;

    // The node freed last; null when none is free.
    ATextureEffectState* Allocate(AModelTextureEffect* effect, uint8_t flags);
    // Ignores null.
    void Free(ATextureEffectState* node);
    int GetFreeCount() const { return int(m_Free.size()); }

    // One warning per frame at most when the pool has run dry.
    void WarnEmpty();
    void NewFrame() { m_bWarnedThisFrame = false; }

private:
    ATextureEffectState* m_pNodes;
    std::vector<ATextureEffectState*> m_Free;
    bool m_bWarnedThisFrame = false;
};

extern AModelTextureEffectPool* g_pModelTextureEffectPool;
