// The attract mode's ways out, as a player takes them through the GUI (on
// the library's null renderer) in the whole headless game: each footer
// choice of both pages, the player box, Escape and the test switches lead
// to the right screen with the same settings (or none), no computer
// players, the worlds unloaded, the in-process session running only where
// the next screen needs it, and the menu music. The multiplayer menu and
// the session start: Escape first, the test switches, hosting on a port the
// server picks, searches that cannot start, and the falling stars that
// come only with the sky.
#include <gtest/gtest.h>

#include <CEGUI/CEGUI.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Gui/FrontEndMenus.h"
#include "Gui/GuiManager.h"
#include "Network/NetworkManager.h"
#include "Particle/ParticleSystemManager.h"
#include "Network/NetworkSettings.h"
#include "Network/ServerNetworkInterface.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Platform/Net/Session.h"
#include "Platform/Net/UdpSocket.h"
#include "Player/PlayerManager.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "Root/SystemManager.h"
#include "Rules/GameRulesManager.h"
#include "Sound/MusicManager.h"
#include "Sound/SoundManager.h"
#include "State/CampaignLobbyState.h"
#include "State/CharacterStates.h"
#include "State/FrontEndDemoState.h"
#include "State/FrontEndSelectLevelState.h"
#include "State/FrontEndMenuStates.h"
#include "State/LevelBuilderState.h"
#include "State/ModelViewerState.h"
#include "State/OptionsState.h"
#include "State/SessionStart.h"
#include "State/StateConVars.h"
#include "Support/HeadlessGame.h"
#include "Support/LoopbackSettings.h"
#include "LogCapture.h"
#include "World/WorldMapManager.h"

namespace
{

// Walks through the front end with simulated clicks, keys and test switches and checks which
// screen each way leads to. The FrontEnd class runs the whole game on a null GUI renderer of this
// size, and buttons are hit at positions computed from their windows. Checks then compare the top
// state, the start settings, the session, the worlds and the computer players. The settings are
// followed by pointer, since a screen either hands on the same object or deletes it. Further tests
// cover the multiplayer menu, hosting, searching and the start of a session.
constexpr float kWidth = 1024.0f;
constexpr float kHeight = 768.0f;

// The whole game without a renderer, its GUI on the null renderer.
class FrontEnd : public TestSupport::HeadlessSystem
{
public:
    FrontEnd()
        : HeadlessSystem(TestSupport::kGameFolder, {"AGuiManager", "AMusicManager", "ACameraManager",
                                                     "AParticleSystemManager"})
    {
        // The renderer is handed over together with the function that destroys it, so the GUI
        // manager can end it without knowing its kind.
        g_pGuiManager->Start(Platform::CreateNullGuiRenderer(kWidth, kHeight), &Platform::DestroyNullGuiRenderer);
        g_pParticleSystemManager->LoadLevelParticles("frontend");
    }

