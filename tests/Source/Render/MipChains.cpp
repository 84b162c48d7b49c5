// Mip chains of loaded textures: the box-filtered levels the loader builds,
// their shapes and locks (recording device), and on the OpenGL device the
// mip filter, the largest level drawn, and a floor at a grazing angle that
// reads the average colour of its texture instead of aliasing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "../../Platform/Graphics/DeviceFixture.h"
#include "ImageBytes.h"
#include "ModelText.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Platform/Math/D3DXMath.h"
#include "Render/Texture.h"
#include "Render/TextureManager.h"
#include "RenderTestSupport.h"

namespace
{

// RGBA bytes of a w x h image, row 0 first.
using Rgba = std::vector<uint8_t>;

// Checks mip chains in two ways. The MipChainTest cases write a PNG into the test's folder, load
// it through the texture manager and compare each level's bytes with a box filter worked out here;
// they also cover locking and render targets. The MipChainPixels cases fill textures by hand on
// the OpenGL device, draw with them and read the target back, so that the colour seen tells which
// level was sampled. Both rely on level 0 being written and unlocked before the lower levels are
// filtered from it.
std::string PngOf(int width, int height, const Rgba& pixels)
{
    std::string out;
    stbi_write_png_to_func(&ImageBytes::Append, &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

// The texels of a level as RGBA bytes (A8R8G8B8 levels).
Rgba LevelTexels(Gfx::Texture* texture, uint32_t level)
{
    Gfx::LockedRect locked;
    Rgba out;
    // A refused lock gives an empty result, which then fails the caller's comparison.
    if (texture->LockRect(level, &locked, nullptr, Gfx::LockFlag::ReadOnly) != Gfx::Ok)
        return out;
    const Gfx::Surface* s = texture->GetLevelSurface(level);
    out.resize(size_t(s->GetWidth()) * s->GetHeight() * 4);
    // Source rows are stepped by the locked pitch and output rows by width x 4, so padding at a
    // row's end would not reach the result.
    for (uint32_t y = 0; y < s->GetHeight(); ++y)
        Gfx::ConvertRowToRGBA8(s->GetFormat(), static_cast<const uint8_t*>(locked.bits) + y * locked.pitch,
                               out.data() + size_t(y) * s->GetWidth() * 4, s->GetWidth());
    texture->UnlockRect(level);
    return out;
}

uint8_t Box(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    // Adding 2 before dividing rounds to the nearest value, halves upward: 0, 0, 1, 1 gives 4 / 4
    // = 1. The sum is done in int, so four times 255 does not overflow.
    return uint8_t((a + b + c + d + 2) / 4);
}

// A throw-away game folder, a file manager and a texture manager over a
// recording device behind the render-state cache.
class MipChainTest : public ModelText::RecordingShaderTest
{
protected:
    MipChainTest() : RecordingShaderTest("MipChains", {}) {}

    Gfx::Texture* Load(const char* name, int width, int height, const Rgba& pixels)
    {
        // The temporary stream closes at the end of the statement, so the whole PNG is on disk
        // before the load. Binary mode keeps its bytes unchanged.
        std::ofstream(m_folder.Path() / "art" / name, std::ios::binary) << PngOf(width, height, pixels);
        ATexture* texture = m_textures->GetTexture(name);
        // Null stands for both a texture that was not found and one that failed to load, so tests
        // assert on the pointer first.
        return texture && texture->Load(true) ? texture->m_pTexture : nullptr;
    }
};

TEST_F(MipChainTest, ASquareTextureGetsItsBoxFilteredLevelsDownToOneTexel)
{
    Rgba texels(4 * 4 * 4);
    // 37 is odd, so the 64 bytes all differ, and a swapped channel, texel or row would show.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t((i * 37 + 11) % 256);
    Gfx::Texture* texture = Load("four.png", 4, 4, texels);
    ASSERT_NE(texture, nullptr);
    // Sides 4, 2 and 1 make three levels.
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    ASSERT_EQ(texture->GetFormat(), Gfx::Format::A8R8G8B8);

    Rgba half(2 * 2 * 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // Reads channel c of the source texel (sx, sy): 4 texels to a row, 4 bytes to a
                // texel.
                auto at = [&](int sx, int sy) { return texels[size_t((sy * 4 + sx) * 4 + c)]; };
                half[size_t((y * 2 + x) * 4 + c)] =
                    Box(at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1), at(2 * x + 1, 2 * y + 1));
            }
    Rgba one(4);
    // The last level comes from the already rounded 2 x 2 level, not from the 16 source texels, so
    // the rounding of both steps counts. Offsets 0, 4, 8 and 12 are that level's four texels.
    for (int c = 0; c < 4; ++c)
        one[size_t(c)] = Box(half[size_t(c)], half[size_t(4 + c)], half[size_t(8 + c)], half[size_t(12 + c)]);
    EXPECT_EQ(LevelTexels(texture, 0), texels);
    EXPECT_EQ(LevelTexels(texture, 1), half);
    EXPECT_EQ(LevelTexels(texture, 2), one);
}

TEST_F(MipChainTest, ANarrowTextureHalvesEachSideDownToOne)
{
    Rgba texels(8 * 2 * 4);
    for (size_t i = 0; i < texels.size(); i += 4)
    {
        // Red wraps at 256, so the second row repeats the reds of the first: texel 8 has i = 32
        // and 256 becomes 0. Green falls by 16 per texel, from 255 to 15, and tells the rows
        // apart.
        texels[i] = uint8_t(i * 8);
        texels[i + 1] = uint8_t(255 - i * 4);
        texels[i + 2] = 40;
        texels[i + 3] = 255;
    }
    Gfx::Texture* texture = Load("narrow.png", 8, 2, texels);
    ASSERT_NE(texture, nullptr);
    // A side that has reached 1 stays there while the other goes on halving, so the longer side
    // sets the count: 8, 4, 2, 1 is four levels.
    const uint32_t sizes[][2] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    for (uint32_t level = 0; level < 4; ++level)
    {
        Gfx::SurfaceDesc desc;
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), Gfx::Ok);
        EXPECT_EQ(desc.width, sizes[level][0]) << "level " << level;
        EXPECT_EQ(desc.height, sizes[level][1]) << "level " << level;
    }
    Gfx::SurfaceDesc past;
    // Levels count from 0, so 4 is the first one past the end.
    EXPECT_EQ(texture->GetLevelDesc(4, &past), Gfx::ErrInvalidCall);

