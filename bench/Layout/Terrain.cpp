// Terrain height sampling: three noise layers and ten affectors, among them
// roads of twenty nodes.
#include "Gimbrel/Allocator.h"
#include "Layout/RMTerrain.h"

#include <benchmark/benchmark.h>

namespace
{

// Times height reads from a terrain that mixes chains, boxes and a node list, so one figure covers
// these shapes together. BuildTerrain fills an empty RMTerrain in place; BM_TerrainGetHeight
// builds it once, takes one sample ahead of the timing and then walks the grid in every iteration.
// Affectors are set up one at a time, each finished before the next is added. Nothing is edited
// once sampling starts, so the iterations do equal work.
void BuildTerrain(RMTerrain& terrain)
{
    terrain.SetExtent(-500.0f, -500.0f, 1000.0f, 1000.0f, -50.0f, 150.0f);
    terrain.SetLayer(0, RMTerrainLayer{1, 40.0f, 0.004f, 0.004f, 0.0f, 0.0f});
    terrain.SetLayer(1, RMTerrainLayer{2, 10.0f, 0.02f, 0.02f, 13.0f, 7.0f});
    terrain.SetLayer(2, RMTerrainLayer{3, 2.0f, 0.1f, 0.1f, -5.0f, 2.0f});

    // Six roads of 20 nodes winding across the whole terrain.
    for (int road = 0; road < 6; ++road)
    {
        RMTerrainAffector* affector = terrain.AddAffector();
        affector->SetAction(RM_AFFECTOR_SET);
        affector->SetRange(30.0f);
        // The shape call gives the node count, so it comes before the SetNode calls, whose indices
        // stay within 0 to 19.
        affector->SetShape(RM_AFFECTOR_CHAINLIST, RM_AFFECTOR_NODE_3DR, 20);
        for (int i = 0; i < 20; ++i)
        {
            // Dividing by 19 rather than 20 puts the end nodes on both edges: node 0 gives -500
            // and node 19 gives 500.
            const float along = -500.0f + 1000.0f * static_cast<float>(i) / 19.0f;
            const float across = -400.0f + 160.0f * static_cast<float>(road) + 40.0f * static_cast<float>(i % 3);
            // Odd roads run along x and even ones along y, so they cross. Road 0 keeps x between
            // -400 and -320, road 5 keeps y between 400 and 480.
            const D3DXVECTOR2 position = road % 2 ? D3DXVECTOR2(along, across) : D3DXVECTOR2(across, along);
            affector->SetNode(i, position, static_cast<float>(i % 5), 8.0f);
        }
    }
    // Two boxes, a border path and a node list.
    const float boxes[2][4] = {{-300.0f, -300.0f, -200.0f, -150.0f}, {100.0f, 50.0f, 250.0f, 300.0f}};
    for (const auto& box : boxes)
    {
        RMTerrainAffector* affector = terrain.AddAffector();
        affector->SetAction(RM_AFFECTOR_ADD);
        affector->SetHeight(20.0f);
        affector->SetRange(25.0f);
        affector->SetBox(D3DXVECTOR2(box[0], box[1]), D3DXVECTOR2(box[2], box[3]));
    }
    RMTerrainAffector* border = terrain.AddAffector();
    border->SetAction(RM_AFFECTOR_ADD);
    border->SetHeight(40.0f);
    border->SetRange(60.0f);
    border->SetShape(RM_AFFECTOR_CHAINLIST, RM_AFFECTOR_NODE_2D, 4);
    border->SetNode(0, D3DXVECTOR2(-500.0f, -500.0f));
    border->SetNode(1, D3DXVECTOR2(-500.0f, 500.0f));
    border->SetNode(2, D3DXVECTOR2(500.0f, 500.0f));
    border->SetNode(3, D3DXVECTOR2(500.0f, -500.0f));
    RMTerrainAffector* craters = terrain.AddAffector();
    craters->SetAction(RM_AFFECTOR_SET);
    craters->SetRange(20.0f);
    craters->SetShape(RM_AFFECTOR_NODELIST, RM_AFFECTOR_NODE_3DR, 8);
    for (int i = 0; i < 8; ++i)
        craters->SetNode(i, D3DXVECTOR2(-350.0f + 100.0f * static_cast<float>(i), 120.0f), -10.0f, 10.0f);
}

// One iteration samples a 1000 x 1000 grid over the terrain.
void BM_TerrainGetHeight(benchmark::State& state)
{
    RMTerrain terrain(Gimbrel::GetAllocator(12));
    BuildTerrain(terrain);
    // Any work that a first call puts off until it is needed falls here, outside the timed loop.
    terrain.GetHeight(0.0f, 0.0f);
    constexpr int kSide = 1000;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int row = 0; row < kSide; ++row)
        {
            const float y = -500.0f + static_cast<float>(row);
            for (int column = 0; column < kSide; ++column)
                sum += terrain.GetHeight(-500.0f + static_cast<float>(column), y);
        }
        // Using the sum keeps the compiler from dropping the GetHeight calls.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_TerrainGetHeight)->Unit(benchmark::kMillisecond);

} // namespace
