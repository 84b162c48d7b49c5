// The level-builder state over the whole headless game with the shipped
// data and fake views: entering from the attract mode and back from a test
// run, the selection and its tint, typed and stepped placement, user data,
// nudging, the quit question, the step's routing table, the palette and
// the opening of levels by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Gui/GuiLevelBuilderUserData.h"
#include "Gui/GuiManager.h"
#include "Gui/GuiMessageBox.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Network/NetworkManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Root/GameLoader.h"
#include "Root/RootConVars.h"
#include "State/CameraManager.h"
#include "State/FrontEndDemoState.h"
#include "State/FrontEndStates.h"
#include "State/LevelBuilderState.h"
#include "State/PopupStates.h"
#include "Support/HeadlessGame.h"
#include "Support/LayoutDefinitions.h"
#include "Support/LevelBuilderFakeViews.h"
#include "Unit/Unit.h"
#include "Unit/UnitActiveGhost.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

namespace
{

using TestSupport::FakeLevelBuilderPanel;

// Key numbers as Input().SetKey takes them; they agree with the DirectInput scan codes.
constexpr int KEY_R = 19, KEY_T = 20, KEY_O = 24, KEY_P = 25, KEY_RETURN = 28, KEY_COMMA = 51,
              KEY_PERIOD = 52;

class LevelBuilder : public ::testing::Test
{
protected:
    // Puts a new builder state in place and returns it, or null if another state ends up on top.
    // Without a name the settings keep their default, which opens a new level.
    ALevelBuilderGameState* Enter(const char* levelName = nullptr)
    {
        auto* settings = new AGameStartSettings;
        // The name is cut to the size of the settings' buffer and always ends in a zero.
        if (levelName)
            std::snprintf(settings->m_LevelName, sizeof(settings->m_LevelName), "%s", levelName);
        g_pClientStateManager->SetState(new ALevelBuilderGameState(settings));
        return Builder();
    }
    // Checks the class before the cast, because a popup such as the quit question can be the top
    // state; the result is then null.
    ALevelBuilderGameState* Builder() const
    {
        AGameState* top = g_pClientStateManager->GetTopState();
        return top && top->IsKindOf(ALevelBuilderGameState::StaticClassInfo())
                   ? static_cast<ALevelBuilderGameState*>(top)
                   : nullptr;
    }
    FakeLevelBuilderPanel& Panel() { return *views.views.panel; }
    TestSupport::FakeLevelBuilderScene& Scene() { return *views.views.scene; }

    // The keys down for one step, then up for one.
    void Press(std::initializer_list<int> keys)
    {
        // Holding the keys for one whole step and releasing them for another makes each call a
        // fresh press, so the same key can be sent twice in a row. A call therefore advances the
        // game by two steps.
        for (int key : keys)
            game.Input().SetKey(key, true);
        game.Step();
        for (int key : keys)
            game.Input().SetKey(key, false);
        game.Step();
    }
    // A test run's return: race01 opened in the running session, rebuilt,
    // its ghosts on the client.
    ALevelBuilderGameState* EnterRace()
    {
        // The session is started before the builder is entered, which is what sets this apart from
        // coming out of the attract mode, where the builder starts one itself.
        EXPECT_TRUE(g_pNetworkManager->StartLocalSession());
        ALevelBuilderGameState* builder = Enter("race01");
        // Both conditions matter: the rebuild may be over before the first ghosts have reached the
        // client, and the tint tests need those ghosts.
        EXPECT_TRUE(game.StepUntil([&] { return !builder->IsRebuildPending() && ClientGhostCount() > 0; }, 60, 5));
        game.Steps(10, 5);
        return builder;
    }
    static const AMapRoomGraph* Graph()
    {
        // Null when the server has no map area, so callers check before they use it.
        const AMapArea* area = g_pServerWorldMapManager->GetMapArea();
        return area ? area->GetRoomGraph() : nullptr;
    }
    static int ClientGhostCount() { return g_pClientUnitManager->GetMainMap().GetCount(); }
    // The section's ghosts that can be tinted, and how many carry the tint.
    static std::pair<int, int> Tinted(int section)
    {
        std::pair<int, int> counts = {0, 0};
        // With no graph or no such room the loop does not run and both counts stay zero. A test
        // that wants tinted ghosts must therefore also check that the first count is above zero.
        const AMapRoomNode* node = Graph() ? Graph()->GetRoom(section) : nullptr;
        for (int i = 0; node && i < node->GetUnitCount(); ++i)
        {
            AUnitId id = node->GetUnit(i)->GetGhostId(0);
            id.ClearSide();
            AUnit* ghost = g_pClientUnitManager->FindUnit(id);
            // Only model units have a render item to tint; other ghosts are left out of both
            // counts, so a fully tinted section gives two equal numbers.
            if (ghost && ghost->IsKindOf(ACLUnitModel::StaticClassInfo()))
            {
                ++counts.first;
                counts.second += static_cast<ACLUnitModel*>(ghost)->GetRenderItem().m_TintColour ==
                                 ALevelBuilderGameState::GetSelectionTint();
            }
        }
        return counts;
    }

