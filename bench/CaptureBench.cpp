// The capture path against the simulated instrument: snapshots per second through the capture
// thread and the hand-off, and the library's CPU time per snapshot, next to a bare loopback
// request/reply of the same 1024-byte packet measured in the same run; the ratios are printed
// after the table. The pipeline runs with logging as the configuration beside the benchmark says
// (the shipped settings) and with logging disabled, for a host that collects again as soon as a
// call returns (one snapshot per call: every pass wakes the host) and for one that collects once
// a millisecond (many snapshots per call).
#include "BertAcquisitionManagerLib.h"
#include "bench/MedianReporter.h"
#include "sim/SimBerGenerator.h"
#include "sim/Simulator.h"

#include <benchmark/benchmark.h>
#include <easylogging++.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

// CPU time of the whole process (library and in-process simulator alike, in both benchmarks).
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void ReportCpuPerItem(benchmark::State& state, double cpuSeconds, int64_t items) {
    if (items > 0) {
        state.counters["cpu_us_per_item"] = cpuSeconds * 1e6 / static_cast<double>(items);
    }
}

ztsim::SimBerGenerator::Settings Plain() {
    ztsim::SimBerGenerator::Settings settings;
    for (auto& channel : settings.channels) {
        channel.bits = 2578125000ull;
        channel.errors = 3;
    }
    return settings;
}

// One packet read as the capture makes it, without the library's parsing and hand-off.
void BM_RawPacketRoundTrip(benchmark::State& state) {
    ztsim::Simulator simulator;
    ztsim::SimBerGenerator generator(simulator.Instrument(), Plain());
    if (!simulator.StartOnFreeAddress("bench-raw-packet")) {
        state.SkipWithError("no loopback address");
        return;
    }
    ztconnection* handle = ztconnection_createInstance(simulator.Address().c_str());
    ztconnection_openConnection(handle);
    // Start the generator so every read carries frames.
    ZT::BertAcquisitionManager::Block_Info mask{0x13000, 2}, start{0x13004, 1}, packet{0x13A00, 1024};
    unsigned char maskData[2] = {0x00, 0x0F}, startData[1] = {1};
    int sequence = -1;
    ztconnection_streamWrite(handle, 0x00, 1, &mask, maskData, sequence);
    sequence = -1;
    ztconnection_streamWrite(handle, 0x00, 1, &start, startData, sequence);
    unsigned char reply[1024];
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        sequence = -1;
        if (!ztconnection_streamRead(handle, 0x00, 1, &packet, reply, sequence)) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    ReportCpuPerItem(state, ProcessCpuSeconds() - cpuStart, static_cast<int64_t>(state.iterations()));
    ztconnection_closeConnection(handle);
    ztconnection_destroyInstance(handle);
}
BENCHMARK(BM_RawPacketRoundTrip)->UseRealTime();

// Logging of the logger "default" switched off while alive, when asked to.
class LoggingSwitch {
public:
    explicit LoggingSwitch(bool enabled) : off_(!enabled) {
        if (off_) {
            el::Loggers::reconfigureLogger("default", el::ConfigurationType::Enabled, "false");
        }
    }
    ~LoggingSwitch() {
        if (off_) {
            el::Loggers::reconfigureLogger("default", el::ConfigurationType::Enabled, "true");
        }
    }
    LoggingSwitch(const LoggingSwitch&) = delete;
    LoggingSwitch& operator=(const LoggingSwitch&) = delete;

private:
    bool off_;
};

// Snapshots through the whole capture path: packet read, split, parse, accumulate, queue, hand
// over and convert to the host's record. Arguments: logging as configured (1) or disabled (0); the
// host's pause between calls in milliseconds.
void BM_CapturePipeline(benchmark::State& state) {
    const LoggingSwitch logging(state.range(0) != 0);
    ztsim::Simulator simulator;
    ztsim::SimBerGenerator generator(simulator.Instrument(), Plain());
    if (!simulator.StartOnFreeAddress("bench-capture")) {
        state.SkipWithError("no loopback address");
        return;
    }
    ztbertmgr* instance = ztbertmgr_createInstance();
    if (ztbertmgr_openConnection(instance, simulator.Address().c_str()) != BERTMGR_SUCCESS) {
        state.SkipWithError("no connection");
        ztbertmgr_destroyInstance(instance);
        return;
    }
    ztbertmgr_startBER(instance, 0x000F, true);
    std::vector<MeasurementsData> records(1024);
    // The capture's set-up and first snapshot stay out of the measurement: a call may take many
    // snapshots at once, so a run of few calls would otherwise measure mostly the start.
    int first = 0;
    if (ztbertmgr_getAvailableBERData(instance, records.data(), first) != BERTMGR_SUCCESS) {
        state.SkipWithError("capture ended");
    }
    int64_t snapshots = 0;
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        int count = 0;
        if (ztbertmgr_getAvailableBERData(instance, records.data(), count) != BERTMGR_SUCCESS) {
            state.SkipWithError("capture ended");
            break;
        }
        snapshots += count;
        if (state.range(1) > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(state.range(1)));
        }
    }
    state.SetItemsProcessed(snapshots);
    ReportCpuPerItem(state, ProcessCpuSeconds() - cpuStart, snapshots);
    state.counters["reads"] = generator.PacketReads();
    ztbertmgr_stopBER(instance);
    ztbertmgr_closeConnection(instance);
    ztbertmgr_destroyInstance(instance);
}
BENCHMARK(BM_CapturePipeline)
    ->ArgNames({"logging", "pause_ms"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->UseRealTime()
    ->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    using ztbench::MedianReporter;
    MedianReporter reporter;
    const std::string raw = "BM_RawPacketRoundTrip";
    for (const char* pause : {"0", "1"}) {
        const std::string host = std::string(pause) == "0" ? "host collecting at once" : "host collecting each ms";
        const std::string logged = std::string("BM_CapturePipeline/logging:1/pause_ms:") + pause;
        const std::string quiet = std::string("BM_CapturePipeline/logging:0/pause_ms:") + pause;
        reporter.AddRatio("snapshots/s over raw round trips/s, logging as configured, " + host, logged, raw,
                          MedianReporter::Counter("items_per_second"));
        reporter.AddRatio("snapshots/s over raw round trips/s, logging disabled, " + host, quiet, raw,
                          MedianReporter::Counter("items_per_second"));
        reporter.AddRatio("CPU per snapshot over CPU per raw read, logging as configured, " + host, logged, raw,
                          MedianReporter::Counter("cpu_us_per_item"));
        reporter.AddRatio("CPU per snapshot over CPU per raw read, logging disabled, " + host, quiet, raw,
                          MedianReporter::Counter("cpu_us_per_item"));
    }
    return ztbench::RunWithRatios(argc, argv, reporter);
}
