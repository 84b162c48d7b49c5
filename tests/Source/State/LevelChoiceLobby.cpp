// The level-choice lobby and the host search in the whole headless game (the
// GUI on the library's null renderer, scripted time): the first entry, the
// rules list and the levels that pass it, a local start without countdown,
// the network countdown's texts and timing, a joined client that follows
// the host, chat senders, the character record sent once the slot is
// known, the g_TestProfile automation, levels whose names cannot be chosen,
// and the host search on loopback against a session with a hostile name.
#include <gtest/gtest.h>

#include <CEGUI/CEGUI.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "Gui/FrontEndMenus.h"
#include "Gui/GuiFrontEndSelectLevel.h"
#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "LogCapture.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkSettings.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Platform/Net/Session.h"
#include "Platform/Net/UdpSocket.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Root/GameLoader.h"
#include "Layout/RMLevelFile.h"
#include "Root/LevelList.h"
#include "Rules/GameRulesManager.h"
#include "State/FrontEndDemoState.h"
#include "State/FrontEndSelectLevelState.h"
#include "State/LoadGameState.h"
#include "State/SessionStart.h"
#include "State/StateConVars.h"
#include "Support/HeadlessGame.h"
#include "Support/LoopbackSettings.h"
#include "Support/TestFolder.h"

namespace
{

// The tests drive the lobby from outside: they put a state on the client state manager, reach its
// widgets through the dialog, and then advance scripted time with Step or StepUntil. A press or a
// rules change made between two steps is followed by a step before its effect is checked.
class Lobby : public ::testing::Test, public TestSupport::HeadlessSystem
{
protected:
    // The folder reaches HeadlessSystem before the body runs, so a derived fixture that brings its
    // own game folder must have it complete on disk by the time it calls this constructor.
    explicit Lobby(const char* folder = TestSupport::kGameFolder)
        : HeadlessSystem(folder, {"AGuiManager", "AMusicManager", "ACameraManager",
                                                     "AParticleSystemManager", "ALevelListManager"})
    {
        g_pGuiManager->Start(Platform::CreateNullGuiRenderer(1024, 768), &Platform::DestroyNullGuiRenderer);
        // As the system manager does at start.
        g_pLevelListManager->FinishPendingParses();
    }
    // Both switches are globals that outlive the fixture. Clearing them here also covers a test
    // that an ASSERT ended early; otherwise a g_TestProfile left at 1 would automate the lobby of
    // the next test in the same process.
    ~Lobby() override
    {
        g_TestProfile.SetInt(0);
        g_TestAutoClient.SetInt(0);
    }

    // Gives null both when there is no state and when the top one is of another kind, so the tests
    // use it to fetch a state and also to ask whether it was replaced. Derived classes match too.
    // Call it again after a step that may change the state, as the earlier pointer then no longer
    // stands for the top one.
    template <class T> T* TopAs() const
    {
        AGameState* top = g_pClientStateManager->GetTopState();
        return top && top->IsKindOf(T::StaticClassInfo()) ? static_cast<T*>(top) : nullptr;
    }

    // A single race as the attract mode starts it.
    AFrontEndSelectLevelState* StartSingleRace()
    {
        // The last two flags decide the mode that the tests see: true, true gives MODE_SINGLE as
        // here, true, false gives MODE_HOST, and false, false gives MODE_CLIENT.
        AGameStartSettings* settings = PrepareLocalHostSettings(nullptr, true, true, true);
        settings->m_Character.SetName("Wren");
        StartSession(settings);
        return TopAs<AFrontEndSelectLevelState>();
    }

    // The cast is unchecked, so the window passed in must be a Listbox. The texts keep the order
    // of the box, which lets callers compare whole lists or take back() as the newest line.
    static std::vector<std::string> Items(CEGUI::Window* list)
    {
        std::vector<std::string> texts;
        auto* box = static_cast<CEGUI::Listbox*>(list);
        for (size_t i = 0; i < box->getItemCount(); ++i)
            texts.push_back(box->getListboxItemFromIndex(i)->getText().c_str());
        return texts;
    }

