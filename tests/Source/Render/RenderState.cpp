// The render-state cache against a recording device: which calls reach the
// device, and when.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/Graphics/RecordingDevice.h"
#include "Render/Effect.h"
#include "Render/Material.h"
#include "Render/RenderConVars.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "RenderTestSupport.h"

using namespace Gfx;

namespace
{

// Float render states travel as 32-bit integers that hold the float's bits. Copying the bytes
// gives that pattern, where a cast would turn 0.002 into 0.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class RenderStateTest : public ::testing::Test
{
protected:
    // Render state is static and carries over between tests, so settings, effect, records and sun
    // are all put back here. ClearCalls comes last, so that calls made during the setup do not
    // count in a test.
    void SetUp() override
    {
        r_Fog.SetInt(1);
        r_Specular.SetInt(1);
        RenderState::Init(&device);
        RenderState::SetEffect(nullptr);
        RenderState::Reset();
        RenderState::ClearSunLight();
        device.ClearCalls();
    }

    // The static state must let go of the device before this fixture destroys it. The textures are
    // deleted after the reset, when the records no longer name them, and while the device member
    // still exists.
    void TearDown() override
    {
        RenderState::Reset();
        RenderState::Init(nullptr);
        r_Fog.SetInt(1);
        r_Specular.SetInt(1);
        for (ATexture* t : m_textures)
            delete t;
    }

    // Makes a texture with a device object of its own, so two textures from here count as
    // different in the cache. The fixture keeps the pointer and deletes it in TearDown.
    ATexture* MakeTexture(const char* name)
    {
        Texture* t = nullptr;
        EXPECT_EQ(device.CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &t), Ok);
        ATexture* texture = new ATexture(name);
        texture->SetD3DTexture(t);
        // Gives up the reference from CreateTexture. The device object then lives as long as the
        // ATexture that holds it.
        t->Release();
        m_textures.push_back(texture);
        return texture;
    }

    RecordingDevice device;
    RenderTest::LogCapture m_log;
    std::vector<ATexture*> m_textures;
};

TEST_F(RenderStateTest, RequestsAreCountedAgainstTheCallsThatReachTheDevice)
{
    ATexture* texture = MakeTexture("counted");
    // Requests and device calls are counted apart. Three rounds of three calls make 9 requests,
    // but just the first round reaches the device: one render state and one stage state make 2
    // state calls, plus 1 texture call.
    device.ResetStats();
    RenderState::ResetRequestCount();
    for (int i = 0; i < 3; ++i)
    {
        RenderState::SetRenderState(RS::ZEnable, 1);
        RenderState::SetTextureStageState(0, TSS::AddressU, Address::Clamp);
        RenderState::SetTexture(0, texture);
    }
    EXPECT_EQ(RenderState::GetRequestCount(), 9u);
    EXPECT_EQ(device.GetStats().stateCalls, 2u);
    EXPECT_EQ(device.GetStats().textureCalls, 1u);
    RenderState::ResetRequestCount();
    EXPECT_EQ(RenderState::GetRequestCount(), 0u);
}

TEST_F(RenderStateTest, AStateSetTwiceIsSentOnceAndAgainAfterAReset)
{
    RenderState::SetRenderState(RS::ZEnable, 1);
    RenderState::SetRenderState(RS::ZEnable, 1);
    EXPECT_EQ(device.CountRenderState(RS::ZEnable), 1u);
    // A changed value passes the cache, which raises the count to 2.
    RenderState::SetRenderState(RS::ZEnable, 0);
    EXPECT_EQ(device.CountRenderState(RS::ZEnable), 2u);
    // Reset forgets what was sent. The device already has 0 for this state, yet the next request
    // for 0 goes out as the third call.
    RenderState::Reset();
    RenderState::SetRenderState(RS::ZEnable, 0);
    EXPECT_EQ(device.CountRenderState(RS::ZEnable), 3u);

    // Records are kept per stage: the repeat on stage 2 is held back, while the same value on
    // stage 3 still has to be sent.
    RenderState::SetTextureStageState(2, TSS::AddressU, Address::Clamp);
    RenderState::SetTextureStageState(2, TSS::AddressU, Address::Clamp);
    RenderState::SetTextureStageState(3, TSS::AddressU, Address::Clamp);
    EXPECT_EQ(device.CountStageState(2, TSS::AddressU), 1u);
    EXPECT_EQ(device.CountStageState(3, TSS::AddressU), 1u);

    RenderState::SetVertexFormat(FVF::XYZ | FVF::Tex1);
    RenderState::SetVertexFormat(FVF::XYZ | FVF::Tex1);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetVertexFormat), 1u);
    RenderState::Reset();
    // After a reset the format reads as a marker for "not set", so the next request differs from
    // it and is sent.
    EXPECT_EQ(RenderState::GetVertexFormat(), RenderState::UNSET_VERTEX_FORMAT);
    RenderState::SetVertexFormat(FVF::XYZ | FVF::Tex1);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetVertexFormat), 2u);
}

