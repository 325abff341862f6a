// Frame encoding and one request/reply round trip over loopback against the simulator.
#include "BertAcquisitionManagerLib.h"
#include "link/Ethernet.h"
#include "sim/Simulator.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Every block is described as {0x2000, 2} and `data` holds two 0x5A bytes per block, so 16 blocks
// pass 32 data bytes. One frame buffer is reused by all iterations.
void BM_BuildWriteFrame(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    std::vector<korvex::BlockInfo> info(blocks, korvex::BlockInfo{0x2000, 2});
    std::vector<unsigned char> data(2 * blocks, 0x5A);
    unsigned char frame[korvex::kFrameSize];
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvex::frames::BuildWriteFrame(0x00, blocks, info.data(), data.data(), 1, frame));
    }
}
BENCHMARK(BM_BuildWriteFrame)->Arg(1)->Arg(16)->Arg(140);

void BM_ReadRoundTrip(benchmark::State& state) {
    ztsim::Simulator simulator;
    // The simulator listens on a free loopback address. If none can be had, the benchmark is
    // marked failed and nothing else runs.
    if (!simulator.StartOnFreeAddress("bench-read-round-trip")) {
        state.SkipWithError("no loopback address");
        return;
    }
    ztconnection* handle = ztconnection_createInstance(simulator.Address().c_str());
    // Connecting happens once, outside the timed loop, so each iteration times only one read
    // request and its reply.
    ztconnection_openConnection(handle);
    ZT::BertAcquisitionManager::Block_Info block{0x13A00, static_cast<int32_t>(state.range(0))};
    // The buffer holds 1024 bytes, which is the larger of the two block sizes benchmarked.
    unsigned char reply[1024];
    for (auto _ : state) {
        int sequence = -1;
        if (!ztconnection_streamRead(handle, 0x00, 1, &block, reply, sequence)) {
            // Breaking out, rather than returning, still reaches the close and destroy calls
            // below.
            state.SkipWithError("read failed");
            break;
        }
    }
    ztconnection_closeConnection(handle);
    ztconnection_destroyInstance(handle);
}
BENCHMARK(BM_ReadRoundTrip)->Arg(2)->Arg(1024);

} // namespace
