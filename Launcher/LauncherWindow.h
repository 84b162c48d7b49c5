// The launcher's real window and system: the dialog layer's window with
// its events passed to LauncherDialogProc, and the display modes, programs
// and opener of this machine.
#pragma once

#include "Launcher/LauncherView.h"

// A window for the template (LauncherViewMaker).
std::unique_ptr<LauncherView> MakeLauncherWindow(int templateId);

class DesktopLauncherSystem : public LauncherSystem
{
public:
    // folder: where the programs are, without the closing '/'.
    DesktopLauncherSystem(DisplayModeEnumerator& modes, std::string folder)
        : m_Modes(modes), m_Folder(std::move(folder))
    {
    }

    bool HasGraphics() const override { return m_Modes.GetApi() != nullptr; }
    void EnumerateModes(DisplayModeList& modes) const override { m_Modes.EnumerateModes(modes, -1); }
    std::string ProgramPath(const char* name) const override { return m_Folder + "/" + name; }
    bool ProgramPresent(const std::string& path) const override;
    int StartProgram(const std::string& path, const std::vector<std::string>& args) override;
    int OpenAddress(const char* address) override;

private:
    DisplayModeEnumerator& m_Modes;
    std::string m_Folder;
};
