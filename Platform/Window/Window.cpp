/*
 * Wraps SDL windows with their GL contexts and answers questions about displays and their modes.
 * Each Window holds one reference on SDL's video subsystem, taken by InitVideo in Create and given
 * back by the destructor, so video stays up while any window lives. Display queries report nothing
 * until such a reference exists. Failures leave a text in one shared buffer, read through
 * GetLastError. The first window created while there is no main one becomes the main window.
 */
#include "Platform/Window/Window.h"

#include "Platform/Window/RendererThreads.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Platform
{

namespace
{
// Counts the successful InitVideo calls not yet matched by ShutdownVideo; SDL keeps its own count
// in step.
int s_videoRefs = 0;
Window* s_mainWindow = nullptr;
char s_lastError[256] = "";

// Appends SDL's own last error, so it must run before any further SDL call, such as a clean-up,
// that could replace that text.
void SetError(const char* what)
{
    std::snprintf(s_lastError, sizeof(s_lastError), "%s: %s", what, SDL_GetError());
}

SDL_Window* Sdl(void* window)
{
    return static_cast<SDL_Window*>(window);
}

// Only the bit depth and channel widths matter here: RGB and BGR orders map to the same value, and
// formats outside the list become Unknown.
DisplayPixelFormat FromSdlFormat(uint32_t format)
{
    switch (format)
    {
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_RGBX8888:
        return DisplayPixelFormat::X8R8G8B8;
    case SDL_PIXELFORMAT_RGB565:
    case SDL_PIXELFORMAT_BGR565:
        return DisplayPixelFormat::R5G6B5;
    case SDL_PIXELFORMAT_RGB555:
    case SDL_PIXELFORMAT_BGR555:
        return DisplayPixelFormat::X1R5G5B5;
    default:
        return DisplayPixelFormat::Unknown;
    }
}

DisplayModeDesc FromSdlMode(const SDL_DisplayMode& m)
{
    DisplayModeDesc d;
    d.width = m.w;
    d.height = m.h;
    d.refreshRate = m.refresh_rate;
    d.format = FromSdlFormat(m.format);
    return d;
}
// Drivers that show no window. SDL falls back to them when no display can
// be reached; they are used only when asked for by name (SDL_VIDEODRIVER).
bool ShowsNoWindow(const char* driver)
{
    for (const char* hidden : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(driver, hidden) == 0)
            return true;
    return false;
}

// A busy display (a loaded X server) can refuse a connection for a moment.
constexpr int kVideoAttempts = 12;
// Twelve attempts have eleven pauses between them, so start-up gives up after about 2.75 seconds
// of waiting.
constexpr int kVideoRetryMs = 250;
} // namespace

// Takes one video reference; each success needs one ShutdownVideo. An SDL error ends it at once,
// while landing on a driver that shows no window is retried, because a display may become
// reachable a moment later. A driver asked for by name is accepted whatever it is.
bool InitVideo()
{
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool named = asked && *asked;
    for (int attempt = 1;; ++attempt)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            SetError("Video start failed");
            return false;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        if (named || !driver || !ShowsNoWindow(driver))
            break;
        std::snprintf(s_lastError, sizeof(s_lastError),
                      "No display to show a window on (only the video driver '%s' started)", driver);
        // Stops the unwanted driver, since SDL chooses a driver again only when the subsystem
        // starts afresh.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (attempt == kVideoAttempts)
            return false;
        SDL_Delay(kVideoRetryMs);
    }
    ++s_videoRefs;
    return true;
}

// Calls beyond the number of successful InitVideo calls do nothing, so SDL's count is not lowered
// for someone else's reference.
void ShutdownVideo()
{
    if (s_videoRefs <= 0)
        return;
    --s_videoRefs;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool IsVideoInitialised()
{
    return s_videoRefs > 0;
}

// The text is not cleared by a success, so it only means something right after a call that failed.
const char* GetLastError()
{
    return s_lastError;
}

const char* GetVideoDriverName()
{
    const char* name = IsVideoInitialised() ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

int GetDisplayCount()
{
    if (!IsVideoInitialised())
        return 0;
    int n = SDL_GetNumVideoDisplays();
    return n < 0 ? 0 : n;
}

const char* GetDisplayName(int display)
{
    if (display < 0 || display >= GetDisplayCount())
        return "";
    const char* name = SDL_GetDisplayName(display);
    return name ? name : "";
}

// The list is emptied first, also on failure. Modes that SDL cannot describe are skipped, so the
// list may be shorter than SDL's count and its indices need not match SDL's.
bool GetDisplayModes(int display, std::vector<DisplayModeDesc>& modes)
{
    modes.clear();
    if (display < 0 || display >= GetDisplayCount())
        return false;
    int n = SDL_GetNumDisplayModes(display);
    if (n < 0)
    {
        SetError("Display modes unavailable");
        return false;
    }
    for (int i = 0; i < n; ++i)
    {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) == 0)
            modes.push_back(FromSdlMode(m));
    }
    return true;
}