TEST_F(RenderStateTest, ForcedStatesAlwaysReachTheDeviceAndUpdateTheRecord)
{
    // The counts add up as follows: the first set sends 1, forcing the same value sends 2, forcing
    // a new value sends 3. The record then holds the forced value and a count of 3, which is why
    // the final plain set is held back.
    RenderState::SetRenderState(RS::CullMode, Cull::CW);
    RenderState::ForceRenderState(RS::CullMode, Cull::CW);
    RenderState::ForceRenderState(RS::CullMode, Cull::CCW);
    EXPECT_EQ(device.CountRenderState(RS::CullMode), 3u);
    uint32_t value = 0, count = 0;
    ASSERT_TRUE(RenderState::GetRenderStateRecord(RS::CullMode, &value, &count));
    EXPECT_EQ(value, uint32_t(Cull::CCW));
    EXPECT_EQ(count, 3u);
    RenderState::SetRenderState(RS::CullMode, Cull::CCW); // the record holds it
    EXPECT_EQ(device.CountRenderState(RS::CullMode), 3u);
}

TEST_F(RenderStateTest, IndicesOutOfRangeAreLoggedAndDropped)
{
    // 174 and 500 lie outside the render states, 8 and 9 outside the stages, 29 outside the stage
    // state types. The -2 is refused although -1 is a valid argument for this call. Seven calls
    // give seven log lines and none for the device.
    RenderState::SetRenderState(174, 1);
    RenderState::ForceRenderState(500, 1);
    RenderState::SetTextureStageState(8, TSS::ColourOp, TOP::Disable);
    RenderState::SetTextureStageState(0, 29, 0);
    RenderState::SetTexture(8, nullptr);
    RenderState::SetRawTexture(9, nullptr);
    RenderState::ResetColourStage(-2);
    EXPECT_TRUE(device.GetCalls().empty());
    EXPECT_EQ(m_log.Lines().size(), 7u);
    // Reading a record out of range returns false, which tells the caller that there is no value
    // to use.
    EXPECT_FALSE(RenderState::GetRenderStateRecord(174, nullptr, nullptr));
    EXPECT_FALSE(RenderState::GetStageStateRecord(8, 0, nullptr, nullptr));
}

TEST_F(RenderStateTest, ColourAndAlphaOpsSetOnlyTheArgumentsTheyUse)
{
    struct Case
    {
        // The operation, and how often each of its two arguments should be sent: SelectArg1 reads
        // the first alone, Disable reads neither, Modulate reads both.
        uint32_t op;
        size_t arg1, arg2;
    } cases[] = {{TOP::SelectArg1, 1, 0}, {TOP::Disable, 0, 0}, {TOP::Modulate, 1, 1}};
    for (const Case& c : cases)
    {
        // Without this reset the cache would hide calls. Modulate would not send the first
        // argument again, because SelectArg1 had already set it to the same value.
        RenderState::Reset();
        device.ClearCalls();
        RenderState::SetColourOp(1, c.op, TA::Texture, TA::Current);
        RenderState::SetAlphaOp(1, c.op, TA::Texture, TA::Current);
        EXPECT_EQ(device.CountStageState(1, TSS::ColourOp), 1u);
        EXPECT_EQ(device.CountStageState(1, TSS::ColourArg1), c.arg1) << c.op;
        EXPECT_EQ(device.CountStageState(1, TSS::ColourArg2), c.arg2) << c.op;
        EXPECT_EQ(device.CountStageState(1, TSS::AlphaOp), 1u);
        EXPECT_EQ(device.CountStageState(1, TSS::AlphaArg1), c.arg1) << c.op;
        EXPECT_EQ(device.CountStageState(1, TSS::AlphaArg2), c.arg2) << c.op;
    }
}

