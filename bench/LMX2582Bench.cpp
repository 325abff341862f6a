// One LMX2582 plan: the two reference-path searches dominate.
#include "clock/LMX2582.h"

#include <benchmark/benchmark.h>

namespace {

// A new LMX2582 and output value each iteration, so construction is timed too. The argument is
// thousandths of the requested output: 2578125 gives 2578.125.
void BM_LMX2582Plan(benchmark::State& state) {
    const double reference = 156.25;
    const double requested = static_cast<double>(state.range(0)) / 1000.0;
    for (auto _ : state) {
        LMX2582 lmx;
        double output = requested;
        benchmark::DoNotOptimize(lmx.CalculateOutput(&reference, &output, static_cast<LMX2582::Bandwidth>(4)));
    }
}
BENCHMARK(BM_LMX2582Plan)->Arg(2578125)->Arg(5000000)->Arg(14062)->Unit(benchmark::kMicrosecond);

} // namespace
