/*
 * Stands between the renderer and the graphics device and forwards state changes only when they
 * differ from what was last sent. The records are file statics shared by all callers, so they hold
 * true only while nothing else writes the same states to the device; Reset discards them when that
 * no longer holds. Alongside the device, the current AEffect receives matrices, material, fog and
 * sun values. Init supplies the device first; a state requested without one is left unrecorded, so
 * that it still goes out later.
 */
#include "Render/RenderState.h"

#include <cstring>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Render/Effect.h"
#include "Render/Material.h"
#include "Render/RenderConVars.h"
#include "Render/Texture.h"

namespace RenderState
{

// Not of unit length; SetupSunLight normalizes it before use.
const D3DXVECTOR3 SUN_DIRECTION(0.35f, 0.3f, -1.0f);

namespace
{

struct Record
{
    // Meaningless while setCount is 0.
    uint32_t value;
    uint32_t setCount; // 0: unset, the next set reaches the device
};

Gfx::Device* s_pDevice = nullptr;
// Counts requests to SetRenderState, SetTextureStageState and SetTexture, including those filtered
// out.
uint64_t s_Requests = 0;
Record s_RenderStates[Gfx::RS::Count];
// One flat array: the record of a type at a stage is at stage * Count + type.
Record s_StageStates[Gfx::MaxTextureStages * Gfx::TSS::Count];
uint32_t s_VertexFormat = UNSET_VERTEX_FORMAT;
// s_WorldView is derived from the other two and is only recomputed in SetWorldMatrix.
D3DXMATRIX s_View, s_World, s_Projection, s_WorldView;
AMaterial s_Material;
AEffect* s_pMaterialEffect = nullptr; // null: the material record is unset
AEffect* s_pEffect = nullptr;
AEffect* s_pSceneEffect = nullptr;
// The fog setting last accepted by SetFog; the next two tell whether the fog parameters were sent
// and for which effect.
bool s_bFogOn = false;
bool s_bFogApplied = false;
AEffect* s_pFogEffect = nullptr;
bool s_bSunLightSet = false;

AEffect* CurrentEffect()
{
    if (!s_pEffect)
        s_pEffect = AEffect::GetDefault();
    return s_pEffect;
}

// Compares bits, so 0.0 and -0.0 count as different; that costs a redundant send but cannot miss a
// change.
bool SameMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    return std::memcmp(&a, &b, sizeof(D3DXMATRIX)) == 0;
}

// Render states take 32-bit integers, so a float travels as its bit pattern: 1.0f becomes
// 0x3F800000, not 1.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

D3DXVECTOR4 ToVector(const Gfx::ColourValue& c)
{
    return D3DXVECTOR4(c.r, c.g, c.b, c.a);
}

bool SpecularOn()
{
    return r_Specular.GetInt() != 0;
}

} // namespace

void Init(Gfx::Device* device)
{
    s_View = s_World = s_Projection = s_WorldView = g_IdentityMatrix;
    s_pDevice = device;
}

void Reset()
{
    // Clearing the count is enough: the next set then reaches the device whatever value is stored.
    for (Record& r : s_RenderStates)
        r.setCount = 0;
    for (Record& r : s_StageStates)
        r.setCount = 0;
    s_VertexFormat = UNSET_VERTEX_FORMAT;
    s_View = s_World = s_Projection = s_WorldView = g_IdentityMatrix;
    s_Material.Assign(AMaterial());
    // No current effect equals null, so the next SetMaterial sends everything. The sun light flag
    // is not touched here; ClearSunLight handles it.
    s_pMaterialEffect = nullptr;
    s_bFogApplied = false;
    s_pFogEffect = nullptr;
}

Gfx::Device* SwapDevice(Gfx::Device* device)
{
    // The records are kept and still describe the previous device. Put that device back or call
    // Reset before relying on them with another one.
    Gfx::Device* previous = s_pDevice;
    s_pDevice = device;
    return previous;
}

// These names are compared by address, so callers must pass the constants themselves, not equal
// text.
const char* const PASS_SHADOW_MAP = "shadow map";
const char* const PASS_SCENE = "scene";
const char* const PASS_EFFECTS = "effects";
const char* const PASS_PARTICLES = "particles";
const char* const PASS_GUI = "GUI";
const char* const PASS_PRESENT = "present";

