// The options screen: value texts and editors for every kind of entry, the
// quality box against hand changes and presets, leaving without saving, and
// on a real device and GUI under a display, Save applying shadows and fog
// without a restart while the dialog stays drawn.
#include "Source/Gui/GuiTestSupport.h"
#include "Source/Render/RenderTestSupport.h"

#include <fstream>
#include <sstream>

#include "Gui/OptionsDialog.h"
#include "Render/RenderConVars.h"
#include "Render/ShadowMapRenderer.h"
#include "Root/ConVar.h"
#include "Root/ConsoleManager.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "Sound/SoundConVars.h"
#include "State/FrontEndDemoState.h"
#include "State/OptionsState.h"
#include "Support/TestFolder.h"

namespace
{

namespace fs = std::filesystem;

// Group indices of the entries the tests use.
constexpr int kShadowsRow = 6, kShadowTexRow = 7, kFogRow = 9, kParticleRow = 10;
// A row of the sound group, while the rows above belong to the render group. It means the music
// entry only after the dialog has switched to sound.
constexpr int kMusicRow = 2;

// Reads in binary, so the bytes arrive unconverted. A file that cannot be opened gives an empty
// string, and the searches in it then fail.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every numeric variable of the option groups back to its default.
void ResetOptionVariables()
{
    // The variables are globals that outlive a test, so the fixtures run this both before and
    // after each one; otherwise a value saved by one test would be the starting value of the next.
    // Entries without a variable are passed over.
    for (int group = 0; group < OPTION_GROUP_COUNT; ++group)
        for (int i = 0; i < GetOptionGroupSize(group); ++i)
            if (AConVar* var = GetOptionEntry(group, i).m_pVar)
                var->SetFloat(var->GetDefault());
}

// The creation mode is a global, set only around the constructor and put back at once so that
// nothing made later is created as client side. The caller owns the result.
AGameStateManager* MakeClientStates()
{
    g_NetworkedCreationMode = kCreatingClientSide;
    auto* states = new AGameStateManager();
    g_NetworkedCreationMode = kCreatingNoSide;
    return states;
}

TEST(OptionValueText, KeysByEntryFlags)
{
    // The last two numbers of the ranged variables are the minimum and maximum, as in their names;
    // plain has no range.
    AConVar range04("test_Range04", 0, 0, 0, 4), range03("test_Range03", 0, 0, 0, 3),
        range13("test_Range13", 1, 0, 1, 3), range01("test_Range01", 0, 0, 0, 1), range22("test_Range22", 2, 0, 2, 2),
        plain("test_Plain", 0);
    struct Case
    {
        AConVar* var;
        std::uint32_t flags;
        int value;
        const char* key;
    };
    // The quality names are centred on medium according to the number of values in the range. With
    // names counted from 0 for very low, the expected keys follow value - min + 2 - count / 2 in
    // whole numbers: 0..3 has four values and starts at very low, 1..3 has three and starts at
    // low, 2..2 has one and is medium. The 7 given to the 2..2 range is still medium, as a value
    // past the range must not run on to other names. For on and off, every value but 0 is on, so
    // -3 is too.
    const Case cases[] = {
        {&plain, OPTION_SHOW_ON_OFF, 1, "setting_on"},
        {&plain, OPTION_SHOW_ON_OFF, 0, "setting_off"},
        {&plain, OPTION_SHOW_ON_OFF, -3, "setting_on"},
        {&plain, OPTION_SHOW_TRUE_FALSE, 1, "setting_true"},
        {&plain, OPTION_SHOW_TRUE_FALSE, 0, "setting_false"},
        {&range04, OPTION_SHOW_QUALITY, 0, "setting_verylow"},
        {&range04, OPTION_SHOW_QUALITY, 2, "setting_med"},
        {&range04, OPTION_SHOW_QUALITY, 4, "setting_veryhigh"},
        {&range03, OPTION_SHOW_QUALITY, 0, "setting_verylow"},
        {&range03, OPTION_SHOW_QUALITY, 1, "setting_low"},
        {&range03, OPTION_SHOW_QUALITY, 2, "setting_med"},
        {&range03, OPTION_SHOW_QUALITY, 3, "setting_high"},
        {&range13, OPTION_SHOW_QUALITY, 1, "setting_low"},
        {&range13, OPTION_SHOW_QUALITY, 2, "setting_med"},
        {&range13, OPTION_SHOW_QUALITY, 3, "setting_high"},
        {&range01, OPTION_SHOW_QUALITY, 0, "setting_low"},
        {&range01, OPTION_SHOW_QUALITY, 1, "setting_med"},
        {&range22, OPTION_SHOW_QUALITY, 2, "setting_med"},
        {&range22, OPTION_SHOW_QUALITY, 7, "setting_med"},
        {&plain, OPTION_SHOW_QUALITY, 1, "setting_med"}, // no range: 0..1
        {&r_Shadows, OPTION_SHOW_NAMED, 2, "r_shadows_2"},
        {&plain, 0, 7, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.var->GetName()) + " " + std::to_string(c.flags) + " " + std::to_string(c.value));
        EXPECT_EQ(GetOptionValueKey(AOptionEntry{c.var, c.flags}, c.value), c.key);
    }
    // With no show flag the key is empty, and the text is the number itself, sign included.
    EXPECT_EQ(GetOptionValueText(AOptionEntry{&plain, 0}, -12), "-12");
    EXPECT_EQ(GetOptionValueText(AOptionEntry{&r_ShadowTexSize, 5}, 512), "512");
}

