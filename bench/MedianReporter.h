#ifndef ZT_BENCH_MEDIANREPORTER_H
#define ZT_BENCH_MEDIANREPORTER_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ztbench {

// The console table, then ratios of the benchmarks' results printed beneath it: each benchmark's
// single run, or its median when repeated, is kept under its name ("BM_X" or "BM_X/arg:1").
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // What a ratio compares: one number taken from a kept run.
    using Measure = std::function<double(const Run&)>;

    static double RealTime(const Run& run) { return run.GetAdjustedRealTime(); }
    static Measure Counter(const std::string& name) {
        return [name](const Run& run) {
            const auto counter = run.counters.find(name);
            return counter != run.counters.end() ? static_cast<double>(counter->second) : 0.0;
        };
    }

    // Printed after the table, in the order added: `measure` of `library` over that of `reference`.
    void AddRatio(std::string what, std::string library, std::string reference, Measure measure) {
        ratios_.push_back({std::move(what), std::move(library), std::move(reference), std::move(measure)});
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (single || median)) {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty()) {
                    name += "/" + run.run_name.args;
                }
                runs_.insert_or_assign(name, run);
            }
        }
    }

    void Finalize() override {
        for (const RatioLine& ratio : ratios_) {
            const auto l = runs_.find(ratio.library);
            const auto r = runs_.find(ratio.reference);
            if (l == runs_.end() || r == runs_.end()) {
                continue;
            }
            const double reference = ratio.measure(r->second);
            if (reference > 0.0) {
                std::printf("ratio, %s: %.2f\n", ratio.what.c_str(), ratio.measure(l->second) / reference);
            }
        }
        ConsoleReporter::Finalize();
    }

private:
    struct RatioLine {
        std::string what;
        std::string library;
        std::string reference;
        Measure measure;
    };
    std::vector<RatioLine> ratios_;
    std::map<std::string, Run> runs_;
};

// The benchmark program's main: runs what the command line selects and prints the ratios.
inline int RunWithRatios(int argc, char** argv, MedianReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace ztbench

#endif
