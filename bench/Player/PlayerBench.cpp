// One server step of replication: the deltas of 32 race infos and the rules
// state written into one stream and read back into the client's copies.
// Baseline: a plain copy of the same bytes. Then 10,000 join, add, swap,
// leave and remove operations on a player table, counting what they take
// from the global heap (the player records come from the object heap; the
// table itself takes nothing). On the shipped arena: the server player
// manager's tick for 8 humans among 32 players whose times all change
// (against a copy of the bytes it writes), the rules' spawn step blocked
// among 32 vehicles (against the bare sphere tests) and one power-up drop
// attempt (against one bare 40-unit ray cast).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Gimbrel/Geometry.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacketBuffers.h"
#include "Network/ServerNetworkInterface.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/EventHook.h"
#include "Root/SystemManager.h"
#include "Rules/GameRules.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpSpawner.h"
#include "Rules/RulesWorld.h"
#include "Support/HeadlessGame.h"
#include "Support/LocalSession.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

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

class ABenchRules : public AGameRules
{
    GIMBREL_CLASS(ABenchRules)
};
GIMBREL_REGISTER_CLASS(ABenchRules, AGameRules)

constexpr int kHumans = 8;

// The shipped arena hosted in-process with 8 humans (the local one and 7
// joined by id) and 24 computer players, a vehicle for each player on the
// first room's spawn points; built once.
struct AArenaWorld
{
    TestSupport::HeadlessGame Game;
    ANetworkManager Network;
    AServerPlayerManager Players;
    AClientPlayerManager ClientPlayers;
    ABenchRules Rules;
    AMapRoomNode* Room = nullptr;
    bool Ready = false;

    AArenaWorld()
    {
        if (!TestSupport::StartLocalSession(Network) || !g_pServerWorldMapManager->LoadLevel("map_arena01"))
            return;
        for (std::uint32_t id = 1; id < kHumans; ++id)
            Network.GetServerInterface()->NotifyPlayerCreated(100 + id);
        Flush();
        while (Players.GetPlayerCount(0) < kPlayers && Players.AddAIPlayer(0))
        {
        }
        AMapRoomGraph* graph = GetServerRoomGraph();
        Room = graph ? graph->GetCheckpointRoom(0) : nullptr;
        if (!Room || Players.GetHumanCount(0) != kHumans || Players.GetPlayerCount(0) != kPlayers)
            return;
        for (int slot = 0; slot < kPlayers; ++slot)
            Rules.SpawnPlayerVehicle(slot, Room->GetRoomIndex(), AGameRules::SPAWN_FACE_AWAY, -1, true);
        Flush();
        Ready = true;
    }
    ~AArenaWorld() { TestSupport::EndLocalSession(Network); }
    void Flush()
    {
        Network.RunEarly(1.0f / 30);
        Network.RunLate(1.0f / 30);
    }
    // Bytes written toward the humans so far.
    std::int64_t Written()
    {
        std::int64_t bytes = 0;
        for (int slot = 0; slot < kHumans; ++slot)
            for (bool guaranteed : {false, true})
                bytes += Network.GetPacketBuffers()->GetClientStream(slot, guaranteed, 0)->GetWriteBytePosition();
        return bytes;
    }
};

AArenaWorld& Arena()
{
    static AArenaWorld* world = new AArenaWorld;
    return *world;
}

void BM_ServerPlayerRun(benchmark::State& state)
{
    AArenaWorld& world = Arena();
    if (!world.Ready)
    {
        state.SkipWithError("no arena with 8 humans and 32 vehicles");
        return;
    }
    std::int64_t bytes = 0;
    float time = 0.0f;
    for (auto _ : state)
    {
        time += 1.0f / 30;
        for (int slot = 0; slot < kPlayers; ++slot)
            world.Players.GetPlayer(slot, 0)->GetRaceInfo()->SetTime(time);
        const std::int64_t before = world.Written();
        world.Players.Run(1.0f / 30);
        state.PauseTiming();
        bytes += world.Written() - before;
        world.Flush();
        state.ResumeTiming();
    }
    state.counters["bytes_per_tick"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_ServerPlayerRun)->Unit(benchmark::kMicrosecond);

// The floor: copying one tick's bytes.
void BM_MemcpyPlayerTickBytes(benchmark::State& state)
{
    AArenaWorld& world = Arena();
    const std::int64_t before = world.Written();
    for (int slot = 0; slot < kPlayers; ++slot)
        world.Players.GetPlayer(slot, 0)->GetRaceInfo()->SetTime(-1.0f);
    world.Players.Run(1.0f / 30);
    const std::size_t size = std::size_t(std::max<std::int64_t>(1, world.Written() - before));
    world.Flush();
    std::vector<std::uint8_t> source(size, 7), target(size);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), size);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes_per_tick"] = double(size);
}
BENCHMARK(BM_MemcpyPlayerTickBytes)->Unit(benchmark::kMicrosecond);

