// The texture-effect kinds against a recording device: when each adds a
// stage, the states it sets at stage 0 and above, its texture transform, the
// glow's attributes and pulse, creation by type name, and the main scene
// renderer's environment map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Xml.h"
#include "Platform/Graphics/Device.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/Material.h"
#include "Render/RenderConVars.h"
#include "Render/RenderItem.h"
#include "Render/RenderManager.h"
#include "Render/RenderPassTable.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/SkyShader.h"
#include "Render/Texture.h"
#include "Render/TextureEffectKinds.h"
#include "Render/TextureManager.h"
#include "RenderTestSupport.h"
#include "Root/FileManager.h"

using namespace Gfx;

namespace
{

// The caps words as the render manager records them.
void RecordCaps()
{
    // The globals hold a copy of the caps, so a change to GetTestSettings() reaches them only when
    // this runs again after it.
    Caps caps;
    FillCaps(&caps);
    g_DeviceTextureOpCaps = caps.textureOpCaps;
    g_DeviceSrcBlendCaps = caps.srcBlendCaps;
    g_DeviceDestBlendCaps = caps.destBlendCaps;
}

// Fixture that joins the render state to a recording device, so tests can read back what an effect
// set without drawing anything. The tests lean on process-wide globals (caps words, blend stage
// limit, r_EnvMap), which TearDown puts back.
class TextureEffectKindsTest : public ::testing::Test
{
protected:
    // The device is attached first, because the reset and the texture work that follow go through
    // it. The file manager is made before the texture manager and deleted after it.
    void SetUp() override
    {
        RenderState::Init(&m_device);
        RenderState::SetEffect(nullptr);
        RenderState::Reset();
        m_files = new AFileManager();
        m_textures = new ATextureManager();
        RecordCaps();
        // Room for several stages in a pass. A test that needs a tighter limit overwrites this
        // value, and TearDown returns it to 0.
        g_RenderPassTable.m_BlendStageLimit = 4;
    }

    // Restores the globals here and not at the end of each test body, because a failed ASSERT
    // leaves the body early while TearDown still runs.
    void TearDown() override
    {
        GetTestSettings() = TestSettings();
        // Must follow the settings reset above; in the other order the globals would keep the caps
        // a test had hidden.
        RecordCaps();
        g_RenderPassTable.m_BlendStageLimit = 0;
        r_EnvMap.SetInt(1);
        RenderState::Reset();
        delete m_textures;
        delete m_files;
        // Detaches the render state before m_device is destroyed with the fixture, so the global
        // state is not left pointing at a dead device.
        RenderState::Init(nullptr);
    }

    // Registers a texture under the given name and gives it a real 4 x 4 device texture. Effects
    // that look a texture up by name then find this one: a NormalGlow made after
    // MakeTexture("strip1.tga") holds that same pointer as its strip.
    ATexture* MakeTexture(const char* name)
    {
        ATexture* texture = m_textures->GetTexture(name);
        Texture* t = nullptr;
        EXPECT_EQ(m_device.CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &t), Ok);
        texture->SetD3DTexture(t);
        // Drops only the reference from CreateTexture; the ATexture keeps the device texture alive
        // from here on.
        t->Release();
        return texture;
    }

    // Reads the last recorded value of a stage state. A count of zero means it was not set, and
    // 0xDEAD comes back in its place, so a state that was left alone cannot pass for one that was
    // set to 0.
    uint32_t Stage(int stage, TSS::Type type)
    {
        uint32_t value = 0, count = 0;
        RenderState::GetStageStateRecord(uint32_t(stage), type, &value, &count);
        return count ? value : 0xDEADu;
    }

    // The same for render states. The wrap state check depends on it: it expects 0, which an
    // untouched record could otherwise seem to satisfy.
    uint32_t State(RS::Type state)
    {
        uint32_t value = 0, count = 0;
        RenderState::GetRenderStateRecord(state, &value, &count);
        return count ? value : 0xDEADu;
    }

