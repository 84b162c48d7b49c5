// Level loading on a headless server: converting generated race levels of
// about 20, 100 and 150 rooms (sections, model units with their collision
// models, spawn probes, routes) against generating the same levels alone
// (the baseline; the ratio is the cost of conversion), and the join burst of
// the largest: the create-ghost bytes and time of every piece for one
// player.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "Gimbrel/Log.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMSpace.h"
#include "Network/NetworkBitStream.h"
#include "Support/HeadlessGame.h"
#include "Support/LayoutDefinitions.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapAreaGenerator.h"
#include "World/WorldMapManager.h"

namespace
{

// Three benchmarks share one game, made on the first call to Game(), and therefore one server map
// area and one unit manager. Each calls Game() first, since the global managers and the layouts
// below are set up there. A level comes from GenerateLevel and goes back through DestroyLevel. The
// conversion and join runs also fill the shared area and units, and clear both at the end so that
// the next benchmark does not inherit them.
const char* const kLayouts = R"(<Definitions>
  <Layout Name="bench_race_20" Class="RMRandomRaceLayout" MinRooms="16" MaxRooms="20"
          RoomTypes="race_straight;race_left;race_right;race_ramp*"/>
  <Layout Name="bench_race_100" Class="RMSimpleLayout" MinRooms="90" MaxRooms="100"
          RoomTypes="race_straight;race_left;race_right;race_ramp*;arena_floor"/>
  <Layout Name="bench_race_150" Class="RMSimpleLayout" MinRooms="140" MaxRooms="150"
          RoomTypes="race_straight;race_left;race_right;race_ramp*;arena_floor"/>
</Definitions>
)";

void DiscardLog(int, const char*, va_list) {}

TestSupport::HeadlessGame& Game()
{
    // The initialiser runs once, so the layouts are read and the map area is created a single
    // time. The game is held by pointer and not deleted, so it outlasts every benchmark and no
    // teardown runs at exit. The log writer is replaced first, which keeps the game's own start-up
    // quiet too.
    static TestSupport::HeadlessGame* game = [] {
        g_pLogWriter = &DiscardLog;
        auto* made = new TestSupport::HeadlessGame();
        TestSupport::ReadDefinitionText(kLayouts);
        g_pRMManager->NumberSpaceTypes();
        g_pServerWorldMapManager->CreateMapArea();
        return made;
    }();
    return *game;
}

const char* LayoutOf(const benchmark::State& state)
{
    // The argument is a label for a layout, not a room count passed on: 20 selects the layout of
    // 16 to 20 rooms. Any value other than 20 or 100 selects the largest, so a new size needs its
    // own case.
    switch (state.range(0))
    {
    case 20:
        return "bench_race_20";
    case 100:
        return "bench_race_100";
    default:
        return "bench_race_150";
    }
}

RMLevel* GenerateLevel(const char* layout)
{
    RMLayoutInfo info(Gimbrel::GetAllocator(13));
    // The seed is fixed so that runs with the same layout ask for the same level, which makes
    // their times comparable.
    info.SetSeed(3);
    if (!info.AddLayout(layout, nullptr))
        return nullptr;
    return g_pRMManager->GenerateLevel(info, Gimbrel::GetAllocator(13));
}

// The baseline: generation of the level alone.
void BM_LevelGenerate(benchmark::State& state)
{
    Game();
    int rooms = 0;
    for (auto _ : state)
    {
        RMLevel* level = GenerateLevel(LayoutOf(state));
        if (!level)
        {
            state.SkipWithError("layout did not generate");
            return;
        }
        rooms = level->GetRoot() ? level->GetRoot()->GetChildCount() : 0;
        // Destroying the level is inside the timed loop, so the baseline includes it.
        g_pRMManager->DestroyLevel(level);
    }
    state.counters["spaces"] = rooms;
}
BENCHMARK(BM_LevelGenerate)->Arg(20)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

// Conversion of the generated level into the server's area.
void BM_LevelConvert(benchmark::State& state)
{
    Game();
    RMLevel* level = GenerateLevel(LayoutOf(state));
    if (!level)
    {
        state.SkipWithError("layout did not generate");
        return;
    }
    AWorldMapAreaGenerator* generator = g_pServerWorldMapManager->GetGenerator();
    AMapArea* area = g_pServerWorldMapManager->GetMapArea();
    for (auto _ : state)
    {
        // Clearing the previous conversion is timed as well; the level itself is generated once,
        // outside the loop.
        generator->Clear(area);
        g_pServerUnitManager->DestroyAllUnits();
        generator->ConvertLevel(area, level);
    }
    state.counters["rooms"] = area->GetRoomGraph() ? area->GetRoomGraph()->GetRoomCount() : 0;
    int units = 0;
    // Entries can be null, so they are counted one by one, before the cleanup below.
    for (AUnit* unit : g_pServerUnitManager->GetUnits())
        units += unit ? 1 : 0;
    state.counters["units"] = units;
    generator->Clear(area);
    g_pServerUnitManager->DestroyAllUnits();
    g_pRMManager->DestroyLevel(level);
}
BENCHMARK(BM_LevelConvert)->Arg(20)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

// Every piece's create-ghost state for one player that joins.
void BM_JoinBurst(benchmark::State& state)
{
    Game();
    RMLevel* level = GenerateLevel("bench_race_150");
    AWorldMapAreaGenerator* generator = g_pServerWorldMapManager->GetGenerator();
    AMapArea* area = g_pServerWorldMapManager->GetMapArea();
    if (!level || !generator->ConvertLevel(area, level))
    {
        state.SkipWithError("level did not convert");
        return;
    }
    std::vector<ASVUnitModel*> pieces;
    for (AUnit* unit : g_pServerUnitManager->GetUnits())
        if (unit->IsKindOf<ASVUnitModel>())
            pieces.push_back(static_cast<ASVUnitModel*>(unit));
    std::vector<std::uint8_t> buffer(256);
    std::int64_t bytes = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so the counter holds the bytes of one join rather than a sum over
        // iterations.
        bytes = 0;
        for (ASVUnitModel* piece : pieces)
        {
            piece->SetPlayerScope(0, false);
            // Each piece gets a new stream over the same 256 bytes, overwriting the last piece's
            // data. The total is thus a sum of separate write positions: pieces of 40 and 25 bytes
            // add 65.
            ANetworkBitStream stream(ANetworkBitStream{}, buffer.data(), std::int32_t(buffer.size()), 1);
            piece->WriteGhost(stream, 0, true);
            bytes += stream.GetWriteBytePosition();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["pieces"] = double(pieces.size());
    state.counters["bytes"] = double(bytes);
    // One join's bytes times the passes: 10 passes of 5000 bytes give 50000.
    state.SetBytesProcessed(state.iterations() * bytes);
    generator->Clear(area);
    g_pServerUnitManager->DestroyAllUnits();
    g_pRMManager->DestroyLevel(level);
}
BENCHMARK(BM_JoinBurst)->Unit(benchmark::kMicrosecond);

} // namespace
