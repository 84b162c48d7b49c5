/*
 * Implements the concrete texture effects on the fixed-function texture stages. BuildPass asks for
 * one stage, in all kinds but the test texture only after checking the device and the effect's
 * settings, and says how the pass should blend; ApplyStageStates then programs that stage at
 * whatever index it was given. A stage count left at 0 adds nothing, which is how sizes and
 * textures unfit for the second step are kept out of it. The projecting kinds start from
 * camera-space positions and go through the inverse view, so their textures stay fixed in the
 * world as the camera moves.
 */
#include "Render/TextureEffectKinds.h"

#include <cmath>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Xml.h"
#include "Render/Material.h"
#include "Render/RenderItem.h"
#include "Render/RenderManager.h"
#include "Render/RenderState.h"
#include "Render/ShadowMap.h"
#include "Render/SkyShader.h"
#include "Render/Texture.h"
#include "Render/TextureManager.h"
#include "Root/GameTime.h"

GIMBREL_REGISTER_CREATABLE(AModelTextureEffect_EnvMap, AModelTextureEffect)
GIMBREL_REGISTER_CREATABLE(AModelTextureEffect_FlatDecal, AModelTextureEffect)
GIMBREL_REGISTER_CREATABLE(AModelTextureEffect_FlatShadowMap, AModelTextureEffect)
GIMBREL_REGISTER_CREATABLE(AModelTextureEffect_Ghost, AModelTextureEffect)
GIMBREL_REGISTER_CREATABLE(AModelTextureEffect_NormalGlow, AModelTextureEffect)
GIMBREL_REGISTER_CREATABLE(AModelTextureEffect_Pattern, AModelTextureEffect)
GIMBREL_REGISTER_CREATABLE(AModelTextureEffect_Test, AModelTextureEffect)

namespace
{

bool HasTextureOps(uint32_t ops)
{
    return (g_DeviceTextureOpCaps & ops) == ops;
}

bool HasAlphaBlends()
{
    return (g_DeviceSrcBlendCaps & Gfx::BlendCaps::SrcAlpha) != 0 &&
           (g_DeviceDestBlendCaps & Gfx::BlendCaps::InvSrcAlpha) != 0;
}

void SetStageTransform(int stage, const D3DXMATRIX& matrix)
{
    RenderState::SetTransform(Gfx::Transform::Type(Gfx::Transform::Texture0 + uint32_t(stage)), matrix);
}

void SetStageState(int stage, Gfx::TSS::Type type, uint32_t value)
{
    RenderState::SetTextureStageState(uint32_t(stage), type, value);
}

void SetLinearFilters(int stage)
{
    SetStageState(stage, Gfx::TSS::MinFilter, Gfx::Filter::Linear);
    SetStageState(stage, Gfx::TSS::MagFilter, Gfx::Filter::Linear);
}

void SetAddress(int stage, Gfx::Address::Type mode)
{
    SetStageState(stage, Gfx::TSS::AddressU, mode);
    SetStageState(stage, Gfx::TSS::AddressV, mode);
}

// Two texture coordinates generated from camera space.
void SetGeneratedCoordinates(int stage, uint32_t mode)
{
    SetStageState(stage, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Count2);
    // The low bits carry the coordinate index, the high bits the generation mode. Using the stage
    // as the index also ties the stage to its own Wrap state, the one SetStageWrap writes.
    SetStageState(stage, Gfx::TSS::TexCoordIndex, mode | uint32_t(stage));
}

void SetStageWrap(int stage, uint32_t value)
{
    RenderState::SetRenderState(Gfx::RS::Wrap0 + uint32_t(stage), value);
}

bool FilterMatches(const ATexture* filter, const ARenderItem* item)
{
    return !filter || (item && item->m_Material.GetTexture(0) == filter);
}

// A decal or pattern of no extent would divide by zero.
bool HasArea(float width, float length)
{
    return width > 0.0f && length > 0.0f;
}

void DecalProjection(const D3DXVECTOR3& centre, float width, float length, float rotation, int stage)
{
    D3DXMATRIX matrix;
    // Reads the view matrix current at this call, so the view has to be set before the stage
    // states are applied.
    BuildDecalTextureTransform(RenderState::GetViewMatrix(), centre, width, length, rotation, &matrix);
    SetStageTransform(stage, matrix);
}

// A missing or malformed attribute leaves the targets as they were; a malformed one is also
// reported. With a second target, one attribute sets both ends of a range.
void ReadGlowColour(Gimbrel::TXmlReader& reader, const char* name, uint32_t* first, uint32_t* second)
{
    const char* text = reader.GetAttribute(name);
    if (!text)
        return;
    uint32_t colour = 0;
    if (!ParseColourText(text, &colour))
    {
        reader.ReportError("Bad colour '%s' in '%s'\n", text, name);
        return;
    }
    *first = colour;
    if (second)
        *second = colour;
}

void ReadGlowFloat(Gimbrel::TXmlReader& reader, const char* name, float* first, float* second)
{
    const char* text = reader.GetAttribute(name);
    if (!text)
        return;
    float value = 0.0f;
    if (!reader.ReadFloat(value, name, false))
    {
        reader.ReportError("Bad number '%s' in '%s'\n", text, name);
        return;
    }
    *first = value;
    if (second)
        *second = value;
}

} // namespace

