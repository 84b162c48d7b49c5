// The referee of one game on the server side, and what it is started with.
// The kinds (race, arena, puzzle) derive from AGameRules and register their
// variants from their class records' set-up callbacks.
#pragma once

#include "Gimbrel/Object.h"

class AGameRulesState;

class AGameRulesCreateData : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGameRulesCreateData)
public:
    bool m_bIsCampaign = false;
    int m_CampaignIndex = 0;
    int m_CampaignLevelIndex = 0;
};

class AGameRules : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGameRules)
public:
    // Writes the server rules manager's state.
    AGameRules();
    ~AGameRules() override;

    virtual void SetVariant(int kindVariant);
    virtual void Start(const AGameRulesCreateData& data);
    virtual void Update(float dt);
    virtual void OnPlayerJoined(int player);
    virtual void OnPlayerLeft(int player);
    virtual void OnPlayersSwapped(int a, int b);

protected:
    AGameRulesState* m_pState;
};
