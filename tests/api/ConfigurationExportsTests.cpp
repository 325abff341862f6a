// The configuration exports against the simulator: their log texts and results on the generic
// instrument, the handle checks, and what reaches a model and comes back to the host.
#include "api/ConfigurationRecords.h"
#include "core/ConfigurationFileReader.h"
#include "core/DoublePatternModel.h"
#include "examples/ConfigurationStep.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace bam = ZT::BertAcquisitionManager;
using Internal = bam::ConfigurationSettings;
using Lines = std::vector<std::string>;
using zttest::InstanceTest;

// A model of the tests' own that records what the configuration operations receive.
class ConfigModel : public zttest::ProbeBert {
public:
    using ProbeBert::ProbeBert;

    // Logs the record the export hands in and the refresh flag. With failWith set, it leaves that
    // status in errorStatus and returns false without writing the record. Otherwise it overwrites
    // the record with reported.
    bool GetActiveConfig(Internal& config, bool refresh) override {
        handed.push_back(config);
        refreshes.push_back(refresh);
        if (failWith != 0) {
            errorStatus = failWith;
            return false;
        }
        config = reported;
        return true;
    }
    // Logs the configuration and apply flag and answers with answer. It leaves errorStatus
    // untouched, so on refusal the export sees whatever status was there before.
    bool SetActiveConfig(Internal config, bool apply) override {
        applied.push_back(config);
        applyFlags.push_back(apply);
        return answer;
    }
    // Passes this model to the library's file reader. LoadWhoseApplyIsRefused expects one entry in
    // applied, so the reader's apply lands in SetActiveConfig above.
    bool LoadConfigurationFromFile(const char* path, Internal& config, bool) override {
        return bam::LoadConfigurationFile(*this, path, config, errorStatus);
    }
    // The -99 written into the model's copy lets the test check that the host's vgaGain still
    // reads 6, which shows no result is copied back.
    bool ApplyToAllRxChannels(bam::ConfigurationSettingForAllRXIbert& settings, bool apply) override {
        rx.push_back(settings);
        applyFlags.push_back(apply);
        settings.vgaGain = -99;
        return answer;
    }
    // The later checks expect the host's amplitudeResult and noiseBurstRateResult to stay at 1 and
    // 2.0 despite these writes.
    bool ApplyToAllTxChannels(bam::ConfigurationSettingForAllTXIbert& settings, bool apply) override {
        tx.push_back(settings);
        applyFlags.push_back(apply);
        settings.amplitudeResult = 777;       // the models write their results here
        settings.noiseBurstRateResult = 1.5;
        return answer;
    }
    // A status is set only on refusal, so a refused call makes the export answer
    // BERTMGR_OUT_OF_RANGE.
    bool SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool apply) override {
        channels.push_back(channel);
        patterns.push_back(pattern);
        applyFlags.push_back(apply);
        if (!answer) errorStatus = bam::kStatusOutOfRange;
        return answer;
    }
    // Always leaves kStatusFailed and reports running. With running true, an apply during an
    // acquisition returns BERTMGR_FAILED and the model logs nothing.
    bool getDataAcquireStatus() override {
        errorStatus = bam::kStatusFailed;
        return running;
    }

    // What a successful GetActiveConfig copies into the record it was handed.
    Internal reported;
    // Zero makes GetActiveConfig succeed; any other value is left as the status and makes it fail.
    int failWith = 0;
    // The result every setter returns.
    bool answer = true;
    bool running = false;
    // Each vector grows by one per call, in call order, so tests can index the n-th call's inputs.
    // applyFlags is shared by all the setters.
    std::vector<Internal> handed;
    std::vector<bool> refreshes;
    std::vector<Internal> applied;
    std::vector<bool> applyFlags;
    std::vector<bam::ConfigurationSettingForAllRXIbert> rx;
    std::vector<bam::ConfigurationSettingForAllTXIbert> tx;
    std::vector<int> channels;
    std::vector<UserDefinedPatternDefinition> patterns;
};

// The kind of model that takes double-length patterns.
class DoubleModel : public ConfigModel, public bam::DoublePatternModel {
public:
    using ConfigModel::ConfigModel;
    using ConfigModel::SetUserDefinedPattern;
    // Logs into doubles rather than patterns and sets no status. The using-declaration keeps the
    // single-pattern overload visible next to this one.
    bool SetUserDefinedPattern(int channel, UserDefinedDoublePatternDefinition pattern, bool apply) override {
        channels.push_back(channel);
        doubles.push_back(pattern);
        applyFlags.push_back(apply);
        return answer;
    }
    std::vector<UserDefinedDoublePatternDefinition> doubles;
};

