// Map-area stream size against the number of rooms, with compact and raw
// vectors. A level of N rooms has one section per room (rows of 20 under
// the root), a checkpoint every tenth room and a camera node per
// checkpoint. Each run reports the bytes written and whether the stream
// fits the load-map packet; the room-limit runs find the largest level that
// still fits. Baseline: a memcpy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Gimbrel/BitStream.h"
#include "Network/Packets.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "Support/MapFixture.h"

namespace
{

constexpr int kRoomsPerRow = 20;
constexpr int kCheckpointEvery = 10;
constexpr int kScratchBytes = 1 << 20;

ABoundingBox Box(float x0, float y0, float x1, float y1)
{
    return ABoundingBox(D3DXVECTOR3(x0, y0, -20), D3DXVECTOR3(x1, y1, 20));
}

void BuildLevel(AMapArea& area, int rooms)
{
    const int rows = (rooms + kRoomsPerRow - 1) / kRoomsPerRow;
    AMapAreaSection* root = new AMapAreaSection(Box(-2000, -2000, 2000, 2000));
    root->SetActive(true);
    std::vector<AMapAreaSection*> cells;
    for (int row = 0; row < rows; ++row)
    {
        const float y = -1900.0f + row * 37.3f;
        AMapAreaSection* strip = root->CreateChild(Box(-1900, y, 1900, y + 37.3f));
        for (int i = 0; i < kRoomsPerRow && int(cells.size()) < rooms; ++i)
        {
            const float x = -1900.0f + i * 187.7f;
            cells.push_back(strip->CreateChild(Box(x, y, x + 187.7f, y + 37.3f)));
        }
    }
    MapFixture::SetTree(area, root);

    AMapRoomGraph* graph = new AMapRoomGraph;
    for (int i = 0; i < rooms; ++i)
    {
        AMapRoomNode* room = MapFixture::AddRoom(*graph, *cells[i], D3DXVECTOR3(93.8f, 18.6f, 20.0f));
        const AOrientedBox& box = room->GetBox();
        if (i > 0)
            room->AddLink(graph->GetRoom(i - 1), 100.0f, 0);
        if (i % kCheckpointEvery == 0)
        {
            graph->AddCheckpoint(i, i / kCheckpointEvery);
            graph->AddCameraNode(box.Centre + D3DXVECTOR3(0, 0, 15), D3DXVECTOR3(0.6f, 0.8f, 0));
        }
    }
    graph->SetBounds(Box(-2000, -2000, 2000, 2000));
    graph->SetDefaultLevelShot();
    area.SetRoomGraph(graph);
    area.SetHasContent(true);
}

// Bytes of the stream, or -1 when the writer refuses the level.
int StreamBytes(AMapArea& area, Gimbrel::TVectorEncoding encoding, std::vector<std::uint8_t>& scratch)
{
    Gimbrel::TBitStream stream;
    stream.SetVectorEncoding(encoding);
    stream.SetBuffer(scratch.data(), std::int32_t(scratch.size()), 1);
    if (!area.Serialise(stream))
        return -1;
    return stream.GetWriteBytePosition();
}

Gimbrel::TVectorEncoding Encoding(const benchmark::State& state)
{
    return state.range(1) ? Gimbrel::TVectorEncoding::Raw : Gimbrel::TVectorEncoding::Compact;
}

void BM_MapStreamSerialise(benchmark::State& state)
{
    AMapArea area(AMapAreaCoord{}, true);
    BuildLevel(area, int(state.range(0)));
    std::vector<std::uint8_t> scratch(kScratchBytes);
    int bytes = 0;
    for (auto _ : state)
    {
        bytes = StreamBytes(area, Encoding(state), scratch);
        benchmark::DoNotOptimize(scratch.data());
    }
    state.counters["bytes"] = bytes;
    state.counters["fits"] = bytes >= 0 && bytes <= APacketLoadMap::kMaxMapBytes;
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Baseline: copying the same number of bytes.
void BM_MapStreamMemcpy(benchmark::State& state)
{
    AMapArea area(AMapAreaCoord{}, true);
    BuildLevel(area, int(state.range(0)));
    std::vector<std::uint8_t> scratch(kScratchBytes);
    const int bytes = StreamBytes(area, Encoding(state), scratch);
    std::vector<std::uint8_t> target(kScratchBytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), scratch.data(), std::size_t(bytes));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = bytes;
    state.SetBytesProcessed(state.iterations() * bytes);
}

void RoomCounts(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"rooms", "raw"});
    for (int raw : {0, 1})
        for (int rooms : {20, 100, 150, 400})
            bench->Args({rooms, raw});
}
BENCHMARK(BM_MapStreamSerialise)->Apply(RoomCounts);
BENCHMARK(BM_MapStreamMemcpy)->Apply(RoomCounts);

// The largest level of this shape whose stream fits the load-map packet.
void BM_MapStreamRoomLimit(benchmark::State& state)
{
    std::vector<std::uint8_t> scratch(kScratchBytes);
    int limit = 0;
    for (auto _ : state)
    {
        int low = 0;
        int high = AMapRoomGraph::kMaxStreamRooms;
        while (low < high)
        {
            const int rooms = (low + high + 1) / 2;
            AMapArea area(AMapAreaCoord{}, true);
            BuildLevel(area, rooms);
            const int bytes = StreamBytes(area, Encoding(state), scratch);
            if (bytes >= 0 && bytes <= APacketLoadMap::kMaxMapBytes)
                low = rooms;
            else
                high = rooms - 1;
        }
        limit = low;
    }
    state.counters["rooms"] = limit;
}
BENCHMARK(BM_MapStreamRoomLimit)->ArgNames({"", "raw"})->Args({0, 0})->Args({0, 1})->Iterations(1);

} // namespace
