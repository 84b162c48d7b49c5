// The dialog of the options screen: the option group and its quality
// preset, the two-column list of the group's settings, a value editor that
// is a combo box or a slider, the description of the chosen setting, and
// Save and Quit. The state polls it every step.
#pragma once

#include <cstdint>

#include "Gui/GuiElement.h"

namespace CEGUI
{
class Combobox;
class EventArgs;
class MultiColumnList;
class Scrollbar;
} // namespace CEGUI

class AGuiFrontEndOptions : public AGuiElement
{
    GIMBREL_CLASS(AGuiFrontEndOptions)
public:
    enum
    {
        EDITOR_COMBO = 1,
        EDITOR_SLIDER = 2,
    };
    static constexpr float kSettingColumn = 0.7f;
    // The two columns leave this much of the list free.
    static constexpr float kColumnGap = 0.01f;
    static constexpr std::uint32_t kTextColour = 0xFFC8C8C8;
    static constexpr std::uint32_t kChangedColour = 0xFFC8FFFF;

    AGuiFrontEndOptions();
    ~AGuiFrontEndOptions() override;

    // Read and clear the buttons' clicked latches.
    bool WasSaveClicked();
    bool WasQuitClicked();
    void SetSaveEnabled(bool enabled);
    void SetQuitText(const char* text);

    void ClearSettings();
    // A row whose two cells carry the id.
    void AddSettingRow(int id, const char* name, const char* value, bool changed);
    int GetSettingCount() const;
    void SetSettingRow(int row, const char* name, const char* value, bool changed);
    // Tells the list that its items' data changed.
    void RefreshSettings();
    // The id of the first selected cell; -1 when none.
    int GetSelectedSetting() const;
    // Selects the row when it is in range.
    void SelectSetting(int row);

    // Items whose id is their position.
    void AddCategory(const char* text);
    void AddQuality(const char* text);
    // Shows the text of the item with that id.
    void SetCategory(int index);
    void SetQuality(int index);
    // The id of the item whose text is the box's text; -1 when none.
    int GetCategory() const;
    int GetQuality() const;
    void SetQualityVisible(bool visible);

    // The combo editor, emptied.
    void ShowValueCombo();
    void AddValueChoice(const char* text, int id);
    // Combo editor only: shows the first choice with that id.
    void SelectValueChoice(int id);
    // The slider from min to max at the value, stepping by one.
    void ShowValueSlider(int min, int max, int value);
    // Slider: always; combo: the text is one of the choices.
    bool HasValidValue() const;
    // Slider: the position's value rounded; combo: the chosen id, -1 when
    // the text is no choice.
    int GetNewValue() const;
    void SetNameLabel(const char* text);

    int GetEditorMode() const { return m_EditorMode; }
    CEGUI::Combobox* GetCategoryBox() const { return m_pCategory; }
    CEGUI::Combobox* GetQualityBox() const { return m_pQuality; }
    CEGUI::Combobox* GetValueCombo() const { return m_pValueCombo; }
    CEGUI::Scrollbar* GetValueScroll() const { return m_pValueScroll; }
    CEGUI::MultiColumnList* GetSettingsList() const { return m_pSettings; }
    CEGUI::Window* GetNameLabel() const { return m_pNameLabel; }
    CEGUI::Window* GetSaveButton() const { return m_pSave; }
    CEGUI::Window* GetQuitButton() const { return m_pQuit; }

private:
    bool OnColumnSized(const CEGUI::EventArgs& args);
    bool OnScrollMoved(const CEGUI::EventArgs& args);

    CEGUI::Window* m_pSave;
    CEGUI::Window* m_pQuit;
    CEGUI::Combobox* m_pCategory;
    CEGUI::Combobox* m_pQuality;
    CEGUI::Combobox* m_pValueCombo;
    CEGUI::Scrollbar* m_pValueScroll;
    CEGUI::MultiColumnList* m_pSettings;
    CEGUI::Window* m_pNameLabel;
    int m_EditorMode;
    int m_SliderMin;
    int m_SliderMax;
    bool m_bSizingColumn;
    bool m_bSnapping;
};
