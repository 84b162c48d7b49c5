// The level builder's world rebuild: the generated race of about 100
// sections (tests/Support/GeneratedRace.h, within the map packet) turned
// into the world
// (RebuildWorld), and one entity nudge (user data applied, then the
// rebuild), against the world map's LoadFromRMLevel of the same level
// alone. Each run reports its time over the load alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Gui/GuiLevelBuilderUserData.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevelFile.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "State/LevelBuilderState.h"
#include "Unit/UnitManager.h"
#include "Support/GeneratedRace.h"
#include "Support/HeadlessGame.h"
#include "Support/LevelBuilderFakeViews.h"
#include "LevelBuilderBench.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

namespace
{

using BenchSupport::MakeBuilder;
using BenchSupport::RoomNodes;

double g_LoadSeconds = 0.0;

template <class Work>
double Seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void LoadFromRMLevelAlone(benchmark::State& state)
{
    TestSupport::FakeViewsScope views;
    TestSupport::HeadlessSystem game;
    ALevelBuilderGameState* builder = MakeBuilder();
    // Models and collision models load on the first conversion.
    g_pServerWorldMapManager->LoadFromRMLevel(builder->GetLevel());
    double seconds = 0.0;
    for (auto _ : state)
    {
        // The last load's units go untimed, as the game's removal sweep would take them.
        for (AUnitManager* units : {g_pServerUnitManager, g_pClientUnitManager})
        {
            units->DestroyAllUnits();
            units->RemoveMarkedUnits();
        }
        seconds += Seconds(
            [&] { benchmark::DoNotOptimize(g_pServerWorldMapManager->LoadFromRMLevel(builder->GetLevel())); });
    }
    state.counters["sections"] = builder->CountSections();
    state.counters["room_nodes"] = RoomNodes();
    if (state.iterations() > 0)
        g_LoadSeconds = seconds / double(state.iterations());
    if (RoomNodes() != builder->CountSections())
        state.SkipWithError("the level did not load whole (map packet)");
}
BENCHMARK(LoadFromRMLevelAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

void RebuildWorld(benchmark::State& state)
{
    TestSupport::FakeViewsScope views;
    TestSupport::HeadlessSystem game;
    ALevelBuilderGameState* builder = MakeBuilder();
    builder->RebuildWorld();
    double seconds = 0.0;
    for (auto _ : state)
        seconds += Seconds([&] { benchmark::DoNotOptimize(builder->RebuildWorld()); });
    state.counters["room_nodes"] = RoomNodes();
    if (state.iterations() > 0 && g_LoadSeconds > 0.0)
        state.counters["rebuild_over_load"] = seconds / double(state.iterations()) / g_LoadSeconds;
}
BENCHMARK(RebuildWorld)->Unit(benchmark::kMillisecond)->Iterations(20);

// One nudge of an entity of a middle section: its group's position moves,
// the groups are applied to the level and the world is rebuilt.
void NudgeApplyAndRebuild(benchmark::State& state)
{
    TestSupport::FakeViewsScope views;
    TestSupport::HeadlessSystem game;
    ALevelBuilderGameState* builder = MakeBuilder();
    builder->RebuildWorld();
    builder->SelectSection(builder->CountSections() / 2, -1);
    builder->FillUserDataPanel();
    ALevelBuilderPanelView* panel = builder->GetPanel();
    AGuiLevelBuilderUserData* group = panel->GetUserDataCount() > 1 ? panel->GetUserData(1) : nullptr;
    double seconds = 0.0;
    float x = 0.0f;
    for (auto _ : state)
    {
        seconds += Seconds([&] {
            if (group)
                group->SetVector3("Pos", D3DXVECTOR3(x += 2.5f, 0.0f, 0.0f), true);
            builder->ApplyUserDataPanel();
            builder->RebuildWorld();
        });
    }
    if (state.iterations() > 0 && g_LoadSeconds > 0.0)
        state.counters["nudge_over_load"] = seconds / double(state.iterations()) / g_LoadSeconds;
}
BENCHMARK(NudgeApplyAndRebuild)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
