// A centred box with a title, a message and up to four choices. Until the
// GUI manager gives it windows it draws itself as lines of the font shader
// inside its rectangle; the GUI manager reports clicks through LatchClick.
#pragma once

#include <string>

class AGuiMessageBox
{
public:
    static constexpr int kMaxChoices = 4;
    // From this many characters of message on, the large rectangle.
    static constexpr int kLargeTextLength = 120;

    // A rectangle in units of the client area (choices: of the frame).
    struct ARect
    {
        float X, Y, Width, Height;
    };

    AGuiMessageBox();
    ~AGuiMessageBox();
    AGuiMessageBox(const AGuiMessageBox&) = delete;
    AGuiMessageBox& operator=(const AGuiMessageBox&) = delete;

    void Create(const char* title, const char* text);
    void SetText(const char* text);
    // The new choice count; a fifth choice is left out (logged).
    int AddChoice(const char* text);
    // Places the buttons; call after the last AddChoice.
    void ArrangeChoices();
    // The first latched choice (its latch cleared, later latches kept), or
    // -1 with every latch cleared.
    int GetClickedChoice();
    // A click on a choice button (the GUI manager calls it).
    void LatchClick(int choice);

    // Queues title, message and choices on the font shader, inside the
    // rectangle on a client area of that size, shown for lifetime seconds
    // (0: one frame).
    void Draw(int clientWidth, int clientHeight, float lifetime = 0.0f) const;

    const ARect& GetFrameRect() const { return m_Frame; }
    const ARect& GetChoiceRect(int choice) const { return m_Choices[choice].Rect; }
    int GetChoiceCount() const { return m_ChoiceCount; }
    const std::string& GetTitle() const { return m_Title; }
    const std::string& GetText() const { return m_Text; }

private:
    struct AChoice
    {
        std::string Text;
        ARect Rect = {0.0f, 0.0f, 0.0f, 0.0f};
        bool Clicked = false;
    };

    bool m_bCreated = false;
    ARect m_Frame = {0.0f, 0.0f, 0.0f, 0.0f};
    std::string m_Title;
    std::string m_Text;
    int m_ChoiceCount = 0;
    AChoice m_Choices[kMaxChoices];
};
