// The sky: the choice of a level's sky, the dome's geometry, where and what
// it draws (recording device), and the dome on a real device around the
// camera.
#include "SceneFrameTest.h"

#include <cmath>
#include <memory>
#include <string>

#include <stb/stb_image.h>

#include "Gimbrel/Geometry.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/SkyShader.h"
#include "Render/Texture.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "State/CameraManager.h"

using namespace RenderTest;

namespace
{

// --- sky choice ---------------------------------------------------------------

TEST(SkyChoice, LevelNamesGetTheReferenceSkies)
{
    // From tools/ranrot_golden.py sky NAME.
    struct Case
    {
        // A std::string can hold the name of 3000 letters that is built in the table.
        std::string name;
        int sky;
    };
    // Besides plain names the table has single letters, upper case, a very long name and bytes
    // above 127, which are negative where char is signed. In the seventh name the escape ends
    // before the t, as t is no hex digit.
    const Case cases[] = {
        {"map_race01", 0}, {"map_arena01", 9}, {"map_puzzle01", 7}, {"a", 2},
        {"Z", 1},          {"base_ring", 1},   {"\xE9t\xE9", 9},    {"abc\xFF", 10},
        {std::string(3000, 'x'), 3},
    };
    for (const Case& c : cases)
    {
        // The trace is cut to 20 letters, or a failure would print all 3000 of the longest name.
        SCOPED_TRACE(c.name.substr(0, 20));
        // A new shader for each case starts at sky 0, so no case can pass on a number left by the
        // one before.
        ASkyShader sky;
        // The returned number, the stored number and the static function must all agree for a
        // name.
        EXPECT_EQ(sky.ChooseSkyForLevel(c.name.c_str()), c.sky);
        EXPECT_EQ(sky.GetSkyNumber(), c.sky);
        EXPECT_EQ(ASkyShader::SkyNumberForName(c.name.c_str()), c.sky);
    }
}

TEST(SkyChoice, SameNameSameSkyAndOneLetterUsuallyChangesIt)
{
    const char* const names[] = {"map_race01", "map_arena01", "map_puzzle01", "base_ring", "level07", "tundra",
                                 "canyon",     "islands",     "harbour",      "quarry",    "dunes",   "glacier"};
    int changed = 0;
    for (const char* name : names)
    {
        EXPECT_EQ(ASkyShader::SkyNumberForName(name), ASkyShader::SkyNumberForName(name));
        std::string other = name;
        // Only the last letter moves up by one: map_race01 becomes map_race02 and tundra becomes
        // tundrb.
        other.back() = char(other.back() + 1);
        changed += ASkyShader::SkyNumberForName(name) != ASkyShader::SkyNumberForName(other.c_str()) ? 1 : 0;
    }
    // Different names may share a sky because there are few skies, so 8 changes out of 12 are
    // enough.
    EXPECT_GE(changed, 8);
}

TEST(SkyChoice, MenuResetAndEmptyNames)
{
    ASkyShader sky;
    // Constructing a shader is enough to make it the global one.
    EXPECT_EQ(g_pSkyShader, &sky);
    EXPECT_EQ(sky.GetSkyNumber(), 0);
    sky.SetMenuSky();
    EXPECT_EQ(sky.GetSkyNumber(), 4);
    // The number stays at the menu's 4 and is returned. Starting from 4 and not 0 tells a kept
    // number from a reset one.
    EXPECT_EQ(sky.ChooseSkyForLevel(nullptr), 4);
    EXPECT_EQ(sky.ChooseSkyForLevel(""), 4);
    EXPECT_EQ(sky.GetSkyNumber(), 4);
    sky.ResetSky();
    EXPECT_EQ(sky.GetSkyNumber(), 0);
}

// --- dome geometry ------------------------------------------------------------

TEST(SkyDome, CountsIndicesAndTextureCoordinates)
{
    // Two poles and 7 rings of 16 points make 2 + 112 = 114 vertices. The two caps have 16
    // triangles each and the 6 bands between rings 32 each, so 32 + 192 = 224 triangles, with 3 *
    // 224 = 672 indices.
    EXPECT_EQ(int(ASkyShader::VERTEX_COUNT), 114);
    EXPECT_EQ(int(ASkyShader::TRIANGLE_COUNT), 224);
    EXPECT_EQ(int(ASkyShader::INDEX_COUNT), 672);
    ASkyVertex vertices[ASkyShader::VERTEX_COUNT];
    uint16_t indices[ASkyShader::INDEX_COUNT];
    ASkyShader::BuildDome(vertices, indices);

    int uses[ASkyShader::VERTEX_COUNT] = {};
    for (uint16_t index : indices)
    {
        // The range check must stop the test before the index is used to write into uses.
        ASSERT_LT(index, ASkyShader::VERTEX_COUNT);
        ++uses[index];
    }
    for (int i = 0; i < ASkyShader::VERTEX_COUNT; ++i)
        EXPECT_GT(uses[i], 0) << "vertex " << i << " unused";
    for (const ASkyVertex& v : vertices)
    {
        // Each vertex lies on one sphere about the origin; the world matrix moves it to the camera
        // later.
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), ASkyShader::RADIUS, 0.01f);
        EXPECT_GE(v.u, 0.0f);
        EXPECT_LE(v.u, 1.0f);
        EXPECT_GE(v.v, 0.0f);
        EXPECT_LE(v.v, 1.0f);
    }
    // Poles; the first ring point lies towards -y.
    EXPECT_FLOAT_EQ(vertices[0].z, 920.0f);
    EXPECT_FLOAT_EQ(vertices[0].u, 0.51f);
    EXPECT_FLOAT_EQ(vertices[1].z, -920.0f);
    EXPECT_FLOAT_EQ(vertices[1].v, 1.0f);
    EXPECT_NEAR(vertices[2].x, 0.0f, 1e-3f);
    EXPECT_LT(vertices[2].y, 0.0f);
    // Ring 4 of 7 is the horizon (v 1); below it the mirror image.
    const ASkyVertex& horizon = vertices[2 + 3 * ASkyShader::SEGMENTS];
    // Vertices 0 and 1 are the poles, and the rings follow from index 2, one after another from
    // the top. Ring 4 therefore starts at 2 + 3 * 16 = 50.
    EXPECT_NEAR(horizon.z, 0.0f, 1e-3f);
    EXPECT_NEAR(horizon.v, 1.0f, 1e-5f);
    // Rings 2 and 6 lie equally far above and below the horizon. Point 5 on each, index 23 and
    // index 87, must read the same spot of the picture.
    const ASkyVertex& above = vertices[2 + 1 * ASkyShader::SEGMENTS + 5];
    const ASkyVertex& below = vertices[2 + 5 * ASkyShader::SEGMENTS + 5];
    EXPECT_NEAR(above.v, below.v, 1e-5f);
    EXPECT_NEAR(above.u, below.u, 1e-5f);
    // Every triangle winds the same way seen from the centre.
    for (int t = 0; t < ASkyShader::TRIANGLE_COUNT; ++t)
    {
        const ASkyVertex &a = vertices[indices[3 * t]], &b = vertices[indices[3 * t + 1]],
                         &c = vertices[indices[3 * t + 2]];
        const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        // The normal e1 x e2 must point back towards the centre, where the camera is. For a =
        // (1,0,0), b = (0,1,0), c = (0,0,1) the normal is (1,1,1) and the product with a is +1,
        // which would fail; swapping b and c gives -1.
        EXPECT_LT(n[0] * a.x + n[1] * a.y + n[2] * a.z, 0.0f) << "triangle " << t;
    }
}