    AGameState* Top() const { return g_pClientStateManager->GetTopState(); }
    // Returns null when there is no state or one of another class. Derived classes match too, so
    // asking for AFrontEndBaseState finds whichever front-end screen is on top.
    template <class T> T* TopAs() const
    {
        AGameState* top = Top();
        return top && top->IsKindOf(T::StaticClassInfo()) ? static_cast<T*>(top) : nullptr;
    }
    // The cursor to the window's middle, then a click (a step each), once a
    // footer shown in these steps has settled.
    void Click(CEGUI::Window* window)
    {
        ASSERT_NE(window, nullptr);
        // Turns the settling time into steps at 30 a second. The conversion cuts off fractions, so
        // one step is added: half a second, for instance, would give 15 + 1 = 16.
        Steps(int(AGuiFooterMenu::kSettleSeconds * 30.0f) + 1);
        const CEGUI::Rectf rect = window->getUnclippedOuterRect().get();
        Input().SetCursor(rect.left() + rect.getWidth() * 0.5f, rect.top() + rect.getHeight() * 0.5f);
        // The GUI has to see the cursor over the window before the button goes down, or the press
        // would not belong to that window.
        Step();
        Input().SetButton(0, true);
        // Press and release need a step each, because a button changed twice between two steps
        // would look untouched.
        Step();
        Input().SetButton(0, false);
        Step();
        // The states run before the GUI in a step: the click is read in the next.
        Step();
    }
    void Press(int key)
    {
        Input().SetKey(key, true);
        Step();
        // The key is up again for a full step, so a later press counts as a new one.
        Input().SetKey(key, false);
        Step();
    }
};

AGameStartSettings* MakeSettings(bool withCharacter, std::uint32_t medal = 0)
{
    AGameStartSettings* settings = new AGameStartSettings();
    // Without this block the character stays empty, which sends the campaign choice to the
    // character creation.
    if (withCharacter)
    {
        settings->m_Character.SetName("Wren");
        settings->m_Character.SetFileName("wren");
        settings->m_Character.SetCampaignMedal(medal);
    }
    return settings;
}

// Whatever state holds settings now: the top state or the loader.
AGameStartSettings* HeldSettings(const FrontEnd& game)
{
    // A state on top may hold no settings, so the loader is asked next. The result is null when
    // neither has any.
    if (auto* state = game.TopAs<AFrontEndBaseState>())
        if (state->GetSettings())
            return state->GetSettings();
    return g_pGameLoader->GetStartSettings();
}

// One way out of the attract mode: what the player does and the state of the game expected
// afterwards. The action gets the running game and the attract state it starts from.
struct RouteRow
{
    const char* name;
    bool character;
    std::function<void(FrontEnd&, AFrontEndDemoState*)> act;
    // Null in the quit row, where no new screen follows.
    const Gimbrel::TClassInfo* top;
    bool sessionRunning;
    bool settingsKept; // handed on (the same object), else deleted
    bool quit;
};

void ClickFooter(FrontEnd& game, AFrontEndDemoState* demo, int choice)
{
    game.Click(demo->GetFooter()->GetButton(choice));
}

// Button 3 of the first page turns to the second, where the same footer buttons stand for other
// choices. The page is checked before the second click, as the same button on the first page would
// lead elsewhere.
void ClickExtra(FrontEnd& game, AFrontEndDemoState* demo, int choice)
{
    game.Click(demo->GetFooter()->GetButton(3));
    ASSERT_EQ(demo->GetMenuPage(), 1);
    game.Click(demo->GetFooter()->GetButton(choice));
}

// The returned action keeps a reference to the switch, so the variable must outlive the row. That
// holds for the global switches passed here.
std::function<void(FrontEnd&, AFrontEndDemoState*)> WithSwitch(AConVar& var)
{
    return [&var](FrontEnd& game, AFrontEndDemoState*) {
        var.SetInt(1);
        game.Step();
        // Switched off after a single step, because the variable is global and would otherwise
        // fire again in the next row.
        var.SetInt(0);
    };
}

TEST(FrontEndRouting, EveryWayOutOfTheAttractModeReachesItsScreen)
{
    const RouteRow rows[] = {
        {"campaign with a character", true, [](FrontEnd& g, AFrontEndDemoState* d) { ClickFooter(g, d, 0); },
         AFrontEndCampaignLobbyState::StaticClassInfo(), true, true, false},
        // No saved character: the creation comes first, with its preview session.
        {"campaign without a character", false, [](FrontEnd& g, AFrontEndDemoState* d) { ClickFooter(g, d, 0); },
         AFrontEndCreateCharacterState::StaticClassInfo(), true, true, false},
        {"single race", true, [](FrontEnd& g, AFrontEndDemoState* d) { ClickFooter(g, d, 1); },
         AFrontEndSelectLevelState::StaticClassInfo(), true, true, false},
        {"multiplayer", true, [](FrontEnd& g, AFrontEndDemoState* d) { ClickFooter(g, d, 2); },
         AFrontEndMultiplayerMenuState::StaticClassInfo(), false, true, false},
        {"quit", true, [](FrontEnd& g, AFrontEndDemoState* d) { ClickFooter(g, d, 4); }, nullptr, false, false, true},
        {"player box", true, [](FrontEnd& g, AFrontEndDemoState* d) { g.Click(d->GetFooter()->GetPlayerBox()); },
         AFrontEndCreateCharacterState::StaticClassInfo(), true, true, false},
        {"options", true, [](FrontEnd& g, AFrontEndDemoState* d) { ClickExtra(g, d, 0); },
         AFrontEndOptionsState::StaticClassInfo(), false, true, false},
        {"model viewer", true, [](FrontEnd& g, AFrontEndDemoState* d) { ClickExtra(g, d, 1); },
         AModelViewerState::StaticClassInfo(), false, false, false},
        {"level builder", true, [](FrontEnd& g, AFrontEndDemoState* d) { ClickExtra(g, d, 2); },
         ALevelBuilderGameState::StaticClassInfo(), true, false, false},
        {"g_TestProfile", true, WithSwitch(g_TestProfile), AFrontEndSelectLevelState::StaticClassInfo(), true, true,
         false},
        {"g_TestAutoLevelShots", true, WithSwitch(g_TestAutoLevelShots), ALevelBuilderGameState::StaticClassInfo(),
         true, false, false},
    };
    for (const RouteRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new game for every row, so that no world, session or player of one route can satisfy
        // the checks of the next.
        FrontEnd game;
        AGameStartSettings* settings = MakeSettings(row.character);
        // From here on the settings belong to the game. The local pointer is kept only to
        // recognise the object later.
        g_pGameLoader->ReturnToDemo(settings);
        auto* demo = game.TopAs<AFrontEndDemoState>();
        ASSERT_NE(demo, nullptr);
        // The attract state needs one step before it counts as started and the routes can be
        // taken.
        game.Step();
        ASSERT_TRUE(demo->IsStarted());
        EXPECT_EQ(g_pServerPlayerManager->GetAICount(0), AFrontEndDemoState::kComputerPlayers);
        EXPECT_TRUE(g_pNetworkManager->IsLocalSession());
        // The checks on music use 1 for the attract mode, 2 for the menus and 3 for the level
        // builder.
        EXPECT_EQ(g_pMusicManager->GetContext(), 1);

        row.act(game, demo);
        if (row.quit)
        {
            // Quitting only raises a request. The state is still there in this step, and its
            // settings are gone after the next one.
            EXPECT_TRUE(g_pSystemManager->IsQuitRequested());
            EXPECT_EQ(game.TopAs<AFrontEndDemoState>(), demo) << "the state stays until the loop ends";
            game.Step();
        }
        else
        {
            ASSERT_NE(game.Top(), nullptr);
            EXPECT_TRUE(game.Top()->IsKindOf(row.top)) << game.Top()->GetClassInfo()->GetName();
            // The new screen takes the place of the attract state and is not stacked above it, so
            // the count stays at 2.
            EXPECT_EQ(g_pClientStateManager->GetStackCount(), 2);
        }
        // Compares addresses only. In rows where the settings were deleted the old pointer must
        // not be followed.
        EXPECT_EQ(HeldSettings(game) == settings, row.settingsKept);
        // A mismatch above could also mean a different settings object, so these rows must find
        // none at all.
        if (row.quit || !row.settingsKept)
            EXPECT_EQ(HeldSettings(game), nullptr);
        // The level choice's first entry adds two easy computer players.
        EXPECT_EQ(g_pServerPlayerManager->GetAICount(0),
                  row.top == AFrontEndSelectLevelState::StaticClassInfo() ? 2 : 0);
        // The builder and the character creation (its preview) keep a world of their own.
        EXPECT_EQ(g_pServerWorldMapManager->GetMapArea() != nullptr,
                  row.top == AFrontEndCreateCharacterState::StaticClassInfo() ||
                      row.top == ALevelBuilderGameState::StaticClassInfo());
        EXPECT_EQ(g_pNetworkManager->IsLocalSession(), row.sessionRunning);
        // The level builder sets its own music.
        EXPECT_EQ(g_pMusicManager->GetContext(), row.top == ALevelBuilderGameState::StaticClassInfo() ? 3 : 2);
        // Nothing of the footer is left.
        for (size_t i = 0; i < g_pGuiManager->GetRootWindow()->getChildCount(); ++i)
            EXPECT_EQ(std::string(g_pGuiManager->GetRootWindow()->getChildAtIdx(i)->getName().c_str()).find("Footer"),
                      std::string::npos);
    }
}

TEST(FrontEndRouting, TheExtraPageStaysUntilReturnAndEscapeComesBackFromEachScreen)
{
    FrontEnd game;
    g_pGameLoader->ReturnToDemo(MakeSettings(true));
    auto* demo = game.TopAs<AFrontEndDemoState>();
    game.Step();
    game.Click(demo->GetFooter()->GetButton(3));
    EXPECT_EQ(demo->GetMenuPage(), 1);
    EXPECT_EQ(demo->GetFooter()->GetShownCount(), AFrontEndDemoState::kExtraChoiceCount);
    // Several steps without input: the page must not fall back by itself, nor the earlier click be
    // read twice.
    game.Steps(5);
    EXPECT_EQ(demo->GetMenuPage(), 1);
    // On the second page the same button is the way back to the first.
    game.Click(demo->GetFooter()->GetButton(3));
    EXPECT_EQ(demo->GetMenuPage(), 0);
    EXPECT_EQ(demo->GetFooter()->GetShownCount(), AFrontEndDemoState::kMainChoiceCount);
    EXPECT_EQ(game.TopAs<AFrontEndDemoState>(), demo);

    // Into the multiplayer menu and back by Escape, with the same settings.
    AGameStartSettings* settings = demo->GetSettings();
    game.Click(demo->GetFooter()->GetButton(2));
    auto* menu = game.TopAs<AFrontEndMultiplayerMenuState>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMenu()->GetShownCount(), 3);
    game.Press(KEY_ESCAPE);
    demo = game.TopAs<AFrontEndDemoState>();
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->GetSettings(), settings);
    // The attract mode starts its game again in a step, after which its computer players and its
    // world must be back.
    game.Step();
    EXPECT_EQ(g_pServerPlayerManager->GetAICount(0), AFrontEndDemoState::kComputerPlayers);
    EXPECT_NE(g_pServerWorldMapManager->GetMapArea(), nullptr);

    // The placeholders of later screens go back on Escape.
    game.Click(demo->GetFooter()->GetButton(3));
    game.Click(demo->GetFooter()->GetButton(0));
    ASSERT_NE(game.TopAs<AFrontEndOptionsState>(), nullptr);
    game.Press(KEY_ESCAPE);
    ASSERT_NE(game.TopAs<AFrontEndDemoState>(), nullptr);
    EXPECT_EQ(game.TopAs<AFrontEndDemoState>()->GetSettings(), settings);
}

