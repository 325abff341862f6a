#include "models/classes/BirchB.h"

#include "models/SetterConvention.h"
#include "models/operations/AmplitudeTaps.h"
#include "models/operations/ApplyToAll.h"
#include "models/operations/CalibrationStore.h"
#include "models/operations/ChannelPatterns.h"
#include "models/operations/ClockSetters.h"
#include "models/operations/ConfigurationWriter.h"
#include "models/operations/ErrorInsertion.h"
#include "models/operations/FecModeSelection.h"
#include "models/operations/LineRatePlan.h"
#include "models/operations/ModelQueries.h"
#include "models/operations/PatternCodes.h"
#include "models/operations/ReApplyWriter.h"
#include "models/operations/ReadBackDecoder.h"
#include "models/operations/SignallingModes.h"

namespace ZT {
namespace BertAcquisitionManager {

BirchB::BirchB(ztconnection* connection) : IBert(connection) { ModelView::Construct(*this, ModelId::BirchB, true); }
BirchB::BirchB() : IBert() { ModelView::Construct(*this, ModelId::BirchB, false); }
BirchB::~BirchB() = default;

// ---- Identity and small operations

bool BirchB::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool BirchB::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

bool BirchB::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

void BirchB::SetChannels(ADAPTERTYPE adapter) {
    struct Counts {
        int adapter, channels, fecLinks;
    };
    static const Counts kByAdapter[] = {{3, 4, 4}, {4, 8, 1}, {6, 2, 2}};
    numberOfChannels = 8;
    numberOfFECLinks = 8;
    for (const Counts& row : kByAdapter) {
        if (row.adapter == adapter) {
            numberOfChannels = row.channels;
            numberOfFECLinks = row.fecLinks;
        }
    }
}

// ---- Line rate, clocking and re-apply

bool BirchB::GetClockOut(double& frequency) { return GetClockOutBody(View(), frequency); }

bool BirchB::SetLinerate(double* rate, bool apply) { return SetLinerateBody(View(), rate, apply); }

bool BirchB::SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double) {
    return SetClockSourceBody(View(), source, apply);
}

bool BirchB::SetClockMode(IBERT_CLOCKMODE mode, bool) { return SetClockModeBody(View(), mode); }

bool BirchB::SetDivider(int divider, bool) { return SetDividerBody(View(), divider); }

bool BirchB::ReApplyConfiguration(unsigned short mask) { return ReApplyActiveConfiguration(View(), mask, 0); }

int BirchB::SearchForDivider(double rate) { return SearchForDividerBody(View(), rate); }

bool BirchB::SetCDRChannelSource(int channel) { return SetCdrChannelSourceBody(View(), channel); }

bool BirchB::SetCDRdivider(int divider) { return SetCdrDividerBody(View(), divider); }

// ---- Signalling, coding and FEC

bool BirchB::SetEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) { return SetEyeModeBody(View(), mode, apply); }

bool BirchB::SetGrayCoding(bool enable, bool apply) { return SetGrayCodingBody(View(), enable, apply); }

bool BirchB::GetGrayCoding(bool* enabled) { return GetGrayCodingBody(View(), enabled); }

bool BirchB::SetTapsMode(IBERT_TAPSMODE mode, bool apply) { return SetTapsModeBody(View(), mode, apply); }

bool BirchB::SetAFETrim(IBERT_AFETRIM_OPT option, bool apply) { return SetAFETrimBody(View(), option, apply); }

bool BirchB::SetFECMode(IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) {
    return SetFECModeBody(View(), mode, pattern, apply);
}

bool BirchB::SetDSPmode(int channel, IBERT_DSPMODE mode, bool apply) {
    return SetDSPmodeBody(View(), channel, mode, apply);
}

bool BirchB::SetCTLE(int channel, int value, bool) { return SetCTLEBody(View(), channel, value); }

// ---- Patterns, enables and error insertion

bool BirchB::SetTxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
}

bool BirchB::SetRxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
}

bool BirchB::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool) {
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

bool BirchB::TxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Generator, channel, enable); }

bool BirchB::RxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Checker, channel, enable); }

