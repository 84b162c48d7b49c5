/*
 * Puts up the front end's button groups from named layouts and lets the owner poll them for
 * clicks: a main menu, a footer with player box, hint and version text, and a go panel. Choices
 * are given as text keys and asked for by index. A footer click passes three stages: Update adds
 * up how long each button has been visible, OnChoicePressed notes whether that was enough when the
 * mouse went down, and WasButtonClicked lets only such clicks through. The hint depends on
 * s_bShowHint, which all footers share. Without a started GUI the constructors return early and
 * the widgets stay null.
 */
#include "Gui/FrontEndMenus.h"

#include <CEGUI/CEGUI.h>

#include <algorithm>
#include <cstdio>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gui/GuiManager.h"
#include "Locale/LocaleManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Root/CommandLine.h"

GIMBREL_REGISTER_CLASS_EX(AGuiElementFrontEndMainMenu, AGuiElement, GIMBREL_FACTORY(AGuiElementFrontEndMainMenu), 1,
                          0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiFooterMenu, AGuiElement, GIMBREL_FACTORY(AGuiFooterMenu), 1, 0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiFrontEndGoPanel, AGuiElement, GIMBREL_FACTORY(AGuiFrontEndGoPanel), 1, 0, nullptr,
                          nullptr)

namespace
{

// The player box, the hint and the version text, in pixels.
constexpr float kPlayerBoxWidth = 400.0f;
constexpr float kPlayerBoxHeight = 48.0f;
constexpr float kHintLeft = kPlayerBoxWidth + 48.0f;
constexpr float kHintWidth = 500.0f;
// Both distances are measured upwards from the footer's top edge, so the hint is 56 - 8 = 48
// pixels high.
constexpr float kHintTopAbove = 56.0f;
constexpr float kHintBottomAbove = 8.0f;
constexpr float kVersionWidth = 500.0f;
constexpr float kVersionHeight = 48.0f;
constexpr std::uint32_t kVersionColour = 0xBFFFFFFF;
const char kVersionFont[] = "Straight-10";
// Hint colour: alpha 1, red 0.7, green 1, blue 0.6.
constexpr float kHintRed = 0.7f, kHintGreen = 1.0f, kHintBlue = 0.6f;

// Shown in the player box until SetCharacter is called.
const char kDefaultPlayer[] = "DefaultPlayer";
const char kCreateCharacter[] = "Create character";
const char kHintCreate[] = "<- Click to create character";
const char kHintChange[] = "<- Click to change character";

// Only the run's first footer shows the hint.
bool s_bShowHint = true;

bool GuiStarted()
{
    return g_pGuiManager && g_pGuiManager->IsStarted();
}

const char* Localised(const char* key)
{
    // A key without a text is shown itself, so the button still has a caption.
    const char* text = GetLocalisedText(key);
    return text ? text : key;
}

void SetTextColour(CEGUI::Window* window, std::uint32_t colour)
{
    window->setProperty("TextColours", GuiColourRect(colour, colour));
}

void PlaceAbsolute(CEGUI::Window* window, float x, float y, float width, float height)
{
    // The relative parts are 0, so all four values are plain pixels.
    window->setPosition(CEGUI::UVector2(CEGUI::UDim(0.0f, x), CEGUI::UDim(0.0f, y)));
    window->setSize(CEGUI::USize(CEGUI::UDim(0.0f, width), CEGUI::UDim(0.0f, height)));
}

// Finds "<layout>/<prefix><n>" for n = 1..count.
void FindNumbered(CEGUI::Window* root, const char* layout, const char* prefix, CEGUI::Window** out, int count)
{
    // The layouts count from 1 and the array from 0: out[0] receives "FrontEndMenu/Choice1". The
    // buffer cuts a full name after 63 characters.
    for (int i = 0; i < count; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof name, "%s/%s%i", layout, prefix, i + 1);
        out[i] = FindGuiWidget(root, name);
    }
}

int ClampedCount(int count, int buttons, const char* menu)
{
    // Surplus choices are logged and left out, while a negative count silently becomes 0. With 5
    // buttons, 7 gives 5 and -1 gives 0.
    if (count > buttons)
        LogWarning("The %s holds %i choices, not %i\n", menu, buttons, count);
    return std::clamp(count, 0, buttons);
}

bool ValidIndex(int index, int count)
{
    return index >= 0 && index < count;
}

} // namespace

// ---- The main menu ----

