// Up to seven lines of large text at fixed places on the screen, each
// fading in, staying and fading out on its own timer, and a sign image.
#pragma once

#include <cstdint>
#include <string>

#include "Gui/GuiElement.h"

// The colours (packed ARGB; each pair top edge / bottom edge of the text)
// at the start of the fade-in, while shown and at the end of the fade-out,
// the fade times in seconds and the font's number in g_GuiFontNames.
struct ATitleTextStyle
{
    std::uint32_t InTop, InBottom;
    std::uint32_t SteadyTop, SteadyBottom;
    std::uint32_t OutTop, OutBottom;
    float FadeIn, FadeOut;
    int Font;
};

// A row's place and size in relative units of the screen, and its
// static-text formatting.
struct ATitleTextRow
{
    float X, Y, Width, Height;
    const char* HorzFormatting;
    const char* VertFormatting;
};

constexpr int kTitleTextStyleCount = 6;
extern const ATitleTextStyle g_TitleTextStyles[kTitleTextStyleCount];

class AGuiTitleText : public AGuiElement
{
    GIMBREL_CLASS(AGuiTitleText)
public:
    static constexpr int kRowCount = 7;
    static const ATitleTextRow s_Rows[kRowCount];

    AGuiTitleText();
    ~AGuiTitleText() override;

    // fixedColour 0: the style's fading colours. duration -1: no limit. The
    // text the row already shows changes nothing (no restart).
    void ShowText(int row, const char* text, int style, float duration, std::uint32_t fixedColour);
    // Inactive, text emptied, hidden.
    void HideRow(int row);
    void SetSignVisible(bool visible);
    // Once per step by the owner.
    void Update(float dt);
    void UpdateRowColour(int row);

    bool IsRowActive(int row) const { return m_Rows[row].Active; }
    // What the row shows ("" when hidden) and in which style.
    const std::string& GetRowText(int row) const { return m_Rows[row].Text; }
    int GetRowStyle(int row) const { return m_Rows[row].Style; }
    std::uint32_t GetRowFixedColour(int row) const { return m_Rows[row].FixedColour; }
    // Null without a started GUI.
    CEGUI::Window* GetRowWindow(int row) const { return m_Rows[row].Window; }
    CEGUI::Window* GetSignWindow() const { return m_pSign; }

private:
    struct ARow
    {
        CEGUI::Window* Window = nullptr;
        int Style = 2;
        bool Active = false;
        float Time = 0.0f;
        float Duration = 0.0f;
        std::uint32_t FixedColour = 0;
        std::string Text;
        // The colours last given to the window (top in the high half); the
        // window re-parses and redraws on every write.
        std::uint64_t Colours = 0;
        bool Coloured = false;
    };

    static bool ValidRow(int row);

    ARow m_Rows[kRowCount];
    CEGUI::Window* m_pSign;
};
