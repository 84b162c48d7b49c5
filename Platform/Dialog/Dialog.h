// Dialog windows made from a template table: controls placed in dialog
// units (the 8-point dialog font's base units: 6 x 13 pixels per 4 x 8
// units), a fixed size, one callback for every control event and the close.
// Modal warning boxes and the event loop belong here too.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace Platform
{

enum class DialogControlKind
{
    Button,
    DefaultButton,  // has the focus at start; Return presses it
    DropDownList,
    Label,
    CheckBox,       // toggles itself when clicked
};

// Position and size in dialog units.
struct DialogControl
{
    int id;  // 0 for controls without events
    DialogControlKind kind;
    const char* caption;
    int x, y, width, height;
};

struct DialogTemplate
{
    const char* caption;
    int width, height;
    const DialogControl* controls;  // in tab order
    std::size_t count;
};

// Notification codes of control events.
constexpr int kDialogClicked = 0;
constexpr int kDialogListChanged = 8;  // a drop-down list's selection changed

int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// Control events (id, code) and the close (id and code 0) of one window.
class DialogHandler
{
public:
    virtual ~DialogHandler() = default;
    virtual void OnDialogCommand(int id, int code) = 0;
    virtual void OnDialogClose() = 0;
};

// Connects to the display; false when none opens (errno then tells why when
// it can). Called once before any window is made.
bool InitDialogs();

class DialogWindow
{
public:
    // Null when no window can be made. The handler outlives the window.
    static std::unique_ptr<DialogWindow> Create(const DialogTemplate& dialog, DialogHandler& handler);
    virtual ~DialogWindow() = default;

    virtual void Show() = 0;
    virtual void Move(int x, int y) = 0;
    virtual void SetIcons(const char* bigFile, const char* smallFile) = 0;

    virtual void ListClear(int id) = 0;
    virtual void ListAdd(int id, const std::string& text) = 0;
    virtual int ListCount(int id) const = 0;
    virtual int ListGetSelection(int id) const = 0;  // -1: none
    // Changing the selection from here sends no event.
    virtual void ListSetSelection(int id, int index) = 0;

    virtual void Enable(int id, bool on) = 0;
    virtual void ShowControl(int id, bool on) = 0;
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool on) = 0;
    virtual void SetCaption(int id, const char* text) = 0;

    // A modal warning box over this window, titled with the caption.
    virtual void ShowWarning(const char* caption, const char* text) = 0;
};

// Runs events until QuitDialogLoop; its code is the result. After
// InitDialogs, SIGTERM and SIGINT end it too (and a warning box being
// shown), with 128 + the signal number.
int RunDialogLoop();
void QuitDialogLoop(int code);

} // namespace Platform
