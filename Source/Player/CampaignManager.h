// The campaigns: read from every "*.xml" of folder "campaign" at start, one
// file adding stages and levels to a campaign another began, and
// "free_puzzle", built from the puzzle levels of the level list. A
// campaign's index is its place in the list.
#pragma once

#include "Player/Campaign.h"
#include "Root/Manager.h"

namespace Gimbrel
{
class TXmlReader;
}

class ACampaignManager : public ACommonManager
{
    GIMBREL_CLASS(ACampaignManager)
public:
    static constexpr const char* kFreePuzzleName = "free_puzzle";

    ACampaignManager();
    ~ACampaignManager() override;

    // Deletes every campaign, then reads each listed "campaign/*.xml"; a
    // file that does not parse is logged and skipped.
    void LoadCampaigns();
    // Reads the "Campaign" elements of a parsed document.
    void ReadCampaignFile(Gimbrel::TXmlReader& reader);
    // "free_puzzle" (made when missing): one stage of every puzzle level of
    // the level list but the base levels.
    void BuildFreePuzzleCampaign();
    void DeleteCampaigns();

    // Exact name match; null when none.
    ACampaign* FindCampaign(const char* name) const;
    ACampaign* GetFreePuzzleCampaign() const { return FindCampaign(kFreePuzzleName); }
    int GetCampaignCount() const { return int(m_Campaigns.size()); }
    // Null outside the list.
    ACampaign* GetCampaign(int index) const;

private:
    // Appends a new campaign of that name with the next index.
    ACampaign* AddCampaign(const char* name);
    void ReadStage(Gimbrel::TXmlReader& reader, ACampaign& campaign, const char* campaignRules);
    bool ReadLevel(Gimbrel::TXmlReader& reader, ACampaignLevel& level, const char* stageRules, bool hasStageRules);

    TCharacterVector<ACampaign*> m_Campaigns;
};

extern ACampaignManager* g_pCampaignManager;
