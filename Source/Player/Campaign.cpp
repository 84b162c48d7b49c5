/*
 * Holds a campaign as two flat lists, stages and levels, where each stage covers a run of level
 * indices. Stages form a chain as they are added, each requiring the one before it. Titles are
 * looked up as localised text under keys built from the campaign and level names. Index lookups
 * return null when out of range.
 */
#include "Player/Campaign.h"

#include <cstdio>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Locale/LocaleManager.h"
#include "Rules/GameRulesManager.h"

GIMBREL_REGISTER_CLASS(ACampaignStage, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS(ACampaignLevel, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS(ACampaign, Gimbrel::TObject)

void ACampaignStage::AddPrerequisite(int stage)
{
    // Once the array is full, further prerequisites are dropped silently.
    if (PrerequisiteCount < kMaxPrerequisites)
        Prerequisites[PrerequisiteCount++] = stage;
}

// A negative result is logged and still returned, so callers must handle it.
int ACampaignLevel::GetRulesVariant() const
{
    const int variant = AServerGameRulesManager::FindVariant(RulesName);
    if (variant < 0)
        LogError("Failed to find game rules '%s'\n", RulesName);
    return variant;
}

bool ACampaignLevel::AddOpponent(int profile)
{
    if (OpponentCount >= kMaxOpponents)
        return false;
    Opponents[OpponentCount++] = profile;
    return true;
}

ACampaign::ACampaign()
    : m_Stages(MakeCharacterVector<ACampaignStage>()), m_Levels(MakeCharacterVector<ACampaignLevel>())
{
}

void ACampaign::SetName(const char* name)
{
    Gimbrel::CopyString(m_Name, kMaxNameLength + 1, name);
}

const char* ACampaign::GetTitle() const
{
    // One buffer serves all campaigns, so the next call overwrites the title returned here.
    // Without a translation it holds the key itself.
    static char s_Title[256];
    char key[kNameSize + 8];
    std::snprintf(key, sizeof key, "%s_title", m_Name);
    const char* text = FindLocalisedText(key);
    Gimbrel::CopyString(s_Title, sizeof s_Title, text ? text : key);
    return s_Title;
}

// Tries the campaign's own title first, then the map's: campaign "a" with level "b" looks up
// "a_b", then "map_b". The second key is what comes back when neither is found and keyWhenMissing
// is set; it lives in a static buffer that the next call overwrites.
const char* ACampaign::GetLevelTitle(int level, bool keyWhenMissing) const
{
    const ACampaignLevel* entry = GetLevel(level);
    if (!entry)
        return nullptr;
    static char s_Key[kNameSize + ACampaignLevel::kNameSize + 2];
    std::snprintf(s_Key, sizeof s_Key, "%s_%s", m_Name, entry->LevelName);
    if (const char* text = FindLocalisedText(s_Key))
        return text;
    std::snprintf(s_Key, sizeof s_Key, "map_%s", entry->LevelName);
    if (const char* text = FindLocalisedText(s_Key))
        return text;
    return keyWhenMissing ? s_Key : nullptr;
}

int ACampaign::GetStageOfLevel(int level) const
{
    for (int s = 0; s < GetStageCount(); ++s)
    {
        const ACampaignStage& stage = m_Stages[std::size_t(s)];
        // The end is exclusive: FirstLevel 3 with LevelCount 2 covers levels 3 and 4.
        if (level >= stage.FirstLevel && level < stage.FirstLevel + stage.LevelCount)
            return s;
    }
    // A level outside every stage also gives 0, the same as one in the first stage.
    return 0;
}

void ACampaign::AddStage(const ACampaignStage& stage)
{
    ACampaignStage added = stage;
    // Works on a copy, leaving the caller's stage alone. The count is read before the push, so the
    // third stage gets prerequisite 1, the index of the second.
    if (!m_Stages.empty())
        added.AddPrerequisite(GetStageCount() - 1);
    m_Stages.push_back(added);
}

void ACampaign::AddLevel(const ACampaignLevel& level)
{
    m_Levels.push_back(level);
}

void ACampaign::ClearContents()
{
    m_Stages.clear();
    m_Levels.clear();
}

// The pointer leads into the vector, so adding or clearing stages can invalidate it.
const ACampaignStage* ACampaign::GetStage(int index) const
{
    return index >= 0 && index < GetStageCount() ? &m_Stages[std::size_t(index)] : nullptr;
}

const ACampaignLevel* ACampaign::GetLevel(int index) const
{
    return index >= 0 && index < GetLevelCount() ? &m_Levels[std::size_t(index)] : nullptr;
}