::testing::AssertionResult SameBytes(const ConfigurationSettings& a, const ConfigurationSettings& b) {
    // Compares raw bytes, padding included, so both records must have every byte defined.
    // HostRecord ensures this with memset.
    if (std::memcmp(&a, &b, sizeof a) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the host's record changed";
}

// A host record with every byte defined and a recognisable content.
ConfigurationSettings HostRecord() {
    ConfigurationSettings host;
    // Every byte, padding included, starts as 0x11. Each bool field below is then set to true or
    // false so that it holds a proper bool value.
    std::memset(static_cast<void*>(&host), 0x11, sizeof host);
    for (auto& b : host.allTaps) b = true;
    for (auto& b : host.txInvert) b = false;
    for (auto& b : host.rxInvert) b = true;
    for (auto& b : host.txEnable) b = true;
    for (auto& b : host.rxEnable) b = false;
    for (auto& b : host.errorInsertionOn) b = true;
    for (auto& b : host.noiseEnable) b = false;
    for (auto& b : host.modelFlags) b = true;
    host.grayCoding = host.preCoding = host.chipMode = host.fecEnabled = host.ieeeMode = true;
    host.calIsValid = host.noiseStatus = host.shallowLoopback = host.statusFlag = false;
    host.pmEnable = host.pmRjEnable = host.fmEnable = host.fmRjEnable = true;
    // Readable values for the doubles. The other scalar fields keep the 0x11 bytes, which differ
    // from anything the models report.
    host.lineRate = 26.5625;
    host.noiseLineRate = 1.0;
    host.inputFrequency = 161.1328125;
    return host;
}

// Opens the instance either with the generic device or with a model the test installs. Both clear
// the API and simulator logs afterwards, so assertions see only the test's own calls.
class ConfigExports : public InstanceTest {
protected:
    // Registers Model for the simulator's board id before Open, so the instance builds that model.
    // The dynamic_cast on a reference throws if the device is of another type.
    template <typename Model = ConfigModel>
    Model& OpenWith() {
        models_.Use<Model>(Sim().GetProfile().boardId);
        EXPECT_EQ(Open(), BERTMGR_SUCCESS);
        logs_.Clear();
        Sim().ClearLog();
        return dynamic_cast<Model&>(*Record().device.get());
    }
    void OpenGeneric() {
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        logs_.Clear();
        Sim().ClearLog();
    }
    // The file is named after the running test, so concurrent or leftover files of other tests are
    // never overwritten. TearDown removes it.
    std::string WriteFile(const std::string& content) {
        path_ = ::testing::TempDir() + "zt_exports_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                ".xml";
        std::ofstream(path_) << content;
        return path_;
    }
    void TearDown() override {
        // path_ stays empty when the test wrote no file.
        if (!path_.empty()) std::remove(path_.c_str());
        InstanceTest::TearDown();
    }
    std::string path_;
};

// ---- Handle checks ------------------------------------------------------------------------------

struct ExportCase {
    const char* name;
    // Runs one export on the instance it is given, with fixed arguments.
    std::function<BERTMGR_STATUS(ztbertmgr*)> call;
    Lines withoutInstrument; // records on 5 and on 3
};

std::vector<ExportCase> Exports() {
    // The records are static so the capture-less lambdas can use them and they outlive the
    // returned vector.
    static ConfigurationSettings host{};
    static ConfigurationSettingForAllRX rx{};
    static ConfigurationSettingForAllTX tx{};
    // Each entry lists the log messages expected both for a null instance and for an unconnected
    // one. Some exports log nothing before the check, and the file load also logs a Finished : 0
    // line.
    return {
        {"ztbertmgr_getActiveConfig", [](ztbertmgr* i) { return ztbertmgr_getActiveConfig(i, &host); },
         {"ztbertmgr_getActiveConfig started"}},
        {"ztbertmgr_GetActiveConfig", [](ztbertmgr* i) { return ztbertmgr_GetActiveConfig(i, &host); },
         {"ztbertmgr_GetActiveConfig started"}},
        {"ztbertmgr_setActiveConfig", [](ztbertmgr* i) { return ztbertmgr_setActiveConfig(i, host, true); },
         {"ztbertmgr_setActiveConfig started"}},
        {"ztbertmgr_LoadConfigurationFromFile",
         [](ztbertmgr* i) { return ztbertmgr_LoadConfigurationFromFile(i, "x.xml", &host, true); },
         {"ztbertmgr_LoadConfigurationFromFile started", "ztbertmgr_LoadConfigurationFromFile Finished : 0"}},
        {"ztbertmgr_ApplyToAllRxChannels", [](ztbertmgr* i) { return ztbertmgr_ApplyToAllRxChannels(i, &rx, true); },
         {"ztbertmgr_ApplyToAllRxChannels started"}},
        {"ztbertmgr_ApplyToAllTxChannels", [](ztbertmgr* i) { return ztbertmgr_ApplyToAllTxChannels(i, &tx, true); },
         {"ztbertmgr_ApplyToAllTxChannels started"}},
        {"ztbertmgr_applyConfiguration", [](ztbertmgr* i) { return ztbertmgr_applyConfiguration(i); }, {}},
        {"ztbertmgr_commitConfig", [](ztbertmgr* i) { return ztbertmgr_commitConfig(i); }, {}},
        {"ztbertmgr_ResetConfigToDefault", [](ztbertmgr* i) { return ztbertmgr_ResetConfigToDefault(i, true); }, {}},
        {"ztbertmgr_setUserDefinedPattern",
         [](ztbertmgr* i) { return ztbertmgr_setUserDefinedPattern(i, 0, UserDefinedPatternDefinition{}, true); },
         {"ztbertmgr_setUserDefinedPattern started"}},
        {"ztbertmgr_SetUserDefinedDoublePattern",
         [](ztbertmgr* i) {
             return ztbertmgr_SetUserDefinedDoublePattern(i, 0, UserDefinedDoublePatternDefinition{}, true);
         },
         {}},
    };
}

// Each export must answer BERTMGR_NULL_INSTANCE for nullptr and BERTMGR_NOT_CONNECTED for the
// fixture's instance before Open, with identical logs in both cases. An empty simulator log shows
// that no request was sent.
TEST_F(ConfigExports, NullInstanceAndMissingInstrument) {
    for (const ExportCase& e : Exports()) {
        SCOPED_TRACE(e.name);
        logs_.Clear();
        EXPECT_EQ(e.call(nullptr), BERTMGR_NULL_INSTANCE);
        EXPECT_EQ(logs_.Messages(), e.withoutInstrument);
        logs_.Clear();
        EXPECT_EQ(e.call(instance_), BERTMGR_NOT_CONNECTED);
        EXPECT_EQ(logs_.Messages(), e.withoutInstrument);
    }
    EXPECT_EQ(Sim().LogSize(), 0u);
}

// ---- The generic instrument: results and log texts ----------------------------------------------

struct GenericCase {
    const char* name;
    std::function<BERTMGR_STATUS(ztbertmgr*, ConfigurationSettings&)> call;
    BERTMGR_STATUS status;
    Lines messages;
};

TEST_F(ConfigExports, GenericInstrumentLogTexts) {
    OpenGeneric();
    const UserDefinedPatternDefinition pattern{};
    ConfigurationSettingForAllRX rx{};
    ConfigurationSettingForAllTX tx{};
    // The expected lists pin the exact casing. The lowercase read logs its model finish as
    // "finished", the uppercase read as "Finished". Both reads log SetNRZMode and get_calIsValid
    // even when the model read failed. The double-pattern export logs nothing on the generic
    // instrument.
    const GenericCase cases[] = {
        {"getActiveConfig", [](ztbertmgr* i, ConfigurationSettings& h) { return ztbertmgr_getActiveConfig(i, &h); },
         BERTMGR_NOT_SUPPORTED,
         {"ztbertmgr_getActiveConfig started", "GetActiveConfig started", "GetActiveConfig finished : 0",
          "SetNRZMode started", "SetNRZMode Finished", "get_calIsValid started", "get_calIsValid Finished : 0",
          "ztbertmgr_getActiveConfig finished : 0"}},
        {"GetActiveConfig", [](ztbertmgr* i, ConfigurationSettings& h) { return ztbertmgr_GetActiveConfig(i, &h); },
         BERTMGR_NOT_SUPPORTED,
         {"ztbertmgr_GetActiveConfig started", "GetActiveConfig started", "GetActiveConfig Finished : 0",
          "SetNRZMode started", "SetNRZMode Finished", "get_calIsValid started", "get_calIsValid Finished : 0",
          "ztbertmgr_GetActiveConfig finished : 0"}},
        {"setActiveConfig", [](ztbertmgr* i, ConfigurationSettings& h) { return ztbertmgr_setActiveConfig(i, h, false); },
         BERTMGR_NOT_SUPPORTED,
         {"ztbertmgr_setActiveConfig started", "SetActiveConfig started", "SetActiveConfig Finished : 0",
          "ztbertmgr_setActiveConfig Finished : 0"}},
        // The generic instrument answers false without a status of its own: the previous call's.
        {"LoadConfigurationFromFile",
         [](ztbertmgr* i, ConfigurationSettings& h) {
             return ztbertmgr_LoadConfigurationFromFile(i, ZT_SAMPLE_CONFIGURATION, &h, true);
         },
         BERTMGR_NOT_SUPPORTED,
         {"ztbertmgr_LoadConfigurationFromFile started", "LoadConfigurationFromFile started",
          "LoadConfigurationFromFile Finished : 0", "ztbertmgr_LoadConfigurationFromFile Finished : 0"}},
        {"ApplyToAllRxChannels",
         [&rx](ztbertmgr* i, ConfigurationSettings&) { return ztbertmgr_ApplyToAllRxChannels(i, &rx, true); },
         BERTMGR_NOT_SUPPORTED,
         {"ztbertmgr_ApplyToAllRxChannels started", "ApplyToAllRxChannels started", "ApplyToAllRxChannels Finished : 0",
          "ztbertmgr_ApplyToAllRxChannels Finished : 0"}},
        {"ApplyToAllTxChannels",
         [&tx](ztbertmgr* i, ConfigurationSettings&) { return ztbertmgr_ApplyToAllTxChannels(i, &tx, true); },
         BERTMGR_NOT_SUPPORTED,
         {"ztbertmgr_ApplyToAllTxChannels started", "ApplyToAllTxChannels started", "ApplyToAllTxChannels Finished : 0",
          "ztbertmgr_ApplyToAllTxChannels Finished : 0"}},
        {"applyConfiguration", [](ztbertmgr* i, ConfigurationSettings&) { return ztbertmgr_applyConfiguration(i); },
         BERTMGR_NOT_SUPPORTED, {"ztbertmgr_applyConfiguration started", "ztbertmgr_applyConfiguration finished : 0"}},
        {"commitConfig", [](ztbertmgr* i, ConfigurationSettings&) { return ztbertmgr_commitConfig(i); },
         BERTMGR_NOT_SUPPORTED, {"ztbertmgr_commitConfig started", "ztbertmgr_commitConfig finished : 0"}},
        {"ResetConfigToDefault",
         [](ztbertmgr* i, ConfigurationSettings&) { return ztbertmgr_ResetConfigToDefault(i, false); },
         BERTMGR_NOT_SUPPORTED,
         {"ztbertmgr_ResetConfigToDefault started", "ztbertmgr_ResetConfigToDefault Finished : 0"}},
        {"setUserDefinedPattern",
         [&pattern](ztbertmgr* i, ConfigurationSettings&) { return ztbertmgr_setUserDefinedPattern(i, 1, pattern, true); },
         BERTMGR_NOT_SUPPORTED,
         {"ztbertmgr_setUserDefinedPattern started", "SetUserDefinedPattern started",
          "SetUserDefinedPattern Finished : 0", "ztbertmgr_setUserDefinedPattern Finished : 0"}},
        {"SetUserDefinedDoublePattern",
         [](ztbertmgr* i, ConfigurationSettings&) {
             return ztbertmgr_SetUserDefinedDoublePattern(i, 1, UserDefinedDoublePatternDefinition{}, true);
         },
         BERTMGR_NOT_SUPPORTED, {}},
    };
    // Each case starts from a fresh HostRecord, so a record changed by an earlier case cannot hide
    // a change.
    for (const GenericCase& c : cases) {
        SCOPED_TRACE(c.name);
        logs_.Clear();
        const ConfigurationSettings before = HostRecord();
        ConfigurationSettings host = before;
        EXPECT_EQ(c.call(instance_, host), c.status);
        EXPECT_EQ(logs_.Messages(), c.messages);
        // Nothing the generic instrument failed to read reaches the host.
        EXPECT_TRUE(SameBytes(before, host));
        // The API mutex is free again.
        EXPECT_TRUE(Record().apiMutex.try_lock());
        Record().apiMutex.unlock();
    }
}

// The generic instrument reads no files: the status its previous operation left comes back.
TEST_F(ConfigExports, LoadOnAnInstrumentWithoutAFileReaderAnswersThePreviousStatus) {
    // Uses the generic device, which has no file reader.
    OpenGeneric();
    ConfigurationSettings host = HostRecord();
    // Before any other operation the leftover status maps to BERTMGR_FAILED. After setActiveConfig
    // leaves its not-supported status, the same load answers BERTMGR_NOT_SUPPORTED.
    EXPECT_EQ(ztbertmgr_LoadConfigurationFromFile(instance_, ZT_SAMPLE_CONFIGURATION, &host, false), BERTMGR_FAILED);
    ASSERT_EQ(ztbertmgr_setActiveConfig(instance_, host, false), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_LoadConfigurationFromFile(instance_, ZT_SAMPLE_CONFIGURATION, &host, false),
              BERTMGR_NOT_SUPPORTED);
    // Neither load writes anything into the host record.
    EXPECT_TRUE(SameBytes(HostRecord(), host));
}

TEST_F(ConfigExports, CommitAndApplySendTheSameTraffic) {
    OpenGeneric();
    // Flattens each logged request into bytes: command, mode, then for each block three address
    // bytes, high to low, followed by its header and data. For example, address 0x012345 gives
    // 0x01, 0x23, 0x45. Bits above the low 24 are dropped.
    const auto traffic = [this](BERTMGR_STATUS (*call)(ztbertmgr*)) {
        Sim().ClearLog();
        EXPECT_EQ(call(instance_), BERTMGR_NOT_SUPPORTED);
        std::vector<std::vector<uint8_t>> frames;
        for (const auto& request : Sim().Log()) {
            std::vector<uint8_t> frame{request.command, request.mode};
            for (const auto& block : request.blocks) {
                frame.push_back(static_cast<uint8_t>(block.address >> 16));
                frame.push_back(static_cast<uint8_t>(block.address >> 8));
                frame.push_back(static_cast<uint8_t>(block.address));
                frame.insert(frame.end(), block.header.begin(), block.header.end());
                frame.insert(frame.end(), block.data.begin(), block.data.end());
            }
            frames.push_back(frame);
        }
        return frames;
    };
    const auto applied = traffic(ztbertmgr_applyConfiguration);
    // A non-empty list keeps the comparison below from passing on two empty logs.
    EXPECT_FALSE(applied.empty());
    EXPECT_EQ(traffic(ztbertmgr_commitConfig), applied);
}

// Only a model with double-length patterns takes them; the refusal leaves the instance usable.
TEST_F(ConfigExports, DoublePatternNeedsAModelThatHasThem) {
    // ConfigModel lacks the double-pattern base, so the export refuses.
    ConfigModel& model = OpenWith<ConfigModel>();
    EXPECT_EQ(ztbertmgr_SetUserDefinedDoublePattern(instance_, 0, UserDefinedDoublePatternDefinition{}, true),
              BERTMGR_NOT_SUPPORTED);
    // The refusal comes before any log entry and before the model is called.
    EXPECT_TRUE(logs_.Messages().empty());
    EXPECT_TRUE(model.channels.empty());
    ConfigurationSettings host = HostRecord();
    // A following call still succeeds, so the refusal left no lock held.
    EXPECT_EQ(ztbertmgr_getActiveConfig(instance_, &host), BERTMGR_SUCCESS);
}

TEST_F(ConfigExports, DoublePatternReachesTheModelWhole) {
    DoubleModel& model = OpenWith<DoubleModel>();
    UserDefinedDoublePatternDefinition pattern;
    // Each byte differs by index, firstWord running 1 to 16 and secondWord 0xF0 down to 0xE1, so a
    // swap, shift or truncation shows in the memcmp.
    for (int k = 0; k < 16; ++k) {
        pattern.firstWord[k] = static_cast<uint8_t>(k + 1);
        pattern.secondWord[k] = static_cast<uint8_t>(0xF0 - k);
    }
    pattern.firstByte = 0x5A;
    pattern.secondByte = 0xA5;
    EXPECT_EQ(ztbertmgr_SetUserDefinedDoublePattern(instance_, 3, pattern, true), BERTMGR_SUCCESS);
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_SetUserDefinedDoublePattern started",
                                       "ztbertmgr_SetUserDefinedDoublePattern Finished : 1"}));
    ASSERT_EQ(model.doubles.size(), 1u);
    // The whole struct arrives byte for byte, both arrays and both single bytes.
    EXPECT_EQ(std::memcmp(&model.doubles[0], &pattern, sizeof pattern), 0);
    EXPECT_EQ(model.channels[0], 3);
    EXPECT_TRUE(model.applyFlags[0]);

    // The setter sets no status of its own: the one left before comes back.
    model.answer = false;
    model.errorStatus = bam::kStatusInvalidCalibration;
    // The model's kStatusInvalidCalibration comes back as BERTMGR_INVALID_CALIBRATION.
    EXPECT_EQ(ztbertmgr_SetUserDefinedDoublePattern(instance_, 3, pattern, false), BERTMGR_INVALID_CALIBRATION);
}

