// The generic instrument object: its starting state, its refusals, its constant answers, the
// copy rule, and the configuration record and enumerations it is built on.
#include "core/IBert.h"
#include "tests/support/ProbeBert.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
// The public header has records of the same names.
using ZT::BertAcquisitionManager::AdvancedAmplitude;
using ZT::BertAcquisitionManager::ErrorStruct;
using ZT::BertAcquisitionManager::PatternConfig;
using ZT::BertAcquisitionManager::ConfigurationSettings; // not the public record of that name

using zttest::ProbeBert;

// The expected base behaviour of one operation, as checked by the switch in the first test.
// Refuses means the call returns false and the status becomes kStatusNotSupported. False means it
// returns false and leaves the status alone. True means it returns true and leaves the status
// alone. TrueStatus1 means it returns true and the status becomes kStatusFailed.
enum class Base { Refuses, False, True, TrueStatus1 };

// One table row: the label that SCOPED_TRACE reports when a check fails, the expected base
// behaviour, and a callable that runs the operation on any IBert and hands back its bool result.
struct Operation {
    const char* name;
    Base base;
    std::function<bool(IBert&)> call;
};

// Builds a new table on every call. Reference and pointer arguments point at function-local
// statics, so the lambdas need no captures and those targets outlive the returned vector. The
// statics persist across calls and are shared by every row, so a value one operation writes is
// what the next operation sees. The tests check only results and status, never these values.
std::vector<Operation> Operations() {
    static double number = 0.0;
    static int integer = 0;
    static bool flag = false;
    static unsigned short word = 0;
    // Kept empty here. They go to the Load... and LoadFrequenciesofCalibration rows, and no check
    // reads back what those calls leave in them.
    static std::vector<double> doubles;
    static std::vector<int> ints;
    static std::vector<unsigned short> words;
    // One record shared by GetActiveConfig, SetActiveConfig and LoadConfigurationFromFile.
    static ConfigurationSettings config;
    static ConfigurationSettingForAllTXIbert allTx;
    static ConfigurationSettingForAllRXIbert allRx;
    static LINK_TRAINING_STATUS training = LINK_TRAINING_NONE;
    // Six slots for the SetLinkTraining row. Beside it, two register words to match the count of 2
    // that the WriteAddress row passes.
    static int results[6];
    static unsigned short registerWords[2];
    // A value-initialised local, qualified to pick this namespace's record. Because it is not
    // static, the three pattern rows capture a copy of it by value.
    const ZT::BertAcquisitionManager::PatternConfig pattern{}; // the public header has one too
    // Row order does not matter, because the test resets the status before each call. Overloaded
    // names carry the parameter kind in the label, such as GetCDRLock(int&) and GetCDRLock(bool&),
    // so a trace points at the right overload.
    return {
        {"Connect", Base::Refuses, [](IBert& b) { return b.Connect('a'); }},
        {"Disconnect", Base::Refuses, [](IBert& b) { return b.Disconnect(); }},
        {"GetClockOut", Base::Refuses, [](IBert& b) { return b.GetClockOut(number, true); }},
        {"GetActiveConfig", Base::Refuses, [](IBert& b) { return b.GetActiveConfig(config, true); }},
        {"SetLinerate", Base::Refuses, [](IBert& b) { return b.SetLinerate(&number, true); }},
        {"SetTxPattern", Base::Refuses, [pattern](IBert& b) { return b.SetTxPattern(0, pattern, true); }},
        {"SetRxPattern", Base::Refuses, [pattern](IBert& b) { return b.SetRxPattern(0, pattern, true); }},
        {"SetEyeMode", Base::Refuses, [](IBert& b) { return b.SetEyeMode(NRZ, true); }},
        {"SetClockSource", Base::Refuses, [](IBert& b) { return b.SetClockSource(IBERT_CLOCKSOURCE::INTERNAL, true, 0); }},
        {"CommitConfig", Base::Refuses, [](IBert& b) { return b.CommitConfig(); }},
        {"SetClockMode", Base::False, [](IBert& b) { return b.SetClockMode(IBERT_CLOCKMODE::CDR, true); }},
        {"LoadSJCalibrationValues", Base::False, [](IBert& b) { return b.LoadSJCalibrationValues(0, doubles, false, true); }},
        {"SetRateDeviation", Base::True, [](IBert& b) { return b.SetRateDeviation(0, 1, true); }},
        {"LoadNoiseCalibrationValues", Base::Refuses, [](IBert& b) { return b.LoadNoiseCalibrationValues(0, doubles, true); }},
        {"SetDivider", Base::Refuses, [](IBert& b) { return b.SetDivider(4, true); }},
        {"SetAmplitude", Base::Refuses, [](IBert& b) { return b.SetAmplitude(0, 500, true); }},
        {"SetMainTap", Base::Refuses, [](IBert& b) { return b.SetMainTap(0, 1, true); }},
        {"SetPostEmphasis", Base::Refuses, [](IBert& b) { return b.SetPostEmphasis(0, 1, true); }},
        {"SetPreEmphasis", Base::Refuses, [](IBert& b) { return b.SetPreEmphasis(0, 1, true); }},
        {"SetInnerEyeLevel", Base::Refuses, [](IBert& b) { return b.SetInnerEyeLevel(0, 1, true); }},
        {"SetOutterEyeLevel", Base::Refuses, [](IBert& b) { return b.SetOutterEyeLevel(0, 1, true); }},
        {"SetScalingLevel", Base::Refuses, [](IBert& b) { return b.SetScalingLevel(0, 100, true); }},
        {"SetAdvancedAmplitude", Base::Refuses, [](IBert& b) { return b.SetAdvancedAmplitude(0, AdvancedAmplitude{}, integer, true); }},
        {"SetFECMode", Base::Refuses, [](IBert& b) { return b.SetFECMode(FEC_50G_KP, FEC_Idle, true); }},
        {"SetGrayCoding", Base::Refuses, [](IBert& b) { return b.SetGrayCoding(true, true); }},
        {"GetGrayCoding", Base::Refuses, [](IBert& b) { return b.GetGrayCoding(&flag); }},
        {"RxEnable", Base::Refuses, [](IBert& b) { return b.RxEnable(0, true); }},
        {"TxEnable", Base::Refuses, [](IBert& b) { return b.TxEnable(0, true); }},
        {"GetTxStatus", Base::Refuses, [](IBert& b) { return b.GetTxStatus(0, &flag); }},
        {"GetRxStatus", Base::Refuses, [](IBert& b) { return b.GetRxStatus(0, &flag); }},
        {"SetErrorRate", Base::Refuses, [](IBert& b) { return b.SetErrorRate(0, 1e-6, number, true); }},
        {"SetErrorInsertion", Base::Refuses, [](IBert& b) { return b.SetErrorInsertion(0, ErrorStruct{}, true); }},
        {"StopErrorInsertion", Base::Refuses, [](IBert& b) { return b.StopErrorInsertion(0, true); }},
        {"SaveOptimalSettings", Base::Refuses, [](IBert& b) { return b.SaveOptimalSettings(0, 1, {}, true); }},
        {"SaveCalibrationValues", Base::Refuses, [](IBert& b) { return b.SaveCalibrationValues(0, 1, {}, true); }},
        {"LoadOptimalSettings", Base::Refuses, [](IBert& b) { return b.LoadOptimalSettings(0, 1, ints, true); }},
        {"LoadCalibrationValues", Base::Refuses, [](IBert& b) { return b.LoadCalibrationValues(0, 1, doubles, true); }},
        {"SetTapsMode", Base::Refuses, [](IBert& b) { return b.SetTapsMode(_7TAPS, true); }},
        {"InitializeCalibrations", Base::False, [](IBert& b) { return b.InitializeCalibrations(true); }},
        {"InitializeNoiseCalibrations", Base::Refuses, [](IBert& b) { return b.InitializeNoiseCalibrations(true); }},
        {"InitializeJitterCalibrations", Base::Refuses, [](IBert& b) { return b.InitializeJitterCalibrations(true); }},
        {"WriteAddress", Base::Refuses, [](IBert& b) { return b.WriteAddress(0x10, registerWords, 2); }},
        {"SetDSPmode", Base::Refuses, [](IBert& b) { return b.SetDSPmode(0, IBERT_DSPMODE(1), true); }},
        {"SetActiveConfig", Base::Refuses, [](IBert& b) { return b.SetActiveConfig(config, true); }},
        {"SetNoiseLinerate", Base::Refuses, [](IBert& b) { return b.SetNoiseLinerate(&number, true); }},
        {"EnableNoise", Base::Refuses, [](IBert& b) { return b.EnableNoise(0, true, true); }},
        {"SetNoiseLevel", Base::Refuses, [](IBert& b) { return b.SetNoiseLevel(0, 3, true); }},
        {"SetNoiseTxPattern", Base::Refuses, [pattern](IBert& b) { return b.SetNoiseTxPattern(0, pattern, true); }},
        {"SetNoiseEyeMode", Base::Refuses, [](IBert& b) { return b.SetNoiseEyeMode(PAM4, true); }},
        {"SetShallowLoopback", Base::Refuses, [](IBert& b) { return b.SetShallowLoopback(true, true); }},
        {"SetNoiseStatus", Base::Refuses, [](IBert& b) { return b.SetNoiseStatus(true, true); }},
        {"SetNoiseBurstRate", Base::Refuses, [](IBert& b) { return b.SetNoiseBurstRate(0, 1.0, number, true); }},
        {"SetUserDefinedPattern", Base::Refuses, [](IBert& b) { return b.SetUserDefinedPattern(0, UserDefinedPatternDefinition{}, true); }},
        {"ReApplyConfiguration", Base::Refuses, [](IBert& b) { return b.ReApplyConfiguration(0xFFFF); }},
        {"SetAFETrim", Base::Refuses, [](IBert& b) { return b.SetAFETrim(IBERT_AFETRIM_OPT(1), true); }},
        {"SetCDRChannelSource", Base::Refuses, [](IBert& b) { return b.SetCDRChannelSource(1); }},
        {"SetCDRdivider", Base::Refuses, [](IBert& b) { return b.SetCDRdivider(2); }},
        {"SetCTLE", Base::Refuses, [](IBert& b) { return b.SetCTLE(0, 3, true); }},
        {"EnablePM", Base::Refuses, [](IBert& b) { return b.EnablePM(1, 10, true); }},
        {"SetPMamplitude", Base::Refuses, [](IBert& b) { return b.SetPMamplitude(10, true); }},
        {"SetPMfrequency", Base::Refuses, [](IBert& b) { return b.SetPMfrequency(70000, true); }},
        {"EnablePMRJ", Base::Refuses, [](IBert& b) { return b.EnablePMRJ(1, true); }},
        {"SetPMRJamplitude", Base::Refuses, [](IBert& b) { return b.SetPMRJamplitude(1, true); }},
        {"SetPMPhaseShift", Base::Refuses, [](IBert& b) { return b.SetPMPhaseShift(1, true); }},
        {"SetPMPRBBSamplitude", Base::Refuses, [](IBert& b) { return b.SetPMPRBBSamplitude(1, true); }},
        {"SetPMdataSwing", Base::Refuses, [](IBert& b) { return b.SetPMdataSwing(1, true); }},
        {"SetPMdataPattern", Base::Refuses, [](IBert& b) { return b.SetPMdataPattern(1, true); }},
        {"EnableFM", Base::Refuses, [](IBert& b) { return b.EnableFM(1, 10, true); }},
        {"SetFMamplitude", Base::Refuses, [](IBert& b) { return b.SetFMamplitude(10, true); }},
        {"SetFMfrequency", Base::Refuses, [](IBert& b) { return b.SetFMfrequency(100, true); }},
        {"EnableFMRJ", Base::Refuses, [](IBert& b) { return b.EnableFMRJ(1, true); }},
        {"SetFMRJamplitude", Base::Refuses, [](IBert& b) { return b.SetFMRJamplitude(1, true); }},
        {"SetFMShift", Base::Refuses, [](IBert& b) { return b.SetFMShift(1, true); }},
        {"GetNimbusState", Base::Refuses, [](IBert& b) { return b.GetNimbusState(); }},
        {"ApplyToAllTxChannels", Base::False, [](IBert& b) { return b.ApplyToAllTxChannels(allTx, true); }},
        {"ApplyToAllRxChannels", Base::False, [](IBert& b) { return b.ApplyToAllRxChannels(allRx, true); }},
        {"SetCMISMode", Base::False, [](IBert& b) { return b.SetCMISMode(1, true); }},
        {"ReadLPModeandResetL", Base::False, [](IBert& b) { return b.ReadLPModeandResetL(flag, flag, true); }},
        {"GetInsertionCounter", Base::False, [](IBert& b) { return b.GetInsertionCounter(integer, true); }},
        {"GetCDRLock(int&)", Base::Refuses, [](IBert& b) { return b.GetCDRLock(0, integer, true); }},
        {"GetVGAgain", Base::Refuses, [](IBert& b) { return b.GetVGAgain(0, integer, true); }},
        {"SetVGAgain", Base::TrueStatus1, [](IBert& b) { return b.SetVGAgain(0, 1, 2, 3, true); }},
        {"SetPMAmplitudeUI", Base::False, [](IBert& b) { return b.SetPMAmplitudeUI(0, 0.1, 0.2, true); }},
        {"ReadLPModeandResetandModSelLQDD", Base::False, [](IBert& b) { return b.ReadLPModeandResetandModSelLQDD(flag, flag, flag, true); }},
        {"SetALBPowerSpot", Base::False, [](IBert& b) { return b.SetALBPowerSpot(0, 1, true); }},
        {"ReadALBPowerSpot", Base::Refuses, [](IBert& b) { return b.ReadALBPowerSpot(0, integer, true); }},
        {"LoadFrequenciesofCalibration(int)", Base::False, [](IBert& b) { return b.LoadFrequenciesofCalibration(0, words, true); }},
        {"SetNoiseAmplitude_mV", Base::Refuses, [](IBert& b) { return b.SetNoiseAmplitude_mV(0, 10, true); }},
        {"SetFMAmplitude_ps", Base::Refuses, [](IBert& b) { return b.SetFMAmplitude_ps(10, true); }},
        {"SetPMAmplitude_ps", Base::Refuses, [](IBert& b) { return b.SetPMAmplitude_ps(10, true); }},
        {"GetCDRLock(bool&)", Base::Refuses, [](IBert& b) { return b.GetCDRLock(0, flag, true); }},
        {"LoadFrequenciesofCalibration", Base::Refuses, [](IBert& b) { return b.LoadFrequenciesofCalibration(words, true); }},
        {"SetMonitorClockChannel", Base::False, [](IBert& b) { return b.SetMonitorClockChannel(0, true); }},
        {"ResetConfigToDefault", Base::Refuses, [](IBert& b) { return b.ResetConfigToDefault(true); }},
        {"ReadEPPS", Base::Refuses, [](IBert& b) { return b.ReadEPPS(integer, integer, integer, integer, true); }},
        {"EnableEPPSMonitor", Base::False, [](IBert& b) { return b.EnableEPPSMonitor(1, true); }},
        {"EnableCNAloopback", Base::Refuses, [](IBert& b) { return b.EnableCNAloopback(1, true); }},
        {"ReadCurrent", Base::Refuses, [](IBert& b) { return b.ReadCurrent(integer, true); }},
        {"LoadConfigurationFromFile", Base::False, [](IBert& b) { return b.LoadConfigurationFromFile("x.xml", config, true); }},
        {"SetDaughterCardType", Base::False, [](IBert& b) { return b.SetDaughterCardType(IBERT_DAUGHTERCARD_TYPE(1), true); }},
        {"RXautodetect", Base::False, [](IBert& b) { return b.RXautodetect(0, true); }},
        {"RXPreCoder", Base::False, [](IBert& b) { return b.RXPreCoder(0, true, true); }},
        {"RXExtendedReach", Base::False, [](IBert& b) { return b.RXExtendedReach(0, true, true); }},
        {"TXPreCoder", Base::False, [](IBert& b) { return b.TXPreCoder(0, true, true); }},
        {"ReadBERPerChannel", Base::False, [](IBert& b) { return b.ReadBERPerChannel(true); }},
        {"SetLinkTraining", Base::False, [](IBert& b) { return b.SetLinkTraining(0, results, training, true); }},
        {"SetLineMode", Base::False, [](IBert& b) { return b.SetLineMode(1, true); }},
        {"ReadBERAllChannels", Base::False, [](IBert& b) { return b.ReadBERAllChannels(true); }},
        {"ReadyStartBer", Base::False, [](IBert& b) { return b.ReadyStartBer(&flag); }},
        {"GetEnabledChannels", Base::False, [](IBert& b) { return b.GetEnabledChannels(word); }},
        {"GetBerFwChannelsFinish", Base::False, [](IBert& b) { return b.GetBerFwChannelsFinish(false); }},
        {"UseCheckSum", Base::True, [](IBert& b) { return b.UseCheckSum(); }},
        {"UseRequestAck", Base::True, [](IBert& b) { return b.UseRequestAck(); }},
    };
}

