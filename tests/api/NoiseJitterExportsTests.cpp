// Noise, jitter, rate-deviation and transmitter-optimisation exports: how the host's arguments
// reach the instrument, the log pairs, the statuses, the guarded setters and the members that
// depart from the common frame.
#include "tests/api/RecordingBert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using zttest::RecordingBert;
using Lines = std::vector<std::string>;

// Which log lines an export writes: Plain its own start and finish, Guarded the same pair with
// "getDataAcquireStatus && " in front of the name, Nested the export's pair with the operation's
// pair inside it.
enum class Style { Plain, Guarded, Nested };

struct Row {
    const char* name;
    // Takes the instance so that each helper can call the row with a connected, a null or an
    // unconnected record.
    std::function<BERTMGR_STATUS(ztbertmgr*)> call;
    const char* expected; // the operation call the model saw
    // Most rows are Plain, so only the others need to set it.
    Style style = Style::Plain;
    const char* operation = nullptr; // Nested: the operation's own log pair
};

// Global so that a capture-less lambda can pass its address.
double g_noiseRate = 26.5625;

PatternConfig HostPattern() {
    PatternConfig pattern{};
    pattern.patternType = 14; // SSPRQ
    pattern.invert = true;
    // A non-zero value, so the expected "0" in the model's call shows that this field does not
    // reach the instrument.
    pattern.carried = 0x1234;
    return pattern;
}