TEST_F(RenderStateTest, ResetStagesByIndex)
{
    // Minus one stands for the basic set-up: stage 0 gets its default operation and arguments, and
    // stage 1 is switched on or off to match.
    RenderState::ResetColourStage(-1);
    EXPECT_EQ(device.CountStageState(0, TSS::ColourOp), 1u);
    EXPECT_EQ(device.CountStageState(0, TSS::ColourArg2), 1u);
    EXPECT_EQ(device.CountStageState(1, TSS::ColourOp), 1u);
    // The records have to be forgotten, or the next call would find its values already set and
    // send nothing to count.
    RenderState::Reset();
    device.ClearCalls();
    // A plain index touches its own stage: stage 1 stays silent this time.
    RenderState::ResetColourStage(0);
    EXPECT_EQ(device.CountStageState(0, TSS::ColourOp), 1u);
    EXPECT_EQ(device.CountStageState(1, TSS::ColourOp), 0u);
    // For a stage above 0 the default is Disable, for colour and alpha alike, as the records below
    // show.
    RenderState::ResetColourStage(3);
    RenderState::ResetAlphaStage(3);
    RenderState::ResetAlphaStage(-1);
    uint32_t value = 0;
    RenderState::GetStageStateRecord(3, TSS::ColourOp, &value, nullptr);
    EXPECT_EQ(value, uint32_t(TOP::Disable));
    RenderState::GetStageStateRecord(3, TSS::AlphaOp, &value, nullptr);
    EXPECT_EQ(value, uint32_t(TOP::Disable));
    RenderState::GetStageStateRecord(0, TSS::AlphaArg1, &value, nullptr);
    EXPECT_EQ(value, uint32_t(TA::Texture));
}

TEST_F(RenderStateTest, SamplerKindsMapToStageStatesAndUnknownKindsAreLogged)
{
    // The kinds are numbers with gaps: 1 and 2 are the two address modes, 5 the magnifying filter
    // and 6 the minifying one. Kind 3 has no stage state here, so it is logged and nothing is
    // sent.
    RenderState::SetSamplerState(1, 1, Address::Clamp);
    RenderState::SetSamplerState(1, 2, Address::Clamp);
    RenderState::SetSamplerState(1, 5, Filter::Linear);
    RenderState::SetSamplerState(1, 6, Filter::Point);
    EXPECT_EQ(device.CountStageState(1, TSS::AddressU), 1u);
    EXPECT_EQ(device.CountStageState(1, TSS::AddressV), 1u);
    EXPECT_EQ(device.CountStageState(1, TSS::MagFilter), 1u);
    EXPECT_EQ(device.CountStageState(1, TSS::MinFilter), 1u);
    device.ClearCalls();
    RenderState::SetSamplerState(1, 3, Address::Clamp);
    EXPECT_TRUE(device.GetCalls().empty());
    // Exactly one line also proves that the four known kinds logged nothing.
    ASSERT_EQ(m_log.Lines().size(), 1u);
    EXPECT_EQ(m_log.Lines()[0], "Unknown sampler command 3\n");
}

TEST_F(RenderStateTest, FogSwitchAndItsParametersGoOutOnce)
{
    // Switching fog on sends four states: the switch, the colour, the vertex mode and the density.
    // There is no start distance, since this fog is described by its density.
    RenderState::SetFog(true);
    EXPECT_EQ(device.CountRenderState(RS::FogEnable), 1u);
    EXPECT_EQ(device.CountRenderState(RS::FogColour), 1u);
    EXPECT_EQ(device.CountRenderState(RS::FogVertexMode), 1u);
    EXPECT_EQ(device.CountRenderState(RS::FogDensity), 1u);
    EXPECT_EQ(device.CountRenderState(RS::FogStart), 0u);
    uint32_t value = 0;
    RenderState::GetRenderStateRecord(RS::FogDensity, &value, nullptr);
    // The density is stored as the bits of the float, not as a converted number.
    EXPECT_EQ(value, Bits(0.002f));
    RenderState::GetRenderStateRecord(RS::FogColour, &value, nullptr);
    EXPECT_EQ(value, 0xFF6464FFu);
    RenderState::SetFog(true);
    // The second request adds nothing, so the total stays at the four calls of the first.
    EXPECT_EQ(device.GetCalls().size(), 4u);
    RenderState::SetFog(false);
    EXPECT_EQ(device.CountRenderState(RS::FogEnable), 2u);
    EXPECT_FALSE(RenderState::IsFogOn());
}