    // 4 x 1: each texel the box of a 2 x 2 block; 2 x 1 and 1 x 1 average
    // pairs along the row.
    const Rgba level1 = LevelTexels(texture, 1);
    ASSERT_EQ(level1.size(), 16u);
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 4; ++c)
        {
            auto at = [&](int sx, int sy) { return texels[size_t((sy * 8 + sx) * 4 + c)]; };
            EXPECT_EQ(level1[size_t(x * 4 + c)], Box(at(2 * x, 0), at(2 * x + 1, 0), at(2 * x, 1), at(2 * x + 1, 1)));
        }
    const Rgba level2 = LevelTexels(texture, 2);
    // Checks the second texel of the 2 x 1 level, made from texels 2 and 3 of the row above it.
    // With no second row each is passed twice, and (2a + 2b + 2) / 4 is the pair's average with
    // halves rounded up: 1 and 2 give 2.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(level2[size_t(4 + c)],
                  Box(level1[size_t(8 + c)], level1[size_t(12 + c)], level1[size_t(8 + c)], level1[size_t(12 + c)]));
}

TEST_F(MipChainTest, LevelsLockOnTheirOwnAndTargetsKeepOneLevel)
{
    Gfx::Texture* texture = Load("lock.png", 16, 16, Rgba(16 * 16 * 4, 200));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetLevelCount(), 5u);
    // The chain adds at most a third to the first level's memory.
    uint32_t bytes = 0;
    for (uint32_t level = 0; level < 5; ++level)
    {
        Gfx::SurfaceDesc desc;
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), Gfx::Ok);
        bytes += desc.size;
    }
    // The levels take 1024 + 256 + 64 + 16 + 4 = 1364 bytes. Three times that is 4092, just within
    // four times the first level, 4096.
    EXPECT_LE(bytes * 3, 16u * 16u * 4u * 4u);
    Gfx::LockedRect locked;
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), Gfx::Ok);
    // Level 1 is 8 texels wide at 4 bytes each; the pitch belongs to the level, not to the
    // texture.
    EXPECT_EQ(locked.pitch, 8 * 4);
    static_cast<uint8_t*>(locked.bits)[0] = 7;
    // One level locked: the others lock on their own, the same level twice
    // is refused, and so is refiltering.
    Gfx::LockedRect other;
    EXPECT_EQ(texture->LockRect(2, &other, nullptr, 0), Gfx::Ok);
    EXPECT_EQ(texture->UnlockRect(2), Gfx::Ok);
    EXPECT_EQ(texture->LockRect(1, &other, nullptr, 0), Gfx::ErrInvalidCall);
    // Filtering needs the levels unlocked, and level 1 is still held here.
    EXPECT_EQ(Gfx::FilterTextureLevels(texture), Gfx::ErrInvalidCall);
    EXPECT_EQ(texture->UnlockRect(1), Gfx::Ok);
    // Bit n of the mask stands for level n, so 2 is level 1, marked by the write that has just
    // ended.
    EXPECT_TRUE(texture->pendingLevels & 2u);
    // The helper returns RGBA order, which puts blue at index 2.
    EXPECT_EQ(LevelTexels(texture, 1)[2], 7) << "blue, the first byte of the texel";

    ATexture target;
    ASSERT_TRUE(target.CreateRenderTarget(32, 32, Gfx::Format::A8R8G8B8));
    EXPECT_EQ(target.m_pTexture->GetLevelCount(), 1u);
    Gfx::Texture* full = nullptr;
    ASSERT_EQ(m_device.CreateTexture(32, 32, 0, Gfx::Usage::RenderTarget, Gfx::Format::A8R8G8B8, Gfx::Pool::Default,
                                     &full),
              Gfx::Ok);
    // A level count of 0 asks for a full chain on an ordinary texture, but a render target still
    // gets one level and so has nothing to filter.
    EXPECT_EQ(full->GetLevelCount(), 1u);
    EXPECT_EQ(Gfx::FilterTextureLevels(full), Gfx::ErrInvalidCall);
    full->Release();
}