// ---- Reading the active configuration -----------------------------------------------------------

Internal Reported() {
    // Values chosen to differ from HostRecord's, so each host field shows whether a read carried
    // it over.
    Internal r;
    r.lineRate = 53.125;
    r.eyeMode = bam::NRZ;
    for (int c = 0; c < 16; ++c) {
        r.txPattern[c] = bam::PRBS31;
        r.rxPattern[c] = bam::PRBS13;
        r.txPrecoder[c] = 1;
        r.rxPrecoder[c] = 2;
        r.rxExtendedReach[c] = 3;
        // Tap 15 is set on every channel; the test reads it back on channel 4.
        r.advancedAmplitude[c].taps[15] = 15;
    }
    // Flags 0 and 3 are false. The lowercase read carries flag 0 but not flag 3, while the
    // uppercase read carries both.
    r.modelFlags[0] = false;
    r.modelFlags[3] = false;
    r.inputFrequency = 312.5;
    r.lineMode = 2;
    return r;
}

// The two reads differ in what they pass and return. getActiveConfig asks the model without a
// refresh and keeps the host's precoders, extended reach and modelFlags[3]. GetActiveConfig asks
// with a refresh and carries all of these.
TEST_F(ConfigExports, TheTwoReadsDifferInRefreshAndInWhatTheyCarry) {
    ConfigModel& model = OpenWith<ConfigModel>();
    model.reported = Reported();
    // calIsValid arrives through this flag: HostRecord sets it false, so true shows it was
    // written.
    model.calibrationValid = true;

    ConfigurationSettings host = HostRecord();
    EXPECT_EQ(ztbertmgr_getActiveConfig(instance_, &host), BERTMGR_SUCCESS);
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_getActiveConfig started", "GetActiveConfig started", "GetActiveConfig finished : 1",
                     "SetNRZMode started", "SetNRZMode Finished", "get_calIsValid started",
                     "get_calIsValid Finished : 1", "ztbertmgr_getActiveConfig finished : 1"}));
    EXPECT_EQ(model.refreshes.back(), false);
    EXPECT_EQ(host.txPattern[7], bam::PRBS31);
    EXPECT_EQ(host.rxPattern[7], bam::PRBS13);
    // The precoders and extended reach keep their HostRecord values after the lowercase read.
    EXPECT_EQ(host.txPrecoder[7], HostRecord().txPrecoder[7]);
    EXPECT_EQ(host.rxPrecoder[7], HostRecord().rxPrecoder[7]);
    EXPECT_EQ(host.rxExtendedReach[7], HostRecord().rxExtendedReach[7]);
    EXPECT_TRUE(host.modelFlags[3]);
    EXPECT_FALSE(host.modelFlags[0]);
    EXPECT_EQ(host.advancedAmplitude[4].taps[15], 15);
    EXPECT_EQ(host.inputFrequency, 312.5);
    EXPECT_TRUE(host.calIsValid);
    // allTaps[0] is still true after both reads.
    EXPECT_TRUE(host.allTaps[0]);

    logs_.Clear();
    host = HostRecord();
    EXPECT_EQ(ztbertmgr_GetActiveConfig(instance_, &host), BERTMGR_SUCCESS);
    // Index 2 is the model's own finish line, capitalised for this export.
    EXPECT_EQ(logs_.Messages()[2], "GetActiveConfig Finished : 1");
    EXPECT_EQ(logs_.Messages().back(), "ztbertmgr_GetActiveConfig finished : 1");
    EXPECT_EQ(model.refreshes.back(), true);
    EXPECT_EQ(host.txPrecoder[7], 1);
    EXPECT_EQ(host.rxPrecoder[7], 2);
    EXPECT_EQ(host.rxExtendedReach[7], 3);
    EXPECT_FALSE(host.modelFlags[3]);
    EXPECT_TRUE(host.allTaps[0]);
}

