/*
 * Fills a panel loaded from the "CharacterInfo" layout with a character's name and a summary of
 * one campaign. SetCharacter blanks the campaign values, so SetCampaignRecord has to follow it.
 * m_pName serves as the test for the whole panel: it is null without a started GUI, and once
 * construction has succeeded every value window is set too, because FindGuiWidget does not return
 * on a missing widget.
 */
#include "Gui/GuiFrontEndCharacterInfo.h"

#include <CEGUI/CEGUI.h>

#include <cstdio>

#include "Gimbrel/Helpers.h"
#include "Gui/GuiManager.h"
#include "Locale/LocaleManager.h"
#include "Player/Character/CharacterInfo.h"

GIMBREL_REGISTER_CLASS_EX(AGuiFrontEndCharacterInfo, AGuiElement, GIMBREL_FACTORY(AGuiFrontEndCharacterInfo), 1, 0,
                          nullptr, nullptr)

const char* const AGuiFrontEndCharacterInfo::kValueNames[VALUE_COUNT] = {
    "CharacterInfo/Campaign", "CharacterInfo/GoldWon",   "CharacterInfo/SilverWon", "CharacterInfo/BronzeWon",
    "CharacterInfo/TotalWon", "CharacterInfo/TotalTime", "CharacterInfo/Status"};
// Entry i is the label of entry i in kValueNames; the constructor walks both arrays with one
// index, so they must keep the same order.
const char* const AGuiFrontEndCharacterInfo::kLabelNames[VALUE_COUNT] = {
    "CharacterInfo/CampaignLabel", "CharacterInfo/GoldWonLabel",   "CharacterInfo/SilverWonLabel",
    "CharacterInfo/BronzeWonLabel", "CharacterInfo/TotalWonLabel", "CharacterInfo/TotalTimeLabel",
    "CharacterInfo/StatusLabel"};

namespace
{
void Plain(CEGUI::Window* window)
{
    window->setProperty("FrameEnabled", "false");
    window->setProperty("BackgroundEnabled", "false");
}

void SetTextIfChanged(CEGUI::Window* window, const char* utf8)
{
    // Compares after conversion, so repeated calls with the same values do not make the window
    // handle a text change each time.
    const CEGUI::String text = GuiText(utf8);
    if (window->getText() != text)
        window->setText(text);
}
} // namespace

AGuiFrontEndCharacterInfo::AGuiFrontEndCharacterInfo(int placement, CEGUI::Window* parent) : m_pName(nullptr)
{
    // Cleared before the early return, so no value pointer is left uninitialised when there is no
    // GUI.
    for (CEGUI::Window*& value : m_pValues)
        value = nullptr;
    if (!g_pGuiManager || !g_pGuiManager->IsStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout("CharacterInfo", nullptr);
    m_pName = FindGuiWidget(m_pRootWindow, "CharacterInfo/NameText");
    // A player's name is shown as typed, markup and all.
    m_pName->setTextParsingEnabled(false);
    for (int i = 0; i < VALUE_COUNT; ++i)
    {
        m_pValues[i] = FindGuiWidget(m_pRootWindow, kValueNames[i]);
        m_pValues[i]->setProperty("HorzFormatting", "RightAligned");
        m_pValues[i]->setProperty("VertFormatting", "CentreAligned");
        Plain(m_pValues[i]);
        Plain(FindGuiWidget(m_pRootWindow, kLabelNames[i]));
    }
    // A campaign title is shown literally like the name; the other values keep markup parsing.
    m_pValues[VALUE_CAMPAIGN]->setTextParsingEnabled(false);
    if (placement == 0 || placement == 1)
    {
        // Only the vertical position changes, to a fraction of the parent's height: 0.2 for
        // placement 0, 0.05 for placement 1. Other placements keep the layout's own position.
        CEGUI::UVector2 position = m_pRootWindow->getPosition();
        position.d_y = CEGUI::UDim(placement == 0 ? 0.2f : 0.05f, 0.0f);
        m_pRootWindow->setPosition(position);
    }
    if (parent)
        parent->addChild(m_pRootWindow);
}

AGuiFrontEndCharacterInfo::~AGuiFrontEndCharacterInfo() = default;

void AGuiFrontEndCharacterInfo::SetCharacter(const ACharacterInfo& character)
{
    if (!m_pName)
        return;
    SetTextIfChanged(m_pName, character.GetName());
    // The same colour goes to the top and bottom corners, which gives a flat colour instead of a
    // gradient.
    m_pName->setProperty("TextColours", GuiColourRect(EnsureColourBrightness(character.GetColour()),
                                                      EnsureColourBrightness(character.GetColour())));
    ClearCampaignRecord();
}

void AGuiFrontEndCharacterInfo::ClearCampaignRecord()
{
    if (!m_pName)
        return;
    for (CEGUI::Window* value : m_pValues)
        SetTextIfChanged(value, "");
}

void AGuiFrontEndCharacterInfo::SetCampaignRecord(const char* title, const int* medals, const float* bestTimes,
                                                  int levelCount)
{
    if (!m_pName)
        return;
    // Indexed by medal: 0 none, 1 bronze, 2 silver, 3 gold. Medals {3, 2, 3, 1} give counts {0, 1,
    // 1, 2}.
    int counts[4] = {0, 0, 0, 0};
    float total = 0.0f;
    for (int i = 0; i < levelCount; ++i)
    {
        // Medals outside 0..3 count as the nearest of them.
        const int medal = medals[i] < 0 ? 0 : medals[i] > 3 ? 3 : medals[i];
        ++counts[medal];
        // Levels without a positive time add nothing: 61.5, 0 and 40 sum to 101.5.
        if (bestTimes[i] > 0.0f)
            total += bestTimes[i];
    }
    char text[64];
    SetTextIfChanged(m_pValues[VALUE_CAMPAIGN], title ? title : "");
    // Ordered so that medal - 1 picks the window for that medal.
    const int windows[3] = {VALUE_BRONZE, VALUE_SILVER, VALUE_GOLD};
    for (int medal = 1; medal <= 3; ++medal)
    {
        std::snprintf(text, sizeof text, "%i", counts[medal]);
        SetTextIfChanged(m_pValues[windows[medal - 1]], text);
    }
    // Levels without a medal are left out of this total. The buffer can be reused each time
    // because the window already holds its own converted copy.
    std::snprintf(text, sizeof text, "%i", counts[1] + counts[2] + counts[3]);
    SetTextIfChanged(m_pValues[VALUE_TOTAL], text);
    SetTextIfChanged(m_pValues[VALUE_TIME], FormatTimeText(total, text, int(sizeof text)));
    // The rank follows the worst result: one level without a medal gives "rank_playing", otherwise
    // a single bronze gives "rank_bronze" however many golds there are. The counts {0, 1, 1, 2}
    // above end there.
    const char* rank = counts[0] > 0 ? "rank_playing"
                       : counts[1] > 0 ? "rank_bronze"
                       : counts[2] > 0 ? "rank_silver"
                                       : "rank_gold";
    SetTextIfChanged(m_pValues[VALUE_STATUS], GetLocalisedText(rank));
}