TEST_F(RenderStateTest, WithFogOffInTheSettingsNothingHappens)
{
    // The setting outranks the caller: even SetFog(true) sends no fog state, and the default
    // states leave fog out as well.
    r_Fog.SetInt(0);
    RenderState::SetFog(true);
    RenderState::SetDefaultStates(false);
    EXPECT_EQ(device.CountRenderState(RS::FogEnable), 0u);
    EXPECT_EQ(device.CountRenderState(RS::FogColour), 0u);
    EXPECT_GT(device.GetCalls().size(), 0u); // the rest of the defaults went out
}

TEST_F(RenderStateTest, DefaultStatesInOrder)
{
    // With true the call sends nothing here. The same call with false sends the full list.
    RenderState::SetDefaultStates(true);
    EXPECT_TRUE(device.GetCalls().empty());
    RenderState::SetDefaultStates(false);
    // A reference to the device's own list, not a copy. It is read before ClearCalls empties that
    // list further down.
    const auto& calls = device.GetCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].a, uint32_t(RS::FogEnable)); // fog first
    // Every default value as recorded.
    struct Expect
    {
        // A row describes one call. For a stage state the device records stage, type and value;
        // for a render state it records type and value, and stageIndex is not used.
        bool stage;
        uint32_t stageIndex, type, value;
    } expected[] = {
        {false, 0, RS::Lighting, 1},
        {false, 0, RS::SpecularEnable, 1},
        {false, 0, RS::AlphaBlendEnable, 0},
        {true, 0, TSS::ColourOp, TOP::Modulate},
        {true, 0, TSS::ColourArg1, TA::Texture},
        {true, 0, TSS::ColourArg2, TA::Diffuse},
        {true, 1, TSS::ColourOp, TOP::Disable},
        {true, 0, TSS::AlphaOp, TOP::SelectArg1},
        {true, 0, TSS::AlphaArg1, TA::Texture},
        {false, 0, RS::SrcBlend, Blend::One},
        {false, 0, RS::DestBlend, Blend::Zero},
        {false, 0, RS::ClipPlaneEnable, 0},
        {true, 0, TSS::MinFilter, Filter::Linear},
        {true, 0, TSS::MagFilter, Filter::Linear},
        {true, 0, TSS::AddressU, Address::Wrap},
        {true, 0, TSS::AddressV, Address::Wrap},
        {true, 0, TSS::TexCoordIndex, 0},
        {true, 0, TSS::TextureTransformFlags, TTF::Disable},
    };
    // Calls 0 to 3 belong to fog, so the first row is compared with call 4. The 18 rows end at
    // call 21, for 22 calls in all.
    size_t i = 4; // after the four fog states
    for (const Expect& e : expected)
    {
        // Stops the test before the index runs past the end when fewer calls were made than
        // expected.
        ASSERT_LT(i, calls.size());
        const RecordedCall& c = calls[i++];
        if (e.stage)
        {
            EXPECT_EQ(c.call, DeviceCall::SetTextureStageState);
            EXPECT_EQ(c.a, e.stageIndex);
            EXPECT_EQ(c.b, e.type);
            EXPECT_EQ(c.c, e.value);
        }
        else
        {
            EXPECT_EQ(c.call, DeviceCall::SetRenderState);
            EXPECT_EQ(c.a, e.type);
            EXPECT_EQ(c.b, e.value);
        }
    }
    // Nothing may follow the last row, so a default added to the code has to be added to the table
    // too.
    EXPECT_EQ(i, calls.size());
    // Without specular the specular switch is left out.
    RenderState::Reset();
    device.ClearCalls();
    // The reset above matters here: otherwise the switch could be missing merely because its value
    // was already recorded.
    r_Specular.SetInt(0);
    RenderState::SetDefaultStates(false);
    EXPECT_EQ(device.CountRenderState(RS::SpecularEnable), 0u);
}