    // Declared before the game, so the fake views are set up first and outlive it when the fixture
    // is torn down.
    TestSupport::FakeViewsScope views;
    TestSupport::HeadlessSystem game;
};

TEST_F(LevelBuilder, FromTheAttractModeStartsASessionAndANewLevelAndRestoresTheCursor)
{
    // Hidden beforehand, so that both changes can be seen: the builder shows the cursor, and
    // leaving it brings back the hidden state.
    g_pInputManager->SetShowCursor(false);
    ALevelBuilderGameState* builder = Enter();
    ASSERT_NE(builder, nullptr);
    EXPECT_STREQ(builder->GetLevelName(), "_unnamed_");
    EXPECT_TRUE(builder->IsUnnamed());
    EXPECT_FALSE(builder->IsChanged());
    EXPECT_NE(builder->GetLevel(), nullptr);
    EXPECT_EQ(builder->CountSections(), 0);
    EXPECT_TRUE(g_pNetworkManager->IsLocalSession());
    EXPECT_TRUE(g_pInputManager->GetShowCursor());
    EXPECT_EQ(views.views.imageLoads, 1);
    EXPECT_EQ(Panel().title, "_unnamed_");
    // Setting another state ends the builder's turn; the builder pointer is not used after this.
    g_pClientStateManager->SetState(new AGameState());
    EXPECT_FALSE(g_pInputManager->GetShowCursor());
}

TEST_F(LevelBuilder, BackFromATestRunReopensTheLevelAndWalksTheSelection)
{
    ALevelBuilderGameState* builder = EnterRace();
    ASSERT_NE(builder, nullptr);
    EXPECT_STREQ(builder->GetLevelName(), "race01");
    EXPECT_FALSE(builder->IsUnnamed());
    EXPECT_EQ(builder->CountSections(), 14);
    ASSERT_NE(Graph(), nullptr);
    EXPECT_EQ(Graph()->GetRoomCount(), 14);
    EXPECT_GT(ClientGhostCount(), 0);

    // A selection of none counts as -1: period selects section 0.
    Press({KEY_PERIOD});
    Press({KEY_PERIOD});
    // Starting from -1, the first press gives 0 and the second 1.
    ASSERT_EQ(builder->GetSingleSelection(), 1);
    // The tint is read from the ghosts' render items, so the game runs on a little before they are
    // counted.
    game.Steps(2, 5);
    const auto selected = Tinted(1);
    EXPECT_GT(selected.first, 0);
    EXPECT_EQ(selected.second, selected.first);
    Press({KEY_COMMA});
    EXPECT_EQ(builder->GetSingleSelection(), 0);
    EXPECT_EQ(Tinted(1).second, 0);
    Press({KEY_COMMA});
    EXPECT_EQ(builder->GetSingleSelection(), 0) << "no section before the first";
}

TEST_F(LevelBuilder, TypedOffsetsApplyAfterAPauseAndArrowStepsAtOnce)
{
    ALevelBuilderGameState* builder = EnterRace();
    builder->SelectSection(2, -1);
    game.Steps(2);
    RMRoom* room = builder->GetSection(2);
    // A copy, since the room's own offset changes during the test and the later checks compare
    // against the start.
    const D3DXVECTOR3 before = room->GetOffsetPos();

    Panel().offsets = before + D3DXVECTOR3(3.0f, 0.0f, 0.0f);
    game.Step();
    // The step that first sees the typed value starts the wait at 1.5 s.
    EXPECT_FLOAT_EQ(builder->GetPlacementApplyDelay(), 1.5f);
    // A step is a thirtieth of a second: 40 steps are 1.33 s, short of the 1.5 s wait, and the 6
    // after them bring it to 1.53 s.
    game.Steps(40);
    EXPECT_FLOAT_EQ(room->GetOffsetPos().x, before.x) << "1.33 s after it was first seen";
    game.Steps(6);
    EXPECT_FLOAT_EQ(room->GetOffsetPos().x, before.x + 3.0f);
    EXPECT_TRUE(builder->IsChanged());

    // Lets the rebuild from the typed offset finish, so that the pending one checked at the end
    // comes from the arrow step.
    game.Steps(3);
    Panel().offsets.y += 5.0f;
    // Marks the change as made with the arrows and not typed, which is what lets it skip the wait.
    Panel().offsetStepped = true;
    const int updates = Panel().updates;
    game.Step();
    Panel().offsetStepped = false;
    EXPECT_EQ(Panel().updates, updates + 1);
    EXPECT_FLOAT_EQ(room->GetOffsetPos().y, before.y + 5.0f);
    EXPECT_TRUE(builder->IsRebuildPending()) << "the rebuild waits for the next step";
}

// Every edit starts the wait again. The second comes 30 steps after the first, and 40 steps later
// the first is 2.33 s old, well past 1.5 s, yet nothing has been applied. After 6 more steps the
// second is 1.53 s old and its value goes in.
TEST_F(LevelBuilder, EditedUserDataApplyAfterTheLastEdit)
{
    ALevelBuilderGameState* builder = EnterRace();
    builder->SelectSection(3, -1);
    game.Steps(2);
    // Group 0 holds the section's own data under its type's name; the groups after it belong to
    // its entities.
    ASSERT_GE(Panel().GetUserDataCount(), 1);
    AGuiLevelBuilderUserData* section = Panel().GetUserData(0);
    EXPECT_STREQ(section->GetName(), builder->GetSection(3)->GetSpaceType()->GetName());
    // These keys are listed even where the section has no value for them, so they can be filled
    // in.
    for (const char* key : {"BlockSpawn", "CheckPoint", "CheckPointOrder", "Tutorial"})
        EXPECT_NE(section->FindValue(key, nullptr), nullptr) << key;

    section->SetValue("Tutorial", "2", true);
    Panel().userDataChanged = true;
    game.Steps(30);
    section->SetValue("Tutorial", "3", true);
    Panel().userDataChanged = true;
    game.Steps(40);
    EXPECT_STREQ(builder->GetSection(3)->GetUserData().GetStringOrEmpty("Tutorial"), "") << "1.33 s after";
    game.Steps(6);
    EXPECT_STREQ(builder->GetSection(3)->GetUserData().GetStringOrEmpty("Tutorial"), "3");
    EXPECT_TRUE(builder->IsChanged());
}

TEST_F(LevelBuilder, ShiftNudgesAnEntityGroupEveryQuarterSecondButNeverTheSection)
{
    ALevelBuilderGameState* builder = EnterRace();
    // The start section holds entities of its own.
    builder->SelectSection(0, -1);
    game.Steps(2);
    ASSERT_GE(Panel().GetUserDataCount(), 2);
    float pos[3] = {};
    ASSERT_TRUE(Panel().GetUserData(1)->GetFloats("Pos", pos, 3));
    // The panel's text is read back each time, so movement is measured against this first reading.
    const float startX = pos[0];

    Panel().SelectUserDataEntry(0, -1);
    // Both keys stay down until Clear, so from here on only the selected group decides whether
    // anything moves.
    game.Input().SetKey(KEY_LSHIFT, true);
    game.Input().SetKey(KEY_D, true);
    game.Steps(3);
    EXPECT_FALSE(builder->IsChanged()) << "group 0 never moves";

    Panel().SelectUserDataEntry(1, -1);
    game.Step();
    ASSERT_TRUE(Panel().GetUserData(1)->GetFloats("Pos", pos, 3));
    // The first nudge comes on the first step with a movable group selected, without waiting a
    // quarter of a second.
    EXPECT_FLOAT_EQ(pos[0], startX + 2.5f);
    EXPECT_TRUE(builder->IsChanged());
    game.Steps(7); // 0.23 s more
    ASSERT_TRUE(Panel().GetUserData(1)->GetFloats("Pos", pos, 3));
    EXPECT_FLOAT_EQ(pos[0], startX + 2.5f);
    // That makes nine steps, 0.3 s, since the first nudge, so the quarter second has passed
    // exactly once and a single further 2.5 is added.
    game.Steps(2);
    ASSERT_TRUE(Panel().GetUserData(1)->GetFloats("Pos", pos, 3));
    EXPECT_FLOAT_EQ(pos[0], startX + 5.0f);
    game.Input().Clear();
    game.Step();
}

TEST_F(LevelBuilder, EscapeWithChangesAsksAndYesReachesTheAttractMode)
{
    const std::filesystem::path folder = std::filesystem::path(QUILL_TEST_TMP) / "State_LevelBuilderState";
    std::filesystem::create_directories(folder);
    // The other tests do without a GUI, but here a real message box with buttons is needed, so a
    // GUI is started on a renderer that draws nothing.
    AGuiManager gui;
    gui.SetLogFileName((folder / "CEGUI.log").string());
    gui.Start(Platform::CreateNullGuiRenderer(1024.0f, 768.0f), &Platform::DestroyNullGuiRenderer);
    ALevelBuilderGameState* builder = Enter();
    game.Step();
    // The level has to count as changed for Escape to raise the question.
    builder->MarkChanged();
    Press({KEY_ESCAPE});
    AGameState* top = g_pClientStateManager->GetTopState();
    ASSERT_TRUE(top->IsKindOf(AMessageBoxState::StaticClassInfo()));
    EXPECT_EQ(builder->GetPopupKind(), ALevelBuilderGameState::POPUP_QUIT);
    auto* box = static_cast<AMessageBoxState*>(top);
    ASSERT_NE(box->GetBox(), nullptr);
    // Choice 0 is the yes answer. The press is only latched here, and the steps that follow act on
    // it.
    LatchGuiButton(box->GetBox()->GetChoiceButton(0));
    game.Steps(2);
    top = g_pClientStateManager->GetTopState();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsKindOf(AFrontEndDemoState::StaticClassInfo()));
    // The GUI manager is a local and is gone before the fixture's game is, so the game is unloaded
    // while the GUI is still up.
    g_pGameLoader->UnloadGame(true);
    gui.Shutdown();
}