// On the OpenGL device.
class MipChainPixels : public GfxTest::DeviceTest
{
protected:
    // A full chain below a checker of two colours (1 texel squares).
    Gfx::Texture* Checker(uint32_t size, uint32_t a, uint32_t b)
    {
        Gfx::Texture* t = nullptr;
        // The level count of 0 asks for the full chain. These checks are EXPECT because ASSERT can
        // be used in functions returning void alone.
        EXPECT_EQ(dev->CreateTexture(size, size, 0, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &t), Gfx::Ok);
        Gfx::LockedRect lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), Gfx::Ok);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
            {
                const uint32_t texel = ((x + y) & 1) ? b : a;
                std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &texel, 4);
            }
        t->UnlockRect(0);
        // Runs after the unlock, since a locked level makes it fail. Each 2 x 2 block of the
        // checker holds two texels of either colour, so the levels below the first are one even
        // average.
        EXPECT_EQ(Gfx::FilterTextureLevels(t), Gfx::Ok);
        return Own(t);
    }

    uint32_t OneTexelLevel(Gfx::Texture* t)
    {
        Gfx::LockedRect lr;
        uint32_t texel = 0;
        // The last level of a full chain is 1 x 1, so the four bytes copied are all of it.
        const uint32_t last = t->GetLevelCount() - 1;
        EXPECT_EQ(t->LockRect(last, &lr, nullptr, Gfx::LockFlag::ReadOnly), Gfx::Ok);
        std::memcpy(&texel, lr.bits, 4);
        t->UnlockRect(last);
        return texel;
    }

    // A floor (y = 0) 400 units wide and deep, 32 texels per unit, seen from
    // 2 units up looking at the point 50 units ahead: the screen's middle
    // rows show it at about 2 degrees.
    void DrawGrazingFloor(Gfx::Texture* texture, uint32_t mipFilter)
    {
        SelectTextureColour();
        dev->SetTexture(0, texture);
        dev->SetTextureStageState(0, Gfx::TSS::MinFilter, Gfx::Filter::Linear);
        dev->SetTextureStageState(0, Gfx::TSS::MagFilter, Gfx::Filter::Linear);
        dev->SetTextureStageState(0, Gfx::TSS::MipFilter, mipFilter);
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 eye(0, 2, 0), at(0, 0, 50), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.0f, 0.5f, 500.0f);
        dev->SetTransform(Gfx::Transform::View, &view);
        dev->SetTransform(Gfx::Transform::Projection, &projection);
        // The floor spans 400 units from the eye's own z forward. Its coordinates run to 32 x 400
        // / 8 = 1600 repeats, and 1600 x 8 texels over 400 units are 32 texels per unit.
        const float e = 200.0f, t = 32.0f * 400.0f / 8.0f; // an 8-texel checker repeats
        DrawStrip<GfxTest::VertexDT>({{-e, 0, 0, 0xFFFFFFFF, 0, 0},
                                      {e, 0, 0, 0xFFFFFFFF, t, 0},
                                      {-e, 0, 2 * e, 0xFFFFFFFF, 0, t},
                                      {e, 0, 2 * e, 0xFFFFFFFF, t, t}},
                                     GfxTest::kFvfDT);
    }

    // Pixels of the rows around the screen's middle that differ from the
    // colour by more than the tolerance.
    int FarRowsOff(uint32_t colour, int tolerance)
    {
        uint32_t w = 0;
        const std::vector<uint32_t> pixels = ReadTarget(&w);
        int off = 0;
        // Five rows around the middle, where the floor is far off and many texels fall on one
        // pixel.
        for (uint32_t y = GfxTest::kSize / 2 - 2; y <= GfxTest::kSize / 2 + 2; ++y)
            for (uint32_t x = 0; x < w; ++x)
                off += GfxTest::Near(pixels[y * w + x], colour, tolerance) ? 0 : 1;
        return off;
    }
};

