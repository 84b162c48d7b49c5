// Cost per call of the oriented-box and frustum tests over random inputs
// (about half of the box pairs and frustum cases intersect).
#include "Gimbrel/OrientedBox.h"
#include "Support/RandomGeometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// The benchmarks wrap their index with a mask of kInputs - 1, which works only for a power of two:
// (4095 + 1) & 4095 is 0.
constexpr size_t kInputs = 4096; // a power of two

using TestSupport::RandomBox;

GeomFrustum RandomFrustum(std::mt19937& rng)
{
    return TestSupport::RandomFrustum(rng, {0.5f, 2.0f, 5.0f, 50.0f, 0.0f});
}

// Parallel arrays of kInputs entries each, so one index picks a matching pair from any two of
// them.
struct Inputs
{
    std::vector<GeomBox> boxesA, boxesB;
    std::vector<GeomFrustum> frustums;
    std::vector<GeomBox> frustumBoxes;
    std::vector<GeomSphere> spheres;

    Inputs()
    {
        // One generator with a fixed seed feeds all the arrays in turn, so runs repeat the same
        // inputs; adding or reordering a draw changes the values that follow.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> pos(-30.0f, 30.0f), radius(0.1f, 5.0f);
        for (size_t i = 0; i < kInputs; ++i)
        {
            boxesA.push_back(RandomBox(rng, 3.0f));
            boxesB.push_back(RandomBox(rng, 3.0f));
            frustums.push_back(RandomFrustum(rng));
            frustumBoxes.push_back(RandomBox(rng, 30.0f));
            spheres.emplace_back(GeomVector3(pos(rng), pos(rng), pos(rng)), radius(rng));
        }
    }
};

const Inputs& GetInputs()
{
    // Built once, on first use. The benchmarks fetch it before their loops, which keeps the
    // construction out of the timing.
    static const Inputs inputs;
    return inputs;
}

void BM_TestBoxBox(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TestBoxBox(in.boxesA[i], in.boxesB[i]));
        // Steps through varied inputs without a branch or division, so little besides the test
        // itself is measured.
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(BM_TestBoxBox);

void BM_TestBoxFrustum(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TestBoxFrustum(in.frustumBoxes[i], in.frustums[i]));
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(BM_TestBoxFrustum);

void BM_TestSphereFrustum(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TestSphereFrustum(in.spheres[i], in.frustums[i]));
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(BM_TestSphereFrustum);

void BM_PointFrustumDistanceSquared(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    size_t i = 0;
    GeomVector3 closest;
    for (auto _ : state)
    {
        // Only the sphere's centre is used, as the query point; its radius plays no part.
        benchmark::DoNotOptimize(PointFrustumDistanceSquared(in.spheres[i].Centre, in.frustums[i], &closest));
        // The closest point is a second result, so it is kept alive too; otherwise an inlined call
        // could lose the work of computing it.
        benchmark::DoNotOptimize(closest);
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(BM_PointFrustumDistanceSquared);

} // namespace