// --- drawing against a recording device ---------------------------------------

class SkyRecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RenderState::Init(&m_device);
        RenderState::Reset();
        // The loop below reaches the manager through g_pTextureManager, so it has to exist first.
        m_textures = std::make_unique<ATextureManager>();
        for (int i = 0; i < ASkyShader::SKY_COUNT; ++i)
        {
            Gfx::Texture* t = nullptr;
            ASSERT_EQ(m_device.CreateTexture(4, 4, 1, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &t), Gfx::Ok);
            g_pTextureManager->GetTexture(ASkyShader::SKY_PICTURES[i])->SetD3DTexture(t);
            // Kept only to compare addresses later. The test gives up its own reference on the
            // next line, so this array owns nothing.
            m_pictures[i] = t;
            t->Release();
        }
        m_sky.OnRenderStart(nullptr);
        ASSERT_TRUE(m_sky.HasDeviceResources());
        // The calls made while setting up are dropped, so the tests see only what they cause
        // themselves.
        m_device.ClearCalls();
    }

    void TearDown() override
    {
        // The shader lets go of its buffers while RenderState still has the device; only then is
        // the device taken away.
        m_sky.OnRenderStop(nullptr);
        RenderState::Reset();
        RenderState::Init(nullptr);
    }

    // Clears the log, renders once with the given pass flags and counts the draws. The log keeps
    // the calls of this one render, so a test can look at them afterwards.
    size_t DrawsWith(int flags)
    {
        m_device.ClearCalls();
        ARenderSceneEvent event(nullptr, nullptr, flags, nullptr);
        m_sky.Render(&event);
        return m_device.CountCalls(Gfx::DeviceCall::DrawIndexedPrimitive);
    }

    // Declared first and so destroyed last, after the shader and the textures that use it.
    Gfx::RecordingDevice m_device;
    // Declared before the shader, so the shader drops its textures first.
    std::unique_ptr<ATextureManager> m_textures;
    Gfx::Texture* m_pictures[ASkyShader::SKY_COUNT] = {};
    ASkyShader m_sky;
};

