// Texture-stage operations against their formulas, texture factor, unbound
// stages, stage disabling, blending and alpha test. Drawn into an A8R8G8B8
// render target so the alpha result can be read back too.
#include "DeviceFixture.h"

#include <algorithm>

using namespace GfxTest;
using namespace Gfx;

namespace
{

// Works out on the CPU what a texture-stage setup should give and compares it with a pixel the
// device drew. Unpack splits a packed colour into float channels, ArgValue picks an argument, Op
// applies the formula to one channel, and Pack turns the result back into a packed colour. The
// fixture's SetUp binds a render target and sets the texture factor. A test then sets stage and
// render states and calls DrawAndRead, which clears, draws a full quad in kDiffuse and returns one
// pixel. States stay set between draws, so later checks in a test depend on earlier ones.
struct Colour
{
    // Alpha comes first, so braced values are written in the order a, r, g, b. Results may leave
    // the 0 to 255 range until Pack clamps them.
    float a, r, g, b; // 0..255
};

Colour Unpack(uint32_t c)
{
    return {float(c >> 24), float((c >> 16) & 255), float((c >> 8) & 255), float(c & 255)};
}

uint32_t Pack(Colour c)
{
    // Clamping comes before rounding: a sum of 320 becomes 255 and then 255.5, which the cast cuts
    // to 255. Without the clamp the extra bits would spill into the channel above.
    auto q = [](float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    return (q(c.a) << 24) | (q(c.r) << 16) | (q(c.g) << 8) | q(c.b);
}

constexpr uint32_t kTexel = 0x80C04020;   // a 0x80, r 0xC0, g 0x40, b 0x20
// Unpacked this is a 96, r 128, g 128, b 255, and kFactor is a 64, r 32, g 160, b 96. Texture plus
// diffuse passes 255 in red and blue, so the Add row also tests saturation.
constexpr uint32_t kDiffuse = 0x608080FF;
constexpr uint32_t kFactor = 0x4020A060;

float Get(const Colour& c, int channel)
{
    // Channel numbers follow the field order: 0 is alpha, 1 to 3 are red, green and blue.
    return channel == 0 ? c.a : channel == 1 ? c.r : channel == 2 ? c.g : c.b;
}

// One operation on one channel (0..255 values).
float Op(uint32_t op, float x, float y, float textureAlpha)
{
    switch (op)
    {
    case TOP::SelectArg1: return x;
    case TOP::Modulate: return x * y / 255.0f;
    case TOP::Modulate2X: return 2.0f * x * y / 255.0f;
    case TOP::Add: return x + y;
    // The bias is half of 255. Texture red 192 and factor red 32 give 192 + 32 - 127.5 = 96.5.
    case TOP::AddSigned: return x + y - 127.5f;
    // The weight is the texture's alpha for every channel, even when neither argument is the
    // texture.
    case TOP::BlendTextureAlpha: return (x * textureAlpha + y * (255.0f - textureAlpha)) / 255.0f;
    }
    return 0;
}

Colour ArgValue(uint32_t arg, const Colour& texture, const Colour& current)
{
    switch (arg)
    {
    case TA::Texture: return texture;
    case TA::Diffuse: return Unpack(kDiffuse);
    case TA::TFactor: return Unpack(kFactor);
    // Covers Current, for which the caller passes the value that enters the stage.
    default: return current;
    }
}

class DeviceCombiners : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The base SetUp may skip the test, and a skip does not leave this function by itself, so
        // the device must not be touched afterwards.
        if (IsSkipped())
            return;
        ASSERT_EQ(dev->CreateTexture(kSize, kSize, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, &m_target),
                  Ok);
        Own(m_target);
        ASSERT_EQ(m_target->GetSurfaceLevel(0, &m_level), Ok);
        m_level->Release(); // kept alive by the texture
        // No depth surface is bound, so depth plays no part in these tests.
        ASSERT_EQ(dev->SetRenderTarget(m_level, nullptr), Ok);
        dev->SetRenderState(RS::TextureFactor, kFactor);
    }

