#include "models/classes/AlderB.h"

#include "models/SetterConvention.h"
#include "models/operations/AmplitudeTaps.h"
#include "models/operations/ApplyToAll.h"
#include "models/operations/CalibrationStore.h"
#include "models/operations/ChannelPatterns.h"
#include "models/operations/ClockSetters.h"
#include "models/operations/ConfigurationWriter.h"
#include "models/operations/DefaultConfiguration.h"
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

AlderB::AlderB(ztconnection* connection) : IBert(connection) { ModelView::Construct(*this, ModelId::AlderB, true); }
AlderB::AlderB() : IBert() { ModelView::Construct(*this, ModelId::AlderB, false); }
AlderB::~AlderB() = default;

// ---- Identity and small operations

bool AlderB::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool AlderB::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

bool AlderB::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

bool AlderB::UseCheckSum() { return AnswerUseCheckSum(View()); }

int32_t AlderB::GetFECTypeBytes() { return AnswerFECTypeBytes(View()); }

bool AlderB::UseRequestAck() { return AnswerUseRequestAck(View()); }

// ---- Line rate, clocking and re-apply

bool AlderB::GetClockOut(double& frequency) { return GetClockOutBody(View(), frequency); }

bool AlderB::SetLinerate(double* rate, bool apply) { return SetLinerateBody(View(), rate, apply); }

bool AlderB::SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double) {
    return SetClockSourceBody(View(), source, apply);
}

bool AlderB::SetClockMode(IBERT_CLOCKMODE mode, bool) { return SetClockModeBody(View(), mode); }

bool AlderB::SetDivider(int divider, bool) { return SetDividerBody(View(), divider); }

bool AlderB::ReApplyConfiguration(unsigned short mask) { return ReApplyActiveConfiguration(View(), mask, 0); }

int AlderB::SearchForDivider(double rate) { return SearchForDividerBody(View(), rate); }

bool AlderB::SetCDRChannelSource(int channel) { return SetCdrChannelSourceBody(View(), channel); }

bool AlderB::SetCDRdivider(int divider) { return SetCdrDividerBody(View(), divider); }

// ---- Signalling, coding and FEC

bool AlderB::SetEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) { return SetEyeModeBody(View(), mode, apply); }

bool AlderB::SetGrayCoding(bool enable, bool apply) { return SetGrayCodingBody(View(), enable, apply); }

bool AlderB::GetGrayCoding(bool* enabled) { return GetGrayCodingBody(View(), enabled); }

bool AlderB::SetTapsMode(IBERT_TAPSMODE mode, bool apply) { return SetTapsModeBody(View(), mode, apply); }

bool AlderB::SetAFETrim(IBERT_AFETRIM_OPT option, bool apply) { return SetAFETrimBody(View(), option, apply); }

bool AlderB::SetFECMode(IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) {
    return SetFECModeBody(View(), mode, pattern, apply);
}

bool AlderB::SetDSPmode(int channel, IBERT_DSPMODE mode, bool apply) {
    return SetDSPmodeBody(View(), channel, mode, apply);
}

bool AlderB::SetCTLE(int channel, int value, bool) { return SetCTLEBody(View(), channel, value); }

// ---- Patterns, enables and error insertion

bool AlderB::SetTxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
}

bool AlderB::SetRxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
}

bool AlderB::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool) {
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

bool AlderB::TxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Generator, channel, enable); }

bool AlderB::RxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Checker, channel, enable); }

bool AlderB::GetTxStatus(int channel, bool* enabled) {
    return GetEnableBody(View(), ChannelSide::Generator, channel, enabled);
}

bool AlderB::GetRxStatus(int channel, bool* enabled) { return GetEnableBody(View(), ChannelSide::Checker, channel, enabled); }

bool AlderB::StopErrorInsertion(int channel, bool) { return StopErrorInsertionBody(View(), channel); }

