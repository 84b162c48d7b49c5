/*
 * Decides from the environment whether a person could answer a message box, and shows a blocking
 * SDL error box only then.
 */
#include "Platform/Window/MessageBox.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace Platform
{

bool IsUnattendedRun()
{
    const char* value = std::getenv("QUILL_UNATTENDED");
    return value && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

namespace
{
// An X11 or Wayland variable that is set and not empty counts as a display; no connection is
// tried.
bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && x11[0]) || (wayland && wayland[0]);
}
} // namespace

bool CanShowMessageBox()
{
    return !IsUnattendedRun() && HasDisplay();
}

bool ShowErrorMessageBox(const char* title, const char* text)
{
    if (!CanShowMessageBox())
        return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title ? title : "", text ? text : "",
                                    nullptr) == 0;
}

} // namespace Platform