TEST_F(MipChainPixels, AGrazingFloorReadsTheAverageOfItsTexture)
{
    Gfx::Texture* checker = Checker(8, GfxTest::Argb(255, 250, 20, 0), GfxTest::Argb(255, 0, 60, 240));
    ASSERT_EQ(checker->GetLevelCount(), 4u);
    const uint32_t average = OneTexelLevel(checker);
    // Half of 250 + 0, 20 + 60 and 0 + 240 is 125, 40 and 120; the tolerance of 1 leaves room for
    // rounding.
    EXPECT_TRUE(GfxTest::Near(average, GfxTest::Argb(255, 125, 40, 120), 1));
    for (uint32_t filter : {Gfx::Filter::Linear, Gfx::Filter::Point, Gfx::Filter::None})
    {
        Begin();
        dev->Clear(0, nullptr, Gfx::ClearFlag::Target | Gfx::ClearFlag::ZBuffer, 0xFF000000, 1.0f, 0);
        DrawGrazingFloor(checker, filter);
        End();
        // With a mip filter the far rows read levels that hold the average alone. Without one they
        // read level 0, where the two colours remain, so many pixels land more than 8 away from
        // it.
        const int off = FarRowsOff(average, 8);
        if (filter == Gfx::Filter::None)
            EXPECT_GT(off, 20) << "one level aliases";
        else
            EXPECT_EQ(off, 0) << "mip filter " << filter;
    }
}