TEST_F(ConfigExports, ReadSetsTheNRZFlagFromTheEyeMode) {
    ConfigModel& model = OpenWith<ConfigModel>();
    const struct {
        int eyeMode;
        bool nrz;
    } cases[] = {{1, true}, {0, false}, {1, true}, {2, false}, {3, false}};
    for (const auto& c : cases) {
        // The eye mode is set through the model's reported record, which a successful read copies.
        model.reported.eyeMode = bam::IBERT_EYEMODE_POPLAR(c.eyeMode);
        ConfigurationSettings host = HostRecord();
        EXPECT_EQ(ztbertmgr_GetActiveConfig(instance_, &host), BERTMGR_SUCCESS);
        EXPECT_EQ(model.GetNRZMode(), c.nrz) << c.eyeMode;
    }
}

// A failed read hands the model the active configuration and leaves the host's record alone.
TEST_F(ConfigExports, FailedReadLeavesTheHostRecord) {
    // The failed read runs on the model's active configuration and the API's log ends with
    // finished : 0.
    ConfigModel& model = OpenWith<ConfigModel>();
    model.activeConfig.eyeMode = bam::NRZ;
    model.activeConfig.fecLinkMask = 0x0A;
    model.failWith = bam::kStatusInvalidCalibration;
    model.calibrationValid = true;
    ConfigurationSettings host = HostRecord();
    EXPECT_EQ(ztbertmgr_getActiveConfig(instance_, &host), BERTMGR_INVALID_CALIBRATION);
    EXPECT_TRUE(SameBytes(HostRecord(), host));
    ASSERT_EQ(model.handed.size(), 1u);
    // The model was handed the active configuration (mask 0x0A), not the host's record.
    EXPECT_EQ(model.handed[0].fecLinkMask, 0x0A);
    // The NRZ flag still follows the active eye mode although the read failed.
    EXPECT_TRUE(model.GetNRZMode());
    EXPECT_EQ(logs_.Messages().back(), "ztbertmgr_getActiveConfig finished : 0");
}

