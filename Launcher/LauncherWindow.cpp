/*
 * Connects the launcher's abstract window and system to the platform layer. Calls from the dialog
 * logic are forwarded to a platform dialog window, and that window's command and close events
 * travel back through LauncherDialogProc to the current dialog. MakeLauncherWindow joins the two
 * by looking up the template and creating the window for it.
 */
#include "Launcher/LauncherWindow.h"

#include "Launcher/LauncherDialog.h"
#include "Launcher/LauncherTemplates.h"
#include "Platform/Dialog/Dialog.h"
#include "Platform/System/Programs.h"

namespace
{
// The forwarding methods use m_pWindow unchecked, so Create must have succeeded before any of them
// is called.
class LauncherWindow final : public LauncherView, public Platform::DialogHandler
{
public:
    bool Create(const Platform::DialogTemplate& dialog)
    {
        // This object is handed over as the event handler, so it has to stay at its address while
        // the window lives; MakeLauncherWindow therefore builds it on the heap.
        m_pWindow = Platform::DialogWindow::Create(dialog, *this);
        return m_pWindow != nullptr;
    }

    void Show() override { m_pWindow->Show(); }
    void Move(int x, int y) override { m_pWindow->Move(x, y); }
    void SetIcons(const char* bigFile, const char* smallFile) override { m_pWindow->SetIcons(bigFile, smallFile); }
    void ListClear(int id) override { m_pWindow->ListClear(id); }
    void ListAdd(int id, const std::string& text) override { m_pWindow->ListAdd(id, text); }
    int ListGetSelection(int id) const override { return m_pWindow->ListGetSelection(id); }
    void ListSetSelection(int id, int index) override { m_pWindow->ListSetSelection(id, index); }
    void Enable(int id, bool on) override { m_pWindow->Enable(id, on); }
    void ShowControl(int id, bool on) override { m_pWindow->ShowControl(id, on); }
    bool IsChecked(int id) const override { return m_pWindow->IsChecked(id); }
    void SetChecked(int id, bool on) override { m_pWindow->SetChecked(id, on); }
    void SetCaption(int id, const char* text) override { m_pWindow->SetCaption(id, text); }
    void ShowWarning(const char* caption, const char* text) override { m_pWindow->ShowWarning(caption, text); }
    void Quit(int code) override { Platform::QuitDialogLoop(code); }

    // The result of LauncherDialogProc is dropped: exceptions have already been shown there, and
    // nothing further depends on it.
    void OnDialogCommand(int id, int code) override { LauncherDialogProc(*this, LauncherMessage::Command, id, code); }
    void OnDialogClose() override { LauncherDialogProc(*this, LauncherMessage::Close, 0, 0); }

private:
    std::unique_ptr<Platform::DialogWindow> m_pWindow;
};
} // namespace

std::unique_ptr<LauncherView> MakeLauncherWindow(int templateId)
{
    const Platform::DialogTemplate* dialog = FindLauncherTemplate(templateId);
    if (!dialog)
        return nullptr;
    auto window = std::make_unique<LauncherWindow>();
    // On failure the half-made object is freed here and the caller gets null, which
    // SwitchLauncherDialog treats as fatal.
    if (!window->Create(*dialog))
        return nullptr;
    return window;
}

bool DesktopLauncherSystem::ProgramPresent(const std::string& path) const
{
    return Platform::IsExecutableFile(path.c_str());
}

int DesktopLauncherSystem::StartProgram(const std::string& path, const std::vector<std::string>& args)
{
    return Platform::StartProgram(path, args);
}

int DesktopLauncherSystem::OpenAddress(const char* address)
{
    return Platform::OpenWithDesktop(address);
}