const std::vector<Row>& Rows() {
    // Built once on first use and shared by every test. ztbertmgr_enableFMSJ appears twice, once
    // with each flag value.
    static const std::vector<Row> rows = {
        {"ztbertmgr_setNoiseLinerate", [](ztbertmgr* i) { return ztbertmgr_setNoiseLinerate(i, &g_noiseRate, true); },
         "SetNoiseLinerate(26.5625,1)", Style::Guarded},
        {"ztbertmgr_enableNoise", [](ztbertmgr* i) { return ztbertmgr_enableNoise(i, 3, true, false); },
         "EnableNoise(3,1,0)"},
        {"ztbertmgr_setNoiseLevel", [](ztbertmgr* i) { return ztbertmgr_setNoiseLevel(i, 2, -40, true); },
         "SetNoiseLevel(2,-40,1)"},
        // Only the type and the inversion cross; the carried word starts at 0 on the instrument side.
        {"ztbertmgr_setNoiseTxPattern", [](ztbertmgr* i) { return ztbertmgr_setNoiseTxPattern(i, 1, HostPattern(), true); },
         "SetNoiseTxPattern(1,14,1,0,1)", Style::Nested, "SetNoiseTxPattern"},
        {"ztbertmgr_setShallowLoopback", [](ztbertmgr* i) { return ztbertmgr_setShallowLoopback(i, true, false); },
         "SetShallowLoopback(1,0)", Style::Guarded},
        {"ztbertmgr_setNoiseStatus", [](ztbertmgr* i) { return ztbertmgr_setNoiseStatus(i, false, true); },
         "SetNoiseStatus(0,1)"},
        {"ztbertmgr_setNoiseBurstRate",
         [](ztbertmgr* i) {
             // The rate written back is discarded here; BurstRateReachesTheHostOnlyOnSuccess
             // checks it.
             double obtained = 0;
             return ztbertmgr_setNoiseBurstRate(i, 2, 1.5, &obtained, false);
         },
         "SetNoiseBurstRate(2,1.5,0)", Style::Nested, "SetNoiseBurstRate"},
        {"ztbertmgr_setNoiseAmplitude_mV", [](ztbertmgr* i) { return ztbertmgr_setNoiseAmplitude_mV(i, 0, 120, true); },
         "SetNoiseAmplitude_mV(0,120,1)"},
        {"ztbertmgr_EnablePM", [](ztbertmgr* i) { return ztbertmgr_EnablePM(i, true, 300, false); },
         "EnablePM(1,300,0)"},
        {"ztbertmgr_enablePMSJ", [](ztbertmgr* i) { return ztbertmgr_enablePMSJ(i, true, false); }, "EnablePM(1,1,0)"},
        {"ztbertmgr_setPMAmplitude", [](ztbertmgr* i) { return ztbertmgr_setPMAmplitude(i, 40000, true); },
         "SetPMamplitude(40000,1)"},
        {"ztbertmgr_setPMFrequency", [](ztbertmgr* i) { return ztbertmgr_setPMFrequency(i, 65535, true); },
         "SetPMfrequency(65535,1)"},
        {"ztbertmgr_enablePMRJ", [](ztbertmgr* i) { return ztbertmgr_enablePMRJ(i, true, true); }, "EnablePMRJ(1,1)"},
        {"ztbertmgr_setPMRJAmplitude", [](ztbertmgr* i) { return ztbertmgr_setPMRJAmplitude(i, 7, false); },
         "SetPMRJamplitude(7,0)"},
        {"ztbertmgr_setPMPhaseShift", [](ztbertmgr* i) { return ztbertmgr_setPMPhaseShift(i, 90, true); },
         "SetPMPhaseShift(90,1)"},
        {"ztbertmgr_setPMBUJAmplitude", [](ztbertmgr* i) { return ztbertmgr_setPMBUJAmplitude(i, 12, true); },
         "SetPMPRBBSamplitude(12,1)"},
        {"ztbertmgr_setPMDataSwing", [](ztbertmgr* i) { return ztbertmgr_setPMDataSwing(i, 500, false); },
         "SetPMdataSwing(500,0)"},
        {"ztbertmgr_setPMDataPattern", [](ztbertmgr* i) { return ztbertmgr_setPMDataPattern(i, 3, true); },
         "SetPMdataPattern(3,1)"},
        {"ztbertmgr_SetPMAmplitudeUI", [](ztbertmgr* i) { return ztbertmgr_SetPMAmplitudeUI(i, 2, 1000.5, 0.25, true); },
         "SetPMAmplitudeUI(2,1000.5,0.25,1)"},
        {"ztbertmgr_setPMAmplitudeUI", [](ztbertmgr* i) { return ztbertmgr_setPMAmplitudeUI(i, -1, 80, 1.5, false); },
         "SetPMAmplitudeUI(-1,80,1.5,0)"},
        {"ztbertmgr_setPMSJAmplitude_ps", [](ztbertmgr* i) { return ztbertmgr_setPMSJAmplitude_ps(i, 15, true); },
         "SetPMAmplitude_ps(15,1)"},
        {"ztbertmgr_EnableFM", [](ztbertmgr* i) { return ztbertmgr_EnableFM(i, 5, 7, false); }, "EnableFM(5,7,0)"},
        // The reverse arrangement: 0 as the on argument, the host's flag as the value.
        {"ztbertmgr_enableFMSJ", [](ztbertmgr* i) { return ztbertmgr_enableFMSJ(i, true, true); }, "EnableFM(0,1,1)"},
        {"ztbertmgr_enableFMSJ", [](ztbertmgr* i) { return ztbertmgr_enableFMSJ(i, false, false); },
         "EnableFM(0,0,0)"},
        {"ztbertmgr_setFMAmplitude", [](ztbertmgr* i) { return ztbertmgr_setFMAmplitude(i, 65535, false); },
         "SetFMamplitude(65535,0)"},
        {"ztbertmgr_setFMFrequency", [](ztbertmgr* i) { return ztbertmgr_setFMFrequency(i, 65535, true); },
         "SetFMfrequency(65535,1)"},
        {"ztbertmgr_enableFMRJ", [](ztbertmgr* i) { return ztbertmgr_enableFMRJ(i, false, true); }, "EnableFMRJ(0,1)"},
        {"ztbertmgr_setFMRJAmplitude", [](ztbertmgr* i) { return ztbertmgr_setFMRJAmplitude(i, 9, true); },
         "SetFMRJamplitude(9,1)"},
        {"ztbertmgr_setFMPhaseShift", [](ztbertmgr* i) { return ztbertmgr_setFMPhaseShift(i, 180, false); },
         "SetFMShift(180,0)"},
        {"ztbertmgr_setFMSJAmplitude_ps", [](ztbertmgr* i) { return ztbertmgr_setFMSJAmplitude_ps(i, -4, true); },
         "SetFMAmplitude_ps(-4,1)"},
        {"ztbertmgr_SetRateDeviation", [](ztbertmgr* i) { return ztbertmgr_SetRateDeviation(i, 100, -2, true); },
         "SetRateDeviation(100,-2,1)"},
        {"ztbertmgr_setRateDeviation", [](ztbertmgr* i) { return ztbertmgr_setRateDeviation(i, -5, 3, false); },
         "SetRateDeviation(-5,3,0)"},
    };
    return rows;
}

