// The active configuration handed out without a read-back, as every hand-off of measurement data
// and every capture start asks for it: the model's refresh of the amplitude ranges and the copy,
// and the same through the exported function with its conversion to the host's record.
#include "BertAcquisitionManagerLib.h"
#include "models/classes/HazelEL.h"
#include "models/classes/MapleE.h"
#include "sim/Simulator.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ZT::BertAcquisitionManager;

// A model with a loaded and valid calibration, so that each range is worked out from its table.
template <typename Model>
class Calibrated : public Model {
public:
    explicit Calibrated(ztconnection* connection) : Model(connection) {
        this->calibrationLoaded = true;
        this->calibrationValid = true;
        for (auto& channel : this->calibrationCoefficients) {
            for (auto& mode : channel) {
                mode[0] = 1e-7;
                mode[2] = 0.4;
                mode[4] = 100.0;
                mode[5] = 460.0;
            }
        }
        for (int c = 0; c < kMaxChannels; ++c) {
            this->activeConfig.advancedAmplitude[c].mainTap = 800;
            this->activeConfig.amplitude[c] = 400;
        }
    }
};

template <typename Model>
void BM_ActiveConfigWithoutReadBack(benchmark::State& state) {
    ztsim::Simulator simulator;
    if (!simulator.StartOnFreeAddress("bench-active-config")) {
        state.SkipWithError("no loopback address");
        return;
    }
    ztconnection* handle = ztconnection_createInstance(simulator.Address().c_str());
    ztconnection_openConnection(handle);
    {
        Calibrated<Model> model(handle);
        model.GetBoardInformation();
        ZT::BertAcquisitionManager::ConfigurationSettings settings;
        if (!model.GetActiveConfig(settings, false)) {
            state.SkipWithError("no board information");
        }
        for (auto _ : state) {
            model.GetActiveConfig(settings, false);
            benchmark::DoNotOptimize(settings);
        }
        state.SetItemsProcessed(state.iterations());
    }
    ztconnection_closeConnection(handle);
    ztconnection_destroyInstance(handle);
}
BENCHMARK_TEMPLATE(BM_ActiveConfigWithoutReadBack, MapleE);
BENCHMARK_TEMPLATE(BM_ActiveConfigWithoutReadBack, HazelEL);

// Through the export: handle checks, the API mutex, the log pair and the record conversion.
void BM_ExportedActiveConfig(benchmark::State& state) {
    ztsim::Simulator simulator;
    ztsim::Profile profile;
    profile.boardId = 8123;
    profile.channelCount = 16;
    simulator.Instrument().SetProfile(profile);
    if (!simulator.StartOnFreeAddress("bench-exported-active-config")) {
        state.SkipWithError("no loopback address");
        return;
    }
    ztbertmgr* instance = ztbertmgr_createInstance();
    if (ztbertmgr_openConnection(instance, simulator.Address().c_str()) != BERTMGR_SUCCESS ||
        ztbertmgr_initializeInstance(instance, InstanceParams{}) != BERTMGR_SUCCESS) {
        state.SkipWithError("no instance");
        ztbertmgr_destroyInstance(instance);
        return;
    }
    ::ConfigurationSettings host{};
    for (auto _ : state) {
        if (ztbertmgr_getActiveConfig(instance, &host) != BERTMGR_SUCCESS) {
            state.SkipWithError("refused");
            break;
        }
        benchmark::DoNotOptimize(host);
    }
    state.SetItemsProcessed(state.iterations());
    ztbertmgr_closeConnection(instance);
    ztbertmgr_destroyInstance(instance);
}
BENCHMARK(BM_ExportedActiveConfig);

} // namespace