    // Asks the device and not RenderState, so a transform that was stored but not passed on would
    // show up as a mismatch.
    D3DXMATRIX TextureMatrix(int stage)
    {
        D3DXMATRIX m;
        m_device.GetTransform(Transform::Type(Transform::Texture0 + uint32_t(stage)), &m);
        return m;
    }

    RenderTest::ScratchGameFolder m_folder{"TextureEffectKinds"};
    RecordingDevice m_device;
    RenderTest::LogCapture m_log;
    AModelTextureEffectPool m_pool;
    AFileManager* m_files = nullptr;
    ATextureManager* m_textures = nullptr;
};

using StageStates = std::vector<std::pair<TSS::Type, uint32_t>>;

// Calls ApplyStageStates directly, without BuildPass or a pass table, so each kind can be put at a
// pass and stage of the test's choosing and its raw states compared with a table.
TEST_F(TextureEffectKindsTest, EachKindSetsItsStagesAtStageZeroAndAbove)
{
    ATexture* decalTexture = MakeTexture("decal.tga");
    MakeTexture("strip1.tga");
    AModelTextureEffect_EnvMap env;
    env.m_pTexture = MakeTexture("sky.tga");
    AModelTextureEffect_FlatDecal decal;
    decal.SetTexture(decalTexture);
    decal.SetSize(2.0f, 4.0f);
    AModelTextureEffect_Ghost ghost;
    ghost.m_Strength = 0.5f;
    AModelTextureEffect_NormalGlow glow;
    AModelTextureEffect_Pattern pattern;
    pattern.m_pTexture = decalTexture;
    pattern.m_Width = pattern.m_Length = 1.0f;
    AModelTextureEffect_Test test;

    // A texture coordinate index carries the generation mode in its high bits and the coordinate
    // set in its low bits, so the expected value at stage 1 is the mode | 1 and at stage 0 the
    // bare mode.
    const uint32_t pos = TCI::CameraSpacePosition, nrm = TCI::CameraSpaceNormal;
    // The same effect appears at several places because its states depend on them. In pass 0 a
    // decal blends over Current, but in a later pass it selects its own texture, as the base
    // colour is not in that pass. A ghost at stage 0 has to modulate texture and diffuse itself,
    // while above stage 0 it keeps the colour of Current and only scales its alpha by the texture
    // factor.
    struct Case
    {
        const char* what;
        AModelTextureEffect* effect;
        int pass, stage;
        // Only the states listed here are compared; others that the effect sets are not checked.
        StageStates states;
    } cases[] = {
        {"env map", &env, 0, 1,
         {{TSS::ColourOp, TOP::Modulate2X}, {TSS::ColourArg1, TA::Current}, {TSS::ColourArg2, TA::Texture},
          {TSS::AlphaOp, TOP::SelectArg1}, {TSS::AlphaArg1, TA::Current}, {TSS::MinFilter, Filter::Linear},
          {TSS::TextureTransformFlags, TTF::Count2}, {TSS::TexCoordIndex, nrm | 1}}},
        {"decal in pass 0", &decal, 0, 1,
         {{TSS::ColourOp, TOP::BlendTextureAlpha}, {TSS::ColourArg1, TA::Texture}, {TSS::ColourArg2, TA::Current},
          {TSS::AlphaOp, TOP::SelectArg1}, {TSS::AlphaArg1, TA::Texture}, {TSS::AddressU, Address::Clamp},
          {TSS::AddressV, Address::Clamp}, {TSS::TextureTransformFlags, TTF::Count2}, {TSS::TexCoordIndex, pos | 1}}},
        {"decal at stage 0 of a later pass", &decal, 1, 0,
         {{TSS::ColourOp, TOP::SelectArg1}, {TSS::ColourArg1, TA::Texture}, {TSS::AlphaOp, TOP::SelectArg1},
          {TSS::AlphaArg1, TA::Texture}, {TSS::TexCoordIndex, pos}}},
        {"decal above stage 0 of a later pass", &decal, 1, 2,
         {{TSS::ColourOp, TOP::SelectArg1}, {TSS::ColourArg1, TA::Texture}, {TSS::AlphaOp, TOP::Add},
          {TSS::AlphaArg1, TA::Current}, {TSS::AlphaArg2, TA::Texture}, {TSS::TexCoordIndex, pos | 2}}},
        {"ghost at stage 0", &ghost, 0, 0,
         {{TSS::ColourOp, TOP::Modulate}, {TSS::ColourArg1, TA::Texture}, {TSS::ColourArg2, TA::Diffuse},
          {TSS::AlphaOp, TOP::SelectArg1}, {TSS::AlphaArg1, TA::TFactor}}},
        {"ghost above stage 0", &ghost, 0, 1,
         {{TSS::ColourOp, TOP::SelectArg1}, {TSS::ColourArg1, TA::Current}, {TSS::AlphaOp, TOP::Modulate},
          {TSS::AlphaArg1, TA::TFactor}, {TSS::AlphaArg2, TA::Current}}},
        {"glow at stage 0", &glow, 0, 0,
         {{TSS::ColourOp, TOP::SelectArg1}, {TSS::ColourArg1, TA::TFactor}, {TSS::AlphaOp, TOP::SelectArg1},
          {TSS::AlphaArg1, TA::Texture}, {TSS::AddressU, Address::Clamp}, {TSS::TexCoordIndex, nrm}}},
        {"glow above stage 0", &glow, 0, 1,
         {{TSS::ColourOp, TOP::BlendTextureAlpha}, {TSS::ColourArg1, TA::TFactor}, {TSS::ColourArg2, TA::Current},
          {TSS::AlphaOp, TOP::SelectArg1}, {TSS::AlphaArg1, TA::Current}, {TSS::TexCoordIndex, nrm | 1},
          {TSS::TextureTransformFlags, TTF::Count2}}},
        {"pattern", &pattern, 1, 0,
         {{TSS::ColourOp, TOP::SelectArg1}, {TSS::ColourArg1, TA::TFactor}, {TSS::AlphaOp, TOP::AddSigned},
          {TSS::AlphaArg1, TA::Texture}, {TSS::AlphaArg2, TA::TFactor}, {TSS::AddressU, Address::Wrap},
          {TSS::AddressV, Address::Wrap}, {TSS::TexCoordIndex, pos}, {TSS::TextureTransformFlags, TTF::Count2}}},
        {"test", &test, 0, 1,
         {{TSS::ColourOp, TOP::Modulate}, {TSS::ColourArg1, TA::Current}, {TSS::ColourArg2, TA::Texture},
          {TSS::AlphaOp, TOP::SelectArg1}, {TSS::TexCoordIndex, pos | 1}, {TSS::TextureTransformFlags, TTF::Count2}}},
    };
    for (const Case& c : cases)
    {
        // Each case starts from reset states, so it does not lean on what the effect before it
        // set.
        RenderState::Reset();
        ARenderItem item;
        // The scene event is null, so these kinds have to set their states without one.
        c.effect->ApplyStageStates(&item, nullptr, c.pass, c.stage, 1);
        for (const auto& [type, value] : c.states)
            EXPECT_EQ(Stage(c.stage, type), value) << c.what << ", stage state " << type;
    }
    RenderState::Reset();
    ARenderItem item;
    // Render states lie outside the table above, so they are checked on their own. The decal goes
    // to stage 2 to show that the wrap state it clears follows the stage number.
    decal.ApplyStageStates(&item, nullptr, 0, 2, 1);
    EXPECT_EQ(State(RS::Type(RS::Wrap0 + 2)), 0u);
    // The environment map takes its coordinates from the camera-space normal, so normals must be
    // brought back to unit length or a scaled model would shift the picture.
    env.ApplyStageStates(&item, nullptr, 0, 1, 1);
    EXPECT_EQ(State(RS::NormalizeNormals), 1u);
    test.ApplyStageStates(&item, nullptr, 0, 1, 1);
    EXPECT_EQ(State(RS::SrcBlend), Blend::SrcAlpha);
    EXPECT_EQ(State(RS::DestBlend), Blend::InvSrcAlpha);
}

