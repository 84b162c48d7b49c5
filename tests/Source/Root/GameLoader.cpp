// The game loader's way back from a game, as a table of the conditions it
// tests: the level builder before the campaign, the campaign chain that
// stops at its first failing test, no character or no settings back to the
// attract mode; restart, unload order and the held settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Network/NetworkManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Root/EventHook.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "Root/SystemManager.h"
#include "Rules/GameRulesManager.h"
#include "State/FrontEndDemoState.h"
#include "State/FrontEndSelectLevelState.h"
#include "State/LoadGameState.h"
#include "World/WorldMapManager.h"

namespace
{

std::vector<std::string> g_Calls;

class ACharacters : public ACharacterManager
{
public:
    int LoadActiveCharacter() override { return m_bHas ? 0 : -1; }
    ACharacterInfo* GetCharacter(int index) override { return m_bHas && index == 0 ? &m_Character : nullptr; }
    bool m_bHas = true;
    ACharacterInfo m_Character;
};

class ALobbyAnswers : public ACampaignLobbyAnswers
{
public:
    bool ApplyLevelResults(const AGameResult&) override
    {
        g_Calls.push_back("apply");
        return m_bApply;
    }
    bool GetLevelDemoName(char* buffer, int size, int levelIndex) override
    {
        g_Calls.push_back("name " + std::to_string(levelIndex));
        std::snprintf(buffer, std::size_t(size), "campaign_level");
        return m_bName;
    }
    void Refresh() override { g_Calls.push_back("refresh"); }
    bool m_bApply = true;
    bool m_bName = true;
};

// A state that notes its end and what the client world held then.
class ANotingState : public AGameState
{
public:
    explicit ANotingState(const char* name) : m_Name(name) {}
    ~ANotingState() override
    {
        const AMapArea* area = g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
        g_Calls.push_back(m_Name + (area ? " deleted, area kept" : " deleted, area gone"));
    }
    std::string m_Name;
};

template <class T>
T* Make(int mode)
{
    g_NetworkedCreationMode = mode;
    T* manager = new T;
    g_NetworkedCreationMode = kCreatingNoSide;
    return manager;
}

class Loader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        g_pCampaignLobbyAnswers = &lobby;
        g_bCheatsUsed = false;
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
        delete clientStates;
        delete serverStates;
        g_bShuttingDown = false;
        delete clientMap;
        delete serverMap;
        network->Disconnect();
        network->StopServer();
        delete network;
        g_pCampaignLobbyAnswers = nullptr;
        g_bCheatsUsed = false;
    }
    bool TopIs(const Gimbrel::TClassInfo* info) const
    {
        AGameState* top = clientStates->GetTopState();
        return top && top->GetClassInfo() == info;
    }

    ALobbyAnswers lobby;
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

