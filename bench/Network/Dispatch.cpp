// Packet dispatch over a full stream of update-sized packets (type byte,
// int32 id, uint8 length, 25 state bytes read in place, end byte), against a
// plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Network/NetworkPacket.h"

namespace
{

// Measures the cost of leading packets to their handler by parsing one prepared buffer again and
// again. The packet type is registered during static initialisation, and its number goes into
// every packet that MakeBuffer writes. DispatchPackets brings each packet to ReceiveUpdate, whose
// reads must match those writes in order and width. Both benchmarks take their bytes from
// MakeBuffer, so their rates compare directly.
constexpr int kStreamBytes = 4100;
constexpr int kStateBytes = 25;
constexpr int kPacketBytes = 1 + 4 + 1 + kStateBytes + 1;
// A packet is 1 + 4 + 1 + 25 + 1 = 32 bytes, so 4100 / 32 gives 128 whole packets and 4 bytes stay
// unused.
constexpr int kPackets = kStreamBytes / kPacketBytes;

class APacketBenchUpdate : public ANetworkPacket
{
    GIMBREL_CLASS(APacketBenchUpdate)
};
GIMBREL_REGISTER_CLASS(APacketBenchUpdate, ANetworkPacket)

bool ReceiveUpdate(ANetworkBitStream& stream, int, bool, int)
{
    std::int32_t id = 0;
    std::int32_t length = 0;
    const std::uint8_t* state = nullptr;
    bool ok = stream.ReadInt32(id);
    // The &= does not short-circuit: all three reads run even after one fails, and a single
    // failure makes the result false.
    ok &= stream.ReadUInt8ToInt(length);
    ok &= stream.ReadBytesInPlace(state, length);
    benchmark::DoNotOptimize(state);
    return ok;
}

const int s_Type = RegisterPacketType(APacketBenchUpdate::StaticClassInfo(), &ReceiveUpdate);

std::vector<std::uint8_t> MakeBuffer()
{
    std::vector<std::uint8_t> buffer(kStreamBytes);
    ANetworkBitStream stream;
    stream.SetBuffer(buffer.data(), kStreamBytes, 1);
    const std::uint8_t state[kStateBytes] = {1, 2, 3};
    for (int i = 0; i < kPackets; ++i)
    {
        stream.WriteUInt8(std::uint32_t(s_Type));
        stream.WriteInt32(i);
        stream.WriteUInt8(kStateBytes);
        stream.WriteBytes(state, kStateBytes);
        EndPacket(s_Type, stream);
    }
    // Cuts off the unwritten tail, so that the reader meets nothing but packets.
    buffer.resize(std::size_t(stream.GetWriteBytePosition()));
    return buffer;
}

void BM_DispatchPackets(benchmark::State& state)
{
    std::vector<std::uint8_t> buffer = MakeBuffer();
    ANetworkBitStream stream;
    for (auto _ : state)
    {
        // Sets the stream back to the first packet, since the pass before has read through the
        // buffer.
        stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 0);
        DispatchPackets(stream, 0, 0);
    }
    if (stream.HasOverflowed())
        state.SkipWithError("a packet failed");
    state.SetItemsProcessed(state.iterations() * kPackets);
    state.SetBytesProcessed(state.iterations() * std::int64_t(buffer.size()));
}
BENCHMARK(BM_DispatchPackets);

// The floor: copying the same bytes.
void BM_MemcpySameBytes(benchmark::State& state)
{
    const std::vector<std::uint8_t> source = MakeBuffer();
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so the copy cannot be removed.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPackets);
    state.SetBytesProcessed(state.iterations() * std::int64_t(source.size()));
}
BENCHMARK(BM_MemcpySameBytes);

} // namespace