// The step's routing, one row per case: the keys pressed and latches set
// before one step, and what the step did.
TEST_F(LevelBuilder, TheStepRoutesInputInItsOrder)
{
    ALevelBuilderGameState* builder = EnterRace();
    builder->SelectSection(4, -1);
    game.Steps(2);

    // Escape first closes the context menu; only the next asks to quit.
    builder->MarkChanged();
    // The rebuild runs during these steps while the level stays changed, so a quit question would
    // appear if Escape got past the menu.
    game.Steps(2);
    builder->SetContextMenuKind(ALevelBuilderGameState::MENU_SECTION);
    views.views.menu->open = true;
    Press({KEY_ESCAPE});
    EXPECT_EQ(builder->GetContextMenuKind(), ALevelBuilderGameState::MENU_NONE);
    // The builder is still on top although the level has changes, so this Escape went to the menu
    // alone.
    EXPECT_EQ(g_pClientStateManager->GetTopState(), builder);

    // A GUI window holding the keyboard stops the shortcuts.
    Scene().guiKeyboard = true;
    // Kept for two checks: T must leave it alone while the GUI holds the keyboard, and must flip
    // it once the keyboard is free.
    const bool spawnPoints = builder->IsShowingSpawnPoints();
    Press({KEY_T});
    Press({KEY_R});
    Press({KEY_PERIOD});
    EXPECT_EQ(builder->IsShowingSpawnPoints(), spawnPoints);
    EXPECT_FALSE(builder->IsRebuildPending());
    EXPECT_EQ(builder->GetSingleSelection(), 4);
    // ... but not F3 (the user's level shot) ...
    Press({KEY_F3});
    EXPECT_STREQ(builder->GetLevel()->GetUserData().GetStringOrEmpty("AutoLevelShot"), "0");
    // ... nor the panel's buttons.
    const bool meld = builder->GetSection(4)->GetIsMeld();
    Panel().buttons[LEVELBUILDER_BUTTON_MELDSECTION] = true;
    game.Step();
    EXPECT_NE(builder->GetSection(4)->GetIsMeld(), meld);
    // Lets the rebuild that follows the meld change finish before the keys are tried again.
    game.Steps(2);
    // The same key is now sent without the GUI's hold, which shows that it was the hold that
    // stopped it earlier.
    Scene().guiKeyboard = false;
    Press({KEY_T});
    EXPECT_NE(builder->IsShowingSpawnPoints(), spawnPoints);
    Press({KEY_R});
    EXPECT_EQ(builder->GetSingleSelection(), 4);

    // A step that ran the rebuild picks nothing.
    builder->MarkChanged();
    // The rebuild marked above runs in the next step, the very one in which the button is down, so
    // the count of picks must not move.
    const int picks = Scene().picks;
    game.Input().SetButton(0, true);
    game.Step();
    game.Input().SetButton(0, false);
    EXPECT_EQ(Scene().picks, picks);
    game.Step();

    // Escape during the fly-by stops it and quits in the same step.
    Panel().menu[LEVELBUILDER_MENU_RUNFLYBY] = true;
    game.Step();
    EXPECT_TRUE(Scene().flyby);
    game.Steps(2);
    EXPECT_GT(Scene().flybyUpdates, 0);
    Press({KEY_ESCAPE});
    EXPECT_FALSE(Scene().flyby);
    AGameState* top = g_pClientStateManager->GetTopState();
    EXPECT_TRUE(top->IsKindOf(AMessageBoxState::StaticClassInfo())) << "changes: the quit question";
    // Takes the question away without an answer, which must not be read as a yes.
    g_pClientStateManager->PopState();
    game.Step();
    EXPECT_EQ(g_pClientStateManager->GetTopState(), builder) << "no answer keeps the builder";
}

