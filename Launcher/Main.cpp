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
    std::set_new_handler(LauncherNewHandler);

    char exe[1024];
    std::string folder = ".";
    std::string logName = "QuillmoorLauncher.log";
    if (Platform::GetExecutablePath(exe, sizeof(exe)))
    {
        const char* slash = std::strrchr(exe, '/');
        if (slash)
        {
            folder.assign(exe, std::size_t(slash - exe));
            logName = std::string(slash + 1) + ".log";
        }
        Platform::SetCurrentFolder(folder.c_str());
    }
    SetLogFileName(logName.c_str());

    DisplayModeEnumerator modes;
    if (!modes.Create())
        LogWarning("No graphics object: %s is not available\n", DisplayModeEnumerator::GetApiName());
    DesktopLauncherSystem system(modes, folder);

    if (!Platform::InitDialogs())
        ExitWithWindowFailure(errno);
    SetLauncherViewMaker(MakeLauncherWindow);
    SwitchLauncherDialog(new LauncherMainDialog(system));
    if (!system.HasGraphics())
        GetCurrentLauncherWindow()->ShowWarning(GetMissingGraphicsCaption().c_str(), GetMissingGraphicsText().c_str());

    const int code = Platform::RunDialogLoop();
    EndLauncherDialogs();
    modes.Release();
    return code;
}
