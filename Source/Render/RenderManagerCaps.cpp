/*
 * Writes the capabilities of a graphics device to the log and keeps four results from them for
 * later use. Static tables pair each flag's printed name with its bit, and one template walks a
 * table against a capability word. LogDeviceCaps feeds it one word after another, and between the
 * log lines stores the source blend, destination blend and texture operation words in globals and
 * the usable blend stage count in the manager. The call is therefore not just diagnostic: until it
 * has run, the three globals stay zero.
 */
#include "Render/RenderManager.h"

#include <algorithm>

#include "Gimbrel/Log.h"

// These stay outside the unnamed namespace because the header declares them extern, and internal
// linkage would hide them from other files. A zero word reads as "no operation or blend factor
// supported", the same as a device that reports no bits, so read them after LogDeviceCaps.
uint32_t g_DeviceTextureOpCaps = 0;
uint32_t g_DeviceSrcBlendCaps = 0;
uint32_t g_DeviceDestBlendCaps = 0;

namespace
{

struct CapsFlag
{
    // Points at a string literal made by CAPS_FLAG, so it lives as long as the program and nothing
    // frees it.
    const char* name;
    uint32_t value;
};

// The # operator takes the argument's spelling without expanding it, so the log shows the D3D name
// even if that name is itself a macro; the bit comes from the Gfx constant alone. The explicit
// cast is there because brace initialization rejects a narrowing conversion. Nothing checks that
// name and constant match, so keep each pair in step by hand.
#define CAPS_FLAG(name, value) {#name, uint32_t(value)}

const CapsFlag kCaps2Flags[] = {
    CAPS_FLAG(D3DCAPS2_DYNAMICTEXTURES, Gfx::Caps2::DynamicTextures),
    CAPS_FLAG(D3DCAPS2_CANMANAGERESOURCE, Gfx::Caps2::CanManageResource),
};
const CapsFlag kMiscFlags[] = {
    CAPS_FLAG(D3DPMISCCAPS_MASKZ, Gfx::PMiscCaps::MaskZ),
    CAPS_FLAG(D3DPMISCCAPS_CULLCW, Gfx::PMiscCaps::CullCW),
    CAPS_FLAG(D3DPMISCCAPS_CULLCCW, Gfx::PMiscCaps::CullCCW),
    CAPS_FLAG(D3DPMISCCAPS_CLIPTLVERTS, Gfx::PMiscCaps::ClipTLVerts),
};
const CapsFlag kCursorFlags[] = {
    CAPS_FLAG(D3DCURSORCAPS_COLOR, Gfx::CursorCaps::Colour),
};
const CapsFlag kTextureFlags[] = {
    CAPS_FLAG(D3DPTEXTURECAPS_SQUAREONLY, Gfx::TexCaps::SquareOnly),
    CAPS_FLAG(D3DPTEXTURECAPS_VOLUMEMAP, Gfx::TexCaps::VolumeMap),
    CAPS_FLAG(D3DPTEXTURECAPS_CUBEMAP, Gfx::TexCaps::CubeMap),
    CAPS_FLAG(D3DPTEXTURECAPS_ALPHA, Gfx::TexCaps::Alpha),
    CAPS_FLAG(D3DPTEXTURECAPS_MIPMAP, Gfx::TexCaps::MipMap),
};
// Shared by the depth and alpha comparison words, so an entry added here shows up in both log
// sections.
const CapsFlag kCmpFlags[] = {
    CAPS_FLAG(D3DPCMPCAPS_ALWAYS, Gfx::CmpCaps::Always),
    CAPS_FLAG(D3DPCMPCAPS_GREATER, Gfx::CmpCaps::Greater),
    CAPS_FLAG(D3DPCMPCAPS_GREATEREQUAL, Gfx::CmpCaps::GreaterEqual),
    CAPS_FLAG(D3DPCMPCAPS_LESS, Gfx::CmpCaps::Less),
    CAPS_FLAG(D3DPCMPCAPS_LESSEQUAL, Gfx::CmpCaps::LessEqual),
    CAPS_FLAG(D3DPCMPCAPS_NEVER, Gfx::CmpCaps::Never),
    CAPS_FLAG(D3DPCMPCAPS_NOTEQUAL, Gfx::CmpCaps::NotEqual),
};
// Shared by the source and destination blend words.
const CapsFlag kBlendFlags[] = {
    CAPS_FLAG(D3DPBLENDCAPS_BOTHINVSRCALPHA, Gfx::BlendCaps::BothInvSrcAlpha),
    CAPS_FLAG(D3DPBLENDCAPS_BOTHSRCALPHA, Gfx::BlendCaps::BothSrcAlpha),
    CAPS_FLAG(D3DPBLENDCAPS_DESTALPHA, Gfx::BlendCaps::DestAlpha),
    CAPS_FLAG(D3DPBLENDCAPS_DESTCOLOR, Gfx::BlendCaps::DestColour),
    CAPS_FLAG(D3DPBLENDCAPS_INVDESTALPHA, Gfx::BlendCaps::InvDestAlpha),
    CAPS_FLAG(D3DPBLENDCAPS_INVDESTCOLOR, Gfx::BlendCaps::InvDestColour),
    CAPS_FLAG(D3DPBLENDCAPS_INVSRCALPHA, Gfx::BlendCaps::InvSrcAlpha),
    CAPS_FLAG(D3DPBLENDCAPS_INVSRCCOLOR, Gfx::BlendCaps::InvSrcColour),
    CAPS_FLAG(D3DPBLENDCAPS_ONE, Gfx::BlendCaps::One),
    CAPS_FLAG(D3DPBLENDCAPS_SRCALPHA, Gfx::BlendCaps::SrcAlpha),
    CAPS_FLAG(D3DPBLENDCAPS_SRCALPHASAT, Gfx::BlendCaps::SrcAlphaSat),
    CAPS_FLAG(D3DPBLENDCAPS_SRCCOLOR, Gfx::BlendCaps::SrcColour),
    CAPS_FLAG(D3DPBLENDCAPS_ZERO, Gfx::BlendCaps::Zero),
};
const CapsFlag kTexOpFlags[] = {
    CAPS_FLAG(D3DTEXOPCAPS_ADD, Gfx::TexOpCaps::Add),
    CAPS_FLAG(D3DTEXOPCAPS_ADDSIGNED, Gfx::TexOpCaps::AddSigned),
    CAPS_FLAG(D3DTEXOPCAPS_ADDSIGNED2X, Gfx::TexOpCaps::AddSigned2X),
    CAPS_FLAG(D3DTEXOPCAPS_ADDSMOOTH, Gfx::TexOpCaps::AddSmooth),
    CAPS_FLAG(D3DTEXOPCAPS_BLENDCURRENTALPHA, Gfx::TexOpCaps::BlendCurrentAlpha),
    CAPS_FLAG(D3DTEXOPCAPS_BLENDDIFFUSEALPHA, Gfx::TexOpCaps::BlendDiffuseAlpha),
    CAPS_FLAG(D3DTEXOPCAPS_BLENDFACTORALPHA, Gfx::TexOpCaps::BlendFactorAlpha),
    CAPS_FLAG(D3DTEXOPCAPS_BLENDTEXTUREALPHA, Gfx::TexOpCaps::BlendTextureAlpha),
    CAPS_FLAG(D3DTEXOPCAPS_BLENDTEXTUREALPHAPM, Gfx::TexOpCaps::BlendTextureAlphaPM),
    CAPS_FLAG(D3DTEXOPCAPS_BUMPENVMAP, Gfx::TexOpCaps::BumpEnvMap),
    CAPS_FLAG(D3DTEXOPCAPS_BUMPENVMAPLUMINANCE, Gfx::TexOpCaps::BumpEnvMapLuminance),
    CAPS_FLAG(D3DTEXOPCAPS_DISABLE, Gfx::TexOpCaps::Disable),
    CAPS_FLAG(D3DTEXOPCAPS_DOTPRODUCT3, Gfx::TexOpCaps::DotProduct3),
    CAPS_FLAG(D3DTEXOPCAPS_LERP, Gfx::TexOpCaps::Lerp),
    CAPS_FLAG(D3DTEXOPCAPS_MODULATE, Gfx::TexOpCaps::Modulate),
    CAPS_FLAG(D3DTEXOPCAPS_MODULATE2X, Gfx::TexOpCaps::Modulate2X),
    CAPS_FLAG(D3DTEXOPCAPS_MODULATE4X, Gfx::TexOpCaps::Modulate4X),
    CAPS_FLAG(D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR, Gfx::TexOpCaps::ModulateAlphaAddColour),
    CAPS_FLAG(D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA, Gfx::TexOpCaps::ModulateColourAddAlpha),
    CAPS_FLAG(D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR, Gfx::TexOpCaps::ModulateInvAlphaAddColour),
    CAPS_FLAG(D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA, Gfx::TexOpCaps::ModulateInvColourAddAlpha),
    CAPS_FLAG(D3DTEXOPCAPS_MULTIPLYADD, Gfx::TexOpCaps::MultiplyAdd),
    CAPS_FLAG(D3DTEXOPCAPS_PREMODULATE, Gfx::TexOpCaps::PreModulate),
    CAPS_FLAG(D3DTEXOPCAPS_SELECTARG1, Gfx::TexOpCaps::SelectArg1),
    CAPS_FLAG(D3DTEXOPCAPS_SELECTARG2, Gfx::TexOpCaps::SelectArg2),
    CAPS_FLAG(D3DTEXOPCAPS_SUBTRACT, Gfx::TexOpCaps::Subtract),
};
const CapsFlag kVertexFlags[] = {
    CAPS_FLAG(D3DVTXPCAPS_DIRECTIONALLIGHTS, Gfx::VtxPCaps::DirectionalLights),
    CAPS_FLAG(D3DVTXPCAPS_LOCALVIEWER, Gfx::VtxPCaps::LocalViewer),
    CAPS_FLAG(D3DVTXPCAPS_MATERIALSOURCE7, Gfx::VtxPCaps::MaterialSource7),
    CAPS_FLAG(D3DVTXPCAPS_POSITIONALLIGHTS, Gfx::VtxPCaps::PositionalLights),
    CAPS_FLAG(D3DVTXPCAPS_TEXGEN, Gfx::VtxPCaps::TexGen),
    CAPS_FLAG(D3DVTXPCAPS_TWEENING, Gfx::VtxPCaps::Tweening),
};

#undef CAPS_FLAG

// N is deduced from the array, so a table can grow without a count to update. A flag prints true
// when its bit is set in the word; bits that have no table entry are not logged.
template <size_t N>
void LogCapsFlags(const char* category, uint32_t word, const CapsFlag (&flags)[N])
{
    for (const CapsFlag& flag : flags)
        LogInfo(" %s[%s] = %s\n", category, flag.name, (word & flag.value) ? "true" : "false");
}

const char* DeviceTypeName(Gfx::DeviceType type)
{
    switch (type)
    {
    case Gfx::DeviceType::Hal:
        return "HAL";
    case Gfx::DeviceType::Software:
        return "SW";
    case Gfx::DeviceType::Ref:
        return "REF";
    }
    return "???";
}

} // namespace

