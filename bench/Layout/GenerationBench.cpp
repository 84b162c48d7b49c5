// Level generation: random races of 20, 100 and 300 rooms and simple layouts
// of 20 and 200 rooms (per level, with the rooms placed and the attempts
// each placed room took); RMLevel::Update over levels of 100, 500 and 2000
// rooms, which sets the level builder's edit latency.
#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMDefinitions.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMRaceLayout.h"
#include "Layout/RMRoom.h"
#include "Layout/RMSimpleLayout.h"
#include "Support/LayoutDefinitions.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstring>

namespace
{

// Over the layout tests' definitions: races of straights and ramps, which
// never turn, so a race can always go on; simple layouts of crosses, which
// give many free portals.
const char* const kLayouts = R"(<Root>
  <Layout Name="race" Class="RMRandomRaceLayout" MinRooms="1" RoomTypes="g_straight;g_ramp"/>
  <Layout Name="simple" Class="RMSimpleLayout" MinRooms="1" RoomTypes="g_cross"/>
</Root>)";

void Quiet(int, const char*, va_list) {}

struct Setup
{
    Setup()
    {
        g_pLogWriter = &Quiet;
        CreateRMManager(Gimbrel::GetAllocator(12));
        TestSupport::ReadDefinitionText(TestSupport::kGrowthDefinitions);
        TestSupport::ReadDefinitionText(kLayouts);
        g_pRMManager->NumberSpaceTypes();
    }
    ~Setup() { DestroyRMManager(); }
};

Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

int CountRooms(RMLevel* level)
{
    int rooms = 0;
    for (RMSpace* s = level->GetRoot()->GetFirstChild(); s; s = level->GetRoot()->GetNextChild(s))
        rooms += s->GetClassInfo() == RMRoom::StaticClassInfo();
    return rooms;
}

RMLevel* Generate(const char* layout, std::int32_t seed)
{
    RMLayoutInfo info(Gimbrel::GetAllocator(13));
    info.SetSeed(seed);
    info.AddLayout(layout, nullptr);
    return g_pRMManager->GenerateLevel(info, Gimbrel::GetAllocator(13));
}

// Generates levels of the layout with the room count; the counters give the
// rooms placed per level and the layout generator's draws per placed room
// (every attempt draws at least once, so this bounds the attempts).
void BenchGeneration(benchmark::State& state, const char* layout)
{
    GetSetup();
    RMLayout* found = g_pRMManager->FindLayout(layout);
    const int rooms = static_cast<int>(state.range(0));
    if (found->IsKindOf(RMRandomRaceLayout::StaticClassInfo()))
        static_cast<RMRandomRaceLayout*>(found)->SetRoomCounts(1, rooms);
    else
        static_cast<RMSimpleLayout*>(found)->SetRoomCounts(1, rooms);
    std::int32_t seed = 1;
    double placed = 0;
    double draws = 0;
    for (auto _ : state)
    {
        RMLevel* level = Generate(layout, seed++);
        state.PauseTiming();
        placed += CountRooms(level);
        // Count the draws of this generation by replaying its seed.
        Gimbrel::TRandom replay(static_cast<std::uint32_t>(seed - 1));
        const std::uint32_t last = g_pRMManager->m_Random.GetBits();
        for (int n = 0; n < 10000000; ++n)
        {
            if (replay.GetBits() == last)
            {
                draws += n;
                break;
            }
        }
        g_pRMManager->DestroyLevel(level);
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["rooms"] = placed / iterations;
    state.counters["draws_per_room"] = placed > 0 ? draws / placed : 0;
}

void BM_RandomRace(benchmark::State& state) { BenchGeneration(state, "race"); }
BENCHMARK(BM_RandomRace)->Arg(20)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_SimpleLayout(benchmark::State& state) { BenchGeneration(state, "simple"); }
BENCHMARK(BM_SimpleLayout)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_LevelUpdate(benchmark::State& state)
{
    GetSetup();
    static_cast<RMSimpleLayout*>(g_pRMManager->FindLayout("simple"))
        ->SetRoomCounts(1, static_cast<int>(state.range(0)));
    RMLevel* level = Generate("simple", 7);
    for (auto _ : state)
        level->Update();
    state.counters["rooms"] = CountRooms(level);
    g_pRMManager->DestroyLevel(level);
}
BENCHMARK(BM_LevelUpdate)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
