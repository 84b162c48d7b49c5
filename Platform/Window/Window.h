// The game window with its OpenGL compatibility-profile context, and the
// display queries the graphics layer builds its adapter and mode lists on.
//
// One context per window, current on the thread that created it. Video is
// started on first use (InitVideo) and kept until ShutdownVideo.
#pragma once

#include <cstdint>
#include <vector>

namespace Platform
{

// Pixel layouts a display mode can report.
enum class DisplayPixelFormat
{
    Unknown,
    X8R8G8B8, // 32-bit (24 bits of colour)
    R5G6B5,
    X1R5G5B5,
};

struct DisplayModeDesc
{
    int width = 0;
    int height = 0;
    int refreshRate = 0; // Hz, 0 when not reported
    DisplayPixelFormat format = DisplayPixelFormat::Unknown;
};

struct WindowDesc
{
    const char* title = "";
    int width = 800;  // client area in windowed mode; full screen opens at the desktop's size
    int height = 600;
    bool fullscreen = false;
    bool hidden = false;    // never shown (tests)
    bool resizable = false;
};

class Window
{
public:
    // Opens a window with a GL compatibility context made current. Null on
    // failure; GetLastError tells why. The first window made becomes the
    // main window.
    static Window* Create(const WindowDesc& desc);
    ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Drawable size in pixels (the client area).
    void GetClientSize(int& width, int& height) const;
    // Whole window including the frame (the client size when the window
    // manager reports no frame, and always in full screen).
    void GetOuterSize(int& width, int& height) const;
    void GetPosition(int& x, int& y) const;

    void SetClientSize(int width, int height);
    void SetTitle(const char* title);
    // Full screen in the display's mode of the given size (the refresh
    // closest to the one given), or windowed. Without a mode, with the
    // desktop's size or with a size the display lacks, full screen keeps the
    // desktop's mode and covers the display. Full screen confines the
    // pointer to the window while it has the focus.
    bool SetFullscreen(bool fullscreen, const DisplayModeDesc* mode = nullptr);
    void SetPointerConfined(bool confined);
    bool IsFullscreen() const { return m_fullscreen; }
    void Show();
    void Hide();
    bool IsHidden() const;

    // Makes this window's context current; false when that fails.
    bool MakeCurrent();
    void Swap();
    // Swap interval: 0 immediate, 1 vertical sync. False when refused.
    bool SetSwapInterval(int interval);

    uint32_t GetId() const;         // the id events carry
    void* GetNativeHandle() const;  // the toolkit's window pointer
    void* GetGLContext() const { return m_context; }
    int GetDisplayIndex() const;

    // The first window created and not yet destroyed, or null.
    static Window* GetMain();

private:
    Window() = default;

    void* m_window = nullptr;
    void* m_context = nullptr;
    bool m_fullscreen = false;
};

// Starts the video subsystem (counted; each successful call needs one
// ShutdownVideo). False, with GetLastError, when no display can be opened,
// also when only a driver that shows no window starts and SDL_VIDEODRIVER
// does not name it; a display that refuses for a moment is tried for 3 s.
bool InitVideo();
void ShutdownVideo();
bool IsVideoInitialised();

// Reason of the last failure of this module (or of the toolkit).
const char* GetLastError();
// Name of the window-system driver in use ("x11", "wayland", "offscreen"
// ...); "" without video.
const char* GetVideoDriverName();

// Displays ("adapters"). All answer 0 / false without video.
int GetDisplayCount();
// Name of a display; "" for a bad index.
const char* GetDisplayName(int display);
// The display's modes in the toolkit's order (largest first).
bool GetDisplayModes(int display, std::vector<DisplayModeDesc>& modes);
// The mode the desktop runs in.
bool GetDesktopDisplayMode(int display, DisplayModeDesc& mode);

} // namespace Platform
