// Window messages: the toolkit's event queue translated into the few
// messages the game's window procedure handles, and the quit message.
#pragma once

namespace Platform
{

enum class WindowMessageKind
{
    None,
    Quit,      // taken after PostQuitMessage once nothing else waits
    Destroy,   // the window is being closed
    Size,      // the client area changed size
    Paint,     // the window needs painting
    SetCursor, // the pointer moved over the window
    Other,     // anything else (keys and buttons also reach the input layer)
};

struct WindowMessage
{
    WindowMessageKind kind = WindowMessageKind::None;
    int exitCode = 0; // Quit
    int width = 0;    // Size
    int height = 0;
};

typedef long (*WindowProc)(const WindowMessage& message);

// The procedure DispatchWindowMessage calls (null: DefaultWindowProc).
void SetWindowProc(WindowProc proc);
long DefaultWindowProc(const WindowMessage& message);

// Takes one waiting message; false when none waits. After PostQuitMessage
// a Quit message comes once the queue holds nothing else.
bool PeekWindowMessage(WindowMessage& message);
long DispatchWindowMessage(const WindowMessage& message);

// Requests the end of the message loop. Sticky: IsQuitPosted stays true
// even after the Quit message was taken, so a quit seen during start-up is
// never lost.
void PostQuitMessage(int exitCode);
bool IsQuitPosted();
int GetQuitExitCode();
// Forgets a posted quit (tests only).
void ClearQuitPosted();

// Queues a close request as if the user closed the window.
void InjectWindowClose();

// Hides the pointer over the game's windows (no cursor is set).
void HideCursor();

} // namespace Platform
