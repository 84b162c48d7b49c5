// What the arena and level shots share: pixel probes, and a frame test on
// the real device with shadows on, the effect and model managers and the
// level layout definitions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Gimbrel/Allocator.h"
#include "Layout/RMManager.h"
#include "Render/Effect.h"
#include "Render/ModelManager.h"
#include "Render/RenderConVars.h"
#include "Render/TextureImage.h"
#include "Source/Render/RenderTestSupport.h"
#include "Source/Render/SceneFrameTest.h"

namespace ShotPixels
{

inline int Brightness(uint32_t pixel)
{
    return RenderTest::Channel(pixel, 0) + RenderTest::Channel(pixel, 8) + RenderTest::Channel(pixel, 16);
}

// Whether the pixel leans the way the tint does: every channel the tint
// holds far above another is brighter in the pixel too.
inline bool ShowsTint(uint32_t pixel, uint32_t tint)
{
    for (int a = 0; a < 24; a += 8)
        for (int b = 0; b < 24; b += 8)
            if (RenderTest::Channel(tint, a) > RenderTest::Channel(tint, b) + 0x80 &&
                RenderTest::Channel(pixel, a) <= RenderTest::Channel(pixel, b) + 16)
                return false;
    return true;
}

// The mean colour of the top row of a sky picture of the game folder.
inline uint32_t ZenithColour(const char* picture)
{
    std::ifstream in(std::filesystem::path(QUILL_GAME_DIR) / "art" / picture, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ATextureImage image;
    const char* reason = "";
    if (!DecodeTextureImage(bytes.data(), int(bytes.size()), &image, &reason))
        return 0;
    int sum[3] = {0, 0, 0};
    for (int x = 0; x < image.width; ++x)
        for (int k = 0; k < 3; ++k)
            sum[k] += image.Pixels()[x * 4 + k];
    return uint32_t(sum[0] / image.width) << 16 | uint32_t(sum[1] / image.width) << 8 | uint32_t(sum[2] / image.width);
}

class ShotSceneTest : public RenderTest::SceneFrameTest
{
protected:
    void SetUp() override
    {
        m_Shadows = r_Shadows.GetInt();
        r_Shadows.SetInt(2);
        SceneFrameTest::SetUp();
        if (!m_render)
            return;
        m_effects = new AEffectManager();
        m_models = new AModelManager();
        ASSERT_NE(CreateRMManager(&m_allocator), nullptr);
        ASSERT_TRUE(LoadRMDefinitionFiles("levels"));
    }
    void TearDown() override
    {
        DestroyRMManager();
        delete m_models;
        delete m_effects;
        SceneFrameTest::TearDown();
        r_Shadows.SetInt(m_Shadows);
    }

    int m_Shadows = 0;
    Gimbrel::TDefaultAllocator m_allocator;
    AEffectManager* m_effects = nullptr;
    AModelManager* m_models = nullptr;
};

} // namespace ShotPixels
