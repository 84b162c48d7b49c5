// The celebration of a better stage or campaign medal, above the campaign
// lobby: the medal's texts over a cloud of spheres that fall from above and
// rise from below. Any key leaves it after two seconds.
#pragma once

#include "Gimbrel/Geometry.h"
#include "State/FrontEndStates.h"

class AGuiTitleText;

class AFrontEndCampaignWinState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndCampaignWinState)
public:
    static constexpr float kSpawnInterval = 0.5f;
    static constexpr float kLeaveAfter = 2.0f;
    static constexpr int kTierCount = 3;
    static const char* const kObjectTypes[kTierCount];
    static const D3DXVECTOR3 kZoneA;
    static const D3DXVECTOR3 kZoneB;
    static const D3DXVECTOR3 kSpread;
    static const D3DXVECTOR3 kBoundsMin;
    static const D3DXVECTOR3 kBoundsMax;

    AFrontEndCampaignWinState(int stage = 0, int oldStageMedal = 0, int newStageMedal = 0, int oldCampaignMedal = 0,
                              int newCampaignMedal = 0);
    ~AFrontEndCampaignWinState() override;

    void Update(float dt) override;
    AMapArea* GetSceneArea() override;

    float GetElapsed() const { return m_Elapsed; }
    int GetSpawnLimit() const { return m_SpawnLimit; }
    AGuiTitleText* GetTitleText() const { return m_pTitleText; }

private:
    void Start();
    void ShowTexts();
    void Spawn(float dt);
    bool WasLeaveKeyPressed() const;

    bool m_bStarted;
    float m_Elapsed;
    float m_SpawnTimer;
    AGuiTitleText* m_pTitleText;
    int m_SpawnLimit;
    int m_ObjectTier;
    int m_Stage;
    int m_OldStageMedal;
    int m_NewStageMedal;
    int m_OldCampaignMedal;
    int m_NewCampaignMedal;
};
