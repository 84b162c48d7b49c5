/*
 * Holds the fixed layout of the launcher's main dialog and finds it by template id. The control
 * ids are those the dialog code uses to fill, enable and read the controls.
 */
#include "Launcher/LauncherTemplates.h"

#include <iterator>

#include "Launcher/LauncherDialog.h"

namespace
{
using Kind = Platform::DialogControlKind;

// Template 129, in tab order.
const Platform::DialogControl kMainControls[] = {
    {IDC_GO, Kind::DefaultButton, "GO", 115, 112, 78, 19},
    {IDC_QUALITY, Kind::DropDownList, "", 89, 22, 95, 16},
    {IDC_SCREEN_SIZE, Kind::DropDownList, "", 87, 49, 98, 14},
    {0, Kind::Label, "Visual Quality", 15, 24, 58, 14},
    {0, Kind::Label, "Screen Size", 19, 52, 52, 14},
    {IDC_WEB_PAGE, Kind::Button, "", 24, 111, 78, 19},
    {IDC_REFRESH, Kind::DropDownList, "", 129, 72, 54, 14},
    {IDC_32BIT, Kind::CheckBox, "32 Bit Display", 24, 71, 93, 15},
    {IDC_DEBUG, Kind::CheckBox, "Debug Mode", 24, 87, 96, 15},
};

// The count comes from the array, so a new row needs no other change here. Both tables are static,
// so the returned pointer stays valid.
const Platform::DialogTemplate kMainTemplate = {"Quillmoor Launcher", 215, 145, kMainControls,
                                                std::size(kMainControls)};
} // namespace

const Platform::DialogTemplate* FindLauncherTemplate(int templateId)
{
    return templateId == IDD_LAUNCHER_MAIN ? &kMainTemplate : nullptr;
}
