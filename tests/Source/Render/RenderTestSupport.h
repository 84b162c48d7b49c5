// Shared set-up of the render manager tests: the game folder as working
// directory, one hidden 800 x 600 main window per test program, and a
// render manager with the file, texture and locale managers per test.
// The back buffer is the client area's size.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Gimbrel/Log.h"
#include "Locale/LocaleManager.h"
#include "Platform/Window/Window.h"
#include "Render/RenderConVars.h"
#include "Render/RenderDimensions.h"
#include "Render/RenderManager.h"
#include "Render/TextureManager.h"
#include "Root/FileManager.h"
#include "Support/DisplayRule.h"

namespace RenderTest
{

inline int Channel(uint32_t argb, int shift)
{
    return int((argb >> shift) & 0xFF);
}

inline bool Near(uint32_t a, uint32_t b, int tolerance = 3)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance)
            return false;
    return true;
}

// Two frames of one scene, drawn with two cull modes: how many pixels the
// first covers (not black) and how many of them differ in the second.
struct CullComparison
{
    int covered = 0;
    int different = 0;
};

inline CullComparison CompareCulledFrames(const std::vector<uint32_t>& first, const std::vector<uint32_t>& second)
{
    CullComparison result;
    for (size_t p = 0; p < first.size() && p < second.size(); ++p)
    {
        result.covered += (first[p] & 0xFFFFFF) != 0 ? 1 : 0;
        result.different += Near(first[p], second[p], 8) ? 0 : 1;
    }
    return result;
}

// Log lines of the test, kept while the capture lives.
class LogCapture
{
public:
    LogCapture() : m_previous(g_pLogWriter)
    {
        s_lines.clear();
        g_pLogWriter = &LogCapture::Write;
    }
    ~LogCapture() { g_pLogWriter = m_previous; }

    const std::vector<std::string>& Lines() const { return s_lines; }
    // Index of the first line at or after from that starts with text; -1.
    int Find(const char* text, int from = 0) const
    {
        for (int i = from; i < int(s_lines.size()); ++i)
            if (s_lines[size_t(i)].rfind(text, 0) == 0)
                return i;
        return -1;
    }

private:
    static void Write(int, const char* format, va_list args)
    {
        char text[512];
        std::vsnprintf(text, sizeof(text), format, args);
        s_lines.emplace_back(text);
    }

    TLogWriter m_previous;
    static inline std::vector<std::string> s_lines;
};

// A fresh game folder for the running test (with "art" and "game"),
// QUILL_TEST_TMP/<area>/<test name>, the working directory while it lives.
class ScratchGameFolder
{
public:
    explicit ScratchGameFolder(const char* area)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::path(QUILL_TEST_TMP) / area / info->name();
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder / "art");
        std::filesystem::create_directories(m_folder / "game");
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
    }
    ~ScratchGameFolder() { std::filesystem::current_path(m_previous); }

    ScratchGameFolder(const ScratchGameFolder&) = delete;
    ScratchGameFolder& operator=(const ScratchGameFolder&) = delete;

    const std::filesystem::path& Path() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_previous;
};

class RenderManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { OpenWindow(800, 600); }

    // The game folder as working directory and the program's hidden window.
    static void OpenWindow(int width, int height)
    {
        std::filesystem::current_path(QUILL_GAME_DIR);
        Platform::WindowDesc desc;
        desc.title = "render test";
        desc.width = width;
        desc.height = height;
        desc.hidden = true;
        s_window = Platform::Window::Create(desc);
    }

    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        QUILL_REQUIRE_DISPLAY(s_window, Platform::GetLastError());
        r_WindowedMode.SetInt(1);
        r_AutoDetectSettings.SetInt(0);
        r_DisplayFps.SetInt(0);
        m_files = new AFileManager();
        m_textures = new ATextureManager();
        m_locale = new ALocaleManager();
        m_render = new ARenderManager();
        ASSERT_TRUE(m_render->CreateDevice());
        ASSERT_TRUE(m_render->IsDeviceValid());
    }

    void TearDown() override
    {
        if (m_render)
        {
            m_render->Shutdown();
            delete m_render;
        }
        delete m_locale;
        delete m_textures;
        delete m_files;
        m_render = nullptr;
        m_locale = nullptr;
        m_textures = nullptr;
        m_files = nullptr;
    }

    Gfx::Device* Device() const { return m_render->GetDevice(); }
    int Width() const { return g_pRenderDimensions->m_BackBufferWidth; }
    int Height() const { return g_pRenderDimensions->m_BackBufferHeight; }

    // The last presented image, ARGB, rows top first.
    std::vector<uint32_t> Front()
    {
        std::vector<uint32_t> pixels;
        Gfx::Surface* surface = nullptr;
        if (Device()->CreateImageSurface(uint32_t(Width()), uint32_t(Height()), Gfx::Format::A8R8G8B8, &surface) !=
            Gfx::Ok)
            return pixels;
        if (Device()->GetFrontBuffer(surface) == Gfx::Ok)
        {
            Gfx::LockedRect locked;
            if (surface->LockRect(&locked, nullptr, Gfx::LockFlag::ReadOnly) == Gfx::Ok)
            {
                pixels.resize(size_t(Width()) * size_t(Height()));
                for (int y = 0; y < Height(); ++y)
                    std::memcpy(&pixels[size_t(y) * Width()],
                                static_cast<uint8_t*>(locked.bits) + y * locked.pitch, size_t(Width()) * 4);
                surface->UnlockRect();
            }
        }
        surface->Release();
        return pixels;
    }

    uint32_t At(const std::vector<uint32_t>& p, int x, int y) const { return p[size_t(y) * Width() + x] & 0xFFFFFF; }

    // Pixels of a rectangle near the colour.
    int CountNear(const std::vector<uint32_t>& p, int x0, int y0, int x1, int y1, uint32_t colour,
                  int tolerance = 24) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += Near(p[size_t(y) * Width() + x], colour, tolerance) ? 1 : 0;
        return count;
    }

    static inline Platform::Window* s_window = nullptr;
    AFileManager* m_files = nullptr;
    ATextureManager* m_textures = nullptr;
    ALocaleManager* m_locale = nullptr;
    ARenderManager* m_render = nullptr;
};

} // namespace RenderTest
