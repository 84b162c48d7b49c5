// The base of every dialog and panel, and the helpers every dialog uses:
// the widget finder, the clicked latch, list items, round arrow buttons and
// the text conversion into the GUI library's strings.
#pragma once

#include <CEGUI/String.h>

#include <cstdint>
#include <string>

#include "Gimbrel/Object.h"

namespace CEGUI
{
class ListboxTextItem;
class PushButton;
class Window;
} // namespace CEGUI

// A dialog or panel: its root window first, its widgets after it. Derived
// constructors create or load the windows; the destructor destroys the root
// window (and its children).
class AGuiElement : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGuiElement)
public:
    AGuiElement();
    ~AGuiElement() override;
    AGuiElement(const AGuiElement&) = delete;
    AGuiElement& operator=(const AGuiElement&) = delete;

    CEGUI::Window* GetRootWindow() const { return m_pRootWindow; }

protected:
    CEGUI::Window* m_pRootWindow;
};

// UTF-8 into the GUI's string; a bad or cut sequence becomes U+FFFD. Null is
// the empty string.
CEGUI::String GuiText(const char* utf8);
// A colour rectangle property ("TextColours" and the like): the two top
// corners one packed ARGB colour, the two bottom corners the other.
std::string GuiColourRect(std::uint32_t top, std::uint32_t bottom);
// Sets text that is not ours (names, chat, hosts) with markup off.
void SetGuiPlainText(CEGUI::Window* window, const char* utf8);

// The window of that name below the dialog: "<dialog name>/" in front is
// dropped, the rest is a path of child names. Never null: a missing widget
// is logged and fatal ("Gui widget missing from dialog").
CEGUI::Window* FindGuiWidget(CEGUI::Window* dialog, const char* name);
// The same through FindChildWindowRecursive.
CEGUI::Window* FindGuiWidgetRecursive(CEGUI::Window* dialog, const char* name);
// The window itself when its name matches exactly, else the first match of a
// depth-first search of its children in child order, else null.
CEGUI::Window* FindChildWindowRecursive(CEGUI::Window* window, const char* name);

// Sets the button's clicked latch (the common listener does, for every
// click); WasGuiButtonClicked reads and clears it. False without a GUI.
void LatchGuiButton(CEGUI::Window* button);
bool WasGuiButtonClicked(CEGUI::Window* button);

// A list item with the text, id and user data, enabled, owned by its list,
// the selection brush "TaharezLook/ListboxSelectionBrush", markup off.
CEGUI::ListboxTextItem* MakeGuiListItem(const char* text, unsigned itemId, void* userData);

// Sets an image property ("Imageset/Image") when the image is defined; a
// missing one is logged and left out (it would throw at every draw).
bool SetGuiImageProperty(CEGUI::Window* window, const char* property, const CEGUI::String& image);

// Round arrow imagery turned by quarter turns clockwise (pre-turned images
// of "GameIcons"); the button is a "TaharezLook/ImageButton".
void SetRoundArrowImagery(CEGUI::Window* button, int quarterTurns);
CEGUI::Window* CreateRoundArrowButton(int quarterTurns, float width, float height, float x, float y,
                                      CEGUI::Window* parent);
// The image name of a round arrow state ("RoundPlay", "RoundPlayHighlight",
// "RoundPlayPushed") at a turn, with its imageset.
CEGUI::String RoundArrowImage(const char* state, int quarterTurns);
