// The instance record, the exported-call frame and its logging, and the shared library's
// exports.
#include "api/CallFrame.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::InstanceTest;
using zttest::LogCapture;

using Lines = std::vector<std::string>;

// Tracks one instance from creation to destruction. Closing before any open is refused.
// destroyInstance runs closeConnection itself, which is why a second "closeConnection started"
// sits between the destroy start and finish lines. A null handle still produces its own destroy
// start/finish pair.
TEST(Lifecycle, CreateAndDestroyLogTheirLines) {
    LogCapture logs;
    ztbertmgr* instance = ztbertmgr_createInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->device, nullptr);
    EXPECT_TRUE(instance->transceivers.empty());
    // No openConnection has happened, so there is no device to close. The call reports
    // BERTMGR_NOT_CONNECTED rather than success, but it still logs its start line.
    EXPECT_EQ(ztbertmgr_closeConnection(instance), BERTMGR_NOT_CONNECTED);
    ztbertmgr_destroyInstance(instance);
    // A null handle is accepted without failure, and it still writes "started" and "finished", the
    // last two expected messages.
    ztbertmgr_destroyInstance(nullptr);
    EXPECT_EQ(logs.Messages(), (Lines{"ztbertmgr_createInstance Success", "ztbertmgr_closeConnection started",
                                      "ztbertmgr_destroyInstance started", "ztbertmgr_closeConnection started",
                                      "ztbertmgr_destroyInstance finished", "ztbertmgr_destroyInstance started",
                                      "ztbertmgr_destroyInstance finished"}));
    // Every line above, including the null-handle ones, must go to the "default" logger at info
    // level. Each must be tagged with the library name as its file and carry a positive source
    // line.
    for (const auto& record : logs.Records()) {
        EXPECT_EQ(record.logger, "default");
        EXPECT_EQ(record.file, "BertAcquisitionManagerLib");
        EXPECT_TRUE(record.info);
        EXPECT_GT(record.line, 0);
    }
    // The function field holds the full signature with return type and parameters, not just the
    // exported name.
    EXPECT_EQ(logs.Records()[0].function, "ztbertmgr* ztbertmgr_createInstance()");
}

// Each call logs one line, so two calls give two identical messages. The pointer must be the same
// on both calls, so the version lives in one long-lived object. The 1.7.6 checked here is the same
// string the log probe prints further down.
TEST(Lifecycle, ApiVersion) {
    LogCapture logs;
    const ztbertmgr_api_version* first = ztbertmgr_APIVersion();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, ztbertmgr_APIVersion());
    EXPECT_EQ(first->major, 1);
    EXPECT_EQ(first->minor, 7);
    EXPECT_EQ(first->patch, 6);
    EXPECT_EQ(logs.Messages(), (Lines{"ztbertmgr_APIVersion returned", "ztbertmgr_APIVersion returned"}));
}

// The lookup returns nullptr in three cases: a null handle, index 0 on a fresh instance whose
// transceiver list is empty, and a negative index.
TEST(Lifecycle, TransPtrChecksRecordAndIndex) {
    EXPECT_EQ(ztbertmgr_getTransPtr(nullptr, 0), nullptr);
    ztbertmgr* instance = ztbertmgr_createInstance();
    EXPECT_EQ(ztbertmgr_getTransPtr(instance, 0), nullptr);
    EXPECT_EQ(ztbertmgr_getTransPtr(instance, -1), nullptr);
    ztbertmgr_destroyInstance(instance);
}

// createMap builds exactly two entries keyed by daughter-card type. Each entry lists two addresses
// in order, and both lists start with the same address. The exported global mp must compare equal
// to a freshly built map.
TEST(Lifecycle, DaughterCardMap) {
    const DaughterCardAddressMap map = createMap();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(DAUGHTERCARDTYPE_OSFP), (std::vector<COMMON_ADDR>{COMMON_ADDR(0x18100), COMMON_ADDR(0x1801A)}));
    EXPECT_EQ(map.at(DAUGHTERCARDTYPE_QSFP_DD), (std::vector<COMMON_ADDR>{COMMON_ADDR(0x18100), COMMON_ADDR(0x18000)}));
    EXPECT_EQ(mp, map);
}

// ---- The call frame -------------------------------------------------------------------------

