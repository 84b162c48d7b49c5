// The level builder's files over the headless game with fake views, in a
// game folder of each test's own (its "levels" a copy): saving with its
// backups and failures, saving as, the open and properties dialogs, the test
// run and the way back, level shots, the shot camera and the unattended
// shot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DiskFaults.h"
#include "Gui/GuiManager.h"
#include "Gui/GuiMessageBox.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Network/NetworkManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Render/RenderManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Root/GameLoader.h"
#include "Root/LevelList.h"
#include "Root/RootConVars.h"
#include "Rules/GameResult.h"
#include "Rules/GameRulesManager.h"
#include "State/CameraManager.h"
#include "State/FrontEndDemoState.h"
#include "State/LevelBuilderState.h"
#include "State/LoadGameState.h"
#include "State/PopupStates.h"
#include "State/StateConVars.h"
#include "State/ThirdPersonState.h"
#include "Support/HeadlessGame.h"
#include "Support/LevelBuilderFakeViews.h"
#include "Support/TestFolder.h"

namespace
{

namespace fs = std::filesystem;

constexpr int KEY_F3 = 61, KEY_F4 = 62;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The test's game folder: links to the built one, but "levels" (only its
// definition files when bare) is a copy, and nothing else is written.
fs::path MakeGameFolder(bool bareLevels)
{
    const fs::path folder = TestFolders::TestFolder("State_LevelBuilderFiles");
    fs::remove_all(folder);
    fs::create_directories(folder / "levels" / "backup");
    for (const fs::directory_entry& entry : fs::directory_iterator(QUILL_GAME_DIR))
    {
        const std::string name = entry.path().filename().string();
        if (name != "levels" && name != "characters" && name != "demos" && name != "screenshots" &&
            name != "settings.xml" && name != "Quillmoor.log")
            fs::create_symlink(entry.path(), folder / name);
    }
    for (const char* name : {"characters", "demos", "screenshots"})
        fs::create_directories(folder / name);
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(QUILL_GAME_DIR) / "levels"))
    {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (!bareLevels || ext == ".rdef" || ext == ".rmap" || ext == ".rcfg"))
            fs::copy_file(entry.path(), folder / "levels" / entry.path().filename());
    }
    return folder;
}

using LevelWriter = std::function<void(const fs::path& levels)>;

// Folder and game are made in that order: a bare folder gets its level
// files from the writer before the game starts.
struct GameFolderFixture
{
    explicit GameFolderFixture(const LevelWriter& writer) : folder(MakeGameFolder(bool(writer)))
    {
        if (writer)
            writer(folder / "levels");
    }
    fs::path folder;
};

class LevelBuilderFiles : public ::testing::Test, protected GameFolderFixture
{
protected:
    explicit LevelBuilderFiles(const LevelWriter& writer = {})
        : GameFolderFixture(writer), game(folder.c_str(), {"ALevelListManager", "ACampaignManager", "ACameraManager"})
    {
    }
    void SetUp() override
    {
        gui.SetLogFileName((folder / "CEGUI.log").string());
        gui.Start(Platform::CreateNullGuiRenderer(1024.0f, 768.0f), &Platform::DestroyNullGuiRenderer);
    }
    void TearDown() override
    {
        g_pGameLoader->UnloadGame(true);
        gui.Shutdown();
        g_AllowBaseEdit.SetBool(false);
        g_TestAutoLevelShots.SetBool(false);
    }

