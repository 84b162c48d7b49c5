/*
 * Shows large title lines and a sign image through GUI windows that are made once, hidden, and
 * reused. ShowText stores a line's text, style and timing in its row and makes the window visible;
 * Update then advances the clock, recolours the text or hides the row when its time is up.
 * UpdateRowColour derives the colours from the row's state alone, so it can be called at any
 * point. Row state is kept even when no GUI was started and the windows are null.
 */
#include "Gui/GuiTitleText.h"

#include <CEGUI/CEGUI.h>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gui/GuiManager.h"

GIMBREL_REGISTER_CLASS_EX(AGuiTitleText, AGuiElement, nullptr, 1, 0, nullptr, nullptr)

const ATitleTextStyle g_TitleTextStyles[kTitleTextStyleCount] = {
    {0x00804000, 0x00402000, 0xFF800000, 0xFF400000, 0x00800080, 0x00400040, 0.5f, 1.0f, 4},
    {0x0064780A, 0x0046640A, 0xFFFF780A, 0xFFE6640A, 0x00FF3C05, 0x00E63205, 0.5f, 1.0f, 4},
    {0x00804000, 0x00402000, 0xFF800000, 0xFF400000, 0x00800080, 0x00400040, 0.5f, 1.0f, 3},
    {0x00408000, 0x00408C00, 0xFF408000, 0xFF408C00, 0x00408000, 0x00408C00, 0.0f, 0.5f, 3},
    {0x00808000, 0x00648C00, 0xFF808000, 0xFF648C00, 0x00808000, 0x00648C00, 0.0f, 1.0f, 3},
    {0x00FAA014, 0x00FF8700, 0xFFFAA014, 0xFFE68710, 0x00FAA014, 0x00E68710, 0.5f, 1.0f, 3},
};

// Row 5 goes with the sign image: it starts at x 0.25, the sign's right edge (0.1 + 0.15), and
// both are centred on y 0.85 (0.7 + 0.15 and 0.725 + 0.125). Move one and the other must follow.
// The rows' boxes overlap, for example row 0 covers y 0.1 to 0.4 and row 1 starts at 0.25.
const ATitleTextRow AGuiTitleText::s_Rows[kRowCount] = {
    {0.1f, 0.1f, 0.8f, 0.3f, "WordWrapCentreAligned", "TopAligned"},
    {0.1f, 0.25f, 0.8f, 0.3f, "WordWrapCentreAligned", "TopAligned"},
    {0.1f, 0.3f, 0.8f, 0.3f, "WordWrapCentreAligned", "TopAligned"},
    {0.1f, 0.5f, 0.8f, 0.3f, "WordWrapCentreAligned", "TopAligned"},
    {0.1f, 0.7f, 0.8f, 0.3f, "WordWrapCentreAligned", "TopAligned"},
    {0.25f, 0.7f, 0.65f, 0.3f, "WordWrapLeftAligned", "CentreAligned"},
    {0.1f, 0.62f, 0.8f, 0.3f, "WordWrapCentreAligned", "CentreAligned"},
};

namespace
{

// Uses the scale part of each dimension with no pixel offset, so the layout follows the screen
// size.
void Place(CEGUI::Window* window, float x, float y, float width, float height)
{
    window->setPosition(CEGUI::UVector2(CEGUI::UDim(x, 0.0f), CEGUI::UDim(y, 0.0f)));
    window->setSize(CEGUI::USize(CEGUI::UDim(width, 0.0f), CEGUI::UDim(height, 0.0f)));
}

} // namespace

AGuiTitleText::AGuiTitleText() : m_pSign(nullptr)
{
    if (!g_pGuiManager || !g_pGuiManager->IsStarted())
        return;
    for (int i = 0; i < kRowCount; ++i)
    {
        CEGUI::Window* window = g_pGuiManager->CreateWindow("TaharezLook/StaticText", nullptr, nullptr);
        window->setProperty("FrameEnabled", "false");
        window->setProperty("BackgroundEnabled", "false");
        window->setProperty("HorzFormatting", s_Rows[i].HorzFormatting);
        window->setProperty("VertFormatting", s_Rows[i].VertFormatting);
        // Without this, square brackets in a title would be read as the library's markup tags
        // instead of being shown.
        window->setTextParsingEnabled(false);
        // The text boxes cover much of the screen, so the mouse has to reach the windows beneath
        // them.
        window->setMousePassThroughEnabled(true);
        window->hide();
        m_Rows[i].Window = window;
    }
    m_pSign = g_pGuiManager->CreateWindow("TaharezLook/StaticImage", nullptr, nullptr);
    m_pSign->setProperty("FrameEnabled", "false");
    m_pSign->setProperty("BackgroundEnabled", "false");
    SetGuiImageProperty(m_pSign, "Image", "GameIcons/PopupSign");
    Place(m_pSign, 0.1f, 0.725f, 0.15f, 0.25f);
    m_pSign->setMousePassThroughEnabled(true);
    m_pSign->hide();
}