// ---- Applying a whole configuration -------------------------------------------------------------

TEST_F(ConfigExports, ApplyDeliversTheHostFieldsOverTheActiveConfiguration) {
    // Applying overlays the host's fields on the active configuration. Some fields, such as the
    // FEC mask, input frequency, rate band, double patterns, CTLE and tap 10, keep their active
    // values.
    ConfigModel& model = OpenWith<ConfigModel>();
    model.activeConfig.fecLinkMask = 0x05;
    model.activeConfig.inputFrequency = 100.0;
    model.activeConfig.rateBandCode = 4;
    model.activeConfig.userDoublePattern[2].firstByte = 0x77;
    model.activeConfig.advancedAmplitude[1].taps[10] = 42;
    model.activeConfig.modelFlags[2] = true;
    model.activeConfig.ctle[0] = 9;

    ConfigurationSettings host = HostRecord();
    host.txPattern[1] = bam::SSPRQ;
    host.rxPattern[1] = bam::PRBS9_5;
    host.calIsValid = true;
    host.fecLinkMask = 0xFFFF;
    host.advancedAmplitude[1].taps[6] = 66;
    host.advancedAmplitude[1].taps[10] = -1;
    // The host asks for apply true, but the model sees false.
    EXPECT_EQ(ztbertmgr_setActiveConfig(instance_, host, true), BERTMGR_SUCCESS);
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_setActiveConfig started", "SetActiveConfig started",
                                       "SetActiveConfig Finished : 1", "ztbertmgr_setActiveConfig Finished : 1"}));
    ASSERT_EQ(model.applied.size(), 1u);
    const Internal& got = model.applied[0];
    EXPECT_FALSE(model.applyFlags[0]);
    EXPECT_EQ(got.txPattern[1], bam::SSPRQ);
    EXPECT_EQ(got.rxPattern[1], bam::PRBS9_5);
    EXPECT_EQ(got.lineRate, host.lineRate);
    EXPECT_EQ(got.advancedAmplitude[1].taps[6], 66);
    // Tap 6 comes from the host while tap 10 keeps the active 42, so only part of the tap array is
    // carried.
    EXPECT_EQ(got.advancedAmplitude[1].taps[10], 42);
    EXPECT_EQ(got.fecLinkMask, 0x05);
    EXPECT_EQ(got.inputFrequency, 100.0);
    EXPECT_EQ(got.rateBandCode, 4);
    EXPECT_EQ(got.userDoublePattern[2].firstByte, 0x77);
    EXPECT_EQ(got.ctle[0], 9);
    // The model sees modelFlags[2] as false, although the active configuration holds true there.
    EXPECT_FALSE(got.modelFlags[2]);

    // The host's flag and calIsValid change nothing.
    host.calIsValid = false;
    EXPECT_EQ(ztbertmgr_setActiveConfig(instance_, host, false), BERTMGR_SUCCESS);
    ASSERT_EQ(model.applied.size(), 2u);
    // A second apply with a different calIsValid and apply flag hands over byte-identical
    // configurations, so neither value reaches the model.
    EXPECT_EQ(std::memcmp(&model.applied[0], &model.applied[1], sizeof(Internal)), 0);
    EXPECT_FALSE(model.applyFlags[1]);
}