    // A tile's window ID is the level's index plus one, so ID 1 stands for level 0; the same
    // subtraction is needed wherever a tile is turned into a level. The names come back in tile
    // order and carry the "map_" prefix.
    static std::vector<std::string> Levels(AFrontEndSelectLevelState* state)
    {
        std::vector<std::string> names;
        for (CEGUI::Window* tile : state->GetDialog()->GetLevelList().GetTiles())
            names.push_back(g_pLevelListManager->GetLevelInfo(int(tile->getID()) - 1)->Name.c_str());
        return names;
    }
};

TEST_F(Lobby, ASingleRaceOffersTheRulesAndLevelsAndStartsAtOnce)
{
    QuillTest::LogCapture log;
    AFrontEndSelectLevelState* state = StartSingleRace();
    ASSERT_NE(state, nullptr);
    AGuiFrontEndSelectLevel* dialog = state->GetDialog();
    EXPECT_EQ(state->GetMode(), AGuiFrontEndSelectLevel::MODE_SINGLE);
    EXPECT_EQ(Items(dialog->GetWidget("SelectLevel/GameTypeList")),
              (std::vector<std::string>{"Race: 1 lap", "Race: 3 laps", "Race: 7 laps", "Arena: 1 life", "Arena: 3 lives",
                                        "Arena: 10 lives"}));
    const int lap3 = AServerGameRulesManager::FindVariant("race_lap3");
    EXPECT_EQ(dialog->GetSelectedGameType(), lap3);
    EXPECT_EQ(state->GetSettings()->m_RulesVariant, lap3);
    EXPECT_EQ(g_pServerPlayerManager->GetAICount(0), 2) << "two easy computer players";
    for (int k = 0; k < 2; ++k)
    {
        // The profile is an index into the table and the difficulty is a column of it, so the test
        // accepts whichever profiles were picked as long as their level is 0 or 1.
        const int level = AIOpponentProfileTable[g_pServerPlayerManager->GetAIPlayer(k, 0)->GetAIProfile()].Level;
        EXPECT_TRUE(level == 0 || level == 1) << level;
    }
    EXPECT_FALSE(dialog->AreCommentsEnabled());
    EXPECT_TRUE(dialog->GetWidget("SelectLevel/Start")->isVisible());
    const std::vector<std::string> races = Levels(state);
    // An empty list would let the loop below pass without checking anything, and races[0] is read
    // further down.
    ASSERT_FALSE(races.empty());
    for (const std::string& name : races)
        EXPECT_TRUE(g_pLevelListManager->FindLevelInfo(name.substr(4).c_str())->SupportsGameType("race_lap3"));

    Steps(3);
    EXPECT_EQ(Items(dialog->GetWidget("SelectLevel/PlayerList")).size(), 3u) << "Wren and two computer players";
    EXPECT_GE(log.CountContaining(0, "Lobby players (3): Wren, "), 1);
    // No level was selected by the test, so this shows that the lobby itself puts the first listed
    // level into the settings.
    EXPECT_STREQ(state->GetSettings()->m_LevelName, races[0].c_str());

    // The arena rules leave only the arena.
    dialog->SelectGameType(AServerGameRulesManager::FindVariant("arena_lastman_3lives"));
    Step();
    EXPECT_EQ(Levels(state), std::vector<std::string>{"map_arena01"});
    // race_lap1 and race_lap3 pass the same levels: no refill.
    dialog->SelectGameType(AServerGameRulesManager::FindVariant("race_lap1"));
    Step();
    // The tiles are kept as window pointers and not as names: two fills with the same levels would
    // give equal names, while equal pointers in the same order show that the tiles were left in
    // place.
    const std::vector<CEGUI::Window*> lap1Tiles = dialog->GetLevelList().GetTiles();
    dialog->SelectGameType(lap3);
    Step();
    EXPECT_EQ(dialog->GetLevelList().GetTiles(), lap1Tiles);
    // Skipping the refill must not skip the rules: the variant in the settings still follows the
    // selection.
    EXPECT_EQ(state->GetSettings()->m_RulesVariant, lap3);

    // Start loads on the same step, without countdown texts.
    dialog->SelectLevel(int(lap1Tiles[0]->getID()) - 1);
    // Latching only marks the button as pressed; the step after it is where the state acts on the
    // press.
    LatchGuiButton(dialog->GetWidget("SelectLevel/Start"));
    Step();
    EXPECT_NE(TopAs<ALoadGameState>(), nullptr);
    // The player line logged earlier reads "Lobby players (3): ", which does not contain "Lobby:
    // ", so it does not disturb this count of zero.
    EXPECT_EQ(log.CountContaining(0, "Lobby: "), 0);
}

// The profiles are listed in slot order, so comparing two results checks which computer players
// there are and also their order.
std::vector<int> ComputerProfiles()
{
    std::vector<int> profiles;
    for (int k = 0; k < g_pServerPlayerManager->GetAICount(0); ++k)
        profiles.push_back(g_pServerPlayerManager->GetAIPlayer(k, 0)->GetAIProfile());
    return profiles;
}

// Back in the attract mode and into a single race again: the computer
// players of the last visit come back with the rules and the level.
TEST_F(Lobby, ASingleRaceKeepsItsComputerPlayersForTheNextVisit)
{
    AFrontEndSelectLevelState* state = StartSingleRace();
    ASSERT_NE(state, nullptr);
    // Each press gets a step of its own so that they are handled in this order. Two easy players
    // plus a hard and a medium one make four, and RemoveAI takes the first, which leaves three:
    // easy, hard, medium.
    LatchGuiButton(state->GetDialog()->GetWidget("SelectLevel/AddHardAI"));
    Step();
    LatchGuiButton(state->GetDialog()->GetWidget("SelectLevel/AddMediumAI"));
    Step();
    LatchGuiButton(state->GetDialog()->GetWidget("SelectLevel/RemoveAI"));
    Step();
    const std::vector<int> chosen = ComputerProfiles();
    ASSERT_EQ(chosen.size(), 3u) << "two easy, a hard and a medium, less the first";
    const int lap1 = AServerGameRulesManager::FindVariant("race_lap1");
    state->GetDialog()->SelectGameType(lap1);
    Step();

    // The key is held for one step and released in the next, so that the attract mode does not
    // start with Escape still down.
    Input().SetKey(KEY_ESCAPE, true);
    Step();
    Input().SetKey(KEY_ESCAPE, false);
    Step();
    auto* demo = TopAs<AFrontEndDemoState>();
    ASSERT_NE(demo, nullptr);
    // The settle time is turned into steps at 30 a second, with two to spare. The button's
    // rectangle is read only afterwards, because the click goes to a fixed point worked out from
    // it.
    Steps(int(AGuiFooterMenu::kSettleSeconds * 30.0f) + 2);
    // The attract mode has players of its own by now, so finding the chosen ones again later
    // proves that they were restored and not merely left alone.
    EXPECT_NE(ComputerProfiles(), chosen) << "the attract mode's own arena";
    const CEGUI::Rectf rect = demo->GetFooter()->GetButton(1)->getUnclippedOuterRect().get();
    // This click goes through the real input path: the cursor is put on the centre of the button
    // for one step, then the mouse button goes down in the next and up in the one after.
    Input().SetCursor(rect.left() + rect.getWidth() * 0.5f, rect.top() + rect.getHeight() * 0.5f);
    Step();
    Input().SetButton(0, true);
    Step();
    Input().SetButton(0, false);
    Steps(2);
    // The lobby left with Escape is gone and this is a new state, so the pointer has to be fetched
    // again before the dialog is used.
    state = TopAs<AFrontEndSelectLevelState>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(ComputerProfiles(), chosen);
    EXPECT_EQ(state->GetDialog()->GetSelectedGameType(), lap1);
    Steps(3);
    EXPECT_EQ(Items(state->GetDialog()->GetWidget("SelectLevel/PlayerList")).size(), 4u);
}

TEST_F(Lobby, AHostCountsDownAndNothingIsAddedWhileStarting)
{
    ASSERT_TRUE(g_pNetworkManager->StartLocalSession());
    AGameStartSettings* settings = PrepareLocalHostSettings(nullptr, true, true, false);
    g_pClientStateManager->SetState(new AFrontEndSelectLevelState(settings));
    auto* state = TopAs<AFrontEndSelectLevelState>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetMode(), AGuiFrontEndSelectLevel::MODE_HOST);
    AGuiFrontEndSelectLevel* dialog = state->GetDialog();
    EXPECT_TRUE(dialog->AreCommentsEnabled());
    Step();
    // Counted after the first step, so that it is the settled number the countdown must leave
    // unchanged.
    const int computers = g_pServerPlayerManager->GetAICount(0);