void BuildDecalTextureTransform(const D3DXMATRIX& view, const D3DXVECTOR3& centre, float width, float length,
                                float rotation, D3DXMATRIX* out)
{
    D3DXMATRIX inverseView, toCentre, rotate, scale, toMiddle;
    D3DXMatrixInverse(&inverseView, nullptr, &view);
    D3DXMatrixTranslation(&toCentre, -centre.x, -centre.y, -centre.z);
    D3DXMatrixRotationZ(&rotate, rotation);
    // Width and length must be nonzero here; the effects check that in BuildPass through HasArea.
    D3DXMatrixScaling(&scale, 1.0f / width, 1.0f / length, 1.0f);
    D3DXMatrixTranslation(&toMiddle, 0.5f, 0.5f, 0.0f);
    // D3DX works with row vectors, so the leftmost matrix acts first: camera to world, then
    // relative to the centre. Rotation comes before scaling so that width and length are measured
    // along the turned axes.
    D3DXMatrixMultiply(out, &inverseView, &toCentre);
    D3DXMatrixMultiply(out, out, &rotate);
    D3DXMatrixMultiply(out, out, &scale);
    // With centre (10, 20, 0), width 4, length 2 and no rotation, the world point (12, 20, 0)
    // becomes (2, 0), then (0.5, 0), then (1, 0.5), on the edge of the decal.
    D3DXMatrixMultiply(out, out, &toMiddle);
}

// Environment map.

AModelTextureEffect_EnvMap::AModelTextureEffect_EnvMap() = default;
AModelTextureEffect_EnvMap::~AModelTextureEffect_EnvMap() = default;

// UpdateTexture has to have fetched a sky texture first. The negated comparison makes an
// environment specular of exactly 0.25, or NaN, add nothing.
void AModelTextureEffect_EnvMap::BuildPass(ARenderItem* item, int, ATextureEffectPassInfo* info)
{
    if (!m_pTexture || !HasTextureOps(Gfx::TexOpCaps::Modulate2X) || !item ||
        !(item->m_Material.GetEnvSpecular() > 0.25f))
        return;
    info->m_StageCount = 1;
    info->m_pTextures[0] = m_pTexture;
}

void AModelTextureEffect_EnvMap::ApplyStageStates(ARenderItem*, ARenderSceneEvent*, int, int s, int)
{
    // Modulate2X doubles the product, so a texel of 0.5 leaves the colour unchanged, a brighter
    // one lightens it and a darker one darkens it. Alpha passes through.
    RenderState::SetColourOp(uint32_t(s), Gfx::TOP::Modulate2X, Gfx::TA::Current, Gfx::TA::Texture);
    RenderState::SetAlphaOp(uint32_t(s), Gfx::TOP::SelectArg1, Gfx::TA::Current, 0);
    SetLinearFilters(s);
    // Maps normal x and y from -1..1 to 0..1: x = -1 gives u = 0, x = 0 gives 0.5 and x = 1 gives
    // 1. This needs unit normals, hence NormalizeNormals below for scaled models.
    D3DXMATRIX matrix(0.5f, 0.0f, 0.0f, 0.0f, //
                      0.0f, 0.5f, 0.0f, 0.0f, //
                      0.0f, 0.0f, 0.0f, 0.0f, //
                      0.5f, 0.5f, 0.0f, 1.0f);
    SetStageTransform(s, matrix);
    RenderState::SetRenderState(Gfx::RS::NormalizeNormals, 1);
    SetGeneratedCoordinates(s, Gfx::TCI::CameraSpaceNormal);
}