// The fixture supplies Connection() and Sim(). These tests read Sim().LogSize() to check that
// nothing went over the connection.
class GenericInstrument : public zttest::SimTest {};

// Runs every row once on a single ProbeBert bound to the simulated connection. It checks the
// result and the status against the row's base behaviour, then checks that the whole pass left the
// simulator log empty.
TEST_F(GenericInstrument, AnswersEveryModelOperationWithItsBaseBehaviour) {
    ProbeBert bert(Connection());
    for (const auto& op : Operations()) {
        SCOPED_TRACE(op.name);
        // Reset before every call so a status set by one row cannot satisfy or spoil the next
        // row's check. kStatusInvalidCalibration differs from both kStatusNotSupported and
        // kStatusFailed, so a kept status cannot be confused with a set one.
        bert.errorStatus = kStatusInvalidCalibration; // a status the operation must change or keep
        const bool result = op.call(bert);
        // For example, UseCheckSum (True) must return true with the status still
        // kStatusInvalidCalibration. SetVGAgain (TrueStatus1) must also return true, but with the
        // status now kStatusFailed.
        switch (op.base) {
        case Base::Refuses:
            EXPECT_FALSE(result);
            EXPECT_EQ(bert.GetErrorStatus(), kStatusNotSupported);
            break;
        case Base::False:
            EXPECT_FALSE(result);
            EXPECT_EQ(bert.GetErrorStatus(), kStatusInvalidCalibration);
            break;
        case Base::True:
            EXPECT_TRUE(result);
            EXPECT_EQ(bert.GetErrorStatus(), kStatusInvalidCalibration);
            break;
        case Base::TrueStatus1:
            EXPECT_TRUE(result);
            EXPECT_EQ(bert.GetErrorStatus(), kStatusFailed);
            break;
        }
    }
    // Refusals and constant answers talk to nobody.
    EXPECT_EQ(Sim().LogSize(), 0u);
}