// The group names are those of the definitions without their "_palette" ending. The builder starts
// at index 1, so steps both up and down can be tried from there.
TEST_F(LevelBuilder, ThePaletteGroupsArePieceGroupsWithBasicCurrent)
{
    ALevelBuilderGameState* builder = Enter();
    ASSERT_EQ(builder->GetTrackGroupCount(), 3);
    EXPECT_STREQ(builder->GetTrackGroup(0)->name, "arena");
    EXPECT_STREQ(builder->GetTrackGroup(1)->name, "basick");
    EXPECT_STREQ(builder->GetTrackGroup(2)->name, "race");
    EXPECT_EQ(builder->GetCurrentTrackGroup(), 1);
    EXPECT_EQ(Panel().CountCells(), 5);
    EXPECT_EQ(Panel().Cell(0, 0).image, "basick_intc");
    EXPECT_EQ(Panel().Cell(0, 0).tooltip, "basick_intc");

    // An empty level: only a start or checkpoint piece (CheckPoint 1).
    builder->StepTrackGroup(+1);
    EXPECT_EQ(builder->GetCurrentTrackGroup(), 2);
    EXPECT_EQ(Panel().CountCells(), 9);
    // A grid row has eight columns, so this covers the first row of the nine cells. A cell without
    // a piece is passed over.
    for (int column = 0; column < 8; ++column)
        if (ALevelBuilderPiece* piece = Panel().Cell(column, 0).piece)
            EXPECT_EQ(Panel().Cell(column, 0).enabled, std::string(piece->type->GetName()) == "race_start")
                << piece->type->GetName();
    Panel().SelectPieceCell(1, 0);
    builder->StepTrackGroup(+1);
    EXPECT_EQ(builder->GetCurrentTrackGroup(), 2) << "the last group stays";
    EXPECT_EQ(Panel().GetSelectedPiece(), nullptr) << "stepping clears the grid selection";
    Panel().SelectPieceCell(1, 0);
    builder->RefreshPieceGrid();
    EXPECT_EQ(Panel().selectedColumn, 1) << "a refresh keeps the selected cell";
    // Three steps down from group 2 go to 1, then 0, and the third has nowhere to go.
    builder->StepTrackGroup(-1);
    builder->StepTrackGroup(-1);
    builder->StepTrackGroup(-1);
    EXPECT_EQ(builder->GetCurrentTrackGroup(), 0) << "the first group stays";

    int group = -1;
    ALevelBuilderPiece* piece = nullptr;
    auto* check = static_cast<RMRoomType*>(g_pRMManager->FindSpaceType("race_check", nullptr, false));
    // The group and the piece come back through the reference arguments, and the result tells
    // whether the type was found.
    ASSERT_TRUE(builder->FindPiece(check, group, piece));
    EXPECT_EQ(group, 2);
    EXPECT_EQ(piece->column, 1);
    EXPECT_FALSE(builder->FindPiece(nullptr, group, piece));
}