TEST_F(SkyRecordingTest, DrawsOnlyWhenTheSceneShowsAndNotInTheShadowPass)
{
    // The visible flag alone is enough for a draw and the main flag alone is not. The shadow flag
    // stops the draw even when the scene is visible.
    const struct
    {
        int flags;
        size_t draws;
    } cases[] = {
        {RENDER_PASS_MAIN, 0},
        {RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE, 1},
        {RENDER_PASS_SCENE_VISIBLE, 1},
        {RENDER_PASS_SCENE_VISIBLE | RENDER_PASS_SHADOW, 0},
        {RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE | RENDER_PASS_CLOSE_UP, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DrawsWith(c.flags), c.draws) << "flags " << c.flags;
}

TEST_F(SkyRecordingTest, TheDomeIsOneIndexedListAroundTheRaisedCameraWithItsStates)
{
    // The shader is given no camera by the event, so the test needs a camera manager whose active
    // camera it can place.
    ACameraManager cameras;
    D3DXVECTOR3 position(10.0f, -20.0f, 5.0f), direction(1.0f, 0.0f, 0.0f);
    cameras.GetActiveCamera()->SetLookDirection(position, direction);
    m_sky.ChooseSkyForLevel("map_arena01");
    ASSERT_EQ(DrawsWith(RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE), 1u);
    for (const Gfx::RecordedCall& call : m_device.GetCalls())
    {
        if (call.call == Gfx::DeviceCall::DrawIndexedPrimitive)
        {
            // In the record of an indexed draw, a holds the primitive type and c the number of
            // triangles, here the whole dome in one call.
            EXPECT_EQ(call.a, uint32_t(Gfx::Prim::TriangleList));
            EXPECT_EQ(call.b, 0u);
            EXPECT_EQ(call.c, 224u);
        }
    }
    // Row 4 of the matrix is the dome's position. It follows the camera in x and y but sits 80
    // higher: the camera's z of 5 gives 85.
    const D3DXMATRIX& world = RenderState::GetWorldMatrix();
    EXPECT_FLOAT_EQ(world._41, 10.0f);
    EXPECT_FLOAT_EQ(world._42, -20.0f);
    EXPECT_FLOAT_EQ(world._43, 85.0f);
    Gfx::Texture* bound = nullptr;
    // GetTexture hands out a reference, which has to be released after the comparison.
    m_device.GetTexture(0, &bound);
    // Picture 9, as map_arena01 chooses sky 9.
    EXPECT_EQ(bound, m_pictures[9]);
    if (bound)
        bound->Release();
    EXPECT_EQ(m_sky.GetSkyTexture()->GetD3DTexture(), m_pictures[9]);

    // The picture repeats around the dome, so u wraps. Clamping v keeps filtering at the top and
    // bottom edges from mixing in the opposite edge.
    const struct
    {
        uint32_t stage;
        Gfx::TSS::Type type;
        uint32_t value;
    } stageStates[] = {
        {0, Gfx::TSS::AddressU, Gfx::Address::Wrap},      {0, Gfx::TSS::AddressV, Gfx::Address::Clamp},
        {0, Gfx::TSS::MinFilter, Gfx::Filter::Linear},    {0, Gfx::TSS::MagFilter, Gfx::Filter::Linear},
        {0, Gfx::TSS::TexCoordIndex, 0},                  {0, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Disable},
    };
    for (const auto& s : stageStates)
    {
        uint32_t value = 0;
        m_device.GetTextureStageState(s.stage, s.type, &value);
        EXPECT_EQ(value, s.value) << "stage state " << s.type;
    }
    // A ring has no second vertex at the seam, so the last segment joins a high u to a low one.
    // With wrapping on U, going from 0.95 to 0.05 takes the short way over 1, a step of 0.1, and
    // not 0.9 back through the picture. Blending is off, so the sky replaces what is behind it.
    const struct
    {
        Gfx::RS::Type state;
        uint32_t value;
    } states[] = {
        {Gfx::RS::Wrap0, Gfx::WrapCoord::U},  {Gfx::RS::AlphaBlendEnable, 0}, {Gfx::RS::SrcBlend, Gfx::Blend::One},
        {Gfx::RS::DestBlend, Gfx::Blend::Zero}, {Gfx::RS::Lighting, 0},
    };
    for (const auto& s : states)
    {
        uint32_t value = 0;
        m_device.GetRenderState(s.state, &value);
        EXPECT_EQ(value, s.value) << "render state " << s.state;
    }
}

TEST_F(SkyRecordingTest, ASkyNumberAboveTheRangeDrawsSkyZero)
{
    // The names above reach sky 10, and 11 is the first number past the range.
    m_sky.SetSkyNumber(11);
    ASSERT_EQ(DrawsWith(RENDER_PASS_SCENE_VISIBLE), 1u);
    Gfx::Texture* bound = nullptr;
    m_device.GetTexture(0, &bound);
    EXPECT_EQ(bound, m_pictures[0]);
    if (bound)
        bound->Release();
    // The stored number itself is now 0, so it agrees with the picture that was drawn.
    EXPECT_EQ(m_sky.GetSkyNumber(), 0);
}

TEST_F(SkyRecordingTest, BuffersAreManagedAndReleasedAtRenderStop)
{
    m_sky.OnRenderStop(nullptr);
    EXPECT_FALSE(m_sky.HasDeviceResources());
    // A render between stop and start must do nothing, as there are no buffers to draw from.
    EXPECT_EQ(DrawsWith(RENDER_PASS_SCENE_VISIBLE), 0u);
    m_device.ClearCalls();
    m_sky.OnRenderStart(nullptr);
    EXPECT_TRUE(m_sky.HasDeviceResources());
    for (const Gfx::RecordedCall& call : m_device.GetCalls())
    {
        if (call.call == Gfx::DeviceCall::CreateVertexBuffer || call.call == Gfx::DeviceCall::CreateIndexBuffer)
        {
            // For both kinds of buffer the record keeps the memory pool in c.
            EXPECT_EQ(call.c, uint32_t(Gfx::Pool::Managed));
        }
    }
    // A restart makes one buffer of each kind, not a second set.
    EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::CreateVertexBuffer), 1u);
    EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::CreateIndexBuffer), 1u);
}

