#include "models/classes/AlderEN.h"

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
#include "models/operations/NoiseGenerator.h"
#include "models/operations/PatternCodes.h"
#include "models/operations/ReApplyWriter.h"
#include "models/operations/ReadBackDecoder.h"
#include "models/operations/SignallingModes.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderEN::AlderEN(ztconnection* connection) : IBert(connection) { ModelView::Construct(*this, ModelId::AlderEN, true); }
AlderEN::AlderEN() : IBert() { ModelView::Construct(*this, ModelId::AlderEN, false); }
AlderEN::~AlderEN() = default;

// ---- Identity and small operations

bool AlderEN::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool AlderEN::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

bool AlderEN::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

bool AlderEN::UseRequestAck() { return AnswerUseRequestAck(View()); }

// ---- Line rate, clocking and re-apply

bool AlderEN::GetClockOut(double& frequency) { return GetClockOutBody(View(), frequency); }

bool AlderEN::SetLinerate(double* rate, bool apply) { return SetLinerateBody(View(), rate, apply); }

bool AlderEN::SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double) {
    return SetClockSourceBody(View(), source, apply);
}

bool AlderEN::SetClockMode(IBERT_CLOCKMODE mode, bool) { return SetClockModeBody(View(), mode); }

bool AlderEN::SetDivider(int divider, bool) { return SetDividerBody(View(), divider); }

bool AlderEN::ReApplyConfiguration(unsigned short mask) { return ReApplyActiveConfiguration(View(), mask, 0); }

// ---- Signalling, coding and FEC

bool AlderEN::SetEyeMode(IBERT_EYEMODE_POPLAR mode, bool apply) { return SetEyeModeBody(View(), mode, apply); }

bool AlderEN::SetGrayCoding(bool enable, bool apply) { return SetGrayCodingBody(View(), enable, apply); }

bool AlderEN::GetGrayCoding(bool* enabled) { return GetGrayCodingBody(View(), enabled); }

bool AlderEN::SetTapsMode(IBERT_TAPSMODE mode, bool apply) { return SetTapsModeBody(View(), mode, apply); }

bool AlderEN::SetAFETrim(IBERT_AFETRIM_OPT option, bool apply) { return SetAFETrimBody(View(), option, apply); }

bool AlderEN::SetShallowLoopback(bool enable, bool apply) { return SetShallowLoopbackBody(View(), enable, apply); }

bool AlderEN::SetFECMode(IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) {
    return SetFECModeBody(View(), mode, pattern, apply);
}

bool AlderEN::SetDSPmode(int channel, IBERT_DSPMODE mode, bool apply) {
    return SetDSPmodeBody(View(), channel, mode, apply);
}

// ---- Patterns, enables and error insertion

bool AlderEN::SetTxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
}

bool AlderEN::SetRxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
}

bool AlderEN::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool) {
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

bool AlderEN::TxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Generator, channel, enable); }

bool AlderEN::RxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Checker, channel, enable); }

bool AlderEN::GetTxStatus(int channel, bool* enabled) {
    return GetEnableBody(View(), ChannelSide::Generator, channel, enabled);
}

bool AlderEN::GetRxStatus(int channel, bool* enabled) { return GetEnableBody(View(), ChannelSide::Checker, channel, enabled); }

bool AlderEN::StopErrorInsertion(int channel, bool) { return StopErrorInsertionBody(View(), channel); }

bool AlderEN::SetErrorInsertion(int channel, ErrorStruct setting, bool apply) {
    return SetErrorInsertionBody(View(), channel, setting, apply);
}

bool AlderEN::SetErrorRate(int channel, double rate, double& obtained, bool apply) {
    return SetErrorRateBody(View(), channel, rate, obtained, apply);
}

// ---- Noise generator

bool AlderEN::SetNoiseLinerate(double* rate, bool) { return SetNoiseLinerateBody(View(), rate); }

bool AlderEN::EnableNoise(int channel, bool enable, bool) { return EnableNoiseBody(View(), channel, enable); }

bool AlderEN::SetNoiseLevel(int channel, int level, bool) { return SetNoiseLevelBody(View(), channel, level); }

bool AlderEN::SetNoiseTxPattern(int channel, PatternConfig pattern, bool) {
    return SetNoiseTxPatternBody(View(), channel, pattern);
}

