#include "Gui/GuiMessageBox.h"

#include <algorithm>

#include "Gimbrel/Log.h"
#include "Render/FontShader.h"

namespace
{

constexpr AGuiMessageBox::ARect kSmallFrame = {0.2f, 0.3f, 0.6f, 0.4f};
constexpr AGuiMessageBox::ARect kLargeFrame = {0.1f, 0.25f, 0.8f, 0.6f};
// The message inside the frame.
constexpr AGuiMessageBox::ARect kTextRect = {0.1f, 0.2f, 0.8f, 0.55f};
// Width and height of a character of the font shader, in pixels.
constexpr int kCharWidth = 10;
constexpr int kLineHeight = 22;
constexpr std::uint32_t kTitleColour = 0xFFFFD080;
constexpr std::uint32_t kTextColour = 0xFFFFFFFF;
constexpr std::uint32_t kChoiceColour = 0xFFC0E0FF;

} // namespace

AGuiMessageBox::AGuiMessageBox() = default;
AGuiMessageBox::~AGuiMessageBox() = default;

void AGuiMessageBox::Create(const char* title, const char* text)
{
    m_Title = title ? title : "";
    m_Text = text ? text : "";
    m_Frame = int(m_Text.size()) < kLargeTextLength ? kSmallFrame : kLargeFrame;
    m_bCreated = true;
}

void AGuiMessageBox::SetText(const char* text)
{
    m_Text = text ? text : "";
}

int AGuiMessageBox::AddChoice(const char* text)
{
    if (m_ChoiceCount >= kMaxChoices)
    {
        LogWarning("A message box holds at most %i choices\n", kMaxChoices);
        return m_ChoiceCount;
    }
    AChoice& choice = m_Choices[m_ChoiceCount++];
    choice.Text = text ? text : "";
    choice.Clicked = false;
    return m_ChoiceCount;
}

void AGuiMessageBox::ArrangeChoices()
{
    for (int i = 0; i < m_ChoiceCount; ++i)
    {
        const float x = m_ChoiceCount == 1 ? 0.7f : 0.1f + 0.8f * float(i) / float(m_ChoiceCount);
        m_Choices[i].Rect = {x, 0.8f, 0.25f, 0.18f};
    }
}

int AGuiMessageBox::GetClickedChoice()
{
    for (int i = 0; i < m_ChoiceCount; ++i)
    {
        if (m_Choices[i].Clicked)
        {
            m_Choices[i].Clicked = false;
            return i;
        }
    }
    return -1;
}

void AGuiMessageBox::LatchClick(int choice)
{
    if (choice >= 0 && choice < m_ChoiceCount)
        m_Choices[choice].Clicked = true;
}

void AGuiMessageBox::Draw(int clientWidth, int clientHeight, float lifetime) const
{
    if (!m_bCreated || !g_pFontShader)
        return;
    const float frameX = m_Frame.X * float(clientWidth);
    const float frameY = m_Frame.Y * float(clientHeight);
    const float frameW = m_Frame.Width * float(clientWidth);
    const float frameH = m_Frame.Height * float(clientHeight);
    g_pFontShader->PrintTimed(int(frameX) + kCharWidth, int(frameY), kTitleColour, lifetime, "%s",
                              m_Title.c_str());

    // The message, word-wrapped to the text rectangle and cut at its foot.
    const int textX = int(frameX + kTextRect.X * frameW);
    const int lineChars = std::max(1, int(kTextRect.Width * frameW) / kCharWidth);
    const int lines = std::max(1, int(kTextRect.Height * frameH) / kLineHeight);
    int y = int(frameY + kTextRect.Y * frameH);
    std::size_t start = 0;
    for (int line = 0; line < lines && start < m_Text.size(); ++line, y += kLineHeight)
    {
        std::size_t end = std::min(m_Text.size(), start + std::size_t(lineChars));
        if (end < m_Text.size())
        {
            const std::size_t space = m_Text.rfind(' ', end);
            if (space != std::string::npos && space > start)
                end = space;
        }
        g_pFontShader->PrintTimed(textX, y, kTextColour, lifetime, "%.*s", int(end - start),
                                  m_Text.c_str() + start);
        start = m_Text.find_first_not_of(' ', end);
        if (start == std::string::npos)
            break;
    }

    for (int i = 0; i < m_ChoiceCount; ++i)
    {
        const ARect& rect = m_Choices[i].Rect;
        g_pFontShader->PrintTimed(int(frameX + rect.X * frameW), int(frameY + rect.Y * frameH),
                                  kChoiceColour, lifetime, "[%s]", m_Choices[i].Text.c_str());
    }
}
