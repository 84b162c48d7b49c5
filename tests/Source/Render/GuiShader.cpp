// The GUI shader on a real device: a GUI system over the shader's renderer
// (as the GUI manager makes it) with test window kinds that fill their area
// from a texture made in memory, or throw while they draw. The GUI must land
// where a direct draw would, and leave the device's next draw unchanged.
#include "RenderTestSupport.h"

#include "GuiTestWindow.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "Gimbrel/Geometry.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Render/GuiShader.h"
#include "Render/RenderScene.h"
#include "Render/RenderConVars.h"
#include "Render/RenderState.h"
#include "Render/ScreenVertex.h"
#include "Render/Shader.h"
#include "Render/Simple2DShader.h"

using namespace RenderTest;

namespace
{

// Throws from the call in which a window supplies its geometry, so the exception leaves CEGUI in
// the middle of a GUI draw and has to be caught by the shader.
class ThrowingWindow : public CEGUI::Window
{
public:
    // addWindowType registers the class under this name, and createWindow has to ask for the same
    // string.
    static const CEGUI::String WidgetTypeName;
    static const CEGUI::String EventNamespace;
    ThrowingWindow(const CEGUI::String& type, const CEGUI::String& name) : CEGUI::Window(type, name) {}

protected:
    void populateGeometryBuffer() override { throw CEGUI::InvalidRequestException("test window refuses to draw"); }
};
const CEGUI::String ThrowingWindow::WidgetTypeName = "Test/Throw";
const CEGUI::String ThrowingWindow::EventNamespace = "Test/Throw";

// A 3D quad drawn after the GUI, in the middle of the screen, in its own
// states.
class QuadAfterGuiShader : public AShader
{
public:
    static constexpr uint32_t COLOUR = 0xFF30C0A0;
    void Render(ARenderSceneEvent* event) override
    {
        // The other passes are skipped, so the quad's pixels come from a single draw in the main
        // pass.
        if (!event->HasPassFlag(RENDER_PASS_MAIN))
            return;
        // The member order has to match kFvf, position first and then the diffuse colour, as the
        // bytes are copied straight into the vertex buffer.
        struct Vertex
        {
            float x, y, z;
            uint32_t colour;
        };
        const Vertex quad[4] = {{-2, 2, -10, COLOUR}, {2, 2, -10, COLOUR}, {-2, -2, -10, COLOUR}, {2, -2, -10, COLOUR}};
        Gfx::Device* device = RenderState::GetDevice();
        // Only the states named here are set. Everything else stays as the GUI pass left it, so a
        // state leaked by the GUI can show in the quad's pixels.
        RenderState::SetWorldMatrix(g_IdentityMatrix);
        RenderState::SetLighting(false);
        RenderState::SetRenderState(Gfx::RS::CullMode, Gfx::Cull::None);
        RenderState::SetRenderState(Gfx::RS::AlphaBlendEnable, 0);
        // Selecting the diffuse argument makes the output the vertex colour alone, whatever
        // texture the GUI left bound.
        RenderState::SetColourOp(0, Gfx::TOP::SelectArg1, Gfx::TA::Diffuse, Gfx::TA::Diffuse);
        RenderState::SetAlphaOp(0, Gfx::TOP::SelectArg1, Gfx::TA::Diffuse, Gfx::TA::Diffuse);
        // The buffer is made at the first draw, and again at the first draw after a render stop
        // has dropped it.
        if (!m_vertices)
        {
            device->CreateVertexBuffer(sizeof(quad), Gfx::Usage::WriteOnly, kFvf, Gfx::Pool::Managed, &m_vertices);
            uint8_t* data = nullptr;
            m_vertices->Lock(0, 0, &data, 0);
            std::memcpy(data, quad, sizeof(quad));
            m_vertices->Unlock();
        }
        RenderState::SetVertexFormat(kFvf);
        RenderState::SetStreamSource(m_vertices, sizeof(Vertex));
        // A strip of four vertices gives two triangles that share the middle two corners.
        device->DrawPrimitive(Gfx::Prim::TriangleStrip, 0, 2);
    }
    void OnRenderStop(ARenderStopEvent*) override { Drop(); }
    ~QuadAfterGuiShader() override { Drop(); }

private:
    void Drop()
    {
        if (m_vertices)
            m_vertices->Release();
        // Cleared so that a second Drop, from the destructor after a render stop, does not release
        // the buffer twice, and so that Render knows to make a new one.
        m_vertices = nullptr;
    }
    static constexpr uint32_t kFvf = Gfx::FVF::XYZ | Gfx::FVF::Diffuse;
    Gfx::VertexBuffer* m_vertices = nullptr;
};

class GuiShaderTest : public RenderManagerTest
{
protected:
    void SetUp() override
    {
        RenderManagerTest::SetUp();
        // The GUI shader and its renderer exist only after this call; the CEGUI system below is
        // built on that renderer.
        m_render->CreateRenderObjects();
        ASSERT_NE(g_pGuiShader, nullptr);
        ASSERT_NE(g_pGuiShader->GetRenderer(), nullptr);
        EXPECT_EQ(g_pGuiShader->GetRenderer()->getDisplaySize(), CEGUI::Sizef(float(Width()), float(Height())));
        CEGUI::System::create(*g_pGuiShader->GetRenderer());
        CEGUI::WindowFactoryManager::addWindowType<ThrowingWindow>();
        m_root = GuiTest::MakeRoot();
        m_white = GuiTest::MakeImage(*g_pGuiShader->GetRenderer(), "white", 0xFFFFFFFF);
    }

