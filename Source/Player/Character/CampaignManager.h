// The campaign manager (placeholder: the calls the core makes do nothing).
#pragma once

#include "Root/Manager.h"

class ACampaignManager : public ACommonManager
{
    GIMBREL_CLASS(ACampaignManager)
public:
    ACampaignManager();
    ~ACampaignManager() override;

    // Reads every "*.xml" of folder "campaign".
    void LoadCampaigns();
    // Campaign "free_puzzle" from the level list.
    void BuildFreePuzzleCampaign();
};

extern ACampaignManager* g_pCampaignManager;