// Runs BuildPass on each kind and reads how many stages it asks for. Zero is how a kind declines,
// whether because a cap is hidden, its own texture is missing or the item's texture does not suit
// it.
TEST_F(TextureEffectKindsTest, EachKindAsksForItsPassOnlyWithItsCapsAndInputs)
{
    ATexture* decalTexture = MakeTexture("decal.tga");
    ATexture* other = MakeTexture("other.tga");
    ATexture* shiny = MakeTexture("shiny.tga");
    // The two specular values sit on either side of the environment map's cut: 0.5 gets a stage
    // and 0.25 does not.
    shiny->m_EnvSpecular = 0.5f;
    ATexture* dull = MakeTexture("dull.tga");
    dull->m_EnvSpecular = 0.25f;
    ATexture* strip = MakeTexture("strip1.tga");
    MakeTexture("tertest.tga");

    struct Case
    {
        const char* what;
        AModelTextureEffect* effect;
        ATexture* itemTexture;
        // Cap bits to take away for this case, so a kind can be refused although its other inputs
        // are good.
        uint32_t hiddenOps, hiddenBlends;
        int stages;
    };
    AModelTextureEffect_EnvMap env, envWithout;
    env.m_pTexture = MakeTexture("sky.tga");
    AModelTextureEffect_FlatDecal decal, filtered, bare;
    decal.SetTexture(decalTexture);
    decal.SetSize(1.0f, 1.0f);
    filtered.SetTexture(decalTexture);
    filtered.SetSize(1.0f, 1.0f);
    // With a filter set, the decal applies only to items whose texture is this very object; the
    // cases try it with shiny and with other.
    filtered.m_pTextureFilter = shiny;
    // The solid ghost keeps its starting strength, the 1.0 of its case, at which there is nothing
    // to fade and no stage is asked for.
    AModelTextureEffect_Ghost ghost, solid;
    ghost.m_Strength = 0.5f;
    AModelTextureEffect_NormalGlow glow;
    // The constructor finds the strip by name, which is why the texture has to exist before the
    // glow is made.
    EXPECT_EQ(glow.m_pStripTexture, strip);
    AModelTextureEffect_Pattern pattern;
    pattern.m_pTexture = decalTexture;
    pattern.m_Width = pattern.m_Length = 1.0f;
    AModelTextureEffect_Test test;
    const std::vector<Case> cases = {
        {"env map on EnvSpecular 0.5", &env, shiny, 0, 0, 1},
        {"env map on EnvSpecular 0.25", &env, dull, 0, 0, 0},
        {"env map without a texture", &envWithout, shiny, 0, 0, 0},
        {"env map without MODULATE2X", &env, shiny, TexOpCaps::Modulate2X, 0, 0},
        {"decal", &decal, other, 0, 0, 1},
        {"decal without a texture", &bare, other, 0, 0, 0},
        {"decal filtered to this texture", &filtered, shiny, 0, 0, 1},
        {"decal filtered to another texture", &filtered, other, 0, 0, 0},
        {"decal without BLENDTEXTUREALPHA", &decal, other, TexOpCaps::BlendTextureAlpha, 0, 0},
        {"decal without SRCALPHA", &decal, other, 0, BlendCaps::SrcAlpha, 0},
        {"ghost 0.5", &ghost, other, 0, 0, 1},
        {"ghost 1.0", &solid, other, 0, 0, 0},
        {"ghost without INVSRCALPHA", &ghost, other, 0, BlendCaps::InvSrcAlpha, 0},
        {"glow", &glow, other, 0, 0, 1},
        {"glow without SELECTARG1", &glow, other, TexOpCaps::SelectArg1, 0, 0},
        {"pattern", &pattern, other, 0, 0, 1},
        {"pattern without ADDSIGNED", &pattern, other, TexOpCaps::AddSigned, 0, 0},
        {"test", &test, other, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        GetTestSettings().hiddenTextureOps = c.hiddenOps;
        GetTestSettings().hiddenBlends = c.hiddenBlends;
        // The hidden bits count only once they are copied to the globals, so this stands between
        // the settings and BuildPass.
        RecordCaps();
        ARenderItem item;
        item.m_Material.SetTexture(0, c.itemTexture);
        // A fresh info for each case, because BuildPass writes into the one it is given and an old
        // stage count would hide a refusal.
        ATextureEffectPassInfo info;
        c.effect->BuildPass(&item, 0, &info);
        EXPECT_EQ(info.m_StageCount, c.stages) << c.what;
    }
    // Full caps again, or the last case's settings would carry over into the checks below.
    GetTestSettings() = TestSettings();
    RecordCaps();

    // Pass settings of the kinds that ask for more than a stage.
    ARenderItem item;
    item.m_Material.SetTexture(0, other);
    ATextureEffectPassInfo info;
    ghost.BuildPass(&item, 0, &info);
    EXPECT_TRUE(info.m_bReplacesBase);
    EXPECT_TRUE(info.m_bAlphaBlend);
    // Strength 0.5 goes into the alpha byte: 0.5 * 255 = 127.5, rounded to 0x80. The colour bytes
    // stay 0, as the ghost's stages read only the factor's alpha.
    EXPECT_EQ(info.m_TextureFactor, 0x80000000u);
    info = ATextureEffectPassInfo();
    pattern.BuildPass(&item, 0, &info);
    EXPECT_TRUE(info.m_bOwnPass);
    // No colour was set on this pattern, so opaque white is what a new one starts with.
    EXPECT_EQ(info.m_TextureFactor, 0xFFFFFFFFu);
    info = ATextureEffectPassInfo();
    // The second argument is the last pass so far. With 1 the item already has a later pass, and
    // the glow declines although its caps and strip are there.
    glow.BuildPass(&item, 1, &info);
    EXPECT_EQ(info.m_StageCount, 0) << "a glow needs the last pass to be pass 0";
    info = ATextureEffectPassInfo();
    // A decal without a texture asks for no stage but still fills in the blend settings, so
    // m_bAlphaBlend does not tell whether a stage was added; m_StageCount does.
    bare.BuildPass(&item, 0, &info);
    EXPECT_TRUE(info.m_bAlphaBlend);
    EXPECT_EQ(info.m_SrcBlend, Blend::SrcAlpha);
}

// Goes through BeginPasses to see what becomes of a glow that does not fit. It is dropped and not
// moved to a new pass, so the pass count stays what the other effects made it.
TEST_F(TextureEffectKindsTest, AGlowCannotOpenAPass)
{
    MakeTexture("strip1.tga");
    AModelTextureEffect_NormalGlow glow;
    AModelTextureEffect_Pattern pattern;
    pattern.m_pTexture = MakeTexture("p.tga");
    pattern.m_Width = pattern.m_Length = 1.0f;
    // The event has no scene renderer, so no environment map joins in and the counts come from the
    // base and the effects added here.
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
    // With a limit of 4 the base takes stage 0 and the glow stage 1: one pass, two stages. With 2
    // the glow finds no room, which leaves one pass of one stage. Behind the pattern, which takes
    // pass 1 for itself, the last pass is no longer 0, so there are two passes and pass 0 keeps
    // only the base.
    struct Case
    {
        const char* what;
        int blendStages;
        bool patternFirst;
        int passes, pass0Stages;
    } cases[] = {
        {"room in pass 0", 4, false, 1, 2},
        {"pass 0 full", 2, false, 1, 1},
        {"after a pass of its own", 4, true, 2, 1},
    };
    for (const auto& c : cases)
    {
        g_RenderPassTable.m_BlendStageLimit = c.blendStages;
        ARenderItem item;
        if (c.patternFirst)
            item.AddTextureEffect(&pattern, 0, 1);
        item.AddTextureEffect(&glow, 0, 1);
        // BeginPasses fills g_RenderPassTable, so the stage count below is valid only after this
        // call.
        EXPECT_EQ(item.BeginPasses(&event), c.passes) << c.what;
        EXPECT_EQ(g_RenderPassTable.m_Passes[0].m_StageCount, c.pass0Stages) << c.what;
    }
}

// The stage feeds camera-space positions into the texture matrix, so the matrix has to undo the
// view before it maps the decal's rectangle to 0..1. A tilted camera is used so that a missing or
// wrong inverse would shift the results.
TEST_F(TextureEffectKindsTest, DecalTransformMapsItsCentreToTheTextureMiddle)
{
    D3DXMATRIX view;
    D3DXVECTOR3 eye(3.0f, -8.0f, 5.0f), at(1.0f, 2.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
    const D3DXVECTOR3 centre(1.0f, 2.0f, 0.5f);
    D3DXMATRIX texture;
    BuildDecalTextureTransform(view, centre, 4.0f, 2.0f, 0.5f * D3DX_PI, &texture);
    // The decal is 4 wide and 2 long. Moving 2 along +y gives u = 0.5 - 2/4 = 0, and moving 1
    // along +x gives v = 0.5 + 1/2 = 1. Moving along z changes neither, because the decal is
    // projected straight down that axis.
    struct Case
    {
        D3DXVECTOR3 world;
        float u, v;
    } cases[] = {
        {centre, 0.5f, 0.5f},
        // Rotated a quarter turn: world +y runs along -u, world +x along v.
        {centre + D3DXVECTOR3(0.0f, 2.0f, 0.0f), 0.0f, 0.5f},
        {centre + D3DXVECTOR3(1.0f, 0.0f, 0.0f), 0.5f, 1.0f},
        {centre + D3DXVECTOR3(0.0f, 0.0f, 3.0f), 0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        D3DXVECTOR3 camera, uv;
        // World to camera first, as the device does for generated coordinates, then camera to
        // texture.
        D3DXVec3TransformCoord(&camera, &c.world, &view);
        D3DXVec3TransformCoord(&uv, &camera, &texture);
        EXPECT_NEAR(uv.x, c.u, 1e-4);
        EXPECT_NEAR(uv.y, c.v, 1e-4);
    }

    // The stage gets the same matrix for the current view.
    RenderState::SetViewMatrix(view);
    // Same centre, size and angle as above, this time through the setters, so both ways must give
    // the same sixteen numbers.
    AModelTextureEffect_FlatDecal decal;
    decal.SetPosition(centre.x, centre.y, centre.z);
    decal.SetSize(4.0f, 2.0f);
    decal.SetRotation(0.5f * D3DX_PI);
    ARenderItem item;
    decal.ApplyStageStates(&item, nullptr, 0, 1, 1);
    D3DXMATRIX set = TextureMatrix(1);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(set.m[i / 4][i % 4], texture.m[i / 4][i % 4]);
}

// Sets m_PulseTime by hand to stop the pulse at known points. The three values checked fit 0.5 +
// 0.5 * cos(PulseTime * PulseRate): 1 at time 0, 0.5 at a quarter of the cycle and 0 at half of
// it.
TEST_F(TextureEffectKindsTest, GlowPulsesBetweenItsColoursAndPowers)
{
    MakeTexture("strip1.tga");
    AModelTextureEffect_NormalGlow glow;
    glow.m_MinGlowColour = 0x00000000u;
    glow.m_MaxGlowColour = 0xFF00FF00u;
    glow.m_MinPower = 0.5f;
    glow.m_MaxPower = 2.0f;
    glow.m_PulseTime = 0.0f;
    EXPECT_FLOAT_EQ(glow.GetPulse(), 1.0f);
    ARenderItem item;
    ATextureEffectPassInfo info;
    glow.BuildPass(&item, 0, &info);
    // At pulse 1 the texture factor is exactly the maximum colour, with nothing of the minimum
    // mixed in.
    EXPECT_EQ(info.m_TextureFactor, 0xFF00FF00u);
    // This flag is what keeps a glow from starting a pass when there is no room in the current
    // one.
    EXPECT_FALSE(info.m_bMayOpenPass);
    glow.ApplyStageStates(&item, nullptr, 0, 1, 1);
    D3DXMATRIX m = TextureMatrix(1);
    // The power sits in the z row of the matrix, so it scales the z of the camera-space normal; at
    // pulse 1 it is m_MaxPower.
    EXPECT_FLOAT_EQ(m._31, 2.0f);
    EXPECT_FLOAT_EQ(m._41, 1.0f - 2.0f);
    EXPECT_FLOAT_EQ(m._14, 1.0f);

    // Dividing by the rate makes the angle a quarter turn whatever the starting rate is. Pi is
    // rounded here, hence the NEAR checks from this point on.
    glow.m_PulseTime = 0.5f * D3DX_PI / glow.m_PulseRate;
    EXPECT_NEAR(glow.GetPulse(), 0.5f, 1e-6);
    glow.m_PulseTime = D3DX_PI / glow.m_PulseRate;
    EXPECT_NEAR(glow.GetPulse(), 0.0f, 1e-6);
    glow.ApplyStageStates(&item, nullptr, 0, 1, 1);
    m = TextureMatrix(1);
    EXPECT_NEAR(m._31, 0.5f, 1e-6);
    EXPECT_NEAR(m._41, -0.5f, 1e-6);
}

// GlowColour and Power each set both ends of their range, and a Min or Max attribute after them
// replaces one end. A value that cannot be read is logged and skipped, and Load still returns
// true.
TEST_F(TextureEffectKindsTest, GlowAttributesAreReadInOrderAndBadOnesKeepTheirValues)
{
    // Four numbers are red, green, blue and alpha from 0 to 1, so "0 0 1 0.5" becomes 0x800000FF,
    // while a single number is taken as the packed colour. Power 3 followed by MinPower 0.5 gives
    // 0.5 to 3. The bad PulseRate leaves 2.0 in place and does not stop Power, which comes after
    // it, from being read.
    struct Case
    {
        const char* xml;
        uint32_t minColour, maxColour;
        float pulseRate, minPower, maxPower;
        bool error;
    } cases[] = {
        {"<TextureEffect Type=\"NormalGlow\"/>", 0, 0, 2.0f, 1.0f, 1.0f, false},
        {"<TextureEffect GlowColour=\"1 0 0 1\"/>", 0xFFFF0000u, 0xFFFF0000u, 2.0f, 1.0f, 1.0f, false},
        {"<TextureEffect GlowColour=\"255\" MaxGlowColour=\"0 0 1 0.5\"/>", 255u, 0x800000FFu, 2.0f, 1.0f, 1.0f,
         false},
        {"<TextureEffect Power=\"3\" MinPower=\"0.5\" PulseRate=\"4\"/>", 0, 0, 4.0f, 0.5f, 3.0f, false},
        {"<TextureEffect PulseRate=\"fast\" Power=\"2\"/>", 0, 0, 2.0f, 2.0f, 2.0f, true},
        {"<TextureEffect GlowColour=\"red\"/>", 0, 0, 2.0f, 1.0f, 1.0f, true},
    };
    for (const auto& c : cases)
    {
        // A capture of its own for each case, so an error logged by one case does not count
        // against the next.
        RenderTest::LogCapture log;
        Gimbrel::TXmlReader reader;
        ASSERT_TRUE(reader.Parse(c.xml, int32_t(std::string(c.xml).size())));
        // Steps onto the element; Load reads the attributes of the node the reader stands on.
        ASSERT_TRUE(reader.NextNode());
        AModelTextureEffect_NormalGlow glow;
        EXPECT_TRUE(glow.Load(reader)) << c.xml;
        EXPECT_EQ(glow.m_MinGlowColour, c.minColour) << c.xml;
        EXPECT_EQ(glow.m_MaxGlowColour, c.maxColour) << c.xml;
        EXPECT_EQ(glow.m_PulseRate, c.pulseRate) << c.xml;
        EXPECT_EQ(glow.m_MinPower, c.minPower) << c.xml;
        EXPECT_EQ(glow.m_MaxPower, c.maxPower) << c.xml;
        // Compared both ways: a bad value must log something and a good line must log nothing.
        EXPECT_EQ(!log.Lines().empty(), c.error) << c.xml;
    }
}

TEST_F(TextureEffectKindsTest, KindsAreMadeByTypeNameAndOthersReadNothing)
{
    const char* kinds[] = {"EnvMap", "FlatDecal", "Ghost", "NormalGlow", "Pattern", "Test"};
    Gimbrel::TXmlReader reader;
    // 44 is the length of this text in characters and has to be changed along with it. The one
    // node serves all six kinds, so most of them meet attributes that are not theirs and must
    // still load.
    ASSERT_TRUE(reader.Parse("<TextureEffect Type=\"Ghost\" GlowColour=\"1\"/>", 44));
    ASSERT_TRUE(reader.NextNode());
    for (const char* type : kinds)
    {
        AModelTextureEffect* effect = AModelTextureEffect::CreateByType(type);
        ASSERT_NE(effect, nullptr) << type;
        // The class name is the type name behind a fixed prefix, so a name wired to the wrong
        // class fails here.
        EXPECT_EQ(std::string(effect->GetClassInfo()->GetName()), std::string("AModelTextureEffect_") + type);
        EXPECT_TRUE(effect->Load(reader)) << type;
        // The caller owns what CreateByType returns.
        delete effect;
    }
    // An unknown, an empty and a null name all give null, so callers have to check before they use
    // the result.
    EXPECT_EQ(AModelTextureEffect::CreateByType("Sparkle"), nullptr);
    EXPECT_EQ(AModelTextureEffect::CreateByType(""), nullptr);
    EXPECT_EQ(AModelTextureEffect::CreateByType(nullptr), nullptr);
}

// Covers two separate steps: AddPassTextureEffects offers the map according to r_EnvMap, and
// BeginPass refreshes the map's texture from the current sky.
TEST_F(TextureEffectKindsTest, MainSceneRendererAddsItsEnvironmentMapWhenSwitchedOn)
{
    AMainSceneRenderer renderer;
    ASSERT_NE(renderer.m_pEnvironmentMap, nullptr);
    ATextureEffectList list;
    // The map is offered although no texture has been set on it here; turning that down is left to
    // the effect's own BuildPass.
    renderer.AddPassTextureEffects(1, &list);
    ASSERT_EQ(list.m_Count, 1);
    EXPECT_EQ(list.m_pEffects[0], renderer.m_pEnvironmentMap);
    r_EnvMap.SetInt(0);
    ATextureEffectList none;
    renderer.AddPassTextureEffects(1, &none);
    EXPECT_EQ(none.m_Count, 0);
    // A leftover texture is planted so that the null check proves BeginPass clears it, and not
    // just that it was empty from the start.
    renderer.m_pEnvironmentMap->m_pTexture = MakeTexture("stale.tga");
    renderer.BeginPass();
    EXPECT_EQ(renderer.m_pEnvironmentMap->m_pTexture, nullptr) << "no sky shader";

    // Constructing the sky shader is enough for the renderer to find it; nothing hands it over.
    // r_EnvMap is still 0 here, so BeginPass updates the texture even while the map is switched
    // off.
    ASkyShader sky;
    sky.SetSkyNumber(3);
    renderer.BeginPass();
    ASSERT_NE(renderer.m_pEnvironmentMap->m_pTexture, nullptr);
    EXPECT_EQ(renderer.m_pEnvironmentMap->m_pTexture, sky.GetSkyTexture());
    EXPECT_STREQ(renderer.m_pEnvironmentMap->m_pTexture->GetName(), ASkyShader::SKY_PICTURES[3]);
}

} // namespace
