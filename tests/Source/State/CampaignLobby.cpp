// The campaign lobby in the whole headless game (GUI on the library's null
// renderer) over a fixture campaign in a game folder of the test's own:
// locked stages, the level status, the start flags against an earlier run,
// a level the level list does not know, a lost connection, the results a
// finished level leaves and the celebration screen above the lobby, and the
// demo names a campaign gives.
#include <gtest/gtest.h>

#include <CEGUI/CEGUI.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Gui/CampaignLevelDialog.h"
#include "Gui/FrontEndMenus.h"
#include "Gui/GuiElement.h"
#include "Gui/GuiManager.h"
#include "Gui/GuiTitleText.h"
#include "Locale/LocaleManager.h"
#include "LogCapture.h"
#include "Network/NetworkManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Player/Campaign.h"
#include "Player/CampaignManager.h"
#include "Player/CampaignProgress.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "Root/LevelList.h"
#include "Rules/CheatFlags.h"
#include "Rules/GameResult.h"
#include "State/CampaignLobbyState.h"
#include "State/CampaignWinState.h"
#include "State/FrontEndDemoState.h"
#include "State/LoadGameState.h"
#include "Support/OwnGameFolder.h"
#include "CampaignGame.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"

namespace
{

namespace fs = std::filesystem;

// The fixture campaign, one whose only level does not exist and one whose
// name is no file name.
const std::string kCampaigns = std::string(TestSupport::kFixtureCampaign)
                                   .replace(std::string(TestSupport::kFixtureCampaign).find("</Campaigns>"),
                                            std::strlen("</Campaigns>"),
                                            "  <Campaign Name=\"broken\"><Stage><Level LevelName=\"nolevel\"/>"
                                            "</Stage></Campaign>\n"
                                            "  <Campaign Name=\"../x\"><Stage><Level LevelName=\"puzzle01\"/>"
                                            "</Stage></Campaign>\n</Campaigns>\n");

using Game = CampaignGame;

// Runs the campaign lobby inside a complete headless game and checks what it shows, starts, stores
// and names. Each test gets a fresh game over its own folder, builds start settings with Settings
// and passes them to Open, which replaces an earlier lobby with a new one. Tests that need a ready
// client let Open start an in-process session; the others look at the lobby straight after its
// construction. Medals are written into the character held by the lobby's own settings, because
// that is the record ApplyLevelResults compares with.
class Lobby : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder has to be complete before the game is built, because the game's constructor
        // already loads the campaigns from it.
        m_Folder = TestSupport::MakeOwnGameFolder("State", kCampaigns);
        m_Game = std::make_unique<Game>(m_Folder);
        // The cheat flag is a global that outlives the game object, so it is cleared on both sides
        // of a test. Otherwise a test that stops early would pass it on to the next one.
        g_CheatCampaignWin = false;
    }
    void TearDown() override
    {
        m_Game.reset();
        g_CheatCampaignWin = false;
    }

    static const ACampaign* Campaign(const char* name) { return g_pCampaignManager->FindCampaign(name); }

    // Settings for a character "Wren" playing the campaign, at that level.
    static AGameStartSettings* Settings(const char* campaign = "fixture", int level = -1)
    {
        auto* settings = new AGameStartSettings();
        settings->m_Character.InitNew("Wren");
        // Called for its effect, not its result: the campaign asked for becomes the character's
        // current one, and the demo names are later built from it.
        settings->m_Character.GetCampaignInfo(Campaign(campaign));
        settings->m_bClient = true;
        settings->m_CampaignLevel = level;
        return settings;
    }

    // A lobby as the client state over a running in-process session.
    AFrontEndCampaignLobbyState* Open(AGameStartSettings* settings, bool connect = true)
    {
        if (connect)
        {
            // The session must run before the lobby is made, since the wait below ends only when
            // the lobby reports itself ready.
            EXPECT_TRUE(g_pNetworkManager->StartLocalSession());
        }
        // One lobby at a time: its windows carry fixed names.
        while (g_pClientStateManager->GetStackCount() > 1)
            g_pClientStateManager->PopState();
        auto* lobby = new AFrontEndCampaignLobbyState(settings);
        g_pClientStateManager->SetState(lobby);
        if (connect)
        {
            // The wait is bounded, so a lobby that never gets ready fails the expectation and does
            // not hang the run.
            EXPECT_TRUE(m_Game->StepUntil([lobby] { return lobby->IsReady(); }, 200, 5));
        }
        return lobby;
    }

    static std::string Text(CEGUI::Window* window) { return window->getText().c_str(); }
    static ACharacterCampaignLevelInfo* LevelRecord(AFrontEndCampaignLobbyState* lobby, int level)
    {
        ACharacterInfo& character = lobby->GetSettings()->m_Character;
        // Goes through the write access of the current campaign's record, so a medal set through
        // the returned pointer is seen by the lobby itself.
        return character.GetCampaignInfoForWrite(character.GetCurrentCampaign())->GetLevelInfoForWrite(level);
    }

    fs::path m_Folder;
    std::unique_ptr<Game> m_Game;
};

