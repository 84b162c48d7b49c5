// The texture-effect kinds: environment map, projected decal, projected
// shadow texture, ghost fade,
// pulsing silhouette glow, tiled pattern and the world-space test texture.
// Each adds nothing when the device lacks the operations or blends it uses.
#pragma once

#include <cstdint>

#include "Platform/Math/D3DXMath.h"
#include "Render/TextureEffect.h"

class AModelTextureEffect_EnvMap : public AModelTextureEffect
{
    GIMBREL_CLASS(AModelTextureEffect_EnvMap)
public:
    AModelTextureEffect_EnvMap();
    ~AModelTextureEffect_EnvMap() override;

    void BuildPass(ARenderItem* item, int lastPass, ATextureEffectPassInfo* info) override;
    void ApplyStageStates(ARenderItem* item, ARenderSceneEvent* event, int pass, int firstStage,
                          int stageCount) override;
    // The sky's environment texture; null without a sky.
    void UpdateTexture();

    ATexture* m_pTexture = nullptr;
};

class AModelTextureEffect_FlatDecal : public AModelTextureEffect
{
    GIMBREL_CLASS(AModelTextureEffect_FlatDecal)
public:
    AModelTextureEffect_FlatDecal();
    ~AModelTextureEffect_FlatDecal() override;

    void BuildPass(ARenderItem* item, int lastPass, ATextureEffectPassInfo* info) override;
    void ApplyStageStates(ARenderItem* item, ARenderSceneEvent* event, int pass, int firstStage,
                          int stageCount) override;

    void SetPosition(float x, float y, float z) { m_Centre = D3DXVECTOR3(x, y, z); }
    void SetSize(float width, float length)
    {
        m_Width = width;
        m_Length = length;
    }
    void SetRotation(float radians) { m_Rotation = radians; }
    void SetTexture(ATexture* texture) { m_pTexture = texture; }

    D3DXVECTOR3 m_Centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    float m_Width = 0.0f;
    float m_Length = 0.0f;
    float m_Rotation = 0.0f;
    ATexture* m_pTexture = nullptr;
    // Set: drawn only on items whose slot 0 holds this texture.
    ATexture* m_pTextureFilter = nullptr;
};

class AShadowMap;

// The shadow map's texture projected from above onto what is drawn,
// darkening it where casters were drawn black.
class AModelTextureEffect_FlatShadowMap : public AModelTextureEffect
{
    GIMBREL_CLASS(AModelTextureEffect_FlatShadowMap)
public:
    AModelTextureEffect_FlatShadowMap();
    ~AModelTextureEffect_FlatShadowMap() override;

    void BuildPass(ARenderItem* item, int lastPass, ATextureEffectPassInfo* info) override;
    void ApplyStageStates(ARenderItem* item, ARenderSceneEvent* event, int pass, int firstStage,
                          int stageCount) override;

    AShadowMap* m_pShadowMap = nullptr;
};

// Inverse view, the map's view and projection, y flipped, scaled and offset
// by 0.5 and moved by half a texel of a texture of that size: camera-space
// positions to projective shadow-texture coordinates.
void BuildShadowTextureTransform(const D3DXMATRIX& view, const AShadowMap& map, int textureSize, D3DXMATRIX* out);

class AModelTextureEffect_Ghost : public AModelTextureEffect
{
    GIMBREL_CLASS(AModelTextureEffect_Ghost)
public:
    AModelTextureEffect_Ghost();
    ~AModelTextureEffect_Ghost() override;

    void BuildPass(ARenderItem* item, int lastPass, ATextureEffectPassInfo* info) override;
    void ApplyStageStates(ARenderItem* item, ARenderSceneEvent* event, int pass, int firstStage,
                          int stageCount) override;

    // 1: opaque, the effect adds nothing.
    float m_Strength = 1.0f;
};

class AModelTextureEffect_NormalGlow : public AModelTextureEffect
{
    GIMBREL_CLASS(AModelTextureEffect_NormalGlow)
public:
    // The strip texture "strip1.tga" from the texture manager.
    AModelTextureEffect_NormalGlow();
    ~AModelTextureEffect_NormalGlow() override;

    bool Load(Gimbrel::TXmlReader& reader) override;
    void BuildPass(ARenderItem* item, int lastPass, ATextureEffectPassInfo* info) override;
    void ApplyStageStates(ARenderItem* item, ARenderSceneEvent* event, int pass, int firstStage,
                          int stageCount) override;

    void SetGlowColour(uint32_t colour) { m_MinGlowColour = m_MaxGlowColour = colour; }
    // (cos(t x PulseRate) + 1) / 2, t the pulse time when it is 0 or more,
    // else the game's total time.
    float GetPulse() const;

    uint32_t m_MinGlowColour = 0;
    uint32_t m_MaxGlowColour = 0;
    float m_PulseTime = -1.0f;
    float m_PulseRate = 2.0f;
    float m_MinPower = 1.0f;
    float m_MaxPower = 1.0f;
    ATexture* m_pStripTexture = nullptr;
};

class AModelTextureEffect_Pattern : public AModelTextureEffect
{
    GIMBREL_CLASS(AModelTextureEffect_Pattern)
public:
    AModelTextureEffect_Pattern();
    ~AModelTextureEffect_Pattern() override;

    void BuildPass(ARenderItem* item, int lastPass, ATextureEffectPassInfo* info) override;
    void ApplyStageStates(ARenderItem* item, ARenderSceneEvent* event, int pass, int firstStage,
                          int stageCount) override;

    D3DXVECTOR3 m_Centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    float m_Width = 0.0f;
    float m_Length = 0.0f;
    float m_Rotation = 0.0f;
    uint32_t m_Colour = 0xFFFFFFFFu;
    ATexture* m_pTexture = nullptr;
    // Set: drawn only on items whose slot 0 holds this texture.
    ATexture* m_pTextureFilter = nullptr;
};

class AModelTextureEffect_Test : public AModelTextureEffect
{
    GIMBREL_CLASS(AModelTextureEffect_Test)
public:
    AModelTextureEffect_Test();
    ~AModelTextureEffect_Test() override;

    void BuildPass(ARenderItem* item, int lastPass, ATextureEffectPassInfo* info) override;
    void ApplyStageStates(ARenderItem* item, ARenderSceneEvent* event, int pass, int firstStage,
                          int stageCount) override;
};

// Inverse view, translation by minus the centre, rotation about z, scale by
// (1 / width, 1 / length, 1), translation by (0.5, 0.5, 0): camera-space
// positions to decal texture coordinates.
void BuildDecalTextureTransform(const D3DXMATRIX& view, const D3DXVECTOR3& centre, float width, float length,
                                float rotation, D3DXMATRIX* out);