// Projected decal.

AModelTextureEffect_FlatDecal::AModelTextureEffect_FlatDecal() = default;
AModelTextureEffect_FlatDecal::~AModelTextureEffect_FlatDecal() = default;

void AModelTextureEffect_FlatDecal::BuildPass(ARenderItem* item, int, ATextureEffectPassInfo* info)
{
    if (!HasTextureOps(Gfx::TexOpCaps::BlendTextureAlpha | Gfx::TexOpCaps::SelectArg1) || !HasAlphaBlends())
        return;
    if (!FilterMatches(m_pTextureFilter, item))
        return;
    // Without a texture or a positive size the count stays 0, which keeps a zero size away from
    // the division in BuildDecalTextureTransform.
    if (m_pTexture && HasArea(m_Width, m_Length))
    {
        info->m_StageCount = 1;
        info->m_pTextures[0] = m_pTexture;
    }
    info->m_bAlphaBlend = 1;
    info->m_SrcBlend = Gfx::Blend::SrcAlpha;
    info->m_DestBlend = Gfx::Blend::InvSrcAlpha;
}

void AModelTextureEffect_FlatDecal::ApplyStageStates(ARenderItem*, ARenderSceneEvent*, int pass, int s, int)
{
    uint32_t stage = uint32_t(s);
    if (pass == 0)
    {
        // Mixes the decal over what the earlier stages produced, by its texel alpha: 0.25 gives a
        // quarter decal and three quarters of the colour so far.
        RenderState::SetColourOp(stage, Gfx::TOP::BlendTextureAlpha, Gfx::TA::Texture, Gfx::TA::Current);
        RenderState::SetAlphaOp(stage, Gfx::TOP::SelectArg1, Gfx::TA::Texture, 0);
    }
    else if (s == 0)
    {
        RenderState::SetColourOp(stage, Gfx::TOP::SelectArg1, Gfx::TA::Texture, 0);
        RenderState::SetAlphaOp(stage, Gfx::TOP::SelectArg1, Gfx::TA::Texture, 0);
    }
    else
    {
        RenderState::SetColourOp(stage, Gfx::TOP::SelectArg1, Gfx::TA::Texture, 0);
        // Alphas add up and saturate, so the pass covers what either texture covers: 0.7 and 0.6
        // give 1.
        RenderState::SetAlphaOp(stage, Gfx::TOP::Add, Gfx::TA::Current, Gfx::TA::Texture);
    }
    SetLinearFilters(s);
    DecalProjection(m_Centre, m_Width, m_Length, m_Rotation, s);
    SetGeneratedCoordinates(s, Gfx::TCI::CameraSpacePosition);
    SetStageWrap(s, 0);
    // Clamping stretches the border texels over everything outside the decal, so the texture needs
    // a transparent border if the rest of the model is to stay unmarked.
    SetAddress(s, Gfx::Address::Clamp);
}

// Projected shadow texture.

void BuildShadowTextureTransform(const D3DXMATRIX& view, const AShadowMap& map, int textureSize, D3DXMATRIX* out)
{
    D3DXMATRIX inverseView, mapView, projection, flip, toTexture, halfTexel;
    D3DXMatrixInverse(&inverseView, nullptr, &view);
    map.GetViewMatrix(&mapView);
    map.GetProjectionMatrix(&projection);
    // Clip space has y upwards, texture space v downwards. Together with the next matrix, clip
    // (-w, w) lands on (0, 0) and (w, -w) on (w, w), which the divide by w turns into 0 and 1.
    D3DXMatrixScaling(&flip, 1.0f, -1.0f, 1.0f);
    toTexture = D3DXMATRIX(0.5f, 0.0f, 0.0f, 0.0f, //
                           0.0f, 0.5f, 0.0f, 0.0f, //
                           0.0f, 0.0f, 1.0f, 0.0f, //
                           0.5f, 0.5f, 0.0f, 1.0f);
    // A size of 512 gives 0.5 / 512, about 0.00098; an unknown size, passed as 0, gives no shift.
    const float texel = textureSize > 0 ? 0.5f / float(textureSize) : 0.0f;
    D3DXMatrixTranslation(&halfTexel, texel, texel, 0.0f);
    D3DXMatrixMultiply(out, &inverseView, &mapView);
    D3DXMatrixMultiply(out, out, &projection);
    D3DXMatrixMultiply(out, out, &flip);
    D3DXMatrixMultiply(out, out, &toTexture);
    // The product multiplies the translation by w, so after the projective divide the shift is
    // still exactly half a texel.
    D3DXMatrixMultiply(out, out, &halfTexel);
}