// Joins the captured lines without separators, for use as the message of a failed assertion.
std::string LogText(const QuillTest::LogCapture& log)
{
    std::string text;
    for (const QuillTest::LogLine& line : log.GetLines())
        text += line.text;
    return text;
}

// A valid finished run. The default time of 10 lies well under the limit of 100, so the medal is
// the only thing the tests vary.
AGameResult Result(int medal, float time = 10.0f)
{
    AGameResult result;
    result.m_bValid = true;
    result.m_Medal = medal;
    result.m_Limit = 100.0f;
    result.m_Time = time;
    return result;
}

} // namespace

TEST_F(Lobby, LockedStagesAreListedDisabledAndTheStatusFollowsTheSelection)
{
    // Level 1 belongs to the second stage, which stays locked while level 0 has no medal. No
    // session is needed, as the panel is filled when the lobby opens.
    AFrontEndCampaignLobbyState* locked = Open(Settings("fixture", 1), false);
    AGuiFrontEndSelectCampaignLevel* panel = locked->GetPanel();
    EXPECT_EQ(Text(panel->GetCampaignName()), g_pCampaignManager->FindCampaign("fixture")->GetTitle());
    EXPECT_TRUE(panel->HasLevel(0));
    EXPECT_FALSE(panel->HasLevel(1)) << "the locked level's tile has ID 0";
    EXPECT_EQ(Text(panel->GetLevelStatus()), GetLocalisedText("rank_locked"));
    EXPECT_EQ(Text(panel->GetLevelTime()), "");

    // Level -1 opens the lobby without a level preset, so what is checked below comes from the
    // selection made here.
    AFrontEndCampaignLobbyState* lobby = Open(Settings("fixture", -1));
    panel = lobby->GetPanel();
    ASSERT_TRUE(panel->SelectLevel(0));
    // The lobby takes over the panel's selection during a step; before it, the selected level and
    // the level name in the settings are not yet due.
    m_Game->Step();
    EXPECT_EQ(lobby->GetSelectedLevel(), 0);
    EXPECT_EQ(Text(panel->GetLevelStatus()), GetLocalisedText("rank_open"));
    EXPECT_EQ(Text(panel->GetLevelTime()), "") << "no time for an open level";
    EXPECT_STREQ(lobby->GetSettings()->m_LevelName, "puzzle01");
    EXPECT_TRUE(lobby->GetGoPanel()->GetButton(0)->isEffectiveDisabled() == false);
}

