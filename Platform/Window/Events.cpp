/*
 * Pulls SDL events one at a time, turns each into a WindowMessage and hands messages to the
 * installed window procedure. Keyboard, mouse and focus events are passed to the input layer
 * during that translation, so input state only advances while someone calls PeekWindowMessage. The
 * quit request is kept outside SDL's queue in file-level variables and surfaces as a message once
 * polling finds nothing.
 */
#include "Platform/Window/Events.h"

#include <SDL.h>

#include "Platform/Window/Input.h"
#include "Platform/Window/Window.h"

namespace Platform
{

namespace
{
WindowProc s_WindowProc = nullptr;
bool s_QuitPosted = false;  // sticky
bool s_QuitPending = false; // the Quit message is still to be taken
int s_QuitExitCode = 0;

// Starts SDL's event subsystem on first use, so messages can be polled before any window exists.
bool EnsureEvents()
{
    if (SDL_WasInit(SDL_INIT_EVENTS))
        return true;
    return SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

// Fills the message and, as a side effect, feeds the input layer. An event without a case of its
// own still yields Other, so the caller can tell it from an empty queue.
void Translate(const SDL_Event& event, WindowMessage& message)
{
    message = WindowMessage();
    message.kind = WindowMessageKind::Other;
    switch (event.type)
    {
    case SDL_QUIT:
        message.kind = WindowMessageKind::Destroy;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            message.kind = WindowMessageKind::Destroy;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            message.kind = WindowMessageKind::Size;
            message.width = event.window.data1;
            message.height = event.window.data2;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            message.kind = WindowMessageKind::Paint;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            InputFocusEvent(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            InputFocusEvent(false);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Auto-repeat is dropped here, so a held key gives one press and one release.
        if (!event.key.repeat)
            InputKeyEvent(ScanCodeFromToolkit(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        InputMouseMotionEvent(event.motion.xrel, event.motion.yrel);
        message.kind = WindowMessageKind::SetCursor;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        InputMouseButtonEvent(MouseButtonFromToolkit(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL:
    {
        int notches = event.wheel.y;
        // SDL reports a flipped direction when the system inverts scrolling; negating restores the
        // sign, so that -1 becomes 1.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        InputMouseWheelEvent(notches);
        break;
    }
    default:
        break;
    }
}
} // namespace

void SetWindowProc(WindowProc proc)
{
    s_WindowProc = proc;
}

long DefaultWindowProc(const WindowMessage&)
{
    return 0;
}

// Polls SDL first and looks at the pending quit only when that gives nothing, which puts Quit
// behind all waiting events. If the event subsystem cannot start, a posted quit is still
// delivered. On false the message is left untouched.
bool PeekWindowMessage(WindowMessage& message)
{
    if (EnsureEvents())
    {
        SDL_Event event;
        if (SDL_PollEvent(&event))
        {
            Translate(event, message);
            return true;
        }
    }
    if (s_QuitPending)
    {
        // Only the pending flag is cleared, so Quit is delivered once per post while IsQuitPosted
        // stays true.
        s_QuitPending = false;
        message = WindowMessage();
        message.kind = WindowMessageKind::Quit;
        message.exitCode = s_QuitExitCode;
        return true;
    }
    return false;
}

long DispatchWindowMessage(const WindowMessage& message)
{
    return s_WindowProc ? s_WindowProc(message) : DefaultWindowProc(message);
}

void PostQuitMessage(int exitCode)
{
    s_QuitPosted = true;
    s_QuitPending = true;
    s_QuitExitCode = exitCode;
}

bool IsQuitPosted()
{
    return s_QuitPosted;
}

int GetQuitExitCode()
{
    return s_QuitExitCode;
}

void ClearQuitPosted()
{
    s_QuitPosted = false;
    s_QuitPending = false;
    s_QuitExitCode = 0;
}

void InjectWindowClose()
{
    if (!EnsureEvents())
        return;
    SDL_Event event;
    // Zeroing leaves windowID at 0 when there is no main window.
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    if (Window* window = Window::GetMain())
        event.window.windowID = window->GetId();
    SDL_PushEvent(&event);
}

void HideCursor()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(SDL_DISABLE);
}

} // namespace Platform