TEST_F(RenderStateTest, MaterialsAreComparedWholeAndResentAfterAnEffectSwitch)
{
    AMaterial m;
    m.m_D3DMaterial.specular = {0.5f, 0.5f, 0.5f, 1.0f};
    m.SetTexture(0, MakeTexture("a.tga"));
    // The second argument is the number of texture stages to set, here one.
    RenderState::SetMaterial(m, 1);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetMaterial), 1u);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetTexture), 1u);
    RenderState::SetMaterial(m, 1);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetMaterial), 1u);

    // Only the texture differs: the material itself is not sent again.
    m.SetTexture(0, MakeTexture("b.tga"));
    // The material and its textures are compared separately, so a new texture costs one texture
    // call and no material call.
    RenderState::SetMaterial(m, 1);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetMaterial), 1u);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetTexture), 2u);

    // Another effect: everything again, for all four stages (count -1).
    AEffect other("other");
    // SetEffect returns true when the effect changes and false when it is already current. The
    // change makes the material records invalid.
    EXPECT_TRUE(RenderState::SetEffect(&other));
    EXPECT_FALSE(RenderState::SetEffect(&other));
    // Two texture calls so far plus one for each of four stages make 6. Stages without a texture
    // are sent too, so nothing from the previous effect stays bound.
    RenderState::SetMaterial(m, -1);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetMaterial), 2u);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetTexture), 6u);
    // Null does not mean "no effect"; it selects the default one.
    RenderState::SetEffect(nullptr);
    EXPECT_EQ(RenderState::GetEffect(), AEffect::GetDefault());
}

TEST_F(RenderStateTest, WithoutSpecularTheDeviceMaterialHasNoSpecularColour)
{
    AMaterial m;
    m.m_D3DMaterial.specular = {0.5f, 0.25f, 1.0f, 1.0f};
    // The switch acts on what is sent to the device: specular goes out as zero, while the diffuse
    // colour passes unchanged.
    r_Specular.SetInt(0);
    RenderState::SetMaterial(m, 4);
    Material sent;
    ASSERT_EQ(device.GetMaterial(&sent), Ok);
    EXPECT_EQ(sent.specular.r, 0.0f);
    EXPECT_EQ(sent.specular.b, 0.0f);
    EXPECT_EQ(sent.diffuse.r, 1.0f);
    r_Specular.SetInt(1);
    AMaterial n;
    n.m_D3DMaterial.specular = {0.5f, 0.25f, 1.0f, 1.0f};
    // A different power sets this material apart from the first, so the comparison cannot take it
    // for the one already recorded and hold it back.
    n.m_D3DMaterial.power = 8.0f;
    RenderState::SetMaterial(n, 4);
    device.GetMaterial(&sent);
    EXPECT_EQ(sent.specular.r, 0.5f);
}

TEST_F(RenderStateTest, TexturesCompareTheirDeviceObjectsPerStage)
{
    ATexture* a = MakeTexture("a.tga");
    RenderState::SetTexture(0, a);
    RenderState::SetTexture(0, a);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetTexture), 1u);
    // Clearing a slot is a change like any other: the first null is sent, the second is held back.
    RenderState::SetTexture(0, nullptr);
    RenderState::SetTexture(0, nullptr); // the slot is empty now
    EXPECT_EQ(device.CountCalls(DeviceCall::SetTexture), 2u);
    // These three lines add three calls, from 2 to 5. The raw null also clears the record, so the
    // same texture has to be sent again afterwards.
    RenderState::SetTexture(1, a);
    RenderState::SetRawTexture(1, nullptr); // clears the slot
    RenderState::SetTexture(1, a);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetTexture), 5u);
    // Stages beyond the material's four have no record.
    RenderState::SetTexture(5, a);
    // With no record to compare against, both calls go through, which brings the count from 5 to
    // 7.
    RenderState::SetTexture(5, a);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetTexture), 7u);
}

