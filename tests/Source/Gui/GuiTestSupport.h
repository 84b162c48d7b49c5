// The GUI for tests: the game folder's GUI data through a file manager, a
// locale, scripted input, a sound manager on a loopback device ("guiclick"
// read from its file) and the GUI manager started on the library's null
// renderer (windows, no pixels) or on a render manager's GUI shader.
#pragma once

#include <gtest/gtest.h>

#include <CEGUI/CEGUI.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "Locale/LocaleManager.h"
#include "Platform/Audio/Audio.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Root/FileManager.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundType.h"
#include "Source/Input/ScriptedInput.h"

namespace GuiTest
{

constexpr std::uint32_t kMixRate = 22050;

inline std::unique_ptr<Platform::AudioDevice> MakeLoopbackAudio()
{
    return Platform::AudioDevice::CreateLoopback(kMixRate);
}

// The managers a GUI needs, in the game folder; the GUI is not started.
class GuiGame
{
public:
    explicit GuiGame(bool sound = true)
    {
        std::filesystem::current_path(QUILL_GAME_DIR);
        m_files = std::make_unique<AFileManager>();
        m_locale = std::make_unique<ALocaleManager>();
        m_input = std::make_unique<AInputManager>();
        m_input->SetSource(&m_source);
        if (sound)
        {
            ASoundManager::SetDeviceFactory(&MakeLoopbackAudio);
            m_sounds = std::make_unique<ASoundManager>();
            // Until the sound sets name it, the click sound comes from its file.
            m_sounds->GetSoundType("guiclick")->LoadFromFile("guiclick", 2, 0, 0);
        }
        m_gui = std::make_unique<AGuiManager>();
    }
    ~GuiGame()
    {
        m_gui.reset();
        m_sounds.reset();
        ASoundManager::SetDeviceFactory(nullptr);
        m_input.reset();
        m_locale.reset();
        m_files.reset();
    }

    // Starts the GUI on the null renderer of a back buffer of that size.
    void StartHeadless(float width = 1024.0f, float height = 768.0f)
    {
        m_gui->Start(Platform::CreateNullGuiRenderer(width, height), &Platform::DestroyNullGuiRenderer);
    }

    // One step: input read, then the GUI's task.
    void Step(float dt = 1.0f / 30.0f)
    {
        m_input->Run(dt);
        m_gui->Run(dt);
    }

    // The cursor to the window's centre (client pixels equal back-buffer
    // pixels here), a step, the left button down for a step, then up.
    void ClickAt(CEGUI::Window* window)
    {
        const CEGUI::Rectf rect = window->getUnclippedOuterRect().get();
        MoveTo(rect.left() + rect.getWidth() * 0.5f, rect.top() + rect.getHeight() * 0.5f);
        Click();
    }
    void MoveTo(float x, float y)
    {
        m_source.SetCursor(x, y);
        Step();
    }
    // One mouse button down or up, then a step.
    void Press(int button, bool down)
    {
        m_source.SetButton(button, down);
        Step();
    }
    void Click()
    {
        m_source.SetButton(0, true);
        Step();
        m_source.SetButton(0, false);
        Step();
    }

    // Frames mixed by the loopback device; peak magnitude.
    float MixPeak(std::size_t frames)
    {
        std::vector<float> mix(frames * 2);
        m_sounds->GetDevice()->RenderSamples(mix.data(), std::uint32_t(frames));
        float peak = 0.0f;
        for (float v : mix)
            peak = std::max(peak, std::fabs(v));
        return peak;
    }