    QuillTest::LogCapture log;
    LatchGuiButton(dialog->GetWidget("SelectLevel/Start"));
    // Steps of a hundredth of a second let the test pin each text to within two steps of its time.
    const float dt = 0.01f;
    Step(dt);
    EXPECT_TRUE(state->IsStarting());
    EXPECT_EQ(log.CountContaining(0, "Lobby: The game is starting..."), 1);
    LatchGuiButton(dialog->GetWidget("SelectLevel/AddEasyAI"));
    LatchGuiButton(dialog->GetWidget("SelectLevel/RemoveAI"));
    const struct
    {
        const char* text;
        float after; // seconds after Start
    } texts[] = {{"Lobby: 3...", 0.49f}, {"Lobby: 2...", 1.49f}, {"Lobby: 1...", 2.49f}};
    // The step that handled Start has already used up one dt, so the clock does not begin at zero.
    float elapsed = dt;
    for (const auto& row : texts)
    {
        SCOPED_TRACE(row.text);
        // Stops one step short of the time. For 0.49 the loop ends with elapsed at 0.48, where the
        // text must still be missing; the two steps after it reach 0.50, where it must have
        // appeared exactly once. The 1e-4 absorbs the rounding error of the repeated additions,
        // which could otherwise let in one step too many.
        while (elapsed + dt < row.after - 1e-4f)
        {
            Step(dt);
            elapsed += dt;
        }
        EXPECT_EQ(log.CountContaining(0, row.text), 0);
        Step(dt);
        elapsed += dt;
        Step(dt);
        elapsed += dt;
        EXPECT_EQ(log.CountContaining(0, row.text), 1);
    }
    EXPECT_EQ(g_pServerPlayerManager->GetAICount(0), computers) << "nothing added or removed while starting";
    // The same approach for the end of the countdown: the loop stops at 2.98 and two more steps
    // reach 3.00. It also ends as soon as the lobby is replaced, so loading too early fails the
    // check below.
    while (elapsed + dt < 2.99f - 1e-4f && TopAs<AFrontEndSelectLevelState>())
    {
        Step(dt);
        elapsed += dt;
    }
    EXPECT_NE(TopAs<AFrontEndSelectLevelState>(), nullptr) << "not before 2.99 s";
    Step(dt);
    Step(dt);
    EXPECT_NE(TopAs<ALoadGameState>(), nullptr);
}

