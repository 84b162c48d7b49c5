// The arena scene on the real device: the shipped arena level's pieces,
// jeeps in their colours on their loops and a glowing power-up, seen from
// above at an angle with the sky dome behind; and one such frame captured
// in front of the device and replayed with plain GL.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/Effect.h"
#include "Render/ModelManager.h"
#include "Render/RenderConVars.h"
#include "Render/RenderDimensions.h"
#include "Render/SkyShader.h"
#include "Render/TextureImage.h"
#include "Render/TextureEffect.h"
#include "Source/Render/SceneFrameTest.h"
#include "ShotPixels.h"
#include "bench/Baselines/Graphics/GlFrameReplay.h"
#include "tools/scene/SceneArena.h"

namespace
{

using ShotPixels::Brightness;
using ShotPixels::ShowsTint;
using ShotPixels::ZenithColour;

// Judges rendered frames by single pixels: a test fills the arena, aims the camera, renders, and
// looks up the pixel where a known world point landed. The fixture loads the level file before
// each test, and BuildArena turns it into pieces and jeeps, so that call comes before driving
// jeeps or asking for their positions. The sky test leaves the arena empty and needs only the
// level's name. The last test puts a recorder between renderer and device for one frame, then
// compares the replay with what was shown.
constexpr uint32_t kClear = 0x282828;

class ArenaScenePixelTest : public ShotPixels::ShotSceneTest
{
protected:
    void SetUp() override
    {
        ShotSceneTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked
        // again here. The level then stays null, which TearDown allows for.
        if (!m_render || HasFatalFailure())
            return;
        m_level = LoadRMLevel("levels", "map_arena01.rlvl", &m_allocator);
        ASSERT_NE(m_level, nullptr);
    }
    void TearDown() override
    {
        // The arena was filled from the level, so it goes first, and both go before the base class
        // takes the scene down.
        m_arena.reset();
        if (m_level)
            DestroyRMLevel(m_level);
        ShotSceneTest::TearDown();
    }

    // The arena level with jeeps on their loops around the first piece's
    // centre, which is answered.
    D3DXVECTOR3 BuildArena(int jeeps)
    {
        // EXPECT rather than ASSERT, because GoogleTest's fatal checks need a function returning
        // void and this one returns the centre.
        EXPECT_GT(m_arena->AddLevel(*m_models, m_level), 0);
        const D3DXMATRIX& floor = m_arena->GetLevel().GetPiece(0)->GetPlacement();
        // The fourth row of a D3DX matrix holds the translation.
        const D3DXVECTOR3 centre(floor._41, floor._42, floor._43);
        EXPECT_TRUE(m_arena->AddJeeps(*m_models, jeeps, centre, 14.0f));
        return centre;
    }

    std::vector<uint32_t> Frame(const D3DXVECTOR3& eye, const D3DXVECTOR3& target)
    {
        D3DXVECTOR3 d = target - eye;
        // Only the direction is kept, so the target may be at any distance from the eye but must
        // not equal it.
        D3DXVec3Normalize(&d, &d);
        m_cameras->GetActiveCamera()->SetLookDirection(eye, d);
        m_render->UpdateShaders(0.02f);
        m_render->RenderFrame();
        return Front();
    }

    // The back-buffer pixel a world point shows at.
    uint32_t PixelAt(const std::vector<uint32_t>& frame, const D3DXVECTOR3& eye, const D3DXVECTOR3& point) const
    {
        D3DXVECTOR2 p;
        g_pRenderDimensions->WorldToScreen(point - eye, &p);
        g_pRenderDimensions->ClientToBackBuffer(&p);
        // Points beyond the frame are clamped to its edge, which keeps the lookup in range: at a
        // width of 1280, an x of 1300 reads column 1279. The eye must be the one the frame was
        // drawn from.
        const int x = std::min(std::max(int(p.x), 0), Width() - 1), y = std::min(std::max(int(p.y), 0), Height() - 1);
        return At(frame, x, y);
    }

