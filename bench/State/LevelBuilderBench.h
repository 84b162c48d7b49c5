// The level builder the builder benchmarks share: the generated race of
// about 100 sections opened in a builder over fake views.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "State/LevelBuilderState.h"
#include "Support/GeneratedRace.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

namespace BenchSupport
{

// The builder with the generated race of about 100 rooms (the random race
// layout over the race pieces, a fixed seed) opened from a level file of a
// private folder.
inline ALevelBuilderGameState* MakeBuilder()
{
    namespace fs = std::filesystem;
    const fs::path game = fs::current_path();
    const fs::path folder = fs::temp_directory_path() / ("quill_bench_levelbuilder_" + std::to_string(::getpid()));
    fs::create_directories(folder / "levels");
    if (!g_pRMManager->FindLayout(TestSupport::kGeneratedRaceName))
        TestSupport::ReadDefinitionText(TestSupport::kGeneratedRaceDefinitions);
    g_pRMManager->NumberSpaceTypes();
    RMLayoutInfo info(Gimbrel::GetAllocator(13));
    info.SetSeed(TestSupport::kGeneratedRaceSeed);
    info.AddLayout(TestSupport::kGeneratedRaceName, nullptr);
    if (RMLevel* level = g_pRMManager->GenerateLevel(info, Gimbrel::GetAllocator(13)))
    {
        SaveRMLevel(level, (folder / "levels" / "map_benchrace.rlvl").string().c_str());
        g_pRMManager->DestroyLevel(level);
    }
    g_pClientStateManager->SetState(new ALevelBuilderGameState(new AGameStartSettings));
    auto* builder = static_cast<ALevelBuilderGameState*>(g_pClientStateManager->GetTopState());
    fs::current_path(folder);
    builder->OpenLevel("benchrace");
    fs::current_path(game);
    fs::remove_all(folder);
    builder->GetLevel()->Update();
    return builder;
}

inline int RoomNodes()
{
    const AMapArea* area = g_pServerWorldMapManager->GetMapArea();
    return area && area->GetRoomGraph() ? area->GetRoomGraph()->GetRoomCount() : 0;
}

} // namespace BenchSupport
