// Calculations on several threads at once share only the decimal flag word: results must match
// a calculation made alone, and the word must keep every bit any thread raised.
#include "clock/SI5346.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

using ZTBERT::Decimal;
using ZTBERT::SI5346;
using ZTBERT::SiDividerSet;

// The outcome of one search: whether it found dividers, the divider set, and both outputs as the
// search left them.
struct Result {
    bool found = false;
    SiDividerSet d;
    double outA = 0;
    double outB = 0;
};

// Reference A is fixed at 156.25 and reference B at 50, with both outputs asked for at out. The
// outputs are passed by pointer and read back, because the search can change them.
Result Calculate(SI5346& calculator, double out) {
    Result result;
    Decimal refA(156.25), outA(out), refB(50.0), outB(out);
    // d refers to result.d, so the search's out-parameters fill the result in place.
    SiDividerSet& d = result.d;
    result.found = calculator.LoopAndGetDividers(&refA, &outA, &refB, &outB, &d.pA, &d.pB, &d.rCodeA, &d.rCodeA2,
                                                 &d.rCodeB, &d.rCodeB2, &d.mNumA, &d.nNumA, &d.mDenA, &d.nDenA,
                                                 &d.mNumB, &d.nNumB, &d.mDenB, &d.nDenB, &d.outputControlA,
                                                 &d.outputControlB);
    result.outA = outA.ToDouble();
    result.outB = outB.ToDouble();
    return result;
}

// Exact comparison, == on the doubles as well: a run on a thread must reproduce the lone run bit
// for bit.
bool Same(const Result& a, const Result& b) {
    const SiDividerSet& x = a.d;
    const SiDividerSet& y = b.d;
    return a.found == b.found && x.pA == y.pA && x.pB == y.pB && x.rCodeA == y.rCodeA && x.rCodeB == y.rCodeB &&
           x.mNumA == y.mNumA && x.mDenA == y.mDenA && x.nNumA == y.nNumA && x.mNumB == y.mNumB &&
           x.mDenB == y.mDenB && x.nNumB == y.nNumB && x.outputControlA == y.outputControlA &&
           x.outputControlB == y.outputControlB && a.outA == b.outA && a.outB == b.outB;
}

// Every output is first calculated on this thread alone, before any thread starts, to give the
// reference results.
TEST(ClockConcurrency, SearchesOnManyThreadsMatchTheLoneResult) {
    const std::vector<double> outputs = {156.25, 212.5, 265.625, 100.0, 322.265625, 709.0, 1.0, 355.0};
    SI5346 shared;  // one object serves every thread
    std::vector<Result> alone;
    for (const double out : outputs) {
        alone.push_back(Calculate(shared, out));
    }

    constexpr int kThreads = 4;
    constexpr int kRounds = 5;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes only its own mismatches slot, so the counters need no lock. The
        // rotation (i + t) % size starts each thread at a different output, so different searches
        // run at the same time.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t i = 0; i < outputs.size(); ++i) {
                    const std::size_t k = (i + t) % outputs.size();
                    if (!Same(Calculate(shared, outputs[k]), alone[k])) {
                        ++mismatches[t];
                    }
                }
            }
        });
    }
    // All threads are joined before mismatches or the flag word are read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
    // Inexact divisions ran everywhere; the start bits are still there.
    EXPECT_EQ(ZTBERT::flagBits_.load() & 0x2Cu, 0x2Cu);
}

// Each thread raises one condition. The check then requires every bit in the 0x2D mask to be set,
// so the test fails if any thread's bit was lost.
TEST(ClockConcurrency, FlagWordKeepsEveryThreadsBits) {
    std::vector<std::thread> threads;
    // The result is discarded; the call is made only to raise the flag.
    threads.emplace_back([] { (void)(Decimal(1) / Decimal(0)).ToDouble(); });          // zero divide
    threads.emplace_back([] { (void)Decimal(std::string("x")).ToInt32(true); });       // invalid
    threads.emplace_back([] { (void)(Decimal(1) / Decimal(7)).ToDouble(); });          // inexact
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ZTBERT::flagBits_.load() & 0x2Du, 0x2Du);
}

}  // namespace
