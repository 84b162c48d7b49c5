#include "Gui/GuiWidgetNames.h"

// Dialogs add their rows here as their layouts arrive.
const std::vector<AGuiWidgetName> g_GuiWidgetNames = {};