bool AlderEN::SetNoiseEyeMode(IBERT_EYEMODE_POPLAR mode, bool) { return SetNoiseEyeModeBody(View(), mode); }

bool AlderEN::SetNoiseStatus(bool enable, bool) { return SetNoiseStatusBody(View(), enable); }

bool AlderEN::SetNoiseBurstRate(int channel, double rate, double& obtained, bool) {
    return SetNoiseBurstRateBody(View(), channel, rate, obtained);
}

// ---- Calibration, amplitude and taps

bool AlderEN::InitializeCalibrations(bool forceRead) { return InitializeCalibrationsBody(View(), forceRead); }

bool AlderEN::SaveCalibrationValues(int channel, int mode, std::vector<double> values, bool) {
    return SaveCalibrationValuesBody(View(), channel, mode, values);
}

bool AlderEN::SaveOptimalSettings(int channel, int mode, std::vector<int> settings, bool) {
    return SaveOptimalSettingsBody(View(), channel, mode, settings);
}

bool AlderEN::LoadCalibrationValues(int channel, int mode, std::vector<double>& values, bool forceRead) {
    return LoadCalibrationValuesBody(View(), channel, mode, values, forceRead);
}

bool AlderEN::LoadOptimalSettings(int channel, int mode, std::vector<int>& settings, bool forceRead) {
    return LoadOptimalSettingsBody(View(), channel, mode, settings, forceRead);
}

int32_t AlderEN::CalculateAmplitude(AdvancedAmplitude taps, int channel, IBERT_CALIBRATION_MODES mode) {
    return CalculateAmplitudeBody(View(), taps, channel, mode);
}

AdvancedAmplitude AlderEN::CalculateFFETaps(int amplitude, int channel, IBERT_CALIBRATION_MODES mode) {
    return CalculateFFETapsBody(View(), amplitude, channel, mode);
}

int AlderEN::ReturnXFromY(double a, double b, double c, double d, double range, int target, int iterations,
                    double tolerance) {
    return ReturnXFromYBody(a, b, c, d, range, target, iterations, tolerance);
}

bool AlderEN::SaveApproximateAmplitude(int channel, int amplitude) {
    return SaveApproximateAmplitudeBody(View(), channel, amplitude);
}

bool AlderEN::SetMainTap(int channel, int value, bool) { return SetTapFieldBody(View(), TapField::MainTap, channel, value); }

bool AlderEN::SetPostEmphasis(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::PostEmphasis, channel, value);
}

bool AlderEN::SetPreEmphasis(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::PreEmphasis, channel, value);
}

bool AlderEN::SetInnerEyeLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::InnerLevel, channel, value);
}

bool AlderEN::SetOutterEyeLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::OuterLevel, channel, value);
}

bool AlderEN::SetScalingLevel(int channel, int value, bool) {
    return SetTapFieldBody(View(), TapField::ScalingLevel, channel, value);
}

bool AlderEN::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, bool) {
    return WriteTapsRecord(View(), channel, taps);
}

bool AlderEN::SetAdvancedAmplitude(int channel, AdvancedAmplitude taps, int& amplitude, bool apply) {
    return SetAdvancedAmplitudeBody(View(), channel, taps, amplitude, apply);
}

bool AlderEN::SetAmplitude(int channel, int amplitude, bool apply) { return SetAmplitudeBody(View(), channel, amplitude, apply); }

bool AlderEN::ApplyToAllTxChannels(ConfigurationSettingForAllTXIbert& settings, bool apply) {
    return ApplyToAllTxChannelsBody(View(), settings, apply);
}

bool AlderEN::ApplyToAllRxChannels(ConfigurationSettingForAllRXIbert& settings, bool apply) {
    return ApplyToAllRxChannelsBody(View(), settings, apply);
}

// ---- Read-back, whole-configuration apply and defaults

bool AlderEN::GetActiveConfig(ConfigurationSettings& config, bool read) {
    return GetActiveConfigBody(View(), config, read);
}

bool AlderEN::SetActiveConfig(ConfigurationSettings config, bool) { return SetActiveConfigBody(View(), config); }

} // namespace BertAcquisitionManager
} // namespace ZT
