// The game loader's way back from a game, as a table of the conditions it
// tests: the level builder before the campaign, the campaign chain over a
// real lobby and a fixture campaign (the result stored, the automatic
// recording kept as the level's demo only for a played, recorded, accepted
// and uncheated run), no character or no settings back to the attract
// mode; restart, unload order and the held settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Gimbrel/Xml.h"

#include "Network/NetworkManager.h"
#include "Player/CampaignManager.h"
#include "Player/CampaignProgress.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Root/EventHook.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "Root/SystemManager.h"
#include "Support/LevelBuilderFakeViews.h"
#include "Rules/GameRulesManager.h"
#include "State/CampaignLobbyState.h"
#include "State/FrontEndDemoState.h"
#include "State/FrontEndStates.h"
#include "State/LevelBuilderState.h"
#include "State/FrontEndSelectLevelState.h"
#include "State/LoadGameState.h"
#include "Support/TestFolder.h"
#include "World/WorldMapManager.h"

namespace
{

// What happened, in order: filled by the destructors of ANotingState and by the unload hook, so
// one list shows how the two interleave.
std::vector<std::string> g_Calls;

// Offers a single character held in memory, or none at all while m_bHas is false, so a test can
// switch the character off without touching files.
class ACharacters : public ACharacterManager
{
public:
    int LoadActiveCharacter() override { return m_bHas ? 0 : -1; }
    ACharacterInfo* GetCharacter(int index) override { return m_bHas && index == 0 ? &m_Character : nullptr; }
    bool m_bHas = true;
    ACharacterInfo m_Character;
};

namespace fs = std::filesystem;

// A campaign of two one-level stages, and one whose name is no file name.
const char kCampaigns[] = R"(<Campaigns>
  <Campaign Name="fixture"><Stage><Level LevelName="puzzle01"/></Stage><Stage><Level LevelName="race01"/></Stage></Campaign>
  <Campaign Name="../x"><Stage><Level LevelName="puzzle01"/></Stage></Campaign>
</Campaigns>)";

// A file that cannot be opened reads as an empty string, which matches neither of the demo texts
// the tests compare with.
std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A state that notes its end and what the client world held then.
class ANotingState : public AGameState
{
public:
    explicit ANotingState(const char* name) : m_Name(name) {}
    // The note is taken during deletion, so it tells whether the map area was already gone at that
    // moment. A missing client world manager counts as gone too.
    ~ANotingState() override
    {
        const AMapArea* area = g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
        g_Calls.push_back(m_Name + (area ? " deleted, area kept" : " deleted, area gone"));
    }
    std::string m_Name;
};

// The side is not a constructor argument: it is set in a global around the one construction and
// put back at once, so that objects made later do not inherit it.
template <class T>
T* Make(int mode)
{
    g_NetworkedCreationMode = mode;
    T* manager = new T;
    g_NetworkedCreationMode = kCreatingNoSide;
    return manager;
}

// Builds the managers a game loader works with, inside an empty folder that becomes the current
// one. They are made by hand and found by the loader without being passed in, so the loader is
// made last and deleted first.
class Loader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        g_bCheatsUsed = false;
        m_Previous = fs::current_path();
        m_Folder = TestFolders::TestFolder("Root");
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "demos");
        fs::current_path(m_Folder);
        campaigns = new ACampaignManager;
        Gimbrel::TXmlReader reader;
        ASSERT_TRUE(reader.Parse(kCampaigns, std::int32_t(sizeof kCampaigns)));
        // Has to be done before CampaignSettings is called, which looks the campaigns up by name.
        campaigns->ReadCampaignFile(reader);
        network = new ANetworkManager;
        serverMap = Make<AWorldMapManager>(kCreatingServerSide);
        clientMap = Make<AWorldMapManager>(kCreatingClientSide);
        serverStates = Make<AGameStateManager>(kCreatingServerSide);
        clientStates = Make<AGameStateManager>(kCreatingClientSide);
        rules = new AServerGameRulesManager;
        characters = new ACharacters;
        loader = new AGameLoader;
    }
    void TearDown() override
    {
        delete loader;
        delete characters;
        delete rules;
        // As at shutdown: the states still holding settings delete them.
        g_bShuttingDown = true;
        // The states go before the world maps, because an ANotingState still on a stack asks the
        // client map for its area while it is deleted.
        delete clientStates;
        delete serverStates;
        g_bShuttingDown = false;
        delete clientMap;
        delete serverMap;
        // Tests may end with their local session still open, as the restart test does, so both
        // ends are closed here before the manager goes.
        network->Disconnect();
        network->StopServer();
        delete network;
        delete campaigns;
        g_bCheatsUsed = false;
        fs::current_path(m_Previous);
    }
    // False when nothing lies above the sentinel, since the top state is null then.
    bool TopIs(const Gimbrel::TClassInfo* info) const
    {
        AGameState* top = clientStates->GetTopState();
        return top && top->GetClassInfo() == info;
    }

    // Settings of a campaign game of level 0 of the campaign, its character
    // "Wren" with the level's medal as given.
    static AGameStartSettings* CampaignSettings(const char* campaign, int medal)
    {
        auto* settings = new AGameStartSettings;
        settings->m_Character.InitNew("Wren");
        ACharacterCampaignInfo* record =
            settings->m_Character.GetCampaignInfo(g_pCampaignManager->FindCampaign(campaign));
        // The medal is written ahead of the run, so that the result has something to beat: with 1
        // here, a result of 2 is stored and a result of 0 leaves the 1 standing.
        record->GetLevelInfoForWrite(0)->Medal = medal;
        settings->m_bCampaign = true;
        settings->m_CampaignLevel = 0;
        return settings;
    }

    fs::path m_Previous;
    fs::path m_Folder;
    ACampaignManager* campaigns = nullptr;
    ANetworkManager* network = nullptr;
    AWorldMapManager* serverMap = nullptr;
    AWorldMapManager* clientMap = nullptr;
    AGameStateManager* serverStates = nullptr;
    AGameStateManager* clientStates = nullptr;
    AServerGameRulesManager* rules = nullptr;
    ACharacters* characters = nullptr;
    AGameLoader* loader = nullptr;
};

} // namespace

