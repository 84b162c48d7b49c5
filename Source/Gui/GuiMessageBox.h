// A centred frame with a title, a message and up to four choice buttons.
// Without a started GUI it makes no windows but keeps its texts, and no
// choice is ever clicked.
#pragma once

#include <string>

#include "Gui/GuiElement.h"

class AGuiMessageBox : public AGuiElement
{
    GIMBREL_CLASS(AGuiMessageBox)
public:
    static constexpr int kMaxChoices = 4;
    // From this many characters of message on, the large rectangle.
    static constexpr int kLargeTextLength = 120;

    AGuiMessageBox();
    ~AGuiMessageBox() override;

    void Create(const char* title, const char* text);
    void SetText(const char* text);
    // The new choice count; a fifth choice is left out (logged).
    int AddChoice(const char* text);
    // Places the buttons; call after the last AddChoice.
    void ArrangeChoices();
    // The first clicked choice (its latch cleared, later latches kept), or
    // -1 with every latch cleared.
    int GetClickedChoice();

    int GetChoiceCount() const { return m_ChoiceCount; }
    const std::string& GetTitle() const { return m_Title; }
    const std::string& GetText() const { return m_Text; }
    const std::string& GetChoiceText(int choice) const { return m_ChoiceTexts[choice]; }
    // Null without a started GUI.
    CEGUI::Window* GetTextWindow() const { return m_pTextWindow; }
    CEGUI::Window* GetChoiceButton(int choice) const { return m_pChoices[choice]; }

private:
    CEGUI::Window* m_pTextWindow;
    int m_ChoiceCount;
    CEGUI::Window* m_pChoices[kMaxChoices];
    std::string m_Title;
    std::string m_Text;
    std::string m_ChoiceTexts[kMaxChoices];
};