TEST_F(Lobby, AJoinedClientHasNoHostButtonsAndFollowsTheHostsPhase)
{
    ASSERT_TRUE(g_pNetworkManager->StartLocalSession());
    AGameStartSettings* settings = PrepareLocalHostSettings(nullptr, true, false, false);
    g_pClientStateManager->SetState(new AFrontEndSelectLevelState(settings));
    auto* state = TopAs<AFrontEndSelectLevelState>();
    ASSERT_NE(state, nullptr);
    AGuiFrontEndSelectLevel* dialog = state->GetDialog();
    EXPECT_EQ(state->GetMode(), AGuiFrontEndSelectLevel::MODE_CLIENT);
    EXPECT_EQ(dialog->GetWidget("SelectLevel/Title")->getText(), "Join a game");
    for (const char* name : {"SelectLevel/Start", "SelectLevel/AddEasyAI", "SelectLevel/AddMediumAI",
                             "SelectLevel/AddHardAI", "SelectLevel/RemoveAI"})
        EXPECT_FALSE(dialog->GetWidget(name)->isVisible()) << name;
    EXPECT_EQ(g_pServerPlayerManager->GetAICount(0), 0) << "a client adds no computer players";

    // Chat: a sender out of range is the server.
    QuillTest::LogCapture log;
    // Slot 17 is too high and -1 too low, and both end up as "Server". The control character at
    // the end of the first text comes out as a question mark.
    state->OnChatMessage("hello\x01", 17);
    state->OnChatMessage("hi", -1);
    EXPECT_EQ(log.CountContaining(0, "Lobby: Server: hello?"), 1);
    EXPECT_EQ(log.CountContaining(0, "Lobby: Server: hi"), 1);
    EXPECT_EQ(Items(dialog->GetWidget("SelectLevel/CommentList")).back(), "Server: hi");

    // The record goes once the slot is known, and is retried until then.
    for (int i = 0; i < 30 && !state->WasCharacterSent(); ++i)
    {
        Step();
        // Checked after each step, so a record sent before the slot is known fails, and so does
        // one still unsent in the step that makes it known.
        EXPECT_EQ(state->WasCharacterSent(), g_pClientPlayerManager->GetOwnNetworkId() != -1);
    }
    EXPECT_TRUE(state->WasCharacterSent());

    Steps(3);
    // A character without a name chats as the player list names it.
    ASSERT_GE(g_pClientPlayerManager->GetPlayerCount(0), 1);
    state->OnChatMessage("hey", 0);
    EXPECT_EQ(log.CountContaining(0, "Lobby: Player: hey"), 1);
    EXPECT_EQ(Items(dialog->GetWidget("SelectLevel/CommentList")).back(), "Player: hey");
    ASSERT_NE(TopAs<AFrontEndSelectLevelState>(), nullptr) << "waits in phase 0";
    // Writing the phase into the client's own rules state takes the place of an update from the
    // host. The check before it matters: without it, a lobby that started loading by itself would
    // pass as well.
    g_pClientGameRulesManager->GetState(0)->SetPhase(1);
    Step();
    EXPECT_NE(TopAs<ALoadGameState>(), nullptr);
}