bool BirchB::GetTxStatus(int channel, bool* enabled) {
    return GetEnableBody(View(), ChannelSide::Generator, channel, enabled);
}

bool BirchB::GetRxStatus(int channel, bool* enabled) { return GetEnableBody(View(), ChannelSide::Checker, channel, enabled); }

bool BirchB::StopErrorInsertion(int channel, bool) { return StopErrorInsertionBody(View(), channel); }

bool BirchB::SetErrorInsertion(int channel, ErrorStruct setting, bool apply) {
    return SetErrorInsertionBody(View(), channel, setting, apply);
}

bool BirchB::SetErrorRate(int channel, double rate, double& obtained, bool apply) {
    return SetErrorRateBody(View(), channel, rate, obtained, apply);
}

// ---- Calibration, amplitude and taps

bool BirchB::InitializeCalibrations(bool forceRead) { return InitializeCalibrationsBody(View(), forceRead); }

bool BirchB::SaveCalibrationValues(int channel, int mode, std::vector<double> values, bool) {
    return SaveCalibrationValuesBody(View(), channel, mode, values);
}

bool BirchB::SaveOptimalSettings(int channel, int mode, std::vector<int> settings, bool) {
    return SaveOptimalSettingsBody(View(), channel, mode, settings);
}

bool BirchB::LoadCalibrationValues(int channel, int mode, std::vector<double>& values, bool forceRead) {
    return LoadCalibrationValuesBody(View(), channel, mode, values, forceRead);
}

bool BirchB::LoadOptimalSettings(int channel, int mode, std::vector<int>& settings, bool forceRead) {
    return LoadOptimalSettingsBody(View(), channel, mode, settings, forceRead);
}

int32_t BirchB::CalculateAmplitude(AdvancedAmplitude taps, int channel, IBERT_CALIBRATION_MODES mode) {
    return CalculateAmplitudeBody(View(), taps, channel, mode);
}

AdvancedAmplitude BirchB::CalculateFFETaps(int amplitude, int channel, IBERT_CALIBRATION_MODES mode) {
    return CalculateFFETapsBody(View(), amplitude, channel, mode);
}

int BirchB::ReturnXFromY(double a, double b, double c, double d, double range, int target, int iterations,
                    double tolerance) {
    return ReturnXFromYBody(a, b, c, d, range, target, iterations, tolerance);
}

bool BirchB::SaveApproximateAmplitude(int channel, int amplitude) {
    return SaveApproximateAmplitudeBody(View(), channel, amplitude);
}

bool BirchB::SetMainTap(int channel, int value, bool) { return SetTapFieldBody(View(), TapField::MainTap, channel, value); }

bool BirchB::SetPostEmphasis(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::PostEmphasis, channel, value);
}

bool BirchB::SetPreEmphasis(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::PreEmphasis, channel, value);
}

bool BirchB::SetInnerEyeLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::InnerLevel, channel, value);
}

bool BirchB::SetOutterEyeLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::OuterLevel, channel, value);
}

bool BirchB::SetScalingLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::ScalingLevel, channel, value);
}

bool BirchB::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, bool) {
    return WriteTapsRecord(View(), channel, taps);
}

bool BirchB::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, int& amplitude, bool apply) {
    return SetAdvancedAmplitudeBody(View(), channel, taps, amplitude, apply);
}

bool BirchB::SetAmplitude(int channel, int amplitude, bool apply) { return SetAmplitudeBody(View(), channel, amplitude, apply); }

bool BirchB::ApplyToAllTxChannels(ConfigurationSettingForAllTXIbert& settings, bool apply) {
    return ApplyToAllTxChannelsBody(View(), settings, apply);
}

bool BirchB::ApplyToAllRxChannels(ConfigurationSettingForAllRXIbert& settings, bool apply) {
    return ApplyToAllRxChannelsBody(View(), settings, apply);
}

// ---- Read-back, whole-configuration apply and defaults

bool BirchB::GetActiveConfig(ConfigurationSettings& config, bool read) {
    return GetActiveConfigBody(View(), config, read);
}

bool BirchB::SetActiveConfig(ConfigurationSettings config, bool) { return SetActiveConfigBody(View(), config); }

} // namespace BertAcquisitionManager
} // namespace ZT