TEST_F(LevelBuilder, AGroupOfThirtyThreeShowsThirtyTwoAndUnknownTypesTakeNoCell)
{
    std::string text = "<Definitions><EditorHelper Name=\"big_palette\">";
    // Entry 3 is the unknown type, which leaves 33 of the 34. The known types alternate, left on
    // even numbers and straight on odd, so a piece's type tells which entry it came from.
    for (int i = 0; i < 34; ++i)
    {
        const char* type = i == 3 ? "no_such_room" : (i % 2 ? "race_straight" : "race_left");
        text += std::string("<Piece Type=\"") + type + "\" Image=\"x\" Text=\"t\"/>";
    }
    text += "</EditorHelper><EditorHelper Name=\"empty_palette\"><Piece Type=\"no_such_room\"/></EditorHelper>"
            "</Definitions>";
    // Read before the builder is entered, so that its palette is built with the new groups in it.
    ASSERT_TRUE(TestSupport::ReadDefinitionText(text.c_str()));
    ALevelBuilderGameState* builder = Enter();
    ASSERT_EQ(builder->GetTrackGroupCount(), 4) << "the empty group is dropped";
    const ALevelBuilderTrackGroup* big = builder->GetTrackGroup(2);
    ASSERT_STREQ(big->name, "big");
    ASSERT_EQ(big->pieces.size(), 33u);
    // Entry 4 moves up into place 3 and so into column 3; no gap is left in the grid.
    EXPECT_EQ(big->pieces[3].column, 3) << "the unknown type took no cell";
    EXPECT_STREQ(big->pieces[3].type->GetName(), "race_left") << "the fifth entry";
    // At eight to a row, index 32 is the first place of the fifth row. The group keeps that piece,
    // but the grid shows only four rows, 32 cells.
    EXPECT_EQ(big->pieces[32].row, 4);
    builder->StepTrackGroup(+1);
    EXPECT_EQ(builder->GetCurrentTrackGroup(), 2);
    EXPECT_EQ(Panel().CountCells(), 32);
    EXPECT_EQ(Panel().groupName, "big") << "a name without a locale text stays";
}