// A client that comes from the attract mode's game joins in phase 0: the
// phase that game left is not the new host's, and the lobby would start
// loading at its first step before the host's state came in.
TEST_F(Lobby, AClientSessionStartsWithoutTheLastSessionsPhase)
{
    // Both tables get a phase other than 0 before the session starts, because it is the start of
    // the session that must clear them. The three steps at the end then show that the lobby stays
    // and does not begin to load.
    for (int table : {0, 1})
        g_pClientGameRulesManager->GetState(table)->SetPhase(2);
    ASSERT_TRUE(g_pNetworkManager->StartLocalSession());
    for (int table : {0, 1})
        EXPECT_EQ(g_pClientGameRulesManager->GetState(table)->GetPhase(), 0) << table;
    g_pClientStateManager->SetState(
        new AFrontEndSelectLevelState(PrepareLocalHostSettings(nullptr, true, false, false)));
    Steps(3);
    EXPECT_NE(TopAs<AFrontEndSelectLevelState>(), nullptr);
}

TEST_F(Lobby, TestProfileFillsTheLobbyAndStartsWithoutItNothingIsAutomated)
{
    AFrontEndSelectLevelState* state = StartSingleRace();
    ASSERT_NE(state, nullptr);
    // Five steps with the switches off come first, so that the filling and the start seen later
    // can only be due to g_TestProfile, which is set while the lobby is already open.
    Steps(5);
    EXPECT_EQ(g_pServerPlayerManager->GetAICount(0), 2) << "no automation without the switches";
    ASSERT_NE(TopAs<AFrontEndSelectLevelState>(), nullptr);
    g_TestProfile.SetInt(1);
    EXPECT_TRUE(StepUntil([this] { return TopAs<ALoadGameState>() != nullptr; }, 40));
    EXPECT_EQ(g_pServerPlayerManager->GetAICount(0), AFrontEndSelectLevelState::kProfileComputerPlayers);
}

// A game folder of the test's own: the shipped one linked in, with two more
// levels whose names cannot be a level choice's (too long for the settings,
// not a valid level name).
class OddLevelNames : public Lobby
{
protected:
    // MakeFolder runs as the argument of the base constructor, so the folder is ready before the
    // level list reads it. It has to work without an object, as none of this one's members exist
    // yet; hence it is static.
    OddLevelNames() : Lobby(MakeFolder()) {}

