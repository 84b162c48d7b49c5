// One fixed step of the system manager with every manager of the creation
// table (stub bodies): it must stay far below 1% of the 1/30 s step and must
// not allocate.
// The counting operator new below is seen inline next to its delete; both
// use the C heap.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "Root/SystemManager.h"
#include "tests/Source/Root/ManagerStubs.h"

namespace
{
std::atomic<long> s_Allocations{0};
}

// Counts every allocation through the global operator new (plain and
// nothrow, as the stable sort's buffer uses); the matching deletes below give
// the blocks back to the C heap.
void* operator new(std::size_t size)
{
    ++s_Allocations;
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++s_Allocations;
    return std::malloc(size ? size : 1);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

// A system manager with every stub manager of the creation table.
static void CreateStubSystem()
{
    new ASystemManager();
    ACreationTable* table = new ACreationTable;
    ManagerStubs::CollectSorted(*table, true);
    CreateManagersFromTable(*table, nullptr);
    delete table;
}

static void BM_SystemManagerUpdate(benchmark::State& state)
{
    CreateStubSystem();

    const long before = s_Allocations.load();
    for (auto _ : state)
        g_pSystemManager->Update(1.0f / 30.0f);
    const long allocations = s_Allocations.load() - before;

    state.counters["tasks"] = double(g_pSystemManager->GetTasks().size());
    state.counters["managers"] = double(g_pSystemManager->GetManagers().size());
    state.counters["allocs_per_step"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    if (allocations != 0)
        state.SkipWithError("Update allocated");
    delete g_pSystemManager;
}
BENCHMARK(BM_SystemManagerUpdate);

static void BM_SystemManagerUpdatePaused(benchmark::State& state)
{
    CreateStubSystem();
    g_pSystemManager->SetPaused(true);
    for (auto _ : state)
        g_pSystemManager->Update(1.0f / 30.0f);
    delete g_pSystemManager;
}
BENCHMARK(BM_SystemManagerUpdatePaused);
