// The campaign lobby's main panel: the campaign chooser (a name between two
// arrows), the shown campaign's level tiles grouped by stage, and the
// selected level's name, status, best time and total time. The lobby's
// character panel and go panel hang on its root window.
#pragma once

#include <string>
#include <vector>

#include "Gui/GuiFrontEndLevelList.h"

// Joins two parts that know nothing of each other: the campaign chooser kept in m_Campaigns and
// m_Current, and the level tiles, whose calls are passed on to m_Levels. Choosing a campaign does
// not refill the tiles. The owner has to compare GetSelectedCampaign with what it last showed and
// rebuild them through ClearLevels, AddHeading and AddLevel.
class AGuiFrontEndSelectCampaignLevel : public AGuiElement
{
    GIMBREL_CLASS(AGuiFrontEndSelectCampaignLevel)
public:
    static constexpr float kArrowSize = 48.0f;

    AGuiFrontEndSelectCampaignLevel();
    ~AGuiFrontEndSelectCampaignLevel() override;

    void ClearCampaigns();
    void AddCampaign(int id, const char* name);
    void SetCampaignIndex(int index);
    bool SelectCampaign(int id);
    bool SelectFirstCampaign();
    // Gives the id passed to AddCampaign, not the index. No selection answers -1, so -1 should not
    // be used as a campaign id.
    int GetSelectedCampaign() const;
    int GetCampaignCount() const { return int(m_Campaigns.size()); }
    void Update(float dt);

    void ClearLevels() { m_Levels.Clear(); }
    void AddHeading(const char* text) { m_Levels.AddHeading(text); }
    void AddLevel(int id, const char* levelName, const char* caption, bool enabled, int award, float time,
                  bool demoIcon)
    {
        m_Levels.AddLevel(id, levelName, caption, enabled, award, time, demoIcon);
    }
    int GetSelectedLevel() const { return m_Levels.GetSelected(); }
    bool SelectLevel(int id) { return m_Levels.Select(id); }
    bool HasLevel(int id) const { return m_Levels.Has(id); }
    bool WasLevelDoubleClicked() { return m_Levels.WasDoubleClicked(); }

    void SetLevelName(const char* text);
    void SetLevelStatus(const char* text);
    void SetLevelTime(const char* text);
    void SetLevelTotalTime(const char* text);

    // The widget getters answer null when the dialog was built without a started GUI.
    CEGUI::Window* GetCampaignName() const { return m_pCampaignName; }
    CEGUI::Window* GetPrevious() const { return m_pPrevious; }
    CEGUI::Window* GetNext() const { return m_pNext; }
    CEGUI::Window* GetLevelStatus() const { return m_pStatus; }
    CEGUI::Window* GetLevelTime() const { return m_pTime; }
    CEGUI::Window* GetLevelTotalTime() const { return m_pTotalTime; }
    CEGUI::Window* GetLevelName() const { return m_pLevelName; }

private:
    struct ACampaignEntry
    {
        int Id;
        std::string Name;
    };

    std::vector<ACampaignEntry> m_Campaigns;
    // Index into m_Campaigns, or -1 for none. SetCampaignIndex keeps it in range and
    // ClearCampaigns resets it together with the list.
    int m_Current;
    CEGUI::Window* m_pCampaignName;
    CEGUI::Window* m_pPrevious;
    CEGUI::Window* m_pNext;
    CEGUI::Window* m_pStatus;
    CEGUI::Window* m_pTime;
    CEGUI::Window* m_pTotalTime;
    CEGUI::Window* m_pLevelName;
    AGuiFrontEndLevelList m_Levels;
};