TEST_F(RenderStateTest, TransformsAndTheWorldViewMatrix)
{
    D3DXMATRIX view, world, expected;
    D3DXMatrixTranslation(&view, 1, 2, 3);
    D3DXMatrixRotationZ(&world, 0.5f);
    RenderState::SetViewMatrix(view);
    RenderState::SetViewMatrix(view);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetTransform), 1u);
    RenderState::SetWorldMatrix(world);
    RenderState::SetWorldMatrix(world);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetTransform), 2u);
    // Row vectors: world first, then view. The comparison is byte for byte, so the product must
    // come from the same multiplication order.
    D3DXMatrixMultiply(&expected, &world, &view);
    EXPECT_EQ(std::memcmp(&RenderState::GetWorldViewMatrix(), &expected, sizeof(expected)), 0);
    // The world-view follows a new view at the next world set.
    D3DXMATRIX view2;
    D3DXMatrixTranslation(&view2, -4, 0, 0);
    RenderState::SetViewMatrix(view2);
    // The same world matrix again: it is not sent, but the world-view is worked out anew from
    // view2. The total of 4 below confirms this: two views, one world and one projection.
    RenderState::SetWorldMatrix(world);
    D3DXMatrixMultiply(&expected, &world, &view2);
    EXPECT_EQ(std::memcmp(&RenderState::GetWorldViewMatrix(), &expected, sizeof(expected)), 0);
    RenderState::SetProjectionMatrix(view);
    RenderState::SetProjectionMatrix(view);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetTransform), 4u);
}

TEST_F(RenderStateTest, RefreshTransformsGivesTheSunOncePerRenderStart)
{
    // With false there is nothing to send.
    RenderState::RefreshTransforms(false);
    EXPECT_TRUE(device.GetCalls().empty());
    RenderState::RefreshTransforms(true);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetLight), 1u);
    EXPECT_EQ(device.CountCalls(DeviceCall::LightEnable), 1u);
    Light light;
    ASSERT_EQ(device.GetLight(0, &light), Ok);
    // The direction is normalised: the length of (0.35, 0.3, 1) is about 1.101, so z is about
    // -0.908.
    EXPECT_NEAR(light.direction.z, -1.0f / std::sqrt(0.35f * 0.35f + 0.3f * 0.3f + 1.0f), 1e-6f);
    EXPECT_EQ(light.ambient.b, 0.4f);
    uint32_t ambient = 0;
    RenderState::GetRenderStateRecord(RS::Ambient, &ambient, nullptr);
    // The ambient state packs the light's ambient colour into bytes: 0.4 x 255 = 102 = 0x66 for
    // blue.
    EXPECT_EQ(ambient, 0x001A1A66u);

    RenderState::RefreshTransforms(true);
    // The sun was already given, so the second refresh leaves the light alone.
    EXPECT_EQ(device.CountCalls(DeviceCall::SetLight), 1u);
    // The forced states go out every time.
    EXPECT_EQ(device.CountRenderState(RS::DiffuseMaterialSource), 2u);
    EXPECT_EQ(device.CountRenderState(RS::ColourVertex), 2u);
    // Forgetting the sun makes the next refresh send the light again.
    RenderState::ClearSunLight();
    RenderState::RefreshTransforms(true);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetLight), 2u);
}

TEST_F(RenderStateTest, PassThroughsReachTheDevice)
{
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    ASSERT_EQ(RenderState::CreateVertexBuffer(320, Usage::WriteOnly, FVF::XYZ, Pool::Managed, &vb), Ok);
    ASSERT_EQ(RenderState::CreateIndexBuffer(60, Usage::WriteOnly, Format::Index16, Pool::Managed, &ib), Ok);
    // A position of three floats takes 12 bytes, the stride given here. The repeat shows the
    // difference: the vertex format is cached, while the vertex and index buffers go out both
    // times.
    RenderState::SetGeometry(FVF::XYZ, vb, 12, ib);
    RenderState::SetGeometry(FVF::XYZ, vb, 12, ib);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetVertexFormat), 1u);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetStreamSource), 2u);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetIndices), 2u);
    RenderState::DrawIndexedPrimitive(Prim::TriangleList, 0, 4, 0, 2);
    EXPECT_EQ(device.CountCalls(DeviceCall::DrawIndexedPrimitive), 1u);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // Set directly, a transform is not compared with the one before. SetViewMatrix and
    // SetWorldMatrix hold such a repeat back.
    RenderState::SetTransform(Transform::Texture1, m);
    RenderState::SetTransform(Transform::Texture1, m);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetTransform), 2u);
    // The test owns both buffers and gives them back while the device still exists.
    vb->Release();
    ib->Release();
}

} // namespace