TEST_F(ConfigExports, ApplyDuringAnAcquisitionDoesNothing) {
    ConfigModel& model = OpenWith<ConfigModel>();
    // The model's acquisition query now reports a running acquisition.
    model.running = true;
    // The apply is refused with BERTMGR_FAILED before SetActiveConfig is reached, and the log
    // shows only the export's own pair of entries.
    EXPECT_EQ(ztbertmgr_setActiveConfig(instance_, HostRecord(), false), BERTMGR_FAILED);
    EXPECT_TRUE(model.applied.empty());
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_setActiveConfig started", "ztbertmgr_setActiveConfig Finished : 0"}));
    // No request reaches the simulator.
    EXPECT_EQ(Sim().LogSize(), 0u);
}

// ---- Loading a file -----------------------------------------------------------------------------

TEST_F(ConfigExports, LoadAppliesTheFileOverTheActiveConfigurationAndReportsIt) {
    // Loading reads the file over the active configuration, applies the result and copies part of
    // it back to the host. Fields missing from the file keep their active values.
    ConfigModel& model = OpenWith<ConfigModel>();
    model.calibrationValid = true;
    model.activeConfig.fecLinkMask = 0x03;
    model.activeConfig.amplitude[5] = 650;
    model.activeConfig.inputFrequency = 100.0;
    model.activeConfig.advancedAmplitude[0].taps[12] = 12;
    // The file sets the line rate, the eye mode, one transmit pattern and one amplitude entry with
    // main tap 700 and first tap 5.
    const std::string path = WriteFile(
            "<cfg><linerate>106.25</linerate><eyemode>NRZ</eyemode><txPattern><PATTERN>PRBS7</PATTERN></txPattern>"
            "<advancedAmplitude><AdvancedAmplitude><mainTap>700</mainTap><taps><int>5</int></taps>"
            "</AdvancedAmplitude></advancedAmplitude></cfg>");

    ConfigurationSettings host = HostRecord();
    EXPECT_EQ(ztbertmgr_LoadConfigurationFromFile(instance_, path.c_str(), &host, true), BERTMGR_SUCCESS);
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_LoadConfigurationFromFile started", "LoadConfigurationFromFile started",
                     "LoadConfigurationFromFile Finished : 1", "ztbertmgr_LoadConfigurationFromFile Finished : 1"}));
    ASSERT_EQ(model.applied.size(), 1u);
    const Internal& got = model.applied[0];
    // The load passes true, but the model's apply flag is false.
    EXPECT_FALSE(model.applyFlags[0]);
    EXPECT_EQ(got.lineRate, 106.25);
    EXPECT_EQ(got.eyeMode, bam::NRZ);
    // Mask 0x03, amplitude 650 and tap 12 come from the active configuration, since the file
    // leaves them out.
    EXPECT_EQ(got.fecLinkMask, 0x03);
    EXPECT_EQ(got.amplitude[5], 650);
    EXPECT_EQ(got.advancedAmplitude[0].taps[12], 12);

    // The host receives the loaded line rate, pattern and taps, together with fields the file left
    // at their active values.
    EXPECT_EQ(host.lineRate, 106.25);
    EXPECT_EQ(host.txPattern[0], bam::PRBS7);
    EXPECT_EQ(host.advancedAmplitude[0].mainTap, 700);
    EXPECT_EQ(host.advancedAmplitude[0].taps[0], 5);
    EXPECT_EQ(host.amplitude[5], 650);
    EXPECT_EQ(host.fecLinkMask, 0x03);
    // calIsValid comes from the model's calibrationValid, since HostRecord set it false.
    EXPECT_TRUE(host.calIsValid);
    // Not carried back: taps 8 to 21, the input frequency, the line mode.
    const ConfigurationSettings before = HostRecord();
    EXPECT_EQ(host.advancedAmplitude[0].taps[12], before.advancedAmplitude[0].taps[12]);
    EXPECT_EQ(host.inputFrequency, before.inputFrequency);
    EXPECT_EQ(host.lineMode, before.lineMode);
}