    // A test run's return (the session runs) opens the level; without a
    // level name the attract mode's way: a new session and a new level.
    ALevelBuilderGameState* Enter(const char* levelName = nullptr)
    {
        auto* settings = new AGameStartSettings;
        if (levelName)
        {
            EXPECT_TRUE(g_pNetworkManager->IsLocalSession() || g_pNetworkManager->StartLocalSession());
            std::snprintf(settings->m_LevelName, sizeof(settings->m_LevelName), "%s", levelName);
        }
        g_pClientStateManager->SetState(new ALevelBuilderGameState(settings));
        game.Steps(2);
        return Builder();
    }
    ALevelBuilderGameState* Builder() const
    {
        AGameState* top = g_pClientStateManager->GetTopState();
        return top && top->IsKindOf(ALevelBuilderGameState::StaticClassInfo())
                   ? static_cast<ALevelBuilderGameState*>(top)
                   : nullptr;
    }
    AMessageBoxState* Box() const
    {
        AGameState* top = g_pClientStateManager->GetTopState();
        return top && top->IsKindOf(AMessageBoxState::StaticClassInfo()) ? static_cast<AMessageBoxState*>(top)
                                                                         : nullptr;
    }
    // Clicks the box's choice (0: yes or ok) and lets the builder act on it.
    void Answer(int choice)
    {
        AMessageBoxState* box = Box();
        ASSERT_NE(box, nullptr);
        LatchGuiButton(box->GetBox()->GetChoiceButton(choice));
        game.Steps(2);
    }
    // The name typed into the save-as dialog and its Open button held.
    void SaveAsTyped(const char* name)
    {
        SaveAs().Show(true);
        SaveAs().name = name;
        SaveAs().openHeld = true;
        game.Step();
        SaveAs().openHeld = false;
    }
    void Press(int key)
    {
        game.Input().SetKey(key, true);
        game.Step();
        game.Input().SetKey(key, false);
        game.Step();
    }
    // One step with the menu item chosen.
    void Choose(int item)
    {
        Panel().menu[item] = true;
        game.Step();
        Panel().menu[item] = false;
    }
    fs::path Level(const char* name) const { return folder / "levels" / (std::string("map_") + name + ".rlvl"); }
    fs::path Backup(const char* name, int number) const
    {
        char file[64];
        std::snprintf(file, sizeof(file), "map_%s_%03i.rlvl", name, number);
        return folder / "levels" / "backup" / file;
    }
    TestSupport::FakeLevelBuilderPanel& Panel() { return *views.views.panel; }
    TestSupport::FakeLevelBuilderSaveAs& SaveAs() { return *views.views.saveAs; }
    TestSupport::FakeLevelBuilderOpen& Open() { return *views.views.open; }
    TestSupport::FakeLevelBuilderProps& Props() { return *views.views.props; }
    TestSupport::FakeLevelBuilderShots& Shots() { return *views.views.shots; }

    TestSupport::FakeViewsScope views;
    TestSupport::HeadlessSystem game;
    AGuiManager gui;
};