TEST_F(Lobby, StartRecordsAndPlaysAnEarlierRunAlongOrOnlyWatchesIt)
{
    // The first three flags are the situation, the last three the expected settings. An earlier
    // run plays alongside by default; ctrl turns that into watching only, which needs no host, and
    // shift keeps the host but drops the run from play.
    const struct
    {
        const char* name;
        bool demo, ctrl, shift;
        bool watch, alongside, host;
    } rows[] = {
        {"no earlier run", false, true, false, false, false, true},
        {"earlier run", true, false, false, false, true, true},
        {"ctrl: watch only", true, true, false, true, false, false},
        {"shift: not alongside", true, false, true, false, false, true},
    };
    QuillTest::LogCapture log;
    for (const auto& row : rows)
    {
        AFrontEndCampaignLobbyState* lobby = Open(Settings("fixture", 0));
        char name[AFrontEndCampaignLobbyState::kDemoNameSize];
        // The name is made of character, campaign and level index, here "Wren", "fixture" and 0.
        // The file written below must match it exactly for the lobby to find an earlier run.
        ASSERT_TRUE(lobby->GetLevelDemoName(name, int(sizeof name), 0));
        EXPECT_STREQ(name, "Wren_fixture_0");
        // The folder lasts for the whole test, so the file of the previous row has to go before
        // this row decides whether there is one.
        fs::remove(m_Folder / "demos" / "Wren_fixture_0.dmo");
        // Four letters are no real recording, but the start flags depend only on the file being
        // there.
        if (row.demo)
            std::ofstream(m_Folder / "demos" / "Wren_fixture_0.dmo") << "demo";
        // The modifier keys must be down before the step that reads the click, because the lobby
        // looks at them when it starts the level.
        m_Game->Input().SetKey(29, row.ctrl);
        m_Game->Input().SetKey(42, row.shift);
        // Sets the button's latch directly, so no cursor movement is needed and the next step
        // reads it as a click.
        LatchGuiButton(lobby->GetGoPanel()->GetButton(0));
        m_Game->Step();
        // Both keys are released here so that they do not reach the lobby of the next row.
        m_Game->Input().SetKey(29, false);
        m_Game->Input().SetKey(42, false);
        auto* load = m_Game->TopAs<ALoadGameState>();
        ASSERT_NE(load, nullptr) << row.name << LogText(log);
        const AGameStartSettings* settings = load->GetSettings();
        EXPECT_TRUE(settings->m_bCampaign) << row.name;
        EXPECT_EQ(settings->m_CampaignIndex, Campaign("fixture")->GetIndex()) << row.name;
        EXPECT_EQ(settings->m_CampaignLevel, 0) << row.name;
        EXPECT_STREQ(settings->m_LevelName, "puzzle01") << row.name;
        EXPECT_TRUE(settings->m_bAutoRecord) << row.name;
        // The new run is always recorded under this one name, never under the name of the earlier
        // run that may be playing back at the same time.
        EXPECT_EQ(std::string(settings->m_RecordDemoName.c_str()), "autorecord") << row.name;
        // The shift row still names the earlier run; only the flag for playing it alongside is
        // off.
        EXPECT_EQ(std::string(settings->m_PlaybackDemoName.c_str()), row.demo ? "Wren_fixture_0" : "") << row.name;
        EXPECT_EQ(settings->m_bWatchDemo, row.watch) << row.name;
        EXPECT_EQ(settings->m_bGhostDemo, row.alongside) << row.name;
        EXPECT_EQ(settings->m_bServer, row.host) << row.name;
        // Ends the started game before the next row opens another lobby with a session of its own.
        g_pGameLoader->UnloadGame(true);
    }
}

TEST_F(Lobby, AnUnknownLevelIsRefusedAndALostConnectionGoesBack)
{
    QuillTest::LogCapture log;
    // The only level of this campaign is missing from the level list, so the start has to be
    // refused when the button is read.
    AFrontEndCampaignLobbyState* lobby = Open(Settings("broken", 0));
    LatchGuiButton(lobby->GetGoPanel()->GetButton(0));
    m_Game->Step();
    EXPECT_EQ(m_Game->Top(), lobby);
    // Exactly one line: the refused click is used up and not tried again.
    EXPECT_EQ(log.CountContaining(0, "Invalid level name in campaign"), 1);

    // Client and server both go, as in a real loss of connection. The lobby notices it in the next
    // step and hands its settings to the attract mode.
    g_pNetworkManager->Disconnect();
    g_pNetworkManager->StopServer();
    m_Game->Step();
    auto* demo = m_Game->TopAs<AFrontEndDemoState>();
    ASSERT_NE(demo, nullptr);
    EXPECT_STREQ(demo->GetSettings()->m_Character.GetName(), "Wren") << "the settings travel on";
    EXPECT_TRUE(fs::exists(m_Folder / "characters" / "Wren.chr")) << "the character is saved on the way";
}