class Frame : public InstanceTest {
protected:
    ZT::api::Frame Named(const char* name, ZT::api::Finish finish = ZT::api::Finish::Upper) {
        return ZT::api::Frame{{42, "BERTMGR_STATUS ztbertmgr_test(ztbertmgr*)"}, name, finish};
    }
};

// The lambda fails the test if it is ever invoked. This shows the handle and connection checks
// return before the operation runs. Before Open, all three call kinds answer
// BERTMGR_NOT_CONNECTED. After Open, the module call answers BERTMGR_NOT_SUPPORTED.
TEST_F(Frame, HandleChecksComeFirstAndLogNothing) {
    auto never = [](auto&) -> bool {
        ADD_FAILURE() << "the operation must not run";
        return true;
    };
    EXPECT_EQ(ZT::api::CallDevice(nullptr, Named("ztbertmgr_RxEnable"), never), BERTMGR_NULL_INSTANCE);
    EXPECT_EQ(ZT::api::CallDevice(instance_, Named("ztbertmgr_RxEnable"), never), BERTMGR_NOT_CONNECTED);
    EXPECT_EQ(ZT::api::CallModule(instance_, Named("zttxvr_x"), never), BERTMGR_NOT_CONNECTED);
    EXPECT_EQ(ZT::api::CallMonitor(instance_, Named("ztbertmgr_readLOS"), never), BERTMGR_NOT_CONNECTED);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    EXPECT_EQ(ZT::api::CallModule(instance_, Named("zttxvr_x"), never), BERTMGR_NOT_SUPPORTED);
    // The log is cleared after Open so that only the null-handle call below is observed. A null
    // handle is rejected before any "started" line is written.
    logs_.Clear();
    EXPECT_EQ(ZT::api::CallModule(nullptr, Named("zttxvr_x"), never), BERTMGR_NULL_INSTANCE);
    EXPECT_TRUE(logs_.Messages().empty());
}

// Traces the two ways a status is derived. A true result gives BERTMGR_SUCCESS and logs ": 1". A
// false result logs ": 0", and the status then depends on the call kind: the device path uses the
// device's own status, while CallPlain on the monitor gives BERTMGR_FAILED.
TEST_F(Frame, ResultsAndStatusesWithTheirLogLines) {
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    logs_.Clear();
    EXPECT_EQ(ZT::api::CallDevice(instance_, Named("ztbertmgr_RxEnable"), [](IBert&) { return true; }),
              BERTMGR_SUCCESS);
    // The generic object refuses: its own status (8), not 1.
    EXPECT_EQ(ZT::api::CallDevice(instance_, Named("ztbertmgr_setLinerate", ZT::api::Finish::Lower),
                                  [](IBert& d) {
                                      double rate = 25.0;
                                      return d.SetLinerate(&rate, true);
                                  }),
              BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ZT::api::CallPlain<IMonitor>(instance_, Named("ztbertmgr_enableMonitor"), [](IMonitor&) { return false; }),
              BERTMGR_FAILED);
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_RxEnable started", "ztbertmgr_RxEnable Finished : 1", "ztbertmgr_setLinerate started",
                     "ztbertmgr_setLinerate finished : 0", "ztbertmgr_enableMonitor started",
                     "ztbertmgr_enableMonitor Finished : 0"}));
    // The log record takes its function text and line from the frame, not from where CallDevice
    // itself is written.
    EXPECT_EQ(logs_.Records()[0].function, "BERTMGR_STATUS ztbertmgr_test(ztbertmgr*)");
    EXPECT_EQ(logs_.Records()[0].line, 42);
}

// An acquisition that runs as far as the guard can tell.
class RunningModel : public zttest::ProbeBert {
public:
    using ProbeBert::ProbeBert;
    // Reports an acquisition as running and leaves kStatusFailed as the device status, which is
    // what the guarded call ends up returning.
    bool getDataAcquireStatus() override {
        errorStatus = ZT::BertAcquisitionManager::kStatusFailed;
        return true;
    }
};

// CallGuarded asks getDataAcquireStatus first. Because it answers true, the setter lambda is
// skipped and the call returns BERTMGR_FAILED. Both log lines carry the "getDataAcquireStatus && "
// prefix in front of the frame name.
TEST_F(Frame, GuardedSetterDuringAnAcquisition) {
    models_.Use<RunningModel>(Sim().GetProfile().boardId);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    logs_.Clear();
    const BERTMGR_STATUS status = ZT::api::CallGuarded(instance_, Named("ztbertmgr_setLinerate"), [](IBert&) {
        ADD_FAILURE() << "the setter must not run during an acquisition";
        return true;
    });
    EXPECT_EQ(status, BERTMGR_FAILED);
    EXPECT_EQ(logs_.Messages(), (Lines{"getDataAcquireStatus && ztbertmgr_setLinerate started",
                                       "getDataAcquireStatus && ztbertmgr_setLinerate Finished : 0"}));
}