TEST_F(LevelBuilderFiles, SavingBacksUpWritesAndKeepsTheEditsWhenTheDiskRefuses)
{
    // Unnamed: Save asks for a name and writes nothing.
    ALevelBuilderGameState* builder = Enter();
    Choose(LEVELBUILDER_MENU_SAVE);
    EXPECT_TRUE(SaveAs().shown);
    EXPECT_FALSE(builder->SaveLevel());
    EXPECT_FALSE(fs::exists(Level("_unnamed_")));

    // Named: the file before the save goes to backup 000, the clock restarts.
    builder = Enter("race01");
    const std::string shipped = ReadText(Level("race01"));
    game.Steps(30);
    builder->GetLevel()->SetDefaultGameType("race_lap7");
    builder->MarkChanged();
    ASSERT_TRUE(builder->SaveLevel());
    EXPECT_EQ(ReadText(Backup("race01", 0)), shipped);
    EXPECT_FALSE(builder->IsChanged());
    EXPECT_EQ(builder->GetBackupClock(), 0.0f);
    EXPECT_FALSE(Panel().titleChanged);
    const std::string saved = ReadText(Level("race01"));
    EXPECT_NE(saved.find("DefaultGameType=\"race_lap7\""), std::string::npos);
    EXPECT_STREQ(g_pLevelListManager->FindLevelInfo("race01")->DefaultGameType.c_str(), "race_lap7")
        << "the level list reads the new header";

    // A full disk: the failure box, the edits kept, the old file intact, no
    // test run.
    builder->MarkChanged();
    for (bool run : {false, true})
    {
        {
            FileSizeLimit full;
            EXPECT_FALSE(run ? builder->RunLevel() : builder->SaveLevel()) << run;
        }
        EXPECT_EQ(builder->GetPopupKind(), ALevelBuilderGameState::POPUP_SAVE_FAILED) << run;
        ASSERT_NE(Box(), nullptr) << run;
        EXPECT_TRUE(builder->IsChanged()) << run;
        EXPECT_TRUE(Panel().titleChanged) << run;
        EXPECT_EQ(ReadText(Level("race01")), saved) << run;
        EXPECT_EQ(Temporaries(folder / "levels"), 0) << run;
        Answer(0);
        ASSERT_EQ(Builder(), builder) << "ok needs nothing";
    }

    // Without the backup folder: no copy, the save goes on.
    fs::remove_all(folder / "levels" / "backup");
    ASSERT_TRUE(builder->SaveLevel());
    EXPECT_FALSE(fs::exists(folder / "levels" / "backup"));

    // 999 backups: 998 takes the newest.
    fs::create_directories(folder / "levels" / "backup");
    for (int i = 0; i <= 998; ++i)
        WriteText(Backup("race01", i), "old");
    const std::string before = ReadText(Level("race01"));
    builder->MarkChanged();
    ASSERT_TRUE(builder->SaveLevel());
    EXPECT_EQ(ReadText(Backup("race01", 998)), before);
    EXPECT_EQ(ReadText(Backup("race01", 997)), "old");

    // A base level: the base box, nothing written, still changed.
    fs::copy_file(Level("race01"), Level("baseloop"));
    const std::string base = ReadText(Level("baseloop"));
    builder = Enter("baseloop");
    ASSERT_TRUE(builder->IsReadOnly());
    builder->MarkChanged();
    EXPECT_FALSE(builder->SaveLevel());
    EXPECT_EQ(builder->GetPopupKind(), ALevelBuilderGameState::POPUP_BASE);
    EXPECT_NE(Box(), nullptr);
    EXPECT_TRUE(builder->IsChanged());
    EXPECT_EQ(ReadText(Level("baseloop")), base);
    EXPECT_FALSE(fs::exists(Backup("baseloop", 0)));
}

