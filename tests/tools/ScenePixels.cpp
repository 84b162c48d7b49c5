// The test scene on the real device: twenty test cars photographed while the
// camera backs away switch LODs at the listed distances, and two tinted cars
// show their tints.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Render/Effect.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderState.h"
#include "Render/WeldedShader.h"
#include "Render/ModelInstance.h"
#include "Render/ModelManager.h"
#include "Source/Render/SceneFrameTest.h"
#include "SceneSupport.h"
#include "tools/scene/SceneLevel.h"

namespace
{

using SceneTest::CarPosition;
using SceneTest::kCarCount;

// Draws scenes on the device, reads the finished frame back and judges it by counting pixels. The
// fixture holds the managers and the cars, and Frame turns a camera placement into one rendered
// picture. The car tests count covered or tinted pixels, while the seam tests project world-space
// lines onto the picture and look for this clear colour shining through. Welded batches need an
// update before they can be judged, so those tests render a first frame and discard it, or call
// the shader's Update themselves. The culling test skips Frame and issues the passes itself, to
// draw one view under two cull modes.
constexpr uint32_t kClear = 0x282828;

class ScenePixelTest : public RenderTest::SceneFrameTest
{
protected:
    void SetUp() override
    {
        SceneFrameTest::SetUp();
        // The base SetUp can leave m_render null. The managers then stay null too, and the deletes
        // in TearDown do nothing.
        if (!m_render)
            return;
        SceneTest::SwitchSkyOff(m_render->GetShaders());
        m_effects = new AEffectManager();
        m_models = new AModelManager();
    }
    void TearDown() override
    {
        // The cars were built from models of m_models, so they go first, then the models, then the
        // effects: the reverse of creation.
        m_units.clear();
        delete m_models;
        delete m_effects;
        m_models = nullptr;
        m_effects = nullptr;
        SceneFrameTest::TearDown();
    }

    // m_units owns the car. The returned pointer stays good until TearDown, even when the vector
    // grows, because the vector moves only the unique_ptrs.
    ASceneVehicle* AddCar(const D3DXVECTOR3& position)
    {
        m_units.push_back(std::make_unique<ASceneVehicle>(
            m_models->GetModel("testcar", 0), m_models->GetModel("testwheel", 0), ASceneVehicle::kTestCarWheels));
        m_units.back()->SetPlacement(ScenePlacement(position));
        return m_units.back().get();
    }

    // The direction may have any length, since a normalized copy goes to the camera. Each call
    // advances the shaders by one step of 0.02 before it draws, so two calls with the same view
    // are two successive frames.
    std::vector<uint32_t> Frame(const D3DXVECTOR3& eye, const D3DXVECTOR3& direction)
    {
        D3DXVECTOR3 d;
        D3DXVec3Normalize(&d, &direction);
        m_cameras->GetActiveCamera()->SetLookDirection(eye, d);
        m_render->UpdateShaders(0.02f);
        m_render->RenderFrame();
        return Front();
    }

    // Covers every row and the columns from x0 up to but not including x1, so 0 to half and half
    // to Width() share no column. The test is a plain function pointer, which a lambda converts to
    // only if it captures nothing.
    int CountWhere(const std::vector<uint32_t>& p, int x0, int x1, bool (*test)(uint32_t)) const
    {
        int count = 0;
        for (int y = 0; y < Height(); ++y)
            for (int x = x0; x < x1; ++x)
                count += test(At(p, x, y)) ? 1 : 0;
        return count;
    }