AModelTextureEffect_FlatShadowMap::AModelTextureEffect_FlatShadowMap() = default;
AModelTextureEffect_FlatShadowMap::~AModelTextureEffect_FlatShadowMap() = default;

void AModelTextureEffect_FlatShadowMap::BuildPass(ARenderItem*, int, ATextureEffectPassInfo* info)
{
    if (!HasTextureOps(Gfx::TexOpCaps::Modulate | Gfx::TexOpCaps::SelectArg1) || !m_pShadowMap ||
        !m_pShadowMap->HasTexture())
        return;
    info->m_StageCount = 1;
    info->m_pTextures[0] = m_pShadowMap->GetTexture();
}

void AModelTextureEffect_FlatShadowMap::ApplyStageStates(ARenderItem*, ARenderSceneEvent*, int, int s, int)
{
    if (!m_pShadowMap)
        return;
    RenderState::SetColourOp(uint32_t(s), Gfx::TOP::Modulate, Gfx::TA::Current, Gfx::TA::Texture);
    RenderState::SetAlphaOp(uint32_t(s), Gfx::TOP::SelectArg1, Gfx::TA::Current, 0);
    SetLinearFilters(s);
    const ATexture* texture = m_pShadowMap->GetTexture();
    // The width stands for both axes, so the half-texel shift presumes a square texture.
    const int size = texture && texture->m_pTexture ? int(texture->m_pTexture->GetWidth()) : 0;
    D3DXMATRIX matrix;
    BuildShadowTextureTransform(RenderState::GetViewMatrix(), *m_pShadowMap, size, &matrix);
    SetStageTransform(s, matrix);
    // Four coordinates with Projected make the device divide by the fourth. A perspective map
    // needs that; with an orthographic one w is 1 and the divide changes nothing.
    SetStageState(s, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Count4 | Gfx::TTF::Projected);
    SetStageState(s, Gfx::TSS::TexCoordIndex, Gfx::TCI::CameraSpacePosition | uint32_t(s));
    // Ground beyond the map takes the edge of the texture, not a repeat.
    SetAddress(s, Gfx::Address::Clamp);
}

// Ghost fade.

AModelTextureEffect_Ghost::AModelTextureEffect_Ghost() = default;
AModelTextureEffect_Ghost::~AModelTextureEffect_Ghost() = default;

void AModelTextureEffect_Ghost::BuildPass(ARenderItem*, int, ATextureEffectPassInfo* info)
{
    // Strength is compared exactly: 0.99 already switches to blending, while 1 leaves the ordinary
    // draw alone.
    if (!HasTextureOps(Gfx::TexOpCaps::Modulate | Gfx::TexOpCaps::SelectArg1) || !HasAlphaBlends() ||
        m_Strength == 1.0f)
        return;
    info->m_StageCount = 1;
    // The effect takes over the base stage, so at stage 0 ApplyStageStates itself has to combine
    // the texture with the diffuse colour.
    info->m_bReplacesBase = 1;
    info->m_bAlphaBlend = 1;
    info->m_SrcBlend = Gfx::Blend::SrcAlpha;
    info->m_DestBlend = Gfx::Blend::InvSrcAlpha;
    info->m_bSetsTextureFactor = 1;
    // The strength travels in the texture factor's alpha. The colour part can stay 0 because
    // neither branch of ApplyStageStates reads it.
    info->m_TextureFactor = PackColour(m_Strength, 0.0f, 0.0f, 0.0f);
}

void AModelTextureEffect_Ghost::ApplyStageStates(ARenderItem*, ARenderSceneEvent*, int, int s, int)
{
    uint32_t stage = uint32_t(s);
    if (s == 0)
    {
        RenderState::SetColourOp(stage, Gfx::TOP::Modulate, Gfx::TA::Texture, Gfx::TA::Diffuse);
        RenderState::SetAlphaOp(stage, Gfx::TOP::SelectArg1, Gfx::TA::TFactor, 0);
    }
    else
    {
        RenderState::SetColourOp(stage, Gfx::TOP::SelectArg1, Gfx::TA::Current, 0);
        // After other stages the strength scales the alpha so far: 0.5 on an alpha of 0.8 gives
        // 0.4.
        RenderState::SetAlphaOp(stage, Gfx::TOP::Modulate, Gfx::TA::TFactor, Gfx::TA::Current);
    }
}