// Each output starts at a distinctive non-zero value. A call that zeroed, cleared or otherwise
// wrote its output on the way to returning false would therefore show up in the checks below.
TEST_F(GenericInstrument, RefusalsLeaveOutParametersUntouched) {
    ProbeBert bert(Connection());
    double frequency = 12.5;
    int lock = 42;
    bool locked = true;
    unsigned short channels = 0xABCD;
    // GetEnabledChannels is a False row in the table and the other three are Refuses rows. Either
    // way all four return false, and this test adds that none of them writes its output.
    EXPECT_FALSE(bert.GetClockOut(frequency, true));
    EXPECT_FALSE(bert.GetCDRLock(0, lock, true));
    // The bool& argument selects the other GetCDRLock overload, the same pair that the table lists
    // separately.
    EXPECT_FALSE(bert.GetCDRLock(0, locked, true));
    EXPECT_FALSE(bert.GetEnabledChannels(channels));
    EXPECT_EQ(frequency, 12.5);
    EXPECT_EQ(lock, 42);
    EXPECT_TRUE(locked);
    EXPECT_EQ(channels, 0xABCD);
}

// Default-constructed with no connection. The checks cover the status, the validity flags, the
// mode flags, the fixed counts, and the two configuration copies.
TEST(InstrumentObject, StartingState) {
    ProbeBert bert;
    // A fresh object reports kStatusFailed, not a neutral value, before any operation has run.
    EXPECT_EQ(bert.GetErrorStatus(), kStatusFailed);
    EXPECT_FALSE(bert.get_calIsValid());
    EXPECT_FALSE(bert.GetCalIsValid());
    EXPECT_FALSE(bert.GetNoiseCalIsValid());
    EXPECT_FALSE(bert.GetJitterCalIsValid());
    // Four channels by default. The channel-check test below overwrites numberOfChannels directly
    // to show that the guard does not follow it.
    EXPECT_EQ(bert.GetNumberOfChannels(), 4);
    EXPECT_FALSE(bert.GetELNStatus());
    EXPECT_FALSE(bert.GetNimbusStatus());
    EXPECT_FALSE(bert.GetNRZMode());
    EXPECT_FALSE(bert.GetInitializationStatus());
    EXPECT_FALSE(bert.getDataAcquireStatus());
    // The calibration version starts at 0. The FEC type width is 2, and the default PAM4
    // availability is 3.
    EXPECT_EQ(bert.GetCalibrationVersion(), 0);
    EXPECT_EQ(bert.GetFECTypeBytes(), 2);
    EXPECT_EQ(bert.GetDefaultPAM4Availability(), 3u);
    // With no connection given, both the connection and the scratch buffer are null.
    EXPECT_EQ(bert.GetConnection(), nullptr);
    EXPECT_EQ(bert.scratchBuffer, nullptr);
    // Both configuration copies start from the default record: FEC off, no calibration mode.
    for (const ConfigurationSettings* config : {&bert.pendingConfig, &bert.activeConfig}) {
        EXPECT_EQ(config->fecMode, FEC_DISABLED);
        EXPECT_EQ(config->fecPattern, FEC_Disabled);
        EXPECT_EQ(config->lineRate, 0.0);
        // Only model flags 2 and 3 are checked here, and both start false.
        EXPECT_FALSE(config->modelFlags[2]);
        EXPECT_FALSE(config->modelFlags[3]);
        // Every amplitude range entry starts with calibrationMode -1 and minimum 0, not just the
        // first.
        for (const auto& range : config->amplitudeRange) {
            EXPECT_EQ(range.calibrationMode, -1);
            EXPECT_EQ(range.minimum, 0);
        }
    }
    // The NRZ flag can be set and read back on an object with no connection.
    bert.SetNRZMode(true);
    EXPECT_TRUE(bert.GetNRZMode());
}