// A file the instrument does not take is not loaded: the host's record stays as it was, and the
// load fails as a plain failure, not with the status an earlier call left.
TEST_F(ConfigExports, LoadWhoseApplyIsRefused) {
    // The reader reaches SetActiveConfig once, which answers false, and the earlier out-of-range
    // status is not what comes back.
    ConfigModel& model = OpenWith<ConfigModel>();
    model.answer = false;
    model.errorStatus = bam::kStatusOutOfRange;
    const std::string path = WriteFile("<cfg><linerate>106.25</linerate></cfg>");
    ConfigurationSettings host = HostRecord();
    // The refused apply gives BERTMGR_FAILED, not the kStatusOutOfRange left in errorStatus.
    EXPECT_EQ(ztbertmgr_LoadConfigurationFromFile(instance_, path.c_str(), &host, true), BERTMGR_FAILED);
    EXPECT_EQ(model.applied.size(), 1u);
    EXPECT_TRUE(SameBytes(HostRecord(), host));
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_LoadConfigurationFromFile started", "LoadConfigurationFromFile started",
                     "LoadConfigurationFromFile Finished : 0", "ztbertmgr_LoadConfigurationFromFile Finished : 0"}));
}

// A missing file makes the reader fail before any apply.
TEST_F(ConfigExports, LoadOfAMissingFile) {
    ConfigModel& model = OpenWith<ConfigModel>();
    model.errorStatus = bam::kStatusOutOfRange;
    ConfigurationSettings host = HostRecord();
    ::testing::internal::CaptureStderr();
    // The status preset in errorStatus comes back as BERTMGR_OUT_OF_RANGE.
    EXPECT_EQ(ztbertmgr_LoadConfigurationFromFile(instance_, "/nonexistent/zt.xml", &host, true), BERTMGR_OUT_OF_RANGE);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error loading XML file!\n");
    EXPECT_TRUE(model.applied.empty());
    EXPECT_TRUE(SameBytes(HostRecord(), host));
    EXPECT_EQ(logs_.Messages().back(), "ztbertmgr_LoadConfigurationFromFile Finished : 0");
}

// ---- Apply to all channels, user patterns, null records -----------------------------------------

TEST_F(ConfigExports, ApplyToAllChannelsDeliversTheSettingAndWritesNothingBack) {
    // Both apply-to-all exports pass the host's setting to the model together with the apply flag,
    // and copy nothing back.
    ConfigModel& model = OpenWith<ConfigModel>();
    // This byte reappears in the model's TX setting, so the double pattern there is filled from
    // the active configuration, not from the host.
    model.activeConfig.userDoublePattern[0].secondByte = 0x3C;

    ConfigurationSettingForAllRX rx{};
    rx.patternType = bam::PRBS23;
    rx.vgaGain = 6;
    EXPECT_EQ(ztbertmgr_ApplyToAllRxChannels(instance_, &rx, false), BERTMGR_SUCCESS);
    ASSERT_EQ(model.rx.size(), 1u);
    EXPECT_EQ(model.rx[0].patternType, bam::PRBS23);
    EXPECT_EQ(model.rx[0].vgaGain, 6);
    // The model wrote -99 into its copy; the host's vgaGain still reads 6.
    EXPECT_EQ(rx.vgaGain, 6);
    EXPECT_FALSE(model.applyFlags.back());

    ConfigurationSettingForAllTX tx{};
    tx.patternType = bam::USERDEFINED;
    tx.amplitudeResult = 1;
    tx.noiseBurstRateResult = 2.0;
    tx.userPattern.secondWord = 0xABCDEF;
    EXPECT_EQ(ztbertmgr_ApplyToAllTxChannels(instance_, &tx, true), BERTMGR_SUCCESS);
    ASSERT_EQ(model.tx.size(), 1u);
    EXPECT_EQ(model.tx[0].userPattern.secondWord, 0xABCDEFu);
    EXPECT_EQ(model.tx[0].userDoublePattern.secondByte, 0x3C);
    EXPECT_TRUE(model.applyFlags.back());
    // The host's result fields keep the 1 and 2.0 it set, although the model wrote 777 and 1.5.
    EXPECT_EQ(tx.amplitudeResult, 1);
    EXPECT_EQ(tx.noiseBurstRateResult, 2.0);
    EXPECT_EQ(logs_.Messages().back(), "ztbertmgr_ApplyToAllTxChannels Finished : 1");
}

