// A baseline benchmark and the run measured against it, registered to run
// in that order: measure(state, false) times the baseline, measure(state,
// true) the run, each in seconds per step, and the run reports its time
// over the baseline's as the counter.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace BenchSupport
{

using MeasureSecondsPerStep = double (*)(benchmark::State& state, bool measured);

inline bool RegisterAgainstBaseline(const char* baseline, const char* measured, const char* counter,
                                    MeasureSecondsPerStep measure)
{
    auto baselineSeconds = std::make_shared<double>(0.0);
    benchmark::RegisterBenchmark(baseline, [=](benchmark::State& state) { *baselineSeconds = measure(state, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(measured, [=, name = std::string(counter)](benchmark::State& state) {
        const double seconds = measure(state, true);
        if (*baselineSeconds > 0.0)
            state.counters[name] = seconds / *baselineSeconds;
    })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}

} // namespace BenchSupport