// A probe model is installed so the operation can write errorStatus directly. Status 4 must come
// back as BERTMGR_OUT_OF_RANGE even though another call will set 6 on the same device.
TEST_F(Frame, StatusIsReadBeforeTheMutexIsReleased) {
    models_.Use<zttest::ProbeBert>(Sim().GetProfile().boardId);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    // Another thread that sets a different status as soon as it gets the mutex must not leak
    // into this call's answer.
    std::thread other;
    // The second thread is started inside the operation, while this call holds the instance mutex.
    // Its own CallDevice therefore waits, and it can only write 6 once this call has let go.
    const BERTMGR_STATUS status = ZT::api::CallDevice(instance_, Named("ztbertmgr_x"), [&](IBert& d) {
        other = std::thread([this] {
            ZT::api::CallDevice(instance_, ZT::api::Frame{{1, "s"}, "ztbertmgr_y"}, [](IBert& device) {
                static_cast<zttest::ProbeBert&>(device).errorStatus = 6;
                return false;
            });
        });
        static_cast<zttest::ProbeBert&>(d).errorStatus = 4;
        return false;
    });
    // The join comes after the outer call returns. Joining inside the lambda would wait on a
    // thread that is itself waiting for the mutex the lambda's caller holds.
    other.join();
    EXPECT_EQ(status, BERTMGR_OUT_OF_RANGE);
}

// A throwing operation must come back as BERTMGR_FAILED rather than escape the exported boundary.
// The mutex must be free afterwards.
TEST_F(Frame, ExceptionsStopAtTheBoundaryAndReleaseTheMutex) {
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    logs_.Clear();
    // The exception text is folded into the second log line, right after "started".
    EXPECT_EQ(ZT::api::CallDevice(instance_, Named("ztbertmgr_x"),
                                  [](IBert&) -> bool { throw std::runtime_error("boom"); }),
              BERTMGR_FAILED);
    // If the exception had left the mutex locked, this second call on the same instance would
    // block instead of succeeding.
    EXPECT_EQ(ZT::api::CallDevice(instance_, Named("ztbertmgr_x"), [](IBert&) { return true; }), BERTMGR_SUCCESS);
    const Lines messages = logs_.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[1], "ztbertmgr_x failed with an exception: boom");
    // try_lock succeeding proves nobody still holds the mutex. It has to be unlocked again because
    // try_lock just took it.
    EXPECT_TRUE(Record().apiMutex.try_lock());
    Record().apiMutex.unlock();
}

// ---- Logging configuration and exports ----------------------------------------------------

TEST(Logging, ConfigurationBesideTheExecutable) {
    // The logging setup depends on the executable's own directory. GetStorage must hand back the
    // same object as the exported storage global. The configuration file is expected under
    // utilities/ beside the test binary.
    EXPECT_FALSE(getExecutableDir().empty());
    EXPECT_NE(GetStorage(), nullptr);
    EXPECT_EQ(GetStorage(), storage);
    FILE* file = std::fopen((getExecutableDir() + "/utilities/log-conf.conf").c_str(), "r");
    ASSERT_NE(file, nullptr) << "the test configuration must sit beside the test executable";
    std::fclose(file);
}

// The probe runs as a separate process with stderr merged into stdout, so every line it writes is
// captured here.
TEST(Logging, MissingConfigurationIsReportedOnceAndNotFatal) {
    FILE* probe = ::popen(ZT_LOG_PROBE_PATH " 2>&1", "r");
    ASSERT_NE(probe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), probe) != nullptr) output += buffer;
    // pclose returns the child's wait status. A value of 0 means the probe exited normally with
    // code 0, so a missing configuration does not abort the program.
    const int status = ::pclose(probe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("log-conf.conf"), std::string::npos) << output;
    // The earlier check ensures the name appears at least once. The first and last positions being
    // equal then means it appears exactly once.
    EXPECT_EQ(output.find("log-conf.conf"), output.rfind("log-conf.conf")) << "reported once:\n" << output;
    EXPECT_NE(output.find("version 1.7.6"), std::string::npos) << output;
}