// Silhouette glow.

AModelTextureEffect_NormalGlow::AModelTextureEffect_NormalGlow()
    : m_pStripTexture(g_pTextureManager ? g_pTextureManager->GetTexture("strip1.tga") : nullptr)
{
}

AModelTextureEffect_NormalGlow::~AModelTextureEffect_NormalGlow() = default;

bool AModelTextureEffect_NormalGlow::Load(Gimbrel::TXmlReader& reader)
{
    // The shared attribute comes first so that the Min and Max ones can override a single end:
    // GlowColour A with MaxGlowColour B gives a range from A to B. Power and its pair depend on
    // the same order.
    ReadGlowColour(reader, "GlowColour", &m_MinGlowColour, &m_MaxGlowColour);
    ReadGlowColour(reader, "MinGlowColour", &m_MinGlowColour, nullptr);
    ReadGlowColour(reader, "MaxGlowColour", &m_MaxGlowColour, nullptr);
    ReadGlowFloat(reader, "Power", &m_MinPower, &m_MaxPower);
    ReadGlowFloat(reader, "PulseRate", &m_PulseRate, nullptr);
    ReadGlowFloat(reader, "MinPower", &m_MinPower, nullptr);
    ReadGlowFloat(reader, "MaxPower", &m_MaxPower, nullptr);
    return true;
}

float AModelTextureEffect_NormalGlow::GetPulse() const
{
    float t = m_PulseTime;
    if (t < 0.0f)
        t = g_pGameTime ? g_pGameTime->GetTotalTime() : 0.0f;
    // The pulse starts at the maximum end: at the default rate of 2, t = 0 gives 1 and t = pi / 2
    // gives (-1 + 1) / 2 = 0.
    return (std::cos(t * m_PulseRate) + 1.0f) * 0.5f;
}

void AModelTextureEffect_NormalGlow::BuildPass(ARenderItem*, int lastPass, ATextureEffectPassInfo* info)
{
    // The strip texture is looked up once, in the constructor; if there was no texture manager at
    // that moment it starts out null and the glow adds nothing. The glow also keeps to pass 0 and
    // does not let itself open another.
    if (!HasTextureOps(Gfx::TexOpCaps::BlendTextureAlpha | Gfx::TexOpCaps::SelectArg1) || !m_pStripTexture ||
        lastPass != 0)
        return;
    info->m_StageCount = 1;
    info->m_pTextures[0] = m_pStripTexture;
    info->m_bMayOpenPass = 0;
    info->m_bSetsTextureFactor = 1;
    info->m_TextureFactor = LerpColour(m_MinGlowColour, m_MaxGlowColour, GetPulse());
}

void AModelTextureEffect_NormalGlow::ApplyStageStates(ARenderItem*, ARenderSceneEvent*, int, int s, int)
{
    // Worked out as in BuildPass, so the alpha behind the offset agrees with the texture factor as
    // long as the time has not moved in between. Change both places together.
    float pulse = GetPulse();
    float power = m_MinPower + pulse * (m_MaxPower - m_MinPower);
    uint32_t factor = LerpColour(m_MinGlowColour, m_MaxGlowColour, pulse);
    // u becomes normal z times power plus this offset. With factor alpha 255 and power 1 the
    // offset is 0, so z = 1 reads u = 1 and z = 0 reads u = 0. Power 2 makes the offset -1, and z
    // = 0.5 already reads 0; lower values are clamped to the strip's end.
    float offset = float(factor >> 24) / 255.0f - power;
    uint32_t stage = uint32_t(s);
    if (s > 0)
    {
        RenderState::SetColourOp(stage, Gfx::TOP::BlendTextureAlpha, Gfx::TA::TFactor, Gfx::TA::Current);
        RenderState::SetAlphaOp(stage, Gfx::TOP::SelectArg1, Gfx::TA::Current, 0);
    }
    else
    {
        RenderState::SetColourOp(stage, Gfx::TOP::SelectArg1, Gfx::TA::TFactor, 0);
        RenderState::SetAlphaOp(stage, Gfx::TOP::SelectArg1, Gfx::TA::Texture, 0);
    }
    SetLinearFilters(s);
    D3DXMATRIX matrix(0.0f, 0.0f, 0.0f, 1.0f, //
                      0.0f, 0.0f, 0.0f, 1.0f, //
                      power, 0.0f, 0.0f, 0.0f, //
                      offset, 0.0f, 0.0f, 1.0f);
    SetStageTransform(s, matrix);
    SetGeneratedCoordinates(s, Gfx::TCI::CameraSpaceNormal);
    SetStageWrap(s, 0);
    SetAddress(s, Gfx::Address::Clamp);
}