// The guard protects 16-entry records and instrument addresses only: channels 4 to 15 of a
// larger instrument stay reachable on the generic object.
TEST(InstrumentObject, ChannelCheckAgainstTheSixteenEntryRecords) {
    // CheckChannel accepts a channel only if it indexes the 16-entry records. On failure it
    // returns false and sets kStatusOutOfRange; on success it leaves the status alone.
    ProbeBert bert;
    struct Case {
        int channels;
        int channel;
        bool ok;
    };
    // Traced cases: with 4 channels, channel 15 passes because the bound is 16 entries, not
    // numberOfChannels. With 32 channels, channel 16 still fails. With 0 channels, channel 0
    // passes. Channel -1 fails for any count.
    const Case cases[] = {{4, 0, true},   {4, 3, true},    {4, 4, true},     {4, 15, true}, {4, -1, false},
                          {16, 15, true}, {16, 16, false}, {32, 16, false}, {8, 7, true},  {0, 0, true}};
    for (const auto& c : cases) {
        // Written straight into the field so each case can try a different count on the same
        // object.
        bert.numberOfChannels = c.channels;
        // Preset to kStatusFailed so a passing case shows the status untouched and a failing case
        // shows it replaced by kStatusOutOfRange.
        bert.errorStatus = kStatusFailed;
        EXPECT_EQ(bert.CheckChannel(c.channel), c.ok) << c.channels << " channels, channel " << c.channel;
        EXPECT_EQ(bert.GetErrorStatus(), c.ok ? kStatusFailed : kStatusOutOfRange);
    }
}

