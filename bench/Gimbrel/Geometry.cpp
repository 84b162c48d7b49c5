// Cost per call of the oriented-box and frustum tests over random inputs
// (about half of the box pairs and frustum cases intersect).
#include "Gimbrel/OrientedBox.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr size_t kInputs = 4096; // a power of two

GeomVector3 RandomUnit(std::mt19937& rng)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    GeomVector3 v(n(rng), n(rng), n(rng));
    return v * (1.0f / std::sqrt(v.LengthSquared()));
}

void RandomAxes(std::mt19937& rng, GeomVector3 axes[3])
{
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
    const GeomVector3 axis = RandomUnit(rng);
    const D3DXVECTOR3 a(axis.x, axis.y, axis.z);
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &a, angle(rng));
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    for (int k = 0; k < 3; ++k)
        axes[k] = GeomVector3(m.m[k][0], m.m[k][1], m.m[k][2]);
}

GeomBox RandomBox(std::mt19937& rng, float spread)
{
    std::uniform_real_distribution<float> pos(-spread, spread), ext(0.1f, 2.0f);
    GeomBox b;
    b.Centre = GeomVector3(pos(rng), pos(rng), pos(rng));
    RandomAxes(rng, b.Axis);
    for (float& e : b.Extent)
        e = ext(rng);
    return b;
}

GeomFrustum RandomFrustum(std::mt19937& rng)
{
    std::uniform_real_distribution<float> bound(0.5f, 1.5f), nearD(0.5f, 2.0f), depth(5.0f, 50.0f);
    GeomFrustum f;
    GeomVector3 axes[3];
    RandomAxes(rng, axes);
    f.Left = axes[0];
    f.Up = axes[1];
    f.Direction = axes[2];
    f.LeftBound = bound(rng);
    f.UpBound = bound(rng);
    f.Near = nearD(rng);
    f.Far = f.Near + depth(rng);
    f.Update();
    return f;
}

struct Inputs
{
    std::vector<GeomBox> boxesA, boxesB;
    std::vector<GeomFrustum> frustums;
    std::vector<GeomBox> frustumBoxes;
    std::vector<GeomSphere> spheres;

    Inputs()
    {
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
        benchmark::DoNotOptimize(PointFrustumDistanceSquared(in.spheres[i].Centre, in.frustums[i], &closest));
        benchmark::DoNotOptimize(closest);
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(BM_PointFrustumDistanceSquared);

} // namespace