TEST_F(LevelBuilder, PiecesFitTheSelectedFreePortalOrAnyWithSeveralSelected)
{
    ALevelBuilderGameState* builder = EnterRace();
    auto* straight = static_cast<RMRoomType*>(g_pRMManager->FindSpaceType("race_straight", nullptr, false));
    auto* basic = static_cast<RMRoomType*>(g_pRMManager->FindSpaceType("basick_s", nullptr, false));
    builder->SelectSection(5, -1);
    // A closed track: every portal is joined, so none is chosen.
    EXPECT_EQ(builder->GetSelectedPortal(), builder->ChooseDefaultPortal(5));
    // The refusal applies only when no portal is selected, so it is checked only then.
    if (builder->GetSelectedPortal() < 0)
    {
        EXPECT_FALSE(builder->IsPieceAllowed(straight));
    }
    // Toggling adds section 6 to the selection. With two selected there is no single portal to
    // fit, so pieces of both kinds are allowed.
    builder->ToggleSectionSelection(6);
    EXPECT_EQ(builder->GetSelection().size(), 2u);
    EXPECT_TRUE(builder->IsPieceAllowed(straight));
    EXPECT_TRUE(builder->IsPieceAllowed(basic));
    // Toggling a selected section takes it out again, which leaves 6 as the single selection.
    builder->ToggleSectionSelection(5);
    EXPECT_EQ(builder->GetSingleSelection(), 6);

    // A lone section with a free portal: pieces of that portal's type.
    builder->NewLevel();
    // Fetched after NewLevel, because this must be the new level and not the race that was open.
    RMLevel* level = builder->GetLevel();
    auto* start = static_cast<RMRoomType*>(g_pRMManager->FindSpaceType("race_start", nullptr, false));
    RMSpace* room = level->CreateSpace(RMRoom::StaticClassInfo(), start, nullptr);
    ASSERT_TRUE(room && room->Initialise());
    // The room was added to the level directly and not through the builder, so the world has to be
    // rebuilt by hand before the section is selected.
    builder->RebuildWorld();
    // A portal of -1 leaves the choice to the builder, which takes the highest free one.
    builder->SelectSection(0, -1);
    EXPECT_EQ(builder->GetSelectedPortal(), 1) << "the highest free portal";
    EXPECT_TRUE(builder->IsPieceAllowed(straight));
    EXPECT_FALSE(builder->IsPieceAllowed(basic));
}

