// The launcher's dialogs: the current dialog with its window, the main
// dialog's choices (visual quality, screen size, refresh rate, 32-bit
// colour, the debug build) and the game's command line built from them.
#pragma once

#include <memory>
#include <new>
#include <string>

#include "Launcher/LauncherView.h"

// Control ids of template 129.
enum
{
    IDD_LAUNCHER_MAIN = 129,
    IDI_LAUNCHER = 104,
    IDC_QUALITY = 1002,
    IDC_SCREEN_SIZE = 1003,
    IDC_WEB_PAGE = 1004,
    IDC_GO = 1005,
    IDC_REFRESH = 1006,
    IDC_32BIT = 1012,
    IDC_DEBUG = 1013,
};

// Notification codes of OnCommand.
constexpr int kLauncherClicked = 0;
constexpr int kLauncherListCloseUp = 8;

// The game's page, until the game has one of its own.
extern const char* const kLauncherWebAddress;
// The programs next to the launcher.
extern const char* const kGameProgramName;
extern const char* const kDebugProgramName;
// Icon group 104: the big and the small picture.
extern const char* const kLauncherIconFiles[2];

// The launcher's exception. Its text is static: nothing is allocated while
// memory is out.
struct WinException : std::bad_alloc
{
    WinException(int code, const char* text) : code(code), text(text) {}
    const char* what() const noexcept override { return text; }
    int code;
    const char* text;
};

// Throws WinException {errno, "Out of memory"}.
void LauncherNewHandler();

class LauncherDialog
{
public:
    virtual ~LauncherDialog() = default;
    virtual int GetTemplateId() const = 0;
    virtual void OnInitDialog(LauncherView& window) = 0;
    virtual void OnCommand(LauncherView& window, int id, int code) = 0;
    virtual void OnClose(LauncherView& window) = 0;
};

class LauncherMainDialog : public LauncherDialog
{
public:
    explicit LauncherMainDialog(LauncherSystem& system) : m_System(system) {}

    int GetTemplateId() const override { return IDD_LAUNCHER_MAIN; }
    void OnInitDialog(LauncherView& window) override;
    void OnCommand(LauncherView& window, int id, int code) override;
    void OnClose(LauncherView& window) override;

    void FillQualityList();
    void FillScreenSizeList();
    void OnScreenSizeCloseUp();
    void BuildQualityArgs(std::string& args) const;
    void BuildDisplayArgs(std::string& args) const;

    bool IsDebugBuildPresent() const { return m_DebugPresent; }

private:
    void Go();

    LauncherSystem& m_System;
    LauncherView* m_pWindow = nullptr;
    bool m_DebugPresent = false;
    DisplayModeList m_Modes;
    DisplayModeList m_Resolutions;
    DisplayModeList m_RefreshRates;
};

// The window of every dialog made from here on.
void SetLauncherViewMaker(LauncherViewMaker maker);

// Deletes the current dialog and its window, then makes the given one
// current: its window is made, initialised, shown and moved to (200, 200).
// No window: "Failed to create window (Win32 error x%x)" and exit code 1.
void SwitchLauncherDialog(LauncherDialog* dialog);
// Deletes the current dialog and its window.
void EndLauncherDialogs();
LauncherDialog* GetCurrentLauncherDialog();
LauncherView* GetCurrentLauncherWindow();

enum class LauncherMessage
{
    InitDialog,
    Command,
    Close,
};
// The current dialog's handling of one message; exceptions end here, shown
// in an "Exception" box. True when handled, -1 after an unknown exception
// during initialisation.
int LauncherDialogProc(LauncherView& window, LauncherMessage message, int id, int code);

// Logs and prints "Failed to create window (Win32 error x%x)" and exits 1.
[[noreturn]] void ExitWithWindowFailure(int error);

// "This game requires OpenGL  to be installed. ..." and its caption.
std::string GetMissingGraphicsText();
std::string GetMissingGraphicsCaption();