    void TearDown() override
    {
        // The system uses the shader's renderer, so it goes before the base fixture tears the
        // render objects down. The check is needed because one test destroys the system itself.
        if (CEGUI::System::getSingletonPtr())
            CEGUI::System::destroy();
        RenderManagerTest::TearDown();
    }

    // A null parent means the root window. Positions are in pixels relative to the parent, so a
    // child at 50, 50 in a parent at 100, 100 starts at 150, 150 on the screen.
    GuiTest::FillWindow* AddFill(CEGUI::Window* parent, float x, float y, float w, float h, uint32_t colour)
    {
        return GuiTest::AddFill(parent ? parent : m_root, m_white, x, y, w, h, colour);
    }

    std::vector<uint32_t> Frame()
    {
        m_render->RenderFrame();
        return Front();
    }

    CEGUI::Window* m_root = nullptr;
    const CEGUI::Image* m_white = nullptr;
};

// The colour of a pixel no window covers, 40 in each channel; the tests use it to show where the
// GUI did not draw.
const uint32_t kFrameColour = 0x282828;

TEST_F(GuiShaderTest, AWindowSitsTopLeftInTheScreenshotInItsColour)
{
    AddFill(nullptr, 0, 0, 200, 100, 0xFFE02010);
    Frame();
    const std::string base = std::string(QUILL_TEST_TMP) + "/gui_orientation";
    std::filesystem::create_directories(QUILL_TEST_TMP);
    ASSERT_TRUE(m_render->SaveScreenshot(base.c_str(), 0, -1, -1));
    int w = 0, h = 0, n = 0;
    stbi_uc* bmp = stbi_load((base + ".bmp").c_str(), &w, &h, &n, 3);
    ASSERT_NE(bmp, nullptr);
    ASSERT_EQ(w, Width());
    auto at = [&](int x, int y) {
        // The loaded rows are packed with three bytes per pixel, top row first, so pixel (200, 50)
        // starts at byte (50 * w + 200) * 3.
        const stbi_uc* p = bmp + (size_t(y) * w + x) * 3;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_TRUE(Near(at(0, 0), 0xE02010, 2)) << std::hex << at(0, 0);
    // The window covers x 0 to 199 and y 0 to 99: this is its last pixel, and the next two checks
    // take the first ones outside on the right and below.
    EXPECT_TRUE(Near(at(199, 99), 0xE02010, 2)) << std::hex << at(199, 99);
    EXPECT_TRUE(Near(at(200, 50), kFrameColour, 2)) << std::hex << at(200, 50);
    EXPECT_TRUE(Near(at(100, 100), kFrameColour, 2)) << std::hex << at(100, 100);
    // A picture saved upside down would have the window in its bottom 100 rows, and this pixel
    // would then be red.
    EXPECT_TRUE(Near(at(100, h - 50), kFrameColour, 2)) << std::hex << at(100, h - 50);
    stbi_image_free(bmp);

    // View mode 4 leaves the GUI out.
    m_render->SetViewMode(ARenderManager::VIEW_MODE_NO_GUI);
    const std::vector<uint32_t> p = Frame();
    m_render->SetViewMode(ARenderManager::VIEW_MODE_NORMAL);
    EXPECT_TRUE(Near(At(p, 10, 10), kFrameColour, 1)) << std::hex << At(p, 10, 10);
}

TEST_F(GuiShaderTest, SetDisplaySizeResizesTheRendererAndTheLayer)
{
    g_pGuiShader->SetDisplaySize(640.0f, 480.0f);
    EXPECT_EQ(g_pGuiShader->GetRenderer()->getDisplaySize(), CEGUI::Sizef(640, 480));
    ASSERT_NE(g_pGuiShader->GetLayer(), nullptr);
    EXPECT_EQ(g_pGuiShader->GetLayer()->GetWidth(), 640u);
    EXPECT_EQ(g_pGuiShader->GetLayer()->GetHeight(), 480u);
    // Back to the window's size before the frame is drawn, so the layer and the back buffer match
    // again.
    g_pGuiShader->SetDisplaySize(float(Width()), float(Height()));
    EXPECT_EQ(g_pGuiShader->GetLayer()->GetWidth(), uint32_t(Width()));
    AddFill(nullptr, 0, 0, 64, 64, 0xFF10E0E0);
    const std::vector<uint32_t> p = Frame();
    EXPECT_TRUE(Near(At(p, 30, 30), 0x10E0E0, 2)) << std::hex << At(p, 30, 30);
}

TEST_F(GuiShaderTest, AHalfTransparentWindowBlendsAsADirectDraw)
{
    const uint32_t colour = 0x80FF8000;
    AddFill(nullptr, 300, 200, 100, 100, colour);
    const std::vector<uint32_t> p = Frame();
    // The alpha is 128 / 255, about 0.502. Red becomes 255 * 0.502 + 40 * 0.498 = 148, green 84
    // and blue 20. Were the alpha applied both when drawing into the layer and when compositing
    // it, red would come out near 84, far outside the tolerance of 3.
    const float a = float(0x80) / 255.0f;
    auto blend = [a](int src, int dst) { return uint32_t(std::lround(float(src) * a + float(dst) * (1.0f - a))); };
    const uint32_t expected = blend(0xFF, 0x28) << 16 | blend(0x80, 0x28) << 8 | blend(0x00, 0x28);
    EXPECT_TRUE(Near(At(p, 350, 250), expected, 3)) << std::hex << At(p, 350, 250) << " against " << expected;
    EXPECT_TRUE(Near(At(p, 299, 250), kFrameColour, 1));
}

TEST_F(GuiShaderTest, AChildHalfOutsideItsParentShowsOnlyTheInside)
{
    GuiTest::FillWindow* parent = AddFill(nullptr, 100, 100, 100, 100, 0xFF00C000);
    // On the screen the child spans 150 to 250 both ways, but the parent ends at 200, which leaves
    // a visible corner of 50 x 50.
    AddFill(parent, 50, 50, 100, 100, 0xFFC00000);
    const std::vector<uint32_t> p = Frame();
    EXPECT_TRUE(Near(At(p, 120, 120), 0x00C000, 2)) << std::hex << At(p, 120, 120);
    EXPECT_EQ(CountNear(p, 150, 150, 200, 200, 0xC00000, 2), 50 * 50);
    // This area and the next cover the parts cut off on the right and below, with a margin of 10
    // pixels, so any spill of the child would lower a count.
    EXPECT_EQ(CountNear(p, 200, 150, 260, 260, kFrameColour, 2), 60 * 110);
    EXPECT_EQ(CountNear(p, 150, 200, 200, 260, kFrameColour, 2), 50 * 60);
}

TEST_F(GuiShaderTest, TheLayerFollowsABackBufferSizeChange)
{
    ASSERT_NE(g_pGuiShader->GetLayer(), nullptr);
    EXPECT_EQ(g_pGuiShader->GetLayer()->GetWidth(), uint32_t(Width()));
    EXPECT_EQ(g_pGuiShader->GetLayer()->GetHeight(), uint32_t(Height()));
    AddFill(nullptr, 0, 0, 40, 40, 0xFF2040E0);

    // Render stop releases the layer (the default pool must be empty for a
    // reset), the reset gives another size, render start makes the layer
    // again at that size.
    m_render->OnRenderStop();
    EXPECT_EQ(g_pGuiShader->GetLayer(), nullptr);
    // The flag spans the time between stop and start, when there is no layer to draw into.
    EXPECT_TRUE(g_pGuiShader->IsResetPending());
    Gfx::PresentParameters params;
    m_render->BuildPresentParameters(m_render->GetModes()->GetCurrentMode(), &params);
    // The parameters start from the current mode, and only the size is replaced.
    params.backBufferWidth = 800;
    params.backBufferHeight = 600;
    ASSERT_EQ(Device()->Reset(&params), Gfx::Ok);
    // The test resets the device directly, so it also has to store the new size itself before
    // render start makes the layer.
    g_pRenderDimensions->m_BackBufferWidth = 800;
    g_pRenderDimensions->m_BackBufferHeight = 600;
    m_render->OnRenderStart();
    EXPECT_FALSE(g_pGuiShader->IsResetPending());
    ASSERT_NE(g_pGuiShader->GetLayer(), nullptr);
    EXPECT_EQ(g_pGuiShader->GetLayer()->GetWidth(), 800u);
    EXPECT_EQ(g_pGuiShader->GetLayer()->GetHeight(), 600u);
    EXPECT_EQ(g_pGuiShader->GetRenderer()->getDisplaySize(), CEGUI::Sizef(800, 600));

    // CEGUI lays out and clips against its context's surface size, so that has to follow as well
    // as the renderer's display size.
    EXPECT_EQ(CEGUI::System::getSingleton().getDefaultGUIContext().getSurfaceSize(), CEGUI::Sizef(800, 600));
    // This window ends exactly in the new bottom right corner, so it shows in full only if the
    // whole 800 x 600 area is in use.
    AddFill(nullptr, 760, 560, 40, 40, 0xFFE0E020);
    const std::vector<uint32_t> p = Frame();
    ASSERT_EQ(p.size(), size_t(800 * 600));
    // The window added before the reset is still drawn: the GUI's windows outlast the layer they
    // are drawn into.
    EXPECT_TRUE(Near(At(p, 10, 10), 0x2040E0, 2)) << std::hex << At(p, 10, 10);
    EXPECT_TRUE(Near(At(p, 790, 590), 0xE0E020, 2)) << std::hex << At(p, 790, 590);
    EXPECT_TRUE(Near(At(p, 750, 550), kFrameColour, 2));
}

TEST_F(GuiShaderTest, AThrowingWindowIsLoggedAndLeavesTheNextDrawUnchanged)
{
    auto* quad = new QuadAfterGuiShader();
    // Taken out and appended again behind the quad, so that the quad is drawn after the GUI but
    // before this shader.
    AShaderList::Remove(g_pSimple2DShader);
    m_render->GetShaders().Append(quad);
    m_render->GetShaders().Append(g_pSimple2DShader);

    m_render->SetViewMode(ARenderManager::VIEW_MODE_NO_GUI);
    const std::vector<uint32_t> without = Frame();
    m_render->SetViewMode(ARenderManager::VIEW_MODE_NORMAL);
    // The number of quad pixels in a frame without the GUI. The lower limit makes sure there is
    // something to compare, as the difference count below would also be 0 if no quad were visible.
    const int inQuad = CountNear(without, 0, 0, Width(), Height(), QuadAfterGuiShader::COLOUR & 0xFFFFFF, 2);
    ASSERT_GT(inQuad, 1000);

    AddFill(nullptr, 0, 0, 100, 100, 0xFFFFFFFF);
    // Added after the white window in the same corner, so the GUI has ordinary content as well as
    // the window that throws.
    CEGUI::Window* thrower = CEGUI::WindowManager::getSingleton().createWindow("Test/Throw");
    thrower->setSize(CEGUI::USize(CEGUI::UDim(0, 50), CEGUI::UDim(0, 50)));
    m_root->addChild(thrower);

    // An exception can skip the calls that restore what was pushed, so the depth of each stack is
    // compared before and after the frame.
    int before[Platform::GuiLayer::STACK_COUNT], after[Platform::GuiLayer::STACK_COUNT];
    Platform::GuiLayer::ReadStackDepths(before);
    LogCapture log;
    const std::vector<uint32_t> with = Frame();
    Platform::GuiLayer::ReadStackDepths(after);
    ASSERT_TRUE(m_render->IsDeviceValid());
    // The text has to match the shader's log message letter for letter. Find gives the index of
    // the line, or a negative number when there is none.
    const int line = log.Find("Rending gui exception: ");
    ASSERT_GE(line, 0);
    EXPECT_NE(log.Lines()[size_t(line)].find("test window refuses to draw"), std::string::npos);
    for (int i = 0; i < Platform::GuiLayer::STACK_COUNT; ++i)
        EXPECT_EQ(after[i], before[i]) << "stack " << i;
    // The quad's pixels are those of the frame without a GUI.
    int differing = 0;
    // Only pixels that showed the quad without the GUI are compared, and exactly, with no
    // tolerance. The rest may differ, since the GUI can draw there.
    for (size_t i = 0; i < with.size(); ++i)
        if (Near(without[i], QuadAfterGuiShader::COLOUR, 2) && with[i] != without[i])
            ++differing;
    EXPECT_EQ(differing, 0);

    // Without the throwing window the GUI draws again, and the quad still.
    thrower->destroy();
    // A new capture, so the message logged for the previous frame is not found again.
    LogCapture quiet;
    const std::vector<uint32_t> again = Frame();
    EXPECT_LT(quiet.Find("Rending gui exception: "), 0);
    EXPECT_TRUE(Near(At(again, 50, 50), 0xFFFFFF, 2)) << std::hex << At(again, 50, 50);
    EXPECT_EQ(CountNear(again, 0, 0, Width(), Height(), QuadAfterGuiShader::COLOUR & 0xFFFFFF, 2), inQuad);
}

TEST_F(GuiShaderTest, WithoutAGuiSystemNothingIsDrawnAndTheRendererOutlivesResets)
{
    CEGUI::Renderer* renderer = g_pGuiShader->GetRenderer();
    // The shader's renderer does not belong to the system, so the pointer taken above stays valid
    // for the comparison after the restart.
    CEGUI::System::destroy();
    const std::vector<uint32_t> p = Frame();
    EXPECT_EQ(CountNear(p, 0, 0, Width(), Height(), kFrameColour, 1), Width() * Height());
    m_render->RestartRender();
    EXPECT_EQ(g_pGuiShader->GetRenderer(), renderer);
    // The variable takes effect in UpdateShaders, not when it is set, so each change needs an
    // update before the check. It is global and has to be 0 again for the tests that follow.
    g_TestNoGuiShader.SetInt(1);
    m_render->UpdateShaders(0.01f);
    EXPECT_FALSE(g_pGuiShader->IsEnabled());
    g_TestNoGuiShader.SetInt(0);
    m_render->UpdateShaders(0.01f);
    EXPECT_TRUE(g_pGuiShader->IsEnabled());
}

} // namespace

namespace
{

// The bounds (left, top, right, bottom) of the layer's composite in a frame
// recorded in front of the device: the screen quads of a texture of the
// back buffer's size; none without one.
std::vector<std::array<float, 4>> CompositeBounds(ARenderManager& render, int width, int height)
{
    Gfx::Device* device = render.GetDevice();
    Gfx::RecordingDevice recorder(device);
    // The frame capture started below works without the recording of single calls, so that is
    // switched off.
    recorder.recording = false;
    render.InterposeDevice(&recorder);
    recorder.BeginFrameCapture();
    render.RenderFrame();
    // The real device goes back before the function returns, as the recorder is a local and the
    // render manager would otherwise keep a pointer to it.
    render.InterposeDevice(device);
    std::vector<std::array<float, 4>> bounds;
    const std::unique_ptr<Gfx::FrameCapture> capture = recorder.TakeFrameCapture();
    if (!capture)
        return bounds;
    for (const Gfx::CapturedOp& op : capture->ops)
    {
        if (op.kind != Gfx::CapturedOp::Draw)
            continue;
        const Gfx::CapturedState& s = capture->states[size_t(op.state)];
        const int texture = s.textures[0];
        // A negative index means nothing is bound. Screen vertices with a texture of exactly the
        // back buffer's size mark the layer's composite; other draws fail at least one of these
        // conditions.
        if (s.device.fvf != SCREEN_VERTEX_FVF || texture < 0 || s.stream < 0 ||
            capture->textures[size_t(texture)].width != uint32_t(width) ||
            capture->textures[size_t(texture)].height != uint32_t(height))
            continue;
        const std::vector<uint8_t>& bytes = capture->buffers[size_t(s.stream)].bytes;
        // Starts inside out, so the first vertex sets all four edges and the order of the corners
        // does not matter.
        std::array<float, 4> box = {1e9f, 1e9f, -1e9f, -1e9f};
        // Reads at most four vertices, one quad, and stops early if the buffer holds fewer.
        for (size_t at = 0; at + sizeof(AScreenVertex) <= bytes.size() && at < 4 * sizeof(AScreenVertex);
             at += sizeof(AScreenVertex))
        {
            AScreenVertex v;
            std::memcpy(&v, bytes.data() + at, sizeof(v));
            box = {std::min(box[0], v.x), std::min(box[1], v.y), std::max(box[2], v.x), std::max(box[3], v.y)};
        }
        bounds.push_back(box);
    }
    return bounds;
}

TEST_F(GuiShaderTest, TheLayerIsCompositedOverTheShownWindowsOnly)
{
    // No window shown: nothing to composite.
    EXPECT_TRUE(CompositeBounds(*m_render, Width(), Height()).empty());

    AddFill(nullptr, 100, 100, 64, 64, 0xFFE02010);
    // Hidden before the frame is captured, so it must add neither a quad nor any pixels.
    GuiTest::FillWindow* hidden = AddFill(nullptr, 500, 400, 50, 50, 0xFF10E020);
    AddFill(nullptr, 300, 200, 20, 10, 0x80FF8000);
    // Two that overlap are composited once, over their bounds.
    AddFill(nullptr, 400, 300, 50, 50, 0xFF2040E0);
    AddFill(nullptr, 430, 320, 50, 50, 0x802040E0);
    hidden->setVisible(false);
    std::vector<std::array<float, 4>> bounds = CompositeBounds(*m_render, Width(), Height());
    // Arrays compare from their first element, so this sorts by the left edge and the check does
    // not depend on the order in which the quads were drawn.
    std::sort(bounds.begin(), bounds.end());
    // Pixel centres sit on whole numbers: the quads' edges half a pixel out.
    const std::array<float, 4> expected[] = {
        {99.5f, 99.5f, 163.5f, 163.5f}, {299.5f, 199.5f, 319.5f, 209.5f}, {399.5f, 299.5f, 479.5f, 369.5f}};
    // Five windows give three quads: the hidden one has none, and the overlapping pair shares one
    // from 400, 300 to 480, 370.
    ASSERT_EQ(bounds.size(), std::size(expected));
    for (size_t b = 0; b < bounds.size(); ++b)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(bounds[b][size_t(i)], expected[b][size_t(i)], 0.01f) << "quad " << b << " edge " << i;

    // The picture is the windows' over the frame colour.
    const std::vector<uint32_t> p = Frame();
    EXPECT_EQ(CountNear(p, 100, 100, 164, 164, 0xE02010, 2), 64 * 64);
    // The second window covers part of this area at half alpha but in the same colour, so blending
    // leaves the colour as it was and all 2500 pixels match.
    EXPECT_EQ(CountNear(p, 400, 300, 450, 350, 0x2040E0, 2), 50 * 50);
    EXPECT_TRUE(Near(At(p, 99, 99), kFrameColour, 1));
    EXPECT_TRUE(Near(At(p, 525, 425), kFrameColour, 1));
    // Inside the shared quad but in neither window: the first ends at x 450 and the second begins
    // at y 320. The layer is empty here, and compositing it must leave the frame colour alone.
    EXPECT_TRUE(Near(At(p, 470, 310), kFrameColour, 1));
    // Every other pixel is untouched. The overlapping pair covers 2 * 2500 less its common 20 x
    // 30, so 4400 pixels, and all the windows together 4096 + 200 + 4400 = 8696.
    EXPECT_EQ(CountNear(p, 0, 0, Width(), Height(), kFrameColour, 1),
              Width() * Height() - 64 * 64 - 20 * 10 - (2 * 50 * 50 - 20 * 30));
}

TEST_F(GuiShaderTest, ARotatedWindowIsCompositedWithTheCornersItTurnsOutside)
{
    GuiTest::FillWindow* fill = AddFill(nullptr, 200, 200, 100, 100, 0xFFE02010);
    // CEGUI turns a window through its own rendering surface, so without one the rotation below
    // would not show.
    fill->setUsingAutoRenderingSurface(true);
    fill->setRotation(CEGUI::Quaternion::axisAngleRadians(CEGUI::Vector3f(0.0f, 0.0f, 1.0f), 0.785398f));
    const std::vector<std::array<float, 4>> bounds = CompositeBounds(*m_render, Width(), Height());
    ASSERT_EQ(bounds.size(), 1u);
    // Turned by 45 degrees, the corners reach 50 * sqrt(2) from the centre.
    EXPECT_LE(bounds[0][0], 250.0f - 70.8f);
    EXPECT_LE(bounds[0][1], 250.0f - 70.8f);
    EXPECT_GE(bounds[0][2], 250.0f + 70.8f);
    EXPECT_GE(bounds[0][3], 250.0f + 70.8f);
    const std::vector<uint32_t> p = Frame();
    // 66 pixels from the centre along an axis lies inside the turned square, which reaches 70.7,
    // but outside the unturned one, which ends at 50. A composite cut to the unturned bounds would
    // lose this pixel.
    EXPECT_TRUE(Near(At(p, 250 - 66, 250), 0xE02010, 2)) << std::hex << At(p, 250 - 66, 250);
    EXPECT_TRUE(Near(At(p, 250, 250 + 66), 0xE02010, 2)) << std::hex << At(p, 250, 250 + 66);
    // The reverse case: inside the unturned square, but 45 + 45 = 90 from the centre along both
    // axes, beyond the turned square's 70.7, so nothing is drawn here.
    EXPECT_TRUE(Near(At(p, 205, 205), kFrameColour, 1)) << std::hex << At(p, 205, 205);
}

} // namespace