// The copy constructor carries over calibration validity, coefficients, optimal settings and SJ
// calibration. It does not carry over the initialisation flag, the firmware option cache, or the
// active configuration.
TEST(InstrumentObject, CopyTakesCalibrationButNotTheIdentityCaches) {
    ProbeBert original;
    original.initializationStatus = true;
    original.fwOptionsValid = true;
    original.fwOptionWords[3] = 0x1F;
    original.calibrationValid = true;
    // Fills index [2][3] with 10.0 through 18.0 at positions 0 to 8. The copy then reads 15.0 at
    // position 5 but 0.0 at position 6.
    for (int i = 0; i < 9; ++i) original.calibrationCoefficients[2][3][i] = 10.0 + i;
    original.optimalSettings[1][1][5] = -1;
    original.sjCalibration[1][119] = 3.5;
    // A non-zero line rate in the active configuration, used to show that the copy leaves its own
    // at 0.0.
    original.activeConfig.lineRate = 53.125;

    // Copy construction from an original whose caches and flags were set by hand above.
    ProbeBert copy(original);
    EXPECT_TRUE(copy.calibrationValid);
    EXPECT_EQ(copy.calibrationCoefficients[2][3][5], 15.0);
    EXPECT_EQ(copy.calibrationCoefficients[2][3][6], 0.0); // only the first six values are taken
    EXPECT_EQ(copy.optimalSettings[1][1][5], -1);
    EXPECT_EQ(copy.sjCalibration[1][119], 3.5);
    // No copied flag vouches for a cache that was not copied.
    EXPECT_FALSE(copy.initializationStatus);
    EXPECT_FALSE(copy.fwOptionsValid);
    EXPECT_EQ(copy.fwOptionWords[3], 0u);
    // The active configuration starts from the default record in the copy, so 53.125 is not
    // carried over.
    EXPECT_EQ(copy.activeConfig.lineRate, 0.0);
}