TEST_F(LevelBuilderFiles, TypedNamesAreCleanedToLevelNames)
{
    const struct
    {
        const char* typed;
        const char* name; // null: nothing left
    } rows[] = {
        {"E2E Track!", "e2etrack"},
        {"rmap_My Level", "mylevel"},
        {"RMAP_x", "rmap_x"}, // the prefix counts only in lower case
        {"rmap_", nullptr},
        {"?! -.", nullptr},
        {"\xc3\x9c" "ber_Bahn", "ber_bahn"}, // UTF-8 letters are no name characters
        {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz012"},
    };
    for (const auto& row : rows)
    {
        char out[ALevelBuilderGameState::kNameSize];
        EXPECT_EQ(ALevelBuilderGameState::MakeLevelName(row.typed, out), row.name != nullptr) << row.typed;
        EXPECT_STREQ(out, row.name ? row.name : "") << row.typed;
    }
}

TEST_F(LevelBuilderFiles, SaveAsCleansTheNameAsksBeforeOverwritingAndGuardsBaseNames)
{
    ALevelBuilderGameState* builder = Enter("race01");
    // Nothing left of the typed name: nothing happens.
    Choose(LEVELBUILDER_MENU_SAVEAS);
    ASSERT_TRUE(SaveAs().shown);
    SaveAsTyped("?!");
    EXPECT_FALSE(SaveAs().shown) << "hidden before it acts";
    EXPECT_STREQ(builder->GetLevelName(), "race01");
    EXPECT_EQ(Box(), nullptr);

    // Capitals, blanks and punctuation are dropped.
    SaveAsTyped("E2E Track!");
    EXPECT_STREQ(builder->GetLevelName(), "e2etrack");
    EXPECT_FALSE(builder->IsChanged());
    ASSERT_TRUE(fs::exists(Level("e2etrack")));
    EXPECT_NE(g_pLevelListManager->FindLevelInfo("e2etrack"), nullptr) << "the level list was refreshed";

    // An existing loose file asks; yes saves without asking again.
    const std::string other = ReadText(Level("race02"));
    SaveAsTyped("Race02");
    EXPECT_EQ(builder->GetPopupKind(), ALevelBuilderGameState::POPUP_OVERWRITE);
    EXPECT_EQ(ReadText(Level("race02")), other);
    Answer(0);
    EXPECT_EQ(Box(), nullptr);
    EXPECT_STREQ(builder->GetLevelName(), "race02");
    EXPECT_EQ(ReadText(Level("race02")), ReadText(Level("e2etrack")));

    // A base name: the base box, the new name, read only, nothing written.
    SaveAsTyped("basetrack");
    EXPECT_EQ(builder->GetPopupKind(), ALevelBuilderGameState::POPUP_BASE);
    EXPECT_STREQ(builder->GetLevelName(), "basetrack");
    EXPECT_TRUE(builder->IsReadOnly());
    EXPECT_TRUE(builder->IsChanged());
    EXPECT_FALSE(fs::exists(Level("basetrack")));
    Answer(0);

    // With g_AllowBaseEdit the same name saves.
    g_AllowBaseEdit.SetBool(true);
    SaveAsTyped("basetrack");
    EXPECT_FALSE(builder->IsReadOnly());
    EXPECT_TRUE(fs::exists(Level("basetrack")));
}

TEST_F(LevelBuilderFiles, TheOpenDialogListsReadableLevelsAndOpensTheChosenOne)
{
    WriteText(Level("broken"), "not a level");
    fs::copy_file(Level("race01"), Level("basering"));
    g_pLevelListManager->Refresh();
    ALevelBuilderGameState* builder = Enter();
    Choose(LEVELBUILDER_MENU_OPEN);
    ASSERT_TRUE(Open().shown);
    auto listed = [&](const char* name) {
        for (const auto& level : Open().levels)
            if (level.second == name)
                return level.first;
        return -1;
    };
    EXPECT_GE(listed("race02"), 0);
    EXPECT_EQ(listed("broken"), -1) << "no header";
    EXPECT_EQ(listed("basering"), -1) << "base levels wait for ShowBase";

    // ShowBase: hidden and shown again with the base levels.
    Open().showBase = true;
    Open().showBaseChanged = true;
    game.Step();
    EXPECT_EQ(Open().hides, 1);
    EXPECT_TRUE(Open().shown);
    EXPECT_FALSE(Open().showBaseChanged);
    ASSERT_GE(listed("basering"), 0);

    // Open held: hidden once, the level opened by its list name.
    Open().selected = listed("race02");
    Open().openHeld = true;
    game.Steps(3);
    Open().openHeld = false;
    EXPECT_FALSE(Open().shown);
    EXPECT_STREQ(builder->GetLevelName(), "race02");
    EXPECT_EQ(Open().hides, 2);

    // Cancel hides it and opens nothing; with changes Open asks first.
    builder->ShowOpenDialog();
    Open().cancelHeld = true;
    game.Step();
    Open().cancelHeld = false;
    EXPECT_FALSE(Open().shown);
    builder->MarkChanged();
    game.Step();
    Choose(LEVELBUILDER_MENU_OPEN);
    EXPECT_EQ(builder->GetPopupKind(), ALevelBuilderGameState::POPUP_OPEN);
    EXPECT_FALSE(Open().shown);
    Answer(0);
    EXPECT_TRUE(Open().shown);
}

TEST_F(LevelBuilderFiles, PropertiesShowTheLevelsGameTypesAndKeepItsDefault)
{
    ALevelBuilderGameState* builder = Enter("puzzle01");
    const struct
    {
        const char* gameTypes;
        const char* defaultGameType;
        bool puzzle, race, arena;
        int combo; // the default variant selected in the combo, -1 none
    } shown[] = {
        {"puzzle*", "puzzle_disposal_3min", true, false, false, 2},
        {"arena*", "", false, false, true, -1},
        {"", "", false, true, false, -1},
        {"race*;arena*", "Puzzle: 3 minutes", false, true, true, -1}, // a displayed text is no key
    };
    for (const auto& row : shown)
    {
        builder->GetLevel()->SetGameTypes(row.gameTypes);
        builder->GetLevel()->SetDefaultGameType(row.defaultGameType);
        Props().defaultGameType = 4; // left from an earlier showing
        Choose(LEVELBUILDER_MENU_PROPS);
        EXPECT_TRUE(Props().shown) << row.gameTypes;
        EXPECT_EQ(Props().gameTypes[LEVELBUILDER_GAMETYPE_PUZZLE], row.puzzle) << row.gameTypes;
        EXPECT_EQ(Props().gameTypes[LEVELBUILDER_GAMETYPE_RACE], row.race) << row.gameTypes;
        EXPECT_EQ(Props().gameTypes[LEVELBUILDER_GAMETYPE_ARENA], row.arena) << row.gameTypes;
        EXPECT_EQ(Props().defaultGameType, row.combo) << row.gameTypes;
        Props().cancelHeld = true;
        game.Step();
        Props().cancelHeld = false;
        EXPECT_FALSE(Props().shown);
    }

    // OK: the selections in the order puzzle, arena, race; no combo choice
    // keeps the default.
    builder->GetLevel()->SetDefaultGameType("puzzle_disposal_4min");
    builder->ShowLevelProperties();
    for (int id = 0; id < LEVELBUILDER_GAMETYPE_COUNT; ++id)
        Props().gameTypes[id] = true;
    Props().defaultGameType = -1;
    Props().openHeld = true;
    game.Steps(3);
    Props().openHeld = false;
    EXPECT_FALSE(Props().shown);
    EXPECT_TRUE(builder->IsChanged());
    ASSERT_EQ(builder->GetLevel()->GetGameTypes().GetCount(), 3);
    EXPECT_STREQ(builder->GetLevel()->GetGameTypes().GetPattern(0), "puzzle*");
    EXPECT_STREQ(builder->GetLevel()->GetGameTypes().GetPattern(1), "arena*");
    EXPECT_STREQ(builder->GetLevel()->GetGameTypes().GetPattern(2), "race*");
    EXPECT_STREQ(builder->GetLevel()->GetDefaultGameType(), "puzzle_disposal_4min");
    // A chosen variant is written.
    builder->ShowLevelProperties();
    Props().defaultGameType = 0;
    builder->ApplyLevelProperties();
    EXPECT_STREQ(builder->GetLevel()->GetDefaultGameType(), "puzzle_disposal_1min");
}

// Steps until the client's top state is of the class (false after max).
bool StepUntilTop(TestSupport::HeadlessSystem& game, const Gimbrel::TClassInfo* info, int max)
{
    return game.StepUntil(
        [&] {
            AGameState* top = g_pClientStateManager->GetTopState();
            return top && top->GetClassInfo() == info;
        },
        max, 2);
}

TEST_F(LevelBuilderFiles, TheTestRunPlaysTheSavedLevelAndComesBackToTheBuilder)
{
    // No section: nothing; unnamed with a section: the save-as dialog.
    ALevelBuilderGameState* builder = Enter();
    Press(KEY_F4);
    EXPECT_FALSE(SaveAs().shown);
    RMLevel* level = builder->GetLevel();
    RMSpace* room = level->CreateSpace(RMRoom::StaticClassInfo(),
                                       g_pRMManager->FindSpaceType("race_start", RMRoomType::StaticClassInfo(), true),
                                       nullptr);
    ASSERT_TRUE(room && level->InitialiseSpace(room));
    Press(KEY_F4);
    EXPECT_TRUE(SaveAs().shown);
    EXPECT_EQ(Builder(), builder);

    // Rules and opponents by the level's kind; surplus computers go from
    // index 0.
    const struct
    {
        const char* level;
        const char* gameTypes;
        const char* defaultGameType;
        const char* rules;
        std::vector<int> before, after; // the computers' profiles
    } rows[] = {
        {"puzzle01", "puzzle*", "puzzle_disposal_2min", "puzzle_disposal_2min", {20, 21, 22}, {}},
        {"puzzle01", "puzzle*", "race_lap9", "puzzle_disposal_5min", {}, {}},
        {"arena01", "arena*", "", "arena_lastman_3lives", {20}, {3, 4, 5, 6, 20}},
        {"arena01", "arena*", "", "arena_lastman_3lives", {}, {2, 3, 4, 5, 6}},
        {"race01", "race*", "", "race_lap3", {20, 21, 22}, {21, 22}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.level);
        builder = Enter(row.level);
        ASSERT_NE(builder, nullptr);
        for (int profile : row.before)
            ASSERT_TRUE(g_pServerPlayerManager->AddAIPlayer(profile));
        builder->GetLevel()->SetGameTypes(row.gameTypes);
        builder->GetLevel()->SetDefaultGameType(row.defaultGameType);
        builder->MarkChanged();
        Press(KEY_F4);
        AGameState* top = g_pClientStateManager->GetTopState();
        ASSERT_TRUE(top && top->IsKindOf(ALoadGameState::StaticClassInfo()));
        EXPECT_NE(ReadText(Level(row.level)).find(row.defaultGameType), std::string::npos) << "saved first";
        const AGameStartSettings* settings = static_cast<ALoadGameState*>(top)->GetSettings();
        EXPECT_STREQ(settings->m_LevelName, row.level);
        EXPECT_EQ(settings->m_RulesVariant, AServerGameRulesManager::FindVariant(row.rules));
        EXPECT_TRUE(settings->m_bServer && settings->m_bClient && settings->m_bLocal && settings->m_bLevelBuilder);
        EXPECT_FALSE(settings->m_bCampaign);
        std::vector<int> profiles;
        for (int k = 0; k < g_pServerPlayerManager->GetAICount(0); ++k)
            profiles.push_back(g_pServerPlayerManager->GetAIPlayer(k, 0)->GetAIProfile());
        std::sort(profiles.begin(), profiles.end());
        EXPECT_EQ(profiles, row.after);
        g_pGameLoader->UnloadGame(true);
    }

    // The run plays and its end brings the builder back with the level (no
    // character exists here).
    builder = Enter("race01");
    Press(KEY_F4);
    ASSERT_TRUE(StepUntilTop(game, AThirdPersonGameState::StaticClassInfo(), 900));
    g_pGameLoader->ReturnFromGame(AGameResult{});
    game.Step();
    builder = Builder();
    ASSERT_NE(builder, nullptr);
    EXPECT_STREQ(builder->GetLevelName(), "race01");
    EXPECT_GT(builder->CountSections(), 0);
    EXPECT_FALSE(builder->IsUnnamed());
}

TEST_F(LevelBuilderFiles, LevelShotsStoreTheCameraAndWriteBothPicturesWithoutOverlays)
{
    // Unnamed: the camera is stored, no picture.
    ALevelBuilderGameState* builder = Enter();
    ACamera* camera = g_pCameraManager->GetActiveCamera();
    camera->LookAt(D3DXVECTOR3(1.0f, 2.0f, 3.0f), D3DXVECTOR3(11.0f, 2.0f, 3.0f));
    Press(KEY_F3);
    EXPECT_TRUE(Shots().shots.empty());
    EXPECT_STREQ(builder->GetLevel()->GetUserData().GetStringOrEmpty("LevelShotPos"), "1.000000 2.000000 3.000000");
    EXPECT_STREQ(builder->GetLevel()->GetUserData().GetStringOrEmpty("LevelShotDir"), "1.000000 0.000000 0.000000");
    EXPECT_STREQ(builder->GetLevel()->GetUserData().GetStringOrEmpty("AutoLevelShot"), "0");
    EXPECT_TRUE(builder->IsChanged());

    // Named: both pictures at 128 x 128 with the overlays off, then on again.
    builder = Enter("race01");
    builder->GetLevel()->GetUserData().SetString("AutoLevelShot", "1");
    Choose(LEVELBUILDER_MENU_LEVELSHOT);
    ASSERT_EQ(Shots().shots.size(), 2u);
    for (const auto& shot : Shots().shots)
    {
        EXPECT_EQ(shot.baseName, "levels\\map_race01");
        EXPECT_EQ(shot.width, 128);
        EXPECT_EQ(shot.height, 128);
        EXPECT_FALSE(shot.overlays);
    }
    EXPECT_EQ(Shots().shots[0].format, 1);
    EXPECT_EQ(Shots().shots[1].format, ARenderManager::JpegScreenshot);
    EXPECT_TRUE(Shots().overlays);
    EXPECT_EQ(Shots().frames, 2);
    EXPECT_STREQ(builder->GetLevel()->GetUserData().GetStringOrEmpty("AutoLevelShot"), "0");

    // The same camera again: the texts agree, nothing changed.
    ASSERT_TRUE(builder->SaveLevel());
    builder->TakeLevelShot();
    EXPECT_FALSE(builder->IsChanged());
    camera->MoveUp(1.0f);
    builder->TakeLevelShot();
    EXPECT_TRUE(builder->IsChanged());
}

TEST_F(LevelBuilderFiles, ALevelSavedWithoutItsPictureGetsItsLevelShot)
{
    // Saved under a new name: the level choice's picture and the camera it
    // was taken from, written with the level.
    ALevelBuilderGameState* builder = Enter("race01");
    g_pCameraManager->GetActiveCamera()->LookAt(D3DXVECTOR3(1.0f, 2.0f, 3.0f), D3DXVECTOR3(11.0f, 2.0f, 3.0f));
    SaveAsTyped("MyTrack");
    EXPECT_FALSE(builder->IsChanged());
    ASSERT_EQ(Shots().shots.size(), 2u);
    EXPECT_EQ(Shots().shots[1].baseName, "levels\\map_mytrack");
    EXPECT_EQ(Shots().shots[1].format, ARenderManager::JpegScreenshot);
    EXPECT_NE(ReadText(Level("mytrack")).find("1.000000 2.000000 3.000000"), std::string::npos);

    // With its picture there, a save keeps the picture and the camera.
    WriteText(folder / "levels" / "map_mytrack.jpg", "picture");
    g_pCameraManager->GetActiveCamera()->MoveUp(1.0f);
    builder->MarkChanged();
    ASSERT_TRUE(builder->SaveLevel());
    EXPECT_EQ(Shots().shots.size(), 2u);
    EXPECT_NE(ReadText(Level("mytrack")).find("1.000000 2.000000 3.000000"), std::string::npos);
}

TEST_F(LevelBuilderFiles, TheChosenShotCameraStandsAboveTheGrownBoundsCorner)
{
    ALevelBuilderGameState* builder = Enter("race01");
    RMSpace* root = builder->GetLevel()->GetRoot();
    const struct
    {
        ABoundingBox a, b;
        D3DXVECTOR3 position, target;
    } rows[] = {
        // Grown: (-50, -10, -15) to (110, 90, 40); centre z 12.5 + 60 above
        // (2 x 40 - 15) / 3.
        {{D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(100, 50, 20)},
         {D3DXVECTOR3(-40, 10, -5), D3DXVECTOR3(20, 80, 30)},
         D3DXVECTOR3(-50, -10, 72.5f),
         D3DXVECTOR3(30, 40, 12.5f)},
        // Tall: (2 x 610 - 10) / 3 = 403.33 above the centre's 300 + 60.
        {{D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 10, 600)},
         ABoundingBox(),
         D3DXVECTOR3(-10, -10, 1210.0f / 3.0f),
         D3DXVECTOR3(5, 5, 300)},
    };
    for (const auto& row : rows)
    {
        int i = 0;
        for (RMSpace* child = root->GetFirstChild(); child; child = root->GetNextChild(child), ++i)
            child->SetBounds(i == 0 ? row.a : i == 1 ? row.b : ABoundingBox());
        builder->ChooseLevelShotCamera();
        D3DXVECTOR3 position, forward;
        g_pCameraManager->GetActiveCamera()->GetPosition(&position);
        g_pCameraManager->GetActiveCamera()->GetForward(&forward);
        EXPECT_NEAR(position.x, row.position.x, 1e-3f);
        EXPECT_NEAR(position.y, row.position.y, 1e-3f);
        EXPECT_NEAR(position.z, row.position.z, 1e-3f);
        D3DXVECTOR3 expected = row.target - row.position;
        D3DXVec3Normalize(&expected, &expected);
        EXPECT_NEAR(D3DXVec3Dot(&forward, &expected), 1.0f, 1e-4f);
    }
}