AGuiTitleText::~AGuiTitleText()
{
    if (!g_pGuiManager)
        return;
    for (ARow& row : m_Rows)
    {
        g_pGuiManager->DestroyWindow(row.Window);
        row.Window = nullptr;
    }
    g_pGuiManager->DestroyWindow(m_pSign);
    m_pSign = nullptr;
}

bool AGuiTitleText::ValidRow(int row)
{
    if (row >= 0 && row < kRowCount)
        return true;
    LogWarning("Title text has no row %i\n", row);
    return false;
}

void AGuiTitleText::ShowText(int index, const char* text, int style, float duration, std::uint32_t fixedColour)
{
    if (!ValidRow(index))
        return;
    if (style < 0 || style >= kTitleTextStyleCount)
    {
        LogWarning("Title text has no style %i\n", style);
        // An unknown style still shows the text. The index must be valid from here on, since
        // UpdateRowColour uses the stored style without a check.
        style = 2;
    }
    ARow& row = m_Rows[index];
    const std::string shown = text ? text : "";
    // Text alone decides: a call with the same text but another style, duration or colour is
    // dropped too. To restart a line, call HideRow first, which empties the stored text. Null
    // counts as "", so it does nothing on a hidden row.
    if (row.Text == shown)
        return;
    row.Duration = duration;
    row.FixedColour = fixedColour;
    row.Active = true;
    row.Style = style;
    row.Time = 0.0f;
    row.Text = shown;
    if (row.Window)
    {
        const ATitleTextRow& place = s_Rows[index];
        Place(row.Window, place.X, place.Y, place.Width, place.Height);
        SetGuiPlainText(row.Window, text);
        row.Window->setFont(g_GuiFontNames[g_TitleTextStyles[style].Font]);
        row.Window->show();
    }
    // Colours the row at once, so that the window does not appear in the colours of its previous
    // text until the next Update.
    UpdateRowColour(index);
}

void AGuiTitleText::HideRow(int index)
{
    if (!ValidRow(index))
        return;
    ARow& row = m_Rows[index];
    row.Active = false;
    row.Text.clear();
    if (row.Window)
    {
        row.Window->setText("");
        row.Window->hide();
    }
}

void AGuiTitleText::SetSignVisible(bool visible)
{
    if (m_pSign)
        m_pSign->setVisible(visible);
}

void AGuiTitleText::Update(float dt)
{
    for (int i = 0; i < kRowCount; ++i)
    {
        ARow& row = m_Rows[i];
        if (!row.Active)
            continue;
        row.Time += dt;
        // A negative duration never expires. With a duration of 2 the row goes at the first update
        // that takes its time past 2, not at exactly 2.
        if (row.Duration > 0.0f && row.Time > row.Duration)
            HideRow(i);
        else
            UpdateRowColour(i);
    }
}

void AGuiTitleText::UpdateRowColour(int index)
{
    if (!ValidRow(index))
        return;
    ARow& row = m_Rows[index];
    std::uint32_t top, bottom;
    if (row.FixedColour != 0)
        top = bottom = row.FixedColour;
    else
    {
        const ATitleTextStyle& style = g_TitleTextStyles[row.Style];
        const bool unlimited = row.Duration < 0.0f;
        const float remaining = row.Duration - row.Time;
        // The fade-in is tested first, so it wins when a short duration makes the two fades
        // overlap. A style with FadeIn 0 never enters this branch, which also keeps the division
        // from being by zero.
        if (row.Time < style.FadeIn)
        {
            const float t = Clamp(row.Time / style.FadeIn, 0.0f, 1.0f);
            top = LerpColour(style.InTop, style.SteadyTop, t);
            bottom = LerpColour(style.InBottom, style.SteadyBottom, t);
        }
        else if (!unlimited && remaining < style.FadeOut)
        {
            // Runs from 1 down to 0, hence the steady colour as the second end. With a duration of
            // 3 and a FadeOut of 1, at time 2.75 the remaining 0.25 gives a quarter steady and
            // three quarters out colour.
            const float t = Clamp(remaining / style.FadeOut, 0.0f, 1.0f);
            top = LerpColour(style.OutTop, style.SteadyTop, t);
            bottom = LerpColour(style.OutBottom, style.SteadyBottom, t);
        }
        else
        {
            top = style.SteadyTop;
            bottom = style.SteadyBottom;
        }
    }
    const std::uint64_t colours = (std::uint64_t(top) << 32) | bottom;
    // Coloured is needed beside the comparison because a pair of zeros is a legal value and also
    // what Colours starts with.
    if (!row.Window || (row.Coloured && row.Colours == colours))
        return;
    row.Colours = colours;
    row.Coloured = true;
    row.Window->setProperty("TextColours", GuiColourRect(top, bottom));
}
