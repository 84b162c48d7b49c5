// The widgets the dialogs look up in their layouts: one row per widget,
// read by the dialogs and checked against every shipped layout.
#pragma once

#include <vector>

struct AGuiWidgetName
{
    const char* layout; // layout file name without ".xml"
    const char* widget; // path below the layout's root ("Choice1", "Panel/Ok")
    const char* kind;   // the window type it must have
};

extern const std::vector<AGuiWidgetName> g_GuiWidgetNames;