namespace
{
// The display's mode of exactly that size, with the refresh closest to the
// one asked (any when it is 0).
bool FindDisplayMode(int display, const DisplayModeDesc& wanted, SDL_DisplayMode& found)
{
    bool any = false;
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; ++i)
    {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) != 0 || m.w != wanted.width || m.h != wanted.height)
            continue;
        // The first match is taken without looking at found, which is not filled yet. For a wanted
        // 60 Hz and modes of 144, 59 and 60, each in turn replaces the one before; on a tie the
        // earlier mode stays.
        if (!any || std::abs(m.refresh_rate - wanted.refreshRate) < std::abs(found.refresh_rate - wanted.refreshRate))
            found = m;
        any = true;
    }
    return any;
}
} // namespace

bool GetDesktopDisplayMode(int display, DisplayModeDesc& mode)
{
    mode = DisplayModeDesc();
    if (display < 0 || display >= GetDisplayCount())
        return false;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(display, &m) != 0)
    {
        SetError("Desktop mode unavailable");
        return false;
    }
    mode = FromSdlMode(m);
    return true;
}

// Acquires video, window and context in that order, and each failure gives back what was taken
// before it. The caller owns the returned object and must delete it.
Window* Window::Create(const WindowDesc& desc)
{
    if (!InitVideo())
        return nullptr;
    if (desc.width <= 0 || desc.height <= 0)
    {
        std::snprintf(s_lastError, sizeof(s_lastError), "Bad window size %i x %i", desc.width, desc.height);
        ShutdownVideo();
        return nullptr;
    }

    // SDL applies these attributes when it creates the window and context, so they have to be set
    // first. They ask for a 2.1 compatibility context, double buffered, with 8 bits per colour and
    // no depth buffer required.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    // The GL library reads it when the first window loads it.
    if (!s_mainWindow)
        SetSoftwareRendererThreads(desc.width, desc.height);

    uint32_t flags = SDL_WINDOW_OPENGL;
    if (desc.hidden)
        flags |= SDL_WINDOW_HIDDEN;

    if (desc.resizable)
        flags |= SDL_WINDOW_RESIZABLE;

    SDL_Window* sdlWindow = SDL_CreateWindow(desc.title ? desc.title : "", SDL_WINDOWPOS_CENTERED,
                                             SDL_WINDOWPOS_CENTERED, desc.width, desc.height, flags);
    if (!sdlWindow)
    {
        SetError("Window creation failed");
        ShutdownVideo();
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
    if (!context)
    {
        SetError("GL context creation failed");
        SDL_DestroyWindow(sdlWindow);
        ShutdownVideo();
        return nullptr;
    }

    Window* window = new Window();
    window->m_window = sdlWindow;
    window->m_context = context;
    // Full screen starts at the desktop's own size; a mode of another size
    // is set later by SetFullscreen.
    if (desc.fullscreen && !window->SetFullscreen(true))
    {
        // The object already owns the window, the context and the video reference, so its
        // destructor releases all three; a ShutdownVideo here would release the reference twice.
        delete window;
        return nullptr;
    }
    if (!s_mainWindow)
        s_mainWindow = window;
    return window;
}

// The context goes before the window it was made for, and the video reference goes last because
// both need the subsystem. No other window takes over as main; GetMain gives null until the next
// Create.
Window::~Window()
{
    if (s_mainWindow == this)
        s_mainWindow = nullptr;
    if (m_context)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    if (m_window)
        SDL_DestroyWindow(Sdl(m_window));
    ShutdownVideo();
}

Window* Window::GetMain()
{
    return s_mainWindow;
}

// Size in drawable pixels, the unit glViewport needs. On a high-density display it can differ from
// the window units that SetClientSize takes.
void Window::GetClientSize(int& width, int& height) const
{
    SDL_GL_GetDrawableSize(Sdl(m_window), &width, &height);
}

// Adds the frame to the window's size: 800 x 600 with borders of 1 and a 30 high title bar gives
// 802 x 631. In full screen, or when SDL cannot tell the borders, the plain size is returned.
void Window::GetOuterSize(int& width, int& height) const
{
    SDL_GetWindowSize(Sdl(m_window), &width, &height);
    if (m_fullscreen)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(Sdl(m_window), &top, &left, &bottom, &right) == 0)
    {
        width += left + right;
        height += top + bottom;
    }
}

void Window::GetPosition(int& x, int& y) const
{
    SDL_GetWindowPosition(Sdl(m_window), &x, &y);
}