// Call this with the caps of the device in use: each call overwrites the three global words and
// m_BlendStagesUsed, which is why the method is not const.
void ARenderManager::LogDeviceCaps(const Gfx::Caps& caps)
{
    LogInfo("Device caps:\n");
    LogInfo(" DeviceType = %s\n", DeviceTypeName(caps.deviceType));
    LogInfo("Device %s hardware TnL\n",
            (caps.devCaps & Gfx::DevCaps::HwTransformAndLight) ? "supports" : "does NOT support");
    // Prints the high and low 16 bits in hexadecimal, so a word of 0xFFFF0200 appears as ffff,200.
    LogInfo("PixelShaderVersion = %x,%x\n", caps.pixelShaderVersion >> 16, caps.pixelShaderVersion & 0xFFFF);
    LogInfo("VertexShaderVersion = %x,%x\n", caps.vertexShaderVersion >> 16, caps.vertexShaderVersion & 0xFFFF);

    LogCapsFlags("Caps2", caps.caps2, kCaps2Flags);
    LogCapsFlags("PrimitiveMiscCaps", caps.primitiveMiscCaps, kMiscFlags);
    LogCapsFlags("CursorCaps", caps.cursorCaps, kCursorFlags);
    LogCapsFlags("TextureCaps", caps.textureCaps, kTextureFlags);
    LogCapsFlags("ZCmpCaps", caps.zCmpCaps, kCmpFlags);
    LogCapsFlags("AlphaCmpCaps", caps.alphaCmpCaps, kCmpFlags);
    LogCapsFlags("SrcBlendCaps", caps.srcBlendCaps, kBlendFlags);
    // Stores the whole word, including bits the table does not name.
    g_DeviceSrcBlendCaps = caps.srcBlendCaps;
    LogCapsFlags("DestBlendCaps", caps.destBlendCaps, kBlendFlags);
    g_DeviceDestBlendCaps = caps.destBlendCaps;
    LogCapsFlags("TextureOpCaps", caps.textureOpCaps, kTexOpFlags);
    g_DeviceTextureOpCaps = caps.textureOpCaps;
    LogCapsFlags("VertexProcessingCaps", caps.vertexProcessingCaps, kVertexFlags);

    LogInfo(" MaxTextureBlendStages = %i\n", int(caps.maxTextureBlendStages));
    LogInfo(" MaxSimultaneousTextures = %i\n", int(caps.maxSimultaneousTextures));
    // Caps the device's figure at kMaxBlendStages, which is 4: a device reporting 8 gives 4, one
    // reporting 2 gives 2. The cast gives both arguments type int, as std::min deduces a single
    // type from them.
    m_BlendStagesUsed = std::min(int(caps.maxTextureBlendStages), kMaxBlendStages);
    LogInfo(" BlendStages used = %i\n", m_BlendStagesUsed);
    LogInfo("End of caps\n");
}
