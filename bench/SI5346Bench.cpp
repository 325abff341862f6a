// One full Si5346 divider search, both PLLs, per iteration.
#include "clock/SI5346.h"

#include <benchmark/benchmark.h>

namespace {

using ZTBERT::Decimal;
using ZTBERT::SI5346;
using ZTBERT::SiDividerSet;

// The argument is the output frequency in kHz; the references are the instruments' 156.25 MHz.
void BM_DividerSearch(benchmark::State& state) {
    const double out = static_cast<double>(state.range(0)) / 1000.0;
    SI5346 calculator;
    for (auto _ : state) {
        Decimal refA(156.25), outA(out), refB(156.25), outB(out);
        SiDividerSet d;
        const bool found = calculator.LoopAndGetDividers(&refA, &outA, &refB, &outB, &d.pA, &d.pB, &d.rCodeA,
                                                         &d.rCodeA2, &d.rCodeB, &d.rCodeB2, &d.mNumA, &d.nNumA,
                                                         &d.mDenA, &d.nDenA, &d.mNumB, &d.nNumB, &d.mDenB,
                                                         &d.nDenB, &d.outputControlA, &d.outputControlB);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DividerSearch)->Arg(156250)->Arg(212500)->Arg(265625)->Arg(1000);

// A search that finds nothing must still end quickly.
void BM_DividerSearchUnreachable(benchmark::State& state) {
    SI5346 calculator;
    for (auto _ : state) {
        Decimal refA(156.25), outA(355.0), refB(156.25), outB(355.0);
        SiDividerSet d;
        benchmark::DoNotOptimize(calculator.LoopAndGetDividers(
            &refA, &outA, &refB, &outB, &d.pA, &d.pB, &d.rCodeA, &d.rCodeA2, &d.rCodeB, &d.rCodeB2, &d.mNumA,
            &d.nNumA, &d.mDenA, &d.nDenA, &d.mNumB, &d.nNumB, &d.mDenB, &d.nDenB, &d.outputControlA,
            &d.outputControlB));
    }
}
BENCHMARK(BM_DividerSearchUnreachable);

}  // namespace
