// A headless game for the loading-state tests and benchmark: the real
// managers of both sides without a renderer, an in-process session, scripted
// input, a stand-in character and two test rules kinds ("test_start" begins
// at phase 1, "test_idle" stays at phase 0).
#pragma once

#include <cstdio>
#include <filesystem>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Input/InputManager.h"
#include "Layout/RMManager.h"
#include "Network/NetworkManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Root/FileManager.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "Root/SystemManager.h"
#include "Rules/GameRules.h"
#include "Rules/GameRulesManager.h"
#include "Source/Input/ScriptedInput.h"
#include "State/LoadGameState.h"
#include "World/WorldMapManager.h"

namespace LoadGameTest
{

constexpr float kStep = 1.0f / 30;

class AStartingRules : public AGameRules
{
    GIMBREL_CLASS(AStartingRules)
public:
    void Start(const AGameRulesCreateData&) override
    {
        if (!m_bIdle)
            m_pState->SetPhase(1);
    }
    static void RegisterVariants()
    {
        AServerGameRulesManager::AddVariant("test_start", StaticClassInfo(), 0, false, -1.0f);
        AServerGameRulesManager::AddVariant("test_idle", StaticClassInfo(), 1, false, -1.0f);
    }
    void SetVariant(int kind) override { m_bIdle = kind == 1; }

private:
    bool m_bIdle = false;
};

GIMBREL_REGISTER_CLASS_EX(AStartingRules, AGameRules, GIMBREL_FACTORY(AStartingRules), 1, 0,
                          nullptr, &AStartingRules::RegisterVariants)

// An active character, so that a finished game returns to the front end.
class AStandInCharacters : public ACharacterManager
{
public:
    int LoadActiveCharacter() override { return 0; }
    ACharacterInfo* GetCharacter(int index) override { return index == 0 ? &m_Character : nullptr; }
    ACharacterInfo m_Character;
};

class HeadlessGame
{
public:
    // localSession false: no session is started; the test starts its own.
    explicit HeadlessGame(bool localSession = true) : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(QUILL_GAME_DIR);
        m_pFiles = new AFileManager();
        CreateRMManager(Gimbrel::GetAllocator(13));
        InstallRMRoadCurveInterpolation();
        LoadRMDefinitionFiles("levels");
        g_pRMManager->NumberSpaceTypes();
        new ASystemManager();
        ACreationTable table = {};
        for (const char* name :
             {"AInputManager", "ALocaleManager", "ANetworkManager", "AGameLoader", "ASoundManager", "AModelManager",
              "ACollisionModelManager", "APhysicsManager", "AUnitTypeManager", "AUnitManager",
              "AUnitNameManager", "AWorldMapManager", "AServerPlayerManager", "AClientPlayerManager",
              "AServerGameRulesManager", "AClientGameRulesManager", "AGameStateManager"})
            table.entries[table.count++] = ABaseManager::StaticClassInfo()->FindByName(name);
        SortCreationTable(table);
        CreateManagersFromTable(table, nullptr);
        m_pCharacters = new AStandInCharacters;
        g_pInputManager->SetSource(&m_Input);
        if (localSession)
            g_pNetworkManager->StartLocalSession();
        g_pClientWorldMapManager->CreateMapArea();
    }
    ~HeadlessGame()
    {
        g_pInputManager->SetSource(nullptr);
        // As at shutdown: the states still holding settings delete them.
        g_bShuttingDown = true;
        if (g_pGameLoader)
            g_pGameLoader->UnloadGame(true);
        delete m_pCharacters;
        g_pSystemManager->DeleteManagers();
        g_bShuttingDown = false;
        delete g_pSystemManager;
        DestroyRMManager();
        delete m_pFiles;
        std::filesystem::current_path(m_Previous);
    }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    void Step() { g_pSystemManager->Update(kStep); }
    ScriptedInputSource& Input() { return m_Input; }

private:
    std::filesystem::path m_Previous;
    AFileManager* m_pFiles = nullptr;
    AStandInCharacters* m_pCharacters = nullptr;
    ScriptedInputSource m_Input;
};

// Settings for a game in the in-process session.
inline AGameStartSettings* MakeSettings(const char* level, const char* variant, bool host = true)
{
    AGameStartSettings* settings = new AGameStartSettings;
    std::snprintf(settings->m_LevelName, sizeof settings->m_LevelName, "%s", level);
    settings->m_RulesVariant = variant ? AServerGameRulesManager::FindVariant(variant) : -1;
    settings->m_bServer = host;
    settings->m_bClient = true;
    settings->m_bLocal = true;
    return settings;
}

inline ALoadGameState* TopLoadingState()
{
    AGameState* top = g_pClientStateManager->GetTopState();
    return top && top->IsKindOf<ALoadGameState>() ? static_cast<ALoadGameState*>(top) : nullptr;
}

} // namespace LoadGameTest