// The row "all hold" meets all the conditions for storing the result and copying the recording,
// and the campaign rows before it each break one of them. Storing needs a valid result, a game
// that was played and not watched, and a medal that is accepted. Copying needs all that, plus no
// cheats, a recording and a campaign name that can be part of a file name. The builder rows show
// that the level builder is chosen ahead of both the campaign and the check for a character.
TEST_F(Loader, ReturnFromGameDecidesInOrder)
{
    TestSupport::FakeViewsScope views;
    const Gimbrel::TClassInfo* kDemo = AFrontEndDemoState::StaticClassInfo();
    const Gimbrel::TClassInfo* kLobby = AFrontEndCampaignLobbyState::StaticClassInfo();
    const Gimbrel::TClassInfo* kBuilder = ALevelBuilderGameState::StaticClassInfo();
    const Gimbrel::TClassInfo* kChoice = AFrontEndSelectLevelState::StaticClassInfo();
    const struct
    {
        const char* name;
        bool character, settings, builder, campaign, valid, watched;
        int medal; // of the result; the level holds bronze
        bool cheats, recorded;
        const char* campaignName;
        const Gimbrel::TClassInfo* state;
        bool stored, copied;
    } rows[] = {
        {"no character", false, true, false, true, true, false, 2, false, true, "fixture", kDemo, false, false},
        {"no settings", true, false, false, true, true, false, 2, false, true, "fixture", kDemo, false, false},
        {"builder wins", true, true, true, true, true, false, 2, false, true, "fixture", kBuilder, false, false},
        {"builder without a character", false, true, true, false, true, false, 2, false, true, "fixture", kBuilder,
         false, false},
        {"no result", true, true, false, true, false, false, 2, false, true, "fixture", kLobby, false, false},
        {"watched a demo", true, true, false, true, true, true, 2, false, true, "fixture", kLobby, false, false},
        {"result refused", true, true, false, true, true, false, 0, false, true, "fixture", kLobby, false, false},
        {"cheats used", true, true, false, true, true, false, 2, true, true, "fixture", kLobby, true, false},
        {"not recorded", true, true, false, true, true, false, 2, false, false, "fixture", kLobby, true, false},
        {"no demo name", true, true, false, true, true, false, 2, false, true, "../x", kLobby, true, false},
        {"all hold", true, true, false, true, true, false, 2, false, true, "fixture", kLobby, true, true},
        {"single level", true, true, false, false, true, false, 2, false, true, "fixture", kChoice, false, false},
    };
    for (const auto& row : rows)
    {
        // Both files are written afresh for each row, since an earlier row may have replaced the
        // level's demo. The unnamed streams close at the end of their statements, so the text is
        // on disk before the loader looks.
        std::ofstream(m_Folder / "demos" / "autorecord.dmo") << "new run";
        std::ofstream(m_Folder / "demos" / "Wren_fixture_0.dmo") << "earlier run";
        characters->m_bHas = row.character;
        g_bCheatsUsed = row.cheats;
        AGameStartSettings* settings = nullptr;
        if (row.settings)
        {
            // The level's demo is named after character, campaign and level, as in
            // Wren_fixture_0.dmo. With the campaign "../x" that name would hold a path separator.
            settings = CampaignSettings(row.campaignName, 1);
            settings->m_bLevelBuilder = row.builder;
            settings->m_bCampaign = row.campaign;
            settings->m_bWatchDemo = row.watched;
            // Set in all rows that have settings, so the check for cleared flags further down has
            // something to prove even where nothing was watched or recorded.
            settings->m_bGhostDemo = true;
            settings->m_bAutoRecord = row.recorded;
        }
        // From here the loader holds the settings. After the return its own pointer is null, and
        // for the lobby and the level choice the same object hangs on the new top state.
        loader->SetStartSettings(settings);
        AGameResult result;
        result.m_bValid = row.valid;
        result.m_Medal = row.medal;
        loader->ReturnFromGame(result);
        // A raised medal pushed the celebration above the lobby.
        EXPECT_EQ(clientStates->GetStackCount() > 2, row.stored) << row.name;
        while (clientStates->GetStackCount() > 2)
            clientStates->PopState();
        EXPECT_TRUE(TopIs(row.state)) << row.name;
        EXPECT_EQ(loader->GetStartSettings(), nullptr) << row.name;
        // The builder consumes its settings (LeakSanitizer sees them go).
        if (row.state == kBuilder)
            continue;
        auto* top = static_cast<AFrontEndBaseState*>(clientStates->GetTopState());
        ASSERT_NE(top, nullptr) << row.name;
        EXPECT_EQ(ReadText(m_Folder / "demos" / "Wren_fixture_0.dmo"), row.copied ? "new run" : "earlier run")
            << row.name;
        if (row.state != kDemo)
        {
            // The same settings travel on, with the demo flags cleared.
            EXPECT_EQ(top->GetSettings(), settings) << row.name;
            EXPECT_FALSE(settings->m_bAutoRecord || settings->m_bWatchDemo || settings->m_bGhostDemo) << row.name;
            // Reading through the old pointer is valid here because the state on top still holds
            // this very object.
            const ACharacterInfo& character = settings->m_Character;
            const int medal = character.GetCampaignInfoAt(character.GetCurrentCampaign())->GetLevelInfo(0)->Medal;
            EXPECT_EQ(medal, row.stored ? row.medal : 1) << row.name;
        }
        else
        {
            // The row "no settings" handed over none, so the ones found here were made on the way
            // to the attract mode.
            EXPECT_NE(top->GetSettings(), nullptr) << row.name;
        }
        // Frees the settings by hand before the next row puts another state in place of this one.
        top->DeleteStartSettings();
    }
}