namespace
{
PassMarker s_PassMarker = nullptr;
void* s_PassMarkerOwner = nullptr;
const char* s_Pass = nullptr;
} // namespace

void SetPassMarker(PassMarker marker, void* owner)
{
    s_PassMarker = marker;
    s_PassMarkerOwner = owner;
    // Forgetting the pass lets a new marker hear of the next one even if it has the same name.
    s_Pass = nullptr;
}

void MarkPass(const char* pass)
{
    if (!s_PassMarker || pass == s_Pass)
        return;
    s_Pass = pass;
    s_PassMarker(s_PassMarkerOwner, pass);
}

void MarkTextureEffectPass(bool effect)
{
    // Switches only between scene and effects; during the shadow map, particle, GUI or present
    // pass the call is ignored.
    if (s_PassMarker && (s_Pass == PASS_SCENE || s_Pass == PASS_EFFECTS))
        MarkPass(effect ? PASS_EFFECTS : PASS_SCENE);
}

Gfx::Device* GetDevice()
{
    return s_pDevice;
}

uint64_t GetRequestCount()
{
    return s_Requests;
}

void ResetRequestCount()
{
    s_Requests = 0;
}

void SetRenderState(uint32_t state, uint32_t value)
{
    ++s_Requests;
    if (state >= Gfx::RS::Count)
    {
        LogWarning("RenderState: render state %u out of range\n", state);
        return;
    }
    Record& r = s_RenderStates[state];
    if (r.setCount != 0 && r.value == value)
        return;
    if (!s_pDevice)
        return;
    s_pDevice->SetRenderState(Gfx::RS::Type(state), value);
    r.value = value;
    ++r.setCount;
}

void ForceRenderState(uint32_t state, uint32_t value)
{
    if (state >= Gfx::RS::Count)
    {
        LogWarning("RenderState: render state %u out of range\n", state);
        return;
    }
    if (!s_pDevice)
        return;
    // Sent without comparing, for states whose device value may not match the record. The record
    // is still updated, so later SetRenderState calls compare with what was really sent.
    s_pDevice->SetRenderState(Gfx::RS::Type(state), value);
    s_RenderStates[state].value = value;
    ++s_RenderStates[state].setCount;
}

void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    ++s_Requests;
    if (stage >= Gfx::MaxTextureStages || type >= Gfx::TSS::Count)
    {
        LogWarning("RenderState: texture stage state %u of stage %u out of range\n", type, stage);
        return;
    }
    Record& r = s_StageStates[stage * Gfx::TSS::Count + type];
    if (r.setCount != 0 && r.value == value)
        return;
    if (!s_pDevice)
        return;
    s_pDevice->SetTextureStageState(stage, Gfx::TSS::Type(type), value);
    r.value = value;
    ++r.setCount;
}

void SetLighting(bool on)
{
    SetRenderState(Gfx::RS::Lighting, on ? 1u : 0u);
}

void SetVertexFormat(uint32_t fvf)
{
    if (fvf == s_VertexFormat || !s_pDevice)
        return;
    s_pDevice->SetVertexFormat(fvf);
    s_VertexFormat = fvf;
}

void SetTexture(uint32_t stage, ATexture* texture)
{
    ++s_Requests;
    if (stage >= Gfx::MaxTextureStages)
    {
        LogWarning("RenderState: texture stage %u out of range\n", stage);
        return;
    }
    if (!s_pDevice)
        return;
    Gfx::Texture* wanted = texture ? texture->GetD3DTexture() : nullptr;
    // Slots exist only for the first MATERIAL_STAGES stages.
    if (stage >= MATERIAL_STAGES)
    {
        // No material slot behind these stages: nothing to compare with.
        s_pDevice->SetTexture(stage, wanted);
        return;
    }
    ATexture*& slot = s_Material.m_pTextures[stage];
    if (!texture)
    {
        if (slot)
        {
            slot = nullptr;
            s_pDevice->SetTexture(stage, nullptr);
        }
        return;
    }
    // Device textures are compared, so two ATexture objects sharing one cause no rebind. The
    // recorded texture is read here and therefore has to stay alive while its slot names it.
    Gfx::Texture* current = slot ? slot->m_pTexture : nullptr;
    // An empty slot binds even when the wanted device texture is null, so that the slot records
    // the ATexture.
    if (current != wanted || !slot)
    {
        slot = texture;
        s_pDevice->SetTexture(stage, wanted);
    }
}

