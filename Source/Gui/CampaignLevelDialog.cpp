/*
 * Drives the campaign lobby panel: a chooser that steps through a list of campaigns, and the texts
 * that describe the selected level. The owner fills the list with ClearCampaigns and AddCampaign,
 * which touch no widget, and then picks an entry, which shows its name and sets the state of both
 * arrows. Update polls the arrows and moves the selection, and GetSelectedCampaign reports the
 * outcome. Without a started GUI the constructor stops early, the widget pointers stay null and
 * the chooser works on its data alone.
 */
#include "Gui/CampaignLevelDialog.h"

#include <CEGUI/CEGUI.h>

#include "Gui/GuiManager.h"

GIMBREL_REGISTER_CLASS_EX(AGuiFrontEndSelectCampaignLevel, AGuiElement,
                          GIMBREL_FACTORY(AGuiFrontEndSelectCampaignLevel), 1, 0, nullptr, nullptr)

namespace
{
void Plain(CEGUI::Window* window)
{
    window->setProperty("FrameEnabled", "false");
    window->setProperty("BackgroundEnabled", "false");
}

// Skips a null window, so the setters can be called without a GUI; null text empties the widget.
void SetText(CEGUI::Window* window, const char* text)
{
    if (window)
        SetGuiPlainText(window, text ? text : "");
}
} // namespace

AGuiFrontEndSelectCampaignLevel::AGuiFrontEndSelectCampaignLevel()
    : m_Current(-1), m_pCampaignName(nullptr), m_pPrevious(nullptr), m_pNext(nullptr), m_pStatus(nullptr),
      m_pTime(nullptr), m_pTotalTime(nullptr), m_pLevelName(nullptr)
{
    if (!g_pGuiManager || !g_pGuiManager->IsStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout("SelectCampaignLevel", nullptr);
    m_pCampaignName = FindGuiWidget(m_pRootWindow, "SelectCampaignLevel/CampaignName");
    m_pStatus = FindGuiWidget(m_pRootWindow, "SelectCampaignLevel/LevelStatus");
    m_pTime = FindGuiWidget(m_pRootWindow, "SelectCampaignLevel/LevelTime");
    m_pTotalTime = FindGuiWidget(m_pRootWindow, "SelectCampaignLevel/LevelTotalTime");
    m_pLevelName = FindGuiWidget(m_pRootWindow, "SelectCampaignLevel/LevelName");
    for (CEGUI::Window* value : {m_pStatus, m_pTime, m_pTotalTime})
    {
        Plain(value);
        value->setProperty("HorzFormatting", "RightAligned");
        value->setProperty("VertFormatting", "CentreAligned");
    }
    m_pLevelName->setProperty("HorzFormatting", "CentreAligned");
    m_pLevelName->setProperty("VertFormatting", "CentreAligned");
    for (const char* label : {"SelectCampaignLevel/LevelStatusLabel", "SelectCampaignLevel/LevelTimeLabel",
                              "SelectCampaignLevel/LevelTotalTimeLabel"})
        Plain(FindGuiWidget(m_pRootWindow, label));
    m_Levels.SetPane(
        static_cast<CEGUI::ScrollablePane*>(FindGuiWidget(m_pRootWindow, "SelectCampaignLevel/LevelList")));
    m_Levels.SetCaptionsEnabled(false);

    // The arrows are placed in the root's inner area, so the root's corner is subtracted from the
    // name's screen position. For a name 60 pixels high, top gains (60 - 48) / 2 = 6, which
    // centres the 48-pixel arrow on it.
    const CEGUI::Rectf name = m_pCampaignName->getUnclippedOuterRect().get();
    const CEGUI::Rectf root = m_pRootWindow->getUnclippedInnerRect().get();
    const float top = name.top() - root.top() + (name.getHeight() - kArrowSize) * 0.5f;
    m_pPrevious = CreateRoundArrowButton(2, kArrowSize, kArrowSize, name.left() - root.left() - 4.0f - kArrowSize,
                                         top, m_pRootWindow);
    m_pNext = CreateRoundArrowButton(0, kArrowSize, kArrowSize, name.right() - root.left() + 4.0f, top,
                                     m_pRootWindow);
    m_pPrevious->setName("CampaignPrev");
    m_pNext->setName("CampaignNext");
    // Has to follow the creation of the arrows: with the empty list it disables both, as neither
    // -1 > 0 nor -1 < -1 holds.
    SetCampaignIndex(-1);
}

AGuiFrontEndSelectCampaignLevel::~AGuiFrontEndSelectCampaignLevel()
{
    m_Levels.Detach();
}

void AGuiFrontEndSelectCampaignLevel::ClearCampaigns()
{
    // The shown name and the arrows keep their state until the next SetCampaignIndex.
    m_Campaigns.clear();
    m_Current = -1;
}

void AGuiFrontEndSelectCampaignLevel::AddCampaign(int id, const char* name)
{
    m_Campaigns.push_back({id, name ? name : ""});
}

void AGuiFrontEndSelectCampaignLevel::SetCampaignIndex(int index)
{
    // Any index outside the list becomes -1, which empties the name. With three campaigns and -1,
    // Next is enabled (-1 < 2), so its first click selects entry 0.
    m_Current = index >= 0 && index < int(m_Campaigns.size()) ? index : -1;
    SetText(m_pCampaignName, m_Current >= 0 ? m_Campaigns[std::size_t(m_Current)].Name.c_str() : "");
    if (m_pPrevious)
        m_pPrevious->setEnabled(m_Current > 0);
    if (m_pNext)
        m_pNext->setEnabled(m_Current < int(m_Campaigns.size()) - 1);
}

bool AGuiFrontEndSelectCampaignLevel::SelectCampaign(int id)
{
    // The first entry wins when ids repeat; an unknown id clears the selection.
    for (std::size_t i = 0; i < m_Campaigns.size(); ++i)
        if (m_Campaigns[i].Id == id)
        {
            SetCampaignIndex(int(i));
            return true;
        }
    SetCampaignIndex(-1);
    return false;
}

bool AGuiFrontEndSelectCampaignLevel::SelectFirstCampaign()
{
    SetCampaignIndex(m_Campaigns.empty() ? -1 : 0);
    return !m_Campaigns.empty();
}

int AGuiFrontEndSelectCampaignLevel::GetSelectedCampaign() const
{
    return m_Current >= 0 ? m_Campaigns[std::size_t(m_Current)].Id : -1;
}

void AGuiFrontEndSelectCampaignLevel::Update(float)
{
    // The second test sees the index the first one may have changed: clicks on both arrows at
    // entry 1 go to 0 and back to 1.
    if (m_pPrevious && WasGuiButtonClicked(m_pPrevious) && m_Current > 0)
        SetCampaignIndex(m_Current - 1);
    if (m_pNext && WasGuiButtonClicked(m_pNext) && m_Current < int(m_Campaigns.size()) - 1)
        SetCampaignIndex(m_Current + 1);
}

void AGuiFrontEndSelectCampaignLevel::SetLevelName(const char* text)
{
    SetText(m_pLevelName, text);
}
void AGuiFrontEndSelectCampaignLevel::SetLevelStatus(const char* text)
{
    SetText(m_pStatus, text);
}
void AGuiFrontEndSelectCampaignLevel::SetLevelTime(const char* text)
{
    SetText(m_pTime, text);
}
void AGuiFrontEndSelectCampaignLevel::SetLevelTotalTime(const char* text)
{
    SetText(m_pTotalTime, text);
}
