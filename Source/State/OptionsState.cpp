/*
 * Lets the user edit the options one group at a time through a dialog that is polled on each
 * Update. Edits go into pending values first; saving applies them and writes the settings, while
 * leaving resets them. m_Group, m_Quality and m_SelectedRow remember what the dialog last showed,
 * and a difference from its current selection is what triggers work. Group and quality are handled
 * before the row, and the row before the edited value, because each depends on the one before it.
 */
#include "State/OptionsState.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Gui/OptionsDialog.h"
#include "Input/InputManager.h"
#include "Locale/LocaleManager.h"
#include "Render/RenderManager.h"
#include "Root/ConVar.h"
#include "Root/ConsoleManager.h"
#include "Root/GameState.h"
#include "State/FrontEndDemoState.h"

GIMBREL_REGISTER_CREATABLE(AFrontEndOptionsState, AFrontEndBaseState)

namespace
{

// Ordered from lowest to highest with "setting_med" in the middle, which the word calculation in
// GetOptionValueKey relies on.
const char* const kQualityWords[] = {"setting_verylow", "setting_low", "setting_med", "setting_high",
                                     "setting_veryhigh"};
constexpr int kQualityWordCount = int(std::size(kQualityWords));

// ASCII lower case only.
std::string LowerCase(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Returns a copy, so the result stays valid when the key is a temporary. A key without a text is
// shown as itself.
std::string Localised(const std::string& key)
{
    const char* text = GetLocalisedText(key.c_str());
    return text ? text : key;
}

} // namespace

// The flags are tested in order and the first match wins. An empty result tells GetOptionValueText
// to print the plain number.
std::string GetOptionValueKey(const AOptionEntry& entry, int value)
{
    const AConVar* var = entry.m_pVar;
    if (entry.m_Flags & OPTION_SHOW_ON_OFF)
        return value != 0 ? "setting_on" : "setting_off";
    if (entry.m_Flags & OPTION_SHOW_TRUE_FALSE)
        return value != 0 ? "setting_true" : "setting_false";
    if (entry.m_Flags & OPTION_SHOW_QUALITY)
    {
        int min = 0, max = 1;
        if (var && var->IsRanged())
        {
            min = RoundHalfUp(var->GetMinimum());
            max = RoundHalfUp(var->GetMaximum());
        }
        const int n = std::max(1, std::min(max - min + 1, kQualityWordCount));
        // Centres short ranges on the middle word. A range of 0 to 2 has n = 3 and a shift of 1,
        // giving low, med and high; 0 to 4 has n = 5 and no shift, so it uses all five words.
        // Values outside the range take the nearest end.
        const int word = std::clamp(value - min, 0, n - 1) + 2 - n / 2;
        return kQualityWords[std::clamp(word, 0, kQualityWordCount - 1)];
    }
    if ((entry.m_Flags & OPTION_SHOW_NAMED) && var)
    {
        char key[128];
        // Builds one key per value: a variable called "Shadow" with value 2 gives "shadow_2".
        // Longer names are cut to fit the buffer.
        std::snprintf(key, sizeof key, "%s_%i", var->GetName(), value);
        return LowerCase(key);
    }
    return std::string();
}

std::string GetOptionValueText(const AOptionEntry& entry, int value)
{
    const std::string key = GetOptionValueKey(entry, value);
    if (!key.empty())
        return Localised(key);
    char text[32];
    return FormatIntText(value, text, int(sizeof text));
}

// Picks a list of choices or a slider for a ranged variable. A null or unranged one gets the
// editor as constructed, so callers may pass null.
AOptionEditor GetOptionEditor(const AConVar* var)
{
    AOptionEditor editor;
    if (!var || !var->IsRanged())
        return editor;
    editor.min = RoundHalfUp(var->GetMinimum());
    editor.max = RoundHalfUp(var->GetMaximum());
    if (var->GetFlags() & AConVar::FLAG_POWER_OF_TWO)
    {
        // Doubling from below 1 would never grow.
        for (long long choice = std::max(editor.min, 1); choice <= editor.max; choice *= 2)
            editor.choices.push_back(int(choice));
    }
    else if ((long long)editor.max - editor.min <= 10)
    {
        for (int choice = editor.min; choice <= editor.max; ++choice)
            editor.choices.push_back(choice);
    }
    else
        editor.slider = true;
    return editor;
}

AFrontEndOptionsState::AFrontEndOptionsState(AGameStartSettings* settings)
    : AFrontEndBaseState(settings, true, false), m_pDialog(new AGuiFrontEndOptions()), m_Group(OPTION_GROUP_RENDER),
      m_Quality(OPTION_LEVEL_USER), m_SelectedRow(NO_ROW), m_bChanged(false), m_bSaved(false)
{
    // Clears leftover edits before the group level and the rows are read from the pending values.
    ResetPendingOptions();
    m_Quality = GetOptionGroupLevel(m_Group);
    // Groups and levels are added in numeric order, since the dialog's selections are later used
    // directly as group and level numbers.
    for (int group = 0; group < OPTION_GROUP_COUNT; ++group)
        m_pDialog->AddCategory(Localised(GetOptionGroupKey(group)).c_str());
    for (int level = OPTION_LEVEL_LOW; level <= OPTION_LEVEL_USER; ++level)
        m_pDialog->AddQuality(Localised(GetOptionGroupLevelKey(level)).c_str());
    m_pDialog->SetCategory(m_Group);
    m_pDialog->SetQuality(m_Quality);
    FillSettings();
    FillValueEditor();
    m_bChanged = false;
    m_pDialog->SetSaveEnabled(false);
    m_pDialog->SetQuitText(Localised("return").c_str());
}

AFrontEndOptionsState::~AFrontEndOptionsState()
{
    delete m_pDialog;
}

bool AFrontEndOptionsState::IsSceneVisible()
{
    return true;
}

// String variables show their current text, not a pending value. Those with FLAG_RESERVED keep
// their fraction; the rest are rounded to an integer and worded by GetOptionValueText. An entry
// without a variable gives two empty texts.
void AFrontEndOptionsState::SettingTexts(int index, std::string& name, std::string& value) const
{
    const AOptionEntry& entry = GetOptionEntry(m_Group, index);
    const AConVar* var = entry.m_pVar;
    name = var ? Localised(LowerCase(var->GetName())) : std::string();
    if (!var)
        value.clear();
    else if (var->IsString())
        value = Localised(var->GetString());
    else if (var->GetFlags() & AConVar::FLAG_RESERVED)
    {
        char text[32];
        value = FormatFloatText(GetPendingOptionValue(m_Group, index), text, int(sizeof text));
    }
    else
        value = GetOptionValueText(entry, RoundHalfUp(GetPendingOptionValue(m_Group, index)));
}

void AFrontEndOptionsState::FillSettings()
{
    m_pDialog->ClearSettings();
    std::string name, value;
    // Every option gets a row, even one without a variable, so that a row number is also the
    // option's index in the group.
    for (int i = 0; i < GetOptionGroupSize(m_Group); ++i)
    {
        SettingTexts(i, name, value);
        m_pDialog->AddSettingRow(i, name.c_str(), value.c_str(), IsPendingOptionChanged(m_Group, i));
    }
    m_SelectedRow = NO_ROW;
}

// Rewrites the rows in place when their number still fits and rebuilds the list otherwise, then
// selects the earlier row again.
void AFrontEndOptionsState::RefreshSettings()
{
    const int count = GetOptionGroupSize(m_Group);
    // Saved first because FillSettings resets m_SelectedRow.
    const int selected = m_SelectedRow;
    if (m_pDialog->GetSettingCount() == count)
    {
        std::string name, value;
        for (int i = 0; i < count; ++i)
        {
            SettingTexts(i, name, value);
            m_pDialog->SetSettingRow(i, name.c_str(), value.c_str(), IsPendingOptionChanged(m_Group, i));
        }
        m_pDialog->RefreshSettings();
    }
    else
        FillSettings();
    m_pDialog->SelectSetting(selected);
    // This marker makes the next row comparison in Update see a change, so the value editor is
    // filled again even though the same row is selected.
    m_SelectedRow = REFILL_EDITOR;
}

// Shows the editor that suits the selected row. With no row, or with an unranged variable, it
// leaves an empty combo and no description.
void AFrontEndOptionsState::FillValueEditor()
{
    const AConVar* var = m_SelectedRow >= 0 ? GetOptionEntry(m_Group, m_SelectedRow).m_pVar : nullptr;
    const AOptionEditor editor = GetOptionEditor(var);
    if (!var || !var->IsRanged())
    {
        m_pDialog->ShowValueCombo();
        m_pDialog->SetNameLabel("");
        return;
    }
    const int value = RoundHalfUp(GetPendingOptionValue(m_Group, m_SelectedRow));
    if (editor.slider)
        m_pDialog->ShowValueSlider(editor.min, editor.max, value);
    else
    {
        const AOptionEntry& entry = GetOptionEntry(m_Group, m_SelectedRow);
        m_pDialog->ShowValueCombo();
        for (int choice : editor.choices)
            m_pDialog->AddValueChoice(GetOptionValueText(entry, choice).c_str(), choice);
        m_pDialog->SelectValueChoice(value);
    }
    // Looked up without the fallback to the key, so an option without a description shows an empty
    // label, not a raw "_desc" key.
    const char* description = FindLocalisedText((LowerCase(var->GetName()) + "_desc").c_str());
    m_pDialog->SetNameLabel(description ? description : "");
}

// Looks through all groups, not just the one on show, because edits made in another group are
// still waiting to be saved. The search stops at the first change.
void AFrontEndOptionsState::UpdateButtons()
{
    m_bChanged = false;
    for (int group = 0; group < OPTION_GROUP_COUNT && !m_bChanged; ++group)
        for (int i = 0; i < GetOptionGroupSize(group) && !m_bChanged; ++i)
            m_bChanged = IsPendingOptionChanged(group, i);
    m_pDialog->SetSaveEnabled(m_bChanged);
    m_pDialog->SetQuitText(Localised(m_bChanged ? "discard" : "return").c_str());
}

void AFrontEndOptionsState::ApplyNewValue(int value)
{
    // A value that is not taken over ends here, which spares the list and the editor a refresh.
    if (!SetPendingOptionValue(m_Group, m_SelectedRow, float(value)))
        return;
    // A single edit can move the group to another level. Storing it together with the dialog's
    // selection keeps the next Update from taking it for a choice by the user and applying a
    // preset.
    m_Quality = GetOptionGroupLevel(m_Group);
    m_pDialog->SetQuality(m_Quality);
    RefreshSettings();
    UpdateButtons();
}

void AFrontEndOptionsState::Update(float dt)
{
    AFrontEndBaseState::Update(dt);
    const int category = m_pDialog->GetCategory();
    // A category of -1 means no selection and is treated as no change.
    if (category == m_Group || category == -1)
    {
        const int quality = m_pDialog->GetQuality();
        if (quality != m_Quality && quality != -1)
        {
            m_Quality = quality;
            // Choosing the user level only records the choice and leaves the values as they are;
            // any other level overwrites the whole group with the high or the low preset.
            if (quality != OPTION_LEVEL_USER)
            {
                ApplyQualityPresetToGroup(m_Group, quality == OPTION_LEVEL_HIGH);
                RefreshSettings();
                UpdateButtons();
            }
        }
    }
    else
    {
        m_Group = category;
        m_Quality = GetOptionGroupLevel(m_Group);
        m_pDialog->SetQuality(m_Quality);
        m_pDialog->SetQualityVisible(m_Group == OPTION_GROUP_RENDER);
        // The old rows belong to the previous group, so the list is rebuilt and its selection
        // dropped before the row is read below.
        FillSettings();
        FillValueEditor();
        UpdateButtons();
    }

    const int row = m_pDialog->GetSelectedSetting();
    // The editor must follow the row before its value is read; otherwise a value entered for the
    // old row would be written to the new one.
    if (row != m_SelectedRow)
    {
        m_SelectedRow = row;
        FillValueEditor();
    }
    if (m_SelectedRow >= 0 && m_pDialog->HasValidValue())
        ApplyNewValue(m_pDialog->GetNewValue());

    if (m_pDialog->WasSaveClicked())
    {
        // Applying has to come before ResetPendingOptions, which would discard the edits. The
        // settings are written last, and the list is then rebuilt so that no row is still marked
        // as changed.
        ApplyPendingOptions();
        m_bSaved = true;
        if (g_pRenderManager)
            g_pRenderManager->RestartRender();
        ResetPendingOptions();
        if (g_pConsoleManager)
            g_pConsoleManager->SaveSettings();
        FillSettings();
        FillValueEditor();
        m_bChanged = false;
        m_pDialog->SetSaveEnabled(false);
        m_pDialog->SetQuitText(Localised("return").c_str());
    }

    // Runs after the save, so a step with both clicks keeps the changes. The start settings move
    // on to the demo state, and nothing of this state is used after SetState.
    if (m_pDialog->WasQuitClicked() || (g_pInputManager && g_pInputManager->WasKeyPressed(KEY_ESCAPE)))
    {
        ResetPendingOptions();
        if (g_pClientStateManager)
            g_pClientStateManager->SetState(new AFrontEndDemoState(TakeStartSettings()));
    }
}