    uint32_t DrawAndRead(uint32_t clear = 0x00000000)
    {
        Begin();
        dev->Clear(0, nullptr, ClearFlag::Target, clear, 1.0f, 0);
        DrawRect(0, 0, float(kSize), float(kSize), kDiffuse);
        End();
        std::vector<uint32_t> p = ReadSurface(m_level);
        // Reads the pixel at column 32, row 32, well away from the quad's edges. A failed read
        // gives 0, which matches none of the expected colours.
        return p.empty() ? 0 : p[32 * kSize + 32];
    }

    Texture* m_target = nullptr;
    // Holds no reference of its own after SetUp, so it is valid as long as m_target lives.
    Surface* m_level = nullptr;
};

TEST_F(DeviceCombiners, EachOperationAndArgumentMatchesItsFormula)
{
    struct Case
    {
        uint32_t colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2;
    } cases[] = {
        {TOP::SelectArg1, TA::Texture, 0, TOP::SelectArg1, TA::Texture, 0},
        {TOP::SelectArg1, TA::Diffuse, 0, TOP::SelectArg1, TA::Diffuse, 0},
        {TOP::SelectArg1, TA::TFactor, 0, TOP::SelectArg1, TA::TFactor, 0},
        {TOP::SelectArg1, TA::Current, 0, TOP::SelectArg1, TA::Current, 0}, // current at stage 0 is diffuse
        {TOP::Modulate, TA::Texture, TA::Diffuse, TOP::Modulate, TA::Texture, TA::Diffuse},
        {TOP::Modulate2X, TA::Texture, TA::Diffuse, TOP::Modulate2X, TA::Texture, TA::Diffuse},
        {TOP::Add, TA::Texture, TA::Diffuse, TOP::Add, TA::Texture, TA::Diffuse},
        {TOP::AddSigned, TA::Texture, TA::TFactor, TOP::AddSigned, TA::Texture, TA::TFactor},
        {TOP::BlendTextureAlpha, TA::Texture, TA::Diffuse, TOP::SelectArg1, TA::Diffuse, 0},
        {TOP::BlendTextureAlpha, TA::TFactor, TA::Current, TOP::Modulate, TA::TFactor, TA::Current},
        {TOP::Modulate, TA::TFactor, TA::Current, TOP::Add, TA::Current, TA::TFactor},
    };
    dev->SetTexture(0, SolidTexture(kTexel));
    // Diffuse is also passed to ArgValue as the current value, because no stage runs before stage
    // 0.
    Colour texture = Unpack(kTexel), diffuse = Unpack(kDiffuse);
    for (const Case& c : cases)
    {
        dev->SetTextureStageState(0, TSS::ColourOp, c.colourOp);
        dev->SetTextureStageState(0, TSS::ColourArg1, c.colourArg1);
        dev->SetTextureStageState(0, TSS::ColourArg2, c.colourArg2);
        dev->SetTextureStageState(0, TSS::AlphaOp, c.alphaOp);
        dev->SetTextureStageState(0, TSS::AlphaArg1, c.alphaArg1);
        dev->SetTextureStageState(0, TSS::AlphaArg2, c.alphaArg2);
        Colour expected;
        for (int ch = 0; ch < 4; ++ch)
        {
            // Alpha has its own operation and arguments, so a row can mix two operations and show
            // that they do not affect each other.
            bool alpha = ch == 0;
            uint32_t op = alpha ? c.alphaOp : c.colourOp;
            Colour x = ArgValue(alpha ? c.alphaArg1 : c.colourArg1, texture, diffuse);
            Colour y = ArgValue(alpha ? c.alphaArg2 : c.colourArg2, texture, diffuse);
            // In the row that blends factor with current, red is (32 x 128 + 128 x 127) / 255,
            // about 80, weighted by a texture that is not an argument.
            float v = Op(op, Get(x, ch), Get(y, ch), texture.a);
            (ch == 0 ? expected.a : ch == 1 ? expected.r : ch == 2 ? expected.g : expected.b) = v;
        }
        uint32_t got = DrawAndRead();
        EXPECT_TRUE(Near(got, Pack(expected), 2, true))
            << std::hex << "op " << c.colourOp << "/" << c.alphaOp << " args " << c.colourArg1 << "," << c.colourArg2
            << ": got " << got << " expected " << Pack(expected);
    }
}