// --- the dome on a real device ------------------------------------------------

class SkyFrameTest : public SceneFrameTest
{
protected:
    void SetUp() override
    {
        SceneFrameTest::SetUp();
        // The tests below use the global shader without checking it, so a missing one has to fail
        // here.
        ASSERT_NE(g_pSkyShader, nullptr);
    }

    std::vector<uint32_t> FrameLooking(const D3DXVECTOR3& direction)
    {
        // The camera stands away from the origin, so a dome that failed to follow it would be seen
        // off centre.
        const D3DXVECTOR3 position(30.0f, -40.0f, 10.0f);
        m_cameras->GetActiveCamera()->SetLookDirection(position, direction);
        m_render->RenderFrame();
        return Front();
    }

    // Mean of the top row of a sky picture, as packed RGB.
    static uint32_t ZenithOfPicture(const char* name)
    {
        const std::string path = std::string(QUILL_GAME_DIR) + "/art/" + name;
        int w = 0, h = 0, n = 0;
        // Asking for 3 channels gives three bytes per pixel whatever the file holds, and the row
        // loop below relies on that.
        stbi_uc* p = stbi_load(path.c_str(), &w, &h, &n, 3);
        // The caller reads 0 as a missing picture, so a picture with a wholly black top row would
        // count as missing too.
        if (!p)
            return 0;
        long sum[3] = {0, 0, 0};
        // The rows are stored from the top down, so the first w pixels are the top row, the part
        // shown at the dome's upper pole.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += p[x * 3 + c];
        stbi_image_free(p);
        // Red goes in the highest of the three bytes, as in the frame's pixels: means of 16, 32
        // and 48 give 0x102030.
        return uint32_t(sum[0] / w) << 16 | uint32_t(sum[1] / w) << 8 | uint32_t(sum[2] / w);
    }

};

