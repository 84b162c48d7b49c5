/*
 * Runs the launcher's one current dialog and turns its choices into the game's command line.
 * SwitchLauncherDialog installs a dialog and its window in file-level statics, and
 * LauncherDialogProc passes each window message to that dialog and stops exceptions there. The
 * main dialog fills its lists from the system's display modes, narrows the colour depth and
 * refresh rate when a screen size is picked, and on GO reads the controls back, starts the program
 * and quits. List positions are the link between the controls and the mode vectors, so both must
 * be filled in the same order.
 */
#include "Launcher/LauncherDialog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

#include "Gimbrel/Log.h"

const char* const kLauncherWebAddress = "https://quillmoor.example/";
const char* const kGameProgramName = QUILL_GAME_PROGRAM;
const char* const kDebugProgramName = QUILL_GAME_PROGRAM "_Debug";
const char* const kLauncherIconFiles[2] = {"art/launcher48.png", "art/launcher16.png"};

namespace
{
// Owned through this raw pointer: EndLauncherDialogs deletes it, so dialogs must come from new.
LauncherDialog* s_pCurrentDialog = nullptr;
std::unique_ptr<LauncherView> s_pCurrentWindow;
LauncherViewMaker s_ViewMaker = nullptr;

const char* const kQualityEntries[] = {"Default", "Low Quality", "High Quality"};
// Indexed by the selection in kQualityEntries, so both arrays keep the same order. The closing
// space lets further arguments be appended directly.
const char* const kQualityArgs[] = {"", "-lowq ", "-highq "};

// Screen-size entries before the resolutions.
enum
{
    kScreenSizeDefault = 0,
    kScreenSizeWindowed = 1,
    // List position 2 is m_Resolutions[0], so position 5 is m_Resolutions[3]. A new fixed entry
    // must move this number along.
    kFirstResolutionEntry = 2,
};

// Cuts at runs of whitespace, so the closing space of the built text gives no empty argument:
// "-lowq -window " becomes {"-lowq", "-window"}. An argument that itself holds a space would be
// split.
std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}
} // namespace

void LauncherNewHandler()
{
    throw WinException(errno, "Out of memory");
}

std::string GetMissingGraphicsText()
{
    return std::string("This game requires ") + DisplayModeEnumerator::GetApiName() + "  to be installed.  Please see " +
           kLauncherWebAddress + " for more details.";
}

std::string GetMissingGraphicsCaption()
{
    return std::string("Failed to initialise ") + DisplayModeEnumerator::GetApiName();
}

void LauncherMainDialog::OnInitDialog(LauncherView& window)
{
    m_pWindow = &window;
    window.SetIcons(kLauncherIconFiles[0], kLauncherIconFiles[1]);
    if (m_System.HasGraphics())
    {
        FillScreenSizeList();
        FillQualityList();
        m_DebugPresent = m_System.ProgramPresent(m_System.ProgramPath(kDebugProgramName));
    }
    else
    {
        // Without graphics there are no modes to offer, so the lists stay empty and GO is
        // disabled; the web page button stays usable.
        m_DebugPresent = false;
        window.Enable(IDC_GO, false);
        window.Enable(IDC_32BIT, false);
        for (int list : {IDC_QUALITY, IDC_SCREEN_SIZE, IDC_REFRESH})
            window.Enable(list, false);
    }
    if (!m_DebugPresent)
        window.ShowControl(IDC_DEBUG, false);
    window.SetCaption(IDC_WEB_PAGE, "Web Page");
}

void LauncherMainDialog::FillQualityList()
{
    for (const char* entry : kQualityEntries)
        m_pWindow->ListAdd(IDC_QUALITY, entry);
    m_pWindow->ListSetSelection(IDC_QUALITY, 0);
}

void LauncherMainDialog::FillScreenSizeList()
{
    m_Modes.clear();
    m_System.EnumerateModes(m_Modes);
    DisplayModeEnumerator::GetResolutions(m_Modes, m_Resolutions);
    m_pWindow->ListAdd(IDC_SCREEN_SIZE, "Default");
    m_pWindow->ListAdd(IDC_SCREEN_SIZE, "Windowed Mode");
    for (const DisplayMode& mode : m_Resolutions)
        m_pWindow->ListAdd(IDC_SCREEN_SIZE, std::to_string(mode.Width) + "x" + std::to_string(mode.Height));
    m_pWindow->ListSetSelection(IDC_SCREEN_SIZE, 0);
    // "Default" is selected at first, so the depth and refresh controls start in the same state
    // that OnScreenSizeCloseUp gives that entry.
    m_pWindow->SetChecked(IDC_32BIT, true);
    m_pWindow->Enable(IDC_32BIT, false);
    m_pWindow->Enable(IDC_REFRESH, false);
}