// A plain IBert, not the probe, is built on the simulated connection and destroyed through reset.
// The destructor must send nothing and must leave the connection usable.
TEST_F(GenericInstrument, DeletingSendsNothingAndKeepsTheConnection) {
    auto bert = std::make_unique<IBert>(Connection());
    bert.reset();
    EXPECT_EQ(Sim().LogSize(), 0u);
    unsigned short id = 0;
    // A board ID read on the same connection after the object is gone still succeeds and matches
    // the simulator profile. This shows the connection outlives the instrument object.
    EXPECT_TRUE(ztconnection_readBoardID(Connection(), &id));
    EXPECT_EQ(id, Sim().GetProfile().boardId);
}

// Sets fields of several kinds before copying: a scalar, high array indices, nested arrays and a
// whole range entry. It then checks each one in the copy made by plain copy-initialisation.
TEST(ConfigurationRecord, CopyTakesEveryField) {
    ConfigurationSettings a;
    a.lineRate = 26.5625;
    a.txPattern[15] = OIFCEI31;
    a.advancedAmplitude[7].taps[20] = -33;
    // From the check below, the third initialiser is calibrationMode. The first two fill the other
    // members of the range in declaration order.
    a.amplitudeRange[3] = AmplitudeRange{100, 900, 3};
    a.userDoublePattern[9].secondWord[15] = 0xAB;
    a.pmFrequency = 70000;
    a.fmAmplitudePs = 12;
    a.lineMode = 2;
    // Copy-initialisation, so this exercises whatever copy the record type provides.
    ConfigurationSettings b = a;
    EXPECT_EQ(b.lineRate, 26.5625);
    EXPECT_EQ(b.txPattern[15], OIFCEI31);
    EXPECT_EQ(b.advancedAmplitude[7].taps[20], -33);
    EXPECT_EQ(b.amplitudeRange[3].calibrationMode, 3);
    EXPECT_EQ(b.userDoublePattern[9].secondWord[15], 0xAB);
    EXPECT_EQ(b.pmFrequency, 70000u);
    EXPECT_EQ(b.fmAmplitudePs, 12);
    EXPECT_EQ(b.lineMode, 2);
}