TEST_F(SkyFrameTest, TheDomeSurroundsTheCameraAndShowsTheZenithColourAbove)
{
    const int sky = g_pSkyShader->ChooseSkyForLevel("map_arena01");
    // The grey that remains where nothing is drawn. A single pixel near it would mean a gap in the
    // dome.
    const uint32_t clear = 0x282828;
    for (int heading = 0; heading < 8; ++heading)
    {
        // Eight headings 45 degrees apart make a full turn.
        const float angle = float(heading) * 3.14159265f / 4.0f;
        const std::vector<uint32_t> p = FrameLooking(D3DXVECTOR3(std::cos(angle), std::sin(angle), 0.0f));
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(CountNear(p, 0, 0, Width(), Height(), clear, 2), 0) << "heading " << heading;
    }

    // The tilt of about 1.1 degrees keeps the view from being parallel to the z axis, while the
    // centre pixel still shows the dome close to its pole.
    D3DXVECTOR3 up(0.02f, 0.0f, 1.0f);
    D3DXVec3Normalize(&up, &up);
    const std::vector<uint32_t> p = FrameLooking(up);
    const uint32_t zenith = ZenithOfPicture(ASkyShader::SKY_PICTURES[sky]);
    ASSERT_NE(zenith, 0u) << "sky picture missing";
    EXPECT_TRUE(Near(At(p, Width() / 2, Height() / 2), zenith, 10))
        << std::hex << At(p, Width() / 2, Height() / 2) << " against " << zenith;
}