void LauncherMainDialog::OnScreenSizeCloseUp()
{
    const int selection = m_pWindow->ListGetSelection(IDC_SCREEN_SIZE);
    if (selection == kScreenSizeDefault || selection == kScreenSizeWindowed)
    {
        m_pWindow->SetChecked(IDC_32BIT, true);
        m_pWindow->Enable(IDC_32BIT, false);
        // The rates are cleared together with their list, so that a rate of an earlier resolution
        // cannot reach the command line.
        m_RefreshRates.clear();
        m_pWindow->ListClear(IDC_REFRESH);
        m_pWindow->Enable(IDC_REFRESH, false);
        return;
    }
    const std::size_t index = std::size_t(selection - kFirstResolutionEntry);
    // A selection of -1 wraps to a huge index above, and is turned away here before the index is
    // used.
    if (selection < kFirstResolutionEntry || index >= m_Resolutions.size())
        return;
    const DisplayMode& resolution = m_Resolutions[index];
    bool has16 = false, has32 = false;
    DisplayModeEnumerator::GetColourDepths(m_Modes, resolution, &has16, &has32);
    // With a single depth available the box is forced to it and locked below; with both, the
    // user's earlier tick is kept.
    if (!has16)
        m_pWindow->SetChecked(IDC_32BIT, true);
    else if (!has32)
        m_pWindow->SetChecked(IDC_32BIT, false);
    m_pWindow->Enable(IDC_32BIT, has16 && has32);

    DisplayModeEnumerator::GetRefreshRates(m_Modes, resolution, m_RefreshRates);
    m_pWindow->ListClear(IDC_REFRESH);
    for (const DisplayMode& mode : m_RefreshRates)
        m_pWindow->ListAdd(IDC_REFRESH, std::to_string(mode.RefreshRate) + "Hz");
    m_pWindow->Enable(IDC_REFRESH, true);
    // Preselects the last rate in the list.
    if (!m_RefreshRates.empty())
        m_pWindow->ListSetSelection(IDC_REFRESH, int(m_RefreshRates.size()) - 1);
}

void LauncherMainDialog::BuildQualityArgs(std::string& args) const
{
    const int selection = m_pWindow->ListGetSelection(IDC_QUALITY);
    // Entry 0 adds no argument, and -1 (nothing selected) is skipped too.
    if (selection > 0 && selection < int(std::size(kQualityArgs)))
        args += kQualityArgs[selection];
}

void LauncherMainDialog::BuildDisplayArgs(std::string& args) const
{
    const int selection = m_pWindow->ListGetSelection(IDC_SCREEN_SIZE);
    if (selection == kScreenSizeWindowed)
        args += "-window ";
    // Leaves here for "Default", for no selection, and for windowed mode once its argument is
    // added.
    if (selection < kFirstResolutionEntry)
        return;
    args += "-full ";
    const std::size_t index = std::size_t(selection - kFirstResolutionEntry);
    if (index >= m_Resolutions.size())
        return;
    // For 1024x768 at 60 Hz with the 32-bit box ticked the text becomes "-full -r_DisplayAdapter 0
    // -r_DisplayWidth 1024 -r_DisplayHeight 768 -r_DisplayRefreshRate 60 -r_DisplayFormat32 1 ".
    const DisplayMode& resolution = m_Resolutions[index];
    args += "-r_DisplayAdapter 0 ";
    args += "-r_DisplayWidth " + std::to_string(resolution.Width) + " ";
    args += "-r_DisplayHeight " + std::to_string(resolution.Height) + " ";
    const int rate = m_pWindow->ListGetSelection(IDC_REFRESH);
    if (rate >= 0 && std::size_t(rate) < m_RefreshRates.size())
        args += "-r_DisplayRefreshRate " + std::to_string(m_RefreshRates[std::size_t(rate)].RefreshRate) + " ";
    args += "-r_DisplayFormat32 ";
    args += m_pWindow->IsChecked(IDC_32BIT) ? "1 " : "0 ";
}