AGuiElementFrontEndMainMenu::AGuiElementFrontEndMainMenu() : m_pButtons{}, m_ShownCount(0)
{
    if (!GuiStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout("FrontEndMenu", nullptr);
    FindNumbered(m_pRootWindow, "FrontEndMenu", "Choice", m_pButtons, kChoiceCount);
}

AGuiElementFrontEndMainMenu::~AGuiElementFrontEndMainMenu()
{
}

void AGuiElementFrontEndMainMenu::SetChoices(const char** keys, int count)
{
    // The clamped count also bounds the reads from keys, which must hold at least that many
    // entries. The first button stands for the whole array, since the constructor finds all of
    // them or none; the count is stored either way.
    count = ClampedCount(count, kChoiceCount, "menu");
    for (int i = 0; i < kChoiceCount && m_pButtons[0]; ++i)
    {
        if (i < count)
        {
            SetGuiPlainText(m_pButtons[i], Localised(keys[i]));
            m_pButtons[i]->show();
        }
        else
            m_pButtons[i]->hide();
    }
    m_ShownCount = count;
}

// Uses the count stored by SetChoices, so it has to be called after it to fit the present choices.
void AGuiElementFrontEndMainMenu::ArrangeChoices()
{
    if (!m_pRootWindow)
        return;
    m_pRootWindow->setPosition(CEGUI::UVector2(CEGUI::UDim(0.3f, 0.0f), CEGUI::UDim(0.3f, 0.0f)));
    m_pRootWindow->setSize(CEGUI::USize(CEGUI::UDim(0.4f, 0.0f), CEGUI::UDim(0.3f, 0.0f)));
    if (m_ShownCount <= 0)
        return;
    const float margin = 0.1f;
    // Each step is one button and the gap below it; the added margin makes up for the last button
    // needing no gap. Four choices give 0.9 / 4 = 0.225, so buttons 0.125 high start at 0.1,
    // 0.325, 0.55 and 0.775, and the last ends at 0.9. Heights stay positive only with fewer than
    // nine choices.
    const float step = (1.0f - 2.0f * margin + margin) / float(m_ShownCount);
    for (int i = 0; i < m_ShownCount; ++i)
    {
        CEGUI::Window* button = m_pButtons[i];
        button->setYPosition(CEGUI::UDim(float(i) * step + margin, 0.0f));
        button->setHeight(CEGUI::UDim(step - margin, 0.0f));
    }
}

bool AGuiElementFrontEndMainMenu::WasButtonClicked(int index)
{
    // The index is tested first, so a bad one never reaches the array.
    return ValidIndex(index, kChoiceCount) && WasGuiButtonClicked(m_pButtons[index]);
}

// ---- The footer ----

AGuiFooterMenu::AGuiFooterMenu()
    : m_pButtons{}, m_ShownTime{}, m_bPressedSettled{}, m_pPlayerBox(nullptr), m_pVersionText(nullptr),
      m_pHint(nullptr), m_bPlayerBoxClicked(false), m_ShownCount(0), m_HintTimer(0.0f)
{
    if (!GuiStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout("FooterMenu", nullptr);
    float display[2];
    g_pGuiManager->GetDisplaySize(display);
    m_pRootWindow->setHeight(CEGUI::UDim(0.0f, kHeight));
    m_pRootWindow->setYPosition(CEGUI::UDim(0.0f, display[1] - kHeight));
    FindNumbered(m_pRootWindow, "FooterMenu", "Choice", m_pButtons, kChoiceCount);
    for (int i = 0; i < kChoiceCount; ++i)
    {
        // Starting columns of a fifth each; SetChoices later divides the width among the shown
        // buttons.
        m_pButtons[i]->setXPosition(CEGUI::UDim(float(i) * 0.2f, 0.0f));
        m_pButtons[i]->setWidth(CEGUI::UDim(0.2f, 0.0f));
        // The press is watched besides the click because what counts is how long the button had
        // been visible when the mouse went down, not when it came up.
        m_pButtons[i]->subscribeEvent(CEGUI::Window::EventMouseButtonDown,
                                      CEGUI::Event::Subscriber(&AGuiFooterMenu::OnChoicePressed, this));
    }

    const float top = FooterTop();
    // The box, the hint and the version text are created apart from the layout, and the destructor
    // destroys each of them itself.
    m_pPlayerBox = g_pGuiManager->CreateWindow("Quillmoor/SysAreaText", nullptr, nullptr);
    PlaceAbsolute(m_pPlayerBox, 0.0f, top - kPlayerBoxHeight, kPlayerBoxWidth, kPlayerBoxHeight);
    SetGuiPlainText(m_pPlayerBox, kDefaultPlayer);
    SetPlayerBoxColour(kPlayerBoxColour);
    m_pPlayerBox->subscribeEvent(CEGUI::Window::EventMouseClick,
                                 CEGUI::Event::Subscriber(&AGuiFooterMenu::OnPlayerBoxClicked, this));
    m_pPlayerBox->subscribeEvent(CEGUI::Window::EventMouseEntersArea,
                                 CEGUI::Event::Subscriber(&AGuiFooterMenu::OnPlayerBoxEnters, this));
    m_pPlayerBox->subscribeEvent(CEGUI::Window::EventMouseLeavesArea,
                                 CEGUI::Event::Subscriber(&AGuiFooterMenu::OnPlayerBoxLeaves, this));

    // Later footers skip this and keep a null m_pHint, which Update tests for.
    if (s_bShowHint)
    {
        m_pHint = g_pGuiManager->CreateWindow("TaharezLook/StaticText", nullptr, nullptr);
        PlaceAbsolute(m_pHint, kHintLeft, top - kHintTopAbove, kHintWidth, kHintTopAbove - kHintBottomAbove);
        m_pHint->setProperty("FrameEnabled", "false");
        m_pHint->setProperty("BackgroundEnabled", "false");
        m_pHint->setTextParsingEnabled(false);
        // Lets the mouse reach whatever lies under the hint.
        m_pHint->setMousePassThroughEnabled(true);
        SetTextColour(m_pHint, PackColour(1.0f, kHintRed, kHintGreen, kHintBlue));
        m_HintTimer = kHintSeconds;
        s_bShowHint = false;
    }
}

void AGuiFooterMenu::ShowHintAgain()
{
    // Takes effect for the next footer constructed; an existing one does not get a hint from it.
    s_bShowHint = true;
}

AGuiFooterMenu::~AGuiFooterMenu()
{
    if (!g_pGuiManager)
        return;
    // Destroying the box under the cursor reports the mouse leaving it.
    CEGUI::Window* box = m_pPlayerBox;
    // The member is cleared first, so that OnPlayerBoxLeaves, called during the destruction, finds
    // null in SetPlayerBoxColour and leaves the dying window alone.
    m_pPlayerBox = nullptr;
    g_pGuiManager->DestroyWindow(box);
    g_pGuiManager->DestroyWindow(m_pHint);
    g_pGuiManager->DestroyWindow(m_pVersionText);
}

float AGuiFooterMenu::FooterTop() const
{
    float display[2];
    // Needs the GUI manager, so callers must have made sure of it, as CreateVersionText does by
    // testing the root window.
    g_pGuiManager->GetDisplaySize(display);
    return display[1] - kHeight;
}

void AGuiFooterMenu::SetChoices(const char** keys, int count)
{
    count = ClampedCount(count, kChoiceCount, "footer menu");
    // Shown buttons share the full width: four get 0.25 each, at 0, 0.25, 0.5 and 0.75. The test
    // keeps a count of 0 from dividing by zero.
    const float width = count > 0 ? 1.0f / float(count) : 1.0f;
    for (int i = 0; i < kChoiceCount && m_pButtons[0]; ++i)
    {
        if (i < count)
        {
            SetGuiPlainText(m_pButtons[i], Localised(keys[i]));
            m_pButtons[i]->show();
            m_pButtons[i]->setXPosition(CEGUI::UDim(float(i) * width, 0.0f));
            m_pButtons[i]->setWidth(CEGUI::UDim(width, 0.0f));
        }
        else
            m_pButtons[i]->hide();
        // A new page settles anew; what was clicked on the old one is dropped.
        m_ShownTime[i] = 0.0f;
        m_bPressedSettled[i] = false;
        WasGuiButtonClicked(m_pButtons[i]);
    }
    m_ShownCount = count;
}

void AGuiFooterMenu::SetCharacter(const ACharacterInfo& character)
{
    // An empty character turns both texts into an invitation to create one.
    const bool empty = character.IsEmpty();
    SetGuiPlainText(m_pHint, empty ? kHintCreate : kHintChange);
    SetGuiPlainText(m_pPlayerBox, empty ? kCreateCharacter : character.GetName());
}

void AGuiFooterMenu::CreateVersionText()
{
    // The text is made once; further calls change nothing.
    if (!m_pRootWindow || m_pVersionText)
        return;
    float display[2];
    g_pGuiManager->GetDisplaySize(display);
    // The text ends one pixel above the footer and at the display's right edge, so on a display
    // 1280 pixels wide it starts at 780.
    const float bottom = FooterTop() - 1.0f;
    m_pVersionText = g_pGuiManager->CreateWindow("TaharezLook/StaticText", nullptr, nullptr);
    PlaceAbsolute(m_pVersionText, display[0] - kVersionWidth, bottom - kVersionHeight, kVersionWidth,
                  kVersionHeight);
    m_pVersionText->setFont(kVersionFont);
    SetTextColour(m_pVersionText, kVersionColour);
    m_pVersionText->setProperty("HorzFormatting", "RightAligned");
    m_pVersionText->setProperty("VertFormatting", "BottomAligned");
    m_pVersionText->setProperty("FrameEnabled", "false");
    m_pVersionText->setProperty("BackgroundEnabled", "false");
    m_pVersionText->setEnabled(false);
    SetGuiPlainText(m_pVersionText, ::GetVersionText(false));
}

void AGuiFooterMenu::Update(float dt)
{
    // The clamp lets one long frame add no more than kSettleStep and a negative dt nothing. Time
    // counts only while the button and its parents are visible.
    for (int i = 0; i < kChoiceCount; ++i)
        if (m_pButtons[i] && m_pButtons[i]->isEffectiveVisible())
            m_ShownTime[i] += std::clamp(dt, 0.0f, kSettleStep);
    // Returns for good once the hint is over, so work needed on every call has to come before this
    // line.
    if (m_HintTimer <= 0.0f || !m_pHint)
        return;
    m_HintTimer -= dt;
    // The alpha is taken from the time left, while the colour stays that of the constructor.
    const float alpha = LinearStep(0.0f, 1.0f, m_HintTimer);
    SetTextColour(m_pHint, PackColour(alpha, kHintRed, kHintGreen, kHintBlue));
    if (m_HintTimer <= 0.0f)
    {
        m_HintTimer = 0.0f;
        m_pHint->hide();
    }
}

bool AGuiFooterMenu::WasButtonClicked(int index)
{
    // Asking uses up the click even when it is refused below, so an early click does not come
    // through later.
    if (!ValidIndex(index, kChoiceCount) || !WasGuiButtonClicked(m_pButtons[index]))
        return false;
    const bool taken = m_bPressedSettled[index] && m_pButtons[index]->isEffectiveVisible();
    // One settled press allows one click; the next needs a press of its own.
    m_bPressedSettled[index] = false;
    return taken;
}

bool AGuiFooterMenu::OnChoicePressed(const CEGUI::EventArgs& args)
{
    const CEGUI::Window* pressed = static_cast<const CEGUI::WindowEventArgs&>(args).window;
    // Each press overwrites the note of the one before, so an early press also cancels an older
    // settled one. Returning false leaves the event unhandled.
    for (int i = 0; i < kChoiceCount; ++i)
        if (m_pButtons[i] == pressed)
            m_bPressedSettled[i] = m_ShownTime[i] >= kSettleSeconds;
    return false;
}

bool AGuiFooterMenu::WasPlayerBoxClicked()
{
    // The click is kept until it is asked for and reported once; several clicks in between count
    // as one.
    const bool clicked = m_bPlayerBoxClicked;
    m_bPlayerBoxClicked = false;
    return clicked;
}

void AGuiFooterMenu::SetPlayerBoxColour(std::uint32_t colour)
{
    // Covers the destructor, which clears the pointer before the window goes.
    if (!m_pPlayerBox)
        return;
    const std::string colours = GuiColourRect(colour, colour);
    m_pPlayerBox->setProperty("BackgroundColours", colours);
    m_pPlayerBox->setProperty("FrameColours", colours);
}

bool AGuiFooterMenu::OnPlayerBoxClicked(const CEGUI::EventArgs&)
{
    m_bPlayerBoxClicked = true;
    return true;
}

bool AGuiFooterMenu::OnPlayerBoxEnters(const CEGUI::EventArgs&)
{
    SetPlayerBoxColour(kPlayerBoxHoverColour);
    return true;
}

bool AGuiFooterMenu::OnPlayerBoxLeaves(const CEGUI::EventArgs&)
{
    SetPlayerBoxColour(kPlayerBoxColour);
    return true;
}

// ---- The go panel ----

AGuiFrontEndGoPanel::AGuiFrontEndGoPanel(CEGUI::Window* parent) : m_pButtons{}
{
    if (!GuiStarted())
        return;
    // The panel is loaded beneath the given parent, so it can sit inside another dialog's root.
    m_pRootWindow = g_pGuiManager->LoadLayout("FrontEndGoPanel", parent);
    FindNumbered(m_pRootWindow, "FrontEndGoPanel", "Button", m_pButtons, kButtonCount);
    // Captions are shown as written, without square brackets being read as CEGUI formatting tags.
    for (CEGUI::Window* button : m_pButtons)
        button->setTextParsingEnabled(false);
}

AGuiFrontEndGoPanel::~AGuiFrontEndGoPanel()
{
}

void AGuiFrontEndGoPanel::SetButtonEnabled(int index, bool enabled)
{
    // The null test makes this a no-op when the panel was built without a started GUI.
    if (ValidIndex(index, kButtonCount) && m_pButtons[index])
        m_pButtons[index]->setEnabled(enabled);
}

bool AGuiFrontEndGoPanel::WasButtonClicked(int index)
{
    return ValidIndex(index, kButtonCount) && WasGuiButtonClicked(m_pButtons[index]);
}
