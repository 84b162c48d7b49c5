// The menus of the front end: a column of up to six buttons, the footer of
// the attract mode (five choices, the player box, a one-time hint and the
// version text) and the two buttons of the campaign lobby. States poll the
// buttons' clicked latches through WasButtonClicked.
#pragma once

#include <cstdint>

#include "Gui/GuiElement.h"

namespace CEGUI
{
class EventArgs;
}

class ACharacterInfo;

class AGuiElementFrontEndMainMenu : public AGuiElement
{
    GIMBREL_CLASS(AGuiElementFrontEndMainMenu)
public:
    static constexpr int kChoiceCount = 6;

    AGuiElementFrontEndMainMenu();
    ~AGuiElementFrontEndMainMenu() override;

    // The first count buttons show the localised keys, the rest are hidden;
    // a count above the buttons is clamped.
    void SetChoices(const char** keys, int count);
    // The root to the middle of the screen and the shown buttons evenly down
    // it (x and width as the layout has them).
    void ArrangeChoices();
    // Reads and clears the button's clicked latch.
    bool WasButtonClicked(int index);

    int GetShownCount() const { return m_ShownCount; }
    // Null without a started GUI.
    CEGUI::Window* GetButton(int index) const { return m_pButtons[index]; }

private:
    CEGUI::Window* m_pButtons[kChoiceCount];
    int m_ShownCount;
};

class AGuiFooterMenu : public AGuiElement
{
    GIMBREL_CLASS(AGuiFooterMenu)
public:
    static constexpr int kChoiceCount = 5;
    static constexpr float kHeight = 96.0f;
    static constexpr float kHintSeconds = 3.0f;
    static constexpr std::uint32_t kPlayerBoxColour = 0xFFCCCCCC;
    static constexpr std::uint32_t kPlayerBoxHoverColour = 0xFFFFFFCC;
    // A choice takes a click only when the button was pressed after it had
    // been shown this long; one step counts for at most kSettleStep.
    static constexpr float kSettleSeconds = 0.25f;
    static constexpr float kSettleStep = 0.1f;

    AGuiFooterMenu();
    ~AGuiFooterMenu() override;

    // The next footer shows the hint as the run's first one does (for a
    // run started over in one process, as each test case is).
    static void ShowHintAgain();

    // The first count choices share the width evenly and show the localised
    // keys, the rest are hidden; a count above the buttons is clamped.
    void SetChoices(const char** keys, int count);
    // "Create character" for an empty character, else its name.
    void SetCharacter(const ACharacterInfo& character);
    void CreateVersionText();
    // Fades the hint out over its last second; settles the shown choices.
    void Update(float dt);
    // A click on a shown choice that was pressed once it had settled.
    bool WasButtonClicked(int index);
    // Reads and clears the player box's clicked latch.
    bool WasPlayerBoxClicked();

    int GetShownCount() const { return m_ShownCount; }
    // Null without a started GUI (the hint also after the run's first
    // footer, the version text before CreateVersionText).
    CEGUI::Window* GetButton(int index) const { return m_pButtons[index]; }
    CEGUI::Window* GetPlayerBox() const { return m_pPlayerBox; }
    CEGUI::Window* GetVersionText() const { return m_pVersionText; }
    CEGUI::Window* GetHint() const { return m_pHint; }

private:
    bool OnPlayerBoxClicked(const CEGUI::EventArgs& args);
    bool OnChoicePressed(const CEGUI::EventArgs& args);
    bool OnPlayerBoxEnters(const CEGUI::EventArgs& args);
    bool OnPlayerBoxLeaves(const CEGUI::EventArgs& args);
    void SetPlayerBoxColour(std::uint32_t colour);
    float FooterTop() const;

    CEGUI::Window* m_pButtons[kChoiceCount];
    float m_ShownTime[kChoiceCount];
    bool m_bPressedSettled[kChoiceCount];
    CEGUI::Window* m_pPlayerBox;
    CEGUI::Window* m_pVersionText;
    CEGUI::Window* m_pHint;
    bool m_bPlayerBoxClicked;
    int m_ShownCount;
    float m_HintTimer;
};

class AGuiFrontEndGoPanel : public AGuiElement
{
    GIMBREL_CLASS(AGuiFrontEndGoPanel)
public:
    static constexpr int kButtonCount = 2;

    explicit AGuiFrontEndGoPanel(CEGUI::Window* parent = nullptr);
    ~AGuiFrontEndGoPanel() override;

    void SetButtonEnabled(int index, bool enabled);
    bool WasButtonClicked(int index);
    CEGUI::Window* GetButton(int index) const { return m_pButtons[index]; }

private:
    CEGUI::Window* m_pButtons[kButtonCount];
};