TEST(FrontEndRouting, AGoldCharacterFacesTenComputerPlayers)
{
    FrontEnd game;
    // Medals beyond gold count as gold.
    for (std::uint32_t medal : {3u, 9u})
    {
        SCOPED_TRACE(medal);
        // The second pass replaces the first attract state within the same game, so the count must
        // be set anew and not added to.
        g_pGameLoader->ReturnToDemo(MakeSettings(true, medal));
        auto* demo = game.TopAs<AFrontEndDemoState>();
        EXPECT_EQ(demo->GetOpponentBonus(), 3);
        // Seven players plus a bonus of one per medal step, capped at 3: medal 3 gives 7 + 3 = 10,
        // and so does medal 9.
        EXPECT_EQ(g_pServerPlayerManager->GetAICount(0), 10);
    }
    // Without settings: no bonus.
    g_pGameLoader->UnloadGame(true);
    // Null settings are allowed here. The state then counts no medal and keeps to the seven
    // players.
    g_pClientStateManager->SetState(new AFrontEndDemoState(nullptr));
    EXPECT_EQ(game.TopAs<AFrontEndDemoState>()->GetOpponentBonus(), 0);
    EXPECT_EQ(g_pServerPlayerManager->GetAICount(0), 7);
}

TEST(FrontEndRouting, AttractWithoutSettingsStartsEveryRouteWithFreshOnes)
{
    // The demo state may hold no settings: Single race and Multiplayer
    // make fresh ones.
    for (int choice : {1, 2, 0})
    {
        SCOPED_TRACE(choice);
        FrontEnd game;
        g_pClientStateManager->SetState(new AFrontEndDemoState(nullptr));
        auto* demo = game.TopAs<AFrontEndDemoState>();
        game.Step();
        game.Click(demo->GetFooter()->GetButton(choice));
        // The base class is enough, as the loop only asks whether the attract mode was left for
        // some other front-end screen.
        auto* next = game.TopAs<AFrontEndBaseState>();
        ASSERT_NE(next, nullptr);
        EXPECT_FALSE(next->IsKindOf(AFrontEndDemoState::StaticClassInfo()));
        if (choice == 1)
        {
            ASSERT_NE(next->GetSettings(), nullptr);
            // Fresh settings for a single race must describe a local game that hosts itself.
            EXPECT_TRUE(next->GetSettings()->m_bLocal);
            EXPECT_TRUE(next->GetSettings()->m_bServer);
        }
    }
}