void LauncherMainDialog::Go()
{
    std::string args;
    BuildQualityArgs(args);
    BuildDisplayArgs(args);
    const bool debug = m_DebugPresent && m_pWindow->IsChecked(IDC_DEBUG);
    const std::string path = m_System.ProgramPath(debug ? kDebugProgramName : kGameProgramName);
    LogInfo("Starting '%s' with '%s'\n", path.c_str(), args.c_str());
    // A non-zero result is an error number. It goes to the log only, and the launcher quits either
    // way.
    if (int error = m_System.StartProgram(path, SplitWords(args)))
        LogError("Failed to start '%s' (%s)\n", path.c_str(), std::strerror(error));
    m_pWindow->Quit(0);
}

void LauncherMainDialog::OnCommand(LauncherView& window, int id, int code)
{
    m_pWindow = &window;
    if (id == IDC_GO)
        Go();
    else if (id == IDC_WEB_PAGE)
    {
        if (int error = m_System.OpenAddress(kLauncherWebAddress))
            LogError("Failed to open '%s' (%s)\n", kLauncherWebAddress, std::strerror(error));
    }
    else if (id == IDC_SCREEN_SIZE && code == kLauncherListCloseUp)
        OnScreenSizeCloseUp();
}

void LauncherMainDialog::OnClose(LauncherView& window)
{
    // A window that is no longer the current one must not end the event loop.
    if (&window == GetCurrentLauncherWindow())
        window.Quit(0);
}

void SetLauncherViewMaker(LauncherViewMaker maker)
{
    s_ViewMaker = maker;
}

LauncherDialog* GetCurrentLauncherDialog()
{
    return s_pCurrentDialog;
}

LauncherView* GetCurrentLauncherWindow()
{
    return s_pCurrentWindow.get();
}

void EndLauncherDialogs()
{
    // The window goes first, so that it does not outlive the dialog its events are passed to.
    s_pCurrentWindow.reset();
    delete s_pCurrentDialog;
    s_pCurrentDialog = nullptr;
}

void ExitWithWindowFailure(int error)
{
    char text[64];
    // The code is printed in hexadecimal: error 12 reads "xc".
    std::snprintf(text, sizeof(text), "Failed to create window (Win32 error x%x)", unsigned(error));
    LogError("%s\n", text);
    std::fprintf(stderr, "%s\n", text);
    FlushLogFile();
    std::exit(1);
}

void SwitchLauncherDialog(LauncherDialog* dialog)
{
    EndLauncherDialogs();
    s_pCurrentDialog = dialog;
    // Cleared so that a failure reports the maker's own error and not a leftover; with no maker
    // set the reported code is 0.
    errno = 0;
    s_pCurrentWindow = s_ViewMaker ? s_ViewMaker(dialog->GetTemplateId()) : nullptr;
    if (!s_pCurrentWindow)
        ExitWithWindowFailure(errno);
    // The dialog must already be current, or this message would be dropped. Filling the controls
    // before Show keeps the half-built window out of sight.
    LauncherDialogProc(*s_pCurrentWindow, LauncherMessage::InitDialog, 0, 0);
    s_pCurrentWindow->Show();
    s_pCurrentWindow->Move(200, 200);
}

int LauncherDialogProc(LauncherView& window, LauncherMessage message, int id, int code)
{
    if (!s_pCurrentDialog)
        return false;
    try
    {
        switch (message)
        {
        case LauncherMessage::InitDialog: s_pCurrentDialog->OnInitDialog(window); break;
        case LauncherMessage::Command: s_pCurrentDialog->OnCommand(window, id, code); break;
        case LauncherMessage::Close: s_pCurrentDialog->OnClose(window); break;
        }
        return true;
    }
    catch (const WinException& e)
    {
        // Reached for the exception of LauncherNewHandler too; its text is a literal, so showing
        // it copies no string here.
        window.ShowWarning("Exception", e.text);
        return true;
    }
    catch (...)
    {
        // Takes all other exceptions, standard ones included, whatever the message was.
        window.ShowWarning("Exception", "Unknown");
        return -1;
    }
}