// RTLD_NOW makes dlopen resolve every undefined reference at load, so a missing dependency fails
// here instead of on first use. RTLD_LOCAL keeps the library's symbols out of the global
// namespace. The list covers C exports, the data symbols mp and storage, and two C++-mangled
// functions that must also stay visible.
TEST(SharedLibrary, ExportsResolve) {
    void* library = ::dlopen(ZT_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const char* names[] = {
        "ztconnection_createInstance", "ztconnection_destroyInstance", "ztconnection_openConnection",
        "ztconnection_closeConnection", "ztconnection_accessRegister", "ztconnection_readBoardID",
        "ztconnection_streamWrite",    "ztconnection_streamRead",      "ztconnection_streamReceive",
        "ztbertmgr_createInstance",    "ztbertmgr_destroyInstance",    "ztbertmgr_APIVersion",
        "ztbertmgr_getTransPtr",       "ztbertmgr_openConnection",     "ztbertmgr_closeConnection",
        "ztbertmgr_stopBER",           "mp",                           "storage",
        "_Z10GetStoragev",             "_Z9createMapv",                "unlockChannel",
        "resetAccumulateBerRealTime",
        "ztbertmgr_enableMonitor",     "ztbertmgr_enableMonitorFlag",  "ztbertmgr_singleReadMonitor",
        "ztbertmgr_multiReadMonitor",  "ztbertmgr_readLOS",            "ztbertmgr_getHistogramData",
        "ztbertmgr_captureHistogramData", "ztbertmgr_readHistogramData", "ztbertmgr_detectAdapter",
        "ztbertmgr_DetectDaughterCard", "ztbertmgr_setExternalAdapterMode", "zttxvr_setTxOutputDisable",
        "zttxvr_setTxDataPathDeInit",  "zttxvr_setTxForceSquelch",     "zttxvr_setTxSquelchDisable",
        "zttxvr_setTxPolarityFlip",    "zttxvr_setTxInputEqualization", "zttxvr_setRxPolarityFlip",
        "zttxvr_setRxSquelchDisable",  "zttxvr_setRxOutputDisable",    "zttxvr_setRxPreCursor",
        "zttxvr_setRxPostCursor",      "zttxvr_setRxAmplitude",        "zttxvr_getActiveConfig",
        "zttxvr_sequentialRead",       "zttxvr_sequentialWrite",       "ztbertmgr_setControlPin",
        "zttxvr_getMSAValues",
        "ztbertmgr_setNoiseLinerate", "ztbertmgr_enableNoise", "ztbertmgr_setNoiseLevel",
        "ztbertmgr_setNoiseTxPattern", "ztbertmgr_setShallowLoopback", "ztbertmgr_setNoiseStatus",
        "ztbertmgr_setNoiseBurstRate", "ztbertmgr_setNoiseAmplitude_mV", "ztbertmgr_EnablePM",
        "ztbertmgr_enablePMSJ", "ztbertmgr_setPMAmplitude", "ztbertmgr_setPMFrequency",
        "ztbertmgr_enablePMRJ", "ztbertmgr_setPMRJAmplitude", "ztbertmgr_setPMPhaseShift",
        "ztbertmgr_setPMBUJAmplitude", "ztbertmgr_setPMDataSwing", "ztbertmgr_setPMDataPattern",
        "ztbertmgr_SetPMAmplitudeUI", "ztbertmgr_setPMAmplitudeUI", "ztbertmgr_setPMSJAmplitude_ps",
        "ztbertmgr_EnableFM", "ztbertmgr_enableFMSJ", "ztbertmgr_setFMAmplitude", "ztbertmgr_setFMFrequency",
        "ztbertmgr_enableFMRJ", "ztbertmgr_setFMRJAmplitude", "ztbertmgr_setFMPhaseShift",
        "ztbertmgr_setFMSJAmplitude_ps", "ztbertmgr_SetRateDeviation", "ztbertmgr_setRateDeviation",
        "ztbertmgr_SetTXOptimization", "ztbertmgr_ConfigureFECLinks", "ztbertmgr_configureFECLinks",
        "ztbertmgr_SetCMISMode", "ztbertmgr_ReadLPModeandResetL", "ztbertmgr_ReadLPModeandResetandModSelLQDD",
        "ztbertmgr_GetInsertionCounter", "ztbertmgr_GetVGAgain", "ztbertmgr_SetVGAgain",
        "ztbertmgr_SetALBPowerSpot", "ztbertmgr_ReadALBPowerSpot", "ztbertmgr_ReadEPPS",
        "ztbertmgr_EnableEPPSMonitor", "ztbertmgr_EnableCNAloopback", "ztbertmgr_ReadCurrent",
        "ztbertmgr_getCDRLock", "ztbertmgr_setMonitorChannel", "ztbertmgr_SetDaughterCardType",
        "ztbertmgr_RXautodetect", "ztbertmgr_RXPreCoder", "ztbertmgr_RXExtendedReach", "ztbertmgr_TXPreCoder",
        "ztbertmgr_SetLinkTraining", "ztbertmgr_SetLineMode",
        // Initialisation, board information, calibration and signal path.
        "ztbertmgr_initializeInstance", "ztbertmgr_boardIdReader", "ztbertmgr_getInfo", "ztbertmgr_ReadFWOptions",
        "ztbertmgr_readFWOptions", "ztbertmgr_getCalibrationInfo", "ztbertmgr_get_calIsValid",
        "ztbertmgr_LoadSJCalibrationValues", "ztbertmgr_LoadNoiseCalibrationValues",
        "ztbertmgr_loadJitterCalibrationFrequencies", "ztbertmgr_saveCalibrationValues",
        "ztbertmgr_saveOptimalSettings", "ztbertmgr_setLinerate", "ztbertmgr_setEyeMode",
        "ztbertmgr_setClockSource", "ztbertmgr_setClockMode", "ztbertmgr_setMonitorDivider", "ztbertmgr_setDivider",
        "ztbertmgr_getClockOut", "ztbertmgr_setTxPattern", "ztbertmgr_setRxPattern", "ztbertmgr_setGrayCoding",
        "ztbertmgr_getGrayCoding", "ztbertmgr_setFECMode", "ztbertmgr_setTapsMode", "ztbertmgr_setAmplitude",
        "ztbertmgr_setMainTap", "ztbertmgr_setPostEmphasis", "ztbertmgr_setPreEmphasis",
        "ztbertmgr_setInnerEyeLevel", "ztbertmgr_setOuterEyeLevel", "ztbertmgr_setScalingLevel",
        "ztbertmgr_setAdvancedAmplitude", "ztbertmgr_setCTLE", "ztbertmgr_RxEnable", "ztbertmgr_TxEnable",
        "ztbertmgr_getRxStatus", "ztbertmgr_getTxStatus", "ztbertmgr_setErrorRate", "ztbertmgr_setErrorPattern",
        "ztbertmgr_stopErrorInsertion", "ztbertmgr_StopErrorInsertion", "ztbertmgr_setDSPMode",
        "ztbertmgr_setDSPmode", "ztbertmgr_setAFETrim", "ztbertmgr_setCDRChannelSource", "ztbertmgr_setCDRDivider",
        "ztbertmgr_LoadFrequenciesofCalibration", "ztbertmgr_loadCalibrationValues",
        "ztbertmgr_loadOptimalSettings", "ztbertmgr_getTxEmulationTapsFromLossAtNyquist",
        "ztbertmgr_getTxEmulationTapsFromSParams", "ztbertmgr_GetS21", "ztbertmgr_writeAddress", "ztbertmgr_setTXKP1",
        "ztbertmgr_setRXKP1",
        "ztbertmgr_getActiveConfig",   "ztbertmgr_GetActiveConfig",    "ztbertmgr_setActiveConfig",
        "ztbertmgr_LoadConfigurationFromFile", "ztbertmgr_ApplyToAllRxChannels", "ztbertmgr_ApplyToAllTxChannels",
        "ztbertmgr_applyConfiguration", "ztbertmgr_commitConfig",      "ztbertmgr_ResetConfigToDefault",
        "ztbertmgr_setUserDefinedPattern", "ztbertmgr_SetUserDefinedDoublePattern",
    };
    // Each name is checked on its own, and a missing one is reported by name without stopping the
    // rest.
    for (const char* name : names) {
        EXPECT_NE(::dlsym(library, name), nullptr) << name;
    }
    // Internals stay hidden.
    EXPECT_EQ(::dlsym(library, "_ZN2ZT3api9FindModelEt"), nullptr);
    ::dlclose(library);
}

} // namespace
