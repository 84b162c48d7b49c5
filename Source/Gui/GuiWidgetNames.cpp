#include "Gui/GuiWidgetNames.h"

// Dialogs add their rows here as their layouts arrive.
const std::vector<AGuiWidgetName> g_GuiWidgetNames = {
    {"FrontEndMenu", "Choice1", "TaharezLook/Button"},
    {"FrontEndMenu", "Choice2", "TaharezLook/Button"},
    {"FrontEndMenu", "Choice3", "TaharezLook/Button"},
    {"FrontEndMenu", "Choice4", "TaharezLook/Button"},
    {"FrontEndMenu", "Choice5", "TaharezLook/Button"},
    {"FrontEndMenu", "Choice6", "TaharezLook/Button"},
    {"FooterMenu", "Choice1", "TaharezLook/Button"},
    {"FooterMenu", "Choice2", "TaharezLook/Button"},
    {"FooterMenu", "Choice3", "TaharezLook/Button"},
    {"FooterMenu", "Choice4", "TaharezLook/Button"},
    {"FooterMenu", "Choice5", "TaharezLook/Button"},
    {"FrontEndGoPanel", "Button1", "TaharezLook/Button"},
    {"FrontEndGoPanel", "Button2", "TaharezLook/Button"},
    {"ItemInfoOverlay", "Title", "TaharezLook/StaticText"},
    {"ItemInfoOverlay", "Info", "TaharezLook/StaticText"},
};
