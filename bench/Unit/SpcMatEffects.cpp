// The special-material task animating 100 pattern entries (bounce, sticky
// and arrows) in microseconds per run, against a bare loop of the same 100
// cosines and colour blends; the run reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>

#include "Gimbrel/Helpers.h"
#include "Platform/Math/D3DXMath.h"
#include "Unit/UnitModel.h"
#include "World/SpcMatEffectManager.h"

namespace
{

// The bare loop runs first and stores its seconds per run in g_BareSeconds; the manager's
// benchmark divides by it, and leaves the ratio out while it is 0. Both advance by the same step
// and cover up to kEntries entries, and setup stays outside the clock.
constexpr int kEntries = ASpcMatEffectManager::kMaxEntries;
constexpr float kStep = 1.0f / 60.0f;
double g_BareSeconds = 0.0;

void BM_BarePulseLoop(benchmark::State& state)
{
    float times[kEntries] = {};
    std::uint32_t colours[kEntries] = {};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int i = 0; i < kEntries; ++i)
        {
            times[i] += kStep;
            // Restarts from 0 rather than keeping the remainder; a cycle is about 45 steps of 1/60
            // s.
            if (times[i] >= 0.75f)
                times[i] = 0.0f;
            // Runs from 0 at time 0 to 1 at 0.375 and back, so the blend stays between the two
            // colours.
            const float f = 0.5f - 0.5f * std::cos(2 * D3DX_PI * times[i] / 0.75f);
            colours[i] = LerpColour(0x96503200u, 0xBE503200u, f);
        }
        benchmark::DoNotOptimize(colours);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        g_BareSeconds = seconds / double(state.iterations());
}
BENCHMARK(BM_BarePulseLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SpcMatEffectRun(benchmark::State& state)
{
    ASpcMatEffectManager manager;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (int i = 0; i < kEntries; ++i)
    {
        // Of every four entries one is bounce, one sticky and two arrows; for the arrows i % 8 can
        // only be 2, 3, 6 or 7.
        const int type = i % 4 == 0 ? SPCMAT_BOUNCE : i % 4 == 1 ? SPCMAT_STICKY : SPCMAT_THRUST_N + i % 8;
        ASpcMatEffectManager::RenewEffect(type, 1 + i % 5, false, identity, i, nullptr);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        manager.Run(kStep);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0 && g_BareSeconds > 0.0)
        state.counters["ratio_to_bare_loop"] = seconds / double(state.iterations()) / g_BareSeconds;
    // Shows how many entries the timed runs ended with.
    state.counters["entries"] = double(manager.GetEntryCount());
}
BENCHMARK(BM_SpcMatEffectRun)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
