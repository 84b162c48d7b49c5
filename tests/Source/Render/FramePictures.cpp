// Whole frames against pictures taken once and kept with the tests: the
// attract arena as the arena frame benchmark draws it (8 jeeps trailing
// smoke, 10 power-ups, 4 explosions, the sky, r_Shadows 2) and the race
// level race01 with jeeps, a power-up, smoke and an explosion, both after
// 2 s of simulation, in a 400 x 300 window. Every pixel stays within the pixel tests' tolerance of
// its kept colour. With QUILL_WRITE_PICTURES=1 the kept pictures are written
// anew from the frames drawn; a mismatch leaves the frame and a map of the
// pixels off in the test's scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "Gimbrel/Allocator.h"
#include "Layout/RMManager.h"
#include "Render/Effect.h"
#include "Render/ModelManager.h"
#include "SceneFrameTest.h"
#include "tools/scene/SceneShot.h"

namespace
{

// Per channel, as the cull and mip pixel comparisons allow.
constexpr int kTolerance = 8;

std::filesystem::path PicturePath(const std::string& name)
{
    return std::filesystem::path(QUILL_SOURCE_DIR) / "tests/Source/Render/Pictures" / (name + ".png");
}

// ARGB rows top first to RGB bytes and back.
std::vector<unsigned char> ToRgb(const std::vector<uint32_t>& argb)
{
    std::vector<unsigned char> rgb(argb.size() * 3);
    for (size_t i = 0; i < argb.size(); ++i)
    {
        rgb[i * 3 + 0] = static_cast<unsigned char>(argb[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(argb[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(argb[i]);
    }
    return rgb;
}

bool WritePng(const std::filesystem::path& path, const std::vector<uint32_t>& argb, int width, int height)
{
    std::filesystem::create_directories(path.parent_path());
    stbi_write_png_compression_level = 9;
    const std::vector<unsigned char> rgb = ToRgb(argb);
    return stbi_write_png(path.string().c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

// The kept picture as ARGB; empty when missing or of another size.
std::vector<uint32_t> ReadPng(const std::filesystem::path& path, int width, int height)
{
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(path.string().c_str(), &w, &h, &n, 3);
    std::vector<uint32_t> argb;
    if (data && w == width && h == height)
    {
        argb.resize(size_t(w) * size_t(h));
        for (size_t i = 0; i < argb.size(); ++i)
            argb[i] = 0xFF000000u | uint32_t(data[i * 3]) << 16 | uint32_t(data[i * 3 + 1]) << 8 | data[i * 3 + 2];
    }
    stbi_image_free(data);
    return argb;
}

class FramePictureTest : public RenderTest::SceneFrameTest
{
protected:
    // A 400 x 300 window keeps the pictures small.
    static void SetUpTestSuite() { OpenWindow(400, 300); }

    void SetUp() override
    {
        m_Shadows = r_Shadows.GetInt();
        r_Shadows.SetInt(2);
        RenderTest::SceneFrameTest::SetUp();
        if (!m_render)
            return;
        m_effects = std::make_unique<AEffectManager>();
        m_models = std::make_unique<AModelManager>();
        ASSERT_TRUE(CreateRMManager(&m_allocator));
        ASSERT_TRUE(LoadRMDefinitionFiles("levels"));
    }
    void TearDown() override
    {
        m_shot.reset();
        DestroyRMManager();
        m_models.reset();
        m_effects.reset();
        RenderTest::SceneFrameTest::TearDown();
        r_Shadows.SetInt(m_Shadows);
    }

    // The scene after 2 s, seen from 40 away and 30 up; two frames, as the
    // welded batches build at the first update.
    std::vector<uint32_t> Shoot(const std::string& scene, const ASceneShotOptions& options)
    {
        m_shot = std::make_unique<ASceneShot>();
        if (!m_shot->Build(*m_models, scene, options))
        {
            ADD_FAILURE() << scene << ": " << m_shot->GetError();
            return {};
        }
        m_shot->RunTo(2.0f);
        D3DXVECTOR3 eye, target;
        m_shot->GetCamera(40.0f, 30.0f, &eye, &target);
        D3DXVECTOR3 direction = target - eye;
        D3DXVec3Normalize(&direction, &direction);
        m_cameras->GetActiveCamera()->SetLookDirection(eye, direction);
        for (int frame = 0; frame < 2; ++frame)
        {
            m_render->UpdateShaders(0.02f);
            m_render->RenderFrame();
        }
        return Front();
    }

    void ExpectKeptPicture(const std::string& name, const std::vector<uint32_t>& frame)
    {
        ASSERT_EQ(frame.size(), size_t(Width()) * size_t(Height())) << name << ": no frame";
        const std::filesystem::path kept = PicturePath(name);
        const char* write = std::getenv("QUILL_WRITE_PICTURES");
        if (write && std::string(write) == "1")
        {
            ASSERT_TRUE(WritePng(kept, frame, Width(), Height())) << kept;
            std::printf("wrote %s\n", kept.string().c_str());
            return;
        }
        const std::vector<uint32_t> expected = ReadPng(kept, Width(), Height());
        ASSERT_FALSE(expected.empty()) << kept << " is missing or not " << Width() << "x" << Height();
        std::vector<uint32_t> off(frame.size(), 0xFF000000u);
        int different = 0, worst = 0;
        for (size_t i = 0; i < frame.size(); ++i)
        {
            int channel = 0;
            for (int shift = 0; shift < 24; shift += 8)
                channel = std::max(channel, std::abs(RenderTest::Channel(frame[i], shift) -
                                                     RenderTest::Channel(expected[i], shift)));
            worst = std::max(worst, channel);
            if (channel > kTolerance)
            {
                ++different;
                off[i] = 0xFFFFFFFFu;
            }
        }
        EXPECT_EQ(different, 0) << name << ": pixels off by more than " << kTolerance << " (worst " << worst << ")";
        if (different > 0)
        {
            const std::filesystem::path scratch = std::filesystem::path(QUILL_TEST_TMP) / "Render_FramePictures";
            WritePng(scratch / (name + ".png"), frame, Width(), Height());
            WritePng(scratch / (name + "_off.png"), off, Width(), Height());
            std::printf("frame and pixels off in %s\n", scratch.string().c_str());
        }
    }

    int m_Shadows = 0;
    Gimbrel::TDefaultAllocator m_allocator;
    std::unique_ptr<AEffectManager> m_effects;
    std::unique_ptr<AModelManager> m_models;
    std::unique_ptr<ASceneShot> m_shot;
};

TEST_F(FramePictureTest, TheArenaFrameKeepsItsPicture)
{
    ASceneShotOptions options;
    options.jeeps = 8;
    options.powerUps = 10;
    options.explosions = 4;
    ExpectKeptPicture("arena", Shoot("attract", options));
}

TEST_F(FramePictureTest, TheRaceFrameKeepsItsPicture)
{
    ExpectKeptPicture("race01", Shoot("map_race01", ASceneShotOptions()));
}

} // namespace
