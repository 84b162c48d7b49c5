// The two pumps with 32 players, each with 200 packets of 30 bytes across
// both streams: sending them all out, and draining and parsing as many
// received messages. Only the pump is timed (filling the slots is not).
// Baseline: a plain copy of the same total bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Network/NetworkEvents.h"
#include "Network/NetworkInterface.h"
#include "Network/NetworkPacket.h"
#include "Network/NetworkPacketBuffers.h"

namespace
{

// Times moving packets between per-player buffers and a network interface that discards what it is
// given. In both pump benchmarks an iteration fills the buffers through WritePackets or
// QueueReceived, reads the clock, runs one pump and hands the elapsed time to the benchmark
// library. The buffers object is built before the start event is broadcast, and the stop event
// goes out before it is destroyed. Received packets reach ReceivePayload through the type number
// registered during static initialisation.
constexpr int kPlayers = 32;
constexpr int kPacketsPerSlot = 200;
constexpr int kPacketBytes = 30;
// The type byte and the end byte take 2 of the 30, leaving 28.
constexpr int kPayloadBytes = kPacketBytes - 2;
// 32 x 200 x 30 = 192000 bytes. Both pumps and the copy report this figure per iteration, so their
// rates can be compared.
constexpr int kTotalBytes = kPlayers * kPacketsPerSlot * kPacketBytes;

class APacketBenchPump : public ANetworkPacket
{
    GIMBREL_CLASS(APacketBenchPump)
};
GIMBREL_REGISTER_CLASS(APacketBenchPump, ANetworkPacket)

bool ReceivePayload(ANetworkBitStream& stream, int, bool, int)
{
    const std::uint8_t* payload = nullptr;
    // The packet carries no length, so a writer must put in exactly kPayloadBytes, or the end byte
    // would be looked for in the wrong place.
    const bool ok = stream.ReadBytesInPlace(payload, kPayloadBytes);
    benchmark::DoNotOptimize(payload);
    return ok;
}

const int s_Type = RegisterPacketType(APacketBenchPump::StaticClassInfo(), &ReceivePayload);

// Sends go nowhere; the server side's interface also stands in for parsing.
class ADiscardingInterface : public ANetworkInterface
{
public:
    void Send(int, const void* data, int, bool, int) override { benchmark::DoNotOptimize(data); }
};

class ABenchOwner : public APacketBufferOwner
{
public:
    // Both sides get the same interface. It outlives the buffers, because each benchmark declares
    // the owner first.
    ANetworkInterface* GetSideInterface(bool) override { return &m_Interface; }
    int GetPlayerCount() override { return kPlayers; }

private:
    ADiscardingInterface m_Interface;
};

double Seconds(std::chrono::steady_clock::duration elapsed)
{
    return std::chrono::duration<double>(elapsed).count();
}

void Start(bool serverSide)
{
    ANetworkSessionEvent event;
    event.ServerSide = serverSide;
    event.Started = true;
    BroadcastEvent(g_NetworkStartStopHooks, &event);
}

// Differs from Start only in leaving Started at its default.
void Stop(bool serverSide)
{
    ANetworkSessionEvent event;
    event.ServerSide = serverSide;
    BroadcastEvent(g_NetworkStartStopHooks, &event);
}

void WritePackets(int slot)
{
    const std::uint8_t payload[kPayloadBytes] = {1, 2, 3};
    for (int i = 0; i < kPacketsPerSlot; ++i)
    {
        // Packets alternate between the two streams, so each stream takes 100 x 30 = 3000 bytes
        // per slot.
        ANetworkBitStream* stream = BeginPacketToClient(s_Type, slot, (i & 1) != 0);
        stream->WriteBytes(payload, kPayloadBytes);
        EndPacket(s_Type, *stream);
    }
}

void BM_PumpToClients(benchmark::State& state)
{
    ABenchOwner owner;
    ANetworkPacketBuffers buffers(owner);
    Start(true);
    for (auto _ : state)
    {
        // The slots are filled anew in each iteration, because the pump before has sent their
        // packets out.
        for (int slot = 0; slot < kPlayers; ++slot)
            WritePackets(slot);
        const auto start = std::chrono::steady_clock::now();
        buffers.PumpToClients(0.033f);
        // With UseManualTime the library counts only the time reported here, so each iteration
        // must report one.
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    }
    Stop(true);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kTotalBytes));
}
BENCHMARK(BM_PumpToClients)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PumpToServer(benchmark::State& state)
{
    ABenchOwner owner;
    ANetworkPacketBuffers buffers(owner);
    Start(true);
    // Two messages per player (one per stream) of 100 packets each.
    std::vector<std::uint8_t> message;
    {
        std::vector<std::uint8_t> scratch(ANetworkPacketBuffers::kStreamBytes);
        ANetworkBitStream stream;
        stream.SetBuffer(scratch.data(), std::int32_t(scratch.size()), 1);
        const std::uint8_t payload[kPayloadBytes] = {4, 5, 6};
        for (int i = 0; i < kPacketsPerSlot / 2; ++i)
        {
            stream.WriteUInt8(std::uint32_t(s_Type));
            stream.WriteBytes(payload, kPayloadBytes);
            EndPacket(s_Type, stream);
        }
        message.assign(scratch.begin(), scratch.begin() + stream.GetWriteBytePosition());
    }
    for (auto _ : state)
    {
        // Queues 32 x 2 messages of 3000 bytes, 192000 in all, which matches kTotalBytes. The
        // message vector outlives the loop, so its bytes are still there when the pump runs.
        for (int slot = 0; slot < kPlayers; ++slot)
            for (int i = 0; i < 2; ++i)
                buffers.QueueReceived(slot, message.data(), int(message.size()), 0);
        const auto start = std::chrono::steady_clock::now();
        buffers.PumpToServer(0.033f);
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    }
    Stop(true);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kTotalBytes));
}
BENCHMARK(BM_PumpToServer)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The floor: copying the same total bytes.
void BM_MemcpySameBytes(benchmark::State& state)
{
    std::vector<std::uint8_t> source(kTotalBytes, 1);
    std::vector<std::uint8_t> target(source.size());
    // Nothing needs refilling between copies, so the whole loop body is timed, without manual
    // time.
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kTotalBytes));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);

} // namespace
