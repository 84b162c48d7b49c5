// Games without a renderer in the built game folder, with the layout
// definitions: the world's managers on both sides (HeadlessGame), or the
// whole game stepped by its system manager (HeadlessSystem). Tests,
// benchmarks and the network peer tool share them.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Layout/RMManager.h"
#include "Network/NetworkEvents.h"
#include "Root/FileManager.h"
#include "Root/GameLoader.h"
#include "Root/Manager.h"
#include "Root/SystemManager.h"
#include "Source/Input/ScriptedInput.h"
#include "World/WorldMapManager.h"

namespace TestSupport
{

#ifdef QUILL_GAME_DIR
inline constexpr const char* kGameFolder = QUILL_GAME_DIR;
#else
inline constexpr const char* kGameFolder = ".";
#endif

// The game folder as working folder, its files and the level layout
// definitions; the previous folder comes back after it.
class GameFolder
{
public:
    explicit GameFolder(const char* folder) : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
        m_pFiles = new AFileManager();
        CreateRMManager(Gimbrel::GetAllocator(13));
        InstallRMRoadCurveInterpolation();
        LoadRMDefinitionFiles("levels");
        g_pRMManager->NumberSpaceTypes();
    }
    ~GameFolder()
    {
        DestroyRMManager();
        delete m_pFiles;
        std::filesystem::current_path(m_Previous);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

private:
    std::filesystem::path m_Previous;
    AFileManager* m_pFiles = nullptr;
};

// The managers a world needs, both sides of each networked one, made
// directly and deleted in reverse order. The test runs them.
class HeadlessGame : public GameFolder
{
public:
    explicit HeadlessGame(const char* gameFolder = kGameFolder) : GameFolder(gameFolder)
    {
        for (const char* name : {"ASoundManager", "AModelManager", "ACollisionModelManager", "APhysicsManager",
                                 "AUnitTypeManager", "AUnitManager", "AUnitNameManager", "AWorldMapManager"})
        {
            Gimbrel::TClassInfo* info = ABaseManager::StaticClassInfo()->FindByName(name);
            const bool networked = info->IsKindOf(ANetworkedManager::StaticClassInfo());
            for (int mode = networked ? kCreatingServerSide : kCreatingNoSide;
                 mode <= (networked ? kCreatingClientSide : kCreatingNoSide); ++mode)
            {
                g_NetworkedCreationMode = mode;
                m_Made.push_back(static_cast<ABaseManager*>(info->GetFactory()(Gimbrel::GetAllocator(5))));
            }
            g_NetworkedCreationMode = kCreatingNoSide;
        }
    }
    ~HeadlessGame()
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            delete *it;
    }

private:
    std::vector<ABaseManager*> m_Made;
};

// The whole game without a renderer: the system manager with the real
// input (scripted), locale, network, loader, world, unit, physics, player,
// rules and state managers, and an empty client map area to receive into.
// No session is started. Step runs one frame as the game's loop does.
class HeadlessSystem : public GameFolder
{
public:
    static constexpr float kStep = 1.0f / 30;

    // extra: more manager classes by name (the GUI, music, camera ...).
    explicit HeadlessSystem(const char* gameFolder = kGameFolder, std::initializer_list<const char*> extra = {})
        : GameFolder(gameFolder)
    {
        // The random sequence as a fresh process starts it.
        ResetGlobalRandom();
        new ASystemManager();
        ACreationTable table = {};
        for (const char* name :
             {"AInputManager", "ALocaleManager", "ANetworkManager", "AGameLoader", "ASoundManager", "AModelManager",
              "ACollisionModelManager", "APhysicsManager", "AUnitTypeManager", "AUnitManager",
              "AUnitNameManager", "AWorldMapManager", "AServerPlayerManager", "AClientPlayerManager",
              "AServerGameRulesManager", "AClientGameRulesManager", "AGameStateManager"})
            table.entries[table.count++] = ABaseManager::StaticClassInfo()->FindByName(name);
        for (const char* name : extra)
            table.entries[table.count++] = ABaseManager::StaticClassInfo()->FindByName(name);
        SortCreationTable(table);
        CreateManagersFromTable(table, nullptr);
        g_pInputManager->SetSource(&m_Input);
        g_pClientWorldMapManager->CreateMapArea();
    }
    ~HeadlessSystem()
    {
        g_pInputManager->SetSource(nullptr);
        // As at shutdown: the states still holding settings delete them.
        g_bShuttingDown = true;
        if (g_pGameLoader)
            g_pGameLoader->UnloadGame(true);
        for (const std::function<void()>& teardown : m_Teardowns)
            teardown();
        g_pSystemManager->DeleteManagers();
        g_bShuttingDown = false;
        delete g_pSystemManager;
    }

    void Step(float dt = kStep) { g_pSystemManager->Update(dt); }
    void Steps(int count, int waitMs = 0)
    {
        StepUntil([] { return false; }, count, waitMs);
    }
    // Steps until done() holds (true) or maxSteps have run (false),
    // sleeping waitMs after each step so that a transport keeps up.
    bool StepUntil(const std::function<bool()>& done, int maxSteps, int waitMs = 0)
    {
        for (int i = 0; i < maxSteps; ++i)
        {
            Step();
            if (done())
                return true;
            if (waitMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
        return false;
    }
    ScriptedInputSource& Input() { return m_Input; }
    // Runs after the game unloads, before the managers are deleted.
    void AtTeardown(std::function<void()> teardown) { m_Teardowns.push_back(std::move(teardown)); }

private:
    ScriptedInputSource m_Input;
    std::vector<std::function<void()>> m_Teardowns;
};

} // namespace TestSupport
