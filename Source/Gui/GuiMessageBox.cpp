/*
 * Builds a message box from CEGUI windows and reports which button was clicked. Create makes the
 * frame and text, AddChoice adds buttons to that frame, ArrangeChoices places them, and the owner
 * then polls GetClickedChoice. The strings are stored before any window is touched, so they are
 * kept without a GUI too.
 */
#include "Gui/GuiMessageBox.h"

#include <CEGUI/CEGUI.h>

#include <cstdio>

#include "Gimbrel/Log.h"
#include "Gui/GuiManager.h"

GIMBREL_REGISTER_CLASS_EX(AGuiMessageBox, AGuiElement, nullptr, 1, 0, nullptr, nullptr)

namespace
{

// Choice buttons are numbered across the run, so their names never repeat.
int s_ChoiceNumber = 0;

// Fractions of the parent with no pixel offset, so the layout scales with the parent's size.
CEGUI::UVector2 RelativePosition(float x, float y)
{
    return CEGUI::UVector2(CEGUI::UDim(x, 0.0f), CEGUI::UDim(y, 0.0f));
}

CEGUI::USize RelativeSize(float width, float height)
{
    return CEGUI::USize(CEGUI::UDim(width, 0.0f), CEGUI::UDim(height, 0.0f));
}

} // namespace

AGuiMessageBox::AGuiMessageBox() : m_pTextWindow(nullptr), m_ChoiceCount(0), m_pChoices{}
{
}

AGuiMessageBox::~AGuiMessageBox()
{
}

void AGuiMessageBox::Create(const char* title, const char* text)
{
    m_Title = title ? title : "";
    m_Text = text ? text : "";
    // An existing frame is kept, so a box never builds a second one.
    if (!g_pGuiManager || !g_pGuiManager->IsStarted() || m_pRootWindow)
        return;
    const CEGUI::String message = GuiText(text);
    // The converted message is measured: 119 characters give the small rectangle, 120 the large
    // one.
    const bool large = int(message.length()) >= kLargeTextLength;
    // The cast relies on the type string naming a frame window, so the two must change together.
    auto* frame = static_cast<CEGUI::FrameWindow*>(
        g_pGuiManager->CreateWindow("TaharezLook/FrameWindow", "MessageBox", nullptr));
    m_pRootWindow = frame;
    frame->setPosition(large ? RelativePosition(0.1f, 0.25f) : RelativePosition(0.2f, 0.3f));
    frame->setSize(large ? RelativeSize(0.8f, 0.6f) : RelativeSize(0.6f, 0.4f));
    frame->setCloseButtonEnabled(false);
    frame->setAlwaysOnTop(true);
    frame->setRollupEnabled(false);
    SetGuiPlainText(frame, title);

    m_pTextWindow = g_pGuiManager->CreateWindow("TaharezLook/StaticText", "Text", frame);
    m_pTextWindow->setPosition(RelativePosition(0.1f, 0.2f));
    m_pTextWindow->setSize(RelativeSize(0.8f, 0.55f));
    m_pTextWindow->setProperty("HorzFormatting", "WordWrapLeftAligned");
    m_pTextWindow->setProperty("FrameEnabled", "false");
    m_pTextWindow->setProperty("BackgroundEnabled", "false");
    // With parsing off, square brackets in a message show as written instead of being read as
    // CEGUI formatting tags.
    m_pTextWindow->setTextParsingEnabled(false);
    m_pTextWindow->setText(message);
}

// The frame keeps the rectangle Create chose, even if the new text crosses kLargeTextLength.
void AGuiMessageBox::SetText(const char* text)
{
    m_Text = text ? text : "";
    SetGuiPlainText(m_pTextWindow, text);
}

int AGuiMessageBox::AddChoice(const char* text)
{
    if (m_ChoiceCount >= kMaxChoices)
    {
        LogWarning("A message box holds at most %i choices\n", kMaxChoices);
        return m_ChoiceCount;
    }
    const int choice = m_ChoiceCount++;
    m_ChoiceTexts[choice] = text ? text : "";
    // A button is made only if the frame already exists; Create adds none for earlier choices, so
    // it must run first.
    if (m_pRootWindow)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Choice%i", s_ChoiceNumber++);
        m_pChoices[choice] = g_pGuiManager->CreateWindow("TaharezLook/Button", name, m_pRootWindow);
        SetGuiPlainText(m_pChoices[choice], text);
    }
    return m_ChoiceCount;
}

void AGuiMessageBox::ArrangeChoices()
{
    for (int i = 0; i < m_ChoiceCount; ++i)
    {
        if (!m_pChoices[i])
            continue;
        // A single choice sits at the right, from 0.7 to 0.95. Several share the width from 0.1
        // on: two start at 0.1 and 0.5, so the positions depend on the final count.
        const float x = m_ChoiceCount == 1 ? 0.7f : 0.1f + 0.8f * float(i) / float(m_ChoiceCount);
        m_pChoices[i]->setPosition(RelativePosition(x, 0.8f));
        m_pChoices[i]->setSize(RelativeSize(0.25f, 0.18f));
    }
}

int AGuiMessageBox::GetClickedChoice()
{
    // Stops at the first latched button: if 1 and 3 were both clicked, this call returns 1 and the
    // next 3.
    for (int i = 0; i < m_ChoiceCount; ++i)
        if (WasGuiButtonClicked(m_pChoices[i]))
            return i;
    return -1;
}
