// Bit-stream throughput: records of a vector, a quaternion and a Float16,
// against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Gimbrel/BitStream.h"
#include "Platform/Math/D3DXMath.h"

namespace
{

constexpr int kRecords = 1000000;
// Packed bytes per record for the vector, the quaternion and the Float16: 14, so the buffer for
// all records is 14,000,000 bytes.
constexpr int kRecordBytes = 6 + 6 + 2;

struct Record
{
    D3DXVECTOR3 position;
    D3DXQUATERNION rotation;
    float speed;
};

// Built on the first call and shared afterwards; the fixed seed gives the write and read
// benchmarks the same data.
const std::vector<Record>& Records()
{
    static const std::vector<Record> records = [] {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> any(-2000.0f, 2000.0f);
        std::normal_distribution<float> normal;
        std::vector<Record> result(kRecords);
        for (Record& r : result)
        {
            r.position = D3DXVECTOR3(any(random), any(random), any(random));
            // Four normally distributed components scaled to unit length give rotations spread
            // evenly over all orientations.
            D3DXQUATERNION q(normal(random), normal(random), normal(random), normal(random));
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            r.rotation = D3DXQUATERNION(q.x / length, q.y / length, q.z / length, q.w / length);
            // Dividing by 20 turns the range of 2000 either way into 100 either way, the limits
            // passed to WriteFloat16 and ReadFloat16.
            r.speed = any(random) / 20.0f;
        }
        return result;
    }();
    return records;
}

// Packs every record in the order position, rotation, speed; the read benchmark must use the same
// order and the same ranges to decode them.
void Write(Gimbrel::TBitStream& stream, std::vector<std::uint8_t>& buffer)
{
    stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 1);
    for (const Record& r : Records())
    {
        stream.WriteVector(r.position, 2000.0f);
        stream.WriteQuaternion(r.rotation);
        stream.WriteFloat16(r.speed, -100.0f, 100.0f);
    }
}

void BM_BitStreamWrite(benchmark::State& state)
{
    // Generates the records before timing starts; otherwise the first iteration would pay for it.
    Records();
    std::vector<std::uint8_t> buffer(std::size_t(kRecords) * kRecordBytes);
    Gimbrel::TBitStream stream;
    for (auto _ : state)
    {
        Write(stream, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Checked once after the loop, so the test costs nothing in the timed part; an overflow marks
    // the result as an error.
    if (stream.HasOverflowed())
        state.SkipWithError("overflow");
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * std::int64_t(buffer.size()));
}
BENCHMARK(BM_BitStreamWrite)->Unit(benchmark::kMillisecond);

void BM_BitStreamRead(benchmark::State& state)
{
    std::vector<std::uint8_t> buffer(std::size_t(kRecords) * kRecordBytes);
    Gimbrel::TBitStream stream;
    // Fills the buffer outside the timed loop, so the reads decode real records.
    Write(stream, buffer);
    Record r;
    for (auto _ : state)
    {
        // Each iteration sets the buffer again to read the records anew, here with a last argument
        // of 0 where Write passes 1.
        stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 0);
        for (int i = 0; i < kRecords; ++i)
        {
            stream.ReadVector(r.position, 2000.0f);
            stream.ReadQuaternion(r.rotation);
            stream.ReadFloat16(r.speed, -100.0f, 100.0f);
            // Keeps the compiler from dropping reads whose results are otherwise unused.
            benchmark::DoNotOptimize(r);
        }
    }
    if (stream.HasOverflowed())
        state.SkipWithError("overflow");
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * std::int64_t(buffer.size()));
}
BENCHMARK(BM_BitStreamRead)->Unit(benchmark::kMillisecond);

// The floor: copying the same number of bytes.
void BM_MemcpySameBytes(benchmark::State& state)
{
    std::vector<std::uint8_t> source(std::size_t(kRecords) * kRecordBytes, 1);
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot remove the repeated
        // copy.
        benchmark::ClobberMemory();
    }
    // Counts the same records and bytes as the stream benchmarks, so the rates compare directly.
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * std::int64_t(source.size()));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

} // namespace