    AEffectManager* m_effects = nullptr;
    AModelManager* m_models = nullptr;
    std::vector<std::unique_ptr<ASceneVehicle>> m_units;
};

// Pixels along the seams (ends left out) that show the clear colour, and
// the pixels looked at.
std::pair<int, int> ClearAlongSeams(const std::vector<uint32_t>& frame,
                                    const std::vector<std::pair<D3DXVECTOR3, D3DXVECTOR3>>& seams)
{
    D3DXMATRIX view, projection, viewProjection;
    // The view matrix is the inverse of the camera's placement. The rigid inverse holds only for
    // rotation and translation, so a scaled camera matrix would give wrong pixels.
    D3DXMatrixInverseRigid(&view, &GetCurrentCamera()->GetMatrix());
    g_pRenderManager->GetProjectionMatrix(&projection);
    // D3DX transforms row vectors, so the view comes first in the product.
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    const int width = g_pRenderDimensions->m_BackBufferWidth, height = g_pRenderDimensions->m_BackBufferHeight;
    int samples = 0, clear = 0;
    for (const auto& [from, to] : seams)
    {
        // The ends touch the outline of the pieces; the seam lies between
        // (two steps off each end, so that the 3 x 3 sample stays clear of
        // the outline at any frame size).
        for (int step = 2; step < 63; ++step)
        {
            // For a seam from y = -4 to y = 4, step 2 gives y = -3.75 and step 62 gives y = 3.75.
            // The 61 steps with 9 pixels each make at most 549 samples a seam.
            const D3DXVECTOR3 p = from + (to - from) * (float(step) / 64.0f);
            D3DXVECTOR4 clip;
            D3DXVec3Transform(&clip, &p, &viewProjection);
            // Clip x / w runs from -1 to 1 across the frame: 0 on a frame 1024 wide gives (0 + 1)
            // * 0.5 * 1024 = pixel 512.
            const int x = int((clip.x / clip.w + 1.0f) * 0.5f * float(width));
            // Clip y points up while rows count down, hence the subtraction from 1.
            const int y = int((1.0f - clip.y / clip.w) * 0.5f * float(height));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    // Pixels off the frame are neither read nor counted. A view that misses the
                    // seams thus gives few samples, which is why callers check the sample count
                    // beside the clear count.
                    if (x + dx < 0 || y + dy < 0 || x + dx >= width || y + dy >= height)
                        continue;
                    ++samples;
                    // The mask drops the alpha byte, which kClear does not carry.
                    clear += RenderTest::Near(frame[size_t(y + dy) * size_t(width) + size_t(x + dx)] & 0xFFFFFF,
                                              kClear, 2)
                                 ? 1
                                 : 0;
                }
        }
    }
    return {clear, samples};
}

TEST_F(ScenePixelTest, ScreenshotSeriesOfTwentyCarsShowsEachSwitchLodAsTheCameraBacksAway)
{
    for (int i = 0; i < kCarCount; ++i)
        AddCar(CarPosition(i));
    const std::filesystem::path folder = std::filesystem::path(QUILL_TEST_TMP) / "ScenePixels";
    std::filesystem::create_directories(folder);
    // At 0 all three LODs show: cars 0 to 3 lie at 12.5 to 27.5 (LOD 0), cars 4 to 9 at 32.5 to
    // 57.5 (LOD 1) and the rest from 62.5 on (LOD 2). At 50 even car 0 is at 62.5, so every car
    // shows LOD 2.
    const float backs[] = {0.0f, 10.0f, 20.0f, 35.0f, 50.0f};
    // Negative until the first frame is counted, as that one has nothing to be compared with.
    int previousCovered = -1;
    for (float back : backs)
    {
        const std::vector<uint32_t> frame = Frame(D3DXVECTOR3(0.0f, -back, 4.0f), D3DXVECTOR3(0.0f, 1.0f, -0.08f));
        const std::string name = (folder / ("cars_back" + std::to_string(int(back)))).string();
        EXPECT_TRUE(m_render->SaveScreenshot(name.c_str(), 0, -1, -1));
        for (int i = 0; i < kCarCount; ++i)
            EXPECT_EQ(m_units[size_t(i)]->GetPart(0).GetLastLod(0), SceneTest::ExpectedCarLod(i, back))
                << "car " << i << " back " << back;
        const int covered = CountWhere(frame, 0, Width(), [](uint32_t c) { return !RenderTest::Near(c, kClear, 4); });
        // 2000 pixels of a 1024 x 768 frame, in proportion at other sizes.
        EXPECT_GT(covered, 2000 * Width() * Height() / (1024 * 768)) << "the cars show at back " << back;
        if (previousCovered >= 0)
        {
            EXPECT_LT(covered, previousCovered) << "the cars shrink as the camera backs away";
        }
        previousCovered = covered;
    }
}

