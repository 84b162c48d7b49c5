// Everything the launcher's dialog logic touches: the dialog window (its
// controls by id, a warning box, its place, the end of the event loop) and
// the system (the display modes, the programs next to the launcher, the
// desktop's opener). The program runs them over the real window and system;
// tests swap in their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Render/DisplayModes.h"

class LauncherView
{
public:
    virtual ~LauncherView() = default;

    virtual void Show() = 0;
    virtual void Move(int x, int y) = 0;
    virtual void SetIcons(const char* bigFile, const char* smallFile) = 0;

    virtual void ListClear(int id) = 0;
    virtual void ListAdd(int id, const std::string& text) = 0;
    virtual int ListGetSelection(int id) const = 0;  // -1: none
    virtual void ListSetSelection(int id, int index) = 0;

    virtual void Enable(int id, bool on) = 0;
    virtual void ShowControl(int id, bool on) = 0;
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool on) = 0;
    virtual void SetCaption(int id, const char* text) = 0;

    virtual void ShowWarning(const char* caption, const char* text) = 0;
    // Ends the event loop with the code.
    virtual void Quit(int code) = 0;
};

class LauncherSystem
{
public:
    virtual ~LauncherSystem() = default;

    // Whether the graphics object exists.
    virtual bool HasGraphics() const = 0;
    // The usable modes of all adapters.
    virtual void EnumerateModes(DisplayModeList& modes) const = 0;
    // The absolute path of a program next to the launcher.
    virtual std::string ProgramPath(const char* name) const = 0;
    virtual bool ProgramPresent(const std::string& path) const = 0;
    // 0 when started, else the error number.
    virtual int StartProgram(const std::string& path, const std::vector<std::string>& args) = 0;
    virtual int OpenAddress(const char* address) = 0;
};

// Makes the window of a dialog template (its events go to
// LauncherDialogProc); null when none can be made.
using LauncherViewMaker = std::unique_ptr<LauncherView> (*)(int templateId);