TEST_F(LevelBuilder, SetFloatsWritesSmallNumbersWithThreeDecimals)
{
    AGuiLevelBuilderUserData group("g");
    const float values[] = {0.0f, 0.005f, -0.002f, 0.01f, 2.5f, -40.0f, 123456.0f};
    group.SetFloats("v", values, 7, false);
    // Written under "v" and found under "V", so keys match whatever their case. The largest value
    // stays in plain digits with no exponent.
    EXPECT_STREQ(group.FindValue("V", nullptr), "0 0.005 -0.002 0.01 2.5 -40 123456");
    EXPECT_FALSE(group.GetEntry(0).userData);
    float read[3] = {9.0f, 9.0f, 9.0f};
    group.SetValue("junk", "1 x 3", true);
    // The text starts with a readable 1, yet read[0] keeps its 9: nothing is stored unless all the
    // numbers can be read.
    EXPECT_FALSE(group.GetFloats("junk", read, 3));
    EXPECT_EQ(read[0], 9.0f) << "unreadable text leaves the numbers";
}

TEST_F(LevelBuilder, ApplyingGroupsRebuildsEntitiesAndDropsWhatCannotBeMade)
{
    ALevelBuilderGameState* builder = EnterRace();
    // race_check's trigger volume comes back as an entity of its type.
    int check = -1;
    // The loop ends at the first section of that type; check stays -1 if there is none.
    for (int i = 0; i < builder->CountSections() && check < 0; ++i)
        if (std::string(builder->GetSection(i)->GetSpaceType()->GetName()) == "race_check")
            check = i;
    ASSERT_GE(check, 0);
    builder->SelectSection(check, -1);
    builder->FillUserDataPanel();
    // Counted before the unknown group is added, so it covers the section's own group and the
    // entities that can be made.
    const int groups = Panel().GetUserDataCount();
    ASSERT_GE(groups, 2);
    // Kept as a string of its own, so the name does not depend on the panel's groups once they
    // have been applied.
    const std::string volume = Panel().GetUserData(1)->GetName();
    // An unknown type, an empty value and a bad rotation.
    Panel().AddUserData("no_such_type")->SetValue("Pos", "1 2 3", false);
    Panel().GetUserData(0)->SetValue("Tutorial", "", true);
    Panel().GetUserData(1)->SetValue("Rot", "0 0 0 0", false);
    ASSERT_TRUE(builder->ApplyUserDataPanel());
    RMRoom* room = builder->GetSection(check);
    // An empty value removes the key instead of storing an empty text.
    EXPECT_EQ(room->GetUserData().Find("Tutorial"), nullptr);
    int entities = 0;
    for (RMSpace* child = room->GetFirstChild(); child; child = room->GetNextChild(child))
    {
        ASSERT_TRUE(child->IsKindOf(RMEntity::StaticClassInfo()));
        ++entities;
    }
    // Group 0 is the section itself and makes no entity, and the unknown type adds none, which
    // leaves one fewer than the groups counted.
    EXPECT_EQ(entities, groups - 1);
    auto* first = static_cast<RMEntity*>(room->GetFirstChild());
    EXPECT_STREQ(first->GetSpaceType()->GetName(), volume.c_str());
    EXPECT_FLOAT_EQ(first->GetLocalR().w, 1.0f) << "a zero rotation is the identity";
    EXPECT_TRUE(builder->IsChanged());

    builder->ClearSelection();
    EXPECT_FALSE(builder->ApplyUserDataPanel()) << "no single selection";
}

TEST_F(LevelBuilder, OpeningByNameFindsOneFileGeneratesAFixedRaceAndRefusesBadNames)
{
    ALevelBuilderGameState* builder = Enter();
    // The "map_" prefix and the case of the letters make no difference: all three lead to the same
    // level and the same stored name.
    for (const char* name : {"map_race01", "RACE01", "race01"})
    {
        ASSERT_TRUE(builder->OpenLevel(name)) << name;
        EXPECT_STREQ(builder->GetLevelName(), "race01") << name;
        EXPECT_FALSE(builder->IsReadOnly());
    }
    // A path, a space and a name of 30 characters, one more than the settings hold. Each is
    // refused and leaves an unnamed level open, not the one opened before.
    for (const char* name : {"../race01", "race 01", "abcdefghijklmnopqrstuvwxyz0123"})
    {
        EXPECT_FALSE(builder->OpenLevel(name)) << name;
        EXPECT_STREQ(builder->GetLevelName(), "_unnamed_") << name;
        EXPECT_TRUE(builder->IsUnnamed());
    }
    EXPECT_FALSE(builder->OpenLevel(""));
    EXPECT_EQ(builder->GetLevel(), nullptr) << "an empty name opens nothing";
    // Unlike the empty name, a name with no file behind it leaves a new level with no sections.
    EXPECT_FALSE(builder->OpenLevel("no_such_level"));
    EXPECT_NE(builder->GetLevel(), nullptr);
    EXPECT_EQ(builder->CountSections(), 0);
}