void SetRawTexture(uint32_t stage, Gfx::Texture* texture)
{
    if (stage >= Gfx::MaxTextureStages)
    {
        LogWarning("RenderState: texture stage %u out of range\n", stage);
        return;
    }
    if (!s_pDevice)
        return;
    s_pDevice->SetTexture(stage, texture);
    // There is no ATexture to record. An empty slot makes the next SetTexture with a texture bind
    // again.
    if (stage < MATERIAL_STAGES)
        s_Material.m_pTextures[stage] = nullptr;
}

void SetMaterial(const AMaterial& material, int stageCount)
{
    AEffect* effect = CurrentEffect();
    // The material also lives in effect parameters, so a new effect needs it again even if the
    // device already has it.
    bool effectChanged = s_pMaterialEffect != effect;
    if (!effectChanged && material.Equals(s_Material))
        return;
    if (!s_pDevice)
        return;
    // A negative or too large count means all the material slots.
    int count = (stageCount < 0 || stageCount > int(MATERIAL_STAGES)) ? int(MATERIAL_STAGES) : stageCount;
    for (int i = 0; i < count; ++i)
        if (effectChanged || material.m_pTextures[i] != s_Material.m_pTextures[i])
            s_pDevice->SetTexture(uint32_t(i), material.GetD3DTexture(i));
    if (effectChanged || !AMaterial::EqualsD3DMaterial(material.m_D3DMaterial, s_Material.m_D3DMaterial))
    {
        // A copy, so that specular can be blacked out without changing the caller's material.
        Gfx::Material m = material.m_D3DMaterial;
        if (!SpecularOn())
            m.specular = {0.0f, 0.0f, 0.0f, 0.0f};
        s_pDevice->SetMaterial(&m);
        effect->SetVector("g_vMaterialDiffuse", ToVector(m.diffuse));
        effect->SetVector("g_vMaterialAmbient", ToVector(m.ambient));
        if (SpecularOn())
            effect->SetVector("g_vMaterialSpecular", ToVector(m.specular));
    }
    s_Material.Assign(material);
    s_pMaterialEffect = effect;
}

void SetViewMatrix(const D3DXMATRIX& matrix)
{
    // The world-view matrix is not updated here, so the view has to be set before the world matrix
    // that goes with it.
    if (SameMatrix(matrix, s_View) || !s_pDevice)
        return;
    s_pDevice->SetTransform(Gfx::Transform::View, &matrix);
    s_View = matrix;
}

void SetWorldMatrix(const D3DXMATRIX& matrix)
{
    // Has to be worked out before s_World is overwritten.
    bool changed = !SameMatrix(matrix, s_World);
    s_World = matrix;
    // Recomputed even for an unchanged world matrix, because the view may have moved since.
    // Vectors are rows, so world comes first.
    D3DXMatrixMultiply(&s_WorldView, &s_World, &s_View);
    if (changed && s_pDevice)
        s_pDevice->SetTransform(Gfx::Transform::World, &matrix);
    CurrentEffect()->SetMatrix("g_mWorldView", s_WorldView);
}

void SetProjectionMatrix(const D3DXMATRIX& matrix)
{
    if (SameMatrix(matrix, s_Projection) || !s_pDevice)
        return;
    s_Projection = matrix;
    CurrentEffect()->SetMatrix("g_mProj", matrix);
    s_pDevice->SetTransform(Gfx::Transform::Projection, &matrix);
}

void SetColourOp(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2)
{
    SetTextureStageState(stage, Gfx::TSS::ColourOp, op);
    // Arguments are sent only if the operation reads them: Disable reads none and SelectArg1 only
    // the first, so an unused argument keeps its old value and record.
    if (op != Gfx::TOP::Disable)
        SetTextureStageState(stage, Gfx::TSS::ColourArg1, arg1);
    if (op != Gfx::TOP::Disable && op != Gfx::TOP::SelectArg1)
        SetTextureStageState(stage, Gfx::TSS::ColourArg2, arg2);
}