// For example, the Nested row ztbertmgr_setNoiseBurstRate failing gives its started line,
// SetNoiseBurstRate started, SetNoiseBurstRate Finished : 0, and then its own Finished : 0.
Lines ExpectedLogs(const Row& row, bool result) {
    const std::string name = row.name;
    const std::string r = result ? "1" : "0";
    switch (row.style) {
    case Style::Plain: return {name + " started", name + " Finished : " + r};
    case Style::Guarded:
        return {"getDataAcquireStatus && " + name + " started", "getDataAcquireStatus && " + name + " Finished : " + r};
    case Style::Nested:
        return {name + " started", std::string(row.operation) + " started",
                std::string(row.operation) + " Finished : " + r, name + " Finished : " + r};
    }
    // Reached only by a Style value outside the three handled above.
    return {};
}

class NoiseJitterExports : public zttest::RecordingTest {};

TEST_F(NoiseJitterExports, ForwardTheHostsArgumentsAndLogTheirPair) {
    // Runs every row against the recording model and checks both the call it saw and the log pair
    // from ExpectedLogs.
    ExpectEachForwarded(Rows(), ExpectedLogs);
}

TEST_F(NoiseJitterExports, RefusalAnswersTheStatusTheOperationLeft) {
    // Runs every row against a refusal with each of the statuses 4, 8 and 9, checking that the
    // export passes on the status the operation left.
    ExpectEachRefusal(Rows(), {4, 8, 9}, ExpectedLogs);
}

TEST_F(NoiseJitterExports, NullInstanceAndUnconnectedRecordReachNothing) {
    // Only the members that log before their checks leave a record.
    ExpectNoneReachedWithoutAConnection(Rows(), [](const Row& row) {
        // Nested rows log their start before the checks, so a refused call still leaves that one
        // line; the other styles leave nothing.
        return row.style == Style::Nested ? Lines{std::string(row.name) + " started"} : Lines{};
    });
}

TEST_F(NoiseJitterExports, GuardedSettersWaitForTheAcquisitionToEnd) {
    model_->acquiring = true;
    // The refusal comes from the acquisition check, so the answer must be BERTMGR_FAILED and not
    // the status this model would leave.
    model_->failStatus = 8; // a refusal must not answer it: the acquisition test leaves 1
    EXPECT_EQ(ztbertmgr_setNoiseLinerate(instance_, &g_noiseRate, true), BERTMGR_FAILED);
    EXPECT_EQ(ztbertmgr_setShallowLoopback(instance_, true, true), BERTMGR_FAILED);
    // Neither setter reached the model while acquiring.
    EXPECT_TRUE(model_->Calls().empty());
    EXPECT_EQ(logs_.Messages(), (Lines{"getDataAcquireStatus && ztbertmgr_setNoiseLinerate started",
                                       "getDataAcquireStatus && ztbertmgr_setNoiseLinerate Finished : 0",
                                       "getDataAcquireStatus && ztbertmgr_setShallowLoopback started",
                                       "getDataAcquireStatus && ztbertmgr_setShallowLoopback Finished : 0"}));

    model_->acquiring = false;
    EXPECT_EQ(ztbertmgr_setNoiseLinerate(instance_, &g_noiseRate, true), BERTMGR_SUCCESS);
    // Once the acquisition ends, the same call goes through with the host's rate.
    EXPECT_EQ(model_->Calls(), Lines{"SetNoiseLinerate(26.5625,1)"});
}

TEST_F(NoiseJitterExports, NestedRecordsCarryTheExportsSignature) {
    ASSERT_EQ(ztbertmgr_setNoiseTxPattern(instance_, 0, PatternConfig{}, false), BERTMGR_SUCCESS);
    const auto records = logs_.Records();
    // The export's pair and the operation's pair inside it.
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records) {
        // All four lines, including the operation's own pair, are logged under the export's
        // signature.
        EXPECT_EQ(record.function, "BERTMGR_STATUS ztbertmgr_setNoiseTxPattern(ztbertmgr*, int, PatternConfig, bool)");
    }
}