TEST_F(LevelBuilder, BaseLevelsOpenReadOnlyAndABadCameraTextGivesTheDefaultCamera)
{
    namespace fs = std::filesystem;
    ACameraManager cameras;
    ALevelBuilderGameState* builder = Enter();
    // Read before the current folder changes, so the path is still resolved from the original one.
    std::ifstream in(fs::path(TestSupport::kGameFolder) / "levels" / "map_race01.rlvl");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const fs::path folder = fs::path(QUILL_TEST_TMP) / "State_LevelBuilderState" / "open";
    // Clears what an earlier run left, so that only the files written here can be found.
    fs::remove_all(folder);
    fs::create_directories(folder / "levels");
    std::ofstream(folder / "levels" / "map_baserace.rlvl") << text;
    const std::string badCamera = "0.4764 0.7622 -0.4383";
    // Without a match, the replace below would be given npos and throw.
    ASSERT_NE(text.find(badCamera), std::string::npos);
    text.replace(text.find(badCamera), badCamera.size(), "ahead");
    // The base copy was written before the text was altered, so only the files from here on carry
    // the unreadable camera.
    std::ofstream(folder / "levels" / "map_badcamera.rlvl") << text;
    const fs::path previous = fs::current_path();
    // Levels are looked up under the current folder, which is why it is moved here and put back
    // later in the test.
    fs::current_path(folder);

    EXPECT_TRUE(builder->OpenLevel("baserace"));
    EXPECT_TRUE(builder->IsReadOnly());
    EXPECT_TRUE(Panel().titleReadOnly);
    D3DXVECTOR3 position;
    g_pCameraManager->GetActiveCamera()->GetPosition(&position);
    EXPECT_FLOAT_EQ(position.y, -100.0f) << "the level shot's camera";
    g_AllowBaseEdit.SetBool(true);
    EXPECT_TRUE(builder->OpenLevel("map_baserace"));
    EXPECT_FALSE(builder->IsReadOnly());
    // The setting is global and would carry over into later tests.
    g_AllowBaseEdit.SetBool(false);

    EXPECT_TRUE(builder->OpenLevel("badcamera"));
    // The level itself opens; only its camera text fails, and the default camera is used in its
    // place.
    EXPECT_FALSE(builder->ApplyLevelShotCamera());
    g_pCameraManager->GetActiveCamera()->GetPosition(&position);
    EXPECT_FLOAT_EQ(position.y, -70.0f) << "the default camera";
    EXPECT_FLOAT_EQ(position.z, 35.0f);

    // Back from a test run of a level with a longer name (the settings hold 29).
    std::ofstream(folder / "levels" / "map_a_level_name_of_27_chars.rlvl") << text;
    ASSERT_TRUE(g_pNetworkManager->IsLocalSession()) << "the first builder started it";
    // The pointer is assigned again because a new builder state takes the old one's place.
    builder = Enter("a_level_name_of_27_chars");
    EXPECT_STREQ(builder->GetLevelName(), "a_level_name_of_27_chars");
    fs::current_path(previous);

    // No file, but a fixed race of that name: generated.
    ASSERT_TRUE(TestSupport::ReadDefinitionText(
        "<Definitions><Layout Name=\"fixed_only\" Class=\"RMFixedRaceLayout\" GameTypes=\"race*\">"
        "<Section Name=\"race_start\"/><Section Name=\"race_straight\"/><Section Name=\"race_end\"/>"
        "</Layout></Definitions>"));
    EXPECT_TRUE(builder->OpenLevel("fixed_only"));
    // One section for each of the three entries in the layout just read.
    EXPECT_EQ(builder->CountSections(), 3);
    EXPECT_STREQ(builder->GetLevelName(), "fixed_only");
    EXPECT_FALSE(builder->OpenLevel("race_random")) << "only fixed races are generated";
    // The camera manager is a local and is destroyed before the fixture's game, so the builder is
    // replaced while it still exists.
    g_pClientStateManager->SetState(new AGameState());
}

} // namespace