// Opens the multiplayer menu directly in a fresh game, with its network settings kept on the
// loopback device. The settings pointer is remembered so that tests can tell whether the same
// object reaches the next screen.
class MultiplayerMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_game = std::make_unique<FrontEnd>();
        g_pClientStateManager->SetState(new AFrontEndMultiplayerMenuState(MakeSettings(true)));
        m_menu = m_game->TopAs<AFrontEndMultiplayerMenuState>();
        ASSERT_NE(m_menu, nullptr);
        m_settings = m_menu->GetSettings();
        // The input's first step only takes the state of the keys.
        m_game->Step();
        // The menu must still be on top, which shows that no test switch was left on by an earlier
        // test.
        ASSERT_EQ(m_game->TopAs<AFrontEndMultiplayerMenuState>(), m_menu);
    }
    void TearDown() override
    {
        // The switches are global and outlast the game, so they are cleared even when a test
        // stopped early.
        g_TestAutoServer.SetInt(0);
        g_TestAutoClient.SetInt(0);
        m_game.reset();
    }

    // Declared before the game, so the loopback settings are in force when the game starts and are
    // put away only after it is gone.
    QuillTest::LoopbackSettings m_net;
    std::unique_ptr<FrontEnd> m_game;
    AFrontEndMultiplayerMenuState* m_menu = nullptr;
    AGameStartSettings* m_settings = nullptr;
};

