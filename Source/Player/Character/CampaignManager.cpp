/*
 * Publishes the manager object through g_pCampaignManager from construction to destruction;
 * LoadCampaigns and BuildFreePuzzleCampaign are empty and give callers no campaigns.
 */
#include "Player/Character/CampaignManager.h"

ACampaignManager* g_pCampaignManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ACampaignManager, ACommonManager, GIMBREL_FACTORY(ACampaignManager), 1, -10,
                          &g_pCampaignManager, nullptr)

ACampaignManager::ACampaignManager()
{
    g_pCampaignManager = this;
}

ACampaignManager::~ACampaignManager()
{
    g_pCampaignManager = nullptr;
}

void ACampaignManager::LoadCampaigns() {}
void ACampaignManager::BuildFreePuzzleCampaign() {}