TEST_F(ScenePixelTest, TwoTintedCarsDifferInColour)
{
    // The tint is set on the car after AddCar and before Frame, which draws it.
    AddCar(D3DXVECTOR3(-2.0f, 0.0f, 0.0f))->m_Item.m_TintColour = 0xFFFF2020u;
    AddCar(D3DXVECTOR3(2.0f, 0.0f, 0.0f))->m_Item.m_TintColour = 0xFF2020FFu;
    const std::vector<uint32_t> frame = Frame(D3DXVECTOR3(0.0f, -1.0f, 14.0f), D3DXVECTOR3(0.0f, 0.1f, -1.0f));
    // Shift 16 is red and shift 0 is blue. The clear colour has 0x28 in both, so the margin of 60
    // keeps the background out of either count.
    auto reddish = [](uint32_t c) { return RenderTest::Channel(c, 16) > RenderTest::Channel(c, 0) + 60; };
    auto bluish = [](uint32_t c) { return RenderTest::Channel(c, 0) > RenderTest::Channel(c, 16) + 60; };
    const int half = Width() / 2;
    EXPECT_GT(CountWhere(frame, 0, half, reddish), 3000) << "the left car is red";
    // Zero, not merely few: one bluish pixel on this side fails the test, so swapped tints or a
    // car reaching over the middle would show.
    EXPECT_EQ(CountWhere(frame, 0, half, bluish), 0);
    EXPECT_GT(CountWhere(frame, half, Width(), bluish), 3000) << "the right car is blue";
    EXPECT_EQ(CountWhere(frame, half, Width(), reddish), 0);
}

TEST_F(ScenePixelTest, TheWeldedTestGridShowsNoClearColourAlongItsSeamsFromAbove)
{
    ASceneLevel level;
    level.BuildTestGrid(*m_models, 4, 4);
    ASSERT_EQ(level.GetPieceCount(), 16 + 3);
    const D3DXVECTOR3 eye(4.0f, 3.0f, 38.0f);
    Frame(eye, D3DXVECTOR3(0.0f, 0.02f, -1.0f)); // the welded batches build at this update
    const std::vector<uint32_t> frame = Frame(eye, D3DXVECTOR3(0.0f, 0.02f, -1.0f));
    const auto [clear, samples] = ClearAlongSeams(frame, level.GetSeams());
    // Without this, a camera that sees no seam would pass the next check. At 549 samples a seam at
    // most, more than 3000 needs at least six seams in view.
    EXPECT_GT(samples, 3000);
    EXPECT_EQ(clear, 0) << "of " << samples << " pixels along the seams";
    const std::string name = (std::filesystem::path(QUILL_TEST_TMP) / "ScenePixels" / "welded_grid").string();
    // Made here as well, because this test may run without the screenshot test that also creates
    // the folder.
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    m_render->SaveScreenshot(name.c_str(), 0, -1, -1);
}