// A player without a vehicle whose spawn point is taken, among 32
// vehicles: the spawn step tests their spheres in slot order until one
// stands on the point.
void BM_SpawnBlocked(benchmark::State& state)
{
    AArenaWorld& world = Arena();
    if (!world.Ready)
    {
        state.SkipWithError("no arena with 8 humans and 32 vehicles");
        return;
    }
    const int slot = 0;
    const int room = world.Room->GetRoomIndex();
    // Slot 0's vehicle goes; the point is still taken by the vehicle of the
    // last slot that shares it.
    if (AUnit* unit = world.Players.GetPlayerUnit(slot, 0))
        unit->Remove();
    g_pServerUnitManager->Run(0.0f);
    for (auto _ : state)
    {
        const AGameRules::ESpawnResult result =
            world.Rules.SpawnPlayerVehicle(slot, room, AGameRules::SPAWN_FACE_AWAY, -1, false);
        benchmark::DoNotOptimize(result);
        if (result != AGameRules::SPAWN_BLOCKED)
            state.SkipWithError("the spawn was not blocked");
    }
}
BENCHMARK(BM_SpawnBlocked)->Unit(benchmark::kMicrosecond);

// The floor: the 32 sphere tests alone.
void BM_BareSphereTests(benchmark::State& state)
{
    AArenaWorld& world = Arena();
    std::vector<ABoundingSphere> spheres;
    for (int slot = 0; slot < kPlayers; ++slot)
        if (const ABoundingSphere* sphere = world.Players.GetPlayerUnitPosition(slot, 0))
            spheres.push_back(*sphere);
    const ABoundingSphere here(D3DXVECTOR3(1e6f, 0, 0), 1.0f);
    for (auto _ : state)
    {
        int overlaps = 0;
        for (const ABoundingSphere& sphere : spheres)
            overlaps += SpheresOverlap(sphere, ABoundingSphere(here.Centre, 0.5f * sphere.Radius));
        benchmark::DoNotOptimize(overlaps);
    }
}
BENCHMARK(BM_BareSphereTests)->Unit(benchmark::kMicrosecond);

// One drop attempt that creates a power-up (removed again outside the
// timing).
void BM_PowerUpTrySpawn(benchmark::State& state)
{
    AArenaWorld& world = Arena();
    if (!world.Ready)
    {
        state.SkipWithError("no arena");
        return;
    }
    APowerUpSpawner spawner;
    spawner.Start(AGameRulesCreateData());
    g_Random.Seed(5);
    for (auto _ : state)
    {
        spawner.TrySpawn();
        state.PauseTiming();
        for (int i = 0; i < APowerUpSpawner::kMaxPowerUps; ++i)
            if (AUnit* unit = FindUnit(spawner.GetUnitId(i)))
                unit->Remove();
        g_pServerUnitManager->Run(0.0f);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PowerUpTrySpawn)->Unit(benchmark::kMicrosecond);

// The floor: one 40-unit ray straight down from a room's top face.
void BM_BareRayCastUnits(benchmark::State& state)
{
    AArenaWorld& world = Arena();
    if (!world.Ready)
    {
        state.SkipWithError("no arena");
        return;
    }
    const AOrientedBox& box = world.Room->GetBox();
    const D3DXVECTOR3 drop = box.Centre + box.GetAxis(2) * box.GetExtent(2);
    AMapAreaSection* root = GetServerMapArea()->GetRootSection();
    for (auto _ : state)
    {
        float distance = APowerUpSpawner::kRayLength;
        benchmark::DoNotOptimize(
            RayCastUnits(root, drop, D3DXVECTOR3(0, 0, -1), APowerUpSpawner::kRayLength, &distance, nullptr));
    }
}
BENCHMARK(BM_BareRayCastUnits)->Unit(benchmark::kMicrosecond);

} // namespace