// Pins the integer value of each listed enumerator, reporting its name on failure. Enum class
// members are cast to int so that they compare like the plain enumerators.
TEST(ConfigurationRecord, EnumerationValues) {
    struct Case {
        const char* name;
        int value;
        int expected;
    };
    // Matching names can differ by enumeration. The clock-source EXTERNAL is 0 while the
    // clock-mode EXTERNAL is 1. FEC_Disabled (the pattern, as in fecPattern) and FEC_DISABLED (the
    // mode, as in fecMode) are both -1.
    const Case cases[] = {
        {"PAM4", PAM4, 0},
        {"NRZ", NRZ, 1},
        {"clock source EXTERNAL", static_cast<int>(IBERT_CLOCKSOURCE::EXTERNAL), 0},
        {"clock source INTERNAL", static_cast<int>(IBERT_CLOCKSOURCE::INTERNAL), 1},
        {"clock mode EXTERNAL", static_cast<int>(IBERT_CLOCKMODE::EXTERNAL), 1},
        {"CDR_CH4toCH7", static_cast<int>(IBERT_CLOCKMODE::CDR_CH4toCH7), 5},
        {"CleanCLK", static_cast<int>(IBERT_CLOCKMODE::CleanCLK), 6},
        {"_21TAPS", _21TAPS, 3},
        {"_10TAPS", _10TAPS, 4},
        {"FEC_Disabled", FEC_Disabled, -1},
        {"FEC_Remote_Fault", FEC_Remote_Fault, 2},
        {"FEC_DISABLED", FEC_DISABLED, -1},
        {"FEC_25G_KP1_TO_KP1", FEC_25G_KP1_TO_KP1, 11},
        {"FEC_50G_KS", FEC_50G_KS, 20},
        {"FEC_400G_KP", FEC_400G_KP, 26},
        {"FEC_25G_FC", FEC_25G_FC, 40},
        {"FEC_200G_KP4", FEC_200G_KP4, 51},
        {"USERDEFINED", USERDEFINED, 10},
        {"OIFCEI31", OIFCEI31, 19},
        {"LINK_TRAINING_NONE", LINK_TRAINING_NONE, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.name;
    }
    // Pins the storage width as well as the values. The FEC mode and the clock mode take 4 bytes,
    // and the link training status takes 2.
    EXPECT_EQ(sizeof(IBERT_FECMODE), 4u);
    EXPECT_EQ(sizeof(IBERT_CLOCKMODE), 4u);
    EXPECT_EQ(sizeof(LINK_TRAINING_STATUS), 2u);
}

} // namespace