void Window::SetClientSize(int width, int height)
{
    if (width > 0 && height > 0)
        SDL_SetWindowSize(Sdl(m_window), width, height);
}

void Window::SetTitle(const char* title)
{
    SDL_SetWindowTitle(Sdl(m_window), title ? title : "");
}

// Goes back to a plain window first, then arranges border, position and size, and switches the
// state last. A null mode means the desktop's size. On failure m_fullscreen keeps its former
// value.
bool Window::SetFullscreen(bool fullscreen, const DisplayModeDesc* mode)
{
    SDL_Window* w = Sdl(m_window);
    uint32_t flag = 0;
    // SDL ignores or defers size and border changes on a full-screen window, so that state is left
    // before anything else is changed.
    SDL_SetWindowFullscreen(w, 0);
    if (fullscreen)
    {
        // A mode of the desktop's size, or one the display lacks, is shown
        // at the desktop's size without a mode change.
        flag = SDL_WINDOW_FULLSCREEN_DESKTOP;
        const int display = SDL_GetWindowDisplayIndex(w);
        SDL_Rect bounds = {0, 0, 0, 0};
        SDL_GetDisplayBounds(display, &bounds);
        SDL_DisplayMode desktop, exact;
        const bool desktopKnown = SDL_GetDesktopDisplayMode(display, &desktop) == 0;
        int width = bounds.w, height = bounds.h;
        // A real mode change needs a size other than the desktop's, a matching display mode and
        // SDL's consent. On a 1920 x 1080 desktop, a listed 1280 x 720 switches the mode, while
        // 1920 x 1080 stays with the desktop variant.
        if (mode && (!desktopKnown || mode->width != desktop.w || mode->height != desktop.h) &&
            FindDisplayMode(display, *mode, exact) && SDL_SetWindowDisplayMode(w, &exact) == 0)
        {
            width = exact.w;
            height = exact.h;
            flag = SDL_WINDOW_FULLSCREEN;
        }
        // Without a window manager to obey the full-screen state the window
        // itself covers the display.
        SDL_SetWindowBordered(w, SDL_FALSE);
        // The bounds are in desktop coordinates, so a display to the right of a 1920 wide one
        // starts at x = 1920 and the window stays on its own display.
        SDL_SetWindowPosition(w, bounds.x, bounds.y);
        if (width > 0 && height > 0)
            SDL_SetWindowSize(w, width, height);
    }
    else
        SDL_SetWindowBordered(w, SDL_TRUE);
    if (SDL_SetWindowFullscreen(w, flag) != 0)
    {
        SetError("Full-screen switch failed");
        // Only a refused mode change has a fallback, the desktop-sized variant. If that works the
        // call succeeds, though the error text from the first try remains.
        if (flag != SDL_WINDOW_FULLSCREEN || SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            return false;
    }
    m_fullscreen = fullscreen;
    SetPointerConfined(fullscreen);
    return true;
}

void Window::SetPointerConfined(bool confined)
{
    // The toolkit lets go while the window is in the background and takes
    // hold again when it comes back.
    SDL_SetWindowGrab(Sdl(m_window), confined ? SDL_TRUE : SDL_FALSE);
}

void Window::Show()
{
    SDL_ShowWindow(Sdl(m_window));
}

void Window::Hide()
{
    SDL_HideWindow(Sdl(m_window));
}

bool Window::IsHidden() const
{
    return (SDL_GetWindowFlags(Sdl(m_window)) & SDL_WINDOW_HIDDEN) != 0;
}

// GL calls act on the context current in the calling thread, so this must succeed before drawing
// to this window.
bool Window::MakeCurrent()
{
    if (SDL_GL_MakeCurrent(Sdl(m_window), static_cast<SDL_GLContext>(m_context)) != 0)
    {
        SetError("GL context switch failed");
        return false;
    }
    return true;
}

void Window::Swap()
{
    SDL_GL_SwapWindow(Sdl(m_window));
}

// SDL applies the interval to the current context, not to this object, so call MakeCurrent first.
// Drivers may refuse a value, which leaves the former interval in place.
bool Window::SetSwapInterval(int interval)
{
    if (SDL_GL_SetSwapInterval(interval) == 0)
        return true;
    SetError("Swap interval refused");
    return false;
}

uint32_t Window::GetId() const
{
    return SDL_GetWindowID(Sdl(m_window));
}

// Returns the SDL_Window pointer, not the window system's handle. The object keeps ownership, so
// the pointer is valid only while the object lives.
void* Window::GetNativeHandle() const
{
    return m_window;
}

int Window::GetDisplayIndex() const
{
    // Falls back to the first display when SDL cannot tell, so the result is never negative.
    int index = SDL_GetWindowDisplayIndex(Sdl(m_window));
    return index < 0 ? 0 : index;
}

} // namespace Platform
