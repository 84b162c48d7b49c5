// The launcher: one dialog of display and quality choices that starts the
// game with the matching command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Gimbrel/Log.h"
#include "Launcher/LauncherDialog.h"
#include "Launcher/LauncherWindow.h"
#include "Platform/Dialog/Dialog.h"
#include "Platform/System/System.h"

int main()
{
    // Installed first, so that failed allocations from here on throw WinException.
    std::set_new_handler(LauncherNewHandler);

    char exe[1024];
    std::string folder = ".";
    std::string program = "QuillmoorLauncher";
    if (Platform::GetExecutablePath(exe, sizeof(exe)))
    {
        const char* slash = std::strrchr(exe, '/');
        if (slash)
        {
            // "/games/quill/Launcher" gives the folder "/games/quill" and the program "Launcher".
            // Without a path, the two defaults above stay.
            folder.assign(exe, std::size_t(slash - exe));
            program = slash + 1;
        }
        Platform::SetCurrentFolder(folder.c_str());
    }
    SetLogFileName((program + ".log").c_str());
    LogInfo("%s started in '%s'\n", program.c_str(), folder.c_str());
    FlushLogFile();

    DisplayModeEnumerator modes;
    if (!modes.Create())
        LogWarning("No graphics object: %s is not available\n", DisplayModeEnumerator::GetApiName());
    DesktopLauncherSystem system(modes, folder);

    if (!Platform::InitDialogs())
        ExitWithWindowFailure(errno);
    // The maker must be set before the switch, which asks it for the window.
    SetLauncherViewMaker(MakeLauncherWindow);
    SwitchLauncherDialog(new LauncherMainDialog(system));
    // Shown after the switch, because the warning box needs the current window.
    if (!system.HasGraphics())
        GetCurrentLauncherWindow()->ShowWarning(GetMissingGraphicsCaption().c_str(), GetMissingGraphicsText().c_str());

    const int code = Platform::RunDialogLoop();
    // The dialog refers to the system and the system to the modes, so they are taken down in that
    // order.
    EndLauncherDialogs();
    modes.Release();
    return code;
}
