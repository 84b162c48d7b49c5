// One server step of replication: the deltas of 32 race infos and the rules
// state written into one stream and read back into the client's copies.
// Baseline: a plain copy of the same bytes. Then 10,000 join, add, swap,
// leave and remove operations on a player table, counting what they take
// from the global heap (the player records come from the object heap; the
// table itself takes nothing).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Network/NetworkBitStream.h"
#include "Network/NetworkEvents.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/EventHook.h"
#include "Rules/GameRulesState.h"

namespace
{

std::atomic<std::int64_t> s_Allocations{0};

} // namespace

// The replacements pair malloc with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    ++s_Allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace
{

constexpr int kPlayers = 32;

struct AReplication
{
    APlayerRaceInfo server[kPlayers];
    APlayerRaceInfo client[kPlayers];
    AGameRulesState serverState;
    AGameRulesState clientState;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4096);
    int step = 0;

    // What the rules change in one tick: every clock, some positions and
    // power-ups.
    void Change()
    {
        ++step;
        for (int i = 0; i < kPlayers; ++i)
        {
            APlayerRaceInfo& info = server[i];
            info.SetTime(float(step) * 0.033f);
            info.SetEliminationMeter(float((step + i) % 100) / 100.0f);
            if ((step + i) % 8 == 0)
                info.SetPosition((step + i) % kPlayers + 1);
            if ((step + i) % 16 == 0)
                info.SetPowerUp((step + i) % 8, 3, 8.0f);
            info.TickPowerUp(0.033f);
        }
        serverState.SetClock(float(step) * 0.033f);
        serverState.SetCount(step % 50);
    }

    std::int32_t Write()
    {
        ANetworkBitStream stream;
        stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 1);
        for (APlayerRaceInfo& info : server)
        {
            info.WriteDirty(stream);
            info.ClearDirty();
        }
        serverState.Write(stream, false);
        serverState.ClearDirty();
        return stream.GetWriteBytePosition();
    }

    bool Read(std::int32_t size)
    {
        ANetworkBitStream stream;
        stream.SetBuffer(bytes.data(), size, 0);
        bool ok = true;
        for (APlayerRaceInfo& info : client)
            ok = info.Read(stream) && ok;
        return clientState.Read(stream) && ok;
    }
};

// Past the first, full deltas.
void WarmUp(AReplication& replication)
{
    for (int i = 0; i < 4; ++i)
    {
        replication.Change();
        replication.Read(replication.Write());
    }
}

void BM_RaceInfoAndRulesDeltas(benchmark::State& state)
{
    AReplication replication;
    WarmUp(replication);
    std::int64_t bytes = 0;
    for (auto _ : state)
    {
        replication.Change();
        const std::int32_t size = replication.Write();
        if (!replication.Read(size))
            state.SkipWithError("a delta did not read back");
        bytes += size;
    }
    state.SetBytesProcessed(bytes);
    state.counters["bytes_per_step"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_RaceInfoAndRulesDeltas);

// The floor: copying as many bytes as one step's deltas.
void BM_MemcpyDeltaBytes(benchmark::State& state)
{
    AReplication replication;
    WarmUp(replication);
    replication.Change();
    const std::int32_t size = replication.Write();
    std::vector<std::uint8_t> target(std::size_t(size) + 1);
    for (auto _ : state)
    {
        std::memcpy(target.data(), replication.bytes.data(), std::size_t(size));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
    state.counters["bytes_per_step"] = double(size);
}
BENCHMARK(BM_MemcpyDeltaBytes);

void Raise(Gimbrel::TGenericDList& hooks, int slot, int second = 0)
{
    APlayerEvent event;
    event.ServerSide = true;
    event.Slot = slot;
    event.SecondSlot = second;
    BroadcastEvent(hooks, &event);
}

constexpr int kOperations = 10000;
constexpr int kOperationsPerRound = 5;

void BM_PlayerTableOperations(benchmark::State& state)
{
    AServerPlayerManager manager;
    for (int slot = 0; slot < 4; ++slot)
        manager.AddHumanSlot(slot, 0);
    for (int i = 0; i < 8; ++i)
        manager.AddAIPlayer(i);
    std::int64_t allocations = 0;
    for (auto _ : state)
    {
        const std::int64_t before = s_Allocations.load();
        for (int round = 0; round < kOperations / kOperationsPerRound; ++round)
        {
            const int humans = manager.GetHumanCount(0);
            Raise(g_PlayerJoinedHooks, humans);
            manager.AddAIPlayer(round % 31);
            Raise(g_PlayersSwappedHooks, round % humans, humans);
            Raise(g_PlayerLeftHooks, humans);
            manager.RemoveAIPlayer(round % manager.GetAICount(0));
        }
        allocations += s_Allocations.load() - before;
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
    state.counters["us_per_operation"] =
        benchmark::Counter(double(state.iterations() * kOperations),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["global_allocations"] = double(allocations);
}
BENCHMARK(BM_PlayerTableOperations)->Unit(benchmark::kMicrosecond);

} // namespace