    ScriptedInputSource m_source;
    std::unique_ptr<AFileManager> m_files;
    std::unique_ptr<ALocaleManager> m_locale;
    std::unique_ptr<AInputManager> m_input;
    std::unique_ptr<ASoundManager> m_sounds;
    std::unique_ptr<AGuiManager> m_gui;
};

// A started GUI on the null renderer of 1024 x 768, with or without sound.
class StartedGuiTest : public ::testing::Test
{
public:
    static constexpr float kWidth = 1024.0f;
    static constexpr float kHeight = 768.0f;

protected:
    explicit StartedGuiTest(bool sound = true) : m_bSound(sound) {}
    void SetUp() override
    {
        m_game = std::make_unique<GuiGame>(m_bSound);
        m_game->StartHeadless(kWidth, kHeight);
        ASSERT_TRUE(m_game->m_gui->IsStarted());
    }
    void TearDown() override { m_game.reset(); }

    CEGUI::Window* Root() { return m_game->m_gui->GetRootWindow(); }

    bool m_bSound;
    std::unique_ptr<GuiGame> m_game;
};

// The library's text of a colour rectangle: top colour in the top corners.
inline std::string ColourRectText(std::uint32_t top, std::uint32_t bottom)
{
    char text[64];
    std::snprintf(text, sizeof text, "tl:%08X tr:%08X bl:%08X br:%08X", unsigned(top), unsigned(top),
                  unsigned(bottom), unsigned(bottom));
    return text;
}

// Children of the window less the tooltip the library makes on the way.
inline size_t ChildCountWithoutTooltip(const CEGUI::Window* window)
{
    return window->getChildCount() - (window->isChild("CEGUI::System::default__auto_tooltip__") ? 1 : 0);
}

// The window's area is relative only, at that place and size.
inline void ExpectRelativeArea(const CEGUI::Window* window, float x, float y, float width, float height)
{
    const CEGUI::URect& area = window->getArea();
    EXPECT_NEAR(area.d_min.d_x.d_scale, x, 1e-5f);
    EXPECT_NEAR(area.d_min.d_y.d_scale, y, 1e-5f);
    EXPECT_NEAR(window->getWidth().d_scale, width, 1e-5f);
    EXPECT_NEAR(window->getHeight().d_scale, height, 1e-5f);
    EXPECT_EQ(area.d_min.d_x.d_offset, 0.0f);
    EXPECT_EQ(area.d_min.d_y.d_offset, 0.0f);
    EXPECT_EQ(window->getWidth().d_offset, 0.0f);
    EXPECT_EQ(window->getHeight().d_offset, 0.0f);
}

// The width a window's text is drawn in: a static text's text area (inside
// its frame when it has one), else the window's width.
inline float TextAreaWidth(const CEGUI::Window* window)
{
    if (window->getType().find("StaticText") != CEGUI::String::npos)
    {
        const CEGUI::WidgetLookFeel& look =
            CEGUI::WidgetLookManager::getSingleton().getWidgetLook(window->getLookNFeel());
        const bool framed = window->getProperty("FrameEnabled") == "true";
        const CEGUI::String area = framed ? "WithFrameTextRenderArea" : "NoFrameTextRenderArea";
        if (look.isNamedAreaDefined(area))
            return look.getNamedArea(area).getArea().getPixelRect(*window).getWidth();
    }
    return window->getPixelSize().d_width;
}

// Each label, button and check box text under the window, in the font it is
// drawn with, fits the width it is drawn in.
inline void ExpectTextsFitTheirWindows(const CEGUI::Window* root)
{
    for (size_t i = 0; i < root->getChildCount(); ++i)
    {
        const CEGUI::Window* child = root->getChildAtIdx(i);
        ExpectTextsFitTheirWindows(child);
        const std::string type = child->getType().c_str();
        if (child->getText().empty() ||
            (type.find("StaticText") == std::string::npos && type.find("Button") == std::string::npos &&
             type.find("Checkbox") == std::string::npos))
            continue;
        const float extent = child->getFont()->getTextExtent(child->getText());
        EXPECT_LE(extent, TextAreaWidth(child))
            << child->getNamePath() << ": \"" << child->getText() << "\"";
    }
}

} // namespace GuiTest