    static const char* MakeFolder()
    {
        namespace fs = std::filesystem;
        // Static because the caller receives a pointer into this string, which must outlive the
        // function. A later call overwrites it.
        static std::string path;
        const fs::path folder = TestFolders::TestFolder("State");
        // Links left by an earlier run would make create_symlink throw. remove_all deletes the
        // links themselves and does not follow them, so the shipped folder stays untouched.
        fs::remove_all(folder);
        fs::create_directories(folder / "levels");
        // "levels" is skipped here and made as a real directory, with its files linked one by one.
        // Were it a link itself, the two copies below would be written into the shipped folder.
        for (const auto& entry : fs::directory_iterator(QUILL_GAME_DIR))
            if (entry.path().filename() != "levels")
                fs::create_symlink(entry.path(), folder / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(fs::path(QUILL_GAME_DIR) / "levels"))
            fs::create_symlink(entry.path(), folder / "levels" / entry.path().filename());
        const fs::path race = fs::path(QUILL_GAME_DIR) / "levels" / "map_race01.rlvl";
        fs::copy_file(race, folder / "levels" / (std::string(kLongName) + ".rlvl"));
        fs::copy_file(race, folder / "levels" / (std::string(kBadName) + ".rlvl"));
        path = folder.string();
        return path.c_str();
    }

    static constexpr const char* kLongName = "map_this_level_name_is_too_long"; // 31 characters
    static constexpr const char* kBadName = "map_bad name";
};

TEST_F(OddLevelNames, AreLeftOutWithOneLogLineEach)
{
    // The capture has to be in place before the lobby opens, since the lines about the left-out
    // levels are counted from its first fill.
    QuillTest::LogCapture log;
    AFrontEndSelectLevelState* state = StartSingleRace();
    ASSERT_NE(state, nullptr);
    ASSERT_NE(g_pLevelListManager->FindLevelInfo(kLongName + 4), nullptr) << "listed by the level list";
    const std::vector<std::string> levels = Levels(state);
    // Both odd levels are copies of this one, so its presence shows that they are left out for
    // their names and not for their contents.
    EXPECT_NE(std::find(levels.begin(), levels.end(), "map_race01"), levels.end());
    for (const char* name : {kLongName, kBadName})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::find(levels.begin(), levels.end(), name), levels.end());
        // Refills of other variants log nothing more.
        state->SetRulesVariant(AServerGameRulesManager::FindVariant("arena_lastman_1lives"));
        state->SetRulesVariant(AServerGameRulesManager::FindVariant("race_lap7"));
        EXPECT_EQ(log.CountContaining(0, std::string("Level '") + name + "' left out of the level choice"), 1);
    }
}

class HostSearch : public Lobby
{
protected:
    // As a member it is built after the Lobby base has started the managers, and it is destroyed
    // before that base is.
    QuillTest::LoopbackSettings m_net;
};

