// The hardware cursor against a recording device: when the picture and the
// visibility reach the device, and what a missing picture leaves.
#include <gtest/gtest.h>
#include <memory>

#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/CursorShader.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Render/TextureManager.h"
#include "RenderTestSupport.h"

namespace
{

// Reports success and leaves both buffers untouched, so the input manager has a source that needs
// no real keyboard or mouse.
class StillMouse : public AInputSource
{
public:
    bool ReadKeyboard(uint8_t*) override { return true; }
    bool ReadMouse(uint8_t*) override { return true; }
};

// Runs the cursor shader on a device that records its calls. The shader is a member and so is
// built before SetUp creates the texture manager; it can therefore look up its pictures only
// later, when it renders.
class CursorShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The render state needs its device before it is reset. TearDown takes the device away
        // again, because it is a member and ends with the fixture.
        RenderState::Init(&m_device);
        RenderState::Reset();
        m_input.SetSource(&m_source);
        m_textures = std::make_unique<ATextureManager>();
        Gfx::Texture* t = nullptr;
        // The first picture gets a blank 32 x 32 texture made here, so the tests that use it do
        // not depend on a file.
        ASSERT_EQ(m_device.CreateTexture(32, 32, 1, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &t), Gfx::Ok);
        Picture()->SetD3DTexture(t);
        // Gives up the reference from CreateTexture; from here on the picture's own reference
        // keeps the texture alive.
        t->Release();
        m_device.ClearCalls();
    }

    void TearDown() override
    {
        RenderState::Init(nullptr);
    }

    static ATexture* Picture() { return g_pTextureManager->GetTexture(ACursorShader::PICTURES[0]); }

    // The record is emptied first, so the counts that follow describe this one render and not the
    // ones before it.
    void Render()
    {
        m_device.ClearCalls();
        ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
        m_cursor.Render(&event);
    }

    // ShowCursor arguments of the last render, in order.
    std::vector<uint32_t> Shows() const
    {
        std::vector<uint32_t> shows;
        for (const Gfx::RecordedCall& call : m_device.GetCalls())
            if (call.call == Gfx::DeviceCall::ShowCursor)
                shows.push_back(call.a);
        return shows;
    }

    Gfx::RecordingDevice m_device;
    StillMouse m_source;
    AInputManager m_input;
    AGuiManager m_gui;
    // Declared before the shader, so the shader drops its textures first.
    std::unique_ptr<ATextureManager> m_textures;
    ACursorShader m_cursor;
};

TEST_F(CursorShaderTest, PictureAndVisibilityFollowTheGameTheGuiAndRenderStops)
{
    // The hardware cursor shows only when the game wants a pointer and the GUI does not draw its
    // own. The four rows are all the combinations.
    const struct
    {
        bool wantsPointer;
        bool guiCursor;
        bool shown;
    } cases[] = {
        {false, false, false},
        {true, false, true},
        {true, true, false},
        {false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pointer " << c.wantsPointer << " gui cursor " << c.guiCursor);
        m_input.SetShowCursor(c.wantsPointer);
        m_gui.SetCursorMode(c.guiCursor ? AGuiManager::CURSOR_SHOWN : AGuiManager::CURSOR_HIDDEN);
        m_cursor.OnRenderStop(nullptr);

        // First render after a stop: the picture with its hot spot, then
        // the visibility, even when neither changed.
        for (int round = 0; round < 2; ++round)
        {
            // The second round repeats the same wishes after another stop, which shows that the
            // stop alone makes the shader send everything again.
            Render();
            EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::SetCursorProperties), 1u);
            for (const Gfx::RecordedCall& call : m_device.GetCalls())
            {
                if (call.call == Gfx::DeviceCall::SetCursorProperties)
                {
                    // The hot spot is the middle of the 32 x 32 picture.
                    EXPECT_EQ(call.a, 16u);
                    EXPECT_EQ(call.b, 16u);
                }
            }
            EXPECT_EQ(Shows(), std::vector<uint32_t>{c.shown ? 1u : 0u});
            EXPECT_EQ(m_cursor.IsShown(), c.shown);
            EXPECT_EQ(m_cursor.GetCursorInUse(), 0);
            EXPECT_EQ(m_cursor.GetCursorTexture(), Picture());
            // The stop makes the shader forget which cursor is in use, and NO_CURSOR is what makes
            // the next render send the picture.
            m_cursor.OnRenderStop(nullptr);
            EXPECT_EQ(m_cursor.GetCursorInUse(), int(ACursorShader::NO_CURSOR));
        }

        // Nothing changed: nothing reaches the device.
        Render();
        // The render before this one still follows a stop and sends everything. Render empties the
        // record, so the checks see only this second one.
        Render();
        EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::SetCursorProperties), 0u);
        EXPECT_TRUE(Shows().empty());
    }
}