TEST_F(SkyFrameTest, TheSeamColumnMatchesItsNeighbours)
{
    g_pSkyShader->ResetSky();
    // Change from column to column across the middle of the upper half.
    auto roughness = [this](const std::vector<uint32_t>& p) {
        // Adds up, for red, green and blue, how much each pixel differs from its left neighbour in
        // 240 columns around the middle. A picture squeezed into a narrow strip changes quickly
        // from column to column and gives a large sum.
        long sum = 0;
        for (int y = 0; y < Height() / 2; ++y)
            for (int x = Width() / 2 - 120; x < Width() / 2 + 120; ++x)
                for (int shift = 0; shift < 24; shift += 8)
                    sum += std::abs(Channel(At(p, x, y), shift) - Channel(At(p, x - 1, y), shift));
        return sum;
    };
    // The dome's u seam lies towards -y: there it must look like anywhere
    // else, not like the whole picture squeezed into one segment.
    const std::vector<uint32_t> seam = FrameLooking(D3DXVECTOR3(0.0f, -1.0f, 0.0f));
    const std::vector<uint32_t> away = FrameLooking(D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    ASSERT_FALSE(seam.empty());
    ASSERT_FALSE(away.empty());
    // The two views show different parts of the picture, so their sums need not match; the seam
    // may be up to twice as rough.
    EXPECT_LT(roughness(seam), 2 * roughness(away)) << roughness(away);
}

TEST_F(SkyFrameTest, TheShaderHoldsOneUseOfItsSkyPicture)
{
    // Several frames are drawn because a use taken anew in each one would bring the count to 3.
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_FALSE(FrameLooking(D3DXVECTOR3(1.0f, 0.0f, 0.0f)).empty());
    ATexture* first = g_pSkyShader->GetSkyTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_UseCount, 1);
    // Another sky moves the use over.
    g_pSkyShader->SetSkyNumber(3);
    // No frame is drawn between the two calls, so the use must move when the number is set or the
    // texture is asked for.
    ATexture* other = g_pSkyShader->GetSkyTexture();
    ASSERT_NE(other, first);
    EXPECT_EQ(first->m_UseCount, 0);
    EXPECT_EQ(other->m_UseCount, 1);
    g_pSkyShader->ResetSky();
}

TEST_F(SkyFrameTest, ViewModeThreeRemovesTheSky)
{
    m_render->SetViewMode(ARenderManager::VIEW_MODE_NO_SKY);
    const std::vector<uint32_t> p = FrameLooking(D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    ASSERT_FALSE(p.empty());
    // With the sky gone the whole frame has to be the clear grey, which also shows that nothing
    // else draws in this scene.
    EXPECT_EQ(CountNear(p, 0, 0, Width(), Height(), 0x282828, 2), Width() * Height());
    m_render->SetViewMode(ARenderManager::VIEW_MODE_NORMAL);
}

TEST_F(SkyFrameTest, AnUnreadableSkyPictureIsLoggedOnceAndTheSkyDrawsWhite)
{
    // A game folder whose sky picture is no picture.
    const std::filesystem::path folder = std::filesystem::path(QUILL_TEST_TMP) / "sky_unreadable";
    std::filesystem::create_directories(folder / "art");
    {
        std::FILE* file = std::fopen((folder / "art" / ASkyShader::SKY_PICTURES[0]).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("not a picture", file);
        // The file is closed here so that its text is on disk before the renderer tries to load
        // it.
        std::fclose(file);
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process. No ASSERT stands between this line and the
    // one that sets it back, since a failed one would return and leave later tests in the wrong
    // folder.
    std::filesystem::current_path(folder);
    // The file manager is replaced after the change of folder, so the new one starts out in the
    // test folder. It goes back into m_files, the fixture's own pointer.
    delete m_files;
    m_files = new AFileManager();

    // Sky 0 uses SKY_PICTURES[0], the file that was just written.
    g_pSkyShader->ResetSky();
    LogCapture log;
    std::vector<uint32_t> p;
    // With three frames, a load tried again in each one would log three failures.
    for (int frame = 0; frame < 3; ++frame)
        p = FrameLooking(D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    std::filesystem::current_path(previous);
    ASSERT_FALSE(p.empty());
    int failures = 0;
    for (const std::string& line : log.Lines())
        failures += line.find("Failed to load texture 'sky1.jpg'") != std::string::npos ? 1 : 0;
    EXPECT_EQ(failures, 1);
    // White everywhere means the dome is still drawn without its picture; a skipped dome would
    // leave the clear grey.
    EXPECT_EQ(CountNear(p, 0, 0, Width(), Height(), 0xFFFFFF, 2), Width() * Height());
}

} // namespace