// Tiled pattern.

AModelTextureEffect_Pattern::AModelTextureEffect_Pattern() = default;
AModelTextureEffect_Pattern::~AModelTextureEffect_Pattern() = default;

void AModelTextureEffect_Pattern::BuildPass(ARenderItem* item, int, ATextureEffectPassInfo* info)
{
    if (!HasTextureOps(Gfx::TexOpCaps::AddSigned | Gfx::TexOpCaps::SelectArg1) || !HasAlphaBlends() ||
        !m_pTexture || !HasArea(m_Width, m_Length) || !FilterMatches(m_pTextureFilter, item))
        return;
    info->m_StageCount = 1;
    info->m_pTextures[0] = m_pTexture;
    // The colour operation below selects the texture factor and drops whatever earlier stages
    // produced, so the pattern asks for a pass of its own and blends that over the model.
    info->m_bOwnPass = 1;
    info->m_bSetsTextureFactor = 1;
    info->m_TextureFactor = m_Colour;
    info->m_bAlphaBlend = 1;
    info->m_SrcBlend = Gfx::Blend::SrcAlpha;
    info->m_DestBlend = Gfx::Blend::InvSrcAlpha;
}

void AModelTextureEffect_Pattern::ApplyStageStates(ARenderItem*, ARenderSceneEvent*, int, int s, int)
{
    uint32_t stage = uint32_t(s);
    RenderState::SetColourOp(stage, Gfx::TOP::SelectArg1, Gfx::TA::TFactor, 0);
    // AddSigned is texture + factor - 0.5, clamped: a factor alpha of 0.5 keeps the texture's
    // alpha, and the default of 1 turns 0.25 into 0.75.
    RenderState::SetAlphaOp(stage, Gfx::TOP::AddSigned, Gfx::TA::Texture, Gfx::TA::TFactor);
    SetLinearFilters(s);
    DecalProjection(m_Centre, m_Width, m_Length, m_Rotation, s);
    SetGeneratedCoordinates(s, Gfx::TCI::CameraSpacePosition);
    // Repeating is what tiles the pattern: width by length is the size of one tile, not of the
    // whole patterned area.
    SetAddress(s, Gfx::Address::Wrap);
}

// World-space test texture.

AModelTextureEffect_Test::AModelTextureEffect_Test() = default;
AModelTextureEffect_Test::~AModelTextureEffect_Test() = default;

void AModelTextureEffect_Test::BuildPass(ARenderItem*, int, ATextureEffectPassInfo* info)
{
    info->m_StageCount = 1;
    info->m_pTextures[0] = g_pTextureManager ? g_pTextureManager->GetTexture("tertest.tga") : nullptr;
}

void AModelTextureEffect_Test::ApplyStageStates(ARenderItem*, ARenderSceneEvent*, int, int s, int)
{
    RenderState::SetColourOp(uint32_t(s), Gfx::TOP::Modulate, Gfx::TA::Current, Gfx::TA::Texture);
    RenderState::SetAlphaOp(uint32_t(s), Gfx::TOP::SelectArg1, Gfx::TA::Current, 0);
    SetStageState(s, Gfx::TSS::TexCoordIndex, Gfx::TCI::CameraSpacePosition | uint32_t(s));
    D3DXMATRIX inverseView;
    D3DXMatrixInverse(&inverseView, nullptr, &RenderState::GetViewMatrix());
    // The inverse view alone yields world x and y as u and v, so one unit of texture coordinate
    // spans one world unit.
    SetStageTransform(s, inverseView);
    SetStageState(s, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Count2);
    RenderState::SetRenderState(Gfx::RS::SrcBlend, Gfx::Blend::SrcAlpha);
    RenderState::SetRenderState(Gfx::RS::DestBlend, Gfx::Blend::InvSrcAlpha);
}

// Has to run before BuildPass can add anything, and again when the sky has another texture,
// because the effect keeps the pointer it got here.
void AModelTextureEffect_EnvMap::UpdateTexture()
{
    m_pTexture = g_pSkyShader ? g_pSkyShader->GetSkyTexture() : nullptr;
}