TEST_F(Lobby, ResultsRaiseMedalsAndTheWinScreenNamesTheRise)
{
    // A stage or the campaign counts as much as its weakest level. With medals 2 and 1 the
    // campaign stands at 1; a 2 on level 1 makes it 2 and brings up the title for a rise. In the
    // third row a 1 after a 2 changes nothing, so there is neither a stored result nor a screen.
    const struct
    {
        const char* name;
        int level0, level1; // medals before
        int level, medal;
        bool stored;
        const char* title; // null: no win screen
    } rows[] = {
        {"first medal of a stage", 0, 0, 0, 1, true, "campaign_endstage_title"},
        {"bronze stage to silver", 1, 0, 0, 2, true, "campaign_addstage_title"},
        {"no better medal", 2, 0, 0, 1, false, nullptr},
        {"campaign medal from none", 3, 0, 1, 1, true, "campaign_endgame_title"},
        {"campaign medal rises", 2, 1, 1, 2, true, "campaign_addgame_title"},
    };
    for (const auto& row : rows)
    {
        AFrontEndCampaignLobbyState* lobby = Open(Settings("fixture", row.level), false);
        // Set after opening, because the lobby compares the result with the character in its own
        // settings.
        LevelRecord(lobby, 0)->Medal = row.level0;
        LevelRecord(lobby, 1)->Medal = row.level1;
        EXPECT_EQ(lobby->ApplyLevelResults(Result(row.medal)), row.stored) << row.name;
        auto* win = m_Game->TopAs<AFrontEndCampaignWinState>();
        if (!row.title)
        {
            EXPECT_EQ(win, nullptr) << row.name;
            // Nothing was pushed in this row, so there is no win screen to pop.
            continue;
        }
        ASSERT_NE(win, nullptr) << row.name;
        EXPECT_FALSE(lobby->GetPanel()->GetRootWindow()->isVisible()) << row.name;
        // The title row is read only after the win screen has had a step of its own.
        m_Game->Step();
        EXPECT_EQ(Text(win->GetTitleText()->GetRowWindow(0)), GetLocalisedText(row.title)) << row.name;
        // Popping must bring the lobby's windows back, since they were only hidden while the win
        // screen lay above them.
        g_pClientStateManager->PopState();
        EXPECT_TRUE(lobby->GetPanel()->GetRootWindow()->isVisible()) << row.name;
    }
}

TEST_F(Lobby, TheAllLevelsCheatWritesEveryLevelWithoutAWinScreen)
{
    AFrontEndCampaignLobbyState* lobby = Open(Settings("fixture", 0), false);
    // The flag works once: applying the result writes the medal to both levels, though only level
    // 0 was played, and clears the flag again.
    g_CheatCampaignWin = true;
    EXPECT_TRUE(lobby->ApplyLevelResults(Result(3)));
    EXPECT_EQ(LevelRecord(lobby, 0)->Medal, 3);
    EXPECT_EQ(LevelRecord(lobby, 1)->Medal, 3);
    EXPECT_EQ(m_Game->Top(), lobby);
    EXPECT_FALSE(g_CheatCampaignWin);
    EXPECT_EQ(lobby->GetSettings()->m_Character.GetCampaignMedal(), 3u);

    // The cheat is used up by now, so this takes the normal path with a level index the campaign
    // record does not have.
    AFrontEndCampaignLobbyState* outside = Open(Settings("fixture", 5), false);
    EXPECT_FALSE(outside->ApplyLevelResults(Result(3))) << "a level outside the record";
}