TEST(OptionEditor, ChoicesOrSliderByRange)
{
    AConVar pow2("test_Pow2", 1024, 0, 256, 4096, AConVar::FLAG_POWER_OF_TWO),
        pow2FromZero("test_Pow2Zero", 1, 0, 0, 8, AConVar::FLAG_POWER_OF_TWO), range10("test_Range10", 0, 0, 0, 10),
        range100("test_Range100", 0, 0, 0, 100), plain("test_Unranged", 3);
    struct Case
    {
        const AConVar* var;
        bool slider;
        std::vector<int> choices;
    };
    // A power-of-two variable lists only the powers within its range, so a minimum of 0 starts the
    // list at 1. Other ranges list every value when short and get a slider when long: 0..10 and
    // 0..100 stand on the two sides, and the exact limit is not tested. Without a range, or
    // without a variable, there is neither a slider nor a choice.
    const Case cases[] = {
        {&pow2, false, {256, 512, 1024, 2048, 4096}},
        {&pow2FromZero, false, {1, 2, 4, 8}},
        {&range10, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {&range100, true, {}},
        {&plain, false, {}},
        {nullptr, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.var ? c.var->GetName() : "none");
        const AOptionEditor editor = GetOptionEditor(c.var);
        EXPECT_EQ(editor.slider, c.slider);
        EXPECT_EQ(editor.choices, c.choices);
    }
    EXPECT_EQ(GetOptionEditor(&range100).max, 100);
}

// The options state over the headless GUI, in the game folder (nothing is
// saved here).
class OptionsStateTest : public GuiTest::StartedGuiTest
{
protected:
    OptionsStateTest() : StartedGuiTest(false) {}
    void SetUp() override
    {
        StartedGuiTest::SetUp();
        // The variables go back to their defaults before the state is made, because the screen
        // starts from their current values.
        ResetOptionVariables();
        m_console = std::make_unique<AConsoleManager>();
        m_states.reset(MakeClientStates());
        // A borrowed pointer: the test never deletes the state, and once Escape has left the
        // screen the checks go through m_states instead.
        m_state = new AFrontEndOptionsState();
        m_states->PushState(m_state);
    }
    void TearDown() override
    {
        // The states go first, while the console and the GUI they were made over still exist.
        m_states.reset();
        m_console.reset();
        ResetOptionVariables();
        StartedGuiTest::TearDown();
    }
    AGuiFrontEndOptions* Dialog() { return m_state->GetDialog(); }
    // Input and GUI run before the states, so the options state answers a key or a changed
    // selection in the same update.
    void Update()
    {
        m_game->Step();
        m_states->Run(1.0f / 30.0f);
    }
    void SelectRow(int row)
    {
        Dialog()->SelectSetting(row);
        Update();
    }
    // A value picked from the combo editor's list, once the editor shows
    // the row's value again after the last change.
    void Choose(int value)
    {
        Update();
        Dialog()->SelectValueChoice(value);
        Update();
    }
    std::string ValueCell(int row)
    {
        // The value stands in column 1. The grid row is also the entry's index in its group, so
        // the row constants serve for the list, for SelectSetting and for the pending values
        // alike; sorting the list would break that.
        return Dialog()
            ->GetSettingsList()
            ->getItemAtGridReference(CEGUI::MCLGridRef(unsigned(row), 1))
            ->getText()
            .c_str();
    }
    std::vector<std::string> Choices()
    {
        std::vector<std::string> texts;
        CEGUI::Combobox* box = Dialog()->GetValueCombo();
        for (size_t i = 0; i < box->getItemCount(); ++i)
            texts.push_back(box->getListboxItemFromIndex(i)->getText().c_str());
        return texts;
    }

    std::unique_ptr<AConsoleManager> m_console;
    std::unique_ptr<AGameStateManager> m_states;
    AFrontEndOptionsState* m_state = nullptr;
};

TEST_F(OptionsStateTest, StartsOnTheRenderGroupUnchanged)
{
    EXPECT_EQ(m_state->GetGroup(), OPTION_GROUP_RENDER);
    EXPECT_EQ(Dialog()->GetCategoryBox()->getText(), GetLocalisedText("render"));
    EXPECT_EQ(Dialog()->GetCategoryBox()->getItemCount(), 3u);
    // The defaults count as the high level, even though the default shadow texture of 1024 is not
    // the largest choice, which is 4096.
    EXPECT_EQ(Dialog()->GetQualityBox()->getText(), GetLocalisedText("quality_high"));
    EXPECT_EQ(Dialog()->GetSettingCount(), GetOptionGroupSize(OPTION_GROUP_RENDER));
    EXPECT_EQ(ValueCell(kShadowsRow), GetLocalisedText("r_shadows_3"));
    EXPECT_EQ(ValueCell(kShadowTexRow), "1024");
    EXPECT_EQ(ValueCell(kFogRow), GetLocalisedText("setting_on"));
    // With nothing changed there is nothing to save and the quit button reads "return". A pending
    // change enables Save and turns the other button into "discard".
    EXPECT_TRUE(Dialog()->GetSaveButton()->isDisabled());
    EXPECT_EQ(Dialog()->GetQuitButton()->getText(), GetLocalisedText("return"));
    EXPECT_TRUE(m_state->IsSceneVisible());
}

TEST_F(OptionsStateTest, ValueEditorFitsTheVariable)
{
    // Nothing selected: an empty combo and no description.
    EXPECT_EQ(Dialog()->GetEditorMode(), AGuiFrontEndOptions::EDITOR_COMBO);
    EXPECT_TRUE(Choices().empty());

    SelectRow(kShadowTexRow);
    EXPECT_EQ(Choices(), (std::vector<std::string>{"256", "512", "1024", "2048", "4096"}));
    EXPECT_EQ(Dialog()->GetValueCombo()->getText(), "1024");
    EXPECT_EQ(Dialog()->GetNameLabel()->getText(), GetLocalisedText("r_shadowtexsize_desc"));

    SelectRow(kShadowsRow);
    ASSERT_EQ(Choices().size(), 4u);
    EXPECT_EQ(Choices()[0], GetLocalisedText("r_shadows_0"));

    SelectRow(kParticleRow); // 25..200
    EXPECT_EQ(Dialog()->GetEditorMode(), AGuiFrontEndOptions::EDITOR_SLIDER);
    EXPECT_EQ(Dialog()->GetNewValue(), 100);

    // A text that is no choice applies nothing.
    SelectRow(kShadowTexRow);
    // 700 lies inside 256..4096 but is not a power of two, so it matches none of the five choices.
    // Neither the entry nor the state may count as changed.
    Dialog()->GetValueCombo()->setText("700");
    Update();
    EXPECT_FALSE(IsPendingOptionChanged(OPTION_GROUP_RENDER, kShadowTexRow));
    EXPECT_FALSE(m_state->IsChanged());
}

TEST_F(OptionsStateTest, HandChangesShowUserQualityAndPresetsChangeOnlyPendingValues)
{
    // Edits go to a pending value kept per group and entry, and the variable keeps its own until
    // Save: the shadows are 1 pending while r_Shadows stays 3. One entry away from its preset is
    // enough to make the level a user one.
    SelectRow(kShadowsRow);
    Choose(1);
    EXPECT_EQ(GetPendingOptionValue(OPTION_GROUP_RENDER, kShadowsRow), 1.0f);
    EXPECT_EQ(r_Shadows.GetInt(), 3) << "pending only";
    EXPECT_EQ(m_state->GetQuality(), OPTION_LEVEL_USER);
    EXPECT_EQ(Dialog()->GetQualityBox()->getText(), GetLocalisedText("quality_user"));
    EXPECT_TRUE(m_state->IsChanged());
    EXPECT_FALSE(Dialog()->GetSaveButton()->isDisabled());
    EXPECT_EQ(Dialog()->GetQuitButton()->getText(), GetLocalisedText("discard"));
    EXPECT_EQ(Dialog()->GetSettingsList()->getFirstSelectedItem()->getID(), unsigned(kShadowsRow))
        << "the row stays selected";

    // Choosing the user level changes nothing.
    Dialog()->SetQuality(OPTION_LEVEL_USER);
    Update();
    EXPECT_EQ(GetPendingOptionValue(OPTION_GROUP_RENDER, kShadowsRow), 1.0f);

    // The low preset: every preset entry to its minimum, variables kept.
    Dialog()->SetQuality(OPTION_LEVEL_LOW);
    Update();
    EXPECT_EQ(m_state->GetQuality(), OPTION_LEVEL_LOW);
    EXPECT_EQ(GetPendingOptionValue(OPTION_GROUP_RENDER, kShadowsRow), 0.0f);
    EXPECT_EQ(GetPendingOptionValue(OPTION_GROUP_RENDER, kShadowTexRow), 256.0f);
    EXPECT_EQ(r_Shadows.GetInt(), 3);
    EXPECT_EQ(r_ShadowTexSize.GetInt(), 1024);
    EXPECT_EQ(ValueCell(kShadowTexRow), "256");

    // Back at every maximum by hand is the high level again.
    Dialog()->SetQuality(OPTION_LEVEL_HIGH);
    Update();
    SelectRow(kShadowsRow);
    Choose(2);
    EXPECT_EQ(m_state->GetQuality(), OPTION_LEVEL_USER);
    Choose(3);
    EXPECT_EQ(m_state->GetQuality(), OPTION_LEVEL_HIGH);
}

TEST_F(OptionsStateTest, GroupsSwitchAndEscapeDropsTheChanges)
{
    const fs::path settings = fs::current_path() / "settings.xml";
    // The game folder may already hold a settings file, so the test compares with what was there
    // and does not demand that there be none.
    const bool hadFile = fs::exists(settings);
    Dialog()->SetCategory(OPTION_GROUP_SOUND);
    Update();
    EXPECT_EQ(m_state->GetGroup(), OPTION_GROUP_SOUND);
    // The quality presets belong to the render group, so the box is hidden for sound and returns
    // with the render group.
    EXPECT_FALSE(Dialog()->GetQualityBox()->isVisible());
    EXPECT_EQ(Dialog()->GetSettingCount(), 5);
    SelectRow(kMusicRow);
    Choose(0);
    EXPECT_EQ(ValueCell(kMusicRow), GetLocalisedText("setting_off"));
    EXPECT_TRUE(m_state->IsChanged());

    Dialog()->SetCategory(OPTION_GROUP_RENDER);
    Update();
    EXPECT_TRUE(Dialog()->GetQualityBox()->isVisible());
    EXPECT_TRUE(m_state->IsChanged()) << "a change in any group counts";

    // Escape leaves the screen without saving, so the change made in the sound group has to go
    // although the render group is showing.
    m_game->m_source.SetKey(KEY_ESCAPE, true);
    Update();
    m_game->m_source.SetKey(KEY_ESCAPE, false);
    // The pending values are read through free functions, not through the state, so they can still
    // be checked after the screen has been left.
    EXPECT_TRUE(g_MusicEnabled.GetBool());
    EXPECT_FALSE(IsPendingOptionChanged(OPTION_GROUP_SOUND, kMusicRow));
    EXPECT_TRUE(m_states->GetTopState()->IsKindOf(AFrontEndDemoState::StaticClassInfo()));
    EXPECT_EQ(fs::exists(settings), hadFile) << "only Save writes the file";
}

// A game folder of links to the built one, with its own "settings.xml".
class LinkedGameFolder
{
public:
    LinkedGameFolder()
    {
        m_folder = TestFolders::TestFolder("State_OptionsState");
        // Links left by an earlier run are cleared first, since create_symlink fails on a name
        // that exists. Removing a link leaves the file it points to alone.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // "settings.xml" is not linked: a write through such a link would change the file in the
        // built folder.
        for (const auto& entry : fs::directory_iterator(QUILL_GAME_DIR))
            if (entry.path().filename() != "settings.xml")
                fs::create_symlink(entry.path(), m_folder / entry.path().filename());
        m_previous = fs::current_path();
        // The working directory belongs to the whole process, so the destructor puts the old one
        // back. The folder itself stays on disk until the next run clears it.
        fs::current_path(m_folder);
    }
    ~LinkedGameFolder() { fs::current_path(m_previous); }
    const fs::path& Path() const { return m_folder; }

private:
    fs::path m_folder;
    fs::path m_previous;
};

class OptionsStateDeviceTest : public RenderTest::RenderManagerTest
{
protected:
    void SetUp() override
    {
        // The folder comes first, because the objects made after it work in the current directory,
        // and Save writes "settings.xml" there.
        m_folder = std::make_unique<LinkedGameFolder>();
        ResetOptionVariables();
        RenderManagerTest::SetUp();
        m_input = std::make_unique<AInputManager>();
        m_input->SetSource(&m_source);
        m_gui = std::make_unique<AGuiManager>();
        // The log file name has to be set before CreateRenderObjects, after which the GUI is
        // expected to be running.
        m_gui->SetLogFileName((m_folder->Path() / "CEGUI.log").string());
        m_render->CreateRenderObjects();
        ASSERT_TRUE(m_gui->IsStarted());
        m_console = std::make_unique<AConsoleManager>();
        m_states.reset(MakeClientStates());
    }
    // This also runs when an assertion in SetUp has failed; the pointers not yet filled are then
    // empty, and resetting them does nothing. The folder goes last, so everything else is taken
    // down while its directory is still the current one.
    void TearDown() override
    {
        m_states.reset();
        m_console.reset();
        m_gui.reset();
        m_input.reset();
        RenderManagerTest::TearDown();
        ResetOptionVariables();
        m_folder.reset();
    }
    // Input, GUI, states and then drawing: what the state changes in a frame is already in the
    // pixels returned for it.
    std::vector<uint32_t> Frame()
    {
        m_input->Run(1.0f / 30.0f);
        m_gui->Run(1.0f / 30.0f);
        m_states->Run(1.0f / 30.0f);
        m_render->RenderFrame();
        return Front();
    }

    std::unique_ptr<LinkedGameFolder> m_folder;
    ScriptedInputSource m_source;
    std::unique_ptr<AInputManager> m_input;
    std::unique_ptr<AGuiManager> m_gui;
    std::unique_ptr<AConsoleManager> m_console;
    std::unique_ptr<AGameStateManager> m_states;
};

TEST_F(OptionsStateDeviceTest, SaveAppliesShadowsAndFogAtOnceAndKeepsTheDialog)
{
    ASSERT_NE(m_render->GetShadowRenderer(), nullptr);
    EXPECT_EQ(m_render->GetShadowRenderer()->GetTextureSize(), 1024);
    auto* state = new AFrontEndOptionsState();
    m_states->PushState(state);
    AGuiFrontEndOptions* dialog = state->GetDialog();
    Frame();

    // Each action gets a frame of its own: the state has to take up the selected row, and the
    // editor has to show its value, before a value is picked for it.
    dialog->SelectSetting(kShadowTexRow);
    Frame();
    dialog->SelectValueChoice(512);
    Frame();
    dialog->SelectSetting(kFogRow);
    Frame();
    dialog->SelectValueChoice(0);
    Frame();
    EXPECT_EQ(r_Fog.GetInt(), 1) << "pending until Save";
    // Presses the button without moving the mouse; the next frame lets the state act on it.
    LatchGuiButton(dialog->GetSaveButton());
    Frame();

    EXPECT_TRUE(state->WasSaved());
    EXPECT_EQ(r_ShadowTexSize.GetInt(), 512);
    EXPECT_EQ(r_Fog.GetInt(), 0);
    // The renderer is fetched again for each check, not kept from before Save, so the checks also
    // hold if Save replaces it.
    EXPECT_TRUE(m_render->GetShadowRenderer()->UsesTexture());
    EXPECT_EQ(m_render->GetShadowRenderer()->GetTextureSize(), 512);
    // Starts at 1, so the check for 0 cannot pass on a value that was never written.
    uint32_t fog = 1;
    ASSERT_EQ(Device()->GetRenderState(Gfx::RS::FogEnable, &fog), Gfx::Ok);
    EXPECT_EQ(fog, 0u);
    // The relative path leads into the linked folder, which is the current directory for the whole
    // test.
    const std::string saved = ReadWhole("settings.xml");
    EXPECT_NE(saved.find("<Var Name=\"r_ShadowTexSize\" Value=\"512\" />"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<Var Name=\"r_Fog\" Value=\"0\" />"), std::string::npos) << saved;
    // After Save the pending values and the variables agree again, so nothing counts as changed
    // and the button is disabled as at the start.
    EXPECT_TRUE(dialog->GetSaveButton()->isDisabled());
    EXPECT_FALSE(state->IsChanged());

    // The next frame still shows the dialog where it stands.
    const std::vector<uint32_t> frame = Frame();
    ASSERT_FALSE(frame.empty());
    const CEGUI::Rectf rect = dialog->GetRootWindow()->getUnclippedOuterRect().get();
    // Four pixels are left out on every side, so the edge of the dialog does not count.
    const int x0 = int(rect.left()) + 4, y0 = int(rect.top()) + 4, x1 = int(rect.right()) - 4,
              y1 = int(rect.bottom()) - 4;
    // The pixel near the screen's corner stands for the clear colour, which requires that the
    // dialog does not reach that far.
    const uint32_t corner = At(frame, 2, 2);
    // Fewer than half of the pixels may be near the clear colour. A dialog of 408 by 308 leaves
    // 400 by 300, or 120000 pixels, of which fewer than 60000 may match; without the dialog nearly
    // all of them would.
    const int area = (x1 - x0) * (y1 - y0);
    EXPECT_LT(CountNear(frame, x0, y0, x1, y1, corner, 4), area / 2) << "the dialog is drawn over the clear colour";
}

} // namespace
