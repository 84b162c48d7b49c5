// The render manager on a real device: loading frame, frames and view
// modes, the frame-rate overlay, text placement, device loss and reset,
// screenshots, and the projection the frame applies.
#include "DiskFaults.h"
#include "RenderTestSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <stb/stb_image.h>

#include "Platform/Window/Window.h"
#include "Render/DisplayModes.h"
#include "Render/FontShader.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/Simple2DShader.h"
#include "Render/TextFont.h"
#include "Render/Texture.h"
#include "Root/EventHook.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "State/CameraManager.h"

using namespace RenderTest;

namespace
{
// The clear colour of a frame. Later checks sample pixels that no picture or text covers, such as
// (20, 550), and expect this grey there.
const uint32_t kFrameColour = 0x282828;
const uint32_t kLoadingColour = 0xD6CEBB;
const uint32_t kInkColour = 0x453E38;

// Puts white.tga over the middle of the screen through the 2D shader.
void ShowWhiteImage()
{
    // The corners are fractions of the screen. At 800 x 600 the image covers x 200 to 600 and y
    // 150 to 450, so (400, 300) and (300, 200) must come out white, while (20, 550) and (200, 100)
    // keep the clear colour. A failed ASSERT here returns from this helper, not from the calling
    // test.
    ATexture* white = g_pTextureManager->GetTexture("white.tga");
    ASSERT_TRUE(white && white->Load(true));
    const float topLeft[2] = {0.25f, 0.25f};
    const float bottomRight[2] = {0.75f, 0.75f};
    g_pSimple2DShader->SetImage(white, topLeft, bottomRight);
}

// The hook takes a plain function, so the count lives outside the test. It has to be set to zero
// before a frame whose calls are counted.
int g_SceneEvents = 0;
void CountSceneEvent(void*, void*)
{
    ++g_SceneEvents;
}

// The box of pixels brighter than the threshold (x0, y0, x1, y1); empty
// when x1 < x0.
struct Box
{
    // The inverted start values let the first bright pixel set both ends without a special case.
    // One bright pixel at (5, 7) gives 5, 7, 5, 7.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
};
Box BrightBox(const std::vector<uint32_t>& p, int width, int height)
{
    // One colour channel is enough to tell white text from the grey behind it: 0xFF lies above the
    // 0x80 threshold and 0x28 below it, and all three channels of either colour are equal.
    Box box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (Channel(p[size_t(y) * width + x], 8) > 0x80)
            {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
    return box;
}
} // namespace

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class RenderManagerFrameTest : public RenderManagerTest
{
};

TEST_F(RenderManagerFrameTest, LoadingFrameShowsTheSplashPictureAndTheLoadingText)
{
    // In a window the back buffer is the client area.
    ASSERT_EQ(Width(), 800);
    // The pixel positions below are written for 800 x 600, so another size has to stop the test
    // here.
    ASSERT_EQ(Height(), 600);
    // CreateRenderObjects is not called in this test. The 2D and font shaders read below must be
    // usable after the loading frame alone.
    m_render->DrawLoadingScreen();
    ASSERT_TRUE(m_render->IsDeviceValid());
    ASSERT_NE(g_pSimple2DShader->GetImage(), nullptr) << "splashtitle.png was not loaded";
    const std::vector<uint32_t> p = Front();
    ASSERT_FALSE(p.empty());
    // Two points near opposite corners, clear of picture and text, show that the background fills
    // the whole client area.
    EXPECT_TRUE(Near(At(p, 5, 5), kLoadingColour)) << std::hex << At(p, 5, 5);
    EXPECT_TRUE(Near(At(p, 794, 592), kLoadingColour));

    // The picture: x from 0.25 to 0.75, y from 0.3 - h to 0.3 with
    // h = 0.5 x (800 / 600) x 95 / 384 (a 384 : 95 picture at half width).
    const float h = 0.5f * (800.0f / 600.0f) * (95.0f / 384.0f);
    // The picture is 400 pixels wide, so its height is 400 x 95 / 384, about 99 pixels. That is h
    // = 0.165 of the 600 rows, which puts the top at row 81 and the bottom at row 180.
    const int top = int((0.3f - h) * 600.0f), bottom = int(0.3f * 600.0f);
    EXPECT_GT(CountNear(p, 200, top, 600, bottom, kInkColour), 600);
    // The picture starts at x = 200. Stopping at 195 leaves a small margin for filtered edges.
    EXPECT_EQ(CountNear(p, 0, 0, 195, bottom, kInkColour), 0);

    // The text at (380, 310) of the client area and the back buffer alike.
    EXPECT_GT(CountNear(p, 380, 310, 600, 350, kInkColour, 40), 50);
    // Below the picture nothing may be drawn left of the text, which starts at x = 380. A
    // misplaced text would leave ink in this area.
    EXPECT_EQ(CountNear(p, 0, bottom + 4, 375, 600, kInkColour, 40), 0);
    // Queued with lifetime 0: gone after the next update.
    EXPECT_EQ(g_pFontShader->GetRecordCount(), 1);
    // Drawing does not remove a record, so the text can still be read after the frame. The update
    // below is what drops it.
    EXPECT_STREQ(g_pFontShader->GetRecord(0).m_Text, "Loading...");
    m_render->UpdateShaders(0.01f);
    EXPECT_EQ(g_pFontShader->GetRecordCount(), 0);
}

TEST_F(RenderManagerFrameTest, FramesClearToGreyAndTheViewModesDropWhatTheyShould)
{
    // Builds the frustum and the shader list that the rest of the test reads, so it has to come
    // first.
    m_render->CreateRenderObjects();
    ASSERT_NE(m_render->GetFrustum(), nullptr);
    // The shader list in its fixed order, of the kinds that exist.
    const char* const order[] = {"ASettingsShader", "ASkyShader",    "AWeldedShader",   "AMeshShader",
                                 "ADynamicShader",  "ADebugShader",  "ACursorShader",   "AParticleShader",
                                 "AFontShader",     "AGuiShader",    "ASimple2DShader"};
    // A shader kind whose class cannot be found by name is left out of the expected list. What
    // remains must still match the real list in number and order.
    std::vector<std::string> expected, actual;
    for (const char* name : order)
        if (AShader::StaticClassInfo()->FindByName(name))
            expected.push_back(name);
    for (AShader* s = m_render->GetShaders().GetFirst(); s; s = m_render->GetShaders().GetNext(s))
        actual.push_back(s->GetClassInfo()->GetName());
    EXPECT_EQ(actual, expected);
    // The filter above would accept a missing kind, because it would be absent from both lists.
    // These five are therefore required by name.
    for (const char* name : {"ASettingsShader", "ASkyShader", "ACursorShader", "AFontShader", "AGuiShader"})
        EXPECT_NE(std::find(actual.begin(), actual.end(), name), actual.end()) << name;
    EXPECT_EQ(m_render->GetShaders().GetLast(), g_pSimple2DShader);

    ShowWhiteImage();
    AEventHook hook;
    hook.AttachRenderScene(nullptr, &CountSceneEvent, 0);

    struct Case
    {
        // In mode 0 both the image and the scene event go out. Mode 1 has neither and leaves the
        // text, while modes 2 to 4 keep the image but do not call the scene subscribers.
        int viewMode;
        bool image;       // the 2D shader draws
        int sceneEvents;  // subscribers called
    };
    const Case cases[] = {{0, true, 1}, {1, false, 0}, {2, true, 0}, {3, true, 0}, {4, true, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.viewMode);
        // The cases follow the cycle order 0 to 4, so after the first one a single step reaches
        // the next mode. A mode that the cycle never reached would keep this loop running.
        while (m_render->GetViewMode() != c.viewMode)
            m_render->CycleViewMode();
        // Starts the count again, so that a case does not inherit the calls of the one before.
        g_SceneEvents = 0;
        g_pFontShader->Print(10, 10, "W");
        m_render->RenderFrame();
        ASSERT_TRUE(m_render->IsDeviceValid());
        const std::vector<uint32_t> p = Front();
        EXPECT_TRUE(Near(At(p, 20, 550), kFrameColour)) << std::hex << At(p, 20, 550);
        // Compares in both directions: in mode 1 the test fails if the middle is white, in the
        // other modes if it is not.
        EXPECT_EQ(Near(At(p, 400, 300), 0xFFFFFF), c.image);
        EXPECT_EQ(g_SceneEvents, c.sceneEvents);
        // The queued text shows in every mode (client (10, 10): back buffer
        // (13, 13), a white capital about 20 pixels high).
        EXPECT_GT(CountNear(p, 12, 12, 50, 50, 0xFFFFFF, 60), 20);
        // Lets the font shader drop this case's "W". Records stay queued until an update, so
        // without it they would pile up from case to case.
        m_render->UpdateShaders(0.01f);
    }
    // The fifth step has to wrap from mode 4 back to 0.
    m_render->CycleViewMode();
    EXPECT_EQ(m_render->GetViewMode(), 0);
    hook.DetachRenderScene();
}

namespace
{
// A game state whose two answers are fixed when it is built, so a test can put any combination on
// top of the state stack.
class SceneState : public AGameState
{
public:
    SceneState(bool visible, bool closeUp) : m_bVisible(visible), m_bCloseUp(closeUp) {}
    bool IsSceneVisible() override { return m_bVisible; }
    bool WantsCloseUpDetail() override { return m_bCloseUp; }
    bool m_bVisible, m_bCloseUp;
};

// Minus one matches none of the expected flag sets. If the frame sends no event, the comparison
// fails instead of passing on an old value.
int g_PassFlags = -1;
void RecordPassFlags(void*, void* event)
{
    // The hook hands the event over as an untyped pointer. The cast holds because this function is
    // attached to the render scene event alone.
    g_PassFlags = static_cast<ARenderSceneEvent*>(event)->m_PassFlags;
}
} // namespace

TEST_F(RenderManagerFrameTest, TheTopClientStateChoosesSceneVisibilityAndCloseUpDetail)
{
    m_render->CreateRenderObjects();
    // The mode is read while the state manager is being constructed: with 2 it registers itself as
    // the client's manager. It goes back to 0 at once, so that objects built later are not
    // affected, and the ASSERT confirms the registration.
    g_NetworkedCreationMode = 2;
    AGameStateManager client;
    g_NetworkedCreationMode = 0;
    ASSERT_EQ(g_pClientStateManager, &client);
    AEventHook hook;
    hook.AttachRenderScene(nullptr, &RecordPassFlags, 0);
    struct Case
    {
        bool visible, closeUp;
        int flags;
    };
    // The two answers map to separate bits. The last case asks for close-up detail without a
    // visible scene and must get that bit alone beside the main pass.
    for (const Case c : {Case{false, false, RENDER_PASS_MAIN},
                         Case{true, false, RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE},
                         Case{true, true, RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE | RENDER_PASS_CLOSE_UP},
                         Case{false, true, RENDER_PASS_MAIN | RENDER_PASS_CLOSE_UP}})
    {
        SCOPED_TRACE(c.flags);
        // The state is on top for exactly one frame. Popping it at the end of the pass keeps the
        // next case from being stacked on this one.
        client.PushState(new SceneState(c.visible, c.closeUp));
        g_PassFlags = -1;
        m_render->RenderFrame();
        EXPECT_EQ(g_PassFlags, c.flags);
        client.PopState();
    }
    hook.DetachRenderScene();
}

TEST_F(RenderManagerFrameTest, FrameRateOverlayQueuesBothLinesAndShowsFrozen)
{
    m_render->CreateRenderObjects();
    r_DisplayFps.SetInt(1);
    // One update of 0.02 s gives 1 / 0.02 = 50 frames a second and 20 ms a frame. With a single
    // sample the worst value equals the current one.
    m_render->UpdateShaders(0.02f);
    ASSERT_EQ(g_pFontShader->GetRecordCount(), 2);
    EXPECT_EQ(g_pFontShader->GetRecord(0).m_X, 400);
    EXPECT_EQ(g_pFontShader->GetRecord(0).m_Y, 10);
    EXPECT_EQ(g_pFontShader->GetRecord(1).m_Y, 40);
    // The space at the end belongs to the text: the word FROZEN follows it directly when the
    // frustum is frozen, as checked below.
    EXPECT_STREQ(g_pFontShader->GetRecord(0).m_Text, "FPS: 50.0 (worst 50.0) ");
    EXPECT_STREQ(g_pFontShader->GetRecord(1).m_Text, "Time: 20.0 (worst 20.0) ");

    // Drawn, then dropped by the next update, which queues the next pair.
    m_render->RenderFrame();
    const std::vector<uint32_t> p = Front();
    EXPECT_GT(CountNear(p, 400, 12, 790, 70, 0xFFFFFF, 60), 100);
    m_render->GetFrustum()->SetFrozen(true);
    // 0.04 s is 25 frames a second, slower than the 50 before, so it becomes the worst value. The
    // search begins at that figure and leaves the current rate before it open.
    m_render->UpdateShaders(0.04f);
    // Still two records and not four: the update dropped the old pair before it queued the new
    // one.
    ASSERT_EQ(g_pFontShader->GetRecordCount(), 2);
    EXPECT_NE(std::strstr(g_pFontShader->GetRecord(0).m_Text, "(worst 25.0) FROZEN"), nullptr)
        << g_pFontShader->GetRecord(0).m_Text;

    // In the text-only mode other queued texts are dropped first.
    m_render->RenderFrame();
    // One step from mode 0 leads to mode 1, the mode that shows text alone.
    m_render->CycleViewMode();
    // A lifetime of 10 s would easily outlast the 0.02 s update. If two records are left
    // afterwards, this text was dropped because of the view mode and not because of its age.
    g_pFontShader->PrintTimed(0, 0, 0xFFFFFFFF, 10.0f, "kept otherwise");
    m_render->UpdateShaders(0.02f);
    EXPECT_EQ(g_pFontShader->GetRecordCount(), 2);
    // The setting is global and outlives the test, so it has to be switched off again for the
    // tests that follow.
    r_DisplayFps.SetInt(0);
}

TEST_F(RenderManagerFrameTest, TextIsPlacedInClientPixelsInAWindow)
{
    // The back buffer is the client area: (100, 100) lands on (100, 100).
    ASSERT_EQ(g_pRenderDimensions->m_ClientWidth, 800);
    ASSERT_EQ(g_pRenderDimensions->m_BackBufferWidth, 800);
    ASSERT_EQ(g_pRenderDimensions->m_BackBufferHeight, 600);
    ASSERT_TRUE(g_pFontShader->HasDeviceFont());
    // The same text is drawn twice, first through the shader's queue and then straight with the
    // device font. Equal boxes mean that the queue adds no offset of its own.
    g_pFontShader->Print(100, 100, "Hg|");
    m_render->RenderFrame();
    const std::vector<uint32_t> viaShader = Front();

    // A frame built by hand: begin, clear, draw, end. EndFrame has to succeed before Front() is
    // read, or the picture would still be the one drawn through the shader.
    ASSERT_EQ(Device()->BeginScene(), Gfx::Ok);
    // The same grey as a normal frame, so the brightness threshold treats both pictures alike.
    Device()->Clear(0, nullptr, Gfx::ClearFlag::Target | Gfx::ClearFlag::ZBuffer, 0xFF282828, 1.0f, 0);
    g_pFontShader->GetDeviceFont()->DrawText(100, 100, "Hg|", 0xFFFFFFFF);
    ASSERT_TRUE(m_render->EndFrame());
    const std::vector<uint32_t> direct = Front();

    const Box a = BrightBox(viaShader, Width(), Height());
    const Box b = BrightBox(direct, Width(), Height());
    // Two empty boxes would also compare equal, so there must be bright pixels before the
    // comparison means anything.
    ASSERT_GE(a.x1, a.x0);
    EXPECT_EQ(a.x0, b.x0);
    EXPECT_EQ(a.y0, b.y0);
    EXPECT_EQ(a.x1, b.x1);
    EXPECT_EQ(a.y1, b.y1);
    // The cell's top-left corner: the capital starts a pixel or two right of
    // 100 and a few pixels below it (27-pixel em).
    EXPECT_GE(a.x0, 100);
    EXPECT_LE(a.x0, 104);
    EXPECT_GE(a.y0, 100);
    EXPECT_LE(a.y0, 108);
    // The height covers more than the capital: the "g" reaches below the line and the bar is tall,
    // which is why the range goes up to 32 pixels.
    EXPECT_GE(a.y1 - a.y0, 20);
    EXPECT_LE(a.y1 - a.y0, 32);
}

TEST_F(RenderManagerFrameTest, FailedLoadingFrameStopsTheLoadingShadersSoTheResetWorks)
{
    struct Case
    {
        bool failBegin;
    };
    for (const Case c : {Case{false}, Case{true}})
    {
        SCOPED_TRACE(c.failBegin ? "BeginScene fails" : "Present fails");
        // A good loading frame comes first, so that there are device resources for the failure to
        // release.
        m_render->DrawLoadingScreen();
        ASSERT_TRUE(g_pSimple2DShader->HasDeviceResources());
        // The two cases cover both ends of a frame: the device is lost either before anything is
        // drawn or when the finished picture is shown.
        if (c.failBegin)
            Device()->FailNextBeginScene(Gfx::ErrDeviceLost);
        else
            Device()->FailNextPresent(Gfx::ErrDeviceLost);
        m_render->DrawLoadingScreen();
        EXPECT_FALSE(m_render->IsDeviceValid());
        // The resources have to be gone before the reset, because a device refuses one while
        // default-pool objects are still held.
        EXPECT_FALSE(g_pSimple2DShader->HasDeviceResources());
        EXPECT_FALSE(g_pFontShader->HasDeviceFont());
        // Loading frames wait for the reset.
        m_render->DrawLoadingScreen();

        // A refused reset would end the program ("Driver reset failed").
        for (int i = 0; i < 10 && !m_render->IsDeviceValid(); ++i)
            m_render->RenderFrame();
        // The loop above is limited to ten frames, so a device that never comes back fails here
        // instead of hanging the test.
        ASSERT_TRUE(m_render->IsDeviceValid());
        // The reset brings back what the failure released. The second case relies on that when it
        // starts.
        EXPECT_TRUE(g_pSimple2DShader->HasDeviceResources());
        EXPECT_TRUE(g_pFontShader->HasDeviceFont());
    }
}

TEST_F(RenderManagerFrameTest, InjectedLossStopsResetsAndStartsAgain)
{
    m_render->CreateRenderObjects();
    // One good frame shows that rendering works before the loss. The log capture starts after it,
    // so the markers below belong to the loss.
    m_render->RenderFrame();
    LogCapture log;
    Device()->InjectLoss(2);
    m_render->RenderFrame();
    EXPECT_FALSE(m_render->IsDeviceValid());
    // Two frames skipped while the device is lost, then the reset.
    for (int i = 0; i < 5 && !m_render->IsDeviceValid(); ++i)
        m_render->RenderFrame();
    ASSERT_TRUE(m_render->IsDeviceValid());
    // Each search starts at the previous hit, so the markers must appear in this order: stop,
    // attempt, result, success, start.
    const int stop = log.Find("ARenderManager::OnRenderStop");
    const int attempt = log.Find("Attempting render reset", stop);
    const int reset = log.Find(" reset = 0", attempt);
    const int succeeded = log.Find("Render reset succeeded", reset);
    const int start = log.Find("ARenderManager::OnRenderStart", succeeded);
    // This line also contains the text searched for in the line above. Asking for a strictly later
    // hit demands a start line of its own before the finished one.
    const int finished = log.Find("ARenderManager::OnRenderStart finished", start);
    EXPECT_GE(stop, 0);
    EXPECT_GT(attempt, stop);
    EXPECT_GT(succeeded, attempt);
    EXPECT_GT(start, succeeded);
    EXPECT_GT(finished, start);
    // Searching from just behind the first attempt finds a second one. There must be none, since
    // the reset is to wait until the device can take it.
    EXPECT_EQ(log.Find("Attempting render reset", attempt + 1), -1) << "reset tried while still lost";

    // Drawing a texture after the restart shows that the picture comes back, not just the valid
    // flag.
    ShowWhiteImage();
    m_render->RenderFrame();
    const std::vector<uint32_t> p = Front();
    EXPECT_TRUE(Near(At(p, 20, 550), kFrameColour));
    EXPECT_TRUE(Near(At(p, 400, 300), 0xFFFFFF));
}

TEST_F(RenderManagerFrameTest, FailureWithoutLossRestartsRenderingOnceAndThenRuns)
{
    struct Case
    {
        const char* name;
        bool failBegin;
        Gfx::Result code;
    };
    m_render->CreateRenderObjects();
    // None of these codes means a lost device, so rendering has to stop and start again without a
    // device reset. The last assertion in the loop checks that.
    for (const Case c : {Case{"present, driver internal", false, Gfx::ErrDriverInternal},
                         Case{"present, invalid call", false, Gfx::ErrInvalidCall},
                         Case{"begin scene, invalid call", true, Gfx::ErrInvalidCall}})
    {
        SCOPED_TRACE(c.name);
        m_render->RenderFrame();
        ASSERT_TRUE(m_render->IsDeviceValid());
        // Created inside the loop, so each case searches its own lines and not a restart logged by
        // the case before.
        LogCapture log;
        if (c.failBegin)
            Device()->FailNextBeginScene(c.code);
        else
            Device()->FailNextPresent(c.code);
        m_render->RenderFrame();
        EXPECT_FALSE(m_render->IsDeviceValid());
        // This loop does not stop at the first valid frame. The extra frames would reveal a
        // restart that repeats, which the search for a second "finished" line then catches.
        for (int i = 0; i < 5; ++i)
            m_render->RenderFrame();
        EXPECT_TRUE(m_render->IsDeviceValid());
        const int start = log.Find("ARenderManager::OnRenderStart finished");
        EXPECT_GE(start, 0);
        EXPECT_EQ(log.Find("ARenderManager::OnRenderStart finished", start + 1), -1) << "restarted every frame";
        EXPECT_EQ(log.Find("Attempting render reset"), -1);
    }
    ShowWhiteImage();
    m_render->RenderFrame();
    EXPECT_TRUE(Near(At(Front(), 400, 300), 0xFFFFFF));
}

TEST_F(RenderManagerFrameTest, ScreenshotsAreNumberedBitmapsOfTheFrontBuffer)
{
    // Screenshot paths are relative to the current folder. It is remembered here because the test
    // moves to a temporary folder and returns at its end.
    const std::filesystem::path game = std::filesystem::current_path();
    const std::filesystem::path folder = std::filesystem::path(QUILL_TEST_TMP) / "Render_RenderManager" / "shots";
    // Pictures left by an earlier run are removed, or they could stand in for ones that this run
    // failed to write.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "screenshots");

    m_render->CreateRenderObjects();
    ShowWhiteImage();
    m_render->RenderFrame();
    // The folder changes after the image has been loaded and drawn; from here on the frame is just
    // read back and saved.
    std::filesystem::current_path(folder);
    m_render->TakeScreenshot(0, ARenderManager::NoScreenshot, ARenderManager::NoScreenshot);
    m_render->TakeScreenshot(0, ARenderManager::NoScreenshot, ARenderManager::NoScreenshot);
    // The counter holds the number of the next file: after 001 and 002 it stands at 3.
    EXPECT_EQ(m_render->GetScreenshotCounter(), 3);

    for (const char* name : {"screenshots/screen001.bmp", "screenshots/screen002.bmp"})
    {
        SCOPED_TRACE(name);
        int w = 0, h = 0, n = 0;
        // The last argument asks for three bytes per pixel, whatever the file holds. The file's
        // own channel count goes to n.
        unsigned char* rgb = stbi_load(name, &w, &h, &n, 3);
        ASSERT_NE(rgb, nullptr);
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
        auto pixel = [&](int x, int y) {
            // Rows follow each other without padding, so pixel (x, y) starts at byte (y * w + x) *
            // 3, red first.
            const unsigned char* q = rgb + (size_t(y) * w + x) * 3;
            return (uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2];
        };
        EXPECT_TRUE(Near(pixel(20, 550), kFrameColour));
        EXPECT_TRUE(Near(pixel(400, 300), 0xFFFFFF));
        EXPECT_TRUE(Near(pixel(300, 200), 0xFFFFFF)); // the image's top-left part: rows not flipped
        EXPECT_TRUE(Near(pixel(200, 100), kFrameColour));
        stbi_image_free(rgb);
    }
    // A finished save must not leave a temporary file beside the picture.
    EXPECT_EQ(Temporaries("screenshots"), 0);

    // A level picture: the same image at 128 x 128.
    ASSERT_TRUE(m_render->SaveScreenshot("screenshots\\level", 0, 128, 128));
    int w = 0, h = 0, n = 0;
    unsigned char* small = stbi_load("screenshots/level.bmp", &w, &h, &n, 3);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    // The red byte of the middle pixel. The image covers the middle half of the picture, 32 to 96
    // of 128, so (64, 64) is well inside it.
    EXPECT_EQ(small[(64 * 128 + 64) * 3], 255);
    stbi_image_free(small);
    // Format 2 writes the same picture as JPEG (what the level list shows).
    ASSERT_TRUE(m_render->SaveScreenshot("screenshots\\level", ARenderManager::JpegScreenshot, 128, 128));
    unsigned char* jpeg = stbi_load("screenshots/level.jpg", &w, &h, &n, 3);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    // JPEG is lossy, so white is accepted from 245 upwards, while the bitmap above must give
    // exactly 255.
    EXPECT_GE(jpeg[(64 * 128 + 64) * 3], 245);
    stbi_image_free(jpeg);
    EXPECT_EQ(Temporaries("screenshots"), 0);

    // A long base name (a level picture of a long level name) is kept whole.
    const std::string longName = "screenshots\\map_" + std::string(150, 'n');
    ASSERT_TRUE(m_render->SaveScreenshot(longName.c_str(), 1, 128, 128));
    EXPECT_TRUE(std::filesystem::exists("screenshots/map_" + std::string(150, 'n') + ".bmp"));

    // Without the folder the save fails and the counter still moves on.
    std::filesystem::remove_all("screenshots");
    {
        LogCapture log;
        // The third shot takes number 3 and cannot be written. The counter reaches 4 all the same,
        // so a failed number is not used again.
        m_render->TakeScreenshot(0, ARenderManager::NoScreenshot, ARenderManager::NoScreenshot);
        EXPECT_GE(log.Find("Screenshot failed (unable to save to file 'screenshots/screen003.bmp')"), 0);
    }
    EXPECT_EQ(m_render->GetScreenshotCounter(), 4);
    // The current folder belongs to the whole process; later tests need the game folder back.
    std::filesystem::current_path(game);
}

TEST_F(RenderManagerFrameTest, ProjectionIsRightHandedAndMatchesPicking)
{
    ACameraManager cameras;
    ACamera* camera = cameras.GetActiveCamera();
    const D3DXVECTOR3 eye(10.0f, -20.0f, 5.0f);
    const D3DXVECTOR3 target(30.0f, 40.0f, 0.0f);
    camera->LookAt(eye, target);
    // Sets the frame's projection first. The two unrelated matrices that follow then replace it in
    // the render state, so picking that read its matrices from there would give wrong points
    // below.
    m_render->ApplyProjection();
    // A shadow or top pass leaves other matrices in the render state;
    // picking still follows the camera and the frame's projection.
    D3DXMATRIX other;
    D3DXMatrixOrthoRH(&other, 50.0f, 50.0f, 1.0f, 100.0f);
    RenderState::SetProjectionMatrix(other);
    D3DXMatrixTranslation(&other, 3.0f, 4.0f, 5.0f);
    RenderState::SetViewMatrix(other);

    D3DXMATRIX projection;
    m_render->GetProjectionMatrix(&projection);
    const float aspect = 800.0f / 600.0f;
    // The usual perspective terms: the cotangent of half the vertical field of view scales y, and
    // the same value divided by the aspect scales x.
    const float cot = 1.0f / std::tan(camera->GetFieldOfView() * 0.5f);
    EXPECT_NEAR(projection._11, cot / aspect, 1e-5f);
    EXPECT_NEAR(projection._22, cot, 1e-5f);
    // With the near plane at 1 and the far plane at 1000 this is 1000 / (1 - 1000), about -1.001.
    // The term in _43 is the same value times the near distance, so here both are equal.
    EXPECT_NEAR(projection._33, 1000.0f / (1.0f - 1000.0f), 1e-5f);
    // The -1 makes w equal to -z, the mark of a right-handed projection; a left-handed one has +1
    // here.
    EXPECT_FLOAT_EQ(projection._34, -1.0f);
    EXPECT_NEAR(projection._43, 1000.0f / (1.0f - 1000.0f), 1e-4f);

    // The target is in the middle; a point to the camera's right on the
    // right half; the ray through the middle is the viewing direction.
    D3DXVECTOR2 point;
    // The point is passed relative to the eye, here (20, 60, -5), and not as a world position. The
    // camera looks straight at it, so it must land at half of 800 x 600.
    g_pRenderDimensions->WorldToScreen(target - eye, &point);
    EXPECT_NEAR(point.x, 400.0f, 0.5f);
    EXPECT_NEAR(point.y, 300.0f, 0.5f);
    D3DXVECTOR3 right, forward;
    camera->GetRight(&right);
    camera->GetForward(&forward);
    g_pRenderDimensions->WorldToScreen(forward * 10.0f + right, &point);
    EXPECT_GT(point.x, 400.0f);
    D3DXVECTOR4 origin;
    D3DXVECTOR3 direction;
    // The way back from a pixel. Here the origin is the eye in world coordinates, and the
    // direction has to match the camera's forward vector.
    g_pRenderDimensions->ClientPointToRay(D3DXVECTOR2(400.0f, 300.0f), &origin, &direction);
    EXPECT_NEAR(origin.x, eye.x, 1e-3f);
    EXPECT_NEAR(origin.y, eye.y, 1e-3f);
    EXPECT_NEAR(direction.x, forward.x, 1e-4f);
    EXPECT_NEAR(direction.y, forward.y, 1e-4f);
    EXPECT_NEAR(direction.z, forward.z, 1e-4f);

    // A minimised window (no outer size) gives a square aspect, not a
    // division by zero.
    g_pRenderDimensions->m_OuterWidth = 0;
    g_pRenderDimensions->m_OuterHeight = 0;
    m_render->GetProjectionMatrix(&projection);
    // With an aspect of 1 the x scale is the plain cotangent, without the division by 4 / 3 from
    // above.
    EXPECT_NEAR(projection._11, cot, 1e-5f);
    // Reads the size from the real window again, which also undoes the zeros written for this
    // check.
    m_render->UpdateWindowSize();
    EXPECT_GT(g_pRenderDimensions->m_OuterWidth, 0);
}

TEST_F(RenderManagerFrameTest, FullScreenModeChoiceFillsInTheDefaults)
{
    r_DisplayWidth.SetInt(0);
    r_DisplayHeight.SetInt(0);
    r_DisplayRefreshRate.SetInt(0);
    // The result depends on the display the test runs on, so both outcomes are accepted and each
    // is checked against its own rule.
    const bool chosen = m_render->ChooseDisplayMode();
    if (chosen)
    {
        EXPECT_LE(r_DisplayWidth.GetInt(), 800);
        EXPECT_LE(r_DisplayHeight.GetInt(), 600);
    }
    else
    {
        // With no mode found, the zeros are replaced by 800 x 600 at 75, and the mode index stays
        // at -1 to say that no mode is chosen.
        EXPECT_EQ(r_DisplayWidth.GetInt(), 800);
        EXPECT_EQ(r_DisplayHeight.GetInt(), 600);
        EXPECT_EQ(r_DisplayRefreshRate.GetInt(), 75);
        EXPECT_EQ(m_render->GetModes()->GetCurrentMode().ModeIndex, -1);
    }
}

TEST_F(RenderManagerFrameTest, FullScreenTakesOnlyASizeTheDisplayHas)
{
    DisplayModeList modes;
    m_render->GetModes()->EnumerateModes(modes, 0);
    ASSERT_FALSE(modes.empty());
    // A size taken from the display's own list, so the second case can succeed on whatever display
    // is present.
    const DisplayMode listed = modes.front();
    struct Case
    {
        int width, height;
        bool chosen;
    };
    // A size a little larger than a listed one is not swapped for it: the
    // display keeps its desktop mode.
    const Case cases[] = {{listed.Width + 16, listed.Height + 16, false}, {listed.Width, listed.Height, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        // Forgets the mode chosen by the case before, so that the index checked below comes from
        // this call.
        m_render->GetModes()->ClearCurrentMode();
        r_DisplayWidth.SetInt(c.width);
        r_DisplayHeight.SetInt(c.height);
        r_DisplayRefreshRate.SetInt(0);
        EXPECT_EQ(m_render->ChooseDisplayMode(), c.chosen);
        EXPECT_EQ(m_render->GetModes()->GetCurrentMode().ModeIndex != -1, c.chosen);
        // The requested size stays in the settings whether or not a mode was found. It is not
        // replaced by a listed one.
        EXPECT_EQ(r_DisplayWidth.GetInt(), c.width);
        EXPECT_EQ(r_DisplayHeight.GetInt(), c.height);
    }
    // The mode and the settings are shared state; both go back to "nothing chosen" for the tests
    // that follow.
    m_render->GetModes()->ClearCurrentMode();
    r_DisplayWidth.SetInt(0);
    r_DisplayHeight.SetInt(0);
    r_DisplayRefreshRate.SetInt(0);
}

TEST_F(RenderManagerFrameTest, WindowedBackBufferFollowsTheClientArea)
{
    m_render->CreateRenderObjects();
    Gfx::PresentParameters params;
    m_render->BuildPresentParameters(m_render->GetModes()->GetCurrentMode(), &params);
    EXPECT_EQ(params.backBufferWidth, 800u);
    EXPECT_EQ(params.backBufferHeight, 600u);
    EXPECT_EQ(params.presentationInterval, uint32_t(Gfx::PresentInterval::Default));

    Platform::Window* window = Platform::Window::GetMain();
    // The new size takes two steps: UpdateWindowSize picks up the client area, and the next frame
    // brings the back buffer to the same size.
    window->SetClientSize(640, 480);
    m_render->UpdateWindowSize();
    m_render->RenderFrame();
    EXPECT_TRUE(m_render->IsDeviceValid());
    EXPECT_EQ(g_pRenderDimensions->m_BackBufferWidth, 640);
    EXPECT_EQ(g_pRenderDimensions->m_BackBufferHeight, 480);
    EXPECT_EQ(g_pRenderDimensions->m_ClientWidth, 640);
    m_render->RenderFrame();
    EXPECT_EQ(Width(), 640);
    // Ten pixels in from the corner of the 640 x 480 picture, so the clear has to reach the edge
    // of the resized buffer.
    EXPECT_TRUE(Near(At(Front(), 630, 470), kFrameColour));

    // The main window is shared, and other tests count on 800 x 600.
    window->SetClientSize(800, 600);
    m_render->UpdateWindowSize();
    m_render->RenderFrame();
    EXPECT_EQ(g_pRenderDimensions->m_BackBufferWidth, 800);
}