TEST_F(Lobby, TheWinScreenWaitsTwoReadySecondsAndLeavesTheLobbyItsArea)
{
    // A connected lobby is needed here, because the win screen's clock runs only once the client
    // area is ready.
    AFrontEndCampaignLobbyState* lobby = Open(Settings("fixture", 0));
    auto* win = new AFrontEndCampaignWinState(0, 0, 1, 0, 0);
    g_pClientStateManager->PushState(win);
    // Reaching half a second proves that the clock runs while leaving well over a second in which
    // keys must still be ignored.
    ASSERT_TRUE(m_Game->StepUntil([win] { return win->GetElapsed() > 0.5f; }, 300, 5))
        << "the client area gets ready";
    m_Game->Press(57);
    EXPECT_EQ(m_Game->Top(), win) << "keys wait for two seconds";
    // Slightly more than two seconds, so the check does not hang on the exact step at which the
    // limit is passed.
    ASSERT_TRUE(m_Game->StepUntil([win] { return win->GetElapsed() > 2.1f; }, 300, 5));
    m_Game->Press(57);
    EXPECT_EQ(m_Game->Top(), lobby);
    EXPECT_TRUE(lobby->GetPanel()->GetRootWindow()->isVisible());
    ASSERT_NE(g_pClientWorldMapManager->GetMapArea(), nullptr) << "the lobby's empty area again";
    EXPECT_FALSE(g_pClientWorldMapManager->GetMapArea()->HasContent());
}

TEST_F(Lobby, DemoNamesComeInTwoFormsAndNeverLeaveTheDemoFolder)
{
    AFrontEndCampaignLobbyState* lobby = Open(Settings("fixture", 1), false);
    char name[AFrontEndCampaignLobbyState::kDemoNameSize];
    // Level -1 stands for the lobby's current level, which is 1 here. Lower values such as -2 are
    // refused.
    ASSERT_TRUE(lobby->GetLevelDemoName(name, int(sizeof name), -1));
    EXPECT_STREQ(name, "Wren_fixture_1");
    EXPECT_FALSE(lobby->GetLevelDemoName(name, int(sizeof name), -2));

    const ACampaign* free = g_pCampaignManager->GetFreePuzzleCampaign();
    ASSERT_NE(free, nullptr);
    // Free puzzles put the level's name at the end of the demo name where other campaigns put the
    // index.
    AFrontEndCampaignLobbyState* puzzles = Open(Settings(ACampaignManager::kFreePuzzleName, 0), false);
    ASSERT_TRUE(puzzles->GetLevelDemoName(name, int(sizeof name), 0));
    EXPECT_EQ(std::string(name), std::string("Wren_free_puzzle_") + free->GetLevel(0)->LevelName);

    auto* none = new AGameStartSettings();
    none->m_Character.InitNew("Wren");
    AFrontEndCampaignLobbyState* empty = Open(none, false);
    // With campaigns listed the lobby makes the first one current: take it away.
    EXPECT_TRUE(empty->GetLevelDemoName(name, int(sizeof name), 0));

    QuillTest::LogCapture log;
    ACharacterInfo& character = empty->GetSettings()->m_Character;
    // Wipes the campaign record the lobby had made. The name is set again, so the missing record
    // is the only possible reason for the refusal.
    character = ACharacterInfo();
    character.InitNew("Wren");
    EXPECT_FALSE(empty->GetLevelDemoName(name, int(sizeof name), 0)) << "no current record";

    // The campaign name would become part of a file path, and its "../" would lead out of the demo
    // folder. Both the name and the question for an existing demo must refuse it.
    AFrontEndCampaignLobbyState* escaping = Open(Settings("../x", 0), false);
    EXPECT_FALSE(escaping->GetLevelDemoName(name, int(sizeof name), 0));
    EXPECT_FALSE(escaping->HasLevelDemo(0));
    // At least one, because each of the two calls above may write a warning of its own.
    EXPECT_GE(log.CountContaining(0, "'../x'"), 1) << "the warning names the campaign";
}
