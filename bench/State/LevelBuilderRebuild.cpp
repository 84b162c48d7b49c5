// The level builder's world rebuild: about 100 sections grown from the race
// pieces (fixed seed, within the map packet) turned into the world
// (RebuildWorld), and one entity nudge (user data applied, then the
// rebuild), against the world map's LoadFromRMLevel of the same level
// alone. Each run reports its time over the load alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <span>
#include <vector>

#include "Gui/GuiLevelBuilderUserData.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomGrowth.h"
#include "Layout/RMSpaceTypeCollection.h"
#include "Layout/RMStringPattern.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "State/LevelBuilderState.h"
#include "Support/HeadlessGame.h"
#include "Support/LevelBuilderFakeViews.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

namespace
{

constexpr int kSections = 100;
constexpr std::uint32_t kSeed = 7;

double g_LoadSeconds = 0.0;

// The builder of a new level with the sections grown into it: a chain, and
// from any room where the chain ends against another.
ALevelBuilderGameState* MakeBuilder()
{
    g_pClientStateManager->SetState(new ALevelBuilderGameState(new AGameStartSettings));
    auto* builder = static_cast<ALevelBuilderGameState*>(g_pClientStateManager->GetTopState());
    RMLevel* level = builder->GetLevel();
    RMStringPattern pattern;
    pattern.Parse("race_straight;race_left;race_right;race_ramp*;race_meld");
    RMSpaceTypeCollection pieces;
    CollectRoomTypes(&pieces, pattern);
    g_pRMManager->m_Random.Seed(kSeed);
    std::vector<RMRoom*> rooms = {CreateFirstRoom(level, &pieces)};
    while (int(rooms.size()) < kSections)
    {
        RMRoom* next = AttachRoomFromList(level, pieces, std::span<RMRoom* const>(&rooms.back(), 1));
        if (!next)
            next = AttachRoomFromList(level, pieces, rooms);
        if (!next)
            break;
        rooms.push_back(next);
    }
    level->Update();
    return builder;
}

int RoomNodes()
{
    const AMapArea* area = g_pServerWorldMapManager->GetMapArea();
    return area && area->GetRoomGraph() ? area->GetRoomGraph()->GetRoomCount() : 0;
}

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
    double seconds = 0.0;
    for (auto _ : state)
        seconds += Seconds([&] { benchmark::DoNotOptimize(g_pServerWorldMapManager->LoadFromRMLevel(builder->GetLevel())); });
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