TEST_F(ScenePixelTest, ATestLevelReadFromItsLevelFileDrawsItsModelsWithClosedSeams)
{
    // Declared first so that it outlives the manager and the level that were given its address.
    Gimbrel::TDefaultAllocator allocator;
    ASSERT_NE(CreateRMManager(&allocator), nullptr);
    const std::string folder = std::string(QUILL_SOURCE_DIR) + "/tests/tools/level";
    ASSERT_TRUE(LoadRMDefinitionFiles("levels"));
    ASSERT_TRUE(LoadRMDefinitionFiles(folder.c_str()));
    RMLevel* rmLevel = LoadRMLevel(folder.c_str(), "map_weldtest.rlvl", &allocator);
    ASSERT_NE(rmLevel, nullptr);
    {
        // The inner scope ends the scene level before the level it was filled from and the layout
        // manager are destroyed below.
        ASceneLevel level;
        RenderTest::LogCapture log;
        EXPECT_EQ(level.AddLevelModels(*m_models, rmLevel), 6);
        // The name carries the shader's name between # signs. A model that could not be loaded
        // still has an entry, marked as failed.
        AModel* missing = m_models->Find("no_such_piece#aweldedshader#");
        ASSERT_NE(missing, nullptr);
        EXPECT_TRUE(missing->IsFailed());
        EXPECT_FALSE(missing->Load()) << "failed once, never loaded again";
        const D3DXVECTOR3 eye(0.0f, 0.0f, 14.0f);
        Frame(eye, D3DXVECTOR3(0.0f, 0.02f, -1.0f));
        const std::vector<uint32_t> frame = Frame(eye, D3DXVECTOR3(0.0f, 0.02f, -1.0f));
        // Written by hand in the coordinates of map_weldtest.rlvl, so moving pieces in that file
        // means changing these lines too.
        const std::vector<std::pair<D3DXVECTOR3, D3DXVECTOR3>> seams = {
            {D3DXVECTOR3(0, -4, 0), D3DXVECTOR3(0, 4, 0)},
            {D3DXVECTOR3(-4, 0, 0), D3DXVECTOR3(4, 0, 0)},
            {D3DXVECTOR3(-2, -4, 0), D3DXVECTOR3(2, -4, 0)},
        };
        const auto [clear, samples] = ClearAlongSeams(frame, seams);
        // Three seams give at most 3 * 549 = 1647 samples, so well over half of them must be in
        // view.
        EXPECT_GT(samples, 1000);
        EXPECT_EQ(clear, 0) << "of " << samples << " pixels along the seams";
        EXPECT_EQ(g_pWeldedShader->GetLastDrawCount(), 2) << "floor and wall: one strip each";
    }
    DestroyRMLevel(rmLevel);
    DestroyRMManager();
}

TEST_F(ScenePixelTest, WeldedStripsKeepTheirWindingUnderClockwiseCulling)
{
    ASceneLevel level;
    level.BuildTestGrid(*m_models, 3, 3);
    ASSERT_NE(g_pWeldedShader, nullptr);
    // No frame is rendered through Frame here, so the welded batches get their update by hand.
    g_pWeldedShader->Update(0.0f);
    D3DXVECTOR3 direction(0.3f, 0.5f, -1.0f);
    D3DXVec3Normalize(&direction, &direction);
    m_cameras->GetActiveCamera()->SetLookDirection(D3DXVECTOR3(-6.0f, -14.0f, 18.0f), direction);
    // The frustum follows the camera only when told to, and the scene event below is built on it.
    m_render->GetFrustum()->UpdateFromCamera();
    std::vector<uint32_t> frames[2];
    // The unculled frame comes first and is the reference: faces wound the wrong way are present
    // in it and gone from the second.
    const uint32_t culls[2] = {Gfx::Cull::None, Gfx::Cull::CW};
    for (int i = 0; i < 2; ++i)
    {
        Device()->Clear(0, nullptr, Gfx::ClearFlag::Target | Gfx::ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(Device()->BeginScene(), Gfx::Ok);
        // The defaults come before the depth and cull states, which they could otherwise
        // overwrite.
        RenderState::SetDefaultStates(false);
        RenderState::SetRenderState(Gfx::RS::ZEnable, 1);
        RenderState::SetRenderState(Gfx::RS::CullMode, culls[i]);
        m_render->ApplyProjection();
        RenderState::SetupSunLight();
        ARenderSceneEvent event(m_render->GetFrustum(), nullptr, RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE,
                                m_render->GetMainSceneRenderer());
        // The event lets the scene hooks queue what is visible; the Render call after it draws
        // what the welded shader has queued.
        SendRenderSceneEvent(&event);
        g_pWeldedShader->Render(&event);
        ASSERT_TRUE(m_render->EndFrame());
        frames[i] = Front();
    }
    const RenderTest::CullComparison cull = RenderTest::CompareCulledFrames(frames[0], frames[1]);
    // Guards the next check, which says little about a nearly empty frame.
    EXPECT_GT(cull.covered, 50000) << "the grid covers part of the frame";
    // Half a percent may differ: with 60000 pixels covered, fewer than 300.
    EXPECT_LT(cull.different, cull.covered / 200) << "faces lost to culling";
}

} // namespace