bool AlderB::SetErrorInsertion(int channel, ErrorStruct setting, bool apply) {
    return SetErrorInsertionBody(View(), channel, setting, apply);
}

bool AlderB::SetErrorRate(int channel, double rate, double& obtained, bool apply) {
    return SetErrorRateBody(View(), channel, rate, obtained, apply);
}

// ---- Calibration, amplitude and taps

bool AlderB::InitializeCalibrations(bool forceRead) { return InitializeCalibrationsBody(View(), forceRead); }

bool AlderB::SaveCalibrationValues(int channel, int mode, std::vector<double> values, bool) {
    return SaveCalibrationValuesBody(View(), channel, mode, values);
}

bool AlderB::SaveOptimalSettings(int channel, int mode, std::vector<int> settings, bool) {
    return SaveOptimalSettingsBody(View(), channel, mode, settings);
}

bool AlderB::LoadCalibrationValues(int channel, int mode, std::vector<double>& values, bool forceRead) {
    return LoadCalibrationValuesBody(View(), channel, mode, values, forceRead);
}

bool AlderB::LoadOptimalSettings(int channel, int mode, std::vector<int>& settings, bool forceRead) {
    return LoadOptimalSettingsBody(View(), channel, mode, settings, forceRead);
}

int32_t AlderB::CalculateAmplitude(AdvancedAmplitude taps, int channel, IBERT_CALIBRATION_MODES mode) {
    return CalculateAmplitudeBody(View(), taps, channel, mode);
}

AdvancedAmplitude AlderB::CalculateFFETaps(int amplitude, int channel, IBERT_CALIBRATION_MODES mode) {
    return CalculateFFETapsBody(View(), amplitude, channel, mode);
}

int AlderB::ReturnXFromY(double a, double b, double c, double d, double range, int target, int iterations,
                    double tolerance) {
    return ReturnXFromYBody(a, b, c, d, range, target, iterations, tolerance);
}

bool AlderB::SaveApproximateAmplitude(int channel, int amplitude) {
    return SaveApproximateAmplitudeBody(View(), channel, amplitude);
}

bool AlderB::SetMainTap(int channel, int value, bool) { return SetTapFieldBody(View(), TapField::MainTap, channel, value); }

bool AlderB::SetPostEmphasis(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::PostEmphasis, channel, value);
}

bool AlderB::SetPreEmphasis(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::PreEmphasis, channel, value);
}

bool AlderB::SetInnerEyeLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::InnerLevel, channel, value);
}

bool AlderB::SetOutterEyeLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::OuterLevel, channel, value);
}

bool AlderB::SetScalingLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::ScalingLevel, channel, value);
}

bool AlderB::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, bool) {
    return WriteTapsRecord(View(), channel, taps);
}

bool AlderB::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, int& amplitude, bool apply) {
    return SetAdvancedAmplitudeBody(View(), channel, taps, amplitude, apply);
}

bool AlderB::SetAmplitude(int channel, int amplitude, bool apply) { return SetAmplitudeBody(View(), channel, amplitude, apply); }

bool AlderB::ApplyToAllTxChannels(ConfigurationSettingForAllTXIbert& settings, bool apply) {
    return ApplyToAllTxChannelsBody(View(), settings, apply);
}

bool AlderB::ApplyToAllRxChannels(ConfigurationSettingForAllRXIbert& settings, bool apply) {
    return ApplyToAllRxChannelsBody(View(), settings, apply);
}

// ---- Read-back, whole-configuration apply and defaults

bool AlderB::GetActiveConfig(ConfigurationSettings& config, bool read) {
    return GetActiveConfigBody(View(), config, read);
}

bool AlderB::SetActiveConfig(ConfigurationSettings config, bool) { return SetActiveConfigBody(View(), config); }

bool AlderB::ResetConfigToDefault(bool) { return ResetConfigToDefaultBody(View()); }

} // namespace BertAcquisitionManager
} // namespace ZT