void SetAlphaOp(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2)
{
    SetTextureStageState(stage, Gfx::TSS::AlphaOp, op);
    if (op != Gfx::TOP::Disable)
        SetTextureStageState(stage, Gfx::TSS::AlphaArg1, arg1);
    if (op != Gfx::TOP::Disable && op != Gfx::TOP::SelectArg1)
        SetTextureStageState(stage, Gfx::TSS::AlphaArg2, arg2);
}

void ResetColourStage(int stage)
{
    if (stage < -1)
    {
        LogWarning("RenderState: texture stage %i out of range\n", stage);
        return;
    }
    // 0 restores stage 0 alone, -1 also ends the stage chain at stage 1, and a positive stage is
    // switched off. Too high a stage is caught in SetTextureStageState.
    if (stage <= 0)
    {
        SetColourOp(0, Gfx::TOP::Modulate, Gfx::TA::Texture, Gfx::TA::Diffuse);
        if (stage == -1)
            SetTextureStageState(1, Gfx::TSS::ColourOp, Gfx::TOP::Disable);
        return;
    }
    SetTextureStageState(uint32_t(stage), Gfx::TSS::ColourOp, Gfx::TOP::Disable);
}

void ResetAlphaStage(int stage)
{
    if (stage < -1)
    {
        LogWarning("RenderState: texture stage %i out of range\n", stage);
        return;
    }
    // Here -1 and 0 do the same; the colour operation alone ends the stage chain.
    if (stage <= 0)
        SetAlphaOp(0, Gfx::TOP::SelectArg1, Gfx::TA::Texture, 0);
    else
        SetTextureStageState(uint32_t(stage), Gfx::TSS::AlphaOp, Gfx::TOP::Disable);
}

void SetSamplerState(uint32_t stage, int kind, uint32_t value)
{
    switch (kind)
    {
    case 1: SetTextureStageState(stage, Gfx::TSS::AddressU, value); break;
    case 2: SetTextureStageState(stage, Gfx::TSS::AddressV, value); break;
    case 5: SetTextureStageState(stage, Gfx::TSS::MagFilter, value); break;
    case 6: SetTextureStageState(stage, Gfx::TSS::MinFilter, value); break;
    default: LogWarning("Unknown sampler command %i\n", kind); break;
    }
}

void SetFog(bool on)
{
    // With r_Fog off, not even the wanted setting is recorded.
    if (r_Fog.GetInt() == 0)
        return;
    AEffect* effect = CurrentEffect();
    // The parameters go out once per effect. Switching fog off and on again under the same effect
    // sends only FogEnable, while a new effect gets the whole set.
    bool appliedHere = s_bFogApplied && s_pFogEffect == effect;
    if (on == s_bFogOn && appliedHere)
        return;
    s_bFogOn = on;
    SetRenderState(Gfx::RS::FogEnable, on ? 1u : 0u);
    if (!on || appliedHere)
        return;
    SetRenderState(Gfx::RS::FogColour, FOG_COLOUR);
    SetRenderState(Gfx::RS::FogVertexMode, FOG_MODE);
    // Linear fog reads a start and an end distance; the other modes read a density.
    if (FOG_MODE == Gfx::FogMode::Linear)
    {
        SetRenderState(Gfx::RS::FogStart, FloatBits(FOG_START));
        SetRenderState(Gfx::RS::FogEnd, FloatBits(FOG_END));
    }
    else
        SetRenderState(Gfx::RS::FogDensity, FloatBits(FOG_DENSITY));
    effect->SetFloat("g_fFogDensity", FOG_DENSITY);
    s_bFogApplied = true;
    s_pFogEffect = effect;
}