TEST_F(DeviceCombiners, LaterStagesCombineWithCurrentAndUnboundStagesReadWhite)
{
    dev->SetTexture(0, SolidTexture(kTexel));
    // Stage 0 passes the texel through unchanged, so that differences in the result come from the
    // later stages.
    dev->SetTextureStageState(0, TSS::ColourOp, TOP::SelectArg1);
    dev->SetTextureStageState(0, TSS::AlphaOp, TOP::SelectArg1);
    // Stage 1: current x texture factor.
    dev->SetTextureStageState(1, TSS::ColourOp, TOP::Modulate);
    dev->SetTextureStageState(1, TSS::ColourArg1, TA::Current);
    dev->SetTextureStageState(1, TSS::ColourArg2, TA::TFactor);
    dev->SetTextureStageState(1, TSS::AlphaOp, TOP::SelectArg1);
    dev->SetTextureStageState(1, TSS::AlphaArg1, TA::Current);
    Colour t = Unpack(kTexel), f = Unpack(kFactor);
    // Red is 192 x 32 / 255, about 24, green about 40 and blue about 12. Alpha stays at the
    // texel's 128.
    EXPECT_TRUE(Near(DrawAndRead(), Pack({t.a, t.r * f.r / 255, t.g * f.g / 255, t.b * f.b / 255}), 2, true));

    // Stage 1 reading a texture it does not have: white.
    dev->SetTextureStageState(1, TSS::ColourArg2, TA::Texture);
    dev->SetTextureStageState(1, TSS::AlphaArg1, TA::Texture);
    // Stage 1 still multiplies. White leaves the colour as it was, while alpha, taken straight
    // from the missing texture, becomes 255.
    EXPECT_TRUE(Near(DrawAndRead(), Pack({255, t.r, t.g, t.b}), 2, true));

    // Disabling stage 1 switches off stage 2 too.
    dev->SetTextureStageState(1, TSS::ColourOp, TOP::Disable);
    // Stage 2 is set up to replace everything with the texture factor, so the result would show it
    // if the stage still ran.
    dev->SetTextureStageState(2, TSS::ColourOp, TOP::SelectArg1);
    dev->SetTextureStageState(2, TSS::ColourArg1, TA::TFactor);
    dev->SetTextureStageState(2, TSS::AlphaOp, TOP::SelectArg1);
    dev->SetTextureStageState(2, TSS::AlphaArg1, TA::TFactor);
    EXPECT_TRUE(Near(DrawAndRead(), kTexel, 2, true));

    // The texture factor reaches every stage that uses it, also after a
    // change.
    dev->SetTextureStageState(1, TSS::ColourOp, TOP::SelectArg1);
    // Stage 1 now hands its input on unchanged. Being enabled again, it lets stage 2 run, and that
    // stage outputs the factor.
    dev->SetTextureStageState(1, TSS::ColourArg1, TA::Current);
    dev->SetTextureStageState(1, TSS::AlphaOp, TOP::SelectArg1);
    dev->SetTextureStageState(1, TSS::AlphaArg1, TA::Current);
    dev->SetRenderState(RS::TextureFactor, 0x11223344);
    EXPECT_TRUE(Near(DrawAndRead(), 0x11223344, 2, true));
}

