// A game without a renderer in the built game folder: the layout
// definitions and the managers a world needs, both sides of each networked
// one. Tests and benchmarks of whole levels share it.
#pragma once

#include <filesystem>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Layout/RMManager.h"
#include "Network/NetworkEvents.h"
#include "Root/FileManager.h"
#include "Root/Manager.h"

namespace TestSupport
{

// The managers of a game without a renderer: both sides of each networked
// one, deleted in reverse order.
class HeadlessGame
{
public:
    explicit HeadlessGame(const char* gameFolder = QUILL_GAME_DIR) : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(gameFolder);
        m_pFiles = new AFileManager();
        CreateRMManager(Gimbrel::GetAllocator(13));
        InstallRMRoadCurveInterpolation();
        LoadRMDefinitionFiles("levels");
        g_pRMManager->NumberSpaceTypes();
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
        DestroyRMManager();
        delete m_pFiles;
        std::filesystem::current_path(m_Previous);
    }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

private:
    std::filesystem::path m_Previous;
    AFileManager* m_pFiles = nullptr;
    std::vector<ABaseManager*> m_Made;
};

} // namespace TestSupport