TEST_F(Loader, ReturnFromGameDecidesInOrder)
{
    const Gimbrel::TClassInfo* kDemo = AFrontEndDemoState::StaticClassInfo();
    const Gimbrel::TClassInfo* kLobby = AFrontEndCampaignLobbyState::StaticClassInfo();
    const Gimbrel::TClassInfo* kBuilder = ALevelBuilderGameState::StaticClassInfo();
    const Gimbrel::TClassInfo* kChoice = AFrontEndSelectLevelState::StaticClassInfo();
    const struct
    {
        const char* name;
        bool character, settings, builder, campaign, valid, watched, apply, cheats, recorded, named;
        const Gimbrel::TClassInfo* state;
        std::vector<std::string> calls;
    } rows[] = {
        {"no character", false, true, false, true, true, false, true, false, true, true, kDemo, {}},
        {"no settings", true, false, false, true, true, false, true, false, true, true, kDemo, {}},
        {"builder wins", true, true, true, true, true, false, true, false, true, true, kBuilder, {}},
        {"no result", true, true, false, true, false, false, true, false, true, true, kLobby, {}},
        {"watched a demo", true, true, false, true, true, true, true, false, true, true, kLobby, {}},
        {"result refused", true, true, false, true, true, false, false, false, true, true, kLobby, {"apply"}},
        {"cheats used", true, true, false, true, true, false, true, true, true, true, kLobby, {"apply"}},
        {"not recorded", true, true, false, true, true, false, true, false, false, true, kLobby, {"apply"}},
        {"no demo name", true, true, false, true, true, false, true, false, true, false, kLobby, {"apply", "name -1"}},
        {"all hold", true, true, false, true, true, false, true, false, true, true, kLobby,
         {"apply", "name -1", "refresh"}},
        {"single level", true, true, false, false, true, false, true, false, true, true, kChoice, {}},
    };
    for (const auto& row : rows)
    {
        g_Calls.clear();
        characters->m_bHas = row.character;
        lobby.m_bApply = row.apply;
        lobby.m_bName = row.named;
        g_bCheatsUsed = row.cheats;
        AGameStartSettings* settings = nullptr;
        if (row.settings)
        {
            settings = new AGameStartSettings;
            settings->m_bLevelBuilder = row.builder;
            settings->m_bCampaign = row.campaign;
            settings->m_bWatchDemo = row.watched;
            settings->m_bGhostDemo = true;
            settings->m_bAutoRecord = row.recorded;
        }
        loader->SetStartSettings(settings);
        AGameResult result;
        result.m_bValid = row.valid;
        loader->ReturnFromGame(result);
        EXPECT_TRUE(TopIs(row.state)) << row.name;
        EXPECT_EQ(g_Calls, row.calls) << row.name;
        EXPECT_EQ(loader->GetStartSettings(), nullptr) << row.name;
        auto* top = static_cast<AFrontEndBaseState*>(clientStates->GetTopState());
        ASSERT_NE(top, nullptr) << row.name;
        if (row.state != kDemo)
        {
            // The same settings travel on, with the demo flags cleared.
            EXPECT_EQ(top->GetSettings(), settings) << row.name;
            EXPECT_FALSE(settings->m_bAutoRecord || settings->m_bWatchDemo || settings->m_bGhostDemo) << row.name;
        }
        else
        {
            EXPECT_NE(top->GetSettings(), nullptr) << row.name;
        }
        top->DeleteStartSettings();
    }
}

TEST_F(Loader, RestartKeepsTheSessionAndLoadsTheHeldSettingsAgain)
{
    ASSERT_TRUE(network->StartLocalSession());
    AGameStartSettings* settings = new AGameStartSettings;
    loader->SetStartSettings(settings);
    loader->SetStartSettings(settings); // the same pointer again is kept
    EXPECT_EQ(loader->GetStartSettings(), settings);
    clientStates->SetState(new ANotingState("play"));

    loader->RestartGame();
    ASSERT_TRUE(TopIs(ALoadGameState::StaticClassInfo()));
    EXPECT_EQ(static_cast<ALoadGameState*>(clientStates->GetTopState())->GetSettings(), settings);
    EXPECT_EQ(loader->GetStartSettings(), nullptr);
    ASSERT_NE(clientMap->GetMapArea(), nullptr);
    EXPECT_FALSE(clientMap->GetMapArea()->HasContent());
    EXPECT_NE(network->GetServerInterface(), nullptr);
    EXPECT_NE(network->GetClientInterface(), nullptr);
}

TEST_F(Loader, UnloadTellsTheWorldFirstThenEmptiesItBeforeTheStates)
{
    AEventHook unloadHook;
    unloadHook.AttachWorldUnload(this, [](void*, void*) {
        g_Calls.push_back(std::string("world unload, states ") +
                          (g_pClientStateManager->GetTopState() ? "alive" : "gone"));
    }, 0);
    clientMap->CreateMapArea();
    serverStates->SetState(new ANotingState("server"));
    clientStates->SetState(new ANotingState("client"));
    ASSERT_TRUE(network->StartLocalSession());

    loader->UnloadGame(false);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"world unload, states alive", "client deleted, area gone",
                                                 "server deleted, area gone"}));
    EXPECT_NE(network->GetServerInterface(), nullptr) << "the session stays";

    g_Calls.clear();
    loader->UnloadGame(true);
    EXPECT_EQ(network->GetServerInterface(), nullptr);
    EXPECT_EQ(network->GetClientInterface(), nullptr);
    unloadHook.Detach();
}
