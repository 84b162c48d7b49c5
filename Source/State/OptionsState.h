// The options screen of the front end: the option groups' settings in a
// list, edited as pending values, a quality preset for the render group,
// Save to apply them, restart the renderer and write "settings.xml", and
// Quit or Escape to drop them.
#pragma once

#include <string>
#include <vector>

#include "State/FrontEndStates.h"

class AConVar;
class AGuiFrontEndOptions;
struct AOptionEntry;

class AFrontEndOptionsState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndOptionsState)
public:
    enum
    {
        NO_ROW = -1,
        REFILL_EDITOR = -2, // the value editor is refilled on the next update
    };

    explicit AFrontEndOptionsState(AGameStartSettings* settings = nullptr);
    ~AFrontEndOptionsState() override;

    void Update(float dt) override;
    bool IsSceneVisible() override;

    AGuiFrontEndOptions* GetDialog() const { return m_pDialog; }
    int GetGroup() const { return m_Group; }
    int GetQuality() const { return m_Quality; }
    bool IsChanged() const { return m_bChanged; }
    bool WasSaved() const { return m_bSaved; }

private:
    void FillSettings();
    void RefreshSettings();
    void FillValueEditor();
    void UpdateButtons();
    void ApplyNewValue(int value);
    // The name and value texts of an entry of the shown group.
    void SettingTexts(int index, std::string& name, std::string& value) const;

    AGuiFrontEndOptions* m_pDialog;
    int m_Group;
    int m_Quality;
    int m_SelectedRow;
    bool m_bChanged;
    bool m_bSaved;
};

// The locale id that shows an entry's value ("setting_on", "r_shadows_2",
// ...); empty when the value shows as a plain number.
std::string GetOptionValueKey(const AOptionEntry& entry, int value);
// The shown text: the id's localised text, else the number.
std::string GetOptionValueText(const AOptionEntry& entry, int value);

// How a variable's value is edited: a slider over min..max, or a combo of
// the choices (none without a variable or a range; powers of two from
// max (min, 1); else every integer when the range spans at most ten).
struct AOptionEditor
{
    bool slider = false;
    int min = 0;
    int max = 0;
    std::vector<int> choices;
};
AOptionEditor GetOptionEditor(const AConVar* var);