TEST_F(MultiplayerMenu, EscapeWithAHostClickInTheSameStepGoesBack)
{
    // The latch is set without a step, so the host click and Escape are both waiting when the menu
    // next updates.
    LatchGuiButton(m_menu->GetMenu()->GetButton(0));
    m_game->Press(KEY_ESCAPE);
    auto* demo = m_game->TopAs<AFrontEndDemoState>();
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->GetSettings(), m_settings);
    // The attract mode runs an in-process session that has a server interface as well. Its port is
    // -1, so only a real network host would give another number.
    EXPECT_EQ(g_pNetworkManager->GetServerInterface() ? g_pNetworkManager->GetServerInterface()->GetSessionPort() : -1,
              -1)
        << "no host started";
}

TEST_F(MultiplayerMenu, TheReturnButtonGoesBack)
{
    m_game->Click(m_menu->GetMenu()->GetButton(2));
    ASSERT_NE(m_game->TopAs<AFrontEndDemoState>(), nullptr);
}

TEST_F(MultiplayerMenu, AutoServerHostsOnTheFirstUpdateAndItsClientJoinsOnTheBoundPort)
{
    // Set before any further step, so the menu meets the switch in its next update without a
    // click.
    g_TestAutoServer.SetInt(1);
    // The capture has to start before the step that writes the hosting line.
    QuillTest::LogCapture log;
    m_game->Step();
    auto* choice = m_game->TopAs<AFrontEndSelectLevelState>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->GetSettings(), m_settings);
    EXPECT_TRUE(m_settings->m_bServer);
    EXPECT_TRUE(m_settings->m_bClient);
    // A networked host is not a local game, even though its own client runs in the same process.
    EXPECT_FALSE(m_settings->m_bLocal);
    // The port is known only after the server has bound one, so everything below is compared with
    // this value and not with a fixed number.
    const int port = g_pNetworkManager->GetServerInterface()->GetSessionPort();
    EXPECT_GT(port, 0);
    ASSERT_NE(m_settings->m_SessionAddress.Get(), nullptr);
    // The host's own client connects through this address, so it has to carry the port really
    // bound.
    EXPECT_EQ(m_settings->m_SessionAddress.Get()->port, port);
    EXPECT_EQ(m_settings->m_SessionAddress.Get()->hostname, "127.0.0.1");
    EXPECT_EQ(log.CountContaining(0, "Hosting session 'Wren' on port " + std::to_string(port) + ", host search on port "), 1);
    // Its own client is linked within a few steps.
    EXPECT_TRUE(m_game->StepUntil([] { return g_pNetworkManager->GetClientState() == 4; }, 150, 5));
}

TEST_F(MultiplayerMenu, AutoClientSearchesForHosts)
{
    // A search on the loopback network that nobody answers.
    Platform::Net::UdpSocket quiet;
    // Port 0 lets the system pick a free one. The socket then only occupies the port, so no host
    // can answer there.
    ASSERT_TRUE(quiet.Open("127.0.0.1", 0, false));
    GetNetworkSettings().DiscoveryPort = quiet.BoundPort();
    // The loopback broadcast address keeps the search on this machine.
    GetNetworkSettings().BroadcastTargets = {"127.255.255.255"};
    g_TestAutoClient.SetInt(1);
    m_game->Step();
    auto* search = m_game->TopAs<AFrontEndSelectHostState>();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->GetSettings(), m_settings);
    // Client state 1 is the running search, which goes on because nobody answers.
    EXPECT_EQ(g_pNetworkManager->GetClientState(), 1);
}

