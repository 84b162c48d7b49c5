// The panel with a character's name and campaign record, beside the
// front-end menus.
#pragma once

#include "Gui/GuiElement.h"

class ACharacterInfo;

class AGuiFrontEndCharacterInfo : public AGuiElement
{
    GIMBREL_CLASS(AGuiFrontEndCharacterInfo)
public:
    enum EValue
    {
        VALUE_CAMPAIGN,
        VALUE_GOLD,
        VALUE_SILVER,
        VALUE_BRONZE,
        VALUE_TOTAL,
        VALUE_TIME,
        VALUE_STATUS,
        VALUE_COUNT,
    };
    static const char* const kValueNames[VALUE_COUNT];
    static const char* const kLabelNames[VALUE_COUNT];

    // Placement 0: at 0.2 of the screen height, 1: at 0.05, others where
    // the layout puts it. With a parent the panel becomes its child.
    explicit AGuiFrontEndCharacterInfo(int placement = 0, CEGUI::Window* parent = nullptr);
    ~AGuiFrontEndCharacterInfo() override;

    // The name in the character's colour (kept bright enough); the record
    // texts empty (the character holds no current campaign record).
    void SetCharacter(const ACharacterInfo& character);
    // The record texts of a campaign: its title, the medal of each level
    // (0 none .. 3 gold) and their best times (negative counts as 0).
    void SetCampaignRecord(const char* title, const int* medals, const float* bestTimes, int levelCount);
    void ClearCampaignRecord();

    CEGUI::Window* GetNameText() const { return m_pName; }
    CEGUI::Window* GetValue(int index) const { return m_pValues[index]; }

private:
    CEGUI::Window* m_pName;
    CEGUI::Window* m_pValues[VALUE_COUNT];
};