TEST_F(HostSearch, ListsTheHostsFoundWithTheSearchLineBelowAndJoinsTheChosenOne)
{
    // A host with a hostile name: markup, and a line longer than 100 bytes
    // with a two-byte character near the cut.
    std::string hostile = "[image=Nothing/Here][font=none]";
    // The markup takes 31 bytes, so 68 x's fill the name up to 99, and the two-byte character
    // makes it 101. A plain cut at 100 bytes would split that character in half.
    hostile += std::string(99 - hostile.size(), 'x') + "\xC3\xA9";
    // With port 0 the system picks a free one, so the test cannot clash with another program. The
    // port must be set before MakeOptions; the real number goes back into the settings once the
    // host is up, so that the search asks at the right place.
    GetNetworkSettings().DiscoveryPort = 0;
    std::unique_ptr<Platform::Net::ServerSession> host =
        Platform::Net::ServerSession::Create(GetNetworkSettings().MakeOptions());
    ASSERT_TRUE(host->Initialize([](const Platform::Net::Message&) { return Platform::Net::HandlerAnswer::Done; }));
    ASSERT_EQ(host->Host(GetNetworkSettings().ApplicationGuid, hostile, 0, 4), Platform::Net::Result::Ok);
    ASSERT_GT(host->DiscoveryPort(), 0);
    GetNetworkSettings().DiscoveryPort = host->DiscoveryPort();
    // The broadcast address of the loopback network keeps the search on this machine.
    GetNetworkSettings().BroadcastTargets = {"127.255.255.255"};

    AGameStartSettings* settings = PrepareLocalHostSettings(nullptr, true, false, false);
    // With client settings and no session running, StartSession leads to the host search. The
    // joined-client test sets its lobby state directly and so passes this by.
    StartSession(settings);
    auto* search = TopAs<AFrontEndSelectHostState>();
    ASSERT_NE(search, nullptr);
    CEGUI::Listbox* hosts = search->GetDialog()->GetHostList();
    Step();
    ASSERT_GE(hosts->getItemCount(), 1u);
    // Hosts may already be listed by this step, so the search line is looked for in the last row
    // and not in the first.
    EXPECT_EQ(std::string(hosts->getListboxItemFromIndex(hosts->getItemCount() - 1)->getText().c_str()),
              "Searching for hosts...");
    ASSERT_TRUE(StepUntil([&] { return g_pNetworkManager->GetHostCount() > 0; }, 300, 10));
    Step();
    ASSERT_GE(hosts->getItemCount(), 1u);
    const CEGUI::String first = hosts->getListboxItemFromIndex(0)->getText();
    EXPECT_NE(first.find("[image=Nothing/Here]"), CEGUI::String::npos) << first.c_str();
    // The text alone cannot show this, as getText returns the brackets either way. With parsing
    // on, CEGUI would take them for tags and look for an image and a font that do not exist.
    EXPECT_FALSE(static_cast<CEGUI::ListboxTextItem*>(hosts->getListboxItemFromIndex(0))->isTextParsingEnabled());
    EXPECT_LE(first.size(), 100u);
    // Drawing the list raises nothing.
    CEGUI::System::getSingleton().renderAllGUIContexts();

    ASSERT_TRUE(StepUntil([] { return g_pNetworkManager->GetClientState() == 2; }, 600, 10));
    Step();
    // With one row for each host and no other line left, row 0 is sure to be a host when it is
    // selected below.
    EXPECT_EQ(int(hosts->getItemCount()), g_pNetworkManager->GetHostCount())
        << "the search line goes when the search is done";
    hosts->setItemSelectState(size_t(0), true);
    LatchGuiButton(search->GetDialog()->GetStart());
    Step();
    auto* choice = TopAs<AFrontEndSelectLevelState>();
    ASSERT_NE(choice, nullptr) << "the chosen host leads to the level choice";
    // The choice opens the lobby at once, while the connection is made over real sockets and gets
    // a wait of its own. The host is closed only after that.
    EXPECT_TRUE(StepUntil([] { return g_pNetworkManager->GetClientState() == 4; }, 300, 10));
    host->Close();
}

TEST_F(HostSearch, AnEmptySearchEndsOnNoneFoundAndAFailedOneInTheAttractMode)
{
    // A socket that is bound but never answers. Holding it open for the whole test keeps any other
    // program from taking the port and replying to the search.
    Platform::Net::UdpSocket quiet;
    ASSERT_TRUE(quiet.Open("127.0.0.1", 0, false));
    GetNetworkSettings().DiscoveryPort = quiet.BoundPort();
    GetNetworkSettings().BroadcastTargets = {"127.255.255.255"};
    StartSession(PrepareLocalHostSettings(nullptr, true, false, false));
    auto* search = TopAs<AFrontEndSelectHostState>();
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(StepUntil([] { return g_pNetworkManager->GetClientState() == 2; }, 600, 10));
    Step();
    CEGUI::Listbox* hosts = search->GetDialog()->GetHostList();
    ASSERT_EQ(hosts->getItemCount(), 1u);
    EXPECT_STREQ(hosts->getListboxItemFromIndex(0)->getText().c_str(), "No hosts found");
    // The only row is a notice and not a host, so selecting it must leave Start disabled. The step
    // gives the dialog time to react to the selection.
    hosts->setItemSelectState(size_t(0), true);
    Step();
    EXPECT_FALSE(search->GetDialog()->GetStart()->isDisabled() == false);

    // No broadcast target: the search cannot start.
    GetNetworkSettings().BroadcastTargets.clear();
    // Leaves the finished search first, so that the second start begins from the attract mode.
    // There is no step after it: StartSession itself must already end there when the search cannot
    // begin.
    g_pGameLoader->ReturnToDemo(nullptr);
    StartSession(PrepareLocalHostSettings(nullptr, true, false, false));
    EXPECT_NE(TopAs<AFrontEndDemoState>(), nullptr);
}

} // namespace