TEST_F(MultiplayerMenu, ASearchWithoutABroadcastTargetEndsInTheAttractModeWithTheSameSettings)
{
    // With nowhere to send the question the search cannot start, and the menu's click must end in
    // the attract mode and not in an empty host list.
    GetNetworkSettings().BroadcastTargets.clear();
    m_game->Click(m_menu->GetMenu()->GetButton(1));
    auto* demo = m_game->TopAs<AFrontEndDemoState>();
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->GetSettings(), m_settings);
    EXPECT_EQ(g_pClientStateManager->GetStackCount(), 2) << "the host-search state was popped";
}

TEST_F(MultiplayerMenu, AHostPortInUseEndsInTheAttractModeWithTheSameSettings)
{
    // Another session holds a port; the game is told to host on it.
    std::unique_ptr<Platform::Net::ServerSession> holder =
        Platform::Net::ServerSession::Create(GetNetworkSettings().MakeOptions());
    // The handler gives a default answer to every message; this session is only there to occupy a
    // port.
    ASSERT_TRUE(holder->Initialize([](const Platform::Net::Message&) { return Platform::Net::HandlerAnswer(); }));
    // Port 0 again takes a free port, which is read back below and set as the port the game should
    // host on.
    ASSERT_EQ(holder->Host(GetNetworkSettings().ApplicationGuid, "holder", 0, 4), Platform::Net::Result::Ok);
    GetNetworkSettings().SessionPort = holder->SessionPort();
    m_game->Click(m_menu->GetMenu()->GetButton(0));
    auto* demo = m_game->TopAs<AFrontEndDemoState>();
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->GetSettings(), m_settings);
    // Closed only after the checks, because the port has to stay taken while the game tries to
    // host on it.
    holder->Close();
}

TEST(SessionStart, ALocalSessionGoesToTheLevelChoice)
{
    FrontEnd game;
    // Null settings make a fresh object, here for a local game that is host and client at once.
    AGameStartSettings* settings = PrepareLocalHostSettings(nullptr, true, true, true);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->m_bLocal && settings->m_bServer && settings->m_bClient);
    EXPECT_FALSE(settings->m_bCampaign);
    ASSERT_NE(settings->m_SessionAddress.Get(), nullptr);
    EXPECT_EQ(settings->m_SessionAddress.Get()->hostname, "127.0.0.1");
    StartSession(settings);
    auto* choice = game.TopAs<AFrontEndSelectLevelState>();
    ASSERT_NE(choice, nullptr);
    // StartSession passes the object on unchanged, so from then on it belongs to the state on top.
    EXPECT_EQ(choice->GetSettings(), settings);
    EXPECT_TRUE(g_pNetworkManager->IsLocalSession());
    // Neither host nor client: back to the attract mode.
    AGameStartSettings* nothing = PrepareLocalHostSettings(nullptr, false, false, false);
    // With neither role there is no session to start, yet the settings still travel to the attract
    // mode and are not dropped.
    StartSession(nothing);
    ASSERT_NE(game.TopAs<AFrontEndDemoState>(), nullptr);
    EXPECT_EQ(game.TopAs<AFrontEndDemoState>()->GetSettings(), nothing);
}

TEST(FrontEndBase, FallingStarsOnlyWithTheSky)
{
    FrontEnd game;
    const struct
    {
        // All four combinations: wishing for stars is not enough without the sky, nor the sky
        // without the wish.
        bool sky, stars, expected;
    } rows[] = {{false, true, false}, {true, false, false}, {true, true, true}, {false, false, false}};
    for (const auto& row : rows)
    {
        // Built on the stack and never given to the state manager, so the result depends on the
        // constructor alone. Null settings are allowed.
        AFrontEndBaseState state(nullptr, row.sky, row.stars);
        EXPECT_EQ(state.GetFallingStars().IsValid(), row.expected) << row.sky << row.stars;
        EXPECT_TRUE(state.IsSceneVisible());
        // The base state names no scene area of its own, though the scene counts as visible.
        EXPECT_EQ(state.GetSceneArea(), nullptr);
    }
}

} // namespace
