/*
 * Ties a dialog's windows to the life of its element and supplies the helpers that dialogs build
 * on. Lookups come in two strengths: FindChildWindowRecursive answers null for a missing window,
 * while FindGuiWidget and FindGuiWidgetRecursive end in a fatal error, so their callers use the
 * result unchecked. Clicks travel through a user string kept on the button itself, which
 * LatchGuiButton sets and WasGuiButtonClicked consumes at the next poll. All text passes through
 * GuiText, which decodes UTF-8 by hand.
 */
#include "Gui/GuiElement.h"

#include <CEGUI/CEGUI.h>

#include <cstdio>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Gui/GuiManager.h"

GIMBREL_REGISTER_CLASS_EX(AGuiElement, Gimbrel::TObject, GIMBREL_FACTORY(Gimbrel::TObject), 1, 0, nullptr, nullptr)

namespace
{
const char kLatchKey[] = "Clicked";
const char kWidgetLocation[] = "source/Gui/AGuiElementInternalDefs";

bool GuiStarted()
{
    return g_pGuiManager && g_pGuiManager->IsStarted();
}

// The child at a path of names ("A/B/C") below the window; null when one is
// missing. The library's own lookup would take "/" for its separator too,
// but throws on bad paths in some builds: this one only answers.
CEGUI::Window* ChildAtPath(CEGUI::Window* window, const char* path)
{
    // Each round consumes one name and descends one level, looking at direct children only. For
    // "A/B" it finds A, then B inside A. An empty path returns the window it was given, and a
    // failed match makes window null, which ends the loop.
    while (window && *path)
    {
        const char* slash = std::strchr(path, '/');
        const CEGUI::String name = slash ? CEGUI::String(path, size_t(slash - path)) : CEGUI::String(path);
        CEGUI::Window* next = nullptr;
        for (size_t i = 0; i < window->getChildCount(); ++i)
            if (window->getChildAtIdx(i)->getName() == name)
            {
                next = window->getChildAtIdx(i);
                break;
            }
        window = next;
        path = slash ? slash + 1 : path + std::strlen(path);
    }
    return window;
}

// The name without "<dialog name>/" in front.
const char* BelowDialog(CEGUI::Window* dialog, const char* name)
{
    const std::string own = dialog->getName().c_str();
    // The slash must follow directly, so a dialog "Info" strips "Info/Name" to "Name" but leaves
    // "InfoBox/Name" alone. Reading name[own.size()] stays in bounds because the comparison has
    // already matched that many characters.
    if (std::strncmp(name, own.c_str(), own.size()) == 0 && name[own.size()] == '/')
        return name + own.size() + 1;
    return name;
}

// The lookups rely on this not returning: they have no other path for a null result. The dialog
// itself may be null here, and is then logged with a blank name.
[[noreturn]] void WidgetMissing(CEGUI::Window* dialog, const char* name)
{
    LogError("Failed to find gui widget '%s' for dialog '%s'\n", name, dialog ? dialog->getName().c_str() : "");
    SetCriticalErrorLocation(kWidgetLocation, 0);
    CriticalError("Gui widget missing from dialog");
}
} // namespace

AGuiElement::AGuiElement() : m_pRootWindow(nullptr)
{
}

AGuiElement::~AGuiElement()
{
    // Runs after the derived destructor, so widget pointers kept by derived classes need no
    // cleanup of their own. The manager may already be gone at shutdown. The root is null if the
    // constructor found no started GUI.
    if (g_pGuiManager)
        g_pGuiManager->DestroyWindow(m_pRootWindow);
    m_pRootWindow = nullptr;
}