// A folder of four levels and one unreadable file for the unattended run.
class LevelBuilderAutoShots : public LevelBuilderFiles
{
protected:
    LevelBuilderAutoShots() : LevelBuilderFiles(&WriteLevels) {}
    // Runs before the game starts (the level list reads the folder then).
    static void WriteLevels(const fs::path& levels)
    {
        const std::string race = ReadText(fs::path(QUILL_GAME_DIR) / "levels" / "map_race01.rlvl");
        WriteText(levels / "map_usercam.rlvl", race);
        std::string automatic = race;
        automatic.insert(automatic.find("<UserData"), "<UserData Type=\"AutoLevelShot\" Value=\"1\" />\n        ");
        WriteText(levels / "map_autocam.rlvl", automatic);
        WriteText(levels / "map_baseshot.rlvl", automatic);
        WriteText(levels / "map_empty.rlvl", "<?xml version=\"1.0\" ?>\n<Root>\n    <Level GameTypes=\"race*\" "
                                             "NextSpaceId=\"2\">\n        <Space Class=\"RMSpace\" Parent=\"0\" "
                                             "SpaceId=\"1\" />\n    </Level>\n</Root>\n");
        WriteText(levels / "map_broken.rlvl", "<Root><Level");
    }
};

TEST_F(LevelBuilderAutoShots, TheUnattendedRunShootsEveryLevelAndEndsInTheAttractMode)
{
    const std::string base = ReadText(Level("baseshot"));
    const std::string empty = ReadText(Level("empty"));
    g_TestAutoLevelShots.SetBool(true);
    Enter();
    ASSERT_TRUE(game.StepUntil([] { return !g_TestAutoLevelShots.GetBool(); }, 1200));
    AGameState* top = g_pClientStateManager->GetTopState();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsKindOf(AFrontEndDemoState::StaticClassInfo()));

    std::vector<std::string> shot;
    for (const auto& s : views.views.shotLog)
        if (s.format == 1)
            shot.push_back(s.baseName);
    std::sort(shot.begin(), shot.end());
    EXPECT_EQ(shot, (std::vector<std::string>{"levels\\map_autocam", "levels\\map_baseshot", "levels\\map_usercam"}));

    // The user's camera is kept; "AutoLevelShot" 1 chose a new one.
    RMLevel* user = LoadRMLevel("levels", "map_usercam.rlvl", Gimbrel::GetAllocator(13));
    RMLevel* chosen = LoadRMLevel("levels", "map_autocam.rlvl", Gimbrel::GetAllocator(13));
    ASSERT_TRUE(user && chosen);
    D3DXVECTOR3 position;
    ASSERT_TRUE(user->GetUserData().GetVector(&position, "LevelShotPos", false));
    EXPECT_NEAR(position.x, -60.0f, 1e-3f);
    EXPECT_NEAR(position.z, 102.0f, 1e-3f);
    ASSERT_TRUE(chosen->GetUserData().GetVector(&position, "LevelShotPos", false));
    EXPECT_GT(std::abs(position.x + 60.0f) + std::abs(position.z - 102.0f), 1.0f);
    EXPECT_STREQ(chosen->GetUserData().GetStringOrEmpty("AutoLevelShot"), "1");
    DestroyRMLevel(user);
    DestroyRMLevel(chosen);
    // The base level and the empty one are as they were.
    EXPECT_EQ(ReadText(Level("baseshot")), base);
    EXPECT_EQ(ReadText(Level("empty")), empty);
}

TEST_F(LevelBuilderAutoShots, AFullDiskLeavesTheFilesAsTheyWereAndAsksNothing)
{
    const std::string automatic = ReadText(Level("autocam"));
    g_TestAutoLevelShots.SetBool(true);
    Enter();
    {
        FileSizeLimit full;
        ASSERT_TRUE(game.StepUntil([] { return !g_TestAutoLevelShots.GetBool(); }, 1200)) << "no box waits";
    }
    AGameState* top = g_pClientStateManager->GetTopState();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsKindOf(AFrontEndDemoState::StaticClassInfo()));
    EXPECT_EQ(ReadText(Level("autocam")), automatic);
    EXPECT_EQ(Temporaries(folder / "levels"), 0);
}

} // namespace
