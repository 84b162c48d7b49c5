// Modal message boxes.
#pragma once

namespace Platform
{

// True when a message box can be shown and answered: a display exists and
// the run is not unattended (environment setting QUILL_UNATTENDED set to
// anything but "" or "0").
bool CanShowMessageBox();
bool IsUnattendedRun();

// Shows an error box with an OK button and waits for it. Returns false
// without showing anything when no box can be shown.
bool ShowErrorMessageBox(const char* title, const char* text);

} // namespace Platform