    RMLevel* m_level = nullptr;
    std::unique_ptr<ASceneArena> m_arena = std::make_unique<ASceneArena>();
};

TEST_F(ArenaScenePixelTest, JeepsShowTheirColoursAndThePowerUpGlowsOverTheArenaFloor)
{
    const D3DXVECTOR3 centre = BuildArena(4);
    const D3DXVECTOR3 powerUp = centre + D3DXVECTOR3(0.0f, 0.0f, 1.5f);
    m_arena->AddPowerUp(*m_models, powerUp);
    // The jeeps are driven to second 1.0, the same time JeepPosition is asked for below; another
    // time would sample empty floor.
    m_arena->Drive(1.0f);

    // From the south, 45 degrees down onto the centre.
    const D3DXVECTOR3 eye = centre + D3DXVECTOR3(0.0f, -30.0f, 30.0f);
    Frame(eye, centre);
    const std::vector<uint32_t> frame = Frame(eye, centre);
    const std::string name = (std::filesystem::path(QUILL_TEST_TMP) / "ArenaScenePixels" / "arena").string();
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    m_render->SaveScreenshot(name.c_str(), 0, -1, -1);

    int cleared = 0;
    // The mask drops the top byte, so alpha does not affect the comparison. A single uncovered
    // pixel fails the test.
    for (uint32_t pixel : frame)
        cleared += (pixel & 0xFFFFFF) == kClear ? 1 : 0;
    EXPECT_EQ(cleared, 0) << "the sky and the floor cover the frame";
    for (int i = 0; i < m_arena->GetJeepCount(); ++i)
    {
        // The top of the tub, a little behind the body's centre.
        const D3DXVECTOR3 body = m_arena->JeepPosition(i, 1.0f) + D3DXVECTOR3(0.0f, 0.0f, 0.4f);
        const uint32_t pixel = PixelAt(frame, eye, body);
        EXPECT_TRUE(ShowsTint(pixel, ASceneArena::JeepColour(i))) << "jeep " << i << ": " << std::hex << pixel;
    }
    const int glow = Brightness(PixelAt(frame, eye, powerUp));
    // A floor point about 7 units from the centre, the root of 5 * 5 + 5 * 5.
    const int ground = Brightness(PixelAt(frame, eye, centre + D3DXVECTOR3(5.0f, 5.0f, 0.0f)));
    EXPECT_GT(glow, ground) << "the power-up is brighter than the floor beside it";
}

TEST_F(ArenaScenePixelTest, AJumpingJeepShadowsTheFloorBelowItAtShadowLevelTwo)
{
    const D3DXVECTOR3 centre = BuildArena(1);
    // Jeep 0 three units up in the air, at the centre.
    m_arena->GetJeep(0).SetPlacement(ScenePlacement(centre + D3DXVECTOR3(0.0f, 0.0f, 3.9f)));
    // At 45 degrees the line of sight to the centre is 3.9 units south of the jeep's middle when
    // it is 3.9 units up. It therefore passes in front of the jeep and reaches the floor
    // underneath; a steeper view would bring the jeep into the way.
    const D3DXVECTOR3 eye = centre + D3DXVECTOR3(0.0f, -20.0f, 20.0f);
    int below[2];
    for (int level : {2, 0})
    {
        r_Shadows.SetInt(level);
        Frame(eye, centre);
        const std::vector<uint32_t> frame = Frame(eye, centre);
        // Index 0 holds the shadowed floor and index 1 the unshadowed one, whatever order the
        // levels run in.
        below[level ? 0 : 1] = Brightness(PixelAt(frame, eye, centre));
    }
    // More than a tenth of the light has to go: with 100 unshadowed, 89 passes and 90 fails.
    EXPECT_LT(below[0], below[1] * 9 / 10) << "the floor below the jeep is darker with shadows";
}

TEST_F(ArenaScenePixelTest, LookingUpShowsTheZenithOfTheLevelsSky)
{
    ASSERT_NE(g_pSkyShader, nullptr);
    const int sky = g_pSkyShader->ChooseSkyForLevel("map_arena01");
    // The answer indexes SKY_PICTURES next, so a negative one has to stop the test here.
    ASSERT_GE(sky, 0);
    const uint32_t zenith = ZenithColour(ASkyShader::SKY_PICTURES[sky]);
    const D3DXVECTOR3 eye(0.0f, 0.0f, 5.0f);
    // The small y part keeps the view off the exact vertical, where a look-at with a vertical up
    // axis has no defined sideways direction.
    Frame(eye, eye + D3DXVECTOR3(0.0f, 0.001f, 1.0f));
    const std::vector<uint32_t> frame = Frame(eye, eye + D3DXVECTOR3(0.0f, 0.001f, 1.0f));
    const uint32_t middle = At(frame, Width() / 2, Height() / 2);
    EXPECT_TRUE(RenderTest::Near(middle, zenith, 12)) << std::hex << middle << " against " << zenith;
}

TEST_F(ArenaScenePixelTest, ACapturedArenaFrameWithShadowsReplaysToTheSamePicture)
{
    const D3DXVECTOR3 centre = BuildArena(4);
    m_arena->AddPowerUp(*m_models, centre + D3DXVECTOR3(0.0f, 0.0f, 1.5f));
    m_arena->Drive(1.0f);
    r_Shadows.SetInt(2);
    const D3DXVECTOR3 eye = centre + D3DXVECTOR3(0.0f, -30.0f, 30.0f);
    Frame(eye, centre);

    Gfx::RecordingDevice recorder(m_render->GetDevice());
    recorder.recording = false;
    Gfx::Device* device = m_render->InterposeDevice(&recorder);
    ASSERT_TRUE(recorder.BeginFrameCapture());
    const std::vector<uint32_t> shown = Frame(eye, centre);
    // The recorder is a local object, so the renderer gets its former device back before the
    // recorder goes out of scope.
    m_render->InterposeDevice(device);
    std::unique_ptr<Gfx::FrameCapture> capture = recorder.TakeFrameCapture();
    ASSERT_NE(capture, nullptr);
    EXPECT_GT(capture->CountOps(Gfx::CapturedOp::Draw), 20u);
    bool shadowTarget = false;
    for (const Gfx::CapturedState& state : capture->states)
        shadowTarget = shadowTarget || state.colour >= 0;
    EXPECT_TRUE(shadowTarget) << "the shadow pass draws into its own target";

    Platform::GlFrameReplay replay;
    ASSERT_TRUE(replay.Build(*capture));
    replay.Play(0, 0);
    // The pixels are read while the replay still has its GL objects, hence before Release.
    const std::vector<uint32_t> replayed = replay.ReadBackBuffer();
    replay.Release();
    // The replay changes GL state without the device knowing, so whatever the device remembers as
    // set has to be forgotten before it draws again.
    device->InvalidateState();
    ASSERT_EQ(replayed.size(), shown.size());
    size_t near = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        near += RenderTest::Near(shown[i] & 0xFFFFFF, replayed[i] & 0xFFFFFF, 2) ? 1 : 0;
    // Up to one pixel in 200 may miss the tolerance of 2: 5,000 in a frame of a million.
    EXPECT_GE(double(near) / double(shown.size()), 0.995);
}

} // namespace