TEST_F(MipChainPixels, TheLargestLevelDrawnAndTheBiasPickTheLevel)
{
    // Levels of one colour each, so the colour tells the level read.
    Gfx::Texture* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 0, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &t), Gfx::Ok);
    Own(t);
    const uint32_t colours[3] = {GfxTest::Argb(255, 255, 0, 0), GfxTest::Argb(255, 0, 255, 0),
                                 GfxTest::Argb(255, 0, 0, 255)};
    // Each level is written by hand and the chain is not filtered, which would replace the lower
    // colours with averages of the first.
    for (uint32_t level = 0; level < 3; ++level)
    {
        Gfx::LockedRect lr;
        ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), Gfx::Ok);
        const uint32_t side = 4u >> level;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &colours[level], 4);
        t->UnlockRect(level);
    }
    const float one = 1.0f, minusOne = -1.0f;
    uint32_t oneBits = 0, minusBits = 0;
    // The bias state takes the bits of a float in a uint32_t. A plain conversion would pass the
    // number 1 instead of the bits of 1.0f.
    std::memcpy(&oneBits, &one, 4);
    std::memcpy(&minusBits, &minusOne, 4);
    // A 4-texel side drawn over 4, 2 or 1 pixels picks level 0, 1 or 2. The largest level allowed
    // raises that: 1 turns level 0 into 1, and 5 stops at the last level, 2. With no mip filter
    // that setting alone chooses the level. The bias is added to the level, so -1 turns level 1
    // into 0 and +1 turns 0 into 1.
    const struct
    {
        uint32_t mipFilter, maxMipLevel, bias;
        float size; // drawn side in pixels
        int level;
    } cases[] = {
        {Gfx::Filter::Point, 0, 0, 4, 0},  {Gfx::Filter::Point, 0, 0, 2, 1},  {Gfx::Filter::Point, 0, 0, 1, 2},
        {Gfx::Filter::Point, 1, 0, 4, 1},  {Gfx::Filter::Point, 5, 0, 4, 2},  {Gfx::Filter::None, 0, 0, 1, 0},
        {Gfx::Filter::None, 2, 0, 4, 2},   {Gfx::Filter::Point, 0, minusBits, 2, 0},
        {Gfx::Filter::Point, 0, oneBits, 4, 1},
    };
    SelectTextureColour();
    dev->SetTexture(0, t);
    for (const auto& c : cases)
    {
        // Every state is set again for each case, so none is inherited from the case before. Point
        // sampling reads single texels without mixing.
        dev->SetTextureStageState(0, Gfx::TSS::MinFilter, Gfx::Filter::Point);
        dev->SetTextureStageState(0, Gfx::TSS::MagFilter, Gfx::Filter::Point);
        dev->SetTextureStageState(0, Gfx::TSS::MipFilter, c.mipFilter);
        dev->SetTextureStageState(0, Gfx::TSS::MaxMipLevel, c.maxMipLevel);
        dev->SetTextureStageState(0, Gfx::TSS::MipMapLodBias, c.bias);
        Begin();
        dev->Clear(0, nullptr, Gfx::ClearFlag::Target, 0xFF000000, 1.0f, 0);
        DrawRect(8, 8, 8 + c.size, 8 + c.size, 0xFFFFFFFF);
        End();
        // Even the 1-pixel square covers (8, 8), so the same pixel serves all the sizes.
        EXPECT_TRUE(PixelNear(Pixel(8, 8), colours[c.level], 2))
            << "mip filter " << c.mipFilter << ", largest level " << c.maxMipLevel << ", side " << c.size;
    }
}

} // namespace
