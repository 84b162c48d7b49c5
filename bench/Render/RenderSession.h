// Render benchmarks on a real device: one hidden 800 x 600 main window per
// program (the game folder as working directory) and a render manager with
// its file, texture and locale managers.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Locale/LocaleManager.h"
#include "Platform/Window/Window.h"
#include "Render/RenderConVars.h"
#include "Render/GuiShader.h"
#include "Render/RenderDimensions.h"
#include "Render/RenderManager.h"
#include "Render/TextureManager.h"
#include "Root/FileManager.h"

namespace RenderBench
{

inline Platform::Window* MainWindow()
{
    static Platform::Window* s_window = [] {
        const char* game = std::getenv("QUILL_GAME_DIR");
        std::filesystem::current_path(game ? game : "game");
        Platform::WindowDesc desc;
        desc.title = "render benchmark";
        desc.width = 800;
        desc.height = 600;
        desc.hidden = true;
        return Platform::Window::Create(desc);
    }();
    return s_window;
}

inline double SecondsPerFrame(std::chrono::steady_clock::time_point start, benchmark::State& state)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
}

// A render manager with its back buffer at the window's size.
class Session
{
public:
    // Width and height 0: the window stays as it is and the back buffer
    // takes the desktop mode, as in a windowed game.
    Session(int width, int height)
    {
        r_WindowedMode.SetInt(1);
        r_AutoDetectSettings.SetInt(0);
        r_DisplayFps.SetInt(0);
        if (width > 0)
            MainWindow()->SetClientSize(width, height);
        m_files = new AFileManager();
        m_textures = new ATextureManager();
        m_locale = new ALocaleManager();
        m_render = new ARenderManager();
        if (width > 0)
        {
            DisplayMode& mode = m_render->GetModes()->GetCurrentMode();
            mode.Width = width;
            mode.Height = height;
            mode.RefreshRate = 60;
            mode.Format = Gfx::Format::X8R8G8B8;
            mode.Is32Bit = true;
            mode.ModeIndex = 0;
        }
        m_ok = m_render->CreateDevice();
    }
    ~Session()
    {
        m_render->Shutdown();
        delete m_render;
        delete m_locale;
        delete m_textures;
        delete m_files;
    }
    bool Ok() const { return m_ok; }
    ARenderManager* Render() const { return m_render; }

private:
    AFileManager* m_files = nullptr;
    ATextureManager* m_textures = nullptr;
    ALocaleManager* m_locale = nullptr;
    ARenderManager* m_render = nullptr;
    bool m_ok = false;
};

inline bool Skip(benchmark::State& state)
{
    if (MainWindow())
        return false;
    state.SkipWithError("no display could be opened");
    return true;
}

// Null (the benchmark skipped) without a display or a device.
inline std::unique_ptr<Session> StartSession(benchmark::State& state, int width, int height)
{
    if (Skip(state))
        return nullptr;
    auto session = std::make_unique<Session>(width, height);
    if (session->Ok())
        return session;
    state.SkipWithError("no device");
    return nullptr;
}

// A session with its render objects and the GUI shader's renderer; null
// (the benchmark skipped) without them.
inline std::unique_ptr<Session> StartGuiSession(benchmark::State& state, int width, int height)
{
    auto session = StartSession(state, width, height);
    if (!session)
        return nullptr;
    session->Render()->CreateRenderObjects();
    if (g_pGuiShader && g_pGuiShader->GetRenderer())
        return session;
    state.SkipWithError("no GUI renderer");
    return nullptr;
}

} // namespace RenderBench