TEST_F(ConfigExports, UserPatternReachesTheModel) {
    ConfigModel& model = OpenWith<ConfigModel>();
    UserDefinedPatternDefinition pattern;
    // Distinct values in all four fields, so a swap between them would fail the checks below.
    pattern.firstWord = 0x0123456789ABCDEFull;
    pattern.firstByte = 0x40;
    pattern.secondWord = 0xFEDCBA9876543210ull;
    pattern.secondByte = 0x3F;
    EXPECT_EQ(ztbertmgr_setUserDefinedPattern(instance_, 2, pattern, true), BERTMGR_SUCCESS);
    ASSERT_EQ(model.patterns.size(), 1u);
    EXPECT_EQ(model.channels[0], 2);
    EXPECT_EQ(model.patterns[0].firstWord, pattern.firstWord);
    EXPECT_EQ(model.patterns[0].firstByte, pattern.firstByte);
    EXPECT_EQ(model.patterns[0].secondWord, pattern.secondWord);
    EXPECT_EQ(model.patterns[0].secondByte, pattern.secondByte);
    EXPECT_TRUE(model.applyFlags[0]);

    model.answer = false;
    // When the model refuses, it sets out-of-range and the export returns BERTMGR_OUT_OF_RANGE.
    EXPECT_EQ(ztbertmgr_setUserDefinedPattern(instance_, 20, pattern, false), BERTMGR_OUT_OF_RANGE);
    EXPECT_EQ(logs_.Messages().back(), "ztbertmgr_setUserDefinedPattern Finished : 0");
}

// A null record pointer answers 1 before any instrument call.
TEST_F(ConfigExports, NullRecordsAreRefusedBeforeTheInstrument) {
    ConfigModel& model = OpenWith<ConfigModel>();
    // A preset status that none of these calls returns: a null record gives BERTMGR_FAILED
    // whatever the model last left.
    model.errorStatus = bam::kStatusNotSupported;
    const struct {
        const char* name;
        std::function<BERTMGR_STATUS()> call;
    } cases[] = {
        {"ztbertmgr_getActiveConfig", [this] { return ztbertmgr_getActiveConfig(instance_, nullptr); }},
        {"ztbertmgr_GetActiveConfig", [this] { return ztbertmgr_GetActiveConfig(instance_, nullptr); }},
        {"ztbertmgr_LoadConfigurationFromFile",
         [this] { return ztbertmgr_LoadConfigurationFromFile(instance_, ZT_SAMPLE_CONFIGURATION, nullptr, true); }},
        {"ztbertmgr_ApplyToAllRxChannels", [this] { return ztbertmgr_ApplyToAllRxChannels(instance_, nullptr, true); }},
        {"ztbertmgr_ApplyToAllTxChannels", [this] { return ztbertmgr_ApplyToAllTxChannels(instance_, nullptr, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs_.Clear();
        EXPECT_EQ(c.call(), BERTMGR_FAILED);
        // "etActiveConfig" matches both reads, which log a lowercase "finished"; the other exports
        // log "Finished".
        const std::string lower = std::string(c.name).find("etActiveConfig") != std::string::npos ? " finished : 0"
                                                                                                  : " Finished : 0";
        EXPECT_EQ(logs_.Messages(), (Lines{std::string(c.name) + " started", std::string(c.name) + lower}));
    }
    // None of the models' logs grew, so each refusal came before the instrument was called.
    EXPECT_TRUE(model.handed.empty());
    EXPECT_TRUE(model.applied.empty());
    EXPECT_TRUE(model.rx.empty());
    EXPECT_TRUE(model.tx.empty());
}

// Log records name the export's own signature.
TEST_F(ConfigExports, RecordsCarryTheExportSignature) {
    // The two calls' first and last records are compared with the export signatures.
    OpenGeneric();
    ConfigurationSettings host = HostRecord();
    ztbertmgr_getActiveConfig(instance_, &host);
    ztbertmgr_setActiveConfig(instance_, host, false);
    // The front record belongs to getActiveConfig's start and the back one to setActiveConfig's
    // end.
    const auto records = logs_.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().function, "BERTMGR_STATUS ztbertmgr_getActiveConfig(ztbertmgr*, ConfigurationSettings*)");
    EXPECT_EQ(records.back().function, "BERTMGR_STATUS ztbertmgr_setActiveConfig(ztbertmgr*, ConfigurationSettings, bool)");
    // The file field holds the library name, not a source path.
    EXPECT_EQ(records.back().file, "BertAcquisitionManagerLib");
}

// The example host's configuration step on the model it drives: the sample file leaves the
// transmitters of the channels it configures on, so the acquisition that follows runs on
// enabled generators.
class ExampleConfiguration : public zttest::InstanceTest {
protected:
    // Replaces the default simulator profile with board id 8115 and eight channels.
    ztsim::Profile InitialProfile() const override {
        ztsim::Profile profile;
        profile.boardId = 8115;
        profile.channelCount = 8;
        return profile;
    }
};

TEST_F(ExampleConfiguration, ConfiguredChannelsKeepTheirTransmittersOn) {
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ASSERT_EQ(ztbertmgr_initializeInstance(instance_, InstanceParams{}), BERTMGR_SUCCESS); // as the example does
    // The example's configuration step with the sample file is expected to return 0.
    ASSERT_EQ(RunConfigurationStep(instance_, ZT_SAMPLE_CONFIGURATION), 0);
    constexpr int kTxEnable = 0x205;
    // For each configured channel, the simulator's copy of that register for the channel must read
    // 1.
    for (int c = 0; c < kConfiguredChannels; ++c) {
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(kTxEnable, c)), 1) << "channel " << c;
    }
    // The active configuration read back reports the same transmitters as enabled.
    ConfigurationSettings active{};
    ASSERT_EQ(ztbertmgr_GetActiveConfig(instance_, &active), BERTMGR_SUCCESS);
    for (int c = 0; c < kConfiguredChannels; ++c) {
        EXPECT_TRUE(active.txEnable[c]) << "channel " << c;
    }
}

} // namespace