CEGUI::String GuiText(const char* utf8)
{
    CEGUI::String out;
    if (!utf8)
        return out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    // U+FFFD, the Unicode replacement character.
    const CEGUI::utf32 kBad = 0xFFFD;
    while (*s)
    {
        // The lead byte gives the number of continuation bytes, the first payload bits and the
        // least code point that needs this length. C3 A9, for instance, starts with 3 and one
        // extra byte, then becomes (3 << 6) | 0x29 = 0xE9.
        const unsigned char lead = *s;
        int extra = 0;
        CEGUI::utf32 code = 0, least = 0;
        if (lead < 0x80)
            extra = 0, code = lead;
        else if ((lead & 0xE0) == 0xC0)
            extra = 1, code = lead & 0x1F, least = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, code = lead & 0x0F, least = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, code = lead & 0x07, least = 0x10000;
        else
        {
            // A stray continuation byte or a lead of F8 and above: one byte is skipped, so
            // decoding picks up again at the next one.
            out += kBad;
            ++s;
            continue;
        }
        ++s;
        bool ok = true;
        for (int i = 0; i < extra; ++i)
        {
            // A cut sequence stops at the terminator or the next lead byte.
            if ((*s & 0xC0) != 0x80)
            {
                // The offending byte is not consumed, so it is decoded in its own right: C3 41
                // gives U+FFFD and then "A".
                ok = false;
                break;
            }
            code = (code << 6) | (*s & 0x3F);
            ++s;
        }
        // Rejects overlong forms (C0 80 decodes to 0, below the least 0x80), values past the end
        // of Unicode and the UTF-16 surrogates.
        if (!ok || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = kBad;
        out += code;
    }
    return out;
}

std::string GuiColourRect(std::uint32_t top, std::uint32_t bottom)
{
    char text[64];
    // Four corners of 11 characters, three spaces and the terminator take 48 of the 64 bytes.
    std::snprintf(text, sizeof text, "tl:%08X tr:%08X bl:%08X br:%08X", unsigned(top), unsigned(top),
                  unsigned(bottom), unsigned(bottom));
    return text;
}

void SetGuiPlainText(CEGUI::Window* window, const char* utf8)
{
    if (!window)
        return;
    // Parsing stays off for this window, so later setText calls on it are shown literally too.
    window->setTextParsingEnabled(false);
    window->setText(GuiText(utf8));
}

CEGUI::Window* FindGuiWidget(CEGUI::Window* dialog, const char* name)
{
    CEGUI::Window* found = dialog && name ? ChildAtPath(dialog, BelowDialog(dialog, name)) : nullptr;
    if (!found)
        WidgetMissing(dialog, name ? name : "");
    return found;
}

CEGUI::Window* FindGuiWidgetRecursive(CEGUI::Window* dialog, const char* name)
{
    CEGUI::Window* found = dialog && name ? FindChildWindowRecursive(dialog, name) : nullptr;
    if (!found)
        WidgetMissing(dialog, name ? name : "");
    return found;
}

CEGUI::Window* FindChildWindowRecursive(CEGUI::Window* window, const char* name)
{
    if (!window || !name)
        return nullptr;
    // Names are compared whole, so a "/" is not treated as a path separator here, unlike in
    // FindGuiWidget.
    if (window->getName() == name)
        return window;
    for (size_t i = 0; i < window->getChildCount(); ++i)
        if (CEGUI::Window* found = FindChildWindowRecursive(window->getChildAtIdx(i), name))
            return found;
    return nullptr;
}

void LatchGuiButton(CEGUI::Window* button)
{
    // Setting it again changes nothing, so several clicks between two polls count as one.
    if (button)
        button->setUserString(kLatchKey, "1");
}

bool WasGuiButtonClicked(CEGUI::Window* button)
{
    // The latch string does not exist until the first click, and getUserString throws for an
    // undefined name, hence the test first.
    if (!button || !GuiStarted() || !button->isUserStringDefined(kLatchKey))
        return false;
    const bool clicked = !button->getUserString(kLatchKey).empty();
    if (clicked)
        button->setUserString(kLatchKey, "");
    return clicked;
}

CEGUI::ListboxTextItem* MakeGuiListItem(const char* text, unsigned itemId, void* userData)
{
    // The last two arguments are disabled and auto-delete: the list deletes the item when it is
    // removed, but the user data remains the caller's.
    auto* item = new CEGUI::ListboxTextItem(GuiText(text), itemId, userData, false, true);
    item->setTextParsingEnabled(false);
    item->setSelectionBrushImage("TaharezLook/ListboxSelectionBrush");
    return item;
}

bool SetGuiImageProperty(CEGUI::Window* window, const char* property, const CEGUI::String& image)
{
    if (!window)
        return false;
    // A missing image would throw at every draw.
    if (!image.empty() && !CEGUI::ImageManager::getSingleton().isDefined(image))
    {
        // The property keeps its former value in this case.
        LogWarning("Gui image '%s' for '%s' of '%s' is not defined\n", image.c_str(), property,
                   window->getName().c_str());
        return false;
    }
    window->setProperty(property, image);
    return true;
}

CEGUI::String RoundArrowImage(const char* state, int quarterTurns)
{
    static const char* const kTurns[4] = {"", "90", "180", "270"};
    // The double modulo brings negative turns into 0..3: -1 becomes 3 and picks "270", and 5
    // becomes 1 and picks "90".
    return CEGUI::String("GameIcons/") + state + kTurns[((quarterTurns % 4) + 4) % 4];
}

void SetRoundArrowImagery(CEGUI::Window* button, int quarterTurns)
{
    if (!button)
        return;
    SetGuiImageProperty(button, "NormalImage", RoundArrowImage("RoundPlay", quarterTurns));
    // Disabled reuses the normal image; the half-grey colour set below is what tells the two
    // apart.
    SetGuiImageProperty(button, "DisabledImage", RoundArrowImage("RoundPlay", quarterTurns));
    SetGuiImageProperty(button, "HoverImage", RoundArrowImage("RoundPlayHighlight", quarterTurns));
    SetGuiImageProperty(button, "PushedImage", RoundArrowImage("RoundPlayPushed", quarterTurns));
    button->setProperty("DisabledImageColour",
                        CEGUI::PropertyHelper<CEGUI::ColourRect>::toString(CEGUI::ColourRect(
                            CEGUI::Colour(0.5f, 0.5f, 0.5f, 1.0f))));
    button->setProperty("VertImageFormatting", "Stretched");
    button->setProperty("HorzImageFormatting", "Stretched");
}

CEGUI::Window* CreateRoundArrowButton(int quarterTurns, float width, float height, float x, float y,
                                      CEGUI::Window* parent)
{
    if (!GuiStarted())
        return nullptr;
    CEGUI::Window* button = g_pGuiManager->CreateWindow("TaharezLook/ImageButton", nullptr, parent);
    // The scale parts are zero, so size and position are in pixels, the position relative to the
    // parent.
    button->setSize(CEGUI::USize(CEGUI::UDim(0.0f, width), CEGUI::UDim(0.0f, height)));
    button->setPosition(CEGUI::UVector2(CEGUI::UDim(0.0f, x), CEGUI::UDim(0.0f, y)));
    SetRoundArrowImagery(button, quarterTurns);
    return button;
}
