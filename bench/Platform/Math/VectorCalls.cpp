// The small vector functions of the maths header in a pre-test's inner loop
// (a squared gap and a dot product per pair of 1024 spheres): inline, as
// the header has them, against the same bodies behind an out-of-line call
// (the baseline: how they were called before they moved into the header).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Platform/Math/D3DXMath.h"

namespace
{

constexpr int kSpheres = 1024;

[[gnu::noinline]] float OutOfLineDot(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

[[gnu::noinline]] D3DXVECTOR3* OutOfLineSubtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = D3DXVECTOR3(a->x - b->x, a->y - b->y, a->z - b->z);
    return out;
}

std::vector<D3DXVECTOR3> Centres()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-100.0f, 100.0f);
    std::vector<D3DXVECTOR3> centres(kSpheres);
    for (D3DXVECTOR3& c : centres)
        c = D3DXVECTOR3(place(random), place(random), place(random));
    return centres;
}

template <class Dot, class Subtract> void PairTest(benchmark::State& state, Dot dot, Subtract subtract)
{
    const std::vector<D3DXVECTOR3> centres = Centres();
    for (auto _ : state)
    {
        int near = 0;
        for (int i = 0; i < kSpheres; ++i)
            for (int j = i + 1; j < kSpheres; ++j)
            {
                D3DXVECTOR3 gap;
                subtract(&gap, &centres[std::size_t(i)], &centres[std::size_t(j)]);
                near += dot(&gap, &gap) < 400.0f ? 1 : 0;
            }
        benchmark::DoNotOptimize(near);
    }
    state.SetItemsProcessed(state.iterations() * kSpheres * (kSpheres - 1) / 2);
}

void BM_PairTestInline(benchmark::State& state)
{
    PairTest(state, [](const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return D3DXVec3Dot(a, b); },
             [](D3DXVECTOR3* o, const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return D3DXVec3Subtract(o, a, b); });
}
BENCHMARK(BM_PairTestInline);

void BM_PairTestOutOfLine(benchmark::State& state)
{
    PairTest(state, &OutOfLineDot, &OutOfLineSubtract);
}
BENCHMARK(BM_PairTestOutOfLine);

} // namespace