TEST_F(DeviceCombiners, AlphaBlendingAdditiveBlendingAndAlphaTest)
{
    // Colour and alpha both come from the texture factor, so one render state sets the whole
    // source colour for the checks below.
    dev->SetTextureStageState(0, TSS::ColourOp, TOP::SelectArg1);
    dev->SetTextureStageState(0, TSS::ColourArg1, TA::TFactor);
    dev->SetTextureStageState(0, TSS::AlphaOp, TOP::SelectArg1);
    dev->SetTextureStageState(0, TSS::AlphaArg1, TA::TFactor);
    dev->SetRenderState(RS::AlphaBlendEnable, 1);
    dev->SetRenderState(RS::SrcBlend, Blend::SrcAlpha);
    dev->SetRenderState(RS::DestBlend, Blend::InvSrcAlpha);
    dev->SetRenderState(RS::TextureFactor, 0x80FF0000);
    // 0x80 / 255 of red over blue.
    float s = 128.0f / 255.0f;
    // Red is 255 x 128 / 255 = 128, and blue keeps 127 of its 255.
    EXPECT_TRUE(Near(DrawAndRead(0xFF0000FF), Pack({128 * s + 255 * (1 - s), 255 * s, 0, 255 * (1 - s)}), 2));

    dev->SetRenderState(RS::SrcBlend, Blend::One);
    dev->SetRenderState(RS::DestBlend, Blend::One);
    dev->SetRenderState(RS::TextureFactor, 0xFF802010);
    // Sums per channel: 0x40 + 0x80 = 0xC0, 0x40 + 0x20 = 0x60 and 0x40 + 0x10 = 0x50, with alpha
    // held at 0xFF.
    EXPECT_TRUE(Near(DrawAndRead(0xFF404040), 0xFFC06050, 1));

    // With blending off, a pixel that passes the alpha test replaces the background outright.
    dev->SetRenderState(RS::AlphaBlendEnable, 0);
    dev->SetRenderState(RS::AlphaTestEnable, 1);
    dev->SetRenderState(RS::AlphaFunc, Cmp::Greater);
    dev->SetRenderState(RS::AlphaRef, 0x80);
    // 0x7F and then 0x81 lie on either side of the reference 0x80. The first must leave the black
    // background and the second must draw.
    dev->SetRenderState(RS::TextureFactor, 0x7FFFFFFF);
    EXPECT_TRUE(Near(DrawAndRead(0xFF000000), 0xFF000000, 0));
    dev->SetRenderState(RS::TextureFactor, 0x81FFFFFF);
    EXPECT_TRUE(Near(DrawAndRead(0xFF000000), 0xFFFFFFFF, 0));
}

// Other GL users: FlushState hands the mirrored state over at once, and
// after InvalidateState (GL reset behind the device) the next draw gives
// everything again.
TEST_F(DeviceCombiners, FlushAndInvalidateKeepTheMirroredState)
{
    dev->SetTexture(0, SolidTexture(kTexel));
    dev->SetTextureStageState(0, TSS::ColourOp, TOP::Modulate);
    dev->SetTextureStageState(0, TSS::ColourArg1, TA::Texture);
    dev->SetTextureStageState(0, TSS::ColourArg2, TA::TFactor);
    dev->SetTextureStageState(1, TSS::ColourOp, TOP::Add);
    dev->SetTextureStageState(1, TSS::ColourArg1, TA::Current);
    dev->SetTextureStageState(1, TSS::ColourArg2, TA::Diffuse);
    dev->SetTextureStageState(1, TSS::AlphaOp, TOP::SelectArg1);
    dev->SetTextureStageState(1, TSS::AlphaArg1, TA::Current);
    Colour t = Unpack(kTexel), f = Unpack(kFactor), d = Unpack(kDiffuse);
    // Red is about 24 + 128 = 152. Blue is about 12 + 255, which Pack holds at 255 as the device
    // must.
    const uint32_t expected =
        Pack({t.a, t.r * f.r / 255 + d.r, t.g * f.g / 255 + d.g, t.b * f.b / 255 + d.b});
    EXPECT_TRUE(Near(DrawAndRead(), expected, 2, true));

    dev->SetVertexFormat(kFvfRhw);
    dev->FlushState();
    EXPECT_TRUE(Near(DrawAndRead(), expected, 2, true));

    dev->InvalidateState();
    EXPECT_TRUE(Near(DrawAndRead(), expected, 2, true));
    dev->InvalidateState();
    // Here the flush, not the draw, is the first to give the state again after the invalidation.
    dev->FlushState();
    EXPECT_TRUE(Near(DrawAndRead(), expected, 2, true));

    // A change after a flush still reaches the next draw.
    dev->FlushState();
    dev->SetTextureStageState(1, TSS::ColourOp, TOP::Disable);
    // Turning off stage 1 removes the added diffuse and leaves the product from stage 0.
    EXPECT_TRUE(Near(DrawAndRead(), Pack({t.a, t.r * f.r / 255, t.g * f.g / 255, t.b * f.b / 255}), 2, true));
}

} // namespace