TEST_F(CursorShaderTest, AChangedWishTogglesOnlyTheVisibility)
{
    m_gui.SetCursorMode(AGuiManager::CURSOR_HIDDEN);
    m_input.SetShowCursor(false);
    // Settles the picture and the hidden state, so that the next render differs in the wish alone.
    Render();
    m_input.SetShowCursor(true);
    Render();
    EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::SetCursorProperties), 0u);
    EXPECT_EQ(Shows(), std::vector<uint32_t>{1u});
    // The GUI's cursor appears: the hardware one hides.
    m_gui.SetCursorMode(AGuiManager::CURSOR_SHOWN);
    Render();
    EXPECT_EQ(Shows(), std::vector<uint32_t>{0u});
    // Mode 1 without the mouse over a GUI window: the GUI cursor is hidden.
    m_gui.SetCursorMode(AGuiManager::CURSOR_OVER_GUI);
    Render();
    EXPECT_EQ(Shows(), std::vector<uint32_t>{1u});
}

TEST_F(CursorShaderTest, AMissingPictureKeepsThePreviousCursor)
{
    m_input.SetShowCursor(true);
    Render();
    ASSERT_EQ(m_device.CountCalls(Gfx::DeviceCall::SetCursorProperties), 1u);
    ATexture* previous = m_cursor.GetCursorTexture();

    // The picture is gone after the stop (its file could not be read).
    m_cursor.OnRenderStop(nullptr);
    // Takes the texture away and marks the picture as failed, which leaves the shader nothing to
    // hand to the device.
    Picture()->ReleaseD3DTexture();
    Picture()->m_Flags |= ATexture::FLAG_FAILED;
    Render();
    EXPECT_EQ(m_device.CountCalls(Gfx::DeviceCall::SetCursorProperties), 0u);
    // The cursor from before the stop stays in place, and the visibility is still sent, since the
    // stop made that due as well.
    EXPECT_EQ(m_cursor.GetCursorTexture(), previous);
    EXPECT_EQ(Shows(), std::vector<uint32_t>{1u});
    // The shader settles: later frames do not ask again.
    Render();
    // Not even the visibility is repeated. If the failed picture counted as pending, every frame
    // would try it again.
    EXPECT_TRUE(m_device.GetCalls().empty());
}

TEST_F(CursorShaderTest, CursorPicturesLoadFromTheGameFolderAs32BitSurfaces)
{
    RenderTest::LogCapture log;
    // The pictures are found relative to the current folder, so it is set before the file manager
    // is made and before anything loads.
    std::filesystem::current_path(QUILL_GAME_DIR);
    AFileManager files;
    for (const char* name : ACursorShader::PICTURES)
    {
        ATexture* texture = g_pTextureManager->GetTexture(name);
        // The first picture still holds the blank texture from SetUp. Releasing it first makes
        // sure that the surface checked below comes from the file.
        texture->ReleaseD3DTexture();
        ASSERT_TRUE(texture->Load(true)) << name;
        Gfx::Surface* surface = nullptr;
        // GetSurfaceLevel adds a reference to the surface, which the Release at the end of the
        // loop gives back.
        ASSERT_EQ(texture->GetD3DTexture()->GetSurfaceLevel(0, &surface), Gfx::Ok);
        EXPECT_EQ(surface->GetWidth(), 32u);
        EXPECT_EQ(surface->GetHeight(), 32u);
        EXPECT_EQ(surface->GetFormat(), Gfx::Format::A8R8G8B8);
        // Transparent corners, a drawn centre region.
        Gfx::LockedRect locked;
        ASSERT_EQ(surface->LockRect(&locked, nullptr, Gfx::LockFlag::ReadOnly), Gfx::Ok);
        const uint32_t* row0 = static_cast<const uint32_t*>(locked.bits);
        // Alpha is the top byte of an A8R8G8B8 pixel, so the shift leaves only alpha.
        EXPECT_EQ(row0[0] >> 24, 0u) << name;
        int opaque = 0;
        // Rows are stepped by the pitch in bytes, because a locked row may be longer than its 32 *
        // 4 = 128 bytes of pixels. More than 40 of the 1024 pixels must have an alpha above 200.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                opaque += (reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.bits) +
                                                             y * locked.pitch)[x] >> 24) > 200;
        EXPECT_GT(opaque, 40) << name;
        surface->UnlockRect();
        surface->Release();
    }
    EXPECT_TRUE(log.Lines().empty());
}

} // namespace