void SetDefaultStates(bool skip)
{
    if (skip)
        return;
    SetFog(true);
    SetRenderState(Gfx::RS::Lighting, 1);
    // Only ever switched on here; SetupSunLight is what writes the off value.
    if (SpecularOn())
        SetRenderState(Gfx::RS::SpecularEnable, 1);
    SetRenderState(Gfx::RS::AlphaBlendEnable, 0);
    SetTextureStageState(0, Gfx::TSS::ColourOp, Gfx::TOP::Modulate);
    SetTextureStageState(0, Gfx::TSS::ColourArg1, Gfx::TA::Texture);
    SetTextureStageState(0, Gfx::TSS::ColourArg2, Gfx::TA::Diffuse);
    SetTextureStageState(1, Gfx::TSS::ColourOp, Gfx::TOP::Disable);
    SetTextureStageState(0, Gfx::TSS::AlphaOp, Gfx::TOP::SelectArg1);
    SetTextureStageState(0, Gfx::TSS::AlphaArg1, Gfx::TA::Texture);
    // One and Zero let the source replace the target, matching the disabled blending.
    SetRenderState(Gfx::RS::SrcBlend, Gfx::Blend::One);
    SetRenderState(Gfx::RS::DestBlend, Gfx::Blend::Zero);
    SetRenderState(Gfx::RS::ClipPlaneEnable, 0);
    SetTextureStageState(0, Gfx::TSS::MinFilter, Gfx::Filter::Linear);
    SetTextureStageState(0, Gfx::TSS::MagFilter, Gfx::Filter::Linear);
    SetTextureStageState(0, Gfx::TSS::AddressU, Gfx::Address::Wrap);
    SetTextureStageState(0, Gfx::TSS::AddressV, Gfx::Address::Wrap);
    SetTextureStageState(0, Gfx::TSS::TexCoordIndex, 0);
    SetTextureStageState(0, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Disable);
}

bool SetEffect(AEffect* effect)
{
    if (!effect)
        effect = AEffect::GetDefault();
    // False tells the caller that nothing was switched; asking for null while the default is
    // current counts as no change.
    if (effect == CurrentEffect())
        return false;
    s_pEffect = effect;
    // A compiled effect would receive the matrices, fog and sun here; an
    // effect without one gets one load attempt.
    if (!effect->IsLoaded() && !effect->WasLoadAttempted())
        effect->Load();
    return true;
}

void SetSceneEffect(AEffect* effect)
{
    s_pSceneEffect = effect ? effect : AEffect::GetDefault();
    SetEffect(s_pSceneEffect);
}

void RestoreSceneEffect()
{
    // Before any SetSceneEffect call this passes null, which SetEffect turns into the default
    // effect.
    SetEffect(s_pSceneEffect);
}

AEffect* GetEffect()
{
    return CurrentEffect();
}

void SetupSunLight()
{
    D3DXVECTOR3 direction;
    // (0.35, 0.3, -1) has a length of about 1.101, giving roughly (0.318, 0.272, -0.908).
    D3DXVec3Normalize(&direction, &SUN_DIRECTION);
    const Gfx::ColourValue diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    const Gfx::ColourValue specular = {1.0f, 1.0f, 1.0f, 0.0f};
    const Gfx::ColourValue ambient = {0.1f, 0.1f, 0.4f, 0.0f};
    // The device light is set once and kept until ClearSunLight. The effect values below are sent
    // on each call, since the effect or the view may have changed.
    if (!s_bSunLightSet && s_pDevice)
    {
        Gfx::Light light = {};
        light.type = Gfx::LightType::Directional;
        light.diffuse = diffuse;
        light.specular = specular;
        light.ambient = ambient;
        light.direction = direction;
        s_pDevice->SetLight(0, &light);
        s_pDevice->LightEnable(0, true);
        s_bSunLightSet = true;
    }
    AEffect* effect = CurrentEffect();
    effect->SetVector("g_vSunDiffuse", ToVector(diffuse));
    effect->SetVector("g_vSunAmbient", ToVector(ambient));
    effect->SetVector("g_vSunSpecular", ToVector(specular));
    D3DXVECTOR3 viewDirection;
    // Rotates the direction without the view's translation. It uses the recorded view matrix, so
    // SetViewMatrix has to come first.
    D3DXVec3TransformNormal(&viewDirection, &direction, &s_View);
    effect->SetVector("g_vViewSunDir", D3DXVECTOR4(viewDirection.x, viewDirection.y, viewDirection.z, 0.0f));

    SetRenderState(Gfx::RS::Lighting, 1);
    // Lighting takes all four colours from the material, not from the vertices.
    ForceRenderState(Gfx::RS::DiffuseMaterialSource, Gfx::MCS::Material);
    ForceRenderState(Gfx::RS::SpecularMaterialSource, Gfx::MCS::Material);
    ForceRenderState(Gfx::RS::AmbientMaterialSource, Gfx::MCS::Material);
    ForceRenderState(Gfx::RS::EmissiveMaterialSource, Gfx::MCS::Material);
    ForceRenderState(Gfx::RS::SpecularEnable, SpecularOn() ? 1u : 0u);
    ForceRenderState(Gfx::RS::ColourVertex, 1);
    ForceRenderState(Gfx::RS::Ambient, PackColour(ambient.a, ambient.r, ambient.g, ambient.b));
}