TEST_F(NoiseJitterExports, BurstRateReachesTheHostOnlyOnSuccess) {
    double obtained = -1.0;
    EXPECT_EQ(ztbertmgr_setNoiseBurstRate(instance_, 1, 3.0, &obtained, true), BERTMGR_SUCCESS);
    // On success, the rate the model obtained is written to the host's double.
    EXPECT_EQ(obtained, RecordingBert::kBurstRate);

    // No place to put it: the call still runs and nothing is written.
    EXPECT_EQ(ztbertmgr_setNoiseBurstRate(instance_, 1, 3.0, nullptr, true), BERTMGR_SUCCESS);

    // The model now refuses and leaves status 4, which the export hands back as
    // BERTMGR_OUT_OF_RANGE.
    model_->answer = false;
    model_->failStatus = 4;
    obtained = -1.0;
    EXPECT_EQ(ztbertmgr_setNoiseBurstRate(instance_, 1, 3.0, &obtained, true), BERTMGR_OUT_OF_RANGE);
    // A refused call leaves the host's value as it was.
    EXPECT_EQ(obtained, -1.0);

    obtained = -1.0;
    // A null instance is refused before anything is written through the pointer.
    EXPECT_EQ(ztbertmgr_setNoiseBurstRate(nullptr, 1, 3.0, &obtained, true), BERTMGR_NULL_INSTANCE);
    EXPECT_EQ(obtained, -1.0);
}

TEST_F(NoiseJitterExports, TransmitterOptimisationIgnoresTheOperationsFalse) {
    // Only the first two taps are set; the rest are zero.
    short taps[16] = {5, 6};
    EXPECT_EQ(ztbertmgr_SetTXOptimization(instance_, taps), BERTMGR_SUCCESS);
    // The export wrote -1 into the first tap, and the model received 6.
    EXPECT_EQ(taps[0], -1);
    // The export reports success whatever the model's operation returned.
    EXPECT_EQ(model_->Calls(), Lines{"SetTXOptimization(6)"});
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_SetTXOptimization started", "ztbertmgr_SetTXOptimization Finished : 1"}));
}

TEST_F(NoiseJitterExports, TransmitterOptimisationWithoutAnArrayIsNoSuccess) {
    // A null array fails before the model is called and before anything is logged.
    EXPECT_EQ(ztbertmgr_SetTXOptimization(instance_, nullptr), BERTMGR_FAILED);
    EXPECT_TRUE(model_->Calls().empty());
    EXPECT_TRUE(logs_.Messages().empty());
    // A null instance is checked before the array, so it answers BERTMGR_NULL_INSTANCE with or
    // without taps.
    EXPECT_EQ(ztbertmgr_SetTXOptimization(nullptr, nullptr), BERTMGR_NULL_INSTANCE);
    short taps[16] = {};
    EXPECT_EQ(ztbertmgr_SetTXOptimization(nullptr, taps), BERTMGR_NULL_INSTANCE);
    ztbertmgr* unconnected = ztbertmgr_createInstance();
    // An unconnected instance is also checked before the array.
    EXPECT_EQ(ztbertmgr_SetTXOptimization(unconnected, nullptr), BERTMGR_NOT_CONNECTED);
    EXPECT_EQ(ztbertmgr_SetTXOptimization(unconnected, taps), BERTMGR_NOT_CONNECTED);
    ztbertmgr_destroyInstance(unconnected);
}

// The generic instrument: its shared operations and refusals as the host sees them.
class NoiseJitterOnTheGenericInstrument : public zttest::InstanceTest {};

TEST_F(NoiseJitterOnTheGenericInstrument, SharedOperationsAndRefusals) {
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);

    // The normalised window lands in the first seven taps; the rest stay as they were.
    short taps[16] = {100, 0, 0, 0, 0, 0, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0};
    // 100 in the first tap comes back as 1000 in the seventh, the first six are cleared, and the
    // 500 at index 9 is kept.
    EXPECT_EQ(ztbertmgr_SetTXOptimization(instance_, taps), BERTMGR_SUCCESS);
    const short expected[16] = {0, 0, 0, 0, 0, 0, 1000, 0, 0, 500, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(taps, taps + 16, expected));

    // Both spellings of the rate-deviation export succeed on the generic instrument.
    EXPECT_EQ(ztbertmgr_SetRateDeviation(instance_, 1, 2, true), BERTMGR_SUCCESS);
    EXPECT_EQ(ztbertmgr_setRateDeviation(instance_, 1, 2, true), BERTMGR_SUCCESS);

    // A model without the feature answers through the base body: 8.
    EXPECT_EQ(ztbertmgr_setPMFrequency(instance_, 1, true), BERTMGR_NOT_SUPPORTED);
    // The Nested export passes the same not-supported answer through.
    EXPECT_EQ(ztbertmgr_setNoiseTxPattern(instance_, 0, PatternConfig{}, true), BERTMGR_NOT_SUPPORTED);
    double rate = 10.0;
    // The guarded setter, once past its acquisition check, answers not supported as well.
    EXPECT_EQ(ztbertmgr_setNoiseLinerate(instance_, &rate, true), BERTMGR_NOT_SUPPORTED);
}

} // namespace