TEST_F(Loader, RestartKeepsTheSessionAndLoadsTheHeldSettingsAgain)
{
    // The session is started first, so that the interface checks at the end can tell a kept
    // session from one that never was.
    ASSERT_TRUE(network->StartLocalSession());
    AGameStartSettings* settings = new AGameStartSettings;
    loader->SetStartSettings(settings);
    // If setting a pointer deleted the one held before without comparing them, this second call
    // would leave the loader with freed settings.
    loader->SetStartSettings(settings); // the same pointer again is kept
    EXPECT_EQ(loader->GetStartSettings(), settings);
    clientStates->SetState(new ANotingState("play"));

    loader->RestartGame();
    ASSERT_TRUE(TopIs(ALoadGameState::StaticClassInfo()));
    // The settings have moved from the loader to the loading state, which deletes them in TearDown
    // while the shutdown flag is set.
    EXPECT_EQ(static_cast<ALoadGameState*>(clientStates->GetTopState())->GetSettings(), settings);
    EXPECT_EQ(loader->GetStartSettings(), nullptr);
    ASSERT_NE(clientMap->GetMapArea(), nullptr);
    // An area exists again, but an empty one: the restart prepares the world and leaves filling it
    // to the loading state.
    EXPECT_FALSE(clientMap->GetMapArea()->HasContent());
    EXPECT_NE(network->GetServerInterface(), nullptr);
    EXPECT_NE(network->GetClientInterface(), nullptr);
}

TEST_F(Loader, UnloadTellsTheWorldFirstThenEmptiesItBeforeTheStates)
{
    AEventHook unloadHook;
    // The lambda captures nothing, as a plain function pointer requires, and therefore writes to
    // the global list.
    unloadHook.AttachWorldUnload(this, [](void*, void*) {
        g_Calls.push_back(std::string("world unload, states ") +
                          (g_pClientStateManager->GetTopState() ? "alive" : "gone"));
    }, 0);
    // Without an area to begin with, the states would note it as gone whether or not the unload
    // had emptied the world.
    clientMap->CreateMapArea();
    serverStates->SetState(new ANotingState("server"));
    clientStates->SetState(new ANotingState("client"));
    ASSERT_TRUE(network->StartLocalSession());

    loader->UnloadGame(false);
    // The hook still sees the client state alive. Then the area goes, and after it the client
    // state and the server state, in that order.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"world unload, states alive", "client deleted, area gone",
                                                 "server deleted, area gone"}));
    EXPECT_NE(network->GetServerInterface(), nullptr) << "the session stays";

    g_Calls.clear();
    // With true the session ends as well, though the game itself was already unloaded.
    loader->UnloadGame(true);
    EXPECT_EQ(network->GetServerInterface(), nullptr);
    EXPECT_EQ(network->GetClientInterface(), nullptr);
    unloadHook.Detach();
}