void ClearSunLight()
{
    s_bSunLightSet = false;
}

bool IsSunLightSet()
{
    return s_bSunLightSet;
}

void RefreshTransforms(bool force)
{
    if (!force)
        return;
    // The matrix equals its record, so the device is not sent it again; the call is for
    // recomputing world-view and giving it to the current effect.
    SetWorldMatrix(s_World);
    SetupSunLight();
    // Repeats the present setting, which sends the fog parameters only if this effect has not had
    // them.
    SetFog(s_bFogOn);
}

void SetTransform(Gfx::Transform::Type type, const D3DXMATRIX& matrix)
{
    // Bypasses the matrix records, so using it for view, world or projection would leave them out
    // of step with the device.
    if (s_pDevice)
        s_pDevice->SetTransform(type, &matrix);
}

void SetStreamSource(Gfx::VertexBuffer* buffer, uint32_t stride)
{
    // Buffers are not recorded; each call reaches the device.
    if (s_pDevice)
        s_pDevice->SetStreamSource(0, buffer, stride);
}

void SetIndices(Gfx::IndexBuffer* buffer)
{
    if (s_pDevice)
        s_pDevice->SetIndices(buffer, 0);
}

void SetGeometry(uint32_t fvf, Gfx::VertexBuffer* vertices, uint32_t stride, Gfx::IndexBuffer* indices)
{
    SetVertexFormat(fvf);
    SetStreamSource(vertices, stride);
    SetIndices(indices);
}

Gfx::Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Gfx::Pool::Type pool,
                               Gfx::VertexBuffer** buffer)
{
    // The output pointer is left untouched in this case, so callers have to check the result
    // before using it.
    if (!s_pDevice)
        return Gfx::ErrInvalidCall;
    return s_pDevice->CreateVertexBuffer(length, usage, fvf, pool, buffer);
}

Gfx::Result CreateIndexBuffer(uint32_t length, uint32_t usage, Gfx::Format::Type format, Gfx::Pool::Type pool,
                              Gfx::IndexBuffer** buffer)
{
    if (!s_pDevice)
        return Gfx::ErrInvalidCall;
    return s_pDevice->CreateIndexBuffer(length, usage, format, pool, buffer);
}

Gfx::Result DrawIndexedPrimitive(Gfx::Prim::Type type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                 uint32_t primitiveCount)
{
    if (!s_pDevice)
        return Gfx::ErrInvalidCall;
    return s_pDevice->DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
}

const D3DXMATRIX& GetViewMatrix()
{
    return s_View;
}

const D3DXMATRIX& GetWorldMatrix()
{
    return s_World;
}

const D3DXMATRIX& GetProjectionMatrix()
{
    return s_Projection;
}

const D3DXMATRIX& GetWorldViewMatrix()
{
    return s_WorldView;
}

const AMaterial& GetMaterial()
{
    return s_Material;
}

uint32_t GetVertexFormat()
{
    return s_VertexFormat;
}

bool GetRenderStateRecord(uint32_t state, uint32_t* value, uint32_t* setCount)
{
    if (state >= Gfx::RS::Count)
        return false;
    // Either output may be null. A set count of 0 means that the value says nothing about the
    // device.
    if (value)
        *value = s_RenderStates[state].value;
    if (setCount)
        *setCount = s_RenderStates[state].setCount;
    return true;
}

bool GetStageStateRecord(uint32_t stage, uint32_t type, uint32_t* value, uint32_t* setCount)
{
    if (stage >= Gfx::MaxTextureStages || type >= Gfx::TSS::Count)
        return false;
    const Record& r = s_StageStates[stage * Gfx::TSS::Count + type];
    if (value)
        *value = r.value;
    if (setCount)
        *setCount = r.setCount;
    return true;
}

bool IsFogOn()
{
    return s_bFogOn;
}

} // namespace RenderState
